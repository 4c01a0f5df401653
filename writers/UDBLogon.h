// Log-on to a live database for the database framework: the connection of one database
// type, its settings read from a session section or the command line, optionally through an
// SSH tunnel. Passwords are read, never written back, logged or shown: from the section as
// sessions have always held them, else from the environment (QUARLEN_DB_PASSWORD,
// QUARLEN_SSH_PASSWORD) or from "credentials.ini" in the per-user data folder, which must be
// readable by its owner only.
#pragma once

#include <memory>
#include <string>

#include "app/UStringList.h"
#include "writers/UDBConnection.h"
#include "writers/USSHConnection.h"

namespace quarlen {

class TMemIniFile;

// The log-on settings: server, port, database, user and the SSH tunnel.
class TDBLogonOptions {
 public:
  std::string Server;
  int Port = 0;
  std::string Database;
  std::string UserName;
  std::string Password;
  bool UseSSH = false;
  std::string SSHHost;
  int SSHPort = 22;
  std::string SSHUserName;
  std::string SSHAuthKind = "Password";  // any other text: key authentication
  std::string SSHPassword;
  std::string SSHKeyName;

  // Keys "Server", "Port", "Database", "UserName", "Password", "UseSSH", "SSHHost", "SSHPort",
  // "SSHUserName", "SSHAuthKind", "SSHPassword", "SSHKeyName".
  void ReadFromIni(TMemIniFile& ini, const std::string& section);
  // name=value parameters: server, port, database, user, ssh_host, ssh_port, ssh_user,
  // ssh_key. Passwords never come from a command line (every user of the machine can read
  // it): they come from the environment or the credentials file.
  void ReadFromParams(const TStringList& params, const std::string& section);
  // Writes every key but the passwords.
  void WriteToIni(TMemIniFile& ini, const std::string& section) const;
  void ApplyTo(TDBConnection& connection, TSSHConnection& tunnel) const;
  void TakeBack(const TDBConnection& connection);
};

// The password of a section: the environment variable, else the owner-only credentials file.
std::string ReadStoredPassword(const std::string& section, const std::string& key, const char* environmentName);

class TDBLogon {
 public:
  explicit TDBLogon(const std::string& dbType);
  ~TDBLogon();

  const std::string DBType;
  // The provider name of the connection; empty for a type without one.
  std::string Provider;

  bool LogonByIni(TMemIniFile& ini, const std::string& section);
  bool LogonByCmdLine(const TStringList& params);

  TDBLogonOptions& GetLogonOptions() { return FOptions; }
  TDBConnection& GetConnection() { return *FConnection; }
  TSSHConnection& GetSshConnection() { return *FSshConnection; }

 private:
  // Applies the options, opens the tunnel when asked and connects; failures raise with the prefix.
  bool Logon(const std::string& failurePrefix);
  void ConnectThroughTunnel(const std::string& failurePrefix);
  std::unique_ptr<TDBConnection> FConnection;
  std::unique_ptr<TSSHConnection> FSshConnection;
  TDBLogonOptions FOptions;
};

}  // namespace quarlen
