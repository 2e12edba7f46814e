#include "core/RepeatedErrors.h"

#include "common/Logging.h"

void RepeatedErrors::Error(const std::string& strMessage) {
    for (DumbPair<std::string, int>& seen : vctSeen) {
        if (seen.key == strMessage) {
            ++seen.value;
            return;
        }
    }
    vctSeen.push_back({strMessage, 1});
    Logger.Error(strMessage);
}

void RepeatedErrors::Report() {
    for (const DumbPair<std::string, int>& seen : vctSeen) {
        if (seen.value > 1) {
            Logger.Warning(seen.key + " (logged once; asked for " + std::to_string(seen.value - 1) +
                           " more times while the package was active)");
        }
    }
    vctSeen.clear();
}
