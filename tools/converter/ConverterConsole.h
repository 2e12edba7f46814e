// The converter's console program: two questions, one conversion, a report, and a pause so that the report
// can be read before a console window closes. A one-shot form for scripts skips questions and pause.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"

namespace tvoconv {

#if defined(_WIN32)
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

struct OutputPaths {
    std::string strInit;
    std::string strObjects;
};

// The two files go into the input file's folder. With '\' as separator the folder keeps its final
// backslash and the name is joined with another one (C:\scenery\\Init.tvo), which Windows accepts; with '/'
// they are joined with a single '/'.
OutputPaths MakeOutputPaths(const std::string& strInputPath, char chrSeparator = kNativeSeparator);

// A path typed in double quotes loses its first and last characters.
std::string StripTypedQuotes(const std::string& strTyped);

// Converts the file and writes both outputs, reporting on out. Returns the exit status: 0 when the whole
// file converted, 1 when it could not be read or converted (nothing written) or when reading stopped early
// (what came before is written).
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
