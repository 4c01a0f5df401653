// The data file of a single delimited-text source.
#include "model/UTxtFileChoiceOptions.h"

#include "app/UMemIniFile.h"

namespace quarlen {

void TTxtFileChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // Only the current key is written; the older "DataFile" key is read on load but never written
  // here.
  ini.WriteString(section, "SourceFile", SourceFile);
  ini.UpdateFile();
}

void TTxtFileChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // Under the older-key rule, "DataFile" is consulted only when "SourceFile" is missing or empty.
  SourceFile = ReadTextOrOlder(ini, section, "SourceFile", "DataFile");
}

bool TTxtFileChoiceOptions::IsSame(const TDataConvertModel& other) const {
  // Equal exactly when the two file names match as strings.
  return SourceFile == CheckedCast<TTxtFileChoiceOptions>(other).SourceFile;
}

}  // namespace quarlen
