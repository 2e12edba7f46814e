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
void StartFreshLog(const std::filesystem::path& pathLogFile);

// The console sink (Info and above, to console) and the log-file sink (every level, the file opened for
// appending per line so that the log survives a crash).
void AddGeneratorSinks(LogHandler& log, std::ostream& console, const std::filesystem::path& pathLogFile);

// What either sink writes for one message: Info lines plain, every other level with its stamp.
std::string SinkLine(const std::string& strPrefix, const std::string& strMessage);

// The typed path cleaned (quotes, separators, parent steps) with links and shortcuts followed.
std::string CleanPath(const std::string& strRaw);

// Runs one conversion; a failure is logged as an error and gives false.
bool ConvertFolder(const std::filesystem::path& pathFolder, LogHandler& log);

// Asks for folders until the user declines another conversion or the input ends. Returns the exit status.
int RunInteractive(std::istream& in, std::ostream& out, LogHandler& log, const ClearFunction& fnClear);

// Converts one folder without questions: 0 on success, 1 when it has no export or the conversion failed.
int RunOnce(const std::string& strFolder, LogHandler& log);

// The program's command line, for its --help.
const tvocli::ProgramUsage& GeneratorProgram();

// The whole program; args are the command-line arguments after the program name.
int RunGenerator(const std::vector<std::string>& vctArgs, std::istream& in, std::ostream& out,
                 std::ostream& err, const std::filesystem::path& pathLogFile, const ClearFunction& fnClear);

}  // namespace tvogen
