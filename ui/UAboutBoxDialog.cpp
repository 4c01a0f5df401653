/*
 * Builds the About dialog in code: a framed panel holding a grid of icon and labels, a centred OK
 * button that accepts, and a home-page link that opens through the UI services. The version line
 * comes from VersionLabelText. The link row is hidden when the service settings give no home page.
 */
#include "UAboutBoxDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UVersion.h"

namespace quarlen {

// Pads a short version with zeros, so "4.9" becomes the parts 4, 9, 0, 0 and the text "Version
// 4.9.0 Build 0"; any parts after the fourth are dropped.
QString VersionLabelText() {
  // major.minor.release.build
  QStringList parts = QString::fromStdString(AppVersion()).split('.');
  while (parts.size() < 4) parts << "0";
  return QString("Version %1.%2.%3 Build %4").arg(parts[0], parts[1], parts[2], parts[3]);
}

TAboutBoxDialog::TAboutBoxDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(panel, 1);
  auto* grid = new QGridLayout(panel);

  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
  grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);

  // Makes a plain-text label at a cell of the panel's grid, so the text is never read as rich
  // text.
  auto label = [&](const char* name, const QString& text, int row, int column, int span = 1) {
    auto* item = new QLabel(text, panel);
    item->setObjectName(name);
    item->setTextFormat(Qt::PlainText);
    grid->addWidget(item, row, column, 1, span);
    return item;
  };
  ProductName = label("ProductName", "Quarlen", 0, 1, 2);
  QFont bold = ProductName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  ProductName->setFont(bold);
  VersionLabel = label("VersionLabel", VersionLabelText(), 1, 1, 2);
  Copyright = label("Copyright", "Tabular data converter", 2, 1, 2);
  HyperType = label("HyperType", "HomePage:", 3, 1);
  const std::string& home = ServiceSettings().HomePage;
  HyperLink = new TLinkLabel(QString::fromStdString(home), panel);
  HyperLink->setObjectName("HyperLink");
  // The click goes through HyperLinkClick, which opens the link's own text.
  HyperLink->OnClick = [this] { HyperLinkClick(); };
  grid->addWidget(HyperLink, 3, 2);
  // The caption and the link are hidden together when the home page is empty.
  HyperType->setVisible(!home.empty());
  HyperLink->setVisible(!home.empty());
  Comments = label("Comments", "Converts delimited text, Excel, XML, JSON, INI and RDF data.", 4, 1, 2);
  Comments->setWordWrap(true);
  grid->setColumnStretch(2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  buttons->addWidget(OKButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  resize(393, 213);
}

void TAboutBoxDialog::HyperLinkClick() {
  // An empty link text opens nothing.
  if (!HyperLink->text().isEmpty()) UIServices().OpenUrl(HyperLink->text().toStdString());
}

}  // namespace quarlen
