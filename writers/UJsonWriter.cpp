// The JSON writer: each record built in a reused buffer and written at once. A separator goes
// before every record but the first, so the output never needs to be cut back, and a file
// without records is still a complete document.
#include "writers/UJsonWriter.h"

#include <array>

#include "app/URtl.h"
#include "readers/JsonTools.h"
#include "readers/UJsonObjectReader.h"
#include "text/UDateFormatParser.h"
#include "text/UEncoding.h"


namespace quarlen {

namespace {

// Per layout: what precedes the first record, a record's start, a member's indent, a
// record's end. Records of the multi-line layouts are separated by "," CR LF.
struct TLayoutText {
  const char* RecordStart;
  const char* Indent;
  const char* RecordEnd;
};
constexpr TLayoutText LayoutTexts[] = {
    {"\t\t{\r\n", "\t\t\t", "\t\t}"},  // "Array With Name"
    {"\t{\r\n", "\t\t", "\t}"},        // "Array Without Name"
    {"{\r\n", "\t", "}"},              // "One By One"
    {"{", "", "}\r\n"},                // one object per line
};

// Bytes a JSON string cannot hold as they are: control characters, quote and backslash.
constexpr std::array<bool, 256> MakeEscapeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
  table['"'] = table['\\'] = true;
  return table;
}
constexpr std::array<bool, 256> EscapeTable = MakeEscapeTable();

void AppendUnicodeEscape(std::string& out, uint32_t unit) {
  static const char hex[] = "0123456789ABCDEF";
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unit >> shift) & 0xF]);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space as RFC 8259 has it: blank, tab, line feed, carriage return.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The four hex digits at text[at] as a number; -1 when they are not there.
int32_t HexUnit(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int32_t unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Where the JSON number that begins at text[at] ends (no leading zero, no "+", digits on both
// sides of a point, an exponent with digits); npos when none begins there.
size_t JsonNumberEnd(std::string_view text, size_t at) {
  const size_t size = text.size();
  constexpr size_t none = std::string_view::npos;
  if (at < size && text[at] == '-') ++at;
  if (at >= size || !IsDigit(text[at])) return none;
  if (text[at] == '0') {
    ++at;
  } else {
    while (at < size && IsDigit(text[at])) ++at;
  }
  if (at < size && text[at] == '.') {
    ++at;
    if (at >= size || !IsDigit(text[at])) return none;
    while (at < size && IsDigit(text[at])) ++at;
  }
  if (at < size && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < size && (text[at] == '+' || text[at] == '-')) ++at;
    if (at >= size || !IsDigit(text[at])) return none;
    while (at < size && IsDigit(text[at])) ++at;
  }
  return at;
}

}  // namespace

TJsonWriter::TJsonWriter() = default;
TJsonWriter::~TJsonWriter() = default;

void TJsonWriter::AppendJsonString(std::string& out, std::string_view text, TEncodableProbe* probe) {
  out.push_back('"');
  size_t from = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (!EscapeTable[c] && (c < 0x80 || !probe)) continue;
    out.append(text.data() + from, at - from);
    from = at + 1;
    if (c >= 0x80) {
      uint32_t code;
      const size_t length = DecodeUtf8Char(text, at, code);
      if (length == 0) {
        out.push_back(static_cast<char>(c));  // the conversion makes it its "?"
      } else if (probe->Holds(code)) {
        out.append(text.data() + at, length);
      } else if (code < 0x10000) {
        AppendUnicodeEscape(out, code);
      } else {
        AppendUnicodeEscape(out, 0xD800 + ((code - 0x10000) >> 10));
        AppendUnicodeEscape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
      }
      if (length > 1) {
        at += length - 1;
        from = at + 1;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: AppendUnicodeEscape(out, c);
    }
  }
  out.append(text.data() + from, text.size() - from);
  out.push_back('"');
}

bool TJsonWriter::IsJsonNumber(std::string_view text) { return JsonNumberEnd(text, 0) == text.size(); }

