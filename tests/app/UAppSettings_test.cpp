/*
 * Tests the application settings: the data folder chosen from the running program's name and the
 * environment, reading and writing conf.ini, how a failed write reaches the caller, the system
 * description texts, and IsProgramOwnFile, which must recognise the program's own files through
 * links, hard links, ".." steps and relative names. Most tests use the AppSettings fixture built
 * on test::HomeTest; each changes the global RunningProgramName, which the fixture sets back when
 * a test ends.
 */
#include "app/UAppSettings.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

class AppSettings : public test::HomeTest {
 protected:
  // Later tests expect the main program's name, so it is restored whatever a test set.
  ~AppSettings() override { RunningProgramName = "Quarlen"; }
};

}  // namespace

// Both the main and the batch program map to one "Quarlen/" folder under .config, a name of
// another program keeps its own folder, and each folder must exist after the call.
TEST_F(AppSettings, DataFolderSharedByBothProgramsAndCreated) {
  struct Case {
    const char *program, *folder;
  } cases[] = {
      {"Quarlen", "Quarlen/"},
      {"QuarlenCmd", "Quarlen/"},
      {"QuarlenCmdQuarlenCmd", "QuarlenQuarlenCmd/"},  // the first occurrence only
      {"Other", "Other/"},
  };
  for (const Case& c : cases) {
    RunningProgramName = c.program;
    std::string folder = GetAppDataFolder("Quarlen");
    EXPECT_EQ(folder, Home() + "/.config/" + c.folder) << c.program;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  // Both ini files lie in the data folder, found here under the batch program's name.
  RunningProgramName = "QuarlenCmd";
  EXPECT_EQ(GetConfFileName(), AppDataFolder() + "conf.ini");
  EXPECT_EQ(GetConfigIniFileName(), AppDataFolder() + "config.ini");
}

TEST_F(AppSettings, FolderRuleOutsideTheProgramName) {
  // A folder above that happens to carry the batch program's name is left alone.
  std::string config = Home() + "/QuarlenCmd";
  // With XDG_CONFIG_HOME set, the folder goes under it unchanged; once it is unset, the lookup
  // falls back to .config in the home folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  RunningProgramName = "QuarlenCmd";
  EXPECT_EQ(GetAppDataFolder("Quarlen"), config + "/Quarlen/");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(GetAppDataFolder("Quarlen"), Home() + "/.config/Quarlen/");
  // A HOME with a trailing slash must still give a single slash before Documents.
  setenv("HOME", (Home() + "/").c_str(), 1);
  EXPECT_EQ(GetDocumentsFolder(), Home() + "/Documents/");
}

TEST_F(AppSettings, ConfIniRoundTrip) {
  // An unset key reads as empty, and the last open folder then falls back to Documents.
  EXPECT_EQ(ReadAppSetting("LastOpenFolder"), "");
  EXPECT_EQ(GetLastOpenFolder(), Home() + "/Documents/");

  WriteAppSetting("CheckUpdateDate", "20260101");
  SetLastOpenFolder(Home());
  WriteAppSetting("CheckUpdateDate", "20261213");
  // Rewriting a key replaces its value in place, keeping the order of keys, under section [App]
  // with CRLF line ends.
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "conf.ini"),
            "[App]\r\nCheckUpdateDate=20261213\r\nLastOpenFolder=" + Home() + "\r\n");
  // Keys are read regardless of case.
  EXPECT_EQ(ReadAppSetting("checkupdatedate"), "20261213");
  EXPECT_EQ(GetLastOpenFolder(), Home());

  // A stored folder that does not exist falls back to Documents.
  SetLastOpenFolder(Home() + "/gone");
  EXPECT_EQ(GetLastOpenFolder(), Home() + "/Documents/");
}

TEST_F(AppSettings, WriteFailuresReachTheCaller) {
  // A file where the configuration folder should be: no one, root included, can create it.
  std::string blocker = Home() + "/blocker";
  test::WriteFile(blocker, "");
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  try {
    WriteAppSetting("Key", "v");
    // Reached only if the write did not throw.
    FAIL();
  } catch (const EInOutError& e) {
    // The message must name the folder that could not be made.
    EXPECT_NE(std::string(e.what()).find(blocker + "/Quarlen/"), std::string::npos) << e.what();
  }
  // The failed write leaves nothing behind to read.
  EXPECT_EQ(ReadAppSetting("Key"), "");
}

