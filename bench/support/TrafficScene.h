// A package full of traffic for the benchmarks, running in the stand-in simulator.
//
// Routes lie side by side, 120 m apart, each running 250 m legs that zigzag north and back south. Half of
// them are one-way highways in pairs whose last waypoints branch into each other, so their objects never
// run off the end and the number of live objects stays fixed; the others are loops. Objects start 30 m
// apart at 50 km/h; the leg in the middle of each route is driven at 20 km/h, so objects close up there and,
// with spacing on (8 m on every route), follow one another. Trains of ten cars run loops of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/ObjectPackage.h"

struct TrafficSetup {
    int intObjects = 1000;   // moving objects in all, train cars included
    int intPerRoute = 50;    // objects per route
    bool bSpacing = false;   // routes keep a minimum spacing
    bool bTrains = true;     // a twentieth of the objects are train cars
    bool bSpawning = false;  // highways end and spawn instead of branching into each other
    // Traffic stops for the user's aircraft: 0 off; 1 on, the aircraft 5 km from every route; 2 on, the
    // aircraft on the ground on the first route; 3 as 1, with 63 other aircraft on the ground as TCAS
    // targets, all 5 km or more from every route.
    int intAvoid = 0;
    // Giving way between routes: -1 as stopping for the aircraft is, 0 off, 1 on.
    int intGiveWay = -1;
};

class TrafficScene {
  public:
    // Resets the simulator, builds the routes, activates the package, runs its probing, places the objects
    // evenly along their routes and runs a few frames so that everything is drawn.
    explicit TrafficScene(const TrafficSetup& setup);
    ~TrafficScene();
    TrafficScene(const TrafficScene&) = delete;
    TrafficScene& operator=(const TrafficScene&) = delete;

    // One simulator frame of 1/60 s: the package's animation loop runs once.
    void RunFrame();
    // The irreducible work of one frame for every object: its position interpolated on its leg, one
    // world-to-local conversion and one instance update with its twelve values, through the stand-in.
    void RunFloorFrame();
    // Live moving objects, train cars included.
    int ObjectCount() const;
    const TrafficSetup& Setup() const { return setup; }
    ObjectPackage& Package() { return pkg; }

  private:
    void PlaceFarTargets();
    void BuildRoutes();
    void AddHighwayPair(double dblEast, int intFirst, int intSecond);
    void AddLoop(double dblEast, int intObjects);
    void AddTrain(double dblEast, int intCars);
    void PlaceObjects();
    void PlaceOnRoute(std::size_t ulRoute, int intObjects);
    void FloorObject(const AnimObj& obj, double dblBack);

    TrafficSetup setup;
    ObjectPackage pkg;
    std::vector<int> vctRouteObjects;  // objects to place on each route, by route index
    std::uint64_t ulFloorFrame = 0;
};
