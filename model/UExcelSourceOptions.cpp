// Excel source options.
#include "model/UExcelSourceOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UFileReader.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

TExcelReaderMaker& ReaderMaker() {
  static TExcelReaderMaker maker;
  return maker;
}

// Stands in for the Excel reader in a build without one: it keeps the sheet name, and
// anything that would read the workbook raises.
class TUnavailableExcelReader : public TFileReader, public TExcelSheetReader {
 public:
  void Open() override { throw Exception(ExcelNotSupported); }
  void Close() override {}
  void GotoIndex(int) override { throw Exception(ExcelNotSupported); }
  bool HasNext() override { return false; }
  void Next() override { throw Exception(ExcelNotSupported); }
  std::string_view ColumnValueNoFileName(int) override { throw Exception(ExcelNotSupported); }
  bool NeedLogFileContent() override { return false; }
  bool NeedLineCount() override { return false; }
  void SetSheetName(const std::string& name) override { FSheet = name; }
  std::string GetSheetName() const override { return FSheet; }
  bool SheetExists(const std::string&) override { throw Exception(ExcelNotSupported); }
  void UseFirstSheet() override { throw Exception(ExcelNotSupported); }

 protected:
  int DoGetRecordCount() override { return 0; }

 private:
  std::string FSheet;
};

}  // namespace

void SetExcelReaderMaker(TExcelReaderMaker maker) { ReaderMaker() = std::move(maker); }

bool HasExcelReaderMaker() { return static_cast<bool>(ReaderMaker()); }

// Only a name that both starts and ends with a single quote is changed: "Q1" and the empty name
// come back as they are, while "'Q1'" has its quotes doubled and is wrapped once more, giving
// "'''Q1'''".
std::string EncodeSheetKey(const std::string& sheet) {
  if (sheet.size() < 1 || sheet.front() != '\'' || sheet.back() != '\'') return sheet;
  return "'" + StringReplace(sheet, "'", "''") + "'";
}

std::string DecodeSheetKey(const std::string& value) { return DequoteString(value, '\''); }

// The base class writes its keys first. This method then opens the same file as an in-memory ini,
// and UpdateFile is what puts "Sheet" and "Header" into the file.
void TExcelSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "Sheet", EncodeSheetKey(Sheet));
  ini.WriteBool(section, "Header", Header);
  ini.UpdateFile();
}

void TExcelSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  // A missing "Sheet" key reads as the empty name, which selects the first sheet. A missing
  // "Header" key reads as false.
  Sheet = DecodeSheetKey(ini.ReadString(section, "Sheet", ""));
  Header = ReadIniBool(ini, section, "Header", false);
}

bool TExcelSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TExcelSourceOptions>(other);
  return Sheet == o.Sheet && Header == o.Header && TFileSourceOptions::IsSame(other);
}

// With a maker, the file source's refresh runs. Without one, the column names, sample rows and
// table structure are emptied, so nothing from an earlier refresh remains.
void TExcelSourceOptions::Refresh() {
  if (HasExcelReaderMaker()) {
    TFileSourceOptions::Refresh();
    return;
  }
  OriginNames.Clear();
  SampleRows.clear();
  TableStruct->Clear();
}

void TExcelSourceOptions::BeforePrepareConvert() {
  // Fails before the conversion is prepared, with the same message the placeholder reader would
  // raise once reading starts.
  if (!HasExcelReaderMaker()) throw Exception(ExcelNotSupported);
}

// The maker may return null, and so may a missing maker; either way the placeholder reader is
// used. Because the placeholder implements TExcelSheetReader, the check below can only fail for a
// registered maker whose reader is of another kind.
void TExcelSourceOptions::CreateDataReader() {
  std::unique_ptr<TFileReader> reader;
  if (HasExcelReaderMaker()) reader = ReaderMaker()();
  if (!reader) reader = std::make_unique<TUnavailableExcelReader>();
  if (!dynamic_cast<TExcelSheetReader*>(reader.get()))
    throw Exception("TExcelSourceOptions: the Excel reader cannot choose sheets.");
  DataReader = std::move(reader);
}

// Valid only after CreateDataReader has set DataReader to a reader that also implements the sheet
// interface.
TExcelSheetReader& TExcelSourceOptions::ExcelReader() const {
  auto* reader = dynamic_cast<TExcelSheetReader*>(DataReader.get());
  if (!reader) throw Exception("TExcelSourceOptions: no Excel reader has been made.");
  return *reader;
}

// The file name is set before any sheet lookup, because SheetExists and UseFirstSheet load the
// workbook of the reader's file.
void TExcelSourceOptions::ConfigDataReader() {
  TFileSourceOptions::ConfigDataReader();
  FileReader().SetFileName(GetSourceFile());
  TExcelSheetReader& reader = ExcelReader();
  // An item of a many-to-many run whose workbook lacks the named sheet is read from its
  // first sheet; elsewhere a missing sheet is the reader's error.
  if (SetType != SetTypeNToN || UpperCase(Sheet) == "ALL" || reader.SheetExists(Sheet))
    reader.SetSheetName(Sheet);
  else
    reader.UseFirstSheet();
  DataReader->SetHasHeader(Header);
  // The item is named from the reader's sheet after the choice is made. When the run fell back to
  // the first sheet, the item therefore carries that sheet's name. A sheet of "ALL" leaves
  // ItemName unchanged.
  if (UpperCase(reader.GetSheetName()) != "ALL") ItemName = reader.GetSheetName();
}

// A URL takes precedence. Otherwise the result is, for example, "book.xlsx sheet: Q1", or just
// "book.xlsx" when no sheet is set.
std::string TExcelSourceOptions::GetSourceDesc() const {
  if (!SourceUrl.empty()) return SourceUrl;
  return Sheet.empty() ? SourceFile : SourceFile + " sheet: " + Sheet;
}

// For example, "Sheet1$" gives ItemName "Sheet1". "all" in any letter case sets only Sheet.
void TExcelSourceOptions::SetSheet(const std::string& name) {
  Sheet = name;
  if (UpperCase(name) != "ALL") ItemName = StringReplace(name, "$", "");
}

}  // namespace quarlen
