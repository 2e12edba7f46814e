// One conversion of a scenery folder: doc.osm in, Init.tvo and Objects.tvo out.
#pragma once

#include <filesystem>
#include <string>

#include "common/Logging.h"
#include "tools/generator/OsmTypes.h"

namespace tvogen {

// Every failure is an exception with a message for the author; nothing is written unless the whole export
// converted. Init.tvo and Objects.tvo are replaced together or neither, and every file they replace is
// kept under a numbered backup that the log names (common/ReplaceFiles.h).
void GenerateTvoFiles(const std::filesystem::path& pathFolder, LogHandler& log);

// The texts of the two files a conversion writes.
struct TvoTexts {
    std::string strInit;
    std::string strObjects;
};

// The conversion itself, in memory: the export as read, the files' texts out. Throws as GenerateTvoFiles.
TvoTexts ConvertOsmDocument(OsmDocument doc, LogHandler& log);

}  // namespace tvogen
