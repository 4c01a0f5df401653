// The update check against a stand-in HTTPS service on 127.0.0.1 (certificate made here
// with openssl and trusted through the CAFile setting), the version comparison, and the
// start-up rules with an injected clock.
#include "UUpdateChecker.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "UFormHelpers.h"
#include "UNotifyUpdateDlg.h"
#include "UServiceSettings.h"
#include "UiTestSupport.h"
#include "app/UAppSettings.h"
#include "app/ULog.h"

using namespace quarlen;

namespace {

// One server for the whole program.
test::THttpsTestServer* Server = nullptr;

TLocalTime Day(int year, int month, int day, int hour = 10) { return {year, month, day, hour, 0, 0, 0}; }

struct TShown {
  QString Title, Header, Notify, Link;
  bool LinkVisible = false;
};

class UpdateChecker : public test::UiHomeTest {
 protected:
  static void SetUpTestSuite() {
    Server = new test::THttpsTestServer;
    const std::string failure = Server->Start("version_server.py");
    ASSERT_EQ(failure, "");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }

  UpdateChecker() {
    Checker = TUpdateChecker();
    Checker.Now = [this] { return Today; };
    Checker.TimeoutMs = 2000;
    SetService("https://127.0.0.1:" + Server->Port + "/", true);
    ModalHook = [this](QDialog& dialog) {
      TShown shown{dialog.windowTitle(), Label(dialog, "lblHeader"), Label(dialog, "lblNotify"), Label(dialog, "lblLink")};
      shown.LinkVisible = dialog.findChild<QLabel*>("lblLink")->isVisibleTo(&dialog);
      Shown.push_back(shown);
      return 0;
    };
    std::remove(Requests().c_str());
  }
  ~UpdateChecker() override {
    ModalHook = nullptr;
    std::remove((Server->Folder.Path() + "/answer.txt").c_str());
    test::WriteFile(AppDataFolder() + "config.ini", "");
    ReloadServiceSettings();
  }
  static QString Label(QDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(name)->text(); }
  static std::string Requests() { return Server->Folder.Path() + "/requests.txt"; }
  void Answer(const std::string& statusAndBody) { test::WriteFile(Server->Folder.Path() + "/answer.txt", statusAndBody); }
  void SetService(const std::string& url, bool trusted, const std::string& extra = "") {
    std::string ini = "[Service]\nServiceUrl=" + url + "\nHomePage=https://quarlen.example/\n" + extra;
    if (trusted) ini += "CAFile=" + Server->Folder.Path() + "/cert.pem\n";
    test::WriteFile(AppDataFolder() + "config.ini", ini);
    ReloadServiceSettings();
  }

  TUpdateChecker& Checker = TUpdateChecker::Instance();
  TLocalTime Today = Day(2026, 12, 13);
  std::vector<TShown> Shown;
};

}  // namespace

TEST_F(UpdateChecker, SendsOnlyTheDocumentedQueryAndUserAgent) {
  Answer("200\n4.9");
  Checker.Check();
  EXPECT_EQ(test::ReadFile(Requests()),
            "/versioncheck.php?product=Quarlen&os=Linux64&version=4.9.1.221008\tMozilla/5.0 (compatible; Quarlen)\n");
  EXPECT_EQ(ReadAppSetting("CheckUpdateDate"), "20261213");
}

