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

bool EndsWith(const std::string& strText, const std::string& strSuffix) {
    // The size test comes first, as the subtraction would wrap around for a text shorter than the
    // suffix.
    return strText.size() >= strSuffix.size() &&
           strText.compare(strText.size() - strSuffix.size(), strSuffix.size(), strSuffix) == 0;
}

// A line of the console dialogue; a carriage return left by a CR LF answer file is not part of the answer.
bool ReadAnswer(std::istream& in, std::string& strAnswer) {
    // An empty line is still an answer, and so is a last line without a line feed; false means
    // that nothing was left to read.
    if (!std::getline(in, strAnswer)) {
        return false;
    }
    if (!strAnswer.empty() && strAnswer.back() == '\r') {
        strAnswer.pop_back();
    }
    return true;
}

// Only a missing file is an answer to correct; any other failure to look is a broken system.
bool ExportExists(const std::filesystem::path& pathFolder) {
    std::filesystem::path exportFile = pathFolder / "doc.osm";
    std::error_code ec;
    // A missing file gives false with ec clear, so ec marks a failed look, such as a folder that
    // may not be searched.
    bool bExists = std::filesystem::exists(exportFile, ec);
    if (ec) {
        throw std::filesystem::filesystem_error("cannot check for the export", exportFile, ec);
    }
    return bExists;
}

}  // namespace

void StartFreshLog(const std::filesystem::path& pathLogFile) {
    if (std::filesystem::exists(pathLogFile)) {
        std::filesystem::remove(pathLogFile);
    }
}

std::string SinkLine(const std::string& strPrefix, const std::string& strMessage) {
    // The sinks are given no level, just the prefix and the message, so the end of the prefix
    // tells an Info line.
    if (EndsWith(strPrefix, LogHandler::PrefixEndInfo)) {
        return strMessage + "\n";
    }
    return strPrefix + strMessage + "\n";
}

void AddGeneratorSinks(LogHandler& log, std::ostream& console, const std::filesystem::path& pathLogFile) {
    // The sink keeps this pointer, so console has to outlive log.
    std::ostream* consolePtr = &console;
    log.AddLogFunction(
        [consolePtr](std::string strPrefix, std::string strMessage) {
            *consolePtr << SinkLine(strPrefix, strMessage) << std::flush;
        },
        kConsoleLevels);
    log.AddLogFunction(
        [pathLogFile](std::string strPrefix, std::string strMessage) {
            // Binary mode keeps the line feed as it is; in text mode Windows would write CR LF.
            std::ofstream file(pathLogFile, std::ios::binary | std::ios::app);
            file << SinkLine(strPrefix, strMessage);
        },
        kFileLevels);
}

std::string CleanPath(const std::string& strRaw) {
    return ResolveLinks(CleanPathText(strRaw));
}

bool ConvertFolder(const std::filesystem::path& pathFolder, LogHandler& log) {
    try {
        GenerateTvoFiles(pathFolder, log);
        log.Info("Wrote Init.tvo and Objects.tvo to " + pathFolder.string());
        return true;
    } catch (const std::exception& error) {
        log.Error(std::string("An error occurred while generating the TVO files: ") + error.what());
    } catch (...) {
        log.Error("An unknown error occurred while generating the TVO files.");
    }
    return false;
}

int RunInteractive(std::istream& in, std::ostream& out, LogHandler& log, const ClearFunction& fnClear) {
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
            // The screen is cleared before the message, not after it, so that the author can read it.
            fnClear(out);
            log.Info(kInvalidPath);
            continue;
        }
        ConvertFolder(cleaned, log);
        out << kAgainQuestion << std::flush;
        std::string again;
        if (!ReadAnswer(in, again) || (again != "y" && again != "Y")) {
            return 0;
        }
        log.Verbose("User selected to perform another operation.");
        fnClear(out);
    }
}

int RunOnce(const std::string& strFolder, LogHandler& log) {
    log.Verbose("Folder argument (raw): " + strFolder);
    const std::string cleaned = CleanPath(strFolder);
    log.Verbose("Folder argument (cleaned): " + cleaned);
    if (!ExportExists(cleaned)) {
        log.Error(kInvalidPath + std::string(" No doc.osm in: ") + cleaned);
        return 1;
    }
    return ConvertFolder(cleaned, log) ? 0 : 1;
}

const tvocli::ProgramUsage& GeneratorProgram() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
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

int RunGenerator(const std::vector<std::string>& vctArgs, std::istream& in, std::ostream& out,
                 std::ostream& err, const std::filesystem::path& pathLogFile, const ClearFunction& fnClear) {
    std::string folder;
    if (!vctArgs.empty()) {
        // --help and a bad command line leave the previous run's log alone.
        const tvocli::ProgramUsage& programUsage = GeneratorProgram();
        tvocli::CommandLine command;
        if (std::optional<int> status = tvocli::HandleCommandLine(vctArgs, programUsage, out, err, command)) {
            return *status;
        }
        // A folder name with a blank, typed without quotes, arrives as two operands, for example
        // My Scenery, and is refused here.
        if (command.vctOperands.size() != 1) {
            return tvocli::ReportUsageError(programUsage, "expected one scenery folder", err);
        }
        folder = command.vctOperands[0];
    }
    try {
        // Has to come before the sinks are used, since the file sink appends and would add to the
        // old log.
        StartFreshLog(pathLogFile);
        LogHandler log;
        AddGeneratorSinks(log, out, pathLogFile);
        return vctArgs.empty() ? RunInteractive(in, out, log, fnClear) : RunOnce(folder, log);
    } catch (const std::exception& error) {
        // Written to err because the log may be the very thing that could not be set up.
        err << "tarvelo-generator: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace tvogen
