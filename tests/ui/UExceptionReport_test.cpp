// The "Error Message" report against a stand-in HTTPS service on 127.0.0.1 started here
// (its certificate made with openssl and trusted through the CAFile setting): what the box
// says, the fields and their two encodings, masking, Close, a failing service, the report
// that follows a run with failed records, the log box opened at the error, and that nothing
// of a report is written to disk.
#include "UExceptionReport.h"

#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QLabel>
#include <QMainWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "UFormHelpers.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UiTestSupport.h"
#include "app/UExceptionStat.h"
#include "app/ULog.h"

using namespace quarlen;

namespace {

// One server for the whole program.
test::THttpsTestServer* Server = nullptr;

class ExceptionReport : public test::UiHomeTest {
 protected:
  static void SetUpTestSuite() {
    Server = new test::THttpsTestServer;
    const std::string failure = Server->Start("report_server.py");
    ASSERT_EQ(failure, "");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }

  ExceptionReport() {
    SetUIServices(&services);
    for (int i = 1; i < 20; ++i) std::remove((Server->Folder.Path() + "/request-" + std::to_string(i) + ".txt").c_str());
    std::remove((Server->Folder.Path() + "/status.txt").c_str());
    SetService("https://127.0.0.1:" + Server->Port + "/");
    TDebugHelper::Clear();
  }
  ~ExceptionReport() override {
    SetUIServices(nullptr);
    ModalHook = nullptr;
    test::WriteFile(AppDataFolder() + "config.ini", "");
    ReloadServiceSettings();
  }
  void SetService(const std::string& url) {
    test::WriteFile(AppDataFolder() + "config.ini", "[Service]\nServiceUrl=" + url + "\nCAFile=" +
                                                       Server->Folder.Path() + "/cert.pem\n");
    ReloadServiceSettings();
  }
  // Every request the service received, in order.
  static std::vector<std::string> Requests() {
    std::vector<std::string> found;
    for (int i = 1; test::PathExists(Server->Folder.Path() + "/request-" + std::to_string(i) + ".txt"); ++i)
      found.push_back(test::ReadFile(Server->Folder.Path() + "/request-" + std::to_string(i) + ".txt"));
    return found;
  }
  // Runs the report for `message`; `act` answers the dialog.
  void Report(const std::string& message, const QPixmap& screenshot,
              const std::function<void(TExceptionReportDlg&)>& act) {
    TExceptionReportDlg dialog;
    dialog.SetMessage(message);
    dialog.SetScreenshot(screenshot);
    ModalHook = [&](QDialog&) {
      act(dialog);
      return dialog.result();
    };
    dialog.PrepareAndShow();
    sent = dialog.Sent;
    fields = dialog.Fields;
  }
  // What a report leaves in the per-user folder: nothing.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> found;
    for (const char* name : {"screenshot.jpg", "exception.log"})
      if (test::PathExists(AppDataFolder() + name)) found.push_back(name);
    return found;
  }
  TRecordingUIServices services;
  bool sent = false;
  std::vector<std::pair<std::string, std::string>> fields;
};

TEST_F(ExceptionReport, TheBoxNamesTheKindOfError) {
  const std::pair<const char*, const char*> cases[] = {
      {"Assertion failure at x", "Assertion failure"},
      {"Access violation at address 0", "Memory Error"},
      {"UniDAC: lost connection", "Database Error"},
      {"the access violation", "the access violation"},
      {"Can not find file: a.csv", "Can not find file: a.csv"},
  };
  for (const auto& [message, shown] : cases) {
    QString text;
    Report(message, QPixmap(), [&](TExceptionReportDlg& dialog) {
      text = dialog.memMessage->toPlainText();
      QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    });
    EXPECT_EQ(text.toStdString(), shown);
  }
  EXPECT_TRUE(Requests().empty()) << "Close sends nothing";
  EXPECT_FALSE(sent);
}

