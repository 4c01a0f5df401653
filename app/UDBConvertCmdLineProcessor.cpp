// What a batch run executes, and its exit status.
#include "app/UDBConvertCmdLineProcessor.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/UAppGlobals.h"
#include "app/UAppServices.h"
#include "app/UAppSettings.h"
#include "app/UConvertSessionCmdHandler.h"
#include "app/UExceptions.h"
#include "app/ULogFileRule.h"
#include "app/URtl.h"
#include "app/UStopSignals.h"
#include "app/UUrlDownload.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UMockProgressMonitor.h"
#include "engine/UOutputer.h"
#include "model/UConvertSession.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/USessionFiles.h"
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

namespace {

// Holds the lines of the run log until the session's sources are known to differ from it;
// whatever happens, the held lines are written, unless they were dropped.
class TLogHold {
 public:
  explicit TLogHold(TFileLogAppender& appender) : FAppender(appender) { FAppender.Hold(); }
  ~TLogHold() { FAppender.Release(); }
  void Release() { FAppender.Release(); }
  void Drop() { FAppender.Drop(); }

 private:
  TFileLogAppender& FAppender;
};

}  // namespace

int TDBConvertCmdLineProcessor::ExitStatus() const {
  if (FFailed) return ExitFailed;
  return FRunRequested ? ExitSuccess : ExitNothingToRun;
}

bool TDBConvertCmdLineProcessor::DoExecute() {
  SessionFile = ParamValue("session");
  WorkspaceFile = ParamValue("workspace");
  const bool anything = !WorkspaceFile.empty() || !SessionFile.empty() || !ParamValue("source_sql").empty() ||
                        !ParamValue("dest_sql").empty() || !ParamValue("sql").empty();
  if (anything && !PrepareLogFile()) {
    FRunRequested = true;
    FFailed = true;
  } else if (!Logon()) {
    FFailed = true;
    return false;
  } else if (!WorkspaceFile.empty()) {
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
  // A stopped run has failed: the log's last line says what stopped it. A signal that came when
  // the run had nothing left to stop did not stop it: the run said so, and ends as it was.
  if (StopSignalActed()) {
    FFailed = true;
    Logger->Error("Stopped by " + StopSignalName() + ".");
  } else if (TFailedLogs::StoppedRun(LogFile)) {
    Logger->Error("Stopped: the log file " + LogFile + " can not be written.");
  }
  // A run whose log lacks lines has failed, also when it stopped nothing: stderr said why.
  if (TFailedLogs::Has(LogFile)) FFailed = true;
  return true;
}

std::vector<std::string> TDBConvertCmdLineProcessor::UnknownParamNames() const {
  static const char* const known[] = {"logfile", "workspace", "session", "source_sql", "dest_sql", "sql"};
  std::vector<std::string> unknown;
  for (const std::string& param : Params) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;  // no name=value pair: ignored
    std::string name = Trim(std::string_view(param).substr(0, eq));
    bool found = std::any_of(std::begin(known), std::end(known), [&](const char* k) { return SameText(name, k); });
    // Database log-on parameters are known to the database framework.
    std::string lower = LowerCase(name);
    if (!found && lower.find("database") == std::string::npos && lower.find("server") == std::string::npos)
      unknown.push_back(name);
  }
  return unknown;
}

bool TDBConvertCmdLineProcessor::Logon() {
  Logger->Debug("Logon");
  if (!SourceDBObjectFactory && !DestDBObjectFactory) return true;
  // Database log-on belongs to the database framework, which this program does not have.
  Logger->Error("Can not logon, database connections are not available.");
  return false;
}

bool TDBConvertCmdLineProcessor::PrepareLogFile() {
  if (LogFile.empty()) return true;
  try {
    const TLogFileRule rule(LogFile);
    std::vector<std::string> sessions;
    if (!WorkspaceFile.empty()) {
      rule.CheckSource(WorkspaceFile);
      try {
        if (FileExists(WorkspaceFile)) sessions = ReadWorkspaceLines(WorkspaceFile);
      } catch (const std::exception&) {
        // The run says why it can not read the workspace.
      }
    } else if (!SessionFile.empty()) {
      sessions.push_back(SessionFile);
    }
    for (const std::string& session : sessions) {
      if (StopSignalled()) break;  // no session runs after it
      rule.CheckSource(session);
      CheckLogFileAgainstSession(rule, session);
    }
  } catch (const ELogFileIsDataFile& e) {
    TLogHold hold(*LogAppender);  // the reason goes to stderr alone
    Logger->Error(e.what());
    hold.Drop();
    return false;
  }
  return WaitForLogReader();
}

void TDBConvertCmdLineProcessor::CheckLogFileAgainstSession(const TLogFileRule& rule, const std::string& sessionFile) {
  if (!ObjectFactory || sessionFile.empty() || !FileExists(sessionFile) || !ObjectFactory->IsSessionFile(sessionFile))
    return;
  CheckLogFileAgainstFiles(rule, SessionFilesOfKeys(*ObjectFactory, sessionFile).Run);
}

