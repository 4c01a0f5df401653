// JSON export options.
#include "model/UJsonExportOptions.h"

#include "app/UMemIniFile.h"
#include "writers/UJsonWriter.h"

namespace quarlen {

// Writes only these two keys; no base keys are written here.
void TJsonExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "JsonFormat", JsonFormat);
  ini.WriteString(section, "ArrayName", ArrayName);
  ini.UpdateFile();
}

void TJsonExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // A missing layout key gives "Array With Name", the field's initial value. A missing array name
  // gives "", which leaves the name to the writer.
  JsonFormat = ini.ReadString(section, "JsonFormat", "Array With Name");
  ArrayName = ini.ReadString(section, "ArrayName", "");
}

bool TJsonExportOptions::IsSame(const TDataConvertModel& other) const {
  // ArrayName is left out, so two options that differ only in array name count as the same.
  return JsonFormat == CheckedCast<TJsonExportOptions>(other).JsonFormat;
}

std::string TJsonExportOptions::GetDebugDescription() const {
  return ClassName() + " JsonFormat: " + JsonFormat + ", ArrayName: " + ArrayName;
}

// Copies both settings. The cast requires the other to be JSON export options.
void TJsonExportOptions::Assign(const TFileExportOptions& other) {
  auto& o = CheckedCast<TJsonExportOptions>(other);
  JsonFormat = o.JsonFormat;
  ArrayName = o.ArrayName;
}

void TJsonExportOptions::CreateDataWriter() { DataWriter = std::make_unique<TJsonWriter>(); }

TJsonWriter* TJsonExportOptions::JsonWriter() const { return dynamic_cast<TJsonWriter*>(DataWriter.get()); }

// Must follow CreateDataWriter, or it raises. The table structure is passed as a raw pointer that
// TableStruct still owns.
void TJsonExportOptions::ConfigDataWriter() {
  TJsonWriter* writer = JsonWriter();
  if (!writer) throw Exception("TJsonExportOptions: no JSON writer has been made.");
  writer->SetJsonFormat(JsonFormat);
  writer->SetArrayName(ArrayName);
  writer->SetTableStruct(TableStruct.get());
}

}  // namespace quarlen
