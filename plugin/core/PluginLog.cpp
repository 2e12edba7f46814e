#include "core/PluginLog.h"

#include "common/Logging.h"
#include "core/PluginPrefs.h"
#include "core/XPLMInterface.h"

namespace {

// A message gets exactly one closing line feed; an empty one gets none, so the next line continues it.
void EndWithLineFeed(std::string& strMessage) {
    if (!strMessage.empty() && strMessage.back() != '\n') {
        strMessage.push_back('\n');
    }
}

void WriteLine(const std::string& strPrefix, const std::string& strMessage) {
    const std::string strLine = "Tarvelo: " + strPrefix + strMessage;
    XPLMDebugString(strLine.c_str());
}

}  // namespace

void Log(std::string strPrefix, std::string strMessage) {
    EndWithLineFeed(strMessage);
    WriteLine(strPrefix, strMessage);
}

void VerboseLog(std::string strPrefix, std::string strMessage) {
    EndWithLineFeed(strMessage);
    if (PREF_bDebug) {
        WriteLine(strPrefix, strMessage);
    }
}

void InitLogger() {
    Logger.AddLogFunction(Log, kAllButVerbose);
    Logger.AddLogFunction(VerboseLog, LogLevel::kVerbose);
}
