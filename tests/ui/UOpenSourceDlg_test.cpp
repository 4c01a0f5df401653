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

class TProbePage : public TOpenSourceDlg {
 public:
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
  page.PreparePage();
  EXPECT_EQ(page.Events, (Lines{"bind", "after"}));
  page.Events.clear();
  // The dialog's filter lists upper-case names too.
  EXPECT_EQ(page.edtDataFile->Filter, "Probe files (*.prb)|*.prb;*.PRB|All files (*.*)|*.*");

  page.edtDataFile->SetFileName("  " + File("a.prb") + " ");
  EXPECT_EQ(page.Events, Lines{"load " + File("a.prb")});
  page.edtDataFile->SetFileName("   ");
  page.edtDataFile->SetFileName(File("b.prb"));
  EXPECT_EQ(services.Calls, Lines{"message: Probe File: \"" + File("b.prb") + "\" not exists."});

  services.Calls.clear();
  page.edtDataFile->Edit()->clear();
  page.show();
  QTest::keyClicks(page.edtDataFile->Edit(), QString::fromStdString(File("b.prb")));
  EXPECT_TRUE(services.Calls.empty()) << services.Calls.front();
  EXPECT_EQ(page.Events.size(), 1u);
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenSourceDlg, EnteringLoadsTheStoredFileAndNextSavesIt) {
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

  page.Events.clear();
  Source().SetSourceFile("");
  page.edtDataFile->SetFileName(File("a.prb"));
  page.Events.clear();
  page.btnNext->click();
  EXPECT_EQ(page.Events, Lines{"save keys"});
  EXPECT_EQ(Source().GetSourceFile(), File("a.prb"));
}

}  // namespace
