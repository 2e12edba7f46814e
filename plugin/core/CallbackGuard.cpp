/*
 * Writes the shared log line for errors caught at callback boundaries.
 */
#include "core/CallbackGuard.h"

#include <string>

#include "common/Logging.h"

void LogCaughtError(const char* chrWhere, const char* chrWhat) {
    Logger.Error(std::string("An error occurred in ") + chrWhere + ": " + chrWhat);
}
