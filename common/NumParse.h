// Number parsing and formatting for every file this system reads and writes, and for its log lines.
//
// Files always use '.' as the decimal point, but the simulator process (or a user's shell) may run under a
// locale with a decimal comma, which would change what std::stod and friends accept. These behave exactly
// like the standard conversions in the "C" locale: leading white space skipped, the longest numeric prefix
// taken, the rest ignored; std::invalid_argument when no number starts the text and std::out_of_range when
// it does not fit, with the standard functions' names ("stod", "stof", ...) as their what(). One thing
// differs: "nan", "inf" and "infinity" are no number to StrToDouble and StrToFloat (std::invalid_argument),
// since no value in a file may be one. CLocaleStrtod keeps the C library's contract.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

double StrToDouble(std::string_view strText, std::size_t* consumed = nullptr);
float StrToFloat(std::string_view strText, std::size_t* consumed = nullptr);
int StrToInt(std::string_view strText, std::size_t* consumed = nullptr);
long StrToLong(std::string_view strText, std::size_t* consumed = nullptr);
unsigned long StrToULong(std::string_view strText, std::size_t* consumed = nullptr);
// 64 bits on every platform (long is 32 bits on Windows).
long long StrToLongLong(std::string_view strText, std::size_t* consumed = nullptr);

// Truncation toward zero, saturated at the int range, NaN giving 0: a value read from a file or a
// dataref must never become undefined behaviour when an int is wanted.
int TruncateToInt(double dblValue);

// Fixed notation with the given number of decimals, as "%.*f" writes it in the "C" locale: the decimal
// point is always '.', whatever LC_NUMERIC the simulator or a user's shell runs under.
std::string FormatFixed(double dblValue, int intDecimals);

// The shortest text that reads back as the same value, as std::to_chars writes it: fixed or scientific
// notation, whichever is shorter ("0.1", "1e+20", "123.25"), "inf", "-inf" and "nan" as such.
std::string FormatShortest(double dblValue);
std::string FormatShortest(float fltValue);

// The C library's strtod in the "C" locale, for callers that need its no-throw contract.
double CLocaleStrtod(const char* strText, char** end);
