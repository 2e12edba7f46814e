// Whole files that a user names (an export, a route file, an airport, an object) read only when they are
// ordinary files of a sane size: a FIFO would block the reader until something writes to it and a device
// such as /dev/zero never ends, so either would hang a tool or fill the memory. The type is checked on the
// opened file, without blocking, before a byte is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

struct RegularFile {
    bool bOk = false;
    std::string strText;   // the whole file when bOk
    std::string strError;  // why not: "is a folder", "is not a regular file (a pipe or a device)", ...
};

constexpr std::size_t kMebibyte = 1024 * 1024;

// Reads the file whole when it is a regular file of at most ulMaxBytes.
RegularFile ReadRegularFile(const std::filesystem::path& pathFile, std::size_t ulMaxBytes);
