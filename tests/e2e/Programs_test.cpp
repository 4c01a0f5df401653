// Both programs started as a user would: a fresh HOME, no display at all.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Every file below `root` that is not inside the per-user data folder.
std::vector<std::string> FilesOutsideDataFolder(const std::string& root) {
  std::vector<std::string> found;
  std::string dataFolder = root + "/.config/Quarlen";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = entry.path().string();
    if (path.rfind(dataFolder, 0) == 0) continue;
    if (!entry.is_directory() || path != root + "/.config") found.push_back(path);
  }
  return found;
}

}  // namespace

TEST(Programs, BatchRunsWithoutDisplayAndWritesOnlyIntoTheDataFolder) {
  struct Case {
    const char* program;
    const char* args;
    int status;
  } cases[] = {
      {"quarlencmd", "", 2},
      {"quarlencmd", "not-an-option", 2},
      {"quarlen", "not-an-option", 2},
      {"quarlencmd", "session=missing.qsn", 1},
      {"quarlen", "session=missing.qsn", 1},
  };
  for (const Case& c : cases) {
    std::string program = test::ProgramPath(c.program);
    if (!test::PathExists(program)) {
      // The desktop program is optional in a build without Qt.
      if (std::string(c.program) != "quarlen") ADD_FAILURE() << program << " is not built";
      continue;
    }
    test::TempDir home;
    std::string command = "cd '" + home.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
                          " -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME='" + home.Path() + "' '" +
                          program + "' " + c.args + " 2>&1";
    std::string output;
    EXPECT_EQ(test::RunCommand(command, &output), c.status) << command << "\n" << output;
    EXPECT_EQ(FilesOutsideDataFolder(home.Path()), std::vector<std::string>{}) << command;
  }
}
