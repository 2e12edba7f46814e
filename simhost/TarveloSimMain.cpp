// tarvelo-sim: the headless host. Loads the built plugin and runs it in the stand-in simulator, as the
// simulator would, for the demo and the black-box checks. The command line is described in SimArgs.h.
#include <string>
#include <vector>

#include "simhost/SimMain.h"

#if defined(_WIN32)
#include "common/Utf8Path.h"

// The command line comes as UTF-16, so that folders with any characters reach the simulator intact.
int wmain(int argc, wchar_t** argv) {
    const std::vector<std::string> utf8 = Utf8Arguments(argc, argv);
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
