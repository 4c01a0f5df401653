// See xlsbiff8_writer.h.
#include "spreadsheet/biff/xlsbiff8_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "app/ULongStep.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/vqmStreams.h"
#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {

// Colours 16 to 63 of Excel's default palette, as 0x00RRGGBB.
constexpr uint32_t kDefaultColors16to63[48] = {
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366,
    0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF,
    0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC,
    0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Written as the version field of every BOF record this writer emits, for the globals block and
// for each sheet alike.
constexpr uint16_t kBiff8Version = 0x0600;

// Class ids of the hyperlink object and its monikers, as stored (little-endian fields).
constexpr uint8_t kStdLinkClsid[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                       0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
// Heads the moniker of a target whose scheme is not "file", or of a file URI that gives no file
// name; its string follows as UTF-16 with a terminating zero.
constexpr uint8_t kURLMonikerClsid[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                          0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
// Heads the moniker of a target with no scheme, or of a file URI turned into a path; an 8-bit path
// and a UTF-16 path follow it.
constexpr uint8_t kFileMonikerClsid[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Views the 16 bytes of a class id as characters so that Bytes can append them as they stand; the
// view points into the constant array, which lives for the whole program.
std::string_view ClsidBytes(const uint8_t (&clsid)[16]) { return {reinterpret_cast<const char*>(clsid), 16}; }

// A defined name that an Excel 97-2003 file can hold: one cell or one range of one sheet of
// the workbook ("Sheet1!$A$1:$B$3", "'My data'!B2").
struct TNameRef {
  // ParseNameRef sets this as soon as the sheet name resolves, even when the cell part then fails
  // to parse, so it is meaningful only after a true result.
  int Sheet = -1;
  // For a single cell, ParseNameRef copies Row1 and Col1 into Row2 and Col2, so one bounds test on
  // the second corner covers both kinds.
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  // The relative bits from the cell parser; WriteDefinedNames moves them into bits 14 and 15 of
  // the column fields of the token.
  TsRelFlags Flags = 0;
  // True when the text after '!' holds a ':'; it picks the area token 0x3B over the cell token
  // 0x3A in WriteDefinedNames.
  bool Range = false;
};

// Splits the formula at the '!' after the sheet name, finds that sheet by name and parses what
// follows as a cell or a range. It returns false on a missing '!', an unknown sheet, cells that
// don't parse, or a second corner beyond row 65535 or column 255. For example, "'It''s'!B2" gives
// the sheet "It's", the cells "B2" and Range false.
bool ParseNameRef(const TsWorkbook& book, std::string_view formula, TNameRef& ref) {
  std::string sheet;
  size_t pos = 0;
  // A quoted sheet name runs to the first lone quote, and a doubled quote inside it stands for one
  // quote character.
  if (!formula.empty() && formula[0] == '\'') {
    for (pos = 1; pos < formula.size(); ++pos) {
      if (formula[pos] != '\'') {
        sheet += formula[pos];
      } else if (pos + 1 < formula.size() && formula[pos + 1] == '\'') {
        sheet += '\'';
        ++pos;
      } else {
        break;
      }
    }
    // No closing quote was found, so no '!' can follow the name.
    if (pos >= formula.size()) return false;
    // Steps over the closing quote, so that pos should now rest on the '!'.
    ++pos;
  } else {
    // An unquoted name is everything before the first '!', so a sheet name that itself holds '!'
    // only matches in its quoted form.
    pos = formula.find('!');
    if (pos == std::string_view::npos) return false;
    sheet = formula.substr(0, pos);
  }
  // After a quoted name this checks the character right after the closing quote. "'A'" ends here
  // with pos equal to the size, and "'A'x!B1" fails because of the 'x'.
  if (pos >= formula.size() || formula[pos] != '!') return false;
  std::string_view cells = formula.substr(pos + 1);
  TsWorksheet* target = book.GetWorksheetByName(sheet);
  if (target == nullptr) return false;
  ref.Sheet = book.GetWorksheetIndex(target);
  // A ':' anywhere in the cell part selects range parsing, for example "A1:B3" against "A1".
  ref.Range = cells.find(':') != std::string_view::npos;
  bool ok = ref.Range ? ParseCellRangeString(cells, ref.Row1, ref.Col1, ref.Row2, ref.Col2, ref.Flags)
                      : ParseCellString(cells, ref.Row1, ref.Col1, ref.Flags);
  if (!ref.Range) {
    ref.Row2 = ref.Row1;
    ref.Col2 = ref.Col1;
  }
  // These limits are the 65536 rows and 256 columns of a BIFF8 sheet. A failed parse is rejected
  // here as well, even when some fields were already filled.
  return ok && ref.Row2 < 65536 && ref.Col2 < 256;
}

// This is also true for empty text. A true result lets the SST store one byte per character, with
// bit 0 of the option byte clear.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The scheme of a URI in lower case ("" when there is none; a drive letter is no scheme).
std::string UriScheme(std::string_view text) {
  // A colon at index 0 or 1 yields no scheme, so "C:\dir" counts as a drive path rather than a
  // URI.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return "";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

// Appends a string of the SST or of a LABEL-like body across CONTINUE records.
class TContinueOut {
 public:
  // Appends records in place to the caller's buffer. Each record's 2-byte length is left as zero
  // until Close patches it.
  explicit TContinueOut(std::string& out) : FOut(out) {}
  // Begin first closes any open record, so Begin(CONTINUE) in the middle of a string both fixes
  // the length of the full record and opens the next one.
  void Begin(uint16_t id) {
    Close();
    FStart = FOut.size();
    FOpen = true;
    U16(id);
    // This is a placeholder for the data length, which Close overwrites once the body is complete.
    U16(0);
  }
  void Close() {
    if (!FOpen) return;
    // The data length excludes the 4-byte header and is stored little-endian in bytes 2 and 3 of
    // the record.
    size_t size = FOut.size() - FStart - 4;
    FOut[FStart + 2] = static_cast<char>(size & 0xFF);
    FOut[FStart + 3] = static_cast<char>(size >> 8);
    FOpen = false;
  }
  // Gives the free room in the open record. It is only meaningful between Begin and Close, and
  // callers test it before each piece they add so that no record outgrows kMaxBiffRecordData.
  size_t Left() const { return kMaxBiffRecordData - (FOut.size() - FStart - 4); }
  // Keeps only the low byte of v. U16 and U32 build on this in little-endian order.
  void U8(uint32_t v) { FOut.push_back(static_cast<char>(v & 0xFF)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }

 private:
  std::string& FOut;
  size_t FStart = 0;
  bool FOpen = false;
};

}  // namespace

// Mixes the text's hash with each run's first index and font index, in order. The same text with
// other formatting then gets another key, and so another SST entry.
size_t TsSpreadBIFF8Writer::TKeyHash::Hash(std::string_view text, const TsRichTextParams& runs) {
  size_t h = std::hash<std::string_view>()(text);
  for (const TsRichTextParam& run : runs)
    h = h * 1000003u ^ (static_cast<size_t>(static_cast<uint32_t>(run.FirstIndex)) * 31u +
                        static_cast<size_t>(static_cast<uint32_t>(run.FontIndex)));
  return h;
}

TsSpreadBIFF8Writer::TsSpreadBIFF8Writer(TsWorkbook* workbook) : TsSpreadBIFFWriter(workbook) {}

TsSpreadBIFF8Writer::~TsSpreadBIFF8Writer() = default;

// Fills the shared string table right after the base setup, so that WriteLabel can look texts up
// in it when cells are written.
void TsSpreadBIFF8Writer::Init() {
  TsSpreadBIFFWriter::Init();
  CollectSharedStrings();
}

// The built-in colours come first, then the workbook's own colours. Entries from the default table
// then fill the palette until it reaches 64 colours.
void TsSpreadBIFF8Writer::PopulatePalette() {
  FPalette.Clear();
  FPalette.AddBuiltinColors(true);
  FPalette.CollectFromWorkbook(*FWorkbook);
  for (uint32_t rgb : kDefaultColors16to63) {
    if (FPalette.Count() >= 64) break;
    FPalette.AddColor(rgb, true);
  }
}

// Adds bit 0x200 to the base options when the layout asks for comments to be printed at the end of
// the sheet.
uint16_t TsSpreadBIFF8Writer::GetPrintOptions(const TsPageLayout& layout) const {
  uint16_t options = TsSpreadBIFFWriter::GetPrintOptions(layout);
  if (layout.Options & plCommentsAtEnd) options |= 0x200;
  return options;
}

// An index outside the workbook's fonts maps to font 0. Indexes 0 to 3 stay as they are, and 4 and
// above shift up by one, so 4 becomes 5 and 6 becomes 7.
uint32_t TsSpreadBIFF8Writer::FontRef(int32_t fontIndex) const {
  if (fontIndex < 0 || fontIndex >= FWorkbook->GetFontCount()) return 0;
  // BIFF has no font 4: the fifth font of the workbook is the file's font 5.
  return static_cast<uint32_t>(fontIndex > 3 ? fontIndex + 1 : fontIndex);
}

// Turns runs with one-based first indexes into zero-based pairs of first character and file font.
// For example, with runs (1, font 2), (1, font 3) and (5, font 4) and 4 units, the result is only
// (0, FontRef(2)). The second run does not rise, and the third starts at unit 4, past the end.
std::vector<std::pair<uint16_t, uint16_t>> TsSpreadBIFF8Writer::FileRuns(const TsRichTextParams& runs,
                                                                       size_t units) const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  int64_t previous = -1;
  for (const TsRichTextParam& run : runs) {
    // A FirstIndex of 0 or less is taken as the first character.
    int64_t first = std::max<int64_t>(static_cast<int64_t>(run.FirstIndex) - 1, 0);
    // A run past the end of the (maybe cut) text ends the list; runs must rise.
    if (first >= static_cast<int64_t>(units)) break;
    if (first <= previous) continue;
    out.emplace_back(static_cast<uint16_t>(first), static_cast<uint16_t>(FontRef(run.FontIndex)));
    previous = first;
  }
  return out;
}

// ===================================================================== shared strings

void TsSpreadBIFF8Writer::CollectSharedStrings() {
  // All three members are reset, so a repeated call rebuilds the table rather than extending it.
  FSST.clear();
  FSSTKeys.clear();
  FSSTTotal = 0;
  std::u16string scratch;
  // Walking sheets and then their cells fixes each unique string's index in order of first
  // appearance.
  for (const auto& sheet : FWorkbook->Worksheets) {
    for (const TCell& cell : sheet->Cells.Items()) {
      // This uses the same threshold that WriteLabel tests, so a short text never gets an SST
      // index and always goes out as LABEL or RSTRING.
      if (cell.ValueType != cvtText || cell.TextValue.size() < kSharedStringMinBytes) continue;
      // Cells outside the sheet limits are never written, so they don't count toward the total
      // either.
      if (!InLimits(cell.Row, cell.Col)) continue;
      // A text that is not UTF-8 stays out: its LABEL reports it when the cell is written.
      if (!Utf8ToUtf16(cell.TextValue, scratch)) continue;
      // Counts every occurrence, duplicates included. The SST header stores this next to the
      // number of unique strings, so three cells reading "Total" give 3 and 1.
      ++FSSTTotal;
      TKeyView view{cell.TextValue, &cell.RichTextParams};
      // The lookup uses a view of the cell's text and runs, so only a string's first occurrence
      // copies them into an owned key.
      if (FSST.find(view) != FSST.end()) continue;
      // The value is the string's position in FSSTKeys, which is the index that LABELSST writes
      // for this text and its runs.
      auto [it, added] = FSST.emplace(TKey{cell.TextValue, cell.RichTextParams}, static_cast<uint32_t>(FSSTKeys.size()));
      // FSSTKeys points at the keys held in FSST, so that WriteSST can emit the strings in index
      // order.
      FSSTKeys.push_back(&it->first);
    }
  }
}

// Writes the table as one SST record plus as many CONTINUE records as needed. A workbook with no
// shared strings gets no SST record at all.
void TsSpreadBIFF8Writer::WriteSST(TStream& stream) {
  if (FSSTKeys.empty()) return;
  std::string out;
  TContinueOut rec(out);
  rec.Begin(biff::SST);
  rec.U32(FSSTTotal);
  rec.U32(static_cast<uint32_t>(FSSTKeys.size()));
  std::u16string wide;
  for (const TKey* key : FSSTKeys) {
    // Line endings are fixed before converting and cutting. The ASCII test runs on the UTF-8
    // bytes, and if every byte is below 0x80, every unit fits in one byte.
    std::string text = FixLineEnding(key->Text);
    bool ascii = IsAscii(text);
    wide = Utf8ToUtf16Lenient(text);
    // The cut keeps whole characters up to the cell text limit, and FileRuns then drops runs that
    // would start in the removed part.
    size_t n = CutUtf16Length(wide, FLimitations.MaxCharsInTextCell);
    if (n < wide.size())
      FWorkbook->AddErrorMsg("Text value exceeds the " + std::to_string(FLimitations.MaxCharsInTextCell) +
                             " character limit and has been truncated.");
    auto runs = FileRuns(key->Runs, n);
    // A string starts where its header and a first character fit.
    if (rec.Left() < (runs.empty() ? 5u : 7u)) rec.Begin(biff::CONTINUE);
    rec.U16(static_cast<uint32_t>(n));
    // Bit 0 marks 16-bit characters and bit 3 marks that formatting runs follow the characters.
    rec.U8((ascii ? 0 : 1) | (runs.empty() ? 0 : 0x08));
    if (!runs.empty()) rec.U16(static_cast<uint32_t>(runs.size()));
    size_t pos = 0;
    while (pos < n) {
      // Takes as many characters as the record still holds: one byte each for ASCII, otherwise
      // two. With 10 bytes left and 30 wide units to go, 5 units are written here.
      size_t k = std::min(n - pos, ascii ? rec.Left() : rec.Left() / 2);
      // A surrogate pair stays in one record.
      if (!ascii && k > 0 && k < n - pos && wide[pos + k - 1] >= 0xD800 && wide[pos + k - 1] <= 0xDBFF) --k;
      for (size_t i = pos; i < pos + k; ++i) {
        if (ascii) rec.U8(wide[i]);
        else rec.U16(wide[i]);
      }
      pos += k;
      // When characters remain, a CONTINUE record starts. It opens with an option byte that gives
      // only the width of the characters that follow.
      if (pos < n) {
        rec.Begin(biff::CONTINUE);
        rec.U8(ascii ? 0 : 1);
      }
    }
    // The runs follow the characters at 4 bytes each. A run is never split, so a new CONTINUE
    // starts when fewer than 4 bytes remain.
    for (const auto& [first, font] : runs) {
      if (rec.Left() < 4) rec.Begin(biff::CONTINUE);
      rec.U16(first);
      rec.U16(font);
    }
  }
  // The last record's length must be patched before the whole buffer is copied into the stream.
  rec.Close();
  stream.WriteBuffer(out.data(), out.size());
}

// ===================================================================== cells

void TsSpreadBIFF8Writer::WriteLabel(TStream& stream, uint32_t row, uint32_t col, const std::string& value,
                                     TCell* cell) {
  // A cell outside the sheet limits is skipped without a message.
  if (!InLimits(row, col)) return;
  uint32_t xf = GetXFIndex(cell->FormatIndex);
  // Any text at the SST threshold was collected with its runs, so a hit writes a LABELSST holding
  // only the table index.
  if (value.size() >= kSharedStringMinBytes) {
    auto it = FSST.find(TKeyView{value, &cell->RichTextParams});
    if (it != FSST.end()) {
      Rec(biff::LABELSST).U16(row).U16(col).U16(xf).U32(it->second).WriteTo(stream);
      return;
    }
  }
  // FWide is a member reused from call to call. A text that isn't valid UTF-8 aborts the whole
  // write here.
  if (!Utf8ToUtf16(value, FWide))
    throw ETarrowindWriter("Expected UTF8 text, but probably ANSI text found in cell " + GetCellString(row, col) + ".");
  // An empty text writes no record at all.
  if (FWide.empty()) return;
  // FixLineEnding on the converted units: a lone carriage return becomes a line feed.
  for (size_t i = 0; i < FWide.size(); ++i)
    if (FWide[i] == u'\r' && (i + 1 == FWide.size() || FWide[i + 1] != u'\n')) FWide[i] = u'\n';
  // A text that the table does not hold is cut to what one record takes.
  size_t runCount = cell->RichTextParams.size();
  // A LABEL body spends 9 bytes before its characters (row, column, XF, count, option). An RSTRING
  // adds a 2-byte run count and 4 bytes per run, up to 256 runs. With 3 runs, for example, the
  // room is (kMaxBiffRecordData - 23) / 2 units.
  size_t maxUnits = runCount == 0 ? (kMaxBiffRecordData - 9) / 2 : (kMaxBiffRecordData - 11 - 4 * std::min<size_t>(runCount, 256)) / 2;
  // The cut also honours the format's cell text limit, whichever of the two is smaller.
  maxUnits = std::min<size_t>(maxUnits, FLimitations.MaxCharsInTextCell);
  size_t n = CutUtf16Length(FWide, maxUnits);
  if (n < FWide.size())
    FWorkbook->AddErrorMsg("Text value exceeds the " + std::to_string(maxUnits) + " character limit in cell " +
                           GetCellString(row, col) + " and has been truncated.");
  auto runs = FileRuns(cell->RichTextParams, n);
  // The runs are capped at the 256 that the room computed above allows for.
  if (runs.size() > 256) runs.resize(256);
  std::u16string_view units(FWide.data(), n);
  if (runs.empty()) {
    // The option byte is always 1, so even ASCII text is stored as 16-bit characters in these
    // records.
    Rec(biff::LABEL).U16(row).U16(col).U16(xf).U16(static_cast<uint32_t>(n)).U8(1).Wide(units).WriteTo(stream);
  } else {
    TBiffRecordOut& r = Rec(biff::RSTRING).U16(row).U16(col).U16(xf).U16(static_cast<uint32_t>(n)).U8(1).Wide(units);
    r.U16(static_cast<uint32_t>(runs.size()));
    for (const auto& [first, font] : runs) r.U16(first).U16(font);
    r.WriteTo(stream);
  }
}

// ===================================================================== globals

void TsSpreadBIFF8Writer::WriteBOF(TStream& stream, uint16_t type) {
  // Callers pass type 0x0005 for the globals block and 0x0010 for a worksheet. The remaining
  // fields are written as fixed values.
  Rec(biff::BOF).U16(kBiff8Version).U16(type).U16(0x1FD2).U16(0x07CD).U32(0).U32(0).WriteTo(stream);
}

void TsSpreadBIFF8Writer::WriteEOF(TStream& stream) { Rec(biff::EOF_).WriteTo(stream); }

// Writes the workbook's fonts in order and skips null entries. A font without a name or with a
// size of zero or less aborts the whole write.
void TsSpreadBIFF8Writer::WriteFonts(TStream& stream) {
  for (int i = 0; i < FWorkbook->GetFontCount(); ++i) {
    const TsFont* font = FWorkbook->GetFont(i);
    if (font == nullptr) continue;
    if (font->FontName.empty()) throw ETarrowindWriter("Font name not specified.");
    if (!(font->Size > 0)) throw ETarrowindWriter("Font size not specified.");
    std::u16string name = Utf8ToUtf16Lenient(font->FontName);
    name.resize(CutUtf16Length(name, 255));
    bool bold = (font->Style & fssBold) != 0;
    uint32_t options = (bold ? 1 : 0) | ((font->Style & fssItalic) ? 2 : 0) | ((font->Style & fssUnderline) ? 4 : 0) |
                       ((font->Style & fssStrikeOut) ? 8 : 0);
    // The height goes in twentieths of a point, rounded and clamped to 1..0x7FFF, so 10.5 pt
    // becomes 210.
    Rec(biff::FONT)
        .U16(static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfAway(font->Size * 20.0), 1, 0x7FFF)))
        .U16(options)
        .U16(GetPaletteIndex(font->Color))
        .U16(bold ? 700 : 400)
        .U16(font->Position <= fpSubscript ? static_cast<uint32_t>(font->Position) : 0u)
        .U8((font->Style & fssUnderline) ? 1 : 0)
        .U8(0)
        .U8(0)
        .U8(0)
        .U8(static_cast<uint32_t>(name.size()))
        .U8(1)
        .Wide(name)
        .WriteTo(stream);
  }
}

// A format that the parser accepts is written in its normalised form. Otherwise the string is
// written as given, cut to 255 UTF-16 units.
void TsSpreadBIFF8Writer::WriteFORMAT(TStream& stream, const std::string& formatString, int index) {
  TsExcelNumFormatParser parser(formatString, FWorkbook->FormatSettings);
  std::string code = parser.Status() == pstOK ? parser.GetFormatString() : formatString;
  std::u16string wide = Utf8ToUtf16Lenient(code);
  wide.resize(CutUtf16Length(wide, 255));
  Rec(biff::FORMAT).U16(static_cast<uint32_t>(index)).U16(static_cast<uint32_t>(wide.size())).U8(1).Wide(wide).WriteTo(stream);
}

void TsSpreadBIFF8Writer::WriteNumFormats(TStream& stream) {
  ListAllNumFormats();
  // Only formats from index 164 upward are written, the number where BIFF8 user formats begin. The
  // loop stops at 0xFFFF, the largest value the 16-bit index field can hold.
  for (int i = 164; i < FNumFormatList.Count() && i <= 0xFFFF; ++i) WriteFORMAT(stream, FNumFormatList[i], i);
}

// A null format writes a style XF or a bare cell XF, chosen by styleFlags. Otherwise each field is
// filled only when the matching UsedFormattingFields bit is set.
void TsSpreadBIFF8Writer::WriteXF(TStream& stream, const TsCellFormat* format, uint16_t styleFlags) {
  uint32_t font = 0, numFormat = 0, typeProt = 0, align = 0x20, rotation = 0, readingOrder = 0;
  uint32_t border1 = 0, border2 = 0, fill = 0;
  if (format == nullptr) {
    // Bits 0 to 2 of styleFlags are the locked, hidden and style-XF bits of the type and
    // protection field.
    typeProt = styleFlags & 7;
    // Style XFs have no parent (0xFFF); a cell XF's parent is the Normal style, XF 0.
    if (typeProt & 4) typeProt |= 0xFFF0;
  } else {
    TsUsedFormattingFields used = format->UsedFormattingFields;
    if (used & uffFont) font = FontRef(format->FontIndex);
    if (used & uffNumberFormat) {
      const TsNumFormatParams* params = FWorkbook->GetNumberFormat(format->NumberFormatIndex);
      int index = params != nullptr ? FindNumFormatInList(params->GetNumFormatStr()) : -1;
      numFormat = index < 0 ? 0 : static_cast<uint32_t>(index);
    }
    if (format->Protection & cpLockCell) typeProt |= 1;
    if (format->Protection & cpHideFormulas) typeProt |= 2;
    // With a format, horizontal alignment starts as 0 (general), and the default 0x20 is rebuilt
    // below from the vertical alignment.
    align = 0;
    if (used & uffHorAlign) {
      switch (format->HorAlignment) {
        case haLeft: align = 1; break;
        case haCenter: align = 2; break;
        case haRight: align = 3; break;
        default: break;
      }
    }
    // Any vertical alignment other than top or center, including an unset one, is stored as bottom
    // (0x20).
    align |= format->VertAlignment == vaTop ? 0 : format->VertAlignment == vaCenter ? 0x10 : 0x20;
    if (used & uffWordWrap) align |= 0x08;
    if (used & uffTextRotation) {
      switch (format->TextRotation) {
        // BIFF8 stores 90° clockwise as 180, counterclockwise as 90, and stacked text as 255.
        case rt90DegreeClockwiseRotation: rotation = 180; break;
        case rt90DegreeCounterClockwiseRotation: rotation = 90; break;
        case rtStacked: rotation = 255; break;
        default: break;
      }
    }
    // The reading order takes bits 6 and 7 of the byte that follows the rotation.
    if (used & uffBiDi) readingOrder = (static_cast<uint32_t>(format->BiDiMode) & 3) << 6;
    // Adds one to the line style so that 0 means no line. An edge whose Border bit is clear gets
    // 0.
    auto style = [&](TsCellBorder b) {
      return (format->Border & BorderBit(b)) ? static_cast<uint32_t>(format->BorderStyles[b].LineStyle) + 1 : 0u;
    };
    // Border colours are 7-bit palette indexes.
    auto color = [&](TsCellBorder b) { return GetPaletteIndex(format->BorderStyles[b].Color) & 0x7F; };
    if (used & uffBorder) {
      // The four 4-bit line styles run left, right, top and bottom in bits 0 to 15. The left
      // colour follows at bit 16 and the right colour at bit 23.
      border1 = style(cbWest) | style(cbEast) << 4 | style(cbNorth) << 8 | style(cbSouth) << 12 | color(cbWest) << 16 |
                color(cbEast) << 23;
      if (format->Border & BorderBit(cbDiagDown)) border1 |= 1u << 30;
      if (format->Border & BorderBit(cbDiagUp)) border1 |= 1u << 31;
      // Top, bottom and diagonal colours take 7 bits each. One diagonal line style at bit 21
      // serves both diagonals and is taken from the diagonal-up entry.
      border2 = color(cbNorth) | color(cbSouth) << 7 | color(cbDiagUp) << 14;
      if (format->Border & (BorderBit(cbDiagUp) | BorderBit(cbDiagDown)))
        border2 |= ((static_cast<uint32_t>(format->BorderStyles[cbDiagUp].LineStyle) + 1) & 0xF) << 21;
    }
    if (used & uffBackground) {
      border2 |= static_cast<uint32_t>(FillStyleToBiffPattern(format->Background.Style) & 0x3F) << 26;
      // A transparent colour uses index 64 or 65 in place of a palette entry, while other colours
      // keep their 7-bit palette index.
      uint32_t fg = format->Background.FgColor == scTransparent ? 64 : GetPaletteIndex(format->Background.FgColor) & 0x7F;
      uint32_t bg = format->Background.BgColor == scTransparent ? 65 : GetPaletteIndex(format->Background.BgColor) & 0x7F;
      fill = fg | bg << 7;
    }
  }
  Rec(biff::XF)
      .U16(font)
      .U16(numFormat)
      .U16(typeProt)
      .U8(align)
      .U8(rotation)
      .U8(readingOrder)
      .U8(0xFC)
      .U32(border1)
      .U32(border2)
      .U16(fill)
      .WriteTo(stream);
}

// Binds the built-in Normal style (built-in id 0, flag 0x8000) to XF 0.
void TsSpreadBIFF8Writer::WriteStyle(TStream& stream) { Rec(0x0293).U16(0x8000).U8(0).U8(255).WriteTo(stream); }

// Writes a BOUNDSHEET with a zero offset and records where that 4-byte field sits, just after the
// record header. InternalWriteToStream later patches the sheet's real BOF position into it,
// matching entries by sheet order.
void TsSpreadBIFF8Writer::WriteBoundSheet(TStream& stream, int index, std::vector<int64_t>& positions) {
  TsWorksheet* sheet = FWorkbook->GetWorksheetByIndex(index);
  std::u16string name = Utf8ToUtf16Lenient(sheet->GetName());
  name.resize(CutUtf16Length(name, 255));
  positions.push_back(stream.Position() + 4);
  Rec(biff::BOUNDSHEET)
      .U32(0)
      .U8(SheetHidden(index) ? 1 : 0)
      .U8(0)
      .U8(static_cast<uint32_t>(name.size()))
      .U8(1)
      .Wide(name)
      .WriteTo(stream);
}

// --- print ranges and titles ---

void TsSpreadBIFF8Writer::CollectExternData() {
  // The lists are built once per writer, so InternalWriteToStream can only run once on the same
  // instance.
  if (FExternCollected) throw Exception("[TsSpreadBIFF8Writer.CollectExternData] Can be entered only once.");
  FExternCollected = true;
  FExternBooks = std::make_unique<TsBIFF8ExternBookList>();
  FExternSheets = std::make_unique<TsBIFF8ExternSheetList>(FExternBooks.get());
  // A sheet with print ranges or print titles gets an entry for itself. Each defined name that
  // parses adds an entry for the sheet it refers to.
  for (int i = 0; i < FWorkbook->GetWorksheetCount(); ++i) {
    const TsPageLayout& layout = *FWorkbook->GetWorksheetByIndex(i)->PageLayout;
    if (layout.NumPrintRanges() > 0 || layout.HasRepeatedRows() || layout.HasRepeatedCols())
      FExternSheets->AddSheet(i, i);
  }
  for (const TsDefinedName& defined : FWorkbook->DefinedNames) {
    TNameRef ref;
    if (ParseNameRef(*FWorkbook, defined.Formula, ref)) FExternSheets->AddSheet(ref.Sheet, ref.Sheet);
  }
  // With no entries, both lists are dropped, so WriteExternData writes no SUPBOOK and no
  // EXTERNSHEET.
  if (FExternSheets->Count() == 0) {
    FExternSheets.reset();
    FExternBooks.reset();
  }
}

void TsSpreadBIFF8Writer::WriteExternData(TStream& stream) {
  if (!FExternSheets) {
    WriteDefinedNames(stream);  // none it can write: it names those it leaves out
    return;
  }
  for (int i = 0; i < FExternBooks->Count(); ++i) {
    // Only entries for this workbook (Kind 1) can be written, and any other kind aborts the write.
    if (FExternBooks->Items(i)->Kind != 1) throw Exception("[WriteEXTERNBOOK] External books not supported.");
    // The SUPBOOK of this workbook states its sheet count.
    Rec(biff::SUPBOOK).U16(static_cast<uint32_t>(FWorkbook->GetWorksheetCount())).U16(0x0401).WriteTo(stream);
  }
  // The EXTERNSHEET holds a count, then 6 bytes per entry: the book index, the first sheet and the
  // last sheet.
  TBiffRecordOut& ext = Rec(biff::EXTERNSHEET);
  ext.U16(static_cast<uint32_t>(FExternSheets->Count()));
  for (int i = 0; i < FExternSheets->Count(); ++i) {
    const TsBIFF8ExternSheet& e = FExternSheets->Items(i);
    ext.U16(e.ExternBookIndex).U16(e.FirstSheetIndex).U16(e.LastSheetIndex);
  }
  ext.WriteTo(stream);

  struct TArea {
    uint32_t Row1, Row2, Col1, Col2;
  };
  // Writes a built-in name (0x06 print area, 0x07 print titles), local to the sheet. Its formula
  // holds one 11-byte area token per area, with a union token 0x10 after each area from the second
  // on. Two areas, for example, give area, area, union.
  auto writeName = [&](int sheetIndex, uint8_t builtin, const std::vector<TArea>& areas) {
    if (areas.empty()) return;
    int ixti = FExternSheets->IndexOfSheets("", sheetIndex, sheetIndex);
    TBiffRecordOut tokens;
    // The tokens are built apart first, because the NAME header must state their size before they
    // appear.
    tokens.Begin(0);
    for (size_t k = 0; k < areas.size(); ++k) {
      tokens.U8(0x3B).U16(static_cast<uint32_t>(ixti)).U16(areas[k].Row1).U16(areas[k].Row2).U16(areas[k].Col1).U16(areas[k].Col2);
      if (k > 0) tokens.U8(0x10);
    }
    size_t size = tokens.DataSize();
    Rec(biff::NAME)
        .U16(0x0020)
        .U8(0)
        .U8(1)
        .U16(static_cast<uint32_t>(size))
        .U16(0)
        .U16(static_cast<uint32_t>(sheetIndex) + 1)
        .U32(0)
        .U8(0)
        .U8(builtin);
    // Appends the token bytes after the NAME header that Rec just started, then writes the record.
    FRec.Bytes(tokens.Data()).WriteTo(stream);
  };
  constexpr size_t kMaxAreas = 400;  // 11 bytes each: well inside a record
  for (int i = 0; i < FWorkbook->GetWorksheetCount(); ++i) {
    const TsPageLayout& layout = *FWorkbook->GetWorksheetByIndex(i)->PageLayout;
    std::vector<TArea> areas;
    for (const TsCellRange& r : layout.PrintRanges) {
      // Ranges that start outside the sheet are dropped and their ends are clamped. Ranges beyond
      // the first 400 are dropped too (400 × 11 = 4400 bytes).
      if (r.Row1 >= kMaxRowCount || r.Col1 >= kMaxColCount || areas.size() >= kMaxAreas) continue;
      areas.push_back({r.Row1, std::min(r.Row2, kMaxRowCount - 1), r.Col1, std::min(r.Col2, kMaxColCount - 1)});
    }
    writeName(i, 0x06, areas);
    areas.clear();
    if (layout.HasRepeatedRows() && layout.RepeatedRows.FirstIndex < kMaxRowCount) {
      uint32_t first = layout.RepeatedRows.FirstIndex;
      // An unset last index repeats just the first row, and min and max put a reversed pair in
      // order. Repeated rows span all 256 columns, and repeated columns span all 65536 rows.
      uint32_t last = layout.RepeatedRows.LastIndex == kUnsetIndex ? first : std::min(layout.RepeatedRows.LastIndex, kMaxRowCount - 1);
      areas.push_back({std::min(first, last), std::max(first, last), 0, 255});
    }
    if (layout.HasRepeatedCols() && layout.RepeatedCols.FirstIndex < kMaxColCount) {
      uint32_t first = layout.RepeatedCols.FirstIndex;
      uint32_t last = layout.RepeatedCols.LastIndex == kUnsetIndex ? first : std::min(layout.RepeatedCols.LastIndex, kMaxColCount - 1);
      areas.push_back({0, 65535, std::min(first, last), std::max(first, last)});
    }
    writeName(i, 0x07, areas);
  }
  WriteDefinedNames(stream);
}

// The workbook's other names, those that refer to one cell or range of one of its sheets; the
// file format holds other formulas as tokens, which this writer does not build, so such a name
// is left out with a message, as is a local name whose sheet is gone.
void TsSpreadBIFF8Writer::WriteDefinedNames(TStream& stream) {
  // Scope 0 means the workbook. A local name stores its sheet's index plus one.
  for (const TsDefinedName& defined : FWorkbook->DefinedNames) {
    int scope = 0;
    if (!defined.Scope.empty()) {
      TsWorksheet* sheet = FWorkbook->GetWorksheetByName(defined.Scope);
      scope = sheet != nullptr ? FWorkbook->GetWorksheetIndex(sheet) + 1 : 0;
    }
    TNameRef ref;
    std::u16string name = Utf8ToUtf16Lenient(defined.Name);
    // A name that is empty or longer than 255 UTF-16 units can't go into the one-byte length
    // field, so it is left out with the same message.
    if ((!defined.Scope.empty() && scope == 0) || !ParseNameRef(*FWorkbook, defined.Formula, ref) ||
        name.empty() || name.size() > 255) {
      FWorkbook->AddErrorMsg("The name \"" + defined.Name + "\" (" + defined.Formula +
                             ") cannot be written to an Excel 97-2003 workbook; it was left out.");
      continue;
    }
    // A name whose sheet has no EXTERNSHEET entry is skipped without a message.
    const int ixti = FExternSheets ? FExternSheets->IndexOfSheets("", ref.Sheet, ref.Sheet) : -1;
    if (ixti < 0) continue;
    // Column fields carry the relative flags: bit 14 the column, bit 15 the row.
    auto col = [](uint32_t c, bool relRow, bool relCol) { return c | (relCol ? 0x4000u : 0) | (relRow ? 0x8000u : 0); };
    TBiffRecordOut tokens;
    tokens.Begin(0);
    // 0x3B is the 3-D area token (11 bytes) and 0x3A the 3-D cell token (7 bytes). For example, a
    // cell with relative column and absolute row gets column field c | 0x4000.
    if (ref.Range)
      tokens.U8(0x3B).U16(static_cast<uint32_t>(ixti)).U16(ref.Row1).U16(ref.Row2)
          .U16(col(ref.Col1, ref.Flags & rfRelRow, ref.Flags & rfRelCol))
          .U16(col(ref.Col2, ref.Flags & rfRelRow2, ref.Flags & rfRelCol2));
    else
      tokens.U8(0x3A).U16(static_cast<uint32_t>(ixti)).U16(ref.Row1)
          .U16(col(ref.Col1, ref.Flags & rfRelRow, ref.Flags & rfRelCol));
    // The options hold the hidden bit 0. After the header come the option byte 1 and the name as
    // UTF-16, then the tokens.
    Rec(biff::NAME)
        .U16(defined.Hidden ? 0x0001 : 0)
        .U8(0)
        .U8(static_cast<uint32_t>(name.size()))
        .U16(static_cast<uint32_t>(tokens.DataSize()))
        .U16(0)
        .U16(static_cast<uint32_t>(scope))
        .U32(0)
        .U8(1)
        .Wide(name);
    FRec.Bytes(tokens.Data()).WriteTo(stream);
  }
}

// ===================================================================== sheets

void TsSpreadBIFF8Writer::WriteIndex(TStream& stream) { Rec(0x020B).Zeros(16).WriteTo(stream); }

// The record is written only when some cell lies within limits, and then the last row and column
// stored are one past those used. Rows 0 to 9 and columns 0 to 2, for example, give 0, 10, 0, 3.
// An empty sheet gets all zeros.
void TsSpreadBIFF8Writer::WriteDimensions(TStream& stream, TsWorksheet* sheet) {
  uint32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
  bool any = false;
  for (const TCell& cell : sheet->Cells.Items())
    if (InLimits(cell.Row, cell.Col)) {
      any = true;
      break;
    }
  if (any) {
    GetSheetDimensions(sheet, r1, r2, c1, c2);
    Rec(0x0200).U32(r1).U32(r2 + 1).U16(c1).U16(c2 + 1).U16(0).WriteTo(stream);
  } else {
    Rec(0x0200).U32(0).U32(0).U16(0).U16(0).U16(0).WriteTo(stream);
  }
}

void TsSpreadBIFF8Writer::WriteHeaderFooter(TStream& stream, TsWorksheet* sheet, bool header) {
  // Only header and footer number 1 of the page layout is written.
  std::string text = header ? sheet->PageLayout->GetHeaders(1) : sheet->PageLayout->GetFooters(1);
  if (text.empty()) return;
  std::u16string wide = Utf8ToUtf16Lenient(text);
  // Excel keeps 255 characters of a header or footer.
  size_t n = CutUtf16Length(wide, 255);
  if (n < wide.size())
    FWorkbook->AddErrorMsg(std::string(header ? "Header" : "Footer") + " of worksheet \"" + sheet->GetName() +
                           "\" exceeds 255 characters and has been truncated.");
  Rec(header ? biff::HEADER : biff::FOOTER)
      .U16(static_cast<uint32_t>(n))
      .U8(1)
      .Wide(std::u16string_view(wide.data(), n))
      .WriteTo(stream);
}

// Each flag comes from the sheet: 0x02 gridlines, 0x04 headers, 0x08 frozen panes (only when some
// rows or columns are frozen), 0x600 for the active sheet, 0x40 for right-to-left.
void TsSpreadBIFF8Writer::WriteWindow2(TStream& stream, TsWorksheet* sheet, int index) {
  uint32_t options = 0xB0;
  if (sheet->Options & soGridLines) options |= 0x02;
  if (sheet->Options & soRowColHeaders) options |= 0x04;
  if ((sheet->Options & soFrozenPanes) && (sheet->FrozenCols > 0 || sheet->FrozenRows > 0)) options |= 0x08;
  if (index == ActiveSheetIndex()) options |= 0x600;
  if (sheet->BiDiMode == bdRTL) options |= 0x40;
  Rec(biff::WINDOW2).U16(options).Zeros(16).WriteTo(stream);
}

void TsSpreadBIFF8Writer::WriteSheetExt(TStream& stream, TsWorksheet* sheet) {
  // Only a sheet with a tab colour gets this record. Its body repeats the record id, and the
  // colour is a 7-bit palette index.
  if (sheet->TabColor == scNotDefined) return;
  Rec(biff::SHEETEXT).U16(biff::SHEETEXT).Zeros(10).U32(20).U16(GetPaletteIndex(sheet->TabColor) & 0x7F).U16(0).WriteTo(stream);
}

void TsSpreadBIFF8Writer::WriteMergedCells(TStream& stream, TsWorksheet* sheet) {
  // 1026 ranges of 8 bytes plus the 2-byte count make 8210 bytes per record. 2500 ranges, for
  // example, go out as records of 1026, 1026 and 448.
  constexpr size_t kPerRecord = 1026;
  std::vector<TsCellRange> ranges;
  for (const TsCellRange& r : sheet->MergedCells.Items()) {
    // Ranges that start outside the sheet are dropped and their ends clamped. The constructor
    // takes row1, col1, row2, col2, but the record stores rows before columns.
    if (r.Row1 >= kMaxRowCount || r.Col1 >= kMaxColCount) continue;
    ranges.emplace_back(r.Row1, r.Col1, std::min(r.Row2, kMaxRowCount - 1), std::min(r.Col2, kMaxColCount - 1));
  }
  for (size_t start = 0; start < ranges.size(); start += kPerRecord) {
    size_t count = std::min(kPerRecord, ranges.size() - start);
    TBiffRecordOut& r = Rec(biff::MERGEDCELLS).U16(static_cast<uint32_t>(count));
    for (size_t i = start; i < start + count; ++i) r.U16(ranges[i].Row1).U16(ranges[i].Row2).U16(ranges[i].Col1).U16(ranges[i].Col2);
    r.WriteTo(stream);
  }
}

void TsSpreadBIFF8Writer::WriteHyperlinks(TStream& stream, TsWorksheet* sheet) {
  for (const TsHyperlink& link : sheet->Hyperlinks.Items()) {
    if (!InLimits(link.Row, link.Col) || link.Target.empty()) continue;
    const TCell* cell = sheet->FindCell(link.Row, link.Col);
    if (cell == nullptr) continue;
    std::string target, location;
    SplitHyperlink(link.Target, target, location);
    std::string display = sheet->ReadAsText(cell);
    std::string scheme = UriScheme(target);

    uint32_t flags = target.empty() && !location.empty() ? 0x1C : 0x01;
    if (scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto")
      flags |= 0x02;
    // When the cell text differs from the whole target, it is stored as the link's description,
    // flagged by 0x14.
    if (display != link.Target) flags |= 0x14;
    if (!location.empty()) flags |= 0x08;

    // The moniker.
    std::string moniker;
    // Only a link with a target part gets a moniker. A link to a location alone has just its
    // location string.
    if (!target.empty()) {
      std::string fileName;
      // A file URI becomes a path. Any other scheme leaves fileName empty and takes the URL
      // moniker, and a target with no scheme is taken as a path.
      if (!scheme.empty()) {
        if (scheme == "file") fileName = FileUriToFileName(target);
      } else {
        fileName = target;
      }
      TBiffRecordOut m;
      m.Begin(0);
      if (!fileName.empty()) {
        std::replace(fileName.begin(), fileName.end(), '/', '\\');
        // The 8-bit path leaves out the leading "..\\" steps it counts; the Unicode path is whole.
        uint32_t up = 0;
        std::string_view rest = fileName;
        // A leading backslash or a drive colon makes the path absolute, and then no leading "..\"
        // steps are counted.
        bool absolute = fileName[0] == '\\' || (fileName.size() > 1 && fileName[1] == ':');
        if (!absolute)
          while (rest.substr(0, 3) == "..\\") {
            ++up;
            rest.remove_prefix(3);
          }
        std::u16string wide = Utf8ToUtf16Lenient(fileName);
        std::string ansi;
        // For example, "..\..\a.xls" gives up = 2 and the 8-bit path "a.xls". Characters above
        // 0xFF become '?' there.
        for (char16_t u : Utf8ToUtf16Lenient(rest)) ansi += u < 0x100 ? static_cast<char>(u) : '?';
        // The 8-bit length counts the terminating zero written right after the path.
        m.Bytes(ClsidBytes(kFileMonikerClsid)).U16(up).U32(static_cast<uint32_t>(ansi.size()) + 1).Bytes(ansi).U8(0);
        m.U32(0xDEADFFFF).Zeros(20);
        // The Unicode path comes after sizes of 2·n + 6 and 2·n bytes, without a terminator.
        m.U32(static_cast<uint32_t>(2 * wide.size() + 6)).U32(static_cast<uint32_t>(2 * wide.size())).U16(3).Wide(wide);
      } else {
        std::u16string wide = Utf8ToUtf16Lenient(target);
        // The URL's byte length includes its terminating zero unit.
        m.Bytes(ClsidBytes(kURLMonikerClsid)).U32(static_cast<uint32_t>(wide.size() + 1) * 2).Wide(wide).U16(0);
      }
      moniker.assign(m.Data());
    }
    std::u16string wideDisplay = (flags & 0x14) == 0x14 ? Utf8ToUtf16Lenient(display) : std::u16string();
    std::u16string wideLocation = Utf8ToUtf16Lenient(location);
    // The fixed part counts the 8-byte cell range, the class id, two 4-byte fields and the
    // moniker. The description and location each add 4 bytes of length and 2 of terminator, and
    // the location adds its characters too. Description characters are left out so they can be cut
    // to the room that remains.
    size_t fixed = 8 + 16 + 4 + 4 + moniker.size() + ((flags & 0x14) == 0x14 ? 6 : 0) +
                   (location.empty() ? 0 : 6 + 2 * wideLocation.size());
    if (fixed > kMaxBiffRecordData) {
      FWorkbook->AddErrorMsg("The hyperlink of cell " + GetCellString(link.Row, link.Col) +
                             " is too long for the file format and has been left out.");
      continue;
    }
    if ((flags & 0x14) == 0x14) {
      size_t n = CutUtf16Length(wideDisplay, (kMaxBiffRecordData - fixed) / 2);
      if (n < wideDisplay.size()) {
        FWorkbook->AddErrorMsg("The hyperlink text of cell " + GetCellString(link.Row, link.Col) + " has been truncated.");
        wideDisplay.resize(n);
      }
    }
    // The link covers a single cell, so the first and last row, and the first and last column, are
    // the same.
    TBiffRecordOut& r = Rec(biff::HLINK).U16(link.Row).U16(link.Row).U16(link.Col).U16(link.Col);
    r.Bytes(ClsidBytes(kStdLinkClsid)).U32(2).U32(flags);
    if ((flags & 0x14) == 0x14) r.U32(static_cast<uint32_t>(wideDisplay.size()) + 1).Wide(wideDisplay).U16(0);
    r.Bytes(moniker);
    if (!location.empty()) r.U32(static_cast<uint32_t>(wideLocation.size()) + 1).Wide(wideLocation).U16(0);
    r.WriteTo(stream);

    // The tooltip body repeats the record id 0x0800, then holds the cell range and the text with a
    // terminator. Those 12 fixed bytes leave (kMaxBiffRecordData - 12) / 2 units for the text.
    if (!link.Tooltip.empty()) {
      std::u16string tip = Utf8ToUtf16Lenient(link.Tooltip);
      size_t n = CutUtf16Length(tip, (kMaxBiffRecordData - 12) / 2);
      if (n < tip.size())
        FWorkbook->AddErrorMsg("The hyperlink tooltip of cell " + GetCellString(link.Row, link.Col) + " has been truncated.");
      Rec(biff::HLINKTOOLTIP)
          .U16(0x0800)
          .U16(link.Row)
          .U16(link.Row)
          .U16(link.Col)
          .U16(link.Col)
          .Wide(std::u16string_view(tip.data(), n))
          .U16(0)
          .WriteTo(stream);
    }
  }
}

// Emits a sheet's records in a fixed order from BOF to EOF. The index marks the active sheet in
// WINDOW2, and the pane that WritePane returns picks the selection that WriteSelection writes.
void TsSpreadBIFF8Writer::WriteWorksheet(TStream& stream, TsWorksheet* sheet, int index) {
  WriteBOF(stream, 0x0010);
  WriteIndex(stream);
  WritePrintHeaders(stream, sheet);
  WritePrintGridLines(stream, sheet);
  WriteDefaultRowHeight(stream, sheet);
  WriteSheetWSBool(stream, sheet);
  WritePageBreaks(stream, sheet);
  WriteHeaderFooter(stream, sheet, true);
  WriteHeaderFooter(stream, sheet, false);
  WriteHVCenter(stream, sheet);
  WriteMargins(stream, sheet);
  WritePageSetup(stream, sheet);
  // Protection, object protection and password records appear only for a protected sheet.
  if (sheet->IsProtected()) {
    WriteProtect(stream, true);
    WriteObjProtect(stream, sheet);
    WritePassword(stream, sheet->CryptoInfo);
  }
  WriteDefColWidth(stream, sheet);
  WriteColInfos(stream, sheet);
  WriteDimensions(stream, sheet);
  WriteRows(stream, sheet);
  WriteCellsToStream(stream, sheet->Cells);
  WriteWindow2(stream, sheet, index);
  WriteScl(stream, sheet);
  int pane = WritePane(stream, sheet);
  WriteSelection(stream, sheet, pane);
  WriteMergedCells(stream, sheet);
  WriteHyperlinks(stream, sheet);
  WriteSheetExt(stream, sheet);
  WriteEOF(stream);
}

// ===================================================================== the stream

void TsSpreadBIFF8Writer::InternalWriteToStream(TStream& stream) {
  // A workbook without sheets is refused before anything is written.
  if (FWorkbook->Worksheets.empty()) throw ETarrowindWriter("The workbook has no worksheet.");
  // The external lists must exist before the globals, because WriteExternData and the name records
  // index into them.
  CollectExternData();
  ChooseActiveSheet();
  WriteBOF(stream, 0x0005);
  WriteCodePage(stream, "ucs2le");
  // Bit 2 of the workbook's Protection asks for window protection, and bit 1 for structure
  // protection.
  WriteWindowProtect(stream, (FWorkbook->Protection & (1u << 2)) != 0);
  WriteProtect(stream, (FWorkbook->Protection & (1u << 1)) != 0);
  WritePassword(stream, FWorkbook->CryptoInfo);
  WriteWindow1(stream);
  WriteFonts(stream);
  WriteNumFormats(stream);
  WriteXFRecords(stream);
  WriteStyle(stream);
  WritePalette(stream);
  // WriteBoundSheet fills this list in sheet order with the stream offsets of the placeholders.
  std::vector<int64_t> positions;
  for (size_t i = 0; i < FWorkbook->Worksheets.size(); ++i)
    WriteBoundSheet(stream, static_cast<int>(i), positions);
  WriteExternData(stream);
  WriteSST(stream);
  WriteEOF(stream);

  for (size_t i = 0; i < FWorkbook->Worksheets.size(); ++i) {
    KeepResponsive();  // a run's window answers between sheets, and its Stop ends the writing
    // A sheet begins where the stream now stands. That offset is patched little-endian into its
    // BOUNDSHEET before returning to the end, so the stream must allow seeking back, and the
    // offset must fit 32 bits.
    int64_t here = stream.Position();
    if (here > 0xFFFFFFFFll) throw ETarrowindWriter("The workbook is too large for the file format.");
    uint8_t pos[4] = {static_cast<uint8_t>(here), static_cast<uint8_t>(here >> 8), static_cast<uint8_t>(here >> 16),
                      static_cast<uint8_t>(here >> 24)};
    stream.SetPosition(positions[i]);
    stream.WriteBuffer(pos, 4);
    stream.SetPosition(here);
    WriteWorksheet(stream, FWorkbook->Worksheets[i].get(), static_cast<int>(i));
  }
}

namespace {

// The record stream is built in memory, or with the workbook's woBufStream option in a
// buffered temporary file.
std::unique_ptr<TStream> NewRecordBuffer(const TsWorkbook& workbook) {
  // With woBufStream, records go to a buffered temporary file rather than memory.
  if (workbook.Options & woBufStream) return TBufStream::CreateTemp();
  // Room for a NUMBER record (18 bytes) or a short LABEL per cell, so that the buffer is not
  // copied while it grows.
  size_t cells = 0;
  for (const auto& sheet : workbook.Worksheets) cells += sheet->Cells.Count();
  auto memory = std::make_unique<TMemoryStream>();
  // Reserves 64 KiB plus 24 bytes per cell, so 10000 cells give 305536 bytes.
  memory->Reserve(65536 + 24 * cells);
  return memory;
}

}  // namespace

// Builds the whole record stream first, then stores it as the "Workbook" stream of a compound
// file; params are ignored.
void TsSpreadBIFF8Writer::WriteToFile(const std::string& fileName, bool overwrite, TsStreamParams /*params*/) {
  std::unique_ptr<TStream> records = NewRecordBuffer(*FWorkbook);
  InternalWriteToStream(*records);
  TOLEStorage().WriteOLEFile(fileName, *records, overwrite, "Workbook");
}

// The same as WriteToFile, except that the compound document goes into the caller's stream.
void TsSpreadBIFF8Writer::WriteToStream(TStream& stream, TsStreamParams /*params*/) {
  std::unique_ptr<TStream> records = NewRecordBuffer(*FWorkbook);
  InternalWriteToStream(*records);
  TOLEStorage().WriteOLEStream(stream, *records, "Workbook");
}

}  // namespace quarlen
