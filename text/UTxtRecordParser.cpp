// Record splitting for delimited text: a resumable scanner over the record text, so a record
// that grows line by line is scanned once.
#include "text/UTxtRecordParser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarlen {

namespace {

// Skipped around values. Control characters and NUL are no blanks: they are data.
constexpr bool IsBlank(unsigned char c) { return c == ' ' || c == '\r' || c == '\n'; }

// A line end held as one character, so read-ahead lines keep theirs without a buffer each.
char LineEndCode(std::string_view lineEnd) {
  if (lineEnd.empty()) return 0;
  if (lineEnd.size() == 2) return 'a';
  return lineEnd[0] == '\n' ? 'n' : 'r';
}

std::string_view LineEndText(char code) {
  switch (code) {
    case 'a':
      return "\r\n";
    case 'n':
      return "\n";
    case 'r':
      return "\r";
    default:
      return {};
  }
}

}  // namespace

TTxtRecordParser::TTxtRecordParser() { RebuildStopTable(); }

void TTxtRecordParser::SetDelimiter(std::string_view delimiter) {
  FDelimiter.assign(delimiter);
  RebuildStopTable();
}

void TTxtRecordParser::SetQuote(std::string_view quote) { FQuote.assign(quote); }

void TTxtRecordParser::RebuildStopTable() {
  std::memset(FStop, 0, sizeof(FStop));
  if (!FDelimiter.empty()) FStop[static_cast<unsigned char>(FDelimiter[0])] = FDelimiter.size() == 1 ? 1 : 2;
}

void TTxtRecordParser::Begin(std::string_view text) {
  FFields.clear();
  FUnescaped.clear();
  FBuffer.clear();
  FPos = 0;
  FState = TState::BeforeValue;
  FLeftBracketDone = FRightBracketDone = false;
  FLine = 0;
  FQuotedValueLine = 0;
  FAfterDelimiter = FProvisionalEmpty = false;
  FPadded = 0;
  FText = std::string_view();
  if (FBracketQuotes && !FQuote.empty()) {
    AddText(text);
  } else {
    FText = text;
  }
  Resume();
}

void TTxtRecordParser::Keep() {
  // The offsets of the values found so far stay the same in the copy.
  if (FText.data() != FBuffer.data()) {
    FBuffer.assign(FText);
    FText = FBuffer;
  }
}

void TTxtRecordParser::Append(std::string_view lineEnd, std::string_view line) {
  Keep();
  FBuffer.append(lineEnd);
  FText = FBuffer;
  ++FLine;
  AddText(line);
  Resume();
}

// Appends to FBuffer, replacing the record's first "[" and first "]" by the quote when bracket
// quoting is on.
void TTxtRecordParser::AddText(std::string_view text) {
  if (FBracketQuotes && !FQuote.empty() && !(FLeftBracketDone && FRightBracketDone)) {
    size_t left = FLeftBracketDone ? std::string_view::npos : text.find('[');
    size_t right = FRightBracketDone ? std::string_view::npos : text.find(']');
    if (left != std::string_view::npos) FLeftBracketDone = true;
    if (right != std::string_view::npos) FRightBracketDone = true;
    for (size_t i = 0; i < text.size();) {
      size_t next = std::min(left, right);
      if (next < i || next == std::string_view::npos) next = text.size();
      FBuffer.append(text.substr(i, next - i));
      if (next == text.size()) break;
      FBuffer.append(FQuote);
      if (next == left) left = std::string_view::npos;
      if (next == right) right = std::string_view::npos;
      i = next + 1;
    }
  } else {
    FBuffer.append(text);
  }
  FText = FBuffer;
}

void TTxtRecordParser::Resume() {
  const char* const text = FText.data();
  const size_t end = FText.size();
  size_t pos = FPos;
  if (FProvisionalEmpty) {
    // More text arrived after a delimiter that ended the text: it decides the value.
    FFields.pop_back();
    FProvisionalEmpty = false;
  }
  for (;;) {
    switch (FState) {
      case TState::BeforeValue:
        while (pos < end && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == end) {
          if (FAfterDelimiter) {
            FFields.push_back({0, 0, false});
            FProvisionalEmpty = true;
          }
          FPos = pos;
          return;
        }
        FAfterDelimiter = false;
        if (!FQuote.empty() && Matches(pos, FQuote)) {
          pos += FQuote.size();
          FFields.push_back({FUnescaped.size(), 0, true});
          FState = TState::Quoted;
          FQuotedValueLine = FLine;
        } else {
          FFields.push_back({pos, 0, false});
          FState = TState::Unquoted;
        }
        break;

      case TState::Unquoted: {
        if (FDelimiter.size() == 1) {
          // Only the delimiter ends the value: the usual case, sixteen bytes a step.
          const char delimiter = FDelimiter[0];
#if defined(__SSE2__)
          const __m128i delimiters = _mm_set1_epi8(delimiter);
          while (end - pos >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiters));
            if (mask != 0) {
              pos += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
              break;
            }
            pos += 16;
          }
#endif
          while (pos < end && text[pos] != delimiter) ++pos;
        } else {
          while (pos < end) {
            const uint8_t stop = FStop[static_cast<unsigned char>(text[pos])];
            if (stop != 0 && (stop == 1 || Matches(pos, FDelimiter))) break;
            ++pos;
          }
        }
        TSpan& field = FFields.back();
        field.Length = pos - field.Offset;
        if (pos == end) {
          FPos = pos;
          return;
        }
        if (FDelimiter.size() == 1 && !IsBlank(static_cast<unsigned char>(text[pos]))) {
          // At the delimiter, which no blank skipping can pass over: take it now.
          ++pos;
          FAfterDelimiter = true;
          FState = TState::BeforeValue;
        } else {
          FState = TState::AfterValue;
        }
        break;
      }

      case TState::Quoted: {
        bool closed = false;
        while (!closed) {
          const char* hit = nullptr;
          for (size_t from = pos; from < end;) {
            hit = static_cast<const char*>(std::memchr(text + from, FQuote[0], end - from));
            if (hit == nullptr || Matches(static_cast<size_t>(hit - text), FQuote)) break;
            from = static_cast<size_t>(hit - text) + 1;
            hit = nullptr;
          }
          if (hit == nullptr) break;
          const auto quoteAt = static_cast<size_t>(hit - text);
          FUnescaped.append(text + pos, quoteAt - pos);
          pos = quoteAt + FQuote.size();
          if (Matches(pos, FQuote)) {
            // A doubled quote stands for one. A quote at the very end of the text is closing:
            // a continuation line always starts with its line end.
            FUnescaped.append(FQuote);
            pos += FQuote.size();
          } else {
            closed = true;
          }
        }
        if (!closed) {
          FUnescaped.append(text + pos, end - pos);
          pos = end;
        }
        TSpan& field = FFields.back();
        field.Length = FUnescaped.size() - field.Offset;
        if (!closed) {
          FPos = pos;
          return;
        }
        FState = TState::AfterValue;
        break;
      }

      case TState::AfterValue:
        while (pos < end && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == end) {
          FPos = pos;
          return;
        }
        if (!FDelimiter.empty() && Matches(pos, FDelimiter)) {
          pos += FDelimiter.size();
          FAfterDelimiter = true;
        }
        FState = TState::BeforeValue;
        break;
    }
  }
}

