/*
 * Turns one GroundTraffic file into two files beside it and reports the outcome as text and an
 * exit status. RunConverter takes the path and seconds from the command line and checks them
 * strictly; without arguments RunConverterDialogue asks for them and is lenient about the number.
 * Both ways end in ConvertFile, which converts everything in memory before it writes, so a
 * conversion error leaves earlier output files untouched. Streams and the pause come from the
 * caller.
 */
#include "tools/converter/ConverterConsole.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

#include "common/ConsoleOptions.h"
#include "common/NumParse.h"
#include "tools/converter/GroundTrafficConverter.h"

namespace tvoconv {

namespace {

const char* const kPathQuestion = "Please enter the path of the GroundTraffic.txt file: ";
const char* const kExtraQuestion =
    "Please enter how much longer in seconds the max spawn time should be than the min spawn time (must be "
    "greater than 0): ";

bool ReadTextFile(const std::string& strPath, std::string& strText) {
    std::error_code ec;
    // A directory is turned down explicitly because on some platforms a stream opens one without
    // an error. The error_code overload makes a failed check count as "not a directory", and the
    // open below then decides.
    if (strPath.empty() || std::filesystem::is_directory(strPath, ec)) {
        return false;
    }
    std::ifstream in(strPath, std::ios::binary);
    if (!in) {
        return false;
    }
    strText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteTextFile(const std::string& strPath, const std::string& strText) {
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strText;
    // Closing flushes the buffer, so a write that fails only at that point, such as on a full
    // disk, still shows in the state tested next.
    out.close();
    return static_cast<bool>(out);
}

// As a stream reads an int: a leading number, 0 when there is none, the nearest int when it is too large.
int ParseAnsweredInt(const std::string& strAnswer) {
    try {
        return StrToInt(strAnswer);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        // Out of range either way, so the sign picks the limit: in "-99999999999" the minus at 0
        // comes before the digit at 1 and gives the minimum. Without a minus, find returns npos,
        // which is not below the digit's position, and the result is the maximum.
        return strAnswer.find('-') < strAnswer.find_first_of("0123456789") ? std::numeric_limits<int>::min()
                                                                           : std::numeric_limits<int>::max();
    }
}

// Returns false with an empty answer once the input has ended. A last line without a newline still
// counts as an answer.
bool ReadAnswer(std::istream& in, std::string& strAnswer) {
    if (!std::getline(in, strAnswer)) {
        strAnswer.clear();
        return false;
    }
    // getline removes only the newline, so a line ending in CR LF would otherwise leave a carriage
    // return at the end of the path.
    if (!strAnswer.empty() && strAnswer.back() == '\r') {
        strAnswer.pop_back();
    }
    return true;
}

}  // namespace

OutputPaths MakeOutputPaths(const std::string& strInputPath, char chrSeparator) {
    const std::size_t last = strInputPath.rfind(chrSeparator);
    // The folder keeps its trailing separator: with '/', "/data/GroundTraffic.txt" gives "/data/"
    // and then "/data/Init.tvo". A bare file name gives an empty folder, so the outputs go to the
    // working directory.
    const std::string folder = last == std::string::npos ? std::string() : strInputPath.substr(0, last + 1);
    if (chrSeparator == '\\') {
        return OutputPaths{folder + "\\Init.tvo", folder + "\\Objects.tvo"};
    }
    return OutputPaths{folder + "Init.tvo", folder + "Objects.tvo"};
}

std::string StripTypedQuotes(const std::string& strTyped) {
    if (strTyped.empty() || strTyped.front() != '"') {
        return strTyped;
    }
    // A lone quote has nothing inside it and gives an empty path; the size check also keeps size()
    // - 2 from wrapping around.
    return strTyped.size() < 2 ? std::string() : strTyped.substr(1, strTyped.size() - 2);
}

int ConvertFile(const std::string& strInputPath, int intExtraSpawnSeconds, std::ostream& out) {
    std::string text;
    if (!ReadTextFile(strInputPath, text)) {
        out << "Cannot open the file " << strInputPath << ". Nothing was written." << std::endl;
        return 1;
    }
    ConversionResult result;
    try {
        result = ConvertGroundTraffic(text, intExtraSpawnSeconds);
    } catch (const ConversionError& error) {
        out << "Error in " << strInputPath << " at line " << error.ulLine << ": " << error.what()
            << ". Nothing was written." << std::endl;
        return 1;
    }
    const OutputPaths paths = MakeOutputPaths(strInputPath);
    // The pairs point at the strings in result, so the contents are not copied. Objects.tvo goes
    // first; if Init.tvo then fails, the new Objects.tvo stays on disk and the status is 1.
    for (const auto& [path, content] : {std::make_pair(paths.strObjects, &result.strObjects),
                                        std::make_pair(paths.strInit, &result.strInit)}) {
        if (!WriteTextFile(path, *content)) {
            out << "Cannot write the file " << path << "." << std::endl;
            return 1;
        }
    }
    for (const std::string& warning : result.vctWarnings) {
        out << "Warning: " << strInputPath << ", " << warning << "\n";
    }
    if (!result.strStopped.empty()) {
        out << "Warning: " << strInputPath << ", " << result.strStopped
            << ". Reading stopped there; the files hold only what came before it.\n";
    }
    out << "Wrote Init.tvo file to " << paths.strInit << "\n"
        << "Wrote Objects.tvo file to " << paths.strObjects << std::endl;
    // An early stop counts as failure although both files were written, so a calling script can
    // notice the partial result.
    return result.strStopped.empty() ? 0 : 1;
}

void PauseFiveSeconds() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
}

int RunConverterDialogue(std::istream& in, std::ostream& out, const PauseFunction& fnPause) {
    out << kPathQuestion << "\n" << std::flush;
    std::string path;
    // The return value can be ignored: at end of input the path is empty, ReadTextFile refuses it
    // and the dialogue ends with status 1.
    ReadAnswer(in, path);
    path = StripTypedQuotes(path);
    out << kExtraQuestion << std::flush;
    std::string answer;
    ReadAnswer(in, answer);
    const int status = ConvertFile(path, ParseAnsweredInt(answer), out);
    // Runs after a failure too, so that the error message can also be read before the window
    // closes.
    fnPause();
    return status;
}

const tvocli::ProgramUsage& ConverterProgram() {
    static const tvocli::ProgramUsage programUsage{
        "tarvelo-converter",
        "[GROUNDTRAFFIC_FILE [EXTRA_SPAWN_SECONDS]]",
        "Converts a GroundTraffic route file into Init.tvo and Objects.tvo beside it.\n"
        "Without arguments the program asks for the file and the extra spawn seconds, then waits five\n"
        "seconds so that its report can be read; with a file it converts it at once (extra seconds 0 when\n"
        "not given).\n"
        "Exit status: 0 when the whole file converted, 1 when it could not be read, converted or written\n"
        "(or reading stopped early), 2 for a bad command line.",
        {}};
    return programUsage;
}

int RunConverter(const std::vector<std::string>& vctArgs, std::istream& in, std::ostream& out,
                 std::ostream& err, const PauseFunction& fnPause) {
    if (vctArgs.empty()) {
        return RunConverterDialogue(in, out, fnPause);
    }
    const tvocli::ProgramUsage& programUsage = ConverterProgram();
    tvocli::CommandLine command;
    // A returned status means the command line has been dealt with and nothing is converted;
    // otherwise command holds the operands.
    if (std::optional<int> status = tvocli::HandleCommandLine(vctArgs, programUsage, out, err, command)) {
        return *status;
    }
    const std::vector<std::string>& operands = command.vctOperands;
    if (operands.empty() || operands.size() > 2) {
        return tvocli::ReportUsageError(programUsage, "expected a GroundTraffic file and at most one number",
                                        err);
    }
    int extra = 0;
    if (operands.size() == 2) {
        std::size_t consumed = 0;
        bool bWhole = false;
        try {
            extra = StrToInt(operands[1], &consumed);
            // The number must use up the whole operand: "5s" parses as 5 but consumes one
            // character of two, so it is a usage error here, whereas the dialogue would take it as
            // 5.
            bWhole = consumed == operands[1].size();
        } catch (const std::exception&) {
            bWhole = false;
        }
        if (!bWhole) {
            return tvocli::ReportUsageError(
                programUsage, "EXTRA_SPAWN_SECONDS '" + operands[1] + "' is not a whole number of seconds",
                err);
        }
    }
    return ConvertFile(operands[0], extra, out);
}

}  // namespace tvoconv
