// Whole conversions set up in the real desktop program: the main window's New Convert, Select
// Convert Type by its radio buttons, each wizard page through its controls, Enter for Next,
// OK for "Start Converting?", the run, and Save Session. Each road compares the written target
// with the file it should be (a workbook by its cells as openpyxl or xlrd reads them back), then runs
// quarlencmd on the saved session and compares again.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UMainForm.h"
#include "UOpenExcelDlg.h"
#include "UOpenFolderDlg.h"
#include "UOpenIniDlg.h"
#include "UOpenJsonDlg.h"
#include "UOpenRdfDlg.h"
#include "UOpenTxtDlg.h"
#include "UOpenUrlDlg.h"
#include "UOpenXmlDlg.h"
#include "UOutputDlg.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetDlg.h"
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
#include "spreadsheet/UExcelReader.h"

using namespace quarlen;

namespace {

using TPageAct = std::function<void(TWizardDlg*)>;

// Fixture for whole conversions run through the real main form. The constructor sets process-wide
// state: the GUI flag and the session manager connection. The destructor puts that state back, so
// later tests in the same program start from the same ground. Each test builds its own TMainForm
// inside a road helper.
class WizardRoads : public test::WizardTest {
 protected:
  WizardRoads() {
    // Every road reads orders.csv; its second row's customer field is quoted because it holds a
    // comma, which is why the source fillers set the quote character to a double quote.
    GUIRunning = true;  // as in the desktop program: a loaded URL session keeps its downloaded file
    RegisterExcelAdapters();
    // manager is constructed before this body runs, so its address is valid here. Members are
    // destroyed only after the destructor body, so the disconnect there happens while manager
    // still exists.
    ConnectSessionManager(&manager);
    std::filesystem::create_directories(File("out"));
    // The file has CRLF line ends and three data rows, one of them with a quoted field.
    test::WriteFile(File("orders.csv"),
                    "id,customer,amount\r\n1,Ada Lovelace,12.50\r\n2,\"Hopper, Grace\",7.25\r\n3,Alan Turing,30\r\n");
  }
  ~WizardRoads() override {
    GUIRunning = false;
    ConnectSessionManager(nullptr);
    // ModalHook lambdas capture locals of the helpers that set them (the session name, the
    // fillers), so a hook left in place would refer to dead objects in the next test.
    ModalHook = nullptr;
  }

