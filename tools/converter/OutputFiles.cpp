#include "tools/converter/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace tvoconv {

namespace {

#if defined(_WIN32)
std::string LastErrorText() {
    char* chrText = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        GetLastError(), 0, reinterpret_cast<char*>(&chrText), 0, nullptr);
    std::string text = length > 0 && chrText != nullptr ? std::string(chrText, length) : "unknown reason";
    LocalFree(chrText);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}
#endif

}  // namespace

std::string FolderOf(const std::string& strPath, bool bBackslashSeparates) {
    const std::size_t last = strPath.find_last_of(bBackslashSeparates ? "/\\" : "/");
    if (last != std::string::npos) {
        return strPath.substr(0, last + 1);
    }
    // "C:GroundTraffic.txt" is a file in the current folder of drive C.
    if (bBackslashSeparates && strPath.size() >= 2 && strPath[1] == ':') {
        return strPath.substr(0, 2);
    }
    return std::string();
}

std::string DisplayPath(const std::string& strPath) {
#if defined(_WIN32)
    char chrBuffer[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(strPath.c_str(), sizeof chrBuffer, chrBuffer, nullptr);
    return length > 0 && length < sizeof chrBuffer ? std::string(chrBuffer, length) : strPath;
#else
    std::string full = strPath;
    char chrBuffer[PATH_MAX];
    if (strPath.empty() || strPath[0] != '/') {
        if (getcwd(chrBuffer, sizeof chrBuffer) == nullptr) {
            return strPath;
        }
        full = std::string(chrBuffer) + "/" + strPath;
    }
    // Without "." and ".." steps, as a file manager shows the folder (links are not followed).
    return std::filesystem::path(full).lexically_normal().string();
#endif
}

bool FileExists(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return in.is_open();
}

bool WriteWholeFile(const std::string& strPath, const std::string& strText, std::string& strReason) {
    errno = 0;
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        strReason = errno != 0 ? std::strerror(errno) : "it cannot be created";
        return false;
    }
    out << strText;
    out.close();
    if (!out) {
        strReason = "writing it failed (is the disk full?)";
        return false;
    }
    return true;
}

bool MoveReplacing(const std::string& strFrom, const std::string& strTo, std::string& strReason) {
#if defined(_WIN32)
    if (MoveFileExA(strFrom.c_str(), strTo.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        strReason = LastErrorText();
        return false;
    }
#else
    if (std::rename(strFrom.c_str(), strTo.c_str()) != 0) {
        strReason = std::strerror(errno);
        return false;
    }
#endif
    return true;
}

void RemoveFile(const std::string& strPath) {
    std::remove(strPath.c_str());
}

}  // namespace tvoconv
