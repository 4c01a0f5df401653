// Any bytes as a BIFF2 record stream into TsSpreadBIFF2Reader, and now and then as a whole file read
// through format detection (see fuzz_biff.h).
#include "fuzz_biff.h"
#include "spreadsheet/biff/xlsbiff2.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBiff(
      data, size,
      [](TsWorkbook& wb, TMemoryStream& m) {
        TsSpreadBIFF2Reader reader(&wb);
        reader.Init();
        reader.ReadFromStream(m);
      },
      "");
  return 0;
}