  // Clicks every button of the group whose caption equals `item` exactly. If no caption matches,
  // nothing is clicked and no error is raised, so the dialog keeps its own choice. The road then
  // fails later, at a page it did not expect.
  static void Click(TRadioGroup* group, const char* item) {
    for (int i = 0; i < group->Count(); ++i)
      if (group->Button(i)->text() == item) group->Button(i)->click();
  }
  // Returns the first top-level TWizardWindow whose Running() is true, or nullptr; Drive asserts
  // it found one, so Drive must be called only after the wizard's modal loop has started.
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
    // At most ten pages are walked; a road that keeps moving without reaching the run page ends in
    // the FAIL below rather than looping forever.
    for (int step = 0; step < 10; ++step) {
      TWizardDlg* page = window->CurrentPage();
      if (auto* run = dynamic_cast<TOutputDlg*>(page)) {
        // Waits up to 60 s until the "Start Converting?" question has been recorded and the run
        // has finished. That question is the only sign that Next on the last page was accepted and
        // the run began.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Asked() && !run->Running(); }, 60000));
        if (!session.empty()) {
          // Set only now, so the hook meets the Save Session dialog opened by btnSaveConfig. It
          // fills in the file name and clicks Save, then returns the dialog's own result so the
          // caller sees what the Save button left there.
          ModalHook = [&](QDialog& dialog) {
            if (auto* save = dynamic_cast<TSessionSaveDlg*>(&dialog)) {
              save->edtSessionFile->SetFileName(session);
              QTest::mouseClick(save->BtnSave, Qt::LeftButton);
            }
            return dialog.result();
          };
          run->btnSaveConfig->click();
        }
        // Queued as the answer should Close ask whether to save a changed session; the loop below
        // then checks that no such question was recorded at all.
        services.Answers.push_back(false);  // should it ask to save again
        run->btnClose->click();
        // The session was saved just before Close, so a question about saving a changed session
        // here would mean the saved state and the pages disagree.
        if (!session.empty())
          for (const std::string& call : services.Calls)
            EXPECT_EQ(call.find("Save changed session"), std::string::npos) << session << " saved just now counts as changed";
        return;
      }
      act(page);
      // Cleared after the page is filled and before Enter. The failure message below then lists
      // only what this page's Next reported, and on the last page Calls holds just the "Start
      // Converting?" question that Asked looks for.
      services.Calls.clear();
      // With `keyboard`, Enter goes to the focused control as a user's key press would, so a
      // control that consumes Enter is tested too. Otherwise, or when nothing has focus, it goes
      // to the window itself.
      QWidget* target = keyboard ? window->focusWidget() : static_cast<QWidget*>(window);
      QTest::keyClick(target ? target : window, Qt::Key_Return);
      // A page that stays current refused Next; the recorded calls usually carry the message it
      // showed.
      ASSERT_NE(window->CurrentPage(), page) << page->objectName().toStdString() << " refused: "
                                             << testing::PrintToString(services.Calls);
    }
    FAIL() << "the road never reached the run page";
  }
  bool Asked() const {
    // True once any recorded call contains the "Start Converting?" text, whatever the answer was.
    for (const std::string& call : services.Calls)
      if (call.find("Start Converting?") != std::string::npos) return true;
    return false;
  }
  // A new conversion from the main window: the source and target chosen in Select Convert
  // Type, then the wizard walked with `act` and saved as `session`.
  void NewRoad(const char* from, const char* source, const char* to, const char* target, const TPageAct& act,
               const std::string& session) {
    // The form lives only for this call: actNewConvertExecute returns after the whole wizard,
    // including Drive, has finished inside its modal loops.
    TMainForm form;
    // One queued answer: yes to "Start Converting?"; Drive adds the answer for Close.
    services.Answers = {true};  // "Start Converting?"
    ModalHook = [&](QDialog& dialog) {
      // The first modal dialog must be Select Convert Type; a reference dynamic_cast throws
      // std::bad_cast if another dialog arrives first.
      auto& select = dynamic_cast<TSelectTypeDlg&>(dialog);
      Click(select.rgSourceFrom, from);
      Click(select.rgSourceFormat, source);
      Click(select.rgTargetTo, to);
      Click(select.rgTargetFormat, target);
      // Next is clicked before the hook returns, then Drive is queued to run once the wizard's own
      // event loop starts. Queueing it directly would run it before the wizard window exists.
      select.btnNext->click();
      test::Later([&] { Drive(act, session); });
      // 1 is the value of QDialog::Accepted.
      return 1;
    };
    form.actNewConvertExecute();
  }
  // Open Session, then Enter alone on every page: the pages show what the session stores, so
  // the run writes the same target and Close does not ask to save a changed session.
  void Reopen(const std::string& session) {
    // The session's bytes are taken before the run, so the comparison below shows that nothing
    // rewrote the file.
    const std::string saved = test::ReadFile(session);
    {
      TMainForm form;
      services.Answers = {true};
      // The Open Session file prompt is answered with `session`; Drive is queued with no filler
      // and no save, pressing Enter on the focused control of each page.
      services.FileNames = {session};
      test::Later([&] { Drive([](TWizardDlg*) {}, "", true); });
      form.actOpenSessionExecute();
    }
    for (const std::string& call : services.Calls)
      EXPECT_EQ(call.find("Save changed session"), std::string::npos) << session << " counts as changed";
    EXPECT_EQ(test::ReadFile(session), saved);
  }
  // Runs quarlencmd on the saved session; its status.
  int RunCmd(const std::string& session) {
    std::string output;
    // The command runs from the home folder so any relative name in the session resolves there.
    // Its log goes to cmd.log, which is printed with the output when the status is not zero.
    int status = test::RunCommand("cd '" + Home() + "' && '" + test::ProgramPath("quarlencmd") + "' session='" +
                                      session + "' logfile='" + File("cmd.log") + "' 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output << test::ReadFile(File("cmd.log"));
    // Callers ignore the status; the EXPECT above already records a failure and lets the
    // comparison that follows still run.
    return status;
  }
  // The target as the wizard wrote it equals `expected`, and quarlencmd writes it again the same.
  void CheckTarget(const std::string& file, const std::string& expected, const std::string& session) {
    const std::string written = test::ReadFile(file);
    EXPECT_EQ(written, expected) << file;
    // Removed first, so the later comparison shows quarlencmd wrote the file rather than finding
    // the wizard's copy.
    std::filesystem::remove(file);
    RunCmd(session);
    EXPECT_EQ(test::ReadFile(file), written) << "quarlencmd on " << session;
  }

  // A workbook as a peer reads it back (openpyxl an .xlsx, xlrd an .xls): each sheet's name,
  // then its rows of cell values ("#" before numbers).
  std::string Cells(const std::string& file) {
    // v() prints None as empty and numbers as '#' plus repr. bool is excluded because it is an int
    // subclass in Python, so True prints "True". xlrd reports booleans as numbers, hence the ctype
    // test. A row ('bolt', 2, None) prints "bolt|#2|".
    test::WriteFile(File("cells.py"),
                    "import sys\n"
                    "def v(x):\n"
                    "  if x is None: return ''\n"
                    "  if isinstance(x, (int, float)) and not isinstance(x, bool): return '#' + repr(x)\n"
                    "  return str(x)\n"
                    "if sys.argv[1].endswith('.xls'):\n"
                    "  import xlrd\n"
                    "  for ws in xlrd.open_workbook(sys.argv[1]).sheets():\n"
                    "    print(ws.name)\n"
                    "    for r in range(ws.nrows):\n"
                    "      print('|'.join(v(bool(c.value) if c.ctype == xlrd.XL_CELL_BOOLEAN else c.value)\n"
                    "                     for c in ws.row(r)))\n"
                    "else:\n"
                    "  import openpyxl\n"
                    "  for ws in openpyxl.load_workbook(sys.argv[1]):\n"
                    "    print(ws.title)\n"
                    "    for row in ws.iter_rows(values_only=True): print('|'.join(v(c) for c in row))\n");
    std::string output;
    EXPECT_EQ(test::RunCommand("/usr/bin/python3 '" + File("cells.py") + "' '" + file + "' 2>&1", &output), 0) << output;
    return output;
  }

  static std::string Expected(const std::string& name) {
    // Expected contents live under tests/data/ui/roads, one file per road named as the target.
    return test::ReadFile(std::string(QUARLEN_TEST_DATA) + "/ui/roads/" + name);
  }

  // Page fillers.
  TPageAct SourceFile(const std::string& file) {
    // Acts only on the delimited-text source page and ignores every other page, so it can be
    // combined with other fillers in All.
    return [file](TWizardDlg* page) {
      if (auto* txt = dynamic_cast<TOpenTxtDlg*>(page)) {
        txt->edtDataFile->SetFileName(file);
        // The quote is set so that the quoted customer field with a comma reads as one field.
        txt->cbbQuote->setCurrentText("\"");
      }
    };
  }
  static TPageAct All(std::initializer_list<TPageAct> acts) {
    // Copied into a vector because an initializer_list's array ends with the full expression,
    // while the returned lambda outlives it. Every filler is applied to every page in the order
    // given, so a later filler can override an earlier one on the same page.
    std::vector<TPageAct> list(acts);
    return [list](TWizardDlg* page) {
      for (const TPageAct& act : list) act(page);
    };
  }
  TPageAct TargetFile(const std::string& file) {
    return [file](TWizardDlg* page) {
      // Only the delimited-text target page; other target pages need their own fillers.
      if (auto* target = dynamic_cast<TSaveTargetDlg*>(page)) target->edtDataFile->SetFileName(file);
    };
  }
  // The quote of a delimited-text target page.
  static TPageAct Quote(const char* text) {
    return [text](TWizardDlg* page) {
      // Limited to target pages, so the source page's own cbbQuote is left to SourceFile. On a
      // non-editable combo box, setCurrentText changes the choice only when an item has that text;
      // otherwise the page's default stays.
      if (auto* box = page->findChild<QComboBox*>("cbbQuote"); box && dynamic_cast<TSaveTargetDlg*>(page))
        box->setCurrentText(text);
    };
  }
  // The file of a structured source page, typed into its file field.
  static TPageAct StructuredFile(const std::string& file) {
    return [file](TWizardDlg* page) {
      // The text page is skipped even though it may share the base, so this filler never changes a
      // delimited-text source page's file.
      if (auto* open = dynamic_cast<TOpenSourceDlg*>(page); open && !dynamic_cast<TOpenTxtDlg*>(page))
        open->edtDataFile->SetFileName(file);
    };
  }
  // Walks a node tree as a user does: a click on each node in turn from the top, the arrow
  // key Right to open it; the last node is clicked only.
  static void ClickNodes(QTreeWidget* tree, const std::vector<std::string>& path) {
    // For {"<shop>", "<orders>", "<order>"}: click <shop>, press Right, click <orders> among its
    // children, press Right, click <order>. At each level the first child with that text in column
    // 0 is taken.
    QTreeWidgetItem* node = nullptr;
    for (size_t i = 0; i < path.size(); ++i) {
      QTreeWidgetItem* next = nullptr;
      const int count = node ? node->childCount() : tree->topLevelItemCount();
      for (int c = 0; c < count && !next; ++c) {
        QTreeWidgetItem* child = node ? node->child(c) : tree->topLevelItem(c);
        if (child->text(0).toStdString() == path[i]) next = child;
      }
      ASSERT_TRUE(next) << "no node " << path[i];
      node = next;
      // Scrolled into view first, because a click lands on the viewport at the item's visual
      // rectangle, which must be on screen.
      tree->scrollToItem(node);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
      ASSERT_EQ(tree->currentItem(), node) << path[i];
      // Right expands the clicked node; a child of a collapsed node has no visual rectangle, so
      // the next click could not reach it.
      if (i + 1 < path.size()) QTest::keyClick(tree, Qt::Key_Right);
    }
  }
  static void Choose(QComboBox* box, const char* text) {
    // An ASSERT here returns from Choose only; the calling filler goes on with the next control.
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text;
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted here to run the page's handlers for a chosen item.
    emit box->activated(index);
  }

  TPageAct LogFile() {
    return [this](TWizardDlg* page) {
      // Each run logs to road.log, which several tests print when a session was not saved.
      if (auto* summary = dynamic_cast<TSimpleSummaryDlg*>(page)) summary->edtLogFile->SetFileName(File("road.log"));
    };
  }

  // Declared last; see the constructor and destructor for the order this gives.
  TSessionManager manager;
};

TEST_F(WizardRoads, ACsvFileBecomesEachSingleTargetFormat) {
  struct Road {
    const char* format;
    const char* file;
    TPageAct settings;
  };
  // Quote is a static member, so this is a plain function pointer used to shorten the table.
  auto quote = Quote;
  const Road roads[] = {
      {"TXT", "orders.txt", [](TWizardDlg*) {}},  // the page's own defaults: "|" and "'"
      {"CSV", "orders.csv", quote("\"")},
      {"TSV", "orders.tsv", quote("None")},
      {"XML", "orders.xml", [](TWizardDlg*) {}},
      {"JSON", "orders.json", [](TWizardDlg*) {}},
      {"Html", "orders.html", [](TWizardDlg*) {}},
  };
  // Each format gets its own target and session names, so a failed road leaves no file that a
  // later one could mistake for its own.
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
  // The SQL page is filled here, target file included, since TargetFile acts only on the text
  // target page. Upsert mode is given "id" as the key column.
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

// Two input files with two and one data rows; the target must carry all three rows plus a file
// name column.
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
  // Removed so Reopen's run must write the file again from the reopened session.
  std::filesystem::remove(target);
  Reopen(File("parts.qsn"));
  EXPECT_EQ(test::ReadFile(target), Expected("parts.csv")) << "reopened";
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
      // One cell of the column-map grid, given by column and row, is set after mapping is switched
      // on; the expected JSON files carry the name that results.
      set->grdFields->SetCell(TSaveFileSetDlg::colDest + 1, 2, "name");
    }
  };
  NewRoad("Files", "CSV", "Files", "JSON", All({pages, LogFile()}), File("json.qsn"));
  // Each input file gives a JSON file of the same base name; CheckTarget reruns quarlencmd for
  // each, so the session runs twice.
  for (const char* name : {"a.json", "b.json"}) CheckTarget(File(std::string("json/") + name), Expected(name), File("json.qsn"));
}

