// The Set Target Set pages in the real N-to-N wizard over a folder of two CSV files: the
// proposed folder and its checks, the format keys of each page, the one column map for all
// items, the Excel page's records per sheet, and loaded sessions saved unchanged.
#include "USaveFileSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>

#include "UFieldGrid.h"
#include "USaveExcelSetDlg.h"
#include "USaveJsonSetDlg.h"
#include "USaveSqlSetDlg.h"
#include "USaveTxtSetDlg.h"
#include "USaveXmlSetDlg.h"
#include "USelectTypeDlg.h"
#include "WizardTestSupport.h"
#include "app/UStringList.h"
#include "model/UConvertSession.h"
#include "model/UDestSetOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UTxtExportOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

class SaveFileSetDlg : public test::WizardTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(File("in"));
    for (const char* name : {"a.csv", "b.csv"}) test::WriteFile(File(std::string("in/") + name), "id,name\r\n1,x\r\n2,y\r\n");
  }
  // Runs the wizard of the folder to `dest` to the Set Target Set page and hands it to `act`.
  void OnPage(const std::string& dest, std::string extra, bool loaded, const std::function<void(TSaveFileSetDlg*)>& act) {
    // Each "$D" becomes the home folder, as in the single-file tests.
    for (size_t at; (at = extra.find("$D")) != std::string::npos;) extra.replace(at, 2, Home());
    // A folder session reads its source keys only when it has a MapColumns key.
    if (extra.find("MapColumns=") == std::string::npos) extra += "MapColumns=0\n";
    // The source kind is always CsvSet; `dest` picks which set page, and so which derived page
    // class, the wizard shows.
    wizard = NewWizard("CsvSet", dest.c_str());
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=" + dest +
                                       "\nDataFolder=" + File("in") +
                                       "\nFilter=*.csv\nSourceHeader=1\nSourceDelimiter=,\n" + extra);
    // For a new session the file only fills the source keys, so the target page shows its own
    // proposals; a loaded session shows the stored target keys.
    if (!loaded) wizard->Session->Load(File("s.qsn"));
    Run(*wizard, [&] { loaded ? wizard->StartWithSessionFile(File("s.qsn")) : wizard->Start(); }, [&] {
      // The folder step is filled before the two Next presses that lead past the folder and source
      // steps to the target page.
      FillFolderPage(*wizard);
      Next(*wizard);  // the folder step
      Next(*wizard);  // the source step
      auto* page = dynamic_cast<TSaveFileSetDlg*>(Current(*wizard));
      ASSERT_NE(page, nullptr);
      act(page);
      wizard->Window->EndShowing();
    });
  }
  // Clears the recorded calls so that Calls holds only this Next's messages; returns true when the
  // wizard moved past the page.
  bool PressNext(TSaveFileSetDlg* page) {
    services.Calls.clear();
    Next(*wizard);
    return Current(*wizard) != page;
  }
  // Saves the whole session on each call and returns one key's value, so a test can read several
  // keys after a single Next.
  std::string Key(const std::string& name) {
    wizard->Session->Save(File("saved.qsn"));
    TStringList lines;
    lines.SetText(test::ReadFile(File("saved.qsn")));
    return lines.Values(name);
  }
  // Collects one grid column from data row 1 down; the grid's own column index is the page
  // constant plus one.
  static Lines Column(TSaveFileSetDlg* page, int col) {
    Lines cells;
    for (int row = 1; row < page->grdFields->RowCount(); ++row) cells.push_back(page->grdFields->Cell(col + 1, row));
    return cells;
  }

  std::unique_ptr<TConvertWizard> wizard;
};

