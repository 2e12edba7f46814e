// Counts calls of the global operator new in the whole program (plugin, stand-in simulator and test or
// benchmark alike), so that a test can show that a per-frame path allocates nothing and a benchmark can
// report how many allocations a frame makes. It replaces the global operator new and delete, so only the
// programs that need it link it (tests/CMakeLists.txt, bench/CMakeLists.txt); main thread use only.
#pragma once

#include <cstdint>

// Heap allocations made since the program started.
std::uint64_t AllocationCount();
