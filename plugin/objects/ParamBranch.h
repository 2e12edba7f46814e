// A branch at a waypoint: to another route, either at random or when a condition holds.
#pragma once

#include <string>

class ParamBranch {
  public:
    // Back to "no branch".
    void Reset();

    int intRoute = -1;        // index in the package's route list; -1 no branch
    float fltChance = -1.0f;  // 0..1 for a random branch; not above 0: the branch is conditional
    std::string strOperand1;  // first operand of the condition
    char chrOperator = 0;     // '<', '=', '>' or '!'
    std::string strOperand2;  // second operand of the condition
    int intLine = 0;          // the Objects.tvo line that wrote the route index, for its error; 0 unknown
};
