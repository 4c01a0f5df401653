/*
 * Builds and runs the error report dialog and posts the report over HTTPS with libcurl.
 * ShowExceptionReport finds the window of the error and grabs its picture only when a report
 * address is set. PrepareAndShow then fills the message box and the report fields, opens the log
 * at its last error, fits the dialog to the message and runs it modally. The Send Report button
 * and the link both call SendReport, which posts the fields as a multipart form when a screenshot
 * field is present and as a URL-encoded form otherwise. Fields is an ordered list of name and
 * value pairs that SetField and RemoveField keep unique by name.
 */
#include "UExceptionReport.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "UFormHelpers.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UVersion.h"
#include "app/UApp.h"
#include "app/UAppSettings.h"
#include "app/ULog.h"
#include "app/USecrets.h"
#include "app/URtl.h"

namespace quarlen {

namespace {

// Keeps at most 65536 bytes of the reply but always reports the whole chunk as taken, because a
// smaller return would make libcurl fail the transfer; with 65000 bytes held, a 1000-byte chunk
// adds only 536.
size_t CollectBody(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  if (body->size() < 65536) body->append(data, std::min(size * count, 65536 - body->size()));
  return size * count;
}

}  // namespace

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string ExceptionDisplayText(const std::string& message) {
  // The first matching rule wins, and any other message is shown unchanged.
  if (StartsWith(message, "Assertion failure")) return "Assertion failure";
  if (StartsWith(message, "Access violation")) return "Memory Error";
  if (message.find("UniDAC") != std::string::npos) return "Database Error";
  return message;
}

QWidget* ErrorWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // The user is in another program: the window that holds this one modally (a wizard during
  // its run) is still where the error happened.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* main = nullptr;
  // The last visible main window in the top-level list wins.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QMainWindow")) main = top;
  return main;
}

std::string TExceptionReportDlg::ReportUrl() {
  std::string base = ServiceSettings().ServiceUrl;
  // The scheme check ignores case; anything other than https gives an empty address, which hides
  // all sending.
  if (!StartsWith(LowerCase(base), "https://")) return "";
  // A base without a trailing slash gets one before the script name.
  if (!base.empty() && base.back() != '/') base += '/';
  return base + "report_exception.php";
}

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TExceptionReportDlg");
  setWindowTitle("Error Message");
  auto* layout = new QVBoxLayout(this);
  memMessage = new QPlainTextEdit(this);
  memMessage->setObjectName("memMessage");
  memMessage->setReadOnly(true);
  memMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a long path too
  memMessage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout->addWidget(memMessage);
  LblNotify = new TLinkLabel("Report error and search the solution", this);
  LblNotify->setObjectName("LblNotify");
  LblNotify->setFocusPolicy(Qt::NoFocus);  // Enter on it would send
  layout->addWidget(LblNotify);
  ChkScreenshot = new QCheckBox("Include Screenshot", this);
  ChkScreenshot->setObjectName("ChkScreenshot");
  ChkScreenshot->setChecked(true);
  layout->addWidget(ChkScreenshot);
  ImgScreenshot = new QLabel(this);
  ImgScreenshot->setObjectName("ImgScreenshot");
  ImgScreenshot->setAlignment(Qt::AlignCenter);
  ImgScreenshot->setMinimumHeight(120);
  ImgScreenshot->setCursor(Qt::PointingHandCursor);
  ImgScreenshot->installEventFilter(this);
  layout->addWidget(ImgScreenshot, 1);
  ChkLog = new QCheckBox("Include Log", this);
  ChkLog->setObjectName("ChkLog");
  ChkLog->setChecked(true);
  layout->addWidget(ChkLog);
  MemLog = new QPlainTextEdit(this);
  MemLog->setObjectName("MemLog");
  MemLog->setReadOnly(true);
  MemLog->setPlainText(QString::fromStdString(TDebugHelper::GetLogText()));  // masked
  MemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(MemLog, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // Enter closes: sending a picture of the screen and the whole log is never one key away.
  OKBtn = new QPushButton("Send Report", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setAutoDefault(false);
  CancelBtn = new QPushButton("Close", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setDefault(true);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  resize(394, 433);

  const bool canSend = !ReportUrl().empty();
  OKBtn->setVisible(canSend);
  LblNotify->setVisible(canSend);
  // Starts with no picture, so the picture boxes stay hidden until the caller sets one.
  SetScreenshot(QPixmap());
  connect(ChkScreenshot, &QCheckBox::toggled, ImgScreenshot, &QWidget::setVisible);
  connect(ChkLog, &QCheckBox::toggled, MemLog, &QWidget::setVisible);
  // The dialog closes after a send whether or not it worked, since SendReport shows its own
  // failure message.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    SendReport();
    accept();
  });
  LblNotify->OnClick = [this] {
    TWaitCursor wait;
    SendReport();
    accept();
  };
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The whole reason in view: the dialog widens for long lines and the message box takes the
// height its wrapped text needs, both within the screen.
void TExceptionReportDlg::FitToMessage() {
  const QRect screen = AvailableScreen();
  layout()->activate();  // the message box at its place in the dialog's present size
  int widest = 0;
  for (const QString& line : memMessage->toPlainText().split('\n'))
    widest = std::max(widest, memMessage->fontMetrics().horizontalAdvance(line));
  // Room for a few characters more: a line that only just fits must not wrap.
  const int chrome = width() - MessageLineWidth() + 3 * memMessage->fontMetrics().averageCharWidth();
  // For example, a 600 px widest line, a 394 px dialog, a 360 px line width and a 7 px average
  // character give chrome 394 - 360 + 21 = 55 and a width of 655. The width is never less than the
  // present one and is capped at two thirds of the screen unless the dialog is already wider.
  const int wide = std::clamp(widest + chrome, width(), std::max(width(), screen.width() * 2 / 3));
  resize(wide, height());
  layout()->activate();
  FitMessageHeight();
  layout()->activate();
  // The final height is at least the layout's minimum and at most the screen height.
  resize(wide, std::min(std::max(height(), minimumSizeHint().height()), screen.height()));
}

// The room on the screen of the window the dialog belongs to.
QRect TExceptionReportDlg::AvailableScreen() const {
  return (parentWidget() ? parentWidget()->screen() : screen())->availableGeometry();
}

// The width the message box wraps its lines at, without a scroll bar.
int TExceptionReportDlg::MessageLineWidth() const {
  return memMessage->contentsRect().width() - 2 * static_cast<int>(memMessage->document()->documentMargin()) -
         memMessage->cursorWidth();
}

void TExceptionReportDlg::FitMessageHeight() {
  const int width = MessageLineWidth();
  // Nothing is fitted while the box has no width yet.
  if (width <= 0) return;
  // The box gets at least two lines of height, even for a one-line message.
  const int lines = std::max<int>(2, WrappedLines(memMessage->toPlainText(), memMessage->font(), width).size());
  // At most half the screen: the picture and the log stay in view below it.
  const QRect screen = AvailableScreen();
  const int frame = memMessage->height() - memMessage->contentsRect().height();
  const int margins = 2 * static_cast<int>(memMessage->document()->documentMargin());
  memMessage->setFixedHeight(
      std::min(lines * memMessage->fontMetrics().lineSpacing() + margins + frame + 2, screen.height() / 2));
}

void TExceptionReportDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A new width changes the wrapping, so the message height is fitted again.
  FitMessageHeight();
}

