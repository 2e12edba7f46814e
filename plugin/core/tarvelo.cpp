#include "core/tarvelo.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "anim/TerrainProbe.h"
#include "common/Logging.h"
#include "core/CallbackGuard.h"
#include "core/FatalError.h"
#include "core/LiveEditing.h"
#include "core/PluginInfo.h"
#include "core/PluginLog.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"
#include "simobjects/InstanceAutoShift.h"
#include "simobjects/InstanceBudget.h"
#include "simobjects/ObjInstance.h"

FlightLoop<ActivationLoopContext> TryActivateLoop;
XPLMCommandRef TvoPttCommand = nullptr;

namespace {

// X-Plane 12 sends this when other plugins have published datarefs (XPLM_MSG_DATAREFS_ADDED), so names not
// found before are looked up again.
constexpr int kMsgDatarefsAdded = 114;

// The simulator's buffers for name, signature and description hold 256 bytes
// each.
constexpr std::size_t kIdentityBufferSize = 256;

const char* const kShutdownErrorStart =
    "An error occured while shutting down the plugin! Please report this to me "
    "at ";
const char* const kShutdownErrorEnd =
    "! If you continue to get this error and bad things start happening, "
    "please REMOVE this plugin!";

// Switches off a package whose switching failed, as far as that still works, and keeps it off.
void StopFailedPackage(SceneryPackage& package, const char* chrWhat) {
    package.bStopped = true;  // first: the package stays off even when the logging fails
    Logger.Error(
        "An error has occured while activating package " + package.strName + ": " + chrWhat +
        ". The package is switched off until the plugin is enabled again; the other packages go on.");
    GuardedCall([&package] { package.TryActivate(true); },
                [](const char* chrDeactivating) {
                    LogCaughtError("switching off a failed package", chrDeactivating);
                });
}

void CopyIdentity(char* outBuffer, const char* strText) {
    if (outBuffer != nullptr) {
        std::snprintf(outBuffer, kIdentityBufferSize, "%s", strText);
    }
}

// The sinks live as long as the loaded library; a second start in the same
// process (a test, or a host that restarts without unloading) must not register
// them again and write every line twice.
void InitLoggerOnce() {
    static bool bLoggerReady = false;
    if (!bLoggerReady) {
        InitLogger();
        bLoggerReady = true;
    }
}

// The datarefs every drawn instance carries, the per-object clock, and the waiting dataref whether or not
// traffic stops now: X-Plane binds an object's datarefs when it loads the object, and stopping may be
// switched on from the menu after the objects it draws were loaded.
void RegisterObjectDatarefs() {
    for (const char* const* pName = ObjInstance::DatarefNames(); *pName != nullptr; ++pName) {
        RegisterDataref(*pName);
    }
    RegisterPerObjTimeDataref("tvo/anim_obj_time");
    RegisterAvoidDataref();
}

// Everything a start acquired, released by stop and by a start that fails: the
// simulator unloads the plugin next (a plugin whose start failed without being
// stopped), and must not keep calling accessors or loops of unloaded code.
// Errors reach the caller.
void ReleaseEverything() {
    liveEditing.Stop();
    TryActivateLoop.Destroy();
    vctSpEnabledSceneries.clear();
    DeleteAllDrefRefcons();
    ReleaseTerrainProbe();
    PluginInstanceBudget().ReleaseAll();
    PluginInstanceBudget().Grant(InstanceBudget::kUnlimited);
    SetActivationClock(nullptr);
    ForgetInstanceAutoShift();
}

void ReleaseAfterFailedStart() {
    try {
        ReleaseEverything();
    } catch (...) {
        // Nothing more can be done; the start is reported as failed either way.
    }
}

bool StartPrefs() {
    try {
        InitPluginPrefs();
    } catch (const std::exception& error) {
        Logger.Fatal(std::string("A fatal error occured while reading plugin prefs. Error: ") + error.what());
        return false;
    } catch (...) {
        // Only a standard error makes the start fail.
    }
    return true;
}

bool StartDatarefs() {
    try {
        RegisterObjectDatarefs();
        MarkPluginDatarefs();
    } catch (const std::exception& error) {
        Logger.Info(std::string("A fatal error occured while registering object "
                                "animation datarefs on plugin start. Error: ") +
                    error.what());
        return false;
    } catch (...) {
        Logger.Info(
            "A fatal error occured while registering object animation "
            "datarefs on plugin start.");
        return false;
    }
    return true;
}

bool StartSceneries() {
    try {
        LoadSceneries();
    } catch (const std::filesystem::filesystem_error& error) {
        Logger.Info(std::string("A fatal filesystem error occured while loading "
                                "sceneries on plugin start. Error: ") +
                    error.what());
        return false;
    } catch (const std::exception& error) {
        Logger.Info(std::string("A fatal error occured while loading sceneries on "
                                "plugin start. Error: ") +
                    error.what());
        return false;
    } catch (...) {
        Logger.Info("A fatal error occured while loading sceneries on plugin start.");
        return false;
    }
    return true;
}

bool StartActivationLoop() {
    try {
        TryActivateLoop.Create(TryActivateCallback);
    } catch (const std::exception& error) {
        Logger.Info(std::string("A fatal error occured while registering "
                                "activation flight loop. Error: ") +
                    error.what());
        return false;
    } catch (...) {
        Logger.Info("A fatal error occured while registering activation flight loop.");
        return false;
    }
    return true;
}

void StartPttCommand() {
    try {
        TvoPttCommand = XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    } catch (...) {
        Logger.Info(
            "An error occured while registering PTT command, PCL enabled "
            "sceneries may break!");
    }
}

void StartLiveEditing() {
    try {
        liveEditing.Start();
    } catch (...) {
        Logger.Info(
            "An error occured while registering the reload command; tvo/reload_scenery will not work.");
    }
}

int Start(char* outName, char* outSignature, char* outDescription) {
    CopyIdentity(outName, kPluginName);
    CopyIdentity(outSignature, kPluginSignature);
    CopyIdentity(outDescription, kPluginDescription);
    InitLoggerOnce();
    PluginActivationWork().ForgetFrames();  // a simulator started anew counts its frames anew
    AdoptHostActivationClock();
    ResolveInstanceAutoShift();
    Logger.Info(std::string("Starting ") + kPluginName + " " + kPluginSignature + ": " + kPluginDescription);
    if (!StartPrefs() || !StartDatarefs() || !StartSceneries() || !StartActivationLoop()) {
        ReleaseAfterFailedStart();
        return 0;
    }
    StartPttCommand();
    StartLiveEditing();
    return 1;
}

void ScheduleActivationLoop(float fltInterval) {
    TryActivateLoop.Schedule(fltInterval, true);
}

// A reload that finds packages where there were none starts the activation loop, as an enable does.
void WakeActivationLoop() {
    ScheduleActivationLoop(-1.0f);
}

int Enable() {
    Logger.Verbose("XPluginEnable called\n");
    if (boolFatalError) {
        boolFatalError = false;
        return 0;
    }
    ResolveDeclaredDatarefs();
    if (vctSpEnabledSceneries.empty()) {
        InitPluginPrefs();
        LoadSceneries();
        if (!vctSpEnabledSceneries.empty()) {
            TryActivateAllPackages();
        }
    }
    // A plugin enabled mid-flight (from the plugin admin) gets no scenery message, so the loop cannot wait
    // for one: packages already in range come alive on the next frame.
    if (!vctSpEnabledSceneries.empty()) {
        ScheduleActivationLoop(-1.0f);
    }
    liveEditing.Enable(WakeActivationLoop);
    return 1;
}

void ReceiveMessage(int intMessage) {
    if (intMessage == kMsgDatarefsAdded) {
        DatarefsMayHaveChanged();
        return;
    }
    if ((intMessage != XPLM_MSG_AIRPORT_LOADED && intMessage != XPLM_MSG_SCENERY_LOADED) || boolFatalError) {
        return;
    }
    Logger.Verbose("Got reload message\n");
    if (intMessage == XPLM_MSG_SCENERY_LOADED) {
        for (SceneryPackage& package : vctSpEnabledSceneries) {
            package.objPackage.ForgetTerrain();
        }
    }
    // A pass switches at most one of a package's two states (objects and
    // datarefs first, then the lighting), so two passes settle every package.
    // The pass is repeated once per package: a lone package therefore gets
    // only one, and one that must switch both states gets its lighting from
    // the next frame of the activation loop, which is scheduled here. A pass
    // that latched an error ends the repetition.
    const std::size_t ulPasses = vctSpEnabledSceneries.size();
    for (std::size_t i = 0; i < ulPasses && !boolFatalError; ++i) {
        TryActivateAllPackages();
        ScheduleActivationLoop(-1.0f);
    }
}

void LogShutdownError() {
    Logger.Fatal(std::string(kShutdownErrorStart) + kMakerWebAddress + kShutdownErrorEnd);
}

void Disable() {
    Logger.Verbose("XPluginDisable called\n");
    liveEditing.Disable();
    boolFatalError = false;
    ScheduleActivationLoop(0.0f);
    for (SceneryPackage& package : vctSpEnabledSceneries) {
        package.TryActivate(true);
    }
    vctSpEnabledSceneries.clear();
    // A disabled plugin keeps no instance: what the departures left to later frames goes now.
    PluginInstanceBudget().ReleaseAll();
}

// Stop releases everything even when the fatal-error latch is set: the
// simulator unloads the plugin next, and a flight loop or dataref accessor left
// registered would then call into unloaded code.
void Stop() {
    Logger.Verbose("XPluginStop called\n");
    ReleaseEverything();
}

}  // namespace

