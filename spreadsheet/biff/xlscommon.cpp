// The BIFF record stream, its code tables, defined names with formula tokens, and the record
// handlers that the BIFF2, BIFF5 and BIFF8 readers share.
#include "spreadsheet/biff/xlscommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "spreadsheet/biff/uvirtuallayer_ole.h"
#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"
#include "text/UEncoding.h"
#include "text/UUtf8.h"

namespace quarlen {

namespace {

// Reads a little-endian 16-bit value from two bytes that the caller has already checked are in
// range; bytes 0x34, 0x12 give 0x1234.
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Merged and hyperlink ranges create a cell for each cell they cover; a sheet's ranges may
// create this many in all, so that a few records cannot fill the memory.
constexpr uint64_t kRangeCellBudget = 2097152;
// Merged ranges larger than this create no cells (the worksheet's own rule).
constexpr uint64_t kMaxMergeCellsCreated = 1048576;

}  // namespace

// ===================================================================== record cursor

TBiffRecordCursor::TBiffRecordCursor(const uint8_t* stream, size_t streamSize, size_t headerPos)
    : FStream(stream), FStreamSize(streamSize), FHeaderPos(headerPos) {
  // The 4-byte header holds the record id and then the body size. ReadSubStream checks that both
  // the header and the body fit in the stream before it builds a cursor, so these reads and FEnd
  // stay inside the data.
  FId = LE16(stream + headerPos);
  FSize = LE16(stream + headerPos + 2);
  FPartStart = headerPos + 4;
  FPos = FPartStart;
  FEnd = FPartStart + FSize;
}

// FPos never passes FEnd, so the subtraction cannot wrap. The exception thrown here is the one
// RunHandler catches, which turns a short record into a logged message instead of an aborted read.
void TBiffRecordCursor::Need(size_t count) const {
  if (FEnd - FPos < count) throw EBiffRecordTooShort("record too short");
}

uint8_t TBiffRecordCursor::U8() {
  Need(1);
  return FStream[FPos++];
}

// Each read goes through Need first, so a read past the body throws rather than touching the next
// record's bytes.
uint16_t TBiffRecordCursor::U16() {
  Need(2);
  uint16_t v = LE16(FStream + FPos);
  FPos += 2;
  return v;
}

uint32_t TBiffRecordCursor::U32() {
  Need(4);
  const uint8_t* p = FStream + FPos;
  FPos += 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes 7 down to 0 are shifted in, so byte 0 becomes the least significant byte of the bit
// pattern. The result is the same whatever the host's integer byte order, and memcpy then
// reinterprets those bits as a double.
double TBiffRecordCursor::F64() {
  Need(8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | FStream[FPos + static_cast<size_t>(i)];
  FPos += 8;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void TBiffRecordCursor::Skip(size_t count) {
  Need(count);
  FPos += count;
}

// The view points into the stream buffer and is not copied, so it is only valid while FData (or
// the caller's buffer) is alive.
std::string_view TBiffRecordCursor::Bytes(size_t count) {
  Need(count);
  std::string_view v(reinterpret_cast<const char*>(FStream + FPos), count);
  FPos += count;
  return v;
}

// The offset is measured from the start of the current part, which is the CONTINUE body after
// NextContinue. An offset equal to the part size is allowed and leaves nothing to read.
void TBiffRecordCursor::SetOffset(size_t offset) {
  if (offset > FEnd - FPartStart) throw EBiffRecordTooShort("record too short");
  FPos = FPartStart + offset;
}

// Advances to the body of a CONTINUE record that directly follows the current part. It returns
// false at the end of the stream or when another record id follows. A CONTINUE whose body does not
// fit throws ETarrowindReader, not the short-record exception that RunHandler catches.
bool TBiffRecordCursor::NextContinue() {
  if (FStreamSize - FEnd < 4 || LE16(FStream + FEnd) != biff::CONTINUE) return false;
  size_t size = LE16(FStream + FEnd + 2);
  if (FStreamSize - FEnd - 4 < size) throw ETarrowindReader(kBiffTruncatedMsg);
  FPartStart = FEnd + 4;
  FPos = FPartStart;
  FEnd = FPartStart + size;
  return true;
}

// ===================================================================== codes and strings

std::string CodePageToEncoding(uint16_t codePage) {
  // An unknown code page yields an empty string, which ReadCodePage ignores so that the current
  // encoding stays in effect. Codes 1250 to 1258 are built by number, so 1251 gives "cp1251";
  // 10000 and 32768 both give "macintosh".
  switch (codePage) {
    case 437: return "cp437";
    case 850: return "cp850";
    case 852: return "cp852";
    case 866: return "cp866";
    case 874: return "cp874";
    case 932: return "cp932";
    case 936: return "cp936";
    case 949: return "cp949";
    case 950: return "cp950";
    case 1200: return "ucs2le";
    case 10000:
    case 32768: return "macintosh";
    case 32769: return "cp1252";
    default:
      if (codePage >= 1250 && codePage <= 1258) return "cp" + std::to_string(codePage);
      return "";
  }
}

// With bit 1 set, the upper 30 bits are a signed integer; otherwise they are the top 30 bits of a
// double whose remaining bits are zero. Bit 0 then divides by 100. Example: 0x19F has bits 1 and 0
// set and 0x19F >> 2 = 103, so the result is 1.03.
double DecodeRK(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, 8);
  }
  if (rk & 1) value /= 100;
  return value;
}

// A trailing odd byte is dropped because only size / 2 units are read. A high surrogate followed
// by a low surrogate becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. Any surrogate that is left unpaired becomes U+FFFD.
void AppendUtf16LEToUtf8(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = LE16(p + 2 * i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
      uint32_t d = LE16(p + 2 * i + 2);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        AppendUtf8Char(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    AppendUtf8Char(out, c);
  }
}

// Each byte is taken as the code point of the same value, 0 to 255.
void AppendLatin1ToUtf8(std::string_view bytes, std::string& out) {
  for (unsigned char c : bytes) AppendUtf8Char(out, c);
}

// CR, LF and CRLF each become a single CRLF, and every trailing line break is then removed.
// Example: "a\nb\r\n" becomes "a\r\nb".
std::string NormalizeNoteLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

namespace {

// Indexed by TsFillStyle ordinal, each entry holds the file's pattern code. The 19 values are 0 to
// 18, each used once, so the reverse search in BiffPatternToFillStyle finds at most one style per
// code.
constexpr uint8_t kFillPatternCodes[] = {0, 1, 3, 2, 4, 17, 18, 5, 6, 8, 7, 11, 12, 14, 13, 9, 16, 10, 15};

// W and H are the width and height in millimetres.
struct TPaper {
  double W, H;
};
// Paper sizes 0 to 90 in millimetres.
constexpr TPaper kPaperSizes[91] = {
    {0, 0}, {215.9, 279.4}, {215.9, 279.4}, {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6},
    {139.7, 215.9}, {184.15, 266.7}, {297, 420}, {210, 297}, {210, 297}, {148, 210},
    {250, 353}, {182, 257}, {215.9, 330.2}, {215, 275}, {254, 355.6}, {279.4, 431.8},
    {215.9, 279.4}, {98.425, 225.425}, {104.775, 241.3}, {114.3, 263.525}, {120.65, 279.4}, {127, 292.1},
    {431.8, 558.8}, {558.8, 863.6}, {863.6, 1117.6}, {110, 220}, {162, 229}, {324, 458},
    {229, 324}, {114, 162}, {114, 229}, {250, 353}, {176, 250}, {176, 125},
    {110, 230}, {98.425, 190.5}, {92.075, 165.1}, {377.825, 279.4}, {215.9, 304.8}, {215.9, 330.2},
    {250, 353}, {100, 148}, {228.6, 279.4}, {254, 279.4}, {381, 279.4}, {220, 220},
    {0, 0}, {0, 0}, {241.3, 304.8}, {241.3, 381}, {296.9, 457.2}, {235, 322.3},
    {215.9, 279.4}, {210, 297}, {241.3, 304.8}, {227, 356}, {305, 487}, {215.9, 322.3},
    {210, 330}, {148, 210}, {182, 257}, {322, 445}, {174, 235}, {201, 276},
    {420, 594}, {297, 420}, {322, 445}, {200, 148}, {105, 148}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {279.4, 215.9}, {420, 297}, {297, 210},
    {210, 148}, {364, 257}, {257, 182}, {148, 100}, {148, 200}, {148, 105},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {128, 182}, {182, 128},
    {304.8, 279.4},
};

// This 64-entry table is what Biff5DefaultPaletteRGB returns.
constexpr uint32_t kBiff5Palette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x8080FF, 0x802060, 0xFFFFC0, 0xA0E0F0, 0x600080, 0xFF8080, 0x0080C0, 0xC0C0FF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CFFF, 0x69FFFF, 0xE0FFE0, 0xFFFF80, 0xA6CAF0, 0xDD9CB3, 0xB38FEE, 0xE3E3E3,
    0x2A6FF9, 0x3FB8CD, 0x488436, 0x958C41, 0x8E5E42, 0xA0627A, 0x624FAC, 0x969696,
    0x1D2FBE, 0x286676, 0x004500, 0x453E01, 0x6A2813, 0x85396A, 0x4A3285, 0x424242};

}  // namespace

// A style whose ordinal lies beyond the table maps to code 0.
uint8_t FillStyleToBiffPattern(TsFillStyle style) {
  size_t i = static_cast<size_t>(style);
  return i < std::size(kFillPatternCodes) ? kFillPatternCodes[i] : 0;
}

// The search starts at index 1 because code 0 is already answered above. An unknown code also
// gives fsNoFill, so ApplyXFFill treats it like no pattern.
TsFillStyle BiffPatternToFillStyle(uint32_t code) {
  if (code == 0) return fsNoFill;
  for (size_t i = 1; i < std::size(kFillPatternCodes); ++i)
    if (kFillPatternCodes[i] == code) return static_cast<TsFillStyle>(i);
  return fsNoFill;
}

// Codes above 90 return false and leave width and height untouched. Codes 0 to 90 copy the table
// entry, including the entries that are 0 by 0.
bool PaperSizeMM(uint32_t code, double& width, double& height) {
  if (code > 90) return false;
  width = kPaperSizes[code].W;
  height = kPaperSizes[code].H;
  return true;
}

const uint32_t* Biff5DefaultPaletteRGB() { return kBiff5Palette; }

// ===================================================================== names and links

void TsBIFFDefinedName::UpdateSheetIndex(const std::string& sheetName, int32_t sheetIndex) {
  // SheetNames holds either one sheet name or two joined by a tab. With "Data\tSum", sheetName
  // "Data" sets Sheet and "Sum" sets Sheet2. The check tab == sheetName.size() stops a name that
  // is only a prefix of the first part from matching. Only 3D cell and range elements are touched.
  for (TsFormulaElement& e : Formula) {
    if ((e.ElementKind != fekCell3d && e.ElementKind != fekCellRange3d) || e.SheetNames.empty()) continue;
    size_t tab = e.SheetNames.find('\t');
    if (tab == std::string::npos) {
      if (e.SheetNames == sheetName) e.Sheet = sheetIndex;
    } else {
      if (e.SheetNames.compare(0, tab, sheetName) == 0 && tab == sheetName.size()) e.Sheet = sheetIndex;
      if (e.SheetNames.compare(tab + 1, std::string::npos, sheetName) == 0) e.Sheet2 = sheetIndex;
    }
  }
}

// An existing entry with the same name is reused, and its kind is left unchanged. A new entry is
// appended, so the returned index stays stable for later lookups.
int TsBIFFExternSheetList::AddSheet(const std::string& sheetName, int32_t kind) {
  int i = IndexOfSheet(sheetName);
  if (i >= 0) return i;
  FItems.push_back(std::make_unique<TsBIFFExternSheet>(sheetName, kind));
  return Count() - 1;
}

// Linear search by exact name; -1 means the name is absent.
int TsBIFFExternSheetList::IndexOfSheet(const std::string& sheetName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->SheetName == sheetName) return static_cast<int>(i);
  return -1;
}

// The list owns the item; the returned pointer stays valid while the list holds it.
TsBIFFLinkListItem* TsBIFFLinkLists::Add(TsWorksheet* worksheet) {
  FItems.push_back(std::make_unique<TsBIFFLinkListItem>(worksheet));
  return FItems.back().get();
}

// Searching from the newest entry means that when a worksheet was added more than once, its last
// list is the one returned. nullptr means none was added.
TsBIFFExternSheetList* TsBIFFLinkLists::GetLinkList(const TsWorksheet* worksheet) const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Worksheet == worksheet) return &(*it)->ExternSheets;
  return nullptr;
}

