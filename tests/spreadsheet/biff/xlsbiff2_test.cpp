// The BIFF2 reader. Nothing in Debian writes Excel 2.1 files, so the tests make them from the
// published record layouts; xlrd reads the generated file alike.
#include "spreadsheet/biff/xlsbiff2.h"

#include <gtest/gtest.h>

#include "BiffBytes.h"
#include "BiffDump.h"
#include "support/TestSupport.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// A BIFF2 BOF: record 0x0009 with four data bytes, the head that the Detection test below accepts
// (id 9, size 4, both as 16-bit little-endian words).
std::string Bof2() { return Record(0x0009, TBytes().u16(2).u16(0x10)); }
// A BIFF2 cell record: 16-bit row and column, three attribute bytes of which only the first is set
// (to the XF index), then the value bytes. Row and column are taken as 32-bit values but written
// as 16 bits.
std::string Cell2(uint16_t id, uint32_t row, uint32_t col, uint32_t xf, const std::string& value) {
  return Record(id, TBytes().u16(row).u16(col).u8(xf).u8(0).u8(0).raw(value));
}
// A BIFF2 FONT record: height in twentieths of a point (200 by default), an options word, then the
// name with a one-byte length ahead of it.
std::string Font2(const std::string& name, uint32_t height = 200, uint32_t options = 0) {
  return Record(0x0031, TBytes().u16(height).u16(options).u8(static_cast<uint32_t>(name.size())).raw(name));
}
// A BIFF2 FORMAT record; formats are numbered by their order in the stream, since the record
// carries no index of its own.
std::string Format2(const std::string& text) {
  return Record(0x001E, TBytes().u8(static_cast<uint32_t>(text.size())).raw(text));
}
// A BIFF2 XF record of four bytes: the font index, a zero byte, the format index with bit 0x40
// set, and a zero byte.
std::string XF2(uint32_t font, uint32_t format) { return Record(0x0043, TBytes().u8(font).u8(0).u8(format | 0x40).u8(0)); }

// A small Excel 2.1 sheet: fonts, formats, XFs, and a cell of each kind.
std::string SampleSheet() {
  // Globals: code page 1252, two fonts, three formats and three XFs. XF 0 pairs font 0 with
  // "General", XF 1 pairs font 1 with "0.00", and XF 2 pairs font 0 with the date format.
  std::string s = Bof2() + Record(0x0042, TBytes().u16(1252)) + Font2("Arial") + Font2("Arial", 200, 1) +
                  Format2("General") + Format2("0.00") + Format2("yyyy-mm-dd") + XF2(0, 0) + XF2(1, 1) + XF2(0, 2);
  // A label with a one-byte length of 12 and a single-byte string, which is read through code page
  // 1252.
  s += Cell2(0x0004, 0, 0, 0, TBytes().u8(12).raw("Caf\xE9 au lait"));
  // An integer cell holding 42.
  s += Cell2(0x0002, 0, 1, 0, TBytes().u16(42));
  s += Cell2(0x0003, 1, 0, 1, TBytes().f64(3.25));
  // 45000 under XF 2, so it takes the date format.
  s += Cell2(0x0003, 1, 1, 2, TBytes().f64(45000));
  // Value byte, then flag byte. Flag 0 makes a boolean (here true) and flag 1 makes an error code
  // (here 0x07).
  s += Cell2(0x0005, 2, 0, 0, TBytes().u8(1).u8(0));
  s += Cell2(0x0005, 2, 1, 0, TBytes().u8(0x07).u8(1));
  // A formula cell whose eight result bytes are the number 7.5, followed by two zero bytes.
  s += Cell2(0x0006, 3, 0, 0, TBytes().f64(7.5).u8(0).u8(0));
  // A formula whose result ends in 0xFFFF, so the result is not a number and its first byte names
  // the kind. Kind 0 takes its text from the string record that follows.
  s += Cell2(0x0006, 3, 1, 0, TBytes().u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u8(0).u8(0));
  // The string record 0x0207 that carries the text "calc" for the formula just before it.
  s += Record(0x0207, TBytes().u8(4).raw("calc"));
  // Record 0x0001 with no value bytes: a cell with formatting but no value, under XF 1.
  s += Cell2(0x0001, 4, 0, 1, "");
  return s + Eof();
}

// Returns the message of whatever reading throws, or "" when it completes.
std::string Read(TsWorkbook& wb, const std::string& bytes) {
  TMemoryStream m = MemoryOf(bytes);
  return ErrorOf([&] { TsSpreadBIFF2Reader(&wb).ReadFromStream(m); });
}

}  // namespace

