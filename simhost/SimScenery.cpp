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
bool ReadCentre(const fs::path& init, double& dblLat, double& dblLon) {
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
    dblLat = (bounds[0] + bounds[1]) / 2.0;
    dblLon = (bounds[2] + bounds[3]) / 2.0;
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

bool PackageCentre(const fs::path& folder, double& dblLat, double& dblLon) {
    std::error_code error;
    if (fs::exists(folder / "Init.tvo", error)) {
        return ReadCentre(folder / "Init.tvo", dblLat, dblLon);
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
        if (!line.empty() && ReadCentre(folder / line / "Init.tvo", dblLat, dblLon)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindFirstPackageCentre(const std::string& root, double& dblLat, double& dblLon) {
    std::error_code error;
    fs::directory_iterator it(PathFromUtf8(root) / "Custom Scenery", error);
    if (error) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return false;
        }
        if (PackageCentre(FollowLink(it->path()), dblLat, dblLon)) {
            return true;
        }
    }
    return false;
}
