// Working on packages while the simulator runs: the tvo/reload_scenery command and the "Tarvelo" menu,
// reloading packages whose control files change on disk, and showing the plugin's datarefs in the dataref
// browsers.
//
// The per-frame work has a flight loop of its own, live exactly while the plugin is enabled, because the
// activation loop waits for the first scenery message and has nothing to do without packages. Its first
// call after enable sends the names to the browsers (which may load after this plugin); after that it runs
// only while some package is watched. Watching is on for packages whose Init.tvo sets the debug flag, and
// for all packages when Prefs.tvo has RELOAD,TRUE; with nothing to watch, nothing is queried.
//
// Every simulator handle here has this one owner: the loop, the command handler and the menu are acquired
// at enable and released at disable (and at stop, should disable not have run).
#pragma once

#include <string>

#include "core/BrowserRegistration.h"
#include "core/FlightLoop.h"
#include "core/PackageWatcher.h"
#include "core/PluginMenu.h"
#include "core/XPLMInterface.h"

class LiveEditing;

// What the simulator hands the loop back: the one LiveEditing, which never moves.
struct LiveEditingLoopContext {
    LiveEditing* ptrOwner = nullptr;
};

class LiveEditing {
  public:
    LiveEditing() = default;
    LiveEditing(const LiveEditing&) = delete;
    LiveEditing& operator=(const LiveEditing&) = delete;

    // Plugin start: creates the reload command (commands live as long as the simulator).
    void Start();
    // Plugin enable, after the packages are loaded: loop, command handler and menu. fnWakeActivation
    // schedules the activation loop, for a reload that finds packages where there were none.
    void Enable(void (*fnWakeActivation)());
    void Disable();
    void Stop();

    // The command and the menu item: every package read anew and "Custom Scenery" scanned for new ones.
    void ReloadAll();
    // One call of the loop; fltElapsed in seconds. Returns the loop's next interval.
    float OnFrame(float fltElapsed);

    const PackageWatcher& Watcher() const { return watcher; }

  private:
    void ReloadChanged();
    void UpdateWatchList(bool bFresh);
    void SendNamesToBrowsers();
    void ScheduleLoop();

    XPLMCommandRef cmdReload = nullptr;
    bool bHandlerRegistered = false;
    void (*fnWake)() = nullptr;
    bool bBrowsersDone = false;  // the loop's first call since enable has sent the names
    FlightLoop<LiveEditingLoopContext> loop;
    PackageWatcher watcher;
    BrowserRegistration browsers;
    PluginMenu menu;
};

// The plugin's one instance; the simulator holds its address as callback context.
extern LiveEditing liveEditing;

float LiveEditingFlightLoop(float fltSinceLastCall, float fltSinceLastLoop, int intCounter, void* refcon);
int ReloadSceneryCommandHandler(XPLMCommandRef cmd, XPLMCommandPhase intPhase, void* refcon);
