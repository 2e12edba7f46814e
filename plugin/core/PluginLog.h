// The plugin's log sinks: every line goes to the simulator's log as
// "Tarvelo: <date> <time> [LEVEL] <message>" with one line feed at the end.
#pragma once

#include <string>

// Writes Info, Warning, Error and Fatal lines.
void Log(std::string strPrefix, std::string strMessage);
// Writes Verbose lines, only while PREF_bDebug is set at the moment of the call.
void VerboseLog(std::string strPrefix, std::string strMessage);
// Registers both sinks with Logger; once, at plugin start, before anything is logged.
void InitLogger();