// ===================================================================== reader

TsSpreadBIFFReader::TsSpreadBIFFReader(TsWorkbook* workbook) : TsCustomSpreadReader(workbook) {
  // The limits are the BIFF grid of 65536 rows by 256 columns, a 64-colour palette, 31-character
  // sheet names and 32000 characters per text cell.
  FCellFormatList = std::make_unique<TsCellFormatList>(true);
  FLimitations.MaxRowCount = 65536;
  FLimitations.MaxColCount = 256;
  FLimitations.MaxPaletteSize = 64;
  FLimitations.MaxSheetNameLength = 31;
  FLimitations.MaxCharsInTextCell = 32000;
}

// The held formula cell is flushed before the column and row fixes, so a string result still
// waiting for its STRING record is delivered while this sheet is current.
void TsSpreadBIFFReader::AfterSheet() {
  FlushHeldFormulaCell();
  FixCols(FWorksheet);
  FixRows(FWorksheet);
}

TsSpreadBIFFReader::~TsSpreadBIFFReader() = default;

// The file must start with the 8-byte OLE compound-file signature and must also contain
// streamPath. The stream position is restored on both the normal path and the exception path, so
// callers can probe without losing their place.
bool TsSpreadBIFFReader::CheckOLEFileFormat(TStream& stream, const char* streamPath) {
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  int64_t keep = stream.Position();
  bool result = false;
  try {
    stream.SetPosition(0);
    uint8_t head[8];
    if (stream.Read(head, 8) == 8 && std::memcmp(head, kSignature, 8) == 0) {
      stream.SetPosition(0);
      TVirtualLayer_OLE layer(stream);
      result = layer.Initialize() && layer.FileExists(streamPath);
    }
  } catch (...) {
    stream.SetPosition(keep);
    throw;
  }
  stream.SetPosition(keep);
  return result;
}

void TsSpreadBIFFReader::PopulatePalette() {
  FPalette.Clear();
  FPalette.AddBuiltinColors(false);
}

void TsSpreadBIFFReader::AddBuiltinNumFormats() {
  FNumFormatStrings.clear();
  AddBuiltinExcelNumFormats(FNumFormatStrings, FWorkbook->FormatSettings, 163);
}

// An empty stream is rejected. A memory stream is read in place without copying. Any other stream
// is copied into a vector that lives until InternalReadFromBytes returns, which matters because
// FData and every cursor view point into it.
void TsSpreadBIFFReader::InternalReadFromStream(TStream& stream) {
  int64_t size = stream.Size();
  if (size <= 0) throw ETarrowindReader("[TsSpreadBIFFReader.InternalReadFromStream] Reading of OLE document failed");
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    InternalReadFromBytes(memory->Memory(), static_cast<size_t>(size));
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), bytes.size());
  InternalReadFromBytes(bytes.data(), bytes.size());
}

// FData and FDataSize are only valid during this call. They are cleared before ApplyDefinedNames,
// which works only on the parsed names. Globals are read first and fill FSheetPositions and the
// worksheet list used by the loop below.
void TsSpreadBIFFReader::InternalReadFromBytes(const uint8_t* data, size_t size) {
  if (size == 0) throw ETarrowindReader("[TsSpreadBIFFReader.InternalReadFromStream] Reading of OLE document failed");
  FData = data;
  FDataSize = size;
  size_t pos = 0;
  FSheetNumber = 0;
  ReadWorkbookGlobals(pos);
  const size_t globalsEnd = pos;
  while (FSheetNumber < FWorkbook->GetWorksheetCount()) {
    // Each sheet starts where its BOUNDSHEET record says when a BOF stands there, else
    // after the sub-stream before it. A sheet placed at a BOF inside the globals (their own)
    // has no worksheet of its own: reading the globals again would pass an empty table off as
    // its content.
    if (static_cast<size_t>(FSheetNumber) < FSheetPositions.size()) {
      // When the recorded position is outside the data or no BOF stands there, pos keeps the end
      // of the previous sub-stream, so sheets are then read in file order.
      size_t at = FSheetPositions[static_cast<size_t>(FSheetNumber)];
      if (at < globalsEnd && globalsEnd - at >= 4 && LE16(FData + at) == biff::BOF)
        throw ETarrowindReaderFinal(DamagedWorkbookMessage(
            FWorkbook->FileName,
            "sheet \"" + FWorkbook->GetWorksheetByIndex(FSheetNumber)->GetName() + "\" has no worksheet part"));
      if (at < FDataSize && FDataSize - at >= 4 && LE16(FData + at) == biff::BOF) pos = at;
    }
    // Running out of data ends the loop even when sheets listed in the globals are still unread;
    // those worksheets keep no content.
    if (pos >= FDataSize) break;
    ReadWorksheet(pos);
    ++FSheetNumber;
  }
  // Clearing the pointer makes sure nothing reads a buffer that may be freed once the caller
  // returns.
  FData = nullptr;
  FDataSize = 0;
  ApplyDefinedNames();
}

// FInGlobals lets shared handlers such as ReadProtect and ReadPassword write to the workbook
// instead of a sheet. FixColors runs once the whole globals stream is read, because a PALETTE
// record can come after the fonts and XFs that refer to its indices.
void TsSpreadBIFFReader::ReadWorkbookGlobals(size_t& pos) {
  FInGlobals = true;
  FWorksheet = nullptr;
  pos = ReadSubStream(pos, true);
  FixColors();
  FInGlobals = false;
}

