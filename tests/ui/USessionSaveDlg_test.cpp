// Saving a session from the desktop: the name rules of the Save Session dialog, the flow
// through the session manager into the batch-file dialog, the script it writes, its
// checks, and the scheduler started with the script's name.
#include "USessionSaveDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "UFormHelpers.h"
#include "UTextViewerForm.h"
#include "UUIServices.h"
#include "UiTestSupport.h"
#include "app/URtl.h"

using namespace quarlen;

namespace {

// A session that records where it was saved.
class TPlainSession : public TSaveableSession {
 public:
  bool IsEmpty() override { return false; }
  bool IsModified() override { return true; }
  // Before the first save the caption is two lines joined by CRLF; the second test expects the
  // dialog to show it on one line, each CRLF turned into two spaces: "From : a.csv  To : b.tsv".
  std::string GetCaption() override { return FileName.empty() ? "From : a.csv\r\nTo : b.tsv" : FileName; }
  std::string GetFileName() override { return FileName; }
  std::string GetFileFilter() override { return "Quarlen Session (*.qsn)|*.qsn"; }
  std::string GetDefaultExt() override { return "qsn"; }
  // Keeps the name it was given and writes a one-section session file there, so the test can
  // compare session.FileName with the name the dialog completed.
  void Save(const std::string& fileName) override {
    FileName = fileName;
    test::WriteFile(fileName, "[Convert]\n");
  }
  std::string FileName;
};

// Installs the recording UI services so messages, errors and process starts are kept as strings in
// services.Calls. The destructor removes them and clears ModalHook, so a hook that captured a
// finished test's locals is never run by a later test.
class SessionSaveDlg : public test::UiHomeTest {
 protected:
  SessionSaveDlg() { SetUIServices(&services); }
  ~SessionSaveDlg() override {
    SetUIServices(nullptr);
    ModalHook = nullptr;
  }
  TRecordingUIServices services;
};

TEST_F(SessionSaveDlg, NamesAreCompletedOrRefused) {
  test::WriteFile(File("plain"), "x");
  std::filesystem::create_directories(File("work"));
  auto oldDir = std::filesystem::current_path();
  // Relative names that carry a directory part resolve against the current directory, so it is
  // moved into the test home's "work" folder for the cases.
  std::filesystem::current_path(File("work"));
  struct Case {
    std::string typed, name, message;
  };
  // Each case gives the typed text, the name the edit holds after the check, and the first
  // recorded message. A bare name goes to the app data folder with ".qsn" added, and a blank
  // becomes "_" ("two words" → two_words.qsn). A name with a directory part is resolved against
  // "work" and normalised, and it keeps its own extension ("sub/../mine.cfg" → work/mine.cfg). A
  // folder that is really a file is refused.
  const Case cases[] = {
      {"   ", "", "message: Please choose/enter Sessoin file."},  // blanks name no file
      {"two words", AppDataFolder() + "two_words.qsn", ""},
      {"sub/../mine.cfg", File("work/mine.cfg"), ""},
      {"rel", AppDataFolder() + "rel.qsn", ""},
      {"./rel", File("work/rel.qsn"), ""},
      {File("plain/s.qsn"), File("plain/s.qsn"),
       "message: Can not create Session file \"" + File("plain/s.qsn") + "\": Not a directory, please select another file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    services.Calls.clear();
    TSessionSaveDlg dialog;
    dialog.SetData({"", "Quarlen Session (*.qsn)|*.qsn", "qsn", "", "Save Session (x)"});
    dialog.edtSessionFile->SetFileName(c.typed);
    // CheckSessionFile returns true exactly when the case expects no message.
    EXPECT_EQ(dialog.CheckSessionFile(), c.message.empty());
    EXPECT_EQ(dialog.edtSessionFile->FileName(), c.name);
    EXPECT_EQ(services.Calls.empty() ? "" : services.Calls.front(), c.message);
    // An accepted name is probed for writing, but the probe must not leave the file created.
    if (c.message.empty()) EXPECT_FALSE(test::PathExists(c.name)) << "the probe leaves no file behind";
  }
  std::filesystem::current_path(oldDir);
}

// SaveSession shows the save dialog. Its Batch button saves the session and then shows the batch
// dialog, whose OK writes the script and shows it in a viewer. That makes three modal dialogs in
// this order, each answered by ModalHook.
TEST_F(SessionSaveDlg, SaveAndMakeBatchFileWritesTheSessionThenTheScript) {
  TSessionManager manager;
  ConnectSessionManager(&manager);
  TPlainSession session;
  std::vector<std::string> dialogs;
  std::string description, logName, batchName;
  // ModalHook runs in place of each dialog's modal loop. It records which dialog came, by object
  // name or as "viewer", acts on it, and returns its result so the calling code goes on as if the
  // user had closed it.
  ModalHook = [&](QDialog& dialog) {
    dialogs.push_back(dynamic_cast<TTextViewerForm*>(&dialog) ? "viewer" : dialog.objectName().toStdString());
    if (auto* save = dynamic_cast<TSessionSaveDlg*>(&dialog)) {
      description = save->LblSessionDesc->text().toStdString();
      save->edtSessionFile->SetFileName(File("my tasks.qsn/daily run"));
      // The folder is made before the click so the chosen name's directory exists when Batch
      // checks it. Its ".qsn" ending must not stop ".qsn" being added to "daily run".
      std::filesystem::create_directories(File("my tasks.qsn"));
      QTest::mouseClick(save->BtnBatch, Qt::LeftButton);
    } else if (auto* batch = dynamic_cast<TSimpleBatchFileCreateDlg*>(&dialog)) {
      logName = batch->edtLogFile->FileName();
      batchName = batch->edtBatchFile->FileName();
      // The batch dialog receives the completed session name. The log and script names come from
      // it by swapping the extension: "daily run.qsn" gives "daily run.log" and "daily run.sh".
      EXPECT_EQ(batch->edtSessionFile->FileName(), File("my tasks.qsn/daily run.qsn"));
      EXPECT_TRUE(batch->edtBatchFile->Edit()->isReadOnly());
      QTest::mouseClick(batch->BtnOK, Qt::LeftButton);
    }
    return dialog.result();
  };
  EXPECT_TRUE(manager.SaveSession(&session));
  ConnectSessionManager(nullptr);
  EXPECT_EQ(description, "Save Session (From : a.csv  To : b.tsv)");
  EXPECT_EQ(session.FileName, File("my tasks.qsn/daily run.qsn"));
  EXPECT_EQ(logName, File("my tasks.qsn/daily run.log"));
  EXPECT_EQ(batchName, File("my tasks.qsn/daily run.sh"));
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[2], "viewer") << "the script is shown";
  // Only the "Created" notice goes through the services; the viewer came through ModalHook and was
  // counted in dialogs.
  EXPECT_EQ(services.Calls, std::vector<std::string>{"message: File " + batchName + " Created."});
  std::string script = test::ReadFile(batchName);
  // The script puts the session and log names in single quotes, so the spaces in "my
  // tasks.qsn/daily run" stay inside one word.
  EXPECT_NE(script.find(" session='" + session.FileName + "' logfile='" + logName + "'"), std::string::npos)
      << script;
}

TEST_F(SessionSaveDlg, TheBatchDialogChecksTheNamesInOrder) {
  TSimpleBatchFileCreateDlg dialog;
  dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
  dialog.SetSessionFile(File("s.qsn"));
  struct Case {
    const char* cleared;
    std::string message;
  };
  const Case cases[] = {
      {"edtLogFile", "message: Please enter log file name."},
      {"edtSessionFile", "message: Please enter sessoin file name."},
  };
  // The batch name is cleared first, so every check below would fail; the message that appears
  // shows which check runs first.
  dialog.edtBatchFile->SetFileName("");
  for (const Case& c : cases) {
    // The first case clears only the log name (with the batch name empty) and gets the log
    // message. The second also clears the session name and gets the session message, so the
    // session check comes before the log check.
    dialog.findChild<TFileNameEdit*>(c.cleared)->SetFileName("");
    services.Calls.clear();
    EXPECT_FALSE(dialog.ApplyAndSave());
    EXPECT_EQ(services.Calls, std::vector<std::string>{c.message});
  }
  // SetSessionFile fills the log name again from the session name, so with the batch name cleared,
  // only the batch check is left to fail.
  dialog.SetSessionFile(File("s.qsn"));
  dialog.edtBatchFile->SetFileName("");
  services.Calls.clear();
  EXPECT_FALSE(dialog.ApplyAndSave());
  EXPECT_EQ(services.Calls, std::vector<std::string>{"message: Please enter batch file name."});
  // A refused save writes no script.
  EXPECT_FALSE(test::PathExists(File("s.sh")));
}

TEST_F(SessionSaveDlg, ScheduleTaskStartsTallowickWithTheScriptAsOneArgument) {
  // A stand-in scheduler on PATH that writes down its arguments, one per line.
  std::filesystem::create_directories(File("bin"));
  // The scheduler prints each argument on its own line to a temporary file and then renames it.
  // Because of the rename, the wait below never reads a half-written file.
  test::WriteFile(File("bin/Tallowick"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                             File("args.txt") + ".tmp\"\nmv \"" + File("args.txt") + ".tmp\" \"" +
                                             File("args.txt") + "\"\n");
  // owner_all includes the execute bit, so the script can be started from PATH.
  std::filesystem::permissions(File("bin/Tallowick"), std::filesystem::perms::owner_all);
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (File("bin") + ":" + oldPath).c_str(), 1);
  // The folder name holds a space, an apostrophe and double quotes. It shows that the script path
  // reaches the scheduler as one argv entry, with no shell quoting in between.
  std::filesystem::create_directories(File("it's \"here\" now"));
  const std::string session = File("it's \"here\" now/a b.qsn");
  test::WriteFile(session, "[Convert]\n");
  SetUIServices(nullptr);  // the real start, through PATH and without a shell
  TSimpleBatchFileCreateDlg dialog;
  dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
  dialog.SetSessionFile(session);
  QTest::mouseClick(dialog.BtnScheduleTask, Qt::LeftButton);
  // Result is true once the scheduler has been started.
  EXPECT_TRUE(dialog.Result);
  // The start does not wait for the process, so the test polls for up to 10 seconds until the
  // argument file appears.
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::PathExists(File("args.txt")); }, 10000));
  setenv("PATH", oldPath.c_str(), 1);
  // A single line means a single argument: "application=" followed by the script path, with its
  // quotes and spaces kept as they are.
  EXPECT_EQ(test::ReadFile(File("args.txt")), "application=" + File("it's \"here\" now/a b.sh") + "\n");
  // Scheduling writes the script next to the session before starting the scheduler.
  EXPECT_TRUE(test::PathExists(File("it's \"here\" now/a b.sh")));

  // A scheduler that cannot be started is reported.
  SetUIServices(&services);
  // With StartError set, the recording services refuse the start. Two calls are then recorded, the
  // attempted start and the error shown, and Result stays false.
  services.StartError = "The program Tallowick could not be started.";
  TSimpleBatchFileCreateDlg failing;
  failing.SetBatchOptions(std::make_unique<TBatchOptions>());
  failing.SetSessionFile(session);
  QTest::mouseClick(failing.BtnScheduleTask, Qt::LeftButton);
  EXPECT_FALSE(failing.Result);
  EXPECT_EQ(services.Calls, (std::vector<std::string>{"start: Tallowick application=" + File("it's \"here\" now/a b.sh"),
                                                      "error: The program Tallowick could not be started."}));
}

}  // namespace
