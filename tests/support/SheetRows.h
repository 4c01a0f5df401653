// A worksheet's rows as text, for comparing the rows two reads of one file give.
#pragma once

#include <string>

#include "spreadsheet/tarrowind.h"

namespace quarlen::test {

// The default row height and each row record in points, 1-based rows:
// "default 15.00; 3 20.00 custom hidden; 7 12.80 auto format 2 break".
std::string RowsText(const TsWorksheet& sheet);

}  // namespace quarlen::test
