/*
 * Scans the waypoints of all routes for their outermost coordinates and turns them, widened by a
 * margin, into the text of Init.tvo.
 */
#include "tools/generator/InitWriter.h"

#include <algorithm>

#include "tools/generator/NumberText.h"

namespace tvogen {

namespace {
// Widens the box on every side so that the package is alive before the aircraft reaches the first route.
constexpr double kMargin = 0.2;  // degrees
}  // namespace

RouteBounds ComputeBounds(const OsmDocument& doc) {
    // The box starts at a real waypoint because a start at zero would stay inside it. Neither
    // lookup tests for nullptr, so CheckRoutes must have passed.
    const OsmNode* start = FindNode(doc.vctNodes, doc.vctWays.front().vctNodeIds.front());
    RouteBounds bounds{start->dblLat, start->dblLat, start->dblLon, start->dblLon};
    for (const OsmWay& way : doc.vctWays) {
        for (std::uint64_t id : way.vctNodeIds) {
            const OsmNode* node = FindNode(doc.vctNodes, id);
            bounds.dblMaxLat = std::max(bounds.dblMaxLat, node->dblLat);
            bounds.dblMinLat = std::min(bounds.dblMinLat, node->dblLat);
            bounds.dblMaxLon = std::max(bounds.dblMaxLon, node->dblLon);
            bounds.dblMinLon = std::min(bounds.dblMinLon, node->dblLon);
        }
    }
    return bounds;
}

std::string BuildInitText(const RouteBounds& bounds) {
    // Significant digits include those before the point: 47.123456 plus 0.2 is written as
    // 47.32346.
    return "0\n" + FormatSignificant(bounds.dblMaxLat + kMargin, 7) + "\n" +
           FormatSignificant(bounds.dblMinLat - kMargin, 7) + "\n" +
           FormatSignificant(bounds.dblMaxLon + kMargin, 7) + "\n" +
           FormatSignificant(bounds.dblMinLon - kMargin, 7);
}

}  // namespace tvogen
