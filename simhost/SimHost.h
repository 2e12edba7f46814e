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
#include <utility>
#include <vector>

#include "core/XPLMInterface.h"
#include "simhost/SimDatarefList.h"

namespace simhost {

// ---- The whole simulator -------------------------------------------------------------------------------
// Forgets everything: datarefs back to the simulator's own set with default values, no flight loops,
// commands other than the simulator's own, objects, instances, probes, log, features, library, terrain,
// local reference, async delay, fault switches or counters. Only the host's configuration stays: the root
// folder and the log file. Handles from before a reset are invalid afterwards (refused and counted as
// misuses, never dereferenced). The simulator's own datarefs and commands also exist before the first Reset.
void Reset();

// The X-Plane root folder reported by XPLMGetSystemPath; always stored with a trailing separator ('/', or
// '\\' on Windows, where a given '/' is kept). Stored as UTF-8 text; the plugin receives it in the path
// mode in force (see PathStyle).
void SetRootPath(const std::string& strRoot);
const std::string& RootPath();
bool FeatureEnabled(const std::string& strFeature);

// The simulator's legacy paths, which a plugin gets until it enables the feature "XPLM_USE_NATIVE_PATHS":
// Posix, as on Linux, is UTF-8 with '/', the same as native paths; Windows is backslashes and the ANSI code
// page (modelled as Windows-1252: a character outside it becomes '?'). Path arguments the plugin hands in
// are read in the mode in force at the call. The default is the platform's own; a test on Linux picks
// Windows to meet what a plugin meets there. Like the root, it outlives Reset().
enum class PathStyle { Posix, Windows };
#if defined(_WIN32)
constexpr PathStyle kPlatformPathStyle = PathStyle::Windows;
#else
constexpr PathStyle kPlatformPathStyle = PathStyle::Posix;
#endif
void SetPathStyle(PathStyle style);
PathStyle GetPathStyle();

// ---- Log -------------------------------------------------------------------------------------------------
const std::string& LogText();
void ClearLog();
void SetLogFile(const std::string& strPath);  // also append every XPLMDebugString text to this file; "" stops
bool LogFileOpen();                           // the file of SetLogFile could be opened
const std::string& LogFileError();            // why that file lost lines (a full disk); empty: it has all

// ---- Datarefs --------------------------------------------------------------------------------------------
// The simulator's own datarefs (position, time, view, drawn-object position, COM1, ...) are created by
// Reset() with their real types. These set and read any dataref, plugin-registered ones included, through
// the same path the XPLM functions use (so a plugin accessor sees the call).
bool HasDataref(const std::string& strName);
void SetDataref(const std::string& strName, double dblValue);
double GetDataref(const std::string& strName);
// Sets one value of an array of the simulator's own (the TCAS targets, a multiplayer slot's gear), stored as
// its type stores it; an unknown name or an index past its end throws.
void SetDatarefElement(const std::string& strName, int intIndex, double dblValue);
XPLMDataTypeID DatarefTypes(const std::string& strName);
// How often XPLMFindDataRef was asked for this name since Reset().
int FindDataRefCalls(const std::string& strName);
// Adds a dataref of the simulator's own (typed storage, no plugin accessor), e.g. for a test's lookup.
void AddSimDataref(const std::string& strName, XPLMDataTypeID intType, double dblValue = 0.0);

// Publishes X-Plane's datarefs as its DataRefs.txt lists them (simhost/SimDatarefList.h): each with its type
// and writability, value 0, as one of the simulator's own from now on and after every Reset, until another
// list (an empty one: none) replaces it. A name the stand-in has built in keeps its own type and value.
void PublishListedDatarefs(const std::vector<ListedDataref>& vctList);

// Convenience: the user's aircraft position (sim/flightmodel/position/latitude, longitude).
void SetAircraftPosition(double dblLat, double dblLon);
// Convenience: the camera (sim/graphics/view/view_x, _y, _z) at a world position, through the local frame.
void SetViewPosition(double dblLat, double dblLon, double dblAlt);

// ---- Time and frames -------------------------------------------------------------------------------------
// Runs one frame of dt seconds: moves the local reference when the aircraft is far from it (see
// SetReferenceShiftDistance), advances sim/time/total_running_time_sec (and local time), completes due
// asynchronous object loads, then calls every due flight loop in the order of SetFlightLoopOrder and honours
// its result.
// dt is the frame's wall period: flight loops get it, "the wall time since your last callback", in a pause
// as at any speed, while the simulator's clocks (sim/time/*) advance by the simulated time: none while
// sim/time/paused is 1, K times dt while sim/time/sim_speed is K.
void RunFrame(float fltDt);
void RunFrames(int intCount, float fltDt);
double ElapsedSeconds();
int FrameNumber();

struct FlightLoopInfo {
    std::uint64_t id = 0;  // stable handle number, counts from 1
    XPLMFlightLoopPhaseType phase = 0;
    bool scheduled = false;
    int calls = 0;
};
std::vector<FlightLoopInfo> FlightLoops();  // live flight loops in creation order

// The SDK promises no order among flight loops, so a plugin must work in any: the due loops of a frame run
// in creation order (the default), its reverse, or shuffled anew every frame from a fixed seed (the same
// run gives the same orders).
enum class LoopOrder { Created, Reversed, Shuffled };
void SetFlightLoopOrder(LoopOrder order);

// ---- Commands --------------------------------------------------------------------------------------------
// Runs the handlers of a command for one phase: "before" handlers first, then "after" ones, each in
// registration order; a handler returning 0 stops the phase. Returns false for an unknown command.
bool FireCommand(const std::string& strName, XPLMCommandPhase intPhase);
// Begin then end, as a short button press.
bool PressCommand(const std::string& strName);
bool HasCommand(const std::string& strName);
// Live handlers registered on a command (0 for an unknown one).
int CommandHandlerCount(const std::string& strName);

// ---- Objects, library and instances ----------------------------------------------------------------------
// Frames between XPLMLoadObjectAsync and its completion callback (default 1: the next RunFrame). A load
// that fails (no such file, no object header) completes with a null object. While a PluginDriver's plugin
// is started but not enabled its loads are held, and delivered from the first frame after it is enabled;
// its stop drops them.
void SetAsyncLoadDelay(int intFrames);
int PendingAsyncLoads();
// Loads that fall due in the same frame complete in request order (the default) or the reverse: the SDK
// promises no order among them.
enum class LoadOrder { Requested, Reversed };
void SetAsyncLoadOrder(LoadOrder order);
// Re-reads "Custom Scenery/*/library.txt" under the root; also done lazily on the first lookup. A lookup
// lists the files, relative to the root, that the packages EXPORT (or EXPORT_EXTEND) for the virtual path and
// whose region holds the position asked for (REGION_DEFINE, REGION_RECT on 1-degree tiles, REGION_ALL,
// REGION). A line the library cannot use is noted in the log ("simhost: FILE:LINE: ...").
void RescanLibrary();
// The files the library offers for a virtual path at a position, as full UTF-8 paths under the root (the
// preview's view of what XPLMLookupObjects gives a plugin, without its path modes).
std::vector<std::string> LibraryFiles(const std::string& strVirtualPath, double dblLat, double dblLon);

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
// One live instance by its handle, without copying; null for any other handle. Valid until the next call
// into the simulator.
const InstanceInfo* FindInstance(XPLMInstanceRef handle);

// ---- Terrain and coordinates -----------------------------------------------------------------------------
void SetTerrainElevation(double dblMetres);  // flat terrain, default 0; removes decks and the radius
void SetTerrainFunction(std::function<double(double dblLat, double dblLon)> fnHeightMsl);
// A deck or bridge over the ground: a level surface at a height (metres MSL) over a rectangle of latitude
// and longitude, edges included. A probe finds "the tallest physical scenery along the Y axis"
// (XPLMScenery.h): the deck where it is above the ground, the ground elsewhere.
struct TerrainDeck {
    double dblSouth = 0.0;
    double dblWest = 0.0;
    double dblNorth = 0.0;
    double dblEast = 0.0;
    double dblHeight = 0.0;
};
void AddTerrainDeck(const TerrainDeck& deck);
// The simulator loads scenery only around the aircraft: beyond this horizontal distance from it (metres) a
// probe hits "a sphere at 0 MSL" as the header says of unloaded terrain. 0 or less: scenery everywhere (the
// default).
void SetLoadedTerrainRadius(double dblMetres);
// Reads a terrain file into the terrain above, one surface a line ('#' starts a comment):
//     ground M                      flat ground M metres MSL
//     slope LAT LON M EAST NORTH    ground M metres MSL at LAT,LON rising EAST metres per metre eastward and
//                                   NORTH per metre northward
//     deck SOUTH WEST NORTH EAST M  a deck or bridge at M metres MSL over that rectangle (degrees)
//     radius KM                     scenery loaded this far around the aircraft, the 0 MSL sphere beyond
// Throws std::runtime_error "FILE:LINE: reason" for a line it cannot use.
void LoadTerrainFile(const std::string& strPath);
// Each XPLMProbeTerrainXYZ takes this much wall time (busy, as the simulator's own probe would be), so that
// a run shows what probing costs in a frame; default 0.
void SetProbeCost(double dblMicroseconds);
// What X-Plane's calls that the headers call expensive cost, microseconds of busy wall time each (as the
// simulator's own work keeps its thread busy), default 0: XPLMFindDataRef ("relatively expensive"), a
// synchronous XPLMLoadObject (an asynchronous one costs the frame nothing: "the sim will not stop flying
// while the object loads") and XPLMCreateProbe. The terrain probe's own cost is SetProbeCost.
struct CallCosts {
    double dblFindMicros = 0.0;
    double dblLoadMicros = 0.0;
    double dblProbeCreateMicros = 0.0;
};
void SetCallCosts(const CallCosts& costs);
// The modelled costs spent since the host started (probes and the calls above), nanoseconds: the time
// X-Plane would have taken for them, whatever the host's own speed. Not reset by Reset.
std::int64_t ModelledCostNanos();

// The reference point of the local frame (x east, y up, z south, metres).
void SetLocalReference(double dblLat, double dblLon, double dblAlt = 0.0);
// X-Plane keeps its local frame near the aircraft. At the start of every frame in which the aircraft is more
// than this many metres (horizontally) from the reference point, the reference moves under the aircraft
// (its altitude stays), and the camera's local position follows so that it stays where it was on the
// earth. Instances keep their local positions: moving them is the plugin's task. 0 or less: never (the
// default).
void SetReferenceShiftDistance(double dblMetres);
int ReferenceShifts();  // how often the reference moved since Reset

// ---- Versions and functions found at run time -----------------------------------------------------------
// The XPLM version that XPLMGetVersions reports (default 420, X-Plane 12.3's). XPLMFindSymbol offers the
// functions of that version: XPLMInstanceSetAutoShift from 420 on, so that 411 stands for X-Plane 12.0 to
// 12.2. The version outlives Reset, like the root.
void SetXplmVersion(int intVersion);
int XplmVersion();

// What a plugin's own time budgets may measure here. The stand-in's frames take what the host's machine
// gives them, and a busy machine would move work from frame to frame; with Modelled (the default)
// XPLMFindSymbol(kModelledClockSymbol) lends the plugin a clock of nanoseconds that advances only by the
// modelled costs of the simulator's calls (SetCallCosts, SetProbeCost, at least kNominalProbeMicros a
// probe), so that the same inputs give the same run on any machine. With Wall it finds nothing, as in
// X-Plane, and the plugin measures its host's wall time. Outlives Reset.
enum class BudgetClock { Modelled, Wall };
void SetBudgetClock(BudgetClock clock);
constexpr const char* kModelledClockSymbol = "simhost_ModelledClockNanos";
constexpr double kNominalProbeMicros = 10.0;

// ---- Menus ---------------------------------------------------------------------------------------------
// Menus are named by a path of item names from the simulator's Plugins menu: "Plugins/Tarvelo/Reload".
// Picking an item does what a click does: fires its command (begin, then end) or calls its menu's handler
// with the menu's and the item's refs. False when no such item exists or it opens a submenu.
bool PickMenuItem(const std::string& strPath);
bool HasMenuItem(const std::string& strPath);
// The item's check mark, or xplm_Menu_NoCheck for an unknown item.
XPLMMenuCheck MenuItemCheck(const std::string& strPath);
// The names of the items of the menu at path ("Plugins" for the Plugins menu), in order; empty when the
// path names no menu.
std::vector<std::string> MenuItems(const std::string& strPath);

// ---- Other plugins ---------------------------------------------------------------------------------------
// A message another plugin received through XPLMSendMessageToPlugin. For the dataref browsers' message
// kMsgAddDataref the parameter is a C string, copied into text; for other messages text stays empty.
struct ReceivedMessage {
    int message = 0;
    std::string text;
};
constexpr int kMsgAddDataref = 0x01000000;
constexpr XPLMPluginID kFirstFakePluginId = 100;
// Loads a stand-in for another plugin: XPLMFindPluginBySignature finds it and it records every message
// sent to it. Returns its id. Loading a signature twice gives the same plugin.
XPLMPluginID LoadFakePlugin(const std::string& strSignature);
// Makes the plugin with this signature (loaded if need be) publish a writable double dataref holding value in
// its own enable, which comes when the driver enables the plugin under test, after that plugin's start and
// before its enable: X-Plane promises no load order, so the name is unknown during the start.
void PublishDatarefAtEnable(const std::string& strSignature, const std::string& strName, double dblValue);
// What the plugin with this signature has received, in order; empty for an unknown signature.
std::vector<ReceivedMessage> MessagesReceived(const std::string& strSignature);

// ---- Files -----------------------------------------------------------------------------------------------
// Replaces the file at target with a copy of the file at source as an editor saves: the copy is written
// beside the target and renamed over it, so that a reader sees the old or the new file, never a mix. A
// folder standing at target is left alone. Throws std::runtime_error naming the path that failed.
void ReplaceFile(const std::string& strTarget, const std::string& strSource);
// ReplaceFile at the start of the first frame whose simulated start time reaches seconds, before any
// flight loop runs. A failing edit is logged ("simhost: edit ...") and counted, and the run goes on.
void ScheduleFileEdit(double dblSeconds, const std::string& strTarget, const std::string& strSource);
int PendingFileEdits();

// ---- Fault injection -------------------------------------------------------------------------------------
struct Faults {
    bool loadObjectReturnsNull = false;                  // XPLMLoadObject gives null even for a good file
    bool asyncLoadDeliversNull = false;                  // async completions deliver a null handle
    XPLMProbeResult probeResult = xplm_ProbeHitTerrain;  // force a miss or an error
    bool terrainIsNaN = false;                           // probes hit, at a NaN height
    // Each probe also takes this much busy wall time that is no modelled cost: a host machine busy with
    // other work, which the modelled budget clock must not see (microseconds).
    double dblHostProbeMicros = 0.0;
    // Called with every text the plugin logs, right after it was logged: lets a test change the disk at an
    // exact point of the plugin's work (a folder that vanishes in the middle of the scan).
    std::function<void(const std::string& strText)> onLog;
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
    int instancesAutoShifted = 0;  // XPLMInstanceSetAutoShift calls on live instances
    int probesLive = 0;
    int probesCreated = 0;
    int probeCalls = 0;
    int menusLive = 0;  // menus created by the plugin and not destroyed
    int menusCreated = 0;
    int drawCallbacksLive = 0;  // registered and not unregistered
    int windowsLive = 0;        // created and not destroyed
    int simMenuItemsLive = 0;   // items the plugin appended to the simulator's own menus and did not remove
    int messagesSent = 0;       // XPLMSendMessageToPlugin calls that reached a plugin
    int fileEdits = 0;          // scheduled edits applied
    int fileEditFailures = 0;
    // Calls the real simulator would not survive or that show a plugin fault; a clean run keeps them 0.
    int objectMisuses = 0;       // unloading null or twice, an instance of a null or unloaded object,
                                 // unloading an object that still has live instances
    int apiMisuses = 0;          // any other call with an unknown, released or stale handle, a null where
                                 // one is required, or a wrong struct size
    int callbackExceptions = 0;  // exceptions that escaped a plugin callback (logged, then swallowed)
    // Every call that broke one of the simulator's documented rules, of any kind.
    int Misuses() const { return apiMisuses + objectMisuses + callbackExceptions; }
    int LiveHandles() const {
        return flightLoopsLive + accessorsLive + commandHandlersLive + objectsLive + instancesLive +
               probesLive + menusLive + simMenuItemsLive + drawCallbacksLive + windowsLive;
    }
};
Counts GetCounts();
// Wall time spent inside the plugin's flight loops, load completions and command handlers since the host
// started (not reset by Reset), nanoseconds.
std::int64_t PluginCallNanos();

// ---- Plugin driver ---------------------------------------------------------------------------------------
// The five entry points of a plugin, linked in-process (tests) or found with dlsym (tarvelo-sim).
struct PluginEntryPoints {
    int (*start)(char* outName, char* outSig, char* outDesc) = nullptr;
    void (*stop)() = nullptr;
    int (*enable)() = nullptr;
    void (*disable)() = nullptr;
    void (*receiveMessage)(XPLMPluginID intFrom, int intMessage, void* param) = nullptr;
};

// Drives one plugin as X-Plane does. Several drivers run their plugins side by side, each with its own id
// (given by Start, from 1 in the order started): the simulator calls each plugin's callbacks as that plugin
// (XPLMGetMyID), calls none of a disabled plugin's, and charges misuses, handles and time to the plugin
// whose code caused them (HostedPlugins).
class PluginDriver {
  public:
    explicit PluginDriver(PluginEntryPoints entry, std::string strPath = {})
        : entry_(entry), path_(std::move(strPath)) {}
    bool Start();  // true when XPluginStart returned 1
    bool Enable();
    void Message(int intMessage);
    void Disable();
    void Stop();
    XPLMPluginID Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::string& Signature() const { return signature_; }
    const std::string& Description() const { return description_; }
    bool Started() const { return started_; }
    bool Enabled() const { return enabled_; }