TEST_F(ExceptionReport, SendingPostsTheFieldsUrlEncodedOrAsMultipart) {
  TLog::GlobalLogger()->Debug("opened https://ann:hunter2@db.example/x?key=abc with Password=s3cret;");
  const std::string message = "Can not open Server=db;Pwd=topsecret;User=ann";
  // Both boxes unticked: URL-encoded values, no screenshot and no log.
  Report(message, QPixmap(), [&](TExceptionReportDlg& dialog) {
    EXPECT_EQ(dialog.MemLog->toPlainText().toStdString().find("hunter2"), std::string::npos);
    EXPECT_EQ(dialog.MemLog->toPlainText().toStdString().find("s3cret"), std::string::npos);
    dialog.ChkLog->setChecked(false);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(sent);
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(field.first);
  EXPECT_EQ(names, (std::vector<std::string>{"app_name", "os_version", "app_version", "info", "msg"}));
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find('\n')), "/report_exception.php");
  EXPECT_NE(requests[0].find("application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_NE(requests[0].find("app_name=Quarlen&os_version="), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("msg=Can%20not%20open%20Server%3Ddb%3BPwd%3D%2A%2A%2A%3BUser%3Dann"), std::string::npos)
      << requests[0];
  EXPECT_EQ(requests[0].find("topsecret"), std::string::npos);
  EXPECT_EQ(requests[0].find("log="), std::string::npos);
  EXPECT_EQ(requests[0].find("screenshot"), std::string::npos);

  // The screenshot ticked: one multipart post whose file part is named "screenshot"; the
  // log goes as the box showed it, and the debug log is emptied afterwards.
  QWidget window;
  window.resize(200, 100);
  const QPixmap picture = window.grab();
  TLog::GlobalLogger()->Debug("token=abc123 in the log");
  Report(message, picture, [&](TExceptionReportDlg& dialog) {
    EXPECT_TRUE(dialog.ChkScreenshot->isChecked());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  });
  requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find("multipart/form-data"), std::string::npos);
  EXPECT_NE(requests[1].find("name=\"screenshot\"; filename=\"screenshot.jpg\""), std::string::npos);
  EXPECT_NE(requests[1].find("Content-Type: image/jpeg"), std::string::npos);
  EXPECT_NE(requests[1].find("\xFF\xD8\xFF"), std::string::npos) << "the JPEG's own bytes";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "sent from memory";
  EXPECT_NE(requests[1].find("name=\"log\""), std::string::npos);
  EXPECT_EQ(requests[1].find("abc123"), std::string::npos);
  EXPECT_EQ(requests[1].find("hunter2"), std::string::npos);
  EXPECT_TRUE(TDebugHelper::GetLogText().empty());
}

TEST_F(ExceptionReport, AFailingServiceGivesOneMessageAndNoAddressHidesSending) {
  test::WriteFile(Server->Folder.Path() + "/status.txt", "500");
  Report("boom", QPixmap(), [&](TExceptionReportDlg& dialog) { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); });
  EXPECT_FALSE(sent);
  EXPECT_EQ(services.Calls,
            std::vector<std::string>{"error: The report could not be sent: the service answered with status 500"});

  for (const char* url : {"", "http://127.0.0.1:1/"}) {
    SetService(url);
    bool canSend = true;
    Report("boom", QPixmap(), [&](TExceptionReportDlg& dialog) {
      canSend = dialog.OKBtn->isVisibleTo(&dialog) || dialog.LblNotify->isVisibleTo(&dialog);
      QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(canSend) << url;
  }
}

TEST_F(ExceptionReport, ShowExceptionReportThanksOnlyAfterSending) {
  std::vector<std::string> shown;
  ModalHook = [&](QDialog& dialog) {
    auto& report = dynamic_cast<TExceptionReportDlg&>(dialog);
    shown.push_back(report.memMessage->toPlainText().toStdString());
    QTest::mouseClick(shown.size() == 1 ? report.CancelBtn : report.OKBtn, Qt::LeftButton);
    return dialog.result();
  };
  // After a run with failed records the collected errors open the report once.
  TExceptionStat::Init();
  TExceptionStat::ShowReport = ShowExceptionReport;
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(shown.empty()) << "a clean run shows nothing";
  TLog::GlobalLogger()->Error("On record index 3, bad value");
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(services.Calls.empty()) << "closed: no thanks";
  TLog::GlobalLogger()->Error("again");
  ShowExceptionReport("Convert Has Exception.");
  TExceptionStat::ShowReport = nullptr;
  TExceptionStat::Done();
  EXPECT_EQ(shown, (std::vector<std::string>{"Convert Has Exception.", "Convert Has Exception."}));
  EXPECT_EQ(services.Calls, std::vector<std::string>{"message: Thanks for your report."});
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The window of the error is pictured only when a report can be sent, and never saved.
TEST_F(ExceptionReport, ThePictureIsTakenOnlyWhenAReportCanBeSent) {
  QWidget window;
  window.resize(120, 80);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const char* url : {"", "https-service"}) {
    SetService(*url ? "https://127.0.0.1:" + Server->Port + "/" : "");
    bool pictured = true;
    ModalHook = [&](QDialog& dialog) {
      auto& report = dynamic_cast<TExceptionReportDlg&>(dialog);
      pictured = !report.Screenshot().isNull() && report.ChkScreenshot->isVisibleTo(&report) &&
                 report.ImgScreenshot->isVisibleTo(&report);
      return 0;
    };
    ShowExceptionReport("boom");
    EXPECT_EQ(pictured, *url != 0) << url;
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Enter closes the dialog wherever the focus is: sending the picture and the log takes a
// click on Send Report.
TEST_F(ExceptionReport, EnterClosesAndSendsNothing) {
  QWidget window;
  window.resize(200, 100);
  const QPixmap picture = window.grab();
  for (const char* focus : {"", "memMessage", "MemLog", "OKBtn"}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(focus) + (key == Qt::Key_Return ? " Return" : " Enter"));
      bool closed = false;
      std::string focused;
      Report("Can not open a.csv", picture, [&](TExceptionReportDlg& dialog) {
        EXPECT_TRUE(dialog.CancelBtn->isDefault());
        EXPECT_FALSE(dialog.OKBtn->isDefault() || dialog.OKBtn->autoDefault());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        if (*focus) dialog.findChild<QWidget*>(focus)->setFocus();
        focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
        QTest::keyClick(QApplication::focusWidget(), key);
        closed = !dialog.isVisible();
        dialog.hide();
      });
      EXPECT_EQ(focused, *focus ? focus : "CancelBtn");
      EXPECT_TRUE(closed);
      EXPECT_FALSE(sent);
    }
  }
  EXPECT_TRUE(Requests().empty());
}

// A long path wraps in the message box, which shows all of it without scrolling; the dialog
// stays on the screen.
TEST_F(ExceptionReport, ALongReasonIsShownWholeWithinTheScreen) {
  const std::string path = "/home/ann/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/in.csv";
  const std::string messages[] = {
      "Can not open " + path,
      "Convert Has Exception.\n3 records failed.\nFirst: Line 2: bad\nThe failed rows are in " + path + ".bad",
      "Convert Has Exception.\nConvert Failed: /tmp/orders.txt: Can not find file: /tmp/x/orders.csv",
      "Convert Has Exception.\nConvert Failed: /home/ann/Documents/orders.txt: Can not find file",
  };
  for (const std::string& message : messages) {
    int scroll = -1, hscroll = -1;
    QRect frame, screen;
    Report(message, QPixmap(), [&](TExceptionReportDlg& dialog) {
      dialog.show();
      QCoreApplication::processEvents();
      scroll = dialog.memMessage->verticalScrollBar()->maximum();
      hscroll = dialog.memMessage->horizontalScrollBar()->maximum();
      frame = dialog.frameGeometry();
      screen = dialog.screen()->availableGeometry();
      dialog.hide();
    });
    EXPECT_EQ(scroll, 0) << message;
    EXPECT_EQ(hscroll, 0);
    EXPECT_TRUE(screen.contains(QRect(QPoint(screen.left(), screen.top()), frame.size()))) << frame.width() << "x" << frame.height();
  }
}

// The picture is of the window in which the error happened: the active one, else the window
// that holds the program modally (a wizard while the user looks at another program), else the
// main window.
TEST_F(ExceptionReport, ThePictureIsOfTheWindowOfTheError) {
  QMainWindow main;
  main.resize(300, 200);
  main.show();
  QWidget second;
  second.resize(120, 80);
  second.setAutoFillBackground(true);
  second.setPalette(QPalette(Qt::green));
  second.show();
  QSize pictured;
  QRgb centre = 0;
  ModalHook = [&](QDialog& dialog) {
    const QImage image = dynamic_cast<TExceptionReportDlg&>(dialog).Screenshot().toImage();
    pictured = image.size() / image.devicePixelRatio();
    centre = image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    return 0;
  };
  const auto activate = [](QWidget* window) {
    if (!window) return QApplication::setActiveWindow(nullptr);  // the user is in another program
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  };
  activate(&second);
  ShowExceptionReport("boom");
  EXPECT_EQ(pictured, QSize(120, 80));
  EXPECT_EQ(QColor(centre), QColor(Qt::green));
  activate(&main);
  ShowExceptionReport("boom");
  EXPECT_EQ(pictured, QSize(300, 200));

  // No window active: the modal one, and without it the main window.
  second.setWindowModality(Qt::ApplicationModal);
  second.hide();
  second.show();
  activate(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  ShowExceptionReport("boom");
  EXPECT_EQ(pictured, QSize(120, 80));
  second.hide();
  activate(nullptr);
  ShowExceptionReport("boom");
  EXPECT_EQ(pictured, QSize(300, 200));
}

// The log box opens at the last error line, not at the top of the day's log.
TEST_F(ExceptionReport, TheLogBoxOpensAtTheError) {
  for (int i = 0; i < 300; ++i) TLog::GlobalLogger()->Debug("step " + std::to_string(i));
  TLog::GlobalLogger()->Error("Can not open the workbook");
  for (int i = 0; i < 3; ++i) TLog::GlobalLogger()->Debug("after " + std::to_string(i));
  std::string atCursor;
  int scrolled = 0;
  Report("Can not open the workbook", QPixmap(), [&](TExceptionReportDlg& dialog) {
    dialog.show();
    atCursor = dialog.MemLog->textCursor().block().text().toStdString();
    scrolled = dialog.MemLog->verticalScrollBar()->value();
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  EXPECT_NE(atCursor.find("[error]\tCan not open the workbook"), std::string::npos) << atCursor;
  EXPECT_GT(scrolled, 250) << "the error line is in view";
}

}  // namespace

// A click on the picture shows it at its full size in a window of this program.
TEST_F(ExceptionReport, ClickingThePictureShowsItWhole) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::red);
  QSize shown;
  Report("Boom", QPixmap::fromImage(image), [&](TExceptionReportDlg& dialog) {
    const auto report = ModalHook;
    ModalHook = [&](QDialog& viewer) {
      if (auto* picture = viewer.findChild<QLabel*>("Picture")) shown = picture->pixmap().size();
      return 0;
    };
    QTest::mouseClick(dialog.ImgScreenshot, Qt::LeftButton);
    ModalHook = report;
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  EXPECT_EQ(shown, QSize(400, 300));
  EXPECT_TRUE(services.Calls.empty()) << "no outside viewer, no file";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}
