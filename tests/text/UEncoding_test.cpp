#include "text/UEncoding.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

bool IsCodePage(const std::string& code) {
  return code != "utf8" && code != "utf8bom" && code != "ucs2le" && code != "ucs2be";
}

int CodePointCount(std::string_view utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

TEST(EncodingTable, TwentyEightNamesInOrderEachNormalisingToItsCode) {
  TStringList names;
  names.Add("stale");
  FillEncodingNames(names);
  ASSERT_EQ(names.Count(), 28);
  EXPECT_EQ(names[0], "UTF-8");
  EXPECT_EQ(names[7], "CP1254 (Turkish )");
  EXPECT_EQ(names[27], "UCS-2BE (Unicode Big Endian)");
  for (int i = 0; i < EncodingCount; ++i) {
    EXPECT_EQ(NormalizeEncodingName(names[i]), EncodingCode(i)) << names[i];
    EXPECT_EQ(UpgradeEncodingName(EncodingCode(i)), names[i]);
  }
}

TEST(EncodingNames, NormalizeUpgradeAndDecoderChoice) {
  struct Case {
    const char* text;
    const char* normalized;
    const char* upgraded;
    TTextEncoding decoder;
  } cases[] = {
      {"UTF-8BOM", "utf8bom", "UTF-8BOM", teUtf8},
      {"ISO-8859-1 (Western European)", "iso88591", "ISO-8859-1 (Western European)", teUtf8},
      {"UCS-2LE (Unicode Little Endian)", "ucs2le", "UCS-2LE (Unicode Little Endian)", teUtf16LE},
      {"CP1254 (Turkish )", "cp1254", "CP1254 (Turkish )", teUtf8},
      {"KOI-8 (Cyrillic)", "koi8", "KOI-8 (Cyrillic)", teUtf8},
      {"Macintosh (Western European)", "macintosh", "Macintosh (Western European)", teUtf8},
      {"utf8", "utf8", "UTF-8", teUtf8},
      {"Unicode", "unicode", "UCS-2LE (Unicode Little Endian)", teUtf8},
      {"Unicode Big Endian", "unicode big endian", "UCS-2BE (Unicode Big Endian)", teUtf8},
      {"UTF-8 + BOM", "utf8 + bom", "UTF-8BOM", teUtf8},
      {"ANSI", "ansi", "ANSI", teAnsi},
      {"cp1252", "cp1252", "CP1252 (Western European)", teUtf8},
      {"UCS-2BE", "ucs2be", "UCS-2BE (Unicode Big Endian)", teUtf16BE},
      {"abc", "abc", "abc", teUtf8},
      {"", "", "", teUtf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeEncodingName(c.text), c.normalized) << c.text;
    EXPECT_EQ(UpgradeEncodingName(c.text), c.upgraded) << c.text;
    EXPECT_EQ(GetEncodingByName(c.text), c.decoder) << c.text;
  }
  EXPECT_TRUE(IsAutoDetect("auto DETECT"));
  EXPECT_FALSE(IsAutoDetect("AutoDetect"));
}

// A name the table holds, or one iconv knows as written, lower-cased or with its "-" taken out
// (as sessions saved by older versions keep it), reads and writes the bytes Python's codecs
// give for that name; a name known in no form reads and writes UTF-8, and messages name it as
// written.
TEST(EncodingNames, KnownAsWrittenOrNormalised) {
  struct Case {
    const char* name;
    std::string bytes, utf8;
  } cases[] = {
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"windows1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"WINDOWS-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"CP1251 (Cyrillic)", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"windows-1252", "caf\xE9 \x80", "café €"},
      {"windows-1250", "\xA3\xF3\x64\x9F", "Łódź"},
      {"windows-1256", "\xE3\xD1\xCD\xC8\xC7", "مرحبا"},
      {"windows-874", "\xCA\xC7\xD1\xCA\xB4\xD5", "สวัสดี"},
      {"EBCDIC-CP-US", "\x83\x81\x86\x51\x40\x4A", "café ¢"},
      {"ebcdiccpus", "\x83\x81\x86\x51\x40\x4A", "café ¢"},
      {"Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
      {"EUC-JP", "\xC6\xFC\xCB\xDC", "日本"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
      {"ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
      {"iso88595", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsKnownEncoding(c.name));
    EXPECT_EQ(UnknownEncodingNote("f.csv", c.name), "");
    EXPECT_EQ(DecodeBytesToUtf8(c.bytes, c.name), c.utf8);
    EXPECT_EQ(EncodeUtf8ToBytes(c.utf8, c.name), c.bytes);
    EXPECT_EQ(TTextDecoder(c.name).LineEndCodes().Width, 1);
  }
  EXPECT_EQ(IconvEncodingName("windows1251"), "WINDOWS-1251");
  EXPECT_EQ(IconvEncodingName("ebcdiccpus"), "EBCDIC-CP-US");
  EXPECT_EQ(IconvEncodingName("windows-1251"), "windows-1251");
  EXPECT_EQ(IconvEncodingName("UTF-8BOM"), "UTF-8");
  EXPECT_EQ(IconvEncodingName(""), "UTF-8");

  // Known in no form (nor with an option for iconv riding along): the bytes as UTF-8.
  for (const char* unknown : {"NOPE-123", "nope123", "UTF-8//TRANSLIT", "cp1251 x"}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(IsKnownEncoding(unknown));
    EXPECT_EQ(IconvEncodingName(unknown), "");
    EXPECT_EQ(DecodeBytesToUtf8("caf\xC3\xA9\xFF", unknown), "caf\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(EncodeUtf8ToBytes("caf\xC3\xA9", unknown), "caf\xC3\xA9");
    EXPECT_EQ(EncodingByteOrderMark(unknown), "");
  }
  EXPECT_EQ(UnknownEncodingNote("data.csv", "NOPE-123"),
            "data.csv: the encoding NOPE-123 is not known, so the file is read as UTF-8; set the file's encoding in "
            "the session if it is another one");
  EXPECT_TRUE(IsKnownEncoding("Auto Detect"));
  EXPECT_TRUE(IsKnownEncoding(""));

  // Names as sessions wrote them, never an internal code.
  for (const char* written : {"windows-1251", "EBCDIC-CP-US", "ISO-2022-KR", "NOPE-123", "UTF-16"}) {
    EXPECT_EQ(UpgradeEncodingName(written), written);
    EXPECT_EQ(EncodingMessageName(written), written);
  }
  EXPECT_EQ(UpgradeEncodingName("cp1251"), "CP1251 (Cyrillic)");
  EXPECT_EQ(EncodingMessageName("ucs2le"), "UCS-2LE (Unicode Little Endian)");
  EXPECT_EQ(EncodingMessageName("utf32be"), "UTF-32BE");
}

// "UTF-16" and "UTF-32" without a mark are big endian, as RFC 2781 reads UTF-16; with one, in its
// order. Written, they are big endian after their mark, which the writer puts once at the start.
TEST(EncodingNames, Utf16AndUtf32BigEndianWithoutAMark) {
  using namespace std::string_literals;
  EXPECT_EQ(DecodeBytesToUtf8("\0a\0b"s, "UTF-16"), "ab");
  EXPECT_EQ(DecodeBytesToUtf8("\xFF\xFE" "a\0b\0"s, "UTF-16"), "\xEF\xBB\xBF" "ab");
  EXPECT_EQ(DecodeBytesToUtf8("\xFE\xFF\0a"s, "utf-16"), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(DecodeBytesToUtf8("\0\0\0a"s, "UTF-32"), "a");
  EXPECT_EQ(DecodeBytesToUtf8("\xFF\xFE\0\0" "a\0\0\0"s, "UTF-32"), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(EncodeUtf8ToBytes("ab", "UTF-16"), "\0a\0b"s);
  EXPECT_EQ(EncodeUtf8ToBytes("a", "UTF-32"), "\0\0\0a"s);
  EXPECT_EQ(EncodeUtf8ToBytes("a", "UNICODE"), "a\0"s);
  EXPECT_EQ(EncodingByteOrderMark("UTF-16"), "\xFE\xFF");
  EXPECT_EQ(EncodingByteOrderMark("UTF-32"), "\0\0\xFE\xFF"s);
  EXPECT_EQ(EncodingByteOrderMark("UNICODE"), "\xFF\xFE");
  EXPECT_EQ(EncodingByteOrderMark("UTF-16BE"), "");
  // An encoder writes no mark of its own, however many texts it is given.
  TTextEncoder encoder("UTF-16");
  std::string out;
  encoder.Encode("a", out);
  encoder.Encode("b", out);
  EXPECT_EQ(out, "\0a\0b"s);
}

// Encodings in which a byte below 0x80 is always that ASCII character: an XML declaration read
// as ASCII reads the same in them, and text in them can be cut at any such byte.
TEST(EncodingNames, KeepsAsciiApart) {
  for (const char* name : {"ISO-8859-5", "KOI8-U", "windows-1251", "EUC-JP", "CP1252 (Western European)", "UTF-8"})
    EXPECT_TRUE(KeepsAsciiApart(name)) << name;
  for (const char* name : {"Shift_JIS", "GB18030", "UTF-7", "ISO-2022-JP", "UTF-16", "UTF-32LE", "EBCDIC-CP-US",
                           "NOPE-123"})
    EXPECT_FALSE(KeepsAsciiApart(name)) << name;
}

TEST(DetectFileEncoding, ByteOrderMarkOrUtf8) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF" "abc", "UTF-8BOM"},
      // The mark of UTF-32LE begins with that of UTF-16LE: read as UTF-32.
      {Bytes({0xFF, 0xFE, 0, 0}), "UTF-32LE"},
      {Bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), "UTF-32LE"},
      {Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}), "UTF-32BE"},
      {Bytes({0xFF, 0xFE, 'a', 0}), "UCS-2LE (Unicode Little Endian)"},
      {Bytes({0xFF, 0xFE, 0}), "UCS-2LE (Unicode Little Endian)"},
      {Bytes({0xFE, 0xFF, 0, 'a'}), "UCS-2BE (Unicode Big Endian)"},
      {Bytes({0, 0, 0xFE}), "UTF-8"},
      {"caf\xE9 cr\xE8me", "UTF-8"},        // CP1252 accents: not UTF-8, still read as UTF-8
      {"abcdefg\xC3\xA9", "UTF-8"},         // the 8-byte window cuts a character
      {"plain ascii text", "UTF-8"},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir.File("f"), c.bytes);
    EXPECT_EQ(DetectFileEncoding(dir.File("f")), c.expected) << c.bytes;
  }
  EXPECT_THROW(DetectFileEncoding(dir.File("missing")), EInOutError);
}

