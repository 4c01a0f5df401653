/*
 * Defines the TXT page's filter: all three text extensions together, then each alone, then all
 * files.
 */
#include "USourceFileFilters.h"

namespace quarlen {

const char* const TextFilesFilter =
    "Text files (*.txt;*.csv;*.tsv)|*.txt;*.csv;*.tsv|Txt files (*.txt)|*.txt|Csv files (*.csv)|*.csv|"
    "Tsv files (*.tsv)|*.tsv|All files (*.*)|*.*";

}  // namespace quarlen