void TTxtRecordParser::PadTo(int count) {
  // Padding ends the record: the open value, if any, is final from here on.
  FProvisionalEmpty = false;
  while (FieldCount() < count) {
    FFields.push_back({0, 0, false});
    ++FPadded;
  }
  FState = TState::AfterValue;
}

void TTxtRecordReader::Restart() {
  RecordsRead = 0;
  FLinesTaken = 0;
  FEmptyAhead = 0;
  FAheadEnds.clear();
  FAheadEndsTaken = 0;
  FHeld = false;
  FHeldLine = std::string_view();
  FLineEnd = 0;
  FUnterminatedLine = -1;
  FRecordLine = 0;
  FParser.Begin(std::string_view());
}

bool TTxtRecordReader::HasNextRecord(TTxtLineSource& source) {
  if (FHeld) return true;
  if (!source.HasNextLine()) return false;  // also after empty lines read ahead to the end
  // Most often the source shows the next line already: text before its end settles it.
  const std::string_view ahead = source.Ahead();
  size_t at = 0;
  while (at < ahead.size() && (ahead[at] == '\r' || ahead[at] == '\n')) ++at;
  if (at < ahead.size()) return true;
  // Reading on overwrites the source's line: the record must not depend on it.
  FParser.Keep();
  while (source.HasNextLine()) {
    const std::string_view line = source.ReadLine();
    if (!line.empty()) {
      FHeldLine = line;
      FHeldEnd = LineEndCode(source.LineEnd());
      FHeld = true;
      return true;
    }
    ++FEmptyAhead;
    FAheadEnds.push_back(LineEndCode(source.LineEnd()));
  }
  return false;
}

std::string_view TTxtRecordReader::TakeLine(TTxtLineSource& source) {
  ++FLinesTaken;
  if (FEmptyAhead > 0) {
    --FEmptyAhead;
    FLineEnd = FAheadEnds[FAheadEndsTaken++];
    if (FEmptyAhead == 0) {
      FAheadEnds.clear();
      FAheadEndsTaken = 0;
    }
    return std::string_view();
  }
  if (FHeld) {
    FHeld = false;
    FLineEnd = FHeldEnd;
    return FHeldLine;
  }
  const std::string_view line = source.ReadLine();
  FLineEnd = LineEndCode(source.LineEnd());
  return line;
}

bool TTxtRecordReader::Next(TTxtLineSource& source) {
  FUnterminatedLine = -1;
  bool firstLine = true;
  bool begun = false;
  bool sawText = false;
  const int64_t beginLine = FLinesTaken;
  while (HasNextRecord(source)) {
    // A line break inside the record stays as the file has it.
    const char joinedBy = FLineEnd;
    if (!sawText) FRecordLine = FLinesTaken;
    const std::string_view line = TakeLine(source);
    sawText = sawText || !line.empty();
    if (firstLine) {
      if (RecordsRead == 0) FParser.SetBracketQuotes(BracketTest && BracketTest(line));
      FParser.Begin(line);
      begun = true;
    } else {
      FParser.Append(LineEndText(joinedBy), line);
    }
    if (FMultiLine) {
      if (FParser.InQuotedValue()) {
        firstLine = false;
      } else if (FParser.FieldCount() < FColumnCount) {
        if (HasNextRecord(source)) firstLine = false;
        else FParser.PadTo(FColumnCount);
      } else {
        firstLine = true;
      }
    } else {
      // One line, one record: a value left open here would otherwise take the next line's
      // text as a record of its own, silently.
      if (FParser.InQuotedValue()) FUnterminatedLine = beginLine;
      firstLine = true;
      FParser.PadTo(FColumnCount);
    }
    if (firstLine) {
      ++RecordsRead;
      HasNextRecord(source);  // see there
      return true;
    }
    FParser.Keep();  // the next ReadLine overwrites the line
  }
  if (!begun) {
    FParser.Begin(std::string_view());
  } else if (FParser.InQuotedValue()) {
    FUnterminatedLine = beginLine + FParser.QuotedValueLine();
  }
  return false;
}

}  // namespace quarlen
