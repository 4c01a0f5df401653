// Session manager.
#include "model/USessionManager.h"

#include "app/UAppSettings.h"
#include "app/URtl.h"

namespace quarlen {

// Both recent lists are made here, so a session manager always owns them. The saved-task store
// keeps its file in the per-user application data folder.
TSessionManager::TSessionManager()
    : TaskList(std::make_unique<TStoreInfoMRUList>("task", 5)),
      SavedTasks(std::make_unique<TMRUListFileStore>(GetAppDataFolder("Quarlen") + "saved_tasks.txt", 5)) {}

bool TSessionManager::AskSaveSession(TSaveableSession* session) {
  return TSessionSaver(session, Dialogs).AskSave();
}

bool TSessionManager::SaveSession(TSaveableSession* session) {
  TSessionSaver saver(session, Dialogs);
  saver.Save();
  const std::string fileName = session->GetFileName();
  // This is checked after the dialog has closed. A cancelled dialog therefore still returns true
  // when the file was already there. An empty name skips the file test.
  bool exists = !fileName.empty() && FileExists(fileName);
  // The saver sets MakeBatch only when the user confirmed the dialog. The batch dialog is offered
  // only for a file that exists.
  if (exists && saver.MakeBatch) MakeBatchFile(fileName);
  return exists;
}

void TSessionManager::MakeBatchFile(const std::string& sessionFile) {
  // Without a creator no dialog is shown and nothing is made.
  if (!BatchFileCreator) return;
  std::unique_ptr<TBatchFileDialog> dialog = BatchFileCreator->NewBatchFileDialog();
  dialog->SetSessionFile(sessionFile);
  dialog->ShowModal();
}

}  // namespace quarlen
