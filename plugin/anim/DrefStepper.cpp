#include "anim/DrefStepper.h"

#include <cmath>
#include <stdexcept>
#include <utility>

DrefStepper::DrefStepper(std::string strDrefIn, double dblTargetIn, float fltDurationIn)
    : DrefStepper(Operand(std::move(strDrefIn), Operand::As::Name), dblTargetIn, fltDurationIn) {}

DrefStepper::DrefStepper(const Operand& opTarget, double dblTargetIn, float fltDurationIn)
    : strDref(opTarget.Text()), opDref(opTarget), dblTarget(dblTargetIn), fltDuration(fltDurationIn) {
    dblInitial = opDref.Read();
}

void DrefStepper::UpdateValue(float fltDt) {
    if (bDone) {
        return;
    }
    fltElapsed += fltDt;
    // A transition time of 0 (or a negative one from a typo) means "at once": the stepper completes on
    // this update, also when the step is 0, instead of writing a value from a 0/0 or negative fraction
    // that would never finish.
    float f = fltDuration > 0.0f ? fltElapsed / fltDuration : 1.0f;

    double dblNew;
    if (bCycle) {
        float d = 2.0f * f;
        if (d >= 2.0f) {
            bDone = true;
            d = 2.0f;
        }
        if (d < 1.0f) {
            dblNew = (1.0 - d) * dblInitial + d * dblTarget;
        } else {
            // Back down from the target to 0 (not to the start value): a finished cycle leaves 0.
            dblNew = dblTarget - (d - 1.0) * dblTarget;
        }
    } else {
        if (f >= 1.0f) {
            bDone = true;
            f = 1.0f;
        }
        dblNew = (1.0 - f) * dblInitial + f * dblTarget;
    }

    dblValue = dblNew;
    if (intObjValueIndex == -1) {
        opDref.Write(dblNew);
        return;
    }
    if (!spObjValues || intObjValueIndex < 0) {
        throw std::out_of_range("stepper value slot outside the object's values");
    }
    const float fltNew = static_cast<float>(dblNew);
    if (!std::isfinite(fltNew)) {
        bValueRefused = true;
        return;
    }
    spObjValues->at(static_cast<std::size_t>(intObjValueIndex)) = fltNew;
}
