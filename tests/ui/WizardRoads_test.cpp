// Whole conversions set up in the real desktop program: the main window's New Convert, Select
// Convert Type by its radio buttons, each wizard page through its controls, Enter for Next,
// OK for "Start Converting?", the run, and Save Session. Each road compares the written target
// with the file it should be, then runs quarlencmd on the saved session and compares again.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UMainForm.h"
#include "UOpenFolderDlg.h"
#include "UOpenTxtDlg.h"
#include "UOutputDlg.h"
#include "USaveFileSetDlg.h"
#include "USaveSqlDlg.h"
#include "USaveTargetDlg.h"
#include "USelectTypeDlg.h"
#include "USessionSaveDlg.h"
#include "USummaryDlg.h"
#include "UUIServices.h"
#include "UWizardDlg.h"
#include "UWizardPages.h"
#include "WizardTestSupport.h"
#include "app/UAppGlobals.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "model/USessionManager.h"

using namespace quarlen;

namespace {

using TPageAct = std::function<void(TWizardDlg*)>;

class WizardRoads : public test::WizardTest {
 protected:
  WizardRoads() {
    ConnectSessionManager(&manager);
    std::filesystem::create_directories(File("out"));
    test::WriteFile(File("orders.csv"),
                    "id,customer,amount\r\n1,Ada Lovelace,12.50\r\n2,\"Hopper, Grace\",7.25\r\n3,Alan Turing,30\r\n");
  }
  ~WizardRoads() override {
    ConnectSessionManager(nullptr);
    ModalHook = nullptr;
  }

  static void Click(TRadioGroup* group, const char* item) {
    for (int i = 0; i < group->Count(); ++i)
      if (group->Button(i)->text() == item) group->Button(i)->click();
  }
  static TWizardWindow* RunningWizard() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<TWizardWindow*>(widget); window && window->Running()) return window;
    return nullptr;
  }

  // Walks the running wizard: `act` fills each page, Enter moves on; on the run page the
  // run is awaited, the session saved as `session` and the page closed.
  void Drive(const TPageAct& act, const std::string& session, bool keyboard = false) {
    TWizardWindow* window = RunningWizard();
    ASSERT_NE(window, nullptr);
    for (int step = 0; step < 10; ++step) {
      TWizardDlg* page = window->CurrentPage();
      if (auto* run = dynamic_cast<TOutputDlg*>(page)) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Asked() && !run->Running(); }, 60000));
        if (!session.empty()) {
          ModalHook = [&](QDialog& dialog) {
            if (auto* save = dynamic_cast<TSessionSaveDlg*>(&dialog)) {
              save->edtSessionFile->SetFileName(session);
              QTest::mouseClick(save->BtnSave, Qt::LeftButton);
            }
            return dialog.result();
          };
          run->btnSaveConfig->click();
        }
        services.Answers.push_back(false);  // should it ask to save again
        run->btnClose->click();
        return;
      }
      act(page);
      services.Calls.clear();
      QWidget* target = keyboard ? window->focusWidget() : static_cast<QWidget*>(window);
      QTest::keyClick(target ? target : window, Qt::Key_Return);
      ASSERT_NE(window->CurrentPage(), page) << page->objectName().toStdString() << " refused: "
                                             << testing::PrintToString(services.Calls);
    }
    FAIL() << "the road never reached the run page";
  }
  bool Asked() const {
    for (const std::string& call : services.Calls)
      if (call.find("Start Converting?") != std::string::npos) return true;
    return false;
  }
  // A new conversion from the main window: the source and target chosen in Select Convert
  // Type, then the wizard walked with `act` and saved as `session`.
  void NewRoad(const char* from, const char* source, const char* to, const char* target, const TPageAct& act,
               const std::string& session) {
    TMainForm form;
    services.Answers = {true};  // "Start Converting?"
    ModalHook = [&](QDialog& dialog) {
      auto& select = dynamic_cast<TSelectTypeDlg&>(dialog);
      Click(select.rgSourceFrom, from);
      Click(select.rgSourceFormat, source);
      Click(select.rgTargetTo, to);
      Click(select.rgTargetFormat, target);
      select.btnNext->click();
      test::Later([&] { Drive(act, session); });
      return 1;
    };
    form.actNewConvertExecute();
  }
  // Runs quarlencmd on the saved session; its status.
  int RunCmd(const std::string& session) {
    std::string output;
    int status = test::RunCommand("cd '" + Home() + "' && '" + test::ProgramPath("quarlencmd") + "' session='" +
                                      session + "' logfile='" + File("cmd.log") + "' 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output << test::ReadFile(File("cmd.log"));
    return status;
  }
  // The target as the wizard wrote it equals `expected`, and quarlencmd writes it again the same.
  void CheckTarget(const std::string& file, const std::string& expected, const std::string& session) {
    const std::string written = test::ReadFile(file);
    EXPECT_EQ(written, expected) << file;
    std::filesystem::remove(file);
    RunCmd(session);
    EXPECT_EQ(test::ReadFile(file), written) << "quarlencmd on " << session;
  }

  static std::string Expected(const std::string& name) {
    return test::ReadFile(std::string(QUARLEN_TEST_DATA) + "/ui/roads/" + name);
  }

  // Page fillers.
  TPageAct SourceFile(const std::string& file) {
    return [file](TWizardDlg* page) {
      if (auto* txt = dynamic_cast<TOpenTxtDlg*>(page)) {
        txt->edtDataFile->SetFileName(file);
        txt->cbbQuote->setCurrentText("\"");
      }
    };
  }
  static TPageAct All(std::initializer_list<TPageAct> acts) {
    std::vector<TPageAct> list(acts);
    return [list](TWizardDlg* page) {
      for (const TPageAct& act : list) act(page);
    };
  }
  TPageAct TargetFile(const std::string& file) {
    return [file](TWizardDlg* page) {
      if (auto* target = dynamic_cast<TSaveTargetDlg*>(page)) target->edtDataFile->SetFileName(file);
    };
  }
  TPageAct LogFile() {
    return [this](TWizardDlg* page) {
      if (auto* summary = dynamic_cast<TSimpleSummaryDlg*>(page)) summary->edtLogFile->SetFileName(File("road.log"));
    };
  }

  TSessionManager manager;
};

