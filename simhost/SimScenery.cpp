/*
 * Finds scenery packages by looking for Init.tvo in each entry of "Custom Scenery", or in the
 * folders that the entry's Packages.tvo lists. Links are followed first, then each package found
 * is recorded together with its bounds. Nothing is cached: every call reads the disk again, and
 * FindFirstPackageCentre() builds the whole list before it picks a package.
 */
#include "simhost/SimScenery.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/NumParse.h"
#include "common/TextUtils.h"

#include "common/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

// Lines 2 to 5 of an Init file: north, south, east and west bounds.
bool ReadBounds(const fs::path& pathInit, SimSceneryPackage& package) {
    std::ifstream in(pathInit, std::ios::binary);
    std::string line;
    double bounds[4] = {0.0, 0.0, 0.0, 0.0};
    // The first line is read only to step over it; an empty file ends here.
    if (!std::getline(in, line)) {
        return false;
    }
    for (double& bound : bounds) {
        if (!std::getline(in, line)) {
            return false;
        }
        // Only the text before the first comma counts. The package is filled in after all four
        // lines have parsed, so a failure halfway leaves no partial bounds.
        std::vector<std::string> fields = TokenizeString(line, {','});
        if (fields.empty()) {
            return false;
        }
        try {
            bound = StrToDouble(fields[0]);
        } catch (const std::exception&) {
            return false;
        }
    }
    package.dblNorth = bounds[0];
    package.dblSouth = bounds[1];
    package.dblEast = bounds[2];
    package.dblWest = bounds[3];
    package.bHaveBounds = true;
    return true;
}

// A symbolic link's relative target is taken from the folder that holds the link, as the plugin does.
fs::path FollowLink(const fs::path& pathEntry) {
    std::error_code error;
    // symlink_status() looks at the link itself, where status() would report on its target and
    // never show a link.
    if (!fs::is_symlink(fs::symlink_status(pathEntry, error))) {
        return pathEntry;
    }
    fs::path target = fs::read_symlink(pathEntry, error);
    if (error) {
        return pathEntry;
    }
    return target.is_absolute() ? target : pathEntry.parent_path() / target;
}

void AddPackage(const fs::path& pathFolder, const std::string& name,
                std::vector<SimSceneryPackage>& vctPackages) {
    SimSceneryPackage package;
    package.strFolder = Utf8FromPath(pathFolder);
    package.strName = name;
    // The result can be ignored, because bHaveBounds carries it to the caller.
    ReadBounds(pathFolder / "Init.tvo", package);
    vctPackages.push_back(package);
}

void AddPackagesOf(const fs::path& pathEntry, std::vector<SimSceneryPackage>& vctPackages) {
    const fs::path folder = FollowLink(pathEntry);
    // The name comes from the entry and not from the link's target, so it matches what stands in
    // "Custom Scenery".
    const std::string name = Utf8FromPath(pathEntry.filename());
    std::error_code error;
    // An Init.tvo takes precedence: a Packages.tvo beside it is not read.
    if (fs::exists(folder / "Init.tvo", error)) {
        AddPackage(folder, name, vctPackages);
        return;
    }
    std::ifstream list(folder / "Packages.tvo", std::ios::binary);
    std::string line;
    while (std::getline(list, line)) {
        // The file is opened in binary mode, so lines with Windows endings still carry their '\r',
        // which would spoil the path.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        for (char& c : line) {
            c = c == '\\' ? '/' : c;
        }
        if (!line.empty() && fs::exists(folder / PathFromUtf8(line) / "Init.tvo", error)) {
            AddPackage(folder / PathFromUtf8(line), name + "/" + line, vctPackages);
        }
    }
}

}  // namespace

std::vector<SimSceneryPackage> ListSceneryPackages(const std::string& strRoot) {
    std::vector<SimSceneryPackage> packages;
    std::error_code error;
    fs::directory_iterator it(PathFromUtf8(strRoot) / "Custom Scenery", error);
    if (error) {
        return packages;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        AddPackagesOf(it->path(), packages);
    }
    return packages;
}

bool FindFirstPackageCentre(const std::string& strRoot, double& dblLat, double& dblLon) {
    for (const SimSceneryPackage& package : ListSceneryPackages(strRoot)) {
        // Packages without bounds are passed over. With north 50 and south 48 the latitude becomes
        // 49; when no package qualifies, both outputs keep the caller's values.
        if (package.bHaveBounds) {
            dblLat = (package.dblNorth + package.dblSouth) / 2.0;
            dblLon = (package.dblEast + package.dblWest) / 2.0;
            return true;
        }
    }
    return false;
}
