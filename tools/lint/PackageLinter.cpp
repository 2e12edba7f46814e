#include "tools/lint/PackageLinter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "common/NumParse.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "core/SceneryPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "simobjects/ObjInstance.h"
#include "tools/lint/InvisibleCharacters.h"

namespace fs = std::filesystem;

namespace {

struct PathNote {
    std::string strFile;
    int intLine;
    std::string strPath;
};
struct WaypointNote {
    std::string strFile;
    int intLine;
    double dblLat;
    double dblLon;
    std::vector<std::string> vctFields;  // a static object's line as written; empty for a waypoint
};

// Collects the readers' findings, and the facts the whole-package checks look at.
class LintSink : public DiagnosticSink {
  public:
    explicit LintSink(DiagnosticSink& out) : out(out) {}
    void Report(const Diagnostic& diagnostic) override { out.Report(diagnostic); }
    void NoteObjectPath(const std::string& strFile, int intLine, const std::string& strPath) override {
        vctPaths.push_back({strFile, intLine, strPath});
    }
    void NoteWaypoint(const std::string& strFile, int intLine, double dblLat, double dblLon) override {
        vctWaypoints.push_back({strFile, intLine, dblLat, dblLon, {}});
    }
    void NoteDatarefOperand(const std::string& strFile, int intLine, const std::string& strName) override {
        vctOperands.push_back({strFile, intLine, strName});
    }
    void NoteDatarefTarget(const std::string& strFile, int intLine, const std::string& strName) override {
        vctTargets.push_back({strFile, intLine, strName});
    }
    void NoteStaticObject(const std::string& strFile, int intLine, double dblLat, double dblLon,
                          const std::vector<std::string>& vctFields) override {
        vctObjects.push_back({strFile, intLine, dblLat, dblLon, vctFields});
    }

    DiagnosticSink& out;
    std::vector<PathNote> vctPaths;
    std::vector<WaypointNote> vctWaypoints;
    std::vector<WaypointNote> vctObjects;
    std::vector<PathNote> vctOperands;
    std::vector<PathNote> vctTargets;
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
        if (library.Exports(note.strPath)) {
            continue;
        }
        // The plugin's fallback: the path as a file inside the package folder, backslashes as '/'.
        std::string strRelative = note.strPath;
        std::replace(strRelative.begin(), strRelative.end(), '\\', '/');
        if (Exists(PathFromUtf8(strFolder) / PathFromUtf8(strRelative))) {
            continue;
        }
        out.Error(note.strFile, note.intLine,
                  "object " + QuoteField(note.strPath) +
                      " is neither in a library.txt nor a file in the package; nothing is drawn for it");
    }
}

// A point exactly on a bound counts as inside: the bounds are the edge of the author's area, and traffic
// may run along it. Only a point beyond a bound is reported.
bool OutsideBounds(const SceneryPackage& package, double dblLat, double dblLon) {
    return dblLat > package.dblNorth || dblLat < package.dblSouth || dblLon > package.dblEast ||
           dblLon < package.dblWest;
}

std::string BoundsText(const SceneryPackage& package) {
    return "(north " + Degrees(package.dblNorth) + ", south " + Degrees(package.dblSouth) + ", east " +
           Degrees(package.dblEast) + ", west " + Degrees(package.dblWest) + ")";
}

bool IsDigits(const std::string& strField) {
    const std::size_t first = !strField.empty() && strField[0] == '-' ? 1 : 0;
    return strField.size() > first && strField.find_first_not_of("0123456789", first) == std::string::npos;
}

// "OBJECT,tower.obj,47,05,8,35,0,1,90" is a valid line of nine fields that puts the tower at 47, 5: when the
// fields read as decimals with a point place the object inside the bounds, that was what was meant.
std::string CommaDecimalHint(const SceneryPackage& package, const std::vector<std::string>& vctFields) {
    if (vctFields.size() < 6 || !IsDigits(vctFields[2]) || !IsDigits(vctFields[3]) ||
        !IsDigits(vctFields[4]) || !IsDigits(vctFields[5])) {
        return "";
    }
    const std::string strLat = vctFields[2] + "." + vctFields[3];
    const std::string strLon = vctFields[4] + "." + vctFields[5];
    if (OutsideBounds(package, StrToDouble(strLat), StrToDouble(strLon))) {
        return "";
    }
    return "; comma used as decimal point? '" + vctFields[2] + "," + vctFields[3] + "," + vctFields[4] + "," +
           vctFields[5] + "' would be " + strLat + ", " + strLon;
}