TEST_F(WizardRoads, ACsvFileBecomesEachSingleTargetFormat) {
  struct Road {
    const char* format;
    const char* file;
    TPageAct settings;
  };
  auto quote = [](const char* text) {
    return [text](TWizardDlg* page) {
      if (auto* box = page->findChild<QComboBox*>("cbbQuote"); box && dynamic_cast<TSaveTargetDlg*>(page))
        box->setCurrentText(text);
    };
  };
  const Road roads[] = {
      {"TXT", "orders.txt", [](TWizardDlg*) {}},  // the page's own defaults: "|" and "'"
      {"CSV", "orders.csv", quote("\"")},
      {"TSV", "orders.tsv", quote("None")},
      {"XML", "orders.xml", [](TWizardDlg*) {}},
      {"JSON", "orders.json", [](TWizardDlg*) {}},
      {"Html", "orders.html", [](TWizardDlg*) {}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.format);
    const std::string target = File(std::string("out/") + road.file);
    const std::string session = File(std::string("road-") + road.format + ".qsn");
    NewRoad("File", "CSV", "File", road.format,
            All({SourceFile(File("orders.csv")), TargetFile(target), road.settings, LogFile()}), session);
    ASSERT_TRUE(test::PathExists(session));
    CheckTarget(target, Expected(road.file), session);
  }
}

TEST_F(WizardRoads, ACsvFileBecomesAnSqlUpsertScriptWithItsKey) {
  const std::string target = File("out/orders.sql");
  auto sql = [&](TWizardDlg* page) {
    auto* page_ = dynamic_cast<TSaveSqlDlg*>(page);
    if (!page_) return;
    page_->edtDataFile->SetFileName(target);
    page_->cbbDBType->setCurrentText("PostgreSQL");
    page_->cbbMode->setCurrentText("Upsert");
    page_->cbbUpdateKey->setCurrentText("id");
  };
  NewRoad("File", "CSV", "File", "SQL", All({SourceFile(File("orders.csv")), sql, LogFile()}), File("sql.qsn"));
  CheckTarget(target, Expected("orders.sql"), File("sql.qsn"));
}

