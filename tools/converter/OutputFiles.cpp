#include "tools/converter/OutputFiles.h"

#include <filesystem>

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

std::filesystem::path NativePath(const std::string& strPath) {
#if defined(_WIN32)
    const int length =
        MultiByteToWideChar(CP_ACP, 0, strPath.data(), static_cast<int>(strPath.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, strPath.data(), static_cast<int>(strPath.size()), wide.data(), length);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(strPath);
#endif
}

std::string NarrowPath(const std::filesystem::path& pathFile) {
#if defined(_WIN32)
    const std::wstring& wide = pathFile.native();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
#else
    return pathFile.string();
#endif
}

}  // namespace tvoconv
