// Traffic that stops for aircraft on the ground: the user's and every other the simulator publishes
// (anim/GroundAircraft.h).
//
// While it is switched on for a package, every moving object of a highway or loop route, and the lead car of
// every train, looks along the path it will drive next: the rest of its leg, the next leg (whose branch is
// already decided) and the legs that follow on that route, as far as it needs to brake to a stand plus the
// aircraft's clearance and a margin. Where that path comes within the clearance of the aircraft standing or
// taxiing on the ground, the object gets the room it has left before it (AnimObj::fltAvoidRoom) and brakes so
// as to stand at its edge; when the path is clear again it drives on. An object standing there looks to the
// objects behind it like any stopped object, so they queue behind it with the route's spacing. Legs in
// gondola mode hang above the ground and neither stop nor are stopped.
//
// An aircraft counts as a circle round its reference point: the larger of its half span and half length
// plus the package's clearance. One that moves is met where it stands and where it will be once the fastest
// object of the package could stand: its circle moved along its velocity by that braking time.
//
// Cost: the aircraft are read once per frame for all packages and placed in each package's local frame;
// the package has a box round all its routes and each route one round its waypoints, widened by the longest
// look-ahead any object can have, so with every aircraft outside the package's box no object is looked at.
// Otherwise only the objects of routes whose box holds an aircraft walk their path. Nothing is allocated per
// frame once the boxes are made (at the first frame after activation).
#pragma once

#include <cstddef>
#include <vector>

class AnimObj;
struct GroundAircraft;
class ObjectPackage;

// Clearance beyond the aircraft's outline when a package gives none, and the largest one it may give, metres.
constexpr float kDefaultAvoidClearance = 5.0f;
constexpr double kMaxAvoidClearance = 1000.0;
// Half span and half length of an aircraft whose size the simulator does not give, metres.
constexpr double kDefaultAircraftHalfSize = 20.0;
// Above this height over the ground (metres) an aircraft is flying and in no one's way.
constexpr double kFlyingHeight = 10.0;
// Deceleration objects brake with for the aircraft, m/s².
constexpr double kAvoidDeceleration = 2.5;

// Registers the instance dataref that says an object is waiting for the aircraft (once): done when the
// behaviour is first switched on, before the objects that may use it are loaded.
void RegisterAvoidDataref();
// The name of that dataref, and of the one that says what the object waits for (AnimObj::WaitingFor).
extern const char* const kWaitingDataref;
extern const char* const kWaitingForDataref;

class AircraftAvoidance {
  public:
    // One frame of a package: with bOn, sets fltAvoidRoom and bWaitingForAircraft of its moving objects and
    // its trains' lead cars; without, clears what an earlier frame set. Call after the local frame is set to
    // the package's origin.
    void Update(ObjectPackage& pkg, bool bOn);
    // Forgets the boxes (the routes' objects are new after an activation; the routes may have changed).
    void Reset();
    // The aircraft, as this frame's Update found it, stands on the route's first waypoint (within its
    // circle): an object spawned there would appear inside it, so the route's spawn waits until the aircraft
    // has gone.
    bool HoldsSpawn(std::size_t ulRoute) const;

  private:
    struct LegLine {
        double dblFromX, dblFromY, dblToX, dblToY;  // local metres
        double dblLength;                           // metres, as the leg measures itself
        bool bGondola;
    };
    struct Box {
        double dblMinX, dblMaxX, dblMinY, dblMaxY;  // local metres, widened
    };
    struct Aircraft {
        double dblX = 0.0;  // local metres
        double dblY = 0.0;
        double dblRadius = 0.0;  // metres: half size plus clearance
        double dblEast = 0.0;    // velocity, metres a second
        double dblNorth = 0.0;
        bool bUser = false;  // the user's aircraft
    };

    void Prepare(const ObjectPackage& pkg);
    // This frame's aircraft near the package, into vctAircraft; false when there is none.
    bool ReadAircraft(const ObjectPackage& pkg);
    void ClearAll(ObjectPackage& pkg);
    // The room before the aircraft along the object's path, metres, or -1 when the path is clear.
    double RoomBefore(const ObjectPackage& pkg, const AnimObj& obj, const Aircraft& aircraft) const;
    void Check(const ObjectPackage& pkg, AnimObj& obj);
    bool Near(const Box& box, const Aircraft& aircraft) const;
    // A coarse test in degrees: the aircraft may be near some route of the package.
    double BoxReach(const GroundAircraft& ground, const ObjectPackage& pkg) const;
    bool InLocalBox(const GroundAircraft& ground, double dblBound, double dblOriginX,
                    double dblOriginZ) const;
    bool InDegreeBox(const GroundAircraft& ground, double dblGroundLat, double dblGroundLon,
                     const ObjectPackage& pkg) const;

    bool bPrepared = false;
    bool bMarked = false;                        // some object has a room set
    bool bAircraftNear = false;                  // some aircraft is on the ground near some route this frame
    std::vector<Aircraft> vctAircraft;           // this frame's aircraft near the package
    std::vector<std::vector<LegLine>> vctLines;  // per route, per leg
    std::vector<Box> vctBoxes;                   // per route, before widening
    Box boxAll{0.0, 0.0, 0.0, 0.0};              // round every route, before widening
    std::vector<char> vctNear;                   // per route: its box holds an aircraft this frame
    double dblWiden = 0.0;                       // metres: the longest braking distance plus the margin
    double dblLongestBrakingTime = 0.0;          // seconds, of the fastest object
    double dblBoxRadius = 0.0;                   // metres from the package's origin that hold every route
    double dblCosOrigin = 1.0;                   // of the origin's latitude
};
