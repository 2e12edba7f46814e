// tarvelo-lint: checks scenery packages with the plugin's own readers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lint/LintConsole.h"

int main(int argc, char** argv) {
    std::vector<std::string> vctArgs(argv + 1, argv + argc);
    return RunLint(vctArgs, std::cout, std::cerr);
}
