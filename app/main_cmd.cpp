// quarlencmd: the batch program. It runs sessions given on the command line and never
// opens a window.
#include <iostream>

#include "app/UAppServices.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "app/UProgram.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << quarlen::CmdLineUsage("quarlencmd") << std::endl;
    return quarlen::ExitNothingToRun;
  }
  return quarlen::RunProgram(argc, argv, "QuarlenCmd");
}
