// Objects: synchronous and asynchronous loads of object files, and unloading.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/TextUtils.h"
#include "simhost/SimState.h"

#include "common/Utf8Path.h"

namespace simhost {
namespace detail {

namespace {

constexpr int kHeaderLines = 3;
constexpr int kMaxLinesScanned = 64;  // a file with more blank lines than this before its header is no object

// The first three non-empty lines of an object file read "I" or "A", "800" and "OBJ" (CR LF tolerated;
// anything after the first word of a line, such as a comment, is ignored).
bool HasObjectHeader(const std::string& strPath) {
    std::ifstream file(PathFromUtf8(strPath), std::ios::binary);
    if (!file) {
        return false;
    }
    const char* expected[kHeaderLines] = {nullptr, "800", "OBJ"};
    int found = 0;
    std::string line;
    for (int scanned = 0; found < kHeaderLines && scanned < kMaxLinesScanned && std::getline(file, line);
         ++scanned) {
        std::vector<std::string> words = TokenizeString(line, {' ', '\t', '\r'});
        if (words.empty()) {
            continue;
        }
        const std::string& word = words.front();
        const bool ok = found == 0 ? (word == "I" || word == "A") : word == expected[found];
        if (!ok) {
            return false;
        }
        ++found;
    }
    return found == kHeaderLines;
}

}  // namespace

XPLMObjectRef LoadObjectNow(const std::string& path) {
    State& s = St();
    std::error_code error;
    const std::string full = ResolveSimPath(path);
    if (!std::filesystem::is_regular_file(PathFromUtf8(full), error) || !HasObjectHeader(full)) {
        return nullptr;
    }
    ObjectEntry object;
    object.strPath = full;
    object.ulRegistrationsAtLoad = s.ulRegistrations;
    const std::uint32_t index = s.ulObjectsMade;
    s.mapObjects.emplace(index, std::move(object));
    ++s.ulObjectsMade;
    ++s.counts.objectsLoaded;
    ++s.counts.objectsLive;
    return MakeHandle(HandleKind::Object, index);
}

bool IsLiveObject(const void* handle, std::uint32_t& ulIndex) {
    State& s = St();
    return DecodeHandle(handle, HandleKind::Object, s.ulObjectsMade, ulIndex) &&
           s.mapObjects.find(ulIndex) != s.mapObjects.end();
}

// Delivers every load whose delay has run out, before the frame's flight loops: in request order or its
// reverse, and none while the plugin is disabled.
void CompleteDueAsyncLoads() {
    State& s = St();
    // The due loads leave the queue first: loads requested by a completion callback are due on a later
    // frame, so they stay queued; so do those of a plugin that is disabled.
    s.vctDueLoads.clear();
    for (std::size_t i = 0; i < s.dqPendingLoads.size();) {
        if (s.dqPendingLoads[i].ulDueFrame > s.ulFrame || PluginIsDisabled(s.dqPendingLoads[i].intOwner)) {
            ++i;
            continue;
        }
        s.vctDueLoads.push_back(std::move(s.dqPendingLoads[i]));
        s.dqPendingLoads.erase(s.dqPendingLoads.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (s.loadOrder == LoadOrder::Reversed) {
        std::reverse(s.vctDueLoads.begin(), s.vctDueLoads.end());
    }
    const std::uint32_t generation = s.ulGeneration;
    for (std::size_t i = 0; i < s.vctDueLoads.size(); ++i) {
        const PendingLoad& load = s.vctDueLoads[i];
        // The object is the asking plugin's from the moment it is loaded.
        PluginScope scope(load.intOwner);
        XPLMObjectRef object = s.faults.asyncLoadDeliversNull ? nullptr : LoadObjectNow(load.strPath);
        try {
            PluginCallTimer timer;
            load.fnCallback(object, load.ptrRefcon);
        } catch (...) {
            ReportCallbackException("object load completion");
        }
        if (s.ulGeneration != generation) {
            return;  // the callback reset the simulator: the rest of this frame's loads are gone with it
        }
    }
    s.vctDueLoads.clear();
}

void DropAsyncLoads(XPLMPluginID intOwner) {
    std::deque<PendingLoad>& loads = St().dqPendingLoads;
    loads.erase(std::remove_if(loads.begin(), loads.end(),
                               [intOwner](const PendingLoad& load) { return load.intOwner == intOwner; }),
                loads.end());
}

}  // namespace detail

void SetAsyncLoadDelay(int intFrames) {
    detail::St().intAsyncDelay = intFrames < 1 ? 1 : intFrames;
}

void SetAsyncLoadOrder(LoadOrder order) {
    detail::St().loadOrder = order;
}

int PendingAsyncLoads() {
    return static_cast<int>(detail::St().dqPendingLoads.size());
}

}  // namespace simhost

XPLM_API XPLMObjectRef XPLMLoadObject(const char* inPath) {
    using namespace simhost::detail;
    State& s = St();
    if (inPath == nullptr) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    SpendCost(s.costs.dblLoadMicros);
    if (s.faults.loadObjectReturnsNull) {
        return nullptr;
    }
    try {
        const std::string strPath = PathFromPlugin(inPath);
        CheckRelativeObjectPath(strPath, "XPLMLoadObject");
        return LoadObjectNow(strPath);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMLoadObjectAsync(const char* inPath, XPLMObjectLoaded_f inCallback, void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    if (inPath == nullptr || inCallback == nullptr) {
        ++s.counts.apiMisuses;
        return;
    }
    try {
        PendingLoad load;
        load.intOwner = CallingPlugin();
        load.strPath = PathFromPlugin(inPath);  // read in the path mode of the request
        CheckRelativeObjectPath(load.strPath, "XPLMLoadObjectAsync");
        load.fnCallback = inCallback;
        load.ptrRefcon = inRefcon;
        load.ulDueFrame = s.ulFrame + static_cast<std::uint64_t>(s.intAsyncDelay);
        s.dqPendingLoads.push_back(std::move(load));
    } catch (...) {
        // Out of memory: the load is dropped; the plugin sees it never complete.
    }
}

XPLM_API void XPLMUnloadObject(XPLMObjectRef inObject) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!IsLiveObject(inObject, index)) {
        ++s.counts.objectMisuses;  // null, unknown, or unloaded before
        return;
    }
    for (const InstanceEntry& instance : s.dqInstances) {
        if (instance.bLive && instance.ulObject == index) {
            ++s.counts.objectMisuses;  // the instance would draw a freed object in the real simulator
            break;
        }
    }
    s.mapObjects.erase(index);
    --s.counts.objectsLive;
    ++s.counts.objectsUnloaded;
}
