// The delimited-text sniffer: first-line guesses and the preview of the column names.
#include "text/UTxtReadParser.h"

#include <algorithm>

#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"
#include "text/UTxtReader.h"

namespace quarlen {

void ApplyParseSettings(TTxtReader& reader, const TTxtParseParams& params) {
  reader.SetEncoding(params.Encoding);
  reader.SetStartRow(params.StartRow);
  reader.SetMultiLine(params.MultiLine);
  reader.SetDelimiter(params.Delimiter);
  reader.SetQuotedBy(params.QuotedBy);
  reader.SetHasHeader(params.Header);
  reader.SetColumnCount(params.ColumnCount);
}

void TTxtReadParser::SetParseParams(const TTxtParseParams& params) {
  NoteChange(params);
  const std::string fileName = FParams.FileName;
  FParams = params;
  FParams.FileName = fileName;
  GuessAndPreview();
}

void TTxtReadParser::Prime(const TTxtParseParams& params) {
  FParams = params;
  FDetectedHeader = params.Header;
  FDetectedDelimiter = params.Delimiter;
  FDetectedQuotedBy = params.QuotedBy;
  FDetectedColumnCount = params.ColumnCount;
  FGuessHeader = FGuessDelimiter = FGuessQuote = FGuessColumnCount = false;
}

// Only the first difference counts: the page calls once per changed control.
void TTxtReadParser::NoteChange(const TTxtParseParams& params) {
  auto guessAll = [this] { FGuessHeader = FGuessDelimiter = FGuessQuote = FGuessColumnCount = true; };
  if (params.FileName != FParams.FileName) {
    FParams.FileName = params.FileName;
    guessAll();
  } else if (params.Encoding != FParams.Encoding) {
    FParams.Encoding = params.Encoding;
    guessAll();
  } else if (params.StartRow != FParams.StartRow) {
    FParams.StartRow = params.StartRow;
    guessAll();
  } else if (params.MultiLine != FParams.MultiLine) {
    FParams.MultiLine = params.MultiLine;
    FGuessColumnCount = true;
  } else if (params.Header != FDetectedHeader) {
    FParams.Header = FDetectedHeader = params.Header;
    FGuessHeader = false;
    FGuessColumnCount = true;
  } else if (params.ColumnCount != FDetectedColumnCount) {
    FParams.ColumnCount = FDetectedColumnCount = params.ColumnCount;
    FGuessColumnCount = false;
  } else if (params.Delimiter != FDetectedDelimiter) {
    FParams.Delimiter = FDetectedDelimiter = params.Delimiter;
    FGuessDelimiter = false;
    FGuessColumnCount = true;
  } else if (params.QuotedBy != FDetectedQuotedBy) {
    FParams.QuotedBy = FDetectedQuotedBy = params.QuotedBy;
    FGuessQuote = false;
    FGuessColumnCount = true;
  }
}

void TTxtReadParser::GuessAndPreview() {
  // The preview reader's checks give a missing or empty file its usual message.
  TTxtReader preview;
  preview.SetFileName(FParams.FileName);

  const int first = std::max(FParams.StartRow - 1, 0);
  TStringList lines;
  ReadFirstLines(FParams.FileName, first + SampleLineCount, lines, FParams.Encoding);
  if (lines.Count() <= first) return;
  FFirstLine = lines[first];
  FSecondLine = lines.Count() > first + 1 ? lines[first + 1] : std::string();
  FSampleLines.Clear();
  for (int i = first; i < lines.Count(); ++i) FSampleLines.Add(lines[i]);

  if (FGuessQuote) GuessQuote();
  if (FGuessDelimiter) GuessDelimiter();
  if (FGuessHeader && !(FParams.MultiLine && FParams.Header)) GuessHeader();
  if (FGuessColumnCount && !(FParams.MultiLine && FParams.ColumnCount != 0)) GuessColumnCount();

  ApplyParseSettings(preview, FParams);
  FFields.Clear();
  preview.OpenForSample(0);  // a look at the names: the run itself warns of bad bytes
  for (int i = 0; i < preview.GetColumnCount(); ++i) FFields.Add(preview.GetColumnName(i));
  preview.Close();
  FParams.ColumnCount = FFields.Count();
}

void TTxtReadParser::Split(const std::string& line, const std::string& delimiter,
                           const std::string& quote) {
  FParser.SetLine(line);
  FParser.SetDelimiter(delimiter);
  FParser.SetQuote(quote);
  FParser.Parse();
  FParser.CopyFieldsTo(FFields);
}

// The first data row often holds nothing that needs quoting ("1,Ada,London") while a later
// one does ("2,\"Grace Hopper\",\"New York, NY\""), so every line shown is looked at. The
// double quote (RFC 4180) stands unless the lines quote with single quotes only; a file
// without any quote keeps it too, where it does no harm.
void TTxtReadParser::GuessQuote() {
  if (FFirstLine.empty()) return;
  const bool bom = NormalizeEncodingName(FParams.Encoding) == "utf8bom";
  bool doubled = false, single = false;
  for (int i = 0; i < FSampleLines.Count() && !doubled; ++i) {
    std::string sample = FSampleLines[i];
    if (i == 0 && bom && sample.rfind("\xEF\xBB\xBF", 0) == 0) sample.erase(0, 3);
    Split(sample, FParams.Delimiter, "\"");
    const char first = FFields.Empty() || FFields[0].empty() ? '\0' : FFields[0][0];
    if (first == '\'')
      single = true;  // a single-quoted value may hold double quotes
    else
      doubled = sample.find('"') != std::string::npos;
  }
  FDetectedQuotedBy = single && !doubled ? "'" : "\"";
  // The delimiter guess counts the values of this split: the first line's.
  Split(FFirstLine, FParams.Delimiter, "\"");
}

void TTxtReadParser::TryDelimiter(const std::string& delimiter) {
  FDetectedDelimiter = delimiter;
  Split(FFirstLine, delimiter, FParams.QuotedBy);
}

void TTxtReadParser::GuessDelimiter() {
  if (FFirstLine.empty()) return;
  auto has = [this](const char* c) { return FFirstLine.find(c) != std::string::npos; };
  const std::string& current = FParams.Delimiter;
  if (current == "," && has(",")) TryDelimiter(",");
  if (current == "|" && has("|")) TryDelimiter("|");
  if (current == "\t" && has("\t")) TryDelimiter("\t");
  if (Few() && has("|")) TryDelimiter("|");
  if (Few() && has("#")) TryDelimiter("#");
  if (Few() && has("\t")) TryDelimiter("\t");
  // Decimal commas: a semicolon beats the comma whatever the comma split gave.
  if (has(";")) TryDelimiter(";");
  if (Few() && has(" ")) TryDelimiter(" ");
  if (Few()) TryDelimiter(",");
}

void TTxtReadParser::GuessHeader() {
  if (FFirstLine.empty()) return;
  FDetectedHeader = false;
  Split(FFirstLine, FDetectedDelimiter, FDetectedQuotedBy);
  for (const std::string& field : FFields) {
    std::string value = field;
    if (!value.empty() && value[0] == '\'') value = DequoteString(value, '\'');
    if (!value.empty() && value[0] == '"') value = DequoteString(value, '"');
    value = UpperCase(value);
    const bool mark = value.rfind("ID", 0) == 0 || value.rfind("NAME", 0) == 0 ||
                      value.rfind("SUM", 0) == 0 || value.rfind("COUNT", 0) == 0 ||
                      (value.find("DATE") != std::string::npos &&
                       value.find("ISODATE(") == std::string::npos);
    if (mark) {
      FDetectedHeader = true;
      break;
    }
  }
}

void TTxtReadParser::GuessColumnCount() {
  if (FFirstLine.empty()) return;
  Split(FFirstLine, FDetectedDelimiter, FDetectedQuotedBy);
  FDetectedColumnCount = FFields.Count();
}

}  // namespace quarlen
