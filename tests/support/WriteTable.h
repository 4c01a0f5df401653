// Drives a file writer as the engine does (table structure, BeforeWork, per row NewRow,
// SetValue and Write, AfterWork) over a small table, and gives back the file's bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/UExceptions.h"
#include "engine/UFileWriter.h"
#include "engine/UTableStruct.h"
#include "support/TestSupport.h"

namespace quarlen::test {

struct TestTable {
  std::vector<std::string> names;
  std::map<std::string, TFieldType> types;  // columns not named here have no type entry
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> dateFormats;     // name=format
  std::string tableName;
};

// The writer is configured by the caller (file name, encoding, format options) first. With
// `failedRows`, a row whose Write raises our exception is counted instead of ending the run.
inline std::string WriteTestTable(TFileWriter& writer, const TestTable& table, int* failedRows = nullptr) {
  TTableStruct tableStruct;
  for (const auto& name : table.names) tableStruct.ColumnNames.Add(name);
  for (const auto& [name, type] : table.types) tableStruct.FieldTypes[name] = type;
  for (const auto& pair : table.dateFormats) tableStruct.DateFormats.Add(pair);
  tableStruct.Table = table.tableName;
  writer.SetTableStruct(&tableStruct);
  writer.InitBySourceTableStruct(tableStruct);
  writer.BeforeWork();
  for (const auto& row : table.rows) {
    writer.NewRow();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    try {
      writer.Write();
    } catch (const Exception&) {
      if (!failedRows) throw;
      ++*failedRows;
    }
  }
  writer.AfterWork();
  writer.SetTableStruct(nullptr);
  return ReadFile(writer.GetFullName());
}

}  // namespace quarlen::test
