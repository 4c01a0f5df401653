// The target file options.
#include "model/UDestFileOptions.h"

#include "app/UMemIniFile.h"
#include "text/UEncoding.h"

namespace quarlen {

std::string ReadDestEncoding(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  std::string encoding = ini.ReadString(section, "Encoding", "");
  if (encoding.empty())
    encoding = StrToBool(ini.ReadString(section, "UseUnicode", "0")) ? "Unicode" : "ANSI";
  return UpgradeEncodingName(encoding);
}

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DestFile", DestFile);
  ini.WriteString(section, "Encoding", Encoding);
  ini.UpdateFile();
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  {
    TMemIniFile ini(fileName);
    DestFile = ReadTextOrOlder(ini, section, "DestFile", "DataFile");
  }
  Encoding = ReadDestEncoding(fileName, section);
}

bool TDestFileOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TDestFileOptions>(other);
  return DestFile == o.DestFile && Encoding == o.Encoding;
}

}  // namespace quarlen
