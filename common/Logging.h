// The leveled logger: one dispatcher, five levels, any number of sinks per level.
//
// Callers pass a finished message; the dispatcher stamps it with the local date, time and level tag and hands
// prefix and message to every sink of that level. Formatting and filtering belong to the sinks.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The five levels. Each is one bit of a sink's mask, so levels combine with '|' into a mask.
enum class LogLevel : std::uint8_t { kVerbose = 1, kInfo = 2, kWarning = 4, kError = 8, kFatal = 16 };

// A set of levels; bits above kFatal are ignored.
using LogMask = std::uint8_t;

constexpr LogMask operator|(LogLevel first, LogLevel second) {
    return static_cast<LogMask>(static_cast<LogMask>(first) | static_cast<LogMask>(second));
}
constexpr LogMask operator|(LogMask mask, LogLevel level) {
    return static_cast<LogMask>(mask | static_cast<LogMask>(level));
}

// Every level but Verbose: what a sink gets that leaves the chatter to a sink of its own.
constexpr LogMask kAllButVerbose = LogLevel::kInfo | LogLevel::kWarning | LogLevel::kError | LogLevel::kFatal;
constexpr LogMask kAllLevels = kAllButVerbose | LogLevel::kVerbose;

class LogHandler {
  public:
    using LogFunction = std::function<void(std::string strPrefix, std::string strMessage)>;

    static const char* const PrefixEndVerbose;
    static const char* const PrefixEndInfo;
    static const char* const PrefixEndWarning;
    static const char* const PrefixEndError;
    static const char* const PrefixEndFatal;

    // The sink receives every level in the mask.
    void AddLogFunction(const LogFunction& fnSink, LogMask mask);
    void AddLogFunction(const LogFunction& fnSink, LogLevel level);

    void Verbose(std::string strMessage);
    void Info(std::string strMessage);
    void Warning(std::string strMessage);
    void Error(std::string strMessage);
    void Fatal(std::string strMessage);

    // True when a message of this level would reach at least one sink; lets hot paths skip building it.
    bool HasSinks(LogLevel level) const;

  private:
    void Dispatch(const std::vector<LogFunction>& vctSinks, const char* strTag, std::string& strMessage);

    std::vector<LogFunction> vctVerbose;
    std::vector<LogFunction> vctInfo;
    std::vector<LogFunction> vctWarning;
    std::vector<LogFunction> vctError;
    std::vector<LogFunction> vctFatal;
};

extern LogHandler Logger;

// Local date "%m/%d/%Y" and time "%H:%M:%S" of the log clock.
std::string GetCurDateAsStr();
std::string GetCurTimeAsStr();

// The log clock gives the broken-down local time used for stamps. Tests install a fixed one; nullptr
// restores the system clock.
using LogClock = std::tm (*)();
void SetLogClock(LogClock fnClock);
