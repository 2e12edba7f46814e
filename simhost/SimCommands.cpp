// Commands: creation, lookup, handlers before and after the simulator, and firing a phase.
#include <algorithm>
#include <string>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

// Returns the index of the command with this name, adding it if it is new. For a known name the
// first entry stays as it is and the new description is dropped, so two creators of one name share
// its handlers.
std::uint32_t AddCommand(const std::string& name, const std::string& description) {
    State& s = St();
    auto it = s.mapCommandByName.find(name);
    if (it != s.mapCommandByName.end()) {
        return it->second;
    }
    // The size before the push is the position the new entry will take. Handles and the name map
    // both hold this index, so entries must not be moved or removed while those are in use.
    const auto index = static_cast<std::uint32_t>(s.dqCommands.size());
    CommandEntry command;
    command.strName = name;
    command.strDescription = description;
    s.dqCommands.push_back(std::move(command));
    s.mapCommandByName.emplace(name, index);
    return index;
}

// Turns a handle into an index into dqCommands. A refused handle is counted as one misuse here, so
// callers just return and must not count it again.
bool CommandIndex(XPLMCommandRef handle, std::uint32_t& ulIndex) {
    State& s = St();
    if (!DecodeHandle(handle, HandleKind::Command, s.dqCommands.size(), ulIndex)) {
        ++s.counts.apiMisuses;
        return false;
    }
    return true;
}

// Handlers unregistered during a firing stay in place (marked dead) until no firing of the command runs.
void DropDeadHandlers(CommandEntry& command) {
    // Erasing now would shift the positions that a running RunHandlers loop still steps through. A
    // nested firing of the same command brings the count to 2, and the list is cleaned when it is
    // back at 0.
    if (command.intFiring != 0) {
        return;
    }
    auto& handlers = command.vctHandlers;
    handlers.erase(
        std::remove_if(handlers.begin(), handlers.end(), [](const CommandHandler& h) { return !h.bLive; }),
        handlers.end());
}

