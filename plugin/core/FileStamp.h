// What one status query tells about a control file: enough to notice any save, including one that keeps the
// size and lands within the same second, and whether a folder now stands where the file was.
#pragma once

#include <cstdint>
#include <filesystem>

struct FileStamp {
    enum class Kind : std::uint8_t { Missing, File, Folder, Other };
    Kind kind = Kind::Missing;
    std::uint64_t ulSize = 0;      // bytes
    std::int64_t llModified = 0;   // nanoseconds since the epoch, as finely as the file system keeps them
    std::uint64_t ulIdentity = 0;  // the file's identity on its volume: a save by rename changes it

    bool operator==(const FileStamp& other) const {
        return kind == other.kind && ulSize == other.ulSize && llModified == other.llModified &&
               ulIdentity == other.ulIdentity;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// One status query of the file system. Takes the native path (converted from UTF-8 once, by the caller) so
// that a query allocates nothing. A path that cannot be queried reads as missing.
FileStamp QueryFileStamp(const std::filesystem::path& pathFile);
