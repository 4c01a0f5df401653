// The application's session manager: the recent lists, the question and dialog that save
// a changed session, and the batch-file dialog for a saved session.
#pragma once

#include <memory>
#include <string>

#include "model/UMRUListFileStore.h"
#include "model/UStoreInfoMRUList.h"
#include "model/USessionSaver.h"

namespace quarlen {

// The batch-file dialog of the user interface.
class TBatchFileDialog {
 public:
  virtual ~TBatchFileDialog() = default;
  // Puts the session file in and derives the log and batch file names from it.
  virtual void SetSessionFile(const std::string& sessionFile) = 0;
  // On OK validates and writes the batch file; the result is not needed.
  virtual int ShowModal() = 0;
};

// Makes batch-file dialogs; the user interface's log-on creator implements it.
class TBatchFileCreator {
 public:
  virtual ~TBatchFileCreator() = default;
  virtual std::unique_ptr<TBatchFileDialog> NewBatchFileDialog() = 0;
};

class TSessionManager {
 public:
  // Reads recent_task_list.txt and saved_tasks.txt from the per-user data folder.
  TSessionManager();

  bool AskSaveSession(TSaveableSession* session);
  // Runs the save dialog; true when the session's file exists afterwards (also when the
  // dialog was cancelled and the file existed before). Offers the batch file when asked.
  bool SaveSession(TSaveableSession* session);
  void MakeBatchFile(const std::string& sessionFile);

  TBatchFileCreator* BatchFileCreator = nullptr;  // not owned; nil in batch mode
  TSessionDialogs* Dialogs = nullptr;             // not owned; nil in batch mode
  std::unique_ptr<TStoreInfoMRUList> TaskList;
  std::unique_ptr<TMRUListFileStore> SavedTasks;
};

}  // namespace quarlen
