// quarlencmd: the batch program. It runs sessions given on the command line and never
// opens a window.
#include <iostream>

#include "app/UAppServices.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "app/ULog.h"
#include "app/UProgram.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << quarlen::CmdLineUsage("quarlencmd") << std::endl;
    return quarlen::ExitNothingToRun;
  }
  // Nothing in this program shows the in-memory debug log (the wizard's "Show Log" and error
  // report do): keeping it would format and store every step line of a run for nobody.
  quarlen::TDebugHelper::SetEnabled(false);
  return quarlen::RunProgram(argc, argv, "QuarlenCmd");
}