std::string Utf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  for (char c : text) bytes += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  return bytes;
}

TEST(GuessUtf16WithoutMark, NulBytesAtEveryOtherPosition) {
  using namespace std::string_literals;
  const std::string csv = "id,name\r\n1,caf\xe9\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool oddStart;
    const char* expected;
  } cases[] = {
      {"little endian", Utf16(csv, false), false, "ucs2le"},
      {"big endian", Utf16(csv, true), false, "ucs2be"},
      {"little endian from an odd offset", "x" + Utf16(csv, false), true, "ucs2le"},
      {"big endian from an odd offset", "x" + Utf16(csv, true), true, "ucs2be"},
      {"UTF-8 text", "id,name\r\n1,caf\xc3\xa9\r\n", false, ""},
      {"a few NUL characters in UTF-8", "a\0b,c\0\0d,e"s, false, ""},
      {"NUL bytes everywhere", std::string(64, '\0'), false, ""},
      {"a byte-order mark says what it is", "\xFF\xFE"s + Utf16(csv, false), false, ""},
      {"one unit is too little to tell", "a\0"s, false, ""},
      // Text beyond Latin letters has few NUL high bytes: no guess.
      {"Cyrillic UTF-16", "\x12\x04\x1f\x04\x20\x04\x21\x04,\x00\x22\x04"s, false, ""},
      // One line in four of other text still leaves the guess standing.
      {"mostly Latin UTF-16", Utf16("abc", false) + "\x12\x04"s, false, "ucs2le"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuessUtf16WithoutMark(c.bytes.data(), c.bytes.size(), c.oddStart), c.expected) << c.name;
  }
  // Only the first bytes count: Latin text after 4 KiB of UTF-8 does not make it UTF-16.
  const std::string late = std::string(Utf16GuessSize, 'a') + Utf16(csv, false);
  EXPECT_EQ(GuessUtf16WithoutMark(late.data(), late.size()), "");

  test::TempDir dir;
  test::WriteFile(dir.File("le"), Utf16(csv, false));
  test::WriteFile(dir.File("be"), Utf16(csv, true));
  test::WriteFile(dir.File("bom"), "\xFE\xFF"s + Utf16(csv, true));
  test::WriteFile(dir.File("utf8"), csv);
  test::WriteFile(dir.File("empty"), "");
  EXPECT_EQ(DetectTextEncoding(dir.File("le")), "UCS-2LE (Unicode Little Endian)");
  EXPECT_EQ(DetectTextEncoding(dir.File("be")), "UCS-2BE (Unicode Big Endian)");
  EXPECT_EQ(DetectTextEncoding(dir.File("bom")), "UCS-2BE (Unicode Big Endian)");
  EXPECT_EQ(DetectTextEncoding(dir.File("utf8")), "UTF-8");
  EXPECT_EQ(DetectTextEncoding(dir.File("empty")), "");
  // Without the guess, a file without a mark stays UTF-8.
  EXPECT_EQ(DetectFileEncoding(dir.File("le")), "UTF-8");
}

