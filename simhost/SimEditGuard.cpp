#include "simhost/SimEditGuard.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/TextFile.h"
#include "common/Utf8Path.h"

namespace fs = std::filesystem;

SimEditGuard::SimEditGuard(const std::vector<std::string>& vctTargets) {
    for (const std::string& strTarget : vctTargets) {
        const bool bSeen = std::any_of(vctOriginals.begin(), vctOriginals.end(),
                                       [&strTarget](const Original& o) { return o.strPath == strTarget; });
        if (bSeen) {
            continue;
        }
        std::error_code error;
        Original original;
        original.strPath = strTarget;
        original.bExisted = fs::is_regular_file(PathFromUtf8(strTarget), error);
        if (original.bExisted) {
            original.strBytes = ReadTextFile(PathFromUtf8(strTarget)).strText;
        }
        vctOriginals.push_back(std::move(original));
    }
}

SimEditGuard::~SimEditGuard() {
    if (!bRestored) {
        Restore();
    }
}

std::string SimEditGuard::Restore() {
    bRestored = true;
    std::string strFailed;
    for (const Original& original : vctOriginals) {
        const fs::path path = PathFromUtf8(original.strPath);
        std::error_code error;
        if (!original.bExisted) {
            fs::remove(path, error);
            continue;
        }
        // Through a temporary file and a rename, as the edit itself was made: a reader never sees half a
        // file.
        const fs::path temporary = PathFromUtf8(original.strPath + ".simhost-restore");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << original.strBytes;
            out.close();
            if (!out) {
                strFailed += original.strPath + ": cannot write " + Utf8FromPath(temporary) + "\n";
                continue;
            }
        }
        if (fs::is_directory(fs::symlink_status(path, error))) {
            fs::remove_all(path, error);
        }
        fs::rename(temporary, path, error);
        if (error) {
            strFailed += original.strPath + ": " + error.message() + "\n";
            fs::remove(temporary, error);
        }
    }
    return strFailed;
}
