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
bool ReadBounds(const fs::path& init, SimSceneryPackage& package) {
    std::ifstream in(init, std::ios::binary);
    std::string line;
    double bounds[4] = {0.0, 0.0, 0.0, 0.0};
    if (!std::getline(in, line)) {
        return false;
    }
    for (double& bound : bounds) {
        if (!std::getline(in, line)) {
            return false;
        }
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
fs::path FollowLink(const fs::path& entry) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(entry, error))) {
        return entry;
    }
    fs::path target = fs::read_symlink(entry, error);
    if (error) {
        return entry;
    }
    return target.is_absolute() ? target : entry.parent_path() / target;
}

void AddPackage(const fs::path& folder, const std::string& name, std::vector<SimSceneryPackage>& packages) {
    SimSceneryPackage package;
    package.strFolder = Utf8FromPath(folder);
    package.strName = name;
    ReadBounds(folder / "Init.tvo", package);
    packages.push_back(package);
}

void AddPackagesOf(const fs::path& entry, std::vector<SimSceneryPackage>& packages) {
    const fs::path folder = FollowLink(entry);
    const std::string name = Utf8FromPath(entry.filename());
    std::error_code error;
    if (fs::exists(folder / "Init.tvo", error)) {
        AddPackage(folder, name, packages);
        return;
    }
    std::ifstream list(folder / "Packages.tvo", std::ios::binary);
    std::string line;
    while (std::getline(list, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        for (char& c : line) {
            c = c == '\\' ? '/' : c;
        }
        if (!line.empty() && fs::exists(folder / PathFromUtf8(line) / "Init.tvo", error)) {
            AddPackage(folder / PathFromUtf8(line), name + "/" + line, packages);
        }
    }
}

}  // namespace

std::vector<SimSceneryPackage> ListSceneryPackages(const std::string& root) {
    std::vector<SimSceneryPackage> packages;
    std::error_code error;
    fs::directory_iterator it(PathFromUtf8(root) / "Custom Scenery", error);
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

bool FindFirstPackageCentre(const std::string& root, double& dblLat, double& dblLon) {
    for (const SimSceneryPackage& package : ListSceneryPackages(root)) {
        if (package.bHaveBounds) {
            dblLat = (package.dblNorth + package.dblSouth) / 2.0;
            dblLon = (package.dblEast + package.dblWest) / 2.0;
            return true;
        }
    }
    return false;
}
