// Convert-type options and the detection of the session section.
#include "model/UConvertTypeOptions.h"

#include <fstream>
#include <iterator>

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

// Splits the convert type at "To": "FileToFile" gives SourceType "File" and DestType "File".
// SourceStoreType is left empty.
std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromConvertType(
    const std::string& convertType) {
  auto options = NewModel<TConvertTypeOptions>();
  options->ConvertType = convertType;
  options->SourceType = StrBefore(convertType, "To");
  options->DestType = StrAfter(convertType, "To");
  return options;
}

// Returns null rather than options with empty types. That happens when the text has no known
// section header, or when the section lacks either type. The section is found from the file's
// content alone, not from a registered setting.
std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromFile(const std::string& sessionFile) {
  auto options = NewModel<TConvertTypeOptions>();
  std::string section = DetectSessionSection(sessionFile);
  if (section.empty()) return nullptr;
  options->LoadFromFile(sessionFile, section);
  if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
  return options;
}

// Reads the older Unload section, taking DestType and falling back to FileType when DestType is
// missing or is still the "SelectFile" placeholder. "CSV" in any letter case is mapped to "Txt".
std::string TConvertTypeOptions::ReadLegacyDestType(const std::string& sessionFile) {
  TMemIniFile ini(sessionFile);
  std::string result = ini.ReadString("Unload", "DestType", "");
  if (result.empty() || result == "SelectFile") result = ini.ReadString("Unload", "FileType", "");
  if (UpperCase(result) == "CSV") result = "Txt";
  return result;
}

// Writes through an in-memory copy of the whole file, so other sections and keys survive;
// UpdateFile writes it back.
void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
  ini.UpdateFile();
}

// Missing keys read as "", which the makers above treat as naming no type.
void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TConvertTypeOptions>(other);
  return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
         SourceStoreType == o.SourceStoreType;
}

// Empty source or target types are filled in from ConvertType, so a clone of options that name
// only ConvertType still has a shape for the set makers.
std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const {
  auto copy = NewModel<TConvertTypeOptions>();
  copy->ConvertType = ConvertType;
  copy->SourceType = SourceType;
  copy->DestType = DestType;
  copy->SourceStoreType = SourceStoreType;
  if (copy->SourceType.empty()) copy->SourceType = StrBefore(ConvertType, "To");
  if (copy->DestType.empty()) copy->DestType = StrAfter(ConvertType, "To");
  return copy;
}

// A single source with a set target is none of the three shapes, and SetKind then returns "".
bool TConvertTypeOptions::Is1To1() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNTo1() const { return IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNToN() const { return IsSetType(SourceType) && IsSetType(DestType); }

std::string TConvertTypeOptions::SetKind() const {
  if (Is1To1()) return SetType1To1;
  if (IsNTo1()) return SetTypeNTo1;
  if (IsNToN()) return SetTypeNToN;
  return "";
}

std::string TConvertTypeOptions::AsText() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

// Looks for the bracketed headers anywhere in the lower-cased text of the whole file, not only at
// line starts, so letter case is ignored. The first match in table order wins: a file with both
// "[load]" and "[convert]" gives "Load". A file that cannot be opened reads as empty text and
// gives "".
std::string DetectSessionSection(const std::string& sessionFile) {
  std::ifstream in(sessionFile, std::ios::binary);
  std::string text = LowerCase(std::string(std::istreambuf_iterator<char>(in), {}));
  static const char* const kSections[][2] = {{"[load]", "Load"},
                                             {"[unload]", "Unload"},
                                             {"[import]", "Import"},
                                             {"[export]", "Export"},
                                             {"[convert]", "Convert"}};
  for (auto& entry : kSections)
    if (text.find(entry[0]) != std::string::npos) return entry[1];
  return "";
}

}  // namespace quarlen
