/*
 * Keeps a process-wide list of log lines that the sinks added by Start append to and the query
 * functions filter by level. Start must run before anything can be caught.
 */
#include "support/CapturedLog.h"

#include <utility>

namespace captured_log {

namespace {

struct Line {
    LogLevel level;
    std::string strMessage;
};

// Built on first use, so it exists by the time a sink first writes to it.
std::vector<Line>& Lines() {
    static std::vector<Line> vctLines;
    return vctLines;
}

}  // namespace

void Start() {
    static bool bInstalled = false;
    if (!bInstalled) {
        bInstalled = true;
        for (LogLevel level :
             {LogLevel::kVerbose, LogLevel::kInfo, LogLevel::kWarning, LogLevel::kError, LogLevel::kFatal}) {
            // Sinks stay installed, so a later Start only clears. Each lambda holds its own copy
            // of level, because the message arrives without one.
            Logger.AddLogFunction(
                [level](std::string, std::string strMessage) {
                    Lines().push_back({level, std::move(strMessage)});
                },
                level);
        }
    }
    Clear();
}

void Clear() {
    Lines().clear();
}

std::vector<std::string> Messages(LogLevel level, const std::string& strStartingWith) {
    std::vector<std::string> vctFound;
    for (const Line& line : Lines()) {
        // An empty prefix matches every message.
        if (line.level == level && line.strMessage.compare(0, strStartingWith.size(), strStartingWith) == 0) {
            vctFound.push_back(line.strMessage);
        }
    }
    return vctFound;
}

std::string Text(LogLevel level) {
    std::string strText;
    for (const Line& line : Lines()) {
        if (line.level == level) {
            strText += line.strMessage;
        }
    }
    return strText;
}

std::size_t Count() {
    return Lines().size();
}

}  // namespace captured_log
