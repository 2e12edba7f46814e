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

namespace {

bool InMask(LogMask mask, LogLevel level) {
    return (mask & static_cast<LogMask>(level)) != 0;
}

}  // namespace

void LogHandler::AddLogFunction(const LogFunction& sink, LogMask mask) {
    if (InMask(mask, LogLevel::kVerbose))
        vctVerbose.push_back(sink);
    if (InMask(mask, LogLevel::kInfo))
        vctInfo.push_back(sink);
    if (InMask(mask, LogLevel::kWarning))
        vctWarning.push_back(sink);
    if (InMask(mask, LogLevel::kError))
        vctError.push_back(sink);
    if (InMask(mask, LogLevel::kFatal))
        vctFatal.push_back(sink);
}

void LogHandler::AddLogFunction(const LogFunction& sink, LogLevel level) {
    AddLogFunction(sink, static_cast<LogMask>(level));
}

bool LogHandler::HasSinks(LogLevel level) const {
    switch (level) {
        case LogLevel::kVerbose:
            return !vctVerbose.empty();
        case LogLevel::kInfo:
            return !vctInfo.empty();
        case LogLevel::kWarning:
            return !vctWarning.empty();
        case LogLevel::kError:
            return !vctError.empty();
        case LogLevel::kFatal:
            return !vctFatal.empty();
    }
    return false;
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
