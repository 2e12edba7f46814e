// How traffic moves, frame by frame, as the simulator sees it: a package run through the animation loop
// with every moving object and train car watched in every frame. Nothing may stand still for longer than
// 5 s unless a WAIT, an object ahead or the user's aircraft holds it, and no two objects keep each other
// back (each the nearest ahead of the other) for longer than 60 s; what stands reports speed 0; and each
// object's distance travelled is the length of the path its instance was drawn along (to 1 %): the way its
// route leads from one drawing to the next, through a waypoint where it turns about between two frames.
//
// Used by MotionPropertyTest on a fixed sample and by scripts/motion-set.sh on the whole generated set.
#pragma once

#include <string>
#include <vector>

namespace motion_test {

struct MotionFigures {
    int intObjects = 0;  // moving objects and train cars watched
    int intFrozen = 0;   // stood still longer than 5 s with nothing holding them, or held by each other
    int intSpeedWhileStanding = 0;         // stood still for half a second and reported a speed
    int intDistanceOff = 0;                // distance travelled more than 1 % from the path drawn
    double dblWorstDistanceError = 0.0;    // the largest of those differences, as a fraction of the path
    double dblLongestUnheldStill = 0.0;    // seconds
    std::vector<std::string> vctProblems;  // the first few, described
    void Add(const MotionFigures& other);
};

struct RunSettings {
    double dblSeconds = 1200.0;  // simulated time
    int intFps = 30;
    int intPrimeTime = 0;  // seconds
};

// Runs an Objects.tvo text as the package in folder strFolder (under tests/data), its local frame around
// the origin (degrees), and watches its traffic. Ends with the package deactivated.
MotionFigures RunAndWatch(const std::string& strFolder, const std::string& strObjects, double dblOriginLat,
                          double dblOriginLon, const RunSettings& settings);

// The origin of the generated packages, degrees; their objects are those of tests/data/anim.
constexpr double kGeneratedLat = 47.0;
constexpr double kGeneratedLon = 8.0;

// A random package of highways, loops, trains of 1 to 8 cars and gondolas: legs from 1 m to 2 km, turns up to
// U-turns, waits, branches and reversals. The same seed gives the same package.
std::string GeneratedObjects(unsigned int ulSeed);

}  // namespace motion_test
