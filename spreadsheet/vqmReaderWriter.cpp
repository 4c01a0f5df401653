// See vqmReaderWriter.h.
#include "spreadsheet/vqmReaderWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "app/UAtomicFileWriter.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

// Gives spreadsheet readers and writers their shared base behaviour, and keeps a process-wide
// registry that maps format ids to reader and writer classes and file extensions. A read goes from
// ReadFromFile to ReadFromStream to ReadFromStrings, which a format overrides, and cells arrive
// through BeginCell. In virtual mode one reused cell goes to the workbook's OnReadCellData by
// FireVirtualCell, and plain row records are held as runs until StoreRowRuns. FixCols and FixRows
// then fold uniform column widths and row heights into the sheet defaults. A write goes from
// WriteToFile to WriteToStream to WriteToStrings, and WriteCellToStream picks a Write method for
// each cell.
std::string EncryptedWorkbookMessage(const std::string& fileName) {
  if (fileName.empty()) return "The workbook is protected by a password to open and cannot be read.";
  return "The workbook \"" + fileName + "\" is protected by a password to open and cannot be read.";
}

// An empty fileName is not handled apart and gives a pair of empty quotes.
std::string DamagedWorkbookMessage(const std::string& fileName, const std::string& reason) {
  return "\"" + fileName + "\" is not a valid spreadsheet file: " + reason;
}

