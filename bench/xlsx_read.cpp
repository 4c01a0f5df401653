// Reading a 1,000,000-cell .xlsx (100,000 rows x 10: five number columns and five columns of
// distinct shared strings) into the workbook model, beside openpyxl on the same file in the
// same run: time and peak memory of ours, the model's own storage of the cells, openpyxl's
// load_workbook (peak memory) and load_workbook(read_only=True) iterating every value (time).
//   bench_xlsx_read [file] [--ours]   (the file is generated when missing; /usr/bin/python3 +
//   openpyxl; --ours skips openpyxl, for profiling)
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchMemory.h"
#include "bench/BenchPackage.h"
#include "spreadsheet/tarrowind.h"

using namespace quarlen;
using bench::HeapBytes;
using bench::PeakRssKiB;
using bench::RssKiB;

namespace {

// Writes the package with zipfile (after kPackagePython): shared strings, as Excel writes them.
const char* kGenerate = R"PY(
rows, path = 100000, sys.argv[1]
ct = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
      '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      '</Types>')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', ct)
    one_sheet_parts(z)
    with z.open('xl/sharedStrings.xml', 'w') as f:
        f.write(('<sst %s count="%d" uniqueCount="%d">' % (main, rows * 5, rows * 5)).encode())
        for r in range(rows):
            f.write(''.join('<si><t>item-%d</t></si>' % (r * 10 + c) for c in range(1, 10, 2)).encode())
        f.write(b'</sst>')
    with z.open('xl/worksheets/sheet1.xml', 'w') as f:
        f.write(('<worksheet %s><dimension ref="A1:J%d"/><sheetData>' % (main, rows)).encode())
        letters = 'ABCDEFGHIJ'
        for r in range(rows):
            cells = []
            for c in range(10):
                ref = '%s%d' % (letters[c], r + 1)
                if c % 2 == 0:
                    cells.append('<c r="%s"><v>%s</v></c>' % (ref, r * 10 + c + 0.5))
                else:
                    cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, r * 5 + c // 2))
            f.write(('<row r="%d">%s</row>' % (r + 1, ''.join(cells))).encode())
        f.write(b'</sheetData></worksheet>')
)PY";

// The read-only pass always runs. The full load_workbook runs only when a second argument is
// given, and then five fields are printed instead of two.
const char* kOpenpyxl = R"PY(
import resource, sys, time
import openpyxl
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.time()
n = 0
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
for row in wb.active.iter_rows(values_only=True):
    for v in row:
        n += v is not None
wb.close()
read_only_seconds = time.time() - start
if len(sys.argv) > 2:
    start = time.time()
    wb = openpyxl.load_workbook(sys.argv[1])
    full_seconds = time.time() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%d %.2f %.2f %d %d" % (n, read_only_seconds, full_seconds, base, peak))
else:
    print("%d %.2f" % (n, read_only_seconds))
)PY";

// RUSAGE_SELF covers all threads of the process, so helper threads count toward the read's CPU
// time.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds of user and system time plus their microseconds; for example, 1 s + 250,000 us gives
  // 1.25.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every script goes through the same temporary path.
bool RunPython(const std::string& script, const std::string& args, std::string* output) {
  return bench::RunPython(script, "/tmp/quarlen_bench_xlsx.py", args, output);
}

}  // namespace

