#include "tools/generator/OsmConversion.h"

#include <fstream>
#include <stdexcept>

#include "tools/generator/InitWriter.h"
#include "tools/generator/OsmReader.h"
#include "tools/generator/RouteWriter.h"

namespace tvogen {

void GenerateTvoFiles(const std::filesystem::path& folder, LogHandler& log) {
    const TvoTexts texts = ConvertOsmDocument(ReadOsmFile(folder / "doc.osm", log), log);
    WriteTextFile(folder / "Init.tvo", texts.strInit);
    WriteTextFile(folder / "Objects.tvo", texts.strObjects);
}

TvoTexts ConvertOsmDocument(OsmDocument doc, LogHandler& log) {
    RemoveInvalidRoutes(doc.vctWays, log);
    CheckRoutes(doc);
    TvoTexts texts;
    texts.strObjects = BuildObjectsText(doc, log);
    texts.strInit = BuildInitText(ComputeBounds(doc));
    return texts;
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open file " + path.string() + " for writing");
    }
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write file " + path.string());
    }
}

}  // namespace tvogen
