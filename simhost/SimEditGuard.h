// The author's files that a run's --edit options replace, given back when the run ends: an --edit tries a
// change out, it does not make it. The files are read before the first frame and written back at the end
// (a file that did not exist is removed again), also when the run ends with an error.
#pragma once

#include <string>
#include <vector>

class SimEditGuard {
  public:
    explicit SimEditGuard(const std::vector<std::string>& vctTargets);
    ~SimEditGuard();
    SimEditGuard(const SimEditGuard&) = delete;
    SimEditGuard& operator=(const SimEditGuard&) = delete;

    // Writes every file back as it was; returns the files that could not be, with the reason, one a line.
    std::string Restore();

  private:
    struct Original {
        std::string strPath;  // UTF-8
        bool bExisted = false;
        std::string strBytes;
    };
    std::vector<Original> vctOriginals;
    bool bRestored = false;
};
