// The shared vocabulary of every control-file reader: splitting, trimming, joining, path normalising and a
// sorted key/value table searched by bisection (the dataref-handle and loaded-object caches).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Splits at any of the delimiters; runs of delimiters collapse and no field is ever empty. No quoting,
// no trimming: a trailing carriage return stays in the last field.
std::vector<std::string> TokenizeString(const std::string& strLine, std::vector<char> vctDelimiters);

// The same split into views of the line, for readers that go through many lines: the fields are replaced,
// and the buffer's room is kept from one line to the next. The views live as long as the line's text.
void SplitFields(std::string_view strLine, char chrDelimiter, std::vector<std::string_view>& vctFields);

// Strips space, tab, line feed and carriage return at both ends. A text of whitespace only comes back
// unchanged (callers rely on that to tell it from an empty field).
std::string TrimWhitespace(std::string_view strText);

std::string CombineTokensIntoString(const std::vector<std::string>& vctTokens, char chrSeparator);
std::string JoinFields(const std::vector<std::string_view>& vctFields, char chrSeparator);

// The parts one after the other, in one allocation: for messages built from fields held as views.
std::string ConcatText(std::initializer_list<std::string_view> parts);

// The line up to its first carriage return or line feed: a control file written on Windows, or a line
// read whole with its ending, counts only up to there.
std::string_view CutAtLineEnd(std::string_view strLine);

// True when nothing is at the path, or when its status cannot be read: either way there is nothing to load.
bool PathMissing(const std::filesystem::path& pathFile);

// Backslashes become '/', the path is normalised lexically, and an existing path is made canonical
// (absolute, links resolved). File-system errors other than a missing path are thrown.
std::filesystem::path ResolvePath(std::filesystem::path pathFile);

template <typename K, typename V>
struct DumbPair {
    K key;
    V value;
    bool operator<(const DumbPair& other) const { return key < other.key; }
};

constexpr std::uint64_t kNotFound = ~std::uint64_t{0};

// Bisection over a vector sorted by key. The bounds move to mid itself, and the last probe looks at the high
// bound only; with a sorted, duplicate-free table this finds every key. Returns kNotFound (all bits set).
template <typename Element, typename Key>
std::uint64_t BinarySearch(const std::vector<Element>& elements, const Key& key) {
    if (elements.empty()) {
        return kNotFound;
    }
    std::uint64_t low = 0;
    std::uint64_t high = elements.size() - 1;
    for (;;) {
        std::uint64_t mid = low + (high - low) / 2;
        if (elements[mid].key == key) {
            return mid;
        }
        if (high - low < 2) {
            break;
        }
        if (elements[mid].key < key) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return elements[high].key == key ? high : kNotFound;
}
