#include "text/ULineCount.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "support/TestSupport.h"
#include "text/UBlockTextReader.h"
#include "text/UEncoding.h"

using namespace quarlen;

namespace {

std::string Utf16(std::string_view ascii, bool bigEndian, bool bom) {
  std::string bytes = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

int64_t LinesReadByReader(const std::string& path, const std::string& encoding) {
  TBlockTextReader reader;
  reader.OpenFile(path);
  reader.SetEncodingName(encoding);
  int64_t lines = 0;
  for (; reader.HasNextLine(); ++lines) reader.ReadLine();
  return lines;
}

}  // namespace

// The count is what the block reader hands out, for every kind of line end.
TEST(LineCount, CountsTheLinesTheReaderReads) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    int64_t lines;
    const char* readAs;  // encoding the reader needs ("" = detect)
  } cases[] = {
      {"", 0, ""},
      {"a", 1, ""},
      {"a\n", 1, ""},
      {"a\nb", 2, ""},
      {"a\n\n", 2, ""},
      {"\n", 1, ""},
      {"a\r\nb\r\n", 2, ""},
      {"a\rb\rc", 3, ""},  // lone CRs end lines too
      {"a\rb\r", 2, ""},
      {"a\r\r\nb", 3, ""},
      {"\xEF\xBB\xBF", 1, ""},
      {"\xEF\xBB\xBF" "a\r\nb", 2, ""},
      {Utf16("a\r\nb", false, true), 2, ""},
      {Utf16("a\r\nb\r\n", false, true), 2, ""},
      {Utf16("a\rb\rc\r", true, true), 3, ""},
      {Utf16("\n\n", true, true), 2, ""},
      {Utf16("a\r\nb\r\n", false, false), 2, "ucs2le"},  // no mark: byte counting still right
      {Utf16("a\r\nb\rc", false, false), 3, "ucs2le"},
      {Utf16("a\r\nb", true, false), 2, "ucs2be"},
  };
  for (const auto& c : cases) {
    std::string path = dir.File("f");
    test::WriteFile(path, c.bytes);
    TCountLineResult result = CountFileLines(path);
    EXPECT_EQ(result.LineCount, c.lines) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(result.Estimated);
    EXPECT_EQ(LinesReadByReader(path, c.readAs), c.lines) << testing::PrintToString(c.bytes);
  }
  EXPECT_THROW(CountFileLines(dir.File("missing")), EInOutError);
}

// Named an encoding, the count is of the line ends that encoding writes, as the block reader
// reading the file in it hands out lines: EBCDIC's LF is the byte 25 and its NL (15) ends a
// line too (its byte 0A is none), UTF-32 units, and a last unit cut short, which the reader reads as U+FFFD on a line of
// its own after a line end; in UTF-8, bytes that the count by the mark takes for UTF-16. The
// cache keeps such a count apart from the one by the mark, and an encoding that ends lines as
// the mark says shares that one.
TEST(LineCount, CountsTheLinesOfTheEncodingTheReaderReads) {
  using namespace std::string_literals;
  test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* encoding;
    int64_t lines;
  } cases[] = {
      {Utf16("v\r\na\r\nb\r\n", false, true) + "\x2F", "UCS-2LE (Unicode Little Endian)", 4},
      {Utf16("v\r\na\r\nb\r\n", false, false) + "\x2F", "UCS-2LE (Unicode Little Endian)", 4},
      {Utf16("v\r\na\r", true, true) + "\x2F", "UCS-2BE (Unicode Big Endian)", 3},
      {Utf16("v\r\na", true, true) + "\x2F", "UCS-2BE (Unicode Big Endian)", 2},
      {EncodeUtf8ToBytes("v\na\nb\nc\n", "IBM037"), "IBM037", 4},
      {EncodeUtf8ToBytes("v\r\na\rb", "IBM500"), "IBM500", 3},
      {"a\x0A" "b"s, "IBM037", 1},  // 0A is a control character of EBCDIC, no line end
      {"a\x15" "b\r\x15" "c\r\x25\x15"s, "IBM037", 4},  // NL, CR NL, CR LF, NL
      {EncodeUtf8ToBytes("a\r\nb\rc", "UTF-32LE"), "UTF-32LE", 3},
      {EncodeUtf8ToBytes("a\xE0\xB4\x8A" "b\n", "UTF-32BE"), "UTF-32BE", 1},  // U+0D0A: bytes 0D 0A
      {EncodeUtf8ToBytes("a\n", "UTF-32LE") + "\x01\x02", "UTF-32LE", 2},
      // Read as UTF-8, "CR 00 LF" is two line ends and a last "LF 00" a line "\0", which the
      // count by the mark takes for UTF-16 without its mark.
      {"id\r\n1\r\0\n2\r\n"s, "UTF-8", 4},
      {"a\n\0"s, "UTF-8", 2},
      // UTF-7 writes line ends inside base64 too ("+AAo-" is LF, "+AA0-" CR): counted in the
      // decoded text, a CR byte and a hidden LF after it one line end.
      {"id,v\n1,x+AAo-2,y\n3,z\n", "UTF-7", 4},
      {"a+AA0ACg-b\r+AAo-c", "UTF-7", 3},
      {"a+AAoACg-", "UTF-7", 2},
      {"+AAo-", "UTF-7", 1},
  };
  TFileLineCountCache::Clear();
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.File("f" + std::to_string(n++));
    test::WriteFile(path, c.bytes);
    EXPECT_EQ(LinesReadByReader(path, c.encoding), c.lines) << c.encoding << " " << testing::PrintToString(c.bytes);
    TCountLineResult result = TFileLineCountCache::GetLineCount(path, c.encoding);
    EXPECT_EQ(result.LineCount, c.lines) << c.encoding << " " << testing::PrintToString(c.bytes);
    EXPECT_FALSE(result.Estimated);
  }

  const std::string utf8 = dir.File("utf8");
  test::WriteFile(utf8, "a\nb\n");
  const int entries = TFileLineCountCache::Count();
  EXPECT_EQ(TFileLineCountCache::GetLineCount(utf8, "UTF-8").LineCount, 2);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(utf8).LineCount, 2);
  EXPECT_EQ(TFileLineCountCache::Count(), entries + 1) << "one count of the file";
  // Line ends not found among the bytes: no count to rely on.
  EXPECT_TRUE(TFileLineCountCache::GetLineCount(utf8, "ISO-2022-KR").Estimated);
  // Counted in UTF-7's decoded text, apart from the count of the bytes.
  const std::string utf7 = dir.File("utf7");
  test::WriteFile(utf7, "a+AAo-b\n");
  EXPECT_EQ(TFileLineCountCache::GetLineCount(utf7, "UTF-7").LineCount, 2);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(utf7).LineCount, 1);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(utf7, "utf7").LineCount, 2);
}

