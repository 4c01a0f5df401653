// The BIFF8 writer: exact records for the edge cases, the lint on every stream written, round
// trips through our BIFF8 reader, and xlrd reading the same files.
#include "spreadsheet/biff/xlsbiff8_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BiffBytes.h"
#include "BiffDump.h"
#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"
#include "support/BiffLint.h"
#include "support/TestSupport.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// One record as Records cuts it from a stream: its id, its data without the four-byte header, and
// the stream offset of that header. BOUNDSHEET positions and the byte patches of LintFindsFaults
// are compared against that offset.
struct TRec {
  uint16_t Id;
  std::string Data;
  size_t Pos;
};

// Walks the stream as back-to-back records, each a little-endian u16 id, a little-endian u16 data
// size and that many data bytes. CONTINUE records come out as records of their own, so a split
// string shows up as its SST record followed by 0x003C records. A tail shorter than a four-byte
// header is ignored.
std::vector<TRec> Records(const std::vector<uint8_t>& s) {
  std::vector<TRec> out;
  for (size_t pos = 0; pos + 4 <= s.size();) {
    uint16_t id = static_cast<uint16_t>(s[pos] | s[pos + 1] << 8);
    uint16_t size = static_cast<uint16_t>(s[pos + 2] | s[pos + 3] << 8);
    out.push_back({id, std::string(reinterpret_cast<const char*>(&s[pos + 4]), size), pos});
    pos += 4 + size;
  }
  return out;
}

// Keeps stream order, so index 0 is the first record of the id in the whole stream: the globals
// first, then each sheet in turn.
std::vector<TRec> OfId(const std::vector<TRec>& records, uint16_t id) {
  std::vector<TRec> out;
  for (const TRec& r : records)
    if (r.Id == id) out.push_back(r);
  return out;
}

// Little-endian read from record data. Each char goes through uint8_t first, so a byte of 0x80 or
// above is not sign-extended into the high bits.
uint32_t U16(const std::string& d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
// Two U16 reads, low half first: the bytes 01 02 03 04 give 0x04030201.
uint32_t U32(const std::string& d, size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }

// The bare workbook stream, linted.
std::vector<uint8_t> Stream(TsWorkbook& wb) {
  // Runs the same steps in the same order as a file write: Init collects the string table,
  // CheckLimitations records the limit messages, then the workbook stream is written.
  // TableFixedAtCreation shows that a text added after Init misses the table.
  TsSpreadBIFF8Writer writer(&wb);
  writer.Init();
  writer.CheckLimitations();
  TMemoryStream m;
  writer.InternalWriteToStream(m);
  std::vector<uint8_t> bytes(m.Memory(), m.Memory() + m.Size());
  // Every stream written through here is linted. A lint problem fails the test, but the bytes are
  // still returned so the case's own record checks run as well.
  std::vector<std::string> problems = LintBiffStream(bytes);
  EXPECT_TRUE(problems.empty()) << JoinProblems(problems);
  return bytes;
}

// The stream's records of one sheet (between its BOF and EOF).
std::vector<TRec> SheetRecords(const std::vector<TRec>& all, int sheet) {
  std::vector<TRec> out;
  // seen counts BOF records. The first BOF (seen 0) opens the workbook globals, so sheet n is the
  // sub-stream whose BOF brings seen to n + 1.
  int seen = -1;
  bool in = false;
  for (const TRec& r : all) {
    // Neither the BOF nor the EOF that closes the sheet goes into the result, and records after
    // that EOF stay out until the next BOF.
    if (r.Id == 0x0809) {
      ++seen;
      in = seen == sheet + 1;
      continue;
    }
    if (r.Id == 0x000A) in = false;
    if (in) out.push_back(r);
  }
  return out;
}

// Writes the workbook as a file (linted), reads it back with our reader.
std::string WriteAndRead(TsWorkbook& wb, const std::string& path, TsWorkbook& back) {
  // The final true lets an existing file be replaced. RegisteredForXls shows that a write without
  // it refuses a file that already exists.
  std::string error = ErrorOf([&] { wb.WriteToFile(path, fidBIFF8, true); });
  if (!error.empty()) return error;
  // The lint runs on the file as written, before our reader sees it, so a lint problem is reported
  // even where the reader would accept the file.
  std::vector<std::string> problems = LintBiffFile(path);
  if (!problems.empty()) return JoinProblems(problems);
  // An empty result means the write, the lint and the read all went through. Otherwise the text of
  // the first failure is returned and the later steps are skipped.
  return ErrorOf([&] { back.ReadFromFileFormat(path, fidBIFF8); });
}

std::string XlrdDump(const std::string& path) {
  std::string out;
  // The script is found from the test data directory. stderr is merged into the output so that a
  // Python traceback shows in the failure.
  int rc = RunCommand("/usr/bin/python3 " + std::string(QUARLEN_TEST_DATA) + "/../spreadsheet/biff/xlrd_dump.py " +
                          path + " 2>&1",
                      &out);
  // A non-zero exit becomes text that cannot equal a workbook dump, so the comparison fails with
  // xlrd's output in view.
  return rc == 0 ? out : "xlrd failed: " + out;
}

// A workbook of several sheets: a header row, numbers, short and long texts.
void FillSample(TsWorkbook& wb) {
  TsWorksheet* orders = wb.AddWorksheet("Orders");
  orders->WriteTextAt(0, 0, "id");
  orders->WriteTextAt(0, 1, "amount");
  orders->WriteTextAt(0, 2, "note");
  // Values at the edges of double: a repeating binary fraction, pi to 15 digits, a value near the
  // top of the range, negative zero and the smallest subnormal. Each must come back the same
  // through both readers.
  const double numbers[] = {0.1, -0.01, 3.14159265358979, 1234567.891, 1e300, -0.0, 5e-324};
  for (uint32_t i = 0; i < std::size(numbers); ++i) {
    orders->WriteNumberAt(i + 1, 0, i + 1);
    orders->WriteNumberAt(i + 1, 1, numbers[i]);
  }
  // Two equal 300-character texts, which the writer must store as one shared string.
  orders->WriteTextAt(1, 2, std::string(300, 'x'));
  orders->WriteTextAt(2, 2, std::string(300, 'x'));
  // The emoji needs a surrogate pair, so this text is 8 characters but 9 UTF-16 units.
  orders->WriteTextAt(3, 2, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");  // é, €, an emoji
  // The CR LF pair inside the text must survive unchanged.
  orders->WriteTextAt(4, 2, "line 1\r\nline 2");
  TsWorksheet* more = wb.AddWorksheet("Orders_2");
  more->WriteTextAt(0, 0, "id");
  more->WriteNumberAt(1, 0, 8);
  std::string accented;
  // 9000 two-byte UTF-8 sequences make a text of 9000 UTF-16 units, 18000 bytes, which has to
  // spread over CONTINUE records.
  for (int i = 0; i < 9000; ++i) accented += "\xC3\xA9";
  more->WriteTextAt(1, 1, accented);
  // 10000 ASCII characters stay 8-bit and still exceed one record, as the 8213 + 1787 edge case
  // traces.
  more->WriteTextAt(2, 1, std::string(10000, 'a'));
  // A sheet without cells still gets its own sub-stream between a BOF and an EOF.
  wb.AddWorksheet("Empty");
}

class Biff8Writer : public HomeTest {};

}  // namespace

TEST_F(Biff8Writer, RoundTripAndXlrd) {
  // Built in memory, and through a buffered temporary file.
  for (TsWorkbookOptions options : {TsWorkbookOptions(0), woBufStream}) {
    TsWorkbook wb;
    wb.Options = options;
    FillSample(wb);
    std::string path = File("sample.xls");
    TsWorkbook back;
    ASSERT_EQ(WriteAndRead(wb, path, back), "");
    // DumpWorkbook is the common text form. The workbook our reader builds and xlrd's view of the
    // file must both equal the dump of the workbook that was written.
    EXPECT_EQ(DumpWorkbook(back), DumpWorkbook(wb));
    EXPECT_EQ(XlrdDump(path), DumpWorkbook(wb));
  }
}

TEST_F(Biff8Writer, RegisteredForXls) {
  TsWorkbook wb;
  wb.AddWorksheet("Sheet1")->WriteTextAt(0, 0, "abc");
  std::string path = File("registered.xls");
  ASSERT_EQ(ErrorOf([&] { wb.WriteToFile(path, fidBIFF8); }), "");
  // Without the overwrite flag, the second write to the same path fails with this message and
  // leaves the first file in place. The lint and the read below then check that first file.
  EXPECT_EQ(ErrorOf([&] { wb.WriteToFile(path, fidBIFF8); }), "File \"" + path + "\" already exists.");
  EXPECT_EQ(JoinProblems(LintBiffFile(path)), "");
  TsWorkbook back;
  // ReadFromFile is given no format here, so it must detect BIFF8 from the file itself.
  ASSERT_EQ(ErrorOf([&] { back.ReadFromFile(path); }), "");
  EXPECT_EQ(back.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "abc");

  // Into a stream: the same compound document.
  std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&wb, fidBIFF8);
  // The writer the factory makes for fidBIFF8, writing to a stream, must give byte for byte what
  // WriteToFile put in the file, compound document included.
  ASSERT_NE(writer, nullptr);
  TMemoryStream stream;
  writer->WriteToStream(stream);
  EXPECT_EQ(stream.ToString(), ReadFile(path));
}

