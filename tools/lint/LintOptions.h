// The command line of tarvelo-lint, read by the shared console options like every other program's.
#pragma once

#include <string>
#include <vector>

#include "common/ConsoleOptions.h"

struct LintOptions {
    std::vector<std::string> vctPaths;      // packages (or files in them), "Custom Scenery" folders, roots
    std::vector<std::string> vctLibraries;  // further library folders (--library DIR)
    std::string strDatarefs;                // X-Plane's dataref list (--datarefs FILE); empty: the root's own
    bool bJson = false;
};

// The program's description, shared by its parser and its --help.
const tvocli::ProgramUsage& LintProgram();

// The options of a parsed command line.
LintOptions LintOptionsFrom(const tvocli::CommandLine& command);
