// INI source options.
#include "model/UIniSourceOptions.h"

#include "app/UMemIniFile.h"
#include "readers/UIniReader.h"

namespace quarlen {

namespace {
// An empty section or "Default" stands for the whole file of an INI without sections, so it gives
// the item no name. A section such as "Users" names the item "Users".
bool NamesItem(const std::string& section) { return !section.empty() && section != "Default"; }
}  // namespace

// The base writes the file source's keys first, then "DataSection" is added to the same section.
void TIniSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DataSection", DataSection);
  ini.UpdateFile();
}

void TIniSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  // Goes through SetDataSection so that a loaded section also renames the item. A missing key
  // gives "", which reads the whole file.
  SetDataSection(ini.ReadString(section, "DataSection", ""));
}

bool TIniSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TIniSourceOptions>(other);
  // The section is compared first, then the file source's settings.
  return DataSection == o.DataSection && TFileSourceOptions::IsSame(other);
}

void TIniSourceOptions::CreateDataReader() { DataReader = std::make_unique<TIniReader>(); }

TIniReader* TIniSourceOptions::IniReader() const { return dynamic_cast<TIniReader*>(DataReader.get()); }

void TIniSourceOptions::ConfigDataReader() {
  TFileSourceOptions::ConfigDataReader();
  TIniReader* reader = IniReader();
  // ConfigDataReader must follow CreateDataReader. Without a TIniReader in DataReader it raises.
  if (!reader) throw Exception("TIniSourceOptions: no INI reader has been made.");
  reader->SetFileName(GetSourceFile());
  reader->SetSection(DataSection);
  // The section names the item here too, by the same rule as SetDataSection.
  if (NamesItem(DataSection)) ItemName = DataSection;
}

std::string TIniSourceOptions::GetSourceDesc() const {
  if (!SourceUrl.empty()) return SourceUrl;
  // Example: "a.ini" with section "Users" gives "a.ini Section: Users". An empty section gives
  // just "a.ini".
  return DataSection.empty() ? GetSourceFile() : GetSourceFile() + " Section: " + DataSection;
}

void TIniSourceOptions::SetDataSection(const std::string& value) {
  DataSection = value;
  if (NamesItem(value)) ItemName = value;
}

}  // namespace quarlen
