// The "Select Convert Type" dialog: where the rows come from (a file, a folder of files or
// a URL) and in which format, and where they go. Its choices fill the convert-type options
// of a new session; it is made once per main window and keeps its choices between uses.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QRadioButton;

namespace quarlen {

class TConvertTypeOptions;

// A titled group of radio buttons in columns with one item selected.
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QString SelectedText() const;
  QRadioButton* Button(int index) const { return FButtons[index]; }
  int Count() const { return static_cast<int>(FButtons.size()); }
  std::function<void()> OnClick;

 private:
  std::vector<QRadioButton*> FButtons;
};

class TSelectTypeDlg : public QDialog {
 public:
  explicit TSelectTypeDlg(QWidget* parent = nullptr);

  // Clears the OK flag; Execute shows the dialog modally (through ExecModal).
  void ClearOK() { FOK = false; }
  bool OK() const { return FOK; }
  void Execute();

  void btnNextClick();
  void rgSourceFromClick() { UpdateTargetTo(); }
  // A single source (a file or a URL) allows only a single target: "Files" is then
  // disabled and "File" selected; a folder source enables and selects "Files".
  void UpdateTargetTo();
  bool IsSingleSource() const;
  std::string GetSourceType() const;
  std::string GetDestType() const;
  void FillOptions(TConvertTypeOptions& options) const;

  TRadioGroup* rgSourceFrom;
  TRadioGroup* rgSourceFormat;
  TRadioGroup* rgTargetTo;
  TRadioGroup* rgTargetFormat;
  QPushButton* btnNext;

 private:
  bool FOK = false;
};

}  // namespace quarlen
