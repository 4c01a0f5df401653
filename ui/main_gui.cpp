// quarlen: the desktop program. With at least one argument it runs batch mode exactly as
// quarlencmd does, without creating the Qt application, so it needs no display; without
// arguments it opens the main window.
#include <memory>

#include "UGUIAgent.h"
#include "app/UAppServices.h"
#include "app/UProgram.h"

int main(int argc, char** argv) {
  using namespace quarlen;
  if (argc > 1) return RunProgram(argc, argv, "Quarlen");
  TQuarlenApplication application(argc, argv);
  AppServices().NewUIAgent = [] { return std::make_unique<TGUIAgent>(); };
  return RunProgram(argc, argv, "Quarlen");
}
