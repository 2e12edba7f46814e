#include "objects/RouteExits.h"

#include <algorithm>

#include "objects/ObjectPackage.h"

namespace {

// The places an object can be: entering leg l of route r, one node each, and one more for "ended".
class ExitGraph {
  public:
    explicit ExitGraph(const ObjectPackage& package) : package(package) {
        for (const Route& route : package.vctRoutes) {
            vctFirstNode.push_back(ulNodes);
            ulNodes += route.vctLegs.size();
        }
        ulEnded = ulNodes;
        vctNext.resize(ulNodes + 1);
        vctPrevious.resize(ulNodes + 1);
        for (std::size_t r = 0; r < package.vctRoutes.size(); ++r) {
            for (std::size_t l = 0; l < package.vctRoutes[r].vctLegs.size(); ++l) {
                AddMoves(r, l);
            }
        }
    }

    std::size_t Node(std::size_t ulRoute, std::size_t ulLeg) const { return vctFirstNode[ulRoute] + ulLeg; }
    std::size_t RouteOf(std::size_t ulNode) const {
        return static_cast<std::size_t>(std::upper_bound(vctFirstNode.begin(), vctFirstNode.end(), ulNode) -
                                        vctFirstNode.begin()) -
               1;
    }

    // Nodes reached from the start nodes, along the moves (bForward) or against them.
    std::vector<bool> Reached(const std::vector<std::size_t>& vctStart, bool bForward) const {
        std::vector<bool> vctSeen(ulNodes + 1, false);
        std::vector<std::size_t> vctTodo = vctStart;
        for (std::size_t ulNode : vctStart) {
            vctSeen[ulNode] = true;
        }
        while (!vctTodo.empty()) {
            const std::size_t ulNode = vctTodo.back();
            vctTodo.pop_back();
            for (std::size_t ulOther : bForward ? vctNext[ulNode] : vctPrevious[ulNode]) {
                if (!vctSeen[ulOther]) {
                    vctSeen[ulOther] = true;
                    vctTodo.push_back(ulOther);
                }
            }
        }
        return vctSeen;
    }

    std::size_t ulEnded = 0;

  private:
    void Move(std::size_t ulFrom, std::size_t ulTo) {
        vctNext[ulFrom].push_back(ulTo);
        vctPrevious[ulTo].push_back(ulFrom);
    }

    // As an object moves on (AnimObj::SetLeg): past a highway's last leg it ends; otherwise it enters the
    // next leg, unless the branch of the waypoint between takes it to the first leg of another route.
    void AddMoves(std::size_t ulRoute, std::size_t ulLeg) {
        const Route& route = package.vctRoutes[ulRoute];
        const std::size_t ulFrom = Node(ulRoute, ulLeg);
        if (route.bHighway && ulLeg + 1 >= route.vctLegs.size()) {
            Move(ulFrom, ulEnded);
            return;
        }
        const std::size_t ulNextLeg = (ulLeg + 1) % route.vctLegs.size();
        const ParamBranch& branch = route.vctLegs[ulNextLeg].branch;
        const bool bBranches = branch.intRoute >= 0 &&
                               static_cast<std::size_t>(branch.intRoute) < package.vctRoutes.size() &&
                               !package.vctRoutes[static_cast<std::size_t>(branch.intRoute)].vctLegs.empty();
        if (bBranches) {
            Move(ulFrom, Node(static_cast<std::size_t>(branch.intRoute), 0));
        }
        // A branch with chance 1 is always taken; any other may not be (a condition, a lower chance).
        if (!bBranches || branch.fltChance < 1.0f) {
            Move(ulFrom, Node(ulRoute, ulNextLeg));
        }
    }

    const ObjectPackage& package;
    std::vector<std::size_t> vctFirstNode;
    std::size_t ulNodes = 0;
    std::vector<std::vector<std::size_t>> vctNext;
    std::vector<std::vector<std::size_t>> vctPrevious;
};

bool SpawnsByTimer(const ObjectPackage& package, std::size_t ulRoute) {
    const Route& route = package.vctRoutes[ulRoute];
    const bool bTrainRoute = std::any_of(package.vctTrains.begin(), package.vctTrains.end(),
                                         [ulRoute](const Train& train) { return train.ulRoute == ulRoute; });
    return route.bHighway && route.fltMinSpawn >= 0.0f && !route.vctLegs.empty() && !bTrainRoute;
}

}  // namespace

std::vector<TrappingHighway> FindTrappingHighways(const ObjectPackage& package) {
    const ExitGraph graph(package);
    const std::vector<bool> vctCanEnd = graph.Reached({graph.ulEnded}, false);
    std::vector<TrappingHighway> vctFound;
    for (std::size_t r = 0; r < package.vctRoutes.size(); ++r) {
        if (!SpawnsByTimer(package, r)) {
            continue;
        }
        const std::vector<bool> vctReached = graph.Reached({graph.Node(r, 0)}, true);
        for (std::size_t ulNode = 0; ulNode < graph.ulEnded; ++ulNode) {
            if (vctReached[ulNode] && !vctCanEnd[ulNode]) {
                vctFound.push_back({r, graph.RouteOf(ulNode)});
                break;
            }
        }
    }
    return vctFound;
}