// The exact records of the edge cases: each case builds a workbook, the stream is written and
// linted, and the case checks its records.
TEST_F(Biff8Writer, EdgeCases) {
  // Build fills a fresh workbook, and Check inspects the records of its linted stream. The
  // workbook is passed to Check too, for its messages.
  struct Case {
    const char* Name;
    std::function<void(TsWorkbook&)> Build;
    std::function<void(const std::vector<TRec>&, TsWorkbook&)> Check;
  };
  // Captured by reference in both the build and the check of the 10,000-character case.
  const std::string ten000(10000, 'q');
  const Case cases[] = {
      {"short text is a UTF-16 LABEL with XF 15, no SST",
       [](TsWorkbook& wb) { wb.AddWorksheet("S")->WriteTextAt(0, 0, "abc"); },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         // A text that fits a LABEL skips the SST altogether. The LABEL holds row 0, column 0, XF
         // 15 (the first XF after the 15 style XFs), length 3, option 1 for UTF-16, then the
         // units.
         EXPECT_TRUE(OfId(all, 0x00FC).empty());
         auto labels = OfId(all, 0x0204);
         ASSERT_EQ(labels.size(), 1u);
         EXPECT_EQ(labels[0].Data, std::string(TBytes().u16(0).u16(0).u16(15).u16(3).u8(1).wide("abc")));
       }},
      {"a 300-character text twice is one 8-bit SST string",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         s->WriteTextAt(0, 0, std::string(300, 'x'));
         s->WriteTextAt(5, 1, std::string(300, 'x'));
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto sst = OfId(all, 0x00FC);
         ASSERT_EQ(sst.size(), 1u);
         // SST data: 2 references in all, 1 unique string, then that string: length 300, option 0
         // for 8-bit characters, and the bytes.
         EXPECT_EQ(sst[0].Data, std::string(TBytes().u32(2).u32(1).u16(300).u8(0).raw(std::string(300, 'x'))));
         auto refs = OfId(all, 0x00FD);
         ASSERT_EQ(refs.size(), 2u);
         // LABELSST data: row, column, XF 15, then the u32 index into the SST, which is 0 for both
         // references.
         EXPECT_EQ(refs[0].Data, std::string(TBytes().u16(0).u16(0).u16(15).u32(0)));
         EXPECT_EQ(refs[1].Data, std::string(TBytes().u16(5).u16(1).u16(15).u32(0)));
       }},
      {"10,000 ASCII characters split 8213 + 1787 with a fresh option byte",
       [&](TsWorkbook& wb) { wb.AddWorksheet("S")->WriteTextAt(0, 0, ten000); },
       [&](const std::vector<TRec>& all, TsWorkbook&) {
         size_t at = 0;
         while (all[at].Id != 0x00FC) ++at;
         // The first record holds 8224 bytes, the most the lint allows. 8 go to the two counts and
         // 3 to length and option, which leaves 8213 characters. The other 1787 go to the
         // CONTINUE, behind an option byte of their own.
         EXPECT_EQ(all[at].Data, std::string(TBytes().u32(1).u32(1).u16(10000).u8(0).raw(ten000.substr(0, 8213))));
         ASSERT_EQ(all[at + 1].Id, 0x003C);
         EXPECT_EQ(all[at + 1].Data, std::string(TBytes().u8(0).raw(ten000.substr(8213))));
       }},
      {"UTF-16 split keeps whole units and surrogate pairs; runs go to their own CONTINUE",
       [](TsWorkbook& wb) {
         // 8212 'a', é, "bb", the emoji as 2 units and "cd" make 8219 UTF-16 units. The é forces
         // the whole string into UTF-16.
         std::string text = std::string(8212, 'a') + "\xC3\xA9" + "bb" + "\xF0\x9F\x98\x80" + "cd";
         // Run positions count from 1: {2} starts at unit 1, {5} at unit 4, and 6 + i at units 5
         // to 2104. All lie inside the text, 2102 runs in all.
         TsRichTextParams runs{{2, 0, 0}, {5, 0, 0}};
         for (int i = 0; i < 2100; ++i) runs.push_back({6 + i, 0, 0});
         wb.AddWorksheet("S")->WriteTextAt(0, 0, text, runs);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         size_t at = 0;
         while (all[at].Id != 0x00FC) ++at;
         // 8 + header 5 leave 8211 bytes: 4105 units, the last byte unused.
         EXPECT_EQ(all[at].Data.size(), 8 + 5 + 2 * 4105u);
         // The length field gives the whole string in units, 8219, not just what this record
         // carries.
         EXPECT_EQ(U16(all[at].Data, 8), 8212u + 1 + 2 + 2 + 2);
         // Option 0x09 is 0x01 for UTF-16 together with 0x08, which makes the run count at offset
         // 11 follow.
         EXPECT_EQ(static_cast<uint8_t>(all[at].Data[10]), 0x09);
         EXPECT_EQ(U16(all[at].Data, 11), 2102u);
         ASSERT_EQ(all[at + 1].Id, 0x003C);
         // A CONTINUE that carries string characters starts with a fresh option byte, here 1 for
         // UTF-16.
         EXPECT_EQ(static_cast<uint8_t>(all[at + 1].Data[0]), 1);
         // The second record would end on the pair's first half: 4110 units, not 4111.
         EXPECT_EQ(all[at + 1].Data.size(), 1 + 2 * 4110u);
         ASSERT_EQ(all[at + 2].Id, 0x003C);
         // The third record opens with the pair whole, then "cd": 9 bytes counting its option
         // byte.
         EXPECT_EQ(all[at + 2].Data.substr(0, 9), std::string(TBytes().u8(1).u16(0xD83D).u16(0xDE00).wide("cd")));
         // Runs fill what is left in whole runs (2053), the rest (49) start a CONTINUE.
         EXPECT_EQ(all[at + 2].Data.size(), 9 + 4 * 2053u);
         ASSERT_EQ(all[at + 3].Id, 0x003C);
         // A CONTINUE holding only runs has no option byte, so its data is the 49 runs and nothing
         // else.
         EXPECT_EQ(all[at + 3].Data.size(), 4 * 49u);
       }},
      {"RSTRING: runs rise inside the text, font 4 is file font 5, unknown fonts are font 0",
       [](TsWorkbook& wb) {
         int bold = wb.AddFont("Arial", 10, fssBold, scBlack);
         // The workbook already has fonts 0 to 3, so the first font added gets index 4.
         ASSERT_EQ(bold, 4);
         // Traced with 1-based positions: {INT32_MIN,-5} becomes character 0 with font 0. {3,bold}
         // becomes character 2 with file font 5. {2,1} does not rise past 2 and is dropped.
         // {5,999} becomes character 4 with font 0, since 999 is unknown. {9,1} starts past the
         // six characters and is dropped.
         wb.AddWorksheet("S")->WriteTextAt(0, 0, "abcdef",
                                           {{INT32_MIN, -5, 0}, {3, bold, 0}, {2, 1, 0}, {5, 999, 0}, {9, 1, 0}});
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto rstrings = OfId(all, 0x00D6);
         ASSERT_EQ(rstrings.size(), 1u);
         // RSTRING data is the LABEL layout, followed by the run count 3 and the (character, font)
         // pairs.
         EXPECT_EQ(rstrings[0].Data, std::string(TBytes().u16(0).u16(0).u16(15).u16(6).u8(1).wide("abcdef").u16(3)
                                                     .u16(0).u16(0).u16(2).u16(5).u16(4).u16(0)));
       }},
      {"a cell comment writes no NOTE, OBJ, TXO or drawing",
       [](TsWorkbook& wb) { wb.AddWorksheet("S")->WriteCommentAt(0, 0, "note"); },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         // The id is streamed into the failure, so a record that does appear can be told apart
         // from the others.
         for (uint16_t id : {0x001C, 0x005D, 0x01B6, 0x00EC, 0x00EB}) EXPECT_TRUE(OfId(all, id).empty()) << id;
       }},
      {"BOUNDSHEET positions are the sheets' BOF offsets",
       [](TsWorkbook& wb) {
         wb.AddWorksheet("One")->WriteNumberAt(0, 0, 1);
         wb.AddWorksheet("Two")->WriteNumberAt(0, 0, 2);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto sheets = OfId(all, 0x0085);
         auto bofs = OfId(all, 0x0809);
         ASSERT_EQ(sheets.size(), 2u);
         // Three BOFs: the globals and the two sheets, so bofs[2] opens sheet Two.
         ASSERT_EQ(bofs.size(), 3u);
         EXPECT_EQ(U32(sheets[1].Data, 0), bofs[2].Pos);
         // BOUNDSHEET data: the u32 stream offset of the sheet's BOF, hidden state 0, sheet type
         // 0, name length 3, option 1 for UTF-16, then the name.
         EXPECT_EQ(sheets[1].Data, std::string(TBytes().u32(static_cast<uint32_t>(bofs[2].Pos)).u8(0).u8(0).u8(3).u8(1).wide("Two")));
       }},
      {"undefined tab colour: no SHEETEXT; a tab colour: SHEETEXT last",
       [](TsWorkbook& wb) {
         wb.AddWorksheet("Plain");
         wb.AddWorksheet("Red")->SetTabColor(scRed);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         // In sheet order, SheetRecords 0 is Plain and SheetRecords 1 is Red.
         EXPECT_TRUE(OfId(SheetRecords(all, 0), 0x0862).empty());
         auto red = SheetRecords(all, 1);
         ASSERT_EQ(red.back().Id, 0x0862);
         // The 10 in the data is the palette index that scRed gets, as the colour case below
         // checks for a font.
         EXPECT_EQ(red.back().Data, std::string(TBytes().u16(0x0862).raw(std::string(10, '\0')).u32(20).u16(10).u16(0)));
       }},
      {"2000 merged ranges: MERGEDCELLS of 1026 and 974",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         // Each range covers row i, columns 0 to 1.
         for (uint32_t i = 0; i < 2000; ++i) s->MergeCells(i, 0, i, 1);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto merged = OfId(all, 0x00E5);
         ASSERT_EQ(merged.size(), 2u);
         // 1026 ranges of 8 bytes plus the 2-byte count make 8210 bytes, within 8224. The lint
         // rejects a record of 1027 ranges.
         EXPECT_EQ(U16(merged[0].Data, 0), 1026u);
         EXPECT_EQ(U16(merged[1].Data, 0), 974u);
         // The second record starts with range 1026: first row, last row, first column, last
         // column.
         EXPECT_EQ(merged[1].Data.substr(2, 8), std::string(TBytes().u16(1026).u16(1026).u16(0).u16(1)));
       }},
      {"a location-only hyperlink: flags 0x1C, the shown text, the location, no moniker",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         wb.AddWorksheet("Other");
         s->WriteTextAt(2, 1, "go");
         // The leading # makes this a location inside the workbook, and it is stored as "Other!A1"
         // without the #.
         s->WriteHyperlinkAt(2, 1, "#Other!A1");
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto links = OfId(all, 0x01B8);
         ASSERT_EQ(links.size(), 1u);
         // Rows 2 to 2 and columns 1 to 1, the cell that holds the link.
         std::string expected = TBytes().u16(2).u16(2).u16(1).u16(1);
         expected += std::string("\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
         // The counts of the wide strings include the terminating zero unit: "go" counts 3, and
         // "Other!A1" counts 9.
         expected += TBytes().u32(2).u32(0x1C).u32(3).wide("go").u16(0).u32(9).wide("Other!A1").u16(0).s;
         EXPECT_EQ(links[0].Data, expected);
       }},
      {"three cell formats: 18 XFs; format 2 is XF 17, format 0 XF 15; style XFs without parent",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         TsCellFormat f;
         // Both added formats come from the same initialised record and differ only in the
         // horizontal alignment.
         InitFormatRecord(f);
         f.UsedFormattingFields = uffHorAlign;
         f.HorAlignment = haCenter;
         wb.AddCellFormat(f);
         f.HorAlignment = haRight;
         // The two formats added become indexes 1 and 2, after the workbook's format 0.
         int second = wb.AddCellFormat(f);
         ASSERT_EQ(second, 2);
         // This cell uses format 2, which the writer must map to XF 17. The cell on the next line
         // keeps format 0, which becomes XF 15.
         s->WriteNumberAt(0, 0, 1)->FormatIndex = 2;
         s->WriteNumberAt(0, 1, 1);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto xfs = OfId(all, 0x00E0);
         // 15 style XFs plus one XF per cell format: 15 + 3 = 18.
         ASSERT_EQ(xfs.size(), 18u);
         // The upper 12 bits of the u16 at offset 4 are the parent. 0xFFF5 gives the style XF
         // 0xFFF, the value the lint reports as parent 4095 when it sits in a cell XF. Cell XF 15
         // has 0x0001, so its parent is 0.
         EXPECT_EQ(xfs[0].Data, std::string(TBytes().u16(0).u16(0).u16(0xFFF5).u8(0x20).u8(0).u8(0).u8(0xFC).u32(0).u32(0).u16(0)));
         EXPECT_EQ(xfs[15].Data, std::string(TBytes().u16(0).u16(0).u16(0x0001).u8(0x20).u8(0).u8(0).u8(0xFC).u32(0).u32(0).u16(0)));
         // Byte 6 holds the alignment: 0x23 against the 0x20 of the default XFs, carrying format
         // 2's right alignment.
         EXPECT_EQ(static_cast<uint8_t>(xfs[17].Data[6]), 0x23);
         auto numbers = OfId(all, 0x0203);
         ASSERT_EQ(numbers.size(), 2u);
         // A NUMBER's XF index sits at data offset 4, after the row and the column.
         EXPECT_EQ(U16(numbers[0].Data, 4), 17u);
         EXPECT_EQ(U16(numbers[1].Data, 4), 15u);
       }},
      {"numbers are NUMBER records as given; NaN and infinities are #NUM!",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         s->WriteNumberAt(0, 0, 1);
         s->WriteNumberAt(0, 1, 0.1);
         s->WriteNumberAt(1, 0, std::numeric_limits<double>::quiet_NaN());
         s->WriteNumberAt(1, 1, -std::numeric_limits<double>::infinity());
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         // There are no 0x027E records at all, not even for the integer 1.
         EXPECT_TRUE(OfId(all, 0x027E).empty());
         auto numbers = OfId(all, 0x0203);
         ASSERT_EQ(numbers.size(), 2u);
         // NUMBER data: row 0, column 1, XF 15, then the 8 bytes of the double unchanged.
         EXPECT_EQ(numbers[1].Data, std::string(TBytes().u16(0).u16(1).u16(15).f64(0.1)));
         auto errors = OfId(all, 0x0205);
         ASSERT_EQ(errors.size(), 2u);
         // BOOLERR data for the NaN cell: row 1, column 0, XF 15, the #NUM! code, and 1, which
         // marks an error value rather than a boolean.
         EXPECT_EQ(errors[0].Data, std::string(TBytes().u16(1).u16(0).u16(15).u8(0x24).u8(1)));
       }},
      {"a colour that is basic colour 2 and palette colour 10 gets 10",
       [](TsWorkbook& wb) {
         // scRed could be written as either index, and the writer must choose the palette one.
         wb.AddFont("Arial", 10, 0, scRed);
         wb.AddWorksheet("S");
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto fonts = OfId(all, 0x0031);
         ASSERT_GE(fonts.size(), 5u);
         // The FONT colour index sits at data offset 4. The font added here is the last FONT
         // record.
         EXPECT_EQ(U16(fonts.back().Data, 4), 10u);
       }},
      {"row 65535 is written, row 65536 and column 256 are not (with a message)",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         s->WriteNumberAt(65535, 0, 1);
         // Row 65536 and column 256 lie past the 65536 rows and 256 columns the format holds.
         // These cells are skipped, and each adds one workbook message.
         s->WriteNumberAt(65536, 0, 2);
         s->WriteTextAt(0, 256, "far");
       },
       [](const std::vector<TRec>& all, TsWorkbook& wb) {
         auto numbers = OfId(all, 0x0203);
         ASSERT_EQ(numbers.size(), 1u);
         EXPECT_EQ(U16(numbers[0].Data, 0), 65535u);
         EXPECT_TRUE(OfId(all, 0x0204).empty());
         EXPECT_EQ(wb.ErrorMessages.size(), 2u);
         auto dims = OfId(all, 0x0200);
         // DIMENSIONS has row bound 65536, one past the last row written, and 0 and 256 for the
         // columns.
         EXPECT_EQ(dims[0].Data, std::string(TBytes().u32(0).u32(65536).u16(0).u16(256).u16(0)));
       }},
      {"a 297 x 210 page is A4",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         // Width and height are given landscape way round, and the writer must still recognise the
         // paper.
         s->PageLayout->PageWidth = 297;
         s->PageLayout->PageHeight = 210;
         s->PageLayout->Orientation = spoLandscape;
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto setup = OfId(all, 0x00A1);
         ASSERT_EQ(setup.size(), 1u);
         // Paper size 9 is the A4 of the case name. Bit 0x02 of the option word at offset 10 stays
         // clear for landscape.
         EXPECT_EQ(U16(setup[0].Data, 0), 9u);
         EXPECT_EQ(U16(setup[0].Data, 10) & 0x02, 0u);
       }},
      {"frozen rows only: PANE and SELECTION for pane 2",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         s->Options |= soFrozenPanes;
         s->FrozenRows = 1;
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto pane = OfId(all, 0x0041);
         ASSERT_EQ(pane.size(), 1u);
         // PANE data: 0 split columns, 1 split row, top row 1, left column 0, active pane 2, and a
         // zero byte.
         EXPECT_EQ(pane[0].Data, std::string(TBytes().u16(0).u16(1).u16(1).u16(0).u8(2).u8(0)));
         auto selection = OfId(all, 0x001D);
         ASSERT_EQ(selection.size(), 1u);
         // The first byte of the SELECTION is the pane it belongs to, and it must match the PANE's
         // active pane.
         EXPECT_EQ(static_cast<uint8_t>(selection[0].Data[0]), 2);
       }},
      {"published order: PALETTE after STYLE, MERGEDCELLS before HLINK",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         s->MergeCells(0, 0, 0, 1);
         s->WriteHyperlinkAt(3, 0, "https://example.com/");
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         // Index of the first record with the id, or size_t(-1) when there is none.
         auto index = [&](uint16_t id) {
           for (size_t i = 0; i < all.size(); ++i)
             if (all[i].Id == id) return i;
           return size_t(-1);
         };
         // PALETTE must come directly after the first STYLE record, with nothing in between.
         EXPECT_EQ(index(0x0092), index(0x0293) + 1);
         EXPECT_LT(index(0x00E5), index(0x01B8));
       }},
      {"the string table is keyed by text and runs: \"|@|\" and runs stay apart",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         // The key includes the runs, so the plain text and the same text with one run make two
         // strings, even though the plain text ends in something that looks like a run suffix.
         std::string text = std::string(300, 'k') + "|@|1:0";
         s->WriteTextAt(0, 0, text);
         s->WriteTextAt(1, 0, text, {{1, 0, 0}});
         s->WriteTextAt(2, 0, text);
       },
       [](const std::vector<TRec>& all, TsWorkbook&) {
         auto sst = OfId(all, 0x00FC);
         ASSERT_EQ(sst.size(), 1u);
         // 3 references and 2 unique strings: rows 0 and 2 share index 0, and row 1 gets index 1.
         EXPECT_EQ(U32(sst[0].Data, 0), 3u);
         EXPECT_EQ(U32(sst[0].Data, 4), 2u);
         auto refs = OfId(all, 0x00FD);
         ASSERT_EQ(refs.size(), 3u);
         // A LABELSST's string index sits at data offset 6, after row, column and XF.
         EXPECT_EQ(U32(refs[1].Data, 6), 1u);
         EXPECT_EQ(U32(refs[2].Data, 6), 0u);
       }},
      {"a 40,000-character text is cut at 32,767 units; runs past the cut are dropped",
       [](TsWorkbook& wb) {
         // 40000 units with runs at 1, 32767 and 32768. Counting from 1, the first two start at 0
         // and 32766, inside the cut. The third starts at 32767, past it, and is dropped.
         wb.AddWorksheet("S")->WriteTextAt(0, 0, std::string(40000, 'z'), {{1, 0, 0}, {32767, 0, 0}, {32768, 0, 0}});
       },
       [](const std::vector<TRec>& all, TsWorkbook& wb) {
         auto sst = OfId(all, 0x00FC);
         ASSERT_EQ(sst.size(), 1u);
         EXPECT_EQ(U16(sst[0].Data, 8), 32767u);
         // The option byte is at offset 10 and the run count at 11: only 2 runs survive.
         EXPECT_EQ(U16(sst[0].Data, 11), 2u);
         ASSERT_EQ(wb.ErrorMessages.size(), 1u);
         EXPECT_EQ(wb.ErrorMessages[0], "Text value exceeds the 32767 character limit and has been truncated.");
       }},
  };
  // Each case gets a fresh workbook, and SCOPED_TRACE names the case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TsWorkbook wb;
    c.Build(wb);
    std::vector<TRec> all = Records(Stream(wb));
    c.Check(all, wb);
  }
}

