#include "common/NumParse.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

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

}  // namespace
