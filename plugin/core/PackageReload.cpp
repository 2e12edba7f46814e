/*
 * Brings packages read from disk into the global list vctSpEnabledSceneries while it is in use,
 * finding each by its key. ReloadPackage renews one package; RescanPackages compares a whole fresh
 * scan with the list. Both read into separate objects first, and change the list only through
 * Replace, Drop, or MakeRoom followed by appending. Once the list is final and leftover fresh
 * objects are destroyed, ReleaseUnusedDatarefs unregisters the names that no listed package
 * declares.
 */
#include "core/PackageReload.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "anim/TVOGenericError.h"
#include "common/Logging.h"
#include "common/Utf8Path.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"

namespace fs = std::filesystem;

namespace {

// The largest size_t, which no list index can reach.
constexpr std::size_t kNotRunning = static_cast<std::size_t>(-1);

// The index found holds only until the list next loses an element.
std::size_t FindRunning(const std::string& strKey) {
    for (std::size_t i = 0; i < vctSpEnabledSceneries.size(); ++i) {
        if (PackageKey(vctSpEnabledSceneries[i]) == strKey) {
            return i;
        }
    }
    return kNotRunning;
}

// The error_code form makes a failed query return false instead of throwing; a plain file at this
// path gives false too.
bool FolderExists(const std::string& strFolder) {
    std::error_code error;
    return fs::is_directory(PathFromUtf8(strFolder), error);
}

// Either flag alone is enough to need this. Packages already inactive are left alone, so Drop and
// MakeRoom may pass over the same one.
void DeactivateIfActive(SceneryPackage& package) {
    if (package.bActive || package.bPclActive) {
        package.TryActivate(true);
    }
}

// The slot is reused, so the other packages keep their index and address and can stay active.
void Replace(std::size_t ulIndex, SceneryPackage&& fresh) {
    DeactivateIfActive(vctSpEnabledSceneries[ulIndex]);
    vctSpEnabledSceneries[ulIndex] = std::move(fresh);
}

// Erasing moves every later package one place down, so those are deactivated first.
void Drop(std::size_t ulIndex) {
    // Copied, because the log line below needs the key after the package is erased. Dropping index
    // 1 of 4 deactivates 1, 2 and 3, while 0 stays active.
    const std::string strKey = PackageKey(vctSpEnabledSceneries[ulIndex]);
    for (std::size_t i = ulIndex; i < vctSpEnabledSceneries.size(); ++i) {
        DeactivateIfActive(vctSpEnabledSceneries[i]);
    }
    vctSpEnabledSceneries.erase(vctSpEnabledSceneries.begin() + static_cast<std::ptrdiff_t>(ulIndex));
    Logger.Info("Package folder " + strKey + " is gone; its package is deactivated and dropped.");
}

// Growing past the capacity moves every package, so all are deactivated first.
void MakeRoom(std::size_t ulAdded) {
    // With 5 packages and a capacity of 8, adding 3 returns here (8 <= 8), but adding 4 goes on to
    // reserve 9. Adding none always returns.
    if (vctSpEnabledSceneries.size() + ulAdded <= vctSpEnabledSceneries.capacity()) {
        return;
    }
    for (SceneryPackage& package : vctSpEnabledSceneries) {
        DeactivateIfActive(package);
    }
    // With the room reserved, the appends that follow move no package, including those just added.
    vctSpEnabledSceneries.reserve(vctSpEnabledSceneries.size() + ulAdded);
}

// Every dataref name a running package declares.
std::vector<std::string> NamesInUse() {
    // A name declared by several packages appears several times, so it stays in use until the last
    // of them is gone.
    std::vector<std::string> vctNames;
    for (const SceneryPackage& package : vctSpEnabledSceneries) {
        if (!package.strActiveDref.empty()) {
            vctNames.push_back(package.strActiveDref);
        }
        const std::vector<std::string>& vctDeclared = package.drefPackage.DeclaredNames();
        vctNames.insert(vctNames.end(), vctDeclared.begin(), vctDeclared.end());
    }
    return vctNames;
}

// What a failed read registered (a new name of a file that broke further down) must not linger.
void ReleaseUnusedDatarefs() {
    UnregisterPackageDatarefsExcept(NamesInUse());
}

// Most read errors carry their place. The few that do not (a leg over 100 km, a keyframe table that refers
// to nothing) are found by reading the files once more in the diagnostics mode, which places every finding;
// strWhat is what is left to say when even that finds nothing.
std::string PlaceOfFailure(const SceneryPackage& running, const std::string& strWhat) {
    // Declared outside the try block, so findings made before the probe throws are still there to
    // search.
    DiagnosticList findings;
    try {
        SceneryPackage probe(running.strPath, running.strSubFolder, false, &findings);
    } catch (...) {
        // The diagnostics reading reports what it can; whatever else it meets adds nothing here.
    }
    // Warnings are passed over; the first error in the list is the one reported.
    for (const Diagnostic& finding : findings.vctDiagnostics) {
        if (finding.severity == Severity::Error) {
            return PlaceText(finding.strFile, finding.intLine, finding.strMessage);
        }
    }
    return strWhat;
}

void LogFailedReload(const std::string& strKey, const std::string& strWhat) {
    Logger.Error("Reloading package " + strKey + " failed; the running version stays. " + strWhat);
}

// Reads the package anew into fresh; false, with the failure logged, when it cannot be read.
bool ReadFresh(const std::string& strKey, const SceneryPackage& running,
               std::optional<SceneryPackage>& fresh) {
    // A PlacedError already knows its file and line. The other handlers call PlaceOfFailure, which
    // costs a second reading of the package.
    try {
        fresh.emplace(running.strPath, running.strSubFolder, false);
        return true;
    } catch (const PlacedError& error) {
        LogFailedReload(strKey, PlaceText(error.strFile, error.intLine, error.strMessage));
    } catch (const std::exception& error) {
        LogFailedReload(strKey, PlaceOfFailure(running, error.what()));
    } catch (const TVOGenericError&) {
        LogFailedReload(strKey, PlaceOfFailure(running, "a route leg is longer than 100 km"));
    } catch (...) {
        LogFailedReload(strKey, PlaceOfFailure(running, "an error without a message"));
    }
    fresh.reset();
    return false;
}

}  // namespace

