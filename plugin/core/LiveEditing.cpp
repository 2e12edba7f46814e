/*
 * Reloads scenery packages while the simulator runs, either when watched files change or on
 * command. Start creates the command and has to come before Enable, which fills the watch list,
 * creates the frame loop and registers the handler; Disable takes these down again. Each frame
 * OnFrame ticks the watcher, and a reported change goes to ReloadChanged, which reloads single
 * packages or rescans. The loop ends itself when nothing is watched, so ReloadAll schedules it
 * anew. An error caught in either callback sets boolFatalError, which stops both ways of
 * reloading.
 */
#include "core/LiveEditing.h"

#include <algorithm>
#include <vector>

#include "common/Logging.h"
#include "core/CallbackGuard.h"
#include "core/FatalError.h"
#include "core/PackageReload.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"

LiveEditing liveEditing;

namespace {

const char* const kReloadCommand = "tvo/reload_scenery";

// The watcher holds package keys and list file paths side by side; this suffix test tells them
// apart. The length is checked first because the unsigned subtraction would wrap for a shorter
// key.
bool IsListFile(const std::string& strKey) {
    const std::string strList = "Packages.tvo";
    return strKey.size() >= strList.size() &&
           strKey.compare(strKey.size() - strList.size(), strList.size(), strList) == 0;
}

bool ShouldWatch(const SceneryPackage& package) {
    return PREF_bReload || package.bDebug;
}

}  // namespace

void LiveEditing::Start() {
    cmdReload = XPLMCreateCommand(kReloadCommand, "Reload Tarvelo scenery packages");
}

void LiveEditing::Enable(void (*fnWakeActivation)()) {
    fnWake = fnWakeActivation;
    // Makes the first frame offer the names again; SendNew skips those a browser already has.
    bBrowsersDone = false;
    UpdateWatchList(true);
    if (!loop.IsLive()) {
        loop.Create(LiveEditingFlightLoop, LiveEditingLoopContext{this});
    }
    ScheduleLoop();
    // The flag keeps a repeated Enable from registering the handler twice, and lets Disable
    // unregister only what was registered.
    if (cmdReload != nullptr && !bHandlerRegistered) {
        XPLMRegisterCommandHandler(cmdReload, ReloadSceneryCommandHandler, 1, this);
        bHandlerRegistered = true;
    }
    menu.Create(cmdReload);
}

void LiveEditing::Disable() {
    menu.Destroy();
    if (bHandlerRegistered) {
        XPLMUnregisterCommandHandler(cmdReload, ReloadSceneryCommandHandler, 1, this);
        bHandlerRegistered = false;
    }
    loop.Destroy();
    watcher.Clear();
    fnWake = nullptr;
}

void LiveEditing::Stop() {
    Disable();
    browsers.Forget();
}

// Every frame while something is watched; until the names have gone to the browsers, at least the next one.
void LiveEditing::ScheduleLoop() {
    if (!bBrowsersDone || !watcher.Empty()) {
        loop.Schedule(-1.0f, true);
    }
}

void LiveEditing::SendNamesToBrowsers() {
    browsers.SendNew(RegisteredDatarefNames());
}

float LiveEditing::OnFrame(float fltElapsed) {
    if (boolFatalError) {
        return 0.0f;  // nothing is activated any more; a disable clears the latch and starts over
    }
    if (!bBrowsersDone) {
        bBrowsersDone = true;
        SendNamesToBrowsers();
    }
    if (watcher.Tick(static_cast<double>(fltElapsed))) {
        ReloadChanged();
    }
    // Asked after the reload, which may have changed the watch list: 0 stops the loop, -1 calls it
    // again next frame.
    return watcher.Empty() ? 0.0f : -1.0f;
}

