/*
 * Reads the arguments once from left to right, sorting them into flags, library folders and paths.
 * Order matters only for "--" and for the value after "--library"; flags may stand before or after
 * paths.
 */
#include "tools/lint/LintOptions.h"

#include <stdexcept>

const char* const kLintUsage =
    "Usage: tarvelo-lint [--json] [--library DIR]... [PATH...]\n"
    "Checks Tarvelo scenery packages with the plugin's own readers.\n"
    "PATH is a scenery package, a \"Custom Scenery\" folder or an X-Plane root (default: the current "
    "folder).\n"
    "\n"
    "  --json          write the diagnostics as JSON instead of file:line: severity: message lines\n"
    "  --library DIR   a further library folder (holding a library.txt, or folders that do) whose virtual\n"
    "                  object paths count as resolved; may be given more than once\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors, 2 on a usage error.\n";

LintOptions ParseLintOptions(const std::vector<std::string>& vctArgs) {
    LintOptions options;
    // Once "--" has been seen, even an argument such as "--json" is taken as a path.
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < vctArgs.size(); ++i) {
        const std::string& strArg = vctArgs[i];
        // An empty argument and a lone "-" count as paths, not as options.
        if (bOptionsEnded || strArg.empty() || strArg[0] != '-' || strArg == "-") {
            options.vctPaths.push_back(strArg);
        } else if (strArg == "--") {
            bOptionsEnded = true;
        } else if (strArg == "--json") {
            options.bJson = true;
        } else if (strArg == "--help" || strArg == "-h") {
            options.bHelp = true;
        } else if (strArg == "--version") {
            options.bVersion = true;
        } else if (strArg == "--library") {
            if (i + 1 >= vctArgs.size()) {
                throw std::invalid_argument("--library needs a folder");
            }
            // Moving i forward here consumes the folder, so the loop does not take it for a path
            // as well.
            options.vctLibraries.push_back(vctArgs[++i]);
        } else if (strArg.rfind("--library=", 0) == 0) {
            // "--library=" is 10 characters long, so "--library=lib" gives "lib".
            options.vctLibraries.push_back(strArg.substr(10));
        } else {
            throw std::invalid_argument("unknown option " + strArg);
        }
    }
    return options;
}
