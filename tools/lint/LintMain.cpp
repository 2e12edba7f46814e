// tarvelo-lint: checks scenery packages with the plugin's own readers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lint/LintConsole.h"

#if defined(_WIN32)
#include "common/Utf8Path.h"

int wmain(int argc, wchar_t** argv) {
    return RunLint(Utf8Arguments(argc, argv), std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> vctArgs(argv + 1, argv + argc);
    return RunLint(vctArgs, std::cout, std::cerr);
}
#endif
