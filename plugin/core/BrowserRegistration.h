// Shows the plugin's datarefs in the community dataref browsers (DataRefEditor and DataRefTool).
//
// The browsers list what the simulator has; datarefs a plugin registers reach them only when the plugin
// sends each name with their add-dataref message. They may load after this plugin, so the names are sent
// from a flight loop, never from start. Each name goes to each browser once for the life of the plugin:
// the browsers keep their lists across our disable and enable.
#pragma once

#include <string>
#include <vector>

class BrowserRegistration {
  public:
    // The message the browsers take, with the dataref name as a C string for parameter.
    static constexpr int MSG_ADD_DATAREF = 0x01000000;

    // Sends every name of the list that a loaded browser has not been sent yet. Returns how many were sent.
    int SendNew(const std::vector<std::string>& vctNames);
    // Plugin stop: the next start begins with browsers that know nothing of us.
    void Forget();

  private:
    struct Browser {
        const char* strSignature;
        std::vector<std::string> vctSent;  // sorted
    };
    Browser browsers[2] = {{"xplanesdk.examples.DataRefEditor", {}}, {"com.leecbaker.datareftool", {}}};
};
