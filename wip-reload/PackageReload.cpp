/*
 * Exchanges packages in vctSpEnabledSceneries while the plugin runs. ReloadPackage renews one
 * package by its key; RescanPackages reads the scenery folder again and matches old and new
 * packages by key. Both read the new package before touching the running one, so a read that fails
 * with a caught error leaves it in place. A package is deactivated before its element is
 * overwritten, erased or moved, and datarefs are released last, once the vector shows which names
 * are still in use.
 */
#include "core/PackageReload.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "common/Logging.h"
#include "common/ReadPosition.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"

namespace fs = std::filesystem;

namespace {

// The largest std::size_t value, which no index into the vector can reach.
constexpr std::size_t kNotRunning = static_cast<std::size_t>(-1);

std::size_t FindRunning(const std::string& strKey) {
    for (std::size_t i = 0; i < vctSpEnabledSceneries.size(); ++i) {
        if (PackageKey(vctSpEnabledSceneries[i]) == strKey) {
            return i;
        }
    }
    return kNotRunning;
}

// A failed lookup gives false instead of throwing, and the callers then treat the folder as gone.
bool FolderExists(const std::string& strFolder) {
    std::error_code error;
    return fs::is_directory(strFolder, error);
}

// Either flag is enough to call for deactivation; an idle package is left alone.
void DeactivateIfActive(SceneryPackage& package) {
    if (package.bActive || package.bPclActive) {
        package.TryActivate(true);
    }
}

// The old package has to be deactivated before the assignment overwrites its state. The new one
// takes the same place, so no other package moves.
void Replace(std::size_t ulIndex, const SceneryPackage& fresh) {
    DeactivateIfActive(vctSpEnabledSceneries[ulIndex]);
    vctSpEnabledSceneries[ulIndex] = fresh;
}

// Erasing moves every later package one place down, so those are deactivated first.
void Drop(std::size_t ulIndex) {
    // Copied now because the log line needs it after the element is erased.
    const std::string strKey = PackageKey(vctSpEnabledSceneries[ulIndex]);
    // Starts at the dropped package itself: with four packages and index 1, packages 1, 2 and 3
    // are deactivated and package 0 is left as it is.
    for (std::size_t i = ulIndex; i < vctSpEnabledSceneries.size(); ++i) {
        DeactivateIfActive(vctSpEnabledSceneries[i]);
    }
    vctSpEnabledSceneries.erase(vctSpEnabledSceneries.begin() + static_cast<std::ptrdiff_t>(ulIndex));
    Logger.Info("Package folder " + strKey + " is gone; its package is deactivated and dropped.");
}

// Growing past the capacity moves every package, so all are deactivated first.
void MakeRoom(std::size_t ulAdded) {
    // With 6 packages and a capacity of 8, adding 2 returns here and leaves them active, while
    // adding 3 goes on.
    if (vctSpEnabledSceneries.size() + ulAdded <= vctSpEnabledSceneries.capacity()) {
        return;
    }
    for (SceneryPackage& package : vctSpEnabledSceneries) {
        DeactivateIfActive(package);
    }
    // Room for all new packages is reserved at once, so the additions that follow do not move
    // anything again.
    vctSpEnabledSceneries.reserve(vctSpEnabledSceneries.size() + ulAdded);
}

// The place a reader stopped at: the control file and line, when a reader had started on one.
std::string WhereReadingStopped() {
    const ReadPosition& position = CurrentReadPosition();
    if (position.strFile.empty()) {
        return std::string();
    }
    return position.strFile + ":" + std::to_string(position.intLine) + ": ";
}

void LogFailedReload(const std::string& strKey, const std::string& strWhere, const std::string& strWhat) {
    Logger.Error("Reloading package " + strKey + " failed; the running version stays. " + strWhere +
                 strWhat);
}

// Gathers the active dataref and the declared names of each package in the vector. A name shared
// by two packages appears twice, and stays in use until both are gone.
std::vector<std::string> NamesInUse() {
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

}  // namespace

// A package without a sub-folder has strPath alone as its key. The key has to end in a separator,
// since file names are appended to it directly.
std::string PackageKey(const SceneryPackage& package) {
    return package.strPath + package.strSubFolder;
}

// Lists all four paths without looking whether the files exist.
std::vector<std::string> PackageControlFiles(const SceneryPackage& package) {
    const std::string strFolder = PackageKey(package);
    return {strFolder + "Init.tvo", strFolder + "Objects.tvo", strFolder + "Datarefs.tvo",
            strFolder + "PCL.tvo"};
}

std::string PackageListFile(const SceneryPackage& package) {
    if (package.strSubFolder.empty()) {
        return std::string();
    }
    // Here strPath is the outer folder without a closing separator, so one is added; the
    // sub-folder brings its own.
    return package.strPath + PREF_chrDirSep + "Packages.tvo";
}

ReloadOutcome ReloadPackage(const std::string& strKey, const std::string& strProblem) {
    const std::size_t ulIndex = FindRunning(strKey);
    if (ulIndex == kNotRunning) {
        return ReloadOutcome::Unknown;
    }
    // Tested before strProblem, so a package whose folder is gone is dropped even when a problem
    // is passed in.
    if (!FolderExists(strKey)) {
        Drop(ulIndex);
        ReleaseUnusedDatarefs();
        return ReloadOutcome::Dropped;
    }
    // Nothing has been read at this point, so there are no datarefs to release.
    if (!strProblem.empty()) {
        Logger.Warning("Not reloading package " + strKey + ": " + strProblem + ". The running version stays.");
        return ReloadOutcome::Kept;
    }
    Logger.Info("Reloading package " + strKey + "...");
    const SceneryPackage& running = vctSpEnabledSceneries[ulIndex];
    // Cleared so that a failure before the first control file is opened does not name a place left
    // from an earlier read.
    CurrentReadPosition() = ReadPosition{};
    ReloadOutcome outcome = ReloadOutcome::Kept;
    try {
        // Built beside the running package, which stays untouched until Replace.
        SceneryPackage fresh(running.strPath, running.strSubFolder, false);
        if (fresh.bLoadable) {
            Replace(ulIndex, fresh);
            outcome = ReloadOutcome::Reloaded;
        } else {
            Logger.Warning("Reloading package " + strKey +
                           ": the minimum version is not met; the running version stays.");
        }
    } catch (const std::exception& error) {
        LogFailedReload(strKey, WhereReadingStopped(), error.what());
    } catch (...) {
        // What is caught here is no std::exception and carries no text to log, so fixed words are
        // used.
        LogFailedReload(strKey, WhereReadingStopped(), "a leg over 100 km, or another error without a message");
    }
    // Also runs after a failed or refused read, so names registered only by the discarded package
    // go as well.
    ReleaseUnusedDatarefs();
    if (outcome == ReloadOutcome::Reloaded) {
        Logger.Info("Reloaded package " + strKey + ".");
    }
    return outcome;
}

// With bReplace false, packages found again are left running, and only new ones are added and
// missing ones dropped. The returned keys are those replaced or added, not those dropped.
std::vector<std::string> RescanPackages(bool bReplace) {
    std::vector<SceneryPackage> vctFresh;
    std::vector<std::string> vctTried;
    std::vector<std::string> vctChanged;
    try {
        LoadSceneriesInto(vctFresh, vctTried);
    } catch (const std::exception& error) {
        Logger.Error(std::string("Rescan of the scenery folder failed; every package stays as it was. Error: ") +
                     error.what());
        ReleaseUnusedDatarefs();
        return vctChanged;
    }
    // Runs parallel to vctFresh; an entry still false after the loop marks a package that was not
    // running before.
    std::vector<bool> vctUsed(vctFresh.size(), false);
    // From the back, so that a dropped package moves as few others as possible.
    for (std::size_t i = vctSpEnabledSceneries.size(); i-- > 0;) {
        const std::string strKey = PackageKey(vctSpEnabledSceneries[i]);
        std::size_t j = 0;
        while (j < vctFresh.size() && PackageKey(vctFresh[j]) != strKey) {
            ++j;
        }
        // j stops at the size of vctFresh when no fresh package has this key.
        if (j < vctFresh.size()) {
            vctUsed[j] = true;
            if (bReplace) {
                Replace(i, vctFresh[j]);
                vctChanged.push_back(strKey);
            }
        } else if (!FolderExists(strKey)) {
            Drop(i);
        } else if (std::find(vctTried.begin(), vctTried.end(), strKey) != vctTried.end()) {
            Logger.Warning("Package " + strKey + " did not load; the running version stays.");
        }
    }
    const std::size_t ulNew = static_cast<std::size_t>(std::count(vctUsed.begin(), vctUsed.end(), false));
    // Must come before the additions, because growing the vector in push_back would move packages
    // that are still active.
    MakeRoom(ulNew);
    for (std::size_t j = 0; j < vctFresh.size(); ++j) {
        if (!vctUsed[j]) {
            vctSpEnabledSceneries.push_back(vctFresh[j]);
            vctChanged.push_back(PackageKey(vctFresh[j]));
            Logger.Info("Added package " + PackageKey(vctFresh[j]) + ".");
        }
    }
    ReleaseUnusedDatarefs();
    return vctChanged;
}

// Goes by the vector as it stands, so it must be called after packages have been replaced, dropped
// or added.
void ReleaseUnusedDatarefs() {
    UnregisterPackageDatarefsExcept(NamesInUse());
}
