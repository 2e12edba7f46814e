// One moving object: a car on a highway, a bus on a loop, one car of a train.
//
// The object travels the legs of its package's routes, rounding each waypoint on a short quadratic curve,
// braking for stops and for slower objects ahead, and hands its pose and values to its simulator instance.
// It refers to routes, legs and its instance by index into the owning package, never by address, so the
// package's lists may grow while objects live. Objects are copied by value (into the package's object
// list, into a train's car list).
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

class AnimLeg;
class ObjectPackage;
class Route;

class AnimObj {
  public:
    // "No route / no leg": all bits set.
    static constexpr std::size_t NoIndex = static_cast<std::size_t>(-1);
    // Values handed to the instance each frame: distance travelled, speed, the ten object values, then 1
    // while it waits (for an aircraft, or at a crossing), then what it waits for (WaitingFor); the last two
    // are read only by instances that list their datarefs.
    static constexpr std::size_t ValueCount = 14;
    // What an object waits for, as tvo/anim_obj_waiting_for gives it.
    enum WaitingFor : int {
        kWaitingForNothing = 0,
        kWaitingForUser = 1,
        kWaitingForAircraft = 2,
        kWaitingForVehicle = 3
    };
    using ValueList = std::array<float, ValueCount>;

    AnimObj();

    // Advances by dt seconds; false when the object is not (or no longer) active. Every output may be null.
    // dblViewLat/dblViewLon (degrees) are the viewer's position, passed on to the instance for its sound
    // range.
    bool Animate(ObjectPackage& package, bool bNoDraw, double dblDt, double* stepOut, double* latOut,
                 double* lonOut, float* headingOut, double dblViewLat, double dblViewLon);
    // Animates the package's active objects from index ulFrom on, in list order, as Animate with no outputs
    // would, and stops at the first that is no longer active: returns its index (for the caller to remove it
    // and go on after it), or the list's size when all were moved.
    static std::size_t AnimateFrom(ObjectPackage& package, std::size_t ulFrom, bool bNoDraw, double dblDt,
                                   double dblViewLat, double dblViewLon);
    // Enters a leg: decides the next leg (and its branch), starts the leg's dataref operations.
    void SetLeg(ObjectPackage& package, std::size_t route, std::size_t leg);
    // Computes the curve from the current leg into the next one.
    void SetCurve(ObjectPackage& package);
    // Computes fltNextCurveOffset: how far before the end of the current leg the next curve starts.
    void GetNextCurveRadius(ObjectPackage& package);
    // The next Animate advances exactly step (+ any leftover) metres and, when faceLat > -500, faces that
    // point.
    void SetOverrides(double dblStep, double faceLat, double faceLon);
    // Takes over another object's curve, route and leg state (not its fltNextCurveOffset).
    void SyncLegAndNextFromObj(const AnimObj& other);
    // Gives its instance the pose it last had again, with the object's values as they are now: after the
    // simulator's local frame moved, an object not drawn this frame (held at a stop) would otherwise stand
    // where its old local coordinates now point. Nothing for an object no longer active.
    void Replace(ObjectPackage& package) const;
    // Draws the object where it stands now, without moving it: the one drawing of an object that stands
    // when priming ends, or whose instance was not shown yet when it came to stand.
    void DrawWhereItStands(ObjectPackage& package, double dblViewLat, double dblViewLon);
    // Its instance is shown in the simulator.
    bool IsShown(const ObjectPackage& package) const;
    // Shows the object standing: its instance gets speed 0 at the pose it has (drawn there first if it was
    // never shown). Nothing for an object no longer active.
    void ShowStanding(ObjectPackage& package, double dblViewLat, double dblViewLon);

