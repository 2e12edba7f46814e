#include "datarefs/Operand.h"

#include <cmath>
#include <limits>

#include <utility>

#include "common/NumParse.h"
#include "datarefs/DatarefRegistry.h"

Operand::Operand(std::string strTextIn, As as) : strText(std::move(strTextIn)) {
    bConstant = as == As::Operand && (strText.empty() || IsOperandLiteral(strText));
    if (bConstant) {
        dblConstant = GetOperandValue(strText);
    }
}

void Operand::Resolve() const {
    if (uResolvedIn == DatarefGeneration()) {
        return;
    }
    uResolvedIn = DatarefGeneration();
    drRef = GetDref(strText);
    intTypes = drRef != nullptr ? XPLMGetDataRefTypes(drRef) : 0;
}

double Operand::ReadHandle() const {
    if (intTypes & xplmType_Double) {
        return XPLMGetDatad(drRef);
    }
    if (intTypes & xplmType_Float) {
        return static_cast<double>(XPLMGetDataf(drRef));
    }
    if (intTypes & xplmType_Int) {
        return static_cast<double>(XPLMGetDatai(drRef));
    }
    return 0.0;
}

void Operand::Write(double dblValue) const {
    if (bConstant) {
        return;
    }
    Resolve();
    if (intTypes & xplmType_Double) {
        XPLMSetDatad(drRef, dblValue);
    } else if (intTypes & xplmType_Float) {
        XPLMSetDataf(drRef, static_cast<float>(dblValue));
    } else if (intTypes & xplmType_Int) {
        XPLMSetDatai(drRef, TruncateToInt(dblValue));
    }
}

bool Operand::WriteFinite(double dblValue) const {
    if (bConstant) {
        return true;
    }
    Resolve();
    const bool bFloatOnly = (intTypes & xplmType_Double) == 0 && (intTypes & xplmType_Float) != 0;
    if (!std::isfinite(dblValue) ||
        (bFloatOnly && std::fabs(dblValue) > static_cast<double>(std::numeric_limits<float>::max()))) {
        return drRef == nullptr;  // a name that names nothing is written nothing either way
    }
    Write(dblValue);
    return true;
}
