// The spacing pass of the animation loop: every moving object on a route with a minimum spacing looks for
// the nearest object ahead of it (within 45 degrees of its heading) on its own route and, when it is about
// to change routes, on the route it enters, and follows it when it lies within reaction distance.
//
// An object reacts only to an object within 5 x its route's minimum spacing (the follow gap, distance minus
// spacing, must be under 4 x the spacing), so only objects that can lie that close need to be looked at.
// Each route's objects are kept sorted along one axis (latitude, or longitude for routes that run more east
// than north), and an object sweeps only the neighbours whose coordinate on that axis lies within its reach;
// an object heading clearly along the axis sweeps only the side it faces, since nothing behind it can lie
// within 45 degrees of its heading. Objects move little from frame to frame, so the order of the previous
// frame is nearly right and an insertion sort restores it in about one comparison per object: the cost per
// object does not grow with the number of objects on its route.
//
// The result is exactly that of comparing each object with every other object of its route in object-list
// order: the candidates found by the sweep are taken in list order with the same comparisons, and objects
// beyond reaction distance can never displace one within it. Distances and bearings between neighbours are
// first estimated by short series that stay within a few nanometres and microradians of what
// GetWorldDistance and GetWorldHeading compute; wherever an estimate lies too close to a decision (the edge
// of the cone ahead, a tie, the rounding of a gap to float) the exact function decides.
//
// An object with nothing within reaction distance ahead does not follow: its nearest gap and follow gap are
// -1 and its follow speed 0. (A follow gap left over from an earlier frame would otherwise make it brake,
// later, for whatever object happens to be ahead however far away.) Objects whose drawn position is not a
// number take no part.
//
// The index keeps its buffers and the sorted order from frame to frame, so a pass allocates nothing once
// they have grown to the traffic. Each package keeps its own index (it works with any package, but the
// order it keeps is only a good start for the package it last saw). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AnimObj;
class ObjectPackage;

class SpacingIndex {
  public:
    // Sets fltNearestGap, fltFollowGap, fltFollowSpeed and ulFollowing of every active object whose route
    // has a minimum spacing (>= 0); of two objects that would follow each other, the one earlier in the
    // object list follows nothing. A next route that does not exist raises std::out_of_range.
    void Update(ObjectPackage& pkg);

  private:
    static constexpr std::size_t NoRoute = static_cast<std::size_t>(-1);

