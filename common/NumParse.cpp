#include "common/NumParse.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

#ifndef TVO_FLOAT_CHARCONV
#define TVO_FLOAT_CHARCONV 1
#endif
#if !TVO_FLOAT_CHARCONV
#include <locale.h>
#ifdef __APPLE__
// The Mac's C library declares locale_t, newlocale, uselocale and the *_l conversions here.
#include <xlocale.h>
#endif
#include <clocale>
#include <cstdio>
#include <cstdlib>
#endif

// std::from_chars does the conversions: it never looks at the locale and exists on every platform, where
// the C library's locale-taking variants (strtod_l, _strtod_l, _strtof_l) each exist only on some. Around
// it sits what the C conversions accept and from_chars does not: leading white space, a '+' sign and the
// "0x" prefix of hexadecimal numbers. The C conversions also report a range error for a result that lost
// precision below the smallest normal number, which from_chars does not; that rare case is settled by an
// exact comparison (see TinyResultIsRangeError).
//
// A standard library without the floating-point from_chars and to_chars (GCC 10's, on which the release's
// Linux half is built for older distributions, and the libc++ of the Mac build) gets the same results from
// the C library: strtod_l and strtof_l in a "C" locale object stand in for from_chars, behind the same
// grammar and range checks, and snprintf under that locale for to_chars. The conversions of glibc and of
// the Mac's C library are correctly rounded, so every value is bit-identical.
// TVO_FLOAT_CHARCONV=0 selects that path (the build sets it where the compiler lacks the functions; a test
// build sets it to hold the path to the same tables).