// Opening a named pipe for writing waits until a program reads it, where no signal ends the
// wait: the pipe is opened without waiting and looked at again until a reader comes or a stop
// signal ends the run. The handle stays open while the run writes its lines.
bool TDBConvertCmdLineProcessor::WaitForLogReader() {
  if (FileFacts(LogFile, true).Kind != fkPipe) return true;
  int error = 0;
  if (FLogPipe.OpenToAppendIfRead(LogFile, error) || error != ENXIO) return true;
  std::cerr << ShownMessage("Waiting for a program to read the log pipe \"" + LogFile + "\".") << std::endl;
  if (FLogPipe.WaitToAppendIfRead(LogFile, error, [] { return !StopSignalled(); }) || error != 0)
    return true;  // another failure to open it: the first line written says why
  NoteStopSignalActed();
  LogAppender->FileName.clear();  // no line waits for that pipe any more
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
    if (StopSignalled()) {  // the sessions after a stop are not run
      NoteStopSignalActed();
      break;
    }
    if (TFailedLogs::Has(LogFile)) {  // nor after the log can no longer be written
      TFailedLogs::NoteStoppedRun(LogFile);
      break;
    }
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
  // The log file may be a source of this session: nothing goes into it before the session
  // is loaded and that is ruled out.
  TLogHold hold(*LogAppender);
  Logger->Info(SessionFile);
  // The session object factory's test: the extension must be exactly ".qsn".
  bool isSessionFile = ObjectFactory ? ObjectFactory->IsSessionFile(SessionFile) : ExtractFileExt(SessionFile) == ".qsn";
  if (!isSessionFile) {
    hold.Release();
    FFailed = true;
    Logger->Error("invalid session file: " + SessionFile);
    return;
  }
  // A URL source downloads while the session loads, which can take long or hang: the log
  // must show that as it happens. The download's own file is the only source known by
  // then, so the log is refused when it is that file, and otherwise written from there on.
  // A session whose targets would refuse it fetches nothing: its file stays as it was.
  TBeforeSourceDownload downloadCheck([this, &hold](const std::string& fileName) {
    TLogFileRule(LogFile, lmSameFileOrPath).CheckSource(fileName);
    if (ObjectFactory) CheckTargetsBeforeDownload(SessionFilesOfKeys(*ObjectFactory, SessionFile), fileName);
    hold.Release();
  });
  // One session that cannot be loaded or run fails alone: the next session still runs.
  try {
    // The session keeps its file name for the recent-sessions list, which holds full paths.
    if (!RunSessionFile(ExpandFileName(SessionFile), [&hold] { hold.Release(); })) FFailed = true;
  } catch (const ELogFileIsDataFile& e) {
    FFailed = true;
    Logger->Error(e.what());  // reaches stderr; the held lines and this one never reach that file
    hold.Drop();
  } catch (const std::exception& e) {
    FFailed = true;
    hold.Release();
    Logger->Error(e.what());
    // A session refused as it loaded says what became of its target, as a failed item does.
    const auto* notLoaded = dynamic_cast<const ESessionNotLoaded*>(&e);
    if (notLoaded && !notLoaded->Target.empty()) {
      std::unique_ptr<TOutputer> outputer = ObjectFactory->NewOutputer(SessionFile, LogFile);
      outputer->SetErrorStream(&std::cerr);
      outputer->OutputError(NotWrittenReport(notLoaded->Target));
    }
  }
}

bool TDBConvertCmdLineProcessor::RunSessionFile(const std::string& sessionFile, const std::function<void()>& ready) {
  TConvertSessionCmdHandler handler(ObjectFactory);
  handler.OnSessionReady = ready;
  return handler.Execute(sessionFile, LogFile);
}

void TDBConvertCmdLineProcessor::ExecuteSql() {
  FRunRequested = true;
  FFailed = true;  // no database factory exists in this program
  Logger->Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
}

std::string CmdLineUsage(const std::string& programName) {
  return "usage: " + programName + " session=FILE [logfile=FILE] | workspace=FILE [logfile=FILE]";
}

int RunCmdLineProcessor(const TCmdLineRun& run) {
  InstallStopSignals();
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
    std::cerr << ShownMessage(e.what()) << std::endl;
    return ExitFailed;
  }
  int status = processor.ExitStatus();
  if (status == ExitNothingToRun) {
    for (const std::string& name : processor.UnknownParamNames())
      std::cerr << LowerCase(RunningProgramName) << ": unknown parameter \"" << name << "\"" << std::endl;
    std::cerr << CmdLineUsage(LowerCase(RunningProgramName)) << std::endl;
  }
  return status;
}

void DownloadUrlSource(const std::string& url, const std::string& fileName) {
  TMockProgressMonitor monitor;
  TFileDownloader downloader;
  downloader.SetProgressMonitor(&monitor);
  // Ctrl-C stops the transfer as the wizard's Stop does; a stopped transfer has no file to read.
  downloader.ProcessMessages = [&downloader] {
    if (StopSignalled()) downloader.Stop();
  };
  if (!downloader.Download(url, fileName)) {
    NoteStopSignalActed();
    throw Exception("Download Stopped.");
  }
  if (downloader.Redirected) TLog::GetLogger("cmdline")->Info("Redirected to " + ShownServerUrl(downloader.FinalUrl));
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
