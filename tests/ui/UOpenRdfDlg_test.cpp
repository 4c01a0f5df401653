// The RDF open page on real widgets: the preview limits per format, the relational view with
// its class list (the classes exactly as stored), what Next saves, a loaded relational session
// that comes back unchanged, an unsupported file leaving the view reset, and a large file
// offering only the statement view.
#include "UOpenRdfDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include <fstream>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/URdfSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "readers/URdfFileStruct.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Three subjects give seven statements: a type and a name for each person, plus a type, a name and
// a size for the city. So the statement grid has 8 rows (7 plus the header), the Person class has
// 3 rows and City has 2.
const char* const PeopleTtl =
    "@prefix ex: <http://example.org/> .\n"
    "ex:ann a ex:Person ; ex:name \"Ann\" .\n"
    "ex:bob a ex:Person ; ex:name \"Bob\" .\n"
    "ex:oslo a ex:City ; ex:name \"Oslo\" ; ex:size \"700000\" .\n";

// Fixture for the RDF page. It empties the RDF structure cache before and after each test, so
// nothing one test parsed carries into the next. It also collects error reports, so each test can
// require that none were raised.
class OpenRdfDlg : public test::WizardTest {
 protected:
  OpenRdfDlg() {
    TRdfFileStructCache::Clear();
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }
  ~OpenRdfDlg() override { TRdfFileStructCache::Clear(); }
  // Builds a fresh first page over a new FileToFile Rdf-to-Tsv session. The page keeps a raw
  // pointer to the fixture's session, and each call replaces that session, so an earlier page must
  // be gone by the next call. In the loops below, each page dies at the end of its iteration.
  std::unique_ptr<TOpenRdfDlg> NewPage() {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Rdf";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    auto page = std::unique_ptr<TOpenRdfDlg>(dynamic_cast<TOpenRdfDlg*>(MakeWizardPage("TOpenRdfDlg").release()));
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    return page;
  }
  // The session's source options, which Next writes into.
  TRdfSourceOptions& Options() { return dynamic_cast<TRdfSourceOptions&>(*session->SourceSetOptions->SourceOptions); }
  // The combo's items in display order, for whole-list comparison.
  static Lines Items(QComboBox* combo) {
    Lines items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

TEST_F(OpenRdfDlg, PreviewsAtMostAHundredRowsAndJsonLdAtMostTwenty) {
  std::string ttl = "@prefix ex: <http://example.org/> .\n";
  std::string jsonld = "[";
  // Writes 120 Turtle statements, above the 100-row limit. Only the first 30 go into the JSON-LD
  // array, which is still above its 20-row limit.
  for (int i = 0; i < 120; ++i) {
    ttl += "ex:s" + std::to_string(i) + " ex:v \"" + std::to_string(i) + "\" .\n";
    if (i < 30)
      jsonld += std::string(i ? "," : "") + "{\"@id\":\"http://example.org/s" + std::to_string(i) +
                "\",\"http://example.org/v\":\"" + std::to_string(i) + "\"}";
  }
  jsonld += "]";
  test::WriteFile(File("many.ttl"), ttl);
  test::WriteFile(File("many.jsonld"), jsonld);
  struct {
    const char* File;
    int Limit;
  } cases[] = {{"many.ttl", 100}, {"many.jsonld", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    auto page = NewPage();
    page->edtDataFile->SetFileName(File(c.File));
    EXPECT_EQ(page->PreviewRowLimit, c.Limit);
    EXPECT_EQ(page->grdData->RowCount(), c.Limit + 1);
    // A newly opened file starts in the statement view. The view choice is enabled and the class
    // list stays hidden.
    EXPECT_TRUE(page->rbSpo->isChecked());
    EXPECT_TRUE(page->rgDataViewAs->isEnabled());
    EXPECT_FALSE(page->cbbRdfClassType->isVisibleTo(page.get()));
    EXPECT_FALSE(page->memFileContent->toPlainText().isEmpty());
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenRdfDlg, RelationalShowsTheStoredClassesAndNextSavesViewClassAndItemName) {
  test::WriteFile(File("people.ttl"), PeopleTtl);
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("people.ttl"));
  // Kept so the test can check that switching back to statements restores the same grid.
  const int spoRows = page->grdData->RowCount();
  EXPECT_EQ(spoRows, 8) << "seven statements";

  // Relational view shows the class list with the classes in prefixed form, Person before City.
  // The first class is selected, so the grid shows Ann and Bob under a header.
  page->rbRelational->click();
  EXPECT_TRUE(page->cbbRdfClassType->isVisible());
  EXPECT_TRUE(page->lblRdfClassType->isVisible());
  EXPECT_EQ(Items(page->cbbRdfClassType), (Lines{"ex:Person", "ex:City"}));
  EXPECT_EQ(page->cbbRdfClassType->currentIndex(), 0);
  EXPECT_EQ(page->grdData->RowCount(), 3) << "Ann and Bob";
  page->cbbRdfClassType->setCurrentIndex(1);
  EXPECT_EQ(page->grdData->RowCount(), 2) << "Oslo";

  // Next saves the file, the relational mode and the chosen class. It also saves an item name
  // built from the class: "ex:City" becomes "ex_City".
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().GetSourceFile(), File("people.ttl"));
  EXPECT_EQ(Options().RdfDataMode, "Relational");
  EXPECT_EQ(Options().RdfClassType, "ex:City");
  EXPECT_EQ(Options().ItemName, "ex_City");

  // Back in statements the class list is hidden and the row count is the original 8. Next then
  // stores "S-P-O".
  page->rbSpo->click();
  EXPECT_FALSE(page->cbbRdfClassType->isVisible());
  EXPECT_EQ(page->grdData->RowCount(), spoRows);
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().RdfDataMode, "S-P-O");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenRdfDlg, ALoadedSessionComesBackUnchanged) {
  test::WriteFile(File("people.ttl"), PeopleTtl);
  struct {
    const char* Mode;
    const char* Class;
    int Rows;
  } cases[] = {{"Relational", "ex:City", 2}, {"S-P-O", "", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Rdf\nDestType=Tsv\nSourceFile=" +
                                       File("people.ttl") + "\nDestFile=" + File("out.tsv") + "\nRdfDataMode=" +
                                       c.Mode + "\nRdfClassType=" + c.Class + "\n");
    auto wizard = NewWizard("Rdf", "Tsv");
    // The second callback checks the shown page, moves on with Next and ends the window. The saved
    // options are read only after Run returns.
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      auto* page = dynamic_cast<TOpenRdfDlg*>(Current(*wizard));
      ASSERT_TRUE(page);
      EXPECT_EQ(page->DataViewText(), c.Mode);
      EXPECT_EQ(page->grdData->RowCount(), c.Rows) << "the stored view is previewed";
      Next(*wizard);
      EXPECT_NE(Current(*wizard), page);
      wizard->Window->EndShowing();
    });
    auto& o = dynamic_cast<TRdfSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
    EXPECT_EQ(o.RdfDataMode, c.Mode);
    EXPECT_EQ(o.RdfClassType, c.Class);
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// A supported file is loaded and relational is chosen first, so the reset caused by the TriG file
// can be seen. Afterwards the view is statements, the class list is empty and hidden, and the grid
// is a single cell.
TEST_F(OpenRdfDlg, AnUnsupportedFileIsReportedAndLeavesTheViewReset) {
  test::WriteFile(File("people.ttl"), PeopleTtl);
  test::WriteFile(File("graph.trig"), "{ <http://a> <http://b> <http://c> . }\n");
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("people.ttl"));
  page->rbRelational->click();
  page->edtDataFile->SetFileName(File("graph.trig"));
  // This failure goes to the error box, while the report hook stays empty.
  EXPECT_EQ(Errors(), Lines{"Not supported RDF format"});
  EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
  EXPECT_TRUE(page->rbSpo->isChecked());
  EXPECT_EQ(page->cbbRdfClassType->count(), 0);
  EXPECT_FALSE(page->cbbRdfClassType->isVisible());
  EXPECT_EQ(page->grdData->RowCount(), 1);
  EXPECT_EQ(page->grdData->ColCount(), 1);