// Writes the sample file, dumps it with xlrd through a Python script and compares that dump with
// DumpWorkbook. The script must exit with 0, and its output is shown when it does not.
TEST(Biff2, ReadsAsXlrdReadsIt) {
  TempDir dir;
  std::string path = dir.File("excel21.xls");
  WriteFile(path, SampleSheet());
  std::string expected;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + std::string(QUARLEN_TEST_DATA) +
                           "/../spreadsheet/biff/xlrd_dump.py " + path + " 2>&1",
                       &expected),
            0)
      << expected;
  // xlrd calls the one sheet "Sheet 1"; ours is "Sheet".
  ASSERT_EQ(expected.compare(0, 14, "sheet\tSheet 1\n"), 0) << expected;
  // 14 is the length of "sheet\tSheet 1\n" (5 + 1 + 5 + 1 + 1 + 1), so only the header line is
  // swapped.
  expected.replace(0, 14, "sheet\tSheet\n");
  TsWorkbook wb;
  EXPECT_EQ(Read(wb, SampleSheet()), "");
  EXPECT_EQ(DumpWorkbook(wb), expected);
  EXPECT_EQ(wb.GetWorksheetByIndex(0)->GetName(), "Sheet");
  EXPECT_EQ(wb.GetWorksheetByIndex(0)->ReadAsTextAt(1, 0), "3.25");
}

// A head is accepted only when it is record id 9 with size 4. The id or size with a nonzero high
// byte, three bytes, or nothing at all are rejected.
TEST(Biff2, Detection) {
  struct Case {
    std::string head;
    bool biff2;
  } cases[] = {{std::string("\x09\x00\x04\x00", 4), true}, {std::string("\x09\x00\x04\x00\x02\x00", 6), true},
               {std::string("\x09\x00\x04\x01", 4), false}, {std::string("\x09\x02\x04\x00", 4), false},
               {std::string("\x09\x00\x04", 3), false},     {"", false}};
  // Each stream is left at its end before the check, so the check must seek on its own and then
  // put the position back, as the next expectation requires.
  for (const Case& c : cases) {
    const std::string& head = c.head;
    TMemoryStream m = MemoryOf(head);
    m.SetPosition(static_cast<int64_t>(head.size()));
    EXPECT_EQ(TsSpreadBIFF2Reader::CheckFileFormat(m), c.biff2) << head.size();
    EXPECT_EQ(m.Position(), static_cast<int64_t>(head.size()));
  }
}

// Cell (0, 0) carries XF byte 63 and so takes its XF from the IXFE record before it (XF 1 = XF2(5,
// 0)). Font index 5 resolves to "Fifth", the fifth FONT record, because index 4 is skipped.
TEST(Biff2, RecordsOfItsOwn) {
  // Fonts 0 to 3, then font 5 (the XF's font 5 is the fifth FONT record); IXFE for attribute
  // index 63; an INTEGER right before the EOF at the end of the stream.
  std::string s = Bof2() + Font2("A") + Font2("B") + Font2("C") + Font2("D") + Font2("Fifth", 240) + XF2(0, 0) +
                  XF2(5, 0) + Record(0x0044, TBytes().u16(1)) + Cell2(0x0002, 0, 0, 63, TBytes().u16(9)) +
                  Record(0x0024, TBytes().u8(0).u8(3).u16(static_cast<uint32_t>(8.43 * 256))) +
                  Cell2(0x0002, 1, 0, 0, TBytes().u16(65535)) + Eof();
  // The record 0x0024 gives columns 0 to 3 a width of 8.43 * 256, which truncates to 2158.
  TsWorkbook wb;
  ASSERT_EQ(Read(wb, s), "");
  TsWorksheet* sheet = wb.GetWorksheetByIndex(0);
  const TCell* cell = sheet->FindCell(0, 0);
  EXPECT_EQ(wb.GetFont(wb.GetCellFormat(cell->FormatIndex).FontIndex)->FontName, "Fifth");
  // The 16-bit integer 65535 must come out unsigned, not as -1.
  EXPECT_EQ(sheet->ReadAsTextAt(1, 0), "65535");

  TsWorkbook bad;
  // A FONT record before any BOF ends the read with this message.
  EXPECT_EQ(Read(bad, Font2("A") + Bof2() + Eof()), "BOF record not found.");
  TsWorkbook cut;
  // The integer record is 4 header bytes plus 9 data bytes. Cutting it to 8 bytes leaves only 4 of
  // its data bytes and no EOF.
  EXPECT_EQ(Read(cut, Bof2() + Cell2(0x0002, 0, 0, 0, TBytes().u16(1)).substr(0, 8)), "The workbook is truncated or damaged.");
}
