// tarvelo-sim: the headless host. Loads the built plugin and runs it in the stand-in simulator, as the
// simulator would, for the demo and the black-box checks. The command line is described in SimArgs.h.
#include <string>
#include <vector>

#include "simhost/SimMain.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The command line comes as UTF-16, so that folders with any characters reach the simulator intact.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i) {
        int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &text[0], size, nullptr, nullptr);
        text.resize(text.size() - 1);
        utf8.push_back(text);
    }
    std::vector<const char*> pointers;
    for (const std::string& text : utf8) {
        pointers.push_back(text.c_str());
    }
    return TarveloSimMainUtf8(static_cast<int>(pointers.size()), pointers.data());
}
#else
#include <iostream>

#include "simhost/preview/PreviewPage.h"

int main(int argc, char** argv) {
    return TarveloSimMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                          WritePreviewPage);
}
#endif
