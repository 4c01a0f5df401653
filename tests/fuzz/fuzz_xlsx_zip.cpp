// Any bytes as an XLSX package through the reader: reading ends in a workbook or a spreadsheet
// error (ETarrowind and its reader errors), never another exception. A workbook that was read
// holds one worksheet per sheet of the list, every cell inside A1:XFD1048576, and every cell
// renders as text.
#include <cstdint>

#include "XlsxFuzzCheck.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, size);
  stream.SetPosition(0);
  TsWorkbook book;
  TsSpreadOOXMLReader reader(&book);
  reader.Init();
  fuzz::CheckXlsxRead(book, reader, [&] { reader.ReadFromStream(stream); });
  return 0;
}
