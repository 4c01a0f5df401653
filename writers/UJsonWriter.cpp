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

bool TJsonWriter::IsJsonNumber(std::string_view text) {
  size_t at = 0;
  const size_t size = text.size();
  if (at < size && text[at] == '-') ++at;
  if (at >= size || !IsDigit(text[at])) return false;
  if (text[at] == '0') {
    ++at;
  } else {
    while (at < size && IsDigit(text[at])) ++at;
  }
  if (at < size && text[at] == '.') {
    ++at;
    if (at >= size || !IsDigit(text[at])) return false;
    while (at < size && IsDigit(text[at])) ++at;
  }
  if (at < size && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < size && (text[at] == '+' || text[at] == '-')) ++at;
    if (at >= size || !IsDigit(text[at])) return false;
    while (at < size && IsDigit(text[at])) ++at;
  }
  return at == size;
}

bool TJsonWriter::AppendJsonText(std::string& out, std::string_view text) {
  if (!FParsed) FParsed = std::make_unique<TJsonNode>();
  try {
    FParsed->Parse(text);
  } catch (const Exception&) {
    return false;
  }
  const size_t size = out.size();
  if (AppendNode(out, *FParsed)) return true;
  out.resize(size);
  return false;
}

// The parser is lenient (a comma before a closing bracket, leading zeros, raw tabs, \v):
// the tree is written again in strict, compact JSON, and a number the grammar does not allow
// makes the whole text a string instead.
bool TJsonWriter::AppendNode(std::string& out, const TJsonNode& node) {
  switch (node.Kind()) {
    case nkObject:
    case nkArray: {
      const bool object = node.Kind() == nkObject;
      out.push_back(object ? '{' : '[');
      for (int i = 0; i < node.Count(); ++i) {
        if (i > 0) out.push_back(',');
        const TJsonNode& child = *node.At(i);
        if (object) {
          if (!IsValidUtf8(child.StoredName())) return false;
          AppendJsonString(out, child.StoredName(), FProbe.get());
          out.push_back(':');
        }
        if (!AppendNode(out, child)) return false;
      }
      out.push_back(object ? '}' : ']');
      return true;
    }
    case nkString: {
      const std::string decoded = JsonStringDecode(node.Text());
      if (!IsValidUtf8(decoded)) return false;
      AppendJsonString(out, decoded, FProbe.get());
      return true;
    }
    case nkNumber:
      if (!IsJsonNumber(node.Text())) return false;
      out.append(node.Text());
      return true;
    default:  // true, false, null
      out.append(node.Text());
      return true;
  }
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
