/*
 * Wraps the system calls for the console, the program's folder and links, with one set of
 * definitions for Windows and one for other systems. ResolveLinks follows symbolic links first; on
 * Windows the result then goes through the shortcut resolver, so a symbolic link to a shortcut is
 * resolved as well. Both stop after kMaxLinkHops steps, and a failed lookup hands back the path
 * reached so far.
 */
#include "tools/generator/Platform.h"

#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>
#include <cctype>
#include <cstdlib>
#endif

namespace tvogen {

namespace {

constexpr int kMaxLinkHops = 40;

std::string FollowSymlinks(std::string strPath) {
    // Each pass replaces one link by its target, so a chain takes several passes. A cycle ends
    // with the path that the last pass produced.
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code ec;
        std::filesystem::path current(strPath);
        if (!std::filesystem::is_symlink(current, ec) || ec) {
            return strPath;
        }
        std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return strPath;
        }
        // A relative target is relative to the folder that holds the link.
        strPath = target.is_absolute() ? target.string() : (current.parent_path() / target).string();
    }
    return strPath;
}

#if defined(_WIN32)

bool EndsWithLnk(const std::string& strPath) {
    if (strPath.size() < 4) {
        return false;
    }
    std::string tail = strPath.substr(strPath.size() - 4);
    for (char& c : tail) {
        // tolower is undefined for negative char values, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".lnk";
}

// Asks the shell for the target of a shortcut; empty when anything fails.
std::wstring ShortcutTarget(const std::wstring& shortcut) {
    std::wstring result;
    // Every successful call, even one that finds COM already initialized, must be matched by
    // CoUninitialize; a failed one must not be.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) {
        return result;
    }
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
                SUCCEEDED(link->Resolve(nullptr, SLR_NO_UI))) {
                wchar_t target[MAX_PATH] = {};
                if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) {
                    result = target;
                }
            }
            file->Release();
        }
        // Both interfaces have to be released before COM is shut down below.
        link->Release();
    }
    CoUninitialize();
    return result;
}

std::string ResolveShortcut(const std::string& strPath, int intDepth) {
    if (intDepth >= kMaxLinkHops || !EndsWithLnk(strPath)) {
        return strPath;
    }
    std::wstring target = ShortcutTarget(std::filesystem::path(strPath).wstring());
    if (target.empty()) {
        return strPath;
    }
    // The target may be a shortcut again; the depth count ends a cycle.
    return ResolveShortcut(std::filesystem::path(target).string(), intDepth + 1);
}

#endif

}  // namespace

#if defined(_WIN32)

void ClearConsole(std::ostream& out) {
    // Text still buffered would otherwise appear after the clearing.
    out.flush();
    std::system("cls");
}

std::filesystem::path ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw std::filesystem::filesystem_error(
                "cannot find the program's own path",
                std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        }
        // A path that does not fit yields the full buffer size, so only a smaller length proves it
        // complete. The buffer doubles until then, from 260 characters to 520 and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::size_t last = buffer.find_last_of(L"\\/");
    return std::filesystem::path(last == std::wstring::npos ? std::wstring() : buffer.substr(0, last + 1));
}

std::string ResolveLinks(const std::string& strPath) {
    return ResolveShortcut(FollowSymlinks(strPath), 0);
}

#else

void ClearConsole(std::ostream& out) {
    out << "\033[2J\033[H" << std::flush;
}

std::filesystem::path ExecutableFolder() {
    // Linux keeps a link to the running executable here. The overload without an error code throws
    // filesystem_error on failure.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string ResolveLinks(const std::string& strPath) {
    return FollowSymlinks(strPath);
}

#endif

}  // namespace tvogen