namespace {

constexpr const char* kUnsupportedRead = "Tried to read a spreadsheet using an unsupported format";
constexpr const char* kUnsupportedWrite = "Tried to write a spreadsheet using an unsupported format";

size_t Utf8Length(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which for valid UTF-8
  // gives the code points: "é" as 0xC3 0xA9 counts 1.
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// ========================================================================= bases

void TsBasicSpreadWriter::CheckLimitations() {
  uint32_t lastRow = 0, lastCol = 0;
  FWorkbook->GetLastRowColIndex(lastRow, lastCol);
  // The indexes are zero-based, so an index equal to the maximum is already one too many: with
  // MaxRowCount 65536, a last row index of 65536 reports 65537 rows.
  if (lastRow >= FLimitations.MaxRowCount)
    FWorkbook->AddErrorMsgFmt(
        "This workbook contains %llu rows, but the selected file format does not support more than %u rows.",
        static_cast<unsigned long long>(lastRow) + 1, FLimitations.MaxRowCount);
  if (lastCol >= FLimitations.MaxColCount)
    FWorkbook->AddErrorMsgFmt(
        "This workbook contains %llu columns, but the selected file format does not support more than %u columns.",
        static_cast<unsigned long long>(lastCol) + 1, FLimitations.MaxColCount);
  // Too many rows or columns only add error messages and the write goes on, but a sheet name that
  // is too long throws.
  for (const auto& sheet : FWorkbook->Worksheets)
    if (Utf8Length(sheet->GetName()) > FLimitations.MaxSheetNameLength)
      throw Exception("File cannot be written because the name of worksheet \"" + sheet->GetName() +
                      "\" is too long (max " + std::to_string(FLimitations.MaxSheetNameLength) + " characters).");
}

// --- reader ---

TsCustomSpreadReader::TsCustomSpreadReader(TsWorkbook* workbook) : TsBasicSpreadReader(workbook) {
  // Virtual mode needs both the option and a handler; with woVirtualMode but no OnReadCellData,
  // cells are stored in the sheets as usual.
  FIsVirtualMode = (workbook->Options & woVirtualMode) != 0 && static_cast<bool>(workbook->OnReadCellData);
}

TsCustomSpreadReader::~TsCustomSpreadReader() = default;

void TsCustomSpreadReader::Init() { AddBuiltinNumFormats(); }

// Any stream that does not start with the ZIP signature passes, and its position is left where it
// was.
bool TsCustomSpreadReader::CheckFileFormat(TStream& stream) { return !HasZipSignature(stream); }

bool TsCustomSpreadReader::ConfirmFileFormat(TStream&) { return true; }

void TsCustomSpreadReader::ReadFromFile(const std::string& fileName, const std::string& password,
                                        TsStreamParams params) {
  std::unique_ptr<TStream> stream;
  // woFileStream is tested first, so with both options set the file is read directly.
  if (FWorkbook->Options & woFileStream) {
    stream = std::make_unique<TFileStream>(fileName, TFileStream::fmOpenRead);
  } else if (FWorkbook->Options & woBufStream) {
    stream = TBufStream::Create(fileName, 0x40);
  } else {
    // By default the whole file is copied into memory, reserved to its size beforehand and
    // rewound, so the reader starts at the first byte.
    TFileStream file(fileName, TFileStream::fmOpenRead);
    auto memory = std::make_unique<TMemoryStream>();
    memory->Reserve(static_cast<size_t>(file.Size()));
    memory->CopyFrom(file, 0);
    memory->SetPosition(0);
    stream = std::move(memory);
  }
  ReadFromStream(*stream, password, params);
}

// The password is ignored. The whole stream from position 0 becomes one string, which is split
// into lines for ReadFromStrings.
void TsCustomSpreadReader::ReadFromStream(TStream& stream, const std::string&, TsStreamParams params) {
  std::string text;
  stream.SetPosition(0);
  text.resize(static_cast<size_t>(stream.Size()));
  // Shrinks the buffer to the bytes actually read, so a short read leaves no trailing zero bytes.
  text.resize(stream.Read(text.data(), text.size()));
  TStringList lines;
  lines.SetText(text);
  ReadFromStrings(lines, params);
}

// The base reader reads no format: a derived reader overrides ReadFromStrings or ReadFromStream,
// and each record method it uses.
void TsCustomSpreadReader::ReadFromStrings(const TStringList&, TsStreamParams) { throw Exception(kUnsupportedRead); }

void TsCustomSpreadReader::ReadBlank(TStream&) { throw Exception(kUnsupportedRead); }
void TsCustomSpreadReader::ReadBool(TStream&) { throw Exception(kUnsupportedRead); }
void TsCustomSpreadReader::ReadFormula(TStream&) { throw Exception(kUnsupportedRead); }
void TsCustomSpreadReader::ReadLabel(TStream&) { throw Exception(kUnsupportedRead); }
void TsCustomSpreadReader::ReadNumber(TStream&) { throw Exception(kUnsupportedRead); }

// A whole workbook read into memory (the existing target of a run) takes seconds when it is
// large: now and then, from its first cell on, a run's window answers and its Stop ends the
// reading. A streamed read is part of the record loop, which answers on its own.
void TsCustomSpreadReader::KeepResponsiveEvery1024Cells() {
  // Post-increment: the calls that see counts 0, 1024, 2048 and so on (the 1st, 1025th and 2049th
  // cell) call KeepResponsive.
  if ((FCellsHeld++ & 0x3FF) == 0) KeepResponsive();
}

TCell* TsCustomSpreadReader::BeginCell(TsWorksheet* sheet, uint32_t row, uint32_t col) {
  // In virtual mode the same FVirtualCell is filled for every cell, so the pointer returned is
  // valid only until the next BeginCell, and those cells are not counted for KeepResponsive.
  if (!FIsVirtualMode) {
    KeepResponsiveEvery1024Cells();
    return sheet->AddCell(row, col);
  }
  InitCellAt(sheet, row, col, FVirtualCell);
  return &FVirtualCell;
}

TCell* TsCustomSpreadReader::BeginCell(TsWorksheet* sheet, uint32_t row, uint32_t col, int32_t formatIndex) {
  if (!FIsVirtualMode) {
    KeepResponsiveEvery1024Cells();
    return sheet->AddCell(row, col, formatIndex);
  }
  InitCellAt(sheet, row, col, FVirtualCell);
  FVirtualCell.FormatIndex = formatIndex;
  return &FVirtualCell;
}

void TsCustomSpreadReader::FireVirtualCell(const TCell& cell) {
  // Every cell of a streamed read passes here: what is rare goes out of line, so that the rest
  // stays a few instructions.
  if (cell.Row >= 1) {
    // Only cells below row 0 are tracked, as in the Row >= 1 test of FixCols. A new sheet, or a
    // column beyond the flags, goes out of line to reset or grow them, so the index written next
    // is always in range.
    if (FVirtualSheet != cell.Worksheet || cell.Col >= FVirtualColUsed.size()) NoteVirtualSheetOrColumn(cell);
    FVirtualColUsed[cell.Col] = 1;
    if (cell.Row > FVirtualLastRow) FVirtualLastRow = cell.Row;
  }
  // The handler gets every cell, row 0 included.
  FWorkbook->OnReadCellData(cell.Worksheet, cell.Row, cell.Col, &cell);
}

void TsCustomSpreadReader::NoteVirtualSheetOrColumn(const TCell& cell) {
  // The flags and last row describe only the latest sheet, and FixCols and FixRows use them only
  // for that sheet.
  if (FVirtualSheet != cell.Worksheet) {
    FVirtualSheet = cell.Worksheet;
    FVirtualColUsed.clear();
    FVirtualLastRow = 0;
  }
  // Grows to Col + 1 entries, so column 5 makes six, and the new entries are zero.
  if (cell.Col >= FVirtualColUsed.size()) FVirtualColUsed.resize(static_cast<size_t>(cell.Col) + 1);
}

void TsCustomSpreadReader::AddRowRecord(TsWorksheet* sheet, const TsRowRecord& record) {
  if (FIsVirtualMode) {
    // A new sheet first stores the runs held for the previous one. With no runs held this does
    // nothing, so an unset FRunSheet is never used.
    if (sheet != FRunSheet) {
      StoreRowRuns();
      FRunSheet = sheet;
    }
    // Runs stay in ascending row order. A row at or below the last run's end stores every held run
    // and then falls through to WriteRowInfo, as a non-virtual read does.
    if (!FRowRuns.empty() && record.Row <= FRowRuns.back().Last) {
      StoreRowRuns();  // a row again, or out of order: stored as a whole read stores it
    } else if (record.FormatIndex == 0 && record.Options == 0 && sheet->FindRow(record.Row) == nullptr) {
      if (!FRowRuns.empty()) {
        TRowRun& run = FRowRuns.back();
        if (run.Last + 1 == record.Row && run.Record.Height == record.Height &&
            run.Record.HeightType == record.HeightType) {
          run.Last = record.Row;
          return;
        }
      }
      FRowRuns.push_back({record, record.Row});
      return;
    }
  }
  sheet->WriteRowInfo(record.Row, record);
}

void TsCustomSpreadReader::StoreRowRuns() {
  for (const TRowRun& run : FRowRuns) {
    TsRowRecord record = run.Record;
    // The test at the end of the body stops at Last before incrementing, so a run that ends at the
    // largest uint32_t row does not wrap.
    for (uint32_t row = run.Record.Row;; ++row) {
      record.Row = row;
      FRunSheet->WriteRowInfo(row, record);
      if (row == run.Last) break;
    }
  }
  // FRunSheet is kept, so later runs of the same sheet still go to it.
  FRowRuns.clear();
}

void TsCustomSpreadReader::FixCols(TsWorksheet* sheet) {
  auto& cols = sheet->Cols;
  if (cols.empty()) return;
  if (cols.size() == FLimitations.MaxColCount) {
    // A file that described every column: drop the run of trailing records like the last.
    std::unordered_set<uint32_t> usedCols;
    for (TCell* cell : sheet->Cells.GetEnumerator())
      if (cell->Row >= 1) usedCols.insert(cell->Col);
    if (FVirtualSheet == sheet)
      for (size_t c = 0; c < FVirtualColUsed.size(); ++c)
        if (FVirtualColUsed[c]) usedCols.insert(static_cast<uint32_t>(c));
    // The reference is the last record's width. Records are removed from the end while their width
    // is within 0.001 of it, no cell below row 0 uses the column and they have no options; the
    // first record that fails stops the removal.
    float w = cols.rbegin()->second.Width;
    while (!cols.empty()) {
      const TsColRecord& rec = cols.rbegin()->second;
      if (std::fabs(rec.Width - w) >= 0.001f || usedCols.count(rec.Col) != 0 || rec.Options != 0) break;
      sheet->DeleteColRecord(rec.Col);
    }
  }
  // A single record is left as it is rather than becoming the default width.
  if (cols.size() < 2) return;
  // Default-width records count with the sheet's default width, in the records' own units.
  float defaultWidth = sheet->ReadDefaultColWidth(FWorkbook->Units);
  auto effective = [&](const TsColRecord& rec) { return rec.WidthType == cwtCustom ? rec.Width : defaultWidth; };
  float first = effective(cols.begin()->second);
  for (const auto& [col, rec] : cols) {
    float w = effective(rec);
    // A relative tolerance with a floor of 0.0001: widths 10 and 10.0005 give a tolerance of 0.001
    // and count as equal. Any width further off ends the tidying with every record kept.
    float tolerance = std::max(0.0001f * std::min(std::fabs(w), std::fabs(first)), 0.0001f);
    if (std::fabs(w - first) > tolerance) return;
  }
  sheet->WriteDefaultColWidth(first, FWorkbook->Units);
  // Walks backwards while erasing: erase returns the element after the erased one, and the
  // decrement at the loop top moves to its predecessor, so no record is skipped. Records with a
  // format or with hidden or page-break options are kept.
  for (auto it = cols.end(); it != cols.begin();) {
    --it;
    const TsColRecord& rec = it->second;
    if (rec.FormatIndex == 0 && (rec.Options & (croHidden | croPageBreak)) == 0) it = cols.erase(it);
  }
}

void TsCustomSpreadReader::FixRows(TsWorksheet* sheet) {
  // Runs held for another sheet are stored there before this sheet is examined.
  if (sheet != FRunSheet) StoreRowRuns();
  // The records are those of the sheet and those its held runs stand for (a virtual-mode
  // read); the runs are stored whenever the tidying keeps the records.
  auto& rows = sheet->Rows;
  uint64_t count = rows.size();
  // Counted in 64 bits, because a run can span all 2^32 rows, which would wrap to zero in
  // uint32_t.
  for (const TRowRun& run : FRowRuns) count += uint64_t{run.Last} - run.Record.Row + 1;
  if (count < 2) {
    StoreRowRuns();
    return;
  }
  // The reference height is that of the lowest-numbered record, taken from the sheet or from the
  // first run, since the runs are ascending.
  const TsRowRecord* first = rows.empty() ? nullptr : &rows.begin()->second;
  if (!FRowRuns.empty() && (first == nullptr || FRowRuns.front().Record.Row < first->Row))
    first = &FRowRuns.front().Record;
  const float h = first->Height;
  auto alike = [h](float height) { return std::fabs(height - h) < 0.001f; };
  bool uniform = true;
  for (const auto& [row, rec] : rows) uniform = uniform && alike(rec.Height);
  for (const TRowRun& run : FRowRuns) uniform = uniform && alike(run.Record.Height);
  uint32_t lastRecord = rows.empty() ? 0 : rows.rbegin()->first;
  if (!FRowRuns.empty()) lastRecord = std::max(lastRecord, FRowRuns.back().Last);
  // The cells a virtual-mode read handed on count as the sheet's own. Those of the first row
  // are not tracked: with two records the last one lies below the first row, so a sheet whose
  // cells are all in it tidies the same with or without them.
  uint32_t lastUsed = sheet->Cells.IsEmpty() ? kUnsetIndex : sheet->Cells.GetLastCell()->Row;
  // An FVirtualLastRow of 0 means no tracked virtual cell; otherwise the larger of it and the
  // stored cells' last row is used.
  if (FVirtualSheet == sheet && FVirtualLastRow > 0)
    lastUsed = lastUsed == kUnsetIndex ? FVirtualLastRow : std::max(lastUsed, FVirtualLastRow);
  // The records are kept when their heights differ, or when they do not end at the last used row
  // and the sheet's current default height is not already h. For example, rows 0 to 4 at height 15
  // with the last cell in row 4 set the default to 15, whatever it was before.
  if (!uniform || (lastUsed != lastRecord && !alike(sheet->ReadDefaultRowHeight(FWorkbook->Units)))) {
    StoreRowRuns();
    return;
  }
  sheet->WriteDefaultRowHeight(h, FWorkbook->Units);
  FRowRuns.clear();  // records without a format or options, which the tidying drops
  for (auto it = rows.end(); it != rows.begin();) {
    --it;
    const TsRowRecord& rec = it->second;
    if (rec.FormatIndex == 0 && (rec.Options & (croHidden | croPageBreak)) == 0) it = rows.erase(it);
  }
}

// --- writer ---

TsCustomSpreadWriter::TsCustomSpreadWriter(TsWorkbook* workbook) : TsBasicSpreadWriter(workbook) {
  FNumFormatList.CaseSensitive = true;
}

TsCustomSpreadWriter::~TsCustomSpreadWriter() = default;

void TsCustomSpreadWriter::Init() { AddBuiltinNumFormats(); }

void TsCustomSpreadWriter::WriteToFile(const std::string& fileName, bool overwrite, TsStreamParams params) {
  std::error_code ec;
  // exists is called with an error_code, so a check that fails counts as no file and the write
  // goes ahead.
  if (!overwrite && std::filesystem::exists(fileName, ec))
    throw EFCreateError("File \"" + fileName + "\" already exists.");
  // The target is replaced only by a complete, closed file: a failure on the way leaves it as
  // it was.
  TAtomicFileWriter file(fileName);
  WriteToStream(file.Stream(), params);
  // Reached only when WriteToStream has returned; an exception skips the commit.
  file.Commit();
}

// The lines are joined by Text and written as one buffer.
void TsCustomSpreadWriter::WriteToStream(TStream& stream, TsStreamParams params) {
  TStringList lines;
  WriteToStrings(lines, params);
  std::string text = lines.Text();
  stream.WriteBuffer(text.data(), text.size());
}

// As on the reader side, a format must override WriteToStrings or WriteToStream.
void TsCustomSpreadWriter::WriteToStrings(TStringList&, TsStreamParams) { throw Exception(kUnsupportedWrite); }

int TsCustomSpreadWriter::FindNumFormatInList(const std::string& formatString) const {
  // A linear search with SameText that returns the first match's index, or -1.
  for (int i = 0; i < FNumFormatList.Count(); ++i)
    if (SameText(FNumFormatList[i], formatString)) return i;
  return -1;
}

void TsCustomSpreadWriter::GetSheetDimensions(TsWorksheet* sheet, uint32_t& firstRow, uint32_t& lastRow,
                                              uint32_t& firstCol, uint32_t& lastCol) {
  // In virtual mode only VirtualRowCount and VirtualColCount count: 100 virtual rows give lastRow
  // 99, and zero rows give 0.
  if (FWorkbook->Options & woVirtualMode) {
    // A sheet without virtual rows or columns is as small as an empty one, not the whole grid.
    firstRow = firstCol = 0;
    lastRow = sheet->VirtualRowCount > 0 ? sheet->VirtualRowCount - 1 : 0;
    lastCol = sheet->VirtualColCount > 0 ? sheet->VirtualColCount - 1 : 0;
  } else {
    // The caches of every sheet are refreshed, not only this one's, before its indexes are read.
    for (const auto& s : FWorkbook->Worksheets) s->UpdateCaches();
    firstRow = sheet->GetFirstRowIndex();
    firstCol = sheet->GetFirstColIndex();
    // A sheet without cells starts at row 0 and column 0.
    if (firstRow == kUnsetIndex) firstRow = 0;
    if (firstCol == kUnsetIndex) firstCol = 0;
    lastRow = sheet->GetLastRowIndex();
    lastCol = sheet->GetLastColIndex();
  }
  // Each index is clamped to the format's limits: with MaxRowCount 65536, a lastRow of 70000
  // becomes 65535.
  if (firstRow >= FLimitations.MaxRowCount) firstRow = FLimitations.MaxRowCount - 1;
  if (lastRow >= FLimitations.MaxRowCount) lastRow = FLimitations.MaxRowCount - 1;
  if (firstCol >= FLimitations.MaxColCount) firstCol = FLimitations.MaxColCount - 1;
  if (lastCol >= FLimitations.MaxColCount) lastCol = FLimitations.MaxColCount - 1;
}

void TsCustomSpreadWriter::ListAllNumFormats() {
  for (int i = 0; i < FWorkbook->GetNumberFormatCount(); ++i) {
    const TsNumFormatParams* params = FWorkbook->GetNumberFormat(i);
    if (params == nullptr) continue;
    std::string text = params->GetNumFormatStr();
    // Entries already listed keep their positions, each new format string is appended once in
    // workbook order, and null entries are skipped.
    if (FindNumFormatInList(text) < 0) FNumFormatList.Add(text);
  }
}

void TsCustomSpreadWriter::WriteCellToStream(TStream& stream, TCell* cell) {
  // The formula flag wins over the value type. A value type outside these cases writes no value,
  // but a comment may still follow.
  if (cell->Flags & cflFormula) {
    WriteFormula(stream, cell->Row, cell->Col, cell);
  } else {
    switch (cell->ValueType) {
      case cvtEmpty: WriteBlank(stream, cell->Row, cell->Col, cell); break;
      case cvtNumber: WriteNumber(stream, cell->Row, cell->Col, cell->NumberValue, cell); break;
      case cvtText: WriteLabel(stream, cell->Row, cell->Col, cell->TextValue, cell); break;
      case cvtDateTime: WriteDateTime(stream, cell->Row, cell->Col, cell->DateTimeValue, cell); break;
      case cvtBoolean: WriteBool(stream, cell->Row, cell->Col, cell->BoolValue != 0, cell); break;
      case cvtError: WriteError(stream, cell->Row, cell->Col, cell->ErrorValue, cell); break;
      default: break;
    }
  }
  // A comment is written only for a cell that has a worksheet and a non-empty comment, and only
  // after its value.
  if (cell->Worksheet != nullptr && cell->Worksheet->HasComment(cell) && !cell->Worksheet->ReadComment(cell).empty())
    WriteComment(stream, cell);
}

void TsCustomSpreadWriter::WriteCellsToStream(TStream& stream, const TsCells& cells) {
  uint32_t written = 0;
  for (TCell* cell : cells.GetEnumerator()) {
    // A large sheet takes seconds: now and then a run's window answers and its Stop ends
    // the writing.
    if ((++written & 0x3FF) == 0) KeepResponsive();
    WriteCellToStream(stream, cell);
  }
}

// Both write nothing, so a format that does not override them drops comments and formula cells
// without notice.
void TsCustomSpreadWriter::WriteComment(TStream&, TCell*) {}
void TsCustomSpreadWriter::WriteFormula(TStream&, uint32_t, uint32_t, TCell*) {}

// ========================================================================= registry

std::string TsSpreadFormatData::GetFileExtension(int i) const {
  return i >= 0 && i < FileExtensionCount() ? FileExtensions[static_cast<size_t>(i)] : std::string();
}

bool TsSpreadFormatData::Matches(TsFormatAccess access) const {
  // Reading needs a reader class and writing needs a writer class; any other access matches every
  // format.
  switch (access) {
    case faRead: return static_cast<bool>(ReaderClass);
    case faWrite: return static_cast<bool>(WriterClass);
    default: return true;
  }
}

TsSpreadFormatID TsSpreadFormatRegistry::Register(TsSpreadFormatID format, TsSpreadReaderClass readerClass,
                                                  TsSpreadWriterClass writerClass, const std::string& formatName,
                                                  const std::string& technicalName,
                                                  const std::vector<std::string>& extensions) {
  // fidUser may be registered any number of times, and every other id only once. All checks come
  // before any change, so a call that fails leaves the registry as it was.
  if (format != fidUser && IndexOf(format) >= 0)
    throw Exception("[RegisterSpreadFormat] Spreadsheet format is already registered.");
  if (extensions.empty())
    throw Exception("[RegisterSpreadFormat] File extensions needed for registering a file format.");
  if (formatName.empty() || technicalName.empty())
    throw Exception("[RegisterSpreadFormat] File format name is not specified.");
  auto entry = std::make_unique<TsSpreadFormatData>();
  // User formats count down from -11 (a running counter, so ids never repeat).
  entry->FormatID = format == fidUser ? -(11 + FUserFormatCount++) : format;
  entry->FormatName = formatName;
  entry->TechnicalName = technicalName;
  entry->FileExtensions = extensions;
  entry->ReaderClass = readerClass;
  entry->WriterClass = writerClass;
  TsSpreadFormatID id = entry->FormatID;
  Add(std::move(entry));
  return id;
}

void TsSpreadFormatRegistry::SetReaderClass(TsSpreadFormatID id, TsSpreadReaderClass readerClass) {
  TsSpreadFormatData* data = GetFormatData(id);
  if (data == nullptr) throw Exception("[RegisterSpreadFormat] Spreadsheet format " + std::to_string(id) + " is not registered.");
  data->ReaderClass = readerClass;
}

void TsSpreadFormatRegistry::SetWriterClass(TsSpreadFormatID id, TsSpreadWriterClass writerClass) {
  TsSpreadFormatData* data = GetFormatData(id);
  if (data == nullptr) throw Exception("[RegisterSpreadFormat] Spreadsheet format " + std::to_string(id) + " is not registered.");
  data->WriterClass = writerClass;
}

int TsSpreadFormatRegistry::Add(std::unique_ptr<TsSpreadFormatData> entry) {
  FList.push_back(std::move(entry));
  return Count() - 1;
}

int TsSpreadFormatRegistry::IndexOf(TsSpreadFormatID id) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->FormatID == id) return static_cast<int>(i);
  return -1;
}

