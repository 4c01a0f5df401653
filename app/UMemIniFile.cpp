// In-memory INI file: parsing keeps every line it does not understand, so writing the file
// back changes only the keys the program wrote.
#include "app/UMemIniFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

namespace {

bool IsCommentLine(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// Two characters are enough, so "[]" is a header whose name is empty.
bool IsSectionHeader(std::string_view trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// Binary mode hands CR bytes to SetText unchanged, which does its own line splitting.
bool ReadWholeFile(const std::string& fileName, std::string& content) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
}

}  // namespace

TMemIniFile::TMemIniFile(const std::string& fileName) { Rename(fileName, true); }

// Without reload the content stays and only the target of UpdateFile changes; with it, a missing
// or unreadable file leaves the INI empty.
void TMemIniFile::Rename(const std::string& fileName, bool reload) {
  FFileName = fileName;
  if (!reload) return;
  std::string content;
  if (FileExists(fileName) && ReadWholeFile(fileName, content))
    SetText(content);
  else
    Clear();
}

void TMemIniFile::Clear() {
  FPreamble.clear();
  FSections.clear();
}

void TMemIniFile::SetText(std::string_view text) {
  Clear();
  // The UTF-8 byte order mark is dropped; GetText never writes it back.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    // CR LF, LF and a lone CR each end a line, as in every other text the program reads; a
    // lone CR left inside a value would not survive the next save.
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line =
        end == std::string_view::npos ? text.substr(pos) : text.substr(pos, end - pos);
    // For "a\r\nb" the first line ends at 1 and the next starts at 3; for "a\rb" it starts at 2. A
    // line end at the very end adds no empty line, since the loop stops there.
    if (end == std::string_view::npos)
      pos = text.size();
    else
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);

    std::string trimmed = Trim(line);
    // A header starts a new section even when one of the same name exists, and lookups then find
    // only the first; "[ Main ]" gives the name "Main", and the raw line is kept to be written
    // back.
    if (IsSectionHeader(trimmed)) {
      FSections.push_back(
          {Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2)), {}, std::string(line)});
      current = &FSections.back();
      continue;
    }
    TLine entry;
    size_t equals = trimmed.find('=');
    // Lines before any section, comment lines and lines whose "=" comes first stay plain lines,
    // kept only as raw text.
    if (current && !IsCommentLine(trimmed) && equals != std::string::npos && equals > 0) {
      entry.IsKey = true;
      entry.Key = Trim(std::string_view(trimmed).substr(0, equals));
      entry.Value = Trim(std::string_view(trimmed).substr(equals + 1));
    }
    entry.Raw = std::string(line);
    if (current)
      current->Lines.push_back(std::move(entry));
    else
      FPreamble.push_back(std::move(entry.Raw));
  }
}

// Every line is written with CR LF, so a file read with LF ends comes back with CR LF; a key line
// whose Raw was cleared is rebuilt as "Key=Value" with no spaces around the "=".
std::string TMemIniFile::GetText() const {
  std::string text;
  for (const std::string& line : FPreamble) text += line + "\r\n";
  for (const TSection& section : FSections) {
    text += (section.Header.empty() ? "[" + section.Name + "]" : section.Header) + "\r\n";
    for (const TLine& line : section.Lines)
      text += (line.IsKey && line.Raw.empty() ? line.Key + "=" + line.Value : line.Raw) + "\r\n";
  }
  return text;
}

// The file is truncated when opened; failure to open, write or close raises EInOutError with the
// system's message for errno.
void TMemIniFile::UpdateFile() const {
  std::ofstream out(FFileName, std::ios::binary | std::ios::trunc);
  std::string text = GetText();
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out)
    throw EInOutError("Cannot create file \"" + FFileName + "\". " + std::strerror(errno));
}

