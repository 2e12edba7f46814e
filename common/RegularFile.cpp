#include "common/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string TooLarge(std::size_t ulMaxBytes) {
    return "is larger than " + std::to_string(ulMaxBytes / kMebibyte) + " MB, more than such a file can be";
}

#if defined(_WIN32)

class Handle {
  public:
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE h;
};

RegularFile ReadOpened(HANDLE h, std::size_t ulMaxBytes) {
    RegularFile file;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        file.strError = "is not a regular file (a pipe or a device)";
        return file;
    }
    char chrBuffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chrBuffer, sizeof chrBuffer, &got, nullptr)) {
            file.strError =
                "cannot be read: " + std::system_category().message(static_cast<int>(GetLastError()));
            return file;
        }
        if (got == 0) {
            break;
        }
        if (file.strText.size() + got > ulMaxBytes) {
            file.strText.clear();
            file.strError = TooLarge(ulMaxBytes);
            return file;
        }
        file.strText.append(chrBuffer, got);
    }
    file.bOk = true;
    return file;
}

#else

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

RegularFile ReadOpened(int fd, std::size_t ulMaxBytes) {
    RegularFile file;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        file.strError = std::string("cannot be read: ") + std::strerror(errno);
        return file;
    }
    if (S_ISDIR(info.st_mode)) {
        file.strError = "is a folder";
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.strError = "is not a regular file (a pipe or a device)";
        return file;
    }
    if (static_cast<unsigned long long>(info.st_size) > ulMaxBytes) {
        file.strError = TooLarge(ulMaxBytes);
        return file;
    }
    char chrBuffer[65536];
    for (;;) {
        const ssize_t got = read(fd, chrBuffer, sizeof chrBuffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.strText.clear();
            file.strError = std::string("cannot be read: ") + std::strerror(errno);
            return file;
        }
        if (got == 0) {
            break;
        }
        // The file may grow while it is read.
        if (file.strText.size() + static_cast<std::size_t>(got) > ulMaxBytes) {
            file.strText.clear();
            file.strError = TooLarge(ulMaxBytes);
            return file;
        }
        file.strText.append(chrBuffer, static_cast<std::size_t>(got));
    }
    file.bOk = true;
    return file;
}

#endif

}  // namespace

RegularFile ReadRegularFile(const std::filesystem::path& pathFile, std::size_t ulMaxBytes) {
#if defined(_WIN32)
    std::error_code error;
    if (std::filesystem::is_directory(pathFile, error)) {
        RegularFile file;
        file.strError = "is a folder";
        return file;
    }
    Handle handle(CreateFileW(pathFile.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.h == INVALID_HANDLE_VALUE) {
        RegularFile file;
        file.strError =
            "cannot be opened: " + std::system_category().message(static_cast<int>(GetLastError()));
        return file;
    }
    return ReadOpened(handle.h, ulMaxBytes);
#else
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer.
    Descriptor descriptor(open(pathFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.fd < 0) {
        RegularFile file;
        file.strError = std::string("cannot be opened: ") + std::strerror(errno);
        return file;
    }
    return ReadOpened(descriptor.fd, ulMaxBytes);
#endif
}
