// See xlscommon_writer.h.
#include "spreadsheet/biff/xlscommon_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

// ===================================================================== records and texts

TBiffRecordOut& TBiffRecordOut::Begin(uint16_t id) {
  // Clears the shared buffer, so any record begun but not yet written is lost. Then it writes the
  // id and a zero length; WriteTo fills in the length once all the data is known.
  FData.clear();
  U16(id).U16(0);
  return *this;
}

// Copies the IEEE bits rather than converting the value. The low 32-bit word is written first and
// U32 writes each word low byte first, so the eight bytes come out little-endian on any host.
TBiffRecordOut& TBiffRecordOut::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
}

// Grows the buffer once and then fills it, writing each code unit low byte first; for example 'A'
// (0x0041) becomes the bytes 41 00. Surrogate pairs are copied as two plain units.
TBiffRecordOut& TBiffRecordOut::Wide(std::u16string_view text) {
  size_t at = FData.size();
  FData.resize(at + 2 * text.size());
  for (char16_t unit : text) {
    FData[at++] = static_cast<char>(unit & 0xFF);
    FData[at++] = static_cast<char>(unit >> 8);
  }
  return *this;
}

// DataSize excludes the four header bytes, so the limit applies to the data only. The size is
// patched into bytes 2 and 3, which Begin left as zero.
void TBiffRecordOut::WriteTo(TStream& stream) {
  size_t size = DataSize();
  if (size > kMaxBiffRecordData)
    throw ETarrowindWriter("A record of " + std::to_string(size) + " bytes exceeds the BIFF record size.");
  FData[2] = static_cast<char>(size & 0xFF);
  FData[3] = static_cast<char>(size >> 8);
  stream.WriteBuffer(FData.data(), FData.size());
}

