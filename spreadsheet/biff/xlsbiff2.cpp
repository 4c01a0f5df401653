// Excel 2.1 (BIFF2) files: the record loop of the one sheet and the records whose layout is
// BIFF2's own.
#include "spreadsheet/biff/xlsbiff2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "spreadsheet/vqmUtils.h"

namespace quarlen {

// The base constructor runs before the body, so the base palette is loaded and then the format
// list is reset, all before any record is read.
TsSpreadBIFF2Reader::TsSpreadBIFF2Reader(TsWorkbook* workbook) : TsSpreadBIFFReader(workbook) {
  // Not virtual calls: the registry's Init() runs AddBuiltinNumFormats again, which is idempotent.
  TsSpreadBIFFReader::PopulatePalette();
  // This class's version only clears FNumFormatStrings. BIFF2 formats therefore start empty and
  // are numbered purely by the order of FORMAT2 records (see ReadFormat2).
  TsSpreadBIFF2Reader::AddBuiltinNumFormats();
  // Sets the palette limit recorded for this reader to 8 entries.
  FLimitations.MaxPaletteSize = 8;
}

// Reads the first 4 bytes from offset 0 and puts the caller's position back afterwards. A stream
// shorter than 4 bytes fails the count check and gives false.
bool TsSpreadBIFF2Reader::CheckFileFormat(TStream& stream) {
  int64_t keep = stream.Position();
  stream.SetPosition(0);
  uint8_t head[4];
  bool result = stream.Read(head, 4) == 4 && head[0] == 0x09 && head[1] == 0x00 && head[2] == 0x04 && head[3] == 0x00;
  stream.SetPosition(keep);
  return result;
}

// Password and params are ignored. The whole stream is taken as one buffer and walked record by
// record, and every handler writes into the single worksheet created here.
void TsSpreadBIFF2Reader::ReadFromStream(TStream& stream, const std::string& /*password*/, TsStreamParams /*params*/) {
  std::vector<uint8_t> copy;
  const uint8_t* data;
  // A negative reported size is clamped to 0, which gives an empty buffer and skips the loop.
  size_t size = static_cast<size_t>(std::max<int64_t>(stream.Size(), 0));
  // A memory stream is read in place. Any other stream is copied from position 0 into copy, which
  // must stay alive until the loop ends because data points into it.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    data = memory->Memory();
  } else {
    copy.resize(size);
    stream.SetPosition(0);
    if (size > 0) stream.ReadBuffer(copy.data(), size);
    data = copy.data();
  }
  // BIFF2 holds one sheet, so FWorksheet is set once here and every cell handler uses it.
  FWorksheet = FWorkbook->AddWorksheet("Sheet", true);
  // FData and FDataSize expose the buffer to the shared reader only while the loop runs. They are
  // reset before AfterSheet because the buffer may not outlive this call.
  FData = data;
  FDataSize = size;
  size_t pos = 0;
  // Each record is a little-endian 2-byte id, a 2-byte body length, then the body.
  while (pos < size) {
    // Fewer than 4 bytes left cannot hold a header, so it is treated as truncation rather than
    // ignored.
    if (size - pos < 4) throw ETarrowindReader(kBiffTruncatedMsg);
    uint16_t id = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
    size_t len = static_cast<size_t>(data[pos + 2] | (data[pos + 3] << 8));
    // Written as a subtraction so pos + 4 + len cannot overflow; size - pos is at least 4 here.
    // Example: 10 bytes left and len 7 gives 6 < 7, so it throws.
    if (size - pos - 4 < len) throw ETarrowindReader(kBiffTruncatedMsg);
    TBiffRecordCursor r(data, size, pos);
    if (id != biff::EOF_) {
      // Ids without a handler come back as nullptr and are skipped unread.
      if (THandler handler = Handler(id)) RunHandler(handler, r, id, pos);
    }
    pos = r.NextRecordPos();
    // Checked after every record, so the very first record must be BOF2 (ReadBOF2 sets the flag)
    // or reading stops with this error.
    if (!FBOFFound) throw ETarrowindReader("BOF record not found.");
    // EOF ends the loop and any bytes after it are ignored. Without EOF the loop ends when pos
    // reaches size.
    if (id == biff::EOF_) break;
  }
  FData = nullptr;
  FDataSize = 0;
  // Runs only when the loop finishes without throwing.
  AfterSheet();
}

