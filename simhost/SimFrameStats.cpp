#include "simhost/SimFrameStats.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>

#if defined(__linux__)
#include <unistd.h>
#endif

SimFrameStats::SimFrameStats(const std::string& path, int intPlugins)
    : out(path, std::ios::out | std::ios::trunc), strPath(path) {
    if (!out.is_open()) {
        throw std::runtime_error("cannot write frame statistics to " + path);
    }
    out << "frame,seconds,wall_us,plugin_us,probes,instances_created,objects_loaded,rss_kb";
    for (int i = 1; i <= intPlugins; ++i) {
        out << ",plugin" << i << "_us";
    }
    out << '\n';
}

void SimFrameStats::Record(const Row& row) {
    // Fixed formats, independent of the stream's locale.
    char chrRow[160];
    int intLength = std::snprintf(chrRow, sizeof chrRow, "%ld,%.6f,%.1f,%.1f,%ld,%ld,%ld,", row.intFrame,
                                  row.dblSeconds, row.dblWallMicros, row.dblPluginMicros, row.intProbes,
                                  row.intInstancesCreated, row.intObjectsLoaded);
    if (intLength > 0 && row.intRssKb >= 0) {
        intLength += std::snprintf(chrRow + intLength, sizeof chrRow - static_cast<std::size_t>(intLength),
                                   "%ld", row.intRssKb);
    }
    if (intLength <= 0 || static_cast<std::size_t>(intLength) >= sizeof chrRow - 1) {
        return;
    }
    out.write(chrRow, intLength);
    if (row.pPluginMicros != nullptr) {
        for (double micros : *row.pPluginMicros) {
            const int intColumn = std::snprintf(chrRow, sizeof chrRow, ",%.1f", micros);
            if (intColumn > 0) {
                out.write(chrRow, intColumn);
            }
        }
    }
    out.put('\n');
}

void SimFrameStats::Finish() {
    out.flush();
    if (!out) {
        throw std::runtime_error("writing frame statistics to " + strPath + " failed");
    }
}

long SimFrameStats::ResidentKb() {
#if defined(__linux__)
    // Second field: resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) {
        return -1;
    }
    long lngSize = 0;
    long lngResident = -1;
    int intRead = std::fscanf(file, "%ld %ld", &lngSize, &lngResident);
    std::fclose(file);
    long lngPage = sysconf(_SC_PAGESIZE);
    // A short read or an unknown page size counts as no sample, which Record writes as an empty
    // field.
    if (intRead != 2 || lngResident < 0 || lngPage <= 0) {
        return -1;
    }
    // Pages become KiB: with 4096-byte pages, 250 pages give 250 * 4 = 1000.
    return lngResident * (lngPage / 1024);
#else
    return -1;
#endif
}
