// Any bytes as an XLSX package through the reader: reading ends in a workbook or a spreadsheet
// error (ETarrowind and its reader errors), never another exception. A workbook that was read
// holds one worksheet per sheet of the list, every cell inside A1:XFD1048576, and every cell
// renders as text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/xlsxooxml.h"

using namespace quarlen;

namespace {

void CheckWorkbook(TsWorkbook& book, size_t sheets) {
  FUZZ_CHECK(static_cast<size_t>(book.GetWorksheetCount()) == sheets, "one worksheet per sheet of the list");
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (const TCell& cell : sheet->Cells.Items()) {
      FUZZ_CHECK(cell.Row < 1048576 && cell.Col < 16384, "cell outside the sheet");
      sheet->ReadAsText(&cell);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, size);
  stream.SetPosition(0);
  TsWorkbook book;
  TsSpreadOOXMLReader reader(&book);
  reader.Init();
  try {
    reader.ReadFromStream(stream);
  } catch (const ETarrowind&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::Fail("only spreadsheet errors may escape", std::string(typeid(e).name()) + ": " + e.what());
  }
  CheckWorkbook(book, reader.FSheetList.size());
  return 0;
}
