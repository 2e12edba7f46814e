// The simulator's root folder, directory separator and feature switches.
#include <cstring>
#include <filesystem>
#include <string>

#include "simhost/SimState.h"

#include "common/Utf8Path.h"

namespace simhost {
namespace detail {

namespace {
constexpr std::size_t kSystemPathBuffer = 512;  // bytes the caller's buffer holds, NUL included

// Paths are native on each platform, as X-Plane gives them to plugins: "C:\X-Plane 12\" on Windows.
#if defined(_WIN32)
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif

bool EndsWithSeparator(const std::string& strPath) {
    return strPath.back() == '/' || strPath.back() == kSeparator[0];
}
}  // namespace

// A relative path given to the simulator is taken relative to its root folder, as X-Plane does.
std::string ResolveSimPath(const std::string& strPath) {
    if (strPath.empty() || strPath.front() == '/' || strPath.front() == kSeparator[0] ||
        PathFromUtf8(strPath).is_absolute()) {
        return strPath;
    }
    return RootPath() + strPath;
}

}  // namespace detail

void SetRootPath(const std::string& root) {
    std::string strRoot = root.empty() ? Utf8FromPath(std::filesystem::current_path()) : root;
    if (!detail::EndsWithSeparator(strRoot)) {
        strRoot += detail::kSeparator;
    }
    detail::State& s = detail::St();
    s.strRoot = strRoot;
    s.bLibraryScanned = false;
}

const std::string& RootPath() {
    detail::State& s = detail::St();
    if (s.strRoot.empty()) {
        SetRootPath("");
    }
    return s.strRoot;
}

bool FeatureEnabled(const std::string& strFeature) {
    return detail::St().setFeatures.count(strFeature) != 0;
}

}  // namespace simhost

XPLM_API void XPLMEnableFeature(const char* inFeature, int inEnable) {
    auto& s = simhost::detail::St();
    if (inFeature == nullptr) {
        ++s.counts.apiMisuses;
        return;
    }
    try {
        if (inEnable != 0) {
            s.setFeatures.insert(inFeature);
        } else {
            s.setFeatures.erase(inFeature);
        }
    } catch (...) {
        // Out of memory: the feature stays as it was; nothing may escape into the plugin.
    }
}

XPLM_API void XPLMGetSystemPath(char* outSystemPath) {
    using simhost::detail::kSystemPathBuffer;
    if (outSystemPath == nullptr) {
        ++simhost::detail::St().counts.apiMisuses;
        return;
    }
    try {
        const std::string& root = simhost::RootPath();
        std::size_t length = root.size();
        if (length >= kSystemPathBuffer) {
            // Never write past the caller's buffer; the cut path is flagged so that a test sees why.
            length = kSystemPathBuffer - 1;
            ++simhost::detail::St().counts.apiMisuses;
            simhost::detail::AppendLog(
                "simhost: root path longer than 511 bytes, cut for XPLMGetSystemPath\n");
        }
        std::memcpy(outSystemPath, root.data(), length);
        outSystemPath[length] = '\0';
    } catch (...) {
        outSystemPath[0] = '\0';
    }
}

XPLM_API const char* XPLMGetDirectorySeparator(void) {
    return simhost::detail::kSeparator;
}
