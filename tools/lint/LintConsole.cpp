/*
 * Parses the arguments, answers help or version at once, lints the paths in turn with one linter
 * and then writes a single report. Because the report waits for the last path, a usage error
 * leaves the output stream empty and shows only on the error stream.
 */
#include "tools/lint/LintConsole.h"

#include <stdexcept>

#include "core/PluginInfo.h"
#include "tools/lint/LintOptions.h"
#include "tools/lint/LintReport.h"
#include "tools/lint/PackageLinter.h"

int RunLint(const std::vector<std::string>& vctArgs, std::ostream& out, std::ostream& err) {
    LintOptions options;
    try {
        options = ParseLintOptions(vctArgs);
    } catch (const std::invalid_argument& error) {
        err << "tarvelo-lint: " << error.what() << "\n" << kLintUsage;
        return 2;
    }
    // Help wins when both help and version are given.
    if (options.bHelp) {
        out << kLintUsage;
        return 0;
    }
    if (options.bVersion) {
        out << "tarvelo-lint (" << kPluginName << ")\n";
        return 0;
    }
    if (options.vctPaths.empty()) {
        options.vctPaths.push_back(".");
    }
    // One linter serves all paths, so their findings and package counts add up.
    PackageLinter linter(options.vctLibraries);
    try {
        for (const std::string& strPath : options.vctPaths) {
            linter.LintPath(strPath);
        }
    } catch (const std::invalid_argument& error) {
        err << "tarvelo-lint: " << error.what() << "\n" << kLintUsage;
        return 2;
    }
    const LintResult result = linter.Result();
    if (options.bJson) {
        WriteJsonReport(result, out);
    } else {
        WriteTextReport(result, out);
    }
    // Warnings alone leave the status at 0.
    return result.Count(Severity::Error) > 0 ? 1 : 0;
}
