// ./run and ./test on a machine that has none of their packages: each asks apt-get for its own
// list, and only ./test brings the servers and frameworks that the tests alone use. apt-get,
// dpkg-query, sudo, cmake and ctest are stand-ins that record what they were asked.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace quarlen;

namespace {

const std::string kSourceRoot = std::string(QUARLEN_TEST_DATA) + "/../..";

void WriteScript(const std::string& path, const std::string& body) {
  test::WriteFile(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A copy of the two scripts and install-deps in `dir`, with stand-ins for the programs they call
// in dir/bin. `installed` is what dpkg-query says every package is.
void MakeMachine(const std::string& dir, bool installed) {
  std::filesystem::create_directories(dir + "/scripts");
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::create_directories(dir + "/build");
  std::filesystem::create_directories(dir + "/build-test");
  for (const char* script : {"run", "test", "scripts/install-deps"})
    std::filesystem::copy_file(kSourceRoot + "/" + script, dir + "/" + script);
  std::string bin = dir + "/bin/";
  WriteScript(bin + "dpkg-query", installed ? "printf 'install ok installed'\n" : "exit 1\n");
  WriteScript(bin + "apt-get", "echo \"apt-get $*\" >> '" + dir + "/asked'\n");
  WriteScript(bin + "sudo", "exec \"$@\"\n");
  WriteScript(bin + "cmake", "exit 0\n");
  WriteScript(bin + "ctest", "exit 0\n");
  WriteScript(dir + "/build/quarlen", "exit 0\n");
  test::WriteFile(dir + "/build/build.ninja", "");
}

// The packages that `script` had apt-get install, each between blanks; "" when none.
std::string Installed(const std::string& script, bool installed = false) {
  test::TempDir machine;
  MakeMachine(machine.Path(), installed);
  std::string output;
  std::string command = "cd '" + machine.Path() + "' && PATH='" + machine.Path() + "/bin':\"$PATH\" ./" +
                        script + " 2>&1";
  EXPECT_EQ(test::RunCommand(command, &output), 0) << output;
  std::string asked = test::ReadFile(machine.Path() + "/asked");
  size_t install = asked.find("apt-get install ");
  if (install == std::string::npos) return "";
  std::string line = asked.substr(install, asked.find('\n', install) - install);
  return line + " ";
}

}  // namespace

TEST(SetUpScripts, RunInstallsWhatTheProgramNeedsAndTestAddsWhatOnlyTheTestsUse) {
  const std::string forProgram[] = {"cmake", "ninja-build", "qt6-base-dev", "libcurl4-openssl-dev",
                                    "libzip-dev", "libpugixml-dev", "libpq-dev", "libssh-dev"};
  const std::string forTests[] = {"postgresql", "mariadb-server", "mariadb-client", "openssh-server",
                                  "libgtest-dev", "clang-14", "xvfb", "python3-openpyxl"};
  std::string run = Installed("run");
  std::string tests = Installed("test");
  for (const std::string& p : forProgram) {
    EXPECT_NE(run.find(" " + p + " "), std::string::npos) << p << " missing from ./run's: " << run;
    EXPECT_NE(tests.find(" " + p + " "), std::string::npos) << p << " missing from ./test's: " << tests;
  }
  for (const std::string& p : forTests) {
    EXPECT_EQ(run.find(" " + p + " "), std::string::npos) << "./run installs " << p;
    EXPECT_NE(tests.find(" " + p + " "), std::string::npos) << p << " missing from ./test's: " << tests;
  }
  // A machine that has everything is asked nothing.
  EXPECT_EQ(Installed("run", true), "");
  EXPECT_EQ(Installed("test", true), "");
}
