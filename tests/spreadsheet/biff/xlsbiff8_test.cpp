// The BIFF8 reader on record streams built byte by byte: strings across CONTINUE records and
// the shared string table, numbers and dates, formula results, sheets by their BOUNDSHEET
// positions, comments, hyperlinks, defined names, and the messages of damaged and encrypted
// workbooks.
#include "spreadsheet/biff/xlsbiff8.h"

#include <gtest/gtest.h>

#include "BiffBytes.h"
#include "spreadsheet/vqmPageLayout.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// Each test gets a fresh workbook wb, which Load fills by reading a bare BIFF8 record stream with
// no compound document around it.
class Biff8 : public ::testing::Test {
 protected:
  void Load(const std::string& stream) {
    TsSpreadBIFF8Reader reader(&wb);
    TMemoryStream m = MemoryOf(stream);
    reader.ReadFromWorkbookStream(m);
  }
  // The message of the ETarrowindReader that reading `stream` ends with ("" when none).
  std::string LoadError(const std::string& stream) {
    try {
      Load(stream);
    } catch (const ETarrowindReader& e) {
      return e.what();
    }
    return "";
  }
  // Sheets are counted from 0 in the order of their BOUNDSHEET records.
  TsWorksheet* Sheet(int i = 0) { return wb.GetWorksheetByIndex(i); }
  std::string Text(uint32_t row, uint32_t col, int sheet = 0) { return Sheet(sheet)->ReadAsTextAt(row, col); }
  TsWorkbook wb;
};

// Wraps the globals and cells into a BIFF8 workbook stream with one sheet named "Sheet1".
std::string OneSheet(const std::string& globals, const std::string& cells) {
  return WorkbookStream(globals, {{"Sheet1", cells}});
}

// An SST record of its raw string data, split into the record and CONTINUE records at the
// given sizes of data.
std::string SST(uint32_t count, const std::string& data, std::vector<size_t> parts) {
  // The total and the unique string counts are both set to count.
  std::string head = TBytes().u32(count).u32(count);
  std::string out;
  size_t pos = 0;
  // Runs parts.size() + 1 times. The last chunk takes whatever data is left. The first chunk goes
  // into record 0x00FC with the counts, and every later one into a CONTINUE (0x003C). For example,
  // 13 data bytes with parts {6} give an SST with 6 data bytes and a CONTINUE with 7.
  for (size_t i = 0; i <= parts.size(); ++i) {
    size_t n = i < parts.size() ? parts[i] : data.size() - pos;
    out += Record(i == 0 ? 0x00FC : 0x003C, (i == 0 ? head : "") + data.substr(pos, n));
    pos += n;
  }
  return out;
}

}  // namespace

TEST_F(Biff8, SharedStringsAcrossContinueRecords) {
  struct Case {
    const char* what;
    std::string data;           // the strings of the table
    std::vector<size_t> parts;  // data bytes in the SST record and each CONTINUE but the last
    std::vector<std::string> texts;
  } cases[] = {
      {"8-bit characters continued as 16-bit ones",
       TBytes().u16(6).u8(0).raw("abc").u8(1).wide("d\xE9""f"), {6}, {"abcd\xC3\xA9""f"}},
      {"16-bit characters continued as 8-bit ones",
       TBytes().u16(4).u8(1).wide("ab").u8(0).raw("cd"), {7}, {"abcd"}},
      {"a string ending with the record, the next one in the CONTINUE",
       TBytes().u16(2).u8(0).raw("ab").u16(3).u8(0).raw("xyz"), {5}, {"ab", "xyz"}},
      {"runs split between two runs",
       TBytes().u16(3).u8(8).u16(2).raw("abc").u16(0).u16(5).u16(1).u16(6).u16(1).u8(0).raw("z"), {12},
       {"abc", "z"}},
      {"a phonetic block across the CONTINUE",
       TBytes().u16(2).u8(4).u32(6).raw("ab").raw("PHONET").u16(1).u8(0).raw("q"), {11}, {"ab", "q"}},
      {"an empty string", TBytes().u16(0).u8(0).u16(1).u8(0).raw("k"), {}, {"", "k"}},
  };
  for (const Case& c : cases) {
    TsWorkbook book;
    std::string cells;
    // Shared string i goes to cell (i, 0) through a LABELSST with XF 0.
    for (size_t i = 0; i < c.texts.size(); ++i) cells += LabelSST(static_cast<uint32_t>(i), 0, 0, static_cast<uint32_t>(i));
    TsSpreadBIFF8Reader reader(&book);
    TMemoryStream m = MemoryOf(OneSheet(SST(static_cast<uint32_t>(c.texts.size()), c.data, c.parts), cells));
    reader.ReadFromWorkbookStream(m);
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(static_cast<uint32_t>(i), 0), c.texts[i]) << c.what;
  }
}

TEST_F(Biff8, SharedStringErrors) {
  // The table holds two strings, so the only valid indexes are 0 and 1, and index 2 is an error.
  std::string sst = SST(2, TBytes().u16(1).u8(0).raw("a").u16(1).u8(0).raw("b"), {});
  EXPECT_EQ(LoadError(OneSheet(sst, LabelSST(0, 0, 0, 2))), "Index 2 in SST out of range (0-1).");
  // A string whose characters go on, but the next record is no CONTINUE.
  std::string cut = Record(0x00FC, TBytes().u32(1).u32(1).u16(5).u8(0).raw("ab")) + Record(0x0042, TBytes().u16(1252));
  EXPECT_EQ(LoadError(OneSheet(cut, "")), "[TsSpreadBIFF8Reader.ReadWideString] CONTINUE record expected, but not found.");
  // A count larger than the strings present allocates nothing ahead and keeps what is there.
  TsWorkbook book;
  TsSpreadBIFF8Reader reader(&book);
  // The table claims 9 strings in total and 0x7FFFFFFF unique ones but holds only "x". The reader
  // must not size its table from those counts.
  TMemoryStream m = MemoryOf(OneSheet(Record(0x00FC, TBytes().u32(9).u32(0x7FFFFFFF).u16(1).u8(0).raw("x")),
                                      LabelSST(0, 0, 0, 0)));
  reader.ReadFromWorkbookStream(m);
  EXPECT_EQ(reader.SharedStringCount(), 1u);
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "x");
}

