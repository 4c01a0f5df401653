#include "text/UBlockTextReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "support/TestSupport.h"
#include "text/UEncoding.h"

using namespace quarlen;

namespace {

std::vector<std::string> ReadAll(TBlockTextReader& reader) {
  std::vector<std::string> lines;
  while (reader.HasNextLine()) lines.emplace_back(reader.ReadLine());
  return lines;
}

std::vector<std::string> ReadFile(const std::string& path, const std::string& encoding,
                                  int64_t blockSize, bool inMemory) {
  TBlockTextReader reader;
  reader.SetBlockSize(blockSize);
  reader.SetMemoryLimit(inMemory ? TBlockTextReader::WholeFileLimit : 0);
  reader.OpenFile(path);
  EXPECT_EQ(reader.InMemory(), inMemory);
  reader.SetEncodingName(encoding);
  reader.Seek(0);
  auto lines = ReadAll(reader);
  EXPECT_EQ(reader.LineIndex(), static_cast<int64_t>(lines.size()));
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  TStringList list;
  list.SetText(text);
  return list.Items();
}

// Lines with multi-byte characters, empty lines, a line far longer than the small blocks, and
// every kind of line end; `lines` gets what a reader must hand out.
std::string SampleText(std::vector<std::string>& lines, bool finalLineEnd) {
  const char* ends[] = {"\n", "\r\n", "\r"};
  const char* words[] = {"\xE3\x81\x82\xE3\x81\x84", "abc", "", "\xD0\x96x\xD0\x96", "\xE6\x97\xA5\xE6\x9C\xAC",
                         "a,b;c", "\xEF\xBD\xB1"};
  std::string text;
  lines.clear();
  for (int i = 0; i < 40; ++i) {
    std::string line;
    for (int w = 0; w <= i % 5; ++w) line += words[(i + w) % 7];
    if (i == 17) for (int k = 0; k < 60; ++k) line += "\xE3\x81\x86-";
    lines.push_back(line);
    text += line;
    if (i < 39 || finalLineEnd) text += ends[(i * 7 / 3) % 3];
  }
  return text;
}

}  // namespace

// Blocks are cut only after a line end: reading with tiny blocks, from memory and from the
// file, gives exactly the lines of the whole text, in every encoding and with every line end.
TEST(BlockTextReader, TinyBlocksGiveTheLinesOfTheWholeText) {
  test::TempDir dir;
  struct Encoding {
    const char* name;
    const char* bom;
  } encodings[] = {{"UTF-8", ""},
                   {"UTF-8BOM", "\xEF\xBB\xBF"},
                   {"CP932 (Japanese)", ""},
                   {"UCS-2LE (Unicode Little Endian)", "\xFF\xFE"},
                   {"UCS-2BE (Unicode Big Endian)", "\xFE\xFF"},
                   {"ucs2le", ""},
                   // names outside the table that iconv knows: line ends found by probing
                   {"UTF-16LE", ""},
                   {"Shift_JIS", ""},
                   {"UTF-32BE", ""},
                   {"UTF-32LE", ""},
                   {"UTF-16", ""}};  // byte-order mark of its own: read in the order it shows
  for (bool finalLineEnd : {true, false}) {
    std::vector<std::string> expected;
    std::string text = SampleText(expected, finalLineEnd);
    for (const Encoding& e : encodings) {
      std::string bytes = std::string(e.bom) + EncodeUtf8ToBytes(text, e.name);
      std::string path = dir.File("sample.txt");
      test::WriteFile(path, bytes);
      ASSERT_EQ(SplitLines(DecodeBytesToUtf8(bytes, e.name).substr(std::string(e.bom).empty() ? 0 : 3)), expected);
      for (int64_t blockSize : {1, 2, 3, 4, 5, 7, 8, 13, 64, 1000, 4194304})
        for (bool inMemory : {true, false})
          EXPECT_EQ(ReadFile(path, e.name, blockSize, inMemory), expected)
              << e.name << " block " << blockSize << (inMemory ? " memory" : " file")
              << (finalLineEnd ? "" : " no final line end");
    }
  }
}

