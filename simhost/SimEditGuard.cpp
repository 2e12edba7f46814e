#include "simhost/SimEditGuard.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/Utf8Path.h"

namespace fs = std::filesystem;

std::string SimEditGuard::OriginalPath(const std::string& strTarget) {
    return strTarget + ".tarvelo-sim-original";
}

std::string SimEditGuard::CheckTarget(const std::string& strTarget) {
    std::error_code error;
    const fs::file_status status = fs::status(PathFromUtf8(strTarget), error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return "--edit target " + strTarget + " is " +
               (fs::is_directory(status) ? "a folder" : "not a regular file") +
               "; an edit replaces one file. Nothing was changed";
    }
    if (fs::exists(fs::symlink_status(PathFromUtf8(OriginalPath(strTarget)), error))) {
        return "--edit target " + strTarget + ": " + OriginalPath(strTarget) +
               " is left from a run that was stopped before it gave the file back; move it back to " +
               strTarget + " (or remove it) first. Nothing was changed";
    }
    return "";
}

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
            fs::copy_file(PathFromUtf8(strTarget), PathFromUtf8(OriginalPath(strTarget)), error);
            if (error) {
                const std::string reason = error.message();
                fs::remove(PathFromUtf8(OriginalPath(strTarget)), error);
                Restore();
                throw std::runtime_error("cannot keep " + strTarget + " as " + OriginalPath(strTarget) +
                                         ": " + reason + ". Nothing was changed");
            }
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
            // Only a file an edit created: a folder the author has put there since is theirs.
            if (fs::is_regular_file(fs::symlink_status(path, error))) {
                fs::remove(path, error);
            }
            continue;
        }
        // A rename: the author's file is whole at its place or whole beside it, never half written.
        fs::rename(PathFromUtf8(OriginalPath(original.strPath)), path, error);
        if (error) {
            strFailed += original.strPath + ": " + error.message() + "; the original is kept as " +
                         OriginalPath(original.strPath) + "\n";
        }
    }
    return strFailed;
}
