// The plugin driver: calls a plugin's five entry points in the simulator's order and keeps its state.
#include <cstring>
#include <string>

#include "simhost/SimHost.h"
#include "simhost/SimState.h"

namespace simhost {

namespace {
constexpr std::size_t kIdentityBuffer = 256;  // bytes the simulator hands for each identity text

// The plugin may fill a buffer without its terminating NUL; never read past the buffer.
std::string BufferText(const char* strBuffer) {
    return std::string(strBuffer, strnlen(strBuffer, kIdentityBuffer));
}
}  // namespace

bool PluginDriver::Start() {
    if (started_ || entry_.start == nullptr) {
        return false;
    }
    // A driver started again after a Reset is a new plugin to the new simulator.
    if (id_ == 0 || generation_ != detail::St().ulGeneration) {
        id_ = RegisterHostedPlugin(path_, entry_);
        generation_ = detail::St().ulGeneration;
    }
    char name[kIdentityBuffer] = {};
    char signature[kIdentityBuffer] = {};
    char description[kIdentityBuffer] = {};
    int result = 0;
    {
        detail::PluginScope scope(id_);
        result = entry_.start(name, signature, description);
    }
    name_ = BufferText(name);
    signature_ = BufferText(signature);
    description_ = BufferText(description);
    SetHostedPluginIdentity(id_, name_, signature_, description_);
    // A started plugin is disabled until its enable: what it asked to load waits for that.
    started_ = result == 1;
    return started_;
}

bool PluginDriver::Enable() {
    if (!started_ || enabled_ || entry_.enable == nullptr) {
        return enabled_;
    }
    // The other plugins were started with this one; their enable comes first.
    detail::EnableFakePlugins();
    {
        detail::PluginScope scope(id_);
        enabled_ = entry_.enable() == 1;
    }
    SetHostedPluginEnabled(id_, enabled_);
    return enabled_;
}

// The simulator sends messages to enabled plugins only, always from itself (id 0) with no parameter.
void PluginDriver::Message(int intMessage) {
    if (enabled_ && entry_.receiveMessage != nullptr) {
        detail::PluginScope scope(id_);
        entry_.receiveMessage(0, intMessage, nullptr);
    }
}

void PluginDriver::Disable() {
    if (!enabled_) {
        return;
    }
    enabled_ = false;
    // The simulator keeps a disabled plugin's load completions until the plugin is enabled again.
    SetHostedPluginEnabled(id_, false);
    if (entry_.disable != nullptr) {
        detail::PluginScope scope(id_);
        entry_.disable();
    }
}

// A plugin is always disabled before it is stopped.
void PluginDriver::Stop() {
    Disable();
    if (!started_) {
        return;
    }
    started_ = false;
    if (entry_.stop != nullptr) {
        detail::PluginScope scope(id_);
        entry_.stop();
    }
    // The plugin is gone: nothing it asked to load can be delivered to it any more.
    detail::DropAsyncLoads(id_);
}

}  // namespace simhost
