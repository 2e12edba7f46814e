// Scenery discovery: which folders of "Custom Scenery" become packages, in which order, and how every
// failure stays contained to its own package or folder.
#include "core/SceneryDiscovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/PluginPrefs.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Builds small "Custom Scenery" trees in a temporary folder, runs LoadSceneries over them and
// checks two results: the packages left in the global vctSpEnabledSceneries and the messages
// logged at each level. LoadSceneries takes its paths from the PREF_ globals, so SetUp points them
// at the temporary folder before a test writes files and starts the scan. The list, the dataref
// registry and the simulator outlive a single test, so Clean empties them before and after. This
// constant holds the four bounds that follow the first line of an Init.tvo: north and south
// latitude, then east and west longitude.
const std::string kBounds = "47.52\n47.41\n8.62\n8.49\n";

// A new object, and so a new temporary root, is made for each test. Helpers take paths relative to
// "Custom Scenery", while root.Write reaches places outside it.
class SceneryDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        // RootPath() must end in a separator, since "Custom Scenery" is appended to it directly.
        // PREF_strCSPath itself ends without one, and Cs() adds it.
        PREF_strXPPath = simhost::RootPath();
        PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
        PREF_chrDirSep = '/';
        fs::create_directories(PREF_strCSPath);
        captured_log::Start();
    }
    void TearDown() override {
        Clean();
        // Counted after Clean, when the packages and datarefs have been released, so a handle that
        // is still live was left behind by the load.
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    }
    // Packages go first, so that their destructors run while the registry and the simulator still
    // exist. The PREF_ paths and the files on disk stay as they are, which lets a test call this
    // between cases.
    static void Clean() {
        vctSpEnabledSceneries.clear();
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    // Merges the fixture's contents into the root, so the fixture brings its own "Custom Scenery"
    // folder. Without an overwrite option, fs::copy throws if a file is already there; call this
    // before writing files of the same name.
    void CopyFixture(const std::string& name) {
        fs::copy(TestDataPath("sceneries/" + name), root.Path(), fs::copy_options::recursive);
    }
    void Write(const std::string& relative, const std::string& text) {
        root.Write("Custom Scenery/" + relative, text);
    }
    std::string Cs(const std::string& relative) { return PREF_strCSPath + "/" + relative; }

    // Gives "path|active dataref" in load order. An ordinary package's path ends in a slash, while
    // a sub-package shows its parent's folder without one: "Both/" against "Hills". A package with
    // no active dataref ends in a bare "|".
    static std::vector<std::string> LoadedFolders() {
        std::vector<std::string> folders;
        for (const SceneryPackage& package : vctSpEnabledSceneries) {
            folders.push_back(package.strPath + "|" + package.strActiveDref);
        }
        return folders;
    }
    static std::vector<std::string> Messages(LogLevel level) { return captured_log::Messages(level); }

    TempDir root;
};