// Formats, merges, print ranges and titles, hyperlinks and their tooltips come back through
// our reader as written; xlrd reads the same values, merges and links.
TEST_F(Biff8Writer, RoundTripOfFormatsMergesPrintRangesAndLinks) {
  TsWorkbook wb;
  TsWorksheet* s = wb.AddWorksheet("Data");
  TsWorksheet* other = wb.AddWorksheet("Other sheet");
  // Each of the three cells carries its own format string. The dump comparisons and the text check
  // below cover how they display.
  s->WriteNumberFormatted(s->GetCell(0, 0), 3.14159, nfCustom, "0.000");
  s->WriteDateTimeFormatted(s->GetCell(0, 1), 45000.25, nfShortDateTime, "yyyy-mm-dd hh:mm");
  s->WriteNumberFormatted(s->GetCell(0, 2), 0.125, nfPercentage, "0.0%");
  TCell* styled = s->WriteTextAt(1, 0, "styled");
  TsCellFormat f = wb.GetCellFormat(styled->FormatIndex);
  // Fields are added to the cell's current format, and the changed copy is then registered as a
  // new format for the cell.
  f.UsedFormattingFields |= uffFont | uffHorAlign | uffBackground | uffBorder | uffWordWrap;
  f.FontIndex = wb.AddFont("Arial", 12, fssBold | fssItalic, scBlue);
  f.HorAlignment = haRight;
  f.Background = {fsSolidFill, scYellow, scTransparent};
  // Only the north and south borders are switched on, and only those two get a line style.
  f.Border = BorderBit(cbNorth) | BorderBit(cbSouth);
  f.BorderStyles[cbNorth] = {lsThick, scRed};
  f.BorderStyles[cbSouth] = {lsDashed, scBlack};
  styled->FormatIndex = wb.AddCellFormat(f);
  s->WriteBoolValue(s->GetCell(1, 1), true);
  s->WriteErrorValue(s->GetCell(1, 2), errDivideByZero);
  // Merges rows 2 to 3 and columns 0 to 2. The text goes to the top-left cell of the range.
  s->MergeCells(2, 0, 3, 2);
  s->WriteTextAt(2, 0, "merged");
  // The tooltip "a tip" is checked after the read-back below.
  s->WriteHyperlinkAt(5, 0, "http://example.com/a?b=1", "a tip");
  s->WriteHyperlinkAt(6, 0, "https://example.com/");
  s->WriteHyperlinkAt(7, 0, "mailto:someone@example.com");
  // The sheet name contains a space, so the location quotes it.
  s->WriteHyperlinkAt(8, 0, "#'Other sheet'!B2");
  s->WriteTextAt(9, 0, "shown");
  // A URL with a fragment. HyperlinkMonikersAndFlags shows such a link's URL moniker written
  // without the "#..." part, which still reads back as part of the target.
  s->WriteHyperlinkAt(9, 0, "https://example.com/page#part");
  // Data gets two print ranges and repeated row 0. Other sheet gets repeated columns 1 to 2. The
  // HasRepeated checks below make sure the kind a sheet lacks does not appear.
  s->PageLayout->AddPrintRange(0, 0, 9, 2);
  s->PageLayout->AddPrintRange(20, 1, 30, 3);
  s->PageLayout->SetRepeatedRows(0, 0);
  other->PageLayout->SetRepeatedCols(1, 2);
  other->WriteNumberAt(0, 0, 1);

  std::string path = File("formats.xls");
  TsWorkbook back;
  ASSERT_EQ(WriteAndRead(wb, path, back), "");
  EXPECT_EQ(DumpWorkbook(back), DumpWorkbook(wb));
  EXPECT_EQ(XlrdDump(path), DumpWorkbook(wb));

  TsWorksheet* b = back.GetWorksheetByIndex(0);
  // The formatted cells must display the same text after the round trip.
  for (uint32_t col = 0; col < 3; ++col) EXPECT_EQ(b->ReadAsTextAt(0, col), s->ReadAsTextAt(0, col)) << col;
  TsCellFormat g = b->ReadCellFormat(b->FindCell(1, 0));
  const TsFont* font = back.GetFont(g.FontIndex);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FontName, "Arial");
  EXPECT_EQ(font->Size, 12);
  EXPECT_EQ(font->Style, fssBold | fssItalic);
  EXPECT_EQ(font->Color, scBlue);
  EXPECT_EQ(g.HorAlignment, haRight);
  EXPECT_TRUE(g.UsedFormattingFields & uffWordWrap);
  EXPECT_EQ(g.Background.Style, fsSolidFill);
  EXPECT_EQ(g.Background.FgColor, scYellow);
  EXPECT_EQ(g.Border, BorderBit(cbNorth) | BorderBit(cbSouth));
  EXPECT_EQ(g.BorderStyles[cbNorth].LineStyle, lsThick);
  EXPECT_EQ(g.BorderStyles[cbNorth].Color, scRed);
  EXPECT_EQ(g.BorderStyles[cbSouth].LineStyle, lsDashed);

  EXPECT_EQ(b->ReadHyperlink(b->FindCell(5, 0)).Tooltip, "a tip");
  // Both print ranges must come back in order and with the same bounds.
  EXPECT_EQ(b->PageLayout->PrintRanges, s->PageLayout->PrintRanges);
  EXPECT_EQ(b->PageLayout->RepeatedRows.FirstIndex, 0u);
  EXPECT_EQ(b->PageLayout->RepeatedRows.LastIndex, 0u);
  EXPECT_FALSE(b->PageLayout->HasRepeatedCols());
  TsWorksheet* o = back.GetWorksheetByIndex(1);
  EXPECT_EQ(o->PageLayout->RepeatedCols.FirstIndex, 1u);
  EXPECT_EQ(o->PageLayout->RepeatedCols.LastIndex, 2u);
  EXPECT_FALSE(o->PageLayout->HasRepeatedRows());
  EXPECT_TRUE(back.ErrorMessages.empty()) << back.ErrorMessages[0];
}

