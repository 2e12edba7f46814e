// The CSV trace of a tarvelo-sim run:
//     seconds,kind,id,object,lat,lon,alt,heading,pitch,roll,values...
// kind "instance": id = the instance's handle number, object = the file its object was loaded from, lat, lon
// and alt (degrees, degrees, metres MSL) from its local position, heading, pitch and roll in degrees, then
// the instance's dataref values. kind "dataref": id empty, object = the dataref name, lat to roll empty, one
// value (empty when the dataref does not exist at that moment). kind "waiting" follows the row of an instance
// of a moving object that waits for the user's aircraft (its tvo/anim_obj_waiting value is 1): the same
// columns up to roll, no values. kind "drawn": a pose that a plugin drew with XPLMDrawObjects in the last
// frame's draw callbacks: id = the drawing plugin's id, object = the file its object was loaded from, the
// place as for an instance, then one value: the plugin's signature. kind "names" comes before the first
// "instance" row of each instance that has datarefs: its id and object, lat to roll empty, then the names of
// the datarefs whose values its instance rows carry, in the same order.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

class SimTrace {
  public:
    // Opens (truncates) the file and writes the header row; throws std::runtime_error when it cannot.
    explicit SimTrace(const std::string& path);

    // One row per live instance of the stand-in simulator, in creation order.
    void SampleInstances(double dblSeconds);
    // One row per pose drawn in the last frame, in drawing order.
    void SampleDrawn(double dblSeconds);
    // One row per watched dataref, in the order given.
    void SampleDatarefs(double dblSeconds, const std::vector<std::string>& vctNames);
    // Throws std::runtime_error when something could not be written.
    void Finish();

  private:
    void NoteFailure();
    void NameValues(double dblSeconds, const simhost::InstanceInfo& info);

    std::ofstream out;
    std::string strPath;
    std::string strError;             // why writing failed first (a full disk); empty while it has not
    std::uint64_t ulLastNamedId = 0;  // the newest instance whose names row is written
};

// The instance is a moving object that stands waiting.
bool InstanceIsWaiting(const simhost::InstanceInfo& info);

// What a moving object waits for: 0 nothing, 1 the user's aircraft, 2 another aircraft, 3 a vehicle of
// another route. An object that waits without saying for what waits for the user's aircraft, the only
// thing such objects ever waited for.
int InstanceWaitingFor(const simhost::InstanceInfo& info);

// Number formatting shared with the tests: independent of the process locale.
std::string FormatTraceNumber(double dblValue, int intDecimals);
