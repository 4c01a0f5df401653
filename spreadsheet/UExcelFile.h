// The one file-name test of the Excel code that the rest of the program needs.
#pragma once

#include <string_view>

namespace quarlen {

// True when the extension is exactly ".xls", ".xlsx", ".xlsb" or ".xlsm" (letter case counts).
// No file access.
bool IsExcelFile(std::string_view fileName);

}  // namespace quarlen
