/*
 * Splits, trims and joins text and normalises paths, keeping no state between calls. Both public
 * splitters run one shared scan that yields views into the caller's line; one hands them out as
 * they are, the other copies them into strings. Path text is handled as UTF-8, where a backslash
 * byte is never part of a longer character, so separators can be replaced byte by byte.
 */
#include "common/TextUtils.h"

#include <algorithm>

#include "common/Utf8Path.h"

namespace {

// Splits at any character for which isDelimiter holds; runs of delimiters collapse.
template <typename IsDelimiter>
void SplitInto(std::string_view strLine, IsDelimiter isDelimiter, std::vector<std::string_view>& vctFields) {
    vctFields.clear();
    std::size_t ulStart = 0;
    // The index runs one past the last character so that the end closes the last field; the size
    // test must come first, as there is no character to read there. With ',' the line "a,,b" gives
    // "a" at i = 1, nothing at i = 2 where ulStart is also 2, and "b" at i = 4.
    for (std::size_t i = 0; i <= strLine.size(); ++i) {
        if (i == strLine.size() || isDelimiter(strLine[i])) {
            if (i > ulStart) {
                vctFields.push_back(strLine.substr(ulStart, i - ulStart));
            }
            ulStart = i + 1;
        }
    }
}

}  // namespace

void SplitFields(std::string_view strLine, char chrDelimiter, std::vector<std::string_view>& vctFields) {
    SplitInto(
        strLine, [chrDelimiter](char chr) { return chr == chrDelimiter; }, vctFields);
}

std::vector<std::string> TokenizeString(const std::string& strLine, std::vector<char> vctDelimiters) {
    std::vector<std::string_view> views;
    SplitInto(
        strLine,
        [&vctDelimiters](char chr) {
            return std::find(vctDelimiters.begin(), vctDelimiters.end(), chr) != vctDelimiters.end();
        },
        views);
    // The copies let the result outlive strLine.
    return std::vector<std::string>(views.begin(), views.end());
}

namespace {
bool IsTrimmable(char chr) {
    return chr == ' ' || chr == '\t' || chr == '\n' || chr == '\r';
}
}  // namespace

std::string TrimWhitespace(std::string_view strText) {
    std::size_t first = 0;
    while (first < strText.size() && IsTrimmable(strText[first])) {
        ++first;
    }
    if (first == strText.size()) {
        return std::string(strText);
    }
    std::size_t last = strText.size() - 1;
    // Needs no lower bound: the character at first is not trimmable, so the scan stops there at
    // the latest.
    while (IsTrimmable(strText[last])) {
        --last;
    }
    return std::string(strText.substr(first, last - first + 1));
}

std::string CombineTokensIntoString(const std::vector<std::string>& vctTokens, char chrSeparator) {
    return JoinFields(std::vector<std::string_view>(vctTokens.begin(), vctTokens.end()), chrSeparator);
}

std::string JoinFields(const std::vector<std::string_view>& vctFields, char chrSeparator) {
    std::string combined;
    for (std::size_t i = 0; i < vctFields.size(); ++i) {
        // Empty fields keep their separators: "a", "" and "b" joined with ',' give "a,,b".
        if (i > 0) {
            combined.push_back(chrSeparator);
        }
        combined += vctFields[i];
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

std::string_view CutAtLineEnd(std::string_view strLine) {
    // Without a line ending the search gives npos, and substr then takes the whole line.
    return strLine.substr(0, strLine.find_first_of("\r\n"));
}

bool PathMissing(const std::filesystem::path& pathFile) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(pathFile, ec);
    return ec || status.type() == std::filesystem::file_type::not_found;
}

std::filesystem::path ResolvePath(std::filesystem::path pathFile) {
    std::string text = Utf8FromPath(pathFile);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path normal = PathFromUtf8(text).lexically_normal();
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(normal, error);
    if (error || !std::filesystem::exists(status)) {
        // A missing path is no failure: it is returned normalised, possibly still relative,
        // because canonical needs an existing path.
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            throw std::filesystem::filesystem_error("cannot read the status of a path", normal, error);
        }
        return normal;
    }
    return std::filesystem::canonical(normal);
}
