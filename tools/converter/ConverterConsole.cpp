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
#include "common/RegularFile.h"
#include "common/ReplaceFiles.h"
#include "core/ReadDiagnostics.h"
#include "core/SceneryPackage.h"
#include "tools/converter/GroundTrafficConverter.h"

namespace tvoconv {

namespace {

const char* const kPathQuestion = "Please enter the path of the GroundTraffic.txt file: ";
const char* const kExtraQuestion =
    "Please enter how much longer in seconds the max spawn time should be than the min spawn time (must be "
    "greater than 0): ";

// A GroundTraffic.txt runs to some hundred kilobytes; far more is not one.
constexpr std::size_t kMaxInputBytes = 64 * kMebibyte;

// A whole number of seconds, blanks around it allowed; nothing when the answer is anything else.
std::optional<int> ParseWholeSeconds(const std::string& strAnswer) {
    const std::size_t first = strAnswer.find_first_not_of(" \t");
    const std::size_t last = strAnswer.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::string number = strAnswer.substr(first, last - first + 1);
    try {
        std::size_t consumed = 0;
        const int value = StrToInt(number, &consumed);
        if (consumed == number.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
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

OutputPaths MakeOutputPaths(const std::string& strInputPath, bool bBackslashSeparates) {
    const std::string folder = FolderOf(strInputPath, bBackslashSeparates);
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

namespace {

// The place in the input that an Objects line came from, for messages about the output.
std::string InputPlace(const ConversionResult& result, int intObjectsLine) {
    if (intObjectsLine < 1 || static_cast<std::size_t>(intObjectsLine) > result.vctObjectsSources.size()) {
        return "";
    }
    return ", from line " + std::to_string(result.vctObjectsSources[intObjectsLine - 1]) + " of the input";
}

// A route of fewer than two waypoints has been warned about at its input line already.
bool IsShortRouteLine(const ConversionResult& result, int intObjectsLine) {
    for (const ConvertedRoute& route : result.vctRoutes) {
        if (route.ulWaypoints < 2 && static_cast<int>(route.ulObjectsLine) == intObjectsLine) {
            return true;
        }
    }
    return false;
}

// Reads the two texts back with the plugin's own readers. Returns the first error the plugin would meet,
// naming the output line and the input line behind it; empty when it accepts both. Its warnings join the
// result's.
std::string ReadBack(ConversionResult& result) {
    DiagnosticList found;
    SceneryPackage::FromTexts(result.strInit, "Init.tvo", result.strObjects, "Objects.tvo", found);
    std::string firstError;
    for (const Diagnostic& d : found.vctDiagnostics) {
        const bool bObjects = d.strFile == "Objects.tvo";
        if (bObjects && IsShortRouteLine(result, d.intLine)) {
            continue;
        }
        const std::string text = d.strFile + " line " + std::to_string(d.intLine) +
                                 (bObjects ? InputPlace(result, d.intLine) : "") + ": " + d.strMessage;
        if (d.severity == Severity::Warning) {
            result.vctWarnings.push_back(text);
        } else if (firstError.empty()) {
            firstError = text;
        }
    }
    return firstError;
}

// Both files in place together, every file they replace kept under a numbered backup that the report
// names. Returns an empty text, or why nothing was written.
std::string WriteOutputs(const OutputPaths& paths, const ConversionResult& result, std::ostream& out) {
    const std::string* const narrow[] = {&paths.strObjects, &paths.strInit};
    const std::vector<OutputFile> files = {{NativePath(paths.strObjects), result.strObjects},
                                           {NativePath(paths.strInit), result.strInit}};
    const ReplaceOutcome outcome = ReplaceFilesTogether(
        files, [](const std::filesystem::path& path) { return DisplayPath(NarrowPath(path)); });
    if (!outcome.bReplaced) {
        return outcome.strError;
    }
    for (const KeptBackup& kept : outcome.vctKept) {
        const std::string& target = *narrow[kept.ulFile];
        out << "Kept the earlier " << DisplayPath(target) << " as " << DisplayPath(target + kept.strSuffix)
            << "\n";
    }
    return "";
}

int Refuse(std::ostream& out, const std::string& strInputPath, const std::string& strWhy) {
    out << "Error in " << DisplayPath(strInputPath) << ": " << strWhy << ". Nothing was written."
        << std::endl;
    return 1;
}

}  // namespace

int ConvertFile(const std::string& strInputPath, int intExtraSpawnSeconds, std::ostream& out) {
    const RegularFile input =
        strInputPath.empty() ? RegularFile{} : ReadRegularFile(NativePath(strInputPath), kMaxInputBytes);
    if (!input.bOk) {
        if (input.strError.empty() || input.strError.rfind("cannot be opened", 0) == 0) {
            out << "Cannot open the file " << strInputPath << ". Nothing was written." << std::endl;
        } else {
            out << "Cannot read the file " << DisplayPath(strInputPath) << ": it " << input.strError
                << ". Nothing was written." << std::endl;
        }
        return 1;
    }
    ConversionResult result;
    try {
        result = ConvertGroundTraffic(input.strText, intExtraSpawnSeconds);
    } catch (const ConversionError& error) {
        out << "Error in " << DisplayPath(strInputPath) << " at line " << error.ulLine << ": " << error.what()
            << ". Nothing was written." << std::endl;
        return 1;
    }
    if (!result.strStopped.empty()) {
        return Refuse(out, strInputPath, result.strStopped + "; reading cannot go on there");
    }
    if (result.ulWaypoints == 0) {
        return Refuse(out, strInputPath,
                      "no route found (no highway or route line followed by waypoint lines of latitude and "
                      "longitude)");
    }
    const std::string rejected = ReadBack(result);
    if (!rejected.empty()) {
        return Refuse(out, strInputPath, "the plugin would not accept the converted files: " + rejected);
    }
    const OutputPaths paths = MakeOutputPaths(strInputPath);
    const std::string failed = WriteOutputs(paths, result, out);
    if (!failed.empty()) {
        out << "Error: " << failed << ". Nothing was written." << std::endl;
        return 1;
    }
    for (const std::string& warning : result.vctWarnings) {
        out << "Warning: " << DisplayPath(strInputPath) << ", " << warning << "\n";
    }
    out << "Wrote Init.tvo file to " << DisplayPath(paths.strInit) << "\n"
        << "Wrote Objects.tvo file to " << DisplayPath(paths.strObjects) << std::endl;
    return 0;
}

void PauseFiveSeconds() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
}

int RunConverterDialogue(std::istream& in, std::ostream& out, const PauseFunction& fnPause) {
    out << kPathQuestion << "\n" << std::flush;
    std::string path;
    ReadAnswer(in, path);
    path = StripTypedQuotes(path);
    // The maximum spawn time must exceed the minimum: asked again until the answer says by how much.
    std::optional<int> extra;
    std::string answer;
    while (!extra) {
        out << kExtraQuestion << std::flush;
        if (!ReadAnswer(in, answer)) {
            out << "\nNo number of seconds was given. Nothing was written." << std::endl;
            fnPause();
            return 1;
        }
        extra = ParseWholeSeconds(answer);
        if (!extra || *extra <= 0) {
            out << "'" << answer << "' is not a whole number of seconds greater than 0." << std::endl;
            extra.reset();
        }
    }
    const int status = ConvertFile(path, *extra, out);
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
        "Nothing is written unless the whole file converts into routes that the plugin reads; both files\n"
        "are replaced together or neither, and every file replaced is kept: Init.tvo.bak and\n"
        "Objects.tvo.bak, then .bak2, .bak3 and so on, never overwritten; the report names each one.\n"
        "Exit status: 0 when both files were written, 1 when nothing was (the file could not be read or\n"
        "converted, held no route, or the plugin would not accept the result), 2 for a bad command line.",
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
        // 0 is allowed here: a fixed interval, as when the number is left out.
        const std::optional<int> given = ParseWholeSeconds(operands[1]);
        if (!given || *given < 0 || operands[1].find_first_of(" \t") != std::string::npos) {
            return tvocli::ReportUsageError(
                programUsage,
                "EXTRA_SPAWN_SECONDS '" + operands[1] + "' is not a whole number of seconds, 0 or more", err);
        }
        extra = *given;
    }
    return ConvertFile(operands[0], extra, out);
}

}  // namespace tvoconv