// Casts this class's member function pointers to the base THandler type that RunHandler calls.
#define H(method) static_cast<THandler>(&TsSpreadBIFF2Reader::method)

// BIFF2 has one record stream, so GlobalsHandler and SheetHandler both return this single table.
TsSpreadBIFFReader::THandler TsSpreadBIFF2Reader::Handler(uint16_t id) {
  switch (id) {
    case biff::BLANK2: return H(ReadBlank2);
    case biff::INTEGER2: return H(ReadInteger2);
    case biff::NUMBER2: return H(ReadNumber2);
    case biff::LABEL2: return H(ReadLabel2);
    case biff::BOOLERR2: return H(ReadBool);  // the BOOLERR layout behind BIFF2's cell attributes
    case biff::FORMULA: return H(ReadFormula2);
    case biff::ROW2: return H(ReadRow2);
    case biff::BOF2: return H(ReadBOF2);
    case biff::PROTECT: return H(ReadProtect2);
    case biff::PASSWORD: return H(ReadPassword2);
    case biff::HEADER:
    case biff::FOOTER: return H(ReadHeaderFooter);
    case biff::WINDOWPROTECT: return H(ReadWindowProtect);
    case biff::VERTICALPAGEBREAKS:
    case biff::HORIZONTALPAGEBREAKS: return H(ReadPageBreaks);
    case biff::NOTE: return H(ReadNote);
    case biff::SELECTION: return H(ReadSelection);
    case biff::FORMAT2: return H(ReadFormat2);
    case biff::COLUMNDEFAULT: return H(ReadColumnDefault);
    case biff::DATEMODE: return H(ReadDateMode);
    case biff::COLWIDTH: return H(ReadColWidth);
    case biff::DEFAULTROWHEIGHT: return H(ReadDefaultRowHeight);
    case biff::LEFTMARGIN:
    case biff::RIGHTMARGIN:
    case biff::TOPMARGIN:
    case biff::BOTTOMMARGIN: return H(ReadMargin);
    case biff::PRINTHEADERS:
    case biff::PRINTGRIDLINES: return H(ReadPrintOption);
    case biff::FILEPASS: return H(ReadFilePass);
    case biff::FONT: return H(ReadFont2);
    case biff::WINDOW2_2: return H(ReadWindow2_2);
    case biff::PANE: return H(ReadPane);
    case biff::CODEPAGE: return H(ReadCodePage);
    case biff::XF2: return H(ReadXF2);
    case biff::IXFE: return H(ReadIXFE);
    case biff::FONTCOLOR: return H(ReadFontColor);
    case biff::DEFCOLWIDTH: return H(ReadDefColWidth);
    case biff::OBJPROTECT: return H(ReadObjProtect);
    case biff::STRING: return H(ReadString2);
    // Unlisted records return nullptr and are skipped by the loop.
    default: return nullptr;
  }
}

#undef H

// --- cells ---

void TsSpreadBIFF2Reader::ReadRowColXF(TBiffRecordCursor& r, uint32_t& row, uint32_t& col, uint32_t& xf) {
  // BIFF2 cell header: row (2 bytes) and column (2 bytes), then a 3-byte attribute block. The low
  // 6 bits of the block's first byte are the XF number.
  row = r.U16();
  col = r.U16();
  xf = r.U8() & 0x3F;
  // 63 defers to the XF number held from the latest IXFE record. Example: attribute byte 0x7F
  // masks to 63 and gives FIXFE.
  if (xf == 63) xf = FIXFE;
  // Steps over the other two attribute bytes so the cursor stands at the cell value.
  r.Skip(2);
}