    // What the comparisons need of one object that can be followed, copied once per frame so that they
    // never go back to the object list.
    struct Entry {
        double dblCoord[2];   // latitude, and longitude relative to the route's reference, degrees
        double dblCosLat;     // cosine of the drawn latitude
        std::size_t ulIndex;  // the object's index in the package's object list
        std::size_t ulNext;   // a spaced route it is about to enter, or NoRoute
        float fltSpeed;       // m/s
    };
    // One route's objects, sorted along its axis.
    struct Lane {
        std::size_t ulBegin = 0;  // range in vctEntries
        std::size_t ulEnd = 0;
        int intAxis = 0;             // 0: sorted by latitude, 1: by longitude
        float fltSpacing = -1.0f;    // the route's minimum spacing, metres (< 0: none, 0: no spacing pass)
        bool bScanOnly = false;      // no usable sweep this frame: its objects are examined one by one
        bool bNear = false;          // its followers' boxes are small enough for the estimates unchecked
        bool bSidesAllowed = false;  // every follower lies clear of the poles for the side shortcut
        double dblSideReach = -1.0;  // the latitude reach dblSideCos was worked out for
        double dblSideCos = 2.0;     // the cosine below which a follower may be too near a pole
        double dblRefLat = 0.0;      // reference point: the route's first waypoint, degrees
        double dblRefLon = 0.0;
        double dblCosRef = 1.0;  // cosine and sine of the reference latitude
        double dblSinRef = 0.0;
        double dblRadius = 0.0;      // metres: search radius of the route's own objects
        double dblRadiusTerm = 0.0;  // its haversine term
        double dblLatReach = 0.0;    // half-widths of the box that holds that radius, degrees
        double dblLonReach = 0.0;
        double dblLonSpan = 0.0;  // largest distance of an object from the reference in longitude, degrees
        double dblReachPerMetre[2] = {0.0, 0.0};  // reaches over the radius, degrees per metre
    };
    // One object ahead within the search radius, pending the comparisons made in list order.
    struct Candidate {
        std::size_t ulIndex;
        float fltSpeed;
        bool bExact;         // dblDistance is the exact great-circle distance, not the close estimate
        double dblDistance;  // metres
        bool operator<(const Candidate& other) const { return ulIndex < other.ulIndex; }
    };
    // What the comparisons need of an object's heading, kept while the heading stays the same (on a straight
    // leg): its sine and cosine, and the side of the follower that can hold anything ahead along each axis.
    struct HeadingTrig {
        double dblHeading;
        double dblSin;
        double dblCos;
        bool bPlain;                  // a usual heading: the cone is estimated, else always decided exactly
        signed char chrSide[2];       // by axis: +1 up the axis only, -1 down only, 0 both ways
        signed char chrPlainSide[2];  // the same for a plain heading, else 0
    };
    // The object looking ahead, with what its comparisons need more than once.
    struct Follower {
        const AnimObj* pObj = nullptr;
        std::size_t ulIndex = 0;     // its index in the object list
        const Lane* pOwn = nullptr;  // its own route's lane: its radius and reach
        double dblLat = 0.0;         // drawn position, degrees
        double dblLon = 0.0;
        double dblOwnCoord[2] = {0.0, 0.0};  // its place in its own lane: latitude, relative longitude
        double dblCosLat = 1.0;
        const HeadingTrig* pTrig = nullptr;  // its heading's sine, cosine and sides
    };

