// Floods of rich-text shared strings: small packages whose strings carry formatting runs by
// the million. Each is read, in a process of its own, as a source reads it (texts only, in
// virtual mode) and as the whole workbook of an existing target is read (runs and fonts
// kept), and with the byte bound lowered to 256 MiB; the time, the peak memory and the outcome
// (cells read, or the refusal) are printed. A read whose peak memory passes the table's bounds
// (MaxSharedStringBytes, plus 4 bytes of offset per string up to MaxSharedStrings, plus 64 MiB
// for the program) fails the bench.
//   bench_rich_strings [folder]   (the packages are generated there with /usr/bin/python3 when
//   missing; default /tmp/quarlen_bench_rich)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchMemory.h"
#include "bench/BenchPackage.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/xlsxsharedstrings.h"

using namespace quarlen;

namespace {

// One sheet "Data" whose two cells show the first and the last shared string (after
// kPackagePython).
const char* kGenerate = R"PY(
kind, path = sys.argv[1], sys.argv[2]
if kind == 'two-runs':    # 16,000,000 strings of two runs, a bold "a" and an italic "b"
    count, item, repeat = 16000000, b'<si><r><rPr><b/></rPr><t>a</t></r><r><rPr><i/></rPr><t>b</t></r></si>', 1
else:                     # two strings of 50,000,000 empty runs each
    count, item, repeat = 2, b'<r><rPr/><t></t></r>', 50000000
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    one_sheet_parts(z)
    with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
        f.write(('<sst %s count="%d" uniqueCount="%d">' % (main, count, count)).encode())
        if repeat == 1:
            block = item * 100000
            for _ in range(count // 100000):
                f.write(block)
        else:
            block = item * 1000000
            for _ in range(count):
                f.write(b'<si>')
                for _ in range(repeat // 1000000):
                    f.write(block)
                f.write(b'</si>')
        f.write(b'</sst>')
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
               '<c r="B1" t="s"><v>%d</v></c></row></sheetData></worksheet>' % (main, count - 1))
)PY";

struct TRead {
  const char* Name;
  const char* Mode;  // "source" or "whole"
  uint64_t MaxBytes;  // 0: the default bound
};

// The child: reads the file and prints "seconds peakKiB outcome".
int ReadOne(const std::string& file, const std::string& mode, uint64_t maxBytes) {
  if (maxBytes > 0) XlsxSharedStringLimits.MaxTextBytes = maxBytes;
  const long rssBefore = bench::RssKiB();
  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  try {
    TsWorkbook book;
    if (mode == "source") {
      book.Options |= woVirtualMode | woPlainTexts;
      book.OnReadCellData = [&](TsWorksheet* sheet, uint32_t, uint32_t col, const TCell* cell) {
        outcome += (col == 0 ? "cells \"" : " \"") + sheet->ReadAsText(cell).substr(0, 20) + "\"";
      };
    }
    book.ReadFromFile(file);
    if (mode != "source") {
      const TsWorksheet* sheet = book.GetWorksheetByIndex(0);
      for (uint32_t col = 0; col < 2; ++col) {
        const TCell* cell = sheet->FindCell(0, col);
        outcome += (col == 0 ? "cells \"" : " \"") + (cell ? cell->TextValue.substr(0, 20) : "") + "\" (" +
                   std::to_string(cell ? cell->RichTextParams.size() : 0) + " runs)";
      }
    }
  } catch (const std::exception& e) {
    outcome = std::string("refused: ") + e.what();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f %ld %s\n", seconds, bench::PeakRssKiB() - rssBefore, outcome.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--read") return ReadOne(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  const std::string folder = argc > 1 ? argv[1] : "/tmp/quarlen_bench_rich";
  if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return 1;
  const TsSharedStringLimits defaults;
  const TRead reads[] = {
      {"two-runs", "source", 0},  {"two-runs", "whole", 0},  {"two-runs", "whole", uint64_t{256} << 20},
      {"empty-runs", "source", 0}, {"empty-runs", "whole", 0}, {"empty-runs", "whole", uint64_t{256} << 20},
  };
  bool met = true;
  for (const TRead& read : reads) {
    const std::string file = folder + "/" + read.Name + ".xlsx";
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      std::fclose(f);
    } else if (!bench::RunPython(std::string(bench::kPackagePython) + kGenerate, folder + "/generate.py",
                                 std::string(read.Name) + " '" + file + "'")) {
      std::printf("generating %s failed\n", file.c_str());
      return 1;
    }
    const uint64_t maxBytes = read.MaxBytes > 0 ? read.MaxBytes : defaults.MaxTextBytes;
    const long boundKiB = static_cast<long>((maxBytes + 4 * defaults.MaxCount + (uint64_t{64} << 20)) >> 10);
    std::string command = std::string("'") + argv[0] + "' --read '" + file + "' " + read.Mode + " " +
                          std::to_string(read.MaxBytes);
    FILE* p = popen(command.c_str(), "r");
    char line[4096] = "";
    if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr) {
      std::printf("%s, %s read: the child failed\n", read.Name, read.Mode);
      met = false;
    } else {
      double seconds = 0;
      long peakKiB = 0;
      int used = 0;
      std::sscanf(line, "%lf %ld %n", &seconds, &peakKiB, &used);
      const bool within = peakKiB <= boundKiB;
      met = met && within;
      std::printf("%-10s %-6s bytes bound %5llu MiB: %7.2f s, peak RSS growth %7.1f MiB (bound %.0f MiB: %s); %s",
                  read.Name, read.Mode, static_cast<unsigned long long>(maxBytes >> 20), seconds, peakKiB / 1024.0,
                  boundKiB / 1024.0, within ? "met" : "NOT MET", line + used);
    }
    if (p != nullptr) pclose(p);
  }
  return met ? 0 : 1;
}
