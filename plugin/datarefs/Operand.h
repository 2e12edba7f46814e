// A field of a control file that gives a value every frame: a number literal, or the name of a dataref. It is
// resolved once, to the number or to the simulator's handle and the types that dataref offers, so that
// reading it every frame looks up no name; one of the plugin's own datarefs is read and written in its
// storage. A name is looked up again only when datarefs may have come or gone
// since (DatarefGeneration, datarefs/DatarefRegistry.h): a name not found reads 0 until then.
#pragma once

#include <string>

#include "core/XPLMInterface.h"

class Operand {
  public:
    // How the text is taken: as an operand (a number literal or a name, GetOperandValue's rule), or always as
    // a dataref name (a target that is written).
    enum class As { Operand, Name };
    Operand() = default;  // empty: reads 0
    explicit Operand(std::string strTextIn, As as = As::Operand);

    // As GetOperandValue gives it for the text.
    double Read() const {
        if (bConstant) {
            return dblConstant;
        }
        Resolve();
        return ReadHandle();
    }
    // As SetDatarefValue does for the text as a name; a literal names no dataref and writes nothing.
    void Write(double dblValue) const;
    // The same write for a value computed at run time: one that is no finite number in the dataref's own
    // type (infinite, not a number, beyond a float for a float dataref) is not written and false is
    // returned, so that the dataref keeps its last value; the simulator must never be given such a number.
    // True otherwise, also when the text names no dataref.
    bool WriteFinite(double dblValue) const;
    const std::string& Text() const { return strText; }
    bool IsLiteral() const { return bConstant; }

  private:
    // Looks the name up again, and the types its dataref offers, once datarefs may have changed.
    void Resolve() const;
    double ReadHandle() const;

    std::string strText;
    bool bConstant = true;
    double dblConstant = 0.0;
    mutable XPLMDataRef drRef = nullptr;
    // The plugin's own storage behind drRef, read and written directly: through the simulator the call would
    // only come back to it.
    mutable double* ptrStorage = nullptr;
    mutable XPLMDataTypeID intTypes = 0;
    mutable unsigned uResolvedIn = 0;  // the DatarefGeneration() it was resolved in; 0: never
};