// Per-sheet state is reset here: the pending formula cell, the note being assembled and the
// range-cell budget. A note or held formula from one sheet therefore cannot leak into the next,
// and each sheet gets the full kRangeCellBudget.
void TsSpreadBIFFReader::ReadWorksheet(size_t& pos) {
  FWorksheet = FWorkbook->GetWorksheetByIndex(FSheetNumber);
  FPendingFormulaCell = nullptr;
  FNoteText.clear();
  FNoteTotal = 0;
  FNoteCell = nullptr;
  FRangeCellBudget = kRangeCellBudget;
  BeforeSheet();
  pos = ReadSubStream(pos, false);
  AfterSheet();
}

// The first record, when it is one of the four ids treated as BOF, opens this sub-stream and is
// skipped. Any later BOF starts a nested sub-stream whose records are ignored until its matching
// EOF. The return value is the position after this sub-stream's EOF, or the end of the data if no
// EOF comes.
size_t TsSpreadBIFFReader::ReadSubStream(size_t pos, bool globals) {
  int depth = 0;
  bool first = true;
  while (pos < FDataSize) {
    // A header cut short or a body longer than the data left ends the whole read, because record
    // boundaries can no longer be trusted.
    if (FDataSize - pos < 4) throw ETarrowindReader(kBiffTruncatedMsg);
    uint16_t id = LE16(FData + pos);
    size_t size = LE16(FData + pos + 2);
    if (FDataSize - pos - 4 < size) throw ETarrowindReader(kBiffTruncatedMsg);
    TBiffRecordCursor r(FData, FDataSize, pos);
    bool isBof = id == biff::BOF || id == biff::BOF2 || id == 0x0209 || id == 0x0409;
    // The `first` flag is cleared for every record, so a BOF counts as the opener only when it is
    // the very first record.
    if (isBof && first) {
      first = false;
      pos = r.NextRecordPos();
      continue;
    }
    first = false;
    if (isBof) {
      ++depth;  // a sub-stream inside this one (an embedded chart): skipped to its EOF
    } else if (id == biff::EOF_) {
      if (depth == 0) return r.NextRecordPos();
      --depth;
    } else if (depth == 0) {
      // Records with no handler are skipped silently; only records at depth 0 reach a handler.
      THandler handler = globals ? GlobalsHandler(id) : SheetHandler(id);
      if (handler != nullptr) RunHandler(handler, r, id, pos);
    }
    pos = r.NextRecordPos();
  }
  return pos;
}

// Only EBiffRecordTooShort is caught, so a record with too few bytes is logged with its id and
// position and the read goes on. Any other exception, such as a truncated CONTINUE or an encrypted
// file, propagates and stops reading.
void TsSpreadBIFFReader::RunHandler(THandler handler, TBiffRecordCursor& r, uint16_t id, size_t pos) {
  try {
    (this->*handler)(r);
  } catch (const EBiffRecordTooShort&) {
    FWorkbook->AddErrorMsgFmt("Record 0x%.4X at position %d is too short; it was skipped.",
                              static_cast<unsigned>(id), static_cast<int>(pos));
  }
}

// Logs a structure error for the named record; the position is printed as an int.
void TsSpreadBIFFReader::NoteMessage(const char* recordName, size_t position) {
  FWorkbook->AddErrorMsgFmt("File structure error in %s record, position %d.", recordName,
                            static_cast<int>(position));
}

// --- strings ---

void TsSpreadBIFFReader::SetCodePage(const std::string& encoding) {
  // The decoder is dropped only when the encoding really changes; DecodeBytes recreates it lazily
  // for the new encoding.
  if (encoding == FCodePage) return;
  FCodePage = encoding;
  FDecoder.reset();
}

// Under "ucs2le", bytes are read as UTF-16LE only when their count is even and they contain a zero
// byte; "A\0B\0" gives "AB". Other bytes under that code page, and all bytes when no code page is
// set, go through the UTF-8 check and the cp1252 fallback. Any other code page uses a decoder
// cached for FCodePage.
std::string TsSpreadBIFFReader::DecodeBytes(std::string_view bytes) {
  std::string out;
  TTextDecoder* decoder;
  bool utf16 = FCodePage == "ucs2le";
  if (utf16 && bytes.size() % 2 == 0 && bytes.find('\0') != std::string_view::npos) {
    AppendUtf16LEToUtf8(bytes, out);
    return out;
  }
  // Code page 1200 with byte strings (Gnumeric's BIFF5 stores ASCII texts as single bytes
  // under it) and no code page at all: UTF-8 when the bytes are, else cp1252.
  if (FCodePage.empty() || utf16) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    if (!FFallbackDecoder) FFallbackDecoder = std::make_unique<TTextDecoder>("cp1252");
    decoder = FFallbackDecoder.get();
  } else {
    if (!FDecoder) FDecoder = std::make_unique<TTextDecoder>(FCodePage);
    decoder = FDecoder.get();
  }
  decoder->Decode(bytes.data(), bytes.size(), out);
  return out;
}

// --- formats ---

void TsSpreadBIFFReader::SetNumFormat(uint32_t index, const std::string& formatString) {
  // Indices of 0x10000 and above are ignored. The vector grows to index + 1, filling any gap with
  // empty strings.
  if (index >= 0x10000) return;
  if (FNumFormatStrings.size() <= index) FNumFormatStrings.resize(index + 1);
  FNumFormatStrings[index] = formatString;
}

const std::string* TsSpreadBIFFReader::NumFormatAt(uint32_t index) const {
  // nullptr means past the end; a gap inside the vector yields a pointer to an empty string.
  return index < FNumFormatStrings.size() ? &FNumFormatStrings[index] : nullptr;
}

// The file font index is mapped to a workbook font, and workbook indices above 1 mark the font as
// used. Format index 0, or a format string that is missing, empty or "General", leaves the number
// format unset. Otherwise the string is registered with the workbook and its parsed kind is
// stored.
TsCellFormat TsSpreadBIFFReader::NewXFFormat(uint16_t fileFontIndex, uint16_t formatIndex) {
  TsCellFormat f;
  InitFormatRecord(f);
  f.FontIndex = FindFontIndex(fileFontIndex);
  if (f.FontIndex > 1) f.UsedFormattingFields |= uffFont;
  if (formatIndex != 0) {
    const std::string* s = NumFormatAt(formatIndex);
    if (s != nullptr && !s->empty() && *s != "General") {
      f.NumberFormatIndex = FWorkbook->AddNumberFormat(*s);
      if (const TsNumFormatParams* params = FWorkbook->GetNumberFormat(f.NumberFormatIndex)) {
        f.NumberFormat = params->GetNumFormat();
        f.NumberFormatStr = *s;
        f.UsedFormattingFields |= uffNumberFormat;
      }
    }
  }
  return f;
}

void TsSpreadBIFFReader::ApplyXFAlignment(TsCellFormat& f, uint8_t align) {
  // Example: align 0x1A gives 2 in the low three bits (centred), has bit 3 set (wrap) and has 1 in
  // bits 4 to 6 (vertically centred). Values not listed leave the default alignment.
  switch (align & 7) {
    case 1: f.HorAlignment = haLeft; break;
    case 2: f.HorAlignment = haCenter; break;
    case 3: f.HorAlignment = haRight; break;
    default: break;
  }
  if (f.HorAlignment != haDefault) f.UsedFormattingFields |= uffHorAlign;
  switch ((align >> 4) & 7) {
    case 0: f.VertAlignment = vaTop; break;
    case 1: f.VertAlignment = vaCenter; break;
    default: break;
  }
  if (f.VertAlignment != vaDefault) f.UsedFormattingFields |= uffVertAlign;
  if (align & 0x08) f.UsedFormattingFields |= uffWordWrap;
}

// Foreground 64 means black and background 65 means transparent; other numbers are palette
// indices, which FixColors resolves later. Pattern 0, or a code with no matching style, adds no
// background.
void TsSpreadBIFFReader::ApplyXFFill(TsCellFormat& f, uint32_t pattern, uint32_t fg, uint32_t bg) {
  TsFillStyle style = BiffPatternToFillStyle(pattern);
  if (pattern == 0 || style == fsNoFill) return;
  f.Background.Style = style;
  f.Background.FgColor = fg == 64 ? scBlack : PaletteIndexToColor(fg);
  f.Background.BgColor = bg == 65 ? scTransparent : PaletteIndexToColor(bg);
  f.UsedFormattingFields |= uffBackground;
}

// The colour is stored even when code is 0, but only a nonzero code sets the border bit. The line
// style is code - 1 with code capped at 13, so code 2 gives style 1 and any code above 13 gives
// style 12.
void TsSpreadBIFFReader::ApplyXFBorder(TsCellFormat& f, TsCellBorder side, uint32_t code, uint32_t color) {
  f.BorderStyles[side].Color = ColorFromIndex(color, false);
  if (code == 0) return;
  f.Border |= BorderBit(side);
  f.BorderStyles[side].LineStyle = static_cast<TsLineStyle>(std::min<uint32_t>(code, 13) - 1);
  f.UsedFormattingFields |= uffBorder;
}