TEST_F(Biff8, RichTextRunsOfLabelAndSharedString) {
  // Font file index 1 is bold (weight 700). The shared string "ab" has one run, starting at
  // character 0, in font 1.
  std::string globals = Font8("Arial") + Font8("Arial", 200, 700) + SST(1, TBytes().u16(2).u8(8).u16(1).raw("ab").u16(0).u16(1), {});
  // A LABEL (0x0204) whose string has the same rich form as the shared string, with the same
  // single run.
  std::string label = Record(0x0204, TBytes().u16(1).u16(0).u16(0).u16(2).u8(8).u16(1).raw("ab").u16(0).u16(1));
  // An RSTRING with option 0 and a run count of 0, so its cell gets no runs.
  std::string rstring = Record(0x00D6, TBytes().u16(2).u16(0).u16(0).u16(2).u8(0).raw("ab").u16(0));
  // An RSTRING's option byte counts for the width only; its runs follow the characters.
  std::string rstringRun = Record(0x00D6, TBytes().u16(3).u16(0).u16(0).u16(2).u8(0x08).raw("ab").u16(1).u16(1).u16(1));
  Load(OneSheet(globals, LabelSST(0, 0, 0, 0) + label + rstring + rstringRun));
  EXPECT_EQ(Text(3, 0), "ab");
  ASSERT_EQ(Sheet()->FindCell(3, 0)->RichTextParams.size(), 1u);
  // The run at character 1 becomes FirstIndex 2, so FirstIndex counts characters from 1.
  EXPECT_EQ(Sheet()->FindCell(3, 0)->RichTextParams[0].FirstIndex, 2);
  const TCell* a = Sheet()->FindCell(0, 0);
  const TCell* b = Sheet()->FindCell(1, 0);
  ASSERT_EQ(a->RichTextParams.size(), 1u);
  // The run at character 0 appears as FirstIndex 1.
  EXPECT_EQ(a->RichTextParams[0].FirstIndex, 1);
  EXPECT_TRUE(wb.GetFont(a->RichTextParams[0].FontIndex)->Style & fssBold);
  // The label and the shared string give equal runs, so the two paths build runs the same way.
  EXPECT_TRUE(a->RichTextParams == b->RichTextParams);
  EXPECT_EQ(Text(2, 0), "ab");
  EXPECT_TRUE(Sheet()->FindCell(2, 0)->RichTextParams.empty());

  // A run naming font 4, which BIFF does not have, takes font 0.
  TsWorkbook book;
  TsSpreadBIFF8Reader reader(&book);
  // File fonts 0 to 3, then "Big" at file index 5.
  std::string fonts = Font8("Arial") + Font8("Arial") + Font8("Arial") + Font8("Arial") + Font8("Big", 400);
  // The run names font 4, which has no FONT record.
  TMemoryStream m = MemoryOf(OneSheet(fonts + SST(1, TBytes().u16(2).u8(8).u16(1).raw("ab").u16(1).u16(4), {}),
                                      LabelSST(0, 0, 0, 0)));
  reader.ReadFromWorkbookStream(m);
  const TCell* cell = book.GetWorksheetByIndex(0)->FindCell(0, 0);
  ASSERT_EQ(cell->RichTextParams.size(), 1u);
  EXPECT_EQ(cell->RichTextParams[0].FontIndex, 0);
}

TEST_F(Biff8, NumbersDatesAndTexts) {
  // Formats 164 to 167 are a date, an interval, text and two decimals. XFs 0 to 5 are General,
  // 164, built-in 14, 165, 166 and 167, in that order.
  std::string globals = Font8("Arial") + Format8(164, "yyyy\\-mm\\-dd") + Format8(165, "[h]:mm") + Format8(166, "@") +
                        Format8(167, "0.00") + XF8(0, 0) + XF8(0, 164) + XF8(0, 14) + XF8(0, 165) + XF8(0, 166) +
                        XF8(0, 167);
  // Number takes row, column, XF index and value, so column n uses XF n here, except for column 6.
  std::string cells = Number(0, 0, 0, 1.5) + Number(0, 1, 1, 45000) + Number(0, 2, 2, 45000) + Number(0, 3, 3, 1.25) +
                      Number(0, 4, 4, 0.1) + RK(0, 5, 5, (1234u << 2) | 3) + Number(0, 6, 99, 7);
  Load(OneSheet(globals, cells));
  EXPECT_EQ(Text(0, 0), "1.5");
  EXPECT_EQ(Sheet()->FindCell(0, 1)->ValueType, cvtDateTime);
  EXPECT_EQ(Text(0, 1), "2023-03-15");
  EXPECT_EQ(Sheet()->FindCell(0, 2)->ValueType, cvtDateTime);
  // Built-in format 14 gives its own month/day/year text for the same serial number.
  EXPECT_EQ(Text(0, 2), "3/15/2023");
  EXPECT_EQ(Sheet()->FindCell(0, 3)->DateTimeValue, 1.25);  // an interval stays in days
  // 1.25 days is 30 hours, which "[h]:mm" shows as 30:00.
  EXPECT_EQ(Text(0, 3), "30:00");
  EXPECT_EQ(Sheet()->FindCell(0, 4)->ValueType, cvtText);  // the text format makes a text cell
  EXPECT_EQ(Text(0, 4), "0.1");
  EXPECT_EQ(Text(0, 5), "12.34");
  EXPECT_EQ(Text(0, 6), "7");  // an XF index the file does not have: the default format

  TsWorkbook book1904;
  TsSpreadBIFF8Reader reader(&book1904);
  // Record 0x0022 with value 1 selects the 1904 date system. 1462 days earlier in the stream gives
  // the same date as 45000 in the 1900 system.
  TMemoryStream m = MemoryOf(OneSheet(Record(0x0022, TBytes().u16(1)) + globals, Number(0, 0, 1, 45000 - 1462)));
  reader.ReadFromWorkbookStream(m);
  EXPECT_EQ(book1904.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "2023-03-15");

  // Only 0 and 1 are accepted as date modes; 2 ends the read with this message.
  EXPECT_EQ(LoadError(OneSheet(Record(0x0022, TBytes().u16(2)), "")),
            "Error reading file. Got unknown date mode number 2.");
}

