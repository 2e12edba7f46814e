// The command line of every console program, read the same way: --help and --version, an unknown option or
// a missing value reported with the usage and exit status 2, "--" ending the options.
//
// A program describes itself once (ProgramUsage); the usage text is made from that description, so that the
// help and the parser never disagree. Options are long ("--root DIR", also "--root=DIR"); the only short one
// is -h. An argument that starts with '-' and a digit or '.' is a number given as an operand (a negative
// value), never an option, and a lone "-" is an operand too.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvocli {

struct OptionUsage {
    std::string strName;       // "--root"
    std::string strValueName;  // "DIR"; empty for an option that takes no value
    std::string strHelp;       // one line; further lines may follow after '\n'
};

struct ProgramUsage {
    std::string strName;      // "tarvelo-sim"
    std::string strSynopsis;  // what follows the name in the usage line(s), e.g. "[--root DIR] [FILE]"
    std::string strAbout;     // a few lines on what the program does
    std::vector<OptionUsage> vctOptions;  // without --help and --version, which every program has
};

struct ParsedOption {
    std::string strName;   // as in OptionUsage
    std::string strValue;  // empty for an option without value
};

struct CommandLine {
    bool bHelp = false;
    bool bVersion = false;
    std::vector<ParsedOption> vctOptions;  // in command-line order
    std::vector<std::string> vctOperands;  // everything that is not an option, in order
};

// A command line that cannot be used; what() is the one-line reason.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError for an unknown option, a missing or empty value (also another option where the value
// belongs), or a value given to a flag.
CommandLine ParseCommandLine(const std::vector<std::string>& vctArgs, const ProgramUsage& programUsage);

// "Usage: NAME SYNOPSIS", the about text and one line per option, --help and --version included.
std::string UsageText(const ProgramUsage& programUsage);
// "NAME VERSION" and a line end.
std::string VersionText(const ProgramUsage& programUsage);

// What every program does first: parses args into command. --help prints the usage on out, --version the
// version, and both give exit status 0; a usage error prints "NAME: reason" and the usage on err and gives
// 2. Returns no value when the program should go on with command.
std::optional<int> HandleCommandLine(const std::vector<std::string>& vctArgs,
                                     const ProgramUsage& programUsage, std::ostream& out, std::ostream& err,
                                     CommandLine& command);

// Reports a usage error found after parsing (a bad value, too many operands) the same way: "NAME: reason"
// and the usage on err. Returns 2, the exit status for it.
int ReportUsageError(const ProgramUsage& programUsage, const std::string& strReason, std::ostream& err);

}  // namespace tvocli
