/*
 * Stamps each message with date, time and level tag and passes it to the sinks registered for that
 * level. Sinks live in one list per level, so a sink with several levels in its mask is stored
 * several times, and the level methods only pick the list and tag for Dispatch. The clock is
 * shared by the whole process and can be replaced.
 */
#include "common/Logging.h"

#include <array>

// The tags carry their own spaces, as Dispatch joins time, tag and message without adding any.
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
    // The Windows function takes the result first and the time second, the reverse of localtime_r.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

std::string FormatNow(const char* strFormat) {
    std::tm local = LocalNow();
    std::array<char, 64> buffer{};
    // strftime returns 0 when the text does not fit, which would give an empty string; the two
    // formats used here need 10 and 8 characters.
    std::size_t length = std::strftime(buffer.data(), buffer.size(), strFormat, &local);
    return std::string(buffer.data(), length);
}

}  // namespace

void SetLogClock(LogClock fnClock) {
    g_logClock = fnClock;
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

// Mask 5 (1 + 4), for example, adds the sink to the verbose and warning lists. Adding the same
// sink twice makes it receive each message twice.
void LogHandler::AddLogFunction(const LogFunction& fnSink, LogMask mask) {
    if (InMask(mask, LogLevel::kVerbose))
        vctVerbose.push_back(fnSink);
    if (InMask(mask, LogLevel::kInfo))
        vctInfo.push_back(fnSink);
    if (InMask(mask, LogLevel::kWarning))
        vctWarning.push_back(fnSink);
    if (InMask(mask, LogLevel::kError))
        vctError.push_back(fnSink);
    if (InMask(mask, LogLevel::kFatal))
        vctFatal.push_back(fnSink);
}

void LogHandler::AddLogFunction(const LogFunction& fnSink, LogLevel level) {
    AddLogFunction(fnSink, static_cast<LogMask>(level));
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
    // Reached only for a value that is none of the five levels, such as a combined mask cast to
    // LogLevel.
    return false;
}

void LogHandler::Dispatch(const std::vector<LogFunction>& vctSinks, const char* strTag,
                          std::string& strMessage) {
    if (vctSinks.empty()) {
        return;  // nobody listens: spare the clock reads on hot paths
    }
    std::string prefix = GetCurDateAsStr() + " " + GetCurTimeAsStr() + strTag;
    // Sinks run in the order they were added, on the caller's thread. Each takes its strings by
    // value, so one sink's changes never reach the next.
    for (const LogFunction& sink : vctSinks) {
        sink(prefix, strMessage);
    }
}

void LogHandler::Verbose(std::string strMessage) {
    Dispatch(vctVerbose, PrefixEndVerbose, strMessage);
}
void LogHandler::Info(std::string strMessage) {
    Dispatch(vctInfo, PrefixEndInfo, strMessage);
}
void LogHandler::Warning(std::string strMessage) {
    Dispatch(vctWarning, PrefixEndWarning, strMessage);
}
void LogHandler::Error(std::string strMessage) {
    Dispatch(vctError, PrefixEndError, strMessage);
}
void LogHandler::Fatal(std::string strMessage) {
    Dispatch(vctFatal, PrefixEndFatal, strMessage);
}
