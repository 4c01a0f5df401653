// The TXT page's own filter of its open-file dialog before its type ("Txt", "Csv", "Tsv") is
// set; every format's own filter is in its row of model/UFormatTable.cpp. Filters are
// "Description|*.a;*.b" pairs joined by "|".
#pragma once

namespace quarlen {

extern const char* const TextFilesFilter;

}  // namespace quarlen
