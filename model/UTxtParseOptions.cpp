// Delimited-text parse options and their session keys.
#include "model/UTxtParseOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UFileSourceOptions.h"
#include "text/UEncoding.h"
#include "text/UTxtDelimiter.h"
#include "text/UTxtReader.h"

namespace quarlen {

namespace {

// A NUL character stood for "no quote" in older files.
std::string CharacterOrNone(std::string character) {
  if (character == std::string(1, '\0')) character.clear();
  return character;
}

}  // namespace

std::string TxtKeyToRead(const TMemIniFile& ini, const std::string& section, const char* key,
                         const char* olderKey, bool emptyIsMissing) {
  // A missing current key always falls back to the older key, even when that one is missing too;
  // the caller's default then applies.
  if (!ini.ValueExists(section, key)) return olderKey;
  // For example, with SourceHeader present but empty, emptyIsMissing true reads "Header" instead,
  // while false keeps the empty value.
  if (emptyIsMissing && ini.ReadString(section, key, "").empty()) return olderKey;
  return key;
}

void TTxtParseOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "SourceEncodingName", EncodingName);
  ini.WriteInteger(section, "TxtStartRow", StartRow);
  // The delimiter is stored by name, and LoadFromFile turns the name back into a character with
  // DelimiterNameToChar.
  ini.WriteString(section, "SourceDelimiter", DelimiterCharToName(Delimiter));
  ini.WriteString(section, "SourceQuotedBy", QuotedBy);
  ini.WriteBool(section, "SourceHeader", Header);
  ini.WriteBool(section, "SourceMultiLine", MultiLine);
  ini.WriteInteger(section, "SourceColumnCount", ColumnCount);
  ini.UpdateFile();
}

void TTxtParseOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  SourceFile = ReadTextOrOlder(ini, section, "SourceFile", "DataFile");
  EncodingName = ReadTextOrOlder(ini, section, "SourceEncodingName", "EncodingName");
  // When both encoding keys are empty, the auto-detect name is used, so the IsAutoDetect branch
  // below tries to detect the encoding.
  if (EncodingName.empty()) EncodingName = std::string(AutoDetectEncodingName);
  // TxtStartRow has no older key; when it is missing, reading starts at the first line.
  StartRow = ini.ReadInteger(section, "TxtStartRow", 1);
  // An empty delimiter or quote is a setting of its own ("none").
  Delimiter = CharacterOrNone(DelimiterNameToChar(
      ini.ReadString(section, TxtKeyToRead(ini, section, "SourceDelimiter", "Delimiter", false), "")));
  QuotedBy = CharacterOrNone(QuoteTextToChar(
      ini.ReadString(section, TxtKeyToRead(ini, section, "SourceQuotedBy", "QuotedBy", false), "")));
  Header = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "SourceHeader", "Header"), false);
  MultiLine = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "SourceMultiLine", "MultiLine"), false);
  // Gives 0 when both keys are missing, which means the column count comes from the data.
  ColumnCount = ini.ReadInteger(section, TxtKeyToRead(ini, section, "SourceColumnCount", "ColumnCount"), 0);

  // Detection runs at load time, so EncodingName after loading can differ from the saved value.
  // IsSame copes with this by comparing through SameSourceEncoding with both file names.
  if (IsAutoDetect(EncodingName)) {
    // A session whose data file is not there (yet) keeps "Auto Detect": the reader detects
    // when it opens the file, and a missing file is reported there with its name.
    if (FileExists(SourceFile)) {
      const std::string detected = DetectTextEncoding(SourceFile);
      // An empty detection result leaves the auto-detect name in place.
      if (!detected.empty()) EncodingName = detected;
    }
  } else {
    // Only explicit names are upgraded; the auto-detect name is handled by the branch above.
    EncodingName = UpgradeEncodingName(EncodingName);
  }
}

bool TTxtParseOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TTxtParseOptions>(other);
  // SourceFile is passed only to SameSourceEncoding and is not compared on its own.
  return SameSourceEncoding(EncodingName, SourceFile, o.EncodingName, o.SourceFile) && StartRow == o.StartRow &&
         Delimiter == o.Delimiter && QuotedBy == o.QuotedBy && Header == o.Header && MultiLine == o.MultiLine &&
         ColumnCount == o.ColumnCount;
}

std::string TTxtParseOptions::GetDebugDescription() const {
  return ClassName() + " SourceFile: " + SourceFile + ", Encoding: " + EncodingName +
         ", StartRow: " + IntToStr(StartRow) + ", Delimiter: " + DelimiterCharToName(Delimiter) +
         ", QuotedBy: " + QuotedBy + ", Header: " + (Header ? "1" : "0") +
         ", MultiLine: " + (MultiLine ? "1" : "0") + ", ColumnCount: " + IntToStr(ColumnCount);
}

void TTxtParseOptions::ConfigReader(TTxtReader& reader) const {
  reader.SetFileName(SourceFile);
  reader.SetEncoding(EncodingName);
  reader.SetStartRow(StartRow);
  reader.SetMultiLine(MultiLine);
  reader.SetDelimiter(Delimiter);
  reader.SetQuotedBy(QuotedBy);
  reader.SetHasHeader(Header);
  reader.SetColumnCount(ColumnCount);
}

}  // namespace quarlen
