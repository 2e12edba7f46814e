#include "tools/generator/OsmConversion.h"

#include <stdexcept>
#include <vector>

#include "common/ReplaceFiles.h"

#include "tools/generator/InitWriter.h"
#include "tools/generator/OsmReader.h"
#include "tools/generator/RouteWriter.h"

namespace tvogen {

void GenerateTvoFiles(const std::filesystem::path& pathFolder, LogHandler& log) {
    const TvoTexts texts = ConvertOsmDocument(ReadOsmFile(pathFolder / "doc.osm", log), log);
    const std::vector<OutputFile> files = {{pathFolder / "Init.tvo", texts.strInit},
                                           {pathFolder / "Objects.tvo", texts.strObjects}};
    const ReplaceOutcome outcome =
        ReplaceFilesTogether(files, [](const std::filesystem::path& path) { return path.string(); });
    if (!outcome.bReplaced) {
        throw std::runtime_error(outcome.strError + ". Nothing was written");
    }
    for (const KeptBackup& kept : outcome.vctKept) {
        std::filesystem::path backup = files[kept.ulFile].pathTarget;
        backup += kept.strSuffix;
        log.Info("Kept the earlier " + files[kept.ulFile].pathTarget.string() + " as " + backup.string());
    }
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

}  // namespace tvogen
