// The flight-loop API before XPLMCreateFlightLoop: a loop is named by its callback and refcon. These loops
// run on the same machinery as the others (order, intervals, the frame they fall due), before the flight
// model.
#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

constexpr XPLMFlightLoopPhaseType kBeforeFlightModel = 0;

// The index of the live loop registered with this callback and refcon, or false.
bool FindLegacyLoop(XPLMFlightLoop_f fnCallback, void* ptrRefcon, std::uint32_t& ulIndex) {
    for (const auto& entry : St().mapFlightLoops) {
        const FlightLoopEntry& loop = entry.second;
        if (loop.bLegacy && loop.fnCallback == fnCallback && loop.ptrRefcon == ptrRefcon) {
            ulIndex = entry.first;
            return true;
        }
    }
    return false;
}

// The SDK forbids calling the unregister and interval functions from the loop's own callback (its return
// value is the way to reschedule itself); the stand-in does what was asked and counts the misuse.
void CountIfInsideOwnCallback(std::uint32_t ulIndex) {
    State& s = St();
    if (s.ulRunningLoop == ulIndex + 1) {
        ++s.counts.apiMisuses;
    }
}

}  // namespace
}  // namespace detail
}  // namespace simhost

XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                             void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (inFlightLoop == nullptr || FindLegacyLoop(inFlightLoop, inRefcon, index)) {
        ++s.counts
              .apiMisuses;  // nothing to call, or the pair names a loop already: it could not be told apart
        return;
    }
    XPLMCreateFlightLoop_t params{};
    params.structSize = static_cast<int>(sizeof(params));
    params.phase = kBeforeFlightModel;
    params.callbackFunc = inFlightLoop;
    params.refcon = inRefcon;
    XPLMFlightLoopID id = XPLMCreateFlightLoop(&params);
    if (id == nullptr || !DecodeHandle(id, HandleKind::FlightLoop, s.ulFlightLoopsMade, index)) {
        return;
    }
    FlightLoopEntry& loop = s.mapFlightLoops.at(index);
    loop.bLegacy = true;
    // Positive: seconds from registration; negative: frames; 0: registered but inactive.
    ScheduleLoop(loop, inInterval, true);
}

XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!FindLegacyLoop(inFlightLoop, inRefcon, index)) {
        ++s.counts.apiMisuses;  // never registered, or unregistered before
        return;
    }
    CountIfInsideOwnCallback(index);
    XPLMDestroyFlightLoop(MakeHandle(HandleKind::FlightLoop, index));
}

XPLM_API void XPLMSetFlightLoopCallbackInterval(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                                int inRelativeToNow, void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!FindLegacyLoop(inFlightLoop, inRefcon, index)) {
        ++s.counts.apiMisuses;
        return;
    }
    CountIfInsideOwnCallback(index);
    ScheduleLoop(s.mapFlightLoops.at(index), inInterval, inRelativeToNow != 0);
}