TEST_F(WizardRoads, ASavedSessionReopensAndRunsUnchangedAlsoByKeyboardAlone) {
  const std::string target = File("out/orders.tsv");
  NewRoad("File", "CSV", "File", "TSV", All({SourceFile(File("orders.csv")), TargetFile(target), LogFile()}),
          File("tsv.qsn"));
  // The first run's bytes and the saved session are kept to compare with the keyboard-only reopen
  // below.
  const std::string first = test::ReadFile(target);
  const std::string saved = test::ReadFile(File("tsv.qsn"));
  ASSERT_FALSE(first.empty());
  std::filesystem::remove(target);

  // Open Session, then every page by Enter alone: the loaded settings pass as they are.
  TMainForm form;
  // Yes to "Start Converting?"; the open dialog is answered with the session file.
  services.Answers = {true};
  services.FileNames = {File("tsv.qsn")};
  test::Later([&] { Drive([](TWizardDlg*) {}, "", true); });
  form.actOpenSessionExecute();
  EXPECT_EQ(test::ReadFile(target), first);
  EXPECT_EQ(test::ReadFile(File("tsv.qsn")), saved) << "nothing changed, nothing saved";

  // A new road by keyboard: the file typed into the focused field, Tab to the grid, Space
  // leaves the first column out, Enter on every page.
  std::filesystem::remove(target);
  // No field here is quoted, so the text page's default quote can stay untouched by the keyboard
  // filler.
  test::WriteFile(File("plain.csv"), "id,customer,amount\r\n1,Ada Lovelace,12.50\r\n2,Grace Hopper,7.25\r\n");
  auto keys = [&](TWizardDlg* page) {
    // Typing goes to whatever holds focus when the page appears, as a user's keystrokes would.
    QWidget* focus = page->window()->focusWidget();
    if (dynamic_cast<TOpenTxtDlg*>(page)) {
      QTest::keyClicks(focus, QString::fromStdString(File("plain.csv")));
    } else if (auto* set = dynamic_cast<TSaveTargetDlg*>(page)) {
      // Ctrl+A selects the field's current text so the typed name replaces it instead of being
      // appended.
      QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focus, QString::fromStdString(target));
      while (page->window()->focusWidget() != set->grdFieldMap)
        QTest::keyClick(page->window()->focusWidget(), Qt::Key_Tab);
      QTest::keyClick(set->grdFieldMap, Qt::Key_Space);
    }
  };
  services.Answers = {true};
  // Only the formats are clicked; the source and target kinds stay at the dialog's preselected
  // choice.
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