void TsSpreadBIFFReader::ApplyXFProtection(TsCellFormat& f, uint16_t protection) {
  // Values 4 to 7 leave Protection as it was. Only a result other than plain cell locking marks
  // protection as used, so the default lock adds no field.
  switch (protection & 7) {
    case 0: f.Protection = 0; break;
    case 1: f.Protection = cpLockCell; break;
    case 2: f.Protection = cpHideFormulas; break;
    case 3: f.Protection = cpLockCell | cpHideFormulas; break;
    default: break;
  }
  if (f.Protection != cpLockCell) f.UsedFormattingFields |= uffProtection;
}

// The ID is the position in the list, which makes the XF number in cell records equal to the
// format's ID; FindXFIndex and ExtractNumberFormat both rely on this.
void TsSpreadBIFFReader::AddXF(TsCellFormat format) {
  format.ID = FCellFormatList->Count();
  FCellFormatList->Add(format);
}

// An out-of-range or unknown XF gives workbook format 0. Otherwise the result is whatever index
// AddCellFormat returns for this format in the workbook.
int TsSpreadBIFFReader::FindXFIndex(uint32_t xf) {
  if (xf >= static_cast<uint32_t>(FCellFormatList->Count())) return 0;
  int i = FCellFormatList->FindIndexOfID(static_cast<int>(xf));
  return i < 0 ? 0 : FWorkbook->AddCellFormat(*FCellFormatList->GetItem(i));
}

// An XF number that is out of range yields nfGeneral and an empty string.
void TsSpreadBIFFReader::ExtractNumberFormat(uint32_t xf, TsNumberFormat& kind, std::string& formatString) {
  kind = nfGeneral;
  formatString.clear();
  if (xf >= static_cast<uint32_t>(FCellFormatList->Count())) return;
  const TsCellFormat* format = FCellFormatList->GetItem(static_cast<int>(xf));
  kind = format->NumberFormat;
  formatString = format->NumberFormatStr;
}

// Built-in date and time kinds are converted with the workbook's date mode. Time intervals keep
// the raw value. Any other kind counts as a date only when its format string parses without error
// as a date/time format.
bool TsSpreadBIFFReader::IsDateTime(double value, TsNumberFormat kind, const std::string& formatString,
                                    double& dateTime) {
  switch (kind) {
    case nfShortDateTime:
    case nfShortDate:
    case nfLongDate:
    case nfShortTime:
    case nfLongTime:
    case nfShortTimeAM:
    case nfLongTimeAM:
      dateTime = ConvertExcelDateTimeToDateTime(value, FDateMode);
      return true;
    case nfTimeInterval:
      dateTime = value;
      return true;
    default: {
      if (formatString.empty()) return false;
      TsNumFormatParser parser(formatString, FWorkbook->FormatSettings);
      if (parser.Status() != pstOK || !parser.IsDateTimeFormat()) return false;
      dateTime = ConvertExcelDateTimeToDateTime(value, FDateMode);
      return true;
    }
  }
}

// A cache per XF number, filled on first use. Entries for XF numbers out of range share kNone,
// which gives format 0 and no date. DateKind is 1 for dates and 2 for intervals; IsDateTime is
// called with 0 only to classify. FixColors and ReadDateMode clear the cache, so it is rebuilt on
// the next lookup.
const TsSpreadBIFFReader::TXFInfo& TsSpreadBIFFReader::XFInfo(uint32_t xf) {
  static const TXFInfo kNone{true, 0, nfGeneral, {}, 0};
  if (xf >= static_cast<uint32_t>(FCellFormatList->Count())) return kNone;
  // Since xf is below the list count, resizing to the count always makes room for it.
  if (FXFInfo.size() <= xf) FXFInfo.resize(static_cast<size_t>(FCellFormatList->Count()));
  TXFInfo& info = FXFInfo[xf];
  if (!info.Known) {
    info.Known = true;
    info.FormatIndex = FindXFIndex(xf);
    ExtractNumberFormat(xf, info.Kind, info.FormatString);
    double probe;
    if (info.Kind == nfTimeInterval) info.DateKind = 2;
    else if (IsDateTime(0, info.Kind, info.FormatString, probe)) info.DateKind = 1;
  }
  return info;
}

// A null cell is ignored.
void TsSpreadBIFFReader::ApplyCellFormatting(TCell* cell, uint32_t xf) {
  if (cell != nullptr) cell->FormatIndex = XFInfo(xf).FormatIndex;
}

// --- fonts and colours ---

void TsSpreadBIFFReader::AddFileFont(std::unique_ptr<TsFont> font, bool skipFour) {
  // The first font read sets the workbook's default font name and size.
  if (FFontList.empty()) FWorkbook->SetDefaultFont(font->FontName, font->Size);
  FFontList.push_back(std::move(font));
  // With skipFour, a null placeholder is stored at position 4 once four fonts are in, so the fifth
  // font in the file lands at index 5. FindFontIndex then maps file index 4 to font 0.
  if (skipFour && FFontList.size() == 4) FFontList.push_back(nullptr);
}

void TsSpreadBIFFReader::ApplyFontOptions(TsFont& font, uint16_t height, uint16_t options) {
  // Height is in twentieths of a point, so 200 gives 10 pt; option bits 0 to 3 set bold, italic,
  // underline and strike-out.
  font.Size = height / 20.0f;
  if (options & 1) font.Style |= fssBold;
  if (options & 2) font.Style |= fssItalic;
  if (options & 4) font.Style |= fssUnderline;
  if (options & 8) font.Style |= fssStrikeOut;
}

// Reads the fields up to the name length; the name itself is left in the cursor for the caller.
// The weight is also returned to the caller, which decides what it means. A nonzero underline byte
// sets underline even when the options bit is clear.
std::unique_ptr<TsFont> TsSpreadBIFFReader::ReadFontFields(TBiffRecordCursor& r, uint16_t& weight,
                                                           uint8_t& nameLength) {
  uint16_t height = r.U16(), options = r.U16(), color = r.U16();
  weight = r.U16();
  uint16_t escapement = r.U16();
  uint8_t underline = r.U8();
  r.Skip(3);  // family, character set, reserved
  nameLength = r.U8();
  auto font = std::make_unique<TsFont>();
  ApplyFontOptions(*font, height, options);
  if (underline != 0) font->Style |= fssUnderline;
  font->Color = ColorFromIndex(color, true);
  font->Position = escapement == 1 ? fpSuperscript : escapement == 2 ? fpSubscript : fpNormal;
  return font;
}

// Maps a file font index to a workbook font, adding the font when the workbook has no match. A
// negative or out-of-range index, or the placeholder, gives font 0.
int TsSpreadBIFFReader::FindFontIndex(int fileFontIndex) {
  if (fileFontIndex < 0 || static_cast<size_t>(fileFontIndex) >= FFontList.size()) return 0;
  const TsFont* font = FFontList[static_cast<size_t>(fileFontIndex)].get();
  if (font == nullptr) return 0;  // BIFF has no font 4
  int i = FWorkbook->FindFont(font->FontName, font->Size, font->Style, font->Color, font->Position);
  if (i < 0) i = FWorkbook->AddFont(font->FontName, font->Size, font->Style, font->Color, font->Position);
  return i;
}

// For fonts, 0x7FFF means black and indices 0 to 7 are resolved at once from the current palette;
// higher indices are kept as palette-index colours for FixColors. For other colours, indices above
// 63 become black.
TsColor TsSpreadBIFFReader::ColorFromIndex(uint32_t index, bool fontColor) {
  if (fontColor) {
    if (index == 0x7FFF) return scBlack;
    if (index <= 7) return FPalette.GetColor(static_cast<int>(index));
    return PaletteIndexToColor(index);
  }
  return index > 63 ? scBlack : PaletteIndexToColor(index);
}

// Replaces every palette-index colour in file fonts, workbook fonts and XF borders and fills with
// the real palette colour. The XF cache is cleared because its workbook format indices were built
// from the colours as they were before.
void TsSpreadBIFFReader::FixColors() {
  auto fix = [this](TsColor& c) {
    if (IsPaletteIndex(c)) c = FPalette.GetColor(static_cast<int>(c & 0xFFFFFF));
  };
  for (auto& font : FFontList)
    if (font) fix(font->Color);
  for (int i = 0; i < FWorkbook->GetFontCount(); ++i) fix(FWorkbook->GetFont(i)->Color);
  for (int i = 0; i < FCellFormatList->Count(); ++i) {
    TsCellFormat* f = FCellFormatList->GetItem(i);
    for (auto& b : f->BorderStyles) fix(b.Color);
    fix(f->Background.FgColor);
    fix(f->Background.BgColor);
  }
  FXFInfo.clear();
}

// --- cells ---

void TsSpreadBIFFReader::ReadRowColXF(TBiffRecordCursor& r, uint32_t& row, uint32_t& col, uint32_t& xf) {
  row = r.U16();
  col = r.U16();
  xf = r.U16();
}

