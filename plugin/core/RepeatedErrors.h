// Errors that one cause raises again and again while a package is active (every car of a highway asking
// for an object that cannot be loaded, every moving object given a value that is no number): the first of
// each is logged, the others only counted, and the count is told once when the package is left, so that a
// long flight leaves one line per fault instead of hundreds.
#pragma once

#include <string>
#include <vector>

#include "common/TextUtils.h"

class RepeatedErrors {
  public:
    // Logs the error, unless the same text was logged since the last Report: then it is only counted.
    void Error(const std::string& strMessage);
    // One warning for each error asked for more than once, with the count of the times it was not logged;
    // then every error may be logged again.
    void Report();

  private:
    std::vector<DumbPair<std::string, int>> vctSeen;  // each error logged, with the times it was asked for
};
