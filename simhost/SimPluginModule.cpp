#include "simhost/SimPluginModule.h"

#include <filesystem>
#include <system_error>

#include "common/Utf8Path.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kPluginFile = "win.xpl";

void* OpenModule(const std::string& strPath, std::string& strReason) {
    // The plugin's own XPLM imports bind to the XPLM_64.dll that this program has already loaded.
    HMODULE module = LoadLibraryW(PathFromUtf8(strPath).wstring().c_str());
    if (module == nullptr) {
        strReason = "LoadLibrary error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* handle, const char* strName) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), strName));
}
void CloseModule(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
std::filesystem::path ProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    // A path that does not fit is cut off and the returned length equals the buffer size, so only
    // a smaller length means a whole path. Otherwise the buffer doubles, for instance from 260 to
    // 520 characters, and the call is repeated.
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::filesystem::current_path();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}
#else
constexpr const char* kPluginFile = "lin.xpl";

void* OpenModule(const std::string& strPath, std::string& strReason) {
    // RTLD_LOCAL: the plugin's own symbols stay its own; its XPLM references resolve against this program.
    void* handle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() may return null, and a std::string must not be built from a null pointer.
        const char* text = dlerror();
        strReason = text ? text : "unknown reason";
    }
    return handle;
}
void* FindSymbol(void* handle, const char* strName) {
    return dlsym(handle, strName);
}
void CloseModule(void* handle) {
    dlclose(handle);
}
std::filesystem::path ProgramFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Both calls take the error code, so a missing /proc leads to the current folder and not to an
    // exception.
    return error ? std::filesystem::current_path(error) : self.parent_path();
}
#endif

// Function is deduced from the field passed as target, so the symbol is cast to that field's own
// type. Nothing checks that the library's function really has that signature.
template <typename Function>
void Resolve(void* handle, const char* strName, const std::string& strPath, Function& target) {
    void* symbol = FindSymbol(handle, strName);
    if (symbol == nullptr) {
        throw SimPluginLoadError("the plugin " + strPath + " does not export " + strName);
    }
    target = reinterpret_cast<Function>(symbol);
}

}  // namespace

SimPluginModule::SimPluginModule(const std::string& strPath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathFromUtf8(strPath), error)) {
        throw SimPluginLoadError("no plugin at " + strPath);
    }
    std::string reason;
    ptrHandle = OpenModule(strPath, reason);
    if (ptrHandle == nullptr) {
        throw SimPluginLoadError("cannot load the plugin " + strPath + ": " + reason);
    }
    // The destructor does not run for an object whose constructor throws, so the library has to be
    // closed here before the error goes on.
    try {
        Resolve(ptrHandle, "XPluginStart", strPath, entry.start);
        Resolve(ptrHandle, "XPluginStop", strPath, entry.stop);
        Resolve(ptrHandle, "XPluginEnable", strPath, entry.enable);
        Resolve(ptrHandle, "XPluginDisable", strPath, entry.disable);
        Resolve(ptrHandle, "XPluginReceiveMessage", strPath, entry.receiveMessage);
    } catch (...) {
        CloseModule(ptrHandle);
        throw;
    }
}

SimPluginModule::~SimPluginModule() {
    CloseModule(ptrHandle);
}

// Beside the program in a build folder (build/Tarvelo/64/lin.xpl), and two folders up in the release
// package, whose plugin folder sits beside tools/linux/ and tools/windows/.
std::string SimPluginModule::DefaultPath() {
    const std::filesystem::path folder = ProgramFolder();
    const std::filesystem::path beside = folder / "Tarvelo" / "64" / kPluginFile;
    const std::filesystem::path package = folder.parent_path().parent_path() / "Tarvelo" / "64" / kPluginFile;
    std::error_code error;
    if (!std::filesystem::is_regular_file(beside, error) &&
        std::filesystem::is_regular_file(package, error)) {
        return Utf8FromPath(package.lexically_normal());
    }
    return Utf8FromPath(beside);
}