void TsSpreadBIFFReader::ReadBlank(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  TCell* cell = BeginCell(FWorksheet, row, col);
  FWorksheet->WriteBlank(cell);
  ApplyCellFormatting(cell, xf);
  EndCell(cell);
}

// Each entry is a 2-byte XF, and the record ends with a 2-byte last-column field. Stopping when 2
// bytes or fewer remain leaves that field unread. With three entries, 8 bytes remain at the start,
// giving three cells.
void TsSpreadBIFFReader::ReadMulBlank(TBiffRecordCursor& r) {
  uint32_t row = r.U16(), col = r.U16();
  while (r.Remaining() > 2) {
    uint32_t xf = r.U16();
    TCell* cell = BeginCell(FWorksheet, row, col);
    FWorksheet->WriteBlank(cell);
    ApplyCellFormatting(cell, xf);
    EndCell(cell);
    ++col;
  }
}

void TsSpreadBIFFReader::ReadBool(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  // Type 0 stores a boolean and type 1 an error code. Any other type leaves the cell as BeginCell
  // made it, but still formatted.
  uint8_t value = r.U8(), type = r.U8();
  TCell* cell = BeginCell(FWorksheet, row, col);
  if (type == 0) FWorksheet->WriteBoolValue(cell, value != 0);
  else if (type == 1) FWorksheet->WriteErrorValue(cell, BiffErrorCodeToErrorValue(value));
  ApplyCellFormatting(cell, xf);
  EndCell(cell);
}

void TsSpreadBIFFReader::WriteTextCell(uint32_t row, uint32_t col, uint32_t xf, const std::string& text,
                                       const TsRichTextParams& runs) {
  // The runs are written along with the text, and the XF formatting is applied after the value.
  TCell* cell = BeginCell(FWorksheet, row, col);
  FWorksheet->WriteText(cell, text, runs);
  ApplyCellFormatting(cell, xf);
  EndCell(cell);
}

// The run count is capped by the bytes left, at two fields per run, so a bad count cannot read
// past the record. Each run stores its first character index plus one, with the font mapped
// through FindFontIndex. With fewer bytes than one field, there are no runs.
TsRichTextParams TsSpreadBIFFReader::ReadRStringRuns(TBiffRecordCursor& r, size_t fieldSize) {
  auto field = [&]() -> uint32_t { return fieldSize == 1 ? r.U8() : r.U16(); };
  TsRichTextParams runs;
  if (r.Remaining() < fieldSize) return runs;
  size_t n = std::min<size_t>(field(), r.Remaining() / (2 * fieldSize));
  for (size_t i = 0; i < n; ++i) {
    int32_t first = static_cast<int32_t>(field());
    int32_t font = static_cast<int32_t>(field());
    runs.push_back({first + 1, FindFontIndex(font), -1});
  }
  return runs;
}

// The XF decides how the value is stored: as a date converted with the date mode, as a raw
// interval, or as text when the format is text. In the text case 1234.5 becomes "1234.5", written
// "1234,5" when the decimal separator is a comma. Otherwise the value is stored as a number.
void TsSpreadBIFFReader::WriteNumberCell(uint32_t row, uint32_t col, uint32_t xf, double value) {
  const TXFInfo& info = XFInfo(xf);
  TCell* cell = BeginCell(FWorksheet, row, col, info.FormatIndex);
  if (info.DateKind == 1) {
    FWorksheet->WriteDateTime(cell, ConvertExcelDateTimeToDateTime(value, FDateMode));
  } else if (info.DateKind == 2) {
    FWorksheet->WriteDateTime(cell, value);
  } else if (info.Kind == nfText) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string text = buf;
    if (FWorkbook->FormatSettings.DecimalSeparator != '.')
      std::replace(text.begin(), text.end(), '.', FWorkbook->FormatSettings.DecimalSeparator);
    FWorksheet->WriteText(cell, text);
  } else {
    FWorksheet->WriteNumber(cell, value);
  }
  EndCell(cell);
}

void TsSpreadBIFFReader::ReadNumber(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  WriteNumberCell(row, col, xf, r.F64());
}

void TsSpreadBIFFReader::ReadRK(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  WriteNumberCell(row, col, xf, DecodeRK(r.U32()));
}

// Each entry is a 2-byte XF plus a 4-byte RK value; requiring more than 6 bytes leaves the
// trailing 2-byte last-column field unread.
void TsSpreadBIFFReader::ReadMulRK(TBiffRecordCursor& r) {
  uint32_t row = r.U16(), col = r.U16();
  while (r.Remaining() > 6) {
    uint32_t xf = r.U16();
    WriteNumberCell(row, col, xf, DecodeRK(r.U32()));
    ++col;
  }
}

// Only the cached result is kept. If bytes 6 and 7 are both 0xFF, byte 0 gives the type: 1
// boolean, 2 error, 3 empty, and 0 a string that arrives in a following STRING record. Otherwise
// the 8 bytes are the number. In virtual mode the cell comes from BeginCell; otherwise it is the
// worksheet's own cell.
void TsSpreadBIFFReader::ReadFormula(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  FWorkbook->NoteUnheld("formulas", FWorksheet->GetName(), row, col);  // its result stays
  std::string_view result = r.Bytes(8);
  r.Skip(6);  // options, reserved
  const auto* b = reinterpret_cast<const uint8_t*>(result.data());
  TCell* cell = FIsVirtualMode ? BeginCell(FWorksheet, row, col) : FWorksheet->GetCell(row, col);
  if (b[6] == 0xFF && b[7] == 0xFF) {
    switch (b[0]) {
      case 1: FWorksheet->WriteBoolValue(cell, b[2] == 1); break;
      case 2: FWorksheet->WriteErrorValue(cell, BiffErrorCodeToErrorValue(b[2])); break;
      case 3: FWorksheet->WriteBlank(cell); break;
      default: break;
    }
  } else {
    double value;
    std::memcpy(&value, b, 8);  // little-endian host
    const TXFInfo& info = XFInfo(xf);
    if (info.DateKind == 1) FWorksheet->WriteDateTime(cell, ConvertExcelDateTimeToDateTime(value, FDateMode));
    else if (info.DateKind == 2) FWorksheet->WriteDateTime(cell, value);
    else FWorksheet->WriteNumber(cell, value);
  }
  ApplyCellFormatting(cell, xf);
  // A string result is held until SetPendingFormulaText or the end of the sheet; every other
  // result is finished at once.
  if (b[6] == 0xFF && b[7] == 0xFF && b[0] == 0) HoldFormulaCell(cell);
  else EndCell(cell);
}

void TsSpreadBIFFReader::HoldFormulaCell(TCell* cell) {
  // Outside virtual mode the worksheet cell lives on, so pointing at it is enough.
  if (!FIsVirtualMode) {
    FPendingFormulaCell = cell;
    return;
  }
  // The reused virtual cell would be overwritten by the next record: a copy waits for the
  // STRING record, and goes to the read event when it comes, or when the sheet ends.
  FlushHeldFormulaCell();
  FHeldFormulaCell = *cell;
  FPendingFormulaCell = &FHeldFormulaCell;
}

void TsSpreadBIFFReader::FlushHeldFormulaCell() {
  // Only a virtual-mode copy fires an event; in both modes the pending pointer is cleared so that
  // a later STRING record cannot change this cell.
  if (FIsVirtualMode && FPendingFormulaCell == &FHeldFormulaCell) FireVirtualCell(FHeldFormulaCell);
  FPendingFormulaCell = nullptr;
}

void TsSpreadBIFFReader::SetPendingFormulaText(const std::string& text) {
  // An empty text leaves the cell's current value in place; the held cell is flushed either way.
  if (FPendingFormulaCell != nullptr && !text.empty()) {
    FPendingFormulaCell->TextValue = text;
    FPendingFormulaCell->ValueType = cvtText;
  }
  FlushHeldFormulaCell();
}

// --- rows and columns ---

void TsSpreadBIFFReader::ReadRowInfo(TBiffRecordCursor& r) {
  // The height field is in twentieths of a point with its top bit masked off, so 300 gives 15 pt
  // before unit conversion. Flag 0x40 makes the height type custom. Flag 0x80 brings an XF number
  // in bits 16 to 27, and XF 15 counts as no format. A page break already set on the row is kept.
  uint32_t row = r.U16();
  r.Skip(4);
  uint16_t heightField = r.U16();
  r.Skip(4);
  uint32_t options = r.U32();
  TsRowRecord info(row);
  info.Height = static_cast<float>(FWorkbook->ConvertUnits((heightField & 0x7FFF) / 20.0, suPoints, FWorkbook->Units));
  bool custom = std::fabs(info.Height - FWorksheet->DefaultRowHeight) > 0.01;
  info.HeightType = (options & 0x40) ? rhtCustom : rhtAuto;
  bool hasFormat = false;
  if (options & 0x80) {
    uint32_t xf = (options >> 16) & 0xFFF;
    hasFormat = xf != 15;
    if (hasFormat) info.FormatIndex = FindXFIndex(xf);
  }
  if (const TsRowRecord* old = FWorksheet->FindRow(row)) info.Options = old->Options & croPageBreak;
  if (options & 0x20) info.Options |= croHidden;
  // A row matching the default height, with no format and no options, creates no row record.
  if (!custom && !hasFormat && info.Options == 0) return;
  AddRowRecord(FWorksheet, info);
}

