// The rows-select options.
#include "model/UConvertRowsSelectOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

// Case-insensitive: "Part" and "PART" both count; any other text, including empty, means not part.
bool TConvertRowsSelectOptions::IsPartRows() const { return LowerCase(LoadRowsType) == "part"; }

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // The type is saved as typed, without lowering its case.
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
  ini.UpdateFile();
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // A missing type reads empty, which IsPartRows takes as not part; a missing count reads 0.
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  LoadRows = ini.ReadInteger(section, "LoadRows", 0);
  SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TConvertRowsSelectOptions>(other);
  // The type is compared exactly here, so "Part" and "part" differ for IsSame though both select
  // part rows.
  return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}

}  // namespace quarlen
