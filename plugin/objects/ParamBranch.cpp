/*
 * Resets each field by assigning a default-constructed branch, so the class stays the one source
 * of defaults.
 */
#include "objects/ParamBranch.h"

void ParamBranch::Reset() {
    *this = ParamBranch();
}