void TsSpreadBIFFReader::ReadColInfo(TBiffRecordCursor& r) {
  // The width is in 1/256 of a character. last is capped at column 255, and a range reversed after
  // that cap is dropped. Columns with no format, default width and no hidden flag are skipped.
  // Otherwise each column in the range gets the record, keeping any page break it already had.
  uint32_t first = r.U16(), last = r.U16();
  uint16_t width = r.U16(), xf = r.U16(), options = r.U16();
  last = std::min<uint32_t>(last, 255);
  if (last < first) return;
  TsColRecord info;
  info.Width = static_cast<float>(FWorkbook->ConvertUnits(width / 256.0, suChars, FWorkbook->Units));
  info.WidthType = std::fabs(info.Width - FWorksheet->DefaultColWidth) < 0.01 ? cwtDefault : cwtCustom;
  info.FormatIndex = FindXFIndex(xf);
  uint32_t hidden = (options & 1) ? croHidden : 0;
  if (info.FormatIndex < 1 && info.WidthType != cwtCustom && hidden == 0) return;
  for (uint32_t c = first; c <= last; ++c) {
    info.Col = c;
    info.Options = hidden;
    if (const TsColRecord* old = FWorksheet->FindCol(c)) info.Options |= old->Options & croPageBreak;
    FWorksheet->WriteColInfo(c, info);
  }
}

void TsSpreadBIFFReader::ReadDefColWidth(TBiffRecordCursor& r) {
  // The value is taken as a width in characters.
  FWorksheet->WriteDefaultColWidth(r.U16(), suChars);
}

// --- page setup ---

void TsSpreadBIFFReader::ReadMargin(TBiffRecordCursor& r) {
  // The margin is stored in inches and converted to millimetres; any id other than left, right or
  // top is taken as the bottom margin.
  double mm = r.F64() * 25.4;
  TsPageLayout& p = *FWorksheet->PageLayout;
  switch (r.Id()) {
    case biff::LEFTMARGIN: p.LeftMargin = mm; break;
    case biff::RIGHTMARGIN: p.RightMargin = mm; break;
    case biff::TOPMARGIN: p.TopMargin = mm; break;
    default: p.BottomMargin = mm; break;
  }
}

void TsSpreadBIFFReader::ReadPrintOption(TBiffRecordCursor& r) {
  // Only the value 1 sets an option; other values leave whatever is already set.
  if (r.U16() != 1) return;
  TsPageLayout& p = *FWorksheet->PageLayout;
  switch (r.Id()) {
    case biff::PRINTGRIDLINES: p.Options |= plGridLines; break;
    case biff::PRINTHEADERS: p.Options |= plHeadings; break;
    case biff::HCENTER: p.Options |= plCenterHorizontally; break;
    default: p.Options |= plCenterVertically; break;
  }
}

void TsSpreadBIFFReader::ReadWSBool(TBiffRecordCursor& r) {
  // Bit 0x100 switches fit-to-pages on; a clear bit turns it off.
  TsPageLayout& p = *FWorksheet->PageLayout;
  if (r.U16() & 0x100) p.Options |= plFitPages;
  else p.Options &= ~plFitPages;
}

// The scaling, start-page and fit setters can change Options, so the options are saved and
// restored before the flag bits are added. The flags are only added, never cleared. Orientation
// bit 0x002 means portrait. Header and footer margins are converted from inches to millimetres,
// and paper codes outside the table keep the current page size.
void TsSpreadBIFFReader::ReadPageSetup(TBiffRecordCursor& r) {
  TsPageLayout& p = *FWorksheet->PageLayout;
  uint16_t paper = r.U16(), scale = r.U16(), start = r.U16(), fitW = r.U16(), fitH = r.U16(), opts = r.U16();
  r.Skip(4);  // resolutions
  double headerMargin = r.F64(), footerMargin = r.F64();
  uint16_t copies = r.U16();
  TsPrintOptions keep = p.Options;
  double w, h;
  if (PaperSizeMM(paper, w, h)) {
    p.PageWidth = w;
    p.PageHeight = h;
  }
  p.SetScalingFactor(scale);
  p.SetStartPageNumber(start);
  p.SetFitWidthToPages(fitW);
  p.SetFitHeightToPages(fitH);
  p.Options = keep;
  if (opts & 0x001) p.Options |= plOverThenDown;
  if (opts & 0x008) p.Options |= plBlackAndWhite;
  if (opts & 0x010) p.Options |= plDraft;
  if (opts & 0x020) p.Options |= plCommentsInPlace;
  if (opts & 0x040) p.Options |= 1u << 6;
  if (opts & 0x080) p.Options |= plUseStartPageNumber;
  if (opts & 0x200) p.Options |= plCommentsAtEnd;
  p.Orientation = (opts & 0x002) ? spoPortrait : spoLandscape;
  p.HeaderMargin = headerMargin * 25.4;
  p.FooterMargin = footerMargin * 25.4;
  p.Copies = copies;
}

void TsSpreadBIFFReader::ReadHeaderFooter(TBiffRecordCursor& r) {
  // An empty record or a zero length leaves the current header or footer unchanged.
  if (r.Size() == 0) return;
  uint8_t len = r.U8();
  if (len == 0) return;
  // The text is one byte of length followed by that many bytes in the workbook code page. It
  // becomes header or footer 1, slot 2 is cleared and different odd/even pages are switched off.
  std::string text = DecodeBytes(r.Bytes(len));
  TsPageLayout& p = *FWorksheet->PageLayout;
  if (r.Id() == biff::HEADER) {
    p.SetHeaders(1, text);
    p.SetHeaders(2, "");
  } else {
    p.SetFooters(1, text);
    p.SetFooters(2, "");
  }
  p.Options &= ~plDifferentOddEven;
}

void TsSpreadBIFFReader::ReadPageBreaks(TBiffRecordCursor& r) {
  uint32_t count = r.U16();
  // Entries are 6 bytes in BIFF8 and 2 bytes otherwise, and the count is capped by the bytes
  // present; only the first 16-bit field of each entry is used as the index.
  size_t entry = IsBiff8() ? 6 : 2;
  count = static_cast<uint32_t>(std::min<size_t>(count, r.Remaining() / entry));
  StoreRowRuns();  // a break on a row that a held run stands for joins its record
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = r.U16();
    r.Skip(entry - 2);
    if (r.Id() == biff::HORIZONTALPAGEBREAKS) FWorksheet->AddPageBreakToRow(index);
    else FWorksheet->AddPageBreakToCol(index);
  }
}

// --- view ---

void TsSpreadBIFFReader::ReadWindow2(TBiffRecordCursor& r) {
  // Grid lines, headers and frozen panes are each set or cleared by their bit. Bit 0x400 selects
  // this sheet and bit 0x40 switches it to right-to-left.
  uint16_t o = r.U16();
  auto set = [this](bool on, TsSheetOptions bit) {
    if (on) FWorksheet->Options |= bit;
    else FWorksheet->Options &= ~bit;
  };
  set(o & 0x02, soGridLines);
  set(o & 0x04, soRowColHeaders);
  set(o & 0x08, soFrozenPanes);
  if (o & 0x400) FWorkbook->SelectSheet(FWorksheet);
  if (o & 0x40) FWorksheet->SetBiDiMode(bdRTL);
}

void TsSpreadBIFFReader::ReadPane(TBiffRecordCursor& r) {
  // The first two fields are the frozen column and row counts. When both are 0, the frozen flag
  // set by WINDOW2 is cleared. The active pane byte is kept so that ReadSelection can ignore the
  // other panes.
  uint16_t x = r.U16(), y = r.U16();
  r.Skip(4);
  FWorksheet->FrozenCols = x;
  FWorksheet->FrozenRows = y;
  if (x == 0 && y == 0) FWorksheet->Options &= ~soFrozenPanes;
  FActivePane = r.U8();
}

void TsSpreadBIFFReader::ReadSelection(TBiffRecordCursor& r) {
  // Only the selection of the active pane is applied. Each range is 6 bytes, 16-bit rows then
  // 8-bit columns, and the count is capped by the bytes present. The active cell is selected even
  // when there are no ranges.
  int pane = r.U8();
  uint32_t row = r.U16(), col = r.U16();
  r.Skip(2);
  uint32_t count = r.U16();
  if (pane != FActivePane) return;
  count = static_cast<uint32_t>(std::min<size_t>(count, r.Remaining() / 6));
  if (count > 0) {
    TsCellRangeArray ranges;
    ranges.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t r1 = r.U16(), r2 = r.U16(), c1 = r.U8(), c2 = r.U8();
      ranges.emplace_back(r1, c1, r2, c2);
    }
    FWorksheet->SetSelection(ranges);
  }
  FWorksheet->SelectCell(row, col);
}