TEST_F(Biff8, FormulaResultsAndBooleans) {
  // A FORMULA record at row 0 and the given column with XF 0: 8 result bytes, options, 4 reserved
  // bytes, then a token length of 0, so it has no tokens.
  auto formula = [](uint32_t col, const std::string& result) {
    return Record(0x0006, TBytes().u16(0).u16(col).u16(0).raw(result).u16(0).u32(0).u16(0));
  };
  // A formula result that is not a number: the kind byte, the value in byte 2, and 0xFFFF in the
  // last two bytes. Kind 0 takes its text from the next string record, 1 is a boolean, 2 is an
  // error code and 3 is empty.
  auto special = [](uint8_t kind, uint8_t value) {
    return TBytes().u8(kind).u8(0).u8(value).u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).s;
  };
  // Column 2's string record is empty, so its cell ends up empty and not as an empty text.
  std::string cells = formula(0, TBytes().f64(2.5)) + formula(1, special(0, 0)) + Record(0x0207, TBytes().str8("text")) +
                      formula(2, special(0, 0)) + Record(0x0207, TBytes().str8("")) + formula(3, special(1, 1)) +
                      formula(4, special(2, 0x07)) + formula(5, special(3, 0)) +
                      Record(0x0205, TBytes().u16(0).u16(6).u16(0).u8(1).u8(0)) +
                      Record(0x0205, TBytes().u16(0).u16(7).u16(0).u8(0x2A).u8(1));
  Load(OneSheet("", cells));
  EXPECT_EQ(Text(0, 0), "2.5");
  EXPECT_EQ(Text(0, 1), "text");
  EXPECT_EQ(Sheet()->FindCell(0, 2)->ValueType, cvtEmpty);
  EXPECT_EQ(Text(0, 3), "TRUE");
  EXPECT_EQ(Sheet()->FindCell(0, 4)->ErrorValue, errDivideByZero);
  EXPECT_EQ(Sheet()->FindCell(0, 5)->ValueType, cvtEmpty);
  EXPECT_EQ(Text(0, 6), "TRUE");
  EXPECT_EQ(Text(0, 7), "#N/A");
}

TEST_F(Biff8, MulRKAndMulBlank) {
  // A MULRK at row 3 covering columns 1 to 3, with one XF and RK value per column. RK 6 is the
  // integer 6 >> 2 = 1. 0x3FF00000 is the top 30 bits of the double 1.0. RK 7 is the integer 1
  // divided by 100, which gives 0.01.
  std::string mulrk = Record(0x00BD, TBytes().u16(3).u16(1).u16(0).u32(6).u16(0).u32(0x3FF00000).u16(0).u32(7).u16(3));
  // A MULBLANK at row 4: first column 0, XF 0 twice, last column 1.
  std::string mulblank = Record(0x00BE, TBytes().u16(4).u16(0).u16(0).u16(0).u16(1));
  Load(OneSheet("", mulrk + mulblank));
  EXPECT_EQ(Text(3, 1), "1");
  EXPECT_EQ(Text(3, 2), "1");
  EXPECT_EQ(Text(3, 3), "0.01");
  // The MULRK ends at column 3, so column 4 has no cell.
  EXPECT_EQ(Sheet()->FindCell(3, 4), nullptr);
  EXPECT_NE(Sheet()->FindCell(4, 1), nullptr);
  EXPECT_EQ(Sheet()->FindCell(4, 2), nullptr);
}

TEST_F(Biff8, SheetsReadFromTheirBoundSheetPositions) {
  // Sheet 1 holds an embedded chart (a BOF..EOF inside it) before its own cells.
  std::string chart = Bof(0x0600, 0x20) + Number(9, 9, 0, 99) + Eof();
  std::string s1 = Number(0, 0, 0, 1) + chart + Number(1, 0, 0, 11);
  std::string s2 = Number(0, 0, 0, 2);
  std::string inOrder = WorkbookStream("", {{"One", s1}, {"Two", s2}});
  Load(inOrder);
  ASSERT_EQ(wb.GetWorksheetCount(), 2);
  EXPECT_EQ(Text(0, 0, 0), "1");
  EXPECT_EQ(Text(1, 0, 0), "11");
  EXPECT_EQ(Sheet(0)->FindCell(9, 9), nullptr);
  EXPECT_EQ(Text(0, 0, 1), "2");
  // Row 1 is only in sheet 1, so sheet 2's read starts at its own BOF.
  EXPECT_EQ(Sheet(1)->FindCell(1, 0), nullptr);

  // Positions that point at the sheets in the other order are followed.
  std::string body1 = Bof(0x0600, 0x10) + s1 + Eof(), body2 = Bof(0x0600, 0x10) + s2 + Eof();
  size_t globalsEnd = inOrder.size() - body1.size() - body2.size();
  // The last argument sets the BOUNDSHEET positions: "One" after the body of "Two", and "Two"
  // right at the end of the globals.
  std::string swapped = WorkbookStream("", {{"One", s1}, {"Two", s2}}, true,
                                       {static_cast<uint32_t>(globalsEnd + body2.size()), static_cast<uint32_t>(globalsEnd)});
  // The bodies are put back in the swapped order after globals that are the same size, because the
  // position fields have a fixed width.
  swapped = swapped.substr(0, globalsEnd) + body2 + body1;
  TsWorkbook book;
  TsSpreadBIFF8Reader reader(&book);
  TMemoryStream m = MemoryOf(swapped);
  reader.ReadFromWorkbookStream(m);
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(1, 0), "11");
  EXPECT_EQ(book.GetWorksheetByIndex(1)->ReadAsTextAt(0, 0), "2");
}