// Each structured source page set up as a user does (a node clicked in the tree, a section or
// a class chosen from its list), into CSV and once into JSON.
TEST_F(WizardRoads, EachStructuredSourcePageFeedsATarget) {
  // The XML holds two orders with three line elements in all, plus a comment the tree must pass
  // over.
  test::WriteFile(File("shop.xml"),
                  "<?xml version=\"1.0\"?>\n<shop>\n  <!-- today's orders -->\n  <orders>\n"
                  "    <order id=\"1\"><customer>Ada</customer>"
                  "<line><part>bolt</part><qty>2</qty></line><line><part>nut</part><qty>5</qty></line></order>\n"
                  "    <order id=\"2\"><customer>Grace</customer><line><part>gear</part><qty>1</qty></line></order>\n"
                  "  </orders>\n</shop>\n");
  test::WriteFile(File("events.jsonl"),
                  "{\"id\": 1, \"kind\": \"login\", \"user\": \"ada\"}\n"
                  "{\"id\": 2, \"kind\": \"order\", \"user\": \"grace\", \"total\": 7.25}\n");
  test::WriteFile(File("shop.json"),
                  "{\"shop\": {\"name\": \"Corner\", \"orders\": [\n"
                  "  {\"id\": 1, \"customer\": \"Ada\", \"paid\": true,"
                  " \"items\": [{\"part\": \"bolt\", \"qty\": 2}, {\"part\": \"nut\", \"qty\": 5}]},\n"
                  "  {\"id\": 2, \"customer\": \"Hopper, Grace\", \"paid\": false,"
                  " \"items\": [{\"part\": \"gear\", \"qty\": 1}]}\n]}}\n");
  std::filesystem::create_directories(File("servers"));
  test::WriteFile(File("servers/alpha.ini"),
                  "; first\r\n[owner]\r\nname=Ada\r\n[server]\r\nhost=a.example\r\nport=80\r\n");
  test::WriteFile(File("servers/beta.ini"), "[owner]\r\nname=Grace\r\n[server]\r\nhost=b.example\r\nport=8080\r\n");
  test::WriteFile(File("people.ttl"),
                  "@prefix ex: <http://example.org/> .\n"
                  "ex:ann a ex:Person ; ex:name \"Ann\" .\n"
                  "ex:oslo a ex:City ; ex:name \"Oslo\" ; ex:size \"700000\" .\n"
                  "ex:bergen a ex:City ; ex:name \"Bergen\" .\n");

  // Factories for source fillers: each call fixes the tree level and record element, then the
  // filler fills only its own page.
  auto xml = [this](int subLevel, const char* recordOn) {
    return [this, subLevel, recordOn](TWizardDlg* page) {
      auto* open = dynamic_cast<TOpenXmlDlg*>(page);
      if (!open) return;
      open->edtDataFile->SetFileName(File("shop.xml"));
      ClickNodes(open->tvNodes, {"<shop>", "<orders>", "<order>"});
      Choose(open->cbbSubLevel, std::to_string(subLevel).c_str());
      Choose(open->cbbRecordOn, recordOn);
    };
  };
  auto json = [this](int subLevel, const char* recordOn) {
    return [this, subLevel, recordOn](TWizardDlg* page) {
      auto* open = dynamic_cast<TOpenJsonDlg*>(page);
      if (!open) return;
      open->edtDataFile->SetFileName(File("shop.json"));
      ClickNodes(open->tvNodes, {"{}", "shop", "orders"});
      Choose(open->cbbSubLevel, std::to_string(subLevel).c_str());
      Choose(open->cbbRecordOn, recordOn);
    };
  };
  auto iniFolder = [this](TWizardDlg* page) {
    if (auto* folder = dynamic_cast<TOpenFolderDlg*>(page)) {
      folder->edtDataFolder->SetFolder(File("servers"));
      folder->cbbFilter->setCurrentText("*.ini");
      folder->chkFileNameAsColumn->setChecked(true);
    } else if (auto* open = dynamic_cast<TOpenIniDlg*>(page)) {
      Choose(open->cbbSection, "server");
    }
  };
  auto rdf = [this](const char* rdfClass) {
    return [this, rdfClass](TWizardDlg* page) {
      auto* open = dynamic_cast<TOpenRdfDlg*>(page);
      if (!open) return;
      open->edtDataFile->SetFileName(File("people.ttl"));
      // An empty class leaves the page in its own mode; otherwise the relational mode is clicked
      // before the class is chosen.
      if (!*rdfClass) return;
      open->rbRelational->click();
      Choose(open->cbbRdfClassType, rdfClass);
    };
  };
  struct Road {
    const char* from;
    const char* source;
    const char* format;
    const char* file;
    TPageAct page;
  };
  // Each road names its expected file, used both as the target's name under out/ and to build its
  // session name.
  const Road roads[] = {
      {"File", "XML", "CSV", "xml-lines.csv", xml(2, "line")},
      {"File", "JSON", "CSV", "events.csv", StructuredFile(File("events.jsonl"))},
      {"File", "JSON", "CSV", "json-orders.csv", json(1, "")},
      {"File", "JSON", "JSON", "json-items.json", json(2, "items")},
      {"Files", "INI", "CSV", "servers.csv", iniFolder},
      {"File", "RDF", "CSV", "people-spo.csv", rdf("")},
      {"File", "RDF", "CSV", "people-city.csv", rdf("ex:City")},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.file);
    const std::string target = File(std::string("out/") + road.file);
    const std::string session = File(std::string(road.file) + ".qsn");
    NewRoad(road.from, road.source, "File", road.format, All({road.page, TargetFile(target), Quote("\""), LogFile()}),
            session);
    // road.log is printed when the wizard ended without saving, since it holds the run's errors.
    ASSERT_TRUE(test::PathExists(session)) << test::ReadFile(File("road.log"));
    CheckTarget(target, Expected(road.file), session);
    std::filesystem::remove(target);
    // The target is removed first, so a reopened run that writes nothing cannot pass.
    Reopen(session);
    EXPECT_EQ(test::ReadFile(target), Expected(road.file)) << "reopened";
  }
}

