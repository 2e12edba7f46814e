// Objects.tvo parsing throughput: a generated file of 100,000 lines (static objects, highways and loops with
// spacing, waits, dataref operations, branches and comments) read into a fresh package, against a floor that
// only reads the same file line by line and splits each line into fields. Lines per second, and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/TextUtils.h"
#include "objects/ObjectPackage.h"
#include "support/ResultTable.h"

namespace {

// WriteObjectsFile stops at the first whole route past 99,920 lines, so this is an upper bound and
// not the exact count.
constexpr int kLines = 100000;
constexpr int kWaypointsPerRoute = 40;

// Writes the file and returns the number of lines written.
int WriteObjectsFile(const std::filesystem::path& path) {
    // The stream is closed when the function returns, so the file is complete before a benchmark
    // opens it.
    std::ofstream file(path);
    int intWritten = 0;
    int intRoute = 0;
    // Each line goes through here, which keeps the returned count equal to what was written.
    auto line = [&file, &intWritten](const std::string& strText) {
        file << strText << '\n';
        ++intWritten;
    };
    char buf[96];
    // The margin of 80 lines lets a route be finished without passing kLines: the longest one
    // takes 53 (comment, object, two header lines, 40 waypoints, 4 waits, 4 dataref operations,
    // one branch). The loop ends after 1910 routes with 99,957 lines.
    while (intWritten < kLines - kWaypointsPerRoute * 2) {
        // Routes start on a grid, 500 to a column: route 1234 starts at latitude 46.734 and
        // longitude 7.502.
        double dblLat = 46.5 + 0.001 * (intRoute % 500);
        double dblLon = 7.5 + 0.001 * (intRoute / 500);
        line("# route " + std::to_string(intRoute));
        std::snprintf(buf, sizeof buf, "OBJECT,bus.obj,%.6f,%.6f,0,1,%d", dblLat, dblLon - 0.0005,
                      intRoute % 360);
        line(buf);
        if (intRoute % 3 == 2) {
            line("LOOP,bus.obj");
        } else {
            line("HIGHWAY,car.obj,10,30");
            line("MINSPACING,8");
        }
        for (int w = 0; w < kWaypointsPerRoute; ++w) {
            if (w % 10 == 5) {
                line("WAIT,5");
            }
            if (w % 10 == 7) {
                line("DREFSET,1,5,2");
            }
            // Branches lead to route 0, so route 0 itself has none, nor do the loops, which are
            // every third route.
            if (w == kWaypointsPerRoute - 2 && intRoute > 0 && intRoute % 3 != 2) {
                line("BRANCH,0,0.5");
            }
            // Steps of 0.0009 degrees are about 100 m north; the last field cycles through 30, 40
            // and 50.
            std::snprintf(buf, sizeof buf, "WP,%.6f,%.6f,%d", dblLat + 0.0009 * w, dblLon + 0.0002 * (w % 2),
                          30 + 10 * (w % 3));
            line(buf);
        }
        ++intRoute;
    }
    return intWritten;
}

class ObjectsFile {
  public:
    // The process id in the folder name keeps two runs at the same time from overwriting each
    // other's file.
    ObjectsFile() {
        pathFolder = std::filesystem::temp_directory_path() / ("tarvelo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(pathFolder);
        pathFile = pathFolder / "Objects.tvo";
        intLineCount = WriteObjectsFile(pathFile);
    }
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the program.
    ~ObjectsFile() {
        std::error_code ec;
        std::filesystem::remove_all(pathFolder, ec);
    }
    std::filesystem::path pathFolder;
    std::filesystem::path pathFile;
    int intLineCount = 0;
};

// Written on first use and shared by both benchmarks, which call this ahead of their timed loops;
// removed at program exit.
ObjectsFile& File() {
    static ObjectsFile file;
    return file;
}

void SetLineCounters(benchmark::State& state, int intLineCount) {
    state.counters["lines"] = intLineCount;
    state.counters["lines_per_s"] =
        benchmark::Counter(intLineCount, benchmark::Counter::kIsIterationInvariantRate);
}

// A new package per iteration keeps routes from piling up, so its construction, Init and
// destruction are timed along with Load.
void ParseObjectsFile(benchmark::State& state) {
    ObjectsFile& file = File();
    std::size_t ulRoutes = 0;
    for (auto _ : state) {
        ObjectPackage pkg;
        pkg.Init(file.pathFolder.string(), "BenchParse", "", 0);
        pkg.Load(file.pathFile, false);
        ulRoutes = pkg.vctRoutes.size();
        benchmark::DoNotOptimize(ulRoutes);
    }
    state.counters["routes"] = static_cast<double>(ulRoutes);
    SetLineCounters(state, file.intLineCount);
}

// The floor: read every line and split it into fields, nothing else.
void ReadAndTokenize(benchmark::State& state) {
    ObjectsFile& file = File();
    for (auto _ : state) {
        std::ifstream stream(file.pathFile);
        std::string strLine;
        std::size_t ulFields = 0;
        while (std::getline(stream, strLine)) {
            ulFields += TokenizeString(strLine, {','}).size();
        }
        // Keeps the compiler from dropping the sum, and with it the splitting, as unused.
        benchmark::DoNotOptimize(ulFields);
    }
    SetLineCounters(state, file.intLineCount);
}

BENCHMARK(ParseObjectsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndTokenize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ResultTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    const BenchResult* pParse = table.Find("ParseObjectsFile");
    const BenchResult* pFloor = table.Find("ReadAndTokenize");
    // A benchmark filter can leave either one out, and the ratio needs both.
    if (pParse != nullptr && pFloor != nullptr) {
        double dblLines = pParse->Counter("lines");
        std::printf("\nObjects.tvo parsing (%.0f lines, %.0f routes; CPU time)\n", dblLines,
                    pParse->Counter("routes"));
        std::printf("%-24s %14s %12s\n", "", "lines/s", "ns/line");
        // At 100 ms per pass, 99,957 lines give 999,570 lines per second and about 1000 ns per
        // line.
        std::printf("%-24s %14.0f %12.1f\n", "parse into a package", dblLines / pParse->dblCpuNs * 1e9,
                    pParse->dblCpuNs / dblLines);
        std::printf("%-24s %14.0f %12.1f\n", "read and tokenize only", dblLines / pFloor->dblCpuNs * 1e9,
                    pFloor->dblCpuNs / dblLines);
        std::printf("ratio parse/floor: %.2f\n", pParse->dblCpuNs / std::max(pFloor->dblCpuNs, 1.0));
    }
    benchmark::Shutdown();
    return 0;
}
