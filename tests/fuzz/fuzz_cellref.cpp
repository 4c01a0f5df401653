// Cell references over any text: the A1 and R1C1 cell, range and sheet-range parsers, column
// and row texts, sheet-name quoting and case folding. A parsed reference lies inside the
// sheet limits, and printed and parsed again it gives the same result. The first two bytes
// choose the base cell of the R1C1 forms; all bytes are the text.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "spreadsheet/vqmUtils.h"

using namespace quarlen;

namespace {

// Row2 set to 0xFFFFFFFF marks a single cell, and then Row2 and Col2 carry no corner. Flags holds
// two bits per corner: the low two bits for the first corner and the next two bits for the second.
struct Ref {
  std::string Sheet1, Sheet2;
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  TsRelFlags Flags = 0;
  bool Single() const { return Row2 == 0xFFFFFFFF; }
  // "S!A1" and "S:S!A1" name one sheet; a range of one cell written as one cell.
  void Normalise() {
    if (Sheet2 == Sheet1) Sheet2.clear();
    // A range whose corners are the same cell, with equal relative bits for both corners, is
    // turned into the single-cell form. Only the first corner's bits are kept, so the two
    // spellings compare equal.
    if (!Single() && Row1 == Row2 && Col1 == Col2 && ((Flags >> 2) & 3) == (Flags & 3)) {
      Row2 = Col2 = 0xFFFFFFFF;
      Flags &= rfRelRow | rfRelCol;
    }
  }
  // Compares sheets, corners and flags member by member, so Normalise must run on both sides
  // first.
  bool operator==(const Ref&) const = default;
  std::string Describe() const {
    return Sheet1 + "|" + Sheet2 + "|" + std::to_string(Row1) + "," + std::to_string(Col1) + "," +
           std::to_string(Row2) + "," + std::to_string(Col2) + "," + std::to_string(Flags);
  }
};

void CheckInside(uint32_t row, uint32_t col, std::string_view text) {
  FUZZ_CHECK(row < kMaxRowNumber && col < kMaxColNumber, std::string(text));
}

// Runs each A1 parser on the same text. Whatever one accepts must lie inside the limits, and
// printed by the matching printer it must parse back to the same numbers and flags.
void CheckA1(std::string_view text) {
  uint32_t row, col, row2, col2;
  TsRelFlags flags, again;
  if (ParseCellString(text, row, col, flags)) {
    CheckInside(row, col, text);
    uint32_t r, c;
    std::string printed = GetCellString(row, col, flags);
    FUZZ_CHECK(ParseCellString(printed, r, c, again) && r == row && c == col && again == flags, printed);
  }
  if (ParseCellRangeString(text, row, col, row2, col2, flags)) {
    CheckInside(row, col, text);
    CheckInside(row2, col2, text);
    uint32_t r1, c1, r2, c2;
    std::string printed = GetCellRangeString(row, col, row2, col2, flags, false);
    FUZZ_CHECK(ParseCellRangeString(printed, r1, c1, r2, c2, again) && r1 == row && c1 == col && r2 == row2 &&
                   c2 == col2 && again == flags,
               printed);
  }
  if (ParseCellRowString(text, row)) FUZZ_CHECK(row < kMaxRowNumber, std::string(text));
  // A column result of 0xFFFFFFFF is accepted without the limit and round-trip checks.
  if (ParseCellColString(text, col) && col != 0xFFFFFFFF) {
    uint32_t c;
    FUZZ_CHECK(col < kMaxColNumber && ParseCellColString(GetColString(col), c) && c == col, std::string(text));
  }
  std::string sheet;
  // Only the bounds are checked here. The sheet-qualified forms get their round trip in
  // CheckSheetRange.
  if (ParseSheetCellString(text, sheet, row, col)) CheckInside(row, col, text);
}

void CheckSheetRange(std::string_view text) {
  Ref ref;
  if (!ParseSheetCellRangeString(text, ref.Sheet1, ref.Sheet2, ref.Row1, ref.Col1, ref.Row2, ref.Col2, ref.Flags))
    return;
  CheckInside(ref.Row1, ref.Col1, text);
  if (!ref.Single()) CheckInside(ref.Row2, ref.Col2, text);
  // A single cell is printed through the range printer with both corners the same, passing true
  // for the last argument instead of false.
  std::string printed =
      ref.Single() ? GetSheetCellRangeString(ref.Sheet1, ref.Sheet2, ref.Row1, ref.Col1, ref.Row1, ref.Col1, ref.Flags, true)
                   : GetSheetCellRangeString(ref.Sheet1, ref.Sheet2, ref.Row1, ref.Col1, ref.Row2, ref.Col2, ref.Flags, false);
  Ref back;
  FUZZ_CHECK(ParseSheetCellRangeString(printed, back.Sheet1, back.Sheet2, back.Row1, back.Col1, back.Row2, back.Col2,
                                       back.Flags),
             printed);
  // The printed text may spell the sheet pair or a one-cell range differently from the input, so
  // both results are normalised before comparing.
  ref.Normalise();
  back.Normalise();
  FUZZ_CHECK(back == ref, printed + " gives " + back.Describe() + ", not " + ref.Describe());
}

// Relative R1C1 offsets are resolved against the base cell, so the printed text is parsed again
// with the same base for the comparison to hold.
void CheckR1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol) {
  Ref ref;
  if (!ParseSheetCellRangeString_R1C1(text, baseRow, baseCol, ref.Sheet1, ref.Sheet2, ref.Row1, ref.Col1, ref.Row2,
                                      ref.Col2, ref.Flags))
    return;
  CheckInside(ref.Row1, ref.Col1, text);
  if (!ref.Single()) CheckInside(ref.Row2, ref.Col2, text);
  uint32_t row2 = ref.Single() ? ref.Row1 : ref.Row2, col2 = ref.Single() ? ref.Col1 : ref.Col2;
  // For a single cell, the printer gets a second corner equal to the first. Its relative bits are
  // copied into bits 2 and 3. For example, Flags 1 becomes 1 | 4 = 5.
  TsRelFlags flags = ref.Single() ? (ref.Flags | ((ref.Flags & 3) << 2)) : ref.Flags;
  std::string printed =
      GetSheetCellRangeString_R1C1(ref.Sheet1, ref.Sheet2, ref.Row1, ref.Col1, row2, col2, flags, baseRow, baseCol);
  Ref back;
  FUZZ_CHECK(ParseSheetCellRangeString_R1C1(printed, baseRow, baseCol, back.Sheet1, back.Sheet2, back.Row1, back.Col1,
                                            back.Row2, back.Col2, back.Flags),
             printed);
  ref.Normalise();
  back.Normalise();
  FUZZ_CHECK(back == ref, printed + " gives " + back.Describe() + ", not " + ref.Describe());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first two bytes stay part of the text as well. For example, data[0] = 2 gives baseRow 2 *
  // 4111 = 8222. The column is reduced modulo kMaxColNumber.
  uint32_t baseRow = size > 0 ? data[0] * 4111u : 0, baseCol = size > 1 ? data[1] * 257u % kMaxColNumber : 0;
  fuzz::Guarded([&] {
    CheckA1(text);
    CheckSheetRange(text);
    CheckR1C1(text, baseRow, baseCol);
    // A name that needs quotes must come back unchanged after quoting and unquoting. Any other
    // name must be returned by QuoteSheetName as it stands.
    if (SheetNameNeedsQuotes(text)) FUZZ_CHECK(UnquoteStr(QuoteSheetName(text)) == text, std::string(text));
    else FUZZ_CHECK(QuoteSheetName(text) == text, std::string(text));
    std::string folded = CaseFoldUtf8(text);
    // Folding text that is already folded must change nothing.
    FUZZ_CHECK(CaseFoldUtf8(folded) == folded, "case folding is not idempotent");
  });
  return 0;
}
