/*
 * Builds the convert-type dialog from radio groups and turns their checked items back into type
 * names. The format items come from the format table's shown names. Clicking "From" runs
 * UpdateTargetTo, which limits the "To" choice. GetSourceType and GetDestType look each shown
 * format up in the table and append "Set" for folder sources and targets. FillOptions writes both
 * types, the fixed "FileToFile" convert type and, for a URL source, the store type into the
 * options.
 */
#include "USelectTypeDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "app/UExceptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UFormatTable.h"

namespace quarlen {

namespace {

// The type name of a format by the name the dialog shows.
std::string MapFormat(const QString& shown, bool target) {
  // The first row whose shown name equals the text wins. A text that matches no row throws an
  // Exception whose message says whether the target or the source lookup failed.
  for (const TFormat& format : TFormatTable::Rows())
    if (shown == format.Shown) return format.Type;
  throw Exception(std::string(target ? "Wrong Target File Type: " : "Wrong Source File Type: ") + shown.toStdString());
}

// The shown names of the sources or of the targets, in table order.
QStringList ShownFormats(bool target) {
  QStringList names;
  // Only rows passing IsTarget or IsSource become buttons, so a button's index is its place among
  // those rows, not its table row. Only the shown text links a button back to its row.
  for (const TFormat& format : TFormatTable::Rows())
    if (target ? format.IsTarget() : format.IsSource()) names << format.Shown;
  return names;
}

}  // namespace

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent) {
  // Buttons fill the grid row by row: with 3 columns, item 4 lands in row 1, column 1 (4 / 3 and 4
  // % 3).
  auto* grid = new QGridLayout(this);
  // The button group keeps the radios mutually exclusive, with each id equal to the item's
  // position in the list.
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // Each button's object name is its caption, so it can be found with findChild by the item
    // text.
    button->setObjectName(items[i]);
    group->addButton(button, i);
    grid->addWidget(button, i / columns, i % columns);
    FButtons.push_back(button);
    // Only a click emits clicked; setChecked from SetItemIndex does not, so changes made in code
    // never run OnClick. OnClick is read at click time, so it can be assigned after construction,
    // as the dialog does.
    connect(button, &QRadioButton::clicked, this, [this] {
      if (OnClick) OnClick();
    });
  }
  // Checking the first item here means ItemIndex is -1 only for a group with no items.
  if (!FButtons.empty()) FButtons[0]->setChecked(true);
}

int TRadioGroup::ItemIndex() const {
  for (int i = 0; i < Count(); ++i)
    if (FButtons[i]->isChecked()) return i;
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  // An index out of range is ignored and leaves the current selection as it was.
  if (index >= 0 && index < Count()) FButtons[index]->setChecked(true);
}

QString TRadioGroup::SelectedText() const {
  int index = ItemIndex();
  // A group with nothing checked gives an empty text.
  return index < 0 ? QString() : FButtons[index]->text();
}

TSelectTypeDlg::TSelectTypeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectTypeDlg");
  setWindowTitle("Select Convert Type");
  auto* layout = new QVBoxLayout(this);
  auto heading = [&](const char* text) {
    auto* label = new QLabel(text, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
  };
  heading("Source Type");
  // The "From" captions are compared as literal strings in IsSingleSource, GetSourceType and
  // FillOptions, so renaming an item here means changing those comparisons too.
  rgSourceFrom = new TRadioGroup("From", {"File", "Files", "Url"}, 3, this);
  rgSourceFrom->setObjectName("rgSourceFrom");
  layout->addWidget(rgSourceFrom);
  rgSourceFormat = new TRadioGroup("Format", ShownFormats(false), 8, this);
  rgSourceFormat->setObjectName("rgSourceFormat");
  layout->addWidget(rgSourceFormat);
  heading("Target Type");
  // GetDestType compares the "To" captions literally, and UpdateTargetTo reaches "Files" by index
  // 1, so the order here matters.
  rgTargetTo = new TRadioGroup("To", {"File", "Files"}, 3, this);
  rgTargetTo->setObjectName("rgTargetTo");
  layout->addWidget(rgTargetTo);
  rgTargetFormat = new TRadioGroup("Format", ShownFormats(true), 8, this);
  rgTargetFormat->setObjectName("rgTargetFormat");
  layout->addWidget(rgTargetFormat);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnNext = new QPushButton("OK", this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  buttons->addWidget(btnNext);
  layout->addLayout(buttons);
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  // "To" follows "From" only once "From" is clicked: the first showing offers both targets,
  // and a single source still gets a single target (GetDestType).
  rgSourceFrom->OnClick = [this] { rgSourceFromClick(); };
  resize(613, 388);
}

// FOK is set only by btnNextClick and nothing here resets it. A caller that reuses the dialog
// calls ClearOK before Execute to tell a fresh OK from an earlier one.
void TSelectTypeDlg::Execute() { ExecModal(*this); }

void TSelectTypeDlg::btnNextClick() {
  FOK = true;
  accept();
}

bool TSelectTypeDlg::IsSingleSource() const {
  QString from = rgSourceFrom->SelectedText();
  // "Url" counts as a single source along with "File"; only "Files" is a set.
  return from == "File" || from == "Url";
}

void TSelectTypeDlg::UpdateTargetTo() {
  bool single = IsSingleSource();
  // Moving the selection off "Files" as well as disabling it keeps a disabled button from staying
  // checked.
  rgTargetTo->Button(1)->setEnabled(!single);
  rgTargetTo->SetItemIndex(single ? 0 : 1);
}

std::string TSelectTypeDlg::GetSourceType() const {
  // A folder source appends "Set" to the table's type name, so a row type T becomes "TSet".
  std::string type = MapFormat(rgSourceFormat->SelectedText(), false);
  if (rgSourceFrom->SelectedText() == "Files") type += "Set";
  return type;
}

std::string TSelectTypeDlg::GetDestType() const {
  std::string type = MapFormat(rgTargetFormat->SelectedText(), true);
  // "Set" is added only when both the target and the source are folders, so a checked "Files" with
  // a single source still gives the plain type.
  if (rgTargetTo->SelectedText() == "Files" && !IsSingleSource()) type += "Set";
  return type;
}

void TSelectTypeDlg::FillOptions(TConvertTypeOptions& options) const {
  options.SourceType = GetSourceType();
  options.DestType = GetDestType();
  // The convert type is "FileToFile" even for a URL source. The URL is marked only through
  // SourceStoreType, which other sources leave untouched.
  options.ConvertType = "FileToFile";
  if (rgSourceFrom->SelectedText() == "Url") options.SourceStoreType = "Url";
}

}  // namespace quarlen
