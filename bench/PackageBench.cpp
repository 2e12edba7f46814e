// What the plugin costs per package and frame apart from its traffic: packages the aircraft is far from
// (out of range), packages in range with nothing moving (idle), and the commands of a Datarefs.tvo. The
// whole plugin runs in the stand-in simulator (activation loop, animation loops, dataref loops) on packages
// written into a temporary root. Prints, after Google Benchmark's own lines, nanoseconds per package per
// frame and per command.
//
// --fixed-frames=N --case=out|idle|ops [--packages=P] [--ops=K]: for counting instructions under callgrind
// (scripts/bench-callgrind.sh): builds the case, runs 100 frames to settle, then N measured frames, all in
// MeasuredFrames, and prints the packages and commands measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/ResultTable.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;  // seconds
constexpr int kSettleFrames = 100;      // activation, probing and start are over by then

enum class Case { OutOfRange, Idle, Commands };

struct PackageSetup {
    Case kind = Case::OutOfRange;
    int intPackages = 100;
    int intCommands = 0;  // Datarefs.tvo commands of the first package
};

void WriteFile(const fs::path& path, const std::string& strText) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << strText;
}

// Package p: a square of 0.01 degrees around 47 N 8 E, with one static object; the first package has the
// commands, each adding 1 to a dataref of its own.
void WritePackage(const fs::path& root, int p, int intCommands) {
    const fs::path dir = root / "Custom Scenery" / ("Bench " + std::to_string(p));
    const std::string strActive = "bench/p" + std::to_string(p) + "/active";
    WriteFile(dir / "Init.tvo", "0\n47.01\n46.99\n8.01\n7.99\nACTIVEDREF," + strActive + "\n");
    WriteFile(dir / "objects" / "box.obj", "I\n800\nOBJ\n");
    WriteFile(dir / "Objects.tvo", "OBJECT,objects/box.obj,47.0,8.0,0,1,0,0,0\n");
    if (intCommands == 0) {
        return;
    }
    std::string strText;
    for (int k = 0; k < intCommands; ++k) {
        const std::string strIn = "bench/in_" + std::to_string(k);
        const std::string strOut = "bench/out_" + std::to_string(k);
        strText += "DREF," + strIn + "\nDREF," + strOut + "\nVALUE," + strOut + "," + strIn + ",+,1\n";
    }
    WriteFile(dir / "Datarefs.tvo", strText);
}

// The plugin started on the packages, the aircraft in range of all of them or 2 degrees away.
class PackageRun {
  public:
    explicit PackageRun(const PackageSetup& setup)
        : root(fs::temp_directory_path() / ("tarvelo-package-bench-" + std::to_string(::getpid()))),
          driver({XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}) {
        fs::remove_all(root);
        for (int p = 0; p < setup.intPackages; ++p) {
            WritePackage(root, p, p == 0 ? setup.intCommands : 0);
        }
        simhost::Reset();
        ClearDrefCacheForTests();
        simhost::SetRootPath(root.string());
        if (setup.kind == Case::OutOfRange) {
            simhost::SetAircraftPosition(45.0, 6.0);
        } else {
            simhost::SetAircraftPosition(47.0, 8.0);
        }
        driver.Start();
        driver.Enable();
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        simhost::RunFrames(kSettleFrames, kFrame);
    }
    ~PackageRun() {
        driver.Disable();
        driver.Stop();
        std::error_code error;
        fs::remove_all(root, error);
    }
    PackageRun(const PackageRun&) = delete;
    PackageRun& operator=(const PackageRun&) = delete;

  private:
    fs::path root;
    simhost::PluginDriver driver;
};

void PackageFrames(benchmark::State& state, PackageSetup setup) {
    PackageRun run(setup);
    for (auto _ : state) {
        simhost::RunFrame(kFrame);
    }
    state.counters["packages"] = setup.intPackages;
    state.counters["commands"] = setup.intCommands;
}

void PrintTable(const ResultTable& table) {
    std::printf("\nPlugin cost beside the traffic (CPU time)\n");
    const BenchResult* pOut = table.Find("OutOfRange/100");
    const BenchResult* pIdle = table.Find("Idle/100");
    const BenchResult* pNone = table.Find("Commands/0");
    const BenchResult* pOps = table.Find("Commands/100");
    if (pOut != nullptr) {
        std::printf("%-34s %10.1f ns\n", "out of range, per package", pOut->dblCpuNs / 100.0);
    }
    if (pIdle != nullptr) {
        std::printf("%-34s %10.1f ns\n", "idle in range, per package", pIdle->dblCpuNs / 100.0);
    }
    if (pNone != nullptr && pOps != nullptr) {
        std::printf("%-34s %10.1f ns\n", "Datarefs.tvo command", (pOps->dblCpuNs - pNone->dblCpuNs) / 100.0);
    }
}

// Instruction counting under callgrind: every measured frame inside this one function, which the counting
// run collects alone (valgrind --tool=callgrind --toggle-collect='*MeasuredFrames*').
__attribute__((noinline)) void MeasuredFrames(int intFrames) {
    for (int i = 0; i < intFrames; ++i) {
        simhost::RunFrame(kFrame);
    }
}

bool RunFixedFrames(int argc, char** argv, int* intStatus) {
    int intFrames = 0;
    PackageSetup setup;
    bool bCase = false;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg.rfind("--fixed-frames=", 0) == 0) {
            intFrames = std::atoi(strArg.c_str() + 15);
        } else if (strArg == "--case=out" || strArg == "--case=idle" || strArg == "--case=ops") {
            setup.kind = strArg == "--case=out" ? Case::OutOfRange
                                                : (strArg == "--case=idle" ? Case::Idle : Case::Commands);
            bCase = true;
        } else if (strArg.rfind("--packages=", 0) == 0) {
            setup.intPackages = std::atoi(strArg.c_str() + 11);
        } else if (strArg.rfind("--ops=", 0) == 0) {
            setup.intCommands = std::atoi(strArg.c_str() + 6);
        }
    }
    if (intFrames <= 0) {
        return false;
    }
    if (!bCase || setup.intPackages <= 0 || setup.intCommands < 0) {
        std::fprintf(stderr, "--fixed-frames needs --case=out|idle|ops, --packages=P above 0, --ops=K\n");
        *intStatus = 2;
        return true;
    }
    PackageRun run(setup);
    MeasuredFrames(intFrames);
    std::printf("packages %d commands %d frames %d\n", setup.intPackages, setup.intCommands, intFrames);
    *intStatus = 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int intStatus = 0;
    if (RunFixedFrames(argc, argv, &intStatus)) {
        return intStatus;
    }
    benchmark::RegisterBenchmark("OutOfRange/100", PackageFrames, PackageSetup{Case::OutOfRange, 100, 0});
    benchmark::RegisterBenchmark("Idle/100", PackageFrames, PackageSetup{Case::Idle, 100, 0});
    benchmark::RegisterBenchmark("Commands/0", PackageFrames, PackageSetup{Case::Commands, 1, 0});
    benchmark::RegisterBenchmark("Commands/100", PackageFrames, PackageSetup{Case::Commands, 1, 100});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ResultTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    PrintTable(table);
    benchmark::Shutdown();
    return 0;
}