// Both workbook kinds the Excel target page writes, chosen by the file's name: .xlsx and
// Excel 97-2003 (.xls).
TEST_F(WizardRoads, ACsvFileBecomesAWorkbookReadBackByItsCells) {
  for (const char* kind : {"xlsx", "xls"}) {
    SCOPED_TRACE(kind);
    const std::string target = File(std::string("out/orders.") + kind);
    const std::string session = File(std::string(kind) + ".qsn");
    // The file name's extension alone selects .xlsx or Excel 97-2003 on this page.
    auto excel = [&](TWizardDlg* page) {
      if (auto* save = dynamic_cast<TSaveExcelDlg*>(page)) {
        save->edtDataFile->SetFileName(target);
        save->cbbSheetName->setEditText("Orders");
      }
    };
    NewRoad("File", "CSV", "File", "Excel", All({SourceFile(File("orders.csv")), excel, LogFile()}), session);
    // xlrd reads an .xlsx as well: an Excel 97-2003 workbook is a compound document.
    const std::string head = test::ReadFile(target).substr(0, 8);
    // The first eight bytes must equal the fixed header exactly when the kind is xls, and differ
    // when it is xlsx.
    EXPECT_EQ(head == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", std::string(kind) == "xls") << testing::PrintToString(head);
    const std::string cells = Cells(target);
    EXPECT_EQ(cells, Expected(std::string("orders-") + kind + ".txt"));
    std::filesystem::remove(target);
    // The rerun is compared by cells, as the first check was, not by bytes.
    RunCmd(session);
    EXPECT_EQ(Cells(target), cells) << "quarlencmd on " << session;
  }
}

TEST_F(WizardRoads, AnXlsxSheetChosenOnTheExcelPageBecomesCsv) {
  // The script builds two sheets; the road picks the second, whose rows mix text, whole numbers
  // and booleans, with one field holding a comma.
  test::WriteFile(File("make.py"),
                  "import openpyxl, sys\n"
                  "wb = openpyxl.Workbook()\n"
                  "ws = wb.active; ws.title = 'People'\n"
                  "ws.append(['ID', 'Name']); ws.append([1, 'Ada'])\n"
                  "ws = wb.create_sheet('Cities')\n"
                  "ws.append(['City', 'Population', 'Capital'])\n"
                  "ws.append(['Oslo', 709037, True]); ws.append(['Bergen, Vestland', 285911, False])\n"
                  "wb.save(sys.argv[1])\n");
  std::string output;
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 '" + File("make.py") + "' '" + File("book.xlsx") + "' 2>&1", &output), 0)
      << output;
  auto sheet = [this](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenExcelDlg*>(page)) {
      open->edtDataFile->SetFileName(File("book.xlsx"));
      // Choose emits activated, so the page loads that sheet's columns before the header box is
      // ticked.
      Choose(open->cbbSheet, "Cities");
      // No name ends in ID, NAME or DATE, so the page guesses no header: the user ticks it.
      open->chkHeader->setChecked(true);
    }
  };
  const std::string target = File("out/cities.csv");
  NewRoad("File", "Excel", "File", "CSV", All({sheet, TargetFile(target), Quote("\""), LogFile()}), File("excel.qsn"));
  CheckTarget(target, Expected("cities.csv"), File("excel.qsn"));
}

