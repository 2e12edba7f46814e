// The command lines of the console programs: the shared option reader, then one table of option cases run
// through each program's own entry (generator, converter, tarvelo-sim), and the built programs' main()s.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"
#include "common/Version.h"
#include "core/PluginInfo.h"
#include "simhost/SimMain.h"
#include "support/TestData.h"
#include "tools/converter/ConverterConsole.h"
#include "tools/generator/GeneratorConsole.h"
#include "tools/lint/LintConsole.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// One option that takes a value and one flag are enough for the reader's rules. The empty second
// field is what makes "--json" a flag: the tests below expect "--root" to demand a value and
// "--json" to refuse one.
const tvocli::ProgramUsage kUsage{"prog",
                                  "[--root DIR] [--json] [PATH...]",
                                  "About.",
                                  {{"--root", "DIR", "a folder"}, {"--json", "", "json"}}};

}  // namespace

// ---- The shared reader ---------------------------------------------------------------------------------

TEST(ConsoleOptions, ReadsOptionsAndOperandsInOrder) {
    struct Case {
        std::vector<std::string> vctArgs;
        std::vector<std::string> vctOptions;  // name=value
        std::vector<std::string> vctOperands;
        bool bHelp = false;
        bool bVersion = false;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"--root", "r", "a", "--json", "b"}, {"--root=r", "--json="}, {"a", "b"}},
        {{"--root=r=s"}, {"--root=r=s"}, {}},
        {{"--root=--json"}, {"--root=--json"}, {}},  // a value that starts with '-' is given with '='
        {{"--root", "-5"}, {"--root=-5"}, {}},       // a negative number is a value
        {{"-", "-5", "-0.5", ".5"}, {}, {"-", "-5", "-0.5", ".5"}},
        {{"--", "--json", "-h"}, {}, {"--json", "-h"}},
        {{"-h", "x"}, {}, {"x"}, true},
        {{"--version", "--help"}, {}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.vctArgs));
        tvocli::CommandLine command = tvocli::ParseCommandLine(c.vctArgs, kUsage);
        std::vector<std::string> options;
        for (const tvocli::ParsedOption& option : command.vctOptions) {
            options.push_back(option.strName + "=" + option.strValue);
        }
        EXPECT_EQ(options, c.vctOptions);
        EXPECT_EQ(command.vctOperands, c.vctOperands);
        EXPECT_EQ(command.bHelp, c.bHelp);
        EXPECT_EQ(command.bVersion, c.bVersion);
    }
}

TEST(ConsoleOptions, RejectsWhatCannotBeUsed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--roo", "r"}, "unknown option '--roo'"},
        {{"--root"}, "--root needs a value"},
        {{"--root", ""}, "--root needs a value"},
        {{"--root="}, "--root needs a value"},
        {{"--root", "--json"},
         "--root needs a value, got the option '--json' (write --root=VALUE for a value that starts with "
         "'-')"},
        {{"--root", "-h"},
         "--root needs a value, got the option '-h' (write --root=VALUE for a value that starts "
         "with '-')"},
        {{"--json=yes"}, "--json takes no value"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const auto& [args, reason] : cases) {
        try {
            tvocli::ParseCommandLine(args, kUsage);
            ADD_FAILURE() << args[0] << " accepted";
        } catch (const tvocli::UsageError& error) {
            EXPECT_STREQ(error.what(), reason);
        }
    }
}

// The whole text is compared, spacing included. Descriptions start two spaces after the longest
// entry, "--root DIR" with 10 characters, so the 6 characters of "--json" are followed by 6
// spaces. The last two lines are not in kUsage; UsageText adds them itself.
TEST(ConsoleOptions, UsageListsEveryOptionAndTheStandardOnes) {
    EXPECT_EQ(tvocli::UsageText(kUsage),
              "Usage: prog [--root DIR] [--json] [PATH...]\n"
              "\n"
              "About.\n"
              "\n"
              "Options:\n"
              "  --root DIR  a folder\n"
              "  --json      json\n"
              "  --help      print this help and exit\n"
              "  --version   print the version and exit\n");
}

TEST(ConsoleOptions, ToolsReportThePluginsVersion) {
    // Ties the plugin's name to the version constant the tools print, so a version change has to
    // reach both.
    EXPECT_EQ(std::string(kPluginName), std::string("Tarvelo v") + kTarveloVersion);
    EXPECT_EQ(tvocli::VersionText(kUsage), std::string("prog ") + kTarveloVersion + "\n");
}

// ---- The programs --------------------------------------------------------------------------------------

