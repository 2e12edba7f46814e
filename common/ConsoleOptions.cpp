#include "common/ConsoleOptions.h"

#include <algorithm>
#include <cstddef>

#include "common/Version.h"

namespace tvocli {

namespace {

const OptionUsage kHelp{"--help", "", "print this help and exit"};
const OptionUsage kVersion{"--version", "", "print the version and exit"};

// "-5", "-0.5", ".5" style arguments are values (a negative number of seconds), not options.
bool LooksLikeOption(const std::string& strArg) {
    // A lone "-" and an empty string are too short to be options and become operands.
    if (strArg.size() < 2 || strArg[0] != '-') {
        return false;
    }
    const char next = strArg[1];
    return !(next >= '0' && next <= '9') && next != '.';
}

// Names match exactly, with no abbreviations. The pointer leads into programUsage and is valid
// only as long as its option list is unchanged; null means unknown.
const OptionUsage* FindOption(const ProgramUsage& programUsage, const std::string& name) {
    auto found = std::find_if(programUsage.vctOptions.begin(), programUsage.vctOptions.end(),
                              [&name](const OptionUsage& option) { return option.strName == name; });
    return found == programUsage.vctOptions.end() ? nullptr : &*found;
}

std::string OptionColumn(const OptionUsage& option) {
    return option.strValueName.empty() ? option.strName : option.strName + " " + option.strValueName;
}

// The option's help, continuation lines indented under the first.
void AppendOptionLine(std::string& strText, const OptionUsage& option, std::size_t ulWidth) {
    std::string column = OptionColumn(option);
    // Pads to the common width, which must be at least this column's length, since resize would
    // cut a longer one.
    column.resize(ulWidth, ' ');
    strText += "  " + column + "  ";
    for (char c : option.strHelp) {
        strText += c;
        if (c == '\n') {
            // The 4 covers the two spaces before and the two after the column, so with width 10 a
            // continuation line starts at column 14.
            strText += std::string(ulWidth + 4, ' ');
        }
    }
    strText += '\n';
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& vctArgs, const ProgramUsage& programUsage) {
    CommandLine command;
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < vctArgs.size(); ++i) {
        const std::string& arg = vctArgs[i];
        if (bOptionsEnded || !LooksLikeOption(arg)) {
            command.vctOperands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            bOptionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if ((name == "--help" || name == "-h" || name == "--version") && equals != std::string::npos) {
            throw UsageError(name + " takes no value");
        }
        if (name == "--help" || name == "-h") {
            command.bHelp = true;
            continue;
        }
        if (name == "--version") {
            command.bVersion = true;
            continue;
        }
        const OptionUsage* option = FindOption(programUsage, name);
        if (option == nullptr) {
            throw UsageError("unknown option '" + name + "'");
        }
        ParsedOption parsed{name, ""};
        if (option->strValueName.empty()) {
            if (equals != std::string::npos) {
                throw UsageError(name + " takes no value");
            }
        } else if (equals != std::string::npos) {
            parsed.strValue = arg.substr(equals + 1);
        } else if (i + 1 < vctArgs.size()) {
            // "--watch --summary" is a forgotten value, not a dataref named "--summary".
            if (LooksLikeOption(vctArgs[i + 1])) {
                throw UsageError(name + " needs a value, got the option '" + vctArgs[i + 1] + "' (write " +
                                 name + "=VALUE for a value that starts with '-')");
            }
            parsed.strValue = vctArgs[++i];
        }
        if (!option->strValueName.empty() && parsed.strValue.empty()) {
            throw UsageError(name + " needs a value");
        }
        command.vctOptions.push_back(parsed);
    }
    return command;
}

std::string UsageText(const ProgramUsage& programUsage) {
    std::string text = "Usage: " + programUsage.strName + " " + programUsage.strSynopsis + "\n";
    if (!programUsage.strAbout.empty()) {
        text += "\n" + programUsage.strAbout;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    std::vector<const OptionUsage*> options;
    for (const OptionUsage& option : programUsage.vctOptions) {
        options.push_back(&option);
    }
    options.push_back(&kHelp);
    options.push_back(&kVersion);
    // The width is measured over all options first, built-in ones included, so that every help
    // text starts in the same column.
    std::size_t width = 0;
    for (const OptionUsage* option : options) {
        width = std::max(width, OptionColumn(*option).size());
    }
    text += "\nOptions:\n";
    for (const OptionUsage* option : options) {
        AppendOptionLine(text, *option, width);
    }
    return text;
}

std::string VersionText(const ProgramUsage& programUsage) {
    return programUsage.strName + " " + kTarveloVersion + "\n";
}

int ReportUsageError(const ProgramUsage& programUsage, const std::string& strReason, std::ostream& err) {
    err << programUsage.strName << ": " << strReason << "\n\n" << UsageText(programUsage) << std::flush;
    return 2;
}

std::optional<int> HandleCommandLine(const std::vector<std::string>& vctArgs,
                                     const ProgramUsage& programUsage, std::ostream& out, std::ostream& err,
                                     CommandLine& command) {
    try {
        // Assigned only when parsing succeeds: after a usage error command keeps its former
        // contents. An error anywhere on the line also wins over --help.
        command = ParseCommandLine(vctArgs, programUsage);
    } catch (const UsageError& error) {
        return ReportUsageError(programUsage, error.what(), err);
    }
    // Tested before the version, so giving both prints only the usage.
    if (command.bHelp) {
        out << UsageText(programUsage) << std::flush;
        return 0;
    }
    if (command.bVersion) {
        out << VersionText(programUsage) << std::flush;
        return 0;
    }
    return std::nullopt;
}

}  // namespace tvocli
