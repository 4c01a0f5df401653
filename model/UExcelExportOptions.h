// The settings of an Excel target (sheet name, sheet write mode, rows per sheet, what happens
// to an existing workbook) and the Excel writer they configure. The writer comes from the
// spreadsheet code through a maker registered at start; without one, a session with an Excel
// target still loads, saves and compares, and its conversion fails with
// "Excel files are not supported in this build.".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class TFileWriter;

// What these options need of the Excel writer beyond the file-writer contract; the
// spreadsheet code's writer implements it next to TFileWriter.
class TExcelSheetWriter {
 public:
  virtual ~TExcelSheetWriter() = default;
  virtual void SetSheetName(const std::string& name) = 0;
  virtual void SetRecordLimit(int32_t count) = 0;
  // "replace" (any letter case) replaces the sheet of an existing workbook; else appends.
  virtual void SetWriteMode(const std::string& mode) = 0;
  // What becomes of the target should it exist when the writer holds it (which may be after a
  // wait for another run): it is kept as its ".bak" when the new workbook takes its place, and
  // with replace the workbook is written anew, else the sheets are added to it.
  virtual void BackupFile(bool replace) = 0;
};

// Makes a new Excel writer: a TFileWriter that is also a TExcelSheetWriter.
using TExcelWriterMaker = std::function<std::unique_ptr<TFileWriter>()>;
// Registered by the spreadsheet code; an empty maker unregisters.
void SetExcelWriterMaker(TExcelWriterMaker maker);

class TExcelExportOptions : public TFileExportOptions {
 public:
  std::string SheetName;
  std::string SaveType;  // the sheet write mode; "Replace" for set items
  int32_t RecordLimit = 65536;
  bool ReplaceExistFile = false;

  // "SheetName", "SaveType", "RecordLimit", "ReplaceExistFile" ("-1"/"0").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Raises the boolean conversion error for a ReplaceExistFile that is no boolean text.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  void Assign(const TFileExportOptions& other) override;
  // Raises "Excel files are not supported in this build." without an Excel writer.
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeMap; }
  std::string GetExportDesc() const override { return "Sheet: " + SheetName; }

  TExcelSheetWriter& ExcelWriter() const;
};

}  // namespace quarlen
