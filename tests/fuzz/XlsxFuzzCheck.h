// What both XLSX fuzz targets ask of a read: only spreadsheet errors escape, and a workbook
// that was read holds one worksheet per listed sheet, every cell inside A1:XFD1048576, and
// renders every cell as text.
#pragma once

#include <string>
#include <typeinfo>

#include "FuzzSupport.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/xlsxooxml.h"

namespace quarlen::fuzz {

template <class F>
void CheckXlsxRead(TsWorkbook& book, TsSpreadOOXMLReader& reader, F&& read) {
  try {
    read();
  } catch (const ETarrowind&) {
    return;
  } catch (const std::exception& e) {
    Fail("only spreadsheet errors may escape", std::string(typeid(e).name()) + ": " + e.what());
  }
  FUZZ_CHECK(static_cast<size_t>(book.GetWorksheetCount()) == reader.FSheetList.size(),
             "one worksheet per sheet of the list");
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (const TCell& cell : sheet->Cells.Items()) {
      FUZZ_CHECK(cell.Row < 1048576 && cell.Col < 16384, "cell outside the sheet");
      sheet->ReadAsText(&cell);
    }
  }
}

}  // namespace quarlen::fuzz
