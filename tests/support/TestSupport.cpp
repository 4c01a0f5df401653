// Shared test helpers.
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "app/UExceptions.h"
#include "model/UBatchOptions.h"

namespace quarlen::test {

namespace {

// What a test program started or made and must remove when it ends abnormally. Only the
// process that registered an entry acts on it: a forked child that exits leaves the parent's
// folders alone.
struct TJanitor {
  // Guards Folders and Pids against the registering and forgetting helpers below.
  std::mutex Lock;
  std::set<std::string> Folders;
  std::set<int> Pids;
  // The pid that created the janitor; a forked child inherits the object but has another pid, so
  // its CleanUp returns at once.
  pid_t Owner = getpid();

  static TJanitor& Get() {
    // The first helper to run creates the janitor, which installs the exit and signal hooks
    // exactly once per process.
    static auto* janitor = Install();  // never destroyed: the handlers may run after statics are gone
    return *janitor;
  }

  void CleanUp() {
    if (getpid() != Owner) return;
    // Registered servers are killed before the folders are removed, so none of them is still
    // writing into a folder being deleted.
    for (int pid : Pids) kill(pid, SIGKILL);
    Pids.clear();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing inside an exit hook or a signal
    // handler.
    for (const std::string& folder : Folders) std::filesystem::remove_all(folder, ec);
    Folders.clear();
  }

 private:
  static TJanitor* Install() {
    auto* janitor = new TJanitor;
    // Covers a normal end of the program: exit, or return from main.
    std::atexit([] { Get().CleanUp(); });
    // Faults reach SIGABRT through the sanitizers' report (abort_on_error); their own handlers
    // of SIGSEGV and its kin stay in place so that the report names the fault.
    for (int signal : {SIGABRT, SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction action {};
      // After cleaning up, the default action is restored and the signal raised again, so the
      // process still ends by that signal with the status it would have had.
      action.sa_handler = [](int number) {
        Get().CleanUp();
        std::signal(number, SIG_DFL);
        std::raise(number);
      };
      sigemptyset(&action.sa_mask);
      // SA_RESETHAND restores the default action on entry, so a second delivery of the same signal
      // during cleanup ends the process instead of re-entering the handler.
      action.sa_flags = SA_RESETHAND;
      sigaction(signal, &action, nullptr);
    }
    return janitor;
  }
};

}  // namespace

void StopAtExit(int pid) {
  // kill with 0 or a negative pid addresses a process group or every process, so such values are
  // never registered.
  if (pid <= 0) return;
  std::lock_guard<std::mutex> hold(TJanitor::Get().Lock);
  TJanitor::Get().Pids.insert(pid);
}

void ForgetAtExit(int pid) {
  std::lock_guard<std::mutex> hold(TJanitor::Get().Lock);
  TJanitor::Get().Pids.erase(pid);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters and creates the folder, so two tests never share one.
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlen-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = buf.data();
  std::lock_guard<std::mutex> hold(TJanitor::Get().Lock);
  TJanitor::Get().Folders.insert(FPath);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are added back first so that the content can be removed even when a test took the
  // folder's write permission away.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
  std::lock_guard<std::mutex> hold(TJanitor::Get().Lock);
  TJanitor::Get().Folders.erase(FPath);
}

HomeTest::HomeTest() {
  // Whether each variable existed is remembered so that the destructor can restore the old value
  // or unset it.
  if (const char* h = std::getenv("HOME")) FHadHome = true, FOldHome = h;
  if (const char* c = std::getenv("XDG_CONFIG_HOME")) FHadConfig = true, FOldConfig = c;
  // FHome is a member, so its folder already exists when the constructor body runs.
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
  // Missing parent folders are created first; a failure there throws
  // std::filesystem::filesystem_error.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling symbolic link count as present; on error it yields a status
  // that exists() reads as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string ProgramPath(const std::string& name) { return std::string(QUARLEN_BINARY_DIR) + "/" + name; }

std::string ErrorOf(const std::function<void()>& action) {
  try {
    // Only quarlen::Exception is caught; any other exception leaves ErrorOf.
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

std::string InFolderAsHome(const std::string& folder) {
  return "cd " + ShellQuote(folder) + " && export HOME=" + ShellQuote(folder) +
         " XDG_CONFIG_HOME=" + ShellQuote(folder + "/.config") + " && ";
}

int RunCommand(const std::string& commandLine, std::string* output) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  size_t n;
  // The output is read to its end even when it is not kept, so the command cannot block on a full
  // pipe while pclose waits for it.
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    if (output) output->append(buf, n);
  int status = pclose(pipe);
  // pclose gives a wait status: an exit code is passed on, while a command ended by a signal
  // yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarlen::test