// The workbook's names that refer to one cell or range of one of its sheets become NAME
// records (read back by the reader and xlrd); any other formula, and a local name whose sheet
// is gone, is left out with a message.
TEST_F(Biff8Writer, DefinedNamesOfOneReferenceAreWritten) {
  TsWorkbook wb;
  wb.AddWorksheet("Data");
  wb.AddWorksheet("My sheet");
  // The entries give name, scope, formula and hidden. "Rate" is a constant, not a reference.
  // "Orphan" is scoped to "Gone", which is not a sheet of the workbook.
  wb.DefinedNames = {{"Amounts", "", "Data!$B$2:$B$4", false},
                     {"Here", "My sheet", "'My sheet'!C5", true},
                     {"Rate", "", "0.25", false},
                     {"Orphan", "Gone", "Data!$A$1", false}};
  std::string path = File("names.xls");
  TsWorkbook back;
  ASSERT_EQ(WriteAndRead(wb, path, back), "");
  ASSERT_EQ(back.DefinedNames.size(), 2u);
  EXPECT_EQ(back.DefinedNames[0].Name, "Amounts");
  // The reader gives the sheet name back quoted even though it needs no quotes.
  EXPECT_EQ(back.DefinedNames[0].Formula, "'Data'!$B$2:$B$4");
  EXPECT_EQ(back.DefinedNames[1].Name, "Here");
  EXPECT_EQ(back.DefinedNames[1].Scope, "My sheet");
  EXPECT_EQ(back.DefinedNames[1].Formula, "'My sheet'!C5");
  EXPECT_TRUE(back.DefinedNames[1].Hidden);
  // The messages come in the order of the names left out.
  EXPECT_EQ(wb.ErrorMessages,
            (std::vector<std::string>{
                "The name \"Rate\" (0.25) cannot be written to an Excel 97-2003 workbook; it was left out.",
                "The name \"Orphan\" (Data!$A$1) cannot be written to an Excel 97-2003 workbook; it was left out."}));
  std::string out;
  // Asks xlrd directly for each name's scope, hidden flag and formula text, sorted by name.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import xlrd, sys; b = xlrd.open_workbook(sys.argv[1]); "
                       "print(sorted((n.name, n.scope, n.hidden, n.result.text) for n in b.name_obj_list))\" " + path,
                       &out),
            0)
      << out;
  // xlrd shows a relative reference of a name as offsets from A1.
  EXPECT_EQ(out, "[('Amounts', -1, 0, 'Data!$B$2:$B$4'), ('Here', 1, 1, \"'My sheet'!R[4]C[2]:R[4]C[2]\")]\n");
}

