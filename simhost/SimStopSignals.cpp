#include "simhost/SimStopSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_intReceived = 0;

extern "C" void OnStopSignal(int intSignal) {
    g_intReceived = intSignal;
    // The next one is not caught: a run that hangs while winding down can still be ended.
    std::signal(intSignal, SIG_DFL);
}

}  // namespace

SimStopSignals::SimStopSignals() {
    g_intReceived = 0;
    previousInt = std::signal(SIGINT, OnStopSignal);
    previousTerm = std::signal(SIGTERM, OnStopSignal);
}

SimStopSignals::~SimStopSignals() {
    std::signal(SIGINT, previousInt == SIG_ERR ? SIG_DFL : previousInt);
    std::signal(SIGTERM, previousTerm == SIG_ERR ? SIG_DFL : previousTerm);
}

int SimStopSignals::Received() {
    return g_intReceived;
}
