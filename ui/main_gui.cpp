// quarlen: the desktop program. With at least one argument it runs batch mode exactly as
// quarlencmd does, without creating the Qt application, so it needs no display; without
// arguments it opens the main window.
#include <memory>

#include "UGUIAgent.h"
#include "UTextViewerForm.h"
#include "UWizardPages.h"
#include "app/UAppServices.h"
#include "app/UProgram.h"
#include "model/UFileDestDataViewer.h"

int main(int argc, char** argv) {
  using namespace quarlen;
  if (argc > 1) return RunProgram(argc, argv, "Quarlen");
  TQuarlenApplication application(argc, argv);
  AppServices().NewUIAgent = [] { return std::make_unique<TGUIAgent>(); };
  InstallWizardPages();
  SetTextFileViewer(TTextViewerForm::ShowTextFile);
  return RunProgram(argc, argv, "Quarlen");
}