TEST(Decode, KnownCharactersOfEachKindOfEncoding) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"UTF-8", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
      {"CP1252 (Western European)", "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
      {"ANSI", "\x80", "\xE2\x82\xAC"},
      {"CP1251 (Cyrillic)", "\xC6", "\xD0\x96"},
      {"KOI-8 (Cyrillic)", "\xF6", "\xD0\x96"},
      {"Macintosh (Western European)", "\x8A", "\xC3\xA4"},
      {"ISO-8859-15 (Latin 9)", "\xA4", "\xE2\x82\xAC"},
      {"CP437 (United States)", "\x81", "\xC3\xBC"},
      {"CP932 (Japanese)", "\x82\xA0\x81\x40", "\xE3\x81\x82\xE3\x80\x80"},
      {"CP936 (Chinese Simplified)", "\xC4\xE3", "\xE4\xBD\xA0"},
      {"CP949 (Korean)", "\xB0\xA1", "\xEA\xB0\x80"},
      {"CP950 (Chinese Traditional)", "\xA4\x40", "\xE4\xB8\x80"},
      {"UCS-2LE (Unicode Little Endian)", Bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), "a\xF0\x9F\x98\x80"},
      {"UCS-2BE (Unicode Big Endian)", Bytes({0, 'a', 0x30, 0x42}), "a\xE3\x81\x82"},
      {"no-such-encoding", "caf\xC3\xA9", "caf\xC3\xA9"},  // unknown names read UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBytesToUtf8(c.bytes, c.encoding), c.utf8) << c.encoding;
}

