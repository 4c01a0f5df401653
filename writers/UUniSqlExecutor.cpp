// Script execution, the DB2 version and the read-buffer setting.
#include "writers/UUniSqlExecutor.h"

#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "writers/UDBConnection.h"
#include "writers/UDBConvertObjectFactory.h"

namespace quarlen {

// Succeeded is set to true before the script runs, so it only ends false when ExecuteScript
// throws; the DBF connection is reopened on both the failing and the succeeding path.
bool TUniSqlExecutor::Execute(std::string_view sql) {
  LogDebug("Execute SQL script" + (ScriptFileName.empty() ? std::string() : " " + ScriptFileName) + ", " +
           std::to_string(sql.size()) + " bytes");
  if (!Connection) throw Exception("TUniSqlExecutor: no connection is set.");
  Succeeded = true;
  try {
    Connection->ExecuteScript(sql);
  } catch (const std::exception& e) {
    Succeeded = false;
    // The reopen comes before the rethrow, so a failed script still leaves the connection reopened
    // for the next caller.
    TDBConvertObjectFactory::ReopenDbfConnection(*Connection);
    throw Exception(e.what());
  }
  TDBConvertObjectFactory::ReopenDbfConnection(*Connection);
  return Succeeded;
}

void TDB2RecordCounter::ReadVersion() {
  VersionNumber.clear();
  if (!Connection) throw Exception("TDB2RecordCounter: no connection is set.");
  // When the query returns no value, VersionNumber stays empty.
  auto value = Connection->QueryFirstField("select VERSIONNUMBER from sysibm.sysversions");
  if (value) VersionNumber = *value;
}

bool TDB2RecordCounter::IsVersion6() {
  // The version is read lazily; if the query found nothing, each later call queries again, because
  // VersionNumber is still empty.
  if (VersionNumber.empty()) ReadVersion();
  // Only the first character is checked: "6.1" gives true, while "07.02" and "" give false.
  return !VersionNumber.empty() && VersionNumber[0] == '6';
}

int TDBReadSettings::ReadBuffer = 50;

void TDBReadSettings::Load() {
  // The reset comes first, so a missing file leaves 50 rather than the previous value.
  ReadBuffer = 50;
  std::string fileName = GetConfigIniFileName();
  if (!FileExists(fileName)) return;
  TMemIniFile ini(fileName);
  ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", 50);
  // [Unload] is read only when [DBRead] yields 50, so an explicit 50 under [DBRead] still falls
  // back to [Unload].
  if (ReadBuffer == 50) ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", 50);
}

}  // namespace quarlen
