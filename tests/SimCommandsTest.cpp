// The stand-in simulator's commands: lookup, handler order and phases, and changes made from handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/SimHost.h"

namespace {

// Reset removes the commands and handlers of the previous test but keeps the simulator's built-in
// commands.
class SimCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
};

// Passed to Handler as its refcon, by address, so it must outlive its registration. The
// initialisers in the tests depend on the order of the first four fields.
struct Listener {
    std::string strName;
    // One lets the remaining handlers run; zero ends the phase.
    int intResult = 1;
    std::vector<std::string>* pLog = nullptr;
    XPLMCommandRef cmdSelf = nullptr;
    bool bUnregisterSelf = false;
    // Registered the next time this listener is called, then cleared so that it happens once.
    Listener* pRegisterOnFire = nullptr;
};

// Logs "name:phase", where the phase is 0 for begin, 1 for continue and 2 for end. It then makes
// the changes its listener asks for while the command is still being fired.
int Handler(XPLMCommandRef command, XPLMCommandPhase phase, void* refcon) {
    auto* listener = static_cast<Listener*>(refcon);
    listener->pLog->push_back(listener->strName + ":" + std::to_string(phase));
    EXPECT_EQ(command, listener->cmdSelf);
    if (listener->bUnregisterSelf) {
        // The flag must match the registration, so self-removal works only for listeners
        // registered as before handlers.
        XPLMUnregisterCommandHandler(command, Handler, 1, listener);
    }
    if (listener->pRegisterOnFire != nullptr) {
        XPLMRegisterCommandHandler(command, Handler, 1, listener->pRegisterOnFire);
        listener->pRegisterOnFire = nullptr;
    }
    return listener->intResult;
}

TEST_F(SimCommandsTest, CreateFindsOrMakesAndFindNeverMakes) {
    XPLMCommandRef ptt = XPLMFindCommand("sim/operation/contact_atc_ptt");
    ASSERT_NE(ptt, nullptr);
    EXPECT_EQ(XPLMCreateCommand("sim/operation/contact_atc_ptt", "again"), ptt);
    EXPECT_EQ(XPLMFindCommand("tvo/ptt_for_lights"), nullptr);
    XPLMCommandRef own = XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, ptt);
    EXPECT_EQ(XPLMFindCommand("tvo/ptt_for_lights"), own);
    EXPECT_TRUE(simhost::HasCommand("tvo/ptt_for_lights"));
    EXPECT_FALSE(simhost::FireCommand("no/such/command", xplm_CommandBegin));

    // Only the command made by the test disappears; the push-to-talk command belongs to the
    // simulator and stays.
    simhost::Reset();
    EXPECT_FALSE(simhost::HasCommand("tvo/ptt_for_lights"));
    EXPECT_TRUE(simhost::HasCommand("sim/operation/contact_atc_ptt"));
}

TEST_F(SimCommandsTest, BeforeHandlersRunFirstEachInRegistrationOrder) {
    std::vector<std::string> log;
    XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "");
    Listener after1{"after1", 1, &log, cmd}, before1{"before1", 1, &log, cmd};
    Listener after2{"after2", 1, &log, cmd}, before2{"before2", 1, &log, cmd};
    // Before and after handlers are registered alternately, so that plain registration order would
    // give a different log.
    XPLMRegisterCommandHandler(cmd, Handler, 0, &after1);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &before1);
    XPLMRegisterCommandHandler(cmd, Handler, 0, &after2);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &before2);
    EXPECT_EQ(simhost::CommandHandlerCount("test/cmd"), 4);

    // A press is a begin followed by an end, with no continue between them. The whole handler list
    // runs for the first phase before the second starts.
    EXPECT_TRUE(simhost::PressCommand("test/cmd"));
    EXPECT_EQ(log, (std::vector<std::string>{"before1:0", "before2:0", "after1:0", "after2:0", "before1:2",
                                             "before2:2", "after1:2", "after2:2"}));
    log.clear();
    simhost::FireCommand("test/cmd", xplm_CommandContinue);
    EXPECT_EQ(log.front(), "before1:1");
}

