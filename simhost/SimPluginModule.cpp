#include "simhost/SimPluginModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

template <typename Function>
void Resolve(void* handle, const char* name, const std::string& path, Function& target) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw SimPluginLoadError("the plugin " + path + " does not export " + name);
    }
    target = reinterpret_cast<Function>(symbol);
}

}  // namespace

SimPluginModule::SimPluginModule(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SimPluginLoadError("no plugin at " + path);
    }
    // RTLD_LOCAL: the plugin's own symbols stay its own; its XPLM references resolve against this program.
    ptrHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (ptrHandle == nullptr) {
        const char* reason = dlerror();
        throw SimPluginLoadError("cannot load the plugin " + path + ": " +
                                 (reason ? reason : "unknown reason"));
    }
    try {
        Resolve(ptrHandle, "XPluginStart", path, entry.start);
        Resolve(ptrHandle, "XPluginStop", path, entry.stop);
        Resolve(ptrHandle, "XPluginEnable", path, entry.enable);
        Resolve(ptrHandle, "XPluginDisable", path, entry.disable);
        Resolve(ptrHandle, "XPluginReceiveMessage", path, entry.receiveMessage);
    } catch (...) {
        dlclose(ptrHandle);
        throw;
    }
}

SimPluginModule::~SimPluginModule() {
    dlclose(ptrHandle);
}

std::string SimPluginModule::DefaultPath() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path folder = error ? std::filesystem::current_path(error) : self.parent_path();
    return (folder / "Tarvelo" / "64" / "lin.xpl").string();
}
