// Asks whether a changed session should be saved and runs the session save dialog.
// The session and the dialogs are reached through small interfaces, so this code needs
// neither the session classes nor the window toolkit.
#pragma once

#include <string>

namespace quarlen {

// What the saver uses of a task session.
class TSaveableSession {
 public:
  virtual ~TSaveableSession() = default;
  virtual bool IsEmpty() = 0;
  virtual bool IsModified() = 0;
  virtual std::string GetCaption() = 0;
  virtual std::string GetFileName() = 0;    // "" for a session never saved or loaded
  virtual std::string GetFileFilter() = 0;  // "Quarlen Session (*.qsn)|*.qsn"
  virtual std::string GetDefaultExt() = 0;  // without the point
  // Saves to the file (and adds it to the recent list).
  virtual void Save(const std::string& fileName) = 0;
};

// The fields of the session save form that the saver presets and reads back.
struct TSessionSaveDialogData {
  std::string FileName, FileFilter, DefaultExt, InitialDir;
  std::string Description;
  bool OK = false;         // OK or "Save && Make Batch File" was chosen
  bool MakeBatch = false;  // "Save && Make Batch File" was chosen
};

// The dialogs the user interface provides for saving sessions.
class TSessionDialogs {
 public:
  virtual ~TSessionDialogs() = default;
  // A question with the buttons Yes and No; true only for Yes.
  virtual bool AskYesNo(const std::string& message) = 0;
  // Shows the session save form modally with the preset fields and fills in the answer.
  virtual void ShowSessionSaveDialog(TSessionSaveDialogData& data) = 0;
};

class TSessionSaver {
 public:
  // Without dialogs (batch mode) nothing is asked and nothing is saved.
  TSessionSaver(TSaveableSession* session, TSessionDialogs* dialogs) : Session(session), Dialogs(dialogs) {}

  // True only for a session that is not empty, is modified, and the user answers Yes to
  // "Save changed session now?" followed by the session's caption.
  bool AskSave();
  // Shows the save form and saves the session to the chosen file when confirmed.
  void Save();

  TSaveableSession* Session;
  TSessionDialogs* Dialogs;
  bool MakeBatch = false;
};

}  // namespace quarlen
