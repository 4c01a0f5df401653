// The spreadsheet format registry and the common bases of every format's reader and writer.
//
// Registry: one row per format (id, names, extensions, reader class, writer class), filled on
// first use in the order BIFF2, BIFF5, BIFF8, OOXML, then the fallback rows
// (vqmSpreadFormats.cpp, where each format's classes are attached, one line per class).
//   GetSpreadFormats(faRead, {fidBIFF8})            ids that can be read, BIFF8 moved first
//   GetSpreadFormatsFromFileName(faRead, name, -1)  ids whose extensions hold the name's
//   CreateSpreadReader(workbook, id) / CreateSpreadWriter(workbook, id)
// A "class" is a TsSpreadReaderClass / TsSpreadWriterClass made by
// SpreadReaderClass<TMyReader>() / SpreadWriterClass<TMyWriter>(): a factory that constructs
// the object with the workbook and then calls its Init() (the constructor's overridable hooks,
// such as AddBuiltinNumFormats, run there), plus the reader's static CheckFileFormat(stream).
//
// A reader derives from TsCustomSpreadReader (or TsSpreadXMLReader, vqmxmlcommon.h) and
// overrides ReadFromStream (the whole file arrives as a memory stream at position 0), sets
// FLimitations in its constructor, and hides the static CheckFileFormat when its files start
// differently. It reports problems that do not stop reading with FWorkbook->AddErrorMsg and
// stops with an exception; an ETarrowindReaderFinal stops the detection walk with its own
// message (a password-protected or damaged file that no other reader will take).
// A writer derives from TsCustomSpreadWriter, overrides WriteToStream and the Write<Value>
// operations; WriteToFile writes through a temporary file that replaces the target only when
// complete, so a failed write leaves the old target as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UStreams.h"
#include "app/UStringList.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmStreams.h"

namespace quarlen {

using TsSpreadFormatID = int32_t;
using TsSpreadFormatIDArray = std::vector<TsSpreadFormatID>;

// Extra details for stream reading and writing (none are used by this system's formats).
using TsStreamParams = uint32_t;

enum TsFormatAccess : int32_t { faRead = 0, faWrite = 1, faReadWrite = 2 };

// A reader error after which no other format is tried: the file is ours but cannot be read
// (protected by a password, truncated or damaged). Detection ends with its message.
class ETarrowindReaderFinal : public ETarrowindReader {
 public:
  using ETarrowindReader::ETarrowindReader;
};

// A reader error of a file of the reader's format that one of its checks refuses (a package
// part that inflates out of proportion to its packed size, a part that declares a document
// type). No other format is tried, and the file is refused as not valid with this reason.
class ETarrowindReaderRefused : public ETarrowindReader {
 public:
  using ETarrowindReader::ETarrowindReader;
};

// The final messages of a workbook that cannot be read, naming the file (when it is known; a
// workbook read from a stream has none).
std::string EncryptedWorkbookMessage(const std::string& fileName);
std::string DamagedWorkbookMessage(const std::string& fileName, const std::string& reason);

// What a file format can hold.
struct TsLimitations {
  uint32_t MaxRowCount = 65536;
  uint32_t MaxColCount = 256;
  uint32_t MaxPaletteSize = 2147483647;
  uint32_t MaxSheetNameLength = 2147483647;
  uint32_t MaxCharsInTextCell = 0;
};

class TsBasicSpreadReader;
class TsBasicSpreadWriter;

struct TsSpreadReaderClass {
  std::unique_ptr<TsBasicSpreadReader> (*Create)(TsWorkbook* workbook) = nullptr;
  bool (*CheckFileFormat)(TStream& stream) = nullptr;
  explicit operator bool() const { return Create != nullptr; }
};

struct TsSpreadWriterClass {
  std::unique_ptr<TsBasicSpreadWriter> (*Create)(TsWorkbook* workbook) = nullptr;
  explicit operator bool() const { return Create != nullptr; }
};

// ------------------------------------------------------------------------- bases

class TsBasicSpreadReaderWriter {
 public:
  explicit TsBasicSpreadReaderWriter(TsWorkbook* workbook) : FWorkbook(workbook) {}
  virtual ~TsBasicSpreadReaderWriter() = default;
  TsBasicSpreadReaderWriter(const TsBasicSpreadReaderWriter&) = delete;
  TsBasicSpreadReaderWriter& operator=(const TsBasicSpreadReaderWriter&) = delete;