void LiveEditing::ReloadChanged() {
    bool bRescan = false;
    for (const std::string& strKey : watcher.TakeChanged()) {
        watcher.Refresh(strKey);
        if (IsListFile(strKey)) {
            const std::string strProblem = watcher.Problem(strKey, strKey);
            if (strProblem.empty()) {
                // Only noted here, so that two changed lists cause one rescan after the loop.
                bRescan = true;
            } else {
                Logger.Warning("Not rescanning for " + strKey + ": " + strProblem +
                               ". The running packages stay.");
            }
            watcher.Acknowledge(strKey, strProblem.empty());
            continue;
        }
        // The file name is appended without a separator, so the key has to bring its own.
        const ReloadOutcome outcome = ReloadPackage(strKey, watcher.Problem(strKey, strKey + "Init.tvo"));
        watcher.Acknowledge(strKey, outcome == ReloadOutcome::Reloaded);
    }
    if (bRescan) {
        for (const std::string& strKey : RescanPackages(false)) {
            watcher.Forget(strKey);  // watched afresh below, from the files just read
        }
    }
    UpdateWatchList(false);
    // Reloaded packages may have registered new names; those already sent are skipped.
    SendNamesToBrowsers();
}

void LiveEditing::ReloadAll() {
    Logger.Info("Reloading every package...");
    RescanPackages(true);
    UpdateWatchList(true);
    // Before the first frame the sending is left to OnFrame, which offers the full list anyway.
    if (bBrowsersDone) {
        SendNamesToBrowsers();
    }
    if (fnWake != nullptr && !vctSpEnabledSceneries.empty()) {
        fnWake();
    }
    // The loop may have stopped itself while nothing was watched, and the rescan may have brought
    // something to watch.
    ScheduleLoop();
}

// Watches what should be watched now. Packages already watched keep their state (a change seen but not yet
// settled is not lost), unless bFresh asks to start over from the files as they are.
void LiveEditing::UpdateWatchList(bool bFresh) {
    if (bFresh) {
        watcher.Clear();
    }
    std::vector<std::string> vctKeys;
    for (const SceneryPackage& package : vctSpEnabledSceneries) {
        if (!ShouldWatch(package)) {
            continue;
        }
        const std::string strKey = PackageKey(package);
        vctKeys.push_back(strKey);
        if (!watcher.IsWatched(strKey)) {
            watcher.Watch(strKey, PackageControlFiles(package));
        }
        const std::string strList = PackageListFile(package);
        if (!strList.empty()) {
            // Packages from the same list add it more than once; that does no harm, as vctKeys is
            // only searched and IsWatched prevents a second Watch.
            vctKeys.push_back(strList);
            if (!watcher.IsWatched(strList)) {
                watcher.Watch(strList, {strList});
            }
        }
    }
    // Drops what is no longer wanted: with A and B watched and A and C wanted, C was added above
    // and B goes here.
    for (const std::string& strKey : watcher.Keys()) {
        if (std::find(vctKeys.begin(), vctKeys.end(), strKey) == vctKeys.end()) {
            watcher.Forget(strKey);
        }
    }
}

// An error while packages are swapped may leave one half deactivated: latch it, as an activation pass does.
float LiveEditingFlightLoop(float fltSinceLastCall, float, int, void* refcon) {
    return GuardedCall(
        0.0f,
        [fltSinceLastCall, refcon] {
            return FlightLoop<LiveEditingLoopContext>::FromRefcon(refcon)->ptrOwner->OnFrame(
                fltSinceLastCall);
        },
        [](const char* chrWhat) {
            boolFatalError = true;
            LogCaughtError("watching the packages", chrWhat);
        });
}

int ReloadSceneryCommandHandler(XPLMCommandRef, XPLMCommandPhase intPhase, void* refcon) {
    return GuardedCall(
        1,
        [intPhase, refcon] {
            // A held key or button also sends continue and end phases; acting on begin alone gives
            // one reload per press.
            if (intPhase == xplm_CommandBegin && !boolFatalError) {
                static_cast<LiveEditing*>(refcon)->ReloadAll();
            }
            // 1 lets the simulator pass the command on to other handlers.
            return 1;
        },
        [](const char* chrWhat) {
            boolFatalError = true;
            LogCaughtError("the reload command", chrWhat);
        });
}