    // The helpers declared inline have one or two callers, all in the pass itself, which is run for every
    // object every frame.
    // Works out each route's reference and axis; true when no lane changed since the previous pass.
    bool PrepareLanes(const ObjectPackage& pkg);
    void FileObjects(ObjectPackage& pkg);
    void FileInLanes(ObjectPackage& pkg);
    // The route an object is filed under now, or NoRoute (stopping it from following when its route has a
    // spacing but it cannot take part).
    std::size_t RouteToFile(ObjectPackage& pkg, std::size_t ulIndex);
    // The same without changing anything: *bBadNext set when the object's next route does not exist.
    inline std::size_t RouteNow(const ObjectPackage& pkg, std::size_t ulIndex, bool* bBadNext) const;
    // With the lanes of the previous pass: the entries are brought up to date in place, and objects that
    // changed route are moved (Regroup); true. False when the full filing must decide (it throws).
    bool RefreshEntries(ObjectPackage& pkg);
    void Regroup(const ObjectPackage& pkg);
    // Otherwise: the lanes are laid out again, starting from the previous pass's order.
    void LayOutLanes(const ObjectPackage& pkg);
    inline void FillEntry(const ObjectPackage& pkg, Entry& entry, std::size_t ulIndex, std::size_t ulRoute);
    void SortLane(Lane& lane);
    void SetReach(const ObjectPackage& pkg, std::size_t ulRoute);
    // Out of line: inlined into the sweeps of FollowInNearLane, which rarely need it, it crowds their
    // registers.
    void Follow(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulSelf);
    // Every follower of a lane whose boxes are small enough for the estimates unchecked (bNear), sorted
    // along Axis.
    template <int Axis>
    void FollowInNearLane(ObjectPackage& pkg, std::size_t ulRoute);
    // Follow for a follower of a near lane (at ulSelf) about to enter another route, once its own lane has
    // been swept: ulFound candidates, the first of them given, all of them in vctCandidates when there are
    // two or more.
    void FollowIntoNext(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulSelf, std::size_t ulFound,
                        const Candidate& first);
    // The follower at place self of lane ulRoute, with its heading's trigonometry.
    inline Follower MakeFollower(AnimObj& obj, const Entry& self, std::size_t ulRoute,
                                 const HeadingTrig& trig);
    // The nearest collected candidate, as a full scan in list order finds it, becomes what the object follows
    // in lane ulRoute; without one it follows nothing.
    inline void FollowNearestCandidate(ObjectPackage& pkg, AnimObj& obj, std::size_t ulRoute);
    // Sets the object's gaps and follow speed from the nearest object ahead.
    static inline void SetFollowing(AnimObj& obj, float fltNearest, float fltSpeedAhead, std::size_t ulAhead,
                                    float fltSpacing);
    // Of two objects that follow each other, the one earlier in the list follows nothing.
    void ReleaseMutualHolds(ObjectPackage& pkg) const;
    // Collects the objects of route ulRoute that may lie ahead of the follower within its radius; ulSelf is
    // the follower's own place in vctEntries when the route is its own, else NoRoute.
    inline void CollectCandidates(const ObjectPackage& pkg, const Follower& follower, std::size_t ulRoute,
                                  std::size_t ulSelf);
    // Takes the entry as a candidate when it lies ahead within the radius; true when it did.
    inline bool ConsiderEntry(const ObjectPackage& pkg, const Follower& follower, const Entry& entry,
                              double dblDLat, double dblDLon, bool bSkipSamePlace);
    static void RefreshHeading(HeadingTrig& trig, double dblHeading);
    // The first place in the lane whose coordinate on its axis is at least (FirstAtLeast) or above
    // (FirstAbove) the value: searched from the follower's own place, or by halving when it is NoRoute. From
    // its own place, the value is at most (FirstAtLeast) or at least (FirstAbove) its own coordinate.
    inline std::size_t FirstAtLeast(const Lane& lane, double dblValue, std::size_t ulSelf) const;
    inline std::size_t FirstAbove(const Lane& lane, double dblValue, std::size_t ulSelf) const;
    void ScanLane(const ObjectPackage& pkg, const Follower& follower, const Lane& lane, bool bSkipSamePlace);
    // The nearest candidate as a full scan in list order finds it: its distance as a float, its speed and
    // its index. False when there is none.
    inline bool NearestInListOrder(const ObjectPackage& pkg, const AnimObj& obj, float* fltNearest,
                                   float* fltSpeedAhead, std::size_t* ulAhead);
    // Longitude half-width of the box that holds every point within dblRadius metres, degrees; 180 or more
    // when the box would reach round the globe.
    double LonReach(double dblRadius) const;

    std::vector<Lane> vctLanes;               // one per route
    std::vector<std::size_t> vctFill;         // per route: next free place while filing
    std::vector<std::size_t> vctRouteNow;     // per object: the route it is filed under, or NoRoute
    std::vector<std::size_t> vctRouteBefore;  // the same for the previous pass
    std::vector<std::size_t> vctUnfiled;      // the objects not filed under a route in the previous pass
    std::vector<std::size_t> vctArrivals;     // objects filed under a route they were not filed under before
    std::vector<Entry> vctSpare;              // the lanes being regrouped
    std::vector<std::size_t> vctOrder;        // while laying out: the previous pass's objects in their order
    std::vector<HeadingTrig> vctHeadings;     // per object
    std::vector<Entry> vctEntries;            // the lanes: grouped by route, sorted along its axis
    std::vector<Candidate> vctCandidates;     // one object's candidates
    double dblMinCosLat = 1.0;                // cosine of the largest drawn latitude among filed objects
    // The radius and reaches last worked out, with the spacing and cosine bound they were worked out for.
    struct ReachMemo {
        float fltSpacing = -1.0f;
        double dblMinCosLat = -1.0;
        double dblRadius = 0.0;
        double dblRadiusTerm = 0.0;
        double dblLatReach = 0.0;
        double dblLonReach = 0.0;
    } reachMemo;
};