void TryActivateAllPackages() {
    double dblLat = 0.0;
    double dblLon = 0.0;
    SceneryPackage::ReadAircraftPosition(&dblLat, &dblLon);
    for (SceneryPackage& package : vctSpEnabledSceneries) {
        if (package.bStopped) {
            continue;
        }
        // An error switching one package on or off is that package's: it is switched off and left alone
        // until the plugin is enabled again, and the others go on.
        GuardedCall([&package, dblLat, dblLon] { package.TryActivateAt(dblLat, dblLon); },
                    [&package](const char* chrWhat) { StopFailedPackage(package, chrWhat); });
    }
}

float TryActivateCallback(float fltElapsed, float, int intCounter, void*) {
    return GuardedCall(
        0.0f,
        [fltElapsed, intCounter] {
            if (boolFatalError) {
                return 0.0f;
            }
            NoteDatarefTime(fltElapsed);
            // The frame's budget first, whether or not a package loop came before: the departures' releases
            // go on when no package is shown, and a package switched off now hands over into this frame's
            // share.
            PluginActivationWork().Run(intCounter);
            TryActivateAllPackages();
            return -1.0f;
        },
        [](const char* chrWhat) {
            boolFatalError = true;
            LogCaughtError("the activation loop", chrWhat);
        });
}

