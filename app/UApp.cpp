// The application root: singleton rules, the two modes and the process-wide variables.
#include "app/UApp.h"

#include <iostream>
#include <memory>

#include "app/UAppServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/UUIAgent.h"

namespace quarlen {

TUIAgent* GlobalUIAgent = nullptr;
TConvertSessionObjectFactory* GlobalSessionObjectFactory = nullptr;
bool GUIRunning = false;
int32_t MaxProgressStep = 10000;
TStoreInfoMRUList* SavedTaskList = nullptr;
TMRUListFileStore* SavedTaskStore = nullptr;
TDBObjectFactory* SourceDBFactory = nullptr;
TDBObjectFactory* DestDBFactory = nullptr;
TConvertTypeOptions* CurrentConvertTypeOptions = nullptr;
std::vector<std::string> ProgramParams;

TAppServices& AppServices() {
  static TAppServices services;
  return services;
}

TApp* TApp::FInstance = nullptr;

namespace {
// The agent outlives the application: the engine may still report through it while the
// application is being freed.
std::unique_ptr<TUIAgent> OwnedUIAgent;
}  // namespace

TApp::TApp(std::vector<std::string> params) : Params(std::move(params)) {
  if (FInstance) throw EAbort();
  std::unique_ptr<TUIAgent> agent =
      AppServices().NewUIAgent ? AppServices().NewUIAgent() : nullptr;
  if (!agent) agent = std::make_unique<THeadlessUIAgent>();
  OwnedUIAgent = std::move(agent);
  GlobalUIAgent = OwnedUIAgent.get();
  Name = "Quarlen";
  GlobalUIAgent->Init();
}

TApp::~TApp() = default;

TApp* TApp::GetInstance() {
  if (!FInstance) throw Exception("TApp not create.");
  return FInstance;
}

int TApp::Run() {
  LogDebug("Start " + Name);
  InitEngineSettings();
  if (!IsCmdLineMode()) {
    GUIRunning = true;
    GlobalUIAgent->RunGUI();
    return ExitSuccess;
  }
  // Nothing may escape the command-line run: it is logged, and written to stderr so
  // that a batch job that fails before its log file is open still says why.
  try {
    return RunCmdLine();
  } catch (const std::exception& e) {
    LogDebug(e.what());
    std::cerr << ShownMessage(e.what()) << std::endl;
  } catch (...) {
    LogDebug("Unknown exception");
    std::cerr << "Unknown exception" << std::endl;
  }
  return ExitFailed;
}

int TApp::RunCmdLine() { return ExitNothingToRun; }

std::string TApp::GetVersionText() {
  return "App Arch Version: " + GetAppArch() + "\r\n" + "OS Version: " + GetOSVersionName();
}

}  // namespace quarlen