// Links to files: file URIs and paths become file monikers with backslashes; "http", "https",
// "ftp", "file" and "mailto" are absolute.
TEST_F(Biff8Writer, HyperlinkMonikersAndFlags) {
  struct Case {
    const char* Target;
    uint32_t Flags;       // of the HLINK record
    const char* Moniker;  // "url" or "file"
    const char* Path;     // the URL or the file moniker's Unicode path
    uint32_t Up;          // "..\" steps of a file moniker
    const char* ReadBack;
  } cases[] = {
      {"http://example.com/", 0x03, "url", "http://example.com/", 0, "http://example.com/"},
      {"https://example.com/#top", 0x0B, "url", "https://example.com/", 0, "https://example.com/#top"},
      {"mailto:a@example.com", 0x03, "url", "mailto:a@example.com", 0, "mailto:a@example.com"},
      {"ftp://example.com/f", 0x03, "url", "ftp://example.com/f", 0, "ftp://example.com/f"},
      {"news:comp.lang", 0x01, "url", "news:comp.lang", 0, "news:comp.lang"},
      {"file:///tmp/some%20dir/a.xls", 0x03, "file", "\\tmp\\some dir\\a.xls", 0, "file:///tmp/some%20dir/a.xls"},
      {"../../docs/b.txt", 0x01, "file", "docs\\b.txt", 2, "..\\..\\docs\\b.txt"},
  };
  // Traced: "#top" adds 0x08 to the flags (0x0B) and is not part of the URL moniker. "news:" is
  // not among the absolute schemes, so it gets 0x01 alone. The file URI is percent-decoded and
  // turned into a backslash path. "../../" becomes 2 up steps with the path "docs\b.txt", read
  // back with backslashes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    TsWorkbook wb;
    TsWorksheet* s = wb.AddWorksheet("S");
    s->WriteTextAt(0, 0, c.Target);  // shown as its target: no display text is stored
    s->WriteHyperlinkAt(0, 0, c.Target);
    std::vector<TRec> links = OfId(Records(Stream(wb)), 0x01B8);
    ASSERT_EQ(links.size(), 1u);
    const std::string& d = links[0].Data;
    // The flags sit at 28: after the 8-byte cell range, the 16-byte identifier and a u32.
    EXPECT_EQ(U32(d, 28), c.Flags);
    std::string wide = TBytes().wide(c.Path);
    if (std::string(c.Moniker) == "url") {
      // The four bytes at 32 begin the moniker's class identifier, which differs between URL and
      // file monikers.
      EXPECT_EQ(d.substr(32, 4), std::string("\xE0\xC9\xEA\x79", 4));
      // At 48, after the 16-byte class identifier, the URL moniker's byte length counts the
      // terminating zero unit: the wide size + 2.
      EXPECT_EQ(U32(d, 48), wide.size() + 2);
      EXPECT_EQ(d.substr(52, wide.size()), wide);
    } else {
      EXPECT_EQ(d.substr(32, 4), std::string("\x03\x03\x00\x00", 4));
      // At 48 the file moniker holds its count of "..\" steps.
      EXPECT_EQ(U16(d, 48), c.Up);
      // The file moniker's path is only searched for in the data, not pinned to an offset.
      EXPECT_NE(d.find(wide), std::string::npos);
    }
    // Every case writes to the same path, which the overwrite flag in WriteAndRead allows.
    std::string path = File("link.xls");
    TsWorkbook back;
    ASSERT_EQ(WriteAndRead(wb, path, back), "");
    EXPECT_EQ(back.GetWorksheetByIndex(0)->ReadHyperlink(back.GetWorksheetByIndex(0)->FindCell(0, 0)).Target, c.ReadBack);
  }
}