// An Excel 97-2003 workbook written by LibreOffice: its first sheet on the Excel page, the
// header guessed from the "id" column, into CSV.
TEST_F(WizardRoads, AnXlsSheetChosenOnTheExcelPageBecomesCsv) {
  std::filesystem::copy_file(std::string(QUARLEN_TEST_DATA) + "/biff/lo-append.xls", File("book.xls"));
  auto sheet = [this](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenExcelDlg*>(page)) {
      open->edtDataFile->SetFileName(File("book.xls"));
      Choose(open->cbbSheet, "Orders");
      // The header box is read right after the sheet is chosen, so this checks the page's own
      // guess.
      EXPECT_TRUE(open->chkHeader->isChecked()) << "the header guessed";
    }
  };
  const std::string target = File("out/orders-xls.csv");
  NewRoad("File", "Excel", "File", "CSV", All({sheet, TargetFile(target), Quote("\""), LogFile()}), File("xls-in.qsn"));
  CheckTarget(target, Expected("orders-xls.csv"), File("xls-in.qsn"));
}

// The address served on 127.0.0.1 is downloaded on the Open Url page; quarlencmd downloads it
// again from the saved session.
TEST_F(WizardRoads, AnAddressDownloadedOnTheOpenUrlPageBecomesCsv) {
  test::THttpsTestServer server;
  // Start returns an empty string only when the server wrote its port.
  ASSERT_EQ(server.Start("download_server.py"), "");
  const std::string url = "http://127.0.0.1:" + server.Port + "/data.csv";
  auto download = [&](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenUrlDlg*>(page)) {
      open->edtUrl->setText(QString::fromStdString(url));
      open->btnSaveFile->click();
      ASSERT_EQ(open->lblMessage->text().toStdString(), "Download Complete.");
    } else if (auto* txt = dynamic_cast<TOpenTxtDlg*>(page)) {
      // The text page after a download must show the file saved under the application data
      // folder's Downloads.
      EXPECT_EQ(txt->edtDataFile->FileName(), AppDataFolder() + "Downloads/data.csv") << "the downloaded file";
    }
  };
  const std::string target = File("out/data.csv");
  NewRoad("Url", "CSV", "File", "CSV", All({download, TargetFile(target), Quote("\""), LogFile()}), File("url.qsn"));
  EXPECT_NE(test::ReadFile(File("url.qsn")).find("SourceUrl=" + url), std::string::npos);
  // The downloaded copy is removed so quarlencmd must fetch the address again from SourceUrl.
  std::filesystem::remove(AppDataFolder() + "Downloads/data.csv");
  CheckTarget(target, Expected("data.csv"), File("url.qsn"));
}