void TsSpreadBIFF2Reader::ReadBlank2(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  // A blank cell carries only its formatting; it still goes through BeginCell and EndCell like
  // every other cell.
  TCell* cell = BeginCell(FWorksheet, row, col);
  ApplyCellFormatting(cell, xf);
  EndCell(cell);
}

void TsSpreadBIFF2Reader::ReadInteger2(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  TCell* cell = BeginCell(FWorksheet, row, col);
  // INTEGER2 stores an unsigned 16-bit value, so only 0 to 65535 can appear.
  FWorksheet->WriteNumber(cell, r.U16());
  ApplyCellFormatting(cell, xf);
  EndCell(cell);
}

// The XF's DateKind picks the meaning. Kind 1 converts a serial number through FDateMode (set by
// ReadDateMode), kind 2 writes the value as a date-time unchanged, and anything else stays a
// number.
void TsSpreadBIFF2Reader::WriteNumber2(TCell* cell, uint32_t xf, double value) {
  const TXFInfo& info = XFInfo(xf);
  if (info.DateKind == 1) FWorksheet->WriteDateTime(cell, ConvertExcelDateTimeToDateTime(value, FDateMode));
  else if (info.DateKind == 2) FWorksheet->WriteDateTime(cell, value);
  else FWorksheet->WriteNumber(cell, value);
  // Sets the format index directly and closes the cell, so callers must not call EndCell
  // themselves.
  cell->FormatIndex = info.FormatIndex;
  EndCell(cell);
}

void TsSpreadBIFF2Reader::ReadNumber2(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  // The value is an 8-byte double after the attribute block.
  double value = r.F64();
  WriteNumber2(BeginCell(FWorksheet, row, col), xf, value);
}

void TsSpreadBIFF2Reader::ReadLabel2(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  // A 1-byte length limits BIFF2 labels to 255 bytes.
  uint8_t len = r.U8();
  WriteTextCell(row, col, xf, DecodeBytes(r.Bytes(len)));
}

// The 8 result bytes are either a double or, when bytes 6 and 7 are both 0xFF, a typed result
// whose kind is byte 0. The token array after the flag byte is not read here.
void TsSpreadBIFF2Reader::ReadFormula2(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  std::string_view result = r.Bytes(8);
  r.U8();  // recalculation flag
  const auto* b = reinterpret_cast<const uint8_t*>(result.data());
  TCell* cell = BeginCell(FWorksheet, row, col);
  // Example: 01 00 01 00 00 00 FF FF is kind 1 with byte 2 equal to 1, which gives a TRUE boolean.
  if (b[6] == 0xFF && b[7] == 0xFF) {
    switch (b[0]) {
      case 1: FWorksheet->WriteBoolValue(cell, b[2] == 1); break;
      case 2: FWorksheet->WriteErrorValue(cell, BiffErrorCodeToErrorValue(b[2])); break;
      case 3: FWorksheet->WriteBlank(cell); break;
      // Unknown kinds write no value but are still formatted and closed.
      default: break;
    }
    ApplyCellFormatting(cell, xf);
    // Kind 0 has its text in a following STRING record, so the cell is kept open for ReadString2
    // to fill through SetPendingFormulaText.
    if (b[0] == 0) HoldFormulaCell(cell);
    else EndCell(cell);
    return;
  }
  double value;
  // memcpy reads the double from unaligned record bytes without breaking aliasing rules.
  std::memcpy(&value, b, 8);
  // Numeric results take the same date and number path as NUMBER2 cells; WriteNumber2 also closes
  // the cell.
  WriteNumber2(cell, xf, value);
}

