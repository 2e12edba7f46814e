/*
 * Reads each package through its constructor with a sink that passes findings on and notes object
 * paths, waypoints and dataref operands; three checks then hold those notes against the library,
 * the package bounds and the dataref registry. LintPath decides what kind of folder it has and
 * reaches LintPackage by way of LintEntry. The registry, the simulator state and the PREF_ values
 * are global, so packages are handled one at a time, each after a reset. Library paths, findings
 * and the package count add up over calls, and Result hands out a sorted copy.
 */
#include "tools/lint/PackageLinter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "core/SceneryPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "simobjects/ObjInstance.h"

namespace fs = std::filesystem;

namespace {

// A text and the place it was read from. The operand list uses it too, with a dataref name in
// strPath.
struct PathNote {
    std::string strFile;
    int intLine;
    std::string strPath;
};
// Waypoints are kept with their position because they are compared with the bounds of the finished
// package, after reading.
struct WaypointNote {
    std::string strFile;
    int intLine;
    double dblLat;
    double dblLon;
};

// Collects the readers' findings, and the facts the whole-package checks look at.
class LintSink : public DiagnosticSink {
  public:
    // In out(out) the outer name is the member and the inner one the parameter.
    explicit LintSink(DiagnosticSink& out) : out(out) {}
    // Findings go straight through, while the notes below wait until the package has been read.
    void Report(const Diagnostic& diagnostic) override { out.Report(diagnostic); }
    void NoteObjectPath(const std::string& strFile, int intLine, const std::string& strPath) override {
        vctPaths.push_back({strFile, intLine, strPath});
    }
    void NoteWaypoint(const std::string& strFile, int intLine, double dblLat, double dblLon) override {
        vctWaypoints.push_back({strFile, intLine, dblLat, dblLon});
    }
    void NoteDatarefOperand(const std::string& strFile, int intLine, const std::string& strName) override {
        vctOperands.push_back({strFile, intLine, strName});
    }

    // Held by reference, so the receiver must outlive the sink.
    DiagnosticSink& out;
    std::vector<PathNote> vctPaths;
    std::vector<WaypointNote> vctWaypoints;
    std::vector<PathNote> vctOperands;
};

// A path that cannot be examined counts as absent instead of throwing.
bool Exists(const fs::path& pathFile) {
    std::error_code error;
    return fs::exists(pathFile, error);
}

// Either control file makes a package. If both are there, LintEntry goes by Init.tvo and leaves
// Packages.tvo unread.
bool IsPackageFolder(const fs::path& pathFolder) {
    return Exists(pathFolder / "Init.tvo") || Exists(pathFolder / "Packages.tvo");
}

// Datarefs that the plugin itself publishes for the objects it draws.
bool IsPluginDataref(const std::string& strName) {
    // The list of names ends with a null pointer.
    for (const char* const* chrName = ObjInstance::DatarefNames(); *chrName != nullptr; ++chrName) {
        if (strName == *chrName) {
            return true;
        }
    }
    return false;
}

std::string Degrees(double dblValue) {
    std::string strText = std::to_string(dblValue);
    while (strText.size() > 1 && strText.back() == '0') {
        strText.pop_back();
    }
    if (!strText.empty() && strText.back() == '.') {
        strText.pop_back();
    }
    return strText;
}

// A fresh stand-in simulator for each package, so that a dataref counts as declared only in the package
// that declares it.
void FreshSimulator(const std::string& strRoot) {
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
    simhost::Reset();
    // Paths in this file are joined with '/', so the global separator is set to match.
    PREF_chrDirSep = '/';
    PREF_strXPPath = strRoot;
    PREF_strCSPath = strRoot + "Custom Scenery";
}

void CheckObjectPaths(const LintSink& sink, const std::string& strFolder, const LibraryIndex& library,
                      DiagnosticSink& out) {
    for (const PathNote& note : sink.vctPaths) {
        // The library is asked for the path exactly as written; only the file lookup below changes
        // backslashes.
        if (library.Exports(note.strPath)) {
            continue;
        }
        // The plugin's fallback: the path as a file inside the package folder, backslashes as '/'.
        std::string strRelative = note.strPath;
        std::replace(strRelative.begin(), strRelative.end(), '\\', '/');
        if (Exists(fs::path(strFolder) / strRelative)) {
            continue;
        }
        out.Error(note.strFile, note.intLine,
                  "object " + QuoteField(note.strPath) +
                      " is neither in a library.txt nor a file in the package; nothing is drawn for it");
    }
}

void CheckWaypoints(const LintSink& sink, const SceneryPackage& package, DiagnosticSink& out) {
    // Written as !(a > b) so that a bound that is not a number also ends the check, since
    // comparisons with it are false. Without this return, swapped bounds would put every waypoint
    // outside.
    if (!(package.dblNorth > package.dblSouth) || !(package.dblEast > package.dblWest)) {
        return;  // the bounds themselves are reported
    }
    for (const WaypointNote& note : sink.vctWaypoints) {
        // A waypoint exactly on a bound counts as inside.
        if (note.dblLat > package.dblNorth || note.dblLat < package.dblSouth ||
            note.dblLon > package.dblEast || note.dblLon < package.dblWest) {
            out.Error(note.strFile, note.intLine,
                      "WP: waypoint " + Degrees(note.dblLat) + ", " + Degrees(note.dblLon) +
                          " lies outside the package bounds (north " + Degrees(package.dblNorth) +
                          ", south " + Degrees(package.dblSouth) + ", east " + Degrees(package.dblEast) +
                          ", west " + Degrees(package.dblWest) + ")");
        }
    }
}

// Must run before the next FreshSimulator, while the names this package declared are still
// registered.
void CheckOperands(const LintSink& sink, DiagnosticSink& out) {
    for (const PathNote& note : sink.vctOperands) {
        if (GetDref(note.strPath) != nullptr || IsPluginDataref(note.strPath)) {
            continue;
        }
        out.Warning(
            note.strFile, note.intLine,
            "dataref " + QuoteField(note.strPath) +
                " is neither declared in this package (DREF, ACTIVEDREF) nor one that Tarvelo reads; it "
                "reads as 0 unless the simulator or another plugin publishes it");
    }
}

}  // namespace

