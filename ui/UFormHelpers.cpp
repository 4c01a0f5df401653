/*
 * Collects small widgets and routines shared by the pages. The routines hold no state apart from
 * ModalHook, which ExecModal consults on each call, and the override-cursor stack, which
 * TWaitCursor pushes and ShowInputError empties. TFileNameEdit pairs a line edit with a button
 * whose Browse call goes through UIServices. The two labels paint from text() themselves, so the
 * full text stays in the label while only what fits is drawn. WrappedLines does the line breaking
 * that TWrappedLabel sizes and paints from.
 */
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
#include <QTextLayout>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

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
  // findChild searches the whole subtree by default, so nested controls are found. A null owner is
  // reported as a failure with an empty owner name.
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
  // The current minimum width takes part in the max, so the list only ever widens; the width of
  // "ok" adds room beyond the widest item.
  int width = std::max(widest + metrics.horizontalAdvance("ok"), combo->view()->minimumWidth());
  combo->view()->setMinimumWidth(width);
}

void FillEncodingComboBox(QComboBox* combo) {
  TStringList names;
  FillEncodingNames(names);
  combo->clear();
  for (int i = 0; i < names.Count(); ++i) combo->addItem(QString::fromStdString(names[i]));
  // When the table yields no names, the combo stays empty with no selection.
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

std::string BoolToFlagText(bool value) { return value ? "1" : "0"; }

std::function<int(QDialog&)> ModalHook;

// Without a hook, the dialog runs its own event loop until it is closed.
int ExecModal(QDialog& dialog) { return ModalHook ? ModalHook(dialog) : dialog.exec(); }

// Override cursors stack, so nested guards each push one cursor and pop one.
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
  // TabFocus lets Tab reach the button, but a click does not take focus, so the edit keeps it.
  FButton->setFocusPolicy(Qt::TabFocus);
  // Focusing the field as a whole puts the caret in its edit.
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, &TFileNameEdit::Browse);
  connect(FEdit, &QLineEdit::textChanged, this, &TFileNameEdit::FileNameChanged);
}

std::string TFileNameEdit::FileName() const { return Trim(FEdit->text().toStdString()); }
void TFileNameEdit::SetFileName(const std::string& fileName) { FEdit->setText(QString::fromStdString(fileName)); }
void TFileNameEdit::SetReadOnly(bool readOnly) { FEdit->setReadOnly(readOnly); }

void TFileNameEdit::Browse() {
  TFileDialogOptions options{DialogTitle, Filter, DefaultExt, InitialDir, FileName()};
  // With no initial folder set, the dialog opens in the folder of the name already typed.
  if (options.InitialDir.empty() && !options.FileName.empty()) options.InitialDir = ExtractFilePath(options.FileName);
  std::string chosen = DialogKind == dkOpen ? UIServices().OpenFileName(options) : UIServices().SaveFileName(options);
  // An empty answer means the dialog was cancelled, and the field keeps its text.
  if (!chosen.empty()) SetFileName(chosen);
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Plain text keeps markup characters in the text from being rendered.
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
  // The release must fall inside the label, so a press dragged off cancels the click; the base
  // handler is not called.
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
  // An ignored horizontal size policy keeps the text's width out of the layout's sums; this is how
  // a long path is kept from widening the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize TElidedLabel::minimumSizeHint() const {
  // Leaves room for at least "..." at the label's usual height.
  return QSize(fontMetrics().horizontalAdvance("..."), QLabel::minimumSizeHint().height());
}

QString TElidedLabel::ShownText() const {
  // Elided to the contents rectangle, that is, inside the margins, which is also where paintEvent
  // draws.
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  const QString shown = ShownText();
  // The whole text stays at hand when the line is shortened.
  const QString tip = shown == text() ? QString() : text();
  // setToolTip is called only when the tip differs, so a repaint does not reset an unchanged tip.
  if (toolTip() != tip) setToolTip(tip);
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

// A maxLines below 1 is raised to 1.
TWrappedLabel::TWrappedLabel(QWidget* parent, int maxLines) : QLabel(parent), FMaxLines(std::max(1, maxLines)) {
  setTextFormat(Qt::PlainText);
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Height for width lets the layout give the label as many lines as its text wraps to at the
  // width the label gets.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList WrappedLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  // A zero or negative width gives no lines at all.
  if (width <= 0) return lines;
  // CRLF becomes LF first, so Windows line breaks leave no stray CR inside a line.
  const QStringList blocks = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    QTextLayout layout(blocks[i], font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const qsizetype first = lines.size();
    // Each line is cut from the block at the offsets QTextLayout chose, so the pieces cover the
    // block in order with nothing dropped.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << blocks[i].mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // An empty block, as between the breaks of "a\n\nb", still takes one line.
    if (lines.size() == first) lines << QString();  // an empty line
    // For example, "ab\ncd" at a wide width gives "ab\n" and "cd"; the marks let Lines join lines
    // back into text.
    if (i + 1 < blocks.size()) lines.back() += '\n';
  }
  return lines;
}

QStringList TWrappedLabel::Lines(int width) const {
  // An empty text has no lines, though heightForWidth still counts one.
  if (text().isEmpty()) return {};
  QStringList lines = WrappedLines(text(), font(), width);
  if (lines.size() > FMaxLines) {
    // The last line that fits takes the rest, shortened.
    const QString rest = lines.mid(FMaxLines - 1).join("").replace('\n', ' ');
    lines = lines.mid(0, FMaxLines - 1);
    lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
  }
  for (QString& line : lines)
    if (line.endsWith('\n')) line.chop(1);
  return lines;
}

int TWrappedLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  // The width is narrowed by the margins first, so the line count matches what paintEvent draws
  // inside contentsRect.
  const int lines = std::max(1, static_cast<int>(Lines(width - margins.left() - margins.right()).size()));
  return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

// The width stays the current width, and only the height follows the text.
QSize TWrappedLabel::sizeHint() const { return QSize(width(), heightForWidth(width())); }

QSize TWrappedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance("..."), fontMetrics().lineSpacing());
}

QStringList TWrappedLabel::ShownLines() const { return Lines(contentsRect().width()); }

void TWrappedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A disabled label draws in the palette's disabled colour.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QRect area = contentsRect();
  const int spacing = fontMetrics().lineSpacing();
  int y = area.top();
  for (const QString& line : Lines(area.width())) {
    painter.drawText(QRect(area.left(), y, area.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += spacing;
  }
}

void ShowInputError(const std::string& message) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  TLog::GlobalLogger()->Error(message);
  TExceptionStat::Clear();
  UIServices().ShowError(message);
}

void RememberOpenFolder(TFileNameEdit* edit) {
  std::string folder = ExtractFilePath(edit->FileName());
  // A name without a folder part changes nothing, neither the setting nor the field.
  if (folder.empty()) return;
  SetLastOpenFolder(folder);
  edit->InitialDir = folder;
}

}  // namespace quarlen
