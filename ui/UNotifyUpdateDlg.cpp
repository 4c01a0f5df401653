/*
 * Shows the result of an update check in a cream-coloured dialog with a bold header, a message, a
 * clickable link and a "Do not remind me again" box that writes an app setting at once.
 * CheckUpdateAtStart and CheckUpdateNow run the shared update checker, build a dialog on the stack
 * and pick ShowUpdate, ShowLatest or ShowFailed. Each Show method fills the labels and link and
 * then runs the dialog modally. The start-up check shows a dialog only when an update is available
 * and the owner is still visible, while the manual check always reports one of the three outcomes.
 */
#include "UNotifyUpdateDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UUpdateChecker.h"
#include "app/UAppSettings.h"
#include "app/ULog.h"

namespace quarlen {

// Limits a version string to its first 32 characters for display; a 40-character string loses its
// last 8.
QString ShownVersion(const std::string& version) { return QString::fromStdString(version).left(32); }

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("NotifyUpdateDlg");
  QPalette cream = palette();
  cream.setColor(QPalette::Window, QColor(255, 251, 240));
  setPalette(cream);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  // Plain text keeps markup in reported text from being rendered, and the text is set to black so
  // it reads against the cream background.
  auto blackLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    return label;
  };
  lblHeader = blackLabel("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  layout->addWidget(lblHeader);
  lblNotify = blackLabel("lblNotify");
  layout->addWidget(lblNotify);
  lblLink = new TLinkLabel(QString(), this);
  lblLink->setObjectName("lblLink");
  lblLink->OnClick = [this] { lblLinkClick(); };
  layout->addWidget(lblLink);
  layout->addStretch(1);
  auto* bottom = new QHBoxLayout;
  chkNotShow = new QCheckBox("Do not remind me again", this);
  chkNotShow->setObjectName("chkNotShow");
  bottom->addWidget(chkNotShow);
  bottom->addStretch(1);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(chkNotShow, &QCheckBox::clicked, this, [this] { chkNotShowClick(); });
  resize(460, 163);
}

void TNotifyUpdateDlg::SetLink(const std::string& url) {
  lblLink->setText(QString::fromStdString(url));
  // An empty url hides the link, so no blank clickable line is left.
  lblLink->setVisible(!url.empty());
}

void TNotifyUpdateDlg::ShowUpdate() {
  TUpdateChecker& checker = TUpdateChecker::Instance();
  lblHeader->setText("Updates are available for Quarlen, version " + ShownVersion(checker.LatestVersion));
  const std::string& home = ServiceSettings().HomePage;
  // Without a home page the sentence ends with a period; with one, it ends in "from " and the link
  // below completes it.
  lblNotify->setText(home.empty() ? "Please download and install latest version." 
                                  : "Please download and install latest version from ");
  SetLink(home);
  ExecModal(*this);
}

void TNotifyUpdateDlg::ShowLatest() {
  TUpdateChecker& checker = TUpdateChecker::Instance();
  lblHeader->setText("This is the latest version (" + ShownVersion(checker.CurrentVersion) + ") of " + "Quarlen");
  std::string news = ServiceSettings().UpdateNewsPage;
  if (!news.empty()) {
    QUrl url(QString::fromStdString(news));
    QString query = url.query();
    // Adds product=Quarlen and keeps any existing query; "a=1" becomes "a=1&product=Quarlen", and
    // an empty query becomes "product=Quarlen".
    url.setQuery((query.isEmpty() ? QString() : query + "&") + "product=Quarlen");
    news = url.toString().toStdString();
  }
  lblNotify->setText(news.empty() ? QString() : "You can see update news on this page: ");
  // With no news page, only the header remains visible.
  lblNotify->setVisible(!news.empty());
  SetLink(news);
  ExecModal(*this);
}

void TNotifyUpdateDlg::ShowFailed(const std::string& reason) {
  lblHeader->setText("The update check for Quarlen could not be completed.");
  lblNotify->setText(QString::fromStdString(ShownMessage(reason)));
  SetLink("");
  ExecModal(*this);
}

void TNotifyUpdateDlg::lblLinkClick() {
  // Clicking an empty link does nothing.
  if (!lblLink->text().isEmpty()) UIServices().OpenUrl(lblLink->text().toStdString());
}

// Written on every click: "-1" when ticked, "0" when cleared.
void TNotifyUpdateDlg::chkNotShowClick() { WriteAppSetting("NotNotifyUpdate", chkNotShow->isChecked() ? "-1" : "0"); }

void TNotifyUpdateDlg::CheckUpdateAtStart(QWidget* owner) {
  TUpdateChecker& checker = TUpdateChecker::Instance();
  // A call made while a check is already running returns silently, with no dialog.
  if (checker.Checking()) return;
  checker.CheckAtStart();
  // The window may have been closed while the service was asked.
  if (!checker.UpdateAvailable || (owner && !owner->isVisible())) return;
  TNotifyUpdateDlg dialog(owner);
  dialog.setWindowTitle("Upgrade Notify");
  dialog.ShowUpdate();
}

void TNotifyUpdateDlg::CheckUpdateNow(QWidget* owner) {
  TUpdateChecker& checker = TUpdateChecker::Instance();
  if (checker.Checking()) return;
  checker.Check();
  TNotifyUpdateDlg dialog(owner);
  dialog.setWindowTitle("Check Update");
  // An available update comes first; otherwise an empty ErrorText means the running version is the
  // latest, and any error text is shown as a failure.
  if (checker.UpdateAvailable)
    dialog.ShowUpdate();
  else if (checker.ErrorText.empty())
    dialog.ShowLatest();
  else
    dialog.ShowFailed(checker.ErrorText);
}

}  // namespace quarlen
