// Session manager and saver with a stand-in session and stand-in dialogs.
#include "model/USessionManager.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

// A session whose emptiness and modified flags the tests set directly; Save records every name it
// is given, adopts it as the session's file name and writes a one-section file there.
class FakeSession : public TSaveableSession {
 public:
  bool Empty = false, Modified = true;
  std::string FileName, Caption = "Csv -> Sql\r\n12 items";
  std::vector<std::string> SavedTo;
  bool IsEmpty() override { return Empty; }
  bool IsModified() override { return Modified; }
  // Until a file name is set the caption is two lines joined by CRLF. The tests expect it verbatim
  // in the yes/no question, but with the CRLF shown as two spaces in the save dialog's
  // description.
  std::string GetCaption() override { return FileName.empty() ? Caption : FileName; }
  std::string GetFileName() override { return FileName; }
  std::string GetFileFilter() override { return "Quarlen Session (*.qsn)|*.qsn"; }
  std::string GetDefaultExt() override { return "qsn"; }
  void Save(const std::string& fileName) override {
    FileName = fileName;
    SavedTo.push_back(fileName);
    test::WriteFile(fileName, "[Convert]\r\n");
  }
};

// One object serves as the yes/no asker, the save dialog and the batch-file creator. It records
// every question, a copy of the save dialog data it was shown, and each session file handed to a
// batch dialog.
class FakeDialogs : public TSessionDialogs, public TBatchFileCreator {
 public:
  bool Yes = true;
  TSessionSaveDialogData Answer;  // what the user enters
  std::vector<std::string> Questions;
  TSessionSaveDialogData Shown;
  std::vector<std::string> BatchSessions;

  bool AskYesNo(const std::string& message) override {
    Questions.push_back(message);
    return Yes;
  }
  // The data is copied before it is changed, so Shown keeps what the manager offered. A blank
  // Answer.FileName leaves the proposed name in place, while OK and MakeBatch are always
  // overwritten.
  void ShowSessionSaveDialog(TSessionSaveDialogData& data) override {
    Shown = data;
    if (!Answer.FileName.empty()) data.FileName = Answer.FileName;
    data.OK = Answer.OK;
    data.MakeBatch = Answer.MakeBatch;
  }
  struct Dialog : TBatchFileDialog {
    FakeDialogs* Owner;
    explicit Dialog(FakeDialogs* owner) : Owner(owner) {}
    // Each batch dialog reports its session file back to the owner, so the test can see which file
    // a batch was made for.
    void SetSessionFile(const std::string& file) override { Owner->BatchSessions.push_back(file); }
    int ShowModal() override { return 1; }
  };
  std::unique_ptr<TBatchFileDialog> NewBatchFileDialog() override { return std::make_unique<Dialog>(this); }
};

class SessionManager : public test::HomeTest {
 protected:
  FakeSession Session;
  FakeDialogs Dialogs;
  std::unique_ptr<TSessionManager> Manager;
  // Both pointers refer to the same Dialogs object, so one record covers questions, save dialogs
  // and batch files.
  void SetUp() override {
    Manager = std::make_unique<TSessionManager>();
    Manager->Dialogs = &Dialogs;
    Manager->BatchFileCreator = &Dialogs;
  }
};

TEST_F(SessionManager, AskSaveOnlyForChangedNonEmptySessionAndYes) {
  struct Case {
    bool empty, modified, yes, result;
    size_t questions;
  } cases[] = {
      {false, true, true, true, 1}, {false, true, false, false, 1},
      {true, true, true, false, 0},  {false, false, true, false, 0},
  };
  for (const Case& c : cases) {
    Session.Empty = c.empty, Session.Modified = c.modified, Dialogs.Yes = c.yes;
    Dialogs.Questions.clear();
    EXPECT_EQ(Manager->AskSaveSession(&Session), c.result);
    ASSERT_EQ(Dialogs.Questions.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(Dialogs.Questions[0], "Save changed session now?\nCsv -> Sql\r\n12 items");
    }
  }
  Manager->Dialogs = nullptr;  // batch mode asks nothing
  EXPECT_FALSE(Manager->AskSaveSession(&Session));
}

TEST_F(SessionManager, SaveSessionThroughTheDialog) {
  // Cancelled: nothing saved; the answer is whether the file already existed.
  EXPECT_FALSE(Manager->SaveSession(&Session));
  // No file name yet, so the dialog starts in the home Documents folder and the description
  // carries the session caption.
  EXPECT_EQ(Dialogs.Shown.Description, "Save Session (Csv -> Sql  12 items)");
  EXPECT_EQ(Dialogs.Shown.InitialDir, Home() + "/Documents/");
  EXPECT_TRUE(Session.SavedTo.empty());

  Dialogs.Answer.FileName = File("s/a.qsn");
  Dialogs.Answer.OK = true;
  EXPECT_TRUE(Manager->SaveSession(&Session));
  EXPECT_EQ(Session.SavedTo, std::vector<std::string>{File("s/a.qsn")});
  EXPECT_TRUE(Dialogs.BatchSessions.empty());

  // The session now has a file name from the previous save, so the dialog proposes that name and
  // its folder; MakeBatch then passes the saved file to a batch dialog.
  Dialogs.Answer.MakeBatch = true;
  EXPECT_TRUE(Manager->SaveSession(&Session));
  EXPECT_EQ(Dialogs.Shown.FileName, File("s/a.qsn"));
  EXPECT_EQ(Dialogs.Shown.InitialDir, File("s/"));
  EXPECT_EQ(Dialogs.Shown.FileFilter, "Quarlen Session (*.qsn)|*.qsn");
  EXPECT_EQ(Dialogs.BatchSessions, std::vector<std::string>{File("s/a.qsn")});
}

TEST_F(SessionManager, RecentListsLiveInTheDataFolder) {
  // Add writes saved_tasks.txt in the data folder at once, with CRLF line ends; a fresh
  // TSessionManager reads the entry back.
  Manager->SavedTasks->Add("/x/a.qsn");
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "saved_tasks.txt"), "/x/a.qsn\r\n");
  EXPECT_EQ(Manager->TaskList->Store->StoreFile, AppDataFolder() + "recent_task_list.txt");
  EXPECT_EQ(TSessionManager().SavedTasks->GetItem(0), "/x/a.qsn");
}

}  // namespace
}  // namespace quarlen
