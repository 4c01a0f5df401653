// The INI open page on real widgets: the sections of a file, "Default" for a file without
// any, the stored section looked up with and without "$", what Next saves, the message for a
// section the file no longer has, and a loaded session that comes back unchanged.
#include "UOpenIniDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/UIniSourceOptions.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Fixture for one TOpenIniDlg page on an Ini-to-Tsv session; reports collects error reports
// instead of showing them.
class OpenIniDlg : public test::WizardTest {
 protected:
  OpenIniDlg() {
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }
  // Unlike the folder fixture, each call builds a new session, so no state passes between pages.
  std::unique_ptr<TOpenIniDlg> NewPage() {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Ini";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    auto page = std::unique_ptr<TOpenIniDlg>(dynamic_cast<TOpenIniDlg*>(MakeWizardPage("TOpenIniDlg").release()));
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    return page;
  }
  // The INI source options sit under the session's source set; the asserts read what Next saved
  // from here.
  TIniSourceOptions& Options() { return dynamic_cast<TIniSourceOptions&>(*session->SourceSetOptions->SourceOptions); }
  // Items returns the combo's texts in list order, so the asserts check the order as well as the
  // content.
  static Lines Items(QComboBox* combo) {
    Lines items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

// A comment line, then section alpha with two keys and section beta$ with one, with CR LF line
// ends; the "$" is part of the second section's name.
const char* const ServersIni = "; servers\r\n[alpha]\r\nhost=a.example\r\nport=80\r\n[beta$]\r\nhost=b.example\r\n";

TEST_F(OpenIniDlg, ListsTheSectionsPreviewsAndSavesTheChosenOne) {
  test::WriteFile(File("servers.ini"), ServersIni);
  auto page = NewPage();
  // Setting the file name alone fills the section list, the file view and the grid.
  page->edtDataFile->SetFileName(File("servers.ini"));
  // The comment line gives no section, and "beta$" keeps its "$".
  EXPECT_EQ(Items(page->cbbSection), (Lines{"alpha", "beta$"}));
  EXPECT_EQ(page->cbbSection->currentText().toStdString(), "alpha");
  EXPECT_NE(page->memFileContent->toPlainText().indexOf("[beta$]"), -1);
  // In Cell the first argument picks the column and the second the row: row 0 holds the key names
  // from column 1 on, row 1 their values.
  EXPECT_EQ(page->grdData->Cell(1, 0), "host");
  EXPECT_EQ(page->grdData->Cell(2, 0), "port");
  EXPECT_EQ(page->grdData->Cell(1, 1), "a.example");

  // Choosing beta$ reloads the grid: its one key leaves two columns, counting the first.
  page->cbbSection->setCurrentIndex(1);
  EXPECT_EQ(page->grdData->Cell(1, 1), "b.example");
  EXPECT_EQ(page->grdData->ColCount(), 2);
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().GetSourceFile(), File("servers.ini"));
  EXPECT_EQ(Options().DataSection, "beta$");
  // ItemName takes the section name, "$" and all.
  EXPECT_EQ(Options().ItemName, "beta$");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenIniDlg, AFileWithoutSectionsReadsAsDefaultAndKeepsTheItemName) {
  // A file with no section header: ":" and "=" both split key from value, and "#" starts a
  // comment, so "name" is the first key.
  test::WriteFile(File("app.properties"), "# settings\nname: quarlen\nsize=3\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("app.properties"));
  // With no sections, the single entry "Default" stands for the whole file.
  EXPECT_EQ(Items(page->cbbSection), (Lines{"Default"}));
  EXPECT_EQ(page->grdData->Cell(1, 0), "name");
  EXPECT_EQ(page->grdData->Cell(1, 1), "quarlen");
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().DataSection, "Default");
  EXPECT_EQ(Options().ItemName, "app") << "\"Default\" names no item: the file does";
}

// SelectSection matches a stored name with or without a trailing "$": "beta" finds beta$, "alpha$"
// finds alpha. An unknown name leaves the first section, shows one message and puts focus on the
// combo.
TEST_F(OpenIniDlg, AStoredSectionIsFoundWithOrWithoutItsDollar) {
  test::WriteFile(File("servers.ini"), ServersIni);
  struct {
    const char* Stored;
    const char* Selected;
    bool Message;
  } cases[] = {{"beta$", "beta$", false}, {"beta", "beta$", false}, {"alpha$", "alpha", false},
               {"gamma", "alpha", true}};
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("servers.ini"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    services.Calls.clear();
    // Each case starts from the first section with focus in the file edit, so any change in
    // selection or focus comes from this call.
    page->cbbSection->setCurrentIndex(0);
    page->edtDataFile->Edit()->setFocus();
    page->SelectSection(c.Stored);
    EXPECT_EQ(page->cbbSection->currentText().toStdString(), c.Selected);
    if (c.Message) {
      EXPECT_EQ(services.Calls, Lines{std::string("message: Section: \"") + c.Stored + "\" not exists."});
      // focusWidget is accepted as well, since the window may not be active enough for hasFocus.
      EXPECT_TRUE(page->cbbSection->hasFocus() || page->focusWidget() == page->cbbSection);
    } else {
      EXPECT_TRUE(services.Calls.empty());
    }
  }
}

TEST_F(OpenIniDlg, ALoadedSessionComesBackUnchangedAndAMissingSectionIsReported) {
  test::WriteFile(File("servers.ini"), ServersIni);
  // "beta$" is restored silently and previewed; "gone" is reported and falls back to alpha, which
  // Next then saves.
  for (const char* stored : {"beta$", "gone"}) {
    SCOPED_TRACE(stored);
    services.Calls.clear();
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Ini\nDestType=Tsv\nSourceFile=" +
                                       File("servers.ini") + "\nDestFile=" + File("out.tsv") +
                                       "\nDataSection=" + stored + "\n");
    auto wizard = NewWizard("Ini", "Tsv");
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      auto* page = dynamic_cast<TOpenIniDlg*>(Current(*wizard));
      ASSERT_TRUE(page);
      if (std::string(stored) == "gone") {
        EXPECT_EQ(services.Calls, Lines{"message: Section: \"gone\" not exists."});
        EXPECT_EQ(page->cbbSection->currentText().toStdString(), "alpha");
      } else {
        EXPECT_TRUE(services.Calls.empty());
        EXPECT_EQ(page->cbbSection->currentText().toStdString(), "beta$");
        EXPECT_EQ(page->grdData->Cell(1, 1), "b.example") << "the stored section is previewed";
      }
      Next(*wizard);
      EXPECT_NE(Current(*wizard), page);
      wizard->Window->EndShowing();
    });
    // The options are read after the wizard has closed, so they hold what Next saved.
    auto& o = dynamic_cast<TIniSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
    EXPECT_EQ(o.DataSection, std::string(stored) == "gone" ? "alpha" : "beta$");
    EXPECT_EQ(o.GetSourceFile(), File("servers.ini"));
  }
}

