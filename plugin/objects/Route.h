// One route of an object package: its legs and the settings of the objects that travel it.
#pragma once

#include <string>
#include <vector>

#include "anim/AnimLeg.h"

class Route {
  public:
    std::vector<AnimLeg> vctLegs;    // in travel order
    float fltProbeAltitude = -1.0f;  // metres: height hint for terrain probing, used only above -500
    float fltMinSpawn = -1.0f;       // seconds: shortest time between spawns
    float fltMaxSpawn = -1.0f;       // seconds: longest time between spawns; below 0 always the shortest
    float fltSpawnTimer = 0.0f;      // seconds since the last spawn
    float fltNextSpawn = -1.0f;      // seconds: spawn when the timer reaches it; -1 never
    std::string strObjPath;          // object path of the route's objects
    std::string strSpawnFactor;      // operand that multiplies each spawn interval
    bool bHighway = false;           // one-way: objects end at the last leg; else they wrap to the first
    float fltMinSpacing = -1.0f;     // metres between objects on the route; below 0 off
    int intLine = 0;                 // its route line in Objects.tvo, for messages; 0 unknown
};

// A spawn interval between a non-negative minimum and a maximum, seconds: the minimum when there is no
// maximum (below 0) or the bounds are equal, otherwise the minimum plus a pseudo-random share of the span.
// The share comes from the C library generator, which the plugin never seeds, so traffic repeats from run
// to run; equal bounds leave no span to pick from (the remainder would be no number and the route would
// never spawn again).
double RandomSpawnInterval(float fltMin, float fltMax);
