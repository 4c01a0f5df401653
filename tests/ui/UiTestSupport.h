// Shared set-up of the widget tests: one application object per test program on the
// offscreen platform, and helpers that act on modal windows while they run.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <functional>

#include "UGUIAgent.h"
#include "UWizardDlg.h"
#include "support/TestSupport.h"

// fontconfig keeps its caches until the process ends; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace quarlen::test {

inline QApplication& UiApplication() {
  static int argc = 1;
  static char name[] = "t_ui";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real window, display or not
  // Never destroyed: Qt's own objects must not be torn down by the exit handlers.
  static auto* app = new TQuarlenApplication(argc, argv);
  return *app;
}

// Bases of fixtures whose members are widgets: the application exists before them.
class UiTest : public ::testing::Test {
 protected:
  UiTest() { UiApplication(); }
};
class UiHomeTest : public HomeTest {
 protected:
  UiHomeTest() { UiApplication(); }
};

// A page that stands in for a wizard page that a test walks past: named as the page it
// replaces, it shows nothing and passes Next on.
class TStandInPage : public TWizardDlg {
 public:
  explicit TStandInPage(const std::string& pageClass) { setObjectName(QString::fromStdString(pageClass)); }
  void PreparePage() override {}
  void SavePage() override {}
};

// Runs `action` once the event loop that is about to start (a modal exec) is running.
inline void Later(std::function<void()> action, int delayMs = 0) {
  QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(action));
}

// One HTTPS server for a test program: a self-signed certificate for 127.0.0.1 (cert.pem in
// Folder) and one of the Python servers of tests/data/ui, which writes its port into Folder.
struct THttpsTestServer {
  TempDir Folder;
  int Pid = 0;
  std::string Port;
  // "" when the server answers, else what went wrong. The certificate's subject and its
  // alternative name (none when empty) may be others than those of 127.0.0.1.
  std::string Start(const std::string& script, const std::string& subject = "/CN=127.0.0.1",
                    const std::string& altName = "IP:127.0.0.1") {
    const std::string dir = Folder.Path();
    std::string output;
    if (RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '" + subject + "'" +
                       (altName.empty() ? "" : " -addext subjectAltName=" + altName) + " -keyout '" + dir +
                       "/key.pem' -out '" + dir + "/cert.pem' 2>&1",
                   &output) != 0)
      return output;
    output.clear();
    RunCommand("/usr/bin/python3 '" + std::string(QUARLEN_TEST_DATA) + "/ui/" + script + "' '" + dir + "' > '" + dir +
                   "/server.log' 2>&1 & echo $!",
               &output);
    Pid = std::atoi(output.c_str());
    StopAtExit(Pid);
    for (int i = 0; i < 100 && !PathExists(dir + "/port"); ++i) usleep(50000);
    Port = ReadFile(dir + "/port");
    return Port.empty() ? "no port from " + script + ": " + ReadFile(dir + "/server.log") : "";
  }
  ~THttpsTestServer() {
    if (Pid > 0) kill(Pid, SIGTERM), ForgetAtExit(Pid);
  }
};

}  // namespace quarlen::test
