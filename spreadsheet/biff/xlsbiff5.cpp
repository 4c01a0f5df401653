// Excel 5/95 (BIFF5) workbooks: the records whose layout is BIFF5's own.
#include "spreadsheet/biff/xlsbiff5.h"

#include <algorithm>

#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

TsSpreadBIFF5Reader::TsSpreadBIFF5Reader(TsWorkbook* workbook) : TsSpreadBIFFReader(workbook) {
  // Not virtual calls: the registry's Init() runs AddBuiltinNumFormats again, which is idempotent.
  TsSpreadBIFF5Reader::PopulatePalette();
  // This class declares no AddBuiltinNumFormats, so the qualified call resolves to the base class
  // version.
  TsSpreadBIFF5Reader::AddBuiltinNumFormats();
}

// The palette is replaced by 64 colours from Biff5DefaultPaletteRGB, which keep indices 0 to 63 in
// table order.
void TsSpreadBIFF5Reader::PopulatePalette() {
  FPalette.Clear();
  const uint32_t* rgb = Biff5DefaultPaletteRGB();
  for (int i = 0; i < 64; ++i) FPalette.AddColor(rgb[i], true);
}

// Password and params are ignored. The "Book" stream is extracted into memory and parsed from
// there.
void TsSpreadBIFF5Reader::ReadFromStream(TStream& stream, const std::string& /*password*/, TsStreamParams /*params*/) {
  TMemoryStream memory;
  TOLEStorage().ReadOLEStream(stream, "Book", memory);
  ReadFromWorkbookStream(memory);
}

// Only a memory stream of at least 8 bytes is inspected. Bytes 0 and 1 must be the BOF id 0x0809
// (little-endian) and bytes 4 and 5 the version 0x0600; otherwise the BIFF5 path is taken.
void TsSpreadBIFF5Reader::ReadFromWorkbookStream(TStream& stream) {
  auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  if (memory != nullptr && memory->Size() >= 8) {
    const uint8_t* p = memory->Memory();
    if (p[0] == 0x09 && p[1] == 0x08 && p[4] == 0x00 && p[5] == 0x06) {
      // The temporary BIFF8 reader fills the same workbook, and this reader's own state stays
      // untouched.
      TsSpreadBIFF8Reader biff8(FWorkbook);
      biff8.InternalReadFromStream(stream);
      return;
    }
  }
  InternalReadFromStream(stream);
}

#define H(method) static_cast<THandler>(&TsSpreadBIFF5Reader::method)

// Globals records come before the first sheet's BOF. PROTECT and PASSWORD appear in both this
// table and the sheet table because they can occur at either level.
TsSpreadBIFFReader::THandler TsSpreadBIFF5Reader::GlobalsHandler(uint16_t id) {
  switch (id) {
    case biff::PROTECT: return H(ReadProtect);
    case biff::PASSWORD: return H(ReadPassword);
    case biff::EXTERNCOUNT: return H(ReadEXTERNCOUNT);
    case biff::EXTERNSHEET: return H(ReadEXTERNSHEET);
    case biff::NAME: return H(ReadNAME);
    case biff::WINDOWPROTECT: return H(ReadWindowProtect);
    case biff::DATEMODE: return H(ReadDateMode);
    case biff::FILEPASS: return H(ReadFilePass);
    case biff::FONT: return H(ReadFONT);
    case biff::CODEPAGE: return H(ReadCodePage);
    case biff::BOUNDSHEET: return H(ReadBOUNDSHEET);
    case biff::PALETTE: return H(ReadPalette);
    case biff::XF: return H(ReadXF);
    case biff::FORMAT: return H(ReadFORMAT);
    default: return nullptr;
  }
}

