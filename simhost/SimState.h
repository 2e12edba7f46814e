// Internal state of the stand-in simulator, shared by its source files; not part of the control API.
//
// Every handle the simulator gives out is an encoded number, never an address: a kind tag, the reset
// generation and a table index. A stale handle (from before a Reset, of the wrong kind, or of something
// released) is therefore recognised and refused instead of being dereferenced, and the tables may grow
// while a plugin callback runs without moving anything the plugin holds.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "simhost/SimHost.h"

// X-Plane 12.3's function, which the plugin finds with XPLMFindSymbol instead of importing it.
XPLM_API void XPLMInstanceSetAutoShift(XPLMInstanceRef instance);
#include "simhost/XPLMLegacy.h"

namespace simhost {
namespace detail {

static_assert(sizeof(void*) == 8, "the stand-in encodes handles in 64-bit pointers");

enum class HandleKind : std::uint8_t {
    Dataref = 1,
    FlightLoop = 2,
    Command = 3,
    Object = 4,
    Instance = 5,
    Probe = 6,
    Menu = 7,
    Window = 8
};

// ---- Tables ----------------------------------------------------------------------------------------------
struct DatarefEntry {
    std::string strName;
    bool bPlugin = false;  // registered through XPLMRegisterDataAccessor
    bool bLive = true;     // false once unregistered
    XPLMDataTypeID intTypes = xplmType_Unknown;
    double dblValue = 0.0;  // storage of the simulator's own datarefs, already truncated or rounded to type
    bool bWritable = true;
    XPLMGetDatai_f fnReadInt = nullptr;
    XPLMSetDatai_f fnWriteInt = nullptr;
    XPLMGetDataf_f fnReadFloat = nullptr;
    XPLMSetDataf_f fnWriteFloat = nullptr;
    XPLMGetDatad_f fnReadDouble = nullptr;
    XPLMSetDatad_f fnWriteDouble = nullptr;
    XPLMGetDatavi_f fnReadIntArray = nullptr;
    XPLMGetDatavf_f fnReadFloatArray = nullptr;
    std::vector<double> vctValues;  // storage of the simulator's own array datarefs
    XPLMPluginID intOwner = 0;      // the hosted plugin that registered the accessors
    void* pReadRefcon = nullptr;
    void* pWriteRefcon = nullptr;
    std::uint64_t ulRegisteredAt = 0;  // World::ulRegistrations after this plugin registration; 0: none
};

struct FlightLoopEntry {
    XPLMFlightLoopPhaseType intPhase = 0;
    XPLMFlightLoop_f fnCallback = nullptr;
    void* ptrRefcon = nullptr;
    bool bScheduled = false;
    bool bDueByFrame = true;  // due at ulDueFrame, else at dblDueTime
    std::uint64_t ulDueFrame = 0;
    double dblDueTime = 0.0;  // seconds of simulated time
    bool bCalled = false;
    bool bLegacy = false;          // made by XPLMRegisterFlightLoopCallback: found by callback and refcon
    XPLMPluginID intOwner = 0;     // the hosted plugin that made it; 0: none (a test calling in directly)
    double dblLastCallTime = 0.0;  // seconds; creation time until the first call
    std::uint64_t ulLastCallFrame = 0;
    int intCalls = 0;
};

struct CommandHandler {
    XPLMCommandCallback_f fnHandler = nullptr;
    bool bBefore = true;
    void* ptrRefcon = nullptr;
    bool bLive = true;
    XPLMPluginID intOwner = 0;  // the hosted plugin that registered it
};

struct CommandEntry {
    std::string strName;
    std::string strDescription;
    std::vector<CommandHandler> vctHandlers;  // registration order; dead ones removed when not firing
    int intFiring = 0;                        // nesting depth of handler calls in progress
};

struct ObjectEntry {
    std::string strPath;
    // World::ulRegistrations when the object was loaded: the datarefs its instances may list are the plugin
    // datarefs registered by then.
    std::uint64_t ulRegistrationsAtLoad = 0;
};

struct InstanceEntry {
    bool bLive = true;
    bool bAutoShift = false;     // XPLMInstanceSetAutoShift: the simulator moves it with the local frame
    std::uint32_t ulObject = 0;  // index of its object
    InstanceInfo info;
};

struct MenuItemEntry {
    std::string strName;
    void* pItemRef = nullptr;
    bool bHasCommand = false;  // picking it fires this command instead of calling the menu's handler
    std::uint32_t ulCommand = 0;
    XPLMMenuCheck intCheck = xplm_Menu_NoCheck;
    bool bHasSubmenu = false;  // a live menu hangs from this item
    std::uint32_t ulSubmenu = 0;
};

struct MenuEntry {
    std::string strName;
    bool bLive = true;
    bool bSimOwned = false;  // the simulator's own menus (Plugins) are never destroyed
    bool bHasParent = false;
    std::uint32_t ulParent = 0;
    XPLMMenuHandler_f fnHandler = nullptr;
    XPLMPluginID intOwner = 0;  // the hosted plugin whose handler it is
    void* pMenuRef = nullptr;
    std::vector<MenuItemEntry> vctItems;
};

struct PublishedDataref {
    std::string strName;
    double dblValue = 0.0;
};

struct FakePlugin {
    std::string strSignature;
    std::vector<ReceivedMessage> vctReceived;
    std::vector<PublishedDataref> vctToPublish;  // registered by its enable
    bool bEnabled = false;
};

// One of the simulator's clocks. X-Plane keeps its time in double and publishes it rounded to its dataref's
// type (a float for the clocks), so that late in the day a frame's step reads as a multiple of the float's
// resolution while the clock itself never loses a frame. A value written into the dataref (by a plugin or a
// test) sets the clock.
struct SimClock {
    double dblSeconds = 0.0;    // the clock itself
    double dblPublished = 0.0;  // what the dataref was given last
};

struct PluginTally {
    int apiMisuses = 0;
    int objectMisuses = 0;
    int callbackExceptions = 0;
    int liveHandles = 0;     // made less released while the plugin's code ran
    std::int64_t nanos = 0;  // wall time inside the plugin's code
};

struct HostedPlugin {
    std::string strPath;  // UTF-8, as the host loaded it
    std::string strName;
    std::string strSignature;
    std::string strDescription;
    PluginEntryPoints entry;
    bool bEnabled = false;
    PluginTally tally;
};

struct DrawCallbackEntry {
    XPLMDrawCallback_f fnCallback = nullptr;
    XPLMDrawingPhase intPhase = 0;
    bool bBefore = false;
    void* ptrRefcon = nullptr;
    XPLMPluginID intOwner = 0;
    bool bLive = true;
};

struct DrawnPose {
    XPLMPluginID intPlugin = 0;
    std::uint32_t ulObject = 0;  // index of the object drawn
    XPLMDrawInfo_t pose{};
};

struct FileEdit {
    double dblSeconds = 0.0;  // simulated time
    std::string strTarget;
    std::string strSource;
};

// A region of a library file: a union of rectangles of 1-degree tiles, named by the tile's south-west
// corner, edges included.
struct TileRect {
    int intWest = 0;
    int intSouth = 0;
    int intEast = 0;
    int intNorth = 0;
};

struct LibraryRegion {
    bool bAll = false;  // REGION_ALL: the whole earth
    std::vector<TileRect> vctRects;
};

constexpr int kRegionEverywhere = -1;  // an export before any REGION line
constexpr int kRegionNowhere = -2;     // an export under a REGION the file never defined

struct LibraryVariant {
    std::string strPath;                // relative to the root, UTF-8, '/' between folders
    int intRegion = kRegionEverywhere;  // or an index into vctLibraryRegions
};

struct PendingLoad {
    XPLMPluginID intOwner = 0;  // the hosted plugin that asked; its completions wait while it is disabled
    std::string strPath;
    XPLMObjectLoaded_f fnCallback = nullptr;
    void* ptrRefcon = nullptr;
    std::uint64_t ulDueFrame = 0;
};

// A table by name whose copy assignment keeps the entries both tables hold: its keys are long strings, which
// a plain copy would allocate anew at every Reset although a run rarely changes them.
template <typename Value>
class NameTable : public std::unordered_map<std::string, Value> {
    using Base = std::unordered_map<std::string, Value>;

