// The other plugins of a tarvelo-sim run: those that scenery packages carry and those named on the command
// line, loaded beside Tarvelo as X-Plane loads them.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "simhost/SimPluginModule.h"

// A plugin of the run: where it was loaded from and its entry points.
struct SimHostedEntry {
    std::string strPath;
    simhost::PluginEntryPoints entry;
};

// Every "Custom Scenery/<package>/plugins/<plugin>/64/lin.xpl" (win.xpl on Windows) under root, in the order
// of the package folders' names and then the plugin folders' names.
std::vector<std::string> FindPackagePlugins(const std::string& strRoot);

// The loaded modules of the run's other plugins, each loaded once however often it is named.
class SimPeerModules {
  public:
    // A plugin that cannot be loaded throws SimPluginLoadError when required, else it is reported on err and
    // left out.
    void Load(const std::vector<std::string>& vctPaths, const std::string& strPrimary, std::ostream& err,
              bool bRequired);
    std::vector<SimHostedEntry> Entries() const;

  private:
    std::vector<std::string> vctPaths;
    std::vector<std::unique_ptr<SimPluginModule>> vctModules;
};