void CheckWaypoints(const LintSink& sink, const SceneryPackage& package, DiagnosticSink& out) {
    if (!(package.dblNorth > package.dblSouth) || !(package.dblEast > package.dblWest)) {
        return;  // the bounds themselves are reported
    }
    for (const WaypointNote& note : sink.vctWaypoints) {
        if (OutsideBounds(package, note.dblLat, note.dblLon)) {
            out.Error(note.strFile, note.intLine,
                      "WP: waypoint " + Degrees(note.dblLat) + ", " + Degrees(note.dblLon) +
                          " lies outside the package bounds " + BoundsText(package));
        }
    }
    for (const WaypointNote& note : sink.vctObjects) {
        if (OutsideBounds(package, note.dblLat, note.dblLon)) {
            out.Error(note.strFile, note.intLine,
                      "OBJECT: object at " + Degrees(note.dblLat) + ", " + Degrees(note.dblLon) +
                          " lies outside the package bounds " + BoundsText(package) +
                          CommaDecimalHint(package, note.vctFields));
        }
    }
}

bool IsSimName(const std::string& strName) {
    return strName.compare(0, 4, "sim/") == 0;
}

// Edits (insertions, deletions, substitutions) between two names.
std::size_t EditDistance(const std::string& strA, const std::string& strB) {
    std::vector<std::size_t> vctRow(strB.size() + 1);
    for (std::size_t j = 0; j <= strB.size(); ++j) {
        vctRow[j] = j;
    }
    for (std::size_t i = 1; i <= strA.size(); ++i) {
        std::size_t ulDiagonal = vctRow[0];
        vctRow[0] = i;
        for (std::size_t j = 1; j <= strB.size(); ++j) {
            const std::size_t ulAbove = vctRow[j];
            vctRow[j] = std::min(
                {vctRow[j] + 1, vctRow[j - 1] + 1, ulDiagonal + (strA[i - 1] == strB[j - 1] ? 0u : 1u)});
            ulDiagonal = ulAbove;
        }
    }
    return vctRow[strB.size()];
}

// The three known names nearest to a name, nearest first (ties in name order).
std::string NearestNames(const std::string& strName, const std::vector<ListedDataref>& vctList) {
    std::vector<std::pair<std::size_t, const std::string*>> vctScored;
    for (const ListedDataref& listed : vctList) {
        vctScored.emplace_back(EditDistance(strName, listed.strName), &listed.strName);
    }
    const std::size_t ulShown = std::min<std::size_t>(3, vctScored.size());
    std::partial_sort(vctScored.begin(), vctScored.begin() + static_cast<std::ptrdiff_t>(ulShown),
                      vctScored.end(), [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first < b.first : *a.second < *b.second;
                      });
    std::string strNearest;
    for (std::size_t i = 0; i < ulShown; ++i) {
        strNearest += (i == 0 ? "" : ", ") + *vctScored[i].second;
    }
    return strNearest;
}

const ListedDataref* FindListed(const std::vector<ListedDataref>& vctList, const std::string& strName) {
    auto it = std::lower_bound(
        vctList.begin(), vctList.end(), strName,
        [](const ListedDataref& listed, const std::string& name) { return listed.strName < name; });
    return it != vctList.end() && it->strName == strName ? &*it : nullptr;
}

// The sim/ datarefs a package reads and writes, against X-Plane's list: a name X-Plane does not have reads
// 0 (most often a typo), a type Tarvelo cannot read or write reads 0 and takes nothing, and a write to a
// read-only one does nothing. Each name is judged once per line.
void CheckSimDatarefs(const LintSink& sink, const std::vector<ListedDataref>& vctList,
                      const std::string& strList, DiagnosticSink& out) {
    std::vector<std::tuple<std::string, int, std::string>> vctSeen;
    auto Judge = [&](const PathNote& note, bool bWrite) {
        if (!IsSimName(note.strPath)) {
            return;
        }
        auto key = std::make_tuple(note.strFile, note.intLine, note.strPath + (bWrite ? "<" : ""));
        if (std::find(vctSeen.begin(), vctSeen.end(), key) != vctSeen.end()) {
            return;
        }
        vctSeen.push_back(key);
        const ListedDataref* listed = FindListed(vctList, note.strPath);
        const std::string strQuoted = QuoteField(note.strPath);
        if (listed == nullptr) {
            if (!bWrite) {
                out.Warning(note.strFile, note.intLine,
                            "dataref " + strQuoted + " is not in X-Plane's dataref list (" + strList +
                                "); it reads as 0. Nearest: " + NearestNames(note.strPath, vctList));
            }
        } else if (!IsScalarType(listed->intType)) {
            if (!bWrite) {
                out.Error(note.strFile, note.intLine,
                          "dataref " + strQuoted + " is " + listed->strType +
                              " in X-Plane; Tarvelo reads and writes only int, float and double datarefs, so "
                              "it reads as 0 and takes no value");
            }
        } else if (bWrite && !listed->bWritable) {
            out.Error(note.strFile, note.intLine,
                      "dataref " + strQuoted + " is read-only in X-Plane; the line's writes do nothing");
        }
    };
    for (const PathNote& note : sink.vctOperands) {
        Judge(note, false);
    }
    for (const PathNote& note : sink.vctTargets) {
        Judge(note, true);
    }
}

