// Excel 97-2003 (BIFF8) workbooks: the records whose layout is BIFF8's own.
#include "spreadsheet/biff/xlsbiff8.h"

#include <algorithm>

#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/xlsbiff5.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {

// Shared by ContinueIfAtEnd and ReadStringBody so both report a missing CONTINUE with the same
// text.
constexpr const char* kContinueExpected = "[TsSpreadBIFF8Reader.ReadWideString] CONTINUE record expected, but not found.";

// Moves into the next CONTINUE record when the current part is used up.
void ContinueIfAtEnd(TBiffRecordCursor& r) {
  // Moves only when the current part is exhausted; a part with bytes left is read as is.
  if (r.Remaining() == 0 && !r.NextContinue()) throw ETarrowindReader(kContinueExpected);
}

// Stops at the first 16-bit NUL, and an odd trailing byte is ignored. Example: bytes 41 00 00 00
// 42 00 give "A".
std::string Utf16ToUtf8UntilNul(std::string_view bytes) {
  size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i)
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
      n = i;
      break;
    }
  std::string out;
  AppendUtf16LEToUtf8(bytes.substr(0, n * 2), out);
  return out;
}

// A hyperlink string: character count (4 bytes, the final NUL included) and UTF-16 characters.
std::string ReadHyperlinkString(TBiffRecordCursor& r) {
  uint32_t count = r.U32();
  // The count includes the final NUL, which Utf16ToUtf8UntilNul drops. Checking against half the
  // remaining bytes means count * 2 can never run past the record.
  if (count > r.Remaining() / 2) throw EBiffRecordTooShort("record too short");
  return Utf16ToUtf8UntilNul(r.Bytes(static_cast<size_t>(count) * 2));
}

// These 16-byte ids are compared byte for byte with the class id in a hyperlink to choose how its
// target is read.
const uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

}  // namespace

// ===================================================================== extern books

int TsBIFF8ExternBookList::AddBook(const std::string& name, const std::vector<std::string>& sheetNames) {
  // A name already present returns its existing index. An empty name makes a Kind 1 book with no
  // URL; any other name makes a Kind 0 book.
  int i = IndexOfBook(name);
  if (i >= 0) return i;
  auto book = std::make_unique<TsBIFF8ExternBook>();
  if (name.empty()) {
    book->Kind = 1;
  } else {
    book->Kind = 0;
    book->DocumentURL = name;
    for (size_t k = 0; k < sheetNames.size(); ++k) {
      // Sheet names are joined with '\x01'. Example: {"A", "B"} gives "A\x01B".
      if (k > 0) book->SheetNames += '\x01';
      book->SheetNames += sheetNames[k];
    }
  }
  FItems.push_back(std::move(book));
  return Count() - 1;
}

int TsBIFF8ExternBookList::IndexOfBook(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TsBIFF8ExternBook& b = *FItems[i];
    // An empty name matches the first Kind 1 book; any other name matches a Kind 0 book with the
    // same URL.
    if (name.empty() ? b.Kind == 1 : (b.Kind == 0 && b.DocumentURL == name)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

void OrderSheets(int& first, int& last) {
  // -1 as last means a single sheet, and a reversed pair is swapped. Example: (5, -1) becomes (5,
  // 5) and (7, 3) becomes (3, 7).
  if (last == -1) last = first;
  if (first > last) std::swap(first, last);
}

}  // namespace

int TsBIFF8ExternSheetList::AddSheets(const std::string& bookName, const std::vector<std::string>& sheetNames,
                                      int first, int last) {
  // Normalising first means (3, 7) and (7, 3) share one entry. The indices are then stored as
  // 16-bit values.
  OrderSheets(first, last);
  int i = IndexOfSheets(bookName, first, last);
  if (i >= 0) return i;
  TsBIFF8ExternSheet entry;
  entry.ExternBookIndex = static_cast<uint16_t>(FBooks->AddBook(bookName, sheetNames));
  entry.FirstSheetIndex = static_cast<uint16_t>(first);
  entry.LastSheetIndex = static_cast<uint16_t>(last);
  FItems.push_back(entry);
  return Count() - 1;
}

int TsBIFF8ExternSheetList::IndexOfSheets(const std::string& bookName, int first, int last) const {
  OrderSheets(first, last);
  // If the book is unknown no entry can match, so -1 is returned without scanning.
  int book = FBooks->IndexOfBook(bookName);
  if (book < 0) return -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].ExternBookIndex == book && FItems[i].FirstSheetIndex == first && FItems[i].LastSheetIndex == last)
      return static_cast<int>(i);
  return -1;
}

// ===================================================================== reader

TsSpreadBIFF8Reader::TsSpreadBIFF8Reader(TsWorkbook* workbook) : TsSpreadBIFFReader(workbook) {
  // Not virtual calls: the registry's Init() runs AddBuiltinNumFormats again, which is idempotent.
  TsSpreadBIFF8Reader::PopulatePalette();
  TsSpreadBIFF8Reader::AddBuiltinNumFormats();
}

TsSpreadBIFF8Reader::~TsSpreadBIFF8Reader() = default;

