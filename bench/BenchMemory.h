// Memory figures of the benchmark processes: heap bytes in use and resident set size.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>

#include "spreadsheet/vqmNodePool.h"

namespace quarlen::bench {

// Bytes in use: malloc's blocks and the big blocks the worksheet pools take from the system
// themselves (whole blocks, used or not).
inline size_t HeapBytes() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + BigBlockBytes();
}

inline long RssKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

// The resident memory in transparent huge pages.
inline long AnonHugeKiB() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  long kib = 0;
  char line[256];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "AnonHugePages: %ld", &kib) == 1) break;
  if (f != nullptr) std::fclose(f);
  return kib;
}

inline long PeakRssKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace quarlen::bench
