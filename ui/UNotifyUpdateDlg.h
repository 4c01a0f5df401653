// The dialog that tells the result of an update check, and the two ways to check: at
// start-up (a dialog only when an update is available) and from the Help menu.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quarlen {

class TLinkLabel;

class TNotifyUpdateDlg : public QDialog {
 public:
  explicit TNotifyUpdateDlg(QWidget* parent = nullptr);

  // The start-up check; shows "Upgrade Notify" only when an update is available.
  static void CheckUpdateAtStart(QWidget* owner);
  // The menu check: always asks; shows the update, the latest-version texts, or why the
  // service could not be asked.
  static void CheckUpdateNow(QWidget* owner);

  void ShowUpdate();
  void ShowLatest();
  void ShowFailed(const std::string& reason);
  void lblLinkClick();
  void chkNotShowClick();

  QLabel* lblHeader;
  QLabel* lblNotify;
  TLinkLabel* lblLink;
  QPushButton* btnClose;
  QCheckBox* chkNotShow;

 private:
  void SetLink(const std::string& url);
};

// The version text as shown: plain text of at most 32 characters.
QString ShownVersion(const std::string& version);

}  // namespace quarlen