TEST_F(WizardRoads, AFolderBecomesOneFileWithTheFileNameColumn) {
  std::filesystem::create_directories(File("parts"));
  test::WriteFile(File("parts/a.csv"), "id,part\r\n1,bolt\r\n");
  test::WriteFile(File("parts/b.csv"), "id,part\r\n2,nut\r\n3,gear\r\n");
  auto folder = [this](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenFolderDlg*>(page)) {
      open->edtDataFolder->SetFolder(File("parts"));
      open->cbbFilter->setCurrentText("*.csv");
      open->chkFileNameAsColumn->setChecked(true);
    }
  };
  const std::string target = File("out/parts.csv");
  NewRoad("Files", "CSV", "File", "CSV", All({folder, TargetFile(target), LogFile()}), File("parts.qsn"));
  CheckTarget(target, Expected("parts.csv"), File("parts.qsn"));
}

TEST_F(WizardRoads, AFolderBecomesAFolderOfJsonFilesThroughOneColumnMap) {
  std::filesystem::create_directories(File("parts"));
  test::WriteFile(File("parts/a.csv"), "id,part\r\n1,bolt\r\n");
  test::WriteFile(File("parts/b.csv"), "id,part\r\n2,nut\r\n3,gear\r\n");
  std::filesystem::create_directories(File("json"));
  auto pages = [this](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenFolderDlg*>(page)) {
      open->edtDataFolder->SetFolder(File("parts"));
      open->cbbFilter->setCurrentText("*.csv");
    } else if (auto* set = dynamic_cast<TSaveFileSetDlg*>(page)) {
      set->edtDataFolder->SetFolder(File("json"));
      set->cbMapColumns->setChecked(true);
      set->grdFields->SetCell(TSaveFileSetDlg::colDest + 1, 2, "name");
    }
  };
  NewRoad("Files", "CSV", "Files", "JSON", All({pages, LogFile()}), File("json.qsn"));
  for (const char* name : {"a.json", "b.json"}) CheckTarget(File(std::string("json/") + name), Expected(name), File("json.qsn"));
}

TEST_F(WizardRoads, ASavedSessionReopensAndRunsUnchangedAlsoByKeyboardAlone) {
  const std::string target = File("out/orders.tsv");
  NewRoad("File", "CSV", "File", "TSV", All({SourceFile(File("orders.csv")), TargetFile(target), LogFile()}),
          File("tsv.qsn"));
  const std::string first = test::ReadFile(target);
  const std::string saved = test::ReadFile(File("tsv.qsn"));
  ASSERT_FALSE(first.empty());
  std::filesystem::remove(target);

  // Open Session, then every page by Enter alone: the loaded settings pass as they are.
  TMainForm form;
  services.Answers = {true};
  services.FileNames = {File("tsv.qsn")};
  test::Later([&] { Drive([](TWizardDlg*) {}, "", true); });
  form.actOpenSessionExecute();
  EXPECT_EQ(test::ReadFile(target), first);
  EXPECT_EQ(test::ReadFile(File("tsv.qsn")), saved) << "nothing changed, nothing saved";

  // A new road by keyboard: the file typed into the focused field, Tab to the grid, Space
  // leaves the first column out, Enter on every page.
  std::filesystem::remove(target);
  test::WriteFile(File("plain.csv"), "id,customer,amount\r\n1,Ada Lovelace,12.50\r\n2,Grace Hopper,7.25\r\n");
  auto keys = [&](TWizardDlg* page) {
    QWidget* focus = page->window()->focusWidget();
    if (dynamic_cast<TOpenTxtDlg*>(page)) {
      QTest::keyClicks(focus, QString::fromStdString(File("plain.csv")));
    } else if (auto* set = dynamic_cast<TSaveTargetDlg*>(page)) {
      QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focus, QString::fromStdString(target));
      while (page->window()->focusWidget() != set->grdFieldMap)
        QTest::keyClick(page->window()->focusWidget(), Qt::Key_Tab);
      QTest::keyClick(set->grdFieldMap, Qt::Key_Space);
    }
  };
  services.Answers = {true};
  ModalHook = [&](QDialog& dialog) {
    auto& select = dynamic_cast<TSelectTypeDlg&>(dialog);
    Click(select.rgSourceFormat, "CSV");
    Click(select.rgTargetFormat, "TSV");
    select.btnNext->click();
    test::Later([&] { Drive(keys, "", true); });
    return 1;
  };
  form.actNewConvertExecute();
  EXPECT_EQ(test::ReadFile(target), Expected("orders-by-keyboard.tsv"));
}

}  // namespace