// The palette is rebuilt from the built-in colours followed by the Excel colours.
void TsSpreadBIFF8Reader::PopulatePalette() {
  FPalette.Clear();
  FPalette.AddBuiltinColors(false);
  FPalette.AddExcelColors();
}

void TsSpreadBIFF8Reader::ReadFromStream(TStream& stream, const std::string& /*password*/, TsStreamParams /*params*/) {
  TMemoryStream memory;
  // BIFF8 keeps its records in the stream named "Workbook".
  TOLEStorage().ReadOLEStream(stream, "Workbook", memory);
  ReadFromWorkbookStream(memory);
}

void TsSpreadBIFF8Reader::ReadFromFile(const std::string& fileName, const std::string& /*password*/,
                                       TsStreamParams /*params*/) {
  TFileStream file(fileName, TFileStream::fmOpenRead);
  // Reads the stream straight from the file into a byte buffer, without building a memory stream.
  TsByteBuffer bytes = TOLEStorage().ReadOLEStreamBytes(file, "Workbook");
  ReadFromWorkbookBytes(bytes.Data(), bytes.Size());
}

// A memory stream's buffer is read in place; any other stream goes through the shared stream
// reader.
void TsSpreadBIFF8Reader::ReadFromWorkbookStream(TStream& stream) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    ReadFromWorkbookBytes(memory->Memory(), static_cast<size_t>(memory->Size()));
    return;
  }
  InternalReadFromStream(stream);
}

void TsSpreadBIFF8Reader::ReadFromWorkbookBytes(const uint8_t* p, size_t size) {
  // The globals BOF says which layout the strings have.
  if (size >= 8 && p[0] == 0x09 && p[1] == 0x08 && p[4] == 0x00 && p[5] == 0x05) {
    // Bytes 4 and 5 holding version 0x0500 send the body to a BIFF5 reader, which fills this
    // reader's workbook.
    TsSpreadBIFF5Reader biff5(FWorkbook);
    biff5.InternalReadFromBytes(p, size);
    return;
  }
  InternalReadFromBytes(p, size);
}

// ResolveUserNames empties FUserNames, so the names are resolved before the first sheet only.
void TsSpreadBIFF8Reader::BeforeSheet() {
  if (!FUserNames.empty()) ResolveUserNames();  // the globals, BOUNDSHEETs included, are read
  // Object ids are unique per sheet only.
  FComments.clear();
  // A comment OBJ left waiting at the end of the previous sheet is not carried into this one.
  FCommentPending = false;
}

// Records of what the model cannot hold ([MS-XLS] 2.4): conditional formats, data validations,
// autofilters, pivot tables, and the marker of a VBA project.
constexpr uint16_t kCONDFMT = 0x01B0, kDV = 0x01BE, kAUTOFILTERINFO = 0x009D, kSXVIEW = 0x00B0, kOBPROJ = 0x00D3;

#define H(method) static_cast<THandler>(&TsSpreadBIFF8Reader::method)

// Only globals records are listed here. kOBPROJ is handled merely to note that macros are not
// held.
TsSpreadBIFFReader::THandler TsSpreadBIFF8Reader::GlobalsHandler(uint16_t id) {
  switch (id) {
    case biff::PROTECT: return H(ReadProtect);
    case biff::PASSWORD: return H(ReadPassword);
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
    case biff::SST: return H(ReadSST);
    case biff::SUPBOOK: return H(ReadSUPBOOK);
    case biff::FORMAT: return H(ReadFORMAT);
    case kOBPROJ: return H(ReadUnheldGlobals);
    default: return nullptr;
  }
}

// CONTINUE records in a sheet go to ReadContinue, which reads them only as the text of a pending
// comment.
TsSpreadBIFFReader::THandler TsSpreadBIFF8Reader::SheetHandler(uint16_t id) {
  switch (id) {
    case biff::FORMULA: return H(ReadFormula);
    case biff::PROTECT: return H(ReadProtect);
    case biff::PASSWORD: return H(ReadPassword);
    case biff::HEADER:
    case biff::FOOTER: return H(ReadHeaderFooter8);
    case biff::NAME: return H(ReadNAME);
    case biff::VERTICALPAGEBREAKS:
    case biff::HORIZONTALPAGEBREAKS: return H(ReadPageBreaks);
    case biff::NOTE: return H(ReadNote8);
    case biff::SELECTION: return H(ReadSelection);
    case biff::LEFTMARGIN:
    case biff::RIGHTMARGIN:
    case biff::TOPMARGIN:
    case biff::BOTTOMMARGIN: return H(ReadMargin);
    case biff::PRINTHEADERS:
    case biff::PRINTGRIDLINES:
    case biff::HCENTER:
    case biff::VCENTER: return H(ReadPrintOption);
    case biff::CONTINUE: return H(ReadContinue);
    case biff::PANE: return H(ReadPane);
    case biff::DEFCOLWIDTH: return H(ReadDefColWidth);
    case biff::OBJ: return H(ReadOBJ);
    case biff::OBJPROTECT: return H(ReadObjProtect);
    case biff::COLINFO: return H(ReadColInfo);
    case biff::WSBOOL: return H(ReadWSBool);
    case biff::SCL: return H(ReadScl);
    case biff::PAGESETUP: return H(ReadPageSetup);
    case biff::MULRK: return H(ReadMulRK);
    case biff::MULBLANK: return H(ReadMulBlank);
    case biff::RSTRING: return H(ReadRString);
    case biff::MERGEDCELLS: return H(ReadMergedCells);
    case biff::LABELSST: return H(ReadLabelSST);
    case biff::TXO: return H(ReadTXO);
    case biff::HLINK: return H(ReadHyperlink);
    case biff::BLANK: return H(ReadBlank);
    case biff::NUMBER: return H(ReadNumber);
    case biff::LABEL: return H(ReadLabel);
    case biff::BOOLERR: return H(ReadBool);
    case biff::STRING: return H(ReadStringRecord);
    case biff::ROW: return H(ReadRowInfo);
    case biff::WINDOW2: return H(ReadWindow2);
    case biff::RK: return H(ReadRK);
    case biff::HLINKTOOLTIP: return H(ReadHyperlinkToolTip);
    case biff::SHEETEXT: return H(ReadSheetExt);
    case kCONDFMT:
    case kDV:
    case kAUTOFILTERINFO:
    case kSXVIEW: return H(ReadUnheldSheetRecord);
    default: return nullptr;
  }
}

