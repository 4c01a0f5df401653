// The record core of the delimited-text reader: splits the text of one record into values and
// decides, line by line, where a record ends. Values are views into buffers that are reused
// from record to record, so reading allocates nothing per value once the buffers have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// Splits record text into values. Rules:
// - "blanks" are the characters with codes 0 to 8 and 10 to 32 (the tab is no blank); they are
//   skipped before a value and after it;
// - a value that starts with the quote runs to the next quote that is not doubled (a doubled
//   quote stands for one quote character); without a closing quote it runs to the end;
// - any other value runs up to the delimiter or a control character other than tab, LF and
//   CR; blanks inside and at its end stay;
// - after a value, a delimiter is skipped together with the blanks after it, so a delimiter at
//   the very end adds no empty value, and text after a closing quote is a value of its own.
// Every step consumes input, so no input (NUL characters, binary bytes) can make it loop.
// Delimiter and quote are single Unicode characters given as UTF-8; "" means none.
//
// A record may be given in parts (Begin, then Append per further line, joined by CR LF); the
// values are then exactly those of splitting the joined text at once, at linear cost.
class TTxtRecordParser {
 public:
  TTxtRecordParser();

  void SetDelimiter(std::string_view delimiter);
  void SetQuote(std::string_view quote);
  const std::string& GetDelimiter() const { return FDelimiter; }
  const std::string& GetQuote() const { return FQuote; }
  // Log lines carry a bracketed time stamp: with this set (and a quote set) the first "[" and
  // the first "]" of each record stand for the quote.
  void SetBracketQuotes(bool value) { FBracketQuotes = value; }
  bool GetBracketQuotes() const { return FBracketQuotes; }
  // Count the quote characters of each record (the multi-line rule needs the count).
  void SetCountQuotes(bool value) { FCountQuotes = value; }

  // Starts a record with its first line. The text is not copied: it must stay valid while the
  // values are used or until Append copies it.
  void Begin(std::string_view text);
  // Copies the text given to Begin into the parser's own buffer: call it before that text goes
  // away while the record may still continue.
  void Keep();
  // Continues the record with CR LF and one more line (after Keep when the first line's text
  // has gone away meanwhile).
  void Append(std::string_view line);

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // The values the record text holds, without the empty ones PadTo added.
  int ParsedCount() const { return FieldCount() - FPadded; }
  // Valid until the next Begin (and, for the text given to Begin, while that text lives).
  std::string_view Field(int index) const;
  // Adds empty values up to `count`.
  void PadTo(int count);
  // Quote characters in the record text (with SetCountQuotes).
  size_t QuoteCount() const { return FQuoteCount; }
  std::string_view Text() const { return FText; }

 private:
  enum class TState : uint8_t { BeforeValue, Unquoted, Quoted, AfterValue };
  struct TSpan {
    size_t Offset;
    size_t Length;
    bool Unescaped;  // in FUnescaped, else in the record text
  };

  void AddText(std::string_view text);
  void Resume();
  bool Matches(size_t pos, const std::string& what) const {
    if (pos >= FText.size() || FText[pos] != what[0]) return false;
    return what.size() == 1 ||
           (FText.size() - pos >= what.size() && FText.compare(pos, what.size(), what) == 0);
  }
  void RebuildStopTable();

  std::string FDelimiter;
  std::string FQuote;
  bool FBracketQuotes = false;
  bool FCountQuotes = false;

  std::string_view FText;   // the record text: the caller's line or FBuffer
  std::string FBuffer;      // the joined text of a record of several lines
  std::string FUnescaped;   // quoted values without their quotes
  std::vector<TSpan> FFields;
  size_t FPos = 0;
  TState FState = TState::BeforeValue;
  bool FLeftBracketDone = false;
  bool FRightBracketDone = false;
  size_t FQuoteCount = 0;
  int FPadded = 0;          // values added by PadTo
  // 1: the byte ends an unquoted value; 2: it may start the (multi-byte) delimiter.
  uint8_t FStop[256];
};

// Where the lines of a record come from (the block text reader, or text in memory in tests).
class TTxtLineSource {
 public:
  virtual ~TTxtLineSource() = default;
  virtual bool HasNextLine() = 0;
  // The next line without its line end; valid until the next ReadLine.
  virtual std::string_view ReadLine() = 0;
};

// Groups lines into records:
// - without MultiLine every line is one record, padded with empty values up to ColumnCount;
// - with MultiLine a record continues on the next line while its quote count is odd, or while
//   it holds fewer than ColumnCount values and another line exists; the last record is padded.
class TTxtRecordReader {
 public:
  TTxtRecordParser& Parser() { return FParser; }
  const TTxtRecordParser& Parser() const { return FParser; }
  void SetMultiLine(bool value) {
    FMultiLine = value;
    FParser.SetCountQuotes(value);
  }
  bool GetMultiLine() const { return FMultiLine; }
  void SetColumnCount(int value) { FColumnCount = value; }
  int GetColumnCount() const { return FColumnCount; }

  // Asked with the first line of the first record after a restart: true turns bracket quoting
  // on for every record until the next restart.
  std::function<bool(std::string_view)> BracketTest;

  // Records completed since the last restart (set it to 0 to restart).
  int RecordsRead = 0;

  // Reads one record. False when the lines ran out before a record was complete (the values
  // then hold what was read).
  bool Next(TTxtLineSource& source);

 private:
  TTxtRecordParser FParser;
  bool FMultiLine = false;
  int FColumnCount = 0;
};

}  // namespace quarlen
