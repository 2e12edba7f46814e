#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/Utf8Path.h"
#include "support/TestData.h"

namespace {

using Fields = std::vector<std::string>;

struct TokenizeCase {
    std::string strLine;
    std::vector<char> vctDelimiters;
    Fields vctExpected;
};

TEST(TextUtilsTest, TokenizeSplitsAndDropsEmptyFields) {
    const TokenizeCase cases[] = {
        {"A,,B", {','}, {"A", "B"}},
        {",A,", {','}, {"A"}},
        {"", {','}, {}},
        {",,,", {','}, {}},
        {"   ", {','}, {"   "}},
        {" 45.5 ,X", {','}, {" 45.5 ", "X"}},       // nothing trimmed
        {"KEY,1\r", {','}, {"KEY", "1\r"}},         // a CR line end stays in the last field
        {"\"a,b\",c", {','}, {"\"a", "b\"", "c"}},  // no quoting
        {"x \t 12.5", {' ', '\t'}, {"x", "12.5"}},
        {"x \t 12.5", {'\t', ' '}, {"x", "12.5"}},  // the order of the set does not matter
        {"a;b,c", {','}, {"a;b", "c"}},
        {"abc", {}, {"abc"}},
    };
    for (const TokenizeCase& c : cases) {
        EXPECT_EQ(TokenizeString(c.strLine, c.vctDelimiters), c.vctExpected) << "line '" << c.strLine << "'";
    }
}

TEST(TextUtilsTest, TrimRemovesOnlyTheFourWhitespaceCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t a b\r\n", "a b"},
        {"   ", "   "},  // all whitespace comes back as it was
        {"", ""},
        {"\fa", "\fa"},  // form feed is not whitespace here
        {"a\v", "a\v"},
        {"x", "x"},
        {"\n\nx y\t", "x y"},
        {" \xC3\xA9 ", "\xC3\xA9"},  // bytes above 127 are kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimWhitespace(c.first), c.second) << "text '" << c.first << "'";
    }
}

TEST(TextUtilsTest, CombineJoinsWithTheSeparatorBetweenFields) {
    EXPECT_EQ(CombineTokensIntoString({}, ','), "");
    EXPECT_EQ(CombineTokensIntoString({"a"}, ','), "a");
    EXPECT_EQ(CombineTokensIntoString({"a", "b", "c"}, ','), "a,b,c");
    EXPECT_EQ(CombineTokensIntoString({"a", "", "b"}, ','), "a,,b");
    EXPECT_EQ(CombineTokensIntoString({"", ""}, ';'), ";");
}

// A path shown on Windows has '\' throughout, however it was put together; elsewhere it stays as it is.
TEST(TextUtilsTest, ShownPathUsesOneSeparator) {
    const std::string mixed = "C:/X-Plane 12/Custom Scenery\\My Field/Objects.tvo";
    EXPECT_EQ(ShownPathWith(mixed, '\\'), "C:\\X-Plane 12\\Custom Scenery\\My Field\\Objects.tvo");
    EXPECT_EQ(ShownPathWith(mixed, '/'), mixed);
    EXPECT_EQ(ShownPathWith("", '\\'), "");
#if defined(_WIN32)
    EXPECT_EQ(ShownPath(mixed), ShownPathWith(mixed, '\\'));
#else
    EXPECT_EQ(ShownPath(mixed), mixed);  // a '\\' in a Linux file name is a character of the name
#endif
}

TEST(TextUtilsTest, ResolvePathNormalisesMissingPathsLexically) {
    EXPECT_EQ(ResolvePath("x\\y/../z").generic_string(), "x/z");
    EXPECT_EQ(ResolvePath("a/./b//c").generic_string(), "a/b/c");
    EXPECT_EQ(ResolvePath("a\\b\\..\\..\\c\\d.obj").generic_string(), "c/d.obj");
    EXPECT_EQ(ResolvePath("").generic_string(), "");
}