#undef H

// --- strings ---

void TsSpreadBIFF8Reader::ReadStringBody(TBiffRecordCursor& r, size_t count, std::string& text,
                                         TsRichTextParams* runs, bool widthOnly) {
  // Option bit 0 selects 16-bit characters, bit 3 a run count and bit 2 a phonetic block size.
  // widthOnly keeps bit 0 alone so neither count is read.
  uint8_t options = r.U8();
  if (widthOnly) options &= 0x01;
  uint32_t runCount = (options & 0x08) ? r.U16() : 0;
  uint32_t extSize = (options & 0x04) ? r.U32() : 0;
  size_t rest = count;
  for (;;) {
    size_t width = (options & 0x01) ? 2 : 1;
    // Takes as many characters as the current part holds. Example: 10 wide characters with 12
    // bytes left take 6 now and 4 after the CONTINUE.
    size_t take = std::min(rest, r.Remaining() / width);
    std::string_view bytes = r.Bytes(take * width);
    if (width == 2) AppendUtf16LEToUtf8(bytes, text);
    else AppendLatin1ToUtf8(bytes, text);
    rest -= take;
    if (rest == 0) break;
    // The characters go on in the next CONTINUE record, after an option byte of their own.
    if (!r.NextContinue())
      throw ETarrowindReader(widthOnly ? "[TsSpreadBIFF8Reader.ReadWideString] Expected CONTINUE record not found."
                                       : kContinueExpected);
    // Each continued part has its own option byte, so the character width can change between
    // parts.
    options = r.U8();
  }
  for (uint32_t i = 0; i < runCount; ++i) {
    ContinueIfAtEnd(r);
    uint32_t first = r.U16();
    uint32_t font = r.U16();
    // Runs are stored with a 1-based first character and the file's font number; WorkbookRuns maps
    // the font later.
    if (runs != nullptr) runs->push_back({static_cast<int32_t>(first) + 1, static_cast<int32_t>(font), -1});
  }
  while (extSize > 0) {  // phonetic block, skipped across CONTINUE records like the runs
    ContinueIfAtEnd(r);
    size_t k = std::min<size_t>(extSize, r.Remaining());
    r.Skip(k);
    extSize -= static_cast<uint32_t>(k);
  }
}

std::string TsSpreadBIFF8Reader::ReadWideString(TBiffRecordCursor& r, bool shortLength) {
  // The character count is 1 or 2 bytes, chosen by the caller.
  size_t count = shortLength ? r.U8() : r.U16();
  std::string text;
  ReadStringBody(r, count, text, nullptr);
  return text;
}

TsRichTextParams TsSpreadBIFF8Reader::WorkbookRuns(const TsRichTextParams& fileRuns) {
  TsRichTextParams runs;
  // File font numbers become workbook font indices through FindFontIndex.
  for (const TsRichTextParam& run : fileRuns) runs.push_back({run.FirstIndex, FindFontIndex(run.FontIndex), -1});
  return runs;
}

void TsSpreadBIFF8Reader::ReadSST(TBiffRecordCursor& r) {
  // Only the first SST is read; any later one is ignored.
  if (FSSTRead) return;
  FSSTRead = true;
  r.U32();  // uses
  uint32_t count = r.U32();
  for (uint32_t i = 0; i < count; ++i) {
    // A table that ends early keeps the strings read so far and logs how many it got. LABELSST
    // indices past them then throw.
    if (r.Remaining() == 0 && !r.NextContinue()) {
      FWorkbook->AddErrorMsgFmt("The shared string table holds %d of its %u strings.",
                                static_cast<int>(FSharedStrings.size()), count);
      return;
    }
    size_t chars = r.U16();
    TSharedString s;
    // With woPlainTexts the runs are not collected, so every shared string is written as plain
    // text.
    ReadStringBody(r, chars, s.Text, (FWorkbook->Options & woPlainTexts) ? nullptr : &s.Runs);
    FSharedStrings.push_back(std::move(s));
  }
}