  // Second phase of construction, run by the registry's factory (virtual hooks live here).
  virtual void Init() {}
  void GetLimitations(TsLimitations& limitations) const { limitations = FLimitations; }
  const TsLimitations& Limitations() const { return FLimitations; }
  TsWorkbook* Workbook() const { return FWorkbook; }

 protected:
  TsWorkbook* FWorkbook;
  TsWorksheet* FWorksheet = nullptr;
  TsLimitations FLimitations;
};

class TsBasicSpreadReader : public TsBasicSpreadReaderWriter {
 public:
  using TsBasicSpreadReaderWriter::TsBasicSpreadReaderWriter;
  // A class operation in every reader: static bool CheckFileFormat(TStream& stream).
  virtual void ReadFromFile(const std::string& fileName, const std::string& password = "",
                            TsStreamParams params = 0) = 0;
  virtual void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) = 0;
  virtual void ReadFromStrings(const TStringList& lines, TsStreamParams params = 0) = 0;
};

class TsBasicSpreadWriter : public TsBasicSpreadReaderWriter {
 public:
  using TsBasicSpreadReaderWriter::TsBasicSpreadReaderWriter;
  // Row and column excesses add workbook messages; a sheet name too long raises Exception.
  virtual void CheckLimitations();
  virtual void WriteToFile(const std::string& fileName, bool overwrite = false, TsStreamParams params = 0) = 0;
  virtual void WriteToStream(TStream& stream, TsStreamParams params = 0) = 0;
  virtual void WriteToStrings(TStringList& lines, TsStreamParams params = 0) = 0;
};

class TsCustomSpreadReader : public TsBasicSpreadReader {
 public:
  explicit TsCustomSpreadReader(TsWorkbook* workbook);
  ~TsCustomSpreadReader() override;

  void Init() override;  // AddBuiltinNumFormats

  // True for every stream that does not start with the ZIP signature.
  static bool CheckFileFormat(TStream& stream);
  virtual bool ConfirmFileFormat(TStream& stream);

  // Reads the whole file into a memory stream (or, with the workbook's woFileStream /
  // woBufStream options, opens it as a file or buffered stream) and calls ReadFromStream.
  void ReadFromFile(const std::string& fileName, const std::string& password = "",
                    TsStreamParams params = 0) override;
  // The default loads the stream as text lines and calls ReadFromStrings.
  void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) override;
  // Raises "Tried to read a spreadsheet using an unsupported format".
  void ReadFromStrings(const TStringList& lines, TsStreamParams params = 0) override;

  // Tidying of a sheet's column and row records once its cells are read.
  void FixCols(TsWorksheet* sheet);
  void FixRows(TsWorksheet* sheet);

 protected:
  virtual void AddBuiltinNumFormats() {}
  // Record operations of the BIFF readers; the base raises.
  virtual void ReadBlank(TStream& stream);
  virtual void ReadBool(TStream& stream);
  virtual void ReadFormula(TStream& stream);
  virtual void ReadLabel(TStream& stream);
  virtual void ReadNumber(TStream& stream);

  // The cell a record fills: in virtual mode FVirtualCell, cleared and set to (row, col);
  // otherwise a new cell of the sheet (of the given format, else of its row's or column's).
  TCell* BeginCell(TsWorksheet* sheet, uint32_t row, uint32_t col);
  TCell* BeginCell(TsWorksheet* sheet, uint32_t row, uint32_t col, int32_t formatIndex);
  // In virtual mode hands the finished cell to the workbook's read event; it is not kept.
  void EndCell(TCell* cell) {
    if (FIsVirtualMode && cell == &FVirtualCell) FireVirtualCell(*cell);
  }
  void FireVirtualCell(const TCell& cell);
  // A cell of another sheet, or beyond the columns seen.
  [[gnu::noinline]] void NoteVirtualSheetOrColumn(const TCell& cell);
  void KeepResponsiveEvery1024Cells();

  // A row record the file gives for the sheet being read. A virtual-mode read holds records
  // without a format or options as runs of equal records on consecutive rows until FixRows
  // knows whether the sheet keeps them: most writers give every row a height, and the records
  // of a sheet whose rows are all alike would otherwise grow with it, only to be dropped.
  void AddRowRecord(TsWorksheet* sheet, const TsRowRecord& record);
  // Puts the held runs into their sheet's records; whatever else touches the records of the
  // sheet being read calls it first.
  void StoreRowRuns();

  std::unique_ptr<TsCellFormatList> FCellFormatList;  // made by the concrete reader
  std::vector<std::unique_ptr<TsFont>> FFontList;
  TCell FVirtualCell;
  bool FIsVirtualMode = false;
  uint32_t FCellsHeld = 0;  // cells read into the workbook
  // The columns of FVirtualSheet that got a cell below the first row: the sheet holds none of
  // them, and FixCols must still see them.
  const TsWorksheet* FVirtualSheet = nullptr;
  std::vector<uint8_t> FVirtualColUsed;  // bytes: a cheaper store per cell than bits
  uint32_t FVirtualLastRow = 0;  // of FVirtualSheet's cells below the first row; 0 for none
  // Rows Record.Row to Last alike, ascending, none of them in FRunSheet's records.
  struct TRowRun {
    TsRowRecord Record;
    uint32_t Last;
  };
  TsWorksheet* FRunSheet = nullptr;
  std::vector<TRowRun> FRowRuns;
  TStringList FNumFormatList;  // file number-format id -> format string
};

