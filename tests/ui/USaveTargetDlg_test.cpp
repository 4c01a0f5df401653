// The Set Target pages in the real 1-to-1 wizard over a small CSV source: what a new session
// proposes, what Next saves into the session file, the checks in their order with the control
// they focus, loaded sessions (null-if texts, stored SQL names in any letter case), the SQL
// modes per database type, and the field grid by keyboard.
#include "USaveTargetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "USaveExcelDlg.h"
#include "USaveHtmlDlg.h"
#include "USaveJsonDlg.h"
#include "USaveSqlDlg.h"
#include "USaveTxtDlg.h"
#include "USaveXmlDlg.h"
#include "WizardTestSupport.h"
#include "app/UStringList.h"
#include "model/UConvertSession.h"
#include "model/UXmlExportOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Fixture for the single-file target pages of the six formats. Each test drives a fresh wizard
// over in.csv and reads the outcome from the focus, the recorded service calls and the saved
// session keys.
class SaveTargetDlg : public test::WizardTest {
 protected:
  void SetUp() override {
    // The "/" in the second header name shows how each page proposes target names: only the SQL
    // page rewrites it as name_x.
    test::WriteFile(File("in.csv"), "id,name/x,when\r\n1,a,2024-01-02\r\n2,b,2024-02-03\r\n");
  }
  // The session file of a CSV source to `dest` with `extra` keys ($D = the home folder).
  std::string SessionFile(const std::string& dest, std::string extra) {
    // Each "$D" becomes the home folder, so stored paths are absolute.
    for (size_t at; (at = extra.find("$D")) != std::string::npos;) extra.replace(at, 2, Home());
    // The source keys are always written; `extra` adds target keys, which only a loaded session
    // shows.
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=" + dest +
                                       "\nSourceFile=" + File("in.csv") +
                                       "\nSourceHeader=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n" + extra);
    return File("s.qsn");
  }
  // Runs the wizard to the Set Target page (loaded from the session file, or a new session
  // whose source the file names) and hands the page to `act`.
  void OnPage(const std::string& dest, const std::string& extra, bool loaded,
              const std::function<void(TSaveTargetDlg*)>& act) {
    // The source kind is always Csv, and `dest` picks which target page subclass the wizard shows.
    wizard = NewWizard("Csv", dest.c_str());
    const std::string file = SessionFile(dest, extra);
    // A new session only takes the source keys from the file; a loaded one starts from it with all
    // its target keys.
    if (!loaded) wizard->Session->Load(file);
    Run(*wizard, [&] { loaded ? wizard->StartWithSessionFile(file) : wizard->Start(); }, [&] {
      // One Next from the source step must land on a TSaveTargetDlg subclass, or the cast is null
      // and the test fails.
      Next(*wizard);  // the source step
      auto* page = dynamic_cast<TSaveTargetDlg*>(Current(*wizard));
      ASSERT_NE(page, nullptr);
      act(page);
      wizard->Window->EndShowing();
    });
  }
  // Next on the page; true when the wizard moved on.
  bool PressNext(TSaveTargetDlg* page) {
    services.Calls.clear();
    Next(*wizard);
    return Current(*wizard) != page;
  }
  // The session's keys after saving it.
  std::string Key(const std::string& name) {
    // Saves the whole session on every call, so it always reflects the page's last Next.
    wizard->Session->Save(File("saved.qsn"));
    TStringList lines;
    lines.SetText(test::ReadFile(File("saved.qsn")));
    return lines.Values(name);
  }
  static Lines Column(TSaveTargetDlg* page, int col) {
    Lines cells;
    // Rows from 1 are data rows; the grid's column index is the page constant plus one, as with
    // SetCell.
    for (int row = 1; row < page->grdFieldMap->RowCount(); ++row) cells.push_back(page->grdFieldMap->Cell(col + 1, row));
    return cells;
  }
  // The focus is asked of the top-level window, because the page sits inside the wizard window.
  static QWidget* Focused(QWidget* page) { return page->window()->focusWidget(); }
  std::string Documents(const std::string& name) { return Home() + "/Documents/" + name; }

  std::unique_ptr<TConvertWizard> wizard;
};