TEST_F(OpenIniDlg, AMissingFileIsReportedAndTabWalksThePage) {
  auto page = NewPage();
  page->show();
  // A missing file is reported as soon as its name is set.
  page->edtDataFile->SetFileName(File("none.ini"));
  EXPECT_EQ(services.Calls, Lines{"message: INI File: \"" + File("none.ini") + "\" not exists."});

  test::WriteFile(File("servers.ini"), ServersIni);
  auto wizard = NewWizard("Ini", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* current = dynamic_cast<TOpenIniDlg*>(Current(*wizard));
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->edtDataFile->Edit()->hasFocus());
    ExpectTabOrder({current->edtDataFile->Button(), current->cbbSection, current->memFileContent, current->grdData,
                    current->btnNext, current->btnCancel});
    current->edtDataFile->Edit()->setFocus();
    QTest::keyClicks(current->edtDataFile->Edit(), QString::fromStdString(File("servers.ini")));
    // With focus on the section combo, Down selects the next section, beta$.
    current->cbbSection->setFocus();
    QTest::keyClick(current->cbbSection, Qt::Key_Down);
    EXPECT_EQ(current->cbbSection->currentText().toStdString(), "beta$");
    // Return in the file edit moves on with beta$ selected, which is saved as the section.
    QTest::keyClick(current->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), current) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  EXPECT_EQ(dynamic_cast<TIniSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions).DataSection, "beta$");
}

}  // namespace
