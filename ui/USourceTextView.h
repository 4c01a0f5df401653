// The "File" view of the XML and JSON pages: the source file's preview text, read-only, in a
// fixed-pitch font and coloured by QScintilla's lexer of its syntax. Tab moves on to the next
// control, as in the other read-only views of the pages.
#pragma once

#include <Qsci/qsciscintilla.h>

namespace quarlen {

class TSourceTextView : public QsciScintilla {
 public:
  enum TSyntax { syXml, syJson };
  TSourceTextView(TSyntax syntax, QWidget* parent = nullptr);

  void setPlainText(const QString& text);
  QString toPlainText() const { return text(); }
  // The lexer's style number at a byte position of the text (it colours the text first).
  int StyleAt(int position);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The preview text of a source file (in the encoding detected from its first bytes), as the
// pages show it: short files whole, long ones their first and last lines.
QString FilePreviewText(const std::string& fileName);

}  // namespace quarlen
