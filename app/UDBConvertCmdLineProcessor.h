// Decides what a batch run does: a workspace of session files, one session file, or an
// SQL script (which needs database factories this program does not have), and keeps the
// process exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/UCmdLineProcessor.h"
#include "app/UFileSystem.h"

namespace quarlen {

class TDBObjectFactory;
class TDBConvertObjectFactory;
class TLogFileRule;
struct TCmdLineRun;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  using TCmdLineProcessor::TCmdLineProcessor;

  void SetSourceDBObjectFactory(TDBObjectFactory* f) { SourceDBObjectFactory = f; }
  void SetDestDBObjectFactory(TDBObjectFactory* f) { DestDBObjectFactory = f; }
  void SetSourceDBConvertFactory(TDBConvertObjectFactory* f) { SourceDBConvertFactory = f; }
  void SetDestDBConvertFactory(TDBConvertObjectFactory* f) { DestDBConvertFactory = f; }

  // 0 when every session given ran and every item ended "Success"; 1 when anything
  // failed; 2 when no parameter named anything to run. Valid after Execute.
  int ExitStatus() const;
  // The names of the name=value parameters this program does not know, in order.
  std::vector<std::string> UnknownParamNames() const;

  std::string WorkspaceFile;
  std::string SessionFile;
  std::string SqlFile;
  std::string SqlTarget;
  TDBObjectFactory* SourceDBObjectFactory = nullptr;
  TDBObjectFactory* DestDBObjectFactory = nullptr;
  TDBConvertObjectFactory* SourceDBConvertFactory = nullptr;
  TDBConvertObjectFactory* DestDBConvertFactory = nullptr;

 protected:
  bool DoExecute() override;
  virtual void PrepareForSourceDBCmdLine() {}
  virtual void PrepareForDestDBCmdLine() {}
  bool Logon();
  void ExecuteWorkspace();
  void ExecuteSession();
  void ExecuteSql();
  // Runs one checked session file through the session object factory; true when every
  // item ended "Success". `ready` is called once the session is loaded and its log file
  // checked, before the run writes its first line. Raises when the session cannot be loaded
  // (ELogFileIsDataFile when the log file is one of its sources or targets); the caller logs that and
  // goes on with the next session.
  virtual bool RunSessionFile(const std::string& sessionFile, const std::function<void()>& ready);
  // Before the run writes its first line anywhere: refuses a log file that is a file the run
  // reads or replaces (the workspace file, a session file, or a file of one of the sessions),
  // saying why on stderr alone, and waits for a program to read a log that is a named pipe,
  // until a stop signal ends the wait. False when nothing may run.
  bool PrepareLogFile();
  // Raises ELogFileIsDataFile when the log file is a file the session of `sessionFile` reads or
  // replaces (CheckLogFileAgainstFiles), as its keys name them (SessionFilesOfKeys): the
  // session is not loaded, so none of its sources is read and its URL source is not fetched,
  // and a session that could not be loaded is covered too.
  virtual void CheckLogFileAgainstSession(const TLogFileRule& rule, const std::string& sessionFile);

 private:
  bool WaitForLogReader();
  bool FRunRequested = false;
  bool FFailed = false;
  // A log that is a named pipe, held open by the run: its reader sees one stream, not an end
  // after each line.
  TFileHandle FLogPipe;
};

// The lines of a workspace file: split at CR LF, LF or a lone CR, a leading UTF-8
// byte-order mark dropped, no empty line for a final line end; lines kept as written.
std::vector<std::string> ReadWorkspaceLines(const std::string& fileName);

// The one-line usage of the batch program, e.g. "usage: quarlencmd session=FILE ...".
std::string CmdLineUsage(const std::string& programName);

// The batch run of the program: processes the parameters and returns the exit status. When
// nothing was runnable it prints the usage, and the names of unknown parameters, on stderr.
int RunCmdLineProcessor(const TCmdLineRun& run);

// Fetches a URL source into its local file over HTTP(S), showing no progress; raises
// Exception on any failure. The source options run it through SetSourceDownloader.
void DownloadUrlSource(const std::string& url, const std::string& fileName);

// Installs into AppServices() the command-line run and a session manager without
// batch-file dialogs (the desktop program replaces the latter with one that has them),
// and registers DownloadUrlSource as the source options' downloader. RunProgram calls it
// at start-up in both programs.
void InstallCmdLineServices();

}  // namespace quarlen
