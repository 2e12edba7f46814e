#include "common/Utf8Path.h"

std::filesystem::path PathFromUtf8(const std::string& strText) {
    return std::filesystem::u8path(strText);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.u8string();
}
