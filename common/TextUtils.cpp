#include "common/TextUtils.h"

#include <algorithm>

#include "common/Utf8Path.h"

namespace {

// Splits at any character for which isDelimiter holds; runs of delimiters collapse.
template <typename IsDelimiter>
void SplitInto(std::string_view line, IsDelimiter isDelimiter, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t ulStart = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || isDelimiter(line[i])) {
            if (i > ulStart) {
                fields.push_back(line.substr(ulStart, i - ulStart));
            }
            ulStart = i + 1;
        }
    }
}

}  // namespace

void SplitFields(std::string_view line, char delimiter, std::vector<std::string_view>& fields) {
    SplitInto(
        line, [delimiter](char c) { return c == delimiter; }, fields);
}

std::vector<std::string> TokenizeString(const std::string& line, std::vector<char> delimiters) {
    std::vector<std::string_view> views;
    SplitInto(
        line,
        [&delimiters](char c) {
            return std::find(delimiters.begin(), delimiters.end(), c) != delimiters.end();
        },
        views);
    return std::vector<std::string>(views.begin(), views.end());
}

namespace {
bool IsTrimmable(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
}  // namespace

std::string TrimWhitespace(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsTrimmable(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        return std::string(text);
    }
    std::size_t last = text.size() - 1;
    while (IsTrimmable(text[last])) {
        --last;
    }
    return std::string(text.substr(first, last - first + 1));
}

std::string CombineTokensIntoString(const std::vector<std::string>& tokens, char separator) {
    return JoinFields(std::vector<std::string_view>(tokens.begin(), tokens.end()), separator);
}

std::string JoinFields(const std::vector<std::string_view>& fields, char separator) {
    std::string combined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            combined.push_back(separator);
        }
        combined += fields[i];
    }
    return combined;
}

std::string ConcatText(std::initializer_list<std::string_view> parts) {
    std::size_t ulSize = 0;
    for (std::string_view part : parts) {
        ulSize += part.size();
    }
    std::string text;
    text.reserve(ulSize);
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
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
