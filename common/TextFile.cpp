#include "common/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

// What the file is when it is not one that can be read; empty for a regular file.
std::string NotRegularReason(const std::filesystem::file_status& status) {
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            return "";
        case std::filesystem::file_type::directory:
            return "it is a folder, not a file";
        case std::filesystem::file_type::fifo:
            return "it is a named pipe (FIFO), not a regular file";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "it is a device, not a regular file";
        case std::filesystem::file_type::socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}

std::string TooLargeReason() {
    return "it is larger than " + std::to_string(kMaxTextFileBytes / (1024 * 1024)) +
           " MB, the most a control file may hold";
}

}  // namespace

TextFile ReadTextFile(const std::filesystem::path& pathFile) {
    TextFile file;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(pathFile, error);
    if (error || !std::filesystem::exists(status)) {
        // A missing file is no error of its own; a status that could not be had is.
        if (error && error != std::errc::no_such_file_or_directory) {
            file.strError = error.message();
        }
        return file;
    }
    // Only a regular file is opened: a named pipe would block the simulator's start until someone writes
    // to it, and a device such as /dev/zero never ends.
    file.strError = NotRegularReason(status);
    if (!file.strError.empty()) {
        file.bOpened = true;
        file.bReadFailed = true;
        return file;
    }
    if (std::filesystem::file_size(pathFile, error) > kMaxTextFileBytes && !error) {
        file.bOpened = true;
        file.bReadFailed = true;
        file.strError = TooLargeReason();
        return file;
    }
    errno = 0;
    std::ifstream in(pathFile, std::ios::binary);
    if (!in.is_open()) {
        file.strError = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return file;
    }
    file.bOpened = true;
    char chrBuffer[16384];
    // read() reports a failing underlying read through badbit rather than by throwing.
    while (in.read(chrBuffer, sizeof chrBuffer) || in.gcount() > 0) {
        file.strText.append(chrBuffer, static_cast<std::size_t>(in.gcount()));
        if (file.strText.size() > kMaxTextFileBytes) {
            // It grew while it was read.
            file.bReadFailed = true;
            file.strError = TooLargeReason();
            file.strText.clear();
            return file;
        }
    }
    if (in.bad()) {
        file.bReadFailed = true;
        file.strError = "reading it failed";
    }
    return file;
}
