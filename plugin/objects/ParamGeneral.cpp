/*
 * Resets by single assignments, which must match the defaults in the class.
 */
#include "objects/ParamGeneral.h"

void ParamGeneral::Reset() {
    bReverse = false;
    fltSpeed = 0.0f;
    fltWaitTime = -1.0f;
}
