#include "tools/generator/PathCleaner.h"

#include <algorithm>

namespace tvogen {

namespace {

std::string StripQuotes(std::string text) {
    if (text.size() < 2) {
        return text;
    }
    if (text.front() == '"') {
        text.erase(0, 1);
    }
    if (!text.empty() && text.back() == '"') {
        text.pop_back();
    }
    return text;
}

std::string UnifySeparators(std::string text, char separator) {
    const char other = separator == '\\' ? '/' : '\\';
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == other) {
            text[i] = separator;
        }
        if (text[i] != separator || i == 0) {
            continue;
        }
        while (i + 1 < text.size() && (text[i + 1] == separator || text[i + 1] == other)) {
            text.erase(i + 1, 1);
        }
    }
    return text;
}

// Walks from the end towards the start. Every "<sep>.." step met on the way is counted, and as many folder
// names before it are left out, so "a/b/c/../../d" becomes "a/d". A path ending in ".." without a final
// separator keeps it.
std::string RemoveParentSteps(const std::string& text, char separator) {
    std::string reversed;
    std::size_t pending = 0;
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(text.size()) - 1;
    auto at = [&](std::ptrdiff_t k) { return text[static_cast<std::size_t>(k)]; };
    while (i >= 0) {
        if (at(i) == separator && i >= 3 && at(i - 3) == separator && at(i - 2) == '.' && at(i - 1) == '.') {
            ++pending;
            i -= 3;  // now on the separator before the step, which may end another step
            continue;
        }
        if (pending > 0 && at(i) == separator) {
            --i;
            while (i >= 0 && at(i) != separator) {
                --i;  // the folder name that the step cancels
            }
            --pending;
            continue;
        }
        reversed.push_back(at(i));
        --i;
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

}  // namespace

std::string CleanPathText(std::string raw, char separator) {
    std::string text = StripQuotes(std::move(raw));
    text = UnifySeparators(std::move(text), separator);
    return RemoveParentSteps(text, separator);
}

}  // namespace tvogen
