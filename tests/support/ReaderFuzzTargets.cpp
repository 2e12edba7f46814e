#include "support/ReaderFuzzTargets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <system_error>

#include "anim/TVOGenericError.h"
#include "anim/TerrainProbe.h"
#include "common/Logging.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "core/SceneryDiscovery.h"
#include "core/SceneryPackage.h"
#include "core/XPLMInterface.h"
#include "datarefs/DatarefPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "pcl/PCL.h"
#include "simhost/SimHost.h"
#include "simhost/preview/AptDat.h"
#include "simhost/preview/ObjFootprint.h"
#include "simobjects/ObjResource.h"
#include "tools/converter/GroundTrafficConverter.h"
#include "tools/generator/OsmConversion.h"
#include "tools/generator/OsmReader.h"

namespace readerfuzz {

namespace fs = std::filesystem;

namespace {

// A minimal object file the stand-in simulator accepts, for the objects that fuzzed files refer to.
const char* const kObjectFile = "I\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n";
// Where the fuzzed packages lie; routes in the seeds run around it.
constexpr double kCentreLat = 47.5;  // degrees
constexpr double kCentreLon = 8.5;

// One folder per process, emptied for every input and removed when the process ends.
class WorkDir {
  public:
    WorkDir() {
        path = fs::temp_directory_path() / ("tarvelo-fuzz-" + std::to_string(::getpid()));
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::create_directories(path);
    }
    ~WorkDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    // An empty folder below the work folder.
    fs::path Fresh(const std::string& strName) const {
        fs::path folder = path / strName;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        return folder;
    }