// Each entry point goes through the guard: no error may reach the simulator.

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
    return GuardedCall(
        0, [&] { return Start(outName, outSignature, outDescription); },
        [](const char* chrWhat) {
            ReleaseAfterFailedStart();
            LogCaughtError("XPluginStart", chrWhat);
        });
}

PLUGIN_API void XPluginStop(void) {
    GuardedCall(Stop, [](const char*) { LogShutdownError(); });
    // A stopped plugin is as good as unloaded: a later start in the same process
    // begins with a clear latch, whether or not the release went well.
    boolFatalError = false;
}

PLUGIN_API int XPluginEnable(void) {
    return GuardedCall(0, Enable, [](const char*) {
        boolFatalError = false;
        // A refused enable is not followed by a disable: release what this one acquired.
        try {
            liveEditing.Disable();
        } catch (...) {
            // Reported below either way.
        }
        Logger.Fatal("An error occured while trying to activate the plugin.");
    });
}

PLUGIN_API void XPluginDisable(void) {
    GuardedCall(Disable, [](const char*) { LogShutdownError(); });
}

PLUGIN_API void XPluginReceiveMessage(XPLMPluginID, int inMessage, void*) {
    GuardedCall([inMessage] { ReceiveMessage(inMessage); },
                [](const char*) {
                    boolFatalError = true;
                    Logger.Fatal(
                        "An error occured while checking activation from scenery "
                        "loaded and or airport loaded message.");
                });
}
