// One command of a Datarefs.tvo file: a VALUE, CAP or KEYFRAME operation on a target dataref, run every
// frame while its package is active.
#pragma once

#include <string>
#include <vector>

#include "common/TextUtils.h"
#include "datarefs/Operand.h"

class DREFOp {
  public:
    enum Kind : int { Value = 0, Cap = 1, Keyframe = 2 };

    DREFOp() = default;
    // VALUE: (target, operand 1, operation, operand 2); CAP: (target, minimum, maximum, unused);
    // KEYFRAME: (target, input, unused, unused) with keyframes added afterwards.
    DREFOp(int intKindIn, std::string strTargetIn, std::string strOperand1In, std::string strField2In = "",
           std::string strField3In = "");

    // Computes the result from the current dataref values and writes it to the target. A result that is no
    // finite number for the target is not written (it keeps its last value) and false is returned. Throws
    // std::runtime_error when a keyframe input matches no keyframe (a not-a-number input).
    bool Run() const;

    // The value a VALUE command's operation gives for two operands: only the operation's first character
    // counts; an unknown or empty operation, and division by 0, give 0.
    static double Apply(const std::string& strOperation, double dblA, double dblB);
    // The keyframe table's output for an input: linear between the last pair of neighbours that encloses
    // it, held at the first or last output outside. False when no rule applies (not-a-number input).
    bool Interpolate(float fltInput, float* fltResult) const;

    int intKind = Value;
    std::string strTarget;
    std::string strOperand1;  // VALUE: operand 1; CAP: minimum; KEYFRAME: input
    std::string strField2;    // VALUE: operation; CAP: maximum
    std::string strField3;    // VALUE: operand 2
    // KEYFRAME only: (input, output) pairs in file order, not sorted. Copies of the command copy the table.
    std::vector<DumbPair<float, float>> vctKeyframes;

  private:
    // The target and the operands of the fields above, resolved at their first use: a command runs every
    // frame, and reading by name would search the names each time.
    Operand opTarget;
    Operand opFirst;   // strOperand1
    Operand opSecond;  // CAP: strField2; VALUE: strField3
};