int LintResult::Count(Severity severity) const {
    return static_cast<int>(
        std::count_if(vctDiagnostics.begin(), vctDiagnostics.end(),
                      [severity](const Diagnostic& d) { return d.severity == severity; }));
}

// The folders are only stored here; UseLibrary reads them. The inner name in the initializer is
// the parameter, which is moved from.
PackageLinter::PackageLinter(std::vector<std::string> vctLibraryFolders)
    : vctLibraryFolders(std::move(vctLibraryFolders)) {}

void PackageLinter::LintPath(const fs::path& pathIn) {
    std::error_code error;
    if (!fs::is_directory(pathIn, error)) {
        throw std::invalid_argument("not a folder: " + pathIn.string());
    }
    const fs::path path = pathIn.lexically_normal();
    // The package test comes first, so a folder with a control file is linted as one package
    // whatever else it holds.
    if (IsPackageFolder(path)) {
        // One package: the other packages of its "Custom Scenery" still lend it their libraries.
        const fs::path parent = fs::absolute(path, error).parent_path();
        UseLibrary(parent, parent.parent_path());
        LintEntry(path);
    } else if (fs::is_directory(path / "Custom Scenery", error)) {
        LintRoot(path);
    } else {
        // No root is known here, and the empty path makes UseLibrary leave out the simulator's
        // default scenery.
        LintCustomScenery(path, fs::path());
    }
    // The last package's datarefs would otherwise stay in the global registry after the call.
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
}

void PackageLinter::LintRoot(const fs::path& pathRoot) {
    LintCustomScenery(pathRoot / "Custom Scenery", pathRoot);
    const fs::path prefs = pathRoot / "Resources" / "plugins" / "Tarvelo" / "Prefs.tvo";
    // A root without a prefs file is no finding.
    if (Exists(prefs)) {
        const TextFile file = ReadTextFile(prefs);
        ReadPrefsText(file.strText, prefs.string(), &found);
    }
    // These flags are global. Setting them to false after the read lets later paths start with
    // them off, whatever the prefs file said.
    PREF_bUseSimTime = false;
    PREF_bPersistentCache = false;
    PREF_bDebug = false;
}

// Nothing is taken out again, so folders added for one path still resolve objects for the paths
// after it. Adding a folder twice changes nothing in the set.
void PackageLinter::UseLibrary(const fs::path& pathCustomScenery, const fs::path& pathRoot) {
    library.AddLibraryFolder(pathCustomScenery);
    if (!pathRoot.empty()) {
        // The simulator's own library, where the object paths of X-Plane's default scenery live.
        library.AddLibraryFolder(pathRoot / "Resources" / "default scenery");
    }
    for (const std::string& strFolder : vctLibraryFolders) {
        library.AddLibraryFolder(strFolder);
    }
}

