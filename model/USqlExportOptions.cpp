// SQL export options.
#include "model/USqlExportOptions.h"

#include "app/UExceptions.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "writers/UDBObjectFactory.h"
#include "writers/USqlWriter.h"

namespace quarlen {

// Writes the five settings under their own key names; nothing reaches the disk until UpdateFile
// runs at the end.
void TSqlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DestDBType", DestDBType);
  ini.WriteString(section, "DestSchema", DestSchema);
  ini.WriteString(section, "DestTable", DestTable);
  ini.WriteString(section, "DestMode", DestMode);
  ini.WriteString(section, "DestUpdateKey", DestUpdateKey);
  ini.UpdateFile();
}

// A missing key reads as an empty string. So an older session without DestMode loads with an empty
// mode, which ConfigDataWriter turns into Replace.
void TSqlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  DestDBType = ini.ReadString(section, "DestDBType", "");
  DestSchema = ini.ReadString(section, "DestSchema", "");
  DestTable = ini.ReadString(section, "DestTable", "");
  DestMode = ini.ReadString(section, "DestMode", "");
  DestUpdateKey = ini.ReadString(section, "DestUpdateKey", "");
}

// CheckedCast limits the comparison to two SQL export option objects. All five strings must match
// exactly, so "insert" and "Insert" in DestMode count as different here, even though
// ConfigDataWriter treats them alike.
bool TSqlExportOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TSqlExportOptions>(other);
  return DestDBType == o.DestDBType && DestSchema == o.DestSchema && DestTable == o.DestTable &&
         DestMode == o.DestMode && DestUpdateKey == o.DestUpdateKey;
}

std::string TSqlExportOptions::GetDebugDescription() const {
  return ClassName() + " DBType: " + DestDBType + ", Schema: " + DestSchema + ", Table: " + DestTable +
         ", Mode: " + DestMode + ", UpdateKey: " + DestUpdateKey;
}

void TSqlExportOptions::SetDestDBType(const std::string& dbType) {
  DestDBType = dbType;
  // When no table structure exists yet, only the field changes; ConfigDataWriter sets the type on
  // the structure again later.
  if (TableStruct) TableStruct->SetDBType(dbType);
}

void TSqlExportOptions::Assign(const TFileExportOptions& other) {
  auto& o = CheckedCast<TSqlExportOptions>(other);
  // Goes through SetDestDBType rather than plain assignment, so that an existing table structure
  // follows the copied type.
  SetDestDBType(o.DestDBType);
  DestSchema = o.DestSchema;
  DestTable = o.DestTable;
  DestMode = o.DestMode;
  DestUpdateKey = o.DestUpdateKey;
}

void TSqlExportOptions::CreateDataWriter() { DataWriter = std::make_unique<TSqlWriter>(); }

// Null when no writer has been made, or when DataWriter holds a writer of another class.
TSqlWriter* TSqlExportOptions::SqlWriter() const { return dynamic_cast<TSqlWriter*>(DataWriter.get()); }

void TSqlExportOptions::ConfigDataWriter() {
  TSqlWriter* writer = SqlWriter();
  if (!writer) throw Exception("TSqlExportOptions: no SQL writer has been made.");
  if (DestDBType.empty()) throw Exception("No database type is set for the SQL script.");
  // The helper is used here only to prove that the type is known and to ask whether it has an
  // upsert statement.
  auto dialect = TDBObjectFactory::CreateDBHelper(DestDBType);
  if (!dialect) throw Exception("Unknown database type \"" + DestDBType + "\" for the SQL script.");
  TTableStruct& s = *TableStruct;
  s.SetDBType(DestDBType);
  s.Schema = DestSchema;
  s.Table = DestTable;
  // The mode is matched without regard to letter case and stored in its capitalized form. For
  // example, "UPSERT" becomes "Upsert", while an empty mode or "merge" falls through to "Replace".
  std::string mode = LowerCase(DestMode);
  s.Mode = mode == "update" ? "Update" : mode == "insert" ? "Insert" : mode == "upsert" ? "Upsert" : "Replace";
  // Checked after the mode has been normalized, so "upsert" in any letter case is refused for a
  // database without an upsert statement.
  if (s.Mode == "Upsert" && !dialect->HasUpsert())
    throw Exception("The database type \"" + DestDBType + "\" has no upsert statement: choose Insert, Update or Replace.");
  s.UpdateKey = DestUpdateKey;
  // Handed over last, once every field of the structure has been set.
  writer->SetExportOptions(&s);
}

}  // namespace quarlen
