// The simulator's root folder, directory separator, path modes and feature switches.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "simhost/SimCodePage.h"
#include "simhost/SimState.h"

#include "common/Utf8Path.h"

namespace simhost {
namespace detail {

namespace {
constexpr std::size_t kSystemPathBuffer = 512;  // bytes the caller's buffer holds, NUL included

// The root is kept in the platform's own form, as the host gave it: "C:\X-Plane 12\" on Windows.
#if defined(_WIN32)
constexpr char kRootSeparator = '\\';
#else
constexpr char kRootSeparator = '/';
#endif

bool EndsWithSeparator(const std::string& strPath) {
    return strPath.back() == '/' || strPath.back() == kRootSeparator;
}

// Legacy Windows paths: backslashes and the ANSI code page, until the plugin asks for native paths.
bool LegacyWindowsPaths() {
    static const std::string kNativePathsFeature = "XPLM_USE_NATIVE_PATHS";
    return St().pathStyle == PathStyle::Windows && !FeatureEnabled(kNativePathsFeature);
}
}  // namespace

bool IsFullPath(const std::string& strPath) {
    return !strPath.empty() && (strPath.front() == '/' || strPath.front() == kRootSeparator ||
                                PathFromUtf8(strPath).is_absolute());
}

// A relative path given to the simulator is taken relative to its root folder, as X-Plane does.
std::string ResolveSimPath(const std::string& strPath) {
    if (strPath.empty() || IsFullPath(strPath)) {
        return strPath;
    }
    return RootPath() + strPath;
}

void CheckRelativeObjectPath(const std::string& strPath, const char* chrFunction) {
    if (!IsFullPath(strPath)) {
        return;
    }
    ++St().counts.apiMisuses;
    AppendLog(std::string("simhost: ") + chrFunction + " got the full path " + strPath +
              "; X-Plane takes it relative to its own folder\n");
}

std::string PathForPlugin(const std::string& strPath) {
    if (St().pathStyle != PathStyle::Windows) {
        return strPath;
    }
    std::string text = strPath;
    if (!LegacyWindowsPaths()) {
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }
    std::replace(text.begin(), text.end(), '/', '\\');
    return Cp1252FromUtf8(text);
}

std::string TextFromPlugin(const char* chrText) {
    return LegacyWindowsPaths() ? Utf8FromCp1252(chrText) : std::string(chrText);
}

std::string PathFromPlugin(const char* chrPath) {
    std::string text = TextFromPlugin(chrPath);
#if !defined(_WIN32)
    // Windows' file functions take either separator; here only '/' separates.
    if (St().pathStyle == PathStyle::Windows) {
        std::replace(text.begin(), text.end(), '\\', '/');
    }
#endif
    return text;
}

}  // namespace detail

void SetRootPath(const std::string& root) {
    std::string strRoot = root.empty() ? Utf8FromPath(std::filesystem::current_path()) : root;
    if (!detail::EndsWithSeparator(strRoot)) {
        strRoot += detail::kRootSeparator;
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

void SetPathStyle(PathStyle style) {
    detail::St().pathStyle = style;
}

PathStyle GetPathStyle() {
    return detail::St().pathStyle;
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
        const std::string root = simhost::detail::PathForPlugin(simhost::RootPath());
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

// "The character returned will reflect the current file path mode."
XPLM_API const char* XPLMGetDirectorySeparator(void) {
    return simhost::detail::LegacyWindowsPaths() ? "\\" : "/";
}