TEST(TextUtilsTest, ResolvePathMakesExistingPathsCanonical) {
    TempDir dir;
    const std::filesystem::path fileObj = dir.Write("real/objects/car.obj", "A\n800\nOBJ\n");
    const std::filesystem::path real = std::filesystem::canonical(dir.Path() / "real");
    std::filesystem::create_directory_symlink(real, dir.Path() / "link");

    // A folder reached through a symbolic link gives the link's absolute target.
    EXPECT_EQ(ResolvePath(dir.Path() / "link"), real);
    // Backslashes and '..' on the way to an existing file through the link.
    const std::string strTyped = (dir.Path() / "link").string() + "\\objects\\..\\objects\\car.obj";
    EXPECT_EQ(ResolvePath(strTyped), std::filesystem::canonical(fileObj));
}

TEST(TextUtilsTest, CutAtLineEndKeepsTheLineUpToItsFirstEnding) {
    const std::pair<std::string, std::string> cases[] = {
        {"A,1,2", "A,1,2"}, {"A,1,2\r\n", "A,1,2"}, {"A,1\r,2\n", "A,1"},
        {"A,1\n\r", "A,1"}, {"\r\nA", ""},          {"", ""},
    };
    for (const auto& [strLine, strExpected] : cases) {
        EXPECT_EQ(CutAtLineEnd(strLine), strExpected) << strLine;
    }
}

TEST(TextUtilsTest, PathMissingOnlyWhereNothingIs) {
    TempDir dir;
    const std::filesystem::path fileObj = dir.Write("objects/car.obj", "A\n800\nOBJ\n");
    std::filesystem::create_symlink(dir.Path() / "gone.obj", dir.Path() / "dangling.obj");
    EXPECT_FALSE(PathMissing(fileObj));
    EXPECT_FALSE(PathMissing(dir.Path() / "objects"));
    EXPECT_TRUE(PathMissing(dir.Path() / "objects/bus.obj"));
    EXPECT_TRUE(PathMissing(dir.Path() / "dangling.obj"));  // a link to nothing is nothing to load
    EXPECT_TRUE(PathMissing(fileObj / "below-a-file.obj"));
}

using Table = std::vector<DumbPair<std::string, int>>;

TEST(TextUtilsTest, BinarySearchFindsEveryKeyAndNothingElse) {
    EXPECT_EQ(BinarySearch(Table{}, std::string("a")), kNotFound);
    EXPECT_EQ(kNotFound, static_cast<std::uint64_t>(-1));

    const Table one{{"m", 1}};
    EXPECT_EQ(BinarySearch(one, std::string("m")), 0u);
    EXPECT_EQ(BinarySearch(one, std::string("a")), kNotFound);
    EXPECT_EQ(BinarySearch(one, std::string("z")), kNotFound);

    // Every size up to a few dozen, every present key found at its index, every gap missed.
    for (int intSize = 1; intSize <= 40; ++intSize) {
        Table table;
        for (int i = 0; i < intSize; ++i) {
            table.push_back(
                {std::string(1, static_cast<char>('b' + 2 * (i % 12))) + std::to_string(i / 12), i});
        }
        std::sort(table.begin(), table.end());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(BinarySearch(table, table[i].key), i) << "size " << intSize << " key " << table[i].key;
            EXPECT_EQ(BinarySearch(table, table[i].key + "!"), kNotFound);  // between two keys
        }
        EXPECT_EQ(BinarySearch(table, std::string("a")), kNotFound);   // smaller than all
        EXPECT_EQ(BinarySearch(table, std::string("zz")), kNotFound);  // larger than all
    }
}

TEST(TextUtilsTest, KeysOrderByUnsignedBytesAndLength) {
    Table table{{"\xC3\xA9t\xC3\xA9", 3}, {"abc", 2}, {"ab", 1}, {"Z", 0}};
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table.front().key, "Z");
    EXPECT_EQ(table[1].key, "ab");                     // the shorter of two with a common prefix comes first
    EXPECT_EQ(table.back().key, "\xC3\xA9t\xC3\xA9");  // bytes above 127 sort last
    EXPECT_EQ(BinarySearch(table, std::string("\xC3\xA9t\xC3\xA9")), 3u);
}

}  // namespace
