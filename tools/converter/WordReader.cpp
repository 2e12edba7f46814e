#include "tools/converter/WordReader.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/NumParse.h"

namespace tvoconv {

namespace {

// The "C" locale's white space, as a stream extraction uses it.
bool IsSpace(char chr) {
    return chr == ' ' || chr == '\t' || chr == '\n' || chr == '\v' || chr == '\f' || chr == '\r';
}
bool IsDigit(char chr) {
    return chr >= '0' && chr <= '9';
}

}  // namespace

WordReader::WordReader(std::string strText) : strText_(std::move(strText)) {}

void WordReader::Advance(std::size_t ulCount) {
    // Stops at the end of the text, because RestOfLine asks for one character more than its line
    // and the last line may have no line feed.
    for (std::size_t i = 0; i < ulCount && ulPos_ < strText_.size(); ++i) {
        if (strText_[ulPos_++] == '\n') {
            ++ulLine_;
        }
    }
}

void WordReader::Fail() {
    bFailed_ = true;
}

void WordReader::SkipWhiteSpace() {
    while (ulPos_ < strText_.size() && IsSpace(strText_[ulPos_])) {
        Advance(1);
    }
    ulTokenLine_ = ulLine_;
}

bool WordReader::ReadWord(std::string& strWord) {
    if (bFailed_) {
        return false;
    }
    SkipWhiteSpace();
    if (ulPos_ >= strText_.size()) {
        // Running out of text counts as a failure, and strWord keeps its old value.
        Fail();
        return false;
    }
    std::size_t end = ulPos_;
    while (end < strText_.size() && !IsSpace(strText_[end])) {
        ++end;
    }
    strWord = strText_.substr(ulPos_, end - ulPos_);
    Advance(end - ulPos_);
    return true;
}

bool WordReader::ReadDouble(double& dblValue) {
    dblValue = 0.0;
    if (bFailed_) {
        return false;
    }
    SkipWhiteSpace();
    std::size_t end = ulPos_;
    if (end < strText_.size() && (strText_[end] == '+' || strText_[end] == '-')) {
        ++end;
    }
    // Counted on both sides of the point, so that "5." and ".5" are numbers while "-" and "." are
    // not.
    std::size_t digits = 0;
    while (end < strText_.size() && IsDigit(strText_[end])) {
        ++end;
        ++digits;
    }
    if (end < strText_.size() && strText_[end] == '.') {
        ++end;
        while (end < strText_.size() && IsDigit(strText_[end])) {
            ++end;
            ++digits;
        }
    }
    if (digits == 0) {
        Fail();
        return false;
    }
    if (end < strText_.size() && (strText_[end] == 'e' || strText_[end] == 'E')) {
        // The exponent joins the number once a digit is found in it: "12e+3" is read whole, while
        // "12e" gives 12 and leaves the e for the next read.
        std::size_t exponent = end + 1;
        if (exponent < strText_.size() && (strText_[exponent] == '+' || strText_[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < strText_.size() && IsDigit(strText_[exponent])) {
            while (exponent < strText_.size() && IsDigit(strText_[exponent])) {
                ++exponent;
            }
            end = exponent;
        }
    }
    // The scan above fixed the syntax; only an overflow is left to fail (a tiny value becomes zero).
    const std::string number = strText_.substr(ulPos_, end - ulPos_);
    double parsed = CLocaleStrtod(number.c_str(), nullptr);
    if (std::isinf(parsed)) {
        Fail();
        return false;
    }
    dblValue = parsed;
    Advance(end - ulPos_);
    return true;
}

bool WordReader::ReadInt(int& intValue) {
    intValue = 0;
    if (bFailed_) {
        return false;
    }
    SkipWhiteSpace();
    std::size_t end = ulPos_;
    if (end < strText_.size() && (strText_[end] == '+' || strText_[end] == '-')) {
        ++end;
    }
    // "5.7" stops at the point: 5 is read and ".7" is left as the next word.
    std::size_t firstDigit = end;
    while (end < strText_.size() && IsDigit(strText_[end])) {
        ++end;
    }
    if (end == firstDigit) {
        Fail();
        return false;
    }
    try {
        intValue = StrToInt(strText_.substr(ulPos_, end - ulPos_));
    } catch (const std::out_of_range&) {
        // As a stream does: the nearest representable value, and the read fails.
        intValue =
            strText_[ulPos_] == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        Fail();
        return false;
    }
    Advance(end - ulPos_);
    return true;
}

std::string WordReader::RestOfLine() {
    if (bFailed_) {
        return std::string();
    }
    std::size_t end = strText_.find('\n', ulPos_);
    if (end == std::string::npos) {
        end = strText_.size();
    }
    std::string rest = strText_.substr(ulPos_, end - ulPos_);
    // Steps over the line feed too, so the next read starts on the following line, while Line()
    // still names the line of the last word.
    Advance(end - ulPos_ + 1);
    if (!rest.empty() && rest.back() == '\r') {
        rest.pop_back();
    }
    return rest;
}

int WordReader::SkipBlanksAndPeek() {
    if (bFailed_) {
        return -1;
    }
    while (ulPos_ < strText_.size() && (strText_[ulPos_] == ' ' || strText_[ulPos_] == '\t' ||
                                        strText_[ulPos_] == '\n' || strText_[ulPos_] == '\r')) {
        Advance(1);
    }
    ulTokenLine_ = ulLine_;
    // Going through unsigned char keeps a byte such as 0xFF at 255, apart from the -1 for the end.
    return ulPos_ < strText_.size() ? static_cast<unsigned char>(strText_[ulPos_]) : -1;
}

int WordReader::PeekHere() const {
    return ulPos_ < strText_.size() ? static_cast<unsigned char>(strText_[ulPos_]) : -1;
}

std::string WordReader::UpcomingWord() const {
    std::size_t begin = ulPos_;
    while (begin < strText_.size() && IsSpace(strText_[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < strText_.size() && !IsSpace(strText_[end])) {
        ++end;
    }
    return strText_.substr(begin, end - begin);
}

}  // namespace tvoconv
