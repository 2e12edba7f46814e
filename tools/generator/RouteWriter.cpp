#include "tools/generator/RouteWriter.h"

#include <cmath>
#include <stdexcept>

#include "common/NumParse.h"
#include "tools/generator/NumberText.h"

namespace tvogen {

namespace {

// Two waypoints closer than this in latitude and in longitude (degrees) are the same place.
constexpr double kSamePlace = 2e-6;

bool StartsWith(const std::string& strText, const char* strPrefix) {
    // With position 0, rfind can match only at the start and does not search the rest of the text.
    return strText.rfind(strPrefix, 0) == 0;
}

// Case matters and only the beginning is compared, so "LOOP,1" counts but " LOOP" with a leading
// space does not.
bool NamesRouteKind(const std::string& strProperty) {
    return StartsWith(strProperty, "HIGHWAY") || StartsWith(strProperty, "LOOP") ||
           StartsWith(strProperty, "TRAIN");
}

std::string RouteName(std::size_t ulIndex, const OsmWay& way) {
    std::string name = "Route " + std::to_string(ulIndex);
    if (!way.strId.empty()) {
        name += " (way " + way.strId + ")";
    }
    return name;
}

// Names a waypoint so that the author finds it in WED: route and position, the node's id and place.
std::string WaypointName(std::size_t ulRoute, std::size_t ulWaypoint, const OsmNode& node) {
    return "Route " + std::to_string(ulRoute) + " waypoint " + std::to_string(ulWaypoint) + " (node " +
           IdText(node.ulId) + " at " + FormatFixed(node.dblLat, 7) + "," + FormatFixed(node.dblLon, 7) + ")";
}

// The last route, in route order, that starts on the given node; -1 for none. A route's own start counts
// except at its own first waypoint, so a closed loop branches back to itself at its end.
long FindBranchTarget(const std::vector<const OsmNode*>& vctFirstNodes, std::size_t ulRoute,
                      std::size_t ulWaypoint, const OsmNode& node) {
    long target = -1;
    for (std::size_t k = 0; k < vctFirstNodes.size(); ++k) {
        // Without this, every route would branch to itself at its first waypoint.
        if (k == ulRoute && ulWaypoint == 0) {
            continue;
        }
        if (std::fabs(vctFirstNodes[k]->dblLat - node.dblLat) < kSamePlace &&
            std::fabs(vctFirstNodes[k]->dblLon - node.dblLon) < kSamePlace) {
            // The search goes on after a match, so if routes 1 and 3 both start here, the result
            // is 3.
            target = static_cast<long>(k);
        }
    }
    return target;
}

// BRANCH_25 or BRANCH,25: a fraction, or a percentage when above 2.
double BranchChance(const std::string& strProperty, LogHandler& log) {
    std::size_t underscore = strProperty.find('_');
    // Without a comma, find returns npos and adding 1 wraps to 0, so a bare "BRANCH" is taken
    // whole, fails to parse and gets the default chance.
    std::string text = underscore != std::string::npos ? strProperty.substr(underscore + 1)
                                                       : strProperty.substr(strProperty.find(',') + 1);
    try {
        double chance = ParseDouble(text);
        // BRANCH_25 gives 25 / 100 = 0.25, while BRANCH_0.25 stays 0.25.
        return chance > 2.0 ? chance / 100.0 : chance;
    } catch (const std::exception&) {
        log.Warning("BRANCH Chance is not a number. Defaulting to 0.5. Entered chance was: " + text);
        return 0.5;
    }
}

// BRANCHIF_condition or BRANCHIF,operand,operator,operand: the condition goes after the route number.
std::string BranchCondition(const std::string& strProperty, const std::string& strWhere, LogHandler& log) {
    std::size_t underscore = strProperty.rfind('_');
    if (underscore != std::string::npos) {
        return strProperty.substr(underscore + 1);
    }
    std::size_t comma = strProperty.find(',');
    if (comma == std::string::npos) {
        log.Warning(strWhere + ": BRANCHIF has no condition after it; the plugin will ignore this branch.");
        return std::string();
    }
    // "BRANCHIF,a,>,5" gives "a,>,5".
    return strProperty.substr(comma + 1);
}

class ObjectsTextBuilder {
  public:
    ObjectsTextBuilder(const OsmDocument& doc, LogHandler& log) : doc_(doc), log_(log) {
        for (const OsmWay& way : doc.vctWays) {
            // The index in firstNodes_ is the route number, so every route needs an entry, in the
            // order of vctWays.
            firstNodes_.push_back(FindNode(doc.vctNodes, way.vctNodeIds.front()));
        }
    }

    std::string Build() {
        for (std::size_t r = 0; r < doc_.vctWays.size(); ++r) {
            AddRoute(r, doc_.vctWays[r]);
        }
        return std::move(text_);
    }

