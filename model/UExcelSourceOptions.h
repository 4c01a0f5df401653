// The settings of an Excel source (which sheet, whether the first row names the columns) and
// the Excel reader they configure. The reader comes from the spreadsheet code through a maker
// registered at start; without one, a session with an Excel source still loads, saves and
// compares, and its conversion fails with "Excel files are not supported in this build.".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/UFileSourceOptions.h"

namespace quarlen {

inline constexpr const char* ExcelNotSupported = "Excel files are not supported in this build.";

// What these options need of the Excel reader beyond the file-reader contract; the
// spreadsheet code's reader implements it next to TFileReader.
class TExcelSheetReader {
 public:
  virtual ~TExcelSheetReader() = default;
  // "ALL" reads every sheet in turn, the empty text the first sheet; looked up on opening.
  virtual void SetSheetName(const std::string& name) = 0;
  virtual std::string GetSheetName() const = 0;
  // Loads the workbook of the reader's file; letter case ignored.
  virtual bool SheetExists(const std::string& name) = 0;
  // Loads the workbook and stores the name of its first sheet.
  virtual void UseFirstSheet() = 0;
};

// Makes a new Excel reader: a TFileReader that is also a TExcelSheetReader.
using TExcelReaderMaker = std::function<std::unique_ptr<TFileReader>()>;
// Registered by the spreadsheet code; an empty maker unregisters.
void SetExcelReaderMaker(TExcelReaderMaker maker);
bool HasExcelReaderMaker();

class TExcelSourceOptions : public TFileSourceOptions {
 public:
  std::string Sheet;  // a sheet name, "ALL" (any letter case) for every sheet, empty for the first
  bool Header = false;

  // The file source's keys, then "Sheet" and "Header".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  // Without an Excel reader in this build there is nothing to read: no columns, no sample.
  void Refresh() override;
  // Refuses the conversion when this build has no Excel reader.
  void BeforePrepareConvert() override;

  void CreateDataReader() override;
  void ConfigDataReader() override;
  bool HasHeader() const override { return Header; }
  std::string GetSourceDesc() const override;

  // The sheet, and unless it is "ALL" the item name: the sheet name without any "$".
  void SetSheet(const std::string& name);
  TExcelSheetReader& ExcelReader() const;
};

// The session-file form of a sheet name and back: a name that starts and ends with a single
// quote is written quoted (inner quotes doubled), so that reading gives the name back.
std::string EncodeSheetKey(const std::string& sheet);
std::string DecodeSheetKey(const std::string& value);

}  // namespace quarlen