void TsSpreadBIFFReader::ReadScl(TBiffRecordCursor& r) {
  // The zoom is a fraction, so 3 / 4 gives 0.75; a zero denominator leaves the zoom unchanged.
  uint16_t num = r.U16(), den = r.U16();
  if (den != 0) FWorksheet->SetZoomFactor(static_cast<double>(num) / den);
}

// --- protection ---

void TsSpreadBIFFReader::ReadProtect(TBiffRecordCursor& r) {
  // Inside the globals the value sets or clears a workbook protection bit. In a sheet, 1 sets a
  // sheet protection bit and protects the sheet, and any other value unprotects it.
  uint16_t value = r.U16();
  if (FInGlobals) {
    if (value == 1) FWorkbook->Protection |= 1u << 1;
    else FWorkbook->Protection &= ~(1u << 1);
    return;
  }
  if (value == 1) {
    FWorksheet->Protection |= 1u << 8;
    FWorksheet->Protect(true);
  } else {
    FWorksheet->Protect(false);
  }
}

void TsSpreadBIFFReader::ReadWindowProtect(TBiffRecordCursor& r) {
  // Any nonzero value sets the workbook bit and 0 clears it.
  if (r.U16() != 0) FWorkbook->Protection |= 1u << 2;
  else FWorkbook->Protection &= ~(1u << 2);
}

void TsSpreadBIFFReader::ReadObjProtect(TBiffRecordCursor& r) {
  // Any nonzero value sets the sheet bit and 0 clears it.
  if (r.U16() != 0) FWorksheet->Protection |= 1u << 10;
  else FWorksheet->Protection &= ~(1u << 10);
}

void TsSpreadBIFFReader::ReadPassword(TBiffRecordCursor& r) {
  // A zero hash adds no crypto info. Otherwise the hash is kept as four lowercase hex digits, so
  // 0xCC3D gives "cc3d". It goes to the workbook inside the globals or when there is no sheet, and
  // to the sheet otherwise.
  uint16_t hash = r.U16();
  if (hash == 0) return;
  TsCryptoInfo info;
  InitCryptoInfo(info);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.4x", hash);
  info.PasswordHash = buf;
  info.Algorithm = caExcel;
  if (FInGlobals || FWorksheet == nullptr) FWorkbook->CryptoInfo = info;
  else FWorksheet->CryptoInfo = info;
}

void TsSpreadBIFFReader::ReadFilePass(TBiffRecordCursor&) {
  // An encrypted workbook ends the read with a final error; no record after this one is read.
  throw ETarrowindReaderFinal(EncryptedWorkbookMessage(FWorkbook->FileName));
}

// --- globals ---

void TsSpreadBIFFReader::ReadCodePage(TBiffRecordCursor& r) {
  // Unknown code pages give an empty name and leave the current encoding in force.
  std::string encoding = CodePageToEncoding(r.U16());
  if (!encoding.empty()) SetCodePage(encoding);
}

void TsSpreadBIFFReader::ReadDateMode(TBiffRecordCursor& r) {
  // Only modes 0 and 1 are accepted; any other value aborts the read. The XF cache is dropped so
  // that it is rebuilt on the next lookup.
  uint16_t mode = r.U16();
  if (mode > 1) throw ETarrowindReader("Error reading file. Got unknown date mode number " + std::to_string(mode) + ".");
  FDateMode = mode;
  FXFInfo.clear();
}

void TsSpreadBIFFReader::ReadPalette(TBiffRecordCursor& r) {
  // The palette is rebuilt from the built-in colours, then entries are appended until its size
  // reaches count + 8 or fewer than 4 bytes remain. Each entry is red, green, blue and one unused
  // byte, packed with red in the low byte. FixColors then re-resolves every stored palette index.
  uint32_t count = r.U16();
  FPalette.Clear();
  FPalette.AddBuiltinColors(false);
  while (static_cast<uint32_t>(FPalette.Count()) < count + 8 && r.Remaining() >= 4) {
    uint32_t red = r.U8(), green = r.U8(), blue = r.U8();
    r.Skip(1);
    FPalette.AddColor(red | (green << 8) | (blue << 16));
  }
  FixColors();
}

// --- notes of BIFF2 and BIFF5 ---

void TsSpreadBIFFReader::ReadNote(TBiffRecordCursor& r) {
  // A note too long for one record starts a pending note that stores the total length, the bytes
  // present and the cell. Later parts carry row 0xFFFF and are appended until the total is
  // reached; a part with no pending note is ignored. A note that fits in one record is written at
  // once and discards any pending part.
  uint32_t row = r.U16(), col = r.U16();
  size_t len = r.U16();
  if (row == 0xFFFF) {
    if (FNoteCell == nullptr) return;  // a continuation without its first part
    FNoteText += r.Bytes(std::min(len, r.Remaining()));
    if (FNoteText.size() >= FNoteTotal) {
      FWorksheet->WriteComment(FNoteCell, NormalizeNoteLineBreaks(DecodeBytes(FNoteText)));
      FNoteText.clear();
      FNoteCell = nullptr;
      FNoteTotal = 0;
    }
    return;
  }
  if (r.Remaining() < len) {
    FNoteTotal = len;
    FNoteText = r.Rest();
    FNoteCell = FWorksheet->GetCell(row, col);
    return;
  }
  std::string text(r.Bytes(len));
  FNoteText.clear();
  FNoteCell = nullptr;
  FNoteTotal = 0;
  FWorksheet->WriteCommentAt(row, col, NormalizeNoteLineBreaks(DecodeBytes(text)));
}

bool TsSpreadBIFFReader::TakeRangeCells(uint64_t cells, const std::string& what) {
  // Each sheet starts with kRangeCellBudget cells. A range that needs more than what is left is
  // refused with a message and consumes nothing, so later smaller ranges can still fit.
  if (cells > FRangeCellBudget) {
    FWorkbook->AddErrorMsg(what + " skipped: the sheet's merged and hyperlink ranges cover more than " +
                           std::to_string(kRangeCellBudget) + " cells.");
    return false;
  }
  FRangeCellBudget -= cells;
  return true;
}

void TsSpreadBIFFReader::ReadMergedCells(TBiffRecordCursor& r) {
  // Each range is 8 bytes and the count is capped by the bytes present. Columns are capped at 255,
  // and reversed ranges are skipped. Rows 0 to 9 by columns 0 to 3 need 40 cells from the budget.
  // Ranges above kMaxMergeCellsCreated skip the budget because they create no cells, and they are
  // still merged.
  uint32_t count = r.U16();
  count = static_cast<uint32_t>(std::min<size_t>(count, r.Remaining() / 8));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t row1 = r.U16(), row2 = r.U16(), col1 = r.U16(), col2 = r.U16();
    col1 = std::min<uint32_t>(col1, 255);
    col2 = std::min<uint32_t>(col2, 255);
    if (row2 < row1 || col2 < col1) continue;
    uint64_t cells = (static_cast<uint64_t>(row2) - row1 + 1) * (col2 - col1 + 1);
    if (cells <= kMaxMergeCellsCreated &&
        !TakeRangeCells(cells, "Merged range " + GetCellRangeString(row1, col1, row2, col2)))
      continue;
    FWorksheet->MergeCells(row1, col1, row2, col2);
  }
}

// ===================================================================== defined names

void TsSpreadBIFFReader::AddDefinedName(const std::string& name, TsFormulaElements formula, int32_t sheetIndex) {
  // Names are stored now and resolved only after every sheet has been read.
  FDefinedNames.push_back(std::make_unique<TsBIFFDefinedName>(name, std::move(formula), sheetIndex));
}

void TsSpreadBIFFReader::ApplyDefinedNames() {
  // For each sheet, 3D references naming it get its index. Names local to that sheet whose name is
  // one character then take effect. Character 0x06 adds each referenced block as a print range.
  // Character 0x07 sets repeated rows when a reference's Col2 is -1 and its Row2 is not, and
  // otherwise sets repeated columns.
  for (int i = 0; i < FWorkbook->GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = FWorkbook->GetWorksheetByIndex(i);
    for (auto& name : FDefinedNames) name->UpdateSheetIndex(sheet->GetName(), i);
    for (auto& name : FDefinedNames) {
      if (name->SheetIndex != i || name->Name.size() != 1) continue;
      for (const TsFormulaElement& e : name->Formula) {
        if (e.ElementKind != fekCell3d && e.ElementKind != fekCellRange3d) continue;
        uint32_t row1 = static_cast<uint32_t>(e.Row), col1 = static_cast<uint32_t>(e.Col);
        uint32_t row2 = static_cast<uint32_t>(e.Row2), col2 = static_cast<uint32_t>(e.Col2);
        if (name->Name[0] == 0x06) {
          sheet->PageLayout->AddPrintRange(row1, col1, row2, col2);
        } else if (name->Name[0] == 0x07) {
          if (e.Col2 == -1) {
            if (e.Row2 != -1) sheet->PageLayout->SetRepeatedRows(row1, row2);
          } else {
            sheet->PageLayout->SetRepeatedCols(col1, col2);
          }
        }
      }
    }
  }
}

