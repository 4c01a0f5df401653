// The program's page registry: every page class that the session object factory names for a
// wizard chain has its page, and a chain naming a class without one is a programming error.
#include "UWizardPages.h"

#include <QLayout>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UOpenSourceDlg.h"
#include "USaveTargetDlg.h"
#include "UWizardTree.h"
#include "UiTestSupport.h"
#include "app/UExceptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UQuarlenSessionObjectFactory.h"

namespace quarlen {
namespace {

// Fixture that builds pages through the session object factory, with the page registry installed
// first.
class WizardPages : public test::UiHomeTest {
 protected:
  // InstallWizardPages runs before the factory is made, so the factory can find every page class
  // in the registry.
  WizardPages() {
    InstallWizardPages();
    factory = NewQuarlenSessionObjectFactory();
  }
  // Options for a FileToFile conversion between the two given types; the "Set" names select the
  // set pages.
  static std::unique_ptr<TConvertTypeOptions> Types(const std::string& source, const std::string& dest) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = "FileToFile";
    options->SourceType = source;
    options->DestType = dest;
    return options;
  }
  std::shared_ptr<TQuarlenSessionObjectFactory> factory;
  // One page of every kind the wizards show.
  std::vector<std::unique_ptr<TWizardPage>> AllPages() {
    // Collects an open page and a source-set page for each source, a save page and a dest-set page
    // for each target, the map, summary and two output pages, and TOpenUrlDlg, which is made
    // straight from the registry by class name.
    std::vector<std::unique_ptr<TWizardPage>> pages;
    for (const std::string& source : {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Ini", "Rdf"}) {
      pages.push_back(factory->NewOpenSourceDlg(*Types(source, "Csv")));
      pages.push_back(factory->NewSourceSetDlg(*Types(source + "Set", "Csv")));
    }
    for (const std::string& target : {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html", "Sql"}) {
      pages.push_back(factory->NewSetTargetDlg(*Types("Csv", target)));
      pages.push_back(factory->NewDestSetDlg(*Types("CsvSet", target + "Set")));
    }
    pages.push_back(factory->NewItemMapDlg());
    pages.push_back(factory->NewSummaryDlg(*Types("Csv", "Csv")));
    pages.push_back(factory->NewOutputDlg(*Types("Csv", "Csv")));
    pages.push_back(factory->NewOutputDlg(*Types("CsvSet", "CsvSet")));
    pages.push_back(MakeWizardPage("TOpenUrlDlg"));
    return pages;
  }
};

TEST_F(WizardPages, EveryPageOfEveryChainIsBuilt) {
  const std::vector<std::string> sources = {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Ini", "Rdf"};
  const std::vector<std::string> targets = {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html", "Sql"};
  for (const std::string& source : sources) {
    EXPECT_NE(factory->NewOpenSourceDlg(*Types(source, "Csv")), nullptr) << source;
    EXPECT_NE(factory->NewSourceSetDlg(*Types(source + "Set", "Csv")), nullptr) << source;
  }
  for (const std::string& target : targets) {
    EXPECT_NE(factory->NewSetTargetDlg(*Types("Csv", target)), nullptr) << target;
    EXPECT_NE(factory->NewDestSetDlg(*Types("CsvSet", target + "Set")), nullptr) << target;
  }
  EXPECT_NE(factory->NewItemMapDlg(), nullptr);
  EXPECT_NE(factory->NewSummaryDlg(*Types("Csv", "Csv")), nullptr);
  // The summary page is also built for a "Table" destination, not only for a file format.
  EXPECT_NE(factory->NewSummaryDlg(*Types("Csv", "Table")), nullptr);
  EXPECT_NE(factory->NewOutputDlg(*Types("Csv", "Csv")), nullptr);
  EXPECT_NE(factory->NewOutputDlg(*Types("CsvSet", "CsvSet")), nullptr);
}

// Each page's file dialog offers its own format's files.
TEST_F(WizardPages, EachFormatsPagesOfferItsFiles) {
  // A filter is a list of description|pattern pairs joined by "|". The source filters list
  // upper-case patterns too and end with All files, and an empty ext means no default extension.
  struct {
    const char* type;
    const char* filter;
    const char* ext;
  } sources[] = {
      {"Txt", "Text file (*.txt)|*.txt;*.TXT|All files (*.*)|*.*", "txt"},
      {"Csv", "CSV file (*.csv)|*.csv;*.CSV|All files (*.*)|*.*", "csv"},
      {"Tsv", "TSV file (*.tsv)|*.tsv;*.TSV|All files (*.*)|*.*", "tsv"},
      {"Excel",
       "Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm;*.XLS;*.XLSX;*.XLSB;*.XLSM|"
       "All files (*.*)|*.*",
       "xlsx"},
      {"Xml",
       "XML format files (*.xml;*.rdf;*.owl;*.config)|*.xml;*.rdf;*.owl;*.config;*.XML;*.RDF;*.OWL;*.CONFIG|"
       "All files (*.*)|*.*",
       ""},
      {"Json",
       "JSON files (*.json)|*.json;*.JSON|JSON Lines files (*.jsonl;*.ndjson)|*.jsonl;*.ndjson;*.JSONL;*.NDJSON|"
       "Data files (*.dat)|*.dat;*.DAT|All files (*.*)|*.*",
       ""},
      {"Ini",
       "Ini files (*.ini,*.cfg,*.conf,*.properties)|*.ini;*.cfg;*.conf;*.properties;*.INI;*.CFG;*.CONF;"
       "*.PROPERTIES|All files (*.*)|*.*",
       ""},
      {"Rdf",
       "RDF files (*.ttl;*.n3;*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json)|*.ttl;*.n3;*.ntriples;*.nt;*.nq;"
       "*.rdf;*.owl;*.jsonld;*.json;*.TTL;*.N3;*.NTRIPLES;*.NT;*.NQ;*.RDF;*.OWL;*.JSONLD;*.JSON|All files (*.*)|*.*",
       ""},
  }, targets[] = {
      {"Sql", "SQL files (*.sql)|*.sql", "sql"},
      {"Txt", "Text file (*.txt)|*.txt", "txt"},
      {"Csv", "CSV file (*.csv)|*.csv", "csv"},
      {"Tsv", "TSV file (*.tsv)|*.tsv", "tsv"},
      {"Excel", "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx", "xls"},
      {"Xml", "XML files (*.xml)|*.xml", "xml"},
      {"Json", "Json files (*.json)|*.json", "json"},
      {"Html", "HTML files (*.html)|*.html", "html"},
  };
  for (const auto& c : sources) {
    auto page = factory->NewOpenSourceDlg(*Types(c.type, "Csv"));
    // A dynamic_cast to a reference throws std::bad_cast if the page is not of this class, which
    // fails the test.
    auto& open = dynamic_cast<TOpenSourceDlg&>(*page);
    EXPECT_EQ(open.edtDataFile->Filter, c.filter) << c.type;
    EXPECT_EQ(open.edtDataFile->DefaultExt, c.ext) << c.type;
  }
  for (const auto& c : targets) {
    auto page = factory->NewSetTargetDlg(*Types("Csv", c.type));
    auto& save = dynamic_cast<TSaveTargetDlg&>(*page);
    EXPECT_EQ(save.edtDataFile->Filter, c.filter) << c.type;
    EXPECT_EQ(save.edtDataFile->DefaultExt, c.ext) << c.type;
  }
}

// Every page fits its controls into the wizard's one size, and its step list shows every
// step name whole: the window keeps its size from page to page.
TEST_F(WizardPages, EveryPageFitsTheWizardsSizeAndShowsItsStepsWhole) {
  // Six step names, so the longest one must fit the step list's width.
  const QStringList steps = {"Open Source Set", "Config Source", "Set Target Set", "Map Items", "Summary",
                             "Convert Data"};
  std::vector<std::unique_ptr<TWizardPage>> pages = AllPages();
  const QSize size(TWizardDlg::PageWidth, TWizardDlg::PageHeight);
  for (auto& made : pages) {
    auto* page = dynamic_cast<TWizardDlg*>(made.get());
    ASSERT_NE(page, nullptr);
    SCOPED_TRACE(page->objectName().toStdString());
    // Step 0 is the current one.
    page->SetStep(steps, 0);
    TWizardWindow window;
    window.ShowPage(page, false);
    window.show();
    // Lets the show and the layout take effect before any size is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), size) << window.width() << " x " << window.height();
    // The work panel's minimum size hint must fit inside its actual size; otherwise controls would
    // be squeezed or the window would grow.
    const QSize work = page->pnlWork->minimumSizeHint();
    EXPECT_LE(work.width(), page->pnlWork->width()) << work.width();
    EXPECT_LE(work.height(), page->pnlWork->height()) << work.height();
    // The names are measured in bold so that each one fits even when it is drawn bold.
    QFont bold = page->StepTree->font();
    bold.setBold(true);
    for (int i = 0; i < steps.size(); ++i)
      EXPECT_GE(page->StepTree->width(), page->StepTree->TextRight(i, bold)) << steps[i].toStdString();
    // The window is destroyed at the end of each pass, while the vector still owns the page.
    page->setParent(nullptr);  // the page is not the window's to free
  }
}

// Tab goes through a page as it shows its controls, top to bottom and left to right, and
// then to Back, Next and Cancel (a format's fields above the field grid come before the grid).
TEST_F(WizardPages, TabFollowsWhatEveryPageShows) {
  for (auto& made : AllPages()) {
    auto* page = dynamic_cast<TWizardDlg*>(made.get());
    ASSERT_NE(page, nullptr);
    SCOPED_TRACE(page->objectName().toStdString());
    TWizardWindow window;
    window.ShowPage(page, false);
    window.show();
    QCoreApplication::processEvents();
    // From the control the page focuses first, as Tab moves: every shown control once, then Back.
    auto shown = [page](QWidget* widget) {
      return page->pnlWork->isAncestorOf(widget) && widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus);
    };
    std::vector<QWidget*> chain;
    // Follows nextInFocusChain from the focused control until Back, keeping only the counted
    // controls.
    for (QWidget* widget = window.focusWidget(); widget && widget != page->btnBack; widget = widget->nextInFocusChain()) {
      if (shown(widget)) chain.push_back(widget);
      // Stops a focus chain that loops without reaching Back.
      ASSERT_LT(chain.size(), 500u) << "the chain does not reach Back";
    }
    const QList<QWidget*> all = page->pnlWork->findChildren<QWidget*>();
    // The chain must hold exactly as many controls as pnlWork shows, so no shown control is
    // skipped.
    EXPECT_EQ(chain.size(), static_cast<size_t>(std::count_if(all.begin(), all.end(), shown)));
    for (size_t i = 1; i < chain.size(); ++i) {
      // Each pair of neighbours is compared in pnlWork coordinates, so controls in different
      // sub-panels are comparable.
      const QRect a(chain[i - 1]->mapTo(page->pnlWork, QPoint(0, 0)), chain[i - 1]->size());
      const QRect b(chain[i]->mapTo(page->pnlWork, QPoint(0, 0)), chain[i]->size());
      // Rows overlap when each box starts above the other's bottom. For example, a at y 10..30, x
      // 100..180 and b at y 12..32, x 20..90 share a row, and b lies left of a, which is the
      // failure.
      const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
      EXPECT_FALSE(b.bottom() <= a.top() || (sameRow && b.right() <= a.left()))
          << chain[i - 1]->objectName().toStdString() << " then " << chain[i]->objectName().toStdString();
    }
    // The last field leads to Back, and Back leads on to Next.
    EXPECT_EQ(page->btnBack->nextInFocusChain(), page->btnNext);
    page->setParent(nullptr);  // the page is not the window's to free
  }
}

// ErrorOf returns the message of the exception that the call throws.
TEST_F(WizardPages, AnUnknownPageClassIsAProgrammingError) {
  EXPECT_EQ(test::ErrorOf([] { MakeWizardPage("TNoSuchDlg"); }),
            "Programming error: no wizard page is registered for the page class \"TNoSuchDlg\".");
}

}  // namespace
}  // namespace quarlen
