// Where the program keeps its per-user files and the small routines that read them: the
// per-user data folder, the documents folder, the user settings file "conf.ini" (section
// "App") and the texts that describe the running system. Nothing is cached: every settings
// access reads or writes the file at once.
#pragma once

#include <string>

namespace quarlen {

// The name under which the running program keeps its per-user files before the "Cmd" rule
// below: "Quarlen" for the desktop program, "QuarlenCmd" for the batch program (set by its
// start-up).
extern std::string RunningProgramName;

// $XDG_CONFIG_HOME (else $HOME/.config) + "/" + RunningProgramName + "/", where the first
// "<appName>Cmd" of the program name becomes `appName`, so the batch program shares the
// desktop program's folder. Created when missing (a folder that cannot be created is
// reported by the first write into it).
std::string GetAppDataFolder(const std::string& appName);
// $HOME + "/Documents/", always with the trailing delimiter; not created.
std::string GetDocumentsFolder();

std::string GetConfFileName();      // "conf.ini" in the data folder of "Quarlen"
std::string GetConfigIniFileName(); // "config.ini" there: engine settings edited by hand
// "Downloads/" in the data folder of "Quarlen", where the Open Url page proposes the files
// it downloads; not created.
std::string GetDownloadsFolder();
// Whether `file` is one of the program's own files, which no download may replace: anything
// in the data folder of "Quarlen" or below it, outside its Downloads folder (settings, lists,
// sessions and logs kept there, credentials, the ssh folder), and ~/.netrc, where downloads
// find their passwords. Compared as the system resolves the path: links, "." and ".."
// followed, folders and an existing file compared by identity (so also another letter case
// on a file system that ignores it, or a hard link).
bool IsProgramOwnFile(const std::string& file);
// Why `file` is refused as a download's local file (IsProgramOwnFile), and where to save
// instead.
std::string ProgramOwnFileRefusal(const std::string& file);

// The value of `key` in section "App" of conf.ini; empty when anything is missing.
std::string ReadAppSetting(const std::string& key);
// Writes the key to disk at once, creating the folder, file and section when missing.
// Raises EInOutError when the folder or the file cannot be written.
void WriteAppSetting(const std::string& key, const std::string& value);
void SetLastOpenFolder(const std::string& folder);
// The stored folder when it still exists, else the documents folder.
std::string GetLastOpenFolder();

// "Linux64" for a 64-bit build ("Linux32" otherwise).
std::string GetAppArch();
// The running system as uname reports it: name, release and machine.
std::string GetOSVersionName();
// The name of a Windows version by the numbers it reports (kept for the system report of
// sessions and logs written on Windows).
std::string GetWindowsVersionName(int major, int minor, bool ntPlatform);
// Fixed English (United States) number settings, whatever the process locale.
char GetDecimalSeparator();

}  // namespace quarlen