TEST_F(SceneryDiscoveryTest, LoadsOrdinaryAndSubPackagesAndSkipsWhatFails) {
    CopyFixture("basic");
    LoadSceneries();

    // Top-level folders come in the listing's order; sub-packages in the order of their lines.
    std::vector<std::string> folders = LoadedFolders();
    // One from Airfield and two from Hills. Fatal, because the iterator checks below depend on the
    // list being complete.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_THAT(folders, Contains(Cs("Airfield/") + "|tvo/test/airfield_active"));
    // The order of directory entries is unspecified, so the first Hills entry is searched for
    // instead of expected at a fixed index. Its sibling must come right after it, because the
    // sub-packages of one list load together.
    auto north = std::find(folders.begin(), folders.end(), Cs("Hills") + "|tvo/test/hills_north_active");
    ASSERT_NE(north, folders.end());  // CR LF lines in the sub-package's Init.tvo and Packages.tvo
    // Checked after north itself, since north + 1 is undefined when north is already the end.
    ASSERT_NE(north + 1, folders.end());
    EXPECT_EQ(*(north + 1), Cs("Hills") + "|tvo/test/hills_part_active");  // the line 'Sub\Part'

    const std::vector<std::string> info = Messages(LogLevel::kInfo);
    EXPECT_THAT(info, Contains("Loading TVO files for package " + Cs("Airfield")));
    EXPECT_THAT(info, Contains("Loading Multi Package TVO files for package " + Cs("Hills")));
    EXPECT_THAT(info, Contains("Loading TVO files for sub package " + Cs("Hills/North/")));
    EXPECT_THAT(info, Contains("Loading TVO files for sub package " + Cs("Hills/Sub/Part/")));
    EXPECT_THAT(Messages(LogLevel::kWarning),
                Contains("Unable to find init file for subpackage. Expected Init file at: \"" +
                         Cs("Hills/Missing/Init.tvo") + "\""));

    // The broken package: reported with its reason, retried in debug mode (its lines logged), and the retry's
    // error ends the entry, so its Packages.tvo is never read.
    EXPECT_THAT(Messages(LogLevel::kError),
                ElementsAre("Error loading TVO files for package " + Cs("Broken") +
                            ". Attempting to load in debug mode then skipping... Error: " + Cs("Broken/") +
                            "Init.tvo: line 2: the north bound 'N47' is not a number"));
    EXPECT_THAT(info, Contains(" North Bound: N47"));
    EXPECT_THAT(Messages(LogLevel::kWarning),
                Contains(AllOf(StartsWith("Error checking last package for TVO files. Skipping... Error: "),
                               HasSubstr("'N47' is not a number"))));
    EXPECT_THAT(captured_log::Text(LogLevel::kInfo), Not(HasSubstr("Extra")));

    // The package for a newer plugin is logged by the package and left out; the scan goes on.
    EXPECT_THAT(Messages(LogLevel::kWarning),
                Contains(StartsWith("Minimum version not met for package " + Cs("TooNew/Init.tvo"))));
    EXPECT_THAT(Messages(LogLevel::kVerbose),
                Contains("LoadSceneries: Checking folder " + Cs("Readme") + "\n"));
    EXPECT_THAT(Messages(LogLevel::kVerbose), Contains("Done with package " + Cs("Airfield") + "\n"));
    EXPECT_THAT(Messages(LogLevel::kVerbose), Contains("Done with package " + Cs("Hills") + "\n"));
}

TEST_F(SceneryDiscoveryTest, FolderWithoutPackagesGivesOnlyVerboseLines) {
    Write("Readme/readme.txt", "nothing here\n");
    Write("loose.txt", "nor here\n");
    LoadSceneries();
    EXPECT_TRUE(vctSpEnabledSceneries.empty());
    EXPECT_THAT(Messages(LogLevel::kInfo), IsEmpty());
    EXPECT_THAT(Messages(LogLevel::kWarning), IsEmpty());
    EXPECT_THAT(Messages(LogLevel::kError), IsEmpty());
    // Pins the exact number of verbose lines for one folder and one loose file, so a new verbose
    // message on this path changes the 2.
    EXPECT_EQ(Messages(LogLevel::kVerbose).size(), 2u);
}

// Unlike a failure inside a package, this one is not caught by LoadSceneries: without the folder
// there is nothing to scan, and the caller has to handle the exception.
TEST_F(SceneryDiscoveryTest, MissingCustomSceneryFolderIsAFileSystemError) {
    fs::remove_all(PREF_strCSPath);
    EXPECT_THROW(LoadSceneries(), fs::filesystem_error);
}

TEST_F(SceneryDiscoveryTest, InitFileWinsOverPackagesFile) {
    Write("Both/Init.tvo", "0\n" + kBounds);
    Write("Both/Packages.tvo", "Inner\n");
    // Inner is a valid package, so its absence from the result comes from Init.tvo taking
    // precedence and not from a failed load.
    Write("Both/Inner/Init.tvo", "0\n" + kBounds);
    LoadSceneries();
    // The trailing slash marks an ordinary package; loaded through Packages.tvo, the path would
    // read "Both".
    EXPECT_THAT(LoadedFolders(), ElementsAre(Cs("Both/") + "|"));
    EXPECT_THAT(captured_log::Text(LogLevel::kInfo), Not(HasSubstr("Multi Package")));
}

