// Memory of the workbook model: 1,000,000 cells (100,000 rows x 10 columns; five number cells
// and five short texts of 11 to 12 bytes per row) built in row-major order, measured as heap
// bytes per cell, beside openpyxl holding the same cells in the same run.
//   bench_sheet_memory [python3]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchMemory.h"
#include "spreadsheet/tarrowind.h"

using namespace quarlen;
using bench::HeapBytes;
using bench::RssKiB;

namespace {

constexpr uint32_t kRows = 100000, kCols = 10;

const char* kPython = R"PY(
import resource, sys, time, tracemalloc
from openpyxl import Workbook
rows, cols = int(sys.argv[1]), int(sys.argv[2])
tracemalloc.start()
start = time.time()
wb = Workbook()
ws = wb.active
for r in range(rows):
    ws.append([r * 10 + c + 0.5 if c % 2 == 0 else "item-%d" % (r * 10 + c) for c in range(cols)])
seconds = time.time() - start
current, peak = tracemalloc.get_traced_memory()
print("%d %.2f" % (current, seconds))
)PY";

}  // namespace

int main(int argc, char** argv) {
  std::string python = argc > 1 ? argv[1] : "/usr/bin/python3";
  size_t heapBefore = HeapBytes();
  long rssBefore = RssKiB();
  auto start = std::chrono::steady_clock::now();
  {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("Data");
    char text[32];
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c) {
        if (c % 2 == 0) {
          sheet->WriteNumberAt(r, c, r * 10.0 + c + 0.5);
        } else {
          std::snprintf(text, sizeof text, "item-%u", r * 10 + c);
          sheet->WriteTextAt(r, c, text);
        }
      }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t heap = HeapBytes() - heapBefore;
    long rss = RssKiB() - rssBefore;
    double cells = static_cast<double>(sheet->Cells.Count());
    std::printf("quarlen model: %.0f cells, heap %.1f MiB = %.1f bytes/cell, RSS +%.1f MiB = %.1f bytes/cell, "
                "built in %.2f s\n",
                cells, heap / 1048576.0, heap / cells, rss / 1024.0, rss * 1024.0 / cells, seconds);
    std::printf("sizeof(TCell) = %zu\n", sizeof(TCell));
    // A reader gives back the block its sheet's pool keeps ready for more cells once it is
    // done; the sheet built here through the API still holds it.
    sheet->Cells.ReleaseSpare();
    heap = HeapBytes() - heapBefore;
    std::printf("  without the block kept ready for more cells: heap %.1f MiB = %.1f bytes/cell\n", heap / 1048576.0,
                heap / cells);
  }
  std::string command = python + " -c '" + kPython + "' " + std::to_string(kRows) + " " + std::to_string(kCols);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 1;
  double bytes = 0, seconds = 0;
  int n = std::fscanf(pipe, "%lf %lf", &bytes, &seconds);
  int status = pclose(pipe);
  if (n != 2 || status != 0) {
    std::printf("openpyxl: could not run %s with openpyxl\n", python.c_str());
    return 1;
  }
  double cells = static_cast<double>(kRows) * kCols;
  std::printf("openpyxl:      %.0f cells, traced %.1f MiB = %.1f bytes/cell, built in %.2f s\n", cells,
              bytes / 1048576.0, bytes / cells, seconds);
  return 0;
}