// A status other than 200 is reported as that status (before the answer's length is looked
// at: an error page may be long); a reason phrase with control characters is left out.
TEST_F(UpdateChecker, MenuCheckShowsWhatTheServiceAnswered) {
  const QString failed = "The update check for Quarlen could not be completed.";
  const std::string page356 = "<html><body>" + std::string(356 - 26, 'x') + "</body></html>";
  struct Case {
    std::string answer;
    QString header;
    std::string notify = {};  // checked when set
  };
  const Case cases[] = {
      {"200\n4.9", "This is the latest version (4.9) of Quarlen"},
      {"200\n 5.0 \r\n", "Updates are available for Quarlen, version 5.0"},
      {"200\n4.8", "This is the latest version (4.9) of Quarlen"},  // older: no update
      {"200\n4.10", "Updates are available for Quarlen, version 4.10"},
      {"200\n12345678901234567890.1234567890123", "Updates are available for Quarlen, version 12345678901234567890.12345678901"},
      {"200\nabc", "The update check for Quarlen could not be completed."},
      {"200\n", "The update check for Quarlen could not be completed."},
      {"404\n5.0", "The update check for Quarlen could not be completed."},
      {"200\n<b>5.0</b>", "The update check for Quarlen could not be completed."},
      {"501\n" + page356, failed, "The update service answered 501 Not Implemented."},
      {"503 Down for maintenance\n" + std::string(200000, 'y'), failed,
       "The update service answered 503 Down for maintenance."},
      {"404\n", failed, "The update service answered 404 Not Found."},
      {"500 Boom \x1b[2J\x1b[31mFAKE\r\x07\n", failed, "The update service answered 500."},
      // The bytes C2 9B on the wire (the server sends its reason as Latin-1): CSI, a C1 control.
      {"500 Boom \xC3\x82\xC2\x9B" "2J\n", failed, "The update service answered 500."},
      {"502 " + std::string(100, 'r') + "\n", failed, "The update service answered 502."},
      // U+202E, which would show "501 Not.detnemelpmI" (its UTF-8 bytes sent as Latin-1), and
      // a TAB, which a reason may hold.
      {"501 Not\xC3\xA2\xC2\x80\xC2\xAEImplemented\n", failed, "The update service answered 501."},
      {"501 Not\tImplemented\n", failed, "The update service answered 501 Not\\tImplemented."},
      {"200\n" + page356, failed, "The answer of the service is too long."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 40));
    Shown.clear();
    Answer(c.answer);
    TNotifyUpdateDlg::CheckUpdateNow(nullptr);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, "Check Update");
    EXPECT_EQ(Shown[0].Header, c.header);
    if (!c.notify.empty()) EXPECT_EQ(Shown[0].Notify.toStdString(), c.notify);
  }
  Answer("200\n5.0");
  Shown.clear();
  TNotifyUpdateDlg::CheckUpdateNow(nullptr);
  EXPECT_EQ(Shown[0].Notify, "Please download and install latest version from ");
  EXPECT_EQ(Shown[0].Link, "https://quarlen.example/");
  // The latest-version dialog links the news page with the product, or hides the link.
  Answer("200\n4.9");
  SetService("https://127.0.0.1:" + Server->Port, true, "UpdateNewsPage=https://quarlen.example/news?lang=en\n");
  Shown.clear();
  TNotifyUpdateDlg::CheckUpdateNow(nullptr);
  EXPECT_EQ(Shown[0].Link, "https://quarlen.example/news?lang=en&product=Quarlen");
  SetService("https://127.0.0.1:" + Server->Port, true);
  Shown.clear();
  TNotifyUpdateDlg::CheckUpdateNow(nullptr);
  EXPECT_FALSE(Shown[0].LinkVisible);
}

// A certificate whose name, which does not match the host, holds a line break and an escape
// sequence: the dialog and the Show Log entry show them and stay on their lines.
TEST_F(UpdateChecker, ACertificateNameStaysOnItsLine) {
  test::THttpsTestServer misnamed;
  ASSERT_EQ(misnamed.Start("version_server.py", "/CN=quarlen.example\nFAKE\x1b[2J", ""), "");
  test::WriteFile(AppDataFolder() + "config.ini", "[Service]\nServiceUrl=https://127.0.0.1:" + misnamed.Port +
                                                      "/\nCAFile=" + misnamed.Folder.Path() + "/cert.pem\n");
  ReloadServiceSettings();
  TDebugHelper::Clear();
  TNotifyUpdateDlg::CheckUpdateNow(nullptr);
  ASSERT_EQ(Shown.size(), 1u);
  const std::string notify = Shown[0].Notify.toStdString();
  EXPECT_NE(notify.find("'quarlen.example\\nFAKE\\x1b[2J'"), std::string::npos) << notify;
  const std::string log = TDebugHelper::GetLogText();
  const size_t entry = log.find("Check update failed: ");
  ASSERT_NE(entry, std::string::npos) << log;
  const std::string line = log.substr(entry, log.find("\r\n", entry) - entry);
  EXPECT_NE(line.find("'quarlen.example\\nFAKE\\x1b[2J'"), std::string::npos) << line;
  for (const std::string& text : {notify, line})
    for (const char* raw : {"\n", "\x1b"}) EXPECT_EQ(text.find(raw), std::string::npos) << text;
}

TEST_F(UpdateChecker, StartUpShowsADialogOnlyForAnUpdate) {
  for (const std::string answer : {"200\n4.9", "404\n", "200\nabc", "200\n5.0"}) {
    SCOPED_TRACE(answer);
    WriteAppSetting("CheckUpdateDate", "");
    Answer(answer);
    TNotifyUpdateDlg::CheckUpdateAtStart(nullptr);
  }
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Title, "Upgrade Notify");
  EXPECT_EQ(Shown[0].Header, "Updates are available for Quarlen, version 5.0");
}