  public:
    NameTable() = default;
    NameTable(const NameTable&) = default;
    NameTable(NameTable&&) = default;
    NameTable& operator=(NameTable&&) = default;
    ~NameTable() = default;

    NameTable& operator=(const NameTable& other) {
        for (auto it = this->begin(); it != this->end();) {
            auto found = other.find(it->first);
            if (found == other.end()) {
                it = this->erase(it);
            } else {
                it->second = found->second;
                ++it;
            }
        }
        for (const auto& entry : other) {
            this->try_emplace(entry.first, entry.second);  // only the names this table lacks
        }
        return *this;
    }
};

// Everything a Reset renews: the simulation as a freshly started simulator holds it.
struct World {
    std::set<std::string> setFeatures;
    std::string strLog;

    std::deque<DatarefEntry> dqDatarefs;
    NameTable<std::uint32_t> mapDatarefByName;  // the entry that a lookup finds
    NameTable<int> mapFindCalls;
    std::uint64_t ulRegistrations = 0;  // plugin dataref registrations since Reset

    // Live flight loops by index (handle number - 1). Numbers are never reused; a destroyed loop leaves the
    // table, so that a long run that creates and destroys loops keeps only those alive together.
    std::map<std::uint32_t, FlightLoopEntry> mapFlightLoops;
    std::uint32_t ulFlightLoopsMade = 0;
    std::vector<std::uint32_t> vctLoopOrder;  // live loops in creation order
    std::vector<std::uint32_t> vctLoopScratch;
    LoopOrder loopOrder = LoopOrder::Created;
    std::uint64_t ulShuffleState = 0;  // of the generator behind LoopOrder::Shuffled; a Reset restarts it
    bool bInFrame = false;

