#include "tools/generator/PathCleaner.h"

#include <algorithm>

namespace tvogen {

namespace {

std::string StripQuotes(std::string strText) {
    if (strText.size() < 2) {
        return strText;
    }
    if (strText.front() == '"') {
        strText.erase(0, 1);
    }
    if (!strText.empty() && strText.back() == '"') {
        strText.pop_back();
    }
    return strText;
}

std::string UnifySeparators(std::string strText, char chrSeparator) {
    const char other = chrSeparator == '\\' ? '/' : '\\';
    for (std::size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] == other) {
            strText[i] = chrSeparator;
        }
        if (strText[i] != chrSeparator || i == 0) {
            continue;
        }
        while (i + 1 < strText.size() && (strText[i + 1] == chrSeparator || strText[i + 1] == other)) {
            strText.erase(i + 1, 1);
        }
    }
    return strText;
}

// Walks from the end towards the start. Every "<sep>.." step met on the way is counted, and as many folder
// names before it are left out, so "a/b/c/../../d" becomes "a/d". A path ending in ".." without a final
// separator keeps it.
std::string RemoveParentSteps(const std::string& strText, char chrSeparator) {
    std::string reversed;
    std::size_t pending = 0;
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(strText.size()) - 1;
    auto at = [&](std::ptrdiff_t intK) { return strText[static_cast<std::size_t>(intK)]; };
    while (i >= 0) {
        if (at(i) == chrSeparator && i >= 3 && at(i - 3) == chrSeparator && at(i - 2) == '.' &&
            at(i - 1) == '.') {
            ++pending;
            i -= 3;  // now on the separator before the step, which may end another step
            continue;
        }
        if (pending > 0 && at(i) == chrSeparator) {
            --i;
            while (i >= 0 && at(i) != chrSeparator) {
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

std::string CleanPathText(std::string strRaw, char chrSeparator) {
    std::string text = StripQuotes(std::move(strRaw));
    text = UnifySeparators(std::move(text), chrSeparator);
    return RemoveParentSteps(text, chrSeparator);
}

}  // namespace tvogen
