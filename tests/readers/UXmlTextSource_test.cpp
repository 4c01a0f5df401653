// The XML text source: the encoding found from the first bytes and the declaration, the same
// text whatever the chunk size (no character split), U+FFFD for what the encoding does not
// define, counted with where the first was, and line numbers of the decoded text.
#include "readers/UXmlTextSource.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using namespace std::string_literals;

TEST(XmlTextSource, EncodingFromMarksFirstBytesAndDeclaration) {
  struct Case {
    std::string head, code;
    size_t mark;
  } cases[] = {
      {"\xEF\xBB\xBF<r/>", "utf8", 3},
      {"\xFF\xFE<\0r\0"s, "ucs2le", 2},
      {"\xFE\xFF\0<\0r"s, "ucs2be", 2},
      {"\xFF\xFE\0\0<\0\0\0"s, "utf32le", 4},
      {"\0\0\xFE\xFF\0\0\0<"s, "utf32be", 4},
      {"<\0?\0x\0"s, "ucs2le", 0},
      {"\0<\0?\0x"s, "ucs2be", 0},
      {"<\0\0\0"s, "utf32le", 0},
      {"\0\0\0<"s, "utf32be", 0},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "iso88591", 0},
      {"<?xml version='1.0' encoding = 'windows-1252' ?>", "cp1252", 0},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "cp932", 0},
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?>", "utf8", 0},  // no mark: the bytes are one-byte text
      {"<?xml version=\"1.0\" encoding=\"x-private\"?>", "utf8", 0},
      // Other names the converter knows, in which every ASCII byte stays that character: as
      // declared. Those in which it does not (or that are no ASCII at all) read as UTF-8.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>", "ISO-8859-5", 0},
      {"<?xml version=\"1.0\" encoding=\"KOI8-U\"?>", "KOI8-U", 0},
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", "EUC-JP", 0},
      {"<?xml version=\"1.0\" encoding=\"GB18030\"?>", "utf8", 0},
      {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>", "utf8", 0},
      {"<?xml version=\"1.0\" encoding=\"EBCDIC-CP-US\"?>", "utf8", 0},
      {"<?xml version=\"1.0\"?><r encoding=\"cp1252\"/>", "utf8", 0},
      {" <?xml version=\"1.0\" encoding=\"cp1252\"?>", "utf8", 0},  // not a declaration
      {"", "utf8", 0},
  };
  for (const Case& c : cases) {
    size_t mark = 99;
    EXPECT_EQ(DetectXmlEncoding(c.head, mark), c.code) << c.head;
    EXPECT_EQ(mark, c.mark) << c.head;
  }
}

std::string ReadAll(const std::string& file, size_t chunk, TXmlTextSource* keep = nullptr) {
  TXmlTextSource local;
  TXmlTextSource& source = keep ? *keep : local;
  source.Open(file);
  if (chunk > 0) source.SetChunkSize(chunk);
  std::string text;
  while (source.Read(text)) {
  }
  EXPECT_TRUE(source.AtEnd());
  return text;
}

// Whatever the chunk size, no character is split: the text is the same as read at once.
TEST(XmlTextSource, TheSameTextWhateverTheChunkSize) {
  test::TempDir dir;
  std::string utf16le = "\xFF\xFE"s, utf16be;
  const std::u16string units = u"<r>caf\u00e9 \U0001F600 \u65e5</r>";
  for (char16_t u : units) {
    utf16le += static_cast<char>(u & 0xFF);
    utf16le += static_cast<char>(u >> 8);
    utf16be += static_cast<char>(u >> 8);
    utf16be += static_cast<char>(u & 0xFF);
  }
  const std::string expected16 = "<r>caf\xC3\xA9 \xF0\x9F\x98\x80 \xE6\x97\xA5</r>";
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBF<r>caf\xC3\xA9 \xF0\x9F\x98\x80 \xE6\x97\xA5</r>", expected16},
      {utf16le, expected16},
      {utf16be, expected16},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80\xE9</r>",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE2\x82\xAC\xC3\xA9</r>"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x93\xFA\x96\x7B</r>",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\xE6\x97\xA5\xE6\x9C\xAC</r>"},
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?><r>\xC6\xFC\xCB\xDC</r>",
       "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><r>\xE6\x97\xA5\xE6\x9C\xAC</r>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><r>\xBF\xE0</r>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><r>\xD0\x9F\xD1\x80</r>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = dir.File(std::to_string(++n) + ".xml");
    test::WriteFile(file, c.bytes);
    for (size_t chunk : {0, 1, 2, 3, 5, 7}) {
      TXmlTextSource source;
      EXPECT_EQ(ReadAll(file, chunk, &source), c.text) << n << " in chunks of " << chunk;
      EXPECT_EQ(source.Replacements(), 0) << n;
    }
  }
}

