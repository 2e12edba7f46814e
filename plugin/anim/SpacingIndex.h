// The spacing pass of the animation loop: every moving object on a route with a minimum spacing looks for
// the nearest object ahead of it (within 45 degrees of its heading) on its own route and, when it is about
// to change routes, on the route it enters, and follows it when it lies within reaction distance.
//
// An object reacts only to an object within 5 x its route's minimum spacing (the follow gap, distance minus
// spacing, must be under 4 x the spacing), so only objects that can lie that close need to be looked at.
// The pass therefore files each route's objects into a grid of cells about one reaction distance wide
// (by their drawn position; the cells are hashed into a table about twice as long as the route has objects)
// and examines only the cells around each object: the cost per object does not grow with the number of
// objects on its route.
//
// The result is exactly that of comparing each object with every other object of its route in object-list
// order: the candidates found in the grid are taken in list order with the same comparisons, and objects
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
// The index keeps its buffers from frame to frame, so a pass allocates nothing once they have grown to the
// traffic. Main thread only; one index may serve every package in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class AnimObj;
class ObjectPackage;

class SpacingIndex {
  public:
    // Sets fltNearestGap, fltFollowGap and fltFollowSpeed of every active object whose route has a
    // minimum spacing (>= 0). A next route that does not exist raises std::out_of_range.
    void Update(ObjectPackage& pkg);

  private:
    // What the comparisons need of one object that can be followed, copied once per frame so that they
    // never go back to the object list.
    struct Entry {
        std::size_t ulIndex;  // the object's index in the package's object list
        std::size_t ulLeg;
        double dblDistance;  // metres along its leg
        double dblLat;       // drawn position, degrees; in a grid relative to the grid's reference
        double dblLon;
        double dblCosLat;  // cosine of the drawn latitude
        float fltSpeed;    // m/s
    };
    // One route's objects as a grid: entries grouped by the hash of their cell.
    struct Group {
        std::size_t ulBegin = 0;  // range in vctEntries and vctCells
        std::size_t ulEnd = 0;
        std::size_t ulSlotBase = 0;  // the route's part of vctSlotStart: one more than its slots
        unsigned intSlotShift = 63;  // a cell's slot is the top bits of its key times a constant
        double dblRadius = 0.0;      // metres: search radius of the route's own objects
        double dblRadiusTerm = 0.0;  // its haversine term
        double dblLatReach = 0.0;    // half-widths of the box that holds that radius, degrees
        double dblLonReach = 0.0;
        double dblCellLat = 0.0;  // cell size, degrees: two reaches, so that a box spans at most 2 x 2 cells
        double dblCellLon = 0.0;
        double dblRefLat = 0.0;  // grid origin, degrees
        double dblRefLon = 0.0;
        double dblCosRef = 1.0;  // cosine and sine of the reference latitude
        double dblSinRef = 0.0;
        bool bScanOnly = false;  // no usable grid: its objects are examined one by one
    };
    // One object ahead within the search radius, pending the comparisons made in list order.
    struct Candidate {
        std::size_t ulIndex;
        float fltSpeed;
        bool bExact;         // dblDistance is the exact great-circle distance, not the close estimate
        double dblDistance;  // metres
        bool operator<(const Candidate& other) const { return ulIndex < other.ulIndex; }
    };
    // The object looking ahead, with what its comparisons need more than once.
    struct Follower {
        const AnimObj* pObj = nullptr;
        const Group* pOwn = nullptr;  // its own route's group: its radius and reach
        double dblCosLat = 1.0;
        bool bHeadingReady = false;  // dblSinHeading and dblCosHeading are computed
        bool bExactCone = false;     // an unusual heading: the cone is always decided exactly
        double dblSinHeading = 0.0;
        double dblCosHeading = 0.0;
    };

    void FileObjects(const ObjectPackage& pkg);
    void BuildGrid(const ObjectPackage& pkg, std::size_t ulRoute);
    void Follow(const ObjectPackage& pkg, AnimObj& obj, std::size_t ulIndex, float fltSpacing,
                bool bNextRoute);
    // Collects the objects of route ulRoute that may lie ahead of the follower within its radius.
    void CollectCandidates(const ObjectPackage& pkg, Follower& follower, std::size_t ulRoute,
                           bool bSkipSamePlace);
    void ConsiderEntry(const ObjectPackage& pkg, Follower& follower, const Entry& entry, double dblDLat,
                       double dblDLon, bool bSkipSamePlace);
    void ScanGroup(const ObjectPackage& pkg, const Follower& follower, const Group& group,
                   bool bSkipSamePlace);
    // The nearest candidate as a full scan in list order finds it: its distance as a float and its speed.
    // False when there is none.
    bool NearestInListOrder(const ObjectPackage& pkg, const AnimObj& obj, float* fltNearest,
                            float* fltSpeedAhead);
    // Longitude half-width of the box that holds every point within dblRadius metres, degrees; 180 or more
    // when the box would reach round the globe.
    double LonReach(double dblRadius) const;

    std::vector<Group> vctGroups;              // one per route
    std::vector<std::size_t> vctFill;          // per route: next free place while filing
    std::vector<Entry> vctFiled;               // the objects that can be followed, in list order
    std::vector<std::size_t> vctRouteOfFiled;  // route of each filed object
    std::vector<std::size_t> vctOrder;         // per route: places in vctFiled, in list order
    std::vector<std::uint64_t> vctFiledCells;  // cell of each filed object
    std::vector<std::size_t>
        vctSlotStart;                      // per route and slot: first entry of the slot; one extra per route
    std::vector<Entry> vctEntries;         // the grids: grouped by route, by slot within a route
    std::vector<std::uint64_t> vctCells;   // the cell of each entry, kept apart to stay compact
    std::vector<double> vctCosLat;         // by object index: cosine of the drawn latitude of filed objects
    std::vector<Candidate> vctCandidates;  // one object's candidates
    double dblMinCosLat = 1.0;             // cosine of the largest drawn latitude among filed objects
};
