// One dataref operation started at a waypoint: a target, the value to move it to over a transition time,
// and an optional condition that holds objects at the waypoint until it is met.
#pragma once

#include <string>

class ParamDrefOp {
  public:
    std::string strDref = "NULL";      // dataref to set; "NULL" none
    std::string strValue;              // operand giving the value to set
    float fltTransitionTime = 0.0f;    // seconds to reach the value
    std::string strWaitDref = "NULL";  // operand of the wait condition; "NULL" none
    char chrWaitOperator = 0;          // '<', '=' or '>'
    std::string strWaitValue;          // operand compared against
    int intPriority = 0;               // against other operations on the same target
    bool bCycle = false;               // go to the value and back
    int intObjValueIndex = -1;         // 0..9: the moving object's own value slot is the target; -1 a dataref
    int intLine = 0;                   // its line in Objects.tvo, for messages about its values
};
