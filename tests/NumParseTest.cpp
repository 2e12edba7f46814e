#include "common/NumParse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "datarefs/DatarefRegistry.h"

namespace {

TEST(NumParseTest, ReadsTheLongestNumericPrefix) {
    const struct {
        const char* chrText;
        double dblValue;
        std::size_t ulConsumed;
    } cases[] = {
        {"12.5", 12.5, 4}, {"  -3.25,x", -3.25, 7}, {"1e3", 1000.0, 3}, {".5", 0.5, 2},      {"3abc", 3.0, 1},
        {"7.", 7.0, 2},    {"0x10", 16.0, 4},       {"+4", 4.0, 2},     {"45.5\r", 45.5, 4}, {"\t8", 8.0, 2},
    };
    for (const auto& c : cases) {
        std::size_t ulConsumed = 0;
        EXPECT_EQ(StrToDouble(c.chrText, &ulConsumed), c.dblValue) << c.chrText;
        EXPECT_EQ(ulConsumed, c.ulConsumed) << c.chrText;
    }
    EXPECT_EQ(StrToFloat("2.5e1"), 25.0f);
    EXPECT_EQ(StrToInt(" 42.9"), 42);
    EXPECT_EQ(StrToInt("-7x"), -7);
    EXPECT_EQ(StrToLong("123456789012"), 123456789012L);
    EXPECT_EQ(StrToULong("99"), 99UL);
}

TEST(NumParseTest, ThrowsTheStandardConversionErrors) {
    for (const char* chrText : {"", "abc", ".", " ", "e5", ",5", "-"}) {
        EXPECT_THROW(StrToDouble(chrText), std::invalid_argument) << "'" << chrText << "'";
        EXPECT_THROW(StrToInt(chrText), std::invalid_argument) << "'" << chrText << "'";
    }
    EXPECT_THROW(StrToDouble("1e999"), std::out_of_range);
    EXPECT_THROW(StrToFloat("1e39"), std::out_of_range);
    EXPECT_THROW(StrToInt("2147483648"), std::out_of_range);
    EXPECT_THROW(StrToInt("-2147483649"), std::out_of_range);
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_THROW(StrToLong("99999999999999999999"), std::out_of_range);
    // The messages are the standard functions' names, which the package loader puts in its log line.
    try {
        StrToDouble("abc");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stod");
    }
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
}

// ---- Held against the C library's own conversions in the "C" locale -----------------------------------

// What a conversion did with one text: the value (NaNs compared by sign only, their payload is not kept),
// how much it read, and whether it failed for want of a number or for range.
enum class Outcome { Value, NoNumber, OutOfRange };

struct Reading {
    Outcome outcome = Outcome::Value;
    double dblValue = 0.0;
    std::size_t ulConsumed = 0;
};

bool SameReading(const Reading& a, const Reading& b) {
    if (a.outcome != b.outcome) {
        return false;
    }
    if (a.outcome != Outcome::Value) {
        return true;
    }
    if (std::isnan(a.dblValue) || std::isnan(b.dblValue)) {
        return std::isnan(a.dblValue) && std::isnan(b.dblValue) &&
               std::signbit(a.dblValue) == std::signbit(b.dblValue) && a.ulConsumed == b.ulConsumed;
    }
    return std::memcmp(&a.dblValue, &b.dblValue, sizeof(double)) == 0 && a.ulConsumed == b.ulConsumed;
}

std::string Describe(const Reading& r) {
    char buf[80];
    const char* chrOutcome = r.outcome == Outcome::Value      ? "value"
                             : r.outcome == Outcome::NoNumber ? "none"
                                                              : "range";
    std::snprintf(buf, sizeof buf, "%s %.17g after %zu chars", chrOutcome, r.dblValue, r.ulConsumed);
    return buf;
}

// The C library's reading: what std::stod and friends have always reported.
template <typename Convert>
Reading CReading(const std::string& text, Convert convert) {
    char* chrEnd = nullptr;
    errno = 0;
    const double dblValue = convert(text.c_str(), &chrEnd);
    Reading r;
    if (chrEnd == text.c_str()) {
        r.outcome = Outcome::NoNumber;
    } else if (errno == ERANGE) {
        r.outcome = Outcome::OutOfRange;
    } else {
        r.dblValue = dblValue;
        r.ulConsumed = static_cast<std::size_t>(chrEnd - text.c_str());
    }
    return r;
}

template <typename Convert>
Reading OurReading(const std::string& text, Convert convert) {
    Reading r;
    try {
        r.dblValue = static_cast<double>(convert(text, &r.ulConsumed));
    } catch (const std::invalid_argument&) {
        r = Reading{Outcome::NoNumber, 0.0, 0};
    } catch (const std::out_of_range&) {
        r = Reading{Outcome::OutOfRange, 0.0, 0};
    }
    return r;
}

std::string Exact(long double value) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "%.1100Le", value);
    return buf;
}

