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
      // CR LF, a lone CR and a lone LF are each one line break, and each becomes one blank.
      line.append(value.data() + from, next - from);
      line.push_back(' ');
      if (c == '\r' && next + 1 < value.size() && value[next + 1] == '\n') ++next;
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

// Copies bytes of `in` to `out` up to the first one `needsCare` names; returns how many it
// copied. Sixteen bytes a step (`hits`: a mask byte for each byte that needs care); `readable`
// bytes from `in` on may be read (the text's buffer beyond its end, which is not copied), and
// a shorter rest goes through a zeroed register. `out` may be written up to 16 bytes beyond
// what is copied.
template <typename Hits, typename NeedsCare>
size_t CopyPlain(char* out, const char* in, size_t size, size_t readable, Hits hits, NeedsCare needsCare) {
#if defined(__SSE2__)
  size_t done = 0;
  while (done < size) {
    const size_t step = std::min<size_t>(16, size - done);
    __m128i bytes;
    if (readable - done >= 16) {
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    } else {
      alignas(16) char rest[16] = {};
      std::memcpy(rest, in + done, step);
      bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
    }
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits(bytes))) & ((1u << step) - 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
    if (mask != 0) return done + static_cast<size_t>(__builtin_ctz(mask));
    done += step;
  }
  (void)needsCare;
  return done;
#else
  (void)hits;
  (void)readable;
  size_t done = 0;
  for (; done < size && !needsCare(in[done]); ++done) out[done] = in[done];
  return done;
#endif
}

// The bytes a row with a one-byte quote treats with care, as sixteen-byte patterns made once
// a row rather than once a value.
struct TCareBytes {
  char Quote;
  bool ReplaceCRLF;
  const bool* BareTrigger;  // TTxtWriter::FQuoteTrigger
#if defined(__SSE2__)
  __m128i Quotes, Crs, Lfs, Tabs, BelowBlank, Delimiters;
#endif

  TCareBytes(char quote, bool replaceCRLF, const bool* bareTrigger, const std::string& delimiter)
      : Quote(quote), ReplaceCRLF(replaceCRLF), BareTrigger(bareTrigger) {
#if defined(__SSE2__)
    Quotes = _mm_set1_epi8(quote);
    Crs = _mm_set1_epi8('\r');
    Lfs = _mm_set1_epi8('\n');
    Tabs = _mm_set1_epi8('\t');
    BelowBlank = _mm_set1_epi8(31);
    Delimiters = _mm_set1_epi8(delimiter.size() == 1 ? delimiter[0] : quote);
#else
    (void)delimiter;
#endif
  }
  bool QuotedNeedsCare(char c) const { return c == Quote || (ReplaceCRLF && (c == '\r' || c == '\n')); }
  bool BareNeedsCare(char c) const { return BareTrigger[static_cast<unsigned char>(c)]; }
#if defined(__SSE2__)
  __m128i QuotedHits(__m128i bytes) const {
    const __m128i found = _mm_cmpeq_epi8(bytes, Quotes);
    return ReplaceCRLF ? _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, Crs), _mm_cmpeq_epi8(bytes, Lfs)))
                       : found;
  }
  // Control characters but the tab, and a one-byte delimiter and quote.
  __m128i BareHits(__m128i bytes) const {
    const __m128i control =
        _mm_andnot_si128(_mm_cmpeq_epi8(bytes, Tabs), _mm_cmpeq_epi8(_mm_min_epu8(bytes, BelowBlank), bytes));
    return _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, Delimiters), _mm_cmpeq_epi8(bytes, Quotes)));
  }
#else
  int QuotedHits(int) const { return 0; }
  int BareHits(int) const { return 0; }
#endif
};

// Copies a value's bytes to `out`, doubling the quote byte and, with `replaceCRLF`, writing
// each line break as one blank (the rules of AppendQuoted). `out` must have room for twice the
// value plus 16 bytes; `readable` as for CopyPlain.
char* CopyQuotedBody(char* out, const char* in, size_t size, size_t readable, const TCareBytes& care) {
  const char* const end = in + size;
  auto hits = [&care](auto bytes) { return care.QuotedHits(bytes); };
  auto needsCare = [&care](char c) { return care.QuotedNeedsCare(c); };
  for (;;) {
    const size_t plain = CopyPlain(out, in, static_cast<size_t>(end - in), readable, hits, needsCare);
    readable -= plain;
    in += plain;
    out += plain;
    if (in == end) return out;
    const char c = *in++;
    --readable;
    if (c == care.Quote) {
      *out++ = care.Quote;
      *out++ = care.Quote;
    } else {  // a line break: CR LF, a lone CR or a lone LF, one blank each
      *out++ = ' ';
      if (c == '\r' && in != end && *in == '\n') {
        ++in;
        --readable;
      }
    }
  }
}

// A value of a bare column, unless it must be quoted to read back the same (NeedsQuotes):
// then nullptr, and what was copied is to be overwritten. `readable` as for CopyPlain.
char* AppendBare(char* out, std::string_view value, size_t readable, bool lastColumn, const std::string& delimiter,
                 const TCareBytes& care) {
  if (value.empty()) {
    const bool quoted = lastColumn || (!delimiter.empty() && IsReaderBlank(static_cast<unsigned char>(delimiter[0])));
    return quoted ? nullptr : out;
  }
  if (IsReaderBlank(static_cast<unsigned char>(value[0]))) return nullptr;
  auto hits = [&care](auto bytes) { return care.BareHits(bytes); };
  auto needsCare = [&care](char c) { return care.BareNeedsCare(c); };
  if (CopyPlain(out, value.data(), value.size(), readable, hits, needsCare) < value.size()) return nullptr;
  if (delimiter.size() > 1 && value.find(delimiter) != std::string_view::npos) return nullptr;
  return out + value.size();
}

}  // namespace

// Write for a quote of one byte, the usual setting: the line is built through a pointer into
// a buffer sized once for the worst case, with no check per byte appended.
void TTxtWriter::WriteWithOneByteQuote() {
  std::vector<std::string>& values = FRowValues.Items();
  const size_t count = FBareColumn.size();
  const char quote = FQuotedBy[0];
  const size_t delimiterSize = FDelimiter.size();
  size_t worst = 2 + 16 + (count + 1) * delimiterSize;
  for (size_t i = 0; i < count; ++i) {
    std::string& value = values[i];
    worst += 2 * value.size() + 2;
    // Sixteen bytes may be read from any place of a value: its buffer keeps them (the values
    // keep their buffers from row to row, so this allocates only while they grow).
    if (value.capacity() < value.size() + 16) value.reserve(value.size() + 32);
  }
  FLineText.resize(worst);
  char* const start = FLineText.data();
  char* out = start;
  const TCareBytes care(quote, FReplaceCRLF, FQuoteTrigger, FDelimiter);
  for (size_t i = 0; i < count; ++i) {
    const std::string& value = values[i];
    const bool last = i + 1 == count;
    const size_t readable = value.capacity();
    char* bare = FBareColumn[i] ? AppendBare(out, value, readable, last, FDelimiter, care) : nullptr;
    if (bare) {
      out = bare;
    } else {
      *out++ = quote;
      out = CopyQuotedBody(out, value.data(), value.size(), readable, care);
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