// A bad byte becomes one U+FFFD and everything after it is still read.
TEST(Decode, UndefinedBytesBecomeReplacementAndReadingGoesOn) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string utf8;
    int replacements;
  } cases[] = {
      {"cp1252", "a\x81" "b", "a" + R + "b", 1},
      {"cp932", "\x81\nx", R + "\nx", 1},                 // a lead byte never swallows the LF
      {"cp932", "ab\x82", "ab" + R, 1},                    // cut at the end
      {"utf8", "a\xFF" "b", "a" + R + "b", 1},
      {"utf8", "\xE2\x82" "A", R + "A", 1},                // truncated sequence: one replacement
      {"utf8", "\xC0\xAF", R + R, 2},                      // overlong form
      {"utf8", "\xED\xA0\x80z", R + R + R + "z", 3},       // surrogate
      {"utf8", "x\xF4\x90\x80\x80", "x" + R + R + R + R, 4},  // above U+10FFFF
      {"utf8", "end\xC3", "end" + R, 1},
      {"ucs2le", Bytes({0x00, 0xDC, 'A', 0}), R + "A", 1},  // lone low surrogate
      {"ucs2le", Bytes({'A', 0, 'B'}), "A" + R, 1},          // odd byte at the end
      {"ucs2be", Bytes({0xD8, 0x00, 0, 'A'}), R + "A", 1},   // high surrogate without partner
      // A unit of UTF-32 that is no character is skipped whole, so the next one is read in step.
      {"UTF-32LE", Bytes({0, 0, 0x11, 0, 'A', 0, 0, 0}), R + "A", 1},  // above U+10FFFF
      {"UTF-32BE", Bytes({0, 0, 0xDC, 0, 0, 0, 0, 'B', 0, 0}), R + "B" + R, 2},  // surrogate, cut short
  };
  for (const Case& c : cases) {
    TTextDecoder decoder(c.encoding);
    std::string out;
    decoder.Decode(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(out, c.utf8) << c.encoding << " " << c.bytes;
    EXPECT_EQ(decoder.Replacements(), c.replacements) << c.encoding << " " << c.bytes;
    if (std::string_view(c.encoding) != "utf8") continue;
    int64_t replaced = 0;  // a text outside any file (a file name) is made valid the same way
    EXPECT_EQ(ToValidUtf8(c.bytes, &replaced), c.utf8) << c.bytes;
    EXPECT_EQ(replaced, c.replacements) << c.bytes;
  }
}

