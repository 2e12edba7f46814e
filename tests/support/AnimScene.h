// A small world for the animation tests: the stand-in simulator reset to flat terrain around a fixed origin,
// and an object package whose folder holds the fixture objects of tests/data/anim (car, bus, loco, wagon).
#pragma once

#include <string>
#include <vector>

#include "anim/AnimObj.h"
#include "objects/ObjectPackage.h"

namespace anim_test {

constexpr double kOriginLat = 47.0;  // degrees
constexpr double kOriginLon = 8.0;

struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};
// The point east / north metres from the origin.
LatLon At(double east, double north);
// Metres east and north of the origin of a world point.
void Local(double lat, double lon, double* east, double* north);

// One waypoint of a route and the records the file reader would have given it.
struct Waypoint {
    double east = 0.0;  // metres from the origin
    double north = 0.0;
    ParamGeneral general;
    std::vector<ParamDrefOp> ops;
    ParamBranch branch;
};
// A waypoint with a speed (km/h), a wait (seconds, -1 none) and the reverse flag of the leg starting there.
Waypoint Wp(double east, double north, float kmh = 36.0f, float wait = -1.0f, bool reverse = false);

struct RouteSetup {
    std::string strObjPath = "car.obj";
    bool bOneWay = true;
    float fltMinSpawn = -1.0f;  // seconds
    float fltMaxSpawn = -1.0f;
    float fltProbeAltitude = -1000.0f;
    float fltMinSpacing = -1.0f;  // metres
    std::string strSpawnFactor;
};

class AnimScene {
  public:
    AnimScene();
    // Destroys whatever instances the test left, so that the package's cache can unload its objects.
    ~AnimScene();
    AnimScene(const AnimScene&) = delete;
    AnimScene& operator=(const AnimScene&) = delete;

    int AddRoute(const std::vector<Waypoint>& waypoints, const RouteSetup& setup = RouteSetup());
    void AddTrain(const std::vector<std::string>& cars, const std::vector<double>& spacings,
                  const std::vector<Waypoint>& waypoints);
    // Fills every leg's terrain cache, as the animation loop's probing phase does.
    void ProbeAll();
    // An object at the start of a route, placed as a spawn places it, with an instance loaded at once.
    AnimObj MakeObject(int route, const std::string& objPath = "car.obj");

    ObjectPackage pkg;
};

// Position updates the stand-in has received for all its live instances together: unchanged over a frame
// means nothing was redrawn.
int TotalPositionUpdates();

}  // namespace anim_test
