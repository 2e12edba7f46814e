// The Init file of a generated package: debug off and an activation box around every waypoint.
#pragma once

#include <string>

#include "tools/generator/OsmTypes.h"

namespace tvogen {

struct RouteBounds {
    double dblMaxLat = 0.0;  // degrees
    double dblMinLat = 0.0;
    double dblMaxLon = 0.0;
    double dblMinLon = 0.0;
};

// Over every waypoint of every route; needs a document that passed CheckRoutes.
RouteBounds ComputeBounds(const OsmDocument& doc);

// "0", then north, south, east and west widened by 0.2 degrees, 7 significant digits, no final line break.
std::string BuildInitText(const RouteBounds& bounds);

}  // namespace tvogen
