#include "tools/lint/LintConsole.h"

#include <optional>
#include <stdexcept>

#include "common/ConsoleOptions.h"
#include "common/Utf8Path.h"
#include "simhost/SimDatarefList.h"
#include "tools/lint/LintOptions.h"
#include "tools/lint/LintReport.h"
#include "tools/lint/PackageLinter.h"

int RunLint(const std::vector<std::string>& vctArgs, std::ostream& out, std::ostream& err) {
    tvocli::CommandLine command;
    if (std::optional<int> status = tvocli::HandleCommandLine(vctArgs, LintProgram(), out, err, command)) {
        return *status;
    }
    LintOptions options = LintOptionsFrom(command);
    if (options.vctPaths.empty()) {
        options.vctPaths.push_back(".");
    }
    PackageLinter linter(options.vctLibraries);
    try {
        if (!options.strDatarefs.empty()) {
            try {
                linter.UseDatarefList(ReadDatarefList(options.strDatarefs));
            } catch (const DatarefListError& error) {
                throw std::invalid_argument(std::string("--datarefs ") + error.what());
            }
        }
        for (const std::string& strPath : options.vctPaths) {
            linter.LintPath(PathFromUtf8(strPath));
        }
    } catch (const std::invalid_argument& error) {
        return tvocli::ReportUsageError(LintProgram(), error.what(), err);
    }
    const LintResult result = linter.Result();
    if (options.bJson) {
        WriteJsonReport(result, out);
    } else {
        WriteTextReport(result, out);
    }
    return result.Count(Severity::Error) > 0 ? 1 : 0;
}