void TsSpreadBIFF8Reader::ReadLabelSST(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  uint32_t index = r.U32();
  // Example: index 5 with 3 strings gives the message "(0-2)".
  if (index >= FSharedStrings.size())
    throw ETarrowindReader("Index " + std::to_string(index) + " in SST out of range (0-" +
                           std::to_string(static_cast<int64_t>(FSharedStrings.size()) - 1) + ").");
  const TSharedString& s = FSharedStrings[index];
  // The XF's format index is handed to BeginCell rather than applied afterwards.
  TCell* cell = BeginCell(FWorksheet, row, col, XFInfo(xf).FormatIndex);
  if (s.Runs.empty()) FWorksheet->WriteText(cell, s.Text);
  else FWorksheet->WriteText(cell, s.Text, WorkbookRuns(s.Runs));
  EndCell(cell);
}

void TsSpreadBIFF8Reader::ReadLabel(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  size_t count = r.U16();
  std::string text;
  TsRichTextParams runs;
  // A BIFF8 LABEL can carry runs in its string body, which ReadStringBody collects here.
  ReadStringBody(r, count, text, &runs);
  WriteTextCell(row, col, xf, text, WorkbookRuns(runs));
}

void TsSpreadBIFF8Reader::ReadRString(TBiffRecordCursor& r) {
  uint32_t row, col, xf;
  ReadRowColXF(r, row, col, xf);
  size_t count = r.U16();
  std::string text;
  ReadStringBody(r, count, text, nullptr, true);  // its runs follow in a layout of their own
  WriteTextCell(row, col, xf, text, ReadRStringRuns(r, 2));
}

void TsSpreadBIFF8Reader::ReadStringRecord(TBiffRecordCursor& r) {
  // The STRING record uses a 2-byte character count.
  SetPendingFormulaText(ReadWideString(r, false));
}

// --- globals ---

void TsSpreadBIFF8Reader::ReadBOUNDSHEET(TBiffRecordCursor& r) {
  // BOUNDSHEET layout: offset of the sheet's BOF, visibility, type, then the name as a string body
  // with a 1-byte count.
  uint32_t position = r.U32();
  uint8_t visibility = r.U8();
  uint8_t type = r.U8();  // charts and modules become worksheets too, keeping the numbering
  uint8_t len = r.U8();
  std::string text;
  ReadStringBody(r, len, text, nullptr);
  TsWorksheet* sheet = FWorkbook->AddWorksheet(text, true);
  // Type 2 is noted as charts and types 1 or 6 as macros; the sheet is still added so later sheets
  // keep their indices.
  if (type == 2) FWorkbook->NoteUnheld("charts", sheet->GetName(), kUnsetIndex, kUnsetIndex);
  else if (type == 1 || type == 6) FWorkbook->NoteUnheld("macros", sheet->GetName(), kUnsetIndex, kUnsetIndex);
  FSheetPositions.push_back(position);
  if (visibility != 0) sheet->Options |= soHidden;
}

void TsSpreadBIFF8Reader::ReadFONT(TBiffRecordCursor& r) {
  uint16_t weight;
  uint8_t len;
  std::unique_ptr<TsFont> font = ReadFontFields(r, weight, len);
  ReadStringBody(r, len, font->FontName, nullptr);
  // Only a weight of exactly 700 marks the font bold.
  if (weight == 700) font->Style |= fssBold;
  AddFileFont(std::move(font));
}

void TsSpreadBIFF8Reader::ReadFORMAT(TBiffRecordCursor& r) {
  uint16_t index = r.U16();
  // Index 0 is skipped, so the built-in format at 0 stays.
  if (index == 0) return;
  SetNumFormat(index, ReadWideString(r, false));
}