std::string PackageKey(const SceneryPackage& package) {
    return package.strPath + package.strSubFolder;
}

// The names are appended directly, so the key has to end in a directory separator.
std::vector<std::string> PackageControlFiles(const SceneryPackage& package) {
    const std::string strFolder = PackageKey(package);
    return {strFolder + "Init.tvo", strFolder + "Objects.tvo", strFolder + "Datarefs.tvo",
            strFolder + "PCL.tvo"};
}

// A package without a sub-folder belongs to no list, hence the empty result. Otherwise the
// separator is put in here, not expected at the end of strPath.
std::string PackageListFile(const SceneryPackage& package) {
    if (package.strSubFolder.empty()) {
        return std::string();
    }
    return package.strPath + PREF_chrDirSep + "Packages.tvo";
}

ReloadOutcome ReloadPackage(const std::string& strKey, const std::string& strProblem) {
    const std::size_t ulIndex = FindRunning(strKey);
    if (ulIndex == kNotRunning) {
        return ReloadOutcome::Unknown;
    }
    // Tested before strProblem: when the folder is gone its control files are missing too, and the
    // package would otherwise be kept because of them.
    if (!FolderExists(strKey)) {
        Drop(ulIndex);
        ReleaseUnusedDatarefs();
        return ReloadOutcome::Dropped;
    }
    if (!strProblem.empty()) {
        Logger.Warning("Not reloading package " + strKey + ": " + strProblem +
                       ". The running version stays.");
        return ReloadOutcome::Kept;
    }
    Logger.Info("Reloading package " + strKey + "...");
    std::optional<SceneryPackage> fresh;
    ReloadOutcome outcome = ReloadOutcome::Kept;
    if (ReadFresh(strKey, vctSpEnabledSceneries[ulIndex], fresh)) {
        // A package can be read without error and still not be loadable; the outcome then stays
        // Kept.
        if (fresh->bLoadable) {
            Replace(ulIndex, std::move(*fresh));
            outcome = ReloadOutcome::Reloaded;
        } else {
            Logger.Warning("Reloading package " + strKey +
                           ": its minimum plugin version is not met; the running version stays.");
        }
    }
    // Destroys a rejected package, or the remains of a moved one, before the names it alone
    // declared are unregistered.
    fresh.reset();
    ReleaseUnusedDatarefs();
    if (outcome == ReloadOutcome::Reloaded) {
        Logger.Info("Reloaded package " + strKey + ".");
    }
    return outcome;
}

// The returned keys list the replaced packages from the back of the list to the front, then the
// new ones in scan order.
std::vector<std::string> RescanPackages(bool bReplace) {
    std::vector<SceneryPackage> vctFresh;
    std::vector<std::string> vctTried;
    std::vector<std::string> vctChanged;
    try {
        LoadSceneriesInto(vctFresh, vctTried);
    } catch (const std::exception& error) {
        Logger.Error(
            std::string("Rescanning the scenery folder failed; every package stays as it was. Error: ") +
            error.what());
        // Packages read before the scan failed are destroyed first, then the names only they
        // declared are released.
        vctFresh.clear();
        ReleaseUnusedDatarefs();
        return vctChanged;
    }
    // Marks the fresh packages that match a running one. They are marked even without bReplace, so
    // that they are not added a second time below.
    std::vector<bool> vctUsed(vctFresh.size(), false);
    // From the back, so that a dropped package moves as few others as possible.
    for (std::size_t i = vctSpEnabledSceneries.size(); i-- > 0;) {
        // Copied, since Replace and Drop destroy the string's source. Dropping index 1 of 3 shifts
        // only index 2, which has been handled already; the next round takes index 0.
        const std::string strKey = PackageKey(vctSpEnabledSceneries[i]);
        std::size_t j = 0;
        while (j < vctFresh.size() && PackageKey(vctFresh[j]) != strKey) {
            ++j;
        }
        if (j < vctFresh.size()) {
            vctUsed[j] = true;
            if (bReplace) {
                Replace(i, std::move(vctFresh[j]));
                vctChanged.push_back(strKey);
            }
        } else if (!FolderExists(strKey)) {
            // A folder that still exists but was not tried by the scan falls through both
            // branches, and its package stays without a log line.
            Drop(i);
        } else if (std::find(vctTried.begin(), vctTried.end(), strKey) != vctTried.end()) {
            Logger.Warning("Package " + strKey + " did not load; the running version stays.");
        }
    }
    // Counted after the drops, so places they freed are used before the list has to grow.
    const std::size_t ulNew = static_cast<std::size_t>(std::count(vctUsed.begin(), vctUsed.end(), false));
    MakeRoom(ulNew);
    for (std::size_t j = 0; j < vctFresh.size(); ++j) {
        if (!vctUsed[j]) {
            // The key is read before the package is moved from.
            vctChanged.push_back(PackageKey(vctFresh[j]));
            Logger.Info("Added package " + PackageKey(vctFresh[j]) + ".");
            vctSpEnabledSceneries.push_back(std::move(vctFresh[j]));
        }
    }
    vctFresh.clear();
    ReleaseUnusedDatarefs();
    return vctChanged;
}