namespace {

struct ProgramRun {
    // Starts at a value that no test here expects, as the expected statuses are 0, 1 and 2.
    int intStatus = -1;
    std::string strOut;
    std::string strErr;
};

using Program = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

// The name is also test data: the usage line, the version line and the prefix of error messages
// are all checked against it.
struct NamedProgram {
    const char* strName;
    Program run;
};

// Each program's whole behaviour behind main(), with nothing typed in and no pause or console clearing.
std::vector<NamedProgram> Programs(const fs::path& logFile) {
    return {
        {"tarvelo-generator",
         [logFile](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
             std::istringstream in;
             return tvogen::RunGenerator(args, in, out, err, logFile, [](std::ostream&) {});
         }},
        {"tarvelo-converter",
         [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
             std::istringstream in;
             return tvoconv::RunConverter(args, in, out, err, [] {});
         }},
        {"tarvelo-sim", [](const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) { return TarveloSimMain(args, out, err); }},
        {"tarvelo-lint", [](const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) { return RunLint(args, out, err); }},
    };
}

// Every run gets fresh streams, so output from one run cannot satisfy a check meant for the next.
ProgramRun RunProgram(const Program& program, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ProgramRun run;
    run.intStatus = program(args, out, err);
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

}  // namespace

TEST(ConsolePrograms, StandardOptionsBehaveAlikeInEveryProgram) {
    TempDir dir;
    // The log is filled beforehand so that the check after the loop can tell an untouched file
    // from one that was emptied or rewritten.
    const fs::path logFile = dir.Write("TVO-Generator-Log.txt", "earlier run\n");
    for (const NamedProgram& program : Programs(logFile)) {
        const std::string name = program.strName;
        SCOPED_TRACE(name);
        for (const char* help : {"--help", "-h"}) {
            ProgramRun run = RunProgram(program.run, {help});
            EXPECT_EQ(run.intStatus, 0);
            EXPECT_THAT(run.strOut, StartsWith("Usage: " + name + " "));
            EXPECT_THAT(run.strOut, HasSubstr("--version"));
            EXPECT_THAT(run.strErr, IsEmpty());
        }
        ProgramRun run = RunProgram(program.run, {"--version"});
        EXPECT_EQ(run.intStatus, 0);
        EXPECT_EQ(run.strOut, name + " " + kTarveloVersion + "\n");
        EXPECT_THAT(run.strErr, IsEmpty());

        // A rejected command line gives status 2 and writes only to stderr: the program's name and
        // the reason, a blank line, then the usage text. "--version=2" belongs here although
        // "--version" is known, because it takes no value.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x", "file"}, {"--version=2"}}) {
            SCOPED_TRACE(args[0]);
            run = RunProgram(program.run, args);
            EXPECT_EQ(run.intStatus, 2);
            EXPECT_THAT(run.strErr, StartsWith(name + ": "));
            EXPECT_THAT(run.strErr, HasSubstr("\n\nUsage: " + name + " "));
            EXPECT_THAT(run.strOut, IsEmpty());
        }
    }
    // Asking for help is not a run: the generator's log of the last run stays.
    EXPECT_EQ(ReadFile(logFile), "earlier run\n");
}

TEST(ConsolePrograms, EveryFailureExitsNonZero) {
    TempDir dir;
    const fs::path logFile = dir.Path() / "TVO-Generator-Log.txt";
    const std::string missing = (dir.Path() / "missing").string();
    const fs::path traffic =
        dir.Write("GroundTraffic.txt", "highway 0 10 a b car.obj\n47.5 8.5\n47.51 8.5\n");
    struct Case {
        const char* strProgram;
        std::vector<std::string> vctArgs;
        int intStatus;
        const char* strOutput;  // expected in stdout or stderr
    };
    const Case cases[] = {
        {"tarvelo-generator", {"a", "b"}, 2, "expected one scenery folder"},
        {"tarvelo-generator", {missing}, 1, "The path you entered is invalid."},
        {"tarvelo-generator", {"--", "-x"}, 1, "The path you entered is invalid."},
        {"tarvelo-converter", {traffic.string(), "1", "2"}, 2, "expected a GroundTraffic file"},
        {"tarvelo-converter", {traffic.string(), "3s"}, 2, "'3s' is not a whole number"},
        {"tarvelo-converter", {missing}, 1, "Cannot open the file"},
        {"tarvelo-converter", {"--", "--help"}, 1, "Cannot open the file --help."},
        // Read as a number, not as an option; fewer than 0 extra seconds would end the spawn span before it
        // begins.
        {"tarvelo-converter",
         {traffic.string(), "-5"},
         2,
         "'-5' is not a whole number of seconds, 0 or more"},
        {"tarvelo-converter", {traffic.string(), "0"}, 0, "Wrote Objects.tvo file to"},
        {"tarvelo-sim", {"stray"}, 2, "unexpected argument 'stray'"},
        {"tarvelo-sim", {"--seconds", "5x"}, 2, "--seconds is not a number: '5x'"},
        {"tarvelo-sim", {"--plugin", missing}, 1, missing.c_str()},
    };
    const std::vector<NamedProgram> programs = Programs(logFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strProgram) + " " + ::testing::PrintToString(c.vctArgs));
        const NamedProgram* program = nullptr;
        for (const NamedProgram& candidate : programs) {
            program = std::string(candidate.strName) == c.strProgram ? &candidate : program;
        }
        ASSERT_NE(program, nullptr);
        ProgramRun run = RunProgram(program->run, c.vctArgs);
        EXPECT_EQ(run.intStatus, c.intStatus);
        EXPECT_THAT(run.strOut + run.strErr, HasSubstr(c.strOutput));
    }
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              "HIGHWAY,car.obj,100,100\nWP,47.5000000000,8.50000000000,0\n"
              "WP,47.5100000000,8.50000000000,0\n");
}

namespace {

// The built programs sit in the build root, one folder above the test programs.
fs::path BuiltProgram(const std::string& name) {
    // Linux's link to the running executable makes the result independent of the working
    // directory. With a test program at /b/tests/T, the first parent is /b/tests, the second /b,
    // and the result is /b/name.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

}  // namespace

TEST(ConsolePrograms, BuiltProgramsHandTheirArgumentsOn) {
    TempDir dir;
    for (const char* name : {"tarvelo-generator", "tarvelo-converter", "tarvelo-sim", "tarvelo-lint"}) {
        SCOPED_TRACE(name);
        const fs::path program = BuiltProgram(name);
        if (!fs::exists(program)) {
            GTEST_SKIP() << name << " is not built";
        }
        const std::string out = (dir.Path() / "out.txt").string();
        const std::string quoted = "'" + program.string() + "'";
        EXPECT_EQ(std::system((quoted + " --version > '" + out + "' 2>&1").c_str()), 0);
        EXPECT_EQ(ReadFile(out), std::string(name) + " " + kTarveloVersion + "\n");
        const int status = std::system((quoted + " --frobnicate > '" + out + "' 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}
