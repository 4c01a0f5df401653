// The settings of a delimited-text source (TXT, CSV and TSV share them) and the reader they
// configure.
#pragma once

#include <memory>
#include <string>

#include "model/UFileSourceOptions.h"
#include "model/UTxtFileChoiceOptions.h"
#include "model/UTxtParseOptions.h"

namespace quarlen {

class TTxtReader;

class TTxtSourceOptions : public TFileSourceOptions {
 public:
  TTxtSourceOptions();
  ~TTxtSourceOptions() override;

  std::unique_ptr<TTxtFileChoiceOptions> FileChoice;
  std::unique_ptr<TTxtParseOptions> ParseOptions;

  // The file source's keys; for a single source the file choice's; then the parse options'.
  // Loading ends by naming the source and the item after the data file.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void CreateDataReader() override;
  void ConfigDataReader() override;
  bool HasHeader() const override { return ParseOptions->Header; }
  std::string GetSourceDesc() const override;
  void SetSourceItem(const std::string& name) override;
  std::string GetSourceFile() const override;
  void SetSourceFile(const std::string& name) override;

  // What the pages read and set.
  std::string GetEncodingName() const { return ParseOptions->EncodingName; }
  void SetEncodingName(const std::string& value) { ParseOptions->EncodingName = value; }
  int GetStartRow() const { return ParseOptions->StartRow; }
  void SetStartRow(int value) { ParseOptions->StartRow = value; }
  std::string GetDelimiter() const { return ParseOptions->Delimiter; }
  void SetDelimiter(const std::string& value) { ParseOptions->Delimiter = value; }
  std::string GetQuotedBy() const { return ParseOptions->QuotedBy; }
  void SetQuotedBy(const std::string& value) { ParseOptions->QuotedBy = value; }
  bool GetMultiLine() const { return ParseOptions->MultiLine; }
  void SetMultiLine(bool value) { ParseOptions->MultiLine = value; }
  int GetColumnCount() const { return ParseOptions->ColumnCount; }
  void SetColumnCount(int value) { ParseOptions->ColumnCount = value; }
  void SetHeader(bool value) { ParseOptions->Header = value; }
  // The reader CreateDataReader made (DataReader), or null.
  TTxtReader* TxtReader() const;
};

}  // namespace quarlen
