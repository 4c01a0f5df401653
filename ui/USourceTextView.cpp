/*
 * Sets up a QScintilla editor as the read-only, lexer-coloured source view and builds the preview
 * text that the pages put into it.
 */
#include "USourceTextView.h"

#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerxml.h>

#include <QFontDatabase>
#include <QKeyEvent>

#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"

namespace quarlen {

TSourceTextView::TSourceTextView(TSyntax syntax, QWidget* parent) : QsciScintilla(parent) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Only syXml gets the XML lexer; any other value gets JSON.
  QsciLexer* lexer = syntax == syXml ? static_cast<QsciLexer*>(new QsciLexerXML(this))
                                     : static_cast<QsciLexer*>(new QsciLexerJSON(this));
  lexer->setDefaultFont(fixed);
  lexer->setFont(fixed);  // every style
  setLexer(lexer);
  setReadOnly(true);
  setWrapMode(QsciScintilla::WrapNone);
  // Zero width on margins 0 and 1 hides the line-number and symbol margins.
  setMarginWidth(0, 0);
  setMarginWidth(1, 0);
  setUtf8(true);
}

void TSourceTextView::setPlainText(const QString& text) {
  // Scintilla refuses text changes while read-only, so the flag is lifted around setText.
  setReadOnly(false);
  setText(text);
  setReadOnly(true);
}

int TSourceTextView::StyleAt(int position) {
  // Lexing the whole text (0 to -1) first keeps the style query from reading a position the lexer
  // has not yet coloured.
  SendScintilla(SCI_COLOURISE, 0, -1);
  return static_cast<int>(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
}

void TSourceTextView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Tab moves forward, and Shift+Tab or Backtab moves back. Combinations with Ctrl or Alt still
    // reach the editor.
    focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

QString FilePreviewText(const std::string& fileName) {
  // The cached line count lets the preview decide between the whole file and its first and last
  // lines without counting again.
  const int64_t lines = TFileLineCountCache::GetLineCount(fileName).LineCount;
  return QString::fromStdString(GetFilePreviewText(fileName, DetectFileEncoding(fileName), lines));
}

}  // namespace quarlen
