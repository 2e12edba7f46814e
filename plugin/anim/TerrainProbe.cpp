// Terrain queries and the per-metre terrain caches of legs (AnimLeg::GetAltitudes).
#include "anim/TerrainProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "core/XPLMInterface.h"

namespace {

// A fresh query starts this high above the ellipsoid, metres, so that it finds the terrain from above.
constexpr double kFreshProbeHeight = 10000.0;
// The second fresh probe starts this far above the first result, metres.
constexpr double kFreshProbeClearance = 100.0;
// A hinted query starts this far above the hint, metres.
constexpr int kHintClearance = 2;
// Moving further than this from the previous hinted query (degrees) gets a fresh shared probe.
constexpr double kProbeReuseDegrees = 0.00001;

// The shared probe of hinted queries. A plain handle rather than an owner with a destructor: it must be
// released by ReleaseTerrainProbe at plugin stop, while the simulator is still there, never by a static
// destructor when the library is unloaded.
XPLMProbeRef probTerrainProbe = nullptr;
double dblLastLat = 0.0;
double dblLastLon = 0.0;

// A probe used for one fresh query and destroyed with it.
class ScopedProbe {
  public:
    ScopedProbe() : probe(XPLMCreateProbe(xplm_ProbeY)) {}
    ~ScopedProbe() {
        if (probe != nullptr) {
            XPLMDestroyProbe(probe);
        }
    }
    ScopedProbe(const ScopedProbe&) = delete;
    ScopedProbe& operator=(const ScopedProbe&) = delete;
    XPLMProbeRef Get() const { return probe; }

  private:
    XPLMProbeRef probe;
};

// Probes straight down from (lat, lon, height) and writes the terrain altitude found (metres MSL). False
// when the probe missed or failed, or the simulator reported no usable height; dblAltOut is then untouched.
// The record is cleared first so that nothing left over from an earlier call is ever read.
bool ProbeAt(XPLMProbeRef probe, double dblLat, double dblLon, double dblHeight, double* dblAltOut) {
    if (probe == nullptr) {
        return false;
    }
    double dblX = 0.0, dblY = 0.0, dblZ = 0.0;
    XPLMWorldToLocal(dblLat, dblLon, dblHeight, &dblX, &dblY, &dblZ);
    XPLMProbeInfo_t info{};
    info.structSize = sizeof(XPLMProbeInfo_t);
    XPLMProbeResult result = XPLMProbeTerrainXYZ(probe, static_cast<float>(dblX), static_cast<float>(dblY),
                                                 static_cast<float>(dblZ), &info);
    if (result != xplm_ProbeHitTerrain) {
        return false;
    }
    double dblHitLat = 0.0, dblHitLon = 0.0, dblHitAlt = 0.0;
    XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &dblHitLat, &dblHitLon, &dblHitAlt);
    if (!std::isfinite(dblHitAlt)) {
        return false;
    }
    *dblAltOut = dblHitAlt;
    return true;
}

// A fresh query: one probe from high above to find the terrain roughly, a second from just above that.
// A miss or failure at either step gives 0: the query had nothing better to offer.
double FreshQueryWith(XPLMProbeRef probe, double dblLat, double dblLon) {
    double dblRough = 0.0;
    if (!ProbeAt(probe, dblLat, dblLon, kFreshProbeHeight, &dblRough)) {
        return 0.0;
    }
    double dblResult = 0.0;
    if (!ProbeAt(probe, dblLat, dblLon, dblRough + kFreshProbeClearance, &dblResult)) {
        return 0.0;
    }
    return dblResult;
}

// A fresh query on its own: each of its two probes gets a probe object of its own.
double FreshTerrainQuery(double dblLat, double dblLon) {
    double dblRough = 0.0;
    {
        ScopedProbe probe;
        if (!ProbeAt(probe.Get(), dblLat, dblLon, kFreshProbeHeight, &dblRough)) {
            return 0.0;
        }
    }
    double dblResult = 0.0;
    ScopedProbe probe;
    if (!ProbeAt(probe.Get(), dblLat, dblLon, dblRough + kFreshProbeClearance, &dblResult)) {
        return 0.0;
    }
    return dblResult;
}

// A query from just above the hint. A miss or failure keeps the hint: the caller's best knowledge of the
// height. The start height is formed in double: a hint near the int limit must not overflow.
double HintedQueryWith(XPLMProbeRef probe, double dblLat, double dblLon, int intHint) {
    double dblResult = static_cast<double>(intHint);
    ProbeAt(probe, dblLat, dblLon, static_cast<double>(intHint) + kHintClearance, &dblResult);
    return dblResult;
}

