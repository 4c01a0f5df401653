// The XML writer: declaration, root, one element per row; every text escaped on its way into
// a reused row buffer.
#include "writers/UXmlWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "app/URtl.h"
#include "text/UEncoding.h"
#include "writers/UXmlNameChars.h"
#include "writers/UWriterText.h"

namespace quarlen {

namespace {

template <size_t N>
bool InRanges(const TCodeRange (&ranges)[N], uint32_t c) {
  const auto* found = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                       [](uint32_t value, const TCodeRange& r) { return value < r.First; });
  return found != std::begin(ranges) && c <= (found - 1)->Last;
}

bool IsNameStartChar(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return InRanges(XmlNameStartRanges, c);
}

bool IsNameChar(uint32_t c) {
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  return InRanges(XmlNameRanges, c);
}

// Characters XML 1.0 cannot hold at all, not even as a reference.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

const std::string ChildElement = "Child Element";

// Bytes that need a look in content (0) and in attribute values (1): markup characters,
// control characters, CR, and every byte of a non-ASCII character; in attributes LF and tab.
constexpr std::array<std::array<bool, 256>, 2> MakeSpecialTables() {
  std::array<std::array<bool, 256>, 2> tables{};
  for (auto& table : tables) {
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = c < 0x20 || c >= 0x80;
    for (unsigned char c : {'&', '<', '>', '\'', '"'}) table[c] = true;
    table['\n'] = table['\t'] = false;
  }
  tables[1]['\n'] = tables[1]['\t'] = true;
  return tables;
}
constexpr auto SpecialTables = MakeSpecialTables();

}  // namespace

std::string TXmlWriter::MakeXmlName(std::string_view text, bool asciiOnly) {
  std::string name;
  name.reserve(text.size() + 1);
  bool first = true;
  for (size_t at = 0; at < text.size();) {
    uint32_t code = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if (code >= 0x80) {
      length = DecodeUtf8Char(text, at, code);
      if (length == 0) code = 0, length = 1;  // a broken byte is replaced like any other
    }
    const bool allowed = (!asciiOnly || code < 0x80) && IsNameChar(code);
    if (first && !(allowed && IsNameStartChar(code))) name.push_back('_');
    if (allowed) name.append(text.substr(at, length));
    else if (!first) name.push_back('_');
    first = false;
    at += length;
  }
  return name;
}

std::string TXmlWriter::DeclaredEncodingName(std::string_view encoding) {
  const std::string code = NormalizeEncodingName(encoding);
  static const std::map<std::string, std::string, std::less<>> names = {
      {"", "UTF-8"},
      {"utf8", "UTF-8"},
      {"utf8bom", "UTF-8"},
      {"ucs2le", "UTF-16"},
      {"ucs2be", "UTF-16BE"},
      {"ansi", "windows-1252"},  // what "ansi" is written as
      {"cp1250", "windows-1250"},
      {"cp1251", "windows-1251"},
      {"cp1252", "windows-1252"},
      {"cp1253", "windows-1253"},
      {"cp1254", "windows-1254"},
      {"cp1255", "windows-1255"},
      {"cp1256", "windows-1256"},
      {"cp1257", "windows-1257"},
      {"cp1258", "windows-1258"},
      {"cp437", "IBM437"},
      {"cp850", "IBM850"},
      {"cp852", "IBM852"},
      {"cp866", "IBM866"},
      {"cp874", "windows-874"},
      {"iso88591", "ISO-8859-1"},
      {"iso88592", "ISO-8859-2"},
      {"iso885915", "ISO-8859-15"},
      {"koi8", "KOI8-R"},
      {"macintosh", "macintosh"},
  };
  auto found = names.find(code);
  if (found != names.end()) return found->second;
  if (!EncodingDisplayNameOf(code).empty()) return std::string();
  const std::string converted = IconvEncodingName(encoding);
  if (converted.empty()) return std::string();
  if (code == "utf16" || code == "unicode") return "UTF-16";
  if (code == "utf32") return "UTF-32";
  // XML's EncName: a letter, then letters, digits, ".", "_" and "-".
  const auto isEncName = [](std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
  };
  // The name as written when the converter knows it so, else the name it knows ("windows1251"
  // is declared "WINDOWS-1251").
  const std::string written = Trim(encoding.substr(0, encoding.find(" (")));
  if (written == converted && isEncName(written)) return written;
  return isEncName(converted) ? converted : std::string();
}