TsSpreadFormatData* TsSpreadFormatRegistry::GetFormatData(TsSpreadFormatID id) {
  // A one-entry cache. The pointer stays valid when GetFormats or GetFormatsFromFileName reorders
  // FList, because only the owning unique_ptrs move, not the entries.
  if (FCachedData != nullptr && id == FCachedID) return FCachedData;
  int index = IndexOf(id);
  if (index < 0) {
    // A miss clears the cache.
    FCachedID = fidUnknown;
    FCachedData = nullptr;
    return nullptr;
  }
  FCachedID = id;
  FCachedData = FList[static_cast<size_t>(index)].get();
  return FCachedData;
}

std::string TsSpreadFormatRegistry::GetDefaultExtension(TsSpreadFormatID id) {
  TsSpreadFormatData* data = GetFormatData(id);
  return data != nullptr ? data->GetFileExtension(0) : std::string();
}

TsSpreadReaderClass TsSpreadFormatRegistry::GetReaderClass(TsSpreadFormatID id) {
  TsSpreadFormatData* data = GetFormatData(id);
  return data != nullptr ? data->ReaderClass : TsSpreadReaderClass();
}

TsSpreadWriterClass TsSpreadFormatRegistry::GetWriterClass(TsSpreadFormatID id) {
  TsSpreadFormatData* data = GetFormatData(id);
  return data != nullptr ? data->WriterClass : TsSpreadWriterClass();
}

