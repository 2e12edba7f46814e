#include "datarefs/DREFOp.h"

#include <cmath>
#include <stdexcept>

#include "datarefs/DatarefRegistry.h"

DREFOp::DREFOp(int intKindIn, std::string strTargetIn, std::string strOperand1In, std::string strField2In,
               std::string strField3In)
    : intKind(intKindIn),
      strTarget(std::move(strTargetIn)),
      strOperand1(std::move(strOperand1In)),
      strField2(std::move(strField2In)),
      strField3(std::move(strField3In)),
      opTarget(strTarget, Operand::As::Name),
      opFirst(strOperand1),
      opSecond(intKind == Cap ? strField2 : strField3) {}

double DREFOp::Apply(const std::string& strOperation, double dblA, double dblB) {
    if (strOperation.empty()) {
        return 0.0;
    }
    switch (strOperation[0]) {
        case '+':
            return dblA + dblB;
        case '-':
            return dblA - dblB;
        case '*':
            return dblA * dblB;
        case '/':
            // Keeps a zero divisor from putting infinity or not-a-number into the target: 5 / 0
            // gives 0.
            return dblB == 0.0 ? 0.0 : dblA / dblB;
        case '%':
            return std::fmod(dblA, dblB);
        case '^':
            return std::pow(dblA, dblB);
        default:
            return 0.0;
    }
}

bool DREFOp::Interpolate(float fltInput, float* fltResult) const {
    const std::size_t ulCount = vctKeyframes.size();
    if (ulCount == 0) {
        return false;
    }
    // The last enclosing pair wins, so at a key written twice the later output applies.
    bool bFound = false;
    std::size_t ulPair = 0;
    for (std::size_t i = 0; i + 1 < ulCount; ++i) {
        if (vctKeyframes[i].key <= fltInput && fltInput <= vctKeyframes[i + 1].key) {
            bFound = true;
            ulPair = i;
        }
    }
    if (bFound) {
        const DumbPair<float, float>& low = vctKeyframes[ulPair];
        const DumbPair<float, float>& high = vctKeyframes[ulPair + 1];
        // Weight of the upper key: between (0, 0) and (10, 100), input 2.5 gives 0.25 and so the
        // output 25. Two equal keys would divide by zero; weight 0 takes the output of the pair's
        // first key instead.
        const float fltT = high.key == low.key ? 0.0f : (fltInput - low.key) / (high.key - low.key);
        *fltResult = (1.0f - fltT) * low.value + fltT * high.value;
        return true;
    }
    // Reached when no pair encloses the input; a table of one keyframe always ends up here, as it
    // has no pair to test.
    if (vctKeyframes.front().key >= fltInput) {
        *fltResult = vctKeyframes.front().value;
        return true;
    }
    if (fltInput >= vctKeyframes.back().key) {
        *fltResult = vctKeyframes.back().value;
        return true;
    }
    return false;
}

bool DREFOp::Run() const {
    switch (intKind) {
        case Value: {
            const double dblA = opFirst.Read();
            const double dblB = opSecond.Read();
            return opTarget.WriteFinite(Apply(strField2, dblA, dblB));
        }
        case Cap: {
            const double dblCurrent = opTarget.Read();
            const double dblLow = opFirst.Read();
            const double dblHigh = opSecond.Read();
            const double dblCapped = dblHigh < dblCurrent ? dblHigh : dblCurrent;
            return opTarget.WriteFinite(dblLow > dblCapped ? dblLow : dblCapped);
        }
        case Keyframe: {
            const float fltInput = static_cast<float>(opFirst.Read());
            float fltResult = 0.0f;
            if (!Interpolate(fltInput, &fltResult)) {
                throw std::runtime_error("keyframe input " + strOperand1 + " matches no keyframe of " +
                                         strTarget);
            }
            return opTarget.WriteFinite(static_cast<double>(fltResult));
        }
        default:
            break;
    }
    return true;
}
