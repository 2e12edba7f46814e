/*
 * Holds the parts of FlightLoop that do not depend on the context type: creating the loop and
 * refusing a copy.
 */
#include "core/FlightLoop.h"

#include <stdexcept>

namespace flight_loop_detail {

XPLMFlightLoopID CreateBeforeFlightModel(XPLMFlightLoop_f fnCallback, void* refcon) {
    XPLMCreateFlightLoop_t params{};
    // Tells the simulator how large a struct this build passes.
    params.structSize = sizeof(params);
    params.phase = xplm_FlightLoop_Phase_BeforeFlightModel;
    params.callbackFunc = fnCallback;
    params.refcon = refcon;
    return XPLMCreateFlightLoop(&params);
}

void ThrowCopyOfLiveLoop() {
    throw std::logic_error("a running flight loop has one owner: it cannot be copied or replaced");
}

}  // namespace flight_loop_detail