// Records of a sheet substream. Unlisted ids return nullptr and are skipped.
TsSpreadBIFFReader::THandler TsSpreadBIFF5Reader::SheetHandler(uint16_t id) {
  switch (id) {
    case biff::FORMULA: return H(ReadFormula);
    case biff::PROTECT: return H(ReadProtect);
    case biff::PASSWORD: return H(ReadPassword);
    case biff::HEADER:
    case biff::FOOTER: return H(ReadHeaderFooter);
    case biff::EXTERNCOUNT: return H(ReadEXTERNCOUNT);
    case biff::EXTERNSHEET: return H(ReadEXTERNSHEET);
    case biff::VERTICALPAGEBREAKS:
    case biff::HORIZONTALPAGEBREAKS: return H(ReadPageBreaks);
    case biff::NOTE: return H(ReadNote);
    case biff::SELECTION: return H(ReadSelection);
    case biff::LEFTMARGIN:
    case biff::RIGHTMARGIN:
    case biff::TOPMARGIN:
    case biff::BOTTOMMARGIN: return H(ReadMargin);
    case biff::PRINTHEADERS:
    case biff::PRINTGRIDLINES:
    case biff::HCENTER:
    case biff::VCENTER: return H(ReadPrintOption);
    case biff::PANE: return H(ReadPane);
    case biff::DEFCOLWIDTH: return H(ReadDefColWidth);
    case biff::OBJPROTECT: return H(ReadObjProtect);
    case biff::COLINFO: return H(ReadColInfo);
    case biff::WSBOOL: return H(ReadWSBool);
    case biff::STANDARDWIDTH: return H(ReadStandardWidth);
    case biff::SCL: return H(ReadScl);
    case biff::PAGESETUP: return H(ReadPageSetup);
    case biff::MULRK: return H(ReadMulRK);
    case biff::MULBLANK: return H(ReadMulBlank);
    case biff::RSTRING: return H(ReadRString);
    case biff::MERGEDCELLS: return H(ReadMergedCells);
    case biff::BLANK: return H(ReadBlank);
    case biff::NUMBER: return H(ReadNumber);
    case biff::LABEL: return H(ReadLabel);
    case biff::BOOLERR: return H(ReadBool);
    case biff::STRING: return H(ReadStringRecord);
    case biff::ROW: return H(ReadRowInfo);
    case biff::WINDOW2: return H(ReadWindow2);
    case biff::RK: return H(ReadRK);
    default: return nullptr;
  }
}

#undef H

// --- globals ---

void TsSpreadBIFF5Reader::ReadBOUNDSHEET(TBiffRecordCursor& r) {
  // BOUNDSHEET layout: the 4-byte stream offset of the sheet's BOF, visibility, sheet type, then
  // the name with a 1-byte length.
  uint32_t position = r.U32();
  uint8_t visibility = r.U8();
  r.U8();  // sheet type
  uint8_t len = r.U8();
  TsWorksheet* sheet = FWorkbook->AddWorksheet(DecodeBytes(r.Bytes(len)), true);
  // Positions are pushed in the same order as the sheets are added, so entry i belongs to
  // worksheet i.
  FSheetPositions.push_back(position);
  // Any nonzero visibility hides the sheet.
  if (visibility != 0) sheet->Options |= soHidden;
}

void TsSpreadBIFF5Reader::ReadFONT(TBiffRecordCursor& r) {
  uint16_t weight;
  uint8_t len;
  // ReadFontFields reads the fixed fields and returns the weight and name length; BIFF5 stores the
  // name as a plain byte string.
  std::unique_ptr<TsFont> font = ReadFontFields(r, weight, len);
  font->FontName = DecodeBytes(r.Bytes(len));
  // Example: weight 700 becomes bold and 400 does not.
  if (weight > 699) font->Style |= fssBold;
  AddFileFont(std::move(font));
}

void TsSpreadBIFF5Reader::ReadFORMAT(TBiffRecordCursor& r) {
  // Unlike BIFF2, each FORMAT carries its own index, so the order of records does not matter.
  uint16_t index = r.U16();
  uint8_t len = r.U8();
  SetNumFormat(index, DecodeBytes(r.Bytes(len)));
}

void TsSpreadBIFF5Reader::ReadXF(TBiffRecordCursor& r) {
  // XF layout: font, format and protection words, alignment and orientation bytes, then two 32-bit
  // words of border and fill bits.
  uint16_t fontIndex = r.U16(), formatIndex = r.U16(), protection = r.U16();
  uint8_t align = r.U8(), orientation = r.U8();
  uint32_t d8 = r.U32(), d12 = r.U32();

  TsCellFormat f = NewXFFormat(fontIndex, formatIndex);
  ApplyXFAlignment(f, align);
  // The low 2 bits of the orientation byte: 1 stacked, 2 counter-clockwise, 3 clockwise.
  switch (orientation & 3) {
    case 1: f.TextRotation = rtStacked; break;
    case 2: f.TextRotation = rt90DegreeCounterClockwiseRotation; break;
    case 3: f.TextRotation = rt90DegreeClockwiseRotation; break;
    default: break;
  }
  if (f.TextRotation != trHorizontal) f.UsedFormattingFields |= uffTextRotation;

  // The south border's style is in d8 bits 22 to 24 and its colour in bits 25 to 31. The other
  // sides are packed in d12: styles at bits 0, 3 and 6, colours at 9, 16 and 23.
  ApplyXFBorder(f, cbSouth, (d8 >> 22) & 7, (d8 >> 25) & 0x7F);
  ApplyXFBorder(f, cbNorth, d12 & 7, (d12 >> 9) & 0x7F);
  ApplyXFBorder(f, cbWest, (d12 >> 3) & 7, (d12 >> 16) & 0x7F);
  ApplyXFBorder(f, cbEast, (d12 >> 6) & 7, (d12 >> 23) & 0x7F);
  // Fill pattern in d8 bits 16 to 21, foreground colour in bits 0 to 6, background in bits 7 to
  // 13.
  uint32_t pattern = (d8 >> 16) & 0x3F;
  ApplyXFFill(f, pattern, d8 & 0x7F, (d8 >> 7) & 0x7F);
  ApplyXFProtection(f, protection);
  AddXF(std::move(f));
}