  // A missing file only produces a message, with the "Rdf File: " prefix and the quoted name.
  services.Calls.clear();
  page->edtDataFile->SetFileName(File("none.ttl"));
  EXPECT_EQ(services.Calls, Lines{"message: Rdf File: \"" + File("none.ttl") + "\" not exists."});
}

// Slow: writes a file just above the whole-file limit.
TEST_F(OpenRdfDlg, AFileAboveTwentyMebibytesOffersOnlyTheStatementView) {
  {
    // Writes N-Triples lines of a bit over 250 bytes each. The loop stops once the total passes
    // WholeFileLimit, so the file ends less than one line above the limit.
    std::ofstream out(File("big.nt"), std::ios::binary);
    const std::string filler(200, 'x');
    int64_t written = 0;
    for (int i = 0; written <= TRdfFileStruct::WholeFileLimit; ++i) {
      const std::string line =
          "<http://example.org/s" + std::to_string(i) + "> <http://example.org/v> \"" + filler + "\" .\n";
      out << line;
      written += static_cast<int64_t>(line.size());
    }
  }
  // Above the limit the view group is disabled, leaving only statements. The grid still previews
  // 100 rows plus its header, and Next stores "S-P-O".
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("big.nt"));
  EXPECT_TRUE(page->rbSpo->isChecked());
  EXPECT_FALSE(page->rgDataViewAs->isEnabled());
  EXPECT_EQ(page->grdData->RowCount(), 101);
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().RdfDataMode, "S-P-O");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// Drives a live wizard by keyboard. The file edit starts with focus. Tab runs from the browse
// button through the view group, content, grid, Next and Cancel. In relational view the class list
// sits between the view group and the content.
TEST_F(OpenRdfDlg, TabWalksThePageAndEnterIsNext) {
  test::WriteFile(File("people.ttl"), PeopleTtl);
  auto wizard = NewWizard("Rdf", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenRdfDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFile->Edit()->hasFocus());
    ExpectTabOrder({page->edtDataFile->Button(), page->rgDataViewAs, page->memFileContent, page->grdData,
                    page->btnNext, page->btnCancel});
    page->edtDataFile->Edit()->setFocus();
    // Typing an existing name loads the file, so the class list is filled once relational is
    // clicked.
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("people.ttl")));
    page->rbRelational->click();
    page->rbRelational->setFocus();
    ExpectTabOrder({page->cbbRdfClassType, page->memFileContent});
    page->cbbRdfClassType->setFocus();
    // Down moves from ex:Person to ex:City. Return in the file edit then acts as Next, which saves
    // that class with the relational mode.
    QTest::keyClick(page->cbbRdfClassType, Qt::Key_Down);
    EXPECT_EQ(page->cbbRdfClassType->currentIndex(), 1);
    QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  auto& o = dynamic_cast<TRdfSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
  EXPECT_EQ(o.RdfDataMode, "Relational");
  EXPECT_EQ(o.RdfClassType, "ex:City");
}

}  // namespace
