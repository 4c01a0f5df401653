#include "text/ULineCount.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "support/TestSupport.h"
#include "text/UBlockTextReader.h"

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