    int intInstance = -1;           // slot in the package's instance list
    float fltWaitTimer = 0.0f;      // seconds held at the current stop
    double dblDistance = 0.0;       // metres along the current leg, or along the curve while bInCurve
    double dblDistTravelled = 0.0;  // metres in total
    bool bActive = true;            // false once it has run off the end of a one-way route
    bool bInCurve = false;          // travelling the current curve
    bool bHolding = false;          // was held at a stop
    float fltSpeed = 1.0f;          // m/s
    float fltAccel = 0.0f;          // m/s², negative when braking
    std::shared_ptr<std::vector<float>> spObjValues;  // the ten values, shared with the object's steppers
    double dblForcedStep = -1.0;  // metres; > 0: the next Animate advances exactly this far
    double dblFaceLat = -1000.0;  // degrees; > -500: the next drawing faces this point
    double dblFaceLon = -1000.0;
    double dblLeftover = 0.0;   // metres overshot past the end of a leg or curve, not yet travelled
    double dblCurveLat0 = 0.0;  // curve start, on the current leg (degrees)
    double dblCurveLon0 = 0.0;
    double dblCurveLat1 = 0.0;  // control point: the waypoint between the two legs
    double dblCurveLon1 = 0.0;
    double dblCurveLat2 = 0.0;  // curve end, on the next leg
    double dblCurveLon2 = 0.0;
    double dblCurveAlt0 = 0.0;  // metres MSL at curve start and end
    double dblCurveAlt2 = 0.0;
    // The secant and tangent of the control point's latitude (secant not a number: not worked out), for
    // the Mercator latitudes of the curve's headings.
    double dblCurveSecLat1 = std::numeric_limits<double>::quiet_NaN();
    double dblCurveTanLat1 = 0.0;
    float fltCurveHeading0 = 0.0f;  // degrees
    float fltCurveHeading2 = 0.0f;
    float fltCurvePitch0 = 0.0f;  // degrees
    float fltCurvePitch2 = 0.0f;
    float fltCurveLength = 0.0f;  // metres
    float fltCurveOffset = 0.0f;  // metres before/after the waypoint where the curve starts/ends; 0 = none
    float fltNextCurveOffset = 0.0f;  // the same for the transition at the end of the current leg
    std::size_t ulRoute = 0;
    std::size_t ulLeg = 0;
    std::size_t ulNextRoute = NoIndex;
    std::size_t ulNextLeg = NoIndex;
    float fltNearestGap = -1.0f;  // metres to the nearest object ahead; -1 none (set by the spacing pass)
    float fltFollowGap = -1.0f;   // metres beyond the minimum spacing to the object ahead; -1 not following
    float fltFollowSpeed = 0.0f;  // m/s to match behind the object ahead
    std::size_t ulFollowing = NoIndex;  // the object ahead it follows (spacing pass); NoIndex none
    bool bFollowBraked = false;         // has braked for an object ahead at least once; never cleared
    float fltAvoidRoom = -1.0f;  // metres left before the user's aircraft on its path; -1 the path is clear
    bool bWaitingForAircraft = false;   // braking or standing for an aircraft
    bool bWaitingForUser = false;       // and that aircraft is the user's
    float fltGiveWayRoom = -1.0f;       // metres left before a crossing held by another route; -1 none
    float fltGiveWayWait = 0.0f;        // seconds it has been giving way without a break
    double dblGiveWayFreeUntil = -1.0;  // metres travelled: up to here it gives way to no one (released)
    double dblDrawnLat = 0.0;           // where the object was last drawn (degrees, metres MSL, degrees)
    double dblDrawnLon = 0.0;
    double dblDrawnAlt = 0.0;
    double dblDrawnHeading = 0.0;

  private:
    struct PassState;
    // Where a frame's results go; any pointer may be null.
    struct Outputs {
        double* stepOut;
        double* latOut;
        double* lonOut;
        float* headingOut;
        double viewLat;
        double viewLon;
    };
    enum class PassResult { Moved, Held, Finished };

    // Animate's body, inlined into Animate and into AnimateFrom's loop.
    bool AnimateHere(ObjectPackage& package, bool bNoDraw, double dblDt, double* stepOut, double* latOut,
                     double* lonOut, float* headingOut, double dblViewLat, double dblViewLon);
    // The steps of a pass are declared inline: each has one caller, in the frame of every moving object.
    // One movement pass; dblCarryIn < 0 means a fresh step, otherwise the overshoot of the previous pass.
    PassResult RunPass(ObjectPackage& package, bool bNoDraw, double dblDt, double dblCarryIn,
                       const Outputs& outputs, double* dblCarryOut);
    inline bool HoldAtCurveStart(ObjectPackage& package, const AnimLeg& leg, bool bNoDraw, double dblDt,
                                 bool bCarrying, const Outputs& outputs);
    // route: the one the object is on, leg: its current leg.
    inline void AdjustSpeed(ObjectPackage& package, const Route& route, const AnimLeg& leg, double dblDt);
    // Limits the speed v (m/s) and acceleration a (m/s²) so that the object stands at the end of dblRoom
    // metres: before an aircraft, or before a crossing it gives way at.
    static void BrakeForRoom(double dblRoom, double dblDt, double* v, double* a);
    // stepToTrim: the reported step to take an overshoot back out of, or null.
    inline bool AdvanceOnLeg(ObjectPackage& package, const AnimLeg& leg, double* stepToTrim,
                             PassState* pState, double* dblCarryOut);
    void AdvanceInCurve(ObjectPackage& package, double* stepToTrim, PassState* pState, double* dblCarryOut);
    // The secant and tangent of the curve's control point latitude, once its points are set.
    void SetCurveLatitude();
    // The heading of the curve between a point on its first arm and one on its second.
    double CurveHeading(double dblLatA, double dblLonA, double dblLatB, double dblLonB) const;
    // The point of the current curve at parameter t (0 at its start, 1 at its end).
    void CurvePoint(double t, PassState* pState) const;
    // pLegNow: the current leg when the caller has it at hand, else null.
    // The values handed to the instance: distance travelled, speed, the ten object values.
    inline void FillValues(ValueList& values) const;
    inline void Draw(ObjectPackage& package, const PassState& state, const AnimLeg* pLegNow,
                     double dblStartLegLength, const Outputs& outputs);
    void ResetOverrides();
    // What it brakes or stands for now: the nearer of an aircraft and a crossing.
    WaitingFor WaitingNow() const;
    // A distance along the current curve as the equivalent distance along the current leg: only the
    // curve's second half lies on this leg.
    double DistanceAlongLegInCurve(double dblCurveDistance) const;
};
