// The target file options.
#include "model/UDestFileOptions.h"

#include "app/UMemIniFile.h"
#include "text/UEncoding.h"

namespace quarlen {

void SaveTargetKeys(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& target, const std::string& encoding) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, key, target);
  ini.WriteString(section, "Encoding", encoding);
  // Nothing set above is written to the session file until UpdateFile runs.
  ini.UpdateFile();
}

void LoadTargetKeys(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& olderKey, std::string& target, std::string& encoding) {
  TMemIniFile ini(fileName);
  target = ReadTextOrOlder(ini, section, key, olderKey);
  encoding = ini.ReadString(section, "Encoding", "");
  // The fallback runs only for an empty Encoding. For example, no Encoding key and UseUnicode=-1
  // gives "Unicode", and a file with neither key reads "0", which gives "ANSI".
  if (encoding.empty())
    encoding = StrToBool(ini.ReadString(section, "UseUnicode", "0")) ? "Unicode" : "ANSI";
  // The upgrade applies to a stored name and to the fallback names alike.
  encoding = UpgradeEncodingName(encoding);
}

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // The default is written into the model itself, so after a save this model and a fresh load of
  // the file compare as the same in IsSame.
  if (Encoding.empty()) Encoding = DefaultTargetEncoding;
  SaveTargetKeys(fileName, section, "DestFile", DestFile, Encoding);
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  LoadTargetKeys(fileName, section, "DestFile", "DataFile", DestFile, Encoding);
}

bool TDestFileOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TDestFileOptions>(other);
  // Plain string comparison, so "utf-8" and "UTF-8" count as different.
  return DestFile == o.DestFile && Encoding == o.Encoding;
}

}  // namespace quarlen