void TsSpreadBIFF8Reader::ReadXF(TBiffRecordCursor& r) {
  // XF layout: font, format and protection words, then alignment, rotation and indent bytes, a
  // skipped byte, two 32-bit border words and a 16-bit fill word.
  uint16_t fontIndex = r.U16(), formatIndex = r.U16(), protection = r.U16();
  uint8_t align = r.U8(), rotation = r.U8(), indent = r.U8();
  r.U8();  // used attributes
  uint32_t b1 = r.U32(), b2 = r.U32();
  uint16_t fill = r.U16();

  TsCellFormat f = NewXFFormat(fontIndex, formatIndex);
  ApplyXFAlignment(f, align);
  // Bits 6 and 7 of the indent byte: 1 left-to-right, 2 right-to-left, 0 default.
  uint8_t order = (indent >> 6) & 3;
  f.BiDiMode = order == 1 ? bdLTR : order == 2 ? bdRTL : bdDefault;
  if (order != 0) f.UsedFormattingFields |= uffBiDi;
  // Only 90, 180 and 255 change the rotation; any other angle stays horizontal.
  switch (rotation) {
    case 90: f.TextRotation = rt90DegreeCounterClockwiseRotation; break;
    case 180: f.TextRotation = rt90DegreeClockwiseRotation; break;
    case 255: f.TextRotation = rtStacked; break;
    default: break;
  }
  if (f.TextRotation != trHorizontal) f.UsedFormattingFields |= uffTextRotation;

  // Side styles are the four nibbles of b1. The west and east colours are in b1 bits 16 and 23,
  // the north and south colours in b2 bits 0 and 7.
  ApplyXFBorder(f, cbWest, b1 & 0xF, (b1 >> 16) & 0x7F);
  ApplyXFBorder(f, cbEast, (b1 >> 4) & 0xF, (b1 >> 23) & 0x7F);
  ApplyXFBorder(f, cbNorth, (b1 >> 8) & 0xF, b2 & 0x7F);
  ApplyXFBorder(f, cbSouth, (b1 >> 12) & 0xF, (b2 >> 7) & 0x7F);
  uint32_t diagStyle = (b2 >> 21) & 0xF;
  TsColor diagColor = ColorFromIndex((b2 >> 14) & 0x7F, false);
  // The diagonal colour is set on both diagonals even when the style is 0.
  f.BorderStyles[cbDiagUp].Color = f.BorderStyles[cbDiagDown].Color = diagColor;
  if (diagStyle != 0) {
    // File style n becomes line style n - 1, with n capped at 13. Example: 2 gives 1, and 15 gives
    // 12.
    TsLineStyle style = static_cast<TsLineStyle>(std::min<uint32_t>(diagStyle, 13) - 1);
    f.BorderStyles[cbDiagUp].LineStyle = f.BorderStyles[cbDiagDown].LineStyle = style;
    // Bit 31 draws the up diagonal and bit 30 the down diagonal, only when a style is given.
    if (b1 & 0x80000000u) f.Border |= BorderBit(cbDiagUp);
    if (b1 & 0x40000000u) f.Border |= BorderBit(cbDiagDown);
    f.UsedFormattingFields |= uffBorder;
  }
  // Fill pattern in b2 bits 26 to 31; the fill word holds the foreground colour in bits 0 to 6 and
  // the background in bits 7 to 13.
  uint32_t pattern = (b2 >> 26) & 0x3F;
  ApplyXFFill(f, pattern, fill & 0x7F, (fill >> 7) & 0x7F);
  ApplyXFProtection(f, protection);
  AddXF(std::move(f));
}

void TsSpreadBIFF8Reader::ReadSUPBOOK(TBiffRecordCursor& r) {
  auto book = std::make_unique<TsBIFF8ExternBook>();
  uint32_t sheets = r.U16();
  // The two bytes after the sheet count are peeked: 01 04 gives Kind 1 and 01 3A gives Kind 2.
  // Otherwise the book is Kind 0 when it names sheets and Kind 3 when not.
  uint8_t a = r.Remaining() >= 2 ? r.U8() : 0, b = r.Remaining() >= 1 ? r.U8() : 0;
  if (a == 0x01 && b == 0x04) book->Kind = 1;
  else if (a == 0x01 && b == 0x3A) book->Kind = 2;
  else book->Kind = sheets != 0 ? 0 : 3;
  if (book->Kind == 0) {
    // Rewinds to just after the sheet count, so the peeked bytes are read again as the URL's
    // length.
    r.SetOffset(2);
    book->DocumentURL = ReadWideString(r, false);
    // Reads sheet names until the count is met or the record ends, joined with '\x01'.
    for (uint32_t i = 0; i < sheets && r.Remaining() > 0; ++i) {
      if (i > 0) book->SheetNames += '\x01';
      book->SheetNames += ReadWideString(r, false);
    }
  }
  FExternBooks.Add(std::move(book));
}

void TsSpreadBIFF8Reader::ReadEXTERNSHEET(TBiffRecordCursor& r) {
  uint32_t count = r.U16();
  // Each entry takes 6 bytes, so the count is capped by the bytes present. Example: count 10 with
  // 30 bytes reads 5. The new list replaces any earlier one.
  count = static_cast<uint32_t>(std::min<size_t>(count, r.Remaining() / 6));
  FExternSheets.clear();
  FExternSheets.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TsBIFF8ExternSheet s;
    s.ExternBookIndex = r.U16();
    s.FirstSheetIndex = r.U16();
    s.LastSheetIndex = r.U16();
    FExternSheets.push_back(s);
  }
}

void TsSpreadBIFF8Reader::ReadNAME(TBiffRecordCursor& r) {
  uint16_t options = r.U16();
  r.U8();  // keyboard shortcut
  uint8_t nameLen = r.U8();
  uint16_t formulaSize = r.U16();
  r.U16();
  // The 1-based sheet field becomes -1 for workbook-wide names.
  int32_t sheetIndex = static_cast<int32_t>(r.U16()) - 1;
  r.Skip(4);
  std::string name;
  ReadStringBody(r, nameLen, name, nullptr);
  // Names with bit 0x20 clear go to ReadUserName, with option bit 0 passed as hidden.
  if ((options & 0x20) == 0) {
    ReadUserName(r, name, formulaSize, sheetIndex, (options & 1) != 0);
    return;
  }
  TsFormulaElements elements;
  if (ReadRPNTokenArray(r, formulaSize, elements)) AddDefinedName(name, std::move(elements), sheetIndex);
}