TEST_F(SimCommandsTest, AHandlerReturningZeroEndsThePhase) {
    std::vector<std::string> log;
    XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "");
    Listener before1{"before1", 0, &log, cmd}, before2{"before2", 1, &log, cmd}, after{"after", 1, &log, cmd};
    XPLMRegisterCommandHandler(cmd, Handler, 1, &before1);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &before2);
    XPLMRegisterCommandHandler(cmd, Handler, 0, &after);
    // The zero from before1 holds back the second before handler as well as the after handler.
    simhost::FireCommand("test/cmd", xplm_CommandBegin);
    EXPECT_EQ(log, (std::vector<std::string>{"before1:0"}));
}

TEST_F(SimCommandsTest, UnregisterMatchesHandlerPhaseFlagAndRefcon) {
    std::vector<std::string> log;
    XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "");
    Listener a{"a", 1, &log, cmd}, b{"b", 1, &log, cmd};
    XPLMRegisterCommandHandler(cmd, Handler, 1, &a);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &b);
    XPLMUnregisterCommandHandler(cmd, Handler, 0, &a);  // wrong phase flag: nothing removed
    XPLMUnregisterCommandHandler(cmd, Handler, 1, &b);
    simhost::FireCommand("test/cmd", xplm_CommandBegin);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0"}));
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.commandHandlersLive, 1);
    // The call with the wrong flag is counted as a misuse rather than ignored silently.
    EXPECT_EQ(counts.apiMisuses, 1);
    XPLMUnregisterCommandHandler(cmd, Handler, 1, &a);
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 0);
}

TEST_F(SimCommandsTest, HandlersMayUnregisterThemselvesOrRegisterOthersWhileFiring) {
    std::vector<std::string> log;
    XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "");
    Listener once{"once", 1, &log, cmd}, later{"later", 1, &log, cmd}, steady{"steady", 1, &log, cmd};
    once.bUnregisterSelf = true;
    once.pRegisterOnFire = &later;
    XPLMRegisterCommandHandler(cmd, Handler, 1, &once);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &steady);

    // The first handler removes itself and adds another during the call. The one behind it must
    // still run, neither skipped nor called twice.
    simhost::FireCommand("test/cmd", xplm_CommandBegin);
    EXPECT_EQ(log,
              (std::vector<std::string>{"once:0", "steady:0"}));  // the new one waits for the next firing
    log.clear();
    simhost::FireCommand("test/cmd", xplm_CommandBegin);
    // The new handler was appended, so it comes after the one that was already there.
    EXPECT_EQ(log, (std::vector<std::string>{"steady:0", "later:0"}));
    EXPECT_EQ(simhost::CommandHandlerCount("test/cmd"), 2);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// Throws an int, which a handler for std::exception would not catch.
int ThrowingHandler(XPLMCommandRef, XPLMCommandPhase, void*) {
    throw 1;
}

TEST_F(SimCommandsTest, BadHandlesAndThrowingHandlersAreSafe) {
    int notACommand = 0;
    // Both an unknown pointer and a null one are refused: each counts as a misuse and registers
    // nothing.
    XPLMRegisterCommandHandler(&notACommand, ThrowingHandler, 1, nullptr);
    XPLMRegisterCommandHandler(nullptr, ThrowingHandler, 1, nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 0);

    std::vector<std::string> log;
    XPLMCommandRef cmd = XPLMFindCommand("sim/operation/contact_atc_ptt");
    Listener next{"next", 1, &log, cmd};
    XPLMRegisterCommandHandler(cmd, ThrowingHandler, 1, nullptr);
    XPLMRegisterCommandHandler(cmd, Handler, 1, &next);
    simhost::PressCommand("sim/operation/contact_atc_ptt");
    // A press fires two phases and the handler throws in both, hence two exceptions and two log
    // entries from the listener behind it.
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 2);
    EXPECT_EQ(log.size(), 2u);  // the exception ends nothing for the other handlers
}

}  // namespace
