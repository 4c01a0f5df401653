// The delimited-text writer: header and row lines built in a reused buffer.
#include "text/UTxtWriter.h"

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
  line.append(quote);
  size_t from = 0;
  while (from < value.size()) {
    // The next character that needs care: a line break, or the start of the quote text.
    size_t next = from;
    for (; next < value.size(); ++next) {
      const char c = value[next];
      if (replaceCRLF && (c == '\r' || c == '\n')) break;
      if (!quote.empty() && c == quote[0] && value.substr(next, quote.size()) == quote) break;
    }
    line.append(value.substr(from, next - from));
    if (next == value.size()) break;
    const char c = value[next];
    if (replaceCRLF && c == '\r') {
      line.push_back(' ');
      from = next + 1;
    } else if (replaceCRLF && c == '\n') {
      from = next + 1;
    } else {
      line.append(quote);
      line.append(quote);
      from = next + quote.size();
    }
  }
  line.append(quote);
}

bool TTxtWriter::NeedsQuotes(std::string_view value, std::string_view delimiter,
                             std::string_view quote, bool lastColumn) {
  if (value.empty()) {
    return lastColumn ||
           (!delimiter.empty() && IsReaderBlank(static_cast<unsigned char>(delimiter[0])));
  }
  if (IsReaderBlank(static_cast<unsigned char>(value[0]))) return true;
  for (unsigned char c : value) {
    if (c < 32 && c != '\t') return true;
  }
  if (!delimiter.empty() && value.find(delimiter) != std::string_view::npos) return true;
  if (!quote.empty() && value.find(quote) != std::string_view::npos) return true;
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

}  // namespace quarlen
