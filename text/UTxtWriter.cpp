// The delimited-text writer: header and row lines built in a reused buffer.
#include "text/UTxtWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "app/URtl.h"

namespace quarlen {

namespace {

constexpr bool IsReaderBlank(unsigned char c) { return c <= 8 || (c >= 10 && c <= 32); }

}  // namespace

void TTxtWriter::SetDelimiterByName(std::string_view name) {
  if (name == "TAB") FDelimiter = "\t";
  else if (name == "WHITESPACE") FDelimiter = " ";
  else FDelimiter.assign(name);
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
