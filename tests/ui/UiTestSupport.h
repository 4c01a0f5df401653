// Shared set-up of the widget tests: one application object per test program on the
// offscreen platform, and helpers that act on modal windows while they run.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>

#include "UGUIAgent.h"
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

// Runs `action` once the event loop that is about to start (a modal exec) is running.
inline void Later(std::function<void()> action, int delayMs = 0) {
  QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(action));
}

}  // namespace quarlen::test
