// Applying a field map.
#include "model/UFieldsMapStringTranslator.h"

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"
#include "model/UDestOptions.h"
#include "model/USourceOptions.h"
#include "text/UDateFormatMatcher.h"
#include "text/UStrUtils.h"

namespace quarlen {

// Both selections are cleared before the empty-text check, so an empty field map leaves nothing
// selected.
void TFieldsMapStringTranslator::Translate(const std::string& fieldsMap) {
  SourceOptions->ClearSelectedColumns();
  DestOptions->ClearDestItems();
  if (fieldsMap.empty()) return;
  TStringList entries, parts;
  SplitString(fieldsMap, "|", entries);
  // The entry position i is the source column index, so unselected entries still count. In
  // "0;A;|-1;B;b", B is selected at index 1.
  for (int i = 0; i < entries.Count(); ++i) {
    SplitString(entries[i], ";", parts);
    // An unselected entry adds no destination item, so the destination items list only the
    // selected columns, in entry order.
    if (!StrToBool(parts[0])) continue;
    SourceOptions->AddSelectedColumn(i, parts[1]);
    TDestItemInfo item;
    item.Name = parts[2];
    if (parts.Count() >= 4) item.DateFormat = parts[3];
    if (parts.Count() >= 5) item.IsNumeric = StrToBool(parts[4]);
    DestOptions->AddDestItem(item);
  }
}

}  // namespace quarlen
