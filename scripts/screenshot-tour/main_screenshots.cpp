// quarlen_screenshots: the desktop program with the documentation's screenshot walk. It opens
// the main window as quarlen does and, once the window is on the screen, walks the wizard and
// saves a picture of each window (UScreenshotTour). Not shipped; scripts/screenshots runs it.
#include <QApplication>
#include <QTimer>

#include <memory>

#include "UGUIAgent.h"
#include "UMainForm.h"
#include "UScreenshotTour.h"
#include "UTextViewerForm.h"
#include "UWizardPages.h"
#include "app/UAppServices.h"
#include "app/UProgram.h"
#include "model/UFileDestDataViewer.h"

namespace {

// Waits for the main window that the program's start-up shows, then starts the walk on it.
void StartWhenShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<quarlen::TMainForm*>(widget); form && form->isVisible()) {
      if (!quarlen::StartScreenshotTour(form)) QApplication::exit(2);
      return;
    }
  }
  QTimer::singleShot(50, StartWhenShown);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarlen;
  TQuarlenApplication application(argc, argv);
  AppServices().NewUIAgent = [] { return std::make_unique<TGUIAgent>(); };
  InstallWizardPages();
  SetTextFileViewer(TTextViewerForm::ShowTextFile);
  QTimer::singleShot(0, StartWhenShown);
  return RunProgram(1, argv, "Quarlen");
}
