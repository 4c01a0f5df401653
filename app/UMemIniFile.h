// An INI file held in memory: sections and keys looked up without regard to letter case,
// everything else in the file (comment lines, blank lines, unknown keys, key order) kept
// as it was, so a file edited by hand survives being read and written by the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"

namespace quarlen {

class TMemIniFile {
 public:
  TMemIniFile() = default;
  // Loads the file; a missing file gives an empty INI. The name is kept for UpdateFile.
  explicit TMemIniFile(const std::string& fileName);

  const std::string& FileName() const { return FFileName; }
  // Changes the file name; with `reload` the content is replaced by that file's (empty when
  // it is missing).
  void Rename(const std::string& fileName, bool reload);
  // Replaces the whole content by INI text (CR LF or LF line ends, optional UTF-8 BOM).
  void SetText(std::string_view text);
  // The whole content, every line ended by CR LF.
  std::string GetText() const;
  void Clear();
  // Writes the whole content to FileName. Raises EInOutError when the file cannot be written.
  void UpdateFile() const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // The value with only the spaces and tabs around it removed: the other control characters
  // at its ends, which ReadString trims as well, stay (a value that must not hold them can
  // then be refused instead of being read as another).
  std::string ReadStringAsWritten(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Decimal, or hexadecimal with "0x" or "$"; the default for anything else.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Missing key or empty value: the default; first character "1": true; otherwise false.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The key names of the section, in file order (the list is cleared first).
  void ReadSection(std::string_view section, TStringList& keys) const;
  // Every section name, in file order.
  void ReadSections(TStringList& sections) const;
  // "key=value" lines of the section, in file order.
  void ReadSectionValues(std::string_view section, TStringList& values) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  // A line of a section: a key with its value, or any other line. Raw is the line as read,
  // written back until the key gets a new value.
  struct TLine {
    bool IsKey = false;
    std::string Key, Value, Raw;
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
    std::string Header;  // the header line as read; "" for a section the program added
  };

  const TSection* FindSection(std::string_view name) const;
  TSection* FindSection(std::string_view name);
  static const TLine* FindKey(const TSection& section, std::string_view key);

  std::string FFileName;
  std::vector<std::string> FPreamble;  // lines before the first section
  std::vector<TSection> FSections;
};

// While one lives (on this thread), WriteString refuses a value holding a line break,
// raising Exception that names the key: written, the value would end at the break and the
// file would read back as something else. Saving a session sets one up.
class TIniLineBreakCheck {
 public:
  TIniLineBreakCheck();
  ~TIniLineBreakCheck();
  TIniLineBreakCheck(const TIniLineBreakCheck&) = delete;
  TIniLineBreakCheck& operator=(const TIniLineBreakCheck&) = delete;
};

// A check-box setting: "1..." is true; otherwise a number (non-zero true) or "true"/"false"
// in any letter case; any other text, missing key or empty value gives the default.
bool ReadIniBool(const TMemIniFile& ini, std::string_view section, std::string_view key,
                 bool defaultValue);

}  // namespace quarlen
