// Reads one section of an INI file as one row: the section's keys are the columns. A file
// without any section header reads as the section "Default", after a clean-up that also
// takes "key: value" lines, "#" and "!" comment lines and lines continued with " \".
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/UStringList.h"
#include "engine/UFileReader.h"

namespace quarlen {

// An INI text held in memory, as the reader needs it: the section names in file order and
// each section's lines as "name=value" texts. Lines end at CR LF, LF or a lone CR; a line
// "[name]" starts a section (names compared without regard to ASCII letter case); lines
// starting with ";" or "#" are comments; empty lines and lines before the first section
// belong to no section; blanks around "=" are trimmed; a line without "=" is an entry of its
// own (its name is the line); a repeated key keeps its first place and its last value.
class TIniText {
 public:
  void SetText(std::string_view text);
  void SetLines(const TStringList& lines);
  void ReadSections(TStringList& names) const;
  // The entries of the section (none when it does not exist).
  void ReadSectionValues(std::string_view section, TStringList& values) const;

 private:
  struct TSection {
    std::string Name;
    TStringList Entries;
    std::unordered_map<std::string, int> Index;  // lower-case name -> entry
  };
  std::vector<TSection> FSections;
};

// The clean-up of a file without sections, visiting the lines from the last to the first:
// "#" and "!" comment lines go, "key: value" becomes "key=value", and a line ending in
// " \" is joined with the next line.
void PrepareSectionlessLines(TStringList& lines);

class TIniReader : public TFileReader {
 public:
  TIniReader();

  // "From File: " + file name + " Section " + section.
  std::string GetDescription() override;
  void SetSection(const std::string& name) { FSection = name; }
  const std::string& GetSection() const { return FSection; }

  // Reads the file again (decoded by its detected encoding).
  void LoadIniFile();
  // For the wizard page: the section names of the file ("Default" for a file without).
  void ReadSectionNames();
  const TStringList& GetSectionNames() const { return FSectionNames; }
  // For the wizard page: Section := name, and the entries of that section.
  void LoadSectionValues(const std::string& name);
  const TStringList& GetSectionValues() const { return FSectionValues; }

  void Open() override;
  void Close() override {}
  void GotoIndex(int index) override;
  bool HasNext() override { return FRecordIndex < FRecordCount; }
  void Next() override { ++FRecordIndex; }
  std::string GetPositionText() override { return " Row 1"; }
  bool NeedLogFileContent() override { return true; }
  bool NeedLineCount() override { return true; }
  std::string_view ColumnValueNoFileName(int index) override;

 protected:
  int DoGetRecordCount() override { return FRecordCount; }

 private:
  void BuildColumns();

  TIniText FIniFile;
  std::string FSection;
  TStringList FSectionNames;
  TStringList FSectionValues;
  std::vector<std::string> FValues;  // the row: each entry's value, unquoted
  int FRecordCount = 0;
};

}  // namespace quarlen
