#include "datarefs/Operand.h"

#include <cmath>
#include <limits>
#include <utility>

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
    ptrStorage = drRef != nullptr ? PlainStorageOf(drRef) : nullptr;
}

double Operand::ReadHandle() const {
    if (ptrStorage != nullptr) {
        return *ptrStorage;
    }
    return ReadDatarefAs(drRef, intTypes);
}

void Operand::Write(double dblValue) const {
    if (bConstant) {
        return;
    }
    Resolve();
    if (ptrStorage != nullptr) {
        *ptrStorage = dblValue;
        return;
    }
    WriteDatarefAs(drRef, intTypes, dblValue);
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
