// Turns the ways of an OSM export into the Objects file text: one route per way, its description lines,
// a branch wherever a waypoint lies on the first waypoint of a route, and the waypoints themselves.
#pragma once

#include <string>
#include <vector>

#include "common/Logging.h"
#include "tools/generator/OsmTypes.h"

namespace tvogen {

// Removes every way with a description and more than one node whose first description piece names no
// route kind (HIGHWAY, LOOP, TRAIN): WED exports other shapes drawn with the same tool.
void RemoveInvalidRoutes(std::vector<OsmWay>& vctWays, LogHandler& log);

// Throws, naming the route, when a way names a node that is not in the export or has fewer than two nodes:
// the plugin skips such a route, which would shift the number of every route after it and send branches
// to the wrong routes.
void CheckRoutes(const OsmDocument& doc);

// Needs a document that passed CheckRoutes.
std::string BuildObjectsText(const OsmDocument& doc, LogHandler& log);

}  // namespace tvogen
