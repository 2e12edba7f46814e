#include "common/TextUtils.h"

#include <algorithm>

#include "common/Utf8Path.h"

std::vector<std::string> TokenizeString(const std::string& line, std::vector<char> delimiters) {
    std::sort(delimiters.begin(), delimiters.end());
    std::vector<std::string> fields;
    std::string current;
    for (char c : line) {
        if (std::binary_search(delimiters.begin(), delimiters.end(), c)) {
            if (!current.empty()) {
                fields.push_back(current);
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        fields.push_back(current);
    }
    return fields;
}

namespace {
bool IsTrimmable(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
}  // namespace

std::string TrimWhitespace(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && IsTrimmable(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        return text;
    }
    std::size_t last = text.size() - 1;
    while (IsTrimmable(text[last])) {
        --last;
    }
    return text.substr(first, last - first + 1);
}

std::string CombineTokensIntoString(std::vector<std::string> tokens, char separator) {
    std::string combined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) {
            combined.push_back(separator);
        }
        combined += tokens[i];
    }
    return combined;
}

std::string CutAtLineEnd(std::string_view strLine) {
    return std::string(strLine.substr(0, strLine.find_first_of("\r\n")));
}

bool PathMissing(const std::filesystem::path& pathFile) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(pathFile, ec);
    return ec || status.type() == std::filesystem::file_type::not_found;
}

std::filesystem::path ResolvePath(std::filesystem::path path) {
    std::string text = Utf8FromPath(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path normal = PathFromUtf8(text).lexically_normal();
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(normal, error);
    if (error || !std::filesystem::exists(status)) {
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            throw std::filesystem::filesystem_error("cannot read the status of a path", normal, error);
        }
        return normal;
    }
    return std::filesystem::canonical(normal);
}
