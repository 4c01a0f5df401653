// The parts of start-up that live in modules the application core must not depend on
// (the Qt agent, the session object factory, the session manager, the batch-file dialog
// creator and the command-line processor). The program start-up installs them; an unset
// service means that part is absent from this program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarlen {

class TUIAgent;
class TConvertSessionObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TSessionManager;
class TLogonBatchFileCreator;

// Exit status of the processes.
enum : int {
  ExitSuccess = 0,       // every session given ran and every item ended "Success"
  ExitFailed = 1,        // anything failed
  ExitNothingToRun = 2,  // no runnable argument was given
};

// What the command-line processor receives from the application.
struct TCmdLineRun {
  std::vector<std::string> Params;  // one per parameter, in order, unchanged
  TConvertSessionObjectFactory* SessionObjectFactory = nullptr;
  TDBObjectFactory* SourceDBObjectFactory = nullptr;
  TDBObjectFactory* DestDBObjectFactory = nullptr;
  TDBConvertObjectFactory* SourceDBConvertFactory = nullptr;
  TDBConvertObjectFactory* DestDBConvertFactory = nullptr;
};

struct TAppServices {
  // The user-interface agent; the headless agent when unset.
  std::function<std::unique_ptr<TUIAgent>()> NewUIAgent;
  // The program's session object factory. The shared_ptr carries its own deleter, so the
  // application frees it without knowing the class.
  std::function<std::shared_ptr<TConvertSessionObjectFactory>()> NewSessionObjectFactory;
  // The batch-file dialog creator (GUI only).
  std::function<std::shared_ptr<TLogonBatchFileCreator>()> NewBatchFileCreator;
  // The session manager, given the batch-file creator (may be nil); it publishes its
  // saved-task list and store in SavedTaskList and SavedTaskStore.
  std::function<std::shared_ptr<TSessionManager>(TLogonBatchFileCreator*)> NewSessionManager;
  // Runs the command line; returns the exit status.
  std::function<int(const TCmdLineRun&)> RunCmdLine;
};

TAppServices& AppServices();

}  // namespace quarlen
