// tarvelo-lint as a function of its arguments and output streams, so that tests run it as the shell does.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Returns the exit status: 0 without errors, 1 with errors, 2 on a usage error.
int RunLint(const std::vector<std::string>& vctArgs, std::ostream& out, std::ostream& err);
