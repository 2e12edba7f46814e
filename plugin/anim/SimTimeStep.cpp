#include "anim/SimTimeStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// The rate is measured over this much wall time, seconds: the clock's rounding at both ends is then a
// small part of what it advanced (7.8 ms in 4 s: 0.2 %).
constexpr double kRateWindow = 4.0;
// Held at the edge of the band this long, the rate is wrong (the simulation's speed changed): it is
// measured again at once over that time, seconds.
constexpr double kRelearnAfter = 0.25;
// How quickly the own reading is pulled onto the clock, wall seconds: half a quantum of error moves a step
// by 0.2 % at most.
constexpr double kPullTime = 2.0;
// The own reading never strays further from what the clock shows than this many of its quanta.
constexpr double kBandQuanta = 2.0;

// The smallest step the float clock can show near this time of day, seconds.
double ClockQuantum(double dblTimeOfDay) {
    const float fltClock = static_cast<float>(std::fabs(dblTimeOfDay));
    return static_cast<double>(std::nextafter(fltClock, std::numeric_limits<float>::infinity())) -
           static_cast<double>(fltClock);
}

}  // namespace

void SimTimeStep::Restart(double dblClock) {
    bFollowing = true;
    dblSmooth = dblClock;
    dblWindowWall = 0.0;
    dblWindowClock = dblClock;
    dblHeldWall = 0.0;
    dblStillWall = 0.0;
    dblBand = 0.0;
}

float SimTimeStep::Step(double dblDays, double dblTimeOfDay, float fltWallElapsed, double dblMaxStep) {
    const double dblClock = dblTimeOfDay + dblDays * kSecondsPerDay;
    const double dblRawStep = dblClock - dblLastSimTime;
    const double dblWall = std::max(static_cast<double>(fltWallElapsed), 0.0);
    dblLastSimTime = dblClock;
    if (!bFollowing || !(dblRawStep >= 0.0) || dblRawStep > dblMaxStep) {
        // The first frame, a rewound clock or a jump: the clock's own difference, limited.
        Restart(dblClock);
        return static_cast<float>(std::clamp(dblRawStep, 0.0, dblMaxStep));
    }

    const double dblQuantum = ClockQuantum(dblTimeOfDay);
    dblStillWall = dblRawStep > 0.0 ? 0.0 : dblStillWall + dblWall;
    if (dblStillWall * dblRate > kBandQuanta * dblQuantum) {
        // Standing still for longer than the clock's rounding explains: paused. Nothing moves, and the rate
        // is not measured over the pause, so that the traffic goes on at it when the clock runs again.
        Restart(dblClock);
        return 0.0f;
    }

    double dblPredicted = dblSmooth + dblRate * dblWall;
    double dblNext = dblPredicted + (dblClock - dblPredicted) * std::min(dblWall / kPullTime, 1.0);
    // At midnight the quantum shrinks at once; the band narrows only as fast as the pull takes the own
    // reading's error out, so that crossing midnight is a frame like any other.
    dblBand = std::max(kBandQuanta * dblQuantum, dblBand * (1.0 - std::min(dblWall / kPullTime, 1.0)));
    const bool bHeld = dblNext < dblClock - dblBand || dblNext > dblClock + dblBand;
    dblNext = std::clamp(dblNext, dblClock - dblBand, dblClock + dblBand);

    dblWindowWall += dblWall;
    dblHeldWall = bHeld ? dblHeldWall + dblWall : 0.0;
    if (dblWindowWall >= kRateWindow || dblHeldWall >= kRelearnAfter) {
        dblRate = (dblClock - dblWindowClock) / dblWindowWall;
        dblWindowWall = 0.0;
        dblWindowClock = dblClock;
        dblHeldWall = 0.0;
    }

    double dblStep = std::clamp(dblNext - dblSmooth, 0.0, dblMaxStep);
    dblSmooth += dblStep;
    return static_cast<float>(dblStep);
}