namespace {

std::string Comment(uint16_t objectID, const std::string& text) {
  // An OBJ record: a 0x15 subrecord of 18 bytes with object type 0x19 and the given object id,
  // then zero padding.
  std::string obj = Record(0x005D, TBytes().u16(0x15).u16(18).u16(0x19).u16(objectID).u16(0).raw(std::string(12, '\0'))
                                       .u16(0).u16(0));
  // A TXO record whose text length is the number of characters in text. The text itself comes in
  // the CONTINUE that follows.
  std::string txo = Record(0x01B6, TBytes().u16(0x212).u16(0).raw(std::string(6, '\0'))
                                       .u16(static_cast<uint32_t>(text.size())).u16(16).u32(0));
  // A CONTINUE with flag byte 0 (8-bit characters) and the text. An empty text gets no CONTINUE.
  std::string cont = text.empty() ? "" : Record(0x003C, TBytes().u8(0).raw(text));
  return obj + txo + cont;
}
std::string Note(uint32_t row, uint32_t col, uint16_t objectID) {
  // A NOTE record at the given cell with flags 0, pointing at its object by id, and author "me".
  return Record(0x001C, TBytes().u16(row).u16(col).u16(0).u16(objectID).str8("me"));
}

}  // namespace

TEST_F(Biff8, CommentsPerSheet) {
  // Both sheets number their objects from 1; an empty text leaves no comment; a NOTE without
  // its object gives none.
  std::string s1 = Number(0, 0, 0, 1) + Comment(1, "first") + Comment(2, "") + Note(0, 0, 1) + Note(1, 0, 2);
  // Object id 1 appears in both sheets, and each NOTE must find the object of its own sheet.
  // Note(3, 3, 7) names an id that no object in sheet B has.
  std::string s2 = Comment(1, "second") + Note(2, 2, 1) + Note(3, 3, 7);
  Load(WorkbookStream("", {{"A", s1}, {"B", s2}}));
  EXPECT_EQ(Sheet(0)->ReadComment(Sheet(0)->FindCell(0, 0)), "first");
  EXPECT_FALSE(Sheet(0)->HasComment(Sheet(0)->FindCell(1, 0)));
  EXPECT_EQ(Sheet(1)->ReadComment(Sheet(1)->FindCell(2, 2)), "second");
  // Sheet B's second NOTE finds no object, so sheet B has one comment.
  EXPECT_EQ(Sheet(1)->Comments.Count(), 1u);
}

