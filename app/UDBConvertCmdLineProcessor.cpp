// What a batch run executes, and its exit status.
#include "app/UDBConvertCmdLineProcessor.h"

#include <fstream>
#include <sstream>

#include "app/UAppGlobals.h"
#include "app/UAppServices.h"
#include "app/UConvertSessionCmdHandler.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UUrlDownload.h"
#include "engine/UMockProgressMonitor.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/USessionManager.h"
#include "model/USourceDownload.h"

namespace quarlen {

std::vector<std::string> ReadWorkspaceLines(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EInOutError("Can not read workspace file " + fileName);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string_view text = bytes.view();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TStringList lines;
  lines.SetText(text);
  return lines.Items();
}

int TDBConvertCmdLineProcessor::ExitStatus() const {
  if (FFailed) return ExitFailed;
  return FRunRequested ? ExitSuccess : ExitNothingToRun;
}

bool TDBConvertCmdLineProcessor::DoExecute() {
  SessionFile = ParamValue("session");
  Logger->Debug("Logon");
  if (!Logon()) {
    FFailed = true;
    return false;
  }
  try {
    WorkspaceFile = ParamValue("workspace");
    if (!WorkspaceFile.empty()) {
      Logger->Debug("ExecuteWorkspace");
      ExecuteWorkspace();
    } else if (!SessionFile.empty()) {
      Logger->Debug("ExecuteSession");
      ExecuteSession();
    } else {
      struct {
        const char *param, *target;
      } const sqlParams[] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
      for (const auto& sql : sqlParams) {
        SqlFile = ParamValue(sql.param);
        if (SqlFile.empty()) continue;
        SqlTarget = sql.target;
        Logger->Debug(std::string("ExecuteSql ") + sql.target);
        ExecuteSql();
        break;
      }
    }
  } catch (const std::exception& e) {
    // A session that cannot be loaded ends the whole run; the reason belongs in the run
    // log, not only in the debug log.
    FFailed = true;
    Logger->Error(e.what());
    throw;
  }
  return true;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (!SourceDBObjectFactory && !DestDBObjectFactory) return true;
  // Database log-on belongs to the database framework, which this program does not have.
  Logger->Error("Can not logon, database connections are not available.");
  return false;
}

void TDBConvertCmdLineProcessor::ExecuteWorkspace() {
  FRunRequested = true;
  if (!FileExists(WorkspaceFile)) {
    FFailed = true;
    Logger->Error("workspace file: " + WorkspaceFile + " not exists.");
    return;
  }
  Logger->Info(WorkspaceFile);
  for (const std::string& line : ReadWorkspaceLines(WorkspaceFile)) {
    SessionFile = line;
    ExecuteSession();
  }
}

void TDBConvertCmdLineProcessor::ExecuteSession() {
  FRunRequested = true;
  if (!FileExists(SessionFile)) {
    FFailed = true;
    Logger->Error("session file: " + SessionFile + " not exists.");
    return;
  }
  Logger->Info(SessionFile);
  // The session object factory's test: the extension must be exactly ".qsn".
  bool isSessionFile = ObjectFactory ? ObjectFactory->IsSessionFile(SessionFile) : ExtractFileExt(SessionFile) == ".qsn";
  if (!isSessionFile) {
    FFailed = true;
    Logger->Error("invalid session file: " + SessionFile);
    return;
  }
  // The session keeps its file name for the recent-sessions list, which holds full paths.
  if (!RunSessionFile(ExpandFileName(SessionFile))) FFailed = true;
}

bool TDBConvertCmdLineProcessor::RunSessionFile(const std::string& sessionFile) {
  TConvertSessionCmdHandler handler(ObjectFactory);
  return handler.Execute(sessionFile, LogFile);
}

void TDBConvertCmdLineProcessor::ExecuteSql() {
  FRunRequested = true;
  FFailed = true;  // no database factory exists in this program
  Logger->Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
}

int RunCmdLineProcessor(const TCmdLineRun& run) {
  TDBConvertCmdLineProcessor processor(run.Params);
  processor.SetSourceDBObjectFactory(run.SourceDBObjectFactory);
  processor.SetDestDBObjectFactory(run.DestDBObjectFactory);
  processor.SetSourceDBConvertFactory(run.SourceDBConvertFactory);
  processor.SetDestDBConvertFactory(run.DestDBConvertFactory);
  processor.SetObjectFactory(run.SessionObjectFactory);
  try {
    processor.Execute();
  } catch (const std::exception& e) {
    LogDebug(e.what());
    return ExitFailed;
  }
  return processor.ExitStatus();
}

void DownloadUrlSource(const std::string& url, const std::string& fileName) {
  TMockProgressMonitor monitor;
  TFileDownloader downloader;
  downloader.SetProgressMonitor(&monitor);
  // Only the wizard's URL page offers Stop; a stopped transfer has no file to read.
  if (!downloader.Download(url, fileName)) throw Exception("Download Stopped.");
}

void InstallCmdLineServices() {
  SetSourceDownloader(DownloadUrlSource);
  TAppServices& services = AppServices();
  services.RunCmdLine = RunCmdLineProcessor;
  services.NewSessionManager = [](TLogonBatchFileCreator*) {
    auto manager = std::make_shared<TSessionManager>();
    SavedTaskList = manager->TaskList.get();
    SavedTaskStore = manager->SavedTasks.get();
    return manager;
  };
}

}  // namespace quarlen
