// The "Error Message" report: what went wrong, with an offer to send it (and, when the user
// leaves them ticked, a picture of this program's window and the debug log) to the maker's
// report service. Nothing is sent unless the user presses Send Report or the link; only an
// https service with certificate checks is contacted; passwords, tokens, connection
// strings and URL credentials are masked in everything sent, and the log box shows exactly
// the log text that is sent, opened at the last error.
//
// Nothing of a report is written to disk: the picture is taken only when a service address
// is set, held in memory and sent from there.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarlen {

class TLinkLabel;

class TExceptionReportDlg : public QDialog {
 public:
  explicit TExceptionReportDlg(QWidget* parent = nullptr);
  void SetMessage(const std::string& message) { FMessage = message; }
  // The picture of the window in which the error happened; a null one hides its boxes.
  void SetScreenshot(const QPixmap& picture);
  const QPixmap& Screenshot() const { return FScreenshot; }
  // Fills the message box and the report fields and shows the dialog modally.
  void PrepareAndShow();
  // Posts the report; false (with one message shown) when it could not be sent.
  bool SendReport();

  // The address reports go to; empty when no https service is configured.
  static std::string ReportUrl();
  // Shows the picture at its full size in a window of its own.
  void ImgScreenshotClick();

  QPlainTextEdit* memMessage;
  TLinkLabel* LblNotify;
  QCheckBox* ChkScreenshot;
  QLabel* ImgScreenshot;
  QCheckBox* ChkLog;
  QPlainTextEdit* MemLog;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  std::vector<std::pair<std::string, std::string>> Fields;
  bool Sent = false;
  std::string ResponseText;
  int TimeoutMs = 30000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetField(const std::string& name, const std::string& value);
  void RemoveField(const std::string& name);
  // Opens the log box at its last error line.
  void ShowLastError();
  void FitToMessage();
  void FitMessageHeight();
  int MessageLineWidth() const;
  QRect AvailableScreen() const;
  std::string FMessage;
  QPixmap FScreenshot;
};

// The text shown for a message ("Memory Error" for an access violation, ...).
std::string ExceptionDisplayText(const std::string& message);
// The window in which an error happens: the active one; while the user is in another
// program, the window that holds this one modally, else the main window; null for none.
QWidget* ErrorWindow();

// Takes the picture when a report can be sent, runs the dialog and thanks the user when the
// report was sent.
void ShowExceptionReport(const std::string& message);

}  // namespace quarlen
