#include "support/CapturedLog.h"

#include <utility>

#include "common/Logging.h"

namespace captured_log {

namespace {

struct Line {
    std::uint8_t level;
    std::string message;
};

std::vector<Line>& Lines() {
    static std::vector<Line> vctLines;
    return vctLines;
}

}  // namespace

void Start() {
    static bool bInstalled = false;
    if (!bInstalled) {
        bInstalled = true;
        for (std::uint8_t level : {kVerbose, kInfo, kWarning, kError}) {
            Logger.AddLogFunction(
                [level](std::string, std::string message) {
                    Lines().push_back({level, std::move(message)});
                },
                level);
        }
    }
    Lines().clear();
}

std::vector<std::string> Messages(std::uint8_t level) {
    std::vector<std::string> vctFound;
    for (const Line& line : Lines()) {
        if (line.level == level) {
            vctFound.push_back(line.message);
        }
    }
    return vctFound;
}

std::string Text(std::uint8_t level) {
    std::string strText;
    for (const Line& line : Lines()) {
        if (line.level == level) {
            strText += line.message;
        }
    }
    return strText;
}

}  // namespace captured_log
