// General movement parameters of one waypoint: speed, wait, reversing and the gondola and pitchless modes.
#pragma once

class ParamGeneral {
  public:
    // Clears what belongs to one waypoint only (reverse, speed, wait); the two modes span waypoints and stay.
    void Reset();

    bool bReverse = false;      // the object runs reversed on the leg that starts here
    float fltSpeed = 0.0f;      // km/h in the file's records, m/s in a leg's copy
    float fltWaitTime = -1.0f;  // seconds to hold at this waypoint; -1 none
    bool bGondola = false;      // the leg runs straight between the terrain heights of its two ends
    bool bPitchless = false;    // objects on the leg are drawn level
};