std::string TXmlWriter::NameFor(std::string_view text, const char* what) {
  std::string name = MakeXmlName(text);
  if (!FUnicodeOutput) {
    // A name cannot use a reference: a letter the code page does not hold becomes "_".
    std::string checked;
    for (size_t at = 0; at < name.size();) {
      uint32_t code = static_cast<unsigned char>(name[at]);
      const size_t length = code < 0x80 ? 1 : DecodeUtf8Char(name, at, code);
      if (code >= 0x80 && !FProbe->Holds(code)) checked.push_back('_');
      else checked.append(name, at, length);
      at += length;
    }
    name = std::move(checked);
  }
  if (name != text) {
    // Once per output, however many items of a set write into it.
    std::string note = std::string(what) + " \"" + std::string(text) + "\" is written as the XML name \"" + name + "\".";
    if (FNotes.IndexOf(note) < 0) FNotes.Add(note);
  }
  return name;
}

void TXmlWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  FColumnsKnown = false;
}

void TXmlWriter::PrepareColumns() {
  const TStringList& names = GetColumnNames();
  FColumns.assign(static_cast<size_t>(names.Count()), TColumn());
  std::vector<std::string> used;  // attribute names must differ within an element
  for (int i = 0; i < names.Count(); ++i) {
    TColumn& column = FColumns[static_cast<size_t>(i)];
    if (names[i].empty()) continue;
    column.Name = NameFor(names[i], "Column");
    if (!FChildElements) {
      std::string unique = column.Name;
      for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
        unique = column.Name + "_" + IntToStr(n);
      std::string note = "Column \"" + names[i] + "\" is written as the attribute \"" + unique + "\".";
      if (unique != column.Name && FNotes.IndexOf(note) < 0) FNotes.Add(note);
      column.Name = unique;
      used.push_back(unique);
    }
    if (!FColumnTypes.empty()) {
      const std::string& typeName = i < FSourceColumnNames.Count() ? FSourceColumnNames[i] : names[i];
      auto found = FColumnTypes.find(typeName);
      column.CData = found != FColumnTypes.end() && IsBlobFieldType(found->second);
    }
  }
  LeaveOutUnnamedColumns(names);
  FColumnsKnown = true;
}

void TXmlWriter::BeforeWork() {
  if (FRootName.empty()) FRootName = "DataSet";
  if (FRecordName.empty()) FRecordName = FTableName.empty() ? "Record" : FTableName;
  if (FFieldNodeType.empty()) FFieldNodeType = ChildElement;
  FChildElements = FFieldNodeType == ChildElement;

  std::string declared = DeclaredEncodingName(FEncoding);
  if (declared.empty() && !IsKnownEncoding(FEncoding)) {
    // Known in no form: written as UTF-8, declared so, and the base says so in the log.
    declared = "UTF-8";
  } else if (declared.empty()) {
    // No registered name to declare: the text is written as UTF-8 and declared so.
    declared = "UTF-8";
    FEncoding = "utf8";
  }
  FProbe = std::make_unique<TEncodableProbe>(FEncoding);
  FUnicodeOutput = FProbe->HoldsAll();
  FDropped = 0;

  FRootName = NameFor(FRootName, "Root name");
  FRecordName = NameFor(FRecordName, "Record name");
  FColumnsKnown = false;
  Open();
  WriteText("<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\r\n<" + FRootName + ">\r\n");
}