// Line ends as each encoding writes them (EBCDIC's NL as a second LF), which the block reader,
// the line counter and the start-row search find among a file's bytes; width 0 where they are not found so: after a
// shift (ISO-2022-KR), where other bytes read as LF and CR too (ISIRI-3342: 8A and 8D). "UTF-16"
// and "UTF-32" are big endian unless a mark says otherwise (WithByteOrder names that order).
TEST(LineEndCodes, AsTheEncodingWritesThemOrNone) {
  struct Case {
    const char* encoding;
    int width;
    std::string cr, lf;
  } cases[] = {
      {"UTF-8", 1, "\r", "\n"},
      {"CP932 (Japanese)", 1, "\r", "\n"},
      {"UCS-2BE (Unicode Big Endian)", 2, Bytes({0, '\r'}), Bytes({0, '\n'})},
      {"IBM037", 1, "\r", "\x25"},
      {"IBM500", 1, "\r", "\x25"},
      {"UTF-16LE", 2, Bytes({'\r', 0}), Bytes({'\n', 0})},
      {"UTF-32BE", 4, Bytes({0, 0, 0, '\r'}), Bytes({0, 0, 0, '\n'})},
      {"ISO-2022-KR", 0, "", ""},
      {"ISIRI-3342", 0, "", ""},
      {"UTF-16", 2, Bytes({0, '\r'}), Bytes({0, '\n'})},
      {"UTF-32", 4, Bytes({0, 0, 0, '\r'}), Bytes({0, 0, 0, '\n'})},
      {"UNICODE", 2, Bytes({'\r', 0}), Bytes({'\n', 0})},
  };
  for (const Case& c : cases) {
    const TLineEndCodes codes = TTextDecoder(c.encoding).LineEndCodes();
    EXPECT_EQ(codes.Width, c.width) << c.encoding;
    if (codes.Width != c.width || c.width == 0) continue;
    EXPECT_EQ(std::string(codes.CR, c.width), c.cr) << c.encoding;
    EXPECT_EQ(std::string(codes.LF, c.width), c.lf) << c.encoding;
  }

  // EBCDIC's NL (15) is a second LF, read as one; no ASCII-based encoding has one.
  const TLineEndCodes ebcdic = TTextDecoder("IBM037").LineEndCodes();
  EXPECT_TRUE(ebcdic.HasNL && ebcdic.NL == '\x15' && ebcdic.IsLF('\x15') && ebcdic.IsLF('\x25'));
  EXPECT_EQ(DecodeBytesToUtf8("\x81\x15\x82\x25\x83", "IBM037"), "a\nb\nc");
  EXPECT_FALSE(TTextDecoder("LATIN1").LineEndCodes().HasNL);
  EXPECT_EQ(DecodeBytesToUtf8("a\x85", "LATIN1"), "a\xC2\x85");

  // UTF-7 writes CR and LF as bytes, and reads them inside base64 too: hidden from the bytes.
  for (const char* name : {"UTF-7", "utf7"}) {
    const TLineEndCodes utf7 = TTextDecoder(name).LineEndCodes();
    EXPECT_TRUE(utf7.Width == 1 && utf7.CR[0] == '\r' && utf7.LF[0] == '\n' && utf7.Hidden) << name;
  }
  EXPECT_EQ(DecodeBytesToUtf8("1,x+AAo-2,y", "UTF-7"), "1,x\n2,y");
  for (const char* name : {"UTF-8", "CP1252 (Western European)", "IBM037", "UTF-16LE", "UTF-32BE", "ISO-2022-JP"})
    EXPECT_FALSE(TTextDecoder(name).LineEndCodes().Hidden) << name;

  const struct {
    const char* encoding;
    std::string head;
    std::string named;
  } ordered[] = {
      {"UTF-16", "\xFF\xFE" "a", "UTF-16LE"},
      {"utf16", "\xFE\xFF", "UTF-16BE"},
      {"UNICODE", "\xFE\xFF\0a", "UTF-16BE"},
      // Without a mark: big endian, as RFC 2781 reads UTF-16 (glibc's iconv and Python read
      // their machine's order); Windows' "Unicode" little endian.
      {"UTF-16", "ab", "UTF-16BE"},
      {"UTF-16", "", "UTF-16BE"},
      {"UNICODE", "ab", "UTF-16LE"},
      {"UTF-32", Bytes({0xFF, 0xFE, 0, 0}), "UTF-32LE"},
      {"UTF-32", Bytes({0, 0, 0xFE, 0xFF}), "UTF-32BE"},
      {"UTF-32", Bytes({0xFF, 0xFE, 'a', 0}), "UTF-32BE"},  // a UTF-16 mark is none of UTF-32
      {"utf-32", Bytes({0, 0, 0, 'a'}), "UTF-32BE"},
      {"UTF-16BE", "\xFF\xFE", "UTF-16BE"},
      {"IBM037", "\xFF\xFE", "IBM037"},
  };
  for (const auto& o : ordered) EXPECT_EQ(WithByteOrder(o.encoding, o.head), o.named) << o.encoding;
}