namespace {

// The code point of the UTF-8 sequence at `i`, advancing `i`; -1 for a malformed sequence
// (then `i` moves by one byte).
int32_t NextCodePoint(std::string_view s, size_t& i) {
  // ASCII bytes are returned directly; a lead byte then sets how many continuation bytes follow
  // and the smallest code point that length may encode.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  uint32_t cp;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // Rejects a sequence whose continuation bytes would run past the end of the text.
  if (i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    // Each continuation byte must have the form 10xxxxxx and adds its six low bits to the code
    // point.
    if ((d & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms, values above U+10FFFF and surrogate code points. For example, C0 80
  // decodes to 0, which is below the minimum of 0x80, so it returns -1 and advances one byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += static_cast<size_t>(extra) + 1;
  return static_cast<int32_t>(cp);
}

// Code points from U+10000 up are split into a surrogate pair. For example, U+1F600 minus 0x10000
// gives 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
void AppendUnit(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
  // The reserve uses the byte count because no UTF-8 text yields more UTF-16 units than it has
  // bytes.
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    int32_t cp = NextCodePoint(text, i);
    // Stops at the first malformed sequence, leaving in `out` the units converted so far.
    if (cp < 0) return false;
    AppendUnit(out, static_cast<uint32_t>(cp));
  }
  return true;
}

std::u16string Utf8ToUtf16Lenient(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    int32_t cp = NextCodePoint(text, i);
    // A malformed sequence gives one U+FFFD for each byte skipped, since NextCodePoint then
    // advances by a single byte.
    AppendUnit(out, cp < 0 ? 0xFFFD : static_cast<uint32_t>(cp));
  }
  return out;
}

size_t CutUtf16Length(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return text.size();
  size_t n = maxUnits;
  // Never end on the first half of a surrogate pair.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return n;
}

// ===================================================================== the writer base

TsSpreadBIFFWriter::TsSpreadBIFFWriter(TsWorkbook* workbook) : TsCustomSpreadWriter(workbook) {
  // These limits are what InLimits, the dimension clamps and CheckLimitations test against.
  FLimitations.MaxRowCount = kMaxRowCount;
  FLimitations.MaxColCount = kMaxColCount;
  FLimitations.MaxPaletteSize = kMaxPaletteSize;
  FLimitations.MaxSheetNameLength = kMaxSheetNameLength;
  FLimitations.MaxCharsInTextCell = kMaxCharsInTextCell;
  FDateMode = 0;
}

TsSpreadBIFFWriter::~TsSpreadBIFFWriter() = default;

void TsSpreadBIFFWriter::Init() {
  TsCustomSpreadWriter::Init();
  // Runs after the base Init, so a subclass's PopulatePalette override fills FPalette only once
  // the base has set up.
  PopulatePalette();
}

void TsSpreadBIFFWriter::AddBuiltinNumFormats() {
  std::vector<std::string> builtins;
  // Resizing to 164 makes the list hold exactly ids 0 to 163, padding with empty strings if fewer
  // came back, so formats added later start at index 164.
  AddBuiltinExcelNumFormats(builtins, FWorkbook->FormatSettings, 163);
  builtins.resize(164);
  FNumFormatList.Clear();
  for (std::string& text : builtins) FNumFormatList.Add(std::move(text));
}

void TsSpreadBIFFWriter::CheckLimitations() {
  TsCustomSpreadWriter::CheckLimitations();
  // A palette bigger than the format allows is cut down. Colours past the limit are then matched
  // by GetPaletteIndex's nearest-colour search.
  if (static_cast<uint32_t>(FPalette.Count()) > FLimitations.MaxPaletteSize) {
    FWorkbook->AddErrorMsg("This workbook contains more colors (" + std::to_string(FPalette.Count()) +
                           ") than supported by the file format (" + std::to_string(FLimitations.MaxPaletteSize) +
                           "). The additional colors are replaced by the best-matching palette colors.");
    FPalette.Trim(static_cast<int>(FLimitations.MaxPaletteSize));
  }
}

uint32_t TsSpreadBIFFWriter::GetXFIndex(int32_t formatIndex) const {
  // An index outside the workbook's formats falls back to format 0. For example, format 3 gives XF
  // 18, and -1 gives XF 15.
  if (formatIndex < 0 || formatIndex >= FWorkbook->GetNumCellFormats()) formatIndex = 0;
  return static_cast<uint32_t>(formatIndex) + 15;
}

void TsSpreadBIFFWriter::GetSheetDimensions(TsWorksheet* sheet, uint32_t& firstRow, uint32_t& lastRow,
                                            uint32_t& firstCol, uint32_t& lastCol) {
  // In virtual mode the base result is used instead of scanning the cells.
  if (FWorkbook->Options & woVirtualMode) {
    TsCustomSpreadWriter::GetSheetDimensions(sheet, firstRow, lastRow, firstCol, lastCol);
    return;
  }
  // kUnsetIndex marks a side that nothing has set yet, so the min comparisons below can narrow it.
  firstRow = firstCol = kUnsetIndex;
  lastRow = lastCol = 0;
  if (!sheet->Cells.IsEmpty()) {
    // Cells are kept in row order, so the first and last cell give the row range; columns need the
    // full scan below.
    firstRow = sheet->Cells.GetFirstCell()->Row;
    lastRow = sheet->Cells.GetLastCell()->Row;
    for (const TCell& cell : sheet->Cells.Items()) {
      firstCol = std::min(firstCol, cell.Col);
      lastCol = std::max(lastCol, cell.Col);
    }
  }
  // Row and column records also widen the range because the maps are ordered by index. For
  // example, cells at (2,5) and (7,1) plus a row record 10 give rows 2 to 10 and columns 1 to 5.
  if (!sheet->Rows.empty()) {
    firstRow = std::min(firstRow, sheet->Rows.begin()->first);
    lastRow = std::max(lastRow, sheet->Rows.rbegin()->first);
  }
  if (!sheet->Cols.empty()) {
    firstCol = std::min(firstCol, sheet->Cols.begin()->first);
    lastCol = std::max(lastCol, sheet->Cols.rbegin()->first);
  }
  // An empty sheet ends up with all four values 0.
  if (firstRow == kUnsetIndex) firstRow = 0;
  if (firstCol == kUnsetIndex) firstCol = 0;
  firstRow = std::min(firstRow, FLimitations.MaxRowCount - 1);
  lastRow = std::min(lastRow, FLimitations.MaxRowCount - 1);
  firstCol = std::min(firstCol, FLimitations.MaxColCount - 1);
  lastCol = std::min(lastCol, FLimitations.MaxColCount - 1);
}

uint32_t TsSpreadBIFFWriter::GetPaletteIndex(TsColor color) const {
  int limit = static_cast<int>(FLimitations.MaxPaletteSize);
  // IsPaletteIndex values are taken as an index clamped to the last allowed entry.
  if (IsPaletteIndex(color)) return std::min<uint32_t>(color & 0xFFFFFF, static_cast<uint32_t>(limit - 1));
  color &= 0xFFFFFF;
  int count = std::min(limit, FPalette.Count());
  // The exact search starts at entry 8. An exact colour among entries 0 to 7 is still found by the
  // distance search below, at distance 0.
  for (int i = 8; i < count; ++i)
    if (FPalette.GetColor(i) == color) return static_cast<uint32_t>(i);
  // The closest of the colours the file holds (ties to the lower index).
  int best = 0;
  int64_t smallest = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    TsColor c = FPalette.GetColor(i);
    int64_t distance = 0;
    // Squared distance summed over the three colour bytes; strict less-than keeps the lowest index
    // on ties.
    for (int shift = 0; shift < 24; shift += 8) {
      int64_t d = static_cast<int64_t>((c >> shift) & 0xFF) - static_cast<int64_t>((color >> shift) & 0xFF);
      distance += d * d;
    }
    if (distance < smallest) {
      smallest = distance;
      best = i;
    }
  }
  return static_cast<uint32_t>(best);
}

std::string TsSpreadBIFFWriter::FixLineEnding(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  return out;
}

// The base writer starts with an empty palette; subclasses can fill it.
void TsSpreadBIFFWriter::PopulatePalette() { FPalette.Clear(); }

void TsSpreadBIFFWriter::ChooseActiveSheet() {
  const auto& sheets = FWorkbook->Worksheets;
  auto hidden = [&](size_t i) { return (sheets[i]->Options & soHidden) != 0; };
  // -1 when there is no active worksheet or it isn't found in the list.
  int active = FWorkbook->ActiveWorksheet != nullptr ? FWorkbook->GetWorksheetIndex(FWorkbook->ActiveWorksheet) : -1;
  // Reset on every call so a sheet forced visible by an earlier call is not still treated as
  // shown.
  FShownHiddenSheet = -1;
  if (active >= 0 && !hidden(static_cast<size_t>(active))) {
    FActiveIndex = active;
    return;
  }
  for (size_t i = 0; i < sheets.size(); ++i)
    if (!hidden(i)) {
      FActiveIndex = static_cast<int>(i);
      return;
    }
  // Reached only when every sheet is hidden: the active sheet, or sheet 0, is shown anyway. With
  // no sheets, FActiveIndex is 0 and no message is added.
  FActiveIndex = active >= 0 ? active : 0;
  if (sheets.empty()) return;
  FShownHiddenSheet = FActiveIndex;
  FWorkbook->AddErrorMsg("Every worksheet is hidden; worksheet \"" + sheets[static_cast<size_t>(FActiveIndex)]->GetName() +
                         "\" is shown.");
}

bool TsSpreadBIFFWriter::SheetHidden(int index) const {
  // The one sheet ChooseActiveSheet forced visible reports as not hidden, so it is written
  // visible. The index must be a valid sheet index.
  return index != FShownHiddenSheet && (FWorkbook->Worksheets[static_cast<size_t>(index)]->Options & soHidden) != 0;
}

// --- cells ---

void TsSpreadBIFFWriter::WriteBlank(TStream& stream, uint32_t row, uint32_t col, TCell* cell) {
  if (!InLimits(row, col)) return;
  // The cell pointer must not be null, since its format index gives the XF.
  Rec(biff::BLANK).U16(row).U16(col).U16(GetXFIndex(cell->FormatIndex)).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value, TCell* cell) {
  if (!InLimits(row, col)) return;
  // The last byte 0 marks the value byte as a boolean; WriteError writes 1 there for an error
  // code.
  Rec(biff::BOOLERR).U16(row).U16(col).U16(GetXFIndex(cell->FormatIndex)).U8(value ? 1 : 0).U8(0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value, TCell* cell) {
  if (!InLimits(row, col)) return;
  Rec(biff::BOOLERR).U16(row).U16(col).U16(GetXFIndex(cell->FormatIndex)).U8(ErrorValueToBiffErrorCode(value)).U8(1).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) {
  if (!InLimits(row, col)) return;
  // No spreadsheet holds NaN or an infinity: they are written as the error #NUM!.
  if (!std::isfinite(value)) {
    // Non-finite values become #NUM! through WriteError, which writes a BOOLERR record instead of
    // NUMBER.
    WriteError(stream, row, col, errOverflow, cell);
    return;
  }
  Rec(biff::NUMBER).U16(row).U16(col).U16(GetXFIndex(cell->FormatIndex)).F64(value).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) {
  if (!InLimits(row, col)) return;
  // Checked before conversion so the date converter never sees NaN or an infinity.
  if (!std::isfinite(value)) {
    WriteError(stream, row, col, errOverflow, cell);
    return;
  }
  // FDateMode is passed to the converter and is 0 unless a subclass changes it.
  WriteNumber(stream, row, col, ConvertDateTimeToExcelDateTime(value, FDateMode), cell);
}

void TsSpreadBIFFWriter::WriteFormula(TStream& stream, uint32_t row, uint32_t col, TCell* cell) {
  switch (cell->ValueType) {
    case cvtNumber: WriteNumber(stream, row, col, cell->NumberValue, cell); break;
    case cvtText: WriteLabel(stream, row, col, cell->TextValue, cell); break;
    case cvtDateTime: WriteDateTime(stream, row, col, cell->DateTimeValue, cell); break;
    case cvtBoolean: WriteBool(stream, row, col, cell->BoolValue != 0, cell); break;
    case cvtError: WriteError(stream, row, col, cell->ErrorValue, cell); break;
    // Other value types, such as an empty result, write no record for the cell.
    default: break;
  }
}

// --- globals ---

void TsSpreadBIFFWriter::WriteCodePage(TStream& stream, const std::string& name) {
  static const struct {
    const char* Name;
    uint16_t Value;
  } kCodePages[] = {{"ucs2le", 1200}, {"cp437", 437},   {"cp850", 850},   {"cp852", 852},   {"cp866", 866},
                    {"cp874", 874},   {"cp1250", 1250}, {"cp1251", 1251}, {"cp1252", 1252}, {"cp1253", 1253},
                    {"cp1254", 1254}, {"cp1255", 1255}, {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258}};
  // A name that is not in the table leaves the value 0, which triggers the fallback.
  uint16_t value = 0;
  for (const auto& c : kCodePages)
    if (name == c.Name) value = c.Value;
  // FCodePage keeps the name actually written, which CodePage() later returns.
  FCodePage = name;
  if (value == 0) {
    FWorkbook->AddErrorMsg("Code page \"" + name + "\" is not supported. Using \"cp1252\" (Latin 1) instead.");
    FCodePage = "cp1252";
    value = 1252;
  }
  Rec(biff::CODEPAGE).U16(value).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteWindow1(TStream& stream) {
  // Record 0x003D with fixed window values; only the active sheet index comes from the workbook,
  // so ChooseActiveSheet must run first.
  Rec(0x003D).U16(0).U16(105).U16(13215).U16(7005).U16(56).U16(static_cast<uint32_t>(ActiveSheetIndex())).U16(0).U16(1).U16(600).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteXFRecords(TStream& stream) {
  // The order fixes the XF numbering: 15 style XFs, then XF 15 for format 0 (written from
  // nullptr), then format i at XF 15 + i, matching GetXFIndex.
  for (int i = 0; i < 15; ++i) WriteXF(stream, nullptr, 5);
  WriteXF(stream, nullptr, 1);
  for (int i = 1; i < FWorkbook->GetNumCellFormats(); ++i) WriteXF(stream, FWorkbook->GetPointerToCellFormat(i), 0);
}

void TsSpreadBIFFWriter::WritePalette(TStream& stream) {
  TBiffRecordOut& r = Rec(biff::PALETTE).U16(56);
  // The record holds the 56 entries from index 8 to 63, each as the colour's three low bytes and a
  // zero. Entries the palette lacks are written as white.
  for (int i = 8; i < 64; ++i) {
    TsColor c = i < FPalette.Count() ? FPalette.GetColor(i) : scWhite;
    r.U8(c & 0xFF).U8((c >> 8) & 0xFF).U8((c >> 16) & 0xFF).U8(0);
  }
  r.WriteTo(stream);
}

// --- protection ---

void TsSpreadBIFFWriter::WriteWindowProtect(TStream& stream, bool on) {
  Rec(biff::WINDOWPROTECT).U16(on ? 1 : 0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteProtect(TStream& stream, bool on) { Rec(biff::PROTECT).U16(on ? 1 : 0).WriteTo(stream); }

void TsSpreadBIFFWriter::WriteObjProtect(TStream& stream, TsWorksheet* sheet) {
  // Bit 10 of the sheet's protection flags sets the record to 1.
  Rec(biff::OBJPROTECT).U16((sheet->Protection & (1u << 10)) ? 1 : 0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WritePassword(TStream& stream, const TsCryptoInfo& info) {
  if (info.PasswordHash.empty()) return;
  // Only a hash made with caExcel can be written; any other hash is dropped with a message.
  if (info.Algorithm != caExcel) {
    FWorkbook->AddErrorMsg("Password removed (Hashing algorithm not compatible with Excel)");
    return;
  }
  uint32_t hash = 0;
  // The hash is a hex string of at most eight digits; any other character or a longer string drops
  // it.
  bool ok = !info.PasswordHash.empty() && info.PasswordHash.size() <= 8;
  for (char c : info.PasswordHash) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) ok = false;
    else hash = hash * 16 + static_cast<uint32_t>(digit);
  }
  if (!ok) {
    FWorkbook->AddErrorMsg("Password removed (Not valid).");
    return;
  }
  // Only the low 16 bits are written. For example, "1a2b3c4d" parses to 0x1A2B3C4D and writes
  // 0x3C4D.
  Rec(biff::PASSWORD).U16(hash & 0xFFFF).WriteTo(stream);
}

// --- columns and rows ---

void TsSpreadBIFFWriter::WriteDefColWidth(TStream& stream, TsWorksheet* sheet) {
  double w = sheet->ReadDefaultColWidth(suChars);
  // The default width is stored in whole characters, rounded half away from zero and clamped to 0
  // to 255.
  Rec(biff::DEFCOLWIDTH).U16(static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfAway(w), 0, 255))).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteDefaultRowHeight(TStream& stream, TsWorksheet* sheet) {
  // The height is stored in twentieths of a point; for example, 15 points gives 300.
  double h = sheet->ReadDefaultRowHeight(suPoints) * 20;
  // Record 0x0225 with a fixed first field of 1, then the height clamped to 15 bits.
  Rec(0x0225).U16(1).U16(static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfAway(h), 0, 0x7FFF))).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteColInfos(TStream& stream, TsWorksheet* sheet) {
  for (const auto& [index, col] : sheet->Cols) {
    // Columns past the limit are skipped; the map is ordered, so every later entry is skipped too.
    if (index >= FLimitations.MaxColCount) continue;
    double w = col.WidthType == cwtDefault ? sheet->ReadDefaultColWidth(suChars)
                                           : FWorkbook->ConvertUnits(col.Width, FWorkbook->Units, suChars);
    // The width is stored in 1/256 character units; for example, 8.43 characters gives 2158.08,
    // which rounds to 2158.
    uint32_t width = static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfAway(w * 256), 0, 0xFFFF));
    // One record per column: the first and last column fields are both the same index.
    Rec(biff::COLINFO)
        .U16(index)
        .U16(index)
        .U16(width)
        .U16(GetXFIndex(col.FormatIndex))
        .U16((col.Options & croHidden) ? 1 : 0)
        .U16(0)
        .WriteTo(stream);
  }
}

void TsSpreadBIFFWriter::WriteRows(TStream& stream, TsWorksheet* sheet) {
  for (const auto& [index, row] : sheet->Rows) {
    // The rows map is ordered, so once one row passes the limit all later ones do too.
    if (index >= FLimitations.MaxRowCount) break;
    uint32_t first = 0, last = 0;
    // The first cell at or after (row, 0) begins the row's cells if it lies in that row. The first
    // cell of the next row ends them, and the cell before that is the row's last cell.
    auto it = sheet->Cells.Items().lower_bound(RowColKey(index, 0));
    if (it != sheet->Cells.Items().end() && it->Row == index) {
      first = it->Col;
      auto end = sheet->Cells.Items().lower_bound(RowColKey(index + 1, 0));
      last = std::prev(end)->Col;
    }
    // A row record with no cells is written with first and last column both 0.
    WriteRow(stream, sheet, row, first, last);
  }
}

void TsSpreadBIFFWriter::WriteRow(TStream& stream, TsWorksheet* sheet, const TsRowRecord& row, uint32_t firstCol,
                                  uint32_t lastCol) {
  if (row.Row >= FLimitations.MaxRowCount || firstCol >= FLimitations.MaxColCount ||
      lastCol >= FLimitations.MaxColCount)
    return;
  double points = row.HeightType != rhtDefault ? FWorkbook->ConvertUnits(row.Height, FWorkbook->Units, suPoints)
                                               : sheet->ReadDefaultRowHeight(suPoints);
  // The height is in twentieths of a point, clamped to 15 bits; for example, 12.75 points gives
  // 255.
  uint32_t height = static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfAway(points * 20), 0, 0x7FFF)) & 0x7FFF;
  uint32_t options = 0x100;
  if (row.Options & croHidden) options |= 0x20;
  if (row.HeightType == rhtCustom) options |= 0x40;
  // The XF index goes into bits 16 to 27 with flag 0x80. For example, format 3 gives XF 18, so
  // options gain 0x80 | 0x120000.
  if (row.FormatIndex > 0) options |= 0x80 | ((GetXFIndex(row.FormatIndex) & 0xFFF) << 16);  // a 12-bit field
  bool top = false, bottom = false;
  // Scans the row's cells between the first and last column for thick top or bottom borders, and
  // stops once both are found.
  for (TCell* cell : sheet->Cells.GetRangeEnumerator(row.Row, firstCol, row.Row, lastCol)) {
    const TsCellFormat* f = FWorkbook->GetPointerToCellFormat(cell->FormatIndex);
    if (f == nullptr || (f->UsedFormattingFields & uffBorder) == 0) continue;
    if ((f->Border & BorderBit(cbNorth)) && f->BorderStyles[cbNorth].LineStyle == lsThick) top = true;
    if ((f->Border & BorderBit(cbSouth)) && f->BorderStyles[cbSouth].LineStyle == lsThick) bottom = true;
    if (top && bottom) break;
  }
  if (top) options |= 0x10000000;
  if (bottom) options |= 0x20000000;
  // The column end is written one past the last column.
  Rec(biff::ROW).U16(row.Row).U16(firstCol).U16(lastCol + 1).U16(height).U32(0).U32(options).WriteTo(stream);
}

