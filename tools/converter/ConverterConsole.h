// The converter's console program: two questions, one conversion, a report, and a pause so that the report
// can be read before a console window closes. A one-shot form for scripts skips questions and pause.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"
#include "tools/converter/OutputFiles.h"

namespace tvoconv {

struct OutputPaths {
    std::string strInit;
    std::string strObjects;
};

// The two files go into the folder that holds the input, whatever form its path takes: a bare name is in
// the current folder, and on Windows '/' separates folders as '\' does. The folder keeps the separator the
// path has, and the names follow it directly (C:\scenery\Init.tvo, win1/Init.tvo, Init.tvo).
OutputPaths MakeOutputPaths(const std::string& strInputPath, bool bBackslashSeparates = kBackslashSeparates);

// A path typed in double quotes loses its first and last characters.
std::string StripTypedQuotes(const std::string& strTyped);

// Converts the file and writes both outputs, reporting on out. Nothing is written unless the whole file
// converted into at least one route and the plugin's own readers accept the result; then both outputs are
// replaced together, each file replaced kept under a numbered backup that the report names (see
// common/ReplaceFiles.h). Returns the exit status: 0 when written, 1 when nothing was written.
int ConvertFile(const std::string& strInputPath, int intExtraSpawnSeconds, std::ostream& out);

using PauseFunction = std::function<void()>;

// The five-second pause of the interactive form.
void PauseFiveSeconds();

// The interactive form: asks, converts, reports, pauses.
int RunConverterDialogue(std::istream& in, std::ostream& out, const PauseFunction& fnPause);

// The program's command line, for its --help.
const tvocli::ProgramUsage& ConverterProgram();

// The whole program; args are the command-line arguments after the program name: none for the dialogue,
// or FILE [EXTRA_SECONDS], or --help / --version.
int RunConverter(const std::vector<std::string>& vctArgs, std::istream& in, std::ostream& out,
                 std::ostream& err, const PauseFunction& fnPause);

}  // namespace tvoconv