TEST(Encode, UnrepresentableCharactersBecomeQuestionMarks) {
  struct Case {
    const char* encoding;
    std::string utf8;
    std::string bytes;
    int replacements;
  } cases[] = {
      {"CP1252 (Western European)", "a\xE2\x82\xAC\xD0\x96\xE3\x81\x82Z", "a\x80??Z", 2},
      {"ansi", "\xC3\xA9", "\xE9", 0},
      {"iso88591", "\xE2\x82\xAC!", "?!", 1},
      {"ucs2le", "a\xF0\x9F\x98\x80", Bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), 0},
      {"ucs2be", "a\xFF", Bytes({0, 'a', 0, '?'}), 1},      // invalid UTF-8 input
      {"cp932", "\xE3\x81\x82\xD0\x96\xF0\x9F\x98\x80", "\x82\xA0\x84\x47?", 1},
      {"utf8", "as is \xFF", "as is \xFF", 0},
      {"UTF-8BOM", "x", "x", 0},
  };
  for (const Case& c : cases) {
    TTextEncoder encoder(c.encoding);
    std::string out;
    encoder.Encode(c.utf8, out);
    EXPECT_EQ(out, c.bytes) << c.encoding;
    EXPECT_EQ(encoder.Replacements(), c.replacements) << c.encoding;
  }
  EXPECT_EQ(EncodingByteOrderMark("UTF-8BOM"), "\xEF\xBB\xBF");
  EXPECT_EQ(EncodingByteOrderMark("UCS-2LE (Unicode Little Endian)"), "\xFF\xFE");
  EXPECT_EQ(EncodingByteOrderMark("ucs2be"), "\xFE\xFF");
  EXPECT_EQ(EncodingByteOrderMark("UTF-8"), "");
  EXPECT_EQ(EncodingByteOrderMark("cp1252"), "");
}