// A name of the user's: kept when it refers to one cell or range of a sheet of this workbook
// (a ptgRef3d or ptgArea3d alone), as the reference text; any other formula is only counted.
// The sheets are named once the globals are read (ResolveUserNames).
void TsSpreadBIFF8Reader::ReadUserName(TBiffRecordCursor& r, const std::string& name, uint16_t formulaSize,
                                       int32_t sheetIndex, bool hidden) {
  // Sheet starts at -1, so a formula that is not a single reference is later noted as unheld.
  TUserName user{name, sheetIndex, -1, {}, hidden};
  // A zero-length formula yields token 0, which matches neither form.
  const uint8_t token = formulaSize > 0 ? static_cast<uint8_t>(r.U8()) : 0;
  const bool ref3d = token == 0x3A || token == 0x5A || token == 0x7A;
  const bool area3d = token == 0x3B || token == 0x5B || token == 0x7B;
  // 7 bytes is the token, a 2-byte sheet index and a 4-byte cell; 11 bytes is the token, the index
  // and an 8-byte range. A longer formula is not read.
  if ((ref3d && formulaSize == 7) || (area3d && formulaSize == 11)) {
    std::string document;
    int32_t sheet1, sheet2;
    ReadRPNSheetIndex(r, document, sheet1, sheet2);
    int32_t row1, col1, row2, col2;
    TsRelFlags flags;
    if (ref3d) {
      ReadRPNCellAddress(r, row1, col1, flags);
      user.Cells = GetCellString(static_cast<uint32_t>(row1), static_cast<uint32_t>(col1), flags);
    } else {
      ReadRPNCellRangeAddress(r, row1, col1, row2, col2, flags);
      user.Cells = GetCellRangeString(static_cast<uint32_t>(row1), static_cast<uint32_t>(col1),
                                      static_cast<uint32_t>(row2), static_cast<uint32_t>(col2), flags, false);
    }
    // Kept only for a single sheet of a Kind 1 book, which leaves document empty.
    if (document.empty() && sheet1 >= 0 && sheet1 == sheet2) user.Sheet = sheet1;
  }
  FUserNames.push_back(std::move(user));
}

void TsSpreadBIFF8Reader::ResolveUserNames() {
  for (const TUserName& user : FUserNames) {
    const TsWorksheet* scope = user.Scope >= 0 ? FWorkbook->GetWorksheetByIndex(user.Scope) : nullptr;
    const TsWorksheet* sheet = user.Sheet >= 0 ? FWorkbook->GetWorksheetByIndex(user.Sheet) : nullptr;
    const std::string scopeName = scope != nullptr ? scope->GetName() : std::string();
    // A name whose sheet, or whose own scope, is not an existing worksheet is noted as unheld
    // instead of added.
    if (sheet == nullptr || (user.Scope >= 0 && scope == nullptr)) {
      FWorkbook->NoteUnheld("defined names", scopeName, kUnsetIndex, kUnsetIndex);
      continue;
    }
    std::string quoted = "'";
    // Apostrophes in the sheet name are doubled. Example: sheet Bob's gives 'Bob''s'! followed by
    // the cells.
    for (char c : sheet->GetName()) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    FWorkbook->DefinedNames.push_back({user.Name, scopeName, quoted + "'!" + user.Cells, user.Hidden});
  }
  FUserNames.clear();
}

// --- formula token parts ---

void TsSpreadBIFF8Reader::ReadRPNCellAddress(TBiffRecordCursor& r, int32_t& row, int32_t& col, TsRelFlags& flags) {
  row = r.U16();
  uint16_t c = r.U16();
  // Only the low 8 bits of the column word are the column. Bit 15 marks the row relative and bit
  // 14 the column.
  col = c & 0xFF;
  flags = 0;
  if (c & 0x8000) flags |= rfRelRow;
  if (c & 0x4000) flags |= rfRelCol;
}

void TsSpreadBIFF8Reader::ReadRPNCellAddressOffset(TBiffRecordCursor& r, int32_t& rowOffset, int32_t& colOffset,
                                                   TsRelFlags& flags) {
  uint16_t rw = r.U16(), c = r.U16();
  flags = 0;
  if (c & 0x8000) flags |= rfRelRow;
  if (c & 0x4000) flags |= rfRelCol;
  // Relative parts are sign-extended. Example: row 0xFFFF gives -1 and column byte 0xFE gives -2;
  // absolute parts stay unsigned.
  rowOffset = (flags & rfRelRow) ? static_cast<int16_t>(rw) : rw;
  colOffset = (flags & rfRelCol) ? static_cast<int8_t>(c & 0xFF) : (c & 0xFF);
}

void TsSpreadBIFF8Reader::ReadRPNCellRangeAddress(TBiffRecordCursor& r, int32_t& row1, int32_t& col1, int32_t& row2,
                                                  int32_t& col2, TsRelFlags& flags) {
  row1 = r.U16();
  row2 = r.U16();
  uint16_t c1 = r.U16(), c2 = r.U16();
  col1 = c1 & 0xFF;
  col2 = c2 & 0xFF;
  flags = 0;
  if (c1 & 0x8000) flags |= rfRelRow;
  if (c1 & 0x4000) flags |= rfRelCol;
  if (c2 & 0x8000) flags |= rfRelRow2;
  if (c2 & 0x4000) flags |= rfRelCol2;
}

