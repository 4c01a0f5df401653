// The frame of the open-source pages with a small page of its own: what a changed file name
// does (load an existing file, report a missing one set by the program, stay quiet while a
// name is typed), the common steps of entering the page and of Next.
#include "UOpenSourceDlg.h"

#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Page that records, in order, which of the frame's overridable steps ran. This lets tests check
// the sequence of entering a page and of Next. BindSource takes the session's source options as
// file options.
class TProbePage : public TOpenSourceDlg {
 public:
  // The filter is given as pipe-separated name and pattern pairs. The test below shows the frame
  // adding upper-case patterns to it.
  TProbePage() : TOpenSourceDlg("TProbePage", "Open a probe file", "Probe files (*.prb)|*.prb|All files (*.*)|*.*") {}
  std::vector<std::string> Events;

 protected:
  void BindSource() override {
    FileOptions = dynamic_cast<TFileSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
    Events.push_back("bind");
  }
  void LoadDataFile(const std::string& fileName) override { Events.push_back("load " + fileName); }
  void ApplyStoredSettings() override { Events.push_back("stored"); }
  void AfterPrepare() override { Events.push_back("after"); }
  void SaveSourceKeys() override { Events.push_back("save keys"); }
  std::string FileChangePrefix() const override { return "Probe File: "; }
};

// Fixture with a Csv-to-Tsv session bound to a probe page, plus an existing a.prb. b.prb is never
// written, so it serves as the missing file.
class OpenSourceDlg : public test::WizardTest {
 protected:
  OpenSourceDlg() {
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Csv";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    page.Session = session.get();
    test::WriteFile(File("a.prb"), "id\r\n1\r\n");
  }
  TFileSourceOptions& Source() { return dynamic_cast<TFileSourceOptions&>(*session->SourceSetOptions->SourceOptions); }

  std::unique_ptr<TConvertSession> session;
  TProbePage page;
  std::vector<std::string> reports;
};

TEST_F(OpenSourceDlg, AChangedNameLoadsAnExistingFileAndReportsOnlyAMissingOneSetByTheProgram) {
  page.IsFirst = true;
  // On the first page with no stored file, entering binds and finishes without loading anything.
  page.PreparePage();
  EXPECT_EQ(page.Events, (Lines{"bind", "after"}));
  page.Events.clear();
  // The dialog's filter lists upper-case names too.
  EXPECT_EQ(page.edtDataFile->Filter, "Probe files (*.prb)|*.prb;*.PRB|All files (*.*)|*.*");

  // Blanks around the name are trimmed before the load. A blank-only name loads nothing and says
  // nothing. A missing name set by the program gives one message with the page's prefix.
  page.edtDataFile->SetFileName("  " + File("a.prb") + " ");
  EXPECT_EQ(page.Events, Lines{"load " + File("a.prb")});
  page.edtDataFile->SetFileName("   ");
  page.edtDataFile->SetFileName(File("b.prb"));
  EXPECT_EQ(services.Calls, Lines{"message: Probe File: \"" + File("b.prb") + "\" not exists."});

  services.Calls.clear();
  // Typing the same missing name into the edit gives no message and no new load; Events still
  // holds only the first load.
  page.edtDataFile->Edit()->clear();
  page.show();
  QTest::keyClicks(page.edtDataFile->Edit(), QString::fromStdString(File("b.prb")));
  EXPECT_TRUE(services.Calls.empty()) << services.Calls.front();
  EXPECT_EQ(page.Events.size(), 1u);
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenSourceDlg, EnteringLoadsTheStoredFileAndNextSavesIt) {
  // With a stored file and a loaded session, entering runs bind, load, stored settings and then
  // after. The page is not first, so the name can neither be edited nor browsed.
  Source().SetSourceFile(File("a.prb"));
  page.Loaded = true;
  page.PreparePage();
  EXPECT_EQ(page.Events, (Lines{"bind", "load " + File("a.prb"), "stored", "after"}));
  EXPECT_TRUE(page.edtDataFile->Edit()->isReadOnly()) << "not the first page";
  EXPECT_FALSE(page.edtDataFile->Button()->isEnabled());
  // Entered again with the same name: loaded again all the same.
  page.Events.clear();
  page.PreparePage();
  EXPECT_EQ(page.Events, (Lines{"bind", "load " + File("a.prb"), "stored", "after"}));

  // The stored name is cleared and the name set on the edit, then Next is clicked. Of the
  // overrides only SaveSourceKeys runs, and the source file is taken back from the edit.
  page.Events.clear();
  Source().SetSourceFile("");
  page.edtDataFile->SetFileName(File("a.prb"));
  page.Events.clear();
  page.btnNext->click();
  EXPECT_EQ(page.Events, Lines{"save keys"});
  EXPECT_EQ(Source().GetSourceFile(), File("a.prb"));
}

}  // namespace

