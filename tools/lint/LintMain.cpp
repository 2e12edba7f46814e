// tarvelo-lint: checks scenery packages with the plugin's own readers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lint/LintConsole.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The command line comes as UTF-16 and goes on as UTF-8, the text the plugin's readers take paths in, so
// that folders with any characters are found.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> vctArgs;
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &text[0], size, nullptr, nullptr);
        text.resize(text.size() - 1);
        vctArgs.push_back(text);
    }
    return RunLint(vctArgs, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> vctArgs(argv + 1, argv + argc);
    return RunLint(vctArgs, std::cout, std::cerr);
}
#endif