void PackageLinter::LintCustomScenery(const fs::path& pathCustomScenery, const fs::path& pathRoot) {
    // The library is filled before the first package is checked, because a package may use objects
    // exported by one that comes later in name order.
    UseLibrary(pathCustomScenery, pathRoot);
    std::vector<fs::path> vctEntries;
    std::error_code error;
    for (fs::directory_iterator it(pathCustomScenery, error), end; !error && it != end; it.increment(error)) {
        vctEntries.push_back(it->path());
    }
    // Name order, so that the report reads the same on every machine.
    std::sort(vctEntries.begin(), vctEntries.end());
    for (const fs::path& entry : vctEntries) {
        if (IsPackageFolder(entry)) {
            LintEntry(entry);
        }
    }
}

void PackageLinter::LintEntry(const fs::path& pathEntry) {
    const std::string strEntry = pathEntry.string();
    if (Exists(pathEntry / "Init.tvo")) {
        // A single package passes its folder with a closing '/' and an empty sub-path; the same
        // folder serves for its object files.
        LintPackage(strEntry + "/", "", strEntry + "/");
    } else {
        LintMultiPackage(pathEntry);
    }
}

void PackageLinter::LintMultiPackage(const fs::path& pathFolder) {
    const std::string strFile = (pathFolder / "Packages.tvo").string();
    const TextFile file = ReadTextFile(strFile);
    if (!file.bOpened || file.bReadFailed) {
        found.Error(strFile, 0, "the file cannot be read");
        return;
    }
    std::vector<std::pair<std::string, int>> vctSubs;
    // The callback only collects names and line numbers; the folders are checked once the whole
    // list has been read.
    ReadPackagesText(
        file.strText, strFile,
        [&vctSubs](const std::string& strSub, int intLine) { vctSubs.emplace_back(strSub, intLine); },
        &found);
    for (const auto& [strSub, intLine] : vctSubs) {
        const fs::path sub = pathFolder / strSub;
        // Either of these would lead back to the folder that holds the list.
        if (strSub.empty() || strSub == ".") {
            found.Error(strFile, intLine, "the line names no sub-package folder");
        } else if (std::error_code error; !fs::is_directory(sub, error)) {
            found.Error(strFile, intLine, "sub-package folder " + QuoteField(strSub) + " does not exist");
        } else if (!Exists(sub / "Init.tvo")) {
            found.Error(
                strFile, intLine,
                "sub-package " + QuoteField(strSub) + " has no Init.tvo; the plugin does not load it");
        } else {
            // For a line "A" the package gets the outer folder without a closing '/' and the
            // sub-path "/A/", while objects are looked up from the outer folder.
            LintPackage(pathFolder.string(), "/" + strSub + "/", pathFolder.string() + "/");
        }
    }
}

// strFolder and strSubPath as the plugin's scan passes them; strFiles is the folder in which object paths
// are looked for (the top-level package folder, as the plugin's object loader does).
void PackageLinter::LintPackage(const std::string& strFolder, const std::string& strSubPath,
                                const std::string& strFiles) {
    // Has to come before the package is constructed, or names declared by the previous package
    // would still be found.
    FreshSimulator("");
    LintSink sink(found);
    // Counted before reading, so a package that fails to read is still in the total.
    ++intPackages;
    try {
        // The constructor does the reading and fills the sink; the notes are complete only when it
        // returns.
        SceneryPackage package(strFolder, strSubPath, false, &sink);
        CheckObjectPaths(sink, strFiles, library, found);
        CheckWaypoints(sink, package, found);
        CheckOperands(sink, found);
    } catch (const std::exception& error) {
        // A failed read skips the remaining checks of this package only. Findings already passed
        // on stay, and linting goes on with the next package.
        found.Error(strFolder + strSubPath, 0, std::string("the package cannot be read: ") + error.what());
    }
}

// Sorts a copy, so it may be called between paths without disturbing the collected findings.
LintResult PackageLinter::Result() const {
    LintResult result;
    result.vctDiagnostics = found.vctDiagnostics;
    result.intPackages = intPackages;
    std::stable_sort(result.vctDiagnostics.begin(), result.vctDiagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.strFile != b.strFile ? a.strFile < b.strFile : a.intLine < b.intLine;
                     });
    return result;
}
