// A dataref operation in progress: moves one dataref, or one of a moving object's ten values, from the value
// it had when the stepper was made to a target over a transition time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datarefs/Operand.h"

class DrefStepper {
  public:
    // Reads the dataref's current value as the start value (also for object-value steppers).
    DrefStepper(std::string strDref, double dblTarget, float fltDuration);
    // The same for a dataref whose operand is resolved already (a leg's): every update writes through its
    // handle, and no name is looked up frame after frame.
    DrefStepper(const Operand& opTarget, double dblTarget, float fltDuration);

    // Advances by dt seconds and writes the new value; a finished stepper does nothing.
    void UpdateValue(float fltDt);

    double dblValue = 0.0;      // value written by the last update
    std::string strDref;        // dataref name
    Operand opDref;             // the same dataref, resolved
    double dblTarget = 0.0;     // value to reach
    double dblInitial = 0.0;    // the dataref's value when the stepper was made
    float fltElapsed = 0.0f;    // seconds since start
    float fltDuration = 0.0f;   // transition time, seconds
    bool bDone = false;         // finished; the animation loop removes it on the next frame
    int intPriority = 0;        // against steppers with the same target
    bool bCycle = false;        // go to the target and back down
    int intObjValueIndex = -1;  // -1: write the dataref; 0..9: write that element of spObjValues
    int intLine = 0;            // the Objects.tvo line of its operation
    // A value for the object came out as no finite number (an operand of infinity or not a number, or
    // beyond a float): the simulator must not get it, so the slot kept its value. Reset by whoever says so.
    bool bValueRefused = false;
    std::shared_ptr<std::vector<float>> spObjValues;  // the owning object's ten values
};
