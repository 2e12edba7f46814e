// One leg of a route: the stretch from one waypoint to the next, with the start waypoint's parameters and,
// once probed, a per-metre cache of terrain altitude and pitch.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "anim/DrefStepper.h"
#include "datarefs/Operand.h"
#include "objects/ParamBranch.h"
#include "objects/ParamDrefOp.h"
#include "objects/ParamGeneral.h"

class AnimLeg {
  public:
    // Fills the leg. ops and branch may be null (the leg keeps empty defaults); pNextGeneral is accepted for
    // the callers' symmetry and plays no part in movement. Throws TVOGenericError for a leg over 100 km.
    void InitLeg(double dblStartLat, double dblStartLon, double dblEndLat, double dblEndLon,
                 const ParamGeneral* pGeneral, const ParamGeneral* pNextGeneral,
                 const std::vector<ParamDrefOp>* vctOps, const ParamBranch* pBranch);

    // Position, terrain altitude (m MSL), pitch and heading (degrees) at *distance metres from the start.
    // The distance must lie within the probed cache, else std::out_of_range. Every output may be null.
    void GetPosition(const double* distance, double* lat, double* lon, double* alt, float* pitch,
                     float* heading) const;
    // Only the place dblDistance metres from the start, as GetPosition gives it; needs no probing.
    void GetPlace(double dblDistance, double* lat, double* lon) const {
        const double t = dblDistance / dblLength;
        *lat = t * dblDeltaLat + dblFromLat;
        *lon = dblDeltaLon * t + dblFromLon;
    }

    // May an object held at this leg's start leave, having waited this many seconds? Asked of every moving
    // object every frame: a leg without operations answers here, without a call.
    bool CanGo(float fltWaited) const {
        if (general.fltWaitTime > fltWaited) {
            return false;
        }
        return vctDrefOps.empty() || CanGoByOperations();
    }

    // The route to branch to at this leg's start waypoint, or -1 when the branch is not taken.
    int GetBranch() const;

    // Starts this leg's dataref operations for an object entering it; objValues are that object's values.
    void PerformDatarefUpdate(std::vector<DrefStepper>* vctSteppers,
                              const std::shared_ptr<std::vector<float>>& objValues) const;

    // Probes the terrain along the leg once per metre into the caches (appending) and returns the altitude
    // of the last sample, metres MSL. dblStartAlt: the height to start from, -1 for none.
    double GetAltitudes(double dblStartAlt);

    // The same probing in pieces, so that a long leg can be spread over frames: BeginProbe, then
    // ContinueProbe until it returns true. The cache is the same however the probing is cut.
    //
    // Not every metre is probed: every kProbeStride metres, and in between where the terrain bends (a
    // sample midway further than kBendTolerance from the straight line between its neighbours), down to
    // single metres; the samples between lie on the straight line through those probed.
    static constexpr std::size_t kProbeStride = 20;  // metres
    static constexpr double kBendTolerance = 0.05;   // metres
    struct Probe {
        std::size_t ulFirst = 0;   // cache entries before this probe began (a probe appends)
        double dblHeight = -1.0;   // metres MSL: the start height; once samples are in, the last one's
        std::size_t ulProbes = 0;  // terrain queries made so far
        // The span of samples worked out ahead of the cache: samples ulSpanStart to ulSpanEnd - 1.
        std::size_t ulSpanStart = 0;
        std::size_t ulSpanEnd = 0;
        double dblSpan[kProbeStride + 1] = {};  // metres MSL
    };
    Probe BeginProbe(double dblStartAlt);
    // Fills at most ulMaxSamples more samples (at least one; a gondola leg's two end queries count as its
    // samples) and adds their count to *pulProbed. True once the leg is done and its pitches are filled.
    bool ContinueProbe(Probe& probe, std::size_t ulMaxSamples, std::size_t* pulProbed);
    // The caches hold a whole probing of this leg.
    bool IsProbed() const;

    double dblFromLat = 0.0;  // start waypoint, degrees
    double dblFromLon = 0.0;
    double dblToLat = 0.0;  // end waypoint, degrees
    double dblToLon = 0.0;
    double dblDeltaLat = 0.0;  // end minus start, degrees
    double dblDeltaLon = 0.0;
    double dblLength = 0.0;            // metres, including a 0.01 m margin so that no leg has length 0
    double dblWorldLength = 0.0;       // metres between its waypoints, without the margin
    float fltHeading = 0.0f;           // compass degrees
    std::vector<double> vctAltitudes;  // terrain altitude (m MSL) at 0, 1, 2 ... metres; empty until probed
    std::vector<float> vctPitches;     // pitch (degrees) of the metre beginning at each mark
    ParamGeneral general;              // the start waypoint's record, fltSpeed in m/s
    std::vector<ParamDrefOp> vctDrefOps;  // the start waypoint's dataref operations
    ParamBranch branch;                   // the start waypoint's branch

    // The operands of those operations and of the branch, made when the leg is filled (datarefs/Operand.h):
    // an object held here reads the wait conditions every frame, and each visit reads the values to set and
    // the branch's condition. One entry per operation, in order.
    struct OpOperands {
        Operand opTarget;  // the dataref set, as a name
        Operand opValue;
        Operand opWaitDref;
        Operand opWaitValue;
        bool bSets = false;   // a dataref and a value, or an object's value slot
        bool bWaits = false;  // both sides of the wait condition
    };
    struct Operands {
        std::vector<OpOperands> vctOps;
        Operand opBranch1;
        Operand opBranch2;
    };
    // Only where the waypoint has operations or a branch: most legs have neither, and a package holds tens
    // of thousands of legs. Copies of the leg share them (they name the same datarefs).
    std::shared_ptr<const Operands> spOperands;

    // The curve out of this leg last measured, by the six coordinates it was measured for, and its length:
    // every object turning from this leg into the same next leg measures the same curve, a hundred distances
    // each time. Only the measuring caller reads and writes it (main thread).
    struct CurveMemo {
        double dblPoints[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double dblLength = -1.0;  // < 0: nothing measured yet
    };
    mutable CurveMemo curveMemo;

  private:
    void MakeOperands();
    std::size_t LastSample() const;
    double ProbeSample(std::size_t i, double dblHint) const;
    void NextSpan(Probe& probe, std::size_t i) const;
    void RefineSpan(Probe& probe, std::size_t lo, std::size_t hi, std::size_t* pulProbes) const;

    // The wait conditions of the dataref operations, once the wait time has passed.
    bool CanGoByOperations() const;
};

// How far before and after a waypoint the curve between two legs reaches, metres: 0.1 m straight on or
// for a U-turn, dblMaxDistance at a right angle. dblTurnAngle is a heading difference in degrees (0..180).
double CalcLegTurnDist(double dblTurnAngle, double dblMaxDistance);

// The curve on which an object turns from one leg into the next, in degrees: a quadratic curve from
// dblOffset metres before current's end, bent through current's end, to dblOffset metres into next. The
// offset grows with the turn up to 30 m at a right angle and is never more than half of either leg.
struct LegCurve {
    double dblLat0 = 0.0;  // where it leaves current
    double dblLon0 = 0.0;
    double dblLat1 = 0.0;  // the control point
    double dblLon1 = 0.0;
    double dblLat2 = 0.0;  // where it joins next
    double dblLon2 = 0.0;
    double dblOffset = 0.0;  // metres
    // Where the reverse state changes there is no curve to travel: the object runs to the waypoint and turns
    // about.
    bool bTravelled = true;
};
LegCurve CurveBetweenLegs(const AnimLeg& current, const AnimLeg& next);
