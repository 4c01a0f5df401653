// File-name test for Excel workbooks.
#include "spreadsheet/UExcelFile.h"

#include "app/URtl.h"

namespace quarlen {

bool IsExcelFile(std::string_view fileName) {
  std::string ext = ExtractFileExt(fileName);
  return ext == ".xls" || ext == ".xlsx" || ext == ".xlsb" || ext == ".xlsm";
}

}  // namespace quarlen