TEST_F(SaveFileSetDlg, ANewSessionProposesExportTablesAndMakesItOnNext) {
  const std::string proposed = Home() + "/Documents/export_tables";
  struct Case {
    const char* dest;
    std::function<void(TSaveFileSetDlg*)> check;
    Lines keys;
  };
  // Returns a check that casts the page to the text-set page, so it is used only for the Txt, Csv
  // and Tsv cases. It compares the delimiter combo's shown text, for example "TAB" for TSV.
  auto delimiter = [](const char* text) {
    return [text](TSaveFileSetDlg* p) { EXPECT_EQ(dynamic_cast<TSaveTxtSetDlg*>(p)->cbbDelimiter->currentText(), text); };
  };
  // The format keys a new session saves on Next for each set kind. The HTML set saves none, and
  // the Excel set has no encoding combo and saves the .xls kind with 65536 records per sheet.
  const Case cases[] = {
      {"TxtSet", delimiter("|"), {"DestDelimiter=|", "DestQuotedBy='"}},
      {"CsvSet", delimiter(","), {"DestDelimiter=,", "DestQuotedBy=\"", "DestHeader=1"}},
      {"TsvSet", delimiter("TAB"), {"DestDelimiter=TAB", "DestQuotedBy=\""}},
      {"XmlSet", [](TSaveFileSetDlg*) {}, {"FieldNodeType=Child Element"}},
      {"JsonSet", [](TSaveFileSetDlg*) {}, {"JsonFormat=Array With Name"}},
      {"HtmlSet", [](TSaveFileSetDlg*) {}, {}},
      {"SqlSet", [](TSaveFileSetDlg*) {}, {"DestDBType=MySQL", "DestMode=Insert"}},
      {"ExcelSet", [](TSaveFileSetDlg* p) { EXPECT_EQ(p->cbbEncoding, nullptr); },
       {"FileType=Xls (Excel)", "RecordLimit=65536"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    // The proposed folder is removed before each case, so every Next must create it again.
    std::filesystem::remove_all(proposed);
    // These keys carry no MapColumns, so OnPage appends MapColumns=0 and the column map stays off.
    OnPage(c.dest, "Columns=2\nSelectedColumnNames=name\nFields=label;;;\n", false, [&](TSaveFileSetDlg* page) {
      EXPECT_EQ(page->edtDataFolder->Folder(), proposed);
      EXPECT_FALSE(page->cbMapColumns->isChecked());
      // With the map off, the grid and the Select All button are hidden inside the page.
      for (QWidget* hidden : {static_cast<QWidget*>(page->grdFields), static_cast<QWidget*>(page->btnSelectAll)})
        EXPECT_FALSE(hidden->isVisibleTo(page));
      c.check(page);
      // An empty folder is refused first, with focus on the folder edit.
      page->edtDataFolder->SetFolder("");
      EXPECT_FALSE(PressNext(page));
      EXPECT_EQ(services.Calls, Lines{"message: Please choice data file folder."});
      EXPECT_EQ(page->window()->focusWidget(), page->edtDataFolder->Edit());
      // The proposed folder does not exist yet: Next makes it, as a file target's folder is.
      page->edtDataFolder->SetFolder(proposed);
      ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
      EXPECT_TRUE(std::filesystem::is_directory(proposed));
      EXPECT_EQ(Key("DestFolder"), proposed);
      // The map stays off: the stored selection and fields are kept as they were.
      EXPECT_EQ((Lines{Key("MapColumns"), Key("Columns"), Key("SelectedColumnNames"), Key("Fields")}),
                (Lines{"0", "2", "name", "label;;;"}));
      // Checks the kind-specific format keys of this case against the saved session.
      for (const std::string& line : c.keys) {
        const size_t eq = line.find('=');
        EXPECT_EQ(Key(line.substr(0, eq)), line.substr(eq + 1)) << line;
      }
    });
  }
  // The files written take the type of the set.
  for (auto [dest, fileType] : {std::pair{"TxtSet", "txt"}, std::pair{"CsvSet", "csv"}, std::pair{"TsvSet", "tsv"}}) {
    // Copied into a std::string so it compares as text with FileType.
    const std::string type = fileType;
    OnPage(dest, "", false, [&](TSaveFileSetDlg* page) {
      ASSERT_TRUE(PressNext(page));
      // The reference dynamic_casts throw std::bad_cast when the session holds another options
      // type, which fails the test.
      auto& set = dynamic_cast<TNItemDestSetOptions&>(*wizard->Session->DestSetOptions);
      auto& container = dynamic_cast<TFolderContainOptions&>(*set.SetContainer);
      EXPECT_EQ(dynamic_cast<TTxtExportOptions&>(*container.ExportOptions).FileType, type);
    });
  }
}

// A folder that can not be made or written into is refused on the page with the reason.
TEST_F(SaveFileSetDlg, AFolderThatCanNotBeMadeIsRefusedHereWithTheReason) {
  // A plain file, so any path below it cannot be made into a folder.
  test::WriteFile(File("plain.txt"), "x");
  for (const char* dest : {"CsvSet", "ExcelSet"}) {
    OnPage(dest, "", false, [&](TSaveFileSetDlg* page) {
      // A folder below a file cannot be created, and the message gives both the folder and the
      // file that blocks it.
      page->edtDataFolder->SetFolder(File("plain.txt/out"));
      EXPECT_FALSE(PressNext(page));
      EXPECT_EQ(services.Calls, Lines{"message: The target folder can not be used: Can not create folder: " +
                                      File("plain.txt/out") + " (\"" + File("plain.txt") + "\" is a file, not a folder)"});
      EXPECT_EQ(page->window()->focusWidget(), page->edtDataFolder->Edit());
      // The file itself used as the folder is also refused.
      page->edtDataFolder->SetFolder(File("plain.txt"));
      EXPECT_FALSE(PressNext(page));
      ASSERT_EQ(services.Calls.size(), 1u);
      // Only the message's start is compared: rfind with position 0 returns 0 when the call begins
      // with that text.
      EXPECT_EQ(services.Calls[0].rfind("message: The target folder can not be used: Can not create folder: " +
                                            File("plain.txt"), 0), 0u) << services.Calls[0];
    });
  }
}

TEST_F(SaveFileSetDlg, WithTheMapOnTheGridIsCheckedAndSavedForEveryItem) {
  std::filesystem::create_directories(File("out"));
  OnPage("JsonSet", "", false, [&](TSaveFileSetDlg* page) {
    page->edtDataFolder->SetFolder(File("out"));
    // A JSON layout picked before the map is turned on must still be saved on Next.
    dynamic_cast<TSaveJsonSetDlg*>(page)->cbbJsonFormat->setCurrentText("JSON Lines");
    page->cbMapColumns->setChecked(true);
    EXPECT_TRUE(page->grdFields->isVisibleTo(page));
    // The numeric column is proposed from the sample values: "id" holds 1 and 2, so it is 1, and
    // "name" holds x and y, so it is 0.
    EXPECT_EQ(Column(page, TSaveFileSetDlg::colNumeric), (Lines{"1", "0"})) << "from the sample values";
    // Leaving every column out fails with a single message, before any name is checked.
    page->btnSelectNone->click();
    EXPECT_FALSE(PressNext(page));
    EXPECT_EQ(services.Calls, Lines{"message: please select columns."});
    // An empty include cell counts as included here; only "0" leaves a column out.
    page->grdFields->SetCell(TSaveFileSetDlg::colInclude + 1, 2, "");
    // Row 2 ("name") is renamed to label with the null-if text "-" and marked numeric.
    page->grdFields->SetCell(TSaveFileSetDlg::colDest + 1, 2, "label");
    page->grdFields->SetCell(TSaveFileSetDlg::colNullIf + 1, 2, "-");
    page->grdFields->SetCell(TSaveFileSetDlg::colNumeric + 1, 2, "1");
    // A bar in an included row's name is refused, because the session joins fields with "|" and
    // parts with ";".
    page->grdFields->SetCell(TSaveFileSetDlg::colDest + 1, 1, "a|b");
    page->grdFields->SetCell(TSaveFileSetDlg::colInclude + 1, 1, "1");
    EXPECT_FALSE(PressNext(page));
    EXPECT_EQ(services.Calls,
              Lines{"message: column #1 holds \"|\" or \";\", which a session cannot store; please change it."});
    // Leaving row 1 out makes its bad name irrelevant, since only included rows are checked.
    page->grdFields->SetCell(TSaveFileSetDlg::colInclude + 1, 1, "0");
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    // Only row 2 is included, so Columns=2. The numeric mark is not part of Fields ("label;;;-");
    // instead it appears in DestNumericNames under the target name.
    EXPECT_EQ((Lines{Key("MapColumns"), Key("Columns"), Key("SelectedColumnNames"), Key("Fields"), Key("JsonFormat")}),
              (Lines{"1", "2", "name", "label;;;-", "JSON Lines"}));
    EXPECT_EQ(wizard->Session->DestSetOptions->DestOptions->DestNumericNames.Text(), TStringList({"label"}).Text());
  });
}

TEST_F(SaveFileSetDlg, TheExcelKindSetsTheRecordsPerSheetAlsoWhenLoaded) {
  std::filesystem::create_directories(File("out"));
  OnPage("ExcelSet", "", false, [&](TSaveFileSetDlg* page) {
    auto* excel = dynamic_cast<TSaveExcelSetDlg*>(page);
    EXPECT_EQ(excel->edtRecordsPerSheet->value(), 65536);
    // Button 1 is the .xlsx kind: choosing it raises both the limit and the value to 1048576, and
    // button 0 brings both back to 65536.
    excel->rgFileType->Button(1)->click();
    EXPECT_EQ((std::pair{excel->edtRecordsPerSheet->maximum(), excel->edtRecordsPerSheet->value()}),
              (std::pair{1048576, 1048576}));
    excel->rgFileType->Button(0)->click();
    EXPECT_EQ((std::pair{excel->edtRecordsPerSheet->maximum(), excel->edtRecordsPerSheet->value()}),
              (std::pair{65536, 65536}));
    // A value of 0 is clamped by the spin box to its minimum of 1.
    excel->edtRecordsPerSheet->setValue(0);
    EXPECT_EQ(excel->edtRecordsPerSheet->value(), 1);
  });
  // A loaded workbook kind comes before its stored limit, so the limit is not cut; the map
  // and its null-if texts show as stored.
  const std::string keys =
      "DestFolder=$D/out\nFileType=Xlsx (Excel 2007)\nRecordLimit=1048576\nMapColumns=1\nColumns=1|2\n"
      "SelectedColumnNames=id|name\nFields=key;;;|label;;;n/a\n";
  // Loaded with Xlsx and 1048576: the kind is applied before the stored limit, so the value is not
  // clamped to 65536.
  OnPage("ExcelSet", keys, true, [&](TSaveFileSetDlg* page) {
    auto* excel = dynamic_cast<TSaveExcelSetDlg*>(page);
    // ItemIndex 1 is the Xlsx button clicked earlier in this test.
    EXPECT_EQ(excel->rgFileType->ItemIndex(), 1);
    EXPECT_EQ(excel->edtRecordsPerSheet->value(), 1048576);
    EXPECT_TRUE(page->grdFields->isVisibleTo(page));
    EXPECT_EQ(Column(page, TSaveFileSetDlg::colDest), (Lines{"key", "label"}));
    // The first field stores no null-if text, so its cell is empty; the second shows "n/a".
    EXPECT_EQ(Column(page, TSaveFileSetDlg::colNullIf), (Lines{"", "n/a"}));
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    // The stored file is re-read for each name and compared with the session saved after Next.
    for (const char* name : {"DestFolder", "FileType", "RecordLimit", "MapColumns", "Columns", "Fields"}) {
      TStringList stored;
      stored.SetText(test::ReadFile(File("s.qsn")));
      EXPECT_EQ(Key(name), stored.Values(name)) << name;
    }
  });
}

TEST_F(SaveFileSetDlg, ALoadedSessionShowsAndSavesItsSettingsUnchanged) {
  std::filesystem::create_directories(File("out"));
  struct Case {
    const char* dest;
    std::string keys;
  };
  // Each set kind comes with stored format keys that differ from a new session's proposals, to
  // show they are shown and saved as stored.
  const Case cases[] = {
      {"CsvSet", "DestDelimiter=#\nDestQuotedBy=\"\nDestHeader=0\nDestReplaceCRLF=0\n"},
      {"XmlSet", "FieldNodeType=Attribute\n"},
      {"JsonSet", "JsonFormat=One By One\n"},
      {"SqlSet", "DestDBType=SQL Server\nDestMode=Update\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    // Every case stores UTF-8BOM and MapColumns=0 explicitly, so OnPage appends nothing and the
    // grid stays hidden.
    const std::string keys = "DestFolder=$D/out\nEncoding=UTF-8BOM\nMapColumns=0\n" + c.keys;
    OnPage(c.dest, keys, true, [&](TSaveFileSetDlg* page) {
      EXPECT_EQ(page->edtDataFolder->Folder(), File("out"));
      EXPECT_EQ(page->cbbEncoding->currentText(), "UTF-8BOM");
      EXPECT_FALSE(page->grdFields->isVisibleTo(page));
      ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
      TStringList stored, names;
      stored.SetText(test::ReadFile(File("s.qsn")));
      // The key names to compare are taken from the same text the session file was built from.
      names.SetText(keys);
      for (const std::string& line : names) {
        const std::string name = line.substr(0, line.find('='));
        // DestFolder is left out of this loop and is compared with File("out") on the last line.
        if (name != "DestFolder") EXPECT_EQ(Key(name), stored.Values(name)) << name;
      }
      EXPECT_EQ(Key("DestFolder"), File("out"));
    });
  }
}

}  // namespace
