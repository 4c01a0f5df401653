// Any bytes as a BIFF5 record stream into TsSpreadBIFF5Reader, and now and then as a whole file read
// through format detection (see fuzz_biff.h).
#include "fuzz_biff.h"
#include "spreadsheet/biff/xlsbiff5.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBiff(
      data, size,
      [](TsWorkbook& wb, TMemoryStream& m) {
        TsSpreadBIFF5Reader reader(&wb);
        reader.Init();
        reader.ReadFromWorkbookStream(m);
      },
      "Book");
  return 0;
}
