#include "common/TextFile.h"

#include <fstream>

TextFile ReadTextFile(const std::filesystem::path& pathFile) {
    TextFile file;
    std::ifstream in(pathFile, std::ios::binary);
    if (!in.is_open()) {
        return file;
    }
    file.bOpened = true;
    char chrBuffer[16384];
    // read() reports a failing underlying read through badbit rather than by throwing (a folder opens on
    // Linux and then fails its first read).
    while (in.read(chrBuffer, sizeof chrBuffer) || in.gcount() > 0) {
        file.strText.append(chrBuffer, static_cast<std::size_t>(in.gcount()));
    }
    file.bReadFailed = in.bad();
    return file;
}