// A folder N-to-N through each target-folder page: the files written are those of the
// expected folder (a workbook by its cells, "<name>.txt"; .xlsx and .xls), and quarlencmd writes
// them again.
TEST_F(WizardRoads, AFolderBecomesAFolderThroughEachTargetFolderPage) {
  std::filesystem::create_directories(File("parts"));
  test::WriteFile(File("parts/a.csv"), "id,part,price\r\n1,bolt,0.25\r\n");
  // The second file quotes a field with a comma, so the text source page sets a double-quote quote
  // for all files.
  test::WriteFile(File("parts/b.csv"), "id,part,price\r\n2,nut,0.1\r\n3,\"gear, small\",12\r\n");
  struct Road {
    const char* format;
    const char* folder;
    TPageAct settings;
  };
  auto xlsx = [](TWizardDlg* page) {
    if (auto* set = dynamic_cast<TSaveExcelSetDlg*>(page)) Click(set->rgFileType, "Xlsx (Excel 2007)");
  };
  const Road roads[] = {
      {"CSV", "csv", [](TWizardDlg*) {}},
      {"XML", "xml", [](TWizardDlg*) {}},
      {"Html", "html", [](TWizardDlg*) {}},
      {"SQL", "sql", [](TWizardDlg*) {}},
      {"Excel", "excel", xlsx},
      {"Excel", "excel-xls", [](TWizardDlg*) {}},  // the page's own file type, Excel 97-2003
  };
  namespace fs = std::filesystem;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.format);
    const std::string folder = File(std::string("sets/") + road.folder);
    fs::create_directories(folder);
    auto pages = [&](TWizardDlg* page) {
      if (auto* open = dynamic_cast<TOpenFolderDlg*>(page)) {
        open->edtDataFolder->SetFolder(File("parts"));
        open->cbbFilter->setCurrentText("*.csv");
      } else if (auto* txt = dynamic_cast<TOpenTxtDlg*>(page)) {
        txt->cbbQuote->setCurrentText("\"");  // the first file quotes nothing, the second does
      } else if (auto* set = dynamic_cast<TSaveFileSetDlg*>(page)) {
        set->edtDataFolder->SetFolder(folder);
      }
    };
    const std::string session = File(std::string("set-") + road.folder + ".qsn");
    NewRoad("Files", "CSV", "Files", road.format, All({pages, road.settings, LogFile()}), session);
    ASSERT_TRUE(test::PathExists(session)) << test::ReadFile(File("road.log"));
    auto written = [&] {
      std::map<std::string, std::string> files;
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Workbooks are compared by their cells under "<name>.txt", the name the expected folder
        // uses for them.
        const bool workbook = name.ends_with(".xlsx") || name.ends_with(".xls");
        files[name + (workbook ? ".txt" : "")] =
            workbook ? Cells(entry.path().string()) : test::ReadFile(entry.path().string());
      }
      return files;
    };
    const auto first = written();
    std::map<std::string, std::string> expected;
    for (const auto& entry : fs::directory_iterator(std::string(QUARLEN_TEST_DATA) + "/ui/roads/sets/" + road.folder))
      expected[entry.path().filename().string()] = test::ReadFile(entry.path().string());
    EXPECT_EQ(first, expected);
    // Emptied and made again, so every file compared after the rerun was written by quarlencmd.
    fs::remove_all(folder);
    fs::create_directories(folder);
    RunCmd(session);
    EXPECT_EQ(written(), first) << "quarlencmd on " << session;
  }
}

