// Session save question and dialog.
#include "model/USessionSaver.h"

#include "app/UAppSettings.h"
#include "app/URtl.h"

namespace quarlen {

bool TSessionSaver::AskSave() {
  // Without a session or dialogs nothing is asked, and the answer is No.
  if (!Session || !Dialogs) return false;
  if (Session->IsEmpty() || !Session->IsModified()) return false;
  return Dialogs->AskYesNo("Save changed session now?\n" + Session->GetCaption());
}

void TSessionSaver::Save() {
  // MakeBatch is reset first so that a cancelled dialog, or a run without dialogs, never keeps an
  // earlier choice.
  MakeBatch = false;
  if (!Session || !Dialogs) return;
  TSessionSaveDialogData data;
  data.FileName = Session->GetFileName();
  data.FileFilter = Session->GetFileFilter();
  data.DefaultExt = Session->GetDefaultExt();
  // A session never saved starts in the documents folder. A saved one starts in its own file's
  // folder.
  data.InitialDir = data.FileName.empty() ? GetDocumentsFolder() : ExtractFilePath(data.FileName);
  // The caption's CRLF breaks become two spaces, so the description stays on one line.
  data.Description = "Save Session (" + StringReplace(Session->GetCaption(), "\r\n", "  ") + ")";
  Dialogs->ShowSessionSaveDialog(data);
  if (!data.OK) return;
  Session->Save(data.FileName);
  // MakeBatch is copied only after Session->Save has returned.
  MakeBatch = data.MakeBatch;
}

}  // namespace quarlen