TsSpreadFormatIDArray TsSpreadFormatRegistry::GetFormats(TsFormatAccess access,
                                                         const TsSpreadFormatIDArray& priorityFormats) {
  // Walking the priorities backwards and moving each to the front leaves them at the front in the
  // given order, so priorities {A, B} give A, B, then the rest. The new order is kept for later
  // calls, and unknown ids are skipped.
  for (auto p = priorityFormats.rbegin(); p != priorityFormats.rend(); ++p) {
    int index = IndexOf(*p);
    if (index < 0) continue;
    auto entry = std::move(FList[static_cast<size_t>(index)]);
    FList.erase(FList.begin() + index);
    FList.insert(FList.begin(), std::move(entry));
  }
  TsSpreadFormatIDArray result;
  for (const auto& entry : FList)
    if (entry->Matches(access)) result.push_back(entry->FormatID);
  return result;
}

TsSpreadFormatIDArray TsSpreadFormatRegistry::GetFormatsFromFileName(TsFormatAccess access,
                                                                     const std::string& fileName,
                                                                     TsSpreadFormatID priorityFormat) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  int p = priorityFormat != fidUnknown ? IndexOf(priorityFormat) : -1;
  // The priority format is swapped to the front for this call only and swapped back below. The
  // swap also moves the former first entry to p, so [X, Y, Z] with priority Z is searched as [Z,
  // Y, X].
  if (p > 0) std::swap(FList[0], FList[static_cast<size_t>(p)]);
  TsSpreadFormatIDArray result;
  for (const auto& entry : FList) {
    if (!entry->Matches(access)) continue;
    for (const std::string& e : entry->FileExtensions)
      if (LowerCase(e) == ext) result.push_back(entry->FormatID);
  }
  if (p > 0) std::swap(FList[0], FList[static_cast<size_t>(p)]);
  return result;
}

