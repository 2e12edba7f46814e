// The preview page of a package with a large airport: a generated apt.dat of tens of thousands of rows
// (runways, pavement rings with Bézier nodes and holes, taxi lines) in the package's "Earth nav data",
// against the same package without it. The page's build time (reading the package and its airport and
// writing the page) and its size, counted as page_bytes and rows; and the same for the tests' airport.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "simhost/SimHost.h"
#include "simhost/SimRecording.h"
#include "simhost/preview/PreviewPage.h"

namespace {

constexpr double kLat = 46.9, kLon = 7.35;
constexpr double kMetresPerDegree = 111195.08;

std::string Position(double dblEast, double dblNorth) {
    char text[64];
    std::snprintf(text, sizeof text, "%.8f %.8f", kLat + dblNorth / kMetresPerDegree,
                  kLon + dblEast / (kMetresPerDegree * std::cos(kLat * M_PI / 180.0)));
    return text;
}

// An apron of rows: a ring of nodes on a circle, every other one a Bézier node, and a small hole.
void WriteApron(std::ostream& out, double dblEast, double dblNorth, int intNodes, int& intRows) {
    out << "110 1 0.25 0.00 Apron\n";
    ++intRows;
    for (int ring = 0; ring < 2; ++ring) {
        const double radius = ring == 0 ? 120.0 : 25.0;
        const int nodes = ring == 0 ? intNodes : 8;
        for (int i = 0; i < nodes; ++i) {
            const double a = 2 * M_PI * i / nodes, c = a + 0.3 / nodes * 2 * M_PI;
            const bool bLast = i == nodes - 1, bCurve = i % 2 == 0;
            const int code = bCurve ? (bLast ? 114 : 112) : (bLast ? 113 : 111);
            out << code << ' ' << Position(dblEast + radius * std::sin(a), dblNorth + radius * std::cos(a));
            if (bCurve) {
                out << ' '
                    << Position(dblEast + radius * 1.05 * std::sin(c),
                                dblNorth + radius * 1.05 * std::cos(c));
            }
            out << '\n';
            ++intRows;
        }
    }
}

// About intWanted rows: aprons in a grid, each with a taxi line beside it, and a few runways.
int WriteAirport(const std::filesystem::path& pathFile, int intWanted) {
    std::filesystem::create_directories(pathFile.parent_path());
    std::ofstream out(pathFile);
    out << "I\n1200 Version - generated for the preview benchmark\n\n1 1500 0 0 XBIG Big Field\n";
    int rows = 1;
    for (int r = 0; r < 4; ++r) {
        out << "100 60.00 1 1 0.25 1 2 1 " << 9 + r << ' ' << Position(-3000, -1500 + 1000 * r)
            << " 0 0 3 11 1 1 " << 27 + r << ' ' << Position(3000, -1500 + 1000 * r + 300)
            << " 0 0 3 11 1 1\n";
        ++rows;
    }
    for (int k = 0; rows < intWanted; ++k) {
        const double east = -3000 + 300.0 * (k % 20), north = -2000 + 300.0 * (k / 20);
        WriteApron(out, east, north, 40, rows);
        out << "120 Taxi line\n";
        ++rows;
        for (int i = 0; i < 10; ++i) {
            out << (i == 9 ? 115 : 111) << ' ' << Position(east - 140, north - 100 + 20 * i) << " 1\n";
            ++rows;
        }
    }
    out << "99\n";
    return rows;
}

void BM_PreviewPage(benchmark::State& state) {
    const int wanted = static_cast<int>(state.range(0));
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tvo-preview-bench-" + std::to_string(getpid()));
    const std::filesystem::path package = root / "Custom Scenery" / "Big Field";
    std::filesystem::create_directories(package);
    std::ofstream(package / "Init.tvo") << "0\n46.95\n46.85\n7.42\n7.28\n";
    std::ofstream(package / "Objects.tvo") << "LOOP,tug.obj\nWP,46.90,7.35,20\nWP,46.91,7.36,20\n";
    const int rows = wanted > 0 ? WriteAirport(package / "Earth nav data" / "apt.dat", wanted) : 0;
    simhost::SetRootPath(root.string() + "/");
    const SimRecording recording({});
    const SimRunInfo run{"bench", root.string() + "/", 0.0, 30, kLat, kLon};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream page;
        WritePreviewPage(recording, run, page);
        bytes = page.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = rows;
    state.counters["page_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_PreviewPage)->Arg(0)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The test airport (tests/data/preview/airport): an apt.dat of about a thousand rows, three runways and
// some five hundred pavement nodes, with its package's routes and objects.
void BM_PreviewPageTestAirport(benchmark::State& state) {
    const std::string root = std::string(TVO_BENCH_PREVIEW_ROOT) + "/";
    simhost::SetRootPath(root);
    const SimRecording recording({});
    const SimRunInfo run{"bench", root, 0.0, 30, 46.88, 7.385};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream page;
        WritePreviewPage(recording, run, page);
        bytes = page.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PreviewPageTestAirport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
