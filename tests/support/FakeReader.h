// An in-memory reader for tests: a table of column names and rows, with a record count that
// can be made wrong or an estimate, a fake file name for the "FileName" column and values that
// raise on demand. It derives from TFileReader, so the file-reader behaviour comes along.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/UExceptions.h"
#include "engine/UFileReader.h"

namespace quarlen::test {

class TFakeReader : public TFileReader {
 public:
  using TRows = std::vector<std::vector<std::string>>;

  TFakeReader(std::vector<std::string> columns, TRows rows)
      : FColumns(std::move(columns)), FRows(std::move(rows)) {}

  // Reports this count instead of the number of rows (and, with `estimated`, as an estimate).
  void SetReportedCount(int count, bool estimated = false) {
    FReportedCount = count;
    FEstimated = estimated;
  }
  // Names the file without the existence checks of SetFileName.
  void SetFakeFileName(const std::string& name) { FFileName = name; }
  // GetValue of this 0-based row and column raises Exception("Fake read error").
  void FailValueAt(int row, int column) { FFailing.insert({row, column}); }
  // FilteredValue of this row and column raises Exception("Fake filter error") while the raw
  // GetValue still answers, as a reader does for a record it read but cannot map.
  void FailFilterAt(int row, int column) { FFailingFilter.insert({row, column}); }

  int OpenCount = 0, CloseCount = 0, GotoCount = 0;
  bool IsOpen = false;

  void Open() override {
    ++OpenCount;
    IsOpen = true;
    FColumnNames.Clear();
    for (const auto& name : FColumns) FColumnNames.Add(name);
    FRecordIndex = 0;
  }
  void Close() override {
    ++CloseCount;
    IsOpen = false;
  }
  void GotoIndex(int index) override {
    ++GotoCount;
    FRecordIndex = std::max(0, std::min(index, static_cast<int>(FRows.size())));
  }
  bool HasNext() override { return FRecordIndex < static_cast<int>(FRows.size()); }
  void Next() override {
    if (!HasNext()) throw Exception("Fake reader: no more records");
    ++FRecordIndex;
  }
  std::string_view ColumnValueNoFileName(int index) override {
    int row = FRecordIndex - 1;
    if (row < 0 || row >= static_cast<int>(FRows.size())) throw Exception("Fake reader: no current record");
    if (FFailing.count({row, index})) throw Exception("Fake read error");
    const auto& values = FRows[static_cast<size_t>(row)];
    if (index < 0 || index >= static_cast<int>(values.size())) return std::string_view();
    return values[static_cast<size_t>(index)];
  }
  std::string_view FilteredValue(int index) override {
    if (FFailingFilter.count({FRecordIndex - 1, index})) throw Exception("Fake filter error");
    return TFileReader::FilteredValue(index);
  }
  bool IsRecordCountEstimated() override { return FEstimated; }
  bool NeedLineCount() override { return false; }
  bool NeedLogFileContent() override { return false; }
  std::string GetFileEncoding() override { return "UTF-8"; }

 protected:
  int DoGetRecordCount() override {
    return FReportedCount ? *FReportedCount : static_cast<int>(FRows.size());
  }

 private:
  std::vector<std::string> FColumns;
  TRows FRows;
  std::optional<int> FReportedCount;
  bool FEstimated = false;
  std::set<std::pair<int, int>> FFailing;
  std::set<std::pair<int, int>> FFailingFilter;
};

// Reads every remaining record of a reader through FilteredValue, one vector per record.
inline std::vector<std::vector<std::string>> ReadAll(TDataReader& reader) {
  std::vector<std::vector<std::string>> rows;
  while (reader.HasNext()) {
    reader.Next();
    std::vector<std::string> row;
    for (int i = 0; i < reader.GetColumnCount(); ++i) row.emplace_back(reader.FilteredValue(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quarlen::test
