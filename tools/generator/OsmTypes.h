// What the generator takes from WED's OSM export: nodes (waypoints) and ways (routes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvogen {

struct OsmNode {
    std::uint64_t ulId = 0;
    double dblLat = 0.0;                     // degrees
    double dblLon = 0.0;                     // degrees
    float fltSpeed = 0.0f;                   // km/h, from the tag z_value
    std::vector<std::string> vctProperties;  // pieces of the tag description
};

struct OsmWay {
    std::string strId;                       // the way's id attribute as written, only for messages
    std::vector<std::uint64_t> vctNodeIds;   // nd refs in document order
    std::vector<std::string> vctProperties;  // pieces of the tag description
};

struct OsmDocument {
    std::vector<OsmNode> vctNodes;  // ascending by id once read
    std::vector<OsmWay> vctWays;    // document order; the position is the route number
};

}  // namespace tvogen

namespace tvogen {

// Bisection over the nodes sorted by id; nullptr when no node has the id.
const OsmNode* FindNode(const std::vector<OsmNode>& vctSortedNodes, std::uint64_t ulId);

// An id as the author wrote it: exports number new objects with negative ids, which the unsigned
// conversion wraps; show those as the negative number again.
std::string IdText(std::uint64_t ulId);

}  // namespace tvogen
