// Reads doc.osm into nodes and ways, logging every attribute at Verbose level so that a broken export can be
// traced in the log.
#pragma once

#include <filesystem>
#include <string>

#include "common/Logging.h"
#include "tools/generator/OsmTypes.h"

namespace tvogen {

// Throws "cannot open file <path>" when the file cannot be read, rapidxml's message (with the line) when it
// is not well-formed XML, and the conversion texts for malformed numbers.
OsmDocument ReadOsmFile(const std::filesystem::path& pathFile, LogHandler& log);

// The same from text already in memory; where names the source in error messages.
OsmDocument ParseOsmText(std::string strText, const std::string& strWhere, LogHandler& log);

}  // namespace tvogen
