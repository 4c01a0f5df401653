// XML export options.
#include "model/UXmlExportOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "writers/UXmlWriter.h"

namespace quarlen {

// Writes the three names into the section, then calls UpdateFile after all of them; LoadFromFile
// reads the same keys back, and a missing key loads as "".
void TXmlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "RootName", RootName);
  ini.WriteString(section, "RecordName", RecordName);
  ini.WriteString(section, "FieldNodeType", FieldNodeType);
  ini.UpdateFile();
}

void TXmlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  RootName = ini.ReadString(section, "RootName", "");
  RecordName = ini.ReadString(section, "RecordName", "");
  FieldNodeType = ini.ReadString(section, "FieldNodeType", "");
}

// CheckedCast is given the other model. Only the three names are compared, not any state kept by
// TFileExportOptions.
bool TXmlExportOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TXmlExportOptions>(other);
  return RootName == o.RootName && RecordName == o.RecordName && FieldNodeType == o.FieldNodeType;
}

std::string TXmlExportOptions::GetDebugDescription() const {
  return ClassName() + " RootName: " + RootName + ", RecordName: " + RecordName + ", FieldNodeType: " + FieldNodeType;
}

// Copies the three names and nothing else from the other options.
void TXmlExportOptions::Assign(const TFileExportOptions& other) {
  auto& o = CheckedCast<TXmlExportOptions>(other);
  RootName = o.RootName;
  RecordName = o.RecordName;
  FieldNodeType = o.FieldNodeType;
}

void TXmlExportOptions::CreateDataWriter() { DataWriter = std::make_unique<TXmlWriter>(); }

TXmlWriter* TXmlExportOptions::XmlWriter() const { return dynamic_cast<TXmlWriter*>(DataWriter.get()); }

// CreateDataWriter must run first, or this throws. The writer gets a raw pointer to TableStruct,
// which keeps holding the structure.
void TXmlExportOptions::ConfigDataWriter() {
  TXmlWriter* writer = XmlWriter();
  if (!writer) throw Exception("TXmlExportOptions: no XML writer has been made.");
  writer->SetRootName(RootName);
  writer->SetRecordName(RecordName);
  writer->SetFieldNodeType(FieldNodeType);
  writer->SetTableStruct(TableStruct.get());
}

// Past the header's examples: "CATEGORIES" lower-cases the record part to "categor" plus "y",
// giving "category". "Company" takes the last branch: it ends in y, so RootName becomes "Compan"
// plus "ies", which is "Companies", and RecordName stays "Company".
void TXmlExportOptions::SetTableName(const std::string& name) {
  const auto endsWith = [&](const std::string& tail) {
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith("ies")) {
    RootName = name;
    RecordName = LowerCase(name.substr(0, name.size() - 3)) + "y";
  } else if (endsWith("s")) {
    RootName = name;
    RecordName = name.substr(0, name.size() - 1);
  } else {
    const std::string lower = LowerCase(name);
    RootName = !lower.empty() && lower.back() == 'y' ? name.substr(0, name.size() - 1) + "ies" : name + "s";
    // An all-capital name gets an all-capital root. For "CITY", the step above gives "CITies", and
    // this line turns it into "CITIES".
    if (name == UpperCase(name)) RootName = UpperCase(RootName);
    RecordName = name;
  }
}

}  // namespace quarlen