// The same digits with one more nonzero digit at the end: a hair larger.
std::string OneDigitMore(std::string strText) {
    return strText.insert(strText.find('e'), "1");
}

std::vector<std::string> FloatingCases() {
    std::vector<std::string> cases = {
        // White space, signs, the longest prefix
        "12.5",
        "  -3.25,x",
        "\v\f\r\n\t 1",
        "+.5",
        "-.5e-3",
        "5.",
        ".",
        "+",
        "-",
        "",
        " ",
        "+-1",
        "--1",
        "-+1",
        "- 1",
        "1e",
        "1e+",
        "1e-x",
        "1E5",
        "1e+05",
        "e5",
        ",5",
        "1,5",
        "0012",
        "1.2.3",
        "1e5e5",
        "\xC2\xA0"
        "1",  // a no-break space is not white space in the "C" locale
        // Hexadecimal forms
        "0x10",
        "0x",
        "0X1p",
        "0x1.8p3",
        "0x1p+-3",  // a second sign ends the number before its exponent
        "0xa1P-+0",
        "0x1p--3",
        "1e+-3",
        "0x.8",
        "0x.",
        "0x.p1",
        "0xg",
        "-0x10",
        "0x1P-2",
        "0x1p+",
        "0x-1",
        "0x+1",
        "0xinf",
        "0x1.8p3.5",
        " +0XaBc.dEp-2z",
        "0x0p-99999",
        // Infinities and NaNs
        "inf",
        "-INF",
        "Infinity",
        "infin",
        "INFINITYx",
        "nan",
        "-nan",
        "NaN(abc_1)",
        "nan(abc",
        "nan()",
        "nanx",
        "nan(a b)",
        "+inF",
        // Overflow at the top of the range
        "1e999",
        "-1e999",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "0x1.fffffffffffffp1023",
        "0x1.fffffffffffff8p1023",
        "0x1p1024",
        "1e99999999999999999999",
        "0.5e309",
        // Underflow: to zero, to a subnormal, across the smallest normal number
        "1e-400",
        "-1e-400",
        "1e-310",
        "1e-320",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "0x1p-1074",
        "0x1p-1075",
        "0x1.8p-1074",
        "0x1.8p-1075",
        "0x3p-1076",
        "0x1.fffffffffffffp-1023",
        "0x1.fffffffffffff8p-1023",
        "0x1p-1022",
        "2.2250738585072011e-308",
        "2.2250738585072012e-308",
        "2.2250738585072014e-308",
        "0e-99999",
        "0.000e99999",
        "1e-99999999999999999999",
        "1.17549435e-38",
        "1e-40",
        "1e-45",
        "7e-46",
        "7.1e-46",
        "1.4e-45",
        "0x1p-149",
        "0x1p-150",
        "0x1.000002p-150",
        "0x1.fffffep-127",
        "0x1.ffffffp-127",
        "0x1.fffffe8p-127",
        "3.4028235e38",
        "3.4028236e38",
        "1e39",
        // Long digit strings
        "1" + std::string(300, '0'),
        "0." + std::string(400, '0') + "1e400",
        "0." + std::string(320, '0') + "1",
        std::string(400, '0') + "1e-330",
    };
    // Exact subnormals written out in full are exact (no range error); a digit more is not.
    const double dblDenorm = std::numeric_limits<double>::denorm_min();
    const float fltDenorm = std::numeric_limits<float>::denorm_min();
    for (long double value : {static_cast<long double>(dblDenorm), 3.0L * dblDenorm,
                              static_cast<long double>(fltDenorm), 5.0L * fltDenorm}) {
        cases.push_back(Exact(value));
        cases.push_back(OneDigitMore(Exact(value)));
    }
    // Half a unit below the smallest normal numbers: at it the result is not tiny, just below it it is.
    for (long double value : {static_cast<long double>(DBL_MIN) - std::ldexp(1.0L, -1076),
                              static_cast<long double>(FLT_MIN) - std::ldexp(1.0L, -151)}) {
        const std::string strExact = Exact(value);
        cases.push_back(strExact);
        cases.push_back(strExact.substr(0, 30) + strExact.substr(strExact.find('e')));
        cases.push_back(OneDigitMore(strExact));
    }
    return cases;
}

