// What a tarvelo-sim run showed, kept in memory for the preview page: every instance's position over the
// simulated seconds, the aircraft's and the watched datarefs' values, and what other plugins drew, sampled
// together at the same moments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

class SimTraffic;

class SimRecording {
  public:
    struct Pose {
        double dblLat = 0.0;  // degrees
        double dblLon = 0.0;
        float fltHeading = 0.0f;  // degrees
        // What a moving object waits for: 0 nothing, 1 the user's aircraft, 2 another aircraft, 3 a
        // vehicle of another route.
        std::uint8_t intWaitingFor = 0;
    };

    // Another aircraft the stand-in published (--traffic), from the first sample it was there to the
    // last: its poses belong to consecutive entries of Times() from ulFirstSample on.
    struct Traffic {
        std::string strId;
        double dblSpan = 0.0;  // metres; 0: not known
        std::size_t ulFirstSample = 0;
        std::vector<Pose> vctPoses;
    };

    // One instance from its first sample to its last: its poses belong to consecutive entries of Times()
    // from ulFirstSample on. Instance ids are never reused; an instance that is not drawn for a while comes
    // back as a second entry with the same id.
    struct Instance {
        std::uint64_t id = 0;
        std::string strObject;  // the file its object was loaded from
        std::size_t ulFirstSample = 0;
        std::vector<Pose> vctPoses;
    };

    struct Dataref {
        std::string strName;
        std::vector<double> vctValues;  // one per sample; NaN while the dataref does not exist
    };

    // ptrTraffic, if any, is what the run publishes as other aircraft; it must outlive the recording.
    explicit SimRecording(std::vector<std::string> vctWatchedNames, const SimTraffic* ptrTraffic = nullptr);

    // Samples every live instance of the stand-in simulator and every watched dataref at this moment.
    void Sample(double dblSeconds);

    const std::vector<double>& Times() const { return vctTimes; }  // seconds, ascending
    const std::vector<Instance>& Instances() const { return vctInstances; }
    const std::vector<Dataref>& Datarefs() const { return vctDatarefs; }
    const std::vector<Pose>& Aircraft() const { return vctAircraft; }         // one per sample; heading 0
    const std::vector<Traffic>& OtherAircraft() const { return vctTraffic; }  // in the file's order
    // Per sample, what other plugins drew with XPLMDrawObjects in the frame before it (no identity from
    // sample to sample); empty when no plugin ever drew so.
    const std::vector<std::vector<Pose>>& Drawn() const { return vctDrawn; }

    // Keeps of a piece of the simulator's log the lines the page shows: errors, warnings and the package
    // activations, at most kMaxLogLines of them. The log itself may be let go of after each piece.
    static constexpr std::size_t kMaxLogLines = 10000;
    void KeepLog(const std::string& strText);
    const std::string& LogLines() const { return strLogLines; }

  private:
    void SampleDrawn(std::size_t ulSample);
    void SampleTraffic(double dblSeconds, std::size_t ulSample);

    std::vector<double> vctTimes;
    std::vector<Instance> vctInstances;  // in order of first appearance
    std::vector<Dataref> vctDatarefs;
    std::vector<Pose> vctAircraft;
    std::vector<std::vector<Pose>> vctDrawn;
    const SimTraffic* ptrTraffic = nullptr;
    std::vector<Traffic> vctTraffic;                           // one per aircraft of ptrTraffic
    std::unordered_map<std::uint64_t, std::size_t> mapLatest;  // instance id -> its latest entry
    std::string strLogLines;
    std::size_t ulLogLines = 0;
};

// What the page writer needs to know of the run besides the recording.
struct SimRunInfo {
    std::string strRoot;      // the X-Plane root as given on the command line, for people
    std::string strRootPath;  // the same folder, absolute, ending with '/'
    double dblSeconds = 0.0;  // simulated seconds
    int intFps = 0;
    double dblStartLat = 0.0;  // the aircraft at the start, degrees
    double dblStartLon = 0.0;
    std::vector<std::string> vctPackages = {};  // --package: the only packages previewed; empty: all
};

// Writes the preview page of a finished run. The program hands one in: the page reads the packages with
// the plugin's own model, which the stand-in simulator does not link. Throws std::runtime_error.
using PreviewWriter =
    std::function<void(const SimRecording& recording, const SimRunInfo& run, std::ostream& page)>;