void TsSpreadBIFF2Reader::ReadString2(TBiffRecordCursor& r) {
  // STRING2 has a 1-byte length. The text goes to the formula cell that ReadFormula2 left pending.
  uint8_t len = r.U8();
  SetPendingFormulaText(DecodeBytes(r.Bytes(len)));
}

// --- formats and fonts ---

void TsSpreadBIFF2Reader::ReadFont2(TBiffRecordCursor& r) {
  // FONT2 layout: height, option bits, a 1-byte name length, then the name.
  uint16_t height = r.U16(), options = r.U16();
  uint8_t len = r.U8();
  auto font = std::make_unique<TsFont>();
  font->FontName = DecodeBytes(r.Bytes(len));
  ApplyFontOptions(*font, height, options);
  // The pointer is taken before ownership moves, so a following FONTCOLOR record can colour this
  // font through it.
  FCurrentFont = font.get();
  AddFileFont(std::move(font), false);
}

void TsSpreadBIFF2Reader::ReadFontColor(TBiffRecordCursor& r) {
  uint16_t index = r.U16();
  // FONTCOLOR before any FONT2 is ignored. Index 0x7FFF gives scBlack; any other index is looked
  // up in FPalette.
  if (FCurrentFont != nullptr) FCurrentFont->Color = index == 0x7FFF ? scBlack : FPalette.GetColor(index);
}

void TsSpreadBIFF2Reader::ReadFormat2(TBiffRecordCursor& r) {
  uint8_t len = r.U8();
  std::string text = DecodeBytes(r.Bytes(len));
  // Formats are numbered by position. Example: the third FORMAT2 record becomes index 2. Records
  // past 0x10000 entries are dropped.
  if (FNumFormatStrings.size() < 0x10000) FNumFormatStrings.push_back(std::move(text));
}

TsCellFormat TsSpreadBIFF2Reader::MakeFormat(uint32_t fontIndex, uint32_t formatIndex, uint8_t alignByte) {
  TsCellFormat f;
  InitFormatRecord(f);
  // Example: font 6 in an XF maps to FFontList[5].
  if (fontIndex > 4) --fontIndex;  // BIFF has no font 4
  // An index past the list or an empty slot keeps the font index set by InitFormatRecord.
  if (fontIndex < FFontList.size() && FFontList[fontIndex]) {
    const TsFont* font = FFontList[fontIndex].get();
    // An identical workbook font is reused; only a font not already there is added.
    int i = FWorkbook->FindFont(font->FontName, font->Size, font->Style, font->Color, fpNormal);
    if (i < 0) i = FWorkbook->AddFont(font->FontName, font->Size, font->Style, font->Color, fpNormal);
    f.FontIndex = i;
  }
  // Font index 0 counts as the default and does not mark uffFont.
  if (f.FontIndex > 0) f.UsedFormattingFields |= uffFont;
  // A null or empty format string leaves the default number format and sets no flag.
  const std::string* s = NumFormatAt(formatIndex);
  if (s != nullptr && !s->empty()) {
    f.NumberFormatIndex = FWorkbook->AddNumberFormat(*s);
    if (const TsNumFormatParams* params = FWorkbook->GetNumberFormat(f.NumberFormatIndex)) {
      f.NumberFormat = params->GetNumFormat();
      f.NumberFormatStr = *s;
    }
    if (f.NumberFormat != nfGeneral) f.UsedFormattingFields |= uffNumberFormat;
  }
  // The low 3 bits give the horizontal alignment: 1 left, 2 centre, 3 right. Other values keep
  // haDefault.
  switch (alignByte & 7) {
    case 1: f.HorAlignment = haLeft; break;
    case 2: f.HorAlignment = haCenter; break;
    case 3: f.HorAlignment = haRight; break;
    default: break;
  }
  if (f.HorAlignment != haDefault) f.UsedFormattingFields |= uffHorAlign;
  // Bits 3 to 6 switch on the west, east, north and south borders in that order. Example: 0x28
  // sets bits 3 and 5, giving west and north.
  const TsCellBorder sides[4] = {cbWest, cbEast, cbNorth, cbSouth};
  for (int i = 0; i < 4; ++i)
    if (alignByte & (0x08 << i)) {
      f.Border |= BorderBit(sides[i]);
      f.UsedFormattingFields |= uffBorder;
    }
  // Bit 7 shades the cell with a 50% gray black-on-transparent pattern.
  if (alignByte & 0x80) {
    f.Background = {fsGray50, scBlack, scTransparent};
    f.UsedFormattingFields |= uffBackground;
  }
  return f;
}

