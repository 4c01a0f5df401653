// Log-on settings, stored passwords and the log-on itself.
#include "writers/UDBLogon.h"

#include <sys/stat.h>

#include <cstdlib>

#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

// The environment variable wins when it is set and non-empty. If the file is missing, the result
// is empty text rather than an error. If the key is missing, the result is empty too.
std::string ReadStoredPassword(const std::string& section, const std::string& key, const char* environmentName) {
  if (const char* value = std::getenv(environmentName); value && *value) return value;
  std::string file = GetAppDataFolder("Quarlen") + "credentials.ini";
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return "";
  // Any group or other permission bit counts: mode 0640 has group read and raises, while 0600
  // passes.
  if (info.st_mode & (S_IRWXG | S_IRWXO))
    throw Exception("The credentials file " + file + " must be readable by its owner only (chmod 600).");
  TMemIniFile ini(file);
  return ini.ReadString(section, key, "");
}

void TDBLogonOptions::ReadFromIni(TMemIniFile& ini, const std::string& section) {
  Server = ini.ReadString(section, "Server", "");
  Port = ini.ReadInteger(section, "Port", 0);
  Database = ini.ReadString(section, "Database", "");
  UserName = ini.ReadString(section, "UserName", "");
  Password = ini.ReadString(section, "Password", "");
  // A password written in the section is used first; the stored one is read only when that key is
  // empty.
  if (Password.empty()) Password = ReadStoredPassword(section, "Password", "QUARLEN_DB_PASSWORD");
  UseSSH = ini.ReadBool(section, "UseSSH", false);
  SSHHost = ini.ReadString(section, "SSHHost", "");
  SSHPort = ini.ReadInteger(section, "SSHPort", 22);
  SSHUserName = ini.ReadString(section, "SSHUserName", "");
  SSHAuthKind = ini.ReadString(section, "SSHAuthKind", "Password");
  SSHPassword = ini.ReadString(section, "SSHPassword", "");
  // The SSH password is sought only when the tunnel is in use, so a section without SSH never
  // reads the credentials file for it.
  if (UseSSH && SSHPassword.empty()) SSHPassword = ReadStoredPassword(section, "SSHPassword", "QUARLEN_SSH_PASSWORD");
  SSHKeyName = ini.ReadString(section, "SSHKeyName", "");
}

// Every value is trimmed. A port that is missing or not a number becomes 0, and ssh_port falls
// back to 22. UseSSH follows from ssh_host being given, and key authentication from ssh_key. Any
// password among the params is ignored.
void TDBLogonOptions::ReadFromParams(const TStringList& params, const std::string& section) {
  auto value = [&](const char* name) { return Trim(params.Values(name)); };
  Server = value("server");
  Port = StrToIntDef(value("port"), 0);
  Database = value("database");
  UserName = value("user");
  Password = ReadStoredPassword(section, "Password", "QUARLEN_DB_PASSWORD");
  SSHHost = value("ssh_host");
  UseSSH = !SSHHost.empty();
  SSHPort = StrToIntDef(value("ssh_port"), 22);
  SSHUserName = value("ssh_user");
  SSHKeyName = value("ssh_key");
  SSHAuthKind = SSHKeyName.empty() ? "Password" : "Key";
  if (UseSSH) SSHPassword = ReadStoredPassword(section, "SSHPassword", "QUARLEN_SSH_PASSWORD");
}

void TDBLogonOptions::WriteToIni(TMemIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "Server", Server);
  ini.WriteInteger(section, "Port", Port);
  ini.WriteString(section, "Database", Database);
  ini.WriteString(section, "UserName", UserName);
  // UseSSH is written as the text "1" or "0".
  ini.WriteString(section, "UseSSH", UseSSH ? "1" : "0");
  ini.WriteString(section, "SSHHost", SSHHost);
  ini.WriteInteger(section, "SSHPort", SSHPort);
  ini.WriteString(section, "SSHUserName", SSHUserName);
  ini.WriteString(section, "SSHAuthKind", SSHAuthKind);
  ini.WriteString(section, "SSHKeyName", SSHKeyName);
}

void TDBLogonOptions::ApplyTo(TDBConnection& connection, TSSHConnection& tunnel) const {
  connection.Server = Server;
  connection.Port = Port;
  connection.Database = Database;
  connection.UserName = UserName;
  connection.Password = Password;
  tunnel.HostName = SSHHost;
  tunnel.Port = SSHPort;
  tunnel.UserName = SSHUserName;
  tunnel.AuthenticationKind = SSHAuthKind;
  tunnel.Password = SSHPassword;
  tunnel.KeyName = SSHKeyName;
}

// Copies back what the connection holds after Connect; the password is not taken back.
void TDBLogonOptions::TakeBack(const TDBConnection& connection) {
  Server = connection.Server;
  Port = connection.Port;
  Database = connection.Database;
  UserName = connection.UserName;
}

// Provider is set only for an exact, case-sensitive match with one of these names; any other type
// leaves it empty.
TDBLogon::TDBLogon(const std::string& dbType)
    : DBType(dbType), FConnection(NewDBConnection(dbType)), FSshConnection(std::make_unique<TSSHConnection>()) {
  static const char* const kProviders[] = {"SQLite", "MySQL",      "ODBC",      "Oracle",  "PostgreSQL", "Access",
                                           "DB2",    "DBF",        "SQL Server", "Azure SQL", "Redshift"};
  for (const char* name : kProviders)
    if (dbType == name) Provider = FConnection->ProviderName;
}

TDBLogon::~TDBLogon() {
  FSshConnection->Disconnect();
  FConnection->Disconnect();
}

// DestPort must come from the port that ApplyTo set, before Connect. The connection is then
// pointed at the tunnel's local end. Any std::exception becomes an Exception whose text reads, for
// database "sales" and the ini prefix, "Can not via ini login database sales. At SSH connect: "
// followed by the cause.
void TDBLogon::ConnectThroughTunnel(const std::string& failurePrefix) {
  try {
    FSshConnection->DestPort = FConnection->Port;
    FSshConnection->Connect();
    FConnection->Server = "127.0.0.1";
    FConnection->Port = FSshConnection->LocalPort;
  } catch (const std::exception& e) {
    throw Exception(failurePrefix + FConnection->Database + ". At SSH connect: " + e.what());
  }
}

bool TDBLogon::LogonByIni(TMemIniFile& ini, const std::string& section) {
  FOptions.ReadFromIni(ini, section);
  return Logon("Can not via ini login database ");
}

bool TDBLogon::LogonByCmdLine(const TStringList& params) {
  // The section passed is the database type, so stored passwords are looked up under a section
  // named after the type.
  FOptions.ReadFromParams(params, DBType);
  return Logon("Can not via cmd login database ");
}

// The order matters: the options go to the connection first, then the tunnel rewrites Server and
// Port, and then the connection connects. A failed Connect raises; false comes back only when
// Connect returns without error but the connection does not report itself connected.
bool TDBLogon::Logon(const std::string& failurePrefix) {
  FOptions.ApplyTo(*FConnection, *FSshConnection);
  if (FOptions.UseSSH) ConnectThroughTunnel(failurePrefix);
  try {
    FConnection->Connect();
  } catch (const std::exception& e) {
    throw Exception(failurePrefix + FConnection->Database + ". " + e.what());
  }
  bool connected = FConnection->Connected();
  FOptions.TakeBack(*FConnection);
  return connected;
}

}  // namespace quarlen
