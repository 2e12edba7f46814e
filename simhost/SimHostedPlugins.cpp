// The plugins a host drives side by side: their ids, identities and enabled states, which plugin's code
// runs at any moment, and what each one did (misuses, handles, time).
#include <chrono>
#include <cstring>
#include <string>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

constexpr std::size_t kInfoBuffer = 256;  // bytes the SDK promises for each text of XPLMGetPluginInfo

std::int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CopyInfo(char* chrOut, const std::string& strText) {
    if (chrOut == nullptr) {
        return;
    }
    const std::size_t length = std::min(strText.size(), kInfoBuffer - 1);
    std::memcpy(chrOut, strText.data(), length);
    chrOut[length] = '\0';
}

}  // namespace

HostedPlugin* HostedById(XPLMPluginID intId) {
    State& s = St();
    if (intId < 1 || static_cast<std::size_t>(intId) > s.vctHosted.size()) {
        return nullptr;
    }
    return &s.vctHosted[static_cast<std::size_t>(intId - 1)];
}

XPLMPluginID CallingPlugin() {
    const State& s = St();
    if (s.intCurrentPlugin != 0) {
        return s.intCurrentPlugin;
    }
    return s.vctHosted.size() == 1 ? 1 : 0;
}

bool PluginIsDisabled(XPLMPluginID intId) {
    const HostedPlugin* plugin = HostedById(intId);
    return plugin != nullptr && !plugin->bEnabled;
}

// The counts only ever move inside the simulator's functions, which run on behalf of the plugin whose
// code called them: the difference since the last switch belongs to the plugin running in between.
void SettlePluginTally() {
    State& s = St();
    const std::int64_t now = NowNanos();
    HostedPlugin* plugin = HostedById(s.intCurrentPlugin);
    if (plugin != nullptr) {
        const Counts& was = s.countsAtSwitch;
        PluginTally& tally = plugin->tally;
        tally.apiMisuses += s.counts.apiMisuses - was.apiMisuses;
        tally.objectMisuses += s.counts.objectMisuses - was.objectMisuses;
        tally.callbackExceptions += s.counts.callbackExceptions - was.callbackExceptions;
        tally.liveHandles += s.counts.LiveHandles() - was.LiveHandles();
        tally.nanos += now - s.intNanosAtSwitch;
    }
    s.countsAtSwitch = s.counts;
    s.intNanosAtSwitch = now;
}

PluginScope::PluginScope(XPLMPluginID intPlugin) : intOuter(St().intCurrentPlugin) {
    SettlePluginTally();
    St().intCurrentPlugin = intPlugin;
}

PluginScope::~PluginScope() {
    SettlePluginTally();
    St().intCurrentPlugin = intOuter;
}

}  // namespace detail

XPLMPluginID RegisterHostedPlugin(const std::string& strPath, const PluginEntryPoints& entry) {
    detail::State& s = detail::St();
    detail::HostedPlugin plugin;
    plugin.strPath = strPath;
    plugin.entry = entry;
    s.vctHosted.push_back(std::move(plugin));
    return static_cast<XPLMPluginID>(s.vctHosted.size());
}

void SetHostedPluginIdentity(XPLMPluginID intId, const std::string& strName, const std::string& strSignature,
                             const std::string& strDescription) {
    detail::HostedPlugin* plugin = detail::HostedById(intId);
    if (plugin != nullptr) {
        plugin->strName = strName;
        plugin->strSignature = strSignature;
        plugin->strDescription = strDescription;
    }
}

void SetHostedPluginEnabled(XPLMPluginID intId, bool bEnabled) {
    detail::HostedPlugin* plugin = detail::HostedById(intId);
    if (plugin != nullptr) {
        plugin->bEnabled = bEnabled;
    }
}

std::vector<HostedPluginInfo> HostedPlugins() {
    detail::SettlePluginTally();
    std::vector<HostedPluginInfo> result;
    const detail::State& s = detail::St();
    for (std::size_t i = 0; i < s.vctHosted.size(); ++i) {
        const detail::HostedPlugin& plugin = s.vctHosted[i];
        HostedPluginInfo info;
        info.id = static_cast<XPLMPluginID>(i + 1);
        info.path = plugin.strPath;
        info.name = plugin.strName;
        info.signature = plugin.strSignature;
        info.enabled = plugin.bEnabled;
        info.apiMisuses = plugin.tally.apiMisuses;
        info.objectMisuses = plugin.tally.objectMisuses;
        info.callbackExceptions = plugin.tally.callbackExceptions;
        info.liveHandles = plugin.tally.liveHandles;
        info.nanos = plugin.tally.nanos;
        result.push_back(info);
    }
    return result;
}

std::int64_t HostedPluginNanos(XPLMPluginID intId) {
    detail::SettlePluginTally();
    const detail::HostedPlugin* plugin = detail::HostedById(intId);
    return plugin == nullptr ? 0 : plugin->tally.nanos;
}

void DeliverToHostedPlugin(XPLMPluginID intTo, XPLMPluginID intFrom, int intMessage, void* param) {
    detail::HostedPlugin* plugin = detail::HostedById(intTo);
    if (plugin == nullptr || !plugin->bEnabled || plugin->entry.receiveMessage == nullptr) {
        return;  // only enabled plugins receive messages
    }
    const auto receive = plugin->entry.receiveMessage;
    detail::PluginScope scope(intTo);
    try {
        receive(intFrom, intMessage, param);
    } catch (...) {
        detail::ReportCallbackException("message");
    }
}

}  // namespace simhost

// Outside any plugin's code, with several plugins or none, no plugin asks: the SDK's "no plugin".
XPLM_API XPLMPluginID XPLMGetMyID(void) {
    const XPLMPluginID calling = simhost::detail::CallingPlugin();
    return calling == 0 ? XPLM_NO_PLUGIN_ID : calling;
}

XPLM_API void XPLMGetPluginInfo(XPLMPluginID inPlugin, char* outName, char* outFilePath, char* outSignature,
                                char* outDescription) {
    using namespace simhost::detail;
    const HostedPlugin* plugin = HostedById(inPlugin);
    if (plugin == nullptr) {
        ++St().counts.apiMisuses;  // no plugin has that id
        return;
    }
    try {
        CopyInfo(outName, plugin->strName);
        CopyInfo(outFilePath, PathForPlugin(plugin->strPath));
        CopyInfo(outSignature, plugin->strSignature);
        CopyInfo(outDescription, plugin->strDescription);
    } catch (...) {
        // Out of memory converting the path: the buffers keep what was copied.
    }
}
