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

class LogHandler {
  public:
    using LogFunction = std::function<void(std::string prefix, std::string message)>;

    static const char* const PrefixEndVerbose;
    static const char* const PrefixEndInfo;
    static const char* const PrefixEndWarning;
    static const char* const PrefixEndError;
    static const char* const PrefixEndFatal;

    // Level mask bits: 1 Verbose, 2 Info, 4 Warning, 8 Error, 16 Fatal; higher bits are ignored.
    void AddLogFunction(const LogFunction& sink, std::uint8_t mask);

    void Verbose(std::string message);
    void Info(std::string message);
    void Warning(std::string message);
    void Error(std::string message);
    void Fatal(std::string message);

    // True when a message of this level would reach at least one sink; lets hot paths skip building it.
    bool HasSinks(std::uint8_t levelBit) const;

  private:
    void Dispatch(const std::vector<LogFunction>& sinks, const char* tag, std::string& message);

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
void SetLogClock(LogClock clock);