void TsSpreadBIFF8Reader::ReadRPNSheetIndex(TBiffRecordCursor& r, std::string& document, int32_t& sheet1,
                                            int32_t& sheet2) {
  // The index selects an EXTERNSHEET entry. Sheets are returned only when that entry points to a
  // Kind 1 book; otherwise both stay -1.
  uint16_t index = r.U16();
  document.clear();
  sheet1 = sheet2 = -1;
  if (index >= FExternSheets.size()) return;
  const TsBIFF8ExternSheet& s = FExternSheets[index];
  if (s.ExternBookIndex >= FExternBooks.Count()) return;
  const TsBIFF8ExternBook* book = FExternBooks.Items(s.ExternBookIndex);
  if (book->Kind != 1) return;
  document = book->DocumentURL;
  sheet1 = s.FirstSheetIndex;
  sheet2 = s.LastSheetIndex;
}

// --- sheet records ---

void TsSpreadBIFF8Reader::ReadHeaderFooter8(TBiffRecordCursor& r) {
  // An empty record or a zero count leaves the header or footer unset. Text goes to section 1, and
  // the record id picks header or footer.
  if (r.Size() == 0) return;
  size_t count = r.U16();
  if (count == 0) return;
  std::string text;
  ReadStringBody(r, count, text, nullptr);
  if (r.Id() == biff::HEADER) FWorksheet->PageLayout->SetHeaders(1, text);
  else FWorksheet->PageLayout->SetFooters(1, text);
}

void TsSpreadBIFF8Reader::ReadOBJ(TBiffRecordCursor& r) {
  // The OBJ body is a chain of sub-records, each with a 2-byte type and a 2-byte size; type 0 ends
  // it.
  while (r.Remaining() >= 4) {
    uint16_t type = r.U16();
    size_t size = r.U16();
    if (type == 0) return;
    if (type == 0x13) {
      // For type 0x13, size 0x1FEE is read as 16 and size 0 stops the walk.
      if (size == 0x1FEE) size = 16;
      else if (size == 0) return;
    }
    size_t dataStart = r.Offset();
    if (type == 0x15) {
      uint16_t objectType = r.U16(), objectID = r.U16();
      // Object type 0x19 marks a comment. Its id is kept, and the following TXO and CONTINUE
      // supply the text.
      if (objectType == 0x19) {
        FCommentPending = true;
        FCommentObjectID = objectID;
        FCommentTextLength = 0;
        return;
      }
      FCommentPending = false;
      if (objectType == 0x05 || objectType == 0x08)
        FWorkbook->NoteUnheld(objectType == 0x05 ? "charts" : "pictures", FWorksheet->GetName(), kUnsetIndex,
                              kUnsetIndex);
    }
    // A sub-record that overruns the record is logged with the record's position and ends the
    // walk.
    if (dataStart + size > r.Size()) {
      NoteMessage("OBJ", r.HeaderPos());
      return;
    }
    r.SetOffset(dataStart + size);
  }
}

void TsSpreadBIFF8Reader::ReadUnheldGlobals(TBiffRecordCursor&) {
  FWorkbook->NoteUnheld("macros", "", kUnsetIndex, kUnsetIndex);
}

void TsSpreadBIFF8Reader::ReadUnheldSheetRecord(TBiffRecordCursor& r) {
  const std::string& sheet = FWorksheet->GetName();
  uint32_t row = kUnsetIndex, col = kUnsetIndex;
  // The first range the record covers, where the layout gives it cheaply: a Ref8U (first row,
  // last row, first column) after CONDFMT's 4 bytes, first in SXVIEW, and after DV's texts and
  // formulas.
  auto ref8 = [&] {
    row = r.U16();
    r.U16();
    col = r.U16();
  };
  switch (r.Id()) {
    case kCONDFMT:
      r.Skip(4);
      ref8();
      FWorkbook->NoteUnheld("conditional formats", sheet, row, col);
      break;
    case kSXVIEW:
      ref8();
      FWorkbook->NoteUnheld("pivot tables", sheet, row, col);
      break;
    case kDV:
      try {
        // DV: after 4 bytes come four strings (2-byte count, option byte, characters) and two
        // formulas (2-byte size, 2 bytes, body), then a range count.
        r.Skip(4);
        for (int i = 0; i < 4; ++i) {
          uint16_t chars = r.U16();
          r.Skip(static_cast<size_t>(chars) * ((r.U8() & 1) ? 2 : 1));
        }
        for (int i = 0; i < 2; ++i) {
          uint16_t size = r.U16();
          r.Skip(2u + size);
        }
        if (r.U16() > 0) ref8();
      } catch (const EBiffRecordTooShort&) {
        row = col = kUnsetIndex;
      }
      FWorkbook->NoteUnheld("data validations", sheet, row, col);
      break;
    default:
      FWorkbook->NoteUnheld("autofilters", sheet, row, col);
      break;
  }
}

void TsSpreadBIFF8Reader::ReadTXO(TBiffRecordCursor& r) {
  // The comment's text length sits after 10 bytes; the text itself comes in the next CONTINUE.
  r.Skip(10);
  FCommentTextLength = r.U16();
}