void CheckOperands(const LintSink& sink, bool bSimNamesListed, DiagnosticSink& out) {
    for (const PathNote& note : sink.vctOperands) {
        if (GetDref(note.strPath) != nullptr || IsPluginDataref(note.strPath) ||
            (bSimNamesListed && IsSimName(note.strPath))) {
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
    fs::path path = pathIn;
    if (fs::is_regular_file(path, error)) {
        // A file inside a package stands for its package.
        path = path.has_parent_path() ? path.parent_path() : fs::path(".");
    } else if (!fs::is_directory(path, error)) {
        throw std::invalid_argument("not a file or folder: " + Utf8FromPath(pathIn));
    }
    path = path.lexically_normal();
    const int intBefore = intPackages;
    const std::size_t ulFindingsBefore = found.vctDiagnostics.size();
    const fs::path package = EnclosingPackage(path);
    if (!package.empty()) {
        // One package: the other packages of its "Custom Scenery" still lend it their libraries.
        const fs::path parent = fs::absolute(package, error).parent_path();
        UseLibrary(parent, parent.parent_path());
        LintEntry(package);
    } else if (fs::is_directory(path / "Custom Scenery", error)) {
        LintRoot(path);
    } else {
        LintCustomScenery(path, fs::path());
        if (intPackages == intBefore) {
            CheckMisplacedPackage(path);
        }
    }
    if (intPackages == intBefore && found.vctDiagnostics.size() == ulFindingsBefore) {
        found.Error(
            Utf8FromPath(path), 0,
            "no Tarvelo package here: a package is a folder holding Init.tvo (or Packages.tvo), given "
            "itself, inside a \"Custom Scenery\" folder or an X-Plane folder");
    }
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
}

// The folder itself when it is a package, else the nearest folder above it that is, below any
// "Custom Scenery" folder; empty when there is none.
fs::path PackageLinter::EnclosingPackage(const fs::path& pathFolder) const {
    std::error_code error;
    if (IsPackageFolder(pathFolder)) {
        return pathFolder;
    }
    if (fs::is_directory(pathFolder / "Custom Scenery", error) || pathFolder.filename() == "Custom Scenery") {
        return fs::path();
    }
    fs::path folder = fs::absolute(pathFolder, error);
    while (folder.has_relative_path() && folder.filename() != "Custom Scenery") {
        if (IsPackageFolder(folder)) {
            return folder;
        }
        folder = folder.parent_path();
    }
    return fs::path();
}

// A folder that the plugin does not take for a package although it was meant to be one: its Init.tvo is
// misnamed, or its files lie one folder too deep.
void PackageLinter::CheckMisplacedPackage(const fs::path& pathFolder) {
    std::error_code error;
    const std::string strFolder = Utf8FromPath(pathFolder);
    for (fs::directory_iterator it(pathFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string strName = Utf8FromPath(it->path().filename());
        std::string strLower = strName;
        std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (it->is_regular_file(error) && strLower.rfind("init.tvo", 0) == 0 && strName != "Init.tvo") {
            found.Error(
                Utf8FromPath(it->path()), 0,
                "the plugin looks for a file named exactly 'Init.tvo' and does not take this folder for a "
                "package; rename '" +
                    strName + "' to Init.tvo" +
                    (strLower.size() > 8 ? " (Windows may hide an extension such as .txt)" : ""));
        } else if (it->is_directory(error) && IsPackageFolder(it->path())) {
            found.Error(strFolder, 0,
                        "this folder holds no Init.tvo, but its folder '" + strName +
                            "' does: the plugin looks only at the folders directly in \"Custom Scenery\"; "
                            "move the files up one folder, or list '" +
                            strName + "' in a Packages.tvo here");
        }
    }
}

void PackageLinter::LintRoot(const fs::path& pathRoot) {
    LintCustomScenery(pathRoot / "Custom Scenery", pathRoot);
    const fs::path prefs = pathRoot / "Resources" / "plugins" / "Tarvelo" / "Prefs.tvo";
    if (Exists(prefs)) {
        const TextFile file = ReadTextFile(prefs);
        if (!file.strError.empty()) {
            found.Error(Utf8FromPath(prefs), 0,
                        "the file cannot be read: " + file.strError + "; the plugin runs with its defaults");
        }
        ReadPrefsText(file.strText, Utf8FromPath(prefs), &found);
        CheckInvisibleCharacters(file.strText, Utf8FromPath(prefs), false, found);
    }
    PREF_bUseSimTime = false;
    PREF_bPersistentCache = false;
    PREF_bDebug = false;
}

void PackageLinter::UseDatarefList(std::vector<ListedDataref> vctList) {
    vctDatarefList = std::move(vctList);
    std::sort(vctDatarefList.begin(), vctDatarefList.end(),
              [](const ListedDataref& a, const ListedDataref& b) { return a.strName < b.strName; });
    strDatarefListFile = "--datarefs";
    bDatarefListGiven = true;
}

// X-Plane keeps its list in Resources/plugins/DataRefs.txt; a list that cannot be read there is a finding.
void PackageLinter::FindDatarefList(const fs::path& pathRoot) {
    if (bDatarefListGiven) {
        return;
    }
    vctDatarefList.clear();
    const fs::path pathList = pathRoot / "Resources" / "plugins" / "DataRefs.txt";
    if (pathRoot.empty() || !Exists(pathList)) {
        return;
    }
    strDatarefListFile = Utf8FromPath(pathList);
    try {
        vctDatarefList = ReadDatarefList(strDatarefListFile);
    } catch (const DatarefListError& error) {
        found.Error(strDatarefListFile, 0,
                    std::string("X-Plane's dataref list cannot be used: ") + error.what());
    }
    std::sort(vctDatarefList.begin(), vctDatarefList.end(),
              [](const ListedDataref& a, const ListedDataref& b) { return a.strName < b.strName; });
}

void PackageLinter::UseLibrary(const fs::path& pathCustomScenery, const fs::path& pathRoot) {
    FindDatarefList(pathRoot);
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
        } else if (fs::is_directory(entry, error)) {
            CheckMisplacedPackage(entry);
        }
    }
}

void PackageLinter::LintEntry(const fs::path& pathEntry) {
    const std::string strEntry = Utf8FromPath(pathEntry);
    if (Exists(pathEntry / "Init.tvo")) {
        LintPackage(strEntry + "/", "", strEntry + "/");
    } else {
        LintMultiPackage(pathEntry);
    }
}

void PackageLinter::LintMultiPackage(const fs::path& pathFolder) {
    const std::string strFile = Utf8FromPath(pathFolder / "Packages.tvo");
    const TextFile file = ReadTextFile(pathFolder / "Packages.tvo");
    if (!file.bOpened || file.bReadFailed) {
        found.Error(strFile, 0,
                    "the file cannot be read: " +
                        (file.strError.empty() ? std::string("it is gone") : file.strError));
        return;
    }
    CheckInvisibleCharacters(file.strText, strFile, false, found);
    std::vector<std::pair<std::string, int>> vctSubs;
    ReadPackagesText(
        file.strText, strFile,
        [&vctSubs](const std::string& strSub, int intLine) { vctSubs.emplace_back(strSub, intLine); },
        &found);
    for (const auto& [strSub, intLine] : vctSubs) {
        const fs::path sub = pathFolder / strSub;
        if (strSub.empty() || strSub == ".") {
            found.Error(strFile, intLine, "the line names no sub-package folder");
        } else if (std::error_code error; !fs::is_directory(sub, error)) {
            found.Error(strFile, intLine, "sub-package folder " + QuoteField(strSub) + " does not exist");
        } else if (!Exists(sub / "Init.tvo")) {
            found.Error(
                strFile, intLine,
                "sub-package " + QuoteField(strSub) + " has no Init.tvo; the plugin does not load it");
        } else {
            LintPackage(Utf8FromPath(pathFolder), "/" + strSub + "/", Utf8FromPath(pathFolder) + "/");
        }
    }
}

// strFolder and strSubPath as the plugin's scan passes them; strFiles is the folder in which object paths
// are looked for (the top-level package folder, as the plugin's object loader does).
void PackageLinter::LintPackage(const std::string& strFolder, const std::string& strSubPath,
                                const std::string& strFiles) {
    FreshSimulator("");
    LintSink sink(found);
    ++intPackages;
    try {
        SceneryPackage package(strFolder, strSubPath, false, &sink);
        for (const char* chrName : {"Init.tvo", "Objects.tvo", "Datarefs.tvo", "PCL.tvo"}) {
            const std::string strFile = strFolder + strSubPath + chrName;
            const TextFile file = ReadTextFile(PathFromUtf8(strFile));
            CheckInvisibleCharacters(file.strText, strFile, std::string(chrName) == "Objects.tvo", found);
        }
        CheckObjectPaths(sink, strFiles, library, found);
        CheckWaypoints(sink, package, found);
        CheckOperands(sink, !vctDatarefList.empty(), found);
        if (!vctDatarefList.empty()) {
            CheckSimDatarefs(sink, vctDatarefList, strDatarefListFile, found);
        }
    } catch (const std::exception& error) {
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
