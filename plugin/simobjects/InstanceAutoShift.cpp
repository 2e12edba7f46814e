#include "simobjects/InstanceAutoShift.h"

namespace {

constexpr int kAutoShiftXplmVersion = 420;

using AutoShiftFunction = void (*)(XPLMInstanceRef);
AutoShiftFunction fnAutoShift = nullptr;

}  // namespace

void ResolveInstanceAutoShift() {
    int intXPlane = 0;
    int intXplm = 0;
    XPLMHostApplicationID intHost = 0;
    XPLMGetVersions(&intXPlane, &intXplm, &intHost);
    // The header asks for both: the version, and a symbol that is really there.
    fnAutoShift = intXplm >= kAutoShiftXplmVersion
                      ? reinterpret_cast<AutoShiftFunction>(XPLMFindSymbol("XPLMInstanceSetAutoShift"))
                      : nullptr;
}

void ForgetInstanceAutoShift() {
    fnAutoShift = nullptr;
}

bool InstanceAutoShiftAvailable() {
    return fnAutoShift != nullptr;
}

bool SetInstanceAutoShift(XPLMInstanceRef instance) {
    if (fnAutoShift == nullptr || instance == nullptr) {
        return false;
    }
    fnAutoShift(instance);
    return true;
}