namespace {

bool IsSpaceC(char chr) {
    return chr == ' ' || (chr >= '\t' && chr <= '\r');
}

bool IsDigit(char chr) {
    return chr >= '0' && chr <= '9';
}

int HexDigitValue(char chr) {
    if (IsDigit(chr)) {
        return chr - '0';
    }
    if (chr >= 'a' && chr <= 'f') {
        return chr - 'a' + 10;
    }
    if (chr >= 'A' && chr <= 'F') {
        return chr - 'A' + 10;
    }
    return -1;
}

const char* SkipSpace(const char* chrPos, const char* chrLast) {
    while (chrPos != chrLast && IsSpaceC(*chrPos)) {
        ++chrPos;
    }
    return chrPos;
}

// ---- Exact comparison of tiny values -------------------------------------------------------------------

// A positive number written out exactly in one base (10 or 2): its significant digits as values, without
// leading or trailing zeros, and the power of the base that the first digit stands for. Digits beyond the
// cap are dropped and only remembered as "more nonzero digits follow"; the cap lies beyond the longest exact
// expansion of any float or double, so a comparison with one is never decided by the dropped part.
struct ExactNumber {
    std::vector<unsigned char> vctDigits;
    long lngLead = 0;
    bool bMoreDigits = false;
};

constexpr std::size_t kDigitCap = 1200;
constexpr long lngExponentClamp = 100000000;

void AppendDigit(ExactNumber& number, unsigned char digit, long intLngPower) {
    if (number.vctDigits.empty()) {
        if (digit == 0) {
            return;
        }
        number.lngLead = intLngPower;
    }
    if (number.vctDigits.size() < kDigitCap) {
        number.vctDigits.push_back(digit);
    } else if (digit != 0) {
        number.bMoreDigits = true;
    }
}

void StripTrailingZeros(ExactNumber& number) {
    while (!number.vctDigits.empty() && number.vctDigits.back() == 0) {
        number.vctDigits.pop_back();
    }
}

// The exponent after 'e' or 'p', clamped: the values that reach here are tiny, and a clamped exponent still
// places the number far outside every range compared with.
long ReadExponent(const char* chrPos, const char* chrLast) {
    bool bNegative = false;
    if (chrPos != chrLast && (*chrPos == '+' || *chrPos == '-')) {
        bNegative = *chrPos == '-';
        ++chrPos;
    }
    long lngValue = 0;
    for (; chrPos != chrLast && IsDigit(*chrPos); ++chrPos) {
        if (lngValue < lngExponentClamp) {
            lngValue = lngValue * 10 + (*chrPos - '0');
        }
    }
    return bNegative ? -lngValue : lngValue;
}

// The unsigned text from_chars accepted, [chrFirst, chrLast), in base 10 ("12.5e-3"), or in base 2 when it
// is the hexadecimal form after its "0x" ("1.8p-3"): each hex digit then gives four binary digits.
ExactNumber TextToExact(const char* chrFirst, const char* chrLast, bool bHex) {
    const char chrExponentLower = bHex ? 'p' : 'e';
    const char* chrMantissaEnd = chrFirst;
    while (chrMantissaEnd != chrLast && (*chrMantissaEnd | 0x20) != chrExponentLower) {
        ++chrMantissaEnd;
    }
    const long lngExponent = chrMantissaEnd == chrLast ? 0 : ReadExponent(chrMantissaEnd + 1, chrLast);
    long lngIntegerDigits = 0;
    for (const char* chr = chrFirst; chr != chrMantissaEnd && *chr != '.'; ++chr) {
        ++lngIntegerDigits;
    }
    const int intBits = bHex ? 4 : 1;
    long lngPower = lngIntegerDigits * intBits - 1 + lngExponent;
    ExactNumber number;
    for (const char* chr = chrFirst; chr != chrMantissaEnd; ++chr) {
        if (*chr == '.') {
            continue;
        }
        const int intValue = HexDigitValue(*chr);
        for (int intBit = intBits - 1; intBit >= 0; --intBit) {
            const int intDigit = bHex ? (intValue >> intBit) & 1 : intValue;
            AppendDigit(number, static_cast<unsigned char>(intDigit), lngPower--);
        }
    }
    StripTrailingZeros(number);
    return number;
}

// mantissa * 2^-shift written out exactly: in base 2 directly, in base 10 as mantissa * 5^shift * 10^-shift
// with a small big-number product in limbs of nine decimal digits.
ExactNumber BinaryToExact(std::uint64_t ulUllMantissa, int intShift, int intBase) {
    ExactNumber number;
    if (intBase == 2) {
        for (int intBit = 63; intBit >= 0; --intBit) {
            AppendDigit(number, static_cast<unsigned char>((ulUllMantissa >> intBit) & 1U),
                        intBit - intShift);
        }
        StripTrailingZeros(number);
        return number;
    }
    constexpr std::uint64_t ullLimbBase = 1000000000;
    std::vector<std::uint64_t> vctLimbs;  // least significant first
    for (std::uint64_t ullRest = ulUllMantissa; ullRest != 0; ullRest /= ullLimbBase) {
        vctLimbs.push_back(ullRest % ullLimbBase);
    }
    for (int intLeft = intShift; intLeft > 0;) {
        const int intStep = intLeft < 13 ? intLeft : 13;  // 5^13 times a limb still fits in 64 bits
        std::uint64_t ullFactor = 1;
        for (int i = 0; i < intStep; ++i) {
            ullFactor *= 5;
        }
        std::uint64_t ullCarry = 0;
        for (std::uint64_t& ullLimb : vctLimbs) {
            const std::uint64_t ullProduct = ullLimb * ullFactor + ullCarry;
            ullLimb = ullProduct % ullLimbBase;
            ullCarry = ullProduct / ullLimbBase;
        }
        for (; ullCarry != 0; ullCarry /= ullLimbBase) {
            vctLimbs.push_back(ullCarry % ullLimbBase);
        }
        intLeft -= intStep;
    }
    std::vector<unsigned char> vctDecimal;  // most significant first
    for (auto it = vctLimbs.rbegin(); it != vctLimbs.rend(); ++it) {
        for (std::uint64_t ullScale = ullLimbBase / 10; ullScale != 0; ullScale /= 10) {
            vctDecimal.push_back(static_cast<unsigned char>(*it / ullScale % 10));
        }
    }
    long lngPower = static_cast<long>(vctDecimal.size()) - 1 - intShift;
    for (unsigned char digit : vctDecimal) {
        AppendDigit(number, digit, lngPower--);
    }
    StripTrailingZeros(number);
    return number;
}

// Both positive: below zero, equal, above zero as a is smaller, equal, larger than b.
int CompareExact(const ExactNumber& a, const ExactNumber& b) {
    if (a.lngLead != b.lngLead) {
        return a.lngLead < b.lngLead ? -1 : 1;
    }
    const std::size_t ulCommon = std::min(a.vctDigits.size(), b.vctDigits.size());
    for (std::size_t i = 0; i < ulCommon; ++i) {
        if (a.vctDigits[i] != b.vctDigits[i]) {
            return a.vctDigits[i] < b.vctDigits[i] ? -1 : 1;
        }
    }
    const bool bAMore = a.vctDigits.size() > ulCommon || a.bMoreDigits;
    const bool bBMore = b.vctDigits.size() > ulCommon || b.bMoreDigits;
    return static_cast<int>(bAMore) - static_cast<int>(bBMore);
}

template <typename Float>
ExactNumber FloatToExact(Float value, int intBase) {
    int intExponent = 0;
    const double dblFraction = std::frexp(static_cast<double>(value), &intExponent);
    const auto ullMantissa = static_cast<std::uint64_t>(std::ldexp(dblFraction, 64));
    return BinaryToExact(ullMantissa, 64 - intExponent, intBase);
}

// The smallest value that rounds to the smallest normal number when the exponent is unbounded: half a unit
// of the last place below it. Smaller values count as tiny even when they round up to that normal number.
template <typename Float>
ExactNumber TinyThreshold(int intBase) {
    constexpr int kDigits = std::numeric_limits<Float>::digits;
    constexpr int kMinExponent = std::numeric_limits<Float>::min_exponent;  // smallest normal = 2^(this - 1)
    const std::uint64_t ullOnes = (std::uint64_t{1} << (kDigits + 1)) - 1;
    return BinaryToExact(ullOnes, kDigits + 1 - (kMinExponent - 1), intBase);
}

// The C conversions report a range error when the result is tiny (below the smallest normal number, judged
// after rounding to full precision) and inexact. Called only for results at or below the smallest normal.
template <typename Float>
bool TinyResultIsRangeError(Float magnitude, const ExactNumber& text, int intBase) {
    if (magnitude == std::numeric_limits<Float>::min()) {
        return CompareExact(text, TinyThreshold<Float>(intBase)) < 0;
    }
    return CompareExact(text, FloatToExact(magnitude, intBase)) != 0;
}

// ---- The C library in place of from_chars and to_chars -------------------------------------------------

#if !TVO_FLOAT_CHARCONV

// The "C" locale as an object, made once: the conversions below take it explicitly or switch only the
// calling thread to it, so the process locale (a simulator under a decimal-comma locale) never matters.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The calling thread under the "C" locale for as long as it lives.
class CLocaleScope {
  public:
    CLocaleScope() : previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous;
};

struct CharsResult {
    const char* ptr;
    std::errc ec;
};

// What std::from_chars does with [chrFirst, chrLast): no white space, sign or "0x" before the digits (the
// caller has read those), hexadecimal digits after a "0x" the caller saw. strtod needs a terminated copy,
// with the "0x" put back in front for the hexadecimal form; short texts stay on the stack. Like from_chars,
// an overflow or a total underflow is out of range and leaves the value alone; a subnormal result is not.
template <typename Float>
CharsResult FromChars(const char* chrFirst, const char* chrLast, Float& value, bool bHex) {
    if (chrFirst == chrLast || IsSpaceC(*chrFirst) || *chrFirst == '+' || *chrFirst == '-') {
        return {chrFirst, std::errc::invalid_argument};
    }
    const std::size_t ulPrefix = bHex ? 2 : 0;
    const std::size_t ulLength = static_cast<std::size_t>(chrLast - chrFirst);
    char arrSmall[128];
    std::string strLarge;
    char* chrCopy = arrSmall;
    if (ulPrefix + ulLength + 1 > sizeof arrSmall) {
        strLarge.resize(ulPrefix + ulLength + 1);
        chrCopy = &strLarge[0];
    }
    std::memcpy(chrCopy, "0x", ulPrefix);
    std::memcpy(chrCopy + ulPrefix, chrFirst, ulLength);
    chrCopy[ulPrefix + ulLength] = '\0';
    char* chrEnd = nullptr;
    const int intSavedErrno = errno;
    errno = 0;
    Float result{};
    if constexpr (std::is_same_v<Float, float>) {
        result = strtof_l(chrCopy, &chrEnd, CLocale());
    } else {
        result = strtod_l(chrCopy, &chrEnd, CLocale());
    }
    const bool bRangeError = errno == ERANGE;
    errno = intSavedErrno;
    // from_chars gives the same NaN whatever "nan(...)" holds; strtod makes a payload of it.
    if (std::isnan(result)) {
        result = std::numeric_limits<Float>::quiet_NaN();
    }
    if (chrEnd == chrCopy) {
        return {chrFirst, std::errc::invalid_argument};
    }
    const char* chrPtr = chrFirst + (static_cast<std::size_t>(chrEnd - chrCopy) - ulPrefix);
    if (bRangeError && (std::isinf(result) || result == Float{0})) {
        return {chrPtr, std::errc::result_out_of_range};
    }
    value = result;
    return {chrPtr, std::errc{}};
}

// A decimal form of a finite value: its significant digits and the power of ten of the first one.
struct DecimalDigits {
    bool bNegative = false;
    std::string strDigits;
    int intExponent = 0;
};

// The digits of "%.*e" output ("-1.25e+03" gives "125" and 3).
DecimalDigits ReadScientific(const char* chrText) {
    DecimalDigits decimal;
    const char* chr = chrText;
    if (*chr == '-') {
        decimal.bNegative = true;
        ++chr;
    }
    for (; *chr != 'e' && *chr != '\0'; ++chr) {
        if (IsDigit(*chr)) {
            decimal.strDigits += *chr;
        }
    }
    decimal.intExponent = *chr == 'e' ? std::atoi(chr + 1) : 0;
    return decimal;
}

std::string WriteScientific(const DecimalDigits& decimal) {
    std::string strText = decimal.bNegative ? "-" : "";
    strText += decimal.strDigits[0];
    if (decimal.strDigits.size() > 1) {
        strText += '.';
        strText.append(decimal.strDigits, 1, std::string::npos);
    }
    char arrExponent[16];
    std::snprintf(arrExponent, sizeof arrExponent, "e%c%02d", decimal.intExponent < 0 ? '-' : '+',
                  std::abs(decimal.intExponent));
    return strText + arrExponent;
}

// The digits one unit of the last place further from zero (bUp) or nearer to it.
DecimalDigits StepLastDigit(DecimalDigits decimal, bool bUp) {
    std::string& strDigits = decimal.strDigits;
    std::size_t ulPos = strDigits.size();
    if (bUp) {
        while (ulPos > 0 && strDigits[ulPos - 1] == '9') {
            strDigits[--ulPos] = '0';
        }
        if (ulPos == 0) {
            strDigits.insert(strDigits.begin(), '1');
            strDigits.pop_back();
            ++decimal.intExponent;
        } else {
            ++strDigits[ulPos - 1];
        }
    } else {
        while (ulPos > 0 && strDigits[ulPos - 1] == '0') {
            strDigits[--ulPos] = '9';
        }
        if (ulPos > 0) {
            --strDigits[ulPos - 1];
        }
        if (strDigits[0] == '0' && strDigits.size() > 1) {
            strDigits.erase(0, 1);
            strDigits.push_back('9');
            --decimal.intExponent;
        }
    }
    return decimal;
}

template <typename Float>
bool ReadsBackAs(const DecimalDigits& decimal, Float value) {
    const std::string strText = WriteScientific(decimal);
    if constexpr (std::is_same_v<Float, float>) {
        return strtof_l(strText.c_str(), nullptr, CLocale()) == value;
    } else {
        return strtod_l(strText.c_str(), nullptr, CLocale()) == value;
    }
}

// The fewest significant digits that read back as the value, and of those the nearest to it: the correctly
// rounded digits of each length in turn, and, where those miss, their neighbour on the other side of the
// value (at a power of two the values that read back lie further above it than below).
template <typename Float>
DecimalDigits ShortestDigits(Float value) {
    char arrBuffer[64];
    for (int intDigits = 1;; ++intDigits) {
        std::snprintf(arrBuffer, sizeof arrBuffer, "%.*e", intDigits - 1, static_cast<double>(value));
        const DecimalDigits nearest = ReadScientific(arrBuffer);
        if (ReadsBackAs(nearest, value) || intDigits >= std::numeric_limits<Float>::max_digits10) {
            return nearest;
        }
        const double dblNearest = strtod_l(arrBuffer, nullptr, CLocale());
        const bool bBelow = std::fabs(dblNearest) < std::fabs(static_cast<double>(value));
        const DecimalDigits other = StepLastDigit(nearest, bBelow);
        if (other.strDigits.size() == nearest.strDigits.size() && ReadsBackAs(other, value)) {
            return other;
        }
    }
}

// The shortest text, in fixed or scientific notation, whichever is shorter (fixed on a tie), as to_chars
// writes it; an integer in fixed notation has all its exact digits, as "%.0f" writes them.
template <typename Float>
std::string FormatShortestC(Float value) {
    CLocaleScope scope;
    char arrBuffer[400];
    if (!std::isfinite(value)) {
        std::snprintf(arrBuffer, sizeof arrBuffer, "%g", static_cast<double>(value));
        return arrBuffer;
    }
    DecimalDigits decimal = ShortestDigits(value);
    while (decimal.strDigits.size() > 1 && decimal.strDigits.back() == '0') {
        decimal.strDigits.pop_back();
    }
    const int intDigits = static_cast<int>(decimal.strDigits.size());
    const int intExponent = decimal.intExponent;
    const int intExponentDigits = std::max(2, static_cast<int>(std::to_string(std::abs(intExponent)).size()));
    const int intScientific = intDigits + (intDigits > 1 ? 1 : 0) + 2 + intExponentDigits;
    int intFixed = 0;
    if (intExponent < 0) {
        intFixed = intDigits - intExponent + 1;
    } else if (intExponent < intDigits - 1) {
        intFixed = intDigits + 1;
    } else {
        intFixed = intExponent + 1;
    }
    if (intScientific < intFixed) {
        return WriteScientific(decimal);
    }
    std::string strText = decimal.bNegative ? "-" : "";
    if (intExponent < 0) {
        strText += "0.";
        strText.append(static_cast<std::size_t>(-intExponent - 1), '0');
        return strText + decimal.strDigits;
    }
    if (intExponent < intDigits - 1) {
        strText.append(decimal.strDigits, 0, static_cast<std::size_t>(intExponent) + 1);
        strText += '.';
        return strText.append(decimal.strDigits, static_cast<std::size_t>(intExponent) + 1,
                              std::string::npos);
    }
    std::snprintf(arrBuffer, sizeof arrBuffer, "%.0f", static_cast<double>(value));
    return arrBuffer;
}

#else

// Whether [chrFirst, chrLast) is a binary exponent's digits after its 'p': a sign at most, then digits.
bool IsExponentText(const char* chrFirst, const char* chrLast) {
    if (chrFirst != chrLast && (*chrFirst == '+' || *chrFirst == '-')) {
        ++chrFirst;
    }
    return chrFirst != chrLast && std::all_of(chrFirst, chrLast, IsDigit);
}

// libstdc++'s hexadecimal from_chars takes an exponent with two signs ("1p+-3"), where the C conversions end
// the number before the 'p'; the number is then read again without that exponent.
template <typename Float>
std::from_chars_result FromChars(const char* chrFirst, const char* chrLast, Float& value, bool bHex) {
    if (!bHex) {
        return std::from_chars(chrFirst, chrLast, value, std::chars_format::general);
    }
    std::from_chars_result result = std::from_chars(chrFirst, chrLast, value, std::chars_format::hex);
    const char* chrExponent =
        std::find_if(chrFirst, result.ptr, [](char chr) { return (chr | 0x20) == 'p'; });
    if (chrExponent != result.ptr && !IsExponentText(chrExponent + 1, result.ptr)) {
        result = std::from_chars(chrFirst, chrExponent, value, std::chars_format::hex);
    }
    return result;
}

#endif

// ---- Floating-point conversion -------------------------------------------------------------------------

template <typename Float>
struct FloatResult {
    Float value;
    const char* end;  // == the start of the text when no number was read
    bool bRangeError;
};

// For a result too large or too small for from_chars: which of the two, from where the first significant
// digit stands.
template <typename Float>
Float OutOfRangeValue(const char* chrFirst, const char* chrLast, bool bHex) {
    const ExactNumber number = TextToExact(chrFirst, chrLast, bHex);
    return number.lngLead > 0 ? std::numeric_limits<Float>::infinity() : Float{0};
}

template <typename Float>
FloatResult<Float> ParseFloating(const char* chrText, const char* chrLast) {
    const char* chrPos = SkipSpace(chrText, chrLast);
    bool bNegative = false;
    if (chrPos != chrLast && (*chrPos == '+' || *chrPos == '-')) {
        bNegative = *chrPos == '-';
        ++chrPos;
    }
    // from_chars takes a '-' of its own, which must not follow the sign already read.
    if (chrPos == chrLast || *chrPos == '-') {
        return {Float{0}, chrText, false};
    }
    const bool bHex = chrLast - chrPos >= 2 && chrPos[0] == '0' && (chrPos[1] | 0x20) == 'x';
    const char* chrNumber = bHex ? chrPos + 2 : chrPos;
    if (bHex) {
        // "0x" without a hex digit after it (as in "0x", "0xg" or "0x.p1") is the number 0 followed by text.
        const bool bDigit =
            chrNumber != chrLast &&
            (HexDigitValue(*chrNumber) >= 0 ||
             (*chrNumber == '.' && chrLast - chrNumber >= 2 && HexDigitValue(chrNumber[1]) >= 0));
        if (!bDigit) {
            return {bNegative ? -Float{0} : Float{0}, chrPos + 1, false};
        }
    }
    Float value{};
    const auto result = FromChars(chrNumber, chrLast, value, bHex);
    if (result.ec == std::errc::invalid_argument) {
        return {Float{0}, chrText, false};
    }
    bool bRangeError = false;
    if (result.ec == std::errc::result_out_of_range) {
        value = OutOfRangeValue<Float>(chrNumber, result.ptr, bHex);
        bRangeError = true;
    } else if (value != Float{0} && value <= std::numeric_limits<Float>::min()) {
        bRangeError = TinyResultIsRangeError(value, TextToExact(chrNumber, result.ptr, bHex), bHex ? 2 : 10);
    }
    return {bNegative ? -value : value, result.ptr, bRangeError};
}

template <typename Float>
Float ConvertFloating(const char* chrName, std::string_view strText, std::size_t* consumed) {
    const char* chrBegin = strText.data();
    const FloatResult<Float> result = ParseFloating<Float>(chrBegin, chrBegin + strText.size());
    // "nan" and "inf" are numbers to the C conversions, but no place, speed or time in a file is one: they
    // read as no number at all, so they fail where any malformed number does instead of reaching the
    // simulator or a count.
    if (result.end == chrBegin || (!result.bRangeError && !std::isfinite(result.value))) {
        throw std::invalid_argument(chrName);
    }
    if (result.bRangeError) {
        throw std::out_of_range(chrName);
    }
    if (consumed != nullptr) {
        *consumed = static_cast<std::size_t>(result.end - chrBegin);
    }
    return result.value;
}

// ---- Integer conversion --------------------------------------------------------------------------------

// Decimal digits after optional white space and sign, as the C conversions read them in base 10.
struct IntegerText {
    unsigned long ulMagnitude = 0;
    bool bNegative = false;
    bool bOverflow = false;
    const char* end = nullptr;  // == the start of the text when no number was read
};

IntegerText ReadIntegerText(std::string_view strText) {
    const char* chrBegin = strText.data();
    const char* chrLast = chrBegin + strText.size();
    IntegerText result;
    result.end = chrBegin;
    const char* chrPos = SkipSpace(chrBegin, chrLast);
    if (chrPos != chrLast && (*chrPos == '+' || *chrPos == '-')) {
        result.bNegative = *chrPos == '-';
        ++chrPos;
    }
    const auto parsed = std::from_chars(chrPos, chrLast, result.ulMagnitude, 10);
    if (parsed.ec == std::errc::invalid_argument) {
        return result;
    }
    result.bOverflow = parsed.ec == std::errc::result_out_of_range;
    result.end = parsed.ptr;
    return result;
}

void CheckIntegerText(const char* chrName, const IntegerText& number, std::string_view strText,
                      std::size_t* consumed) {
    if (number.end == strText.data()) {
        throw std::invalid_argument(chrName);
    }
    if (number.bOverflow) {
        throw std::out_of_range(chrName);
    }
    if (consumed != nullptr) {
        *consumed = static_cast<std::size_t>(number.end - strText.data());
    }
}

long ConvertLong(const char* chrName, std::string_view strText, std::size_t* consumed) {
    IntegerText number = ReadIntegerText(strText);
    const unsigned long ulLimit = static_cast<unsigned long>(LONG_MAX) + (number.bNegative ? 1UL : 0UL);
    if (number.ulMagnitude > ulLimit) {
        number.bOverflow = true;
    }
    CheckIntegerText(chrName, number, strText, consumed);
    if (!number.bNegative) {
        return static_cast<long>(number.ulMagnitude);
    }
    return number.ulMagnitude == ulLimit ? LONG_MIN : -static_cast<long>(number.ulMagnitude);
}

}  // namespace

