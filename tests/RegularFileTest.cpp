// Files that users name are read only when they are ordinary files of a sane size: a FIFO, a device or a
// folder is refused at once with the reason, never read until something writes to it or without end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/Logging.h"
#include "common/RegularFile.h"
#include "simhost/preview/AptDat.h"
#include "simhost/preview/ObjFootprint.h"
#include "support/TestData.h"
#include "tools/converter/ConverterConsole.h"
#include "tools/generator/GeneratorConsole.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

#if !defined(_WIN32)
// Every kind of file that is not one, under the name the tool reads: a FIFO nobody writes to, the endless
// /dev/zero and a folder.
struct OddFile {
    const char* strKind;
    const char* strReason;
};
const OddFile kOddFiles[] = {
    {"fifo", "is not a regular file (a pipe or a device)"},
    {"zero", "is not a regular file (a pipe or a device)"},
    {"folder", "is a folder"},
};

void MakeOdd(const fs::path& path, const std::string& strKind) {
    if (strKind == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (strKind == "zero") {
        fs::create_symlink("/dev/zero", path);
    } else {
        fs::create_directory(path);
    }
}

TEST(RegularFile, PipesDevicesAndFoldersAreRefusedWithoutReading) {
    for (const OddFile& odd : kOddFiles) {
        SCOPED_TRACE(odd.strKind);
        TempDir dir;
        MakeOdd(dir.Path() / "file", odd.strKind);
        const RegularFile file = ReadRegularFile(dir.Path() / "file", kMebibyte);
        EXPECT_FALSE(file.bOk);
        EXPECT_EQ(file.strError, odd.strReason);
        EXPECT_TRUE(file.strText.empty());
    }
}

TEST(RegularFile, EachToolRefusesThemWithTheReason) {
    for (const OddFile& odd : kOddFiles) {
        SCOPED_TRACE(odd.strKind);
        TempDir dir;
        MakeOdd(dir.Path() / "GroundTraffic.txt", odd.strKind);
        std::ostringstream report;
        EXPECT_EQ(tvoconv::ConvertFile((dir.Path() / "GroundTraffic.txt").string(), 5, report), 1);
        EXPECT_THAT(report.str(), HasSubstr("GroundTraffic.txt: it " + std::string(odd.strReason) +
                                            ". Nothing was written."));

        MakeOdd(dir.Path() / "doc.osm", odd.strKind);
        LogHandler log;
        std::string logged;
        log.AddLogFunction([&logged](std::string, std::string message) { logged += message; }, kAllLevels);
        EXPECT_FALSE(tvogen::ConvertFolder(dir.Path(), log));
        EXPECT_THAT(logged, HasSubstr("doc.osm: it " + std::string(odd.strReason)));

        MakeOdd(dir.Path() / "apt.dat", odd.strKind);
        EXPECT_EQ(AptDatReader::ReadFile((dir.Path() / "apt.dat").string()).strError, odd.strReason);
        MakeOdd(dir.Path() / "car.obj", odd.strKind);
        EXPECT_EQ(ObjFootprintReader::ReadFile((dir.Path() / "car.obj").string()).strReason, odd.strReason);
    }
}
#endif

TEST(RegularFile, ReadsWholeFilesUpToTheLimit) {
    TempDir dir;
    const std::string text(kMebibyte, 'x');
    dir.Write("limit", text);
    dir.Write("over", text + "x");
    const RegularFile limit = ReadRegularFile(dir.Path() / "limit", kMebibyte);
    EXPECT_TRUE(limit.bOk);
    EXPECT_EQ(limit.strText, text);
    const RegularFile over = ReadRegularFile(dir.Path() / "over", kMebibyte);
    EXPECT_FALSE(over.bOk);
    EXPECT_EQ(over.strError, "is larger than 1 MB, more than such a file can be");
    EXPECT_THAT(ReadRegularFile(dir.Path() / "missing", kMebibyte).strError, HasSubstr("cannot be opened: "));
}

}  // namespace