    fs::path path;
};

const WorkDir& Work() {
    static const WorkDir work;
    return work;
}

void WriteBytes(const fs::path& file, const std::string& strBytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    if (!out) {
        throw ReaderFinding("harness: cannot write " + file.string());
    }
}

// How a target uses the simulator: a reader that only parses calls nothing in it that changes it (what it
// takes, CheckNothingLeft proves released); one that activates what it read runs frames, sets datarefs,
// registers accessors and loads objects.
enum class SimUse { ParseOnly, Runs };

// True while the simulator may differ from a fresh one: before the first input, and during an input that
// runs it until that input renews it.
bool bSimulatorStale = true;

// The simulator and the plugin's globals as a freshly started plugin sees them. Building a new simulator
// costs more than parsing a small input, so the simulator is built only when it is stale.
void FreshSimulator(const fs::path& root, SimUse use) {
    if (bSimulatorStale) {
        simhost::Reset();
    }
    bSimulatorStale = use == SimUse::Runs;
    simhost::SetRootPath(root.string());
    ClearDrefCacheForTests();
    boolFatalError = false;
    PREF_bUseSimTime = false;
    PREF_bPersistentCache = false;
    PREF_bDebug = false;
    PREF_chrDirSep = '/';
    PREF_strXPPath = simhost::RootPath();
    PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
    simhost::SetLocalReference(kCentreLat, kCentreLon);
    simhost::SetAircraftPosition(kCentreLat, kCentreLon);
    simhost::SetViewPosition(kCentreLat, kCentreLon, 100.0);
}

// Lets late asynchronous loads arrive (they are unloaded on arrival when nobody wants them any more).
void DrainAsyncLoads() {
    for (int i = 0; i < 16 && simhost::PendingAsyncLoads() > 0; ++i) {
        simhost::RunFrame(0.1f);
    }
}

// After a reader ran and its owner was released, the simulator must hold nothing of the plugin's and must
// never have been misused.
void CheckNothingLeft(const std::string& strTarget) {
    // What the plugin keeps for its whole run is released at its stop.
    DeleteAllDrefRefcons();
    ReleaseTerrainProbe();
    DrainAsyncLoads();
    const simhost::Counts c = simhost::GetCounts();
    std::string strProblem;
    auto note = [&strProblem](int count, const char* what) {
        if (count != 0) {
            strProblem += " " + std::to_string(count) + " " + what + ";";
        }
    };
    note(c.flightLoopsLive, "flight loops live");
    note(c.accessorsLive, "dataref accessors live");
    note(c.commandHandlersLive, "command handlers live");
    note(c.objectsLive, "objects loaded");
    note(c.instancesLive, "instances live");
    note(c.probesLive, "probes live");
    note(c.objectMisuses, "object misuses");
    note(c.apiMisuses, "API misuses");
    note(c.callbackExceptions, "exceptions escaped a callback");
    note(static_cast<int>(ObjResource::PendingAsyncLoads()), "async loads still owned");
    if (!strProblem.empty()) {
        throw ReaderFinding(strTarget + ":" + strProblem);
    }
}

// The end of an input: nothing may be left behind; a simulator that ran is built anew right away, so that
// what the input made the simulator allocate is freed within the same input (libFuzzer takes memory an
// input allocates and does not free for a leak, and checks every such input again with a leak scan).
void EndInput(const std::string& strTarget, SimUse use) {
    CheckNothingLeft(strTarget);
    if (use == SimUse::Runs) {
        simhost::Reset();
        bSimulatorStale = false;
    }
}

// A folder with no control files in it, for a package whose files come from memory.
std::string EmptyFolder() {
    static const std::string kFolder = Work().Fresh("empty").string() + "/";
    return kFolder;
}

// Which of a reader's two ways of reading run on an input: stopping at the first error, as the plugin
// reads, and collecting every finding, as the lint reads (which must never throw).
struct Ways {
    bool bStopAtFirstError = true;
    bool bCollect = true;
};

// ---- The readers ------------------------------------------------------------------------------------------

// Init.tvo from memory: an empty package (a folder without control files), then the Init reader on the
// input, once stopping at the first error and once collecting diagnostics.
void RunInit(const std::string& strInput, Ways ways) {
    FreshSimulator(Work().path, SimUse::Runs);
    if (ways.bStopAtFirstError) {
        try {
            SceneryPackage package(EmptyFolder(), "", false);
            int intPrimeTime = 0;
            package.ReadInitText(strInput, "Init.tvo", intPrimeTime);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    }
    if (ways.bCollect) {
        DiagnosticList sink;
        SceneryPackage package(EmptyFolder(), "", false);
        int intPrimeTime = 0;
        package.ReadInitText(strInput, "Init.tvo", intPrimeTime, &sink);
    }
    EndInput("init", SimUse::Runs);
}

// Packages.tvo from memory: the lines the reader hands on, with and without a diagnostics sink. (The scan
// of the sub-packages themselves is the init and whole-package targets' ground.)
void RunPackagesText(const std::string& strInput, Ways ways) {
    // Each line becomes a sub-package folder, as the scan builds it.
    std::string kFolder;
    auto count = [&kFolder](const std::string& strSub, int) {
        kFolder = "/cs/Multi/" + strSub + "/Init.tvo";
    };
    if (ways.bStopAtFirstError) {
        try {
            ReadPackagesText(strInput, "Packages.tvo", count);
        } catch (const std::invalid_argument&) {
        }
    }
    if (ways.bCollect) {
        DiagnosticList sink;
        ReadPackagesText(strInput, "Packages.tvo", count, &sink);
    }
}

// Objects.tvo from memory: the model is built and dropped again, once stopping at the first error and
// once collecting diagnostics (which must never throw).
void RunObjects(const std::string& strInput, Ways ways) {
    FreshSimulator(Work().path, SimUse::ParseOnly);
    if (ways.bStopAtFirstError) {
        try {
            ObjectPackage package;
            package.Init(Work().path.string() + "/", "fuzz", "", 0);
            package.LoadFromText(strInput, "Objects.tvo", true);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        } catch (const TVOGenericError&) {
        }
    }
    if (ways.bCollect) {
        ObjectPackage package;
        package.Init(Work().path.string() + "/", "fuzz", "", 0);
        DiagnosticList sink;
        package.LoadFromText(strInput, "Objects.tvo", false, &sink);
    }
    EndInput("objects", SimUse::ParseOnly);
}

// Objects.tvo brought to life: whatever loaded is activated with the aircraft inside, animated for a while
// (waits, branches, trains, steppers) and deactivated. An error inside the animation loop is the loop's to
// catch: it latches the fatal state, which is allowed; an exception reaching the simulator is not.
void RunObjectsAnimated(const std::string& strInput, Ways) {
    fs::path folder = Work().Fresh("objects-anim");
    FreshSimulator(folder, SimUse::Runs);
    WriteBytes(folder / "Objects.tvo", strInput);
    WriteBytes(folder / "car.obj", kObjectFile);
    WriteBytes(folder / "horn.obj", kObjectFile);
    WriteBytes(folder / "horn_sound.obj", std::string(kObjectFile) + "#TVOSoundRange 300\n");
    {
        ObjectPackage package;
        package.Init(folder.string() + "/", "fuzz", "tvo/fuzz_active", 2);
        package.dblOriginLat = kCentreLat;
        package.dblOriginLon = kCentreLon;
        bool bLoaded = true;
        try {
            package.Load(folder / "Objects.tvo", false);
        } catch (const std::invalid_argument&) {
            bLoaded = false;
        } catch (const std::out_of_range&) {
            bLoaded = false;
        } catch (const TVOGenericError&) {
            bLoaded = false;
        }
        if (bLoaded) {
            // The clock, the cache and the load delay follow from the input, so that a finding replays.
            const std::size_t ulHash = std::hash<std::string>{}(strInput);
            PREF_bUseSimTime = (ulHash & 1u) != 0;
            PREF_bPersistentCache = (ulHash & 2u) != 0;
            simhost::SetAsyncLoadDelay(1 + static_cast<int>((ulHash >> 2) % 4));
            // Giving way between routes on for half the inputs: its crossings grow with what the file holds.
            package.intGiveWay = (ulHash & 0x100u) != 0 ? 1 : 0;
            RegisterDataref("tvo/fuzz_active");
            package.Activate();
            simhost::RunFrames(30, 0.25f);
            // Leave and come back: loads may still be on their way, the cache may have been kept.
            package.Deactivate();
            simhost::RunFrame(0.25f);
            package.Activate();
            simhost::RunFrames(10, 0.5f);
            package.Deactivate();
            simhost::RunFrame(0.25f);
        }
    }
    EndInput("objects-anim", SimUse::Runs);
}

// Datarefs.tvo from memory: read, then run its commands for a few frames; then read once more collecting
// diagnostics.
void RunDatarefs(const std::string& strInput, Ways ways) {
    FreshSimulator(Work().path, SimUse::Runs);
    if (ways.bCollect) {
        DiagnosticList sink;
        DatarefPackage package;
        package.LoadFromText(strInput, "Datarefs.tvo", false, &sink);
    }
    if (ways.bStopAtFirstError) {
        DatarefPackage package;
        bool bLoaded = true;
        try {
            package.LoadFromText(strInput, "Datarefs.tvo", true);
        } catch (const std::invalid_argument&) {
            bLoaded = false;
        } catch (const std::out_of_range&) {
            bLoaded = false;
        }
        if (bLoaded) {
            package.Activate();
            simhost::RunFrames(3, 0.05f);
            package.Deactivate();
        }
    }
    EndInput("datarefs", SimUse::Runs);
}

// PCL.tvo from memory: read, then listen with the radio tuned and the aircraft at the light, and click a
// few times; then read once more collecting diagnostics.
void RunPcl(const std::string& strInput, Ways ways) {
    FreshSimulator(Work().path, SimUse::Runs);
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    if (ways.bCollect) {
        DiagnosticList sink;
        PCL pcl;
        pcl.LoadFromText(strInput, "PCL.tvo", kCentreLat, kCentreLon, false, &sink);
    }
    if (ways.bStopAtFirstError) {
        PCL pcl;
        bool bLoaded = true;
        try {
            pcl.LoadFromText(strInput, "PCL.tvo", kCentreLat, kCentreLon, true);
        } catch (const std::invalid_argument&) {
            bLoaded = false;
        } catch (const std::out_of_range&) {
            bLoaded = false;
        }
        if (bLoaded) {
            const PclSettings& settings = pcl.Settings();
            simhost::SetDataref("sim/cockpit2/radios/actuators/com1_frequency_hz", settings.intFrequency);
            simhost::SetAircraftPosition(settings.dblLat, settings.dblLon);
            pcl.Activate();
            for (int i = 0; i < 4; ++i) {
                simhost::PressCommand("tvo/ptt_for_lights");
                simhost::PressCommand("sim/operation/contact_atc_ptt");
                simhost::RunFrame(0.3f);
            }
            simhost::RunFrames(8, 1.0f);
            pcl.Deactivate();
        }
    }
    EndInput("pcl", SimUse::Runs);
}

// Prefs.tvo from memory, with and without a diagnostics sink.
void RunPrefs(const std::string& strInput, Ways ways) {
    FreshSimulator(Work().path, SimUse::ParseOnly);
    if (ways.bStopAtFirstError) {
        ReadPrefsText(strInput, "Prefs.tvo");
    }
    if (ways.bCollect) {
        DiagnosticList sink;
        ReadPrefsText(strInput, "Prefs.tvo", &sink);
    }
    PREF_bDebug = false;
    EndInput("prefs", SimUse::ParseOnly);
}

// The sound-range lines of a sound companion object, from memory (what the asynchronous load reads from
// the file before it starts the sound object's load; the objects-anim target runs that load).
void RunSoundRange(const std::string& strInput, Ways) {
    ObjResource resource;
    resource.pathSound = "car_sound.obj";
    try {
        resource.ReadSoundRangeText(strInput);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

// The generator's conversion of a WED export (doc.osm) from memory: every failure is an exception with a
// message for the author, which the console driver reports.
void RunOsm(const std::string& strInput, Ways) {
    LogHandler log;
    try {
        tvogen::ConvertOsmDocument(tvogen::ParseOsmText(strInput, "doc.osm", log), log);
    } catch (const std::exception&) {
    }
}

// The converter's translation of GroundTraffic.txt.
void RunGroundTraffic(const std::string& strInput, Ways) {
    try {
        tvoconv::ConvertGroundTraffic(strInput, 5);
    } catch (const tvoconv::ConversionError&) {
    }
}

// The preview's apt.dat reader: never throws, and what it keeps is drawable.
void RunAptDat(const std::string& strInput, Ways) {
    const AptLayout layout = AptDatReader::ReadText(strInput);
    if (layout.intSkipped < static_cast<int>(layout.vctNotes.size()) - 1 || layout.vctNotes.size() > 21) {
        throw ReaderFinding("apt.dat: notes do not match the rows skipped");
    }
    for (const std::vector<AptShape>* shapes :
         {&layout.vctPavements, &layout.vctLines, &layout.vctBoundaries}) {
        for (const AptShape& shape : *shapes) {
            for (const AptPath& path : shape.vctPaths) {
                if (path.vctNodes.size() < (path.bClosed ? 3u : 2u)) {
                    throw ReaderFinding("apt.dat: a path kept with too few nodes to draw");
                }
            }
        }
    }
}

// The preview's OBJ8 footprint reader: never throws; a footprint has an area, a rejection a reason.
void RunObj8(const std::string& strInput, Ways) {
    const ObjFootprint footprint = ObjFootprintReader::ReadText(strInput);
    if (footprint.bOk ? !(footprint.Across() > 0.0 && footprint.Along() > 0.0)
                      : footprint.strReason.empty()) {
        throw ReaderFinding("obj8: a footprint without an area, or a rejection without a reason");
    }
}

using TargetFunction = void (*)(const std::string&, Ways);

const std::map<std::string, TargetFunction>& Targets() {
    static const std::map<std::string, TargetFunction> targets = {
        {"objects", RunObjects},   {"objects-anim", RunObjectsAnimated},
        {"datarefs", RunDatarefs}, {"pcl", RunPcl},
        {"prefs", RunPrefs},       {"soundrange", RunSoundRange},
        {"osm", RunOsm},           {"groundtraffic", RunGroundTraffic},
        {"init", RunInit},         {"packages", RunPackagesText},
        {"aptdat", RunAptDat},     {"obj8", RunObj8},
    };
    return targets;
}

}  // namespace

const std::vector<std::string>& TargetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& entry : Targets()) {
            list.push_back(entry.first);
        }
        return list;
    }();
    return names;
}

bool HasTarget(const std::string& strTarget) {
    return Targets().count(strTarget) != 0;
}

namespace {

void RunWays(const std::string& strTarget, const std::string& strInput, Ways ways) {
    auto found = Targets().find(strTarget);
    if (found == Targets().end()) {
        throw ReaderFinding("no reader target named " + strTarget);
    }
    found->second(strInput, ways);
}

}  // namespace

void RunReaderTarget(const std::string& strTarget, const std::string& strInput) {
    RunWays(strTarget, strInput, Ways{});
}

void RunReaderTarget(const std::string& strTarget, const std::uint8_t* data, std::size_t size) {
    std::string strInput(reinterpret_cast<const char*>(data), size);
    // One way per input halves the work of every input, and both ways are still reached: which one runs
    // follows from the input's bytes, so that a finding replays the same way.
    const bool bCollect = (std::hash<std::string>{}(strInput)&1u) != 0;
    RunWays(strTarget, strInput, Ways{!bCollect, bCollect});
}

}  // namespace readerfuzz
