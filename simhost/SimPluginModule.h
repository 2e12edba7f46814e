// A plugin shared library loaded the way the simulator loads it: dlopen (LoadLibrary on Windows), then the
// five entry points by name.
#pragma once

#include <stdexcept>
#include <string>

#include "simhost/SimHost.h"

// The module could not be loaded or lacks an entry point; what() is a one-line reason.
class SimPluginLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SimPluginModule {
  public:
    // Throws SimPluginLoadError.
    explicit SimPluginModule(const std::string& strPath);
    ~SimPluginModule();
    SimPluginModule(const SimPluginModule&) = delete;
    SimPluginModule& operator=(const SimPluginModule&) = delete;

    const simhost::PluginEntryPoints& EntryPoints() const { return entry; }

    // Tarvelo/64/lin.xpl (win.xpl on Windows) in the folder of the running program.
    static std::string DefaultPath();

  private:
    void* ptrHandle = nullptr;
    simhost::PluginEntryPoints entry;
};
