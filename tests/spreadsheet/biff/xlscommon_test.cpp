// The BIFF record stream and code tables: RK numbers, code pages, the bounded record cursor
// with its CONTINUE records, note line breaks, fill patterns and paper sizes.
#include "spreadsheet/biff/xlscommon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "BiffBytes.h"

using namespace quarlen;
using namespace quarlen::test;

TEST(BiffRK, DecodesEveryForm) {
  struct Case {
    uint32_t rk;
    double value;
  } cases[] = {
      {2, 0},                  // integer 0
      {6, 1},                  // integer 1
      {7, 0.01},               // integer 1, divided by 100
      {0xFFFFFFFE, -1},        // integer -1
      {0x3FF00000, 1.0},       // the high 30 bits of the double 1.0
      {0x3FF00001, 0.01},      // ... divided by 100
      {(123456u << 2) | 3, 1234.56},
      {0x405EDD2C, 123.455810546875},  // a double cut to its high 30 bits
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRK(c.rk), c.value) << std::hex << c.rk;
  // Divided by 100, never multiplied by 0.01: the two differ in the last bit for 35.
  EXPECT_EQ(DecodeRK((35u << 2) | 3), 0.35);
  EXPECT_NE(DecodeRK((35u << 2) | 3), 35 * 0.01);
}

TEST(BiffCodePage, NamesTheEncodings) {
  struct Case {
    uint16_t value;
    const char* name;
  } cases[] = {{437, "cp437"},   {850, "cp850"},   {852, "cp852"},         {866, "cp866"},      {874, "cp874"},
               {932, "cp932"},   {936, "cp936"},   {949, "cp949"},         {950, "cp950"},      {1200, "ucs2le"},
               {1250, "cp1250"}, {1251, "cp1251"}, {1258, "cp1258"},       {10000, "macintosh"}, {32768, "macintosh"},
               {32769, "cp1252"}, {1249, ""},      {1259, ""},             {65001, ""}};
  for (const Case& c : cases) EXPECT_EQ(CodePageToEncoding(c.value), c.name) << c.value;
}

TEST(BiffRecordCursor, ReadsInsideItsRecordOnly) {
  std::string stream = Record(0x0203, TBytes().u16(1).u16(2)) + Record(0x000A, "");
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  TBiffRecordCursor r(data, stream.size(), 0);
  EXPECT_EQ(r.Id(), 0x0203);
  EXPECT_EQ(r.Size(), 4);
  EXPECT_EQ(r.U16(), 1);
  EXPECT_EQ(r.Remaining(), 2u);
  EXPECT_THROW(r.U32(), EBiffRecordTooShort);  // would read the next record's header
  EXPECT_EQ(r.U16(), 2);
  EXPECT_THROW(r.U8(), EBiffRecordTooShort);
  EXPECT_FALSE(r.NextContinue());  // the next record is EOF, not CONTINUE
  EXPECT_EQ(r.NextRecordPos(), 8u);
}

TEST(BiffRecordCursor, FollowsContinueRecords) {
  std::string stream = Record(0x00FC, "ab") + Record(0x003C, "cd") + Record(0x003C, "") + Record(0x000A, "");
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  TBiffRecordCursor r(data, stream.size(), 0);
  EXPECT_EQ(r.Bytes(2), "ab");
  ASSERT_TRUE(r.NextContinue());
  EXPECT_EQ(r.Rest(), "cd");
  ASSERT_TRUE(r.NextContinue());  // an empty CONTINUE is still one
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.NextContinue());
  EXPECT_EQ(r.NextRecordPos(), stream.size() - 4);

  // A CONTINUE header whose size runs past the stream is a damaged file.
  std::string cut = Record(0x00FC, "ab") + TBytes().u16(0x003C).u16(10).raw("xy").s;
  TBiffRecordCursor c(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), 0);
  c.Skip(2);
  try {
    c.NextContinue();
    FAIL();
  } catch (const ETarrowindReader& e) {
    EXPECT_STREQ(e.what(), "The workbook is truncated or damaged.");
  }
}

TEST(BiffNote, NormalisesLineBreaks) {
  EXPECT_EQ(NormalizeNoteLineBreaks("a\rb\nc\r\nd\r\n"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(NormalizeNoteLineBreaks("x\n\n"), "x");
  EXPECT_EQ(NormalizeNoteLineBreaks("\n\ny"), "\r\n\r\ny");
}

TEST(BiffStrings, Utf16WithSurrogates) {
  std::string out;
  AppendUtf16LEToUtf8(TBytes().u16('A').u16(0xD83D).u16(0xDE00).u16(0xDC00).u16(0xE9).s, out);
  EXPECT_EQ(out, "A\xF0\x9F\x98\x80\xEF\xBF\xBD\xC3\xA9");  // a lone low surrogate becomes U+FFFD
  out.clear();
  AppendLatin1ToUtf8("\xE9t\xE9", out);
  EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
}

TEST(BiffTables, FillPatternsAndPaperSizes) {
  for (int s = fsSolidFill; s <= fsThinHatchHor; ++s)
    EXPECT_EQ(BiffPatternToFillStyle(FillStyleToBiffPattern(static_cast<TsFillStyle>(s))), s);
  EXPECT_EQ(FillStyleToBiffPattern(fsGray50), 2);
  EXPECT_EQ(BiffPatternToFillStyle(19), fsNoFill);
  struct Case {
    uint32_t code;
    double w, h;
  } cases[] = {{1, 215.9, 279.4}, {5, 215.9, 355.6}, {8, 297, 420},      {9, 210, 297},    {11, 148, 210},
               {13, 182, 257},    {75, 279.4, 215.9}, {77, 297, 210},   {90, 304.8, 279.4}, {0, 0, 0},
               {48, 0, 0},        {71, 0, 0},         {84, 0, 0}};
  for (const Case& c : cases) {
    double w, h;
    ASSERT_TRUE(PaperSizeMM(c.code, w, h));
    EXPECT_DOUBLE_EQ(w, c.w) << c.code;
    EXPECT_DOUBLE_EQ(h, c.h) << c.code;
  }
  double w, h;
  EXPECT_FALSE(PaperSizeMM(91, w, h));
}
