// tarvelo-lint's work: finds the packages under a path as the plugin's scan would, reads each with the
// plugin's own readers in their diagnostics mode, and adds the checks that need the whole package (object
// paths against the library and the package's files, waypoints against the bounds, dataref operands against
// what is declared or read by Tarvelo, Packages.tvo lines against the folders).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/ReadDiagnostics.h"
#include "simhost/SimDatarefList.h"
#include "tools/lint/LibraryIndex.h"

struct LintResult {
    std::vector<Diagnostic> vctDiagnostics;  // by file, then line
    int intPackages = 0;
    int Count(Severity severity) const;
};

class PackageLinter {
  public:
    explicit PackageLinter(std::vector<std::string> vctLibraryFolders);

    // A scenery package (its folder or any file or folder inside it), a "Custom Scenery" folder or an
    // X-Plane root. A path under which no package is found is itself a finding. Throws
    // std::invalid_argument when the path is neither a file nor a folder.
    void LintPath(const std::filesystem::path& pathFile);
    // X-Plane's dataref list, given on the command line: it holds for every path, and no X-Plane folder's
    // own DataRefs.txt replaces it.
    void UseDatarefList(std::vector<ListedDataref> vctList);
    LintResult Result() const;

  private:
    std::filesystem::path EnclosingPackage(const std::filesystem::path& pathFolder) const;
    void CheckMisplacedPackage(const std::filesystem::path& pathFolder);
    void LintRoot(const std::filesystem::path& pathRoot);
    void LintCustomScenery(const std::filesystem::path& pathCustomScenery,
                           const std::filesystem::path& pathRoot);
    void LintEntry(const std::filesystem::path& pathEntry);
    void LintMultiPackage(const std::filesystem::path& pathFolder);
    void LintPackage(const std::string& strFolder, const std::string& strSubPath,
                     const std::string& strFiles);
    void UseLibrary(const std::filesystem::path& pathCustomScenery, const std::filesystem::path& pathRoot);

    void FindDatarefList(const std::filesystem::path& pathRoot);

    std::vector<std::string> vctLibraryFolders;
    std::vector<ListedDataref> vctDatarefList;  // sorted by name; empty: no list, sim/ names unchecked
    std::string strDatarefListFile;             // where it came from, for the messages
    bool bDatarefListGiven = false;
    LibraryIndex library;
    DiagnosticList found;
    int intPackages = 0;
};
