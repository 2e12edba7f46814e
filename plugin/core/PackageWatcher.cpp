/*
 * Keeps one flat list of files, each with the stamp last seen and the stamp last acted upon. Tick
 * walks it with a shared cursor and flags a file once two looks agree on a stamp that differs from
 * the one acted upon; TakeChanged turns the flags into keys. For a reload the order is Refresh,
 * Problem, Acknowledge, because the last two judge stored stamps and do not query the disk.
 */
#include "core/PackageWatcher.h"

#include <algorithm>

#include "common/Utf8Path.h"

namespace {
constexpr double kQueryPeriod = 1.0;  // seconds between two queries of one file
}  // namespace

void PackageWatcher::Watch(const std::string& strKey, const std::vector<std::string>& vctPaths) {
    // Watching a key again replaces its entries instead of doubling them, and puts the key last in
    // watch order.
    Forget(strKey);
    for (const std::string& strPath : vctPaths) {
        File file;
        file.strKey = strKey;
        file.strPath = strPath;
        file.pathNative = PathFromUtf8(strPath);
        file.stampSeen = QueryFileStamp(file.pathNative);
        file.stampActedOn = file.stampSeen;
        file.bPresentInPackage = file.stampSeen.kind == FileStamp::Kind::File;
        vctFiles.push_back(std::move(file));
    }
}

void PackageWatcher::Forget(const std::string& strKey) {
    vctFiles.erase(std::remove_if(vctFiles.begin(), vctFiles.end(),
                                  [&strKey](const File& file) { return file.strKey == strKey; }),
                   vctFiles.end());
    // Tick indexes with the cursor before wrapping it, so it must be back in range after the list
    // shrinks.
    if (ulCursor >= vctFiles.size()) {
        ulCursor = 0;
    }
    // Worked out anew, as the erased entries may have been the flagged ones.
    bAnyChanged =
        std::any_of(vctFiles.begin(), vctFiles.end(), [](const File& file) { return file.bChanged; });
}

void PackageWatcher::Clear() {
    vctFiles.clear();
    ulCursor = 0;
    dblCredit = 0.0;
    bAnyChanged = false;
}

bool PackageWatcher::IsWatched(const std::string& strKey) const {
    return std::any_of(vctFiles.begin(), vctFiles.end(),
                       [&strKey](const File& file) { return file.strKey == strKey; });
}

std::vector<std::string> PackageWatcher::Keys() const {
    std::vector<std::string> vctKeys;
    for (const File& file : vctFiles) {
        if (std::find(vctKeys.begin(), vctKeys.end(), file.strKey) == vctKeys.end()) {
            vctKeys.push_back(file.strKey);
        }
    }
    return vctKeys;
}

void PackageWatcher::Query(File& file) {
    ++lngQueries;
    const FileStamp stamp = QueryFileStamp(file.pathNative);
    // Going from stamp A to B, the first query only records B; the second finds B again, differing
    // from the A acted upon, and sets the flag. A file back at A by then raises none.
    if (stamp != file.stampSeen) {
        // Changed since the last look: perhaps still being written. Wait for the next query.
        file.stampSeen = stamp;
        return;
    }
    if (stamp != file.stampActedOn && !file.bChanged) {
        file.bChanged = true;
        bAnyChanged = true;
    }
}

bool PackageWatcher::Tick(double dblSeconds) {
    // Also keeps the modulo below from dividing by zero.
    if (vctFiles.empty()) {
        return false;
    }
    // With 4 files, a frame of 0.1 s earns 0.4: the third frame reaches 1.2, makes one query and
    // carries 0.2 over.
    const double dblCount = static_cast<double>(vctFiles.size());
    // The credit never exceeds one round, so that a long frame queries no file twice.
    dblCredit = std::min(dblCount, dblCredit + std::max(0.0, dblSeconds) * dblCount / kQueryPeriod);
    while (dblCredit >= 1.0) {
        dblCredit -= 1.0;
        Query(vctFiles[ulCursor]);
        ulCursor = (ulCursor + 1) % vctFiles.size();
    }
    return bAnyChanged;
}

std::vector<std::string> PackageWatcher::TakeChanged() {
    std::vector<std::string> vctKeys;
    for (File& file : vctFiles) {
        if (file.bChanged && std::find(vctKeys.begin(), vctKeys.end(), file.strKey) == vctKeys.end()) {
            vctKeys.push_back(file.strKey);
        }
        // Cleared for every file, including further ones of a key already listed.
        file.bChanged = false;
    }
    bAnyChanged = false;
    return vctKeys;
}

void PackageWatcher::Refresh(const std::string& strKey) {
    for (File& file : vctFiles) {
        if (file.strKey == strKey) {
            file.stampSeen = QueryFileStamp(file.pathNative);
        }
    }
}

void PackageWatcher::Acknowledge(const std::string& strKey, bool bLoaded) {
    for (File& file : vctFiles) {
        if (file.strKey != strKey) {
            continue;
        }
        // Takes the refreshed stamp without a new query, so a save made after Refresh still counts
        // as a change.
        file.stampActedOn = file.stampSeen;
        file.bChanged = false;
        // After a failed load the mark still describes the running version's files.
        if (bLoaded) {
            file.bPresentInPackage = file.stampSeen.kind == FileStamp::Kind::File;
        }
    }
}

std::string PackageWatcher::Problem(const std::string& strKey, const std::string& strRequired) const {
    for (const File& file : vctFiles) {
        if (file.strKey != strKey) {
            continue;
        }
        const FileStamp::Kind kind = file.stampSeen.kind;
        if (kind == FileStamp::Kind::Folder || kind == FileStamp::Kind::Other) {
            return file.strPath + " is not a file";
        }
        // A file the package never had may be absent, unless it is strRequired. The first problem
        // in watch order is returned.
        if (kind == FileStamp::Kind::Missing && (file.bPresentInPackage || file.strPath == strRequired)) {
            return file.strPath + " is missing";
        }
    }
    return std::string();
}
