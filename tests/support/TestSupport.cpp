// Shared test helpers.
#include "support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/UExceptions.h"

namespace quarlen::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlen-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

HomeTest::HomeTest() {
  if (const char* h = std::getenv("HOME")) FHadHome = true, FOldHome = h;
  if (const char* c = std::getenv("XDG_CONFIG_HOME")) FHadConfig = true, FOldConfig = c;
  setenv("HOME", FHome.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (FHome.Path() + "/.config").c_str(), 1);
}

HomeTest::~HomeTest() {
  if (FHadHome) setenv("HOME", FOldHome.c_str(), 1); else unsetenv("HOME");
  if (FHadConfig) setenv("XDG_CONFIG_HOME", FOldConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string ProgramPath(const std::string& name) { return std::string(QUARLEN_BINARY_DIR) + "/" + name; }

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

int RunCommand(const std::string& commandLine, std::string* output) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    if (output) output->append(buf, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarlen::test