    std::deque<CommandEntry> dqCommands;
    NameTable<std::uint32_t> mapCommandByName;

    bool bLibraryScanned = false;
    std::map<std::string, std::vector<LibraryVariant>> mapLibrary;  // virtual path -> its variants
    std::vector<LibraryRegion> vctLibraryRegions;                   // of every library file, in reading order

    // Loaded objects by index, kept like the flight loops: an unloaded object leaves the table.
    std::map<std::uint32_t, ObjectEntry> mapObjects;
    std::uint32_t ulObjectsMade = 0;
    std::deque<PendingLoad> dqPendingLoads;
    std::vector<PendingLoad> vctDueLoads;  // the loads being delivered this frame
    int intAsyncDelay = 1;                 // frames
    LoadOrder loadOrder = LoadOrder::Requested;

    // Instances by handle number: dqInstances[i] has number ulInstanceBase + i + 1. Numbers are never
    // reused; destroyed instances at the front are dropped (and the others' payload freed), so that a long
    // run that creates and destroys instances keeps its memory bounded by the instances alive together.
    std::deque<InstanceEntry> dqInstances;
    std::uint32_t ulInstanceBase = 0;

    // Probes by handle number, kept like the instances: dqProbesLive[i] has number ulProbeBase + i + 1.
    std::deque<bool> dqProbesLive;
    std::uint32_t ulProbeBase = 0;

    std::deque<MenuEntry> dqMenus;  // index 0: the Plugins menu

    std::vector<FakePlugin> vctFakePlugins;  // plugin id = kFirstFakePluginId + index

    // Plugins loaded and driven by a PluginDriver: plugin id = index + 1. The plugin whose code runs now
    // (0: the simulator itself), and the counts and clock when the running plugin last changed, so that
    // every misuse, handle and microsecond is put down to the plugin that caused it.
    std::vector<HostedPlugin> vctHosted;
    XPLMPluginID intCurrentPlugin = 0;
    Counts countsAtSwitch;
    std::int64_t intNanosAtSwitch = 0;

