// The per-frame statistics of a tarvelo-sim run, for load soaks:
//     frame,seconds,wall_us,plugin_us,probes,instances_created,objects_loaded,rss_kb
// one row per frame: its number (from 1), the simulated time at its end, the wall time the simulator spent
// in it (every flight loop of every plugin, microseconds), the part of it spent inside the plugin's
// callbacks (flight loops, load completions, command handlers; the commands pressed before the frame
// count in it), the terrain probes, instances created and objects loaded in it and, on the frames that end
// a resident-memory interval, the process's resident memory in KiB (empty elsewhere); with other plugins
// run beside ours, then each plugin's own time in the frame (pluginN_us, by id; 1 is ours).
#pragma once

#include <fstream>
#include <string>
#include <vector>

class SimFrameStats {
  public:
    // Opens (truncates) the file and writes the header row; throws std::runtime_error when it cannot.
    // With plugins beside ours, one more column per plugin: pluginN_us, the wall time inside plugin N.
    explicit SimFrameStats(const std::string& path, int intPlugins = 0);

    struct Row {
        long intFrame = 0;
        double dblSeconds = 0.0;
        double dblWallMicros = 0.0;
        double dblPluginMicros = 0.0;
        long intProbes = 0;
        long intInstancesCreated = 0;
        long intObjectsLoaded = 0;
        long intRssKb = -1;                                  // < 0: no memory sample in this row
        const std::vector<double>* pPluginMicros = nullptr;  // per plugin, in id order
    };
    void Record(const Row& row);
    // Throws std::runtime_error when something could not be written.
    void Finish();

    // The process's resident memory in KiB, or -1 where the system does not tell it (it is read from
    // /proc/self/statm).
    static long ResidentKb();

  private:
    std::ofstream out;
    std::string strPath;
};