// Line ends as the encoding writes them cut the blocks: an EBCDIC file (LF is the byte 25, and
// NL, 15, which mainframe text ends its lines with, reads as LF) and a UTF-32 one read from the file hold one block of them in memory, not the whole file, and
// give the lines of the whole text with blocks of any size. "UTF-16" and "UTF-32" are read in
// the order of their mark, and big endian without one.
TEST(BlockTextReader, BlocksEndWhereTheEncodingEndsALine) {
  test::TempDir dir;
  auto sample = [](int count, std::vector<std::string>& lines) {
    std::string text;
    lines.clear();
    for (int i = 0; i < count; ++i) {
      lines.push_back("line " + std::to_string(i) + (i % 3 ? "\tx" : ""));
      text += lines.back() + (i % 2 ? "\n" : "\r\n");
    }
    return text;
  };
  struct Encoding {
    const char* name;
    const char* writtenAs;
    const char* readAs;
  } encodings[] = {{"IBM037", "IBM037", "IBM037"},
                   {"IBM1047", "IBM1047", "IBM1047"},  // written with NL below
                   {"IBM500", "IBM500", "IBM500"},
                   {"UTF-32LE", "UTF-32LE", "UTF-32LE"},
                   {"UTF-32", "UTF-32", "UTF-32BE"},  // written without a mark: big endian
                   {"UTF-16", "UTF-16BE", "UTF-16BE"}};
  for (const Encoding& e : encodings) {
    SCOPED_TRACE(e.name);
    auto write = [&](const std::string& text) {
      std::string bytes = EncodeUtf8ToBytes(text, e.writtenAs);
      if (std::string(e.name) == "UTF-16") bytes = "\xFE\xFF" + bytes;
      if (std::string(e.name) == "IBM1047") std::replace(bytes.begin(), bytes.end(), '\x25', '\x15');
      test::WriteFile(dir.File("f"), bytes);
      return bytes.size();
    };
    std::vector<std::string> expected;
    const size_t size = write(sample(30000, expected));
    TBlockTextReader reader;
    reader.OpenFile(dir.File("f"));
    reader.SetEncodingName(e.name);
    EXPECT_EQ(reader.EncodingName(), e.readAs);
    EXPECT_EQ(reader.ReadLine(), "line 0");
    EXPECT_LT(reader.BytesRead(), static_cast<int64_t>(size) / 4) << "the first line reads one block";
    EXPECT_EQ(ReadFile(dir.File("f"), e.name, TBlockTextReader::DefaultBlockSize, false), expected);
    write(sample(300, expected));
    for (int64_t blockSize : {3, 64, 1000}) EXPECT_EQ(ReadFile(dir.File("f"), e.name, blockSize, false), expected);
  }
}

// UTF-7 writes CR and LF inside base64 too, where no byte shows them: a block ends only after
// an LF byte, so a CR byte whose LF is hidden after it still ends one line, whatever the blocks.
TEST(BlockTextReader, Utf7LineEndsInsideBase64) {
  test::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += "a" + std::to_string(i) + "+AAo-b\r+AAo-c\rd\n+AA0-e+AA0ACg-f+AOk-\n";
  const std::vector<std::string> expected = SplitLines(DecodeBytesToUtf8(bytes, "UTF-7"));
  ASSERT_EQ(expected.size(), 140u);
  ASSERT_EQ(expected[1], "b");
  ASSERT_EQ(expected[6], "f\xC3\xA9");
  test::WriteFile(dir.File("f"), bytes);
  for (int64_t blockSize : {1, 2, 3, 5, 9, 13, 64, 4194304})
    for (bool inMemory : {true, false})
      EXPECT_EQ(ReadFile(dir.File("f"), "UTF-7", blockSize, inMemory), expected)
          << "block " << blockSize << (inMemory ? " memory" : " file");
}

TEST(BlockTextReader, LineEndsAndEmptyLines) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb\r", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\xEF\xBB\xBF" "a\nb", {"a", "b"}},
      {"\xEF\xBB\xBF", {""}},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir.File("f"), c.bytes);
    for (int64_t blockSize : {1, 2, 4194304})
      for (bool inMemory : {true, false})
        EXPECT_EQ(ReadFile(dir.File("f"), "Auto Detect", blockSize, inMemory), c.lines) << c.bytes;
  }
}

TEST(BlockTextReader, BadBytesBecomeReplacementsAndReadingGoesOn) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), "ok\nbad \xFF\xFE here\nafter\n");
  TBlockTextReader reader;
  reader.SetBlockSize(4);
  reader.OpenFile(dir.File("f"));
  reader.SetEncodingName("UTF-8");
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"ok", "bad \xEF\xBF\xBD\xEF\xBF\xBD here", "after"}));
  EXPECT_EQ(reader.ReplacementCount(), 2);

  test::WriteFile(dir.File("g"), "a\x81z\nb\n");
  reader.OpenFile(dir.File("g"));
  reader.SetEncodingName("CP1252 (Western European)");
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"a\xEF\xBF\xBDz", "b"}));
  EXPECT_EQ(reader.ReplacementCount(), 3);
}

// The default blocks over a 10 MiB file: the lines crossing every block boundary come out whole.
TEST(BlockTextReader, DefaultBlocksOverTenMebibytes) {
  test::TempDir dir;
  std::string line(99, 'x');
  std::string text;
  const int count = 10 * 1048576 / 100 + 1;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    text += number + line.substr(number.size()) + "\n";
  }
  test::WriteFile(dir.File("big"), text);
  for (bool inMemory : {true, false}) {
    TBlockTextReader reader;
    reader.SetMemoryLimit(inMemory ? TBlockTextReader::WholeFileLimit : 0);
    reader.OpenFile(dir.File("big"));
    reader.SetEncodingName("");
    int i = 0;
    bool allWhole = true;
    while (reader.HasNextLine()) {
      std::string_view got = reader.ReadLine();
      allWhole &= got.size() == 99 && got.starts_with(std::to_string(i) + "x");
      ++i;
    }
    EXPECT_TRUE(allWhole);
    EXPECT_EQ(i, count);
    EXPECT_EQ(reader.LineIndex(), count);
  }
}