void TsSpreadBIFF8Reader::ReadContinue(TBiffRecordCursor& r) {
  // Only the CONTINUE after a comment OBJ is read, and only once, since the flag is cleared here.
  if (!FCommentPending) return;
  FCommentPending = false;
  if (FCommentTextLength == 0) return;
  std::string text;
  ReadStringBody(r, FCommentTextLength, text, nullptr);
  // An empty text is not stored, so its NOTE finds nothing.
  if (!text.empty()) FComments.push_back({FCommentObjectID, std::move(text)});
}

void TsSpreadBIFF8Reader::ReadNote8(TBiffRecordCursor& r) {
  uint32_t row = r.U16(), col = r.U16();
  r.U16();  // options
  int32_t objectID = r.U16();
  // Matched by object id among this sheet's comments; a NOTE without a match writes nothing.
  for (const TBIFF8Comment& c : FComments)
    if (c.ObjectID == objectID) {
      FWorksheet->WriteCommentAt(row, col, c.Text);
      return;
    }
}

void TsSpreadBIFF8Reader::ReadHyperlink(TBiffRecordCursor& r) {
  uint32_t row1 = r.U16(), row2 = r.U16(), col1 = r.U16(), col2 = r.U16();
  r.Skip(16);  // class id
  r.U32();     // stream version
  // Flag 0x10 and 0x80 strings are read only to move past them; 0x100 or 0x01 give the target and
  // 0x08 a location.
  uint32_t flags = r.U32();
  if (flags & 0x10) ReadHyperlinkString(r);  // display name
  if (flags & 0x80) ReadHyperlinkString(r);  // frame name
  std::string target;
  if (flags & 0x100) {
    target = ReadHyperlinkString(r);  // the moniker saved as a string
  } else if (flags & 0x01) {
    std::string_view clsid = r.Bytes(16);
    if (clsid == std::string_view(reinterpret_cast<const char*>(kURLMoniker), 16)) {
      uint32_t len = r.U32();
      target = Utf16ToUtf8UntilNul(r.Bytes(len));
    } else if (clsid == std::string_view(reinterpret_cast<const char*>(kFileMoniker), 16)) {
      uint32_t parents = r.U16();
      uint32_t len = r.U32();
      std::string_view ansi = r.Bytes(len);
      if (size_t nul = ansi.find('\0'); nul != std::string_view::npos) ansi = ansi.substr(0, nul);
      std::string path;
      // Up to 256 parent steps are prefixed. Example: 2 steps and a.xls give ..\..\a.xls.
      for (uint32_t i = 0; i < parents && i < 256; ++i) path += "..\\";
      path += DecodeBytes(ansi);
      r.Skip(24);
      uint32_t extended = r.U32();
      // A nonzero extended size means a UTF-16 path follows, and it replaces the byte path.
      if (extended != 0) {
        uint32_t bytes = r.U32();
        r.Skip(2);
        std::string wide;
        AppendUtf16LEToUtf8(r.Bytes(bytes), wide);
        path = wide;
      }
      // With flag 0x02 the path is turned into a file URI.
      if (flags & 0x02) path = FileNameToFileUri(path);
      target = path;
    } else {
      return;  // a moniker this reader does not know: the link is dropped
    }
  }
  // A link with only a location gets a target like #Sheet2!A1.
  if (flags & 0x08) target += "#" + ReadHyperlinkString(r);
  if (target.empty()) return;
  // Columns are capped at 255, and a reversed range is dropped.
  col1 = std::min<uint32_t>(col1, 255);
  col2 = std::min<uint32_t>(col2, 255);
  if (row2 < row1 || col2 < col1) return;
  uint64_t cells = (static_cast<uint64_t>(row2) - row1 + 1) * (col2 - col1 + 1);
  // When TakeRangeCells refuses the cell count, no cell of the range gets the link.
  if (!TakeRangeCells(cells, "Hyperlink over " + GetCellRangeString(row1, col1, row2, col2))) return;
  for (uint32_t row = row1; row <= row2; ++row)
    for (uint32_t col = col1; col <= col2; ++col) FWorksheet->WriteHyperlinkAt(row, col, target);
}

void TsSpreadBIFF8Reader::ReadHyperlinkToolTip(TBiffRecordCursor& r) {
  r.U16();
  // The first word is skipped. The text runs to the end of the record, and its last character is
  // dropped. Example: 10 bytes give 5 characters, of which 4 are kept.
  uint32_t row1 = r.U16(), row2 = r.U16(), col1 = r.U16(), col2 = r.U16();
  std::string_view rest = r.Rest();
  size_t chars = rest.size() / 2;
  std::string tip;
  if (chars >= 2) AppendUtf16LEToUtf8(rest.substr(0, (chars - 1) * 2), tip);
  // Only links already in the range get the tooltip, so it must follow its HLINK.
  for (TsHyperlink* link : FWorksheet->Hyperlinks.GetRangeEnumerator(row1, col1, row2, col2)) link->Tooltip = tip;
}

void TsSpreadBIFF8Reader::ReadSheetExt(TBiffRecordCursor& r) {
  // The record is read only when its first word repeats the SHEETEXT id. After 14 skipped bytes
  // comes the palette index of the tab colour.
  if (r.U16() != biff::SHEETEXT) return;
  r.Skip(14);
  FWorksheet->SetTabColor(FPalette.GetColor(r.U16()));
}

}  // namespace quarlen
