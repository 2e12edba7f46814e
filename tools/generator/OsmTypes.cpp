/*
 * Looks nodes up by id and turns ids back into text.
 */
#include "tools/generator/OsmTypes.h"

#include <algorithm>

namespace tvogen {

const OsmNode* FindNode(const std::vector<OsmNode>& vctSortedNodes, std::uint64_t ulId) {
    auto it = std::lower_bound(vctSortedNodes.begin(), vctSortedNodes.end(), ulId,
                               [](const OsmNode& node, std::uint64_t id) { return node.ulId < id; });
    if (it == vctSortedNodes.end() || it->ulId != ulId) {
        return nullptr;
    }
    // Points into the vector, so it is valid only while that stays unchanged.
    return &*it;
}

std::string IdText(std::uint64_t ulId) {
    constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
    if (ulId & kSignBit) {
        // Two's complement negation: for 2^64 - 5 the inverted bits are 4, and adding 1 gives
        // "-5".
        return "-" + std::to_string(~ulId + 1);
    }
    return std::to_string(ulId);
}

}  // namespace tvogen
