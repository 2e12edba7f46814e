// The aircraft's path for a tarvelo-sim run: CSV rows "seconds,lat,lon" or "seconds,lat,lon,agl", flown with
// linear interpolation; agl is the height above the ground in metres, 0 (on the ground) when absent.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A track file that cannot be used; what() names the file and line.
class SimTrackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SimTrack {
  public:
    struct Point {
        double dblSeconds = 0.0;
        double dblLat = 0.0;  // degrees
        double dblLon = 0.0;
        double dblAgl = 0.0;  // metres above the ground
    };

    // Blank lines and lines starting with '#' are skipped, and so is a first line whose first field is not a
    // number (a header such as "seconds,lat,lon"). Times must not decrease. Throws SimTrackError.
    static SimTrack Load(const std::string& strPath);
    static SimTrack FromPoints(std::vector<Point> points);

    // Before the first point the aircraft stands at the first point, after the last at the last one.
    Point At(double dblSeconds) const;
    const std::vector<Point>& Points() const { return vctPoints; }

  private:
    std::vector<Point> vctPoints;
};