std::vector<std::string> IntegerCases() {
    return {" 42",
            "+7",
            "-0",
            "--1",
            "+-1",
            "- 1",
            "",
            "-",
            "+",
            "0x10",
            "1e5",
            " \n-12abc",
            "007",
            "12.9",
            "abc",
            "\t+2147483647",
            "2147483648",
            "-2147483648",
            "-2147483649",
            "9223372036854775807",
            "9223372036854775808",
            "-9223372036854775808",
            "-9223372036854775809",
            "18446744073709551615",
            "18446744073709551616",
            "-18446744073709551615",
            "-1",
            "99999999999999999999999999",
            "-99999999999999999999999999"};
}

int CStrtoi(const char* text, char** end) {
    const long value = std::strtol(text, end, 10);
    if (value < INT_MIN || value > INT_MAX) {
        errno = ERANGE;
    }
    return static_cast<int>(value);
}

// Every case read by the C library in the "C" locale and by ours under the locale in force when it runs.
struct Expectation {
    std::string strText;
    const char* chrFunction;
    Reading expected;
};

std::vector<Expectation> CLibraryExpectations() {
    std::vector<Expectation> vct;
    for (const std::string& text : FloatingCases()) {
        vct.push_back(
            {text, "stod", CReading(text, [](const char* s, char** e) { return std::strtod(s, e); })});
        vct.push_back({text, "stof", CReading(text, [](const char* s, char** e) {
                           return static_cast<double>(std::strtof(s, e));
                       })});
    }
    for (const std::string& text : IntegerCases()) {
        vct.push_back({text, "stol", CReading(text, [](const char* s, char** e) {
                           return static_cast<double>(std::strtol(s, e, 10));
                       })});
        vct.push_back({text, "stoul", CReading(text, [](const char* s, char** e) {
                           return static_cast<double>(std::strtoul(s, e, 10));
                       })});
        vct.push_back({text, "stoi", CReading(text, [](const char* s, char** e) {
                           return static_cast<double>(CStrtoi(s, e));
                       })});
    }
    return vct;
}

Reading OurReadingOf(const Expectation& e) {
    const std::string f = e.chrFunction;
    if (f == "stod") {
        return OurReading(e.strText, [](const std::string& s, std::size_t* n) { return StrToDouble(s, n); });
    }
    if (f == "stof") {
        return OurReading(e.strText, [](const std::string& s, std::size_t* n) { return StrToFloat(s, n); });
    }
    if (f == "stol") {
        return OurReading(e.strText, [](const std::string& s, std::size_t* n) { return StrToLong(s, n); });
    }
    if (f == "stoul") {
        return OurReading(e.strText, [](const std::string& s, std::size_t* n) { return StrToULong(s, n); });
    }
    return OurReading(e.strText, [](const std::string& s, std::size_t* n) { return StrToInt(s, n); });
}

// The no-throw reading keeps strtod's contract: the end pointer, and errno set to ERANGE on a range error.
Reading OurStrtodReading(const std::string& text) {
    return CReading(text, [](const char* s, char** e) { return CLocaleStrtod(s, e); });
}

