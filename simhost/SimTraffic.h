// Other aircraft for a tarvelo-sim run (--traffic FILE): CSV rows "seconds,id,lat,lon,heading,agl" or
// "seconds,id,lat,lon,heading,agl,span", each id an aircraft flown along its own rows with linear
// interpolation, there from its first row's time to its last one's. They are published as X-Plane publishes
// AI and plugin traffic: in the TCAS target arrays (slots 1 to 63, slot 0 being the user's aircraft), in the
// 19 multiplayer slots, or both (--traffic-into), each id in the slot of its order of first appearance.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class SimTrafficError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SimTraffic {
  public:
    enum class Into { Tcas, Multiplayer, Both };
    struct Row {
        double dblSeconds = 0.0;
        double dblLat = 0.0;  // degrees
        double dblLon = 0.0;
        double dblHeading = 0.0;  // degrees true
        double dblAgl = 0.0;      // metres above the ground
        double dblSpan = 0.0;     // metres; 0: not given
    };
    struct Aircraft {
        std::string strId;
        std::vector<Row> vctRows;  // times never decrease
    };

    // Blank lines, lines starting with '#' and a first line that is a header are skipped. Throws
    // SimTrafficError naming the file and line: a row that cannot be read, a time that goes back for its id,
    // a negative height or span, a place not on the earth, more aircraft than the slots published hold.
    static SimTraffic Load(const std::string& strPath, Into into);

    // Publishes every aircraft as it is at this time; one before its first or after its last row is gone
    // (its TCAS slot empty, its multiplayer slot's gear up and far below).
    void Publish(double dblSeconds) const;
    const std::vector<Aircraft>& List() const { return vctAircraft; }
    // Where an aircraft is at this time, between its rows; false before its first row or after its last.
    static bool At(const Aircraft& aircraft, double dblSeconds, Row* row);

  private:
    std::vector<Aircraft> vctAircraft;
    Into into = Into::Both;
};
