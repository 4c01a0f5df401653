// The settings of an SQL script target (database type, schema, table, statement mode, update
// key) and the writer they configure.
#pragma once

#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class TSqlWriter;

class TSqlExportOptions : public TFileExportOptions {
 public:
  std::string DestDBType;     // a database type name ("MySQL", "SQL Server", ...)
  std::string DestSchema;
  std::string DestTable;
  std::string DestMode;       // "insert", "update", "upsert", anything else: replace
  std::string DestUpdateKey;

  // "DestDBType", "DestSchema", "DestTable", "DestMode", "DestUpdateKey".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  // Also hands the type to the export table structure (its date-format parser).
  void SetDestDBType(const std::string& dbType);
  void Assign(const TFileExportOptions& other) override;
  void CreateDataWriter() override;
  // Refuses an empty or unknown database type, and an upsert for a database without one.
  void ConfigDataWriter() override;
  void SetTableName(const std::string& name) override { DestTable = name; }
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeMap; }
  std::string GetDefaultFileExt() const override { return "sql"; }
  TSqlWriter* SqlWriter() const;
};

}  // namespace quarlen
