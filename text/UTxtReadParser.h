// Guesses how a delimited text file is laid out from its first lines (quote character,
// delimiter, header line, number of columns) and previews the column names with the current
// settings. The open page hands it its settings whenever they change; a setting the user
// changed by hand is no longer guessed until the file, encoding or start row changes.
#pragma once

#include <string>

#include "app/UStringList.h"
#include "text/ULineTextParser.h"
#include "text/UReadParser.h"

namespace quarlen {

struct TTxtParseParams {
  std::string FileName;
  std::string Encoding;   // display name or code; "" or "Auto Detect" = detect
  int StartRow = 1;       // 1-based first line
  bool MultiLine = false;
  bool Header = false;
  std::string Delimiter;  // one character as UTF-8; "" = none
  std::string QuotedBy;   // one character as UTF-8; "" = no quoting
  int ColumnCount = 0;    // 0 = from the data
};

class TTxtReader;

// Hands the settings (all but the file name) to a reader, as the preview and the reading
// after the guesses use them.
void ApplyParseSettings(TTxtReader& reader, const TTxtParseParams& params);

class TTxtReadParser : public TReadParser {
 public:
  // The lines from the start row on that the quote is guessed from: as many as the open
  // page shows.
  static constexpr int SampleLineCount = 10;

  // Notes what changed, stores the settings, guesses what is still guessed and previews the
  // column names (Fields); Params().ColumnCount becomes the number of preview columns.
  // Raises "Can not find file: " / "The file is empty: " for a missing or empty file.
  void SetParseParams(const TTxtParseParams& params);
  // Takes the settings as they stand (a session's stored ones) and guesses nothing: the
  // next SetParseParams guesses only what that change asks for.
  void Prime(const TTxtParseParams& params);

  const TTxtParseParams& Params() const { return FParams; }
  bool DetectedHeader() const { return FDetectedHeader; }
  const std::string& DetectedDelimiter() const { return FDetectedDelimiter; }
  const std::string& DetectedQuotedBy() const { return FDetectedQuotedBy; }
  int DetectedColumnCount() const { return FDetectedColumnCount; }
  const TStringList& Fields() const { return FFields; }
  const std::string& FirstLine() const { return FFirstLine; }
  const std::string& SecondLine() const { return FSecondLine; }

 private:
  void NoteChange(const TTxtParseParams& params);
  void GuessAndPreview();
  void GuessQuote();
  void GuessDelimiter();
  void GuessHeader();
  void GuessColumnCount();
  void Split(const std::string& line, const std::string& delimiter, const std::string& quote);
  void TryDelimiter(const std::string& delimiter);
  bool Few() const { return FFields.Count() < 2; }

  TTxtParseParams FParams;
  bool FDetectedHeader = false;
  std::string FDetectedDelimiter;
  std::string FDetectedQuotedBy;
  int FDetectedColumnCount = 0;
  std::string FFirstLine, FSecondLine;
  TStringList FSampleLines;  // from the start row on, FFirstLine first
  bool FGuessHeader = false, FGuessDelimiter = false, FGuessQuote = false,
       FGuessColumnCount = false;
  TStringList FFields;
  TLineTextParser FParser;
};

}  // namespace quarlen
