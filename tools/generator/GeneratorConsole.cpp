#include "tools/generator/GeneratorConsole.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "common/ConsoleOptions.h"
#include "tools/generator/OsmConversion.h"
#include "tools/generator/PathCleaner.h"
#include "tools/generator/Platform.h"

namespace tvogen {

const char* const kLogFileName = "TVO-Generator-Log.txt";

namespace {

constexpr LogMask kConsoleLevels = kAllButVerbose;
constexpr LogMask kFileLevels = kAllLevels;

const char* const kPathQuestion = "Please enter the path to scenery you want to generate TVO files for: ";
const char* const kAgainQuestion = "Would you like to perform another conversion? (y for yes, n for no): ";
const char* const kInvalidPath =
    "The path you entered is invalid. Please ensure that the path is correct and you have created and "
    "exported routes with the WED shape tool.";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A line of the console dialogue; a carriage return left by a CR LF answer file is not part of the answer.
bool ReadAnswer(std::istream& in, std::string& answer) {
    if (!std::getline(in, answer)) {
        return false;
    }
    if (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    return true;
}

// Only a missing file is an answer to correct; any other failure to look is a broken system.
bool ExportExists(const std::filesystem::path& folder) {
    std::filesystem::path exportFile = folder / "doc.osm";
    std::error_code ec;
    bool bExists = std::filesystem::exists(exportFile, ec);
    if (ec) {
        throw std::filesystem::filesystem_error("cannot check for the export", exportFile, ec);
    }
    return bExists;
}

}  // namespace

void StartFreshLog(const std::filesystem::path& logFile) {
    if (std::filesystem::exists(logFile)) {
        std::filesystem::remove(logFile);
    }
}

std::string SinkLine(const std::string& prefix, const std::string& message) {
    if (EndsWith(prefix, LogHandler::PrefixEndInfo)) {
        return message + "\n";
    }
    return prefix + message + "\n";
}

void AddGeneratorSinks(LogHandler& log, std::ostream& console, const std::filesystem::path& logFile) {
    std::ostream* consolePtr = &console;
    log.AddLogFunction(
        [consolePtr](std::string prefix, std::string message) {
            *consolePtr << SinkLine(prefix, message) << std::flush;
        },
        kConsoleLevels);
    log.AddLogFunction(
        [logFile](std::string prefix, std::string message) {
            std::ofstream file(logFile, std::ios::binary | std::ios::app);
            file << SinkLine(prefix, message);
        },
        kFileLevels);
}

std::string CleanPath(const std::string& raw) {
    return ResolveLinks(CleanPathText(raw));
}

bool ConvertFolder(const std::filesystem::path& folder, LogHandler& log) {
    try {
        GenerateTvoFiles(folder, log);
        return true;
    } catch (const std::exception& error) {
        log.Error(std::string("An error occurred while generating the TVO files: ") + error.what());
    } catch (...) {
        log.Error("An unknown error occurred while generating the TVO files.");
    }
    return false;
}

int RunInteractive(std::istream& in, std::ostream& out, LogHandler& log, const ClearFunction& clear) {
    for (;;) {
        out << kPathQuestion << std::flush;
        std::string raw;
        if (!ReadAnswer(in, raw)) {
            return 0;  // the input ended: nobody is left to answer
        }
        log.Verbose("User entered the path (raw): " + raw);
        const std::string cleaned = CleanPath(raw);
        log.Verbose("User entered the path (cleaned): " + cleaned);
        if (!ExportExists(cleaned)) {
            log.Info(kInvalidPath);
            clear(out);
            continue;
        }
        ConvertFolder(cleaned, log);
        out << kAgainQuestion << std::flush;
        std::string again;
        if (!ReadAnswer(in, again) || (again != "y" && again != "Y")) {
            return 0;
        }
        log.Verbose("User selected to perform another operation.");
        clear(out);
    }
}

int RunOnce(const std::string& folder, LogHandler& log) {
    log.Verbose("Folder argument (raw): " + folder);
    const std::string cleaned = CleanPath(folder);
    log.Verbose("Folder argument (cleaned): " + cleaned);
    if (!ExportExists(cleaned)) {
        log.Error(kInvalidPath + std::string(" No doc.osm in: ") + cleaned);
        return 1;
    }
    if (!ConvertFolder(cleaned, log)) {
        return 1;
    }
    log.Info("Wrote Init.tvo and Objects.tvo to " + cleaned);
    return 0;
}

const tvocli::ProgramUsage& GeneratorProgram() {
    static const tvocli::ProgramUsage programUsage{
        "tarvelo-generator",
        "[SCENERY_FOLDER]",
        "Converts the routes drawn with WED's shape tool (the folder's doc.osm) into Init.tvo and\n"
        "Objects.tvo in that folder. Without a folder the program asks for one, again and again until\n"
        "told to stop; with a folder it converts it once. The log goes to TVO-Generator-Log.txt beside\n"
        "the program.\n"
        "Exit status: 0 after the dialogue or a converted folder, 1 when the folder has no export or the\n"
        "conversion failed, 2 for a bad command line.",
        {}};
    return programUsage;
}

int RunGenerator(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::filesystem::path& logFile, const ClearFunction& clear) {
    std::string folder;
    if (!args.empty()) {
        // --help and a bad command line leave the previous run's log alone.
        const tvocli::ProgramUsage& programUsage = GeneratorProgram();
        tvocli::CommandLine command;
        if (std::optional<int> status = tvocli::HandleCommandLine(args, programUsage, out, err, command)) {
            return *status;
        }
        if (command.vctOperands.size() != 1) {
            return tvocli::ReportUsageError(programUsage, "expected one scenery folder", err);
        }
        folder = command.vctOperands[0];
    }
    try {
        StartFreshLog(logFile);
        LogHandler log;
        AddGeneratorSinks(log, out, logFile);
        return args.empty() ? RunInteractive(in, out, log, clear) : RunOnce(folder, log);
    } catch (const std::exception& error) {
        err << "tarvelo-generator: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace tvogen
