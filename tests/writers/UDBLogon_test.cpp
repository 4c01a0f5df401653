/*
 * Tests database log-on end to end against real servers: one PostgreSQL server and one sshd are
 * started once per suite in a shared temp folder, and SQLite files live in each test's home
 * folder. Each test writes a log-on section to an ini file and hands it to TDBLogon or
 * TDBObjectFactory. It then checks the connection by running scripts and single-value queries
 * through it. The statics Servers, Postgres, SshPort and SshPid are filled by SetUpTestSuite
 * before any test runs and are released once after the last one. The tunnel test swaps the static
 * TSSHConnection::ConfirmUnknownKey hook and restores it, and its last log-on relies on the host
 * key that the accepting log-on stored.
 */
#include "writers/UDBLogon.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "support/DBServers.h"
#include "support/TestSupport.h"
#include "writers/UDBObjectFactory.h"
#include "writers/UUniSqlExecutor.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

// One PostgreSQL server and one OpenSSH server for the whole program.
class DBLogonTest : public test::HomeTest {
 protected:
  static void SetUpTestSuite() {
    Servers = new test::TempDir();
    fs::permissions(Servers->Path(), fs::perms::all);
    Postgres.Start(Servers->File("pg"));
    StartSsh();
  }
  static void TearDownTestSuite() {
    Postgres.Stop();
    // SshPid stays empty when sshd never wrote its pid file during the wait in StartSsh, and then
    // there is nothing to kill. ForgetAtExit gets the same pid that StartSsh passed to StopAtExit.
    if (!SshPid.empty()) {
      test::RunCommand("kill " + SshPid);
      test::ForgetAtExit(std::stoi(SshPid));
    }
    delete Servers;
  }

  static void StartSsh() {
    const std::string d = Servers->Path();
    std::string out;
    // Makes a host key and a client key with empty passphrases, then authorizes the client key by
    // copying its public half to authorized_keys. The && chain stops at the first failing command,
    // and the captured output is shown on failure.
    ASSERT_EQ(test::RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + d + "/host_key && ssh-keygen -q -t ed25519 -N '' -f " +
                                   d + "/client_key && cp " + d + "/client_key.pub " + d + "/authorized_keys 2>&1",
                               &out),
              0)
        << out;
    SshPort = test::FreePort();
    // sshd listens only on loopback at a free port and allows key log-on alone. Forwarding must
    // stay allowed because the tunnel tests reach PostgreSQL through a forwarded local port. Root
    // log-on is allowed for runs as root.
    test::WriteFile(d + "/sshd_config", "Port " + std::to_string(SshPort) + "\nListenAddress 127.0.0.1\nHostKey " + d +
                                            "/host_key\nPidFile " + d + "/sshd.pid\nAuthorizedKeysFile " + d +
                                            "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                            "PermitRootLogin yes\nAllowTcpForwarding yes\n");
    // When running as root, /run/sshd is created with mode 755 before sshd is started.
    if (getuid() == 0) test::RunCommand("mkdir -p /run/sshd && chmod 755 /run/sshd");
    ASSERT_EQ(test::RunCommand("/usr/sbin/sshd -f " + d + "/sshd_config -E " + d + "/sshd.log 2>&1", &out), 0)
        << out << test::ReadFile(d + "/sshd.log");
    // The pid file can appear a moment after the start command returns. It is polled up to 50
    // times, 100 ms apart (about 5 seconds at most), and trailing newlines are stripped on each
    // read.
    for (int i = 0; i < 50 && SshPid.empty(); ++i) {
      SshPid = test::ReadFile(d + "/sshd.pid");
      while (!SshPid.empty() && SshPid.back() == '\n') SshPid.pop_back();
      if (SshPid.empty()) usleep(100000);
    }
    if (!SshPid.empty()) test::StopAtExit(std::stoi(SshPid));
  }

