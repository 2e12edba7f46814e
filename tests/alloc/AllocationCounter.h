// Counts calls of the global operator new in the whole test program (plugin, stand-in simulator and test
// alike), so that a test can show that a per-frame path allocates nothing. It replaces the global operator
// new and delete, so only the tests that need it link it (tests/CMakeLists.txt); main thread use only.
#pragma once

#include <cstdint>

// Heap allocations made since the program started.
std::uint64_t AllocationCount();
