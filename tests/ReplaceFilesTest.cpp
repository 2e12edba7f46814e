// How the tools put Init.tvo and Objects.tvo in place: together or not at all, with every file they
// replace kept, and nothing left behind when a step fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ReplaceFiles.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

std::vector<std::string> Names(const fs::path& pathFolder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pathFolder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string Shown(const fs::path& path) {
    return path.filename().string();
}

struct Package {
    TempDir dir;
    std::vector<OutputFile> Outputs(const std::string& strRun) const {
        return {{dir.Path() / "Objects.tvo", "objects of " + strRun + "\n"},
                {dir.Path() / "Init.tvo", "init of " + strRun + "\n"}};
    }
};

// An author's hand-written files survive any number of runs: each run that changes a file keeps the one
// it replaces under the next free number, and a run that changes nothing keeps nothing.
TEST(ReplaceFiles, EveryReplacedFileIsKeptUnderTheNextFreeNumber) {
    Package package;
    package.dir.Write("Init.tvo", "hand-written init\n");
    package.dir.Write("Objects.tvo", "hand-written objects\n");

    ReplaceOutcome first = ReplaceFilesTogether(package.Outputs("run 1"), Shown);
    ASSERT_TRUE(first.bReplaced) << first.strError;
    ASSERT_EQ(first.vctKept.size(), 2u);
    EXPECT_EQ(first.vctKept[0].strSuffix, ".bak");
    ReplaceOutcome same = ReplaceFilesTogether(package.Outputs("run 1"), Shown);
    EXPECT_TRUE(same.bReplaced);
    EXPECT_TRUE(same.vctKept.empty());
    ReplaceOutcome second = ReplaceFilesTogether(package.Outputs("run 2"), Shown);
    ASSERT_TRUE(second.bReplaced) << second.strError;
    ASSERT_EQ(second.vctKept.size(), 2u);
    EXPECT_EQ(second.vctKept[1].ulFile, 1u);
    EXPECT_EQ(second.vctKept[1].strSuffix, ".bak2");

    const fs::path folder = package.dir.Path();
    EXPECT_EQ(ReadFile(folder / "Init.tvo.bak"), "hand-written init\n");
    EXPECT_EQ(ReadFile(folder / "Objects.tvo.bak"), "hand-written objects\n");
    EXPECT_EQ(ReadFile(folder / "Init.tvo.bak2"), "init of run 1\n");
    EXPECT_EQ(ReadFile(folder / "Init.tvo"), "init of run 2\n");
    EXPECT_THAT(Names(folder),
                UnorderedElementsAreArray({"Init.tvo", "Objects.tvo", "Init.tvo.bak", "Objects.tvo.bak",
                                           "Init.tvo.bak2", "Objects.tvo.bak2"}));
}

// A name that is taken, even by a folder, is passed over: one number for both files of a run, above the
// newest backup of either.
TEST(ReplaceFiles, TakenBackupNamesArePassedOver) {
    Package package;
    package.dir.Write("Init.tvo", "hand-written init\n");
    package.dir.Write("Objects.tvo", "hand-written objects\n");
    fs::create_directory(package.dir.Path() / "Init.tvo.bak");
    package.dir.Write("Objects.tvo.bak2", "older\n");
    package.dir.Write("Objects.tvo.bak-notes", "not a backup\n");
    package.dir.Write("Init.tvo.new", "someone's\n");

    ReplaceOutcome outcome = ReplaceFilesTogether(package.Outputs("run 1"), Shown);
    ASSERT_TRUE(outcome.bReplaced) << outcome.strError;
    const fs::path folder = package.dir.Path();
    EXPECT_EQ(ReadFile(folder / "Init.tvo.bak3"), "hand-written init\n");
    EXPECT_EQ(ReadFile(folder / "Objects.tvo.bak3"), "hand-written objects\n");
    EXPECT_EQ(ReadFile(folder / "Objects.tvo.bak2"), "older\n");
    EXPECT_EQ(ReadFile(folder / "Init.tvo.new"), "someone's\n");
    EXPECT_TRUE(fs::is_directory(folder / "Init.tvo.bak"));
    EXPECT_EQ(ReadFile(folder / "Init.tvo"), "init of run 1\n");
}

// A rename that fails at any step (a locked file on Windows, a full or read-only disk) leaves both files as
// they were and no temporary or backup file beside them.
TEST(ReplaceFiles, AFailedStepUndoesTheOthers) {
    for (int intFailing = 1; intFailing <= 4; ++intFailing) {
        SCOPED_TRACE(intFailing);
        Package package;
        package.dir.Write("Init.tvo", "hand-written init\n");
        package.dir.Write("Objects.tvo", "hand-written objects\n");
        int intCalls = 0;
        auto failingRename = [&](const fs::path& from, const fs::path& to) {
            if (++intCalls == intFailing) {
                return std::make_error_code(std::errc::permission_denied);
            }
            return RenameFile(from, to);
        };
        ReplaceOutcome outcome = ReplaceFilesTogether(package.Outputs("run 1"), Shown, failingRename);
        EXPECT_FALSE(outcome.bReplaced);
        EXPECT_THAT(outcome.strError, HasSubstr(intFailing % 2 == 1 ? "cannot keep" : "cannot move"));
        EXPECT_THAT(outcome.strError, HasSubstr(intFailing <= 2 ? "Objects.tvo" : "Init.tvo"));
        EXPECT_EQ(ReadFile(package.dir.Path() / "Init.tvo"), "hand-written init\n");
        EXPECT_EQ(ReadFile(package.dir.Path() / "Objects.tvo"), "hand-written objects\n");
        EXPECT_THAT(Names(package.dir.Path()), UnorderedElementsAreArray({"Init.tvo", "Objects.tvo"}));
    }
}

TEST(ReplaceFiles, AFolderWhereAFileBelongsIsRefusedBeforeAnythingIsWritten) {
    Package package;
    package.dir.Write("Objects.tvo", "hand-written objects\n");
    fs::create_directories(package.dir.Path() / "Init.tvo" / "inner");
    ReplaceOutcome outcome = ReplaceFilesTogether(package.Outputs("run 1"), Shown);
    EXPECT_FALSE(outcome.bReplaced);
    EXPECT_THAT(outcome.strError, HasSubstr("Init.tvo is a folder"));
    EXPECT_EQ(ReadFile(package.dir.Path() / "Objects.tvo"), "hand-written objects\n");
    EXPECT_THAT(Names(package.dir.Path()), UnorderedElementsAreArray({"Init.tvo", "Objects.tvo"}));
    EXPECT_TRUE(fs::is_directory(package.dir.Path() / "Init.tvo" / "inner"));
}

}  // namespace
