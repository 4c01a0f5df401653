// Writing a workbook as .xlsx: 100,000 rows x 10 columns (five numbers and five short texts
// per row) built in the model, then written through the registry's Office Open XML writer;
// the time and how far the peak resident memory rose while writing, for one and for three
// times as many rows (the rise should not grow with the sheet). openpyxl's write_only mode
// writes the same values beside it.
//   bench_xlsx_writer [folder] [python3]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"

using namespace quarlen;

namespace {

constexpr uint32_t kCols = 10;

long RssKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

const char* kPython = R"PY(
import sys, time
from openpyxl import Workbook
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
start = time.time()
wb = Workbook(write_only=True)
ws = wb.create_sheet()
for r in range(rows):
    ws.append([r * 10 + c + 0.5 if c % 2 == 0 else "item-%d" % (r * 10 + c) for c in range(cols)])
wb.save(path)
print("%.2f" % (time.time() - start))
)PY";

void Run(uint32_t rows, const std::string& path) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Data");
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) {
      uint32_t n = r * 10 + c;
      if (c % 2 == 0) sheet->WriteNumberAt(r, c, n + 0.5);
      else sheet->WriteTextAt(r, c, "item-" + std::to_string(n));
    }
  long before = RssKiB();
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {  // resident memory every millisecond while the package is written
    while (!done) {
      long now = RssKiB();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto start = std::chrono::steady_clock::now();
  book.WriteToFile(path, fidOOXML, true);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  sampler.join();
  std::printf("quarlen  %7u rows x %u: %.2f s, peak RSS +%ld KiB while writing (%ld KiB with the model)\n", rows,
              kCols, seconds, peak - before, before);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  std::string python = argc > 2 ? argv[2] : "/usr/bin/python3";
  Run(300000, folder + "/bench_xlsx_300k.xlsx");
  Run(100000, folder + "/bench_xlsx_100k.xlsx");
  std::string script = folder + "/bench_xlsx_openpyxl.py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kPython, f);
    std::fclose(f);
  }
  std::string command = python + " " + script + " 100000 10 " + folder + "/bench_xlsx_openpyxl.xlsx";
  std::printf("openpyxl write_only 100000 rows x 10: ");
  std::fflush(stdout);
  return std::system(command.c_str()) == 0 ? 0 : 1;
}
