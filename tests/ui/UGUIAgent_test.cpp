#include "UGUIAgent.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

#include "UMainForm.h"
#include "app/UAppServices.h"
#include "app/UExceptionStat.h"
#include "app/UQuarlen.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "support/TestSupport.h"

using namespace quarlen;

// fontconfig keeps its caches until the process ends; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TQuarlenApplication& Application() {
  static int argc = 1;
  static char name[] = "t_ui_UGUIAgent";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real window, display or not
  // Never destroyed: Qt's own objects must not be torn down by the exit handlers.
  static auto* app = new TQuarlenApplication(argc, argv);
  return *app;
}

// Throws from an event handler, as a button handler that fails would.
class TFailingObject : public QObject {
 protected:
  void customEvent(QEvent*) override { throw Exception("handler failed"); }
};

void PostFailingEvent(QObject* target) {
  QCoreApplication::postEvent(target, new QEvent(QEvent::User));
}

void CloseTopWindowsLater() {
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible()) widget->close();
  });
}

class GUIAgent : public test::HomeTest {
 protected:
  GUIAgent() {
    Application();
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
    agent.Init();
  }
  ~GUIAgent() override {
    Application().ExceptionHandler = nullptr;
    TExceptionStat::ShowReport = nullptr;
  }
  TGUIAgent agent;
  std::vector<std::string> reports;
};

}  // namespace

// The error is logged in memory (the debug log the report may send) and reported once;
// nothing of it is written to disk.
TEST_F(GUIAgent, HandlerExceptionIsLoggedAndReportedOnce) {
  TDebugHelper::Clear();
  TFailingObject failing;
  PostFailingEvent(&failing);
  CloseTopWindowsLater();
  agent.RunGUI();

  EXPECT_EQ(reports, std::vector<std::string>{"handler failed"});
  const std::string log = TDebugHelper::GetLogText();
  EXPECT_NE(log.find("[error]\thandler failed"), std::string::npos) << log;
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "exception.log"));
  EXPECT_FALSE(TExceptionStat::HasErrors());  // collector gone with the GUI run

  PostFailingEvent(&failing);
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "exception.log"));
}

TEST_F(GUIAgent, ReportErrorsOnlyWhenLinesWereCollected) {
  agent.ReportErrors("Convert Has Exception.");  // no collector: nothing
  TExceptionStat::Init();
  agent.ReportErrors("Convert Has Exception.");
  EXPECT_TRUE(reports.empty());
  TLog::GlobalLogger()->Error("record failed");
  agent.ReportErrors("Convert Has Exception.");
  agent.ReportErrors("Convert Has Exception.");  // already forgotten
  // A run page names what failed below the first line.
  agent.RunFailures = [] { return std::string("Convert Failed: out.csv: disk full"); };
  TLog::GlobalLogger()->Error("write failed");
  agent.ReportErrors("Convert Has Exception.");
  TExceptionStat::Done();
  EXPECT_EQ(reports, (std::vector<std::string>{"Convert Has Exception.",
                                               "Convert Has Exception.\nConvert Failed: out.csv: disk full"}));
}

TEST_F(GUIAgent, ConfirmClosedWithoutOkIsFalse) {
  CloseTopWindowsLater();
  EXPECT_FALSE(agent.Confirm("Start Converting?"));
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget())
      QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                     Qt::NoModifier));
  });
  EXPECT_TRUE(agent.Confirm("Start Converting?"));
}

TEST_F(GUIAgent, ApplicationWithoutParametersRunsTheMainWindow) {
  AppServices().NewUIAgent = [] { return std::make_unique<TGUIAgent>(); };
  ProgramParams.clear();
  std::string title;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (dynamic_cast<TMainForm*>(widget) && widget->isVisible()) {
        title = widget->windowTitle().toStdString();
        widget->close();
      }
  });
  EXPECT_EQ(TQuarlen::GetInstance()->Run(), ExitSuccess);
  EXPECT_EQ(title, "Quarlen");
  EXPECT_TRUE(GUIRunning);
  EXPECT_FALSE(TApp::HasInstance());
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Quarlen");
  AppServices() = {};
  GUIRunning = false;
}