namespace {

// 16-byte identifiers: the first opens every HLINK body, and the other two head a URL moniker and
// a file moniker.
const std::string kStdLink = std::string("\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
const std::string kURLMoniker = std::string("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
const std::string kFileMoniker = std::string("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// A length-prefixed UTF-16 string: the count includes the terminator. For example, "top" gives
// count 4, then 6 bytes of text and a 2-byte zero.
std::string HString(const std::string& text) {
  return TBytes().u32(static_cast<uint32_t>(text.size() + 1)).wide(text).u16(0);
}
// An HLINK record (0x01B8) over rows row to row and columns 0 to col2, followed by the identifier,
// the word 2, the flags and the body.
std::string HLink(uint32_t row, uint32_t flags, const std::string& body, uint32_t col2 = 0) {
  return Record(0x01B8, TBytes().u16(row).u16(row).u16(0).u16(col2).raw(kStdLink).u32(2).u32(flags).raw(body));
}
std::string Url(const std::string& url) {
  // The URL moniker's size is in bytes: 2 per character plus 2 for the terminator.
  return kURLMoniker + TBytes().u32(static_cast<uint32_t>(url.size() * 2 + 2)).wide(url).u16(0).s;
}

}  // namespace

TEST_F(Biff8, Hyperlinks) {
  // A file moniker: the count 1 comes out as one "..\\" ahead of the name in the target. Then the
  // name length 8 including its NUL, the name, 24 zero bytes and a final zero word.
  std::string fileMoniker = kFileMoniker + TBytes().u16(1).u32(8).raw(std::string("doc.xls\0", 8))
                                               .raw(std::string(24, '\0')).u32(0).s;
  // The flags select which parts follow and in what order. 0x03 is a moniker only, 0x08 a text
  // mark only (read as "#mark"), and 0x0B a moniker and a mark (joined by '#').
  std::string links =
      HLink(0, 0x03, Url("http://a.example/")) +
      HLink(1, 0x08, HString("Sheet2!A1")) +
      HLink(2, 0x0B, Url("http://b.example/") + HString("top")) +
      HLink(3, 0x13, HString("shown") + Url("http://c.example/")) +              // display name without 0x04
      HLink(4, 0x193, HString("shown") + HString("_blank") + HString("http://d.example/")) +  // frame, as string
      HLink(5, 0x01, std::string(16, '\x11') + "xxxx") +                          // unknown moniker: dropped
      HLink(6, 0x01, fileMoniker) +
      HLink(7, 0x03, Url("http://wide.example/"), 999) +                          // columns clamped to 255
      Record(0x01B8, TBytes().u16(10).u16(65535).u16(0).u16(32).raw(kStdLink).u32(2).u32(3)  // too many cells
                         .raw(Url("http://huge.example/"))) +
      Record(0x0800, TBytes().u16(0x0800).u16(0).u16(0).u16(0).u16(0).wide("tip").u16(0));
  Load(OneSheet("", links));
  auto target = [&](uint32_t row, uint32_t col = 0) { return Sheet()->ReadHyperlink(Sheet()->FindCell(row, col)).Target; };
  EXPECT_EQ(target(0), "http://a.example/");
  EXPECT_EQ(Sheet()->ReadHyperlink(Sheet()->FindCell(0, 0)).Tooltip, "tip");
  EXPECT_EQ(target(1), "#Sheet2!A1");
  EXPECT_EQ(target(2), "http://b.example/#top");
  EXPECT_EQ(target(3), "http://c.example/");
  EXPECT_EQ(target(4), "http://d.example/");
  EXPECT_EQ(Sheet()->FindCell(5, 0), nullptr);
  // The file moniker's count 1 becomes one "..\\" in front of the file name.
  EXPECT_EQ(target(6), "..\\doc.xls");
  EXPECT_EQ(target(7, 255), "http://wide.example/");
  // Only the first 256 columns (0 to 255) get the link, since the column range is clamped at 255.
  EXPECT_EQ(Sheet()->FindCell(7, 256), nullptr);
  EXPECT_EQ(Sheet()->FindCell(10, 0), nullptr);
  ASSERT_EQ(wb.ErrorMessages.size(), 1u);
  EXPECT_EQ(wb.ErrorMessages[0], "Hyperlink over A11:AG65536 skipped: the sheet's merged and hyperlink ranges cover more "
                                 "than 2097152 cells.");
}

TEST_F(Biff8, MergedCellsClampedAndInvertedSkipped) {
  // MERGEDCELLS with three ranges, each given as first row, last row, first column, last column.
  // Range (0..1, 0..1) is kept. Columns 250..999 are clamped to 255. Rows 9..8 are inverted, so
  // that range is skipped.
  std::string merged = Record(0x00E5, TBytes().u16(3).u16(0).u16(1).u16(0).u16(1).u16(5).u16(5).u16(250).u16(999)
                                          .u16(9).u16(8).u16(0).u16(0));
  Load(OneSheet("", merged));
  EXPECT_EQ(Sheet()->MergedCells.Count(), 2u);
  EXPECT_EQ(Sheet()->MergedCells.Find(5, 250)->Col2, 255u);
  EXPECT_EQ(Sheet()->MergedCells.Find(9, 0), nullptr);
}

TEST_F(Biff8, DamagedAndEncryptedWorkbooks) {
  // A FILEPASS record (0x002F) in the globals ends the read with the password message before any
  // cell is read.
  EXPECT_EQ(LoadError(OneSheet(Record(0x002F, TBytes().u16(1).raw(std::string(52, '\0'))), Number(0, 0, 0, 1))),
            "The workbook is protected by a password to open and cannot be read.");
  // A record whose size runs past the end of the stream: never a sheet cut short in silence.
  std::string whole = OneSheet("", Number(0, 0, 0, 1) + Number(1, 0, 0, 2));
  // Cutting 10 bytes removes the sheet's EOF and part of the record before it, so a record's size
  // runs past the end of the stream.
  EXPECT_EQ(LoadError(whole.substr(0, whole.size() - 10)), "The workbook is truncated or damaged.");
  // A record too short for its fixed part is skipped with a message; the rest is read.
  Load(OneSheet("", Record(0x0203, TBytes().u16(0).u16(0)) + Number(1, 0, 0, 2)));
  EXPECT_EQ(Text(1, 0), "2");
  ASSERT_EQ(wb.ErrorMessages.size(), 1u);
  EXPECT_NE(wb.ErrorMessages[0].find("0x0203"), std::string::npos);
}

TEST_F(Biff8, FontsAndFormats) {
  // File fonts 0 to 3, then 5 (BIFF has no font 4).
  std::string globals = Font8("Arial") + Font8("Arial", 200, 600) + Font8("Arial") + Font8("Arial") +
                        Font8("Times", 240, 700) + XF8(0, 0) + XF8(5, 0) + XF8(1, 0) + Format8(164, "General") +
                        XF8(0, 164) + XF8(0, 14);
  std::string cells = Number(0, 1, 1, 1) + Number(0, 2, 2, 1) + Number(0, 3, 3, 1) + Number(0, 4, 4, 1);
  Load(OneSheet(globals, cells));
  EXPECT_EQ(wb.GetDefaultFont()->FontName, "Arial");
  auto format = [&](uint32_t col) { return wb.GetCellFormat(Sheet()->FindCell(0, col)->FormatIndex); };
  const TsFont* times = wb.GetFont(format(1).FontIndex);
  EXPECT_EQ(times->FontName, "Times");
  EXPECT_TRUE(times->Style & fssBold);  // weight 700 alone is bold
  // 240 twentieths of a point is 12 points.
  EXPECT_EQ(times->Size, 12);
  EXPECT_FALSE(wb.GetFont(format(2).FontIndex)->Style & fssBold);  // weight 600 is not
  EXPECT_FALSE(format(3).UsedFormattingFields & uffNumberFormat);  // "General" sets no format
  EXPECT_TRUE(format(4).UsedFormattingFields & uffNumberFormat);
  EXPECT_EQ(Sheet()->FindCell(0, 4)->ValueType, cvtDateTime);
}

namespace {

std::string Name8(uint8_t builtin, uint16_t sheet, const std::string& tokens) {
  // A built-in NAME: option 0x20, a one-character name, a one-based sheet index, and the name's
  // flag byte 0 before its built-in code (6 for print area, 7 for titles).
  return Record(0x0018, TBytes().u16(0x20).u8(0).u8(1).u16(static_cast<uint32_t>(tokens.size())).u16(0).u16(sheet)
                            .u32(0).u8(0).u8(builtin).raw(tokens));
}
std::string Area3d(uint16_t ixti, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) {
  // A 3-D area token (0x3B): the index into the external sheet list, first and last row, then
  // first and last column.
  return TBytes().u8(0x3B).u16(ixti).u16(r1).u16(r2).u16(c1).u16(c2);
}

}  // namespace

TEST_F(Biff8, PrintRangesAndTitlesFromDefinedNames) {
  // A SUPBOOK for this workbook with 3 sheets, and an EXTERNSHEET with three entries (book 0,
  // first sheet, last sheet): entry n refers to sheet n alone.
  std::string links = Record(0x01AE, TBytes().u16(3).u8(1).u8(4)) +
                      Record(0x0017, TBytes().u16(3).u16(0).u16(0).u16(0).u16(0).u16(1).u16(1).u16(0).u16(2).u16(2));
  std::string twoAreas = Area3d(1, 0, 4, 0, 1) + Area3d(1, 9, 9, 2, 3) + TBytes().u8(0x10).s;
  // The sheet argument counts from 1: 1 is sheet "A". Titles that span columns 0 to 255 are
  // repeated rows, and titles that span rows 0 to 0xFFFF are repeated columns.
  std::string names =
      Name8(6, 1, Area3d(0, 0, 9, 0, 3)) + Name8(7, 1, Area3d(0, 0, 1, 0, 255)) +
      // LibreOffice's two-area print range: a tMemFunc with its size, then the areas and a union.
      Name8(6, 2, TBytes().u8(0x29).u16(static_cast<uint32_t>(twoAreas.size())).raw(twoAreas)) +
      Name8(7, 2, Area3d(1, 0, 0xFFFF, 0, 1)) +
      Name8(6, 3, TBytes().u8(0x26).u32(0).u16(0).raw(Area3d(2, 0, 1, 0, 1))) +  // a token outside the table
      Name8(7, 3, TBytes().u8(0x2C).u16(0).u16(0xC000));                          // relative, no base cell
  Load(WorkbookStream(links + names, {{"A", ""}, {"B", ""}, {"C", ""}}));
  const TsPageLayout& a = *Sheet(0)->PageLayout;
  ASSERT_EQ(a.NumPrintRanges(), 1);
  EXPECT_EQ(a.GetPrintRange(0), TsCellRange(0, 0, 9, 3));
  EXPECT_EQ(a.RepeatedRows.FirstIndex, 0u);
  EXPECT_EQ(a.RepeatedRows.LastIndex, 1u);
  EXPECT_FALSE(a.HasRepeatedCols());
  const TsPageLayout& b = *Sheet(1)->PageLayout;
  ASSERT_EQ(b.NumPrintRanges(), 2);
  // Rows 9 to 9 and columns 2 to 3 of the second area give this range.
  EXPECT_EQ(b.GetPrintRange(1), TsCellRange(9, 2, 9, 3));
  EXPECT_EQ(b.RepeatedCols.FirstIndex, 0u);
  EXPECT_EQ(b.RepeatedCols.LastIndex, 1u);
  EXPECT_FALSE(b.HasRepeatedRows());
  const TsPageLayout& c = *Sheet(2)->PageLayout;
  EXPECT_EQ(c.NumPrintRanges(), 0);
  // Sheet "C" gets neither of its names' contents.
  EXPECT_FALSE(c.HasRepeatedRows() || c.HasRepeatedCols());
}

// A sheet whose BOUNDSHEET points at the globals' own BOF has no worksheet: refused by name,
// never read as an empty table.
TEST_F(Biff8, ASheetAtTheGlobalsIsRefused) {
  // Two sheets, so there are two BOUNDSHEET records; the second one belongs to "Two".
  std::string stream = WorkbookStream("", {{"One", Number(0, 0, 0, 1)}, {"Two", Number(0, 0, 0, 2)}});
  // Searches for the BOUNDSHEET record id twice to reach the second record.
  const size_t second = stream.find("\x85\x00", stream.find("\x85\x00") + 1);
  ASSERT_NE(second, std::string::npos);
  // The four bytes after the 4-byte record header are the sheet's stream position. Zeroing them
  // points "Two" at offset 0, the globals' BOF.
  stream.replace(second + 4, 4, std::string(4, '\0'));
  // The path is "" because the stream is read from memory.
  EXPECT_EQ(LoadError(stream), "\"\" is not a valid spreadsheet file: sheet \"Two\" has no worksheet part");
}

namespace {

std::string UserName8(const std::string& name, uint16_t sheet, const std::string& tokens, bool hidden = false) {
  // A user NAME: option 1 when hidden, a name length, formula size, sheet (0 for the workbook,
  // otherwise one-based), the name's flag byte 0, the name, then the tokens.
  return Record(0x0018, TBytes().u16(hidden ? 1 : 0).u8(0).u8(static_cast<uint32_t>(name.size()))
                            .u16(static_cast<uint32_t>(tokens.size())).u16(0).u16(sheet).u32(0).u8(0).raw(name)
                            .raw(tokens));
}

}  // namespace

// The user's names that refer to one cell or range are kept as reference texts; what the model
// cannot hold is counted per kind at its first place.
TEST_F(Biff8, UserNamesAreKeptAndUnheldContentCounted) {
  // A SUPBOOK for this workbook with 2 sheets, and EXTERNSHEET entries 0 and 1 for sheets "A" and
  // "B".
  std::string links = Record(0x01AE, TBytes().u16(2).u8(1).u8(4)) +
                      Record(0x0017, TBytes().u16(2).u16(0).u16(0).u16(0).u16(0).u16(1).u16(1));
  // "Amounts" covers rows 1 to 3 of column 1 on sheet "A", which is written $B$2:$B$4. "Here" is
  // scoped to sheet 2 ("B") with a 3-D reference (0x3A) to row 4 and column word 0xC002. Column 2
  // with both top bits set is written C5 with no $ signs.
  std::string names = UserName8("Amounts", 0, Area3d(0, 1, 3, 1, 1)) +
                      UserName8("Here", 2, TBytes().u8(0x3A).u16(1).u16(4).u16(0xC002).s, true) +
                      UserName8("Rate", 0, TBytes().u8(0x1F).f64(0.25).s) + Record(0x00D3, "");
  // A formula at row 1 and column 2 (C2) with cached result 5 and a 3-byte token list. Its result
  // is kept, and the formula is counted as unheld.
  std::string formula = Record(0x0006, TBytes().u16(1).u16(2).u16(0).f64(5).u16(0).u32(0).u16(3).u8(0x1E).u16(1).s);
  // A conditional format whose range starts at row 1 and column 1, so it is counted at B2.
  std::string condFmt = Record(0x01B0, TBytes().u16(1).u16(0).u16(1).u16(3).u16(1).u16(1).u16(1).u16(1).u16(3).u16(1).u16(1).s);
  // A data validation whose range is row 6 to 6 and column 7 to 7, so it is counted at H7.
  std::string dv = Record(0x01BE, TBytes().u32(1).u16(1).u8(0).raw("a").u16(1).u8(0).raw("b").u16(1).u8(0).raw("c")
                                      .u16(1).u8(0).raw("d").u16(0).u16(0).u16(0).u16(0).u16(1).u16(6).u16(6).u16(7).u16(7).s);
  // An OBJ of type 0x08, which is counted as a picture.
  std::string picture = Record(0x005D, TBytes().u16(0x15).u16(18).u16(0x08).u16(1).u16(0).raw(std::string(12, '\0'))
                                           .u16(0).u16(0));
  Load(WorkbookStream(links + names, {{"A", ""}, {"B", formula + condFmt + dv + Record(0x009D, TBytes().u16(4).s) + picture}}));
  std::vector<std::string> unheld;
  // Each kind is listed once with its count. Entries that belong to no sheet have an empty sheet
  // name, so two spaces appear before "-". An unset FirstRow prints as "-".
  for (const TsUnheldContent& u : wb.Unheld)
    unheld.push_back(u.Kind + " " + std::to_string(u.Count) + " " + u.FirstSheet + " " +
                     (u.FirstRow == kUnsetIndex ? "-" : GetCellString(u.FirstRow, u.FirstCol)));
  EXPECT_EQ(unheld, (std::vector<std::string>{"macros 1  -", "defined names 1  -", "formulas 1 B C2",
                                              "conditional formats 1 B B2", "data validations 1 B H7",
                                              "autofilters 1 B -", "pictures 1 B -"}));
  EXPECT_EQ(Text(1, 2, 1), "5");
  ASSERT_EQ(wb.DefinedNames.size(), 2u);
  EXPECT_EQ(wb.DefinedNames[0].Name, "Amounts");
  EXPECT_EQ(wb.DefinedNames[0].Scope, "");
  EXPECT_EQ(wb.DefinedNames[0].Formula, "'A'!$B$2:$B$4");
  EXPECT_FALSE(wb.DefinedNames[0].Hidden);
  EXPECT_EQ(wb.DefinedNames[1].Scope, "B");
  EXPECT_EQ(wb.DefinedNames[1].Formula, "'B'!C5");
  EXPECT_TRUE(wb.DefinedNames[1].Hidden);
}

TEST_F(Biff8, CompoundDocumentAndDetection) {
  std::string stream = OneSheet(Record(0x0042, TBytes().u16(1252)), Label8(0, 0, "caf\xE9"));
  TMemoryStream doc = CompoundDocument(stream, "Workbook");
  // Detection must leave the stream where it found it, here at position 5.
  doc.SetPosition(5);
  EXPECT_TRUE(TsSpreadBIFF8Reader::CheckFileFormat(doc));
  EXPECT_EQ(doc.Position(), 5);
  TMemoryStream book = CompoundDocument(stream, "Book");
  // BIFF8 detection requires a compound document with a "Workbook" stream. A "Book" stream or a
  // bare record stream is not detected.
  EXPECT_FALSE(TsSpreadBIFF8Reader::CheckFileFormat(book));
  TMemoryStream plain = MemoryOf(stream);
  EXPECT_FALSE(TsSpreadBIFF8Reader::CheckFileFormat(plain));

  TsSpreadBIFF8Reader reader(&wb);
  reader.ReadFromStream(doc);
  EXPECT_EQ(Text(0, 0), "caf\xC3\xA9");  // BIFF8 text is Unicode whatever the code page
  // Reading the "Book" document with the BIFF8 reader throws an EStreamError.
  EXPECT_THROW(TsSpreadBIFF8Reader(&wb).ReadFromStream(book), EStreamError);
}

TEST_F(Biff8, Biff5BodyUnderWorkbookReadsAsBiff5) {
  // A BIFF5 body (flag false) with code page 1251, whose sheet name and label are single-byte
  // strings.
  std::string stream = WorkbookStream(Record(0x0042, TBytes().u16(1251)), {{"\xD0\xEB", Label5(0, 0, "\xCF\xF0\xE8")}}, false);
  TMemoryStream doc = CompoundDocument(stream, "Workbook");
  TsSpreadBIFF8Reader reader(&wb);
  reader.ReadFromStream(doc);
  // The BIFF8 reader falls back to BIFF5 here, so the sheet name is converted through the body's
  // code page.
  EXPECT_EQ(Sheet()->GetName(), "\xD0\xA0\xD0\xBB");
  EXPECT_EQ(Text(0, 0), "\xD0\x9F\xD1\x80\xD0\xB8");
}

// In virtual mode the rows' records are those of a whole read: row records that are all alike
// are held as runs until the sheet's end, and a page break read after them joins its row.
TEST_F(Biff8, VirtualModeKeepsTheRowRecordsOfAWholeRead) {
  std::string cells;
  // A ROW record: row r, columns 0 to 1, height 600, and the given options.
  auto row = [](uint32_t r, uint32_t options) {
    return Record(0x0208, TBytes().u16(r).u16(0).u16(1).u16(600).u16(0).u16(0).u32(options));
  };
  // 100 row records that are all alike, which virtual mode may keep as runs.
  for (uint32_t r = 0; r < 100; ++r) cells += row(r, 0x40);
  // Rows 150 and 120 lie beyond the cells, and 120 comes after 150, out of order.
  cells += row(150, 0x60) + row(120, 0x40);  // beyond the cells; one out of order
  // Each row r gets one cell at column 0, with XF 15 and value r.
  for (uint32_t r = 0; r < 100; ++r) cells += Number(r, 0, 15, r);
  // A horizontal page break (0x001B) of one entry at row 50 over columns 0 to 255. It comes after
  // the ROW records and must still join row 50.
  cells += Record(0x001B, TBytes().u16(1).u16(50).u16(0).u16(255));  // a break before row 51
  const std::string stream = OneSheet("", cells);
  Load(stream);
  EXPECT_EQ(Sheet()->GetLastRowIndex(true), 150u);
  // 100 rows from the run plus rows 150 and 120 make 102.
  EXPECT_EQ(Sheet()->Rows.size(), 102u);
  ASSERT_NE(Sheet()->FindRow(50), nullptr);
  // Row 50's options must equal croPageBreak exactly.
  EXPECT_EQ(Sheet()->FindRow(50)->Options, croPageBreak);

  TsWorkbook book;
  book.Options |= woVirtualMode;
  int seen = 0;
  // In virtual mode every cell goes to this callback; the test expects exactly one call per NUMBER
  // record.
  book.OnReadCellData = [&](TsWorksheet*, uint32_t, uint32_t, const TCell*) { ++seen; };
  TsSpreadBIFF8Reader reader(&book);
  TMemoryStream m = MemoryOf(stream);
  reader.ReadFromWorkbookStream(m);
  EXPECT_EQ(seen, 100);
  TsWorksheet* sheet = book.GetWorksheetByIndex(0);
  EXPECT_EQ(sheet->GetLastRowIndex(true), 150u);
  ASSERT_EQ(sheet->Rows.size(), 102u);
  // Compares each row record of the whole read with the virtual read, row by row.
  for (const auto& [index, record] : Sheet()->Rows) {
    const TsRowRecord* got = sheet->FindRow(index);
    ASSERT_NE(got, nullptr) << index;
    EXPECT_EQ(got->Height, record.Height) << index;
    EXPECT_EQ(got->HeightType, record.HeightType) << index;
    EXPECT_EQ(got->Options, record.Options) << index;
  }
}

TEST_F(Biff8, RowsColumnsViewAndPageSetup) {
  // A PALETTE of 56 colours. Entry i holds the bytes i, 1 and 2, in that order.
  std::string palette = TBytes().u16(56);
  for (int i = 0; i < 56; ++i) palette += TBytes().u8(i).u8(1).u8(2).u8(0).s;
  std::string globals = Record(0x0092, palette);
  std::string cells =
      Record(0x0208, TBytes().u16(1).u16(0).u16(1).u16(300).u16(0).u16(0).u32(0x000F0080)) +  // XF 15: no format
      Record(0x0208, TBytes().u16(2).u16(0).u16(1).u16(600).u16(0).u16(0).u32(0x60)) +         // 30 pt, hidden
      Record(0x007D, TBytes().u16(0).u16(256).u16(20 * 256).u16(0).u16(1).u16(0)) +  // hidden
      Record(0x001D, TBytes().u8(3).u16(4).u16(2).u16(0).u16(1).u16(4).u16(6).u8(2).u8(3)) +    // pane 3, no PANE
      Record(0x00A1, TBytes().u16(9).u16(80).u16(1).u16(0).u16(0).u16(0x0002).u16(600).u16(600).f64(0.5).f64(0.25).u16(2)) +
      Record(0x0026, TBytes().f64(1)) + Record(0x0014, TBytes().str8("Head")) +
      Record(0x023E, TBytes().u16(0x0406).u16(0).u16(0));
  Load(OneSheet(globals, cells));
  TsWorksheet* s = Sheet();
  EXPECT_EQ(s->FindRow(1), nullptr);
  ASSERT_NE(s->FindRow(2), nullptr);
  EXPECT_TRUE(s->FindRow(2)->Options & croHidden);
  EXPECT_NE(s->FindCol(255), nullptr);  // a COLINFO up to column 256 stops at 255
  EXPECT_EQ(s->FindCol(256), nullptr);
  EXPECT_EQ(s->ActiveCellRow, 4);
  EXPECT_EQ(s->ActiveCellCol, 2);
  ASSERT_EQ(s->GetSelectionCount(), 1);
  EXPECT_EQ(s->GetSelection()[0], TsCellRange(4, 2, 6, 3));
  const TsPageLayout& p = *s->PageLayout;
  EXPECT_EQ(p.PageWidth, 210);
  // Paper size 9 is taken as 210 by 297 mm.
  EXPECT_EQ(p.PageHeight, 297);
  EXPECT_EQ(p.ScalingFactor, 80);
  EXPECT_EQ(p.Orientation, spoPortrait);
  // 0.5 inch is 12.7 mm.
  EXPECT_DOUBLE_EQ(p.HeaderMargin, 12.7);
  EXPECT_EQ(p.Copies, 2);
  // 1 inch is 25.4 mm.
  EXPECT_DOUBLE_EQ(p.LeftMargin, 25.4);
  EXPECT_EQ(p.GetHeaders(1), "Head");
  EXPECT_TRUE(s->Options & soGridLines);
  EXPECT_TRUE(s->Options & soRowColHeaders);
  // The palette: the eight basic colours and the 56 of the record.
  TsWorkbook book;
  TsSpreadBIFF8Reader reader(&book);
  TMemoryStream m = MemoryOf(OneSheet(globals, ""));
  reader.ReadFromWorkbookStream(m);
  // 8 basic colours plus the record's 56 make 64, so the last entry has index 8 + 55 = 63.
  EXPECT_EQ(reader.Palette().Count(), 64);
  // Entry 55 holds the bytes 0x37, 1 and 2, which read back as 0x020137, with the first byte in
  // the lowest position.
  EXPECT_EQ(reader.Palette().GetColor(8 + 55), 0x020137u);
}

TEST(Biff8ExternSheets, BooksAndSheetRangesOnce) {
  // The sheet list adds the books it refers to, to the book list it is given.
  TsBIFF8ExternBookList books;
  TsBIFF8ExternSheetList sheets(&books);
  EXPECT_EQ(sheets.AddSheet(2, 0), 0);  // ordered to 0..2
  // The same range, given in the other order, finds the existing entry rather than adding a new
  // one.
  EXPECT_EQ(sheets.AddSheet(0, 2), 0);
  EXPECT_EQ(sheets.AddSheet(1, -1), 1);  // -1: the first sheet alone
  EXPECT_EQ(sheets.IndexOfSheets("", 1, 1), 1);
  // An external book "other.xls" with sheets A and B, range 0 to 1, becomes entry 2.
  EXPECT_EQ(sheets.AddSheets("other.xls", {"A", "B"}, 0, 1), 2);
  // The lookup orders its range as well, so 1 to 0 finds entry 2.
  EXPECT_EQ(sheets.IndexOfSheets("other.xls", 1, 0), 2);
  EXPECT_EQ(sheets.IndexOfSheets("third.xls", 0, 0), -1);
  ASSERT_EQ(books.Count(), 2);
  // The internal book is added first, and the external one second.
  EXPECT_EQ(books.Items(0)->Kind, 1);
  EXPECT_EQ(books.Items(1)->Kind, 0);
  // The names of an external book's sheets are joined by the byte 0x01.
  EXPECT_EQ(books.Items(1)->SheetNames, "A\x01" "B");
  EXPECT_EQ(sheets.Items(2).ExternBookIndex, 1);
}