TsSpreadFormatRegistry& SpreadFormatRegistry() {
  // Built once, on the first call, with the built-in formats registered. Every registration and
  // query function here goes through this instance.
  static TsSpreadFormatRegistry* registry = [] {
    auto* r = new TsSpreadFormatRegistry();  // lives until the process ends
    RegisterBuiltinSpreadFormats(*r);
    return r;
  }();
  return *registry;
}

TsSpreadFormatID RegisterSpreadFormat(TsSpreadFormatID format, TsSpreadReaderClass readerClass,
                                      TsSpreadWriterClass writerClass, const std::string& formatName,
                                      const std::string& technicalName, const std::vector<std::string>& extensions) {
  return SpreadFormatRegistry().Register(format, readerClass, writerClass, formatName, technicalName, extensions);
}

TsSpreadFormatIDArray GetSpreadFormats(TsFormatAccess access, const TsSpreadFormatIDArray& priorityFormats) {
  return SpreadFormatRegistry().GetFormats(access, priorityFormats);
}

TsSpreadFormatIDArray GetSpreadFormatsFromFileName(TsFormatAccess access, const std::string& fileName,
                                                   TsSpreadFormatID priorityFormat) {
  return SpreadFormatRegistry().GetFormatsFromFileName(access, fileName, priorityFormat);
}

