// Control API of the stand-in simulator.
//
// simhost implements the XPLM functions of plugin/core/XPLMInterface.h in-process: a small, deterministic
// simulator with just the behaviour the plugin relies on. Tests and tarvelo-sim drive it through this API:
// set the scene, run frames, fire commands, and read back what the plugin did (log, instances, counts).
// Everything runs on the calling thread; nothing here is thread-safe, like the simulator's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/XPLMInterface.h"

namespace simhost {

// ---- The whole simulator -------------------------------------------------------------------------------
// Forgets everything: datarefs back to the simulator's own set with default values, no flight loops,
// commands other than the simulator's own, objects, instances, probes, log, features, library, terrain,
// local reference, async delay, fault switches or counters. Only the host's configuration stays: the root
// folder and the log file. Handles from before a reset are invalid afterwards (refused and counted as
// misuses, never dereferenced). The simulator's own datarefs and commands also exist before the first Reset.
void Reset();

// The X-Plane root folder reported by XPLMGetSystemPath; always stored with a trailing separator ('/', or
// '\\' on Windows, where a given '/' is kept).
void SetRootPath(const std::string& root);
const std::string& RootPath();
bool FeatureEnabled(const std::string& feature);

// ---- Log -------------------------------------------------------------------------------------------------
const std::string& LogText();
void ClearLog();
void SetLogFile(const std::string& path);  // also append every XPLMDebugString text to this file; "" stops
bool LogFileOpen();                        // the file of SetLogFile could be opened

// ---- Datarefs --------------------------------------------------------------------------------------------
// The simulator's own datarefs (position, time, view, drawn-object position, COM1, ...) are created by
// Reset() with their real types. These set and read any dataref, plugin-registered ones included, through
// the same path the XPLM functions use (so a plugin accessor sees the call).
bool HasDataref(const std::string& name);
void SetDataref(const std::string& name, double value);
double GetDataref(const std::string& name);
XPLMDataTypeID DatarefTypes(const std::string& name);
// How often XPLMFindDataRef was asked for this name since Reset().
int FindDataRefCalls(const std::string& name);
// Adds a dataref of the simulator's own (typed storage, no plugin accessor), e.g. for a test's lookup.
void AddSimDataref(const std::string& name, XPLMDataTypeID type, double value = 0.0);

// Convenience: the user's aircraft position (sim/flightmodel/position/latitude, longitude).
void SetAircraftPosition(double lat, double lon);
// Convenience: the camera (sim/graphics/view/view_x, _y, _z) at a world position, through the local frame.
void SetViewPosition(double lat, double lon, double alt);

// ---- Time and frames -------------------------------------------------------------------------------------
// Runs one frame of dt seconds: advances sim/time/total_running_time_sec (and local time), completes due
// asynchronous object loads, then calls every due flight loop in creation order and honours its result.
void RunFrame(float dt);
void RunFrames(int count, float dt);
double ElapsedSeconds();
int FrameNumber();

struct FlightLoopInfo {
    std::uint64_t id = 0;  // stable handle number, counts from 1
    XPLMFlightLoopPhaseType phase = 0;
    bool scheduled = false;
    int calls = 0;
};
std::vector<FlightLoopInfo> FlightLoops();  // live flight loops in creation order

// ---- Commands --------------------------------------------------------------------------------------------
// Runs the handlers of a command for one phase: "before" handlers first, then "after" ones, each in
// registration order; a handler returning 0 stops the phase. Returns false for an unknown command.
bool FireCommand(const std::string& name, XPLMCommandPhase phase);
// Begin then end, as a short button press.
bool PressCommand(const std::string& name);
bool HasCommand(const std::string& name);
// Live handlers registered on a command (0 for an unknown one).
int CommandHandlerCount(const std::string& name);

// ---- Objects, library and instances ----------------------------------------------------------------------
// Frames between XPLMLoadObjectAsync and its completion callback (default 1: the next RunFrame).
void SetAsyncLoadDelay(int frames);
int PendingAsyncLoads();
// Re-reads "Custom Scenery/*/library.txt" under the root; also done lazily on the first lookup.
void RescanLibrary();

struct InstanceInfo {
    std::uint64_t id = 0;    // stable handle number, counts from 1
    std::string objectPath;  // the file the instance's object was loaded from
    std::vector<std::string> datarefs;
    std::vector<float> values;  // latest values passed with XPLMInstanceSetPosition
    XPLMDrawInfo_t pose{};      // latest position (local metres, degrees)
    bool positioned = false;    // XPLMInstanceSetPosition was called at least once
    int positionUpdates = 0;
};
std::vector<InstanceInfo> Instances();  // live instances in creation order

// ---- Terrain and coordinates -----------------------------------------------------------------------------
void SetTerrainElevation(double metres);  // flat terrain, default 0
void SetTerrainFunction(std::function<double(double lat, double lon)> heightMsl);
// The reference point of the local frame (x east, y up, z south, metres).
void SetLocalReference(double lat, double lon, double alt = 0.0);

// ---- Fault injection -------------------------------------------------------------------------------------
struct Faults {
    bool loadObjectReturnsNull = false;                  // XPLMLoadObject gives null even for a good file
    bool asyncLoadDeliversNull = false;                  // async completions deliver a null handle
    XPLMProbeResult probeResult = xplm_ProbeHitTerrain;  // force a miss or an error
    bool terrainIsNaN = false;                           // probes hit, at a NaN height
    // Called with every text the plugin logs, right after it was logged: lets a test change the disk at an
    // exact point of the plugin's work (a folder that vanishes in the middle of the scan).
    std::function<void(const std::string& text)> onLog;
};
Faults& FaultSwitches();

// ---- Counts ----------------------------------------------------------------------------------------------
struct Counts {
    int flightLoopsLive = 0;
    int flightLoopsCreated = 0;
    int flightLoopsDestroyed = 0;
    int accessorsLive = 0;  // plugin-registered dataref accessors not yet unregistered
    int accessorsRegistered = 0;
    int accessorsUnregistered = 0;
    int commandHandlersLive = 0;
    int objectsLive = 0;    // loaded and not unloaded
    int objectsLoaded = 0;  // successful loads, synchronous and asynchronous
    int objectsUnloaded = 0;
    int instancesLive = 0;
    int instancesCreated = 0;
    int instancesDestroyed = 0;
    int probesLive = 0;
    int probesCreated = 0;
    int probeCalls = 0;
    // Calls the real simulator would not survive or that show a plugin fault; a clean run keeps them 0.
    int objectMisuses = 0;       // unloading null or twice, an instance of a null or unloaded object,
                                 // unloading an object that still has live instances
    int apiMisuses = 0;          // any other call with an unknown, released or stale handle, a null where
                                 // one is required, or a wrong struct size
    int callbackExceptions = 0;  // exceptions that escaped a plugin callback (logged, then swallowed)
    int LiveHandles() const {
        return flightLoopsLive + accessorsLive + commandHandlersLive + objectsLive + instancesLive +
               probesLive;
    }
};
Counts GetCounts();

// ---- Plugin driver ---------------------------------------------------------------------------------------
// The five entry points of a plugin, linked in-process (tests) or found with dlsym (tarvelo-sim).
struct PluginEntryPoints {
    int (*start)(char* outName, char* outSig, char* outDesc) = nullptr;
    void (*stop)() = nullptr;
    int (*enable)() = nullptr;
    void (*disable)() = nullptr;
    void (*receiveMessage)(XPLMPluginID from, int message, void* param) = nullptr;
};

class PluginDriver {
  public:
    explicit PluginDriver(PluginEntryPoints entry) : entry_(entry) {}
    bool Start();  // true when XPluginStart returned 1
    bool Enable();
    void Message(int message);
    void Disable();
    void Stop();
    const std::string& Name() const { return name_; }
    const std::string& Signature() const { return signature_; }
    const std::string& Description() const { return description_; }
    bool Started() const { return started_; }
    bool Enabled() const { return enabled_; }

  private:
    PluginEntryPoints entry_;
    std::string name_, signature_, description_;
    bool started_ = false;
    bool enabled_ = false;
};

}  // namespace simhost