class TsCustomSpreadWriter : public TsBasicSpreadWriter {
 public:
  explicit TsCustomSpreadWriter(TsWorkbook* workbook);
  ~TsCustomSpreadWriter() override;

  void Init() override;  // AddBuiltinNumFormats

  // overwrite false and an existing file: EFCreateError "File \"%s\" already exists.".
  // Otherwise WriteToStream into a new file beside the target, renamed over it once complete.
  void WriteToFile(const std::string& fileName, bool overwrite = false, TsStreamParams params = 0) override;
  // The default writes WriteToStrings' lines as text.
  void WriteToStream(TStream& stream, TsStreamParams params = 0) override;
  // Raises "Tried to write a spreadsheet using an unsupported format".
  void WriteToStrings(TStringList& lines, TsStreamParams params = 0) override;

  int FindNumFormatInList(const std::string& formatString) const;
  virtual void GetSheetDimensions(TsWorksheet* sheet, uint32_t& firstRow, uint32_t& lastRow, uint32_t& firstCol,
                                  uint32_t& lastCol);
  virtual void ListAllNumFormats();
  // Formula cells go to WriteFormula, others by value type; then WriteComment when the cell
  // has a comment.
  virtual void WriteCellToStream(TStream& stream, TCell* cell);
  void WriteCellsToStream(TStream& stream, const TsCells& cells);

  const TStringList& NumFormatList() const { return FNumFormatList; }

 protected:
  virtual void AddBuiltinNumFormats() {}
  virtual void WriteBlank(TStream& stream, uint32_t row, uint32_t col, TCell* cell) = 0;
  virtual void WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value, TCell* cell) = 0;
  virtual void WriteComment(TStream& stream, TCell* cell);
  virtual void WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) = 0;
  virtual void WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value, TCell* cell) = 0;
  virtual void WriteFormula(TStream& stream, uint32_t row, uint32_t col, TCell* cell);
  virtual void WriteLabel(TStream& stream, uint32_t row, uint32_t col, const std::string& value, TCell* cell) = 0;
  virtual void WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) = 0;

  TStringList FNumFormatList;
};

template <class T>
TsSpreadReaderClass SpreadReaderClass() {
  TsSpreadReaderClass result;
  result.Create = [](TsWorkbook* workbook) -> std::unique_ptr<TsBasicSpreadReader> {
    auto reader = std::make_unique<T>(workbook);
    reader->Init();
    return reader;
  };
  result.CheckFileFormat = &T::CheckFileFormat;
  return result;
}

template <class T>
TsSpreadWriterClass SpreadWriterClass() {
  TsSpreadWriterClass result;
  result.Create = [](TsWorkbook* workbook) -> std::unique_ptr<TsBasicSpreadWriter> {
    auto writer = std::make_unique<T>(workbook);
    writer->Init();
    return writer;
  };
  return result;
}

// ------------------------------------------------------------------------- registry

