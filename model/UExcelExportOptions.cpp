// Excel export options.
#include "model/UExcelExportOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UFileWriter.h"
#include "model/UExcelSourceOptions.h"

namespace quarlen {

namespace {
TExcelWriterMaker& WriterMaker() {
  // A function-local static, so the maker exists on first use, whether that use is a registration
  // or a writer creation.
  static TExcelWriterMaker maker;
  return maker;
}
}  // namespace

// This replaces any earlier maker; an empty one makes CreateDataWriter raise the not-supported
// error.
void SetExcelWriterMaker(TExcelWriterMaker maker) { WriterMaker() = std::move(maker); }

void TExcelExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "SheetName", SheetName);
  ini.WriteString(section, "SaveType", SaveType);
  ini.WriteInteger(section, "RecordLimit", RecordLimit);
  // LoadFromFile reads this back through StrToBool, where "-1" is non-zero and so true.
  ini.WriteString(section, "ReplaceExistFile", ReplaceExistFile ? "-1" : "0");
  ini.UpdateFile();
}

void TExcelExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  SheetName = ini.ReadString(section, "SheetName", "");
  SaveType = ini.ReadString(section, "SaveType", "");
  RecordLimit = ini.ReadInteger(section, "RecordLimit", 65536);
  // A missing key reads as "0", giving false.
  ReplaceExistFile = StrToBool(ini.ReadString(section, "ReplaceExistFile", "0"));
}

bool TExcelExportOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TExcelExportOptions>(other);
  return SheetName == o.SheetName && SaveType == o.SaveType && RecordLimit == o.RecordLimit &&
         ReplaceExistFile == o.ReplaceExistFile;
}

void TExcelExportOptions::Assign(const TFileExportOptions& other) {
  auto& o = CheckedCast<TExcelExportOptions>(other);
  SheetName = o.SheetName;
  SaveType = o.SaveType;
  RecordLimit = o.RecordLimit;
  ReplaceExistFile = o.ReplaceExistFile;
}

void TExcelExportOptions::CreateDataWriter() {
  std::unique_ptr<TFileWriter> writer;
  // An empty maker is never called, and a maker that returns null gets the same not-supported
  // error.
  if (WriterMaker()) writer = WriterMaker()();
  if (!writer) throw Exception(ExcelNotSupported);
  // Both checks come before the assignment, so on failure any earlier DataWriter stays in place
  // and the rejected writer is freed here.
  if (!dynamic_cast<TExcelSheetWriter*>(writer.get()))
    throw Exception("TExcelExportOptions: the Excel writer cannot choose sheets.");
  DataWriter = std::move(writer);
}

TExcelSheetWriter& TExcelExportOptions::ExcelWriter() const {
  // This needs CreateDataWriter to have run first; otherwise ConfigDataWriter raises here before
  // it configures anything.
  auto* writer = dynamic_cast<TExcelSheetWriter*>(DataWriter.get());
  if (!writer) throw Exception("TExcelExportOptions: no Excel writer has been made.");
  return *writer;
}

void TExcelExportOptions::ConfigDataWriter() {
  TExcelSheetWriter& writer = ExcelWriter();
  writer.SetSheetName(SheetName);
  writer.SetRecordLimit(RecordLimit);
  writer.SetWriteMode(SaveType);
  // Whether the target exists is the writer's to find out once it holds the target: another run
  // may make or change it while this one waits for it.
  writer.BackupFile(ReplaceExistFile);
  // Only the raw pointer is passed, so TableStruct keeps ownership and must outlive the writer's
  // use of it.
  FileWriter().SetTableStruct(TableStruct.get());
}

}  // namespace quarlen