TEST_F(SceneryDiscoveryTest, ErrorsWithoutTextAreReportedAsUnknown) {
    // A leg longer than the engine accepts raises the plugin's own error, which carries no text; the
    // reader names the file and the lines, and the scan does not blame the folder's name.
    Write("Far/Init.tvo", "0\n" + kBounds);
    Write("Far/Objects.tvo", "HIGHWAY,car.obj,5,10\nWP,47.0,8.0,50\nWP,49.0,8.0,50\n");
    Write("Near/Init.tvo", "0\n" + kBounds);
    LoadSceneries();
    EXPECT_THAT(LoadedFolders(), ElementsAre(Cs("Near/") + "|"));
    EXPECT_THAT(
        Messages(LogLevel::kWarning),
        ElementsAre("Unknown error loading TVO files for package " + Cs("Far") +
                        ". Attempting to load in debug mode then skipping...",
                    "Error checking last package for TVO files. Skipping... Error: a route leg is over "
                    "100,000 meters (file and line in the error above)"));
    // Once as the package loads, once more in its debug retry.
    const std::string strPlace = Cs("Far/Objects.tvo") +
                                 ":1: the route of this line has a leg over 100,000 meters length: from the "
                                 "waypoint of line 2 to the waypoint of line 3, 222 km";
    EXPECT_THAT(Messages(LogLevel::kError),
                ElementsAre("Route over 100,000 meters length, something is wrong!", strPlace,
                            "Route over 100,000 meters length, something is wrong!", strPlace));
}