// Linear search for the first case-insensitive match; a later section of the same name is never
// returned.
const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const {
  for (const TSection& section : FSections)
    if (SameText(section.Name, name)) return &section;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

// Only the first key of a name counts; later duplicates stay in the text but are never read or
// changed.
const TMemIniFile::TLine* TMemIniFile::FindKey(const TSection& section, std::string_view key) {
  for (const TLine& line : section.Lines)
    if (line.IsKey && SameText(line.Key, key)) return &line;
  return nullptr;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const TSection* found = FindSection(section);
  const TLine* line = found ? FindKey(*found, key) : nullptr;
  return line ? line->Value : std::string(defaultValue);
}

std::string TMemIniFile::ReadStringAsWritten(std::string_view section, std::string_view key,
                                             std::string_view defaultValue) const {
  const TSection* found = FindSection(section);
  const TLine* line = found ? FindKey(*found, key) : nullptr;
  if (!line) return std::string(defaultValue);
  if (line->Raw.empty()) return line->Value;  // written by the program, as it is
  // Trimming took only characters up to the space from the line's start, none of them "=":
  // the raw line's first "=" ends the key.
  std::string_view value = std::string_view(line->Raw).substr(line->Raw.find('=') + 1);
  // For a raw line "Key =  v\t" the value is "v".
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(value.substr(first, value.find_last_not_of(" \t") - first + 1));
}

namespace {
// A counter, not a flag, so nested checks keep the refusal until the outermost one ends.
thread_local int LineBreakChecks = 0;
}  // namespace

TIniLineBreakCheck::TIniLineBreakCheck() { ++LineBreakChecks; }
TIniLineBreakCheck::~TIniLineBreakCheck() { --LineBreakChecks; }

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  if (LineBreakChecks > 0 && value.find_first_of("\r\n") != std::string_view::npos) {
    std::string shown;
    // Breaks are shown as the two characters \n or \r, so the message stays on one line.
    for (char c : value) shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    throw Exception("The value of " + std::string(key) + " holds a line break, which the file can not keep: " + shown);
  }
  TSection* found = FindSection(section);
  // A new section goes at the end with no Header, so GetText builds its header from the name.
  if (!found) {
    FSections.push_back({std::string(section), {}, ""});
    found = &FSections.back();
  }
  if (TLine* line = const_cast<TLine*>(FindKey(*found, key))) {
    // Writing the value a key already has keeps the line as read, spacing and all.
    if (line->Value != value) line->Raw.clear();  // written anew from key and value
    line->Value = std::string(value);
    return;
  }
  // After the last non-blank line, so blank lines that separate sections stay between them.
  auto insertAt = found->Lines.end();
  // For lines [k=1, "", ""] the new key lands right after k=1; a comment line counts as non-blank
  // and stops the walk.
  while (insertAt != found->Lines.begin()) {
    auto previous = std::prev(insertAt);
    if (previous->IsKey || !Trim(previous->Raw).empty()) break;
    insertAt = previous;
  }
  TLine line;
  line.IsKey = true;
  line.Key = std::string(key);
  line.Value = std::string(value);
  found->Lines.insert(insertAt, std::move(line));
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  std::string text = Trim(ReadString(section, key, ""));
  std::string_view digits;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    digits = std::string_view(text).substr(2);
  else if (text.size() > 1 && text[0] == '$')
    digits = std::string_view(text).substr(1);
  else
    return StrToIntDef(text, defaultValue);
  // At most eight hex digits fit 32 bits: "0x1F" gives 31, "$FF" gives 255, and "0xFFFFFFFF" wraps
  // to -1 through the cast; nine digits or any non-hex character give the default.
  if (digits.size() > 8) return defaultValue;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return defaultValue;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, IntToStr(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  std::string value = ReadString(section, key, "");
  if (value.empty()) return defaultValue;
  // Only the first character matters: "10" is true, while "true" and "2" are false; ReadIniBool
  // reads those too.
  return value[0] == '1';
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const TSection* found = FindSection(section);
  return found && FindKey(*found, key);
}

void TMemIniFile::ReadSection(std::string_view section, TStringList& keys) const {
  keys.Clear();
  if (const TSection* found = FindSection(section))
    for (const TLine& line : found->Lines)
      if (line.IsKey) keys.Add(line.Key);
}

void TMemIniFile::ReadSections(TStringList& sections) const {
  sections.Clear();
  for (const TSection& section : FSections) sections.Add(section.Name);
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStringList& values) const {
  values.Clear();
  if (const TSection* found = FindSection(section))
    for (const TLine& line : found->Lines)
      if (line.IsKey) values.Add(line.Key + "=" + line.Value);
}

// Removes every section of the name, duplicates included, whereas DeleteKey works only in the
// first matching section but removes each matching key there.
void TMemIniFile::EraseSection(std::string_view section) {
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, section); });
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (TSection* found = FindSection(section))
    std::erase_if(found->Lines,
                  [&](const TLine& line) { return line.IsKey && SameText(line.Key, key); });
}

bool ReadIniBool(const TMemIniFile& ini, std::string_view section, std::string_view key,
                 bool defaultValue) {
  // A true from ReadBool ends at once, so a missing key with default true gives true without the
  // text tests.
  if (ini.ReadBool(section, key, defaultValue)) return true;
  std::string text = Trim(ini.ReadString(section, key, ""));
  double number;
  bool hasDigit = text.find_first_of("0123456789") != std::string::npos;  // not "nan"/"inf"
  // For "2" ReadBool says false but the number gives true; "0.0" gives false; "nan" has no digit,
  // is not parsed, and falls through to the default.
  if (hasDigit && TryStrToFloat(text, number)) return number != 0;
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  return defaultValue;
}

}  // namespace quarlen