// Failures end the write with their message; problems that do not stop it become workbook
// messages.
TEST_F(Biff8Writer, FailuresAndMessages) {
  struct Case {
    const char* Name;
    std::function<void(TsWorkbook&)> Build;
    std::string Error;    // of the write
    std::string Message;  // the last workbook message after a write that went through
  } cases[] = {
      {"text that is not UTF-8", [](TsWorkbook& wb) { wb.AddWorksheet("S")->WriteTextAt(0, 1, "caf\xE9"); },
       "Expected UTF8 text, but probably ANSI text found in cell B1.", ""},
      {"font without name", [](TsWorkbook& wb) { wb.AddWorksheet("S"), wb.AddFont("", 10, 0, scBlack); },
       "Font name not specified.", ""},
      {"font without size", [](TsWorkbook& wb) { wb.AddWorksheet("S"), wb.AddFont("Arial", 0, 0, scBlack); },
       "Font size not specified.", ""},
      {"no worksheet", [](TsWorkbook&) {}, "The workbook has no worksheet.", ""},
      {"password of another algorithm",
       [](TsWorkbook& wb) {
         wb.AddWorksheet("S");
         wb.CryptoInfo = {"abc", "", caSHA512, 0};
       },
       "", "Password removed (Hashing algorithm not compatible with Excel)"},
      {"Excel password that is no hexadecimal number",
       [](TsWorkbook& wb) {
         wb.AddWorksheet("S")->Protect(true);
         wb.GetWorksheetByIndex(0)->CryptoInfo = {"XYZ", "", caExcel, 0};
       },
       "", "Password removed (Not valid)."},
      {"more colours than the palette holds",
       [](TsWorkbook& wb) {
         TsWorksheet* s = wb.AddWorksheet("S");
         for (uint32_t i = 0; i < 60; ++i) {
           TsCellFormat f;
           InitFormatRecord(f);
           f.UsedFormattingFields = uffBackground;
           // 60 distinct fill colours: 0x010203, 0x020406, and so on up to 60 times 0x010203.
           f.Background = {fsSolidFill, 0x010203u * (i + 1), scTransparent};
           s->WriteNumberAt(i, 0, i)->FormatIndex = wb.AddCellFormat(f);
         }
       },
       "",
       "This workbook contains more colors (77) than supported by the file format (64). The additional colors are "
       "replaced by the best-matching palette colors."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TsWorkbook wb;
    c.Build(wb);
    std::string path = File("f.xls");
    // A failing write must throw with exactly this text. For the other cases the expected error is
    // empty.
    EXPECT_EQ(ErrorOf([&] { wb.WriteToFile(path, fidBIFF8, true); }), c.Error);
    if (c.Error.empty()) {
      // After a write that went through, the file must still lint clean, and the message checked
      // is the last one recorded.
      EXPECT_EQ(JoinProblems(LintBiffFile(path)), "");
      ASSERT_FALSE(wb.ErrorMessages.empty());
      EXPECT_EQ(wb.ErrorMessages.back(), c.Message);
    } else {
      // A failed write leaves no file at the path.
      EXPECT_FALSE(PathExists(path));
    }
  }
}

// The string table is fixed when the writer is made: a long text added later is a LABEL, cut
// to what one record holds; the table cannot be collected twice.
TEST_F(Biff8Writer, TableFixedAtCreation) {
  TsWorkbook wb;
  TsWorksheet* s = wb.AddWorksheet("S");
  // This text is present when Init runs, so it is collected into the string table.
  s->WriteTextAt(0, 0, std::string(400, 'a'));
  TsSpreadBIFF8Writer writer(&wb);
  writer.Init();
  // Written after Init, so this text is not in the table and has to be a LABEL.
  s->WriteTextAt(1, 0, std::string(5000, 'b'));
  TMemoryStream m;
  writer.InternalWriteToStream(m);
  std::vector<uint8_t> bytes(m.Memory(), m.Memory() + m.Size());
  EXPECT_EQ(JoinProblems(LintBiffStream(bytes)), "");
  std::vector<TRec> labels = OfId(Records(bytes), 0x0204);
  ASSERT_EQ(labels.size(), 1u);
  // The LABEL's length sits at offset 6. 8224 bytes minus 6 for row, column and XF and 3 for
  // length and option leave 8215, which hold 4107 UTF-16 units.
  EXPECT_EQ(U16(labels[0].Data, 6), 4107u);
  ASSERT_EQ(wb.ErrorMessages.size(), 1u);
  EXPECT_EQ(wb.ErrorMessages[0], "Text value exceeds the 4107 character limit in cell A2 and has been truncated.");
  // Only the text present at Init counts in the table.
  EXPECT_EQ(writer.SharedStringTotal(), 1u);
  TMemoryStream again;
  // A second write would collect the table a second time, and that throws.
  EXPECT_EQ(ErrorOf([&] { writer.InternalWriteToStream(again); }),
            "[TsSpreadBIFF8Writer.CollectExternData] Can be entered only once.");
}

// The lint finds the faults it is there for, in a written stream made faulty.
TEST_F(Biff8Writer, LintFindsFaults) {
  TsWorkbook wb;
  TsWorksheet* s = wb.AddWorksheet("S");
  s->WriteTextAt(0, 0, std::string(300, 'x'));
  wb.AddWorksheet("T")->WriteNumberAt(0, 0, 1);
  const std::vector<uint8_t> good = Stream(wb);
  const std::vector<TRec> all = Records(good);
  // Stream position of the nth record with the id, counting from 0. Returns 0 when there is no
  // such record.
  auto find = [&](uint16_t id, int nth = 0) {
    for (const TRec& r : all)
      if (r.Id == id && nth-- == 0) return r.Pos;
    return size_t(0);
  };
  // The stream's last 4 bytes are the final EOF, a header with no data, so the inserted record
  // goes just inside the last sheet.
  auto insertBeforeLastEof = [](std::vector<uint8_t>& b, uint16_t id, const std::string& data) {
    std::string rec = Record(id, data);
    b.insert(b.end() - 4, rec.begin(), rec.end());
  };
  // Each break touches the good bytes: header 4 + data offset gives the byte changed. BOUNDSHEET
  // 1's offset low byte rises by 4, so it misses the BOF. The LABELSST index becomes 1 with only
  // one string. The SST total's low byte becomes 2.
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Break;
    std::string Problem;
  } cases[] = {
      {"BOUNDSHEET off its BOF", [&](std::vector<uint8_t>& b) { b[find(0x0085, 1) + 4] += 4; }, "BOUNDSHEET 1 points at"},
      {"LABELSST past the table", [&](std::vector<uint8_t>& b) { b[find(0x00FD) + 10] = 1; }, "string 1 of 1"},
      {"last EOF missing", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, "the stream ends inside a sub-stream"},
      {"cell XF with a style parent field",
       [&](std::vector<uint8_t>& b) {
         // XF 15 is the first cell XF. Header 4 + offset 4 puts bytes 8 and 9 on its type and
         // parent field, and 0xFFF1 has 4095 in its upper 12 bits.
         size_t at = find(0x00E0, 15);
         b[at + 8] = 0xF1, b[at + 9] = 0xFF;
       },
       "XF 15 has parent 4095"},
      {"record over 8224 bytes", [&](std::vector<uint8_t>& b) { insertBeforeLastEof(b, 0x00EF, std::string(8225, '\0')); },
       "holds 8225 bytes"},
      {"MERGEDCELLS of 1027 ranges",
       [&](std::vector<uint8_t>& b) { insertBeforeLastEof(b, 0x00E5, TBytes().u16(1027).raw(std::string(8 * 1027, '\0'))); },
       "1027 merged ranges"},
      {"SST total off", [&](std::vector<uint8_t>& b) { b[find(0x00FC) + 4] = 2; }, "SST total 2 but 1 LABELSST records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case breaks its own copy of the good stream.
    std::vector<uint8_t> bad = good;
    c.Break(bad);
    std::string problems = JoinProblems(LintBiffStream(bad));
    // Only a part of the lint text has to appear, since the full message also carries positions.
    EXPECT_NE(problems.find(c.Problem), std::string::npos) << problems;
  }
}

// Page set-up, rows and columns, view settings and protection come back through our reader.
TEST_F(Biff8Writer, RoundTripOfLayoutViewAndProtection) {
  TsWorkbook wb;
  // woWriteZoomFactor makes the writer store the zoom that is checked below.
  wb.Options |= woWriteZoomFactor;
  TsWorksheet* first = wb.AddWorksheet("First");
  TsWorksheet* s = wb.AddWorksheet("Second");
  // The second sheet is made active, so the hidden first sheet is not the one shown.
  wb.SelectSheet(s);
  s->WriteNumberAt(0, 0, 1);
  s->WriteNumberAt(9, 3, 2);
  TsPageLayout& p = *s->PageLayout;
  p.Orientation = spoLandscape;
  p.LeftMargin = 12.5, p.RightMargin = 13, p.TopMargin = 20, p.BottomMargin = 21;
  p.HeaderMargin = 7, p.FooterMargin = 8;
  p.SetScalingFactor(80);
  p.SetStartPageNumber(3);
  p.Copies = 2;
  p.Options |= plGridLines | plHeadings | plCenterHorizontally | plBlackAndWhite | plUseStartPageNumber;
  p.SetHeaders(1, "&CHeader \xE2\x82\xAC");
  p.SetFooters(1, "&RPage &P");
  s->AddPageBreakToRow(5);
  s->AddPageBreakToCol(2);
  s->WriteColWidth(1, 20, suChars);
  s->GetCol(4)->Options |= croHidden;
  TsRowRecord tall(3);
  tall.Height = 10;  // millimetres, the workbook's units
  tall.HeightType = rhtCustom;
  s->WriteRowInfo(3, tall);
  s->GetRow(6)->Options |= croHidden;
  TsCellFormat centred;
  InitFormatRecord(centred);
  centred.UsedFormattingFields = uffHorAlign;
  centred.HorAlignment = haCenter;
  s->GetRow(7)->FormatIndex = wb.AddCellFormat(centred);
  s->Options |= soFrozenPanes;
  s->FrozenRows = 2;
  s->FrozenCols = 1;
  s->SelectCell(4, 2);
  s->SetZoomFactor(1.5);
  s->Protect(true);
  first->Options |= soHidden;
  // Workbook protection bits 1 and 2. The check below masks with 6, so other bits the reader sets
  // are not compared.
  wb.Protection = (1u << 1) | (1u << 2);

  std::string path = File("layout.xls");
  TsWorkbook back;
  ASSERT_EQ(WriteAndRead(wb, path, back), "");
  // xlrd must read the same values from the file as the workbook holds.
  EXPECT_EQ(XlrdDump(path), DumpWorkbook(wb));
  TsWorksheet* b = back.GetWorksheetByIndex(1);
  EXPECT_EQ(back.ActiveWorksheet, b);
  EXPECT_TRUE(back.GetWorksheetByIndex(0)->Options & soHidden);
  const TsPageLayout& q = *b->PageLayout;
  EXPECT_EQ(q.Orientation, spoLandscape);
  EXPECT_DOUBLE_EQ(q.LeftMargin, 12.5);
  EXPECT_DOUBLE_EQ(q.BottomMargin, 21);
  EXPECT_DOUBLE_EQ(q.FooterMargin, 8);
  EXPECT_EQ(q.ScalingFactor, 80);
  EXPECT_EQ(q.StartPageNumber, 3);
  EXPECT_EQ(q.Copies, 2);
  EXPECT_DOUBLE_EQ(q.PageWidth, 210);
  TsPrintOptions expected = plGridLines | plHeadings | plCenterHorizontally | plBlackAndWhite | plUseStartPageNumber;
  // plFitPages is masked in, so a fit-to-pages flag appearing on read fails the check. Any other
  // flag the reader adds is ignored.
  EXPECT_EQ(q.Options & (expected | plFitPages), expected);
  EXPECT_EQ(q.GetHeaders(1), "&CHeader \xE2\x82\xAC");
  EXPECT_EQ(q.GetFooters(1), "&RPage &P");
  ASSERT_NE(b->FindRow(5), nullptr);
  EXPECT_TRUE(b->FindRow(5)->Options & croPageBreak);
  ASSERT_NE(b->FindCol(2), nullptr);
  EXPECT_TRUE(b->FindCol(2)->Options & croPageBreak);
  // Widths are compared within 0.05, because they pass through the file's own width units and
  // back.
  EXPECT_NEAR(b->FindCol(1)->Width, s->FindCol(1)->Width, 0.05);
  EXPECT_TRUE(b->FindCol(4)->Options & croHidden);
  // The 10-millimetre height, converted to the file's units and back, must stay within 0.05.
  EXPECT_NEAR(b->FindRow(3)->Height, 10, 0.05);
  EXPECT_TRUE(b->FindRow(6)->Options & croHidden);
  ASSERT_NE(b->FindRow(7), nullptr);
  EXPECT_EQ(back.GetCellFormat(b->FindRow(7)->FormatIndex).HorAlignment, haCenter);
  EXPECT_EQ(b->FrozenRows, 2);
  EXPECT_EQ(b->FrozenCols, 1);
  EXPECT_TRUE(b->Options & soFrozenPanes);
  EXPECT_EQ(b->ActiveCellRow, 4);
  EXPECT_EQ(b->ActiveCellCol, 2);
  EXPECT_DOUBLE_EQ(b->ZoomFactor, 1.5);
  EXPECT_TRUE(b->IsProtected());
  EXPECT_EQ(back.Protection & 6u, 6u);
}

// A hidden active sheet is not the one shown; with every sheet hidden one is shown, with a
// message, so the file opens.
TEST_F(Biff8Writer, NeverEveryWorksheetHidden) {
  struct Case {
    // Shown is the sheet expected as shown and visible. Hidden is the expected hidden byte of each
    // BOUNDSHEET. Message is whether one workbook message is expected.
    bool HideFirst, HideSecond;
    int Active;  // -1 none
    int Shown;
    std::vector<int> Hidden;
    bool Message;
  } cases[] = {
      {true, false, 0, 1, {1, 0}, false},
      {true, true, 1, 1, {1, 0}, true},
      {true, true, -1, 0, {0, 1}, true},
      {false, false, -1, 0, {0, 0}, false},
  };
  // Traced: hiding A while A is active shows B. Hiding both with B active shows B and writes it
  // visible. Hiding both with none active shows A and writes it visible. Hiding none shows A. The
  // two cases that hide both sheets add the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.HideFirst << c.HideSecond << c.Active);
    TsWorkbook wb;
    TsWorksheet* a = wb.AddWorksheet("A");
    TsWorksheet* b = wb.AddWorksheet("B");
    if (c.Active >= 0) wb.SelectSheet(wb.GetWorksheetByIndex(c.Active));
    if (c.HideFirst) a->Options |= soHidden;
    if (c.HideSecond) b->Options |= soHidden;
    std::vector<TRec> all = Records(Stream(wb));
    // The shown sheet's index sits at offset 10 of the WINDOW1 data.
    EXPECT_EQ(U16(OfId(all, 0x003D)[0].Data, 10), static_cast<uint32_t>(c.Shown));
    auto sheets = OfId(all, 0x0085);
    auto windows = OfId(all, 0x023E);
    for (int i = 0; i < 2; ++i) {
      // The hidden state is byte 4 of BOUNDSHEET, after the u32 offset. The sheet that is shown is
      // written as visible even when the workbook hides it.
      EXPECT_EQ(static_cast<uint8_t>(sheets[i].Data[4]), c.Hidden[i]) << i;
      // Bits 0x600 of the WINDOW2 options are set only in the shown sheet's window.
      EXPECT_EQ((U16(windows[i].Data, 0) & 0x600) != 0, i == c.Shown) << i;
    }
    // One message only when every sheet was hidden.
    EXPECT_EQ(wb.ErrorMessages.size(), c.Message ? 1u : 0u);
  }
}

