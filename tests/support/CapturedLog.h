// Collects what the plugin logs, level by level, for tests that check messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/Logging.h"

namespace captured_log {

// Adds one sink per level to the process-wide logger (once per process) and forgets earlier messages.
void Start();
// Forgets the messages caught so far.
void Clear();
// The messages of one level, in order; with strStartingWith only those that start with it.
std::vector<std::string> Messages(LogLevel level, const std::string& strStartingWith = "");
// The messages of one level, concatenated.
std::string Text(LogLevel level);
// How many messages of any level were caught.
std::size_t Count();

}  // namespace captured_log
