/*
 * Holds the latch's one definition; it starts out cleared.
 */
#include "core/FatalError.h"

bool boolFatalError = false;