void TsSpreadBIFF5Reader::ReadNAME(TBiffRecordCursor& r) {
  uint16_t options = r.U16();
  // Only names with option bit 0x20 set are read; every other name is skipped whole.
  if ((options & 0x20) == 0) return;
  r.U8();
  uint8_t nameLen = r.U8();
  uint16_t formulaSize = r.U16();
  r.U16();  // EXTERNSHEET index
  // The sheet field is 1-based, so 0 becomes -1 and the name applies to the whole workbook.
  int32_t sheetIndex = static_cast<int32_t>(r.U16()) - 1;
  r.Skip(4);
  std::string name = DecodeBytes(r.Bytes(nameLen));
  TsFormulaElements elements;
  // A name whose token array cannot be read is dropped.
  if (ReadRPNTokenArray(r, formulaSize, elements)) AddDefinedName(name, std::move(elements), sheetIndex);
}

void TsSpreadBIFF5Reader::ReadEXTERNCOUNT(TBiffRecordCursor& r) {
  r.U16();
  // Starts a link list keyed by nullptr in the globals or by the current sheet; the count field
  // itself is discarded.
  FLinkLists.Add(FInGlobals ? nullptr : FWorksheet);
}

void TsSpreadBIFF5Reader::ReadEXTERNSHEET(TBiffRecordCursor& r) {
  TsBIFFExternSheetList* list = FLinkLists.GetLinkList(FInGlobals ? nullptr : FWorksheet);
  // An EXTERNSHEET with no list for its level, because no EXTERNCOUNT came first, is ignored.
  if (list == nullptr) return;
  uint8_t len = r.U8(), type = r.U8();
  // The length includes the type byte except for type 3. Example: len 6 and type 3 read 6 name
  // bytes; len 6 and type 1 read 5. The read is also capped at what the record holds.
  size_t nameLen = type == 3 ? len : (len > 0 ? len - 1u : 0u);
  std::string name = DecodeBytes(r.Bytes(std::min(nameLen, r.Remaining())));
  // Only type 3 entries are added to the list.
  if (type == 3) list->AddSheet(name, 1);
}

void TsSpreadBIFF5Reader::ReadRPNSheetIndex(TBiffRecordCursor& r, std::string& document, int32_t& sheet1,
                                            int32_t& sheet2) {
  // Both branches consume 14 bytes: a negative index is followed by 8 skipped bytes and two sheet
  // numbers, a non-negative one by 12 skipped bytes.
  int16_t index = r.I16();
  document.clear();
  if (index < 0) {
    r.Skip(8);
    sheet1 = r.I16();
    sheet2 = r.I16();
    return;
  }
  sheet1 = sheet2 = -1;
  const TsBIFFExternSheetList* list = FLinkLists.GetLinkList(FInGlobals ? nullptr : FWorksheet);
  // A positive index is a 1-based entry in the link list. A missing list or an index out of range
  // leaves document empty, with both sheets at -1.
  if (list != nullptr && index >= 1 && index <= list->Count()) document = list->Items(index - 1)->SheetName;
  r.Skip(12);
}

// --- sheets ---

void TsSpreadBIFF5Reader::ReadStandardWidth(TBiffRecordCursor& r) {
  // The width is in 1/256 of a character.
  FWorksheet->WriteDefaultColWidth(r.U16() / 256.0f, suChars);
}

void TsSpreadBIFF5Reader::ReadLabel(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  // BIFF5 labels have a 2-byte length.
  size_t len = r.U16();
  WriteTextCell(row, col, xf, DecodeBytes(r.Bytes(len)));
}

void TsSpreadBIFF5Reader::ReadRString(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  size_t len = r.U16();
  std::string text = DecodeBytes(r.Bytes(len));
  // The formatting runs follow the text bytes in the same record.
  WriteTextCell(row, col, xf, text, ReadRStringRuns(r, 1));
}

void TsSpreadBIFF5Reader::ReadStringRecord(TBiffRecordCursor& r) {
  // The text goes to the formula cell that is waiting for its string result.
  size_t len = r.U16();
  SetPendingFormulaText(DecodeBytes(r.Bytes(len)));
}

}  // namespace quarlen
