// Loads an .xls file through the workbook's format detection (the BIFF readers) a few times and
// prints the best time, the cell count and the peak memory; bench/biff-compare.sh runs it beside
// xlrd. Usage: bench_biff_read FILE [RUNS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "spreadsheet/tarrowind.h"

using namespace quarlen;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_biff_read FILE [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e30;
  size_t cells = 0;
  try {
    for (int i = 0; i < runs; ++i) {
      auto start = std::chrono::steady_clock::now();
      TsWorkbook wb;
      wb.ReadFromFile(argv[1]);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      best = std::min(best, seconds);
      cells = 0;
      for (int s = 0; s < wb.GetWorksheetCount(); ++s) cells += wb.GetWorksheetByIndex(s)->Cells.Count();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("quarlen: %zu cells in %.3f s (best of %d), peak %ld MiB\n", cells, best, runs, usage.ru_maxrss / 1024);
  return 0;
}