// The throwing conversions read what the C library reads, except that an infinity or a NaN is no number.
Reading WithoutNonFinite(const Reading& reading) {
    if (reading.outcome == Outcome::Value && !std::isfinite(reading.dblValue)) {
        return Reading{Outcome::NoNumber, 0.0, 0};
    }
    return reading;
}

void ExpectSameAsCLibrary(const std::vector<Expectation>& expectations) {
    for (const Expectation& e : expectations) {
        const Reading ours = OurReadingOf(e);
        const Reading expected = WithoutNonFinite(e.expected);
        EXPECT_TRUE(SameReading(ours, expected)) << e.chrFunction << "(\"" << e.strText << "\"): ours "
                                                 << Describe(ours) << ", C library " << Describe(expected);
        if (std::string(e.chrFunction) == "stod") {
            const Reading strtodOurs = OurStrtodReading(e.strText);
            EXPECT_TRUE(SameReading(strtodOurs, e.expected))
                << "CLocaleStrtod(\"" << e.strText << "\"): ours " << Describe(strtodOurs) << ", C library "
                << Describe(e.expected);
        }
    }
}

// The C library reads these as infinities and NaNs; in a file they are no number, so the readers fail on
// them as on any malformed number. Out of range stays out of range, and the no-throw reading is unchanged.
TEST(NumParseTest, InfinitiesAndNaNsAreNoNumber) {
    for (const char* chrText : {"nan", "-nan", "NaN(1)", "inf", "-INF", "+Infinity", " infm", "nanx"}) {
        EXPECT_THROW(StrToDouble(chrText), std::invalid_argument) << chrText;
        EXPECT_THROW(StrToFloat(chrText), std::invalid_argument) << chrText;
    }
    EXPECT_THROW(StrToDouble("1e400"), std::out_of_range);
    EXPECT_THROW(StrToFloat("1e39"), std::out_of_range);
    EXPECT_EQ(StrToDouble("-0"), 0.0);
    EXPECT_TRUE(std::isinf(CLocaleStrtod("inf", nullptr)));
}

TEST(NumParseTest, ReadsEveryEdgeCaseLikeTheCLibrary) {
    ExpectSameAsCLibrary(CLibraryExpectations());
}

// A tiny result that lost bits is a range error, also in hexadecimal form. glibc's strtod and strtof miss
// it for hexadecimal subnormals whose lost bits are few (they fall through its shift into the subnormal
// range); its decimal readings and every other platform's rule say out of range, and so do these.
TEST(NumParseTest, HexadecimalSubnormalsThatLoseBitsAreOutOfRange) {
    EXPECT_THROW(StrToDouble("0x1.ffffffffffffe8p-1023"), std::out_of_range);
    EXPECT_THROW(StrToDouble("0x1.e047e320bcdd68p-1023"), std::out_of_range);
    EXPECT_THROW(StrToFloat("0x1.724db1p-129"), std::out_of_range);
    EXPECT_EQ(StrToDouble("0x1.ffffffffffffep-1023"), 0x1.ffffffffffffep-1023);
    EXPECT_EQ(StrToFloat("0x1.724db0p-129"), 0x1.724db0p-129f);
}

TEST(NumParseTest, TheNoThrowReadingReturnsTheCLibraryValuesOnRangeErrors) {
    // The value is what callers test for overflow; a total underflow must not look like one.
    for (const char* chrText : {"1e999", "-1e999", "1e-400", "-1e-400", "0x1p1024", "1e-310", "0x1p-1080"}) {
        errno = 0;
        char* chrEnd = nullptr;
        const double dblExpected = std::strtod(chrText, &chrEnd);
        errno = 0;
        char* chrOurEnd = nullptr;
        const double dblOurs = CLocaleStrtod(chrText, &chrOurEnd);
        EXPECT_EQ(errno, ERANGE) << chrText;
        EXPECT_EQ(std::memcmp(&dblOurs, &dblExpected, sizeof(double)), 0) << chrText << ": " << dblOurs;
        EXPECT_EQ(chrOurEnd - chrText, chrEnd - chrText) << chrText;
    }
    errno = 0;
    EXPECT_EQ(CLocaleStrtod("2.5", nullptr), 2.5);
    EXPECT_EQ(errno, 0);
}

