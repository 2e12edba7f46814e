// Route is a plain record; its defaults live in the class definition.
#include "objects/Route.h"

#include <cmath>
#include <cstdlib>

double RandomSpawnInterval(float fltMin, float fltMax) {
    const double dblSpan = static_cast<double>(fltMax) - static_cast<double>(fltMin);
    if (fltMax < 0.0f || dblSpan == 0.0) {
        return fltMin;
    }
    return static_cast<double>(fltMin) + std::fmod(static_cast<double>(std::rand()), dblSpan);
}
