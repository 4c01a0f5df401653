// RDF source options.
#include "model/URdfSourceOptions.h"

#include "app/UMemIniFile.h"
#include "readers/URdfReader.h"
#include "readers/URdfTerms.h"

namespace quarlen {

// The base class saves its keys first; this method then writes its two keys into the same section,
// and nothing reaches the file until UpdateFile.
void TRdfSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "RdfDataMode", RdfDataMode);
  ini.WriteString(section, "RdfClassType", RdfClassType);
  ini.UpdateFile();
}

void TRdfSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  // The mode is read before the class, because the setter renames the item only when the mode is
  // already "Relational".
  RdfDataMode = ini.ReadString(section, "RdfDataMode", "");
  SetRdfClassType(ini.ReadString(section, "RdfClassType", ""));
}

bool TRdfSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TRdfSourceOptions>(other);
  if (RdfDataMode != o.RdfDataMode) return false;
  // The class filter counts only in the relational view; the file source's own settings are
  // compared last.
  if (RdfDataMode == "Relational" && RdfClassType != o.RdfClassType) return false;
  return TFileSourceOptions::IsSame(other);
}

void TRdfSourceOptions::CreateDataReader() { DataReader = std::make_unique<TRdfReader>(); }

// Null when no reader was made or it is not an RDF reader; ConfigDataReader treats that as an
// error.
TRdfReader* TRdfSourceOptions::RdfReader() const { return dynamic_cast<TRdfReader*>(DataReader.get()); }

void TRdfSourceOptions::ConfigDataReader() {
  // The file source configures the reader first, then the RDF view and class filter are applied on
  // top.
  TFileSourceOptions::ConfigDataReader();
  TRdfReader* reader = RdfReader();
  if (!reader) throw Exception("TRdfSourceOptions: no RDF reader has been made.");
  reader->SetFileName(GetSourceFile());
  reader->DataMode = RdfDataMode;
  reader->ClassType = RdfClassType;
  // In the relational view with a class, the item takes the class's local name, as SetRdfClassType
  // does.
  if (RdfDataMode == "Relational" && !RdfClassType.empty()) ItemName = GetRdfLocalName(RdfClassType);
}

std::string TRdfSourceOptions::GetSourceDesc() const {
  // A download address, when set, replaces the whole description.
  if (!SourceUrl.empty()) return SourceUrl;
  std::string desc = GetSourceFile() + " DataMode: " + RdfDataMode;
  if (RdfDataMode == "Relational") desc += " ClassType: " + RdfClassType;
  return desc;
}

void TRdfSourceOptions::SetRdfClassType(const std::string& value) {
  RdfClassType = value;
  // An empty class, or any view other than "Relational", leaves ItemName as it was.
  if (RdfDataMode == "Relational" && !value.empty()) ItemName = GetRdfLocalName(value);
}

}  // namespace quarlen