  // A session-like section for a PostgreSQL log-on, optionally through the tunnel.
  std::string Section(bool ssh) {
    std::string text = "[Logon]\nServer=127.0.0.1\nPort=" + std::to_string(Postgres.Port) +
                       "\nDatabase=postgres\nUserName=postgres\n";
    // The tunnel logs in as the user running the tests, with the client key that StartSsh
    // authorized for this sshd.
    if (ssh) {
      text += "UseSSH=1\nSSHHost=127.0.0.1\nSSHPort=" + std::to_string(SshPort) + "\nSSHUserName=" +
              getpwuid(getuid())->pw_name + "\nSSHAuthKind=Key\nSSHKeyName=" + Servers->File("client_key") + "\n";
    }
    // Each call overwrites logon.ini in the test's home folder and returns its path.
    test::WriteFile(File("logon.ini"), text);
    return File("logon.ini");
  }

  static test::TempDir* Servers;
  static test::TPostgresServer Postgres;
  static int SshPort;
  static std::string SshPid;
};

test::TempDir* DBLogonTest::Servers = nullptr;
test::TPostgresServer DBLogonTest::Postgres;
int DBLogonTest::SshPort = 0;
std::string DBLogonTest::SshPid;

TEST_F(DBLogonTest, SqliteLogonScriptsAndReconnect) {
  test::WriteFile(File("s.ini"), "[Logon]\nDatabase=" + File("db.sqlite") + "\n");
  TDBObjectFactory factory("SQLite");
  TMemIniFile ini(File("s.ini"));
  ASSERT_TRUE(factory.GetLogon()->LogonByIni(ini, "Logon"));
  EXPECT_FALSE(factory.GetConnection().ServerVersion().empty());
  TUniSqlExecutor& executor = *factory.GetSqlExecutor();
  EXPECT_TRUE(executor.Execute("create table t(x); insert into t values (1); insert into t values (2);"));
  // ErrorOf runs the lambda and returns the message it threw. Only the database's own wording has
  // to appear in it.
  EXPECT_NE(test::ErrorOf([&] { executor.Execute("insert into nowhere values (1)"); }).find("no such table"),
            std::string::npos);
  EXPECT_FALSE(executor.Succeeded);
  // The reconnect comes right after a failed statement. The queries after it check that the
  // connection works again and that the rows inserted earlier are still there.
  factory.GetConnection().Reconnect();
  // QueryFirstField returns text, so the sum 1 + 2 comes back as "3". A query that yields no row
  // gives nullopt rather than an empty string.
  EXPECT_EQ(factory.GetConnection().QueryFirstField("select sum(x) from t"), "3");
  EXPECT_EQ(factory.GetConnection().QueryFirstField("select x from t where x > 5"), std::nullopt);
}