TsSpreadReaderClass GetSpreadReaderClass(TsSpreadFormatID id) { return SpreadFormatRegistry().GetReaderClass(id); }
TsSpreadWriterClass GetSpreadWriterClass(TsSpreadFormatID id) { return SpreadFormatRegistry().GetWriterClass(id); }
std::string GetSpreadFormatDefaultExt(TsSpreadFormatID id) { return SpreadFormatRegistry().GetDefaultExtension(id); }

std::unique_ptr<TsBasicSpreadReader> CreateSpreadReader(TsWorkbook* workbook, TsSpreadFormatID id) {
  TsSpreadReaderClass cls = GetSpreadReaderClass(id);
  // Null when the id is not registered or has no reader class.
  return cls ? cls.Create(workbook) : nullptr;
}

std::unique_ptr<TsBasicSpreadWriter> CreateSpreadWriter(TsWorkbook* workbook, TsSpreadFormatID id) {
  TsSpreadWriterClass cls = GetSpreadWriterClass(id);
  return cls ? cls.Create(workbook) : nullptr;
}

bool HasZipSignature(TStream& stream) {
  int64_t position = stream.Position();
  uint8_t head[4] = {0, 0, 0, 0};
  size_t n = stream.Read(head, 4);
  // The position is restored whatever was read, so the caller's reader starts where it was.
  stream.SetPosition(position);
  // A stream shorter than four bytes gives false.
  return n == 4 && head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04;
}

}  // namespace quarlen
