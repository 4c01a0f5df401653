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
// - "blanks" are the blank, CR and LF; they are skipped before a value and after it;
// - a value that starts with the quote runs to the next quote that is not doubled (a doubled
//   quote stands for one quote character); without a closing quote it runs to the end;
// - any other value runs up to the delimiter; blanks inside and at its end stay, and so do
//   control characters and NUL wherever they are (they are data, never a separator);
// - after a value, a delimiter is skipped together with the blanks after it; a value always
//   follows a delimiter, so one at the very end ends an empty last value (a,b, gives a, b and
//   the empty text, as exports with an empty last column write it), and text after a closing
//   quote is a value of its own.
// Every step consumes input, so no input (NUL characters, binary bytes) can make it loop.
// Delimiter and quote are single Unicode characters given as UTF-8; "" means none.
//
// A record may be given in parts (Begin, then Append per further line with the line end that
// joined it in the file); the values are then exactly those of splitting the joined text at
// once, at linear cost.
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

  // Starts a record with its first line. The text is not copied: it must stay valid while the
  // values are used or until Append copies it.
  void Begin(std::string_view text);
  // Copies the text given to Begin into the parser's own buffer: call it before that text goes
  // away while the record may still continue.
  void Keep();
  // Continues the record with the line end that ended its last line and one more line (after
  // Keep when the first line's text has gone away meanwhile).
  void Append(std::string_view lineEnd, std::string_view line);

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // The values the record text holds, without the empty ones PadTo added.
  int ParsedCount() const { return FieldCount() - FPadded; }
  // Valid until the next Begin (and, for the text given to Begin, while that text lives).
  std::string_view Field(int index) const {
    // Spans lie inside their text by construction: no checked substr on the record path.
    const TSpan& span = FFields[static_cast<size_t>(index)];
    return std::string_view((span.Unescaped ? FUnescaped.data() : FText.data()) + span.Offset, span.Length);
  }
  // Adds empty values up to `count`.
  void PadTo(int count);
  // True while the text ends inside a quoted value: the record goes on only then, since a
  // quote inside an unquoted value (27" monitor) is text and opens nothing.
  bool InQuotedValue() const { return FState == TState::Quoted; }
  // The 0-based line of the record (0 for the text given to Begin, 1 after the first Append,
  // and so on) where the open quoted value began; meaningful while InQuotedValue.
  int QuotedValueLine() const { return FQuotedValueLine; }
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

  std::string_view FText;   // the record text: the caller's line or FBuffer
  std::string FBuffer;      // the joined text of a record of several lines
  std::string FUnescaped;   // quoted values without their quotes
  std::vector<TSpan> FFields;
  size_t FPos = 0;
  TState FState = TState::BeforeValue;
  bool FLeftBracketDone = false;
  bool FRightBracketDone = false;
  int FLine = 0;            // Appends since Begin
  int FQuotedValueLine = 0;
  // A delimiter was the last thing read: the empty value after it is in FFields only until
  // more text arrives (the joined text may give that value text).
  bool FAfterDelimiter = false;
  bool FProvisionalEmpty = false;
  int FPadded = 0;          // values added by PadTo
  // 1: the byte is the delimiter; 2: it may start the (multi-byte) delimiter.
  uint8_t FStop[256];
};

// Where the lines of a record come from (the block text reader, or text in memory in tests).
class TTxtLineSource {
 public:
  virtual ~TTxtLineSource() = default;
  virtual bool HasNextLine() = 0;
  // The next line without its line end; valid until the next ReadLine.
  virtual std::string_view ReadLine() = 0;
  // The line end (CR LF, LF or CR) of the line read last; empty when the text ended without
  // one. Valid like the line.
  virtual std::string_view LineEnd() const { return "\r\n"; }
  // The text of the lines still to come as far as the source holds it already, starting at
  // the next line (line ends included); empty when it holds none. Valid like a line. Lets
  // the record reader see whether only empty lines follow without reading them.
  virtual std::string_view Ahead() const { return std::string_view(); }
};

// Groups lines into records:
// - without MultiLine every line is one record, padded with empty values up to ColumnCount; a
//   quoted value still open at the end of the line leaves the record unterminated;
// - with MultiLine a record continues on the next line while a quoted value is open, or while
//   it holds fewer than ColumnCount values and another record line exists; the last record is
//   padded. A quoted value still open when the lines run out leaves the record unterminated.
// Empty lines at the end of the lines are no records and join no record; empty lines before
// other text are read as the rules above say.
class TTxtRecordReader {
 public:
  TTxtRecordParser& Parser() { return FParser; }
  const TTxtRecordParser& Parser() const { return FParser; }
  void SetMultiLine(bool value) { FMultiLine = value; }
  bool GetMultiLine() const { return FMultiLine; }
  void SetColumnCount(int value) { FColumnCount = value; }
  int GetColumnCount() const { return FColumnCount; }

  // Asked with the first line of the first record after a restart: true turns bracket quoting
  // on for every record until the next restart.
  std::function<bool(std::string_view)> BracketTest;

  // Records completed since the last restart.
  int RecordsRead = 0;

  // Starts over: the source has been rewound to its first line.
  void Restart();
  // True while a record remains: a line with text follows, perhaps after empty lines. Reads
  // ahead only where the source cannot show what follows (so only before the first record
  // after a restart: Next reads ahead itself once a record is complete, keeping the record's
  // text, so the values it hands out stay valid).
  bool HasNextRecord(TTxtLineSource& source);
  // Reads one record. False when the lines ran out before a record was complete (the values
  // then hold what was read).
  bool Next(TTxtLineSource& source);
  // The 0-based line, counted from the restart, where the quoted value began that was still
  // open when the record ended (at the end of the lines, or of its line without MultiLine)
  // during the last Next; -1 when that record had none.
  int64_t UnterminatedLine() const { return FUnterminatedLine; }
  // The 0-based line, counted from the restart, where the record read last begins: its first
  // line with text (a record of empty lines only begins on its last).
  int64_t RecordLine() const { return FRecordLine; }

 private:
  std::string_view TakeLine(TTxtLineSource& source);
  void KeepLineEnd(std::string_view lineEnd);

  TTxtRecordParser FParser;
  bool FMultiLine = false;
  int FColumnCount = 0;
  int64_t FLinesTaken = 0;       // lines handed to records since the restart
  int64_t FEmptyAhead = 0;       // empty lines read ahead
  std::string FAheadEnds;        // their line ends, one code each (see KeepLineEnd)
  size_t FAheadEndsTaken = 0;
  bool FHeld = false;            // a line with text read ahead, after those
  std::string_view FHeldLine;
  char FHeldEnd = 0;
  char FLineEnd = 0;             // the line end of the line taken last, as a code
  int64_t FUnterminatedLine = -1;
  int64_t FRecordLine = 0;
};

}  // namespace quarlen