TEST_F(DBLogonTest, PostgresLogonVersionAndScript) {
  TDBLogon logon("PostgreSQL");
  TMemIniFile ini(Section(false));
  ASSERT_TRUE(logon.LogonByIni(ini, "Logon"));
  EXPECT_EQ(logon.Provider, "PostgreSQL");
  EXPECT_FALSE(logon.GetConnection().ServerVersion().empty());
  TUniSqlExecutor executor;
  executor.SetConnection(&logon.GetConnection());
  // The drop keeps the script repeatable, because the server and its postgres database live for
  // the whole suite.
  EXPECT_TRUE(executor.Execute("drop table if exists t; create table t(x int); insert into t values (7);"));
  EXPECT_EQ(logon.GetConnection().QueryFirstField("select x from t"), "7");
  std::string error = test::ErrorOf([&] { executor.Execute("select * from nowhere"); });
  EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

TEST_F(DBLogonTest, FailuresNameTheDatabase) {
  // The port comes from FreePort and nothing listens on it, so the PostgreSQL log-on fails to
  // connect.
  test::WriteFile(File("bad.ini"), "[Logon]\nServer=127.0.0.1\nPort=" + std::to_string(test::FreePort()) +
                                       "\nDatabase=sales\nUserName=postgres\n");
  TMemIniFile ini(File("bad.ini"));
  // rfind at position 0 matches only at the start, so this is a starts-with check. The driver's
  // own text may follow the fixed prefix naming database sales.
  EXPECT_EQ(test::ErrorOf([&] { TDBLogon("PostgreSQL").LogonByIni(ini, "Logon"); }).rfind(
                "Can not via ini login database sales. ", 0),
            0u);
  // Providers missing from the build fail with fixed messages under the same prefix. The
  // command-line log-on says "via cmd" instead of "via ini" and takes the database from the
  // database= parameter.
  EXPECT_EQ(test::ErrorOf([&] { TDBLogon("Oracle").LogonByIni(ini, "Logon"); }),
            "Can not via ini login database sales. Connections to Oracle databases are not available in this build.");
  TStringList params{"database=sales"};
  EXPECT_EQ(test::ErrorOf([&] { TDBLogon("Azure SQL").LogonByCmdLine(params); }),
            "Can not via cmd login database sales. Connections to SQL Server databases are not available in this build.");
}

TEST_F(DBLogonTest, PasswordsAreReadButNeverWritten) {
  test::WriteFile(File("p.ini"), "[Logon]\nServer=h\nUserName=u\nPassword=secret1\n");
  TMemIniFile ini(File("p.ini"));
  TDBLogonOptions options;
  options.ReadFromIni(ini, "Logon");
  EXPECT_EQ(options.Password, "secret1");
  options.WriteToIni(ini, "Saved");
  ini.UpdateFile();
  // The search for secret1 starts at the [Saved] header, so the Password line that is still in
  // [Logon] above it does not count.
  EXPECT_EQ(test::ReadFile(File("p.ini")).find("secret1", test::ReadFile(File("p.ini")).find("[Saved]")), std::string::npos);

  // A section without one takes the environment, then the owner-only credentials file.
  std::string credentials = GetAppDataFolder("Quarlen") + "credentials.ini";
  // The environment variable named here is never set by the test, so ReadStoredPassword falls
  // through to credentials.ini in the app data folder.
  test::WriteFile(credentials, "[Other]\nPassword=fromfile\n");
  // With read bits for group and others (0644), the file is rejected with an error that mentions
  // owner only. At 0600 its value is returned.
  chmod(credentials.c_str(), 0644);
  EXPECT_NE(test::ErrorOf([] { ReadStoredPassword("Other", "Password", "QUARLEN_TEST_NO_SUCH_VARIABLE"); })
                .find("owner only"),
            std::string::npos);
  chmod(credentials.c_str(), 0600);
  EXPECT_EQ(ReadStoredPassword("Other", "Password", "QUARLEN_TEST_NO_SUCH_VARIABLE"), "fromfile");
  // A set variable wins over the file. It is unset again so that later tests do not see it.
  setenv("QUARLEN_TEST_PASSWORD", "fromenv", 1);
  EXPECT_EQ(ReadStoredPassword("Other", "Password", "QUARLEN_TEST_PASSWORD"), "fromenv");
  unsetenv("QUARLEN_TEST_PASSWORD");
}

TEST_F(DBLogonTest, TunnelRefusesAnUnknownHostKeyInBatchModeThenUsesAnAcceptedOne) {
  TMemIniFile ini(Section(true));
  {
    TDBLogon logon("PostgreSQL");
    logon.GetSshConnection().LocalPort = test::FreePort();
    // With the hook's current value the unknown host key is refused. The error names host:port and
    // the key's SHA256 fingerprint.
    std::string error = test::ErrorOf([&] { logon.LogonByIni(ini, "Logon"); });
    EXPECT_EQ(error.rfind("Can not via ini login database postgres. At SSH connect: The SSH host key of 127.0.0.1:", 0), 0u)
        << error;
    EXPECT_NE(error.find("(SHA256:"), std::string::npos) << error;
  }
  // ConfirmUnknownKey is static and shared by every TSSHConnection. It is saved here and put back
  // after the accepting block, so later code sees the value the first block was refused with. The
  // replacement records the question and accepts.
  auto saved = TSSHConnection::ConfirmUnknownKey;
  std::string asked;
  TSSHConnection::ConfirmUnknownKey = [&](const std::string& question) {
    asked = question;
    return true;
  };
  {
    TDBLogon logon("PostgreSQL");
    logon.GetSshConnection().LocalPort = test::FreePort();
    ASSERT_TRUE(logon.LogonByIni(ini, "Logon"));
    EXPECT_EQ(logon.GetConnection().QueryFirstField("select 6 * 7"), "42");
    EXPECT_EQ(logon.GetConnection().Server, "127.0.0.1");
    EXPECT_EQ(logon.GetConnection().Port, logon.GetSshConnection().LocalPort);
  }
  TSSHConnection::ConfirmUnknownKey = saved;
  EXPECT_EQ(asked.rfind("The authenticity of server can not be verified.\r\nFingerprint for the key received from server: SHA256:", 0), 0u);
  EXPECT_NE(asked.find("Key length: 256 bits."), std::string::npos) << asked;
  struct stat folder {}, file {};
  ASSERT_EQ(stat(TSSHConnection::KeyStorageFolder().c_str(), &folder), 0);
  ASSERT_EQ(stat((TSSHConnection::KeyStorageFolder() + "known_hosts").c_str(), &file), 0);
  // Accepting the key stores it in known_hosts under KeyStorageFolder. The folder is owner-only
  // (0700) and the file is owner read-write (0600), and only the permission bits are compared.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  // Known now: batch mode connects without a question.
  TDBLogon again("PostgreSQL");
  again.GetSshConnection().LocalPort = test::FreePort();
  // With the original hook back, this fresh log-on still connects because the key is now in
  // known_hosts.
  EXPECT_TRUE(again.LogonByIni(ini, "Logon"));
}

TEST_F(DBLogonTest, ReadBufferSetting) {
  // Load reads ReadBuffer from the config ini. With no file it is 50, and a [DBRead] value other
  // than 50 wins (200). When [DBRead] holds 50, the [Unload] value 300 is taken instead.
  TDBReadSettings::Load();
  EXPECT_EQ(TDBReadSettings::ReadBuffer, 50);
  test::WriteFile(GetConfigIniFileName(), "[DBRead]\nReadBuffer=200\n[Unload]\nReadBuffer=300\n");
  TDBReadSettings::Load();
  EXPECT_EQ(TDBReadSettings::ReadBuffer, 200);
  test::WriteFile(GetConfigIniFileName(), "[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=300\n");
  TDBReadSettings::Load();
  EXPECT_EQ(TDBReadSettings::ReadBuffer, 300);
}

TEST_F(DBLogonTest, DB2VersionComesFromTheConnection) {
  test::WriteFile(File("v.ini"), "[Logon]\nDatabase=" + File("v.sqlite") + "\n");
  TDBLogon logon("SQLite");
  TMemIniFile ini(File("v.ini"));
  ASSERT_TRUE(logon.LogonByIni(ini, "Logon"));
  // The attached in-memory schema sysibm gets a sysversions table with one row. TDB2RecordCounter
  // reads VERSIONNUMBER through the connection, and that row makes IsVersion6 true.
  logon.GetConnection().ExecuteScript(
      "attach ':memory:' as sysibm; create table sysibm.sysversions(VERSIONNUMBER text); "
      "insert into sysibm.sysversions values ('6010700');");
  TDB2RecordCounter counter;
  counter.SetConnection(&logon.GetConnection());
  EXPECT_TRUE(counter.IsVersion6());
  EXPECT_EQ(counter.VersionNumber, "6010700");
}

}  // namespace
}  // namespace quarlen
