#include "common/NumParse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#if defined(_WIN32)
#include <locale.h>
#else
#include <clocale>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

namespace {

#if defined(_WIN32)
_locale_t CLocale() {
    static _locale_t locale = _create_locale(LC_NUMERIC, "C");
    return locale;
}
double StrtodC(const char* text, char** end) {
    return _strtod_l(text, end, CLocale());
}
float StrtofC(const char* text, char** end) {
    return _strtof_l(text, end, CLocale());
}
#else
locale_t CLocale() {
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
double StrtodC(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}
float StrtofC(const char* text, char** end) {
    return strtof_l(text, end, CLocale());
}
#endif

template <typename Result, typename Converter>
Result Convert(const char* name, const std::string& text, std::size_t* consumed, Converter convert) {
    const char* begin = text.c_str();
    char* end = nullptr;
    int savedErrno = errno;
    errno = 0;
    Result value = convert(begin, &end);
    if (end == begin) {
        errno = savedErrno;
        throw std::invalid_argument(name);
    }
    if (errno == ERANGE) {
        throw std::out_of_range(name);
    }
    errno = savedErrno;
    if (consumed != nullptr) {
        *consumed = static_cast<std::size_t>(end - begin);
    }
    return value;
}

}  // namespace

int TruncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double CLocaleStrtod(const char* text, char** end) {
    return StrtodC(text, end);
}

double StrToDouble(const std::string& text, std::size_t* consumed) {
    return Convert<double>("stod", text, consumed, StrtodC);
}

float StrToFloat(const std::string& text, std::size_t* consumed) {
    return Convert<float>("stof", text, consumed, StrtofC);
}

long StrToLong(const std::string& text, std::size_t* consumed) {
    return Convert<long>("stol", text, consumed,
                         [](const char* s, char** e) { return std::strtol(s, e, 10); });
}

unsigned long StrToULong(const std::string& text, std::size_t* consumed) {
    return Convert<unsigned long>("stoul", text, consumed,
                                  [](const char* s, char** e) { return std::strtoul(s, e, 10); });
}

int StrToInt(const std::string& text, std::size_t* consumed) {
    long value =
        Convert<long>("stoi", text, consumed, [](const char* s, char** e) { return std::strtol(s, e, 10); });
    if (value < INT_MIN || value > INT_MAX) {
        throw std::out_of_range("stoi");
    }
    return static_cast<int>(value);
}