// The row takes 14 bits, bit 15 marks it relative and bit 14 marks the column relative; the column
// is one byte. 0xC005 gives row 5 with both parts relative.
void TsSpreadBIFFReader::ReadRPNCellAddress(TBiffRecordCursor& r, int32_t& row, int32_t& col, TsRelFlags& flags) {
  // BIFF2 and BIFF5: row with the flags, 1-byte column.
  uint16_t rw = r.U16();
  col = r.U8();
  row = rw & 0x3FFF;
  flags = 0;
  if (rw & 0x8000) flags |= rfRelRow;
  if (rw & 0x4000) flags |= rfRelCol;
}

void TsSpreadBIFFReader::ReadRPNCellAddressOffset(TBiffRecordCursor& r, int32_t& rowOffset, int32_t& colOffset,
                                                  TsRelFlags& flags) {
  // The column offset is a signed byte. The row is sign-extended from 14 bits only when it is
  // relative, so 0x3FFF becomes -1 for a relative row but stays 16383 for an absolute one.
  uint16_t rw = r.U16();
  colOffset = static_cast<int8_t>(r.U8());
  flags = 0;
  if (rw & 0x8000) flags |= rfRelRow;
  if (rw & 0x4000) flags |= rfRelCol;
  int32_t v = rw & 0x3FFF;
  if ((flags & rfRelRow) && (v & 0x2000)) v -= 0x4000;
  rowOffset = v;
}

void TsSpreadBIFFReader::ReadRPNCellRangeAddress(TBiffRecordCursor& r, int32_t& row1, int32_t& col1, int32_t& row2,
                                                 int32_t& col2, TsRelFlags& flags) {
  // Both rows keep 14 bits, and 0x3FFF in the second row becomes 0xFFFF, which the 3D range token
  // turns into -1. The flags of the first and second corners are kept apart.
  uint16_t rw1 = r.U16(), rw2 = r.U16();
  col1 = r.U8();
  col2 = r.U8();
  row1 = rw1 & 0x3FFF;
  row2 = rw2 & 0x3FFF;
  if (row2 == 0x3FFF) row2 = 0xFFFF;
  flags = 0;
  if (rw1 & 0x8000) flags |= rfRelRow;
  if (rw1 & 0x4000) flags |= rfRelCol;
  if (rw2 & 0x8000) flags |= rfRelRow2;
  if (rw2 & 0x4000) flags |= rfRelCol2;
}

void TsSpreadBIFFReader::ReadRPNSheetIndex(TBiffRecordCursor&, std::string& document, int32_t& sheet1,
                                           int32_t& sheet2) {
  // This version reads no bytes and returns no document and -1 for both sheets.
  document.clear();
  sheet1 = sheet2 = -1;
}

void TsSpreadBIFFReader::ReadRPNAttr(TBiffRecordCursor& r, uint8_t attr) {
  // For attribute 0x04, a count is followed by count + 1 words, so count * 2 + 2 bytes are
  // skipped; every other attribute has a 2-byte field.
  if (attr == 0x04) {
    uint32_t count = r.U16();
    r.Skip(count * 2 + 2);
  } else {
    r.Skip(2);
  }
}

std::string TsSpreadBIFFReader::ReadRPNString(TBiffRecordCursor& r) {
  // A 1-byte length, then that many bytes decoded in the workbook code page.
  uint8_t len = r.U8();
  return DecodeBytes(r.Bytes(len));
}

namespace {

// Excel's built-in worksheet functions are numbered 0 to 367; 255 calls a user function.
bool KnownFunction(uint32_t id) { return id <= 367; }

}  // namespace

// Parses size bytes from the current offset into formula elements. It returns false for an
// unsupported token, an unknown function, a relative offset, an external document or a 3D range
// with no sheet. Elements are cleared only when the record runs short, and a size larger than what
// is left fails before anything is read.
bool TsSpreadBIFFReader::ReadRPNTokenArray(TBiffRecordCursor& r, size_t size, TsFormulaElements& elements) {
  elements.clear();
  size_t start = r.Offset();
  if (size > r.Remaining()) return false;
  try {
    while (r.Offset() - start < size) {
      uint8_t token = r.U8();
      TsFormulaElement e;
      switch (token) {
        case 0x01:
          // The shared-formula base is read but adds no element.
          ReadRPNSharedFormulaBase(r);
          continue;
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
        case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x10: case 0x12: case 0x13: case 0x14:
          e.ElementKind = fekOperator;
          e.Operator = token;
          break;
        case 0x15: e.ElementKind = fekParen; break;
        case 0x16: e.ElementKind = fekMissingArg; break;
        case 0x17:
          e.ElementKind = fekString;
          e.StringValue = ReadRPNString(r);
          break;
        case 0x19: {
          uint8_t attr = r.U8();
          ReadRPNAttr(r, attr);
          // Only attribute 0x10 yields an element, a one-argument SUM; every other attribute is
          // skipped.
          if (attr != 0x10) continue;
          e.ElementKind = fekFunc;
          e.FuncId = 4;  // SUM
          e.ParamsNum = 1;
          break;
        }
        case 0x1C:
          e.ElementKind = fekErr;
          e.IntValue = BiffErrorCodeToErrorValue(r.U8());
          break;
        case 0x1D:
          e.ElementKind = fekBool;
          e.IntValue = r.U8() == 1;
          break;
        case 0x1E:
          e.ElementKind = fekInteger;
          e.IntValue = r.U16();
          break;
        case 0x1F:
          e.ElementKind = fekNum;
          e.DoubleValue = r.F64();
          break;
        case 0x21: case 0x41: case 0x61:
          e.ElementKind = fekFunc;
          e.FuncId = ReadRPNFunc(r);
          // -1 means the argument count is not stored with this token.
          e.ParamsNum = -1;
          if (!KnownFunction(e.FuncId)) return false;
          break;
        case 0x22: case 0x42: case 0x62:
          e.ElementKind = fekFunc;
          // The argument count takes the low 7 bits and the function id the low 15 bits.
          e.ParamsNum = r.U8() & 0x7F;
          e.FuncId = ReadRPNFunc(r) & 0x7FFF;
          if (!KnownFunction(e.FuncId)) return false;
          break;
        case 0x24: case 0x44:
          // 0x24 gives a cell reference and 0x44 a cell value, with the same address layout.
          e.ElementKind = token == 0x24 ? fekCellRef : fekCell;
          ReadRPNCellAddress(r, e.Row, e.Col, e.RelFlags);
          break;
        case 0x25: case 0x45:
          e.ElementKind = fekCellRange;
          ReadRPNCellRangeAddress(r, e.Row, e.Col, e.Row2, e.Col2, e.RelFlags);
          break;
        case 0x29: case 0x49: case 0x69:
          // A reference subexpression follows; its tokens are read as they come.
          r.Skip(IsBiff2() ? 1 : 2);
          continue;
        case 0x2C: case 0x4C: case 0x2D: case 0x4D: case 0x6C: {
          // Offsets from a base cell: a defined name has none, so a relative part drops it.
          e.ElementKind = (token == 0x2C || token == 0x4C) ? fekCellOffset : fekCellRange;
          if (token == 0x2C || token == 0x4C) ReadRPNCellAddressOffset(r, e.Row, e.Col, e.RelFlags);
          else ReadRPNCellRangeAddress(r, e.Row, e.Col, e.Row2, e.Col2, e.RelFlags);
          if (e.RelFlags != 0) return false;
          // Token 0x4D is read and checked, but adds no element.
          if (token == 0x4D) continue;
          break;
        }
        case 0x3A: case 0x5A: case 0x7A: {
          std::string document;
          ReadRPNSheetIndex(r, document, e.Sheet, e.Sheet2);
          if (!document.empty()) {
            FWorkbook->AddErrorMsg("External links are not supported.");
            return false;
          }
          e.ElementKind = fekCell3d;
          ReadRPNCellAddress(r, e.Row, e.Col, e.RelFlags);
          // Row2 and Col2 at -1 mark a single cell rather than a range.
          e.Row2 = e.Col2 = -1;
          break;
        }
        case 0x3B: case 0x5B: case 0x7B: {
          std::string document;
          ReadRPNSheetIndex(r, document, e.Sheet, e.Sheet2);
          if (!document.empty()) {
            FWorkbook->AddErrorMsg("External links are not supported.");
            return false;
          }
          // Without a sheet on either end the range cannot be placed, so the whole array fails.
          if (e.Sheet == -1 && e.Sheet2 == -1) return false;
          e.ElementKind = fekCellRange3d;
          ReadRPNCellRangeAddress(r, e.Row, e.Col, e.Row2, e.Col2, e.RelFlags);
          // A whole-column end row (0xFFFF) and a last-column end (255) are stored as -1, which
          // ApplyDefinedNames reads as an open end.
          if (e.Row2 == 0xFFFF) e.Row2 = -1;
          if (e.Col2 == 255) e.Col2 = -1;
          break;
        }
        default:
          return false;
      }
      elements.push_back(std::move(e));
    }
  } catch (const EBiffRecordTooShort&) {
    // The partial elements are dropped so that a cut-short array leaves no half-built formula.
    elements.clear();
    return false;
  }
  return true;
}

}  // namespace quarlen
