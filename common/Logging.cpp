#include "common/Logging.h"

#include <array>

const char* const LogHandler::PrefixEndVerbose = " [VERBOSE] ";
const char* const LogHandler::PrefixEndInfo = " [INFO] ";
const char* const LogHandler::PrefixEndWarning = " [WARNING] ";
const char* const LogHandler::PrefixEndError = " [ERROR] ";
const char* const LogHandler::PrefixEndFatal = " [FATAL] ";

LogHandler Logger;

namespace {

LogClock g_logClock = nullptr;

std::tm LocalNow() {
    if (g_logClock != nullptr) {
        return g_logClock();
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

std::string FormatNow(const char* format) {
    std::tm local = LocalNow();
    std::array<char, 64> buffer{};
    std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
    return std::string(buffer.data(), length);
}

}  // namespace

void SetLogClock(LogClock clock) {
    g_logClock = clock;
}

std::string GetCurDateAsStr() {
    return FormatNow("%m/%d/%Y");
}

std::string GetCurTimeAsStr() {
    return FormatNow("%H:%M:%S");
}

void LogHandler::AddLogFunction(const LogFunction& sink, std::uint8_t mask) {
    if (mask & 1)
        vctVerbose.push_back(sink);
    if (mask & 2)
        vctInfo.push_back(sink);
    if (mask & 4)
        vctWarning.push_back(sink);
    if (mask & 8)
        vctError.push_back(sink);
    if (mask & 16)
        vctFatal.push_back(sink);
}

bool LogHandler::HasSinks(std::uint8_t levelBit) const {
    switch (levelBit) {
        case 1:
            return !vctVerbose.empty();
        case 2:
            return !vctInfo.empty();
        case 4:
            return !vctWarning.empty();
        case 8:
            return !vctError.empty();
        case 16:
            return !vctFatal.empty();
        default:
            return false;
    }
}

void LogHandler::Dispatch(const std::vector<LogFunction>& sinks, const char* tag, std::string& message) {
    if (sinks.empty()) {
        return;  // nobody listens: spare the clock reads on hot paths
    }
    std::string prefix = GetCurDateAsStr() + " " + GetCurTimeAsStr() + tag;
    for (const LogFunction& sink : sinks) {
        sink(prefix, message);
    }
}

void LogHandler::Verbose(std::string message) {
    Dispatch(vctVerbose, PrefixEndVerbose, message);
}
void LogHandler::Info(std::string message) {
    Dispatch(vctInfo, PrefixEndInfo, message);
}
void LogHandler::Warning(std::string message) {
    Dispatch(vctWarning, PrefixEndWarning, message);
}
void LogHandler::Error(std::string message) {
    Dispatch(vctError, PrefixEndError, message);
}
void LogHandler::Fatal(std::string message) {
    Dispatch(vctFatal, PrefixEndFatal, message);
}