TEST(BlockTextReader, SeekResetAndReadingPastTheEnd) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), "one\r\ntwo\r\nthree\r\n");
  TBlockTextReader reader;
  reader.SetBlockSize(3);
  reader.SetMemoryLimit(TBlockTextReader::WholeFileLimit);
  reader.OpenFile(dir.File("f"));
  reader.SetEncodingName("utf8");
  reader.Seek(5);
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_EQ(reader.CurrentLine(), "two");
  reader.Reset();
  EXPECT_EQ(reader.LineIndex(), 0);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"two", "three"}));
  EXPECT_FALSE(reader.HasNextLine());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.LineIndex(), 3);
  reader.Seek(0);
  EXPECT_EQ(reader.ReadLine(), "one");

  reader.CloseFile();  // the copy in memory can still be read
  EXPECT_EQ(reader.ReadLine(), "two");

  // Read from the file, reading ends with the file: never with half a line.
  TBlockTextReader streamed;
  streamed.SetBlockSize(3);
  streamed.OpenFile(dir.File("f"));
  streamed.SetEncodingName("utf8");
  streamed.Seek(0);
  EXPECT_EQ(streamed.ReadLine(), "one");
  streamed.CloseFile();
  EXPECT_EQ(ReadAll(streamed), std::vector<std::string>{});
}

// A line that begins with U+FEFF is text unless it is the start of the file.
TEST(BlockTextReader, SeekKeepsAZeroWidthNoBreakSpaceAtTheLineStart) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), "\xEF\xBB\xBFone\r\n\xEF\xBB\xBFtwo\r\n");
  TBlockTextReader reader;
  reader.OpenFile(dir.File("f"));
  reader.SetEncodingName("utf8");
  reader.Seek(0);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"one", "\xEF\xBB\xBFtwo"}));
  reader.Seek(8);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"\xEF\xBB\xBFtwo"}));
}

TEST(BlockTextReader, EncodingChangeIsLoggedOnceAndDetectionRunsOnFirstRead) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
  TMemoryLogAppender log;
  TLog::GlobalLogger()->AddAppender(&log);
  TBlockTextReader reader;
  reader.OpenFile(dir.File("f"));
  reader.SetEncodingName("cp1252");
  reader.SetEncodingName("cp1252");
  TBlockTextReader detecting;
  detecting.OpenFile(dir.File("f"));
  EXPECT_EQ(ReadAll(detecting), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(detecting.EncodingName(), "UCS-2LE (Unicode Little Endian)");
  EXPECT_EQ(detecting.EncodingCode(), "ucs2le");
  TLog::GlobalLogger()->RemoveAppender(&log);
  int cp1252 = 0, ucs2 = 0;
  for (const std::string& line : log.Lines) {
    cp1252 += line.ends_with("BlockTextReader EncodingName cp1252");
    ucs2 += line.ends_with("BlockTextReader EncodingName UCS-2LE (Unicode Little Endian)");
  }
  EXPECT_EQ(cp1252, 1);
  EXPECT_EQ(ucs2, 1);
}

// A file of the limit's size and more is read from the file in blocks; smaller ones from memory.
// By default no file is held whole: a reader of the first lines reads the first block only.
TEST(BlockTextReader, MemoryLimitIsTheFirstSizeReadFromTheFile) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), "0123456789\nabc");
  {
    TBlockTextReader reader;
    reader.OpenFile(dir.File("f"));
    EXPECT_FALSE(reader.InMemory());
  }
  // A header and ten sample rows of a 2 MiB file: the first 64 KiB are read, not the file.
  std::string rows;
  while (rows.size() < 2 * 1048576) rows += "1,customer name,2024-05-06,12.50\r\n";
  test::WriteFile(dir.File("big.csv"), rows);
  TBlockTextReader sample;
  sample.OpenFile(dir.File("big.csv"));
  sample.SetEncodingName("utf8");
  sample.Seek(0);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(sample.ReadLine(), "1,customer name,2024-05-06,12.50");
  EXPECT_EQ(sample.BytesRead(), 65536);
  sample.Reset();  // and again from the start
  sample.ReadLine();
  EXPECT_EQ(sample.BytesRead(), 2 * 65536);
  for (int64_t limit : {14, 15}) {
    TBlockTextReader reader;
    reader.SetMemoryLimit(limit);
    reader.OpenFile(dir.File("f"));
    EXPECT_EQ(reader.InMemory(), limit == 15);
    reader.SetEncodingName("utf8");
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"0123456789", "abc"}));
  }
  EXPECT_EQ(TBlockTextReader::WholeFileLimit, 104857600);
  EXPECT_EQ(TBlockTextReader::DefaultBlockSize, 262144);
}

TEST(BlockTextReader, MissingFileRaises) {
  test::TempDir dir;
  TBlockTextReader reader;
  EXPECT_THROW(reader.OpenFile(dir.File("missing.txt")), EInOutError);
  EXPECT_THROW(reader.OpenFile(dir.Path()), EInOutError);
}