  private:
    // Properties are copied in their order, one per line, ahead of the waypoints.
    void AddRoute(std::size_t ulRoute, const OsmWay& way) {
        text_ += "# Route " + std::to_string(ulRoute) + "\n";
        bool bHasKind = false;
        for (const std::string& property : way.vctProperties) {
            text_ += property + "\n";
            bHasKind = bHasKind || NamesRouteKind(property);
        }
        // After RemoveInvalidRoutes and CheckRoutes, only a route without any properties gets here
        // without a kind.
        if (!bHasKind) {
            log_.Warning("Route " + std::to_string(ulRoute) +
                         " has no properties. Adding empty highway command.");
            text_ += "HIGHWAY,NULL,-1,-1\n";
        }
        for (std::size_t j = 0; j < way.vctNodeIds.size(); ++j) {
            AddWaypoint(ulRoute, j, j + 1 == way.vctNodeIds.size(),
                        *FindNode(doc_.vctNodes, way.vctNodeIds[j]));
        }
    }

    void AddWaypoint(std::size_t ulRoute, std::size_t ulWaypoint, bool bLast, const OsmNode& node) {
        const long target = FindBranchTarget(firstNodes_, ulRoute, ulWaypoint, node);
        const std::string route = std::to_string(target);
        const std::string where = WaypointName(ulRoute, ulWaypoint, node);
        std::string branchLine = "BRANCH," + route + (bLast ? ",1" : ",0.5");
        bool bBranchAsked = false;
        for (const std::string& property : node.vctProperties) {
            if (property.size() >= 8 && StartsWith(property, "BRANCHIF")) {
                std::string condition = BranchCondition(property, where, log_);
                if (bLast && target >= 0) {
                    WarnSureBranch(where, property);
                }
                branchLine = bLast ? "BRANCH," + route + ",1" : "BRANCHIF," + route + "," + condition;
                bBranchAsked = true;
            } else if (property.size() >= 6 && StartsWith(property, "BRANCH")) {
                double chance = BranchChance(property, log_);
                if (bLast && target >= 0 && chance != 1.0) {
                    WarnSureBranch(where, property);
                }
                chance = bLast ? 1.0 : chance;
                branchLine = "BRANCH," + route + "," + FormatFixed(chance, 6);
                bBranchAsked = true;
            } else {
                text_ += property + "\n";
            }
        }
        if (target >= 0) {
            text_ += branchLine + "\n";
        } else if (bBranchAsked) {
            log_.Warning(where + " asks for a branch, but no route starts there. The branch is dropped.");
        }
        text_ += "WP," + FormatFixed(node.dblLat, 10) + "," + FormatFixed(node.dblLon, 10) + "," +
                 FormatFixed(node.fltSpeed, 2) + "\n";
    }

    // The end of a route must hand every object on, so a chance or condition asked for there is not kept.
    void WarnSureBranch(const std::string& strWhere, const std::string& strProperty) {
        log_.Warning(strWhere + ": " + strProperty +
                     " is written as a branch with chance 1: at the end of its route every object takes it.");
    }

    const OsmDocument& doc_;
    LogHandler& log_;
    std::vector<const OsmNode*> firstNodes_;
    std::string text_;
};

}  // namespace

// Drops routes whose first property names no route kind. Routes without properties stay and get a
// default kind later; routes with fewer than two nodes stay so that CheckRoutes can report them.
void RemoveInvalidRoutes(std::vector<OsmWay>& vctWays, LogHandler& log) {
    for (std::size_t n = 0; n < vctWays.size();) {
        const OsmWay& way = vctWays[n];
        if (!way.vctProperties.empty() && way.vctNodeIds.size() > 1 &&
            !NamesRouteKind(way.vctProperties[0])) {
            log.Verbose("Removing invalid route " + std::to_string(n) +
                        ". Reason: Route property 0 does not start with HIGHWAY LOOP or TRAIN");
            // The next route moves into position n, so n is not advanced. Later routes are
            // renumbered: without route 1, the former route 2 becomes route 1. The reference way
            // must not be used after this.
            vctWays.erase(vctWays.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
            ++n;
        }
    }
}

// Throws at the first fault found. Passing guarantees at least one route, at least two waypoints
// in each, and a node for every ref.
void CheckRoutes(const OsmDocument& doc) {
    if (doc.vctWays.empty()) {
        throw std::runtime_error(
            "The export holds no routes. Draw routes with the WED shape tool and export them.");
    }
    for (std::size_t r = 0; r < doc.vctWays.size(); ++r) {
        const OsmWay& way = doc.vctWays[r];
        for (std::uint64_t id : way.vctNodeIds) {
            if (FindNode(doc.vctNodes, id) == nullptr) {
                throw std::runtime_error(RouteName(r, way) + " refers to node " + IdText(id) +
                                         ", but the export has no node with that id.");
            }
        }
        if (way.vctNodeIds.size() < 2) {
            throw std::runtime_error(RouteName(r, way) + " has " + std::to_string(way.vctNodeIds.size()) +
                                     " node(s). Every route needs at least 2 waypoints.");
        }
    }
}

std::string BuildObjectsText(const OsmDocument& doc, LogHandler& log) {
    return ObjectsTextBuilder(doc, log).Build();
}

}  // namespace tvogen
