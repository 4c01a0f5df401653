// Building and checking a field map.
#include "model/UFieldsMapper.h"

#include "app/URtl.h"
#include "app/UStringList.h"
#include "model/UDestOptions.h"
#include "model/UFieldsMapItemInfo.h"
#include "model/USourceOptions.h"
#include "text/UDataStructUtil.h"
#include "text/UDateFormatMatcher.h"

namespace quarlen {

void TFieldsMapper::BuildFieldsMap() {
  TStringList names = DestOptions->NewNameList();
  TStringList lowered;
  // The lowered list stays parallel to names, so an index found in it also indexes the original
  // spelling.
  LowerCaseStrings(names, lowered);
  TStringList entries;
  const TStringList& sourceNames = SourceOptions->OriginNames;
  for (int i = 0; i < sourceNames.Count(); ++i) {
    const std::string& name = sourceNames[i];
    // For example, source "ID" matches destination "id", and the entry uses the destination's
    // spelling "id".
    int found = lowered.IndexOf(LowerCase(name));
    bool selected = false;
    std::string dest, date;
    if (found >= 0) {
      dest = names[found];
      if (DestOptions->DateFormatMatcher)
        date = DestOptions->DateFormatMatcher->MatchDateFormat(dest, i, SourceOptions->SampleRows);
      selected = true;
    } else if (DestOptions->CanCreateColumns() && names.Empty()) {
      selected = true;
      dest = name;
    }
    // The numeric part is always "0". A matched column without a date format gives "-1;ID;id;;0".
    entries.Add(std::string(selected ? "-1" : "0") + ";" + name + ";" + dest + ";" + date + ";0");
  }
  FieldsMap = entries.Join("|");
}

// The checks run in order: a selected entry without a destination, then nothing selected, then
// duplicate destinations. Field numbers are 1-based.
std::string TFieldsMapper::CheckFieldsMap(const std::string& fieldsMap) const {
  TFieldsMapItemInfos infos = StrToFieldsMapItemInfos(fieldsMap);
  bool anySelected = false;
  for (size_t p = 0; p < infos.size(); ++p) {
    if (infos[p].Selected && infos[p].DestColumn.empty()) return "please config field #" + IntToStr(p + 1);
    anySelected = anySelected || infos[p].Selected;
  }
  if (!anySelected) return "please select fields";
  // Only selected entries are compared. The first pair found has p below q, so if entries 2 and 5
  // both map to "id", the message reads "Destination field #5 should not same as destination field
  // #2".
  for (size_t p = 0; p < infos.size(); ++p)
    for (size_t q = 0; q < infos.size(); ++q)
      if (q != p && infos[p].Selected && infos[q].Selected && infos[p].DestColumn == infos[q].DestColumn)
        return "Destination field #" + IntToStr(q + 1) + " should not same as destination field #" +
               IntToStr(p + 1) + " please change it";
  return "";
}

}  // namespace quarlen