// Bytes the encoding does not define, a character cut off by the end of the file and NUL
// become U+FFFD; the count of the bytes they stand for and the offset of the first are kept
// for the note, and rewinding starts both again.
TEST(XmlTextSource, InvalidBytesAreReplacedAndCounted) {
  test::TempDir dir;
  const std::string file = dir.File("bad.xml");
  test::WriteFile(file, "<r>\n<a>ok</a>\n<a>\xFF\xFE\xC3\x28</a>\n<b>\0</b>\xE6\x97"s);
  const std::string r3 = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
  for (size_t chunk : {0, 1, 2, 4}) {
    TXmlTextSource source;
    EXPECT_EQ(ReadAll(file, chunk, &source), "<r>\n<a>ok</a>\n<a>" + r3 + "(</a>\n<b>\xEF\xBF\xBD</b>\xEF\xBF\xBD") << chunk;
    EXPECT_EQ(source.Replacements(), 6) << chunk;  // three bytes, NUL, and the two bytes cut short
    EXPECT_EQ(source.FirstReplacementOffset(), 17) << chunk;
    EXPECT_EQ(XmlTextLineOf(source, source.FirstReplacementOffset()), 3);
    EXPECT_EQ(source.EncodingName(), "UTF-8");
    source.Rewind();
    EXPECT_EQ(source.Replacements(), 0);
    std::string again;
    while (source.Read(again)) {
    }
    EXPECT_EQ(again, ReadAll(file, chunk)) << chunk;
    EXPECT_EQ(source.Replacements(), 6) << chunk;
  }
  // UTF-16 with half a surrogate pair and an odd last byte.
  const std::string utf16 = dir.File("bad16.xml");
  test::WriteFile(utf16, "\xFF\xFE<\0r\0>\0\x3D\xD8<\0/\0r\0>\0!"s);
  TXmlTextSource source;
  EXPECT_EQ(ReadAll(utf16, 3, &source), "<r>\xEF\xBF\xBD</r>\xEF\xBF\xBD");
  EXPECT_EQ(source.Replacements(), 3);  // the two bytes of the half pair and the odd one
  EXPECT_EQ(source.EncodingName(), "UCS-2LE (Unicode Little Endian)");
  // UTF-32 units that are no character (past U+10FFFF, a surrogate, NUL, one cut short): one
  // U+FFFD each, wherever a read ends (a byte skipped at each once made the text depend on it).
  const std::string utf32 = dir.File("bad32.xml");
  test::WriteFile(utf32, "<\0\0\0\0\0\0\0(a><\0\xD8\0\0r\0\0\0\0\0\x11\0>\0\0\0!\0"s);
  for (size_t chunk : {0, 1, 2, 3, 5, 7}) {
    TXmlTextSource source32;
    EXPECT_EQ(ReadAll(utf32, chunk, &source32), "<" + r3 + "r\xEF\xBF\xBD>\xEF\xBF\xBD") << chunk;
    EXPECT_EQ(source32.Replacements(), 18) << chunk;  // four units of 4 bytes and 2 cut short
  }

  TXmlTextSource opened;
  opened.Open(file);
  EXPECT_EQ(XmlTextPositionOf(opened, 14), "line 3, column 1");
  EXPECT_EQ(test::ErrorOf([&] { source.Open(dir.File("missing.xml")); }), "Can not find file: " + dir.File("missing.xml"));
  // A pipe is refused by what it is, without waiting for a writer.
  ASSERT_EQ(mkfifo(dir.File("pipe.xml").c_str(), 0600), 0);
  EXPECT_EQ(test::ErrorOf([&] { source.Open(dir.File("pipe.xml")); }),
            "Not a regular file: " + dir.File("pipe.xml") + " is a named pipe (FIFO)");
}

}  // namespace
}  // namespace quarlen