  private:
    PluginEntryPoints entry_;
    std::string path_;
    XPLMPluginID id_ = 0;
    std::uint32_t generation_ = 0;  // of the simulator when the id was given
    std::string name_, signature_, description_;
    bool started_ = false;
    bool enabled_ = false;
};

// ---- Plugins driven side by side -------------------------------------------------------------------------
// A PluginDriver registers its plugin at its start; these are for the driver and for hosts that report.
XPLMPluginID RegisterHostedPlugin(const std::string& strPath, const PluginEntryPoints& entry);
void SetHostedPluginIdentity(XPLMPluginID intId, const std::string& strName, const std::string& strSignature,
                             const std::string& strDescription);
void SetHostedPluginEnabled(XPLMPluginID intId, bool bEnabled);
// Calls the plugin's XPluginReceiveMessage as that plugin when it is enabled; nothing otherwise.
void DeliverToHostedPlugin(XPLMPluginID intTo, XPLMPluginID intFrom, int intMessage, void* param);

struct HostedPluginInfo {
    XPLMPluginID id = 0;
    std::string path, name, signature;
    bool enabled = false;
    int apiMisuses = 0;  // as in Counts, for the calls this plugin's code made
    int objectMisuses = 0;
    int callbackExceptions = 0;
    int liveHandles = 0;     // handles it holds now
    std::int64_t nanos = 0;  // wall time inside its code since it was registered
    int Misuses() const { return apiMisuses + objectMisuses + callbackExceptions; }
};
std::vector<HostedPluginInfo> HostedPlugins();  // in id order
std::int64_t HostedPluginNanos(XPLMPluginID intId);

// What the plugins drew with XPLMDrawObjects in the last frame's draw callbacks, in drawing order.
struct DrawnObject {
    XPLMPluginID plugin = 0;
    std::string objectPath;  // the file the object was loaded from
    XPLMDrawInfo_t pose{};   // local metres, degrees
};
std::vector<DrawnObject> DrawnObjects();
int DrawCallbackCount();  // live draw callbacks

}  // namespace simhost
