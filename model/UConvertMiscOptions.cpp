// The misc options.
#include "model/UConvertMiscOptions.h"

#include "app/UMemIniFile.h"

namespace quarlen {

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
  // Nothing written above reaches the file until UpdateFile.
  ini.UpdateFile();
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // Example: a section holding only LogFile loads ErrorsToAllow as 50.
  ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", 50);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TConvertMiscOptions>(other);
  // Compares just the two values the file keeps, so models equal here save the same keys.
  return LogFile == o.LogFile && ErrorsToAllow == o.ErrorsToAllow;
}

}  // namespace quarlen
