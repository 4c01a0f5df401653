// Base of every reader of one source file: checks the file, can add the file's name as an
// extra last column "FileName", logs facts about the file once per run, and names the file
// that receives rejected rows.
#pragma once

#include <string>
#include <string_view>

#include "app/UStringList.h"
#include "engine/UDataReader.h"

namespace quarlen {

// The name of the file that takes the rejected rows of `fileName`: the name without its
// extension + "_bad" + ".csv" for the extensions ".txt", ".xls" and ".xlsx" (letter case
// counting), ".txt" for any other.
std::string BadFileNameOf(const std::string& fileName);

class TFileReader : public TDataReader {
 public:
  TFileReader() = default;

  // Raises "Can not find file: " + name when no such file exists, "Not a regular file: " +
  // name + " is a named pipe (FIFO)" (a folder, a device, ...) when the name is no regular
  // file, and "The file is empty: " + name when it has no bytes; otherwise stores the name
  // and, when NeedLineCount, takes the line count from the line-count cache.
  void SetFileName(const std::string& name);
  const std::string& GetFileName() const { return FFileName; }

  // When set, the reader has one more column than the file: the last one is named "FileName"
  // and holds the file's name without folder (and without extension with FileNameWithoutExt),
  // in UTF-8: bytes of the name that are no UTF-8 read as U+FFFD.
  void SetFileNameColumn(bool value) { FFileNameColumn = value; }
  bool GetFileNameColumn() const { return FFileNameColumn; }
  void SetFileNameWithoutExt(bool value) { FFileNameWithoutExt = value; }
  bool GetFileNameWithoutExt() const { return FFileNameWithoutExt; }

  int GetLineCount() const { return FLineCount; }
  bool GetIsLineCountEstimated() const { return FIsLineCountEstimated; }
  // The data columns' names, filled by the concrete reader when it opens the file.
  TStringList& GetColumnNames() { return FColumnNames; }

  // Once per file name and process, logs at debug level on "Global": the file name, its size,
  // its line count (NeedLineCount) and a preview of its text (NeedLogFileContent). Concrete
  // readers call it first thing in Open.
  void LogFileInfo();

  virtual bool NeedLogFileContent() { return true; }
  virtual bool NeedLineCount() { return true; }
  // Value of data column `index` of the current record (never the "FileName" column).
  virtual std::string_view ColumnValueNoFileName(int index) = 0;
  // Encoding detected from the file's first bytes; readers with a configured one replace it.
  virtual std::string GetFileEncoding();

  int GetColumnCount() override;
  std::string GetColumnName(int index) override;
  // Past the "FileName" column: the record's values beyond the data columns.
  std::string_view GetValue(int index) override;
  // "From File: " + FileName.
  std::string GetDescription() override;
  // BadFileNameOf(FileName).
  std::string GetBadFileName() override;

 protected:
  bool FFileNameColumn = false;
  bool FFileNameWithoutExt = false;
  bool FIsLineCountEstimated = false;
  int FLineCount = 0;
  std::string FFileName;
  TStringList FColumnNames;

 private:
  // Notes a name with a line break for the log, and warns once of one that is not UTF-8.
  void NoteOddName(const std::string& name);

  std::string FFileNameValue;  // the "FileName" column's text, for FFileNameValueOf
  std::string FFileNameValueOf;
  bool FFileNameValueWithoutExt = false;
  std::string FOddNameWarned;
};

}  // namespace quarlen
