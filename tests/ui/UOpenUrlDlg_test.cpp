// The "Open Url" page against an HTTP server on 127.0.0.1 that the test starts: the
// proposed local names (in the Downloads folder), the program's own files refused, downloads of known and unknown length, Stop from a timer, a 404,
// Next refused for another address than the one downloaded, and Cancel during a download.
#include "UOpenUrlDlg.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "UFormHelpers.h"
#include "WizardTestSupport.h"
#include "app/UAppSettings.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

test::THttpsTestServer* Server = nullptr;

class OpenUrlDlg : public test::WizardTest {
 protected:
  static void SetUpTestSuite() {
    Server = new test::THttpsTestServer;
    std::string problem = Server->Start("download_server.py");
    ASSERT_EQ(problem, "");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  OpenUrlDlg() { agent.ShowReport = [this](const std::string& message) { reports.push_back(message); }; }

  static std::string Url(const std::string& path) { return "http://127.0.0.1:" + Server->Port + path; }

  std::unique_ptr<TOpenUrlDlg> NewPage(const char* type = "Csv") {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = type;
    typeOptions->DestType = "Tsv";
    typeOptions->SourceStoreType = "Url";
    session = factory->NewConvertSession(typeOptions->Clone());
    auto page = std::unique_ptr<TOpenUrlDlg>(dynamic_cast<TOpenUrlDlg*>(MakeWizardPage("TOpenUrlDlg").release()));
    page->SetFileType(type);
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    return page;
  }
  TFileSourceOptions& Source() { return dynamic_cast<TFileSourceOptions&>(*session->SourceSetOptions->SourceOptions); }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

// Proposed files always go into the Downloads folder of the per-user folder, never beside
// the program's own files, whatever name the address ends in.
TEST_F(OpenUrlDlg, TheLocalFileIsProposedFromTheAddress) {
  struct {
    const char* Type;
    const char* Url;
    const char* File;
  } cases[] = {
      {"Csv", "https://example.org/exports/orders.csv?day=2024-03-01&x=1", "orders.csv"},
      {"Csv", "https://example.org/exports/", "a.csv"},
      {"Excel", "https://example.org/book.xlsx", "book.xls"},
      {"Json", "https://example.org/feed", "feed.json"},
      {"Txt", "report.v2.txt", "report.v2.txt"},
      // The user and password of the address never become part of the name.
      {"Csv", "http://user:pw@example.org:8080", "example.csv"},
      {"Csv", "https://ann:s3/c#r?e@t@example.org/exports/orders.csv", "orders.csv"},
      // An "@" in the path is the path's; the fragment is never part of the name.
      {"Csv", "http://127.0.0.1:8080/bob@home.csv", "bob@home.csv"},
      {"Ini", "https://example.org/report#access_token=FRAGsecret.ini", "report.ini"},
      // Names of the program's own files stay in the Downloads folder.
      {"Ini", "https://example.org/config.ini", "config.ini"},
      {"Ini", "https://example.org/a/conf.ini?x=1", "conf.ini"},
      {"Txt", "https://example.org/recent_sessions_list.txt", "recent_sessions_list.txt"},
  };
  for (const auto& c : cases) {
    auto page = NewPage(c.Type);
    page->edtUrl->setText(c.Url);
    EXPECT_EQ(page->edtSaveToFileName->FileName(), AppDataFolder() + "Downloads/" + c.File) << c.Url;
  }
}

// A file the user types that is one of the program's own is refused by Save File and by Next,
// however it is spelt; the Downloads folder takes any name.
TEST_F(OpenUrlDlg, TheProgramsOwnFilesAreRefused) {
  const std::string config = AppDataFolder() + "config.ini";
  test::WriteFile(config, "[Download]\r\nIdleTimeout=60\r\n");
  std::filesystem::create_symlink(config, File("link.ini"));
  auto page = NewPage("Ini");
  page->edtUrl->setText(QString::fromStdString(Url("/data.csv")));
  for (const std::string& file : {config, AppDataFolder() + "Downloads/../conf.ini", File("link.ini")}) {
    page->edtSaveToFileName->SetFileName(file);
    services.Calls.clear();
    page->btnSaveFile->click();
    EXPECT_EQ(services.Calls, Lines{"message: " + ProgramOwnFileRefusal(file)});
    EXPECT_EQ(page->edtSaveToFileName->FileName(), file);
    EXPECT_FALSE(PressNext(*page));
    EXPECT_EQ(services.Calls, Lines{"message: " + ProgramOwnFileRefusal(file)});
  }
  EXPECT_EQ(test::ReadFile(config), "[Download]\r\nIdleTimeout=60\r\n");
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "conf.ini"));

  page->edtSaveToFileName->SetFileName(AppDataFolder() + "Downloads/config.ini");
  page->btnSaveFile->click();
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "Downloads/config.ini"), "id,name\r\n1,Ada\r\n2,Grace\r\n");
  EXPECT_TRUE(PressNext(*page));
}

TEST_F(OpenUrlDlg, DownloadsOfKnownAndUnknownLengthLetNextPass) {
  for (const char* path : {"/data.csv", "/nolength.csv"}) {
    SCOPED_TRACE(path);
    auto page = NewPage();
    page->edtUrl->setText(QString::fromStdString(Url(path)));
    const std::string file = page->edtSaveToFileName->FileName();
    EXPECT_FALSE(PressNext(*page));
    EXPECT_EQ(services.Calls, Lines{"message: File " + file + " not exists."});
    page->btnSaveFile->click();
    EXPECT_EQ(test::ReadFile(file), "id,name\r\n1,Ada\r\n2,Grace\r\n");
    EXPECT_EQ(page->pgSaveFile->value(), page->pgSaveFile->maximum());
    EXPECT_EQ(page->lblMessage->text(), "Download Complete.");
    EXPECT_TRUE(page->btnSaveFile->isEnabled());
    EXPECT_FALSE(page->btnStopSave->isEnabled());
    ASSERT_TRUE(PressNext(*page));
    EXPECT_EQ(Source().SourceUrl, Url(path));
    EXPECT_EQ(Source().GetSourceFile(), file);
  }
}