// The shortest text that reads back, as std::to_chars writes it: scientific only where it is shorter, an
// integer in fixed notation with its exact digits, and at a power of two (where the values that read back
// reach further above than below) digits that are not the correctly rounded ones.
TEST(NumParseTest, ShortestTextIsTheStandardLibrarys) {
    const struct {
        double dblValue;
        const char* szExpected;
    } doubles[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-47.4651234567, "-47.4651234567"},
        {-0.0, "-0"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {1e20, "1e+20"},
        {123456789012345680000.0, "123456789012345683968"},
        {0x1p-1074, "5e-324"},
        {0x1p-1022, "2.2250738585072014e-308"},
        {0x1p1023, "8.98846567431158e+307"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(FormatShortest(c.dblValue), c.szExpected) << c.szExpected;
    }
    const struct {
        float fltValue;
        const char* szExpected;
    } floats[] = {
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {250.0f, "250"},
        {16777216.0f, "16777216"},
        {1234567954432.0f, "1.234568e+12"},
        {0x1p-126f, "1.1754944e-38"},
        {0x1p90f, "1.2379401e+27"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(FormatShortest(c.fltValue), c.szExpected) << c.szExpected;
    }
    EXPECT_EQ(FormatShortest(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FormatShortest(-std::numeric_limits<float>::infinity()), "-inf");
}

// Files use '.' whatever the process locale; a simulator running under a decimal-comma locale must read
// 12.5 as twelve and a half, not as twelve.
class CommaLocaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        strSaved = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
            std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
            GTEST_SKIP() << "no de_DE locale here (scripts/install-deps.sh generates it)";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, strSaved.c_str()); }
    std::string strSaved;
};

TEST_F(CommaLocaleTest, NumbersInFilesIgnoreTheProcessLocale) {
    // The locale really is a decimal-comma one: the C library would stop at the '.'.
    ASSERT_EQ(std::strtod("12.5", nullptr), 12.0);

    std::size_t ulConsumed = 0;
    EXPECT_EQ(StrToDouble("12.5", &ulConsumed), 12.5);
    EXPECT_EQ(ulConsumed, 4u);
    EXPECT_EQ(StrToDouble("12,5"), 12.0);
    EXPECT_EQ(StrToFloat("0.25"), 0.25f);
    EXPECT_EQ(CLocaleStrtod("3.75", nullptr), 3.75);
    EXPECT_EQ(GetOperandValue("12.5"), 12.5);
    EXPECT_EQ(GetOperandValue(".5"), 0.5);
}

TEST(CommaLocaleReferenceTest, ReadsEveryEdgeCaseLikeTheCLibraryInTheCLocale) {
    // The references are taken in the "C" locale, then every case is read again under a decimal comma.
    const std::vector<Expectation> expectations = CLibraryExpectations();
    const std::string strSaved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "no de_DE locale here (scripts/install-deps.sh generates it)";
    }
    ExpectSameAsCLibrary(expectations);
    std::setlocale(LC_ALL, strSaved.c_str());
}

TEST_F(CommaLocaleTest, FixedNotationKeepsItsDecimalPoint) {
    // The C library's own formatting would write a comma here.
    char arrBuffer[32];
    std::snprintf(arrBuffer, sizeof arrBuffer, "%.6f", 250.0);
    ASSERT_STREQ(arrBuffer, "250,000000");

    struct Case {
        double dblValue;
        int intDecimals;
        const char* szExpected;
    };
    const Case cases[] = {
        {250.0, 6, "250.000000"},
        {45.5, 6, "45.500000"},
        {2.0 / 3.0, 6, "0.666667"},
        {-2.25, 1, "-2.2"},          // halves round to even, as "%.*f" does
        {0.0078125, 6, "0.007812"},  // exactly half a millionth above 0.007812
        {1.132, 6, "1.132000"},
        {47.4651234567, 10, "47.4651234567"},
        {0.5, 0, "0"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.dblValue, c.intDecimals), c.szExpected) << c.szExpected;
    }
}

}  // namespace
