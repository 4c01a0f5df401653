// The settings of a delimited-text target (TXT, CSV, TSV) and the writer they configure.
#pragma once

#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class TTxtWriter;

class TTxtExportOptions : public TFileExportOptions {
 public:
  std::string DestDelimiter;  // "TAB", "WHITESPACE" or the delimiter text itself
  std::string DestQuotedBy;   // the quote text; "None" or empty = no quoting
  bool QuotedNumber = true;
  bool Header = false;
  bool Trailing = false;
  bool ReplaceCRLF = true;
  std::string FileType;       // lower-case extension of generated targets, without dot

  // "DestDelimiter", "DestQuotedBy", "DestQuotedNumber", "DestHeader", "DestTrailing",
  // "DestReplaceCRLF".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The same keys; an older key ("Delimiter", "QuotedBy", "QuotedNumber", "Header",
  // "Trailing", "ReplaceCRLF") only where the current one is missing or empty (for the quote,
  // where empty means no quoting: only where it is missing). "FileType",
  // else "DestType" before its "Set" (default "TxtSet"), lower-cased.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void Assign(const TFileExportOptions& other) override;
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeMap; }
  std::string GetDefaultFileExt() const override { return FileType.empty() ? "txt" : FileType; }
  // The writer CreateDataWriter made (DataWriter), or null.
  TTxtWriter* TxtWriter() const;
};

}  // namespace quarlen
