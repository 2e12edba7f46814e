// The virtual object paths that X-Plane's library offers: every EXPORT-style line of the library.txt files
// that the simulator would read for a package (all packages of its "Custom Scenery", and further library
// folders the author names).
#pragma once

#include <filesystem>
#include <set>
#include <string>

class LibraryIndex {
  public:
    // Adds the library.txt in a folder, if there is one. Returns whether there was.
    bool AddPackage(const std::filesystem::path& pathFolder);
    // A folder that holds a library.txt itself, or folders that do (a "Custom Scenery" folder, the
    // simulator's "Resources/default scenery").
    void AddLibraryFolder(const std::filesystem::path& pathFolder);
    bool Exports(const std::string& strVirtualPath) const { return setPaths.count(strVirtualPath) != 0; }

  private:
    void ReadLibraryFile(const std::filesystem::path& pathFile);

    std::set<std::string> setPaths;
};