    std::vector<DrawCallbackEntry> vctDrawCallbacks;  // registration order; dead ones removed between frames
    bool bDrawing = false;                            // inside a draw callback
    XPLMDrawingPhase intDrawPhase = 0;                // the phase being drawn
    std::vector<DrawnPose> vctDrawn;                  // XPLMDrawObjects of the last frame drawn
    std::vector<bool> vctWindowsLive;                 // window number - 1 -> not yet destroyed
    std::uint32_t ulRunningLoop = 0;                  // the flight loop being called, index + 1; 0: none

    std::vector<FileEdit> vctFileEdits;  // in the order they were scheduled; applied ones removed

    double dblTerrainElevation = 0.0;  // metres MSL
    std::function<double(double, double)> fnTerrain;
    std::vector<TerrainDeck> vctDecks;
    double dblLoadedRadius = 0.0;     // metres around the aircraft; 0: everywhere
    double dblProbeCostMicros = 0.0;  // wall time each terrain probe takes
    CallCosts costs;
    double dblRefLat = 0.0;  // degrees
    double dblRefLon = 0.0;
    double dblRefAlt = 0.0;         // metres
    double dblShiftDistance = 0.0;  // metres; 0: the reference never moves by itself
    int intShifts = 0;

    double dblElapsed = 0.0;  // seconds of simulated time since Reset
    SimClock clockRunning;    // sim/time/total_running_time_sec
    SimClock clockZulu;       // sim/time/zulu_time_sec
    SimClock clockLocal;      // sim/time/local_time_sec
    std::uint64_t ulFrame = 0;

    Faults faults;
    Counts counts;
};

// The one state object: the world, and what outlives a Reset (the host's configuration and the handle
// generation).
struct State : World {
    std::uint32_t ulGeneration = 1;
    std::string strRoot;
    PathStyle pathStyle = kPlatformPathStyle;
    std::string strLogFile;
    std::ofstream ofsLog;
    std::string strLogFileError;  // why the log file lost lines (a full disk); empty while it has them all
    std::vector<ListedDataref> vctListedDatarefs;  // X-Plane's list, published after every Reset
    int intXplmVersion = 420;
    BudgetClock budgetClock = BudgetClock::Modelled;
    // Wall time spent inside the plugin's callbacks since the host started, and how deep the calls nest
    // now (a callback may make the simulator call another). Kept across Reset: a host takes differences.
    std::int64_t intPluginNanos = 0;
    int intCallbackDepth = 0;
    std::int64_t intModelledNanos = 0;  // the modelled costs spent, see ModelledCostNanos
};

State& St();

// Times one call into the plugin; only the outermost of nested calls counts, so nothing counts twice.
class PluginCallTimer {
  public:
    PluginCallTimer();
    ~PluginCallTimer();
    PluginCallTimer(const PluginCallTimer&) = delete;
    PluginCallTimer& operator=(const PluginCallTimer&) = delete;

