// The option-model base and the session-file helpers every model shares.
#include "model/UDataConvertModel.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UDataReader.h"  // ClassNameOf

namespace quarlen {

TDataConvertModel::~TDataConvertModel() = default;

// typeid of *this gives the dynamic type, so a derived model reports its own class name, and
// GetDebugDescription below carries that name.
std::string TDataConvertModel::ClassName() const { return ClassNameOf(typeid(*this)); }

std::string TDataConvertModel::GetDebugDescription() const {
  return "DataConvertModel class " + ClassName();
}

std::string ReadTextOrOlder(const TMemIniFile& ini, std::string_view section, std::string_view key,
                            std::string_view olderKey) {
  std::string value = ini.ReadString(section, key, "");
  // Both reads default to empty text, so a file holding neither key yields an empty value.
  if (value.empty()) value = ini.ReadString(section, olderKey, "");
  return value;
}

bool StrToBool(std::string_view text) {
  std::string trimmed = Trim(text);
  double number = 0;
  bool hasDigit = trimmed.find_first_of("0123456789") != std::string::npos;  // not "nan"/"inf"
  // For example, "-1" (how ReplaceExistFile is saved) parses to -1 and gives true, and "0.0" gives
  // false.
  if (hasDigit && TryStrToFloat(trimmed, number)) return number != 0;
  if (SameText(trimmed, "true")) return true;
  if (SameText(trimmed, "false")) return false;
  // Empty or whitespace-only text also ends here, because Trim leaves nothing to match; the
  // message quotes the text untrimmed.
  throw Exception("'" + std::string(text) + "' is not a valid boolean value");
}

}  // namespace quarlen
