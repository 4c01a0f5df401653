// The program's page registry: every page class that the session object factory names for a
// wizard chain has its page, and a chain naming a class without one is a programming error.
#include "UWizardPages.h"

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UOpenSourceDlg.h"
#include "USaveTargetDlg.h"
#include "UiTestSupport.h"
#include "app/UExceptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UQuarlenSessionObjectFactory.h"

namespace quarlen {
namespace {

class WizardPages : public test::UiHomeTest {
 protected:
  WizardPages() {
    InstallWizardPages();
    factory = NewQuarlenSessionObjectFactory();
  }
  static std::unique_ptr<TConvertTypeOptions> Types(const std::string& source, const std::string& dest) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = "FileToFile";
    options->SourceType = source;
    options->DestType = dest;
    return options;
  }
  std::shared_ptr<TQuarlenSessionObjectFactory> factory;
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
  EXPECT_NE(factory->NewSummaryDlg(*Types("Csv", "Table")), nullptr);
  EXPECT_NE(factory->NewOutputDlg(*Types("Csv", "Csv")), nullptr);
  EXPECT_NE(factory->NewOutputDlg(*Types("CsvSet", "CsvSet")), nullptr);
}

// Each page's file dialog offers its own format's files.
TEST_F(WizardPages, EachFormatsPagesOfferItsFiles) {
  struct {
    const char* type;
    const char* filter;
    const char* ext;
  } sources[] = {
      {"Txt", "Text file (*.txt)|*.txt;*.TXT|All files (*.*)|*.*", "txt"},
      {"Csv", "CSV file (*.csv)|*.csv;*.CSV|All files (*.*)|*.*", "csv"},
      {"Tsv", "TSV file (*.tsv)|*.tsv;*.TSV|All files (*.*)|*.*", "tsv"},
      {"Excel",
       "Excel files (*.xls;*.xlsx;*.xlsb;*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm;*.XLS;*.XLSX;*.XLSB;*.XLSM|"
       "All files (*.*)|*.*",
       "xlsx"},
      {"Xml", "XML files (*.xml)|*.xml;*.XML|All files (*.*)|*.*", ""},
      {"Json",
       "JSON files (*.json;*.jsonl;*.ndjson)|*.json;*.jsonl;*.ndjson;*.JSON;*.JSONL;*.NDJSON|All files (*.*)|*.*", ""},
      {"Ini", "INI files (*.ini)|*.ini;*.INI|All files (*.*)|*.*", ""},
      {"Rdf",
       "RDF files (*.ttl;*.n3;*.nt;*.nq;*.rdf;*.owl;*.jsonld)|*.ttl;*.n3;*.nt;*.nq;*.rdf;*.owl;*.jsonld;"
       "*.TTL;*.N3;*.NT;*.NQ;*.RDF;*.OWL;*.JSONLD|All files (*.*)|*.*",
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

TEST_F(WizardPages, AnUnknownPageClassIsAProgrammingError) {
  EXPECT_EQ(test::ErrorOf([] { MakeWizardPage("TNoSuchDlg"); }),
            "Programming error: no wizard page is registered for the page class \"TNoSuchDlg\".");
}

}  // namespace
}  // namespace quarlen