void TXmlWriter::AppendEscaped(std::string_view value, bool attribute) {
  std::string& out = FLineText;
  size_t from = 0;
  const auto flush = [&](size_t to) { out.append(value.data() + from, to - from); };
  const std::array<bool, 256>& special = SpecialTables[attribute ? 1 : 0];
  for (size_t at = 0; at < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    if (!special[c]) {
      ++at;
      continue;
    }
    if (c >= 0x80) {
      uint32_t code;
      const size_t length = DecodeUtf8Char(value, at, code);
      if (length == 0 || !IsXmlChar(code)) {
        flush(at);
        ++FDropped;
        at += length == 0 ? 1 : length;
        from = at;
      } else if (!FProbe->Holds(code)) {
        flush(at);
        out.append("&#" + IntToStr(static_cast<int64_t>(code)) + ";");
        at += length;
        from = at;
      } else {
        at += length;
      }
      continue;
    }
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '\'': entity = "&apos;"; break;
      case '"': entity = "&quot;"; break;
      // A reader turns raw line breaks into LF, and in attributes every blank-like
      // character into a blank: references keep them as they were.
      case '\r': entity = "&#13;"; break;
      case '\n': if (attribute) entity = "&#10;"; break;
      case '\t': if (attribute) entity = "&#9;"; break;
      default:
        if (c < 0x20) {
          flush(at);
          ++FDropped;
          from = at + 1;
        }
    }
    if (entity) {
      flush(at);
      out.append(entity);
      from = at + 1;
    }
    ++at;
  }
  flush(value.size());
}

void TXmlWriter::AppendCData(std::string_view value) {
  if (value.empty()) return;
  FLineText.append("\r\n<![CDATA[\r\n");
  // The section holds the text as it is, except what XML cannot hold at all; a "]]>" inside
  // is split over two sections, and a character the code page lacks goes between two.
  size_t from = 0;
  for (size_t at = 0; at < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    size_t length = 1;
    bool drop = false;
    if (c >= 0x80) {
      uint32_t code;
      length = DecodeUtf8Char(value, at, code);
      drop = length == 0 || !IsXmlChar(code);
      if (length == 0) length = 1;
      if (!drop && !FProbe->Holds(code)) {
        // A section cannot hold a reference: close it around one.
        FLineText.append(value.data() + from, at - from);
        FLineText.append("]]>&#" + IntToStr(static_cast<int64_t>(code)) + ";<![CDATA[");
        at += length;
        from = at;
        continue;
      }
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      drop = true;
    } else if (c == ']' && value.compare(at, 3, "]]>") == 0) {
      FLineText.append(value.data() + from, at + 2 - from);
      FLineText.append("]]><![CDATA[");
      from = at + 2;
      at += 2;
      continue;
    }
    if (drop) {
      FLineText.append(value.data() + from, at - from);
      ++FDropped;
      from = at + length;
    }
    at += length;
  }
  FLineText.append(value.data() + from, value.size() - from);
  FLineText.append("\r\n]]>\r\n    ");
}

void TXmlWriter::Write() {
  if (!FColumnsKnown || FColumns.size() != static_cast<size_t>(GetColumnNames().Count())) PrepareColumns();
  FLineText.clear();
  if (FChildElements) {
    FLineText.append("  <").append(FRecordName).append(">\r\n");
    for (size_t i = 0; i < FColumns.size(); ++i) {
      const TColumn& column = FColumns[i];
      if (column.Name.empty()) continue;
      FLineText.append("    <").append(column.Name).append(">");
      if (column.CData) AppendCData(FRowValues[static_cast<int>(i)]);
      else AppendEscaped(FRowValues[static_cast<int>(i)], false);
      FLineText.append("</").append(column.Name).append(">\r\n");
    }
    FLineText.append("  </").append(FRecordName).append(">\r\n");
  } else {
    FLineText.append("  <").append(FRecordName).append(" ");
    for (size_t i = 0; i < FColumns.size(); ++i) {
      const TColumn& column = FColumns[i];
      if (column.Name.empty()) continue;
      FLineText.append(column.Name).append("=\"");
      AppendEscaped(FRowValues[static_cast<int>(i)], true);
      FLineText.append("\" ");
    }
    FLineText.append("/>\r\n");
  }
  NoteUnnamedValues();
  WriteText(FLineText);
}

void TXmlWriter::AfterWork() {
  if (IsOpen()) WriteText("</" + FRootName + ">");
  TFlatFileWriter::AfterWork();
  FRecordName.clear();
  if (FDropped > 0) {
    FNotes.Add(IntToStr(FDropped) + " characters that XML cannot hold were left out of " + FFullName + ".");
    FDropped = 0;
  }
}

TStringList TXmlWriter::TakeNotes() {
  TStringList notes = TFlatFileWriter::TakeNotes();
  for (const auto& note : FNotes) notes.Add(note);
  FNotes.Clear();
  return notes;
}

}  // namespace quarlen
