// The about box: product name, version, notice line and the home page link.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quarlen {

class TLinkLabel;

class TAboutBoxDialog : public QDialog {
 public:
  explicit TAboutBoxDialog(QWidget* parent = nullptr);
  void HyperLinkClick();

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* VersionLabel;
  QLabel* Copyright;
  QLabel* HyperType;
  TLinkLabel* HyperLink;  // hidden when no home page is configured
  QLabel* Comments;
  QPushButton* OKButton;
};

// "Version 4.9.1 Build 221008".
QString VersionLabelText();

}  // namespace quarlen
