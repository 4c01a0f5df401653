// The program's page registry: every page class that the session object factory names for a
// wizard chain has its page, and a chain naming a class without one is a programming error.
#include "UWizardPages.h"

#include <gtest/gtest.h>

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

TEST_F(WizardPages, AnUnknownPageClassIsAProgrammingError) {
  EXPECT_EQ(test::ErrorOf([] { MakeWizardPage("TNoSuchDlg"); }),
            "Programming error: no wizard page is registered for the page class \"TNoSuchDlg\".");
}

}  // namespace
}  // namespace quarlen
