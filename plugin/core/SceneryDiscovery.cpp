#include "core/SceneryDiscovery.h"

#include <filesystem>
#include <stdexcept>

#include "anim/TVOGenericError.h"
#include "common/Logging.h"
#include "common/TextFile.h"
#include "common/Utf8Path.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"

namespace fs = std::filesystem;

std::vector<SceneryPackage> vctSpEnabledSceneries;

namespace {

// Where one scan puts what it finds: the packages that load, and the folder of every package whose reading
// was tried (loaded or not), so that a rescan can tell a package that failed from one that is gone.
struct ScanTarget {
    std::vector<SceneryPackage>& vctPackages;
    std::vector<std::string>* ptrTried;

    void NoteTried(const std::string& strFolder) const {
        if (ptrTried != nullptr) {
            ptrTried->push_back(strFolder);
        }
    }
};

// A Packages.tvo line with its line end removed: while the line has at least
// two characters, carriage returns and line feeds at its end go one by one. A
// line of such characters only is an error.
std::string StripLineEnd(std::string_view strLine, const std::string& strFile, int intLineNumber) {
    if (strLine.size() < 2) {
        return std::string(strLine);
    }
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == '\n')) {
        strLine.remove_suffix(1);
    }
    if (strLine.empty()) {
        throw PlacedInvalidArgument(
            strFile, intLineNumber,
            "the line holds only line ends (carriage returns); the lines after it are "
            "not read");
    }
    return std::string(strLine);
}

// The sub-folder as the author wrote it, with backslashes as '/' and '.' and
// '..' folded. It names a folder inside the package, so it is never looked up
// against the process's working folder.
std::string NormaliseSubPath(std::string strLine) {
    for (char& c : strLine) {
        if (c == '\\') {
            c = '/';
        }
    }
    return Utf8FromPath(PathFromUtf8(strLine).lexically_normal());
}

// The stored target of a link in "Custom Scenery". A relative target is
// relative to the folder that holds the link (as the operating system reads
// it), not to the simulator's working folder.
std::string LinkTarget(const std::string& strEntry, const std::string& strTarget) {
    if (PathFromUtf8(strTarget).is_absolute()) {
        return strTarget;
    }
    return Utf8FromPath(PathFromUtf8(strEntry).parent_path()) + PREF_chrDirSep + strTarget;
}

// One line of a Packages.tvo. A sub-package is a folder inside the package, named relative to it: a line
// with an absolute path (which the folder's path would be put in front of) names no such folder, and is
// reported and passed over, by the plugin and by lint alike.
void ReadPackagesLine(std::string_view strLine, const std::string& strFile, int intLineNumber,
                      const std::function<void(const std::string& strSubPath, int intLine)>& fnOnLine,
                      DiagnosticSink* ptrSink) {
    const std::string strSub = NormaliseSubPath(StripLineEnd(strLine, strFile, intLineNumber));
    if (PathFromUtf8(strSub).has_root_path()) {
        const std::string strWhy = "the sub-package '" + VisibleText(strSub) + "'" +
                                   " is an absolute path; name the folder relative to this package folder "
                                   "(the line is passed over)";
        if (ptrSink != nullptr) {
            ptrSink->Error(strFile, intLineNumber, strWhy);
        } else {
            Logger.Error(PlaceText(strFile, intLineNumber, strWhy));
        }
        return;
    }
    fnOnLine(strSub, intLineNumber);
}

void KeepIfLoadable(const ScanTarget& target, const SceneryPackage& package) {
    if (package.bLoadable) {
        target.vctPackages.push_back(package);
    }
}

// Returns true when the package loaded (or was refused by its version check);
// false when it failed and its debug retry completed, so that the folder is
// still examined as a multi-package.
bool LoadOrdinaryPackage(const ScanTarget& target, const std::string& strEntry) {
    const std::string strFolder = strEntry + PREF_chrDirSep;
    Logger.Info("Loading TVO files for package " + ShownPath(strEntry));
    target.NoteTried(strFolder);
    try {
        KeepIfLoadable(target, SceneryPackage(strFolder, "", false));
        Logger.Verbose("Done with package " + strEntry + "\n");
        return true;
    } catch (const std::exception& error) {
        Logger.Error("Error loading TVO files for package " + ShownPath(strEntry) +
                     ". Attempting to load in debug mode then skipping... Error: " + error.what());
    } catch (...) {
        Logger.Warning("Unknown error loading TVO files for package " + ShownPath(strEntry) +
                       ". Attempting to load in debug mode then skipping...");
    }
    SceneryPackage retry(strFolder, "", true);
    return false;
}

void RetrySubPackage(const std::string& strEntry, const std::string& strSub) {
    SceneryPackage retry(strEntry + PREF_chrDirSep, strSub + PREF_chrDirSep, true);
}

