// Delimited-text export options.
#include "model/UTxtExportOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UTxtParseOptions.h"
#include "text/UTxtWriter.h"

namespace quarlen {

// The booleans are written under Dest-prefixed keys, the same keys that LoadFromFile reads first.
void TTxtExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DestDelimiter", DestDelimiter);
  ini.WriteString(section, "DestQuotedBy", DestQuotedBy);
  ini.WriteBool(section, "DestQuotedNumber", QuotedNumber);
  ini.WriteBool(section, "DestHeader", Header);
  ini.WriteBool(section, "DestTrailing", Trailing);
  ini.WriteBool(section, "DestReplaceCRLF", ReplaceCRLF);
  ini.UpdateFile();
}

void TTxtExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // An empty quote is a setting of its own (no quoting).
  DestDelimiter = ReadTextOrOlder(ini, section, "DestDelimiter", "Delimiter");
  // Passing false turns off emptyIsMissing. A present but empty DestQuotedBy therefore stays
  // empty, meaning no quoting, instead of falling back to QuotedBy.
  DestQuotedBy = ini.ReadString(section, TxtKeyToRead(ini, section, "DestQuotedBy", "QuotedBy", false), "");
  // A single NUL character, the older way of writing "no quote", also becomes empty.
  if (DestQuotedBy == std::string(1, '\0')) DestQuotedBy.clear();
  // The defaults for missing keys match the field initializers: QuotedNumber and ReplaceCRLF
  // default to true, Header and Trailing to false.
  QuotedNumber = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "DestQuotedNumber", "QuotedNumber"), true);
  Header = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "DestHeader", "Header"), false);
  Trailing = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "DestTrailing", "Trailing"), false);
  ReplaceCRLF = ReadIniBool(ini, section, TxtKeyToRead(ini, section, "DestReplaceCRLF", "ReplaceCRLF"), true);
  // FileType is lower-cased on read, so "CSV" and "csv" give the same extension.
  FileType = LowerCase(ini.ReadString(section, "FileType", ""));
  // Without a FileType key, the part of DestType before "Set" is used. The default "TxtSet" gives
  // "txt" and "CsvSet" gives "csv". A DestType without "Set" leaves FileType empty, which
  // GetDefaultFileExt turns into "txt".
  if (FileType.empty()) {
    const std::string destType = ini.ReadString(section, "DestType", "TxtSet");
    const size_t set = destType.find("Set");
    FileType = set == std::string::npos ? std::string() : LowerCase(destType.substr(0, set));
  }
}

bool TTxtExportOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TTxtExportOptions>(other);
  return DestDelimiter == o.DestDelimiter && DestQuotedBy == o.DestQuotedBy &&
         QuotedNumber == o.QuotedNumber && Header == o.Header && Trailing == o.Trailing &&
         ReplaceCRLF == o.ReplaceCRLF;
}

std::string TTxtExportOptions::GetDebugDescription() const {
  return ClassName() + " Delimiter: " + DestDelimiter + ", QuotedBy: " + DestQuotedBy +
         ", QuotedNumber: " + (QuotedNumber ? "1" : "0") + ", Header: " + (Header ? "1" : "0") +
         ", Trailing: " + (Trailing ? "1" : "0") + ", ReplaceCRLF: " + (ReplaceCRLF ? "1" : "0");
}

void TTxtExportOptions::Assign(const TFileExportOptions& other) {
  auto& o = CheckedCast<TTxtExportOptions>(other);
  DestDelimiter = o.DestDelimiter;
  DestQuotedBy = o.DestQuotedBy;
  QuotedNumber = o.QuotedNumber;
  Header = o.Header;
  Trailing = o.Trailing;
  ReplaceCRLF = o.ReplaceCRLF;
}

void TTxtExportOptions::CreateDataWriter() {
  DataWriter = std::make_unique<TTxtWriter>();
}

TTxtWriter* TTxtExportOptions::TxtWriter() const { return dynamic_cast<TTxtWriter*>(DataWriter.get()); }

void TTxtExportOptions::ConfigDataWriter() {
  TTxtWriter* writer = TxtWriter();
  // CreateDataWriter must have run first; without it the cast yields null and this throws.
  if (!writer) throw Exception("TTxtExportOptions: no delimited-text writer has been made.");
  writer->SetDelimiterByName(DestDelimiter);
  // "None" is the display choice for no quote. It reaches the writer as an empty string, the same
  // as an empty DestQuotedBy.
  writer->SetQuotedBy(DestQuotedBy == "None" ? std::string() : DestQuotedBy);
  writer->SetHeader(Header);
  writer->SetTrailing(Trailing);
  writer->SetQuotedNumber(QuotedNumber);
  writer->SetReplaceCRLF(ReplaceCRLF);
  // The table structure is passed by pointer, and these options keep ownership of it.
  writer->SetTableStruct(TableStruct.get());
}

}  // namespace quarlen