// Counted in the decoded text, a file beyond the exact limit is read up to it and the count so
// far scaled to the size, as the count of bytes is.
TEST(LineCount, DecodedCountEstimatesBeyondTheExactLimit) {
  test::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 500000; ++i) bytes += "ab+AAo-c\n";  // two lines in 9 bytes
  test::WriteFile(dir.File("f"), bytes);
  TTxtFileLineCounter counter(dir.File("f"));
  EXPECT_EQ(counter.CountDecoded("UTF-7").LineCount, 1000000);
  EXPECT_FALSE(counter.CountDecoded("UTF-7").Estimated);
  counter.ExactLimit = 1048576;
  const TCountLineResult estimate = counter.CountDecoded("UTF-7");
  EXPECT_TRUE(estimate.Estimated);
  EXPECT_NEAR(static_cast<double>(estimate.LineCount), 1000000.0, 2000.0);
  EXPECT_EQ(estimate.LineCount % 1000, 0);
}

TEST(LineCount, CountsAcrossReadsOfFourMebibytes) {
  test::TempDir dir;
  // A CR LF pair that straddles a read boundary (4 MiB is one, whatever the read size) counts once.
  std::string bytes(4194303, 'x');
  bytes += "\r\nlast";
  test::WriteFile(dir.File("f"), bytes);
  EXPECT_EQ(CountFileLines(dir.File("f")).LineCount, 2);
  bytes[4194303] = '\r';
  bytes[4194304] = 'y';  // now a lone CR at the boundary
  test::WriteFile(dir.File("f"), bytes);
  EXPECT_EQ(CountFileLines(dir.File("f")).LineCount, 2);
}

// Beyond the exact limit the count of the first part is scaled to the size, in thousands.
TEST(LineCount, EstimatesBeyondTheExactLimit) {
  test::TempDir dir;
  const int64_t limit = 2097152;
  std::string bytes(2 * limit, 'x');
  for (int64_t i = 0; i < 1234567; ++i) bytes[static_cast<size_t>(i)] = '\n';
  test::WriteFile(dir.File("f"), bytes);
  TTxtFileLineCounter counter(dir.File("f"));
  counter.ExactLimit = limit;
  TCountLineResult result = counter.Count();  // no byte-order mark: counted by bytes
  EXPECT_TRUE(result.Estimated);
  EXPECT_EQ(result.LineCount, 2469000);
}

TEST(LineCountCache, KeyedByModificationTimeAndSize) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  std::string path = dir.File("f");
  test::WriteFile(path, "a\nb\n");
  TFileLineCountCache::Clear();
  EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 2);
  auto stamp = fs::last_write_time(path);

  // Same size, same time: the stored count is used.
  test::WriteFile(path, "\n\n\n\n");
  fs::last_write_time(path, stamp);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 2);
  // A time later by a nanosecond counts again.
  fs::last_write_time(path, stamp + std::chrono::nanoseconds(1));
  EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 4);
  // So does another size within the same time stamp.
  test::WriteFile(path, "abcdefg\n\n");
  fs::last_write_time(path, stamp + std::chrono::nanoseconds(1));
  EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 2);
  EXPECT_EQ(TFileLineCountCache::Count(), 1);

  EXPECT_THROW(TFileLineCountCache::GetLineCount(dir.File("missing")), EInOutError);
  EXPECT_EQ(TFileLineCountCache::Count(), 1);
}
