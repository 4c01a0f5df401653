// Per-user folders and settings on Linux: the XDG configuration folder stands for the
// per-user local application data folder, $HOME/Documents for the documents folder.
#include "app/UAppSettings.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/UExceptions.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

std::string RunningProgramName = "Quarlen";

namespace {

const char* const kAppSection = "App";

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvValue("HOME");
  if (!home.empty()) return ExcludeTrailingPathDelimiter(home);
  // Without HOME (a service or cron environment) the password database still knows it.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

// Raises EInOutError naming the folder when it cannot be created.
void ForceFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!DirectoryExists(ExcludeTrailingPathDelimiter(folder)))
    throw EInOutError("Cannot create folder \"" + folder + "\". " + error.message());
}

}  // namespace

std::string GetAppDataFolder(const std::string& appName) {
  std::string base = EnvValue("XDG_CONFIG_HOME");
  base = base.empty() ? HomeFolder() + "/.config" : ExcludeTrailingPathDelimiter(base);
  // Only the program's own name gets the "Cmd" rule: a user or folder that happens to be
  // called "QuarlenCmd" must not move the data folder somewhere else.
  std::string name = RunningProgramName;
  if (size_t pos = name.find(appName + "Cmd"); !appName.empty() && pos != std::string::npos)
    name.replace(pos, appName.size() + 3, appName);
  std::string folder = base + "/" + name + "/";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string GetDocumentsFolder() { return HomeFolder() + "/Documents/"; }

std::string GetConfFileName() { return GetAppDataFolder("Quarlen") + "conf.ini"; }

std::string GetConfigIniFileName() { return GetAppDataFolder("Quarlen") + "config.ini"; }

std::string GetDownloadsFolder() { return GetAppDataFolder("Quarlen") + "Downloads/"; }

namespace {

namespace fs = std::filesystem;

bool SameEntry(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// Whether the resolved path lies in the data folder outside its Downloads folder: its
// folders are compared by identity from the file upwards.
bool InDataFolder(const fs::path& resolved, const fs::path& dataFolder) {
  const fs::path downloads = dataFolder / "Downloads";
  fs::path below;  // the entry just below the folder looked at
  for (fs::path folder = resolved;; folder = folder.parent_path()) {
    if (SameEntry(folder, dataFolder)) {
      if (below.empty() || below == resolved) return true;
      // A Downloads folder not made yet is known by its name.
      std::error_code error;
      return fs::exists(below, error) ? !SameEntry(below, downloads) : below.filename() != "Downloads";
    }
    if (!folder.has_relative_path()) return false;
    below = folder;
  }
}

// An existing file that is also linked from the data folder (outside Downloads).
bool LinkedFromDataFolder(const fs::path& resolved, const fs::path& dataFolder) {
  std::error_code error;
  if (fs::hard_link_count(resolved, error) <= 1 || error) return false;
  const fs::path downloads = dataFolder / "Downloads";
  for (fs::recursive_directory_iterator entry(dataFolder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->is_directory(error) && SameEntry(entry->path(), downloads)) {
      entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_regular_file(error) && SameEntry(entry->path(), resolved)) return true;
  }
  return false;
}

}  // namespace

bool IsProgramOwnFile(const std::string& file) {
  if (file.empty()) return false;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(file, error), error);
  if (error) return false;
  const fs::path dataFolder = fs::weakly_canonical(GetAppDataFolder("Quarlen"), error);
  if (error) return false;
  if (InDataFolder(resolved, dataFolder) || LinkedFromDataFolder(resolved, dataFolder)) return true;
  const fs::path netrc = fs::path(HomeFolder()) / ".netrc";
  return resolved == fs::weakly_canonical(netrc, error) || SameEntry(resolved, netrc);
}

std::string ProgramOwnFileRefusal(const std::string& file) {
  return file + " is one of Quarlen's own files (settings, lists, sessions, credentials or logs), which a download "
                "never replaces; please save it elsewhere, for example in " + GetDownloadsFolder() + ".";
}

std::string ReadAppSetting(const std::string& key) {
  TMemIniFile ini(GetConfFileName());
  return ini.ReadString(kAppSection, key, "");
}

void WriteAppSetting(const std::string& key, const std::string& value) {
  std::string fileName = GetConfFileName();
  ForceFolder(ExtractFilePath(fileName));
  TMemIniFile ini(fileName);
  ini.WriteString(kAppSection, key, value);
  ini.UpdateFile();
}

void SetLastOpenFolder(const std::string& folder) { WriteAppSetting("LastOpenFolder", folder); }

std::string GetLastOpenFolder() {
  std::string folder = ReadAppSetting("LastOpenFolder");
  if (!folder.empty() && DirectoryExists(folder)) return folder;
  return GetDocumentsFolder();
}

std::string GetAppArch() { return sizeof(void*) == 8 ? "Linux64" : "Linux32"; }

std::string GetOSVersionName() {
  utsname name{};
  if (uname(&name) != 0) return "Unknown OS version";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string GetWindowsVersionName(int major, int minor, bool ntPlatform) {
  switch (major) {
    case 4:
      if (minor == 0 && !ntPlatform) return "Windows 95";
      if (minor == 10) return "Windows 98";
      if (minor == 90) return "Windows ME";
      if (ntPlatform) return "Windows NT v.4";
      break;
    case 5:
      if (minor == 0) return "Windows 2000";
      if (minor == 1) return "Windows XP";
      return "Windows Server 2003/Windows XP64";
    case 6:
      if (minor == 0) return "Windows Vista";
      if (minor == 1) return "Windows 7";
      break;
    case 10:
      return minor == 0 ? "Windows 10" : "Windows 11 or later";
    default:
      if (major > 10) return "Windows 11 or later";
  }
  return "Unknown Windows version";
}

char GetDecimalSeparator() { return '.'; }

}  // namespace quarlen