bool TExceptionReportDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImgScreenshot && event->type() == QEvent::MouseButtonRelease) {
    ImgScreenshotClick();
    // A release on the picture is consumed here and opens the viewer.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// In a window of this program: a viewer outside it would need the picture as a file.
void TExceptionReportDlg::ImgScreenshotClick() {
  if (FScreenshot.isNull()) return;
  QDialog viewer(this);
  viewer.setObjectName("ScreenshotViewer");
  viewer.setWindowTitle("Screenshot");
  auto* layout = new QVBoxLayout(&viewer);
  auto* scroll = new QScrollArea(&viewer);
  auto* picture = new QLabel(scroll);
  picture->setObjectName("Picture");
  picture->setPixmap(FScreenshot);
  scroll->setWidget(picture);
  layout->addWidget(scroll);
  // The viewer is the picture's size plus 40 px each way, capped at 1000 by 700; larger pictures
  // scroll.
  viewer.resize(std::min(FScreenshot.width() + 40, 1000), std::min(FScreenshot.height() + 40, 700));
  ExecModal(viewer);
}

void TExceptionReportDlg::SetScreenshot(const QPixmap& picture) {
  FScreenshot = picture;
  const bool shown = !picture.isNull();
  // The dialog shows a thumbnail fitted into 360 by 160, while the full picture stays in
  // FScreenshot for sending and viewing.
  if (shown) ImgScreenshot->setPixmap(picture.scaled(360, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else ImgScreenshot->clear();
  ChkScreenshot->setChecked(shown);
  ChkScreenshot->setVisible(shown);
  ImgScreenshot->setVisible(shown);
}

void TExceptionReportDlg::ShowLastError() {
  QTextDocument* document = MemLog->document();
  // Searching backward from the end finds the last "[error]"; the cursor goes to the start of that
  // line, or to the end of the log when there is none.
  QTextCursor found = document->find("[error]", document->characterCount(), QTextDocument::FindBackward);
  QTextCursor cursor(document);
  if (found.isNull()) {
    cursor.movePosition(QTextCursor::End);
  } else {
    cursor.setPosition(found.block().position());
  }
  MemLog->setTextCursor(cursor);
  MemLog->centerCursor();
}

void TExceptionReportDlg::SetField(const std::string& name, const std::string& value) {
  // An existing name keeps its place and gets the new value, and a new one is appended, so fields
  // are posted in the order they were first set.
  for (auto& field : Fields)
    if (field.first == name) {
      field.second = value;
      return;
    }
  Fields.emplace_back(name, value);
}

void TExceptionReportDlg::RemoveField(const std::string& name) {
  std::erase_if(Fields, [&](const auto& field) { return field.first == name; });
}

void TExceptionReportDlg::PrepareAndShow() {
  // The box shows the short display text, while the msg and info fields carry the full message.
  memMessage->setPlainText(QString::fromStdString(ShownMessage(ExceptionDisplayText(FMessage))));
  const std::string message = ShownMessage(FMessage);
  SetField("app_name", "Quarlen");
  SetField("os_version", GetAppArch());
  SetField("app_version", AppVersion());
  // The version text is masked before it goes into the info field; without an app instance, only
  // the architecture is given.
  SetField("info", "Exception: " + message + "\r\n\r\nSystem Info: " + MaskSecrets(TApp::HasInstance() ? TApp::GetInstance()->GetVersionText()
                                                                         : "App Arch Version: " + GetAppArch()) + "\r\n");
  SetField("msg", message);
  // The log must be positioned and the dialog sized before the modal run, and focus goes to Close
  // so that Enter dismisses.
  ShowLastError();
  FitToMessage();
  CancelBtn->setFocus();
  ExecModal(*this);
}

bool TExceptionReportDlg::SendReport() {
  const std::string url = ReportUrl();
  if (url.empty()) return false;
  // The screenshot field's value is the file name of the uploaded part, and the field exists only
  // while the box is ticked and a picture exists.
  if (ChkScreenshot->isChecked() && !FScreenshot.isNull())
    SetField("screenshot", "screenshot.jpg");
  else
    RemoveField("screenshot");
  // The picture goes from memory: JPEG of quality 70.
  QByteArray jpeg;
  if (!FScreenshot.isNull()) {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    FScreenshot.save(&buffer, "JPG", 70);
  }
  if (ChkLog->isChecked())
    SetField("log", MemLog->toPlainText().toStdString());  // what the user saw is what is sent
  else
    RemoveField("log");

  // The static makes libcurl's global init run once, on the first send.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string error;
  if (!curl) error = "The HTTP client could not be started.";
  curl_mime* mime = nullptr;
  std::string form;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  if (curl) {
    CURL* easy = curl.get();
    bool withFile = false;
    // Any field whose name contains "screenshot", in any case, switches the post to multipart.
    for (const auto& field : Fields) withFile |= LowerCase(field.first).find("screenshot") != std::string::npos;
    if (withFile) {
      mime = curl_mime_init(easy);
      for (const auto& [name, value] : Fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, name.c_str());
        if (LowerCase(name).find("screenshot") != std::string::npos) {
          curl_mime_data(part, jpeg.constData(), static_cast<size_t>(jpeg.size()));
          curl_mime_filename(part, value.c_str());
          curl_mime_type(part, "image/jpeg");
        } else
          curl_mime_data(part, value.data(), value.size());
      }
      curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else {
      // Values are percent-escaped but names are not, and a failed escape sends an empty value.
      for (const auto& [name, value] : Fields) {
        char* escaped = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
        if (!form.empty()) form += '&';
        form += name + "=" + (escaped ? escaped : "");
        curl_free(escaped);
      }
      // form is declared outside this block because libcurl reads the POSTFIELDS buffer during the
      // transfer without copying it.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Only https is allowed, redirects are not followed, and both the peer certificate and the
    // host name are verified; a configured CA file replaces the default bundle.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ServiceSettings().CAFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ServiceSettings().CAFile.c_str());
    // Timeouts run without signals, and TimeoutMs bounds the whole transfer at 30000 ms by
    // default.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ResponseText);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // libcurl's own detailed message is preferred, and a finished transfer with a status outside
    // 200 to 299, such as 404, also counts as a failure.
    if (result != CURLE_OK)
      error = *errorBuffer ? errorBuffer : curl_easy_strerror(result);
    else if (status < 200 || status >= 300)
      error = "the service answered with status " + std::to_string(status);
  }
  // The MIME tree is freed before the easy handle, which the unique_ptr cleans up on return.
  if (mime) curl_mime_free(mime);
  if (!error.empty()) {
    // One plain message; a failed report never leads to another report.
    LogDebug("Send report failed: " + error);
    UIServices().ShowError("The report could not be sent: " + error);
    return false;
  }
  // The debug log is cleared only after a successful send that included it.
  if (ChkLog->isChecked()) TDebugHelper::Clear();
  Sent = true;
  return true;
}

void ShowExceptionReport(const std::string& message) {
  // Taken before the dialog shows, so it shows the window of the error; not at all when no
  // report can be sent.
  QWidget* window = ErrorWindow();
  // The picture is grabbed before the dialog exists, so the dialog does not appear in it.
  const QPixmap screenshot = TExceptionReportDlg::ReportUrl().empty() || !window ? QPixmap() : window->grab();
  TExceptionReportDlg dialog(window);
  dialog.SetMessage(message);
  dialog.SetScreenshot(screenshot);
  dialog.PrepareAndShow();
  // Thanks are shown only when a send succeeded during the modal run.
  if (dialog.Sent) UIServices().ShowMessage("Thanks for your report.");
}

}  // namespace quarlen
