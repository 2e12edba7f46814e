// The command line of tarvelo-lint.
#pragma once

#include <string>
#include <vector>

struct LintOptions {
    std::vector<std::string> vctPaths;      // packages, "Custom Scenery" folders or X-Plane roots
    std::vector<std::string> vctLibraries;  // further library folders (--library DIR)
    bool bJson = false;
    bool bHelp = false;
    bool bVersion = false;
};

// Reads the arguments (without the program name). Throws std::invalid_argument with a one-line reason for
// an unknown option or an option without its value.
LintOptions ParseLintOptions(const std::vector<std::string>& vctArgs);

extern const char* const kLintUsage;
