/*
 * Converts doc.osm to both output texts in memory and starts writing files only after that has
 * succeeded.
 */
#include "tools/generator/OsmConversion.h"

#include <fstream>
#include <stdexcept>

#include "tools/generator/InitWriter.h"
#include "tools/generator/OsmReader.h"
#include "tools/generator/RouteWriter.h"

namespace tvogen {

void GenerateTvoFiles(const std::filesystem::path& pathFolder, LogHandler& log) {
    const TvoTexts texts = ConvertOsmDocument(ReadOsmFile(pathFolder / "doc.osm", log), log);
    WriteTextFile(pathFolder / "Init.tvo", texts.strInit);
    WriteTextFile(pathFolder / "Objects.tvo", texts.strObjects);
}

TvoTexts ConvertOsmDocument(OsmDocument doc, LogHandler& log) {
    // Removal comes first, so a dropped route cannot fail the check, and the route numbers used
    // from here on are those of the remaining routes.
    RemoveInvalidRoutes(doc.vctWays, log);
    CheckRoutes(doc);
    TvoTexts texts;
    texts.strObjects = BuildObjectsText(doc, log);
    texts.strInit = BuildInitText(ComputeBounds(doc));
    return texts;
}

void WriteTextFile(const std::filesystem::path& pathFile, const std::string& strText) {
    std::ofstream out(pathFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open file " + pathFile.string() + " for writing");
    }
    out << strText;
    // Closing flushes the buffer, so a failure such as a full disk shows in the stream state
    // tested next.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write file " + pathFile.string());
    }
}

}  // namespace tvogen
