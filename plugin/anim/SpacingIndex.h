// The spacing pass of the animation loop: every moving object on a route with a minimum spacing looks for
// the nearest object ahead of it (within 45 degrees of its heading) on its own route and, when it is about
// to change routes, on the route it enters, and follows it when it lies within reaction distance.
//
// An object reacts only to an object within 5 x its route's minimum spacing (the follow gap, distance minus
// spacing, must be under 4 x the spacing), so only objects that can lie that close need to be looked at.
// The pass therefore files each route's objects into a grid of cells about one reaction distance wide
// (by their drawn position) and examines only the cells around each object: the cost per object does not
// grow with the number of objects on its route.
//
// The result is exactly that of comparing each object with every other object of its route in object-list
// order: the candidates found in the grid are taken in list order with the same comparisons, and objects
// beyond reaction distance can never displace one within it.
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
#include <vector>

class AnimObj;
class ObjectPackage;

class SpacingIndex {
  public:
    // Sets fltNearestGap, fltFollowGap and fltFollowSpeed of every active object whose route has a
    // minimum spacing (>= 0). A next route that does not exist raises std::out_of_range.
    void Update(ObjectPackage& pkg);

  private:
    // One object filed in a route's grid.
    struct Entry {
        std::uint64_t ulCell;  // row and column, ordered row first
        std::size_t ulIndex;   // the object's index in the package's object list
        double dblLat;         // drawn position relative to the grid's reference, degrees
        double dblLon;
    };
    // One route's objects: in list order, and as a grid sorted by cell then list order.
    struct Group {
        std::size_t ulBegin = 0;  // range in vctMembers and in vctEntries
        std::size_t ulEnd = 0;
        double dblRadius = 0.0;   // metres: beyond this none of its objects reacts to anything
        double dblCellLat = 0.0;  // cell size, degrees
        double dblCellLon = 0.0;
        double dblRefLat = 0.0;  // grid origin, degrees
        double dblRefLon = 0.0;
        bool bScanOnly = false;  // no usable grid: its objects are examined one by one
    };
    // One object within the search box, pending the comparisons made in list order.
    struct Candidate {
        std::size_t ulIndex;
        float fltSpeed;
        double dblDistance;  // metres
        bool operator<(const Candidate& other) const { return ulIndex < other.ulIndex; }
    };

    void GroupByRoute(const ObjectPackage& pkg);
    void BuildGrid(const ObjectPackage& pkg, std::size_t ulRoute);
    // Collects the objects of route ulRoute that may lie ahead of obj within dblRadius metres.
    void CollectCandidates(const ObjectPackage& pkg, const AnimObj& obj, std::size_t ulRoute,
                           bool bSkipSamePlace, double dblRadius);
    void ConsiderCandidate(const AnimObj& obj, const AnimObj& other, std::size_t ulIndex, bool bSkipSamePlace,
                           double dblRadius);
    void ScanGroup(const ObjectPackage& pkg, const AnimObj& obj, const Group& group, bool bSkipSamePlace,
                   double dblRadius);
    // Longitude half-width of the box that holds every point within dblRadius metres, degrees; 180 or more
    // when the box would reach round the globe.
    double LonReach(double dblRadius) const;

    std::vector<Group> vctGroups;          // one per route
    std::vector<std::size_t> vctFill;      // per route: next free place while filing
    std::vector<std::size_t> vctMembers;   // object indices grouped by route, list order within a route
    std::vector<Entry> vctEntries;         // the grids, grouped by route like vctMembers
    std::vector<Candidate> vctCandidates;  // one object's candidates
    double dblMinCosLat = 1.0;             // cosine of the largest drawn latitude among filed objects
};