namespace {

// Every source type's open dialog lists the extensions its reader takes in its first entry,
// in both letter cases, and offers every file last.
TEST_F(OpenSourceDlg, EachSourcePageOffersItsFormatsFilesBeforeAllFiles) {
  // For each page class and type, Browse opens the file dialog with a Qt filter joined by ";;".
  // The first entry must be the type's own patterns in both cases, and the last must be "All files
  // (*)".
  const struct {
    const char* PageClass;
    const char* Type;
    const char* FirstEntry;  // as Qt's dialog shows it
  } cases[] = {
      {"TOpenTxtDlg", "Txt", "Text file (*.txt *.TXT)"},
      {"TOpenTxtDlg", "Csv", "CSV file (*.csv *.CSV)"},
      {"TOpenTxtDlg", "Tsv", "TSV file (*.tsv *.TSV)"},
      {"TOpenExcelDlg", "Excel", "Excel files (*.xls *.xlsx *.xlsb *.xlsm *.XLS *.XLSX *.XLSB *.XLSM)"},
      {"TOpenXmlDlg", "Xml", "XML format files (*.xml *.rdf *.owl *.config *.XML *.RDF *.OWL *.CONFIG)"},
      {"TOpenJsonDlg", "Json", "JSON files (*.json *.JSON)"},
      {"TOpenIniDlg", "Ini", "Ini files (*.ini *.cfg *.conf *.properties *.INI *.CFG *.CONF *.PROPERTIES)"},
      {"TOpenRdfDlg", "Rdf",
       "RDF files (*.ttl *.n3 *.ntriples *.nt *.nq *.rdf *.owl *.jsonld *.json *.TTL *.N3 *.NTRIPLES *.NT *.NQ *.RDF "
       "*.OWL *.JSONLD *.JSON)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    std::unique_ptr<TWizardPage> made = MakeWizardPage(c.PageClass);
    made->SetFileType(c.Type);
    auto* source = dynamic_cast<TOpenSourceDlg*>(made.get());
    ASSERT_NE(source, nullptr);
    source->edtDataFile->Browse();
    const std::string filter = QtFileFilter(services.LastFileDialog.Filter);
    EXPECT_EQ(filter.substr(0, filter.find(";;")), c.FirstEntry);
    EXPECT_EQ(filter.substr(filter.rfind(";;") + 2), "All files (*)");
  }
  // The JSON page's filter also lists the JSON Lines patterns, followed directly by a data files
  // entry.
  std::unique_ptr<TWizardPage> json = MakeWizardPage("TOpenJsonDlg");
  dynamic_cast<TOpenSourceDlg*>(json.get())->edtDataFile->Browse();
  EXPECT_NE(QtFileFilter(services.LastFileDialog.Filter).find("(*.jsonl *.ndjson *.JSONL *.NDJSON);;Data files (*.dat *.DAT)"),
            std::string::npos)
      << services.LastFileDialog.Filter;
}

}  // namespace