// The same cells put into a fresh model directly, without any file: what the model itself costs.
double ModelOnlySeconds() {
  auto start = std::chrono::steady_clock::now();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Data");
  std::string text;
  for (uint32_t r = 0; r < 100000; ++r) {
    for (uint32_t c = 0; c < 10; ++c) {
      TCell* cell = sheet->AddCell(r, c);
      if (c % 2 == 0) {
        sheet->WriteNumber(cell, r * 10 + c + 0.5);
      } else {
        text = "item-" + std::to_string(r * 10 + c);
        // These are the values the generated package holds. Row 2, column 3 becomes "item-23", and
        // in the file it is shared string 2 * 5 + 3 / 2 = 11, the fourth string written for row 2.
        sheet->WriteText(cell, text);
      }
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv) {
  // This mode runs in a child process, so its allocations leave this process's heap and peak
  // figures untouched.
  if (argc > 1 && std::string(argv[1]) == "--model-only") {
    std::printf("%.3f\n", ModelOnlySeconds());
    return 0;
  }
  std::string file = argc > 1 ? argv[1] : "/tmp/quarlen_bench_1m.xlsx";
  // The file counts as present if it can be opened for reading; its content is not checked.
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
  } else {
    std::printf("generating %s\n", file.c_str());
    if (!RunPython(std::string(bench::kPackagePython) + kGenerate, file, nullptr)) return 1;
  }

  // Baselines are taken just before the read, so every figure below is the growth the read causes.
  long rssBefore = RssKiB();
  size_t heapBefore = HeapBytes();
  double cpuBefore = CpuSeconds();
  auto start = std::chrono::steady_clock::now();
  TsWorkbook book;
  book.ReadFromFile(file);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpuSeconds = CpuSeconds() - cpuBefore;
  long peakKiB = PeakRssKiB() - rssBefore;
  // The workbook is still alive here, so this is the heap the loaded model holds.
  size_t modelBytes = HeapBytes() - heapBefore;
  TsWorksheet* sheet = book.GetWorksheetByIndex(0);
  size_t cells = sheet->Cells.Count();
  std::printf("quarlen:  %zu cells in %.2f s; peak RSS growth %.1f MiB; model storage %.1f MiB (%.0f bytes per cell)\n",
              cells, seconds, peakKiB / 1024.0, modelBytes / 1048576.0, double(modelBytes) / double(cells));
  // For example, a peak growth of 200 MiB over a model of 100 MiB gives 2.00.
  std::printf("          peak / model storage = %.2f (goal <= 2)\n", peakKiB * 1024.0 / double(modelBytes));
  std::printf("          CPU time of the read %.2f s (all threads: the helpers that populate big blocks too); "
              "%.1f MiB in huge pages\n",
              cpuSeconds, bench::AnonHugeKiB() / 1024.0);
  if (FILE* p = popen((std::string("'") + argv[0] + "' --model-only").c_str(), "r")) {
    double modelSeconds = 0;
    // The line is printed only when the child's output parses as a number.
    if (std::fscanf(p, "%lf", &modelSeconds) == 1)
      std::printf("          the same cells built in a fresh model without a file: %.2f s (%.0f %% of the read)\n",
                  modelSeconds, 100 * modelSeconds / seconds);
    pclose(p);
  }

  // --ours is recognized only as the second argument, so a file must be given before it.
  if (argc > 2 && std::string(argv[2]) == "--ours") return 0;
  std::string output;
  // The extra "full" argument makes the script also run the full load and print five fields.
  if (!RunPython(kOpenpyxl, file + " full", &output)) {
    std::printf("openpyxl failed: %s\n", output.c_str());
    return 1;
  }
  long values = 0, base = 0, peak = 0;
  double readOnly = 0, full = 0;
  // Any output other than the five expected fields ends the run with status 1.
  if (std::sscanf(output.c_str(), "%ld %lf %lf %ld %ld", &values, &readOnly, &full, &base, &peak) != 5) return 1;
  std::printf("openpyxl: read_only iteration of %ld values %.2f s; load_workbook %.2f s, peak RSS growth %.1f MiB\n",
              values, readOnly, full, (peak - base) / 1024.0);
  // For example, openpyxl's read-only pass taking 20 s against a 1.5 s read here prints 13.3x.
  // Both peak figures are growth over each process's own baseline.
  std::printf("ratios:   speed vs read_only %.1fx (goal >= 10); peak memory vs load_workbook %.2f (goal < 0.5)\n",
              readOnly / seconds, double(peakKiB) / double(peak - base));
  return 0;
}
