// One conversion of a scenery folder: doc.osm in, Init.tvo and Objects.tvo out.
#pragma once

#include <filesystem>
#include <string>

#include "common/Logging.h"

namespace tvogen {

// Every failure is an exception with a message for the author; nothing is written unless the whole export
// converted.
void GenerateTvoFiles(const std::filesystem::path& folder, LogHandler& log);

// Creates or truncates the file; throws when it cannot be written completely.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace tvogen