// One string token of a JSON text, from its opening quote at `at`, appended as written but for
// a character the output code page lacks, which becomes an escape; `at` ends after the closing
// quote. False for a raw control character, an escape RFC 8259 does not have, half a
// surrogate pair, broken UTF-8 or a missing closing quote.
bool TJsonWriter::AppendJsonStringToken(std::string& out, std::string_view text, size_t& at) {
  const size_t size = text.size();
  size_t from = at++;
  while (at < size) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      out.append(text.data() + from, ++at - from);
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (++at >= size) return false;
      const char e = text[at];
      if (e == 'u') {
        const int32_t unit = HexUnit(text, at + 1);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        at += 5;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (at + 1 >= size || text[at] != '\\' || text[at + 1] != 'u') return false;
          const int32_t low = HexUnit(text, at + 2);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          at += 6;
        }
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        ++at;
      } else {
        return false;
      }
      continue;
    }
    if (c < 0x80) {
      ++at;
      continue;
    }
    uint32_t code;
    const size_t length = DecodeUtf8Char(text, at, code);
    if (length == 0) return false;
    if (FProbe && !FProbe->Holds(code)) {
      out.append(text.data() + from, at - from);
      if (code < 0x10000) {
        AppendUnicodeEscape(out, code);
      } else {
        AppendUnicodeEscape(out, 0xD800 + ((code - 0x10000) >> 10));
        AppendUnicodeEscape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
      }
      from = at + length;
    }
    at += length;
  }
  return false;
}

// One pass over the text, without a tree: a tree would merge repeated names and lose the
// numbers' and strings' own writing. What is open is kept as a string of brackets.
bool TJsonWriter::AppendJsonText(std::string& out, std::string_view text) {
  enum TExpect { exValue, exValueOrClose, exName, exNameOrClose, exColon, exCommaOrClose };
  const size_t start = out.size();
  const size_t size = text.size();
  FOpen.clear();
  TExpect expect = exValue;
  size_t at = 0;
  const auto refuse = [&] {
    out.resize(start);
    return false;
  };
  // The bracket that ends the innermost open array or object.
  const auto close = [&](char c) {
    if (FOpen.empty() || c != (FOpen.back() == '{' ? '}' : ']')) return false;
    FOpen.pop_back();
    out.push_back(c);
    ++at;
    expect = exCommaOrClose;
    return true;
  };
  for (;;) {
    while (at < size && IsJsonSpace(text[at])) ++at;
    if (at >= size) break;
    const char c = text[at];
    switch (expect) {
      case exValueOrClose:
        if (close(c)) continue;
        break;
      case exNameOrClose:
        if (close(c)) continue;
        [[fallthrough]];
      case exName:
        if (c != '"' || !AppendJsonStringToken(out, text, at)) return refuse();
        expect = exColon;
        continue;
      case exColon:
        if (c != ':') return refuse();
        out.push_back(':');
        ++at;
        expect = exValue;
        continue;
      case exCommaOrClose:
        // Past the root only white space may follow.
        if (FOpen.empty()) return refuse();
        if (c == ',') {
          out.push_back(',');
          ++at;
          expect = FOpen.back() == '{' ? exName : exValue;
        } else if (!close(c)) {
          return refuse();
        }
        continue;
      case exValue:
        break;
    }
    if (c == '{' || c == '[') {
      if (FOpen.size() >= static_cast<size_t>(JsonMaxDepth)) return refuse();
      FOpen.push_back(c);
      out.push_back(c);
      ++at;
      expect = c == '{' ? exNameOrClose : exValueOrClose;
      continue;
    }
    if (c == '"') {
      if (!AppendJsonStringToken(out, text, at)) return refuse();
    } else if (c == '-' || IsDigit(c)) {
      const size_t end = JsonNumberEnd(text, at);
      if (end == std::string_view::npos) return refuse();
      out.append(text.data() + at, end - at);
      at = end;
    } else {
      const std::string_view rest = text.substr(at);
      size_t length = 0;
      for (std::string_view literal : {"true", "false", "null"})
        if (rest.starts_with(literal)) length = literal.size();
      if (length == 0) return refuse();
      out.append(rest.data(), length);
      at += length;
    }
    expect = exCommaOrClose;
  }
  if (expect != exCommaOrClose || !FOpen.empty()) return refuse();
  return true;
}

void TJsonWriter::ReadSourceSample(const TSampleRows& sampleRows) {
  if (FTableStruct) FTableStruct->ReadSourceSampleForFormats(sampleRows);
  FColumnsKnown = false;
}

void TJsonWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  FColumnsKnown = false;
}