// Long runs of replacements: every one is written, and the output grows as needed.
TEST(Encode, LongRunsOfReplacements) {
  std::string accents;
  for (int i = 0; i < 50000; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(EncodeUtf8ToBytes(accents + "x", "cp932"), std::string(50000, '?') + "x");
  EXPECT_EQ(EncodeUtf8ToBytes(accents, "ucs2be").size(), 100000u);
  std::string replaced;
  for (int i = 0; i < 50000; ++i) replaced += "\xEF\xBF\xBD";
  EXPECT_EQ(DecodeBytesToUtf8(std::string(50000, '\x81') + "z", "cp1252"), replaced + "z");
}

TEST(Utf8, ValidPrefixAcrossTheAsciiFastPath) {
  const std::string ascii(40, 'a');
  struct Case {
    std::string text;
    size_t prefix;
  } cases[] = {
      {"", 0},
      {ascii, 40},
      {ascii + "\xC3\xA9" + ascii, 82},
      {ascii.substr(0, 15) + "\xE2\x82\xAC" + ascii, 58},
      {ascii.substr(0, 17) + "\xF0\x9F\x98\x80", 21},
      {ascii.substr(0, 31) + "\x80" + ascii, 31},
      {ascii + "\xE2\x82", 40},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ValidPrefix(c.text.data(), c.text.size()), c.prefix) << c.text;
}

// Long runs take a vectorised path: it must find exactly what a plain character walk finds,
// wherever in the 32-byte chunks a character or a bad byte falls.
TEST(Utf8, ValidPrefixOfLongRunsMatchesACharacterWalk) {
  auto walk = [](const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u; };
      unsigned c = b(i);
      size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      if (n == 0) return i;
      for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return i;
      unsigned second = b(i + 1);
      if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
          (c == 0xF4 && second > 0x8F))
        return i;
      i += n;
    }
    return s.size();
  };
  const std::vector<std::string> pieces = {"a", "bc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                           "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF", "0123456789abcdef"};
  const std::vector<std::string> bad = {"\x80", "\xC0\xAF", "\xE0\x9F\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                        "\xF8", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF"};
  uint32_t state = 7;
  auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t length = 40 + next() % 200;
    while (text.size() < length) text += pieces[next() % pieces.size()];
    if (round % 3 != 0) text.insert(next() % (text.size() + 1), bad[next() % bad.size()]);
    if (round % 7 == 0) text += bad[next() % bad.size()];  // cut or bad at the very end
    ASSERT_EQ(Utf8ValidPrefix(text.data(), text.size()), walk(text)) << testing::PrintToString(text);
  }
}

// Every code page of the table: each byte sequence it defines decodes and encodes back to the
// same bytes. Where several sequences decode to one character (duplicates in the double-byte
// pages), the encoder may pick any of them.
TEST(Encode, CodePagesRoundTripTheirDefinedBytes) {
  const std::set<std::string> doubleByte = {"cp932", "cp936", "cp949", "cp950"};
  int pages = 0;
  for (int i = 0; i < EncodingCount; ++i) {
    std::string code = EncodingCode(i);
    if (!IsCodePage(code)) continue;
    ++pages;
    TTextDecoder decoder(code);
    TTextEncoder encoder(code);
    std::vector<std::string> sequences;
    for (int b = 0; b < 256; ++b) sequences.push_back(Bytes({b}));
    if (doubleByte.count(code))
      for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) sequences.push_back(Bytes({lead, trail}));
    std::map<std::string, std::set<std::string>> bytesOf;  // character -> sequences
    for (const std::string& seq : sequences) {
      int64_t before = decoder.Replacements();
      std::string text;
      decoder.Decode(seq.data(), seq.size(), text);
      if (decoder.Replacements() != before || CodePointCount(text) != 1) continue;
      bytesOf[text].insert(seq);
    }
    int defined = 0;
    for (const auto& [text, seqs] : bytesOf) {
      std::string back;
      encoder.Encode(text, back);
      EXPECT_TRUE(seqs.count(back)) << code << ": U+" << text << " encodes to another sequence";
      defined += static_cast<int>(seqs.size());
    }
    EXPECT_GE(defined, doubleByte.count(code) ? 7000 : 200) << code;
    EXPECT_EQ(encoder.Replacements(), 0) << code;
  }
  EXPECT_EQ(pages, 24);
}