TEST_F(SceneryDiscoveryTest, MultiPackageErrorsAbandonTheRestOfItsList) {
    struct Case {
        const char* strLines;
        // In list order. A missing C means that the list was abandoned before reaching it.
        std::vector<std::string> vctKept;  // sub-folders loaded
        // Start of the expected error message, up to the package path. With nullptr the error
        // level is not checked for that case.
        const char* strError;              // the sub-package error, if any
    };
    const Case cases[] = {
        // A sub-package that fails, and fails again in debug mode, ends the list.
        {"A\nBad\nC\n", {"A"}, "Error loading TVO files for package "},
        // A line of two carriage returns is an error of the list itself.
        {"A\r\n\r\r\nC\r\n", {"A"}, nullptr},
        // A sub-package for a newer plugin is only left out.
        {"A\nNew\nC", {"A", "C"}, nullptr},
        // An empty line or a lone carriage return names no folder with an Init file.
        {"A\n\n\r\nC\n", {"A", "C"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strLines);
        Clean();
        // Starting the capture again drops the previous case's messages. Otherwise the "Skipping"
        // warning of the second case would still be found in the third, which expects none.
        captured_log::Start();
        // All four sub-folders are written for every case, but this list alone decides which are
        // tried: New is not touched unless a line names it.
        Write("Valley/Packages.tvo", c.strLines);
        Write("Valley/A/Init.tvo", "0\n" + kBounds);
        // The second line is a good north bound, so reading stops at the third, which is the line
        // number the error must give.
        Write("Valley/Bad/Init.tvo", "0\n47.52\nS47\n8.62\n8.49\n");
        Write("Valley/New/Init.tvo", "0\n" + kBounds + "MINVER,9\n");
        Write("Valley/C/Init.tvo", "0\n" + kBounds);
        LoadSceneries();

        std::vector<std::string> expected;
        for (const std::string& sub : c.vctKept) {
            EXPECT_THAT(Messages(LogLevel::kInfo),
                        Contains("Loading TVO files for sub package " + Cs("Valley/" + sub + "/")));
            // Sub-packages report the parent's folder, so two kept ones give the same string
            // twice. The log line checked above tells which sub-folder each came from.
            expected.push_back(Cs("Valley") + "|");
        }
        EXPECT_EQ(LoadedFolders(), expected);
        // Holds for the cases above: a complete list keeps A and C, an abandoned one keeps only A.
        // A case that keeps a different number needs another test here.
        const bool bAbandoned = c.vctKept.size() == 1;
        EXPECT_EQ(captured_log::Text(LogLevel::kWarning)
                          .find("Error loading Multi Package TVO files for package " + Cs("Valley") +
                                ". Skipping...") != std::string::npos,
                  bAbandoned);
        EXPECT_EQ(
            captured_log::Text(LogLevel::kInfo).find("sub package " + Cs("Valley/C/")) != std::string::npos,
            !bAbandoned);
        if (c.strError != nullptr) {
            // The message opens with the parent package, and the text after "Error: " names the
            // sub-package's own Init.tvo and line.
            EXPECT_THAT(
                Messages(LogLevel::kError),
                ElementsAre(c.strError + Cs("Valley") +
                            ". Attempting to load in debug mode then skipping... Error: " +
                            Cs("Valley/Bad/Init.tvo: line 3: the south bound 'S47' is not a number")));
            EXPECT_THAT(Messages(LogLevel::kInfo), Contains(" South Bound: S47"));  // the debug retry
        }
    }
}

TEST_F(SceneryDiscoveryTest, SymbolicLinksLoadTheirTargetsRelativeOrAbsolute) {
    // The targets lie outside "Custom Scenery"; the relative one is written from the link's own folder.
    root.Write("Shared/Relative Airport/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/relative\n");
    TempDir elsewhere;
    elsewhere.Write("Absolute Airport/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/absolute\n");
    const std::string absolute = (elsewhere.Path() / "Absolute Airport").string();
    // A relative target is resolved from the folder holding the link, so ".." leads from "Custom
    // Scenery" up to the root, where Shared lies. Resolved from the process's working folder it
    // would point elsewhere.
    fs::create_symlink("../Shared/Relative Airport", Cs("Relative Link"));
    fs::create_symlink(absolute, Cs("Absolute Link"));
    // A link to nothing must be passed over quietly: it adds no package, and the warning check at
    // the end expects an empty list.
    fs::create_symlink("../Shared/Nothing There", Cs("Dangling Link"));
    LoadSceneries();

    // The resolved path is kept unnormalized, with "../" still in it, both in the package's path
    // and in the log.
    const std::string relative = Cs("../Shared/Relative Airport");
    EXPECT_THAT(LoadedFolders(), ::testing::UnorderedElementsAre(relative + "/|tvo/test/relative",
                                                                 absolute + "/|tvo/test/absolute"));
    EXPECT_THAT(Messages(LogLevel::kVerbose), Contains("Is Symlink. Resolves to " + relative + "\n"));
    EXPECT_THAT(Messages(LogLevel::kVerbose), Contains("Is Symlink. Resolves to " + absolute + "\n"));
    EXPECT_THAT(Messages(LogLevel::kInfo), Contains("Loading TVO files for package " + relative));
    EXPECT_THAT(Messages(LogLevel::kInfo), Contains("Loading TVO files for package " + absolute));
    EXPECT_THAT(Messages(LogLevel::kWarning), IsEmpty());
}

TEST_F(SceneryDiscoveryTest, SubFoldersAreNeverLookedUpInTheWorkingFolder) {
    // The second line uses backslashes and a detour: ".\West\..\West" must come out as plain
    // "West" below Ridge, as the log check at the end shows.
    Write("Ridge/Packages.tvo", "East\n.\\West\\..\\West\n");
    Write("Ridge/East/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/east\n");
    Write("Ridge/West/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/west\n");
    // The process's working folder happens to hold a folder of the same name.
    TempDir work;
    // The decoy has no Init.tvo, so looking up "East" from the working folder would find a folder
    // but lose the package.
    work.Write("East/readme.txt", "a decoy\n");
    const fs::path previous = fs::current_path();
    fs::current_path(work.Path());
    LoadSceneries();
    // The working folder belongs to the whole process. It is put back before the checks, and
    // before work is destroyed at the end of the test, so later tests do not run from a removed
    // folder.
    fs::current_path(previous);
    EXPECT_THAT(LoadedFolders(), ElementsAre(Cs("Ridge") + "|tvo/test/east", Cs("Ridge") + "|tvo/test/west"));
    EXPECT_THAT(Messages(LogLevel::kInfo),
                Contains("Loading TVO files for sub package " + Cs("Ridge/West/")));
}

// A sub-package is a folder inside the package: an absolute path is reported with its line and passed over
// (it used to be looked for at "Folder//abs/path"), and the lines around it still load.
TEST_F(SceneryDiscoveryTest, AnAbsoluteSubPackagePathIsReportedWithItsLineAndPassedOver) {
    Write("Ridge/East/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/east\n");
    Write("Ridge/West/Init.tvo", "0\n" + kBounds + "ACTIVEDREF,tvo/test/west\n");
    Write("Ridge/Packages.tvo", "East\n" + Cs("Ridge/West") + "\nWest\n");
    LoadSceneries();
    EXPECT_THAT(LoadedFolders(), ElementsAre(Cs("Ridge") + "|tvo/test/east", Cs("Ridge") + "|tvo/test/west"));
    EXPECT_THAT(
        Messages(LogLevel::kError),
        ElementsAre(Cs("Ridge/Packages.tvo") + ":2: the sub-package '" + Cs("Ridge/West") +
                    "' is an absolute path; name the folder relative to this package folder (the line "
                    "is passed over)"));
}

}  // namespace
