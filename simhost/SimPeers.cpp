#include "simhost/SimPeers.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* kPluginFile = "win.xpl";
#else
constexpr const char* kPluginFile = "lin.xpl";
#endif

// The sub-folders of a folder, sorted by name; none when it cannot be listed.
std::vector<fs::path> SortedFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (it->is_directory(error)) {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool SamePlugin(const std::string& strA, const std::string& strB) {
    std::error_code error;
    return fs::equivalent(PathFromUtf8(strA), PathFromUtf8(strB), error);
}

}  // namespace

std::vector<std::string> FindPackagePlugins(const std::string& strRoot) {
    std::vector<std::string> plugins;
    for (const fs::path& package : SortedFolders(PathFromUtf8(strRoot) / "Custom Scenery")) {
        for (const fs::path& plugin : SortedFolders(package / "plugins")) {
            const fs::path file = plugin / "64" / kPluginFile;
            std::error_code error;
            if (fs::is_regular_file(file, error)) {
                plugins.push_back(Utf8FromPath(file));
            }
        }
    }
    return plugins;
}

void SimPeerModules::Load(const std::vector<std::string>& vctList, const std::string& strPrimary,
                          std::ostream& err, bool bRequired) {
    for (const std::string& path : vctList) {
        // A plugin is loaded once, however often it is named.
        const bool bLoaded = SamePlugin(path, strPrimary) || std::any_of(vctPaths.begin(), vctPaths.end(),
                                                                         [&path](const std::string& strHad) {
                                                                             return SamePlugin(path, strHad);
                                                                         });
        if (bLoaded) {
            continue;
        }
        try {
            vctModules.push_back(std::make_unique<SimPluginModule>(path));
            vctPaths.push_back(path);
        } catch (const SimPluginLoadError& error) {
            if (bRequired) {
                throw;
            }
            err << "tarvelo-sim: warning: " << error.what() << "; the run goes on without it\n";
        }
    }
}

std::vector<SimHostedEntry> SimPeerModules::Entries() const {
    std::vector<SimHostedEntry> entries;
    for (std::size_t i = 0; i < vctModules.size(); ++i) {
        entries.push_back({vctPaths[i], vctModules[i]->EntryPoints()});
    }
    return entries;
}
