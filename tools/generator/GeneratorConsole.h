// The generator's console program: a fresh log beside the executable, the question-and-answer loop around
// the conversion, and a one-shot form for scripts.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"
#include "common/Logging.h"

namespace tvogen {

using ClearFunction = std::function<void(std::ostream&)>;

extern const char* const kLogFileName;  // "TVO-Generator-Log.txt"

// Deletes the log of an earlier run so that the file holds this run only. Throws
// std::filesystem::filesystem_error when that is not possible.
void StartFreshLog(const std::filesystem::path& logFile);

// The console sink (Info and above, to console) and the log-file sink (every level, the file opened for
// appending per line so that the log survives a crash).
void AddGeneratorSinks(LogHandler& log, std::ostream& console, const std::filesystem::path& logFile);

// What either sink writes for one message: Info lines plain, every other level with its stamp.
std::string SinkLine(const std::string& prefix, const std::string& message);

// The typed path cleaned (quotes, separators, parent steps) with links and shortcuts followed.
std::string CleanPath(const std::string& raw);

// Runs one conversion; a failure is logged as an error and gives false.
bool ConvertFolder(const std::filesystem::path& folder, LogHandler& log);

// Asks for folders until the user declines another conversion or the input ends. Returns the exit status.
int RunInteractive(std::istream& in, std::ostream& out, LogHandler& log, const ClearFunction& clear);

// Converts one folder without questions: 0 on success, 1 when it has no export or the conversion failed.
int RunOnce(const std::string& folder, LogHandler& log);

// The program's command line, for its --help.
const tvocli::ProgramUsage& GeneratorProgram();

// The whole program; args are the command-line arguments after the program name.
int RunGenerator(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::filesystem::path& logFile, const ClearFunction& clear);

}  // namespace tvogen