void TJsonWriter::PrepareColumns() {
  const TStringList& names = GetColumnNames();
  FColumns.assign(static_cast<size_t>(names.Count()), TColumn());
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    TColumn& column = FColumns[static_cast<size_t>(i)];
    if (name.empty()) continue;
    column.Member = LayoutTexts[FLayout].Indent;
    AppendJsonString(column.Member, name, FProbe.get());
    column.Member.push_back(':');
    if (FTableStruct) {
      const int pair = FTableStruct->DateFormats.IndexOfName(name, FTableStruct->ColumnNames);
      std::string format = pair < 0 ? std::string() : FTableStruct->DateFormats.ValueOfPair(pair, name);
      if (!format.empty() && format != "Not A Date" && UpperCase(format) != "CANNOT DETECT")
        column.DateFormat = std::move(format);
    }
    if (FColumnTypes.empty()) {
      column.Bare = FTableStruct && FTableStruct->NumericColumns.Contains(name);
    } else {
      auto found = FColumnTypes.find(name);
      column.Bare = found != FColumnTypes.end() && (IsNumericFieldType(found->second) || found->second == ftBoolean);
    }
  }
  LeaveOutUnnamedColumns(names);
  FColumnsKnown = true;
}

void TJsonWriter::BeforeWork() {
  const std::string code = NormalizeEncodingName(FEncoding);
  FProbe = std::make_unique<TEncodableProbe>(code);
  if (FProbe->HoldsAll()) FProbe.reset();
  if (FJsonFormat == "Array With Name") FLayout = jlNamed;
  else if (FJsonFormat == "Array Without Name") FLayout = jlArray;
  else if (FJsonFormat == "One By One") FLayout = jlObjects;
  else FLayout = jlLines;
  FColumnsKnown = false;
  FRecords = 0;
  Open();
  if (FArrayName.empty()) FArrayName = !FTableName.empty() ? FTableName : ChangeFileExt(ExtractFileName(FFullName), "");
  if (FLayout == jlNamed) {
    FLineText.assign("{\r\n\t");
    AppendJsonString(FLineText, FArrayName, FProbe.get());
    FLineText.append(":\r\n\t[\r\n");
    WriteText(FLineText);
  } else if (FLayout == jlArray) {
    WriteText("[\r\n");
  }
}

void TJsonWriter::AppendValue(const TColumn& column, const std::string& value) {
  if (!column.DateFormat.empty()) {
    // A value that does not read in the column's format raises: the record fails.
    std::optional<TDateTime> date = FTableStruct->GetDateFormatParser().ParseDateTime(value, column.DateFormat);
    if (!date) {
      FLineText.append("null");
      return;
    }
    FLineText.push_back('"');
    FLineText.append(date->ToIsoUtcText());
    FLineText.push_back('"');
    return;
  }
  if (IsJsonObjectText(value) || IsJsonArrayText(value)) {
    if (AppendJsonText(FLineText, value)) return;
  } else if (column.Bare) {
    if (value.empty()) {
      FLineText.append("null");
      return;
    }
    if (IsJsonNumber(value) || value == "true" || value == "false" || value == "null") {
      FLineText.append(value);
      return;
    }
  }
  AppendJsonString(FLineText, value, FProbe.get());
}

void TJsonWriter::Write() {
  const TStringList& names = GetColumnNames();
  if (!FColumnsKnown || FColumns.size() != static_cast<size_t>(names.Count())) PrepareColumns();
  const TLayoutText& layout = LayoutTexts[FLayout];
  const bool multiLine = FLayout != jlLines;
  FLineText.clear();
  if (multiLine && FRecords > 0) FLineText.append(",\r\n");
  FLineText.append(layout.RecordStart);
  bool first = true;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TColumn& column = FColumns[i];
    if (column.Member.empty()) continue;
    if (!first) FLineText.append(multiLine ? ",\r\n" : ",");
    first = false;
    FLineText.append(column.Member);
    AppendValue(column, FRowValues[static_cast<int>(i)]);
  }
  if (multiLine && !first) FLineText.append("\r\n");
  FLineText.append(layout.RecordEnd);
  NoteUnnamedValues();
  WriteText(FLineText);
  ++FRecords;
}

void TJsonWriter::AfterWork() {
  if (IsOpen()) {
    std::string tail;
    if (FLayout != jlLines && FRecords > 0) tail = "\r\n";
    if (FLayout == jlNamed) tail += "\t]\r\n}";
    else if (FLayout == jlArray) tail += "]";
    WriteText(tail);
  }
  TFlatFileWriter::AfterWork();
  FRecords = 0;
}

}  // namespace quarlen
