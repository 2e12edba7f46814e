#include "common/Utf8Path.h"

#include <algorithm>

std::filesystem::path PathFromUtf8(const std::string& strText) {
    return std::filesystem::u8path(strText);
}

std::string Utf8FromPath(const std::filesystem::path& pathFile) {
    return pathFile.u8string();
}

std::string ShownPathWith(std::string strPath, char chrSeparator) {
    if (chrSeparator == '\\') {
        std::replace(strPath.begin(), strPath.end(), '/', '\\');
    }
    return strPath;
}

std::string ShownPath(std::string strPath) {
#if defined(_WIN32)
    return ShownPathWith(std::move(strPath), '\\');
#else
    return strPath;
#endif
}

std::string ShownPath(const std::filesystem::path& pathFile) {
    return ShownPath(Utf8FromPath(pathFile));
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> vctArgs;
    for (int i = 1; i < argc; ++i) {
        vctArgs.push_back(std::filesystem::path(argv[i]).u8string());
    }
    return vctArgs;
}