// A hinted query with the shared probe, which is replaced when the query jumps away from the last one.
// A miss or failure keeps the hint: the caller's best knowledge of the height.
double HintedTerrainQuery(double dblLat, double dblLon, int intHint) {
    if (probTerrainProbe == nullptr) {
        probTerrainProbe = XPLMCreateProbe(xplm_ProbeY);
        dblLastLat = dblLat;
        dblLastLon = dblLon;
    }
    double dblJump = std::sqrt((dblLat - dblLastLat) * (dblLat - dblLastLat) +
                               (dblLon - dblLastLon) * (dblLon - dblLastLon));
    if (dblJump > kProbeReuseDegrees) {
        XPLMDestroyProbe(probTerrainProbe);
        probTerrainProbe = XPLMCreateProbe(xplm_ProbeY);
    }
    dblLastLat = dblLat;
    dblLastLon = dblLon;
    return HintedQueryWith(probTerrainProbe, dblLat, dblLon, intHint);
}

// Whole metres of a height, truncated toward zero and kept within int range (a hint from a file may be
// any float; converting one beyond int range would be undefined).
int ToHint(double dblAlt) {
    if (!(dblAlt > static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::isnan(dblAlt) ? -1 : std::numeric_limits<int>::min();
    }
    if (dblAlt >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(dblAlt);
}

}  // namespace

double dblGetTerrainMSL(double dblLat, double dblLon, int intHint) {
    if (intHint == -1) {
        return FreshTerrainQuery(dblLat, dblLon);
    }
    return HintedTerrainQuery(dblLat, dblLon, intHint);
}

void BeginLegProbing() {
    ReleaseTerrainProbe();
    probTerrainProbe = XPLMCreateProbe(xplm_ProbeY);
}

double dblGetLegTerrainMSL(double dblLat, double dblLon, int intHint) {
    if (probTerrainProbe == nullptr) {
        BeginLegProbing();
    }
    // The leg's queries move a metre or more at a time, further than the reuse distance of hinted queries:
    // they keep their probe and leave the place of the last hinted query alone.
    if (intHint == -1) {
        return FreshQueryWith(probTerrainProbe, dblLat, dblLon);
    }
    return HintedQueryWith(probTerrainProbe, dblLat, dblLon, intHint);
}

void ReleaseTerrainProbe() {
    if (probTerrainProbe != nullptr) {
        XPLMDestroyProbe(probTerrainProbe);
        probTerrainProbe = nullptr;
    }
}

double AnimLeg::GetAltitudes(double dblStartAlt) {
    Probe probe = BeginProbe(dblStartAlt);
    std::size_t ulProbed = 0;
    while (!ContinueProbe(probe, std::numeric_limits<std::size_t>::max(), &ulProbed)) {
    }
    return probe.dblHeight;
}

AnimLeg::Probe AnimLeg::BeginProbe(double dblStartAlt) {
    BeginLegProbing();
    Probe probe;
    probe.ulFirst = vctAltitudes.size();
    probe.dblHeight = dblStartAlt;
    std::size_t ulSamples = LastSample() + 1;
    vctAltitudes.reserve(vctAltitudes.size() + ulSamples);
    vctPitches.reserve(vctPitches.size() + ulSamples);
    return probe;
}

bool AnimLeg::IsProbed() const {
    return vctAltitudes.size() == LastSample() + 1 && vctPitches.size() == vctAltitudes.size();
}

std::size_t AnimLeg::LastSample() const {
    // Samples at 0, 1, ... ceil(L) + 1 metres, so that any distance up to the leg's length finds both
    // neighbouring entries.
    return static_cast<std::size_t>(std::ceil(dblLength)) + 1;
}

double AnimLeg::ProbeSample(std::size_t i, double dblHint) const {
    double t = static_cast<double>(i) / dblLength;
    return dblGetLegTerrainMSL(dblFromLat + t * dblDeltaLat, dblFromLon + t * dblDeltaLon, ToHint(dblHint));
}

// Fills the samples strictly between lo and hi of the span (whose heights at lo and hi are known): the
// sample midway is probed, and where it lies on the straight line between the two the terrain does not bend
// there, so the samples of each half lie on the straight line through it; where it does not, each half is
// looked at the same way, down to single metres.
void AnimLeg::RefineSpan(Probe& probe, std::size_t lo, std::size_t hi, std::size_t* pulProbes) const {
    if (hi - lo < 2) {
        return;
    }
    std::size_t mid = (lo + hi) / 2;
    double dblLo = probe.dblSpan[lo];
    double dblHi = probe.dblSpan[hi];
    double dblLine = dblLo + (dblHi - dblLo) * static_cast<double>(mid - lo) / static_cast<double>(hi - lo);
    double dblMid = ProbeSample(probe.ulSpanStart + mid, dblLine);
    *pulProbes += 1;
    probe.dblSpan[mid] = dblMid;
    if (std::fabs(dblMid - dblLine) > kBendTolerance) {
        RefineSpan(probe, lo, mid, pulProbes);
        RefineSpan(probe, mid, hi, pulProbes);
        return;
    }
    for (std::size_t k = lo + 1; k < hi; ++k) {
        if (k == mid) {
            continue;
        }
        double dblFrom = k < mid ? dblLo : dblMid;
        double dblTo = k < mid ? dblMid : dblHi;
        std::size_t ulFrom = k < mid ? lo : mid;
        std::size_t ulTo = k < mid ? mid : hi;
        probe.dblSpan[k] = dblFrom + (dblTo - dblFrom) * static_cast<double>(k - ulFrom) /
                                         static_cast<double>(ulTo - ulFrom);
    }
}

// Works out the span of samples that sample i lies in: the first sample alone, then spans of
// kProbeStride metres from the leg's start (the last one shorter), each from the sample before it. The
// spans do not depend on how the probing is cut into pieces.
void AnimLeg::NextSpan(Probe& probe, std::size_t i) const {
    std::size_t ulProbes = 0;
    if (i == 0) {
        probe.ulSpanStart = 0;
        probe.ulSpanEnd = 1;
        probe.dblSpan[0] = ProbeSample(0, probe.dblHeight);
        probe.ulProbes += 1;
        return;
    }
    std::size_t a = i - 1;
    std::size_t b = std::min(a + kProbeStride, LastSample());
    probe.ulSpanStart = a;
    probe.ulSpanEnd = b + 1;
    probe.dblSpan[0] = vctAltitudes.back();
    probe.dblSpan[b - a] = ProbeSample(b, probe.dblSpan[0]);
    ulProbes += 1;
    RefineSpan(probe, 0, b - a, &ulProbes);
    probe.ulProbes += ulProbes;
}

bool AnimLeg::ContinueProbe(Probe& probe, std::size_t ulMaxSamples, std::size_t* pulProbed) {
    std::size_t ulLastSample = LastSample();

    if (general.bGondola) {
        // A gondola hangs on a straight line between the terrain heights of its two ends, level in pitch.
        double a1 = dblGetLegTerrainMSL(dblFromLat, dblFromLon, -1);
        double a2 = dblGetLegTerrainMSL(dblToLat, dblToLon, -1);
        double dblLast = a1;
        for (std::size_t i = 0; i <= ulLastSample; ++i) {
            double t = static_cast<double>(i) / dblLength;
            dblLast = (1.0 - t) * a1 + t * a2;
            vctAltitudes.push_back(dblLast);
            vctPitches.push_back(0.0f);
        }
        probe.dblHeight = dblLast;
        probe.ulProbes += 2;
        *pulProbed += 2;
        return true;
    }

    std::size_t i = vctAltitudes.size() - probe.ulFirst;
    std::size_t ulEnd =
        ulLastSample - i < ulMaxSamples ? ulLastSample + 1 : i + std::max<std::size_t>(ulMaxSamples, 1);
    for (; i < ulEnd; ++i) {
        if (i >= probe.ulSpanEnd) {
            NextSpan(probe, i);
        }
        vctAltitudes.push_back(probe.dblSpan[i - probe.ulSpanStart]);
        *pulProbed += 1;
    }
    probe.dblHeight = vctAltitudes.back();
    if (i <= ulLastSample) {
        return false;
    }
    // Pitch of each metre, over a run of 1 m; the last mark repeats the one before it.
    for (std::size_t k = probe.ulFirst + 1; k < vctAltitudes.size(); ++k) {
        vctPitches.push_back(fltGetPitch(static_cast<float>(vctAltitudes[k] - vctAltitudes[k - 1]), 1.0f));
    }
    vctPitches.push_back(vctPitches.back());
    return true;
}
