// Read-only viewers: a text file (a written target, a batch file), limited to its first
// lines when it is long, and the in-memory debug log ("Show Log").
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QPlainTextEdit;

namespace quarlen {

class TTextViewerForm : public QDialog {
 public:
  explicit TTextViewerForm(QWidget* parent = nullptr);
  // Fills the viewer: the whole file, or with 0 < limit < its line count its first `limit`
  // lines, an empty line and "..." (the caption then says so).
  void LoadFile(const std::string& fileName, const std::string& encoding, int lineLimit);
  // Makes the viewer, fills it, shows it modally and frees it.
  static void ShowTextFile(const std::string& fileName, const std::string& encoding, int lineLimit);

  QPlainTextEdit* memLog;
};

class TLogViewerForm : public QDialog {
 public:
  explicit TLogViewerForm(QWidget* parent = nullptr);
  // The debug log's whole text, shown modally.
  static void ShowLog(QWidget* owner);

  QPlainTextEdit* memLog;
};

// The text as the viewers show it: CR LF and lone CR become line breaks.
QString ViewerText(const std::string& text);

}  // namespace quarlen
