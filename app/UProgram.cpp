#include "app/UProgram.h"

#include "app/UAppGlobals.h"
#include "app/UAppServices.h"
#include "app/UAppSettings.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/UQuarlen.h"
#include "engine/UDBExportSettings.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "spreadsheet/UExcelReader.h"
#include "spreadsheet/xlsxsharedstrings.h"
#include "writers/UDBImportSettings.h"

namespace quarlen {

int RunProgram(int argc, char** argv, const char* programName) {
  RunningProgramName = programName;
  ProgramParams.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A target or a log that is a pipe whose reader left ends the run with a message, not the
  // program without one.
  FailWritesToClosedPipes();
  InstallCmdLineServices();
  InstallSessionObjectFactory();
  RegisterExcelAdapters();
  // config.ini is read once, before the application exists.
  TDBExportSettings::LoadSettings();
  TDBImportSettings::Load();
  LoadSharedStringLimits();
  TQuarlen* app;
  try {
    app = TQuarlen::GetInstance();
  } catch (const EAbort&) {
    return ExitFailed;  // the failure was shown by the agent
  }
  return app->Run();
}

}  // namespace quarlen
