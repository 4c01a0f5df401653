// The delimited-text writer: header and row lines built in a reused buffer.
#include "text/UTxtWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/URtl.h"

namespace quarlen {

namespace {

constexpr bool IsReaderBlank(unsigned char c) { return c <= 8 || (c >= 10 && c <= 32); }

}  // namespace

void TTxtWriter::SetDelimiterByName(std::string_view name) {
  if (name == "TAB") FDelimiter.assign(1, '\t');
  else if (name == "WHITESPACE") FDelimiter.assign(1, ' ');
  else FDelimiter.assign(name);
  FColumnKindsKnown = false;
}

void TTxtWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  FColumnKindsKnown = false;
}

void TTxtWriter::AppendQuoted(std::string& line, std::string_view value, std::string_view quote,
                              bool replaceCRLF) {
  // The common case, a one-byte quote and line breaks kept: jump from quote to quote.
  if (quote.size() == 1 && !replaceCRLF) {
    const char q = quote[0];
    line.push_back(q);
    const char* at = value.data();
    const char* end = at + value.size();
    for (const char* found; (found = static_cast<const char*>(std::memchr(at, q, static_cast<size_t>(end - at))));) {
      line.append(at, static_cast<size_t>(found - at) + 1);
      line.push_back(q);
      at = found + 1;
    }
    line.append(at, static_cast<size_t>(end - at));
    line.push_back(q);
    return;
  }
  // Bytes that need care: line breaks (when replaced) and the first byte of the quote. The
  // table is rebuilt only when the settings change, which they do not within a file.
  thread_local uint8_t special[256];
  thread_local int tableQuote = -1;
  thread_local bool tableCRLF = false;
  const int quoteLead = quote.empty() ? -1 : static_cast<unsigned char>(quote[0]);
  if (quoteLead != tableQuote || replaceCRLF != tableCRLF) {
    std::fill(std::begin(special), std::end(special), uint8_t{0});
    if (quoteLead >= 0) special[quoteLead] = 1;
    if (replaceCRLF) special[static_cast<unsigned char>('\r')] = special[static_cast<unsigned char>('\n')] = 1;
    tableQuote = quoteLead;
    tableCRLF = replaceCRLF;
  }
  line.append(quote);
  size_t from = 0;
  for (size_t next = 0; next < value.size(); ++next) {
    const char c = value[next];
    if (special[static_cast<unsigned char>(c)] == 0) continue;
    if (static_cast<unsigned char>(c) == quoteLead && value.compare(next, quote.size(), quote) == 0) {
      line.append(value.data() + from, next + quote.size() - from);
      line.append(quote);
      from = next + quote.size();
      next = from - 1;
    } else if (replaceCRLF && (c == '\r' || c == '\n')) {
      line.append(value.data() + from, next - from);
      if (c == '\r') line.push_back(' ');
      from = next + 1;
    }
  }
  line.append(value.data() + from, value.size() - from);
  line.append(quote);
}

bool TTxtWriter::NeedsQuotes(std::string_view value, std::string_view delimiter,
                             std::string_view quote, bool lastColumn) {
  if (value.empty()) {
    return lastColumn ||
           (!delimiter.empty() && IsReaderBlank(static_cast<unsigned char>(delimiter[0])));
  }
  if (IsReaderBlank(static_cast<unsigned char>(value[0]))) return true;
  // One pass for the usual one-byte delimiter and quote; longer ones are searched as texts.
  const int delimiterByte = delimiter.size() == 1 ? static_cast<unsigned char>(delimiter[0]) : -1;
  const int quoteByte = quote.size() == 1 ? static_cast<unsigned char>(quote[0]) : -1;
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == delimiterByte || c == quoteByte) return true;
  }
  if (delimiter.size() > 1 && value.find(delimiter) != std::string_view::npos) return true;
  if (quote.size() > 1 && value.find(quote) != std::string_view::npos) return true;
  return false;
}

void TTxtWriter::ComputeColumnKinds() {
  const TStringList& names = GetColumnNames();
  const int count = names.Count();
  const bool bySource = FSourceColumnNames.Count() == count;
  FBareColumn.assign(static_cast<size_t>(count), 0);
  if (!FQuotedNumber) {
    for (int i = 0; i < count; ++i) {
      // A column the type table does not know is text.
      const auto found = FColumnTypes.find(bySource ? FSourceColumnNames[i] : names[i]);
      FBareColumn[static_cast<size_t>(i)] =
          found != FColumnTypes.end() && IsNumericFieldType(found->second);
    }
  }
  for (int c = 0; c < 256; ++c) FQuoteTrigger[c] = c < 32 && c != '\t';
  if (FDelimiter.size() == 1) FQuoteTrigger[static_cast<unsigned char>(FDelimiter[0])] = true;
  if (FQuotedBy.size() == 1) FQuoteTrigger[static_cast<unsigned char>(FQuotedBy[0])] = true;
  FColumnKindsKnown = true;
}

void TTxtWriter::AppendLineEnd(bool last) {
  if (!last || FTrailing) FLineText.append(FDelimiter);
}

void TTxtWriter::BeforeWork() {
  Open();
  if (FHeader) {
    const TStringList& names = GetColumnNames();
    FLineText.clear();
    for (int i = 0; i < names.Count(); ++i) {
      AppendQuoted(FLineText, names[i], FQuotedBy, FReplaceCRLF);
      AppendLineEnd(i == names.Count() - 1);
    }
    FLineText.append("\r\n");
    WriteText(FLineText);
  }
  FColumnKindsKnown = false;
  NewRow();
}

