/*
 * Builds two read-only text dialogs from one shared layout helper. One shows a file, cut to its
 * first lines when a limit is given and the file is longer. The other shows the debug log,
 * scrolled to its end. Both pass their text through ViewerText, and the static Show methods build
 * the dialog on the stack, fill it and run it modally.
 */
#include "UTextViewerForm.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "app/ULog.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// Fills the whole form with one read-only memo and no margins. Without wrapping both scroll bars
// stay on; with wrapping only the vertical one does.
QPlainTextEdit* NewMemo(QDialog* form, bool wrap) {
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* memo = new QPlainTextEdit(form);
  memo->setObjectName("memLog");
  memo->setReadOnly(true);
  memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (!wrap) memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo);
  form->resize(584, 362);
  return memo;
}

}  // namespace

QString ViewerText(const std::string& text) {
  QString result = QString::fromStdString(text);
  // CR LF must be replaced first: replacing lone CR first would turn each CR LF into two line
  // breaks.
  result.replace("\r\n", "\n");
  result.replace('\r', '\n');
  return result;
}

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("Text");
  setWindowTitle("Text");
  memLog = NewMemo(this, false);
}

void TTextViewerForm::LoadFile(const std::string& fileName, const std::string& encoding, int lineLimit) {
  int64_t lines = CountFileLines(fileName).LineCount;
  std::string text;
  // The lines are counted first, so the caption and the trailing "..." appear only when the limit
  // really cuts the file. A limit of 100 on a 100-line file loads it whole.
  if (lineLimit > 0 && lineLimit < lines) {
    setWindowTitle(QString::fromStdString("The first " + std::to_string(lineLimit) + " lines of " + fileName));
    text = ReadFirstLinesText(fileName, encoding, lineLimit) + "\r\n" + "...\r\n";
  } else {
    setWindowTitle(QString::fromStdString(fileName));
    text = LoadTextFile(fileName, encoding);
  }
  memLog->setPlainText(ViewerText(text));
}

void TTextViewerForm::ShowTextFile(const std::string& fileName, const std::string& encoding, int lineLimit) {
  TTextViewerForm form(QApplication::activeWindow());
  form.LoadFile(fileName, encoding, lineLimit);
  ExecModal(form);
}

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("Log");
  setWindowTitle("Log");
  memLog = NewMemo(this, true);
}

void TLogViewerForm::ShowLog(QWidget* owner) {
  TLogViewerForm form(owner);
  form.memLog->setPlainText(ViewerText(TDebugHelper::GetLogText()));
  form.memLog->moveCursor(QTextCursor::End);
  ExecModal(form);
}

}  // namespace quarlen