// Blanks around a name typed into a page are no part of it, as they are none of the name the
// session loader reads back: each source, target and log file, source and target folder, and
// address with blanks before or after it, is the one the Summary names, the saved session keeps
// and quarlencmd writes again, and nothing is made under a name with a blank at its end (the
// working folder is the home here, where a name that begins with a blank would go).
TEST_F(WizardRoads, BlanksAroundANameAreNoPartOfIt) {
  namespace fs = std::filesystem;
  struct TWorkingFolder {
    // Restores the working folder when the test ends, even when an ASSERT returns early.
    fs::path Old = fs::current_path();
    ~TWorkingFolder() { fs::current_path(Old); }
  } workingFolder;
  // A name that kept a leading blank would be relative and resolve here, inside the home, where
  // the final scan finds it.
  fs::current_path(Home());
  fs::create_directories(File("parts"));
  test::WriteFile(File("parts/a.csv"), "id,part,price\r\n1,bolt,0.25\r\n");
  test::WriteFile(File("parts/b.csv"), "id,part,price\r\n2,nut,0.1\r\n3,\"gear, small\",12\r\n");
  fs::create_directories(File("sets/csv"));
  test::THttpsTestServer server;
  ASSERT_EQ(server.Start("download_server.py"), "");
  const std::string url = "http://127.0.0.1:" + server.Port + "/data.csv";
  const std::string download = AppDataFolder() + "Downloads/data.csv";
  // A file's bytes, a workbook's cells, or a folder's files with theirs.
  auto contents = [&](const std::string& path) {
    // A folder becomes each file's name, a colon line and its bytes, in name order as std::map
    // sorts them, so two folders compare as one string.
    if (!fs::is_directory(path)) return path.ends_with(".xlsx") ? Cells(path) : test::ReadFile(path);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(path))
      files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
    std::string text;
    for (const auto& [name, bytes] : files) text += name + ":\n" + bytes;
    return text;
  };
  auto padded = [](const std::string& name, const char* before, const char* after) { return before + name + after; };
  auto excel = [&](TWizardDlg* page) {
    if (auto* save = dynamic_cast<TSaveExcelDlg*>(page)) {
      save->edtDataFile->SetFileName(padded(File("out/book.xlsx"), " ", " "));
      save->cbbSheetName->setEditText("Orders");
    }
  };
  auto folders = [&](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenFolderDlg*>(page)) {
      open->edtDataFolder->SetFolder(padded(File("parts"), " ", " "));
      open->cbbFilter->setCurrentText("*.csv");
    } else if (auto* txt = dynamic_cast<TOpenTxtDlg*>(page)) {
      txt->cbbQuote->setCurrentText("\"");
    } else if (auto* set = dynamic_cast<TSaveFileSetDlg*>(page)) {
      // Two blanks before and none after, a different padding from the source folder's.
      set->edtDataFolder->SetFolder(padded(File("sets/csv"), "  ", ""));
    }
  };
  auto address = [&](TWizardDlg* page) {
    if (auto* open = dynamic_cast<TOpenUrlDlg*>(page)) {
      open->edtUrl->setText(QString::fromStdString(padded(url, " ", "\t ")));
      // The local file name gets a trailing blank only; the session must keep it without that
      // blank.
      open->edtSaveToFileName->SetFileName(padded(download, "", " "));
      open->btnSaveFile->click();
      ASSERT_EQ(open->lblMessage->text().toStdString(), "Download Complete.");
    }
  };
  const struct {
    const char* What;
    const char *From, *Source, *To, *Target;
    TPageAct Pages;
    std::string Written;  // the file or folder the run writes
    std::string Expected;
  } roads[] = {
      {"a blank before each name", "File", "CSV", "File", "CSV",
       All({SourceFile(padded(File("orders.csv"), " ", "")), TargetFile(padded(File("out/lead.csv"), " ", "")),
            Quote("\"")}),
       File("out/lead.csv"), Expected("orders.csv")},
      {"a blank after each name", "File", "CSV", "File", "TSV",
       All({SourceFile(padded(File("orders.csv"), "", " ")), TargetFile(padded(File("out/trail.tsv"), "", " ")),
            Quote("None")}),
       File("out/trail.tsv"), Expected("orders.tsv")},
      {"the Excel page", "File", "CSV", "File", "Excel", All({SourceFile(File("orders.csv")), excel}),
       File("out/book.xlsx"), Expected("orders-xlsx.txt")},
      {"source and target folders", "Files", "CSV", "Files", "CSV", folders, File("sets/csv"),
       contents(std::string(QUARLEN_TEST_DATA) + "/ui/roads/sets/csv")},
      {"an address and its local file", "Url", "CSV", "File", "CSV",
       All({address, TargetFile(padded(File("out/data.csv"), " ", " ")), Quote("\"")}), File("out/data.csv"),
       Expected("data.csv")},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.What);
    // Removed so the log check below sees only this road's run.
    fs::remove(File("road.log"));
    std::string summary;
    auto log = [&](TWizardDlg* page) {
      if (auto* last = dynamic_cast<TSimpleSummaryDlg*>(page)) {
        // The Summary's text is captured before the log name is set, when the page is filled.
        summary = last->memSummary->toPlainText().toStdString();
        last->edtLogFile->SetFileName(padded(File("road.log"), " ", " "));
      }
    };
    const std::string session = File("padded.qsn");
    NewRoad(road.From, road.Source, road.To, road.Target, All({road.Pages, log}), session);
    EXPECT_NE(summary.find(": " + road.Written), std::string::npos) << summary;
    // ": " followed by a second blank would mean a leading blank was kept in a name the Summary
    // shows.
    EXPECT_EQ(summary.find(":  "), std::string::npos) << summary;
    const std::string saved = test::ReadFile(session);
    // The value must end right at CRLF, so a trailing blank kept in the saved session fails here.
    EXPECT_NE(saved.find("=" + road.Written + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nLogFile=" + File("road.log") + "\r\n"), std::string::npos) << saved;
    if (std::string(road.From) == "Url") {
      EXPECT_NE(saved.find("\nSourceUrl=" + url + "\r\n"), std::string::npos) << saved;
      EXPECT_NE(saved.find("\nSourceFile=" + download + "\r\n"), std::string::npos) << saved;
    }
    EXPECT_NE(test::ReadFile(File("road.log")).find("] End Convert\n"), std::string::npos) << "the run's log";
    const std::string written = contents(road.Written);
    EXPECT_EQ(written, road.Expected);
    fs::remove_all(road.Written);
    // Only the folder road has no extension; its folder is made again for quarlencmd to write
    // into.
    if (fs::path(road.Written).extension().empty()) fs::create_directories(road.Written);
    if (std::string(road.From) == "Url") fs::remove(download);
    RunCmd(session);
    EXPECT_EQ(contents(road.Written), written) << "quarlencmd on the saved session";
    // Any file or folder under the home whose name begins or ends with a blank was made from a
    // padded name.
    for (const auto& entry : fs::recursive_directory_iterator(Home())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.front() != ' ' && name.back() != ' ') << "made: \"" << entry.path().string() << "\"";
    }
  }
}

}  // namespace