void LoadSubPackage(const ScanTarget& target, const std::string& strEntry, const std::string& strSub) {
    const std::string strSubFolder = strEntry + PREF_chrDirSep + strSub + PREF_chrDirSep;
    if (!fs::exists(PathFromUtf8(strSubFolder + "Init.tvo"))) {
        Logger.Warning("Unable to find init file for subpackage. Expected Init file at: \"" +
                       ShownPath(strSubFolder) + "Init.tvo\"");
        return;
    }
    Logger.Info("Loading TVO files for sub package " + ShownPath(strSubFolder));
    target.NoteTried(strEntry + PREF_chrDirSep + strSub + PREF_chrDirSep);
    try {
        KeepIfLoadable(target, SceneryPackage(strEntry, PREF_chrDirSep + strSub + PREF_chrDirSep, false));
    } catch (const std::exception& error) {
        // The reason is added, as for an ordinary package: the debug retry shows
        // where, not why.
        Logger.Error("Error loading TVO files for package " + ShownPath(strEntry) +
                     ". Attempting to load in debug mode then skipping... Error: " + error.what());
        RetrySubPackage(strEntry, strSub);
    } catch (...) {
        Logger.Error("Error loading TVO files for package " + ShownPath(strEntry) +
                     ". Attempting to load in debug mode then skipping...");
        RetrySubPackage(strEntry, strSub);
    }
}

void LoadMultiPackage(const ScanTarget& target, const std::string& strEntry) {
    Logger.Info("Loading Multi Package TVO files for package " + ShownPath(strEntry));
    try {
        const std::string strFile = strEntry + PREF_chrDirSep + "Packages.tvo";
        const TextFile file = ReadTextFile(PathFromUtf8(strFile));
        if (!file.bOpened || file.bReadFailed) {
            throw std::runtime_error(strFile + " cannot be read: " +
                                     (file.strError.empty() ? std::string("it is gone") : file.strError));
        }
        ReadPackagesText(file.strText, strFile, [&target, &strEntry](const std::string& strSub, int) {
            LoadSubPackage(target, strEntry, strSub);
        });
        Logger.Verbose("Done with package " + strEntry + "\n");
    } catch (const std::exception& error) {
        // The reason goes with it, as for an ordinary package.
        Logger.Warning("Error loading Multi Package TVO files for package " + ShownPath(strEntry) +
                       ". Skipping... Error: " + error.what());
    } catch (...) {
        Logger.Warning("Error loading Multi Package TVO files for package " + ShownPath(strEntry) +
                       ". Skipping...");
    }
}

void CheckEntry(const ScanTarget& target, std::string strEntry) {
    Logger.Verbose("LoadSceneries: Checking folder " + strEntry + "\n");
    if (fs::is_symlink(fs::symlink_status(PathFromUtf8(strEntry)))) {
        strEntry = LinkTarget(strEntry, Utf8FromPath(fs::read_symlink(PathFromUtf8(strEntry))));
        Logger.Verbose("Is Symlink. Resolves to " + strEntry + "\n");
    }
    if (fs::exists(PathFromUtf8(strEntry + PREF_chrDirSep + "Init.tvo")) &&
        LoadOrdinaryPackage(target, strEntry)) {
        return;
    }
    if (fs::exists(PathFromUtf8(strEntry + PREF_chrDirSep + "Packages.tvo"))) {
        LoadMultiPackage(target, strEntry);
    }
}

}  // namespace

void ReadPackagesText(std::string_view strText, const std::string& strFile,
                      const std::function<void(const std::string& strSubPath, int intLine)>& fnOnLine,
                      DiagnosticSink* ptrSink) {
    LineCursor lines(strText);
    std::string_view strLine;
    // An empty file still reads as one empty line (a folder without an Init file).
    bool bMore = lines.Next(strLine) || strText.empty();
    for (int intLineNumber = 1; bMore; ++intLineNumber) {
        if (ptrSink == nullptr) {
            ReadPackagesLine(strLine, strFile, intLineNumber, fnOnLine, nullptr);
        } else {
            try {
                ReadPackagesLine(strLine, strFile, intLineNumber, fnOnLine, ptrSink);
            } catch (const PlacedError& error) {
                ptrSink->Report(error.AsDiagnostic());
            }
        }
        bMore = lines.Next(strLine);
    }
}

void LoadSceneries() {
    std::vector<std::string> vctTried;
    LoadSceneriesInto(vctSpEnabledSceneries, vctTried);
}

void LoadSceneriesInto(std::vector<SceneryPackage>& vctOut, std::vector<std::string>& vctTried) {
    const ScanTarget target{vctOut, &vctTried};
    for (fs::directory_iterator it(PathFromUtf8(PREF_strCSPath)); it != fs::directory_iterator(); ++it) {
        try {
            CheckEntry(target, Utf8FromPath(it->path()));
        } catch (const fs::filesystem_error& error) {
            Logger.Warning(std::string("Error checking last package for TVO files. "
                                       "Skipping... Error: ") +
                           error.what() + " path1: " + Utf8FromPath(error.path1()) +
                           " path2: " + Utf8FromPath(error.path2()));
        } catch (const std::exception& error) {
            Logger.Warning(std::string("Error checking last package for TVO files. "
                                       "Skipping... Error: ") +
                           error.what());
        } catch (const TVOGenericError&) {
            // The plugin's own error carries no text, but it has one cause, whose place the reader named.
            Logger.Warning(
                "Error checking last package for TVO files. Skipping... Error: a route leg is over "
                "100,000 meters (file and line in the error above)");
        } catch (...) {
            Logger.Warning(
                "Error checking last package for TVO files (likely "
                "special characters in path name). Skipping...");
        }
    }
}
