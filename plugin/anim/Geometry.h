// Geometry on the earth and in the local metric frame: great-circle distances, rhumb-line headings, a
// process-wide local frame around one origin, quadratic curves and heading arithmetic.
//
// Latitudes and longitudes are decimal degrees (north and east positive); headings are compass degrees
// (0 north, 90 east, clockwise); local coordinates are metres, x east and y north of the origin.
// Nothing here calls the simulator; everything except the local-frame functions is pure.
#pragma once

#include <vector>

// Sphere radius used for every distance, metres.
constexpr double kEarthRadius = 6372797.56085;
// Degrees to radians and back.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;

// The local frame's origin, shared by the whole plugin (main thread only). The animation loop sets it to
// its package's centre at the start of every frame before converting anything.
extern double dblLatOrigin;
extern double dblLonOrigin;
extern bool bCoordSystemInitialized;

// Great-circle (haversine) distance between two points, metres.
double GetWorldDistance(double dblLat1, double dblLon1, double dblLat2, double dblLon2);
// The point dblEast / dblNorth metres from (dblLat0, dblLon0), by a flat offset.
void GetWorldOffset(double dblLat0, double dblLon0, double dblEast, double dblNorth, double* dblLatOut,
                    double* dblLonOut);
// Rhumb-line heading from the first point to the second, degrees in [0, 360); 0 for identical points.
double GetWorldHeading(double dblLat1, double dblLon1, double dblLat2, double dblLon2);
// The eastward step from the first longitude to the second the short way round, radians, as
// GetWorldHeading takes it.
double LongitudeStep(double dblLon1, double dblLon2);
// The last step of GetWorldHeading: the heading of a step dblDeltaLambda radians east (within half a turn)
// and dblDeltaPsi in Mercator latitude north, degrees in [0, 360).
double HeadingOfStep(double dblDeltaLambda, double dblDeltaPsi);
// The same computation as GetWorldHeading; its callers keep the result as a float.
double fltGetBearingBetweenCoords(double dblLat1, double dblLon1, double dblLat2, double dblLon2);

// Sets the local origin; a latitude outside [-90, 90] or longitude outside [-180, 180] is ignored and
// leaves an earlier origin in force.
void InitCoordSystem(double dblLat, double dblLon);
// World to local metres. False (outputs untouched) while no origin has been set.
bool ToLocal(double dblLat, double dblLon, double* dblX, double* dblY);
// Local metres to world. False (outputs untouched) while no origin has been set.
bool ToWorld(double dblX, double dblY, double* dblLat, double* dblLon);

// The point dblDistance metres from (dblX, dblY) along compass heading dblHeading (degrees).
void ExtrudePoint(double dblX, double dblY, double dblDistance, double dblHeading, double* dblXOut,
                  double* dblYOut);
// ExtrudePoint in two steps, for a caller that moves several points along one heading: the sine and cosine
// of the heading, then the move by them. The same operations, so the same results to the bit.
void HeadingDirection(double dblHeading, double* dblSin, double* dblCos);
void ExtrudeAlong(double dblX, double dblY, double dblDistance, double dblSin, double dblCos, double* dblXOut,
                  double* dblYOut);

// Quadratic Bezier through control points P0, P1, P2 at parameter dblT (0..1).
void GetPointOnSimpleCurve(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2, double dblY2,
                           double dblT, double* dblXOut, double* dblYOut);
// Appends P0 and then the points at t = i / intSteps for i = 1..intSteps to the two lists (not cleared
// first); with intSteps <= 0 only P0 is appended.
void SubdivideSimpleCurve(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2, double dblY2,
                          int intSteps, std::vector<double>& vctX, std::vector<double>& vctY);
// Length in metres of a curve whose control points are (x = longitude, y = latitude) in degrees, sampled
// with intSteps segments.
double MeasureSimpleCurveWorld(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2,
                               double dblY2, int intSteps);

// Brings a heading above 360 or below 0 back into [0, 360]; exactly 360 stays 360.
double ResolveHeading(double dblHeading);
// The smaller angle between two headings, degrees in [0, 180].
double GetHeadingDifference(double dblHeadingA, double dblHeadingB);
// Pitch in degrees of a slope with the given rise and run (metres); 0 when run <= 0 or rise == 0.
float fltGetPitch(float fltRise, float fltRun);
