// Traffic of different routes giving way to each other where their roads cross or run together.
//
// Where a leg of one route comes within kGiveWayHalfWidth of a leg of another, the stretch of each leg that
// does so is one crossing, found once after activation. A crossing is held by one route at a time: the first
// to reach it takes it, its objects drive through, and the objects of other routes stand kGiveWayStandOff
// before it (braking with the aircraft's curve) until the last of the holder's objects has left it
// kGiveWayClear behind. Within a route nothing changes: its spacing still keeps its objects apart.
//
// An object looks along its path as the aircraft check walks it (the rest of its leg, its decided next leg
// and the legs after it), as far as it needs to brake to a stand plus kGiveWayStandOff and a margin: a
// crossing within that reach is asked for, the nearest one refused is where it stands. Every object, every
// car of a train included, holds the crossings it stands in, so a train gives way and is given way to as a
// whole.
//
// So that no route keeps a crossing from the others for good, a route that has held a crossing for
// kGiveWayTurn seconds while another waits lets no more of its objects in than are past stopping; then the
// crossing goes to the waiting route. Crossings close together can still hold each other in a ring (two
// routes crossing twice within a car's length); an object that has given way for kGiveWayRelease seconds
// drives on regardless, giving way to no one for its look-ahead, and takes its crossings.
//
// Cost: the crossings are found by a sweep over the legs' boxes, not by all pairs; a frame walks each
// object's few crossings ahead and allocates nothing.
#pragma once

#include <cstddef>
#include <vector>

class AnimObj;
class ObjectPackage;

// Half the width of a road, metres: legs of two routes closer than this share the ground between them.
constexpr double kGiveWayHalfWidth = 3.0;
// An object that gives way stands this far before the crossing, metres.
constexpr double kGiveWayStandOff = 4.0;
// An object holds a crossing until it is this far beyond it, metres: its rear is out of the way.
constexpr double kGiveWayClear = 3.0;
// Seconds a route keeps a crossing while another waits for it.
constexpr double kGiveWayTurn = 10.0;
// Seconds an object gives way before it drives on regardless: GroundTraffic's wait.
constexpr float kGiveWayRelease = 60.0f;

class GiveWay {
  public:
    // One frame of dt seconds for a package: with bOn, sets fltGiveWayRoom of its moving objects and its
    // trains' lead cars; without, clears what an earlier frame set. Call after the local frame is set to the
    // package's origin.
    void Update(ObjectPackage& pkg, bool bOn, double dblDt);
    // Forgets the crossings (the routes may have changed since the last activation).
    void Reset();
    // The route's first waypoint lies in a crossing another route holds or waits for: an object spawned there
    // would appear on top of that route's traffic, or keep it waiting.
    bool HoldsSpawn(std::size_t ulRoute) const;
    // The crossings found (for tests and the log).
    std::size_t CrossingCount() const { return vctCrossings.size(); }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The stretch of one leg that a crossing covers, metres along the leg as it measures itself.
    struct Side {
        std::size_t ulRoute;
        std::size_t ulLeg;
        double dblEntry;
        double dblExit;
    };
    struct Crossing {
        Side sides[2];
        std::size_t ulOwner = kNone;   // the route that holds it
        double dblSince = 0.0;         // seconds on the clock: when the owner took it
        std::size_t ulWaiter = kNone;  // a route that waited for it last frame, and this frame
        std::size_t ulWaiterNow = kNone;
        std::size_t ulIntruder = kNone;  // a route inside it that does not hold it, last frame and this frame
        std::size_t ulIntruderNow = kNone;
        int intHolders = 0;  // this frame: the owner's objects asking for it or standing in it
    };
    // A crossing as one leg meets it.
    struct LegCrossing {
        double dblEntry;
        double dblExit;
        std::size_t ulCrossing;
    };
    void Prepare(const ObjectPackage& pkg);
    void FindCrossings(const ObjectPackage& pkg, const std::vector<std::vector<double>>& vctLegXY);
    void ClearAll(ObjectPackage& pkg);
    // Metres along its current leg; negative on the curve before it.
    static double AlongOf(const AnimObj& obj);
    // The crossings the object stands in (or has not left kGiveWayClear behind, or that lie less than
    // dblAhead metres ahead of it) are held for its route.
    void Occupy(const ObjectPackage& pkg, const AnimObj& obj, double dblAhead);
    void OccupyLeg(std::size_t ulRoute, std::size_t ulLeg, double dblAlong, double dblAhead,
                   std::size_t ulOwnRoute);
    // Walks the path ahead, asks for its crossings; the room before the first refused, or -1.
    double Ask(const ObjectPackage& pkg, const AnimObj& obj);
    // One crossing dblAhead metres ahead: true when the object may drive into it.
    bool Grant(Crossing& crossing, const AnimObj& obj, double dblAhead);
    // The object can still stand dblRoom metres ahead, braking no harder than for an aircraft.
    bool CanStandBefore(const AnimObj& obj, double dblRoom) const;
    void Decide(ObjectPackage& pkg, AnimObj& obj, double dblDt);
    void EndFrame();

    bool bPrepared = false;
    bool bMarked = false;          // some object has a room set
    double dblClock = 0.0;         // seconds of this package's frames while switched on
    double dblFrameDt = 0.0;       // seconds: this frame's
    double dblLongestReach = 0.0;  // metres: the look-ahead of the package's fastest object
    std::vector<Crossing> vctCrossings;
    std::vector<LegCrossing> vctLegCrossings;           // every leg's, in leg order and by entry
    std::vector<std::vector<std::size_t>> vctLegFirst;  // per route, per leg and one more: its first entry
    std::vector<std::vector<double>> vctLegLength;  // per route, per leg: metres, as the leg measures itself
};
