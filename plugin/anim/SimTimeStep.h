// The animation's time step in simulator-time mode, taken from the simulator's date and local time.
//
// X-Plane publishes its local time as a float: late in the day it holds the time only to 4 ms (7.8 ms after
// 18:12), so the difference of two readings jumps between multiples of that while the simulator's own
// clock runs smoothly, and traffic moved by those differences judders. The plugin therefore keeps its own
// reading of the clock: advanced by each frame's wall time at the rate the clock was seen to run over the
// last seconds, pulled gently onto what the clock shows, and never further from it than two of its quanta.
// The steps are as smooth as the frames, and over any stretch of time they add up to the clock's own
// advance to within those quanta. A pause stops the traffic within a frame; a jump or a rewind is taken as
// the plain difference of the readings.
#pragma once

class SimTimeStep {
  public:
    // The step in seconds for a frame: dblDays and dblTimeOfDay are the simulator's local date (whole days)
    // and local time (seconds, as its float dataref shows it), fltWallElapsed the frame's wall time since
    // the last call (seconds). A clock that stands still gives 0, one that went back gives 0 and one that
    // jumped forward gives at most dblMaxStep; the first call measures from dblLastSimTime as it stands.
    float Step(double dblDays, double dblTimeOfDay, float fltWallElapsed, double dblMaxStep);

    double dblLastSimTime = 0.0;  // the clock at the previous call: days and time of day in seconds

  private:
    // The own reading and the measuring of the rate start again from the clock as it reads now.
    void Restart(double dblClock);

    bool bFollowing = false;      // dblSmooth follows the clock
    double dblSmooth = 0.0;       // the plugin's own reading of the clock, seconds
    double dblRate = 1.0;         // simulated seconds per wall second
    double dblWindowWall = 0.0;   // wall seconds over which the rate is being measured
    double dblWindowClock = 0.0;  // the clock where that measuring began, seconds
    double dblHeldWall = 0.0;   // wall seconds the own reading has been held at the edge of the clock's band
    double dblStillWall = 0.0;  // wall seconds since the clock last moved
    double dblBand = 0.0;       // seconds the own reading may be from the clock
};
