// The field map of one item as text, and its parsed form. Entries are joined by "|", the parts
// of an entry by ";": selected ("-1"/"0"), source column, destination column (empty: not
// mapped), date format (may be missing), numeric flag (may be missing). Nothing escapes "|"
// or ";" inside a column name.
#pragma once

#include <string>
#include <vector>

namespace quarlen {

struct TFieldsMapItemInfo {
  bool Selected = false;
  std::string SourceColumn;
  std::string DestColumn;
  std::string DateFormat;
  std::string Reserved;  // not carried by the text form
  bool IsNumeric = false;
};

using TFieldsMapItemInfos = std::vector<TFieldsMapItemInfo>;

// An empty text gives no entries. An entry of fewer than 3 parts raises the list-index error;
// a selected or numeric part that is no boolean text the boolean conversion error.
TFieldsMapItemInfos StrToFieldsMapItemInfos(const std::string& text);

}  // namespace quarlen
