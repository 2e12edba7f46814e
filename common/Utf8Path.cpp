/*
 * Converts between UTF-8 text and paths through the standard library's conversions.
 */
#include "common/Utf8Path.h"

std::filesystem::path PathFromUtf8(const std::string& strText) {
    return std::filesystem::u8path(strText);
}

std::string Utf8FromPath(const std::filesystem::path& pathFile) {
    return pathFile.u8string();
}