void TsSpreadBIFF2Reader::ReadXF2(TBiffRecordCursor& r) {
  uint8_t font = r.U8();
  r.U8();
  uint8_t formatAndProtection = r.U8(), align = r.U8();
  // The low 6 bits of the third byte index FNumFormatStrings, so only formats 0 to 63 are
  // reachable from an XF.
  TsCellFormat f = MakeFormat(font, formatAndProtection & 0x3F, align);
  // Protection is rebuilt from bit 6 (lock) and bit 7 (hide formulas).
  f.Protection = 0;
  if (formatAndProtection & 0x40) f.Protection |= cpLockCell;
  if (formatAndProtection & 0x80) f.Protection |= cpHideFormulas;
  // Lock alone leaves uffProtection unset; every other combination, including neither bit, marks
  // it.
  if (f.Protection != cpLockCell) f.UsedFormattingFields |= uffProtection;
  // XFs are numbered in the order added, which is the number that cell attribute blocks refer to.
  AddXF(std::move(f));
}

// Later cells whose XF field is 63 take this number (see ReadRowColXF).
void TsSpreadBIFF2Reader::ReadIXFE(TBiffRecordCursor& r) { FIXFE = r.U16(); }

// --- rows and columns ---

void TsSpreadBIFF2Reader::ReadRow2(TBiffRecordCursor& r) {
  // ROW2 layout: row, 4 skipped bytes, height, 2 skipped, the attribute flag, 2 skipped, and, when
  // the flag is 1, a 3-byte block and a 2-byte XF number.
  uint32_t row = r.U16();
  r.Skip(4);
  uint16_t heightField = r.U16();
  r.Skip(2);
  bool attributes = r.U8() == 1;
  r.Skip(2);
  uint32_t xf = 0;
  if (attributes) {
    r.Skip(3);
    xf = r.U16();
  }
  // The height is in twentieths of a point with bit 15 masked off. Example: 0x8118 gives 280 / 20
  // = 14 points, converted to the workbook's units.
  float height = static_cast<float>(FWorkbook->ConvertUnits((heightField & 0x7FFF) / 20.0, suPoints, FWorkbook->Units));
  // A row at the default height (within 0.01) and without attributes is not stored.
  if (std::fabs(height - FWorksheet->DefaultRowHeight) < 0.01 && !attributes) return;
  const TsRowRecord* old = FWorksheet->FindRow(row);
  // An existing row record is copied so that fields not set here keep their values.
  TsRowRecord record = old != nullptr ? *old : TsRowRecord(row);
  record.Height = height;
  // Bit 15 set means auto height; clear means custom.
  record.HeightType = (heightField & 0x8000) ? rhtAuto : rhtCustom;
  // The file XF number is mapped through FindXFIndex; rows without attributes get index 0.
  record.FormatIndex = attributes ? FindXFIndex(xf) : 0;
  AddRowRecord(FWorksheet, record);
}