TEST_F(UpdateChecker, NothingIsSentWithoutATrustedHttpsService) {
  Answer("200\n5.0");
  const std::string port = Server->Port;
  for (const std::string& url : std::vector<std::string>{"", "http://127.0.0.1:" + port + "/", "ftp://127.0.0.1:" + port + "/"}) {
    SCOPED_TRACE(url);
    SetService(url, true);
    Checker.Check();
    EXPECT_FALSE(Checker.UpdateAvailable);
    EXPECT_FALSE(Checker.ErrorText.empty());
    TNotifyUpdateDlg::CheckUpdateAtStart(nullptr);
  }
  EXPECT_FALSE(test::PathExists(Requests()));
  EXPECT_TRUE(Shown.empty());
  // No service listening: no update and no dialog at start-up.
  SetService("https://127.0.0.1:1/", true);
  WriteAppSetting("CheckUpdateDate", "");
  TNotifyUpdateDlg::CheckUpdateAtStart(nullptr);
  EXPECT_FALSE(Checker.UpdateAvailable);
  EXPECT_FALSE(Checker.ErrorText.empty());
  EXPECT_TRUE(Shown.empty());
  // https with a certificate nobody vouches for: the connection is refused by us.
  SetService("https://127.0.0.1:" + port + "/", false);
  Checker.Check();
  EXPECT_FALSE(Checker.UpdateAvailable);
  EXPECT_FALSE(Checker.ErrorText.empty());
  EXPECT_EQ(ReadAppSetting("CheckUpdateDate"), "20261213");  // a failed check is a check too
}

TEST_F(UpdateChecker, ASilentServiceIsGivenUpWhileTheWindowsStayServed) {
  Answer("sleep\n");
  Checker.TimeoutMs = 600;
  int pumped = 0;
  Checker.ProcessMessages = [&] { ++pumped; };
  auto start = std::chrono::steady_clock::now();
  Checker.Check();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  EXPECT_GT(pumped, 3);
  EXPECT_FALSE(Checker.UpdateAvailable);
  EXPECT_NE(Checker.ErrorText.find("in time"), std::string::npos) << Checker.ErrorText;
}

TEST_F(UpdateChecker, StartUpRulesFollowTheReminderAndTheDayOfTheLastCheck) {
  Answer("200\n4.9");
  struct Case {
    const char *notNotify, *date;
    bool check;
  };
  const Case cases[] = {
      {"", "20261213", true},         // first start: "False" is written and the check runs
      {"False", "20261213", false},   // checked today
      {"0", "20261212", true},        // yesterday
      {"False", "", true},            // never checked
      {"False", "2026121x", true},    // unreadable: counts as elapsed
      {"-1", "20200101", false},      // "Do not remind me again"
      {"True", "20200101", false},
      {"1", "20200101", false},
      {"yes", "20200101", true},      // not a boolean: false
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notNotify) + " " + c.date);
    WriteAppSetting("NotNotifyUpdate", c.notNotify);
    WriteAppSetting("CheckUpdateDate", c.date);
    std::remove(Requests().c_str());
    Checker.CheckAtStart();
    EXPECT_EQ(test::PathExists(Requests()), c.check);
    if (std::string(c.notNotify).empty()) EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "False");
  }
  // Just under a day after the midnight of the stored day is not yet elapsed.
  WriteAppSetting("CheckUpdateDate", "20261212");
  Today = Day(2026, 12, 12, 23);
  EXPECT_FALSE(Checker.CheckDateElapsed());
  Today = Day(2027, 1, 1, 0);
  WriteAppSetting("CheckUpdateDate", "20261230");
  EXPECT_TRUE(Checker.CheckDateElapsed());
}

TEST_F(UpdateChecker, TheReminderCheckBoxWritesTheSetting) {
  TNotifyUpdateDlg dialog;
  dialog.chkNotShow->click();
  EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "-1");
  dialog.chkNotShow->click();
  EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "0");
}

TEST(VersionCompare, DottedPartsCompareAsNumbers) {
  struct Case {
    const char *latest, *current;
    bool newer;
  };
  const Case cases[] = {{"5.0", "4.9", true},   {"4.10", "4.9", true},  {"4.9.1", "4.9", true},
                        {"4.9", "4.9", false},  {"4.9.0", "4.9", false}, {"4.8", "4.9", false},
                        {"0", "4.9", false},    {"abc", "4.9", false},  {"", "4.9", false},
                        {"5,0", "4.9", false},  {"5..0", "4.9", false}, {"-5", "4.9", false},
                        {"99999999999999999999999", "4.9", true}, {"05.0", "4.9", true}};
  for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.latest, c.current), c.newer) << c.latest;
  for (const char* text : {"-1", "True", "true", "2", " 1 "}) EXPECT_TRUE(ReadSettingBool(text)) << text;
  for (const char* text : {"0", "False", "", "yes", "-0"}) EXPECT_FALSE(ReadSettingBool(text)) << text;
}