TEST_F(SaveTargetDlg, ANewSessionProposesTheFileTheFormatAndEveryColumn) {
  // Options named after the source's base name give the default root and record names, so the XML
  // case compares against them without spelling them out.
  TXmlExportOptions names;
  names.SetTableName("in");
  struct Case {
    const char* dest;
    const char* file;
    std::function<void(TSaveTargetDlg*)> check;
  };
  // The format each page proposes for a new session, checked after the common file, encoding and
  // grid checks in the loop.
  const Case cases[] = {
      {"Txt", "in.txt", [](TSaveTargetDlg* p) {
         auto* txt = dynamic_cast<TSaveTxtDlg*>(p);
         // Plain text proposes "|" between fields and a single quote, with a header row and
         // line-break replacement on.
         EXPECT_EQ(txt->cbbDelimiter->currentText(), "|");
         EXPECT_EQ(txt->cbbQuote->currentText(), "'");
         EXPECT_TRUE(txt->chkHeader->isChecked());
         EXPECT_TRUE(txt->chkReplaceCRLF->isChecked());
       }},
      // CSV and TSV start with the double quote that every other program reads.
      {"Csv", "in.csv", [](TSaveTargetDlg* p) {
         EXPECT_EQ(dynamic_cast<TSaveTxtDlg*>(p)->cbbDelimiter->currentText(), ",");
         EXPECT_EQ(dynamic_cast<TSaveTxtDlg*>(p)->cbbQuote->currentText(), "\"");
       }},
      {"Tsv", "in.tsv", [](TSaveTargetDlg* p) {
         EXPECT_EQ(dynamic_cast<TSaveTxtDlg*>(p)->cbbDelimiter->currentText(), "TAB");
         EXPECT_EQ(dynamic_cast<TSaveTxtDlg*>(p)->cbbQuote->currentText(), "\"");
       }},
      {"Xml", "in.xml", [&](TSaveTargetDlg* p) {
         auto* xml = dynamic_cast<TSaveXmlDlg*>(p);
         EXPECT_EQ(xml->edtRootName->text().toStdString(), names.RootName);
         EXPECT_EQ(xml->edtRecordName->text().toStdString(), names.RecordName);
         EXPECT_EQ(xml->cbbFieldNodeType->currentText(), "Child Element");
       }},
      {"Json", "in.json", [](TSaveTargetDlg* p) {
         auto* json = dynamic_cast<TSaveJsonDlg*>(p);
         EXPECT_EQ(json->cbbJsonFormat->currentText(), "Array With Name");
         // The array name follows the source's base name and is visible for the "Array With Name"
         // layout.
         EXPECT_EQ(json->edtArrayName->text(), "in");
         EXPECT_TRUE(json->edtArrayName->isVisibleTo(p));
       }},
      {"Html", "in.html", [](TSaveTargetDlg* p) { EXPECT_EQ(p->grdFieldMap->Cell(TSaveTargetDlg::colNullIf + 1, 0), "NULLIF"); }},
      {"Sql", "in.sql", [](TSaveTargetDlg* p) {
         auto* sql = dynamic_cast<TSaveSqlDlg*>(p);
         // The SQL page proposes the source's base name as the table, MySQL and Insert; Insert
         // needs no update key, so that combo is hidden.
         EXPECT_EQ(sql->edtTable->text(), "in");
         EXPECT_EQ(sql->cbbDBType->currentText(), "MySQL");
         EXPECT_EQ(sql->cbbMode->currentText(), "Insert");
         EXPECT_FALSE(sql->cbbUpdateKey->isVisibleTo(p));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    // The stored DestFile is ignored by a new session; the proposal is the Documents folder plus
    // the base name with the page's extension.
    OnPage(c.dest, "DestFile=$D/elsewhere.out\n", false, [&](TSaveTargetDlg* page) {
      EXPECT_EQ(page->edtDataFile->FileName(), Documents(c.file));
      EXPECT_EQ(page->cbbEncoding->currentText(), "UTF-8");
      // Every source column starts included, with its target name copied from the source.
      EXPECT_EQ(Column(page, TSaveTargetDlg::colInclude), (Lines{"1", "1", "1"}));
      EXPECT_EQ(Column(page, TSaveTargetDlg::colSource), (Lines{"id", "name/x", "when"}));
      // Only the SQL page turns "/" into "_" in the proposed names.
      const char* second = std::string(c.dest) == "Sql" ? "name_x" : "name/x";
      EXPECT_EQ(Column(page, TSaveTargetDlg::colDest), (Lines{"id", second, "when"}));
      // The null-if column starts hidden, although Next still saves null-if texts typed into it.
      EXPECT_TRUE(page->grdFieldMap->isColumnHidden(TSaveTargetDlg::colNullIf));
      c.check(page);
    });
  }
}

// Each page labels its target file, its encoding and the null column in its own words.
TEST_F(SaveTargetDlg, EachPageLabelsTheFileTheEncodingAndTheNullColumnInItsOwnWords) {
  struct Case {
    const char* page;
    std::function<std::unique_ptr<TSaveTargetDlg>()> make;
    // An empty encoding label means the page has no encoding label at all.
    const char *file, *encoding, *nullIf;  // encoding "" = none on the page
  };
  // The pages are built directly, without a wizard, because only their fixed labels are checked.
  // JSON drops the colons, and HTML and Excel use "NULLIF".
  const Case cases[] = {
      {"Txt", [] { return std::make_unique<TSaveTxtDlg>(); }, "Filename:", "Encoding:", "NULL IF"},
      {"Xml", [] { return std::make_unique<TSaveXmlDlg>(); }, "Filename:", "Encoding:", "NULL IF"},
      {"Json", [] { return std::make_unique<TSaveJsonDlg>(); }, "Filename", "Encoding", "NULL IF"},
      {"Html", [] { return std::make_unique<TSaveHtmlDlg>(); }, "Filename:", "Encoding:", "NULLIF"},
      {"Sql", [] { return std::make_unique<TSaveSqlDlg>(); }, "Filename:", "Encoding:", "NULL IF"},
      {"Excel", [] { return std::make_unique<TSaveExcelDlg>(); }, "Filename", "", "NULLIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    auto page = c.make();
    EXPECT_EQ(page->lblDataFile->text().toStdString(), c.file);
    // lblEncoding is null on the Excel page, so its text is taken as "".
    EXPECT_EQ(page->lblEncoding ? page->lblEncoding->text().toStdString() : "", c.encoding);
    EXPECT_EQ(page->grdFieldMap->Cell(TSaveTargetDlg::colNullIf + 1, 0), c.nullIf);
  }
  // The Excel page also labels its sheet name and records-per-sheet controls.
  TSaveExcelDlg excel;
  EXPECT_EQ(excel.lblSheetName->text().toStdString(), "Sheet Name");
  EXPECT_EQ(excel.lblRecordsPerSheet->text().toStdString(), "Records Per Sheet");
}

TEST_F(SaveTargetDlg, NextSavesTheFileTheFormatKeysAndTheFieldMap) {
  struct Case {
    const char* dest;
    std::function<void(TSaveTargetDlg*)> fill;
    Lines keys;  // name=value lines the saved session holds
  };
  // Each case sets some of its format controls and lists the keys Next saves. The CSV case's
  // DestQuotedNumber=1 and DestTrailing=0 are not touched by the fill, so they are the page's
  // defaults.
  const Case cases[] = {
      {"Csv", [](TSaveTargetDlg* p) {
         auto* txt = dynamic_cast<TSaveTxtDlg*>(p);
         txt->cbbDelimiter->setCurrentText(";");
         txt->cbbQuote->setCurrentText("None");
         txt->chkHeader->setChecked(false);
         txt->chkReplaceCRLF->setChecked(false);
       },
       {"DestDelimiter=;", "DestQuotedBy=None", "DestHeader=0", "DestReplaceCRLF=0", "DestQuotedNumber=1", "DestTrailing=0"}},
      {"Xml", [](TSaveTargetDlg* p) {
         auto* xml = dynamic_cast<TSaveXmlDlg*>(p);
         xml->edtRootName->setText("rows");
         xml->edtRecordName->setText("row");
         xml->cbbFieldNodeType->setCurrentText("Attribute");
       },
       {"RootName=rows", "RecordName=row", "FieldNodeType=Attribute"}},
      {"Json", [](TSaveTargetDlg* p) {
         auto* json = dynamic_cast<TSaveJsonDlg*>(p);
         json->edtArrayName->setText("kept");
         json->cbbJsonFormat->setCurrentText("JSON Lines");
         // JSON Lines hides the array name, yet the typed name is still saved as ArrayName.
         EXPECT_FALSE(json->edtArrayName->isVisibleTo(p));
       },
       {"JsonFormat=JSON Lines", "ArrayName=kept"}},
      {"Html", [](TSaveTargetDlg*) {}, {}},
      {"Sql", [](TSaveTargetDlg* p) {
         auto* sql = dynamic_cast<TSaveSqlDlg*>(p);
         sql->cbbDBType->setCurrentText("PostgreSQL");
         sql->edtTable->setText("orders");
         sql->cbbMode->setCurrentText("Upsert");
         // Upsert shows the update key combo, and "id" is saved as DestUpdateKey.
         sql->cbbUpdateKey->setCurrentText("id");
       },
       {"DestDBType=PostgreSQL", "DestTable=orders", "DestMode=Upsert", "DestUpdateKey=id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    OnPage(c.dest, "", false, [&](TSaveTargetDlg* page) {
      page->edtDataFile->SetFileName(File("target.out"));
      page->cbbEncoding->setCurrentText("UTF-8BOM");
      c.fill(page);
      // The first column left out, the third renamed with a null-if text.
      page->grdFieldMap->SetCell(TSaveTargetDlg::colInclude + 1, 1, "0");
      page->grdFieldMap->SetCell(TSaveTargetDlg::colDest + 1, 3, "stamp");
      page->grdFieldMap->SetCell(TSaveTargetDlg::colNullIf + 1, 3, "N/A");
      ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
      EXPECT_EQ(Key("DestFile"), File("target.out"));
      EXPECT_EQ(Key("Encoding"), page->cbbEncoding->currentText().toStdString());
      EXPECT_EQ(Key("MapColumns"), "1");
      // Columns holds the one-based source positions of the included rows.
      EXPECT_EQ(Key("Columns"), "2|3");
      // SelectedColumnNames keeps the source names, with the "/", even on the SQL page.
      EXPECT_EQ(Key("SelectedColumnNames"), "name/x|when");
      const std::string second = std::string(c.dest) == "Sql" ? "name_x" : "name/x";
      // Fields starts with the second column's target name followed by ";;;". For example, the CSV
      // page gives "name/x;;;" and the SQL page "name_x;;;".
      EXPECT_EQ(Key("Fields").substr(0, second.size() + 3), second + ";;;");
      // The third field follows a bar and starts with the new name; its date format slot differs
      // by page and is not compared.
      EXPECT_NE(Key("Fields").find("|stamp;;"), std::string::npos) << Key("Fields");
      // The null-if text is the last part of the last field, so Fields ends with ";N/A".
      EXPECT_EQ(Key("Fields").substr(Key("Fields").size() - 4), ";N/A");
      for (const std::string& line : c.keys) {
        const size_t eq = line.find('=');
        EXPECT_EQ(Key(line.substr(0, eq)), line.substr(eq + 1)) << line;
      }
    });
  }
}

TEST_F(SaveTargetDlg, EachFailedCheckShowsItsMessageAndFocusesItsControl) {
  struct Case {
    const char* dest;
    const char* what;
    std::function<void(TSaveTargetDlg*)> spoil;
    std::string message;
    std::function<QWidget*(TSaveTargetDlg*)> focus;
  };
  auto grid = [](TSaveTargetDlg* p) -> QWidget* { return p->grdFieldMap; };
  // Builds a spoil step that writes one grid cell, capturing column, row and text by value so each
  // case keeps its own.
  auto cell = [](int col, int row, const char* text) {
    return [=](TSaveTargetDlg* p) { p->grdFieldMap->SetCell(col + 1, row, text); };
  };
  // Each case breaks one thing on one page and names the message and the control that must take
  // focus. A file name of blanks counts as empty. Column numbers are grid rows, and "|" or ";" is
  // refused in a target name or a null-if text because the session uses both as separators.
  const Case cases[] = {
      {"Txt", "no file name", [](TSaveTargetDlg* p) { p->edtDataFile->SetFileName(""); }, "Please input data file name.",
       [](TSaveTargetDlg* p) -> QWidget* { return p->edtDataFile->Edit(); }},
      {"Csv", "blanks for a file name", [](TSaveTargetDlg* p) { p->edtDataFile->SetFileName("   "); },
       "Please input data file name.", [](TSaveTargetDlg* p) -> QWidget* { return p->edtDataFile->Edit(); }},
      {"Xml", "no root", [](TSaveTargetDlg* p) { dynamic_cast<TSaveXmlDlg*>(p)->edtRootName->clear(); },
       "Please input root node name.", [](TSaveTargetDlg* p) -> QWidget* { return dynamic_cast<TSaveXmlDlg*>(p)->edtRootName; }},
      {"Xml", "no record", [](TSaveTargetDlg* p) { dynamic_cast<TSaveXmlDlg*>(p)->edtRecordName->clear(); },
       "Please input record node name.",
       [](TSaveTargetDlg* p) -> QWidget* { return dynamic_cast<TSaveXmlDlg*>(p)->edtRecordName; }},
      {"Json", "no array name", [](TSaveTargetDlg* p) { dynamic_cast<TSaveJsonDlg*>(p)->edtArrayName->clear(); },
       "Please input array name.", [](TSaveTargetDlg* p) -> QWidget* { return dynamic_cast<TSaveJsonDlg*>(p)->edtArrayName; }},
      {"Sql", "no table", [](TSaveTargetDlg* p) { dynamic_cast<TSaveSqlDlg*>(p)->edtTable->clear(); },
       "Please input table name.", [](TSaveTargetDlg* p) -> QWidget* { return dynamic_cast<TSaveSqlDlg*>(p)->edtTable; }},
      {"Html", "no column", [](TSaveTargetDlg* p) { p->btnSelectNone->click(); }, "please select columns.", grid},
      {"Csv", "a name missing", cell(TSaveTargetDlg::colDest, 2, ""), "please config column #2", grid},
      {"Csv", "a name twice", cell(TSaveTargetDlg::colDest, 3, "id"),
       "column #3 should not same as column #1 please change it.", grid},
      {"Csv", "a bar in a name", cell(TSaveTargetDlg::colDest, 2, "a|b"),
       "column #2 holds \"|\" or \";\", which a session cannot store; please change it.", grid},
      {"Json", "a semicolon in a null-if text", cell(TSaveTargetDlg::colNullIf, 3, "-;-"),
       "column #3 holds \"|\" or \";\", which a session cannot store; please change it.", grid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dest) + ": " + c.what);
    // A fresh wizard per case keeps each spoil on its own.
    OnPage(c.dest, "", false, [&](TSaveTargetDlg* page) {
      c.spoil(page);
      EXPECT_FALSE(PressNext(page));
      // A failed check shows exactly one message and keeps the page.
      EXPECT_EQ(services.Calls, Lines{"message: " + c.message});
      EXPECT_EQ(Focused(page), c.focus(page));
    });
  }
  // Rows left out are not checked, and other layouts need no array name.
  OnPage("Json", "", false, [&](TSaveTargetDlg* page) {
    // The array name is cleared and the layout switched to one that needs none.
    auto* json = dynamic_cast<TSaveJsonDlg*>(page);
    json->edtArrayName->clear();
    json->cbbJsonFormat->setCurrentText("One By One");
    // A target name with ";" on a row that is left out is not checked, so Next passes.
    page->grdFieldMap->SetCell(TSaveTargetDlg::colDest + 1, 2, "a;b");
    page->grdFieldMap->SetCell(TSaveTargetDlg::colInclude + 1, 2, "0");
    EXPECT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
  });
}

// A target the run could not write, or would refuse as its source, is refused on this page with
// the reason; a folder that does not exist yet is fine (the run makes it), and the check leaves
// nothing behind.
TEST_F(SaveTargetDlg, ATargetThatCanNotBeWrittenIsRefusedHereWithTheReason) {
  test::WriteFile(File("plain.txt"), "x");
  // Each target path either passes or must be refused with its exact message. A file below a plain
  // file, a folder as the file, and the source file itself are refused, and a path through folders
  // not yet made passes.
  const struct {
    const char* Dest;
    std::string File;
    std::string Message;  // "" passes
  } cases[] = {
      {"Csv", File("plain.txt/out.csv"),
       "The target file can not be written: Can not create folder: " + File("plain.txt") + " (\"" + File("plain.txt") +
           "\" is a file, not a folder)"},
      {"Sql", Home(), "The target file can not be written: Can not write file: " + Home() + " (it is a folder)"},
      {"Excel", File("plain.txt/out.xlsx"),
       "The target file can not be written: Can not create folder: " + File("plain.txt") + " (\"" + File("plain.txt") +
           "\" is a file, not a folder)"},
      {"Json", File("new/folder/out.json"), ""},
      // The source itself, also through a folder not made yet: the run would refuse it too.
      {"Csv", File("x/../in.csv"),
       "The target file \"" + File("x/../in.csv") + "\" is the source file \"" + File("in.csv") +
           "\"; choose another target file."},
      {"Json", File("in.csv"),
       "The target file \"" + File("in.csv") + "\" is the source file \"" + File("in.csv") +
           "\"; choose another target file."},
  };
  // One fresh wizard per target path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    OnPage(c.Dest, "", false, [&](TSaveTargetDlg* page) {
      page->edtDataFile->SetFileName(c.File);
      const bool moved = PressNext(page);
      // A passing target only has to move the wizard on.
      if (c.Message.empty()) {
        EXPECT_TRUE(moved) << testing::PrintToString(services.Calls);
        return;
      }
      EXPECT_FALSE(moved);
      EXPECT_EQ(services.Calls, Lines{"message: " + c.Message});
      EXPECT_EQ(Focused(page), page->edtDataFile->Edit());
      // A refused target leaves DestFile empty in the session, so Next saved nothing.
      EXPECT_EQ(Key("DestFile"), "") << "nothing saved";
    });
  }
  EXPECT_FALSE(test::PathExists(File("new"))) << "the run makes the folder, not the page";
  EXPECT_FALSE(test::PathExists(File("x")));
}