void TTxtWriter::Write() {
  const TStringList& names = GetColumnNames();
  const int count = names.Count();
  if (!FColumnKindsKnown || static_cast<int>(FBareColumn.size()) != count) ComputeColumnKinds();
  if (FQuotedBy.size() == 1 && FRowValues.Count() >= count) {
    WriteWithOneByteQuote();
    return;
  }
  FLineText.clear();
  for (int i = 0; i < count; ++i) {
    const std::string& value = FRowValues[i];
    if (FQuotedBy.empty()) CheckUnquoted(i, value);
    if (FBareColumn[static_cast<size_t>(i)] && !NeedsQuotes(value, FDelimiter, FQuotedBy, i == count - 1)) {
      FLineText.append(value);
    } else {
      AppendQuoted(FLineText, value, FQuotedBy, FReplaceCRLF);
    }
    AppendLineEnd(i == count - 1);
  }
  FLineText.append("\r\n");
  WriteText(FLineText);
}

namespace {

// Copies a value's bytes to `out`, doubling the quote byte and, with `replaceCRLF`, writing CR
// as a blank and dropping LF (the rules of AppendQuoted). Sixteen bytes at a time where none
// of them needs care; `out` must have room for twice the value plus 16 bytes.
char* CopyQuotedBody(char* out, const char* in, size_t size, char quote, bool replaceCRLF) {
  const char* const end = in + size;
  auto special = [&](char c) {
    if (c == quote) {
      *out++ = quote;
      *out++ = quote;
    } else if (c == '\r') {
      *out++ = ' ';
    }  // else an LF, dropped
  };
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  while (end - in >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i hits = _mm_cmpeq_epi8(bytes, quotes);
    if (replaceCRLF) hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, crs), _mm_cmpeq_epi8(bytes, lfs)));
    const int mask = _mm_movemask_epi8(hits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    if (mask == 0) {
      in += 16;
      out += 16;
      continue;
    }
    const int at = __builtin_ctz(static_cast<unsigned>(mask));
    in += at;
    out += at;
    special(*in++);
  }
#endif
  for (; in < end; ++in) {
    const char c = *in;
    if (c == quote || (replaceCRLF && (c == '\r' || c == '\n'))) special(c);
    else *out++ = c;
  }
  return out;
}

}  // namespace

// A value of a bare column, unless it must be quoted to read back the same (NeedsQuotes):
// then nullptr, and what was copied is to be overwritten.
char* TTxtWriter::AppendBare(char* out, std::string_view value, bool lastColumn) const {
  if (value.empty()) {
    const bool quoted = lastColumn || (!FDelimiter.empty() && IsReaderBlank(static_cast<unsigned char>(FDelimiter[0])));
    return quoted ? nullptr : out;
  }
  if (IsReaderBlank(static_cast<unsigned char>(value[0]))) return nullptr;
  for (const char c : value) {
    if (FQuoteTrigger[static_cast<unsigned char>(c)]) return nullptr;
    *out++ = c;
  }
  if (FDelimiter.size() > 1 && value.find(FDelimiter) != std::string_view::npos) return nullptr;
  return out;
}

// Write for a quote of one byte, the usual setting: the line is built through a pointer into
// a buffer sized once for the worst case, with no check per byte appended.
void TTxtWriter::WriteWithOneByteQuote() {
  const std::vector<std::string>& values = FRowValues.Items();
  const size_t count = FBareColumn.size();
  const char quote = FQuotedBy[0];
  const size_t delimiterSize = FDelimiter.size();
  size_t worst = 2 + 16 + (count + 1) * delimiterSize;
  for (size_t i = 0; i < count; ++i) worst += 2 * values[i].size() + 2;
  FLineText.resize(worst);
  char* const start = FLineText.data();
  char* out = start;
  for (size_t i = 0; i < count; ++i) {
    const std::string& value = values[i];
    const bool last = i + 1 == count;
    char* bare = FBareColumn[i] ? AppendBare(out, value, last) : nullptr;
    if (bare) {
      out = bare;
    } else {
      *out++ = quote;
      out = CopyQuotedBody(out, value.data(), value.size(), quote, FReplaceCRLF);
      *out++ = quote;
    }
    if (!last || FTrailing) {
      if (delimiterSize == 1) *out++ = FDelimiter[0];
      else out = std::copy(FDelimiter.begin(), FDelimiter.end(), out);
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  FLineText.resize(static_cast<size_t>(out - start));
  WriteText(FLineText);
}

void TTxtWriter::CheckUnquoted(int column, std::string_view value) {
  bool breaks = !FDelimiter.empty() && value.find(FDelimiter) != std::string_view::npos;
  if (!breaks && !FReplaceCRLF) breaks = value.find_first_of("\r\n") != std::string_view::npos;
  if (!breaks) return;
  if (FUnquotedBreaks++ == 0) {
    const TStringList& names = GetColumnNames();
    FFirstUnquotedBreak = "at record index " + IntToStr(RecordIndex) + ", column " + IntToStr(column) + " [" +
                          (column < names.Count() ? names[column] : std::string()) + "]";
  }
}

TStringList TTxtWriter::TakeNotes() {
  TStringList warnings = TFlatFileWriter::TakeNotes();
  if (FUnquotedBreaks > 0) {
    warnings.Add("Warning: " + IntToStr(FUnquotedBreaks) +
                       " value(s) hold the delimiter or a line break and were written without quotes, so they do "
                       "not read back as one value; the first " + FFirstUnquotedBreak + ".");
  }
  FUnquotedBreaks = 0;
  FFirstUnquotedBreak.clear();
  return warnings;
}

}  // namespace quarlen
