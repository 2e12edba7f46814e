// Counts calls of the global operator new in the whole program (plugin, stand-in simulator and benchmark
// alike), so that a benchmark can report how many heap allocations one frame or one call makes.
// Linking this file replaces the global operator new and delete; main thread use only.
#pragma once

#include <cstdint>

// Heap allocations made since the program started.
std::uint64_t AllocationCount();