  private:
    std::int64_t intStart = 0;
};

// ---- Handles ---------------------------------------------------------------------------------------------
void* MakeHandle(HandleKind kind, std::uint32_t ulIndex);
// True when the handle is of this kind and generation and names an existing table slot.
bool DecodeHandle(const void* handle, HandleKind kind, std::size_t ulTableSize, std::uint32_t& ulIndex);

// ---- Helpers shared between the areas --------------------------------------------------------------------
void AppendLog(const std::string& strText);
// Spends a modelled cost: busy wall time, counted in ModelledCostNanos.
void SpendCost(double dblMicros);
// Busy wall time that models nothing: the host is slow.
void SpendHostTime(double dblMicros);
// A plugin callback threw: the simulator survives, logs it and counts it so that tests see the fault.
void ReportCallbackException(const char* strWhere);

void InstallSimDatarefs();
// The datarefs of X-Plane's list (PublishListedDatarefs) whose names the world lacks, as the simulator's own.
void InstallListedDatarefs();
// Those of the simulator's datarefs that only other plugins read (InstallSimDatarefs calls it).
void InstallPeerDatarefs();
// At the start of every frame: the aircraft's local position and velocity from its latitude and longitude.
void UpdateAircraftLocalPosition(float fltDt);
// A dataref of the simulator's that plugins may read but not write; an array one holds ten values.
void AddReadOnlySimDataref(const std::string& strName, XPLMDataTypeID intType, double dblValue);
// The tallest surface over a point, metres MSL (the ground, or a deck above it).
double TerrainHeight(double dblLat, double dblLon);
// A read-only array of the simulator of ulCount values, all 0.
void AddReadOnlySimArray(const std::string& strName, XPLMDataTypeID intType, std::size_t ulCount);
// The other plugins' enable: each publishes its datarefs the first time.
void EnableFakePlugins();
// A dataref of another plugin: its storage is held like the simulator's own, writable, typed double.
void AddOtherPluginDataref(const std::string& strName, double dblValue);
void InstallSimCommands();
void InstallSimMenus();
void ApplyDueFileEdits();
// Copies source to temporary; throws std::runtime_error naming the path that failed.
void CopyToTemporary(const std::string& strSource, const std::string& strTemporary);
// Moves the clocks on by this many seconds of simulated time and publishes them as X-Plane does.
// The simulated time a frame of this wall period brings: none in a pause, K times as much at speed K.
double SimulatedSeconds(double dblFrameSeconds);
void AdvanceTimeDatarefs(double dblSeconds);
void ShiftReferenceIfFar();
// After the reference moved from the old one: the instances that asked for it keep their place on the earth.
void AutoShiftInstances(double dblOldLat, double dblOldLon);
void CompleteDueAsyncLoads();
// A plugin's stop drops the loads it asked for: nothing can be delivered to it any more.
void DropAsyncLoads(XPLMPluginID intOwner);
void RunDueFlightLoops(float fltDt);
// Negative intervals count frames, positive ones seconds, 0 (or NaN) stops the loop.
void ScheduleLoop(FlightLoopEntry& loop, float fltInterval, bool bRelativeToNow);
// Every live draw callback once, phase by phase, the phase's before-callbacks first.
void RunDrawCallbacks();

// ---- Hosted plugins --------------------------------------------------------------------------------------
// Null for an id that names no hosted plugin.
HostedPlugin* HostedById(XPLMPluginID intId);
// A hosted plugin that is started but not enabled: its callbacks are not called and its loads wait.
bool PluginIsDisabled(XPLMPluginID intId);
// The plugin a call into the simulator comes from: the one whose code runs; outside any plugin's code (a
// test calling in directly) the only plugin hosted, if there is just one; else 0.
XPLMPluginID CallingPlugin();
// Charges what happened since the last switch to the running plugin.
void SettlePluginTally();

// Runs the code of one plugin from construction to destruction (nested scopes restore the outer plugin).
class PluginScope {
  public:
    explicit PluginScope(XPLMPluginID intPlugin);
    ~PluginScope();
    PluginScope(const PluginScope&) = delete;
    PluginScope& operator=(const PluginScope&) = delete;

  private:
    XPLMPluginID intOuter = 0;
};
bool IsLiveObject(const void* handle, std::uint32_t& ulIndex);
// A plugin dataref of this name was registered just now: a live instance that lists it got an object loaded
// before the dataref existed, which X-Plane never binds to it (counted as a misuse).
void CheckInstancesListing(const std::string& strName);
// Loads an object file now: a new handle, or null for a missing file or one without an object header.
XPLMObjectRef LoadObjectNow(const std::string& strPath);
std::string ResolveSimPath(const std::string& strPath);
// "The path for the object must be relative to the X-System base folder." (XPLMLoadObject): a full path is
// counted as a misuse (the stand-in still loads it, to keep the run going).
void CheckRelativeObjectPath(const std::string& strPath, const char* chrFunction);
// A path of the simulator (UTF-8) as the plugin receives it in the path mode in force.
std::string PathForPlugin(const std::string& strPath);
// A path the plugin handed in, read in the path mode in force, as UTF-8 that names the file here.
std::string PathFromPlugin(const char* chrPath);
// Any other text the plugin handed in (a virtual library path), read in the code page in force.
std::string TextFromPlugin(const char* chrText);

}  // namespace detail
}  // namespace simhost