struct TsSpreadFormatData {
  TsSpreadFormatID FormatID = fidUnknown;
  std::string FormatName;
  std::string TechnicalName;
  std::vector<std::string> FileExtensions;  // with their "."; the first is the default
  TsSpreadReaderClass ReaderClass;
  TsSpreadWriterClass WriterClass;

  int FileExtensionCount() const { return static_cast<int>(FileExtensions.size()); }
  std::string GetFileExtension(int i) const;
  bool Matches(TsFormatAccess access) const;
};

class TsSpreadFormatRegistry {
 public:
  TsSpreadFormatRegistry() = default;
  TsSpreadFormatRegistry(const TsSpreadFormatRegistry&) = delete;
  TsSpreadFormatRegistry& operator=(const TsSpreadFormatRegistry&) = delete;

  // The checks and id rules of RegisterSpreadFormat; answers the new entry's id.
  TsSpreadFormatID Register(TsSpreadFormatID format, TsSpreadReaderClass readerClass,
                            TsSpreadWriterClass writerClass, const std::string& formatName,
                            const std::string& technicalName, const std::vector<std::string>& extensions);
  // Attaches a class to a registered row (raises when the id is not registered).
  void SetReaderClass(TsSpreadFormatID id, TsSpreadReaderClass readerClass);
  void SetWriterClass(TsSpreadFormatID id, TsSpreadWriterClass writerClass);

  int Add(std::unique_ptr<TsSpreadFormatData> entry);
  int IndexOf(TsSpreadFormatID id) const;
  TsSpreadFormatData* GetFormatData(TsSpreadFormatID id);
  std::string GetDefaultExtension(TsSpreadFormatID id);
  TsSpreadReaderClass GetReaderClass(TsSpreadFormatID id);
  TsSpreadWriterClass GetWriterClass(TsSpreadFormatID id);
  // Moves the priority formats to the front (for good), then lists by access.
  TsSpreadFormatIDArray GetFormats(TsFormatAccess access, const TsSpreadFormatIDArray& priorityFormats);
  TsSpreadFormatIDArray GetFormatsFromFileName(TsFormatAccess access, const std::string& fileName,
                                               TsSpreadFormatID priorityFormat = fidUnknown);

  int Count() const { return static_cast<int>(FList.size()); }
  const TsSpreadFormatData& Item(int index) const { return *FList[static_cast<size_t>(index)]; }

 private:
  std::vector<std::unique_ptr<TsSpreadFormatData>> FList;
  TsSpreadFormatID FCachedID = fidUnknown;
  TsSpreadFormatData* FCachedData = nullptr;
  int32_t FUserFormatCount = 0;
};

// The process-wide registry, filled with the built-in rows on first use.
TsSpreadFormatRegistry& SpreadFormatRegistry();
// Registers the built-in rows (and the classes that exist) into a registry.
void RegisterBuiltinSpreadFormats(TsSpreadFormatRegistry& registry);

TsSpreadFormatID RegisterSpreadFormat(TsSpreadFormatID format, TsSpreadReaderClass readerClass,
                                      TsSpreadWriterClass writerClass, const std::string& formatName,
                                      const std::string& technicalName, const std::vector<std::string>& extensions);
TsSpreadFormatIDArray GetSpreadFormats(TsFormatAccess access = faReadWrite,
                                       const TsSpreadFormatIDArray& priorityFormats = {});
TsSpreadFormatIDArray GetSpreadFormatsFromFileName(TsFormatAccess access, const std::string& fileName,
                                                   TsSpreadFormatID priorityFormat = fidUnknown);
TsSpreadReaderClass GetSpreadReaderClass(TsSpreadFormatID id);
TsSpreadWriterClass GetSpreadWriterClass(TsSpreadFormatID id);
std::string GetSpreadFormatDefaultExt(TsSpreadFormatID id);

// Null when the id has no reader / writer.
std::unique_ptr<TsBasicSpreadReader> CreateSpreadReader(TsWorkbook* workbook, TsSpreadFormatID id);
std::unique_ptr<TsBasicSpreadWriter> CreateSpreadWriter(TsWorkbook* workbook, TsSpreadFormatID id);

// The stream starts with the ZIP local-header signature "PK\3\4"; its position is kept.
bool HasZipSignature(TStream& stream);

}  // namespace quarlen
