// The aircraft list: the user's aircraft and the 19 multiplayer slots that X-Plane 11 offers, of which
// none flies in the stand-in.
#include <cstring>
#include <string>

#include "simhost/SimState.h"

namespace {

constexpr int kTotalAircraft = 20;  // the user's and 19 others, as X-Plane 11 counts them
constexpr int kActiveAircraft = 1;  // only the user's flies
constexpr std::size_t kFileNameBuffer = 256;
constexpr std::size_t kPathBuffer = 512;
const char* const kUserAircraftFile = "Cessna_172SP.acf";
const char* const kUserAircraftFolder = "Aircraft/Laminar Research/Cessna 172SP/";

void CopyText(char* chrOut, const std::string& strText, std::size_t ulBuffer) {
    const std::size_t length = std::min(strText.size(), ulBuffer - 1);
    std::memcpy(chrOut, strText.data(), length);
    chrOut[length] = '\0';
}

}  // namespace

XPLM_API void XPLMCountAircraft(int* outTotalAircraft, int* outActiveAircraft, XPLMPluginID* outController) {
    using namespace simhost::detail;
    if (outTotalAircraft == nullptr || outActiveAircraft == nullptr || outController == nullptr) {
        ++St().counts.apiMisuses;  // the SDK writes all three
        return;
    }
    *outTotalAircraft = kTotalAircraft;
    *outActiveAircraft = kActiveAircraft;
    *outController = XPLM_NO_PLUGIN_ID;  // no plugin has acquired the aircraft
}

// Index 0 is the user's aircraft; a slot without an aircraft gives empty texts.
XPLM_API void XPLMGetNthAircraftModel(int inIndex, char* outFileName, char* outPath) {
    using namespace simhost::detail;
    if (inIndex < 0 || inIndex >= kTotalAircraft || outFileName == nullptr || outPath == nullptr) {
        ++St().counts.apiMisuses;
        return;
    }
    try {
        const bool bUser = inIndex == 0;
        CopyText(outFileName, bUser ? kUserAircraftFile : "", kFileNameBuffer);
        CopyText(
            outPath,
            bUser ? PathForPlugin(St().strRoot + kUserAircraftFolder + kUserAircraftFile) : std::string(),
            kPathBuffer);
    } catch (...) {
        outFileName[0] = '\0';
        outPath[0] = '\0';
    }
}
