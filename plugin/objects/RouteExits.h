// Whether the objects a highway spawns can always still end. An object ends at the end of a highway's last
// leg; a loop never ends its objects, and a branch that is always taken (chance 1) may lead away before an
// end is reached. A highway whose objects can reach a place from which no end is reachable (a branch cycle
// with no exit, a certain branch onto a loop) keeps adding objects that never go: they pile up without end.
#pragma once

#include <cstddef>
#include <vector>

class ObjectPackage;

struct TrappingHighway {
    std::size_t ulRoute;      // the spawning highway
    std::size_t ulTrapRoute;  // a route its objects can reach and never leave for an end
};

// Every spawning highway of the package whose objects can be trapped, in route order.
std::vector<TrappingHighway> FindTrappingHighways(const ObjectPackage& package);
