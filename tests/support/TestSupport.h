// Shared test helpers: a fresh temporary folder that is also HOME and XDG_CONFIG_HOME,
// whole-file reads and writes, and the path of the built programs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quarlen::test {

// A new empty folder under the system temp folder, removed with its content on destruction,
// and also when the program ends without destroying it (exit, or a fatal signal such as the
// sanitizers' abort): server folders hold keys and certificates that must not outlive a test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }  // without a trailing "/"
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// A server process that the program stops when it ends abnormally, as above; a server
// stopped in the normal way is forgotten first.
void StopAtExit(int pid);
void ForgetAtExit(int pid);

// A TempDir that is HOME and XDG_CONFIG_HOME while it lives, so the per-user data folder
// of the code under test lies inside it. Derive test fixtures from it.
class HomeTest : public ::testing::Test {
 protected:
  HomeTest();
  ~HomeTest() override;
  std::string Home() const { return FHome.Path(); }
  std::string File(const std::string& name) const { return FHome.File(name); }
  std::string AppDataFolder() const { return FHome.Path() + "/.config/Quarlen/"; }

 private:
  TempDir FHome;
  std::string FOldHome, FOldConfig;
  bool FHadHome = false, FHadConfig = false;
};

std::string ReadFile(const std::string& path);  // the bytes; "" when missing
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// Path of a program built by this project, such as "quarlencmd".
std::string ProgramPath(const std::string& name);

// The message of the quarlen::Exception that `action` raises; "" when it raises none.
std::string ErrorOf(const std::function<void()>& action);

// The start of a shell command line that goes into `folder` and makes it HOME (its ".config"
// XDG_CONFIG_HOME), so that a program run after it finds only that folder's settings:
// "cd FOLDER && export HOME=... XDG_CONFIG_HOME=... && ".
std::string InFolderAsHome(const std::string& folder);

// Runs a command line through /bin/sh; returns the exit status (-1 when it did not exit).
int RunCommand(const std::string& commandLine, std::string* output = nullptr);

}  // namespace quarlen::test
