// INI reader: one section, one row.
#include "readers/UIniReader.h"

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// Name of the section wrapped around a file that has no headers, and the section Open reads when
// none was chosen.
constexpr std::string_view DefaultSection = "Default";

bool IsCommentLine(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

bool IsSectionHeader(std::string_view trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// Blanks and control characters at both ends go.
std::string TrimControls(std::string_view text) {
  // Every byte up to and including the space counts as blank here, so tabs, carriage returns and
  // other control bytes are stripped too.
  size_t start = 0, end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(start, end - start));
}

// A value that starts with a quote: the text up to the matching closing quote, doubled
// quotes made single (all of it when the quote is never closed). Others stay as they are.
std::string Unquote(const std::string& value, char quote) {
  // Example: `"a""b"c` with quote `"` reads a, turns the doubled quote into one, reads b, then
  // stops at the lone quote, giving `a"b` with the trailing c dropped.
  if (value.empty() || value[0] != quote) return value;
  std::string result;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] != quote) {
      result += value[i];
    } else if (i + 1 < value.size() && value[i + 1] == quote) {
      result += quote;
      ++i;
    } else {
      break;
    }
  }
  return result;
}

// Double quotes first, then single quotes.
std::string UnquoteValue(const std::string& value) { return Unquote(Unquote(value, '"'), '\''); }

}  // namespace

// ---- TIniText --------------------------------------------------------------------------

void TIniText::SetText(std::string_view text) {
  TStringList lines;
  lines.SetText(text);
  SetLines(lines);
}

// Lines before the first header are skipped. Section names match without regard to case. A line
// without '=' is kept as its bare name.
void TIniText::SetLines(const TStringList& lines) {
  FSections.clear();
  TSection* current = nullptr;
  for (const std::string& line : lines) {
    std::string trimmed = Trim(line);
    if (IsSectionHeader(trimmed)) {
      std::string name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
      current = nullptr;
      for (TSection& section : FSections)
        if (SameText(section.Name, name)) current = &section;  // a repeated header adds to it
      if (!current) {
        FSections.push_back({name, {}, {}});
        current = &FSections.back();
      }
      continue;
    }
    if (!current || trimmed.empty() || IsCommentLine(trimmed)) continue;
    size_t equals = trimmed.find('=');
    std::string name = equals == std::string::npos ? trimmed : Trim(std::string_view(trimmed).substr(0, equals));
    if (name.empty()) continue;  // "=value" names nothing
    std::string entry =
        equals == std::string::npos ? name : name + "=" + Trim(std::string_view(trimmed).substr(equals + 1));
    // Keys are lowercased, so a repeated name keeps its first position and takes the last text:
    // "A=1" then "a=2" leaves one entry "a=2" at the old index.
    auto [found, added] = current->Index.try_emplace(LowerCase(name), current->Entries.Count());
    if (added)
      current->Entries.Add(std::move(entry));
    else
      current->Entries[found->second] = std::move(entry);
  }
}

void TIniText::ReadSections(TStringList& names) const {
  names.Clear();
  for (const TSection& section : FSections) names.Add(section.Name);
}

void TIniText::ReadSectionValues(std::string_view section, TStringList& values) const {
  values.Clear();
  // SetLines merges repeated headers, so at most one section matches. With no match, `values` is
  // left empty.
  for (const TSection& s : FSections)
    if (SameText(s.Name, section)) values.Assign(s.Entries);
}

// ---- clean-up of a file without sections -----------------------------------------------

void PrepareSectionlessLines(TStringList& lines) {
  // Walking backwards lets deletions leave unvisited lines in place. A line that continues is
  // joined to its follower, which has already had its own continuation joined, so chains collapse
  // into one line.
  for (int i = lines.Count() - 1; i >= 0; --i) {
    std::string line = TrimControls(lines[i]);
    // Lines starting with '#' or '!' are dropped as comments.
    if (line.starts_with("#") || line.starts_with("!")) {
      lines.Delete(i);
      continue;
    }
    // A colon stands for '=' only when the line has no '='. For example, "key: v" becomes "key=
    // v".
    if (line.find('=') == std::string::npos) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        line[colon] = '=';
        lines[i] = line;
      }
    }
    // Only the backslash is cut and the space before it stays. For example, "a = x \" followed by
    // " y" becomes "a = x y".
    if (line.size() >= 2 && line.ends_with(" \\") && i + 1 < lines.Count()) {
      lines[i] = line.substr(0, line.size() - 1) + Trim(lines[i + 1]);
      lines.Delete(i + 1);
    }
  }
}

// ---- TIniReader ------------------------------------------------------------------------

TIniReader::TIniReader() { SetHasHeader(true); }

std::string TIniReader::GetDescription() { return "From File: " + FFileName + " Section " + FSection; }

// The file is read again on every call. Its sections are parsed first, and only when none is found
// are the lines cleaned up and placed under one Default header.
void TIniReader::LoadIniFile() {
  TStringList lines;
  lines.SetText(LoadTextFile(FFileName, ""));
  // A byte-order mark the decoder left at the start is not part of the first line.
  if (!lines.Empty() && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
  FIniFile.SetLines(lines);
  FIniFile.ReadSections(FSectionNames);
  // FSectionNames is already filled here; for a file without headers it stays empty until
  // ReadSectionNames reads the sections again.
  if (!FSectionNames.Empty()) return;
  PrepareSectionlessLines(lines);
  lines.Insert(0, "[" + std::string(DefaultSection) + "]");
  FIniFile.SetLines(lines);
}

void TIniReader::ReadSectionNames() {
  LoadIniFile();
  FIniFile.ReadSections(FSectionNames);
}

void TIniReader::LoadSectionValues(const std::string& name) {
  FSection = name;
  LoadIniFile();
  FIniFile.ReadSectionValues(FSection, FSectionValues);
}

void TIniReader::Open() {
  Close();
  LogFileInfo();
  LoadIniFile();
  if (FSection.empty()) FSection = DefaultSection;
  FIniFile.ReadSectionValues(FSection, FSectionValues);
  // The section forms a single record, whose columns are its entries.
  FRecordCount = 1;
  FRecordIndex = 0;
  BuildColumns();
}

void TIniReader::BuildColumns() {
  FColumnNames.Clear();
  FValues.clear();
  for (int i = 0; i < FSectionValues.Count(); ++i) {
    const std::string& entry = FSectionValues[i];
    size_t equals = entry.find('=');
    std::string name = equals == std::string::npos ? entry : entry.substr(0, equals);
    // Backslashes are removed from column names, including any left by line continuations.
    std::erase(name, '\\');
    FColumnNames.Add(std::move(name));
    // An entry without '=' gets an empty value. Other values lose one level of double and then
    // single quotes.
    FValues.push_back(UnquoteValue(equals == std::string::npos ? std::string() : entry.substr(equals + 1)));
  }
}

void TIniReader::GotoIndex(int index) {
  // Only the upper bound is checked against the single record.
  if (index >= FRecordCount)
    throw Exception("Index out range. Index: " + IntToStr(index) + ", Total: " + IntToStr(FRecordCount));
  FRecordIndex = index;
}

std::string_view TIniReader::ColumnValueNoFileName(int index) {
  // An index out of range gives an empty view rather than raising.
  if (index < 0 || index >= static_cast<int>(FValues.size())) return {};
  return FValues[static_cast<size_t>(index)];
}

}  // namespace quarlen
