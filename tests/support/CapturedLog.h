// Collects what the plugin logs, level by level, for tests that check messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace captured_log {

// Level bits as the logger uses them.
constexpr std::uint8_t kVerbose = 1;
constexpr std::uint8_t kInfo = 2;
constexpr std::uint8_t kWarning = 4;
constexpr std::uint8_t kError = 8;

// Adds one sink per level to the process-wide logger (once per process) and forgets earlier messages.
void Start();
// The messages of one level, in order.
std::vector<std::string> Messages(std::uint8_t level);
// The messages of one level, concatenated.
std::string Text(std::uint8_t level);

}  // namespace captured_log