TEST(SystemTexts, NamesAndSeparator) {
  // The architecture text follows the pointer size.
  EXPECT_EQ(GetAppArch(), sizeof(void*) == 8 ? "Linux64" : "Linux32");
  EXPECT_EQ(GetOSVersionName().rfind("Linux ", 0), 0u);
  EXPECT_EQ(GetDecimalSeparator(), '.');
  struct Case {
    int major, minor;
    bool nt;
    const char* name;
  } cases[] = {
      {4, 0, false, "Windows 95"},  {4, 0, true, "Windows NT v.4"},
      {4, 10, false, "Windows 98"}, {4, 90, false, "Windows ME"},
      {5, 0, true, "Windows 2000"}, {5, 1, true, "Windows XP"},
      {5, 2, true, "Windows Server 2003/Windows XP64"},
      {6, 0, true, "Windows Vista"}, {6, 1, true, "Windows 7"},
      {6, 3, true, "Unknown Windows version"}, {10, 0, true, "Windows 10"},
      {10, 1, true, "Windows 11 or later"}, {11, 0, true, "Windows 11 or later"},
      {3, 51, true, "Unknown Windows version"},
  };
  // 6.3 and 3.51 have no name; any version from 10.1 on, 11.0 included, reads as Windows 11 or
  // later.
  for (const Case& c : cases)
    EXPECT_EQ(GetWindowsVersionName(c.major, c.minor, c.nt), c.name) << c.major << "." << c.minor;
}

// A download may go into the Downloads folder of the data folder, never over one of the
// program's own files, however the name reaches them.
TEST_F(AppSettings, ProgramOwnFilesWhateverTheSpelling) {
  namespace fs = std::filesystem;
  const std::string data = AppDataFolder();
  EXPECT_EQ(GetDownloadsFolder(), data + "Downloads/");
  // Before the Downloads folder is made, it is known by its exact name.
  EXPECT_FALSE(IsProgramOwnFile(data + "Downloads/new/orders.csv"));
  // A differently cased name is not the Downloads folder, so it counts as the program's own.
  EXPECT_TRUE(IsProgramOwnFile(data + "downloads/orders.csv"));
  fs::create_directories(data + "Downloads/sub");
  fs::create_directories(data + "ssh");
  test::WriteFile(data + "config.ini", "[Download]\n");
  test::WriteFile(data + "ssh/known_hosts", "host key\n");
  const std::string other = Home() + "/elsewhere";
  fs::create_directories(other);
  fs::create_symlink(data + "config.ini", other + "/link.ini");
  fs::create_hard_link(data + "config.ini", other + "/hard.ini");
  fs::create_hard_link(data + "config.ini", data + "Downloads/hard.ini");
  fs::create_directory_symlink(data, other + "/data-link");
  fs::create_directory_symlink(data, data + "Downloads/up");
  // Each case is a name and whether it must count as a program file: names reaching config.ini
  // through a symlink, a hard link, a linked data folder or ".." out of Downloads all do, as does
  // .netrc in the home folder, while files inside Downloads, a config.ini elsewhere and the empty
  // name do not.
  struct Case {
    std::string file;
    bool own;
  } cases[] = {
      {data + "config.ini", true},
      {data + "recent_sessions_list.txt", true},  // not made yet: still the program's
      {data + "my session.qsn", true},
      {data + "ssh/known_hosts", true},
      {data + "Downloads/../conf.ini", true},
      {data + "Downloads/sub/../../exception.log", true},
      {other + "/link.ini", true},
      {other + "/hard.ini", true},
      {data + "Downloads/hard.ini", true},
      {other + "/data-link/credentials.ini", true},
      {data + "Downloads/up/config.ini", true},  // a link inside Downloads back up
      {data + "Downloads", true},
      {Home() + "/.netrc", true},
      {data + "Downloads/config.ini", false},
      {data + "Downloads/sub/orders.csv", false},
      {other + "/config.ini", false},
      {Home() + "/.config/config.ini", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProgramOwnFile(c.file), c.own) << c.file;
  // A relative name is taken from the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(data + "Downloads");
  EXPECT_TRUE(IsProgramOwnFile("../config.ini"));
  EXPECT_FALSE(IsProgramOwnFile("new.csv"));
  fs::current_path(before);
  // The refusal message points the user to the Downloads folder.
  EXPECT_NE(ProgramOwnFileRefusal(data + "config.ini").find(data + "Downloads/"), std::string::npos);
}