TEST_F(SaveTargetDlg, ALoadedSessionShowsAndSavesItsSettingsUnchanged) {
  // Columns=1|3 leaves out the source column "name/x", and its target name and null-if are not
  // stored; the third field stores the null-if text "none".
  const std::string fields = "Fields=ID;;;|when;;;none\nColumns=1|3\nSelectedColumnNames=id|when\nMapColumns=1\n";
  struct Case {
    const char* dest;
    std::string keys;
  };
  // Stored format keys that differ from a new session's proposals, such as CSV with a single
  // quote. Each must come back unchanged after Next.
  const Case cases[] = {
      {"Tsv", "DestDelimiter=#\nDestQuotedBy=\"\nDestHeader=0\nDestReplaceCRLF=1\n"},
      {"Csv", "DestDelimiter=,\nDestQuotedBy='\nDestHeader=1\nDestReplaceCRLF=0\n"},  // a stored quote stays
      {"Xml", "RootName=Things\nRecordName=Thing\nFieldNodeType=Attribute\n"},
      {"Json", "JsonFormat=JSON Lines\nArrayName=list\n"},
      {"Html", ""},
      {"Sql", "DestDBType=SQLite\nDestTable=t1\nDestMode=Update\nDestUpdateKey=id\nDestSchema=main\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    const std::string keys = "DestFile=$D/kept.out\nEncoding=UTF-8BOM\n" + fields + c.keys;
    OnPage(c.dest, keys, true, [&](TSaveTargetDlg* page) {
      EXPECT_EQ(page->edtDataFile->FileName(), File("kept.out"));
      EXPECT_EQ(page->cbbEncoding->currentText(), "UTF-8BOM");
      // The rows follow Columns=1|3: include 1, 0 and 1.
      EXPECT_EQ(Column(page, TSaveTargetDlg::colInclude), (Lines{"1", "0", "1"}));
      // The left-out row shows an empty target name instead of a proposed one.
      EXPECT_EQ(Column(page, TSaveTargetDlg::colDest), (Lines{"ID", "", "when"}));
      EXPECT_EQ(Column(page, TSaveTargetDlg::colNullIf), (Lines{"", "", "none"}));
      // The stored JSON Lines layout hides the array name, and the stored Update mode shows the
      // update key.
      if (auto* json = dynamic_cast<TSaveJsonDlg*>(page)) EXPECT_FALSE(json->edtArrayName->isVisibleTo(page));
      if (auto* sql = dynamic_cast<TSaveSqlDlg*>(page)) EXPECT_TRUE(sql->cbbUpdateKey->isVisibleTo(page));
      ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
      wizard->Session->Save(File("saved.qsn"));
      TStringList stored, saved;
      stored.SetText(test::ReadFile(File("s.qsn")));
      saved.SetText(test::ReadFile(File("saved.qsn")));
      TStringList names;
      names.SetText(keys);
      for (const std::string& line : names) {
        const std::string name = line.substr(0, line.find('='));
        // Every key that was stored, including the Fields, Columns and DestFile keys, must be
        // saved unchanged.
        EXPECT_EQ(saved.Values(name), stored.Values(name)) << name;
      }
    });
  }
}

TEST_F(SaveTargetDlg, TheSqlModesFollowTheDatabaseType) {
  // Lists the mode combo's items in order, to compare them per database type.
  auto modes = [](TSaveSqlDlg* sql) {
    Lines items;
    for (int i = 0; i < sql->cbbMode->count(); ++i) items.push_back(sql->cbbMode->itemText(i).toStdString());
    return items;
  };
  OnPage("Sql", "", false, [&](TSaveTargetDlg* page) {
    auto* sql = dynamic_cast<TSaveSqlDlg*>(page);
    sql->cbbMode->setCurrentText("Update");
    EXPECT_TRUE(sql->cbbUpdateKey->isVisibleTo(page));
    Lines columns;
    // The update key offers the source names, with "/" kept, not the rewritten target names.
    for (int i = 0; i < sql->cbbUpdateKey->count(); ++i) columns.push_back(sql->cbbUpdateKey->itemText(i).toStdString());
    EXPECT_EQ(columns, (Lines{"id", "name/x", "when"}));
    sql->cbbMode->setCurrentText("Upsert");
    // Access and DBF offer only Insert and Update. A selected Upsert falls back to Insert, and the
    // update key hides again.
    for (const char* type : {"Access", "DBF"}) {
      sql->cbbDBType->setCurrentText(type);
      EXPECT_EQ(modes(sql), (Lines{"Insert", "Update"})) << type;
      EXPECT_EQ(sql->cbbMode->currentText(), "Insert") << "the removed Upsert gives way to Insert";
      EXPECT_FALSE(sql->cbbUpdateKey->isVisibleTo(page));
      // Update is chosen before switching back to MySQL, to show that a mode the new type offers
      // stays selected.
      sql->cbbMode->setCurrentText("Update");
      sql->cbbDBType->setCurrentText("MySQL");
      EXPECT_EQ(modes(sql), (Lines{"Insert", "Update", "Upsert"}));
      EXPECT_EQ(sql->cbbMode->currentText(), "Update") << "a mode the type has stays";
      // Upsert is set again so the next type in the loop also starts from Upsert.
      sql->cbbMode->setCurrentText("Upsert");
    }
    // DBF with Upsert selected falls back to Insert, and Next saves DestMode=Insert.
    sql->cbbDBType->setCurrentText("DBF");
    ASSERT_TRUE(PressNext(page));
    EXPECT_EQ(Key("DestMode"), "Insert");
  });
  // Stored names in another letter case are matched; a mode the list lacks stays as stored,
  // an empty one becomes Insert.
  struct Case {
    // The stored keys, the database type and mode the page should show, whether the update key is
    // visible, and the DestDBType and DestMode values saved after Next.
    std::string stored;
    const char* type;
    const char* mode;
    bool key;
    Lines saved;
  };
  // Lower-case postgresql and upsert match the listed names. Access keeps its stored Upsert, which
  // its list lacks, and the update key shows. MySQL keeps Replace without a key, and an empty mode
  // becomes Insert.
  const Case cases[] = {
      {"DestDBType=postgresql\nDestMode=upsert\n", "PostgreSQL", "Upsert", true, {"PostgreSQL", "Upsert"}},
      {"DestDBType=Access\nDestMode=Upsert\n", "Access", "Upsert", true, {"Access", "Upsert"}},
      {"DestDBType=MySQL\nDestMode=Replace\n", "MySQL", "Replace", false, {"MySQL", "Replace"}},
      {"DestDBType=Informix\nDestMode=\n", "Informix", "Insert", false, {"Informix", "Insert"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // One included field named id is stored, so the checks pass and Next moves on.
    OnPage("Sql", "DestFile=$D/t.sql\nDestTable=t\nColumns=1\nFields=id;;;\n" + c.stored, true, [&](TSaveTargetDlg* page) {
      auto* sql = dynamic_cast<TSaveSqlDlg*>(page);
      EXPECT_EQ(sql->cbbDBType->currentText(), c.type);
      EXPECT_EQ(sql->cbbMode->currentText(), c.mode);
      EXPECT_EQ(sql->cbbUpdateKey->isVisibleTo(page), c.key);
      ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
      EXPECT_EQ((Lines{Key("DestDBType"), Key("DestMode")}), c.saved);
    });
  }
}

TEST_F(SaveTargetDlg, TheFieldGridWorksByKeyboardAndAnOpenEditCountsOnNext) {
  OnPage("Sql", "", false, [&](TSaveTargetDlg* page) {
    TFieldGrid* grid = page->grdFieldMap;
    grid->setFocus();
    // setCurrentCell takes view coordinates, where row 0 is the first data row. Cell and SetCell
    // take data row 1 and the column plus one for the same cell.
    grid->setCurrentCell(0, TSaveTargetDlg::colInclude);
    // Space toggles the include cell of the current row: 1 to 0, then back to 1.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(TSaveTargetDlg::colInclude + 1, 1), "0");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(TSaveTargetDlg::colInclude + 1, 1), "1");
    QTest::keyClick(grid, Qt::Key_Down);
    // Down then Space leaves out row 2, the "name/x" column.
    QTest::keyClick(grid, Qt::Key_Space);  // row 2 left out
    // Alt+Down opens the date formats of the third row.
    grid->setCurrentCell(2, TSaveTargetDlg::colDateFormat);
    // Alt+Down on a date format cell opens its editor, a combo of formats, as the cell's index
    // widget.
    QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(grid->Editing());
    auto* combo = qobject_cast<QComboBox*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_GT(combo->count(), 0);
    // Waits up to 2000 ms for the format list to pop up, then closes it before a format is set and
    // committed to row 3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000));
    combo->hidePopup();
    combo->setCurrentText("yyyy-mm-dd");
    grid->CommitEdit();
    EXPECT_EQ(grid->Cell(TSaveTargetDlg::colDateFormat + 1, 3), "yyyy-mm-dd");
    // Typing on a name starts its edit; Next with the edit still open saves the typed name.
    grid->setCurrentCell(2, TSaveTargetDlg::colDest);
    // Typing on a name cell starts its edit with that first character, and "yz" is then typed into
    // the editor, giving "xyz".
    QTest::keyClicks(grid, "x");
    ASSERT_TRUE(grid->Editing());
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "yz");
    // Next is pressed while the edit is still open, and the typed name must still be saved.
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    // Row 2 is left out, so only id and when are selected; the third field starts with the typed
    // name xyz.
    EXPECT_EQ(Key("SelectedColumnNames"), "id|when");
    EXPECT_EQ(Key("Fields").substr(0, 4), "id;;");
    EXPECT_NE(Key("Fields").find("|xyz;;"), std::string::npos) << Key("Fields");
  });
}

}  // namespace