TEST_F(OpenUrlDlg, EmptyFieldsAndAFailedDownloadAreRefused) {
  auto page = NewPage();
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: Please enter URL."});
  page->edtUrl->setText(QString::fromStdString(Url("/missing.csv")));
  page->edtSaveToFileName->SetFileName(" ");
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: Please enter \"Save To\" filename."});

  page->edtSaveToFileName->SetFileName(File("missing.csv"));
  services.Calls.clear();
  page->btnSaveFile->click();
  ASSERT_EQ(services.Calls.size(), 1u);
  const std::string failed = "error: The download from " + Url("/missing.csv") + " failed: the server answered 404";
  EXPECT_EQ(services.Calls[0].rfind(failed, 0), 0u) << services.Calls[0];
  EXPECT_FALSE(test::PathExists(File("missing.csv")));
  EXPECT_TRUE(page->btnSaveFile->isEnabled());
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: File " + File("missing.csv") + " not exists."});
}

TEST_F(OpenUrlDlg, StopOrAnotherAddressLeavesTheDownloadIncomplete) {
  auto page = NewPage();
  page->edtUrl->setText(QString::fromStdString(Url("/data.csv")));
  page->btnSaveFile->click();
  // The same file name again for another address: no download of it has completed.
  page->edtUrl->setText(QString::fromStdString(Url("/data.csv?again=1")));
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: Download not complete, please try again."});

  const std::string file = page->edtSaveToFileName->FileName();
  page->edtUrl->setText(QString::fromStdString(Url("/slow.csv")));
  page->edtSaveToFileName->SetFileName(file);
  bool stopEnabled = false;
  test::Later(
      [&] {
        stopEnabled = page->btnStopSave->isEnabled() && !page->btnSaveFile->isEnabled();
        page->btnStopSave->click();
      },
      1500);
  page->btnSaveFile->click();
  EXPECT_TRUE(stopEnabled);
  EXPECT_LT(page->pgSaveFile->value(), page->pgSaveFile->maximum());
  EXPECT_EQ(page->lblMessage->text(), "Download Stopped.");
  EXPECT_EQ(test::ReadFile(file), "id,name\r\n1,Ada\r\n2,Grace\r\n") << "the older file stays";
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: Download not complete, please try again."});
  EXPECT_TRUE(reports.empty());
}

// A server that takes the request and never answers: the window stays served and Stop
// acts within a second.
TEST_F(OpenUrlDlg, StopActsWithinASecondAgainstASilentServer) {
  auto page = NewPage();
  page->edtUrl->setText(QString::fromStdString(Url("/silent.csv")));
  const std::string file = page->edtSaveToFileName->FileName();
  QElapsedTimer sinceStop;
  int timerEvents = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerEvents; });
  ticker.start(100);
  test::Later(
      [&] {
        sinceStop.start();
        page->btnStopSave->click();
      },
      1500);
  QElapsedTimer clock;
  clock.start();
  page->btnSaveFile->click();
  ASSERT_TRUE(sinceStop.isValid());
  EXPECT_LT(sinceStop.elapsed(), 1000);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_GE(timerEvents, 5) << "the window was served while the server kept silent";
  EXPECT_EQ(page->lblMessage->text(), "Download Stopped.");
  EXPECT_TRUE(page->btnSaveFile->isEnabled());
  EXPECT_FALSE(test::PathExists(file));
  EXPECT_TRUE(services.Calls.empty());
  EXPECT_FALSE(PressNext(*page));
}

TEST_F(OpenUrlDlg, CancelStopsTheDownloadAndTabAndEnterWork) {
  auto wizard = NewWizard("Csv", "Tsv");
  typeOptions->SourceStoreType = "Url";
  wizard = TConvertWizardFactory::NewWizard(*typeOptions);
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenUrlDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->btnBack->isVisible());
    EXPECT_TRUE(page->edtUrl->hasFocus());
    std::vector<QWidget*> order = {page->edtSaveToFileName->Edit(), page->edtSaveToFileName->Button(),
                                   page->btnSaveFile, page->btnNext, page->btnCancel};
    ExpectTabOrder(order);
    // Enter is Next: refused until the download ran.
    page->edtUrl->setFocus();
    QTest::keyClicks(page->edtUrl, QString::fromStdString(Url("/data.csv")));
    QTest::keyClick(page->edtUrl, Qt::Key_Return);
    EXPECT_EQ(Current(*wizard), page);
    page->btnSaveFile->click();
    QTest::keyClick(page->edtUrl, Qt::Key_Return);
    ASSERT_NE(Current(*wizard), page);
    Current(*wizard)->btnBack->click();
    ASSERT_EQ(Current(*wizard), page);
    // Cancel while a download runs stops it and ends the wizard.
    page->edtUrl->setText(QString::fromStdString(Url("/slow.csv")));
    test::Later([&] { page->btnCancel->click(); }, 1500);
    QElapsedTimer clock;
    clock.start();
    page->btnSaveFile->click();
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(wizard->Window->Ended());
  });
  EXPECT_TRUE(reports.empty());
}

}  // namespace
