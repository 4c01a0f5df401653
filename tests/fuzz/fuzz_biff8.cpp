// Any bytes as a BIFF8 record stream into TsSpreadBIFF8Reader, and now and then as a whole file read
// through format detection (see fuzz_biff.h).
#include "fuzz_biff.h"
#include "spreadsheet/biff/xlsbiff8.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBiff(
      data, size,
      [](TsWorkbook& wb, TMemoryStream& m) {
        TsSpreadBIFF8Reader reader(&wb);
        reader.Init();
        reader.ReadFromWorkbookStream(m);
      },
      "Workbook");
  return 0;
}