// Workbooks of real programs (LibreOffice, Gnumeric, xlwt) read, written again and read back:
// the same values, merges, links and display texts, and xlrd reads the same. Comments are not
// written, by design.
TEST_F(Biff8Writer, RewritesWorkbooksOfRealPrograms) {
  // Without the notes; long lines shortened so that a difference reads well.
  auto withoutNotes = [](const std::string& dump) {
    // Lines of more than 100 bytes keep their first 60 and their length. Lines starting "note\t"
    // are dropped, since comments are not written.
    std::string out;
    size_t start = 0;
    while (start < dump.size()) {
      size_t end = dump.find('\n', start);
      std::string line = dump.substr(start, end - start);
      if (line.size() > 100) line = line.substr(0, 60) + "... (" + std::to_string(line.size()) + " bytes)";
      if (line.rfind("note\t", 0) != 0) out += line + "\n";
      start = end + 1;
    }
    return out;
  };
  for (const char* name : {"lo-values.xls", "gnumeric-biff7.xls", "gnumeric-dsf.xls", "xlwt-values.xls", "xlwt-1904.xls"}) {
    SCOPED_TRACE(name);
    TsWorkbook wb;
    const std::string fixture = std::string(QUARLEN_TEST_DATA) + "/biff/" + name;
    // The file as the other program wrote it, read by our reader before being written again.
    ASSERT_EQ(ErrorOf([&] { wb.ReadFromFile(fixture); }), "");
    std::string path = File("again.xls");
    TsWorkbook back;
    ASSERT_EQ(WriteAndRead(wb, path, back), "");
    EXPECT_EQ(withoutNotes(DumpWorkbook(back)), withoutNotes(DumpWorkbook(wb)));
    int printRanges = 0;
    for (int i = 0; i < wb.GetWorksheetCount(); ++i) {
      const TsPageLayout& p = *wb.GetWorksheetByIndex(i)->PageLayout;
      const TsPageLayout& q = *back.GetWorksheetByIndex(i)->PageLayout;
      // Print ranges and repeated rows and columns are compared per sheet, since the dump does not
      // carry them.
      EXPECT_EQ(q.PrintRanges, p.PrintRanges) << i;
      EXPECT_EQ(q.RepeatedRows.FirstIndex, p.RepeatedRows.FirstIndex) << i;
      EXPECT_EQ(q.RepeatedRows.LastIndex, p.RepeatedRows.LastIndex) << i;
      EXPECT_EQ(q.RepeatedCols.FirstIndex, p.RepeatedCols.FirstIndex) << i;
      printRanges += p.NumPrintRanges();
      for (const TCell& cell : wb.GetWorksheetByIndex(i)->Cells.Items())
        EXPECT_EQ(back.GetWorksheetByIndex(i)->ReadAsTextAt(cell.Row, cell.Col), wb.GetWorksheetByIndex(i)->ReadAsText(&cell))
            << i << " " << cell.Row << " " << cell.Col;
    }
    // This fixture has print ranges, so the per-sheet comparison above checks something.
    if (std::string(name) == "lo-values.xls") EXPECT_GT(printRanges, 0);
    // A number under the text format was read as its text, and is written as text: the dump
    // shows it as the text xlrd now reads.
    for (const auto& sheet : wb.Worksheets)
      for (TCell* cell : sheet->Cells.GetEnumerator())
        if (cell->ValueType == cvtText && wb.GetPointerToCellFormat(cell->FormatIndex)->NumberFormat == nfText)
          cell->FormatIndex = 0;
    // The format change happens after the round-trip comparison above, so it only affects this
    // comparison with xlrd.
    EXPECT_EQ(withoutNotes(XlrdDump(path)), withoutNotes(DumpWorkbook(wb)));
  }
}
