// The author's files that a run's --edit options replace, given back when the run ends: an --edit tries a
// change out, it does not make it. Each file is copied beside itself (NAME.tarvelo-sim-original) before the
// first frame and moved back at the end, also when the run ends with an error or is stopped by a signal; a
// file that did not exist is removed again. The copy lies on disk, not in memory, so that a run killed
// outright still leaves the author's file where they can find it.
#pragma once

#include <string>
#include <vector>

class SimEditGuard {
  public:
    // Why a target cannot be edited (a folder, or the copy of an earlier run that was never given back);
    // empty when it can. Nothing is touched.
    static std::string CheckTarget(const std::string& strTarget);
    // Where the original of a target is kept while the run lasts.
    static std::string OriginalPath(const std::string& strTarget);

    // Copies every existing target beside itself; throws std::runtime_error naming the file when a copy
    // cannot be made (the copies already made are removed again).
    explicit SimEditGuard(const std::vector<std::string>& vctTargets);
    ~SimEditGuard();
    SimEditGuard(const SimEditGuard&) = delete;
    SimEditGuard& operator=(const SimEditGuard&) = delete;

    // Moves every file back as it was; returns the files that could not be, with the reason and where the
    // original is, one a line.
    std::string Restore();

  private:
    struct Original {
        std::string strPath;  // UTF-8
        bool bExisted = false;
    };
    std::vector<Original> vctOriginals;
    bool bRestored = false;
};
