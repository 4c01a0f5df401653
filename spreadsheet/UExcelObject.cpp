// Workbook view of the Excel source reader.
#include "spreadsheet/UExcelObject.h"

#include <filesystem>

#include "app/URtl.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {

// Byte-wise suffix test. The size check keeps the compare's start position from going below zero,
// so a tail longer than the text gives false.
bool EndsWith(const std::string& text, const char* tail) {
  std::string_view t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

namespace {

// The file's size (-1 when unknown) and modification time.
std::pair<int64_t, int64_t> FileStamp(const std::string& fileName) {
  // The error_code overloads report failures instead of throwing. A missing or unreadable file
  // gives size -1, which IsLoaded never treats as loaded, and time 0.
  std::error_code error;
  const std::filesystem::path path(fileName);
  const auto size = std::filesystem::file_size(path, error);
  const int64_t stampSize = error ? -1 : static_cast<int64_t>(size);
  const auto time = std::filesystem::last_write_time(path, error);
  const int64_t stampTime = error ? 0 : static_cast<int64_t>(time.time_since_epoch().count());
  return {stampSize, stampTime};
}

}  // namespace

// A streamed view counts as not loaded, so Open after OpenForRecords reads the whole workbook.
// After Forget, or a Load that threw, FStampSize is -1, which no stamp it is compared with here
// can equal.
bool TExcelObject::IsLoaded(const std::string& fileName) const {
  const auto [stampSize, stampTime] = FileStamp(fileName);
  return !FStreamed && stampSize >= 0 && fileName == FileName && stampSize == FStampSize && stampTime == FStampTime;
}

void TExcelObject::Open(const std::string& fileName) {
  if (IsLoaded(fileName)) return;
  Load(fileName, nullptr);
}

void TExcelObject::OpenForRecords(const std::string& fileName, const std::string& sheet) {
  if (IsLoaded(fileName)) return;
  if (ForceWholeWorkbook) {
    Open(fileName);
    return;
  }
  // A streamed view is reused only for the same file, unchanged, and the same sheet selection; any
  // other selection reads the file again.
  const auto [stampSize, stampTime] = FileStamp(fileName);
  if (FStreamed && stampSize >= 0 && fileName == FileName && stampSize == FStampSize && stampTime == FStampTime &&
      sheet == FStreamedSheet)
    return;
  Load(fileName, &sheet);
}

void TExcelObject::Load(const std::string& fileName, const std::string* streamedSheet) {
  const auto [stampSize, stampTime] = FileStamp(fileName);

  // Cleared before reading, so an error passing out of LoadFile leaves the object marked as not
  // loaded. The stamp taken above, before the read, is stored only once every table is rebuilt.
  FStampSize = -1;
  RowsPerSheet.clear();
  ColumnNamesPerSheet.clear();
  SheetNames.Clear();
  TotalRows = 0;
  FileName = fileName;
  ++ReadCount;
  FStreamed = false;
  // LoadFileStreamed may fall back to a whole read and return false; FStreamed then stays false,
  // and IsLoaded treats the result as a whole load.
  if (streamedSheet != nullptr) {
    FStreamed = LoadFileStreamed(*streamedSheet);
    FStreamedSheet = *streamedSheet;
  } else {
    LoadFile();
  }
  ListSheetNames();
  for (int i = 0; i < SheetNames.Count(); ++i) RowsPerSheet.push_back(GetRowCount(i));
  for (int i = 0; i < SheetNames.Count(); ++i) ColumnNamesPerSheet.push_back(GetColumnNames(i));
  for (int32_t rows : RowsPerSheet) TotalRows += rows;
  FStampSize = stampSize;
  FStampTime = stampTime;
}

// Guards against an index out of range, as after NextSheet past the last sheet. Names are
// upper-cased first, so "CustomerId" becomes "CUSTOMERID" and matches on ID.
bool TExcelObject::GuessHeader() const {
  if (CurrentIndex < 0 || CurrentIndex >= static_cast<int>(ColumnNamesPerSheet.size())) return false;
  for (const std::string& name : ColumnNamesPerSheet[CurrentIndex]) {
    std::string upper = UpperCase(name);
    if (EndsWith(upper, "ID") || EndsWith(upper, "NAME") || EndsWith(upper, "DATE")) return true;
  }
  return false;
}

// With sheets "Data$" and "Info", "data" fails directly and matches once a "$" is added. "Info$"
// fails directly and matches once its first "$" is removed. Only the first "$" is ever removed.
int TExcelObject::SheetOfSelection(const std::string& name) const {
  if (name.empty()) return SheetNames.Count() > 0 ? 0 : -1;
  int index = IndexOfSheet(name);
  if (index >= 0) return index;
  const size_t dollar = name.find('$');
  if (dollar != std::string::npos) return IndexOfSheet(std::string(name).erase(dollar, 1));
  return IndexOfSheet(name + "$");
}

// Linear scan that folds every sheet name on each call; of two names that fold alike, the first
// wins.
int TExcelObject::IndexOfSheet(const std::string& name) const {
  const std::string folded = CaseFoldUtf8(name);
  for (int i = 0; i < SheetNames.Count(); ++i)
    if (CaseFoldUtf8(SheetNames[i]) == folded) return i;
  return -1;
}

}  // namespace quarlen
