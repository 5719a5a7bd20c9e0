#pragma once
// Counts of the heap blocks the whole process allocates, C and C++ alike
// (libpng's and zlib's included), for the benchmarks' allocation counters.
// Available where the C library can be wrapped (glibc) and no sanitizer
// brings an allocator of its own; elsewhere counting() is false.
#include <cstddef>

namespace mv::bench {

struct Allocations {
  unsigned long blocks = 0;
  unsigned long bytes = 0;
};

bool counting();
// Blocks allocated since the process started (a realloc counts as one).
Allocations allocationsSoFar();

}  // namespace mv::bench
