/*
 * Turns one status query into a comparable FileStamp, with the time scaled to nanoseconds; a
 * failed query returns the default stamp, whose kind is Missing.
 */
#include "core/FileStamp.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// A template because Windows passes a struct _stat64 and the other platforms a struct stat.
template <typename Stat>
FileStamp::Kind KindOf(const Stat& st) {
    // The type bits form one value, not separate flags, so they are masked out and compared whole.
    if ((st.st_mode & S_IFMT) == S_IFREG) {
        return FileStamp::Kind::File;
    }
    if ((st.st_mode & S_IFMT) == S_IFDIR) {
        return FileStamp::Kind::Folder;
    }
    return FileStamp::Kind::Other;
}

}  // namespace

FileStamp QueryFileStamp(const std::filesystem::path& pathFile) {
    FileStamp stamp;
#if defined(_WIN32)
    // Windows keeps no inode: the size and the time (whole seconds here) have to do.
    struct _stat64 st {};
    if (_wstat64(pathFile.c_str(), &st) != 0) {
        return stamp;
    }
    stamp.llModified = static_cast<std::int64_t>(st.st_mtime) * 1000000000LL;
#else
    struct stat st {};
    if (stat(pathFile.c_str(), &st) != 0) {
        return stamp;
    }
#if defined(__APPLE__)
    stamp.llModified =
        static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
#else
    // Widened before multiplying: 5 s and 20 ns give 5000000020, too much for 32 bits.
    stamp.llModified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#endif
    stamp.ulIdentity = static_cast<std::uint64_t>(st.st_ino);
#endif
    stamp.kind = KindOf(st);
    stamp.ulSize = static_cast<std::uint64_t>(st.st_size);
    return stamp;
}