void TsSpreadBIFF2Reader::ReadColumnDefault(TBiffRecordCursor& r) {
  uint32_t first = r.U16(), last = r.U16();
  r.U8();
  uint8_t fontAndFormat = r.U8(), align = r.U8();
  // The top 2 bits of the byte are the font and the low 6 bits the format. Example: 0x45 gives
  // font 1 and format 5.
  TsCellFormat f = MakeFormat(fontAndFormat >> 6, fontAndFormat & 0x3F, align);
  // The format is both appended to the XF list and added to the workbook, and the workbook index
  // is what the columns get.
  AddXF(f);
  int index = FWorkbook->AddCellFormat(f);
  // last is capped at 256 and the loop stops before it. Example: first 2 and last 5 format columns
  // 2, 3 and 4.
  last = std::min<uint32_t>(last, 256);
  for (uint32_t c = first; c < last; ++c) FWorksheet->WriteColFormatIndex(c, index);
}

// COLWIDTH holds byte-sized first and last columns and a width in 1/256 of a character.
void TsSpreadBIFF2Reader::ReadColWidth(TBiffRecordCursor& r) {
  uint32_t first = r.U8(), last = r.U8();
  // Example: 0x0A00 = 2560 gives 10 characters.
  float width = r.U16() / 256.0f;
  float inUnits = static_cast<float>(FWorkbook->ConvertUnits(width, suChars, FWorkbook->Units));
  // A width equal to the sheet default (compared in workbook units within 0.001) is not written.
  if (std::fabs(inUnits - FWorksheet->DefaultColWidth) < 0.001) return;
  // Inclusive range; if first is greater than last, nothing is written. The width is stored in
  // characters, unconverted.
  for (uint32_t c = first; c <= last; ++c) FWorksheet->WriteColWidth(c, width, suChars, cwtCustom);
}

void TsSpreadBIFF2Reader::ReadDefaultRowHeight(TBiffRecordCursor& r) {
  // Bit 15 is masked off and the rest is twentieths of a point.
  FWorksheet->WriteDefaultRowHeight((r.U16() & 0x7FFF) / 20.0f, suPoints);
}

// --- sheet ---

void TsSpreadBIFF2Reader::ReadWindow2_2(TBiffRecordCursor& r) {
  r.U8();  // show formulas
  // Each option is either set or cleared, so the record overrides whatever the sheet held before.
  auto set = [this](bool on, TsSheetOptions bit) {
    if (on) FWorksheet->Options |= bit;
    else FWorksheet->Options &= ~bit;
  };
  set(r.U8() != 0, soGridLines);
  set(r.U8() != 0, soRowColHeaders);
  set(r.U8() != 0, soFrozenPanes);
}

// A value of 1 sets bit 1 of the workbook protection and any other value clears it. The sheet
// counts as protected while any workbook bit is set.
void TsSpreadBIFF2Reader::ReadProtect2(TBiffRecordCursor& r) {
  if (r.U16() == 1) FWorkbook->Protection |= 1u << 1;
  else FWorkbook->Protection &= ~(1u << 1);
  FWorksheet->Protect(FWorkbook->Protection != 0);
}

void TsSpreadBIFF2Reader::ReadPassword2(TBiffRecordCursor& r) {
  // A zero password field means no password, so nothing is read.
  size_t start = r.Offset();
  if (r.U16() == 0) return;
  // Rewinds so ReadPassword reads the field itself. FInGlobals is raised around the call so it is
  // handled as a globals record.
  r.SetOffset(start);
  FInGlobals = true;
  ReadPassword(r);
  FInGlobals = false;
  // The sheet gets the crypto info that ReadPassword stored on the workbook.
  FWorksheet->CryptoInfo = FWorkbook->CryptoInfo;
}

void TsSpreadBIFF2Reader::ReadRPNAttr(TBiffRecordCursor& r, uint8_t attr) {
  // Attribute 0x04 has a count byte followed by count * 2 + 1 more bytes. Example: count 3 skips
  // 7. Every other attribute has one data byte.
  if (attr == 0x04) {
    uint32_t count = r.U8();
    r.Skip(count * 2 + 1);
  } else {
    r.Skip(1);
  }
}

}  // namespace quarlen
