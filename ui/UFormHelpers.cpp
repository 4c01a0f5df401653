#include "UFormHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QLineEdit>
#include <QToolButton>

#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptionStat.h"
#include "app/ULog.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "text/UEncoding.h"

namespace quarlen {

QObject* FindComponentOrRaise(QObject* owner, const std::string& name) {
  QObject* found = owner ? owner->findChild<QObject*>(QString::fromStdString(name)) : nullptr;
  if (!found)
    throw Exception("Can not find '" + name + "' in '" + (owner ? owner->objectName().toStdString() : "") + "'");
  return found;
}

void SetFocusIfPossible(QWidget* control) {
  if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
    control->setFocus();
}

void FitComboDropDownWidth(QComboBox* combo) {
  QFontMetrics metrics(combo->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
  int width = std::max(widest + metrics.horizontalAdvance("ok"), combo->view()->minimumWidth());
  combo->view()->setMinimumWidth(width);
}

void FillEncodingComboBox(QComboBox* combo) {
  TStringList names;
  FillEncodingNames(names);
  combo->clear();
  for (int i = 0; i < names.Count(); ++i) combo->addItem(QString::fromStdString(names[i]));
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

std::string BoolToFlagText(bool value) { return value ? "1" : "0"; }

std::function<int(QDialog&)> ModalHook;

int ExecModal(QDialog& dialog) { return ModalHook ? ModalHook(dialog) : dialog.exec(); }

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

TFileNameEdit::TFileNameEdit(QWidget* parent, TDialogKind kind)
    : QWidget(parent), DialogKind(kind), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
  FButton->setText("...");
  FButton->setFocusPolicy(Qt::TabFocus);
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, &TFileNameEdit::Browse);
  connect(FEdit, &QLineEdit::textChanged, this, &TFileNameEdit::FileNameChanged);
}

std::string TFileNameEdit::FileName() const { return FEdit->text().toStdString(); }
void TFileNameEdit::SetFileName(const std::string& fileName) { FEdit->setText(QString::fromStdString(fileName)); }
void TFileNameEdit::SetReadOnly(bool readOnly) { FEdit->setReadOnly(readOnly); }

void TFileNameEdit::Browse() {
  TFileDialogOptions options{DialogTitle, Filter, DefaultExt, InitialDir, FileName()};
  if (options.InitialDir.empty() && !options.FileName.empty()) options.InitialDir = ExtractFilePath(options.FileName);
  std::string chosen = DialogKind == dkOpen ? UIServices().OpenFileName(options) : UIServices().SaveFileName(options);
  if (!chosen.empty()) SetFileName(chosen);
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  QFont linkFont = font();
  linkFont.setUnderline(true);
  setFont(linkFont);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnClick) {
    OnClick();
    return;
  }
  QLabel::keyPressEvent(event);
}

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize TElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance("..."), QLabel::minimumSizeHint().height());
}

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  const QString shown = ShownText();
  // The whole text stays at hand when the line is shortened.
  const QString tip = shown == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

void ShowInputError(const std::string& message) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  TLog::GlobalLogger()->Error(message);
  TExceptionStat::Clear();
  UIServices().ShowError(message);
}

void RememberOpenFolder(TFileNameEdit* edit) {
  std::string folder = ExtractFilePath(edit->FileName());
  if (folder.empty()) return;
  SetLastOpenFolder(folder);
  edit->InitialDir = folder;
}

}  // namespace quarlen
