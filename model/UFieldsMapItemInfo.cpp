// Parsing of the field-map text.
#include "model/UFieldsMapItemInfo.h"

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"
#include "text/UStrUtils.h"

namespace quarlen {

// The first three parts are indexed without a count check. For example, "-1;Name;name" gives
// Selected true, an empty DateFormat and IsNumeric false.
TFieldsMapItemInfos StrToFieldsMapItemInfos(const std::string& text) {
  TFieldsMapItemInfos infos;
  if (text.empty()) return infos;
  TStringList entries, parts;
  SplitString(text, "|", entries);
  for (const std::string& entry : entries) {
    SplitString(entry, ";", parts);
    TFieldsMapItemInfo info;
    info.Selected = StrToBool(parts[0]);
    info.SourceColumn = parts[1];
    info.DestColumn = parts[2];
    // A fourth or fifth part that is absent leaves the struct's default, an empty format or false.
    if (parts.Count() >= 4) info.DateFormat = parts[3];
    if (parts.Count() >= 5) info.IsNumeric = StrToBool(parts[4]);
    infos.push_back(std::move(info));
  }
  return infos;
}

}  // namespace quarlen
