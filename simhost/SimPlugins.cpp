// Other plugins: stand-ins found by signature that record the messages sent to them.
#include <string>
#include <vector>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

FakePlugin* PluginById(XPLMPluginID intId) {
    State& s = St();
    const long index = static_cast<long>(intId) - kFirstFakePluginId;
    if (index < 0 || index >= static_cast<long>(s.vctFakePlugins.size())) {
        return nullptr;
    }
    return &s.vctFakePlugins[static_cast<std::size_t>(index)];
}

// The dataref browsers read the parameter of their add-dataref message as a C string; a null one would
// crash them.
void Deliver(FakePlugin& plugin, int intMessage, const void* param) {
    State& s = St();
    ReceivedMessage received;
    received.message = intMessage;
    if (intMessage == kMsgAddDataref) {
        if (param == nullptr) {
            ++s.counts.apiMisuses;
            return;
        }
        received.text = static_cast<const char*>(param);
    }
    plugin.vctReceived.push_back(std::move(received));
    ++s.counts.messagesSent;
}

}  // namespace

void EnableFakePlugins() {
    for (FakePlugin& plugin : St().vctFakePlugins) {
        if (plugin.bEnabled) {
            continue;
        }
        plugin.bEnabled = true;
        for (const PublishedDataref& published : plugin.vctToPublish) {
            AddOtherPluginDataref(published.strName, published.dblValue);
        }
    }
}

}  // namespace detail

void PublishDatarefAtEnable(const std::string& strSignature, const std::string& strName, double dblValue) {
    const XPLMPluginID id = LoadFakePlugin(strSignature);
    detail::St().vctFakePlugins[static_cast<std::size_t>(id - kFirstFakePluginId)].vctToPublish.push_back(
        {strName, dblValue});
}

XPLMPluginID LoadFakePlugin(const std::string& signature) {
    detail::State& s = detail::St();
    for (std::size_t i = 0; i < s.vctFakePlugins.size(); ++i) {
        if (s.vctFakePlugins[i].strSignature == signature) {
            return kFirstFakePluginId + static_cast<XPLMPluginID>(i);
        }
    }
    detail::FakePlugin plugin;
    plugin.strSignature = signature;
    s.vctFakePlugins.push_back(std::move(plugin));
    return kFirstFakePluginId + static_cast<XPLMPluginID>(s.vctFakePlugins.size() - 1);
}

std::vector<ReceivedMessage> MessagesReceived(const std::string& signature) {
    for (const detail::FakePlugin& plugin : detail::St().vctFakePlugins) {
        if (plugin.strSignature == signature) {
            return plugin.vctReceived;
        }
    }
    return {};
}

}  // namespace simhost

XPLM_API XPLMPluginID XPLMFindPluginBySignature(const char* inSignature) {
    using namespace simhost::detail;
    State& s = St();
    if (inSignature == nullptr) {
        ++s.counts.apiMisuses;
        return XPLM_NO_PLUGIN_ID;
    }
    for (std::size_t i = 0; i < s.vctHosted.size(); ++i) {
        if (s.vctHosted[i].strSignature == inSignature) {
            return static_cast<XPLMPluginID>(i + 1);
        }
    }
    for (std::size_t i = 0; i < s.vctFakePlugins.size(); ++i) {
        if (s.vctFakePlugins[i].strSignature == inSignature) {
            return simhost::kFirstFakePluginId + static_cast<XPLMPluginID>(i);
        }
    }
    return XPLM_NO_PLUGIN_ID;
}

XPLM_API void XPLMSendMessageToPlugin(XPLMPluginID inPlugin, int inMessage, void* inParam) {
    using namespace simhost::detail;
    State& s = St();
    try {
        const XPLMPluginID from = s.intCurrentPlugin;
        if (inPlugin == XPLM_NO_PLUGIN_ID) {
            // Every plugin but the sender; a receiver may load or unload others, so by index.
            for (std::size_t i = 0; i < s.vctHosted.size(); ++i) {
                if (static_cast<XPLMPluginID>(i + 1) != from) {
                    ++s.counts.messagesSent;
                    simhost::DeliverToHostedPlugin(static_cast<XPLMPluginID>(i + 1), from, inMessage,
                                                   inParam);
                }
            }
            for (FakePlugin& plugin : s.vctFakePlugins) {
                Deliver(plugin, inMessage, inParam);
            }
            return;
        }
        if (HostedById(inPlugin) != nullptr) {
            ++s.counts.messagesSent;
            simhost::DeliverToHostedPlugin(inPlugin, from, inMessage, inParam);
            return;
        }
        FakePlugin* plugin = PluginById(inPlugin);
        if (plugin == nullptr) {
            ++s.counts.apiMisuses;  // no plugin has that id: a stale or made-up one
            return;
        }
        Deliver(*plugin, inMessage, inParam);
    } catch (...) {
        // Out of memory while recording: the message is lost, as if the receiver had ignored it.
    }
}
