// Replays, for every file reader, the inputs that once broke it (tests/data/fuzz-regressions/<target>/)
// and the fuzzers' seed files (fuzz/seeds/<target>/), so that the regular suite, and its sanitizer build,
// guards them without a fuzzing run. A reader may refuse an input only with its documented errors, and
// must leave nothing behind in the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ReaderFuzzTargets.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

struct ReplayFile {
    std::string strTarget;
    fs::path path;
};

std::vector<ReplayFile> FilesUnder(const fs::path& base) {
    std::vector<ReplayFile> files;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        return files;
    }
    for (const fs::directory_entry& target : fs::directory_iterator(base)) {
        if (!target.is_directory()) {
            continue;
        }
        for (const fs::directory_entry& file : fs::directory_iterator(target.path())) {
            if (file.is_regular_file() && file.path().filename().string()[0] != '.') {
                files.push_back({target.path().filename().string(), file.path()});
            }
        }
    }
    std::sort(files.begin(), files.end(),
              [](const ReplayFile& a, const ReplayFile& b) { return a.path < b.path; });
    return files;
}

fs::path RegressionsDir() {
    return TestDataPath("fuzz-regressions");
}

fs::path SeedsDir() {
    return TestDataPath("../../fuzz/seeds");
}

void Replay(const std::vector<ReplayFile>& files) {
    for (const ReplayFile& file : files) {
        SCOPED_TRACE(file.path.string());
        ASSERT_TRUE(readerfuzz::HasTarget(file.strTarget)) << "a folder for an unknown target";
        EXPECT_NO_THROW(readerfuzz::RunReaderTarget(file.strTarget, ReadFile(file.path)));
    }
}

TEST(ReaderFuzzRegressionTest, SavedFindingsNoLongerBreakTheirReader) {
    std::vector<ReplayFile> files = FilesUnder(RegressionsDir());
    ASSERT_FALSE(files.empty()) << "no saved findings under " << RegressionsDir();
    Replay(files);
}

TEST(ReaderFuzzRegressionTest, EverySeedReadsCleanly) {
    std::vector<ReplayFile> files = FilesUnder(SeedsDir());
    ASSERT_FALSE(files.empty()) << "no seeds under " << SeedsDir();
    Replay(files);
}

// Every target has seeds, so a fuzzing run never starts from nothing.
TEST(ReaderFuzzRegressionTest, EveryTargetHasSeeds) {
    for (const std::string& strTarget : readerfuzz::TargetNames()) {
        std::error_code ec;
        EXPECT_FALSE(fs::is_empty(SeedsDir() / strTarget, ec)) << strTarget;
        EXPECT_FALSE(ec) << strTarget << ": " << ec.message();
    }
}

}  // namespace