// --- page layout ---

void TsSpreadBIFFWriter::WritePrintHeaders(TStream& stream, TsWorksheet* sheet) {
  Rec(biff::PRINTHEADERS).U16((sheet->PageLayout->Options & plHeadings) ? 1 : 0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WritePrintGridLines(TStream& stream, TsWorksheet* sheet) {
  Rec(biff::PRINTGRIDLINES).U16((sheet->PageLayout->Options & plGridLines) ? 1 : 0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteSheetWSBool(TStream& stream, TsWorksheet* sheet) {
  // The two values differ only in bit 0x0100, which is set when pages are to be fitted.
  Rec(biff::WSBOOL).U16((sheet->PageLayout->Options & plFitPages) ? 0x05C1 : 0x04C1).WriteTo(stream);
}

void TsSpreadBIFFWriter::WritePageBreaks(TStream& stream, TsWorksheet* sheet) {
  // At most 1026 breaks each way, the count Excel keeps.
  constexpr size_t kMaxBreaks = 1026;
  std::vector<uint32_t> rows, cols;
  // Both maps are ordered, so the lists are sorted and cutting them keeps the lowest indexes.
  for (const auto& [index, row] : sheet->Rows)
    if ((row.Options & croPageBreak) && index < FLimitations.MaxRowCount) rows.push_back(index);
  for (const auto& [index, col] : sheet->Cols)
    if ((col.Options & croPageBreak) && index < FLimitations.MaxColCount) cols.push_back(index);
  if (rows.size() > kMaxBreaks || cols.size() > kMaxBreaks) {
    FWorkbook->AddErrorMsg("Worksheet \"" + sheet->GetName() + "\" has more than 1026 page breaks; the others are left out.");
    rows.resize(std::min(rows.size(), kMaxBreaks));
    cols.resize(std::min(cols.size(), kMaxBreaks));
  }
  if (!rows.empty()) {
    TBiffRecordOut& r = Rec(biff::HORIZONTALPAGEBREAKS).U16(static_cast<uint32_t>(rows.size()));
    // Each entry is six bytes: the break index followed by the fixed values 0 and 255; vertical
    // breaks use 0 and 0xFFFF.
    for (uint32_t row : rows) r.U16(row).U16(0).U16(255);
    // `r` refers to the shared FRec, so no other Rec call may come between building the record and
    // writing it.
    r.WriteTo(stream);
  }
  if (!cols.empty()) {
    TBiffRecordOut& r = Rec(biff::VERTICALPAGEBREAKS).U16(static_cast<uint32_t>(cols.size()));
    for (uint32_t col : cols) r.U16(col).U16(0).U16(0xFFFF);
    r.WriteTo(stream);
  }
}

void TsSpreadBIFFWriter::WriteHVCenter(TStream& stream, TsWorksheet* sheet) {
  const TsPageLayout& layout = *sheet->PageLayout;
  Rec(biff::HCENTER).U16((layout.Options & plCenterHorizontally) ? 1 : 0).WriteTo(stream);
  Rec(biff::VCENTER).U16((layout.Options & plCenterVertically) ? 1 : 0).WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteMargins(TStream& stream, TsWorksheet* sheet) {
  const TsPageLayout& layout = *sheet->PageLayout;
  // Margins are kept in millimetres and written in inches; for example, 20 mm gives about 0.787.
  Rec(biff::LEFTMARGIN).F64(layout.LeftMargin / 25.4).WriteTo(stream);
  Rec(biff::RIGHTMARGIN).F64(layout.RightMargin / 25.4).WriteTo(stream);
  Rec(biff::TOPMARGIN).F64(layout.TopMargin / 25.4).WriteTo(stream);
  Rec(biff::BOTTOMMARGIN).F64(layout.BottomMargin / 25.4).WriteTo(stream);
}

uint16_t TsSpreadBIFFWriter::GetPrintOptions(const TsPageLayout& layout) const {
  uint16_t options = 0;
  if (layout.Options & plOverThenDown) options |= 0x01;
  // Bit 0x02 is set only for portrait orientation.
  if (layout.Orientation == spoPortrait) options |= 0x02;
  if (layout.Options & plBlackAndWhite) options |= 0x08;
  if (layout.Options & plDraft) options |= 0x10;
  if (layout.Options & plCommentsInPlace) options |= 0x20;
  if (layout.Options & (1u << 6)) options |= 0x40;  // orientation not set, as the readers keep it
  if (layout.Options & plUseStartPageNumber) options |= 0x80;
  return options;
}

namespace {

// Relative tolerance of 1e-6 of the larger magnitude, never below an absolute 1e-6, so page sizes
// from unit conversions still match.
bool SameSize(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// Negative values become 0 and values too large for 16 bits become 0xFFFF.
uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF)); }

}  // namespace

void TsSpreadBIFFWriter::WritePageSetup(TStream& stream, TsWorksheet* sheet) {
  const TsPageLayout& layout = *sheet->PageLayout;
  uint16_t paper = 0;
  // Searches paper codes 0 to 90 for a size matching the page in either orientation; the first
  // match wins, and with none the code stays 0.
  for (uint32_t code = 0; code <= 90; ++code) {
    double w = 0, h = 0;
    if (!PaperSizeMM(code, w, h) || w <= 0 || h <= 0) continue;
    if ((SameSize(w, layout.PageWidth) && SameSize(h, layout.PageHeight)) ||
        (SameSize(w, layout.PageHeight) && SameSize(h, layout.PageWidth))) {
      paper = static_cast<uint16_t>(code);
      break;
    }
  }
  // The two fixed 600 fields come between the option flags and the header and footer margins,
  // which are also converted from millimetres to inches.
  Rec(biff::PAGESETUP)
      .U16(paper)
      .U16(Clamp16(layout.ScalingFactor))
      .U16(Clamp16(layout.StartPageNumber))
      .U16(Clamp16(layout.FitWidthToPages))
      .U16(Clamp16(layout.FitHeightToPages))
      .U16(GetPrintOptions(layout))
      .U16(600)
      .U16(600)
      .F64(layout.HeaderMargin / 25.4)
      .F64(layout.FooterMargin / 25.4)
      .U16(Clamp16(layout.Copies))
      .WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteHeaderFooter(TStream& stream, TsWorksheet* sheet, bool header) {
  // The 8-bit form of older versions; BIFF8 writes UTF-16.
  std::string text = header ? sheet->PageLayout->GetHeaders(1) : sheet->PageLayout->GetFooters(1);
  // An empty text writes no record at all.
  if (text.empty()) return;
  // Cut to 255 bytes because the length is a single byte.
  if (text.size() > 255) text.resize(255);
  Rec(header ? biff::HEADER : biff::FOOTER).U8(static_cast<uint32_t>(text.size())).Bytes(text).WriteTo(stream);
}

// --- sheet view ---

int TsSpreadBIFFWriter::WritePane(TStream& stream, TsWorksheet* sheet) {
  // 3 means no frozen panes and no PANE record.
  if ((sheet->Options & soFrozenPanes) == 0 || (sheet->FrozenCols <= 0 && sheet->FrozenRows <= 0)) return 3;
  uint32_t cols = static_cast<uint32_t>(std::max(sheet->FrozenCols, 0));
  uint32_t rows = static_cast<uint32_t>(std::max(sheet->FrozenRows, 0));
  // 0 when both rows and columns are frozen, 2 for rows only, 1 for columns only; for example, 2
  // frozen columns and no frozen rows give 1.
  int pane = cols > 0 && rows > 0 ? 0 : rows > 0 ? 2 : 1;
  // The column and row split counts are written, then the same values again in reverse order, with
  // columns clamped to 255 and rows to 0xFFFF.
  Rec(biff::PANE)
      .U16(std::min<uint32_t>(cols, 255))
      .U16(std::min<uint32_t>(rows, 0xFFFF))
      .U16(std::min<uint32_t>(rows, 0xFFFF))
      .U16(std::min<uint32_t>(cols, 255))
      .U8(static_cast<uint32_t>(pane))
      .U8(0)
      .WriteTo(stream);
  return pane;
}

void TsSpreadBIFFWriter::WriteSelection(TStream& stream, TsWorksheet* sheet, int pane) {
  uint32_t frozenRows = static_cast<uint32_t>(std::max(sheet->FrozenRows, 0));
  uint32_t frozenCols = static_cast<uint32_t>(std::max(sheet->FrozenCols, 0));
  uint32_t row = 0, col = 0;
  // The sheet's own active cell is used only when the workbook has an active worksheet and both
  // coordinates are non-negative. Otherwise the first cell past the frozen area in the given pane
  // is used.
  if (FWorkbook->ActiveWorksheet != nullptr && sheet->ActiveCellRow >= 0 && sheet->ActiveCellCol >= 0) {
    row = static_cast<uint32_t>(sheet->ActiveCellRow);
    col = static_cast<uint32_t>(sheet->ActiveCellCol);
  } else {
    switch (pane) {
      case 0: row = frozenRows, col = frozenCols; break;
      case 1: col = frozenCols; break;
      case 2: row = frozenRows; break;
      default: break;
    }
  }
  row = std::min(row, FLimitations.MaxRowCount - 1);
  col = std::min(col, FLimitations.MaxColCount - 1);
  // 9 bytes of fixed fields and 6 bytes per range give 1369 ranges, for at most 8223 data bytes.
  constexpr size_t kMaxRanges = (kMaxBiffRecordData - 9) / 6;
  TsCellRangeArray ranges = sheet->Selection;
  // With no selection, the active cell alone is written as the single range.
  if (ranges.empty()) ranges.emplace_back(row, col, row, col);
  if (ranges.size() > kMaxRanges) ranges.resize(kMaxRanges);
  int active = 0;
  // The active range is the first one containing the active cell, or 0 if none does.
  for (size_t i = 0; i < ranges.size(); ++i)
    if (row >= ranges[i].Row1 && row <= ranges[i].Row2 && col >= ranges[i].Col1 && col <= ranges[i].Col2) {
      active = static_cast<int>(i);
      break;
    }
  TBiffRecordOut& r = Rec(biff::SELECTION)
                          .U8(static_cast<uint32_t>(pane))
                          .U16(row)
                          .U16(col)
                          .U16(static_cast<uint32_t>(active))
                          .U16(static_cast<uint32_t>(ranges.size()));
  // Range columns are written as single bytes, so they are clamped to column 255 at most.
  for (const TsCellRange& range : ranges)
    r.U16(std::min(range.Row1, FLimitations.MaxRowCount - 1))
        .U16(std::min(range.Row2, FLimitations.MaxRowCount - 1))
        .U8(std::min(range.Col1, FLimitations.MaxColCount - 1))
        .U8(std::min(range.Col2, FLimitations.MaxColCount - 1));
  r.WriteTo(stream);
}

void TsSpreadBIFFWriter::WriteScl(TStream& stream, TsWorksheet* sheet) {
  // The zoom is written only when the workbook asks for it.
  if ((FWorkbook->Options & woWriteZoomFactor) == 0) return;
  double zoom = std::isfinite(sheet->ZoomFactor) ? sheet->ZoomFactor * 100 : 100;
  // The zoom is written as a fraction over 100, clamped to 10 to 400 percent; for example,
  // ZoomFactor 1.25 gives 125/100, and a non-finite factor gives 100/100.
  Rec(biff::SCL).U16(Clamp16(RoundHalfAway(std::clamp(zoom, 10.0, 400.0)))).U16(100).WriteTo(stream);
}

}  // namespace quarlen