int TruncateToInt(double dblValue) {
    if (std::isnan(dblValue)) {
        return 0;
    }
    if (dblValue >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (dblValue <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(dblValue);
}

std::string FormatFixed(double dblValue, int intDecimals) {
    // Room for the largest double in fixed notation (309 digits) and its decimals.
    char arrBuffer[320 + 64];
    const int intPrecision = std::max(0, std::min(intDecimals, 64));
#if TVO_FLOAT_CHARCONV
    const std::to_chars_result result = std::to_chars(arrBuffer, arrBuffer + sizeof arrBuffer, dblValue,
                                                      std::chars_format::fixed, intPrecision);
    return std::string(arrBuffer, result.ptr);
#else
    CLocaleScope scope;
    std::snprintf(arrBuffer, sizeof arrBuffer, "%.*f", intPrecision, dblValue);
    return arrBuffer;
#endif
}

namespace {

template <typename Float>
std::string FormatShortestAny(Float value) {
#if TVO_FLOAT_CHARCONV
    char arrBuffer[64];
    const std::to_chars_result result = std::to_chars(arrBuffer, arrBuffer + sizeof arrBuffer, value);
    return std::string(arrBuffer, result.ptr);
#else
    return FormatShortestC(value);
#endif
}

}  // namespace

std::string FormatShortest(double dblValue) {
    return FormatShortestAny(dblValue);
}

std::string FormatShortest(float fltValue) {
    return FormatShortestAny(fltValue);
}

double CLocaleStrtod(const char* strText, char** end) {
    const FloatResult<double> result = ParseFloating<double>(strText, strText + std::strlen(strText));
    if (end != nullptr) {
        *end = const_cast<char*>(result.end);
    }
    if (result.bRangeError) {
        errno = ERANGE;
    }
    return result.value;
}

double StrToDouble(std::string_view strText, std::size_t* consumed) {
    return ConvertFloating<double>("stod", strText, consumed);
}

float StrToFloat(std::string_view strText, std::size_t* consumed) {
    return ConvertFloating<float>("stof", strText, consumed);
}

long StrToLong(std::string_view strText, std::size_t* consumed) {
    return ConvertLong("stol", strText, consumed);
}

unsigned long StrToULong(std::string_view strText, std::size_t* consumed) {
    const IntegerText number = ReadIntegerText(strText);
    CheckIntegerText("stoul", number, strText, consumed);
    // Like strtoul, a '-' negates in the unsigned type.
    return number.bNegative ? 0UL - number.ulMagnitude : number.ulMagnitude;
}

long long StrToLongLong(std::string_view strText, std::size_t* consumed) {
    IntegerText number = ReadIntegerText(strText);
    const unsigned long long ullMagnitude = number.ulMagnitude;
    const unsigned long long ullLimit =
        static_cast<unsigned long long>(LLONG_MAX) + (number.bNegative ? 1ULL : 0ULL);
    if (ullMagnitude > ullLimit) {
        number.bOverflow = true;
    }
    CheckIntegerText("stoll", number, strText, consumed);
    if (!number.bNegative) {
        return static_cast<long long>(ullMagnitude);
    }
    return ullMagnitude == ullLimit ? LLONG_MIN : -static_cast<long long>(ullMagnitude);
}

int StrToInt(std::string_view strText, std::size_t* consumed) {
    const long value = ConvertLong("stoi", strText, consumed);
    if (value < INT_MIN || value > INT_MAX) {
        throw std::out_of_range("stoi");
    }
    return static_cast<int>(value);
}
