#include "tools/generator/OsmConversion.h"

#include <fstream>
#include <stdexcept>

#include "tools/generator/InitWriter.h"
#include "tools/generator/OsmReader.h"
#include "tools/generator/RouteWriter.h"

namespace tvogen {

void GenerateTvoFiles(const std::filesystem::path& folder, LogHandler& log) {
    OsmDocument doc = ReadOsmFile(folder / "doc.osm", log);
    RemoveInvalidRoutes(doc.vctWays, log);
    CheckRoutes(doc);
    const std::string objectsText = BuildObjectsText(doc, log);
    const std::string initText = BuildInitText(ComputeBounds(doc));
    WriteTextFile(folder / "Init.tvo", initText);
    WriteTextFile(folder / "Objects.tvo", objectsText);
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