// Runs one pass of handlers; false when a handler returned 0 and so ended the phase.
bool RunHandlers(std::uint32_t ulIndex, std::size_t ulCount, bool before, XPLMCommandPhase intPhase,
                 std::uint32_t generation, bool& bReset) {
    State& s = St();
    XPLMCommandRef handle = MakeHandle(HandleKind::Command, ulIndex);
    for (std::size_t i = 0; i < ulCount; ++i) {
        const CommandHandler handler = s.dqCommands[ulIndex].vctHandlers[i];
        if (!handler.bLive || handler.bBefore != before || PluginIsDisabled(handler.intOwner)) {
            continue;
        }
        int result = 1;
        PluginScope scope(handler.intOwner);
        try {
            PluginCallTimer timer;
            result = handler.fnHandler(handle, intPhase, handler.ptrRefcon);
        } catch (...) {
            ReportCallbackException("command handler");
        }
        if (s.ulGeneration != generation) {
            bReset = true;
            return false;
        }
        if (result == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The command starts without handlers, so firing it does nothing until a plugin registers one. A
// plugin that creates the same name gets this entry.
void InstallSimCommands() {
    AddCommand("sim/operation/contact_atc_ptt", "Push-to-talk to ATC");
}

}  // namespace detail

// Runs the handlers registered for before the simulator, then those for after it, unless one
// returns 0. The result says only that the command exists: it is true as well when a handler ended
// the phase early or when there are none.
bool FireCommand(const std::string& strName, XPLMCommandPhase intPhase) {
    detail::State& s = detail::St();
    auto it = s.mapCommandByName.find(strName);
    if (it == s.mapCommandByName.end()) {
        return false;
    }
    const std::uint32_t index = it->second;
    const std::uint32_t generation = s.ulGeneration;
    // Handlers registered while this phase runs are called from the next firing on.
    const std::size_t count = s.dqCommands[index].vctHandlers.size();
    // From here until the matching decrement, unregistered handlers are only marked, which keeps
    // the positions up to count valid.
    ++s.dqCommands[index].intFiring;
    bool bReset = false;
    if (detail::RunHandlers(index, count, true, intPhase, generation, bReset)) {
        detail::RunHandlers(index, count, false, intPhase, generation, bReset);
    }
    // After a reset the entry counted up above is gone, and lowering the count of whatever now has
    // this index would corrupt it.
    if (!bReset) {
        --s.dqCommands[index].intFiring;
        detail::DropDeadHandlers(s.dqCommands[index]);
    }
    return true;
}

bool PressCommand(const std::string& strName) {
    if (!FireCommand(strName, xplm_CommandBegin)) {
        return false;
    }
    // The end phase is sent even if a handler returned 0 for the begin phase. The name is looked
    // up again, so the result is false if the command vanished in between.
    return FireCommand(strName, xplm_CommandEnd);
}

bool HasCommand(const std::string& strName) {
    return detail::St().mapCommandByName.count(strName) != 0;
}

// Counts live handlers rather than the list's size, since entries unregistered during a firing can
// still be in the list. An unknown command gives 0, the same as one without handlers.
int CommandHandlerCount(const std::string& strName) {
    const detail::State& s = detail::St();
    auto it = s.mapCommandByName.find(strName);
    if (it == s.mapCommandByName.end()) {
        return 0;
    }
    const auto& handlers = s.dqCommands[it->second].vctHandlers;
    return static_cast<int>(std::count_if(handlers.begin(), handlers.end(),
                                          [](const detail::CommandHandler& h) { return h.bLive; }));
}

}  // namespace simhost

XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName) {
    using namespace simhost::detail;
    State& s = St();
    if (inName == nullptr) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    try {
        auto it = s.mapCommandByName.find(inName);
        // An unknown name is an ordinary answer and is not counted as a misuse, unlike a null
        // name.
        return it == s.mapCommandByName.end() ? nullptr : MakeHandle(HandleKind::Command, it->second);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API XPLMCommandRef XPLMCreateCommand(const char* inName, const char* inDescription) {
    using namespace simhost::detail;
    if (inName == nullptr || inName[0] == '\0') {
        ++St().counts.apiMisuses;
        return nullptr;
    }
    try {
        // Building the strings and adding the entry can run out of memory; the catch keeps
        // exceptions from crossing into the plugin.
        return MakeHandle(HandleKind::Command,
                          AddCommand(inName, inDescription == nullptr ? "" : inDescription));
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMRegisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler,
                                         int inBefore, void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!CommandIndex(inComand, index)) {
        return;
    }
    if (inHandler == nullptr) {
        ++s.counts.apiMisuses;
        return;
    }
    try {
        CommandHandler handler;
        handler.fnHandler = inHandler;
        handler.bBefore = inBefore != 0;
        handler.ptrRefcon = inRefcon;
        handler.intOwner = CallingPlugin();
        s.dqCommands[index].vctHandlers.push_back(handler);
        ++s.counts.commandHandlersLive;
    } catch (...) {
        // Out of memory: the handler is not registered, as if the simulator had refused it.
    }
}

XPLM_API void XPLMUnregisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler,
                                           int inBefore, void* inRefcon) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!CommandIndex(inComand, index)) {
        return;
    }
    CommandEntry& command = s.dqCommands[index];
    for (CommandHandler& handler : command.vctHandlers) {
        // Handler, phase flag and context must all match. Testing bLive keeps an entry already
        // unregistered during a firing from matching again and lowering the count twice.
        if (handler.bLive && handler.fnHandler == inHandler && handler.bBefore == (inBefore != 0) &&
            handler.ptrRefcon == inRefcon) {
            handler.bLive = false;
            --s.counts.commandHandlersLive;
            // This may erase the element that the loop variable refers to, so the function must
            // return without touching it or going on with the loop.
            DropDeadHandlers(command);
            return;
        }
    }
    ++s.counts.apiMisuses;  // nothing registered with that handler, phase flag and context
}
