/*
 * Covers reading and writing text files inside a temporary folder: first lines, head and tail
 * bytes and whole files decoded to UTF-8, previews of long files, saving, appending, writability,
 * folder creation, size texts and file-name parts. Each test writes exact bytes with
 * test::WriteFile and compares the decoded strings, whose lines mostly end in CR LF.
 */
#include "text/UTextFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

TEST(TextFile, FirstLinesInTheFilesEncoding) {
  test::TempDir dir;
  // 16 bytes: the FF FE mark, then UTF-16LE "a", CR LF, "é", CR LF, "c"; the explicit length keeps
  // the NUL bytes.
  test::WriteFile(dir.File("le"), std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0\r\0\n\0c\0", 16));
  TStringList lines;
  lines.Add("stale");
  // "stale" must be gone afterwards: only the first two lines, "a" and "é", remain, without their
  // line ends.
  ReadFirstLines(dir.File("le"), 2, lines);
  EXPECT_EQ(lines.Items(), (std::vector<std::string>{"a", "\xC3\xA9"}));
  // Five lines are asked for but only three exist; each one, including the unterminated "c", ends
  // in CR LF.
  EXPECT_EQ(ReadFirstLinesText(dir.File("le"), "", 5), "a\r\n\xC3\xA9\r\nc\r\n");
  test::WriteFile(dir.File("cp"), "caf\xE9\nx");
  EXPECT_EQ(ReadFirstLine(dir.File("cp"), "cp1252"), "caf\xC3\xA9");
  test::WriteFile(dir.File("empty"), "");
  EXPECT_EQ(ReadFirstLine(dir.File("empty")), "");
  // An empty file reads as "", but a missing file throws.
  EXPECT_THROW(ReadFirstLine(dir.File("missing")), EInOutError);
}

TEST(TextFile, HeadAndTailBytesDecoded) {
  test::TempDir dir;
  test::WriteFile(dir.File("f"), "\xEF\xBB\xBF" "abc\xC3\xA9xyz");
  // The head is 5 raw bytes: the 3-byte mark plus "ab".
  EXPECT_EQ(ReadFileHead(dir.File("f"), "", 5), "\xEF\xBB\xBF" "ab");  // the mark is text here
  EXPECT_EQ(ReadFileTail(dir.File("f"), "utf8", 5), "\xC3\xA9xyz");
  // The last 4 bytes begin inside é, so its lone second byte becomes U+FFFD.
  EXPECT_EQ(ReadFileTail(dir.File("f"), "utf8", 4), "\xEF\xBF\xBDxyz");  // a cut character
  EXPECT_EQ(ReadFileTail(dir.File("f"), "utf8", 100), "\xEF\xBB\xBF" "abc\xC3\xA9xyz");
  // An odd tail of a UTF-16 file still starts on a character.
  test::WriteFile(dir.File("le"), std::string("a\0b\0c\0", 6));
  // A 3-byte tail of 6 bytes would begin in the second half of "b"; only "c" comes back, so the
  // start moves forward to a whole unit.
  EXPECT_EQ(ReadFileTail(dir.File("le"), "ucs2le", 3), "c");
  EXPECT_EQ(ReadFileHead(dir.File("le"), "ucs2le", 4), "ab");
  // "UTF-16" reads a part from the middle in the order of the file's mark; big endian without one.
  test::WriteFile(dir.File("u16"), std::string("\xFF\xFE" "a\0b\0c\0", 8));
  EXPECT_EQ(ReadFileTail(dir.File("u16"), "UTF-16", 3), "c");
  EXPECT_EQ(ReadFileTail(dir.File("u16"), "UTF-16LE", 3), "c");
  test::WriteFile(dir.File("u16"), std::string("\0a\0b\0c", 6));
  // Without a mark, "UTF-16" reads big endian: the 5-byte tail begins inside "a" and yields "bc".
  EXPECT_EQ(ReadFileTail(dir.File("u16"), "UTF-16", 5), "bc");
  // The mark of UTF-32 is detected; a tail starts on a whole unit.
  test::WriteFile(dir.File("u32"), std::string("\xFF\xFE\0\0" "a\0\0\0b\0\0\0", 12));
  EXPECT_EQ(ReadFileHead(dir.File("u32"), "", 8), "\xEF\xBB\xBF" "a");
  // The 6-byte tail of 12 bytes begins inside the unit of "a", so only "b" is returned.
  EXPECT_EQ(ReadFileTail(dir.File("u32"), "", 6), "b");
}

TEST(TextFile, LastLines) {
  struct Case {
    const char* text;
    int count;
    const char* expected;
  } cases[] = {
      {"a\nb\nc\n", 0, "a\nb\nc\n"},
      {"a\nb\nc\n", 3, "a\nb\nc\n"},
      {"a\nb\nc", 2, "b\r\nc\r\n"},
      {"a\r\nb\rc\n", 1, "c\r\n"},
      {"", 2, ""},
  };
  // When the count is 0 or covers every line, the text comes back unchanged; otherwise the kept
  // lines end in CR LF, and a lone CR also ends a line.
  for (const auto& c : cases) EXPECT_EQ(LastLines(c.text, c.count), c.expected) << c.text;
}

TEST(TextFile, PreviewOfSmallAndLargeFiles) {
  test::TempDir dir;
  std::string path = dir.File("f");
  test::WriteFile(path, NumberedLines(150));
  std::string preview = GetFilePreviewText(path, "", 150);
  EXPECT_TRUE(preview.starts_with("line 1\r\n"));
  EXPECT_NE(preview.find("line 80\r\n\r\n\r\n...\r\n\r\n\r\nline 131\r\n"), std::string::npos);
  EXPECT_EQ(preview.find("line 81\r\n"), std::string::npos);
  EXPECT_TRUE(preview.ends_with("line 150\r\n"));

  test::WriteFile(path, NumberedLines(20));
  EXPECT_EQ(GetFilePreviewText(path, "UTF-8", 20), ReadFirstLinesText(path, "", 100));

  test::WriteFile(path, std::string(100001, 'x'));
  preview = GetFilePreviewText(path, "", 1);
  // One 100001-character line is cut after 100000 characters, followed by the separator and no
  // tail.
  EXPECT_EQ(preview, std::string(100000, 'x') + "\r\n\r\n...\r\n\r\n\r\n");
}

TEST(TextFile, LoadWholeFiles) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* encoding;
    const char* text;
  } cases[] = {
      {"\xEF\xBB\xBF" "a\nb", "UTF-8BOM", "a\r\nb\r\n"},
      {"\xEF\xBB\xBF" "a\nb", "Auto Detect", "a\r\nb\r\n"},
      {"a\rb\r\n", "utf8", "a\r\nb\r\n"},
      {std::string("\xFF\xFE" "x\0\n\0", 6), "ucs2le", "x\r\n"},
      {std::string("\xFE\xFF\0x\0\r", 6), "", "x\r\n"},
      {"\xE9\n", "ANSI", "\xC3\xA9\r\n"},
      {"\xE9\n", "CP1252 (Western European)", "\xC3\xA9\n"},  // other code pages keep line ends
      {"\xF6\r\n", "koi8", "\xD0\x96\r\n"},
      // Names iconv knows, as written or without their "-"; the marks of UTF-32 detected.
      {"\xCF\xF0\n", "windows-1251", "\xD0\x9F\xD1\x80\n"},
      {"\xCF\xF0\n", "windows1251", "\xD0\x9F\xD1\x80\n"},
      {std::string("\xFF\xFE\0\0" "x\0\0\0\n\0\0\0", 12), "", "x\n"},
      {std::string("\0\0\xFE\xFF\0\0\0x", 8), "Auto Detect", "x"},
      {std::string("\0\0\0x", 4), "UTF-32", "x"},
      {std::string("\xFF\xFE" "x\0", 4), "UTF-16", "x"},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir.File("f"), c.bytes);
    // Named UTF-8, ANSI, UCS-2 and detected files end every line, the last one included, in CR LF.
    // UTF-32 and the "UTF-16" name keep the text's line ends and add none.
    EXPECT_EQ(LoadTextFile(dir.File("f"), c.encoding), c.text) << c.encoding;
  }
  test::WriteFile(dir.File("f"), std::string("\xFF\xFE" "a\0\n\0", 6));
  EXPECT_EQ(LoadFileText(dir.File("f")), "a\r\n");
  test::WriteFile(dir.File("f"), "\xC3\xA9\nz");
  // Text without a mark is still decoded as UTF-8, with CR LF line ends.
  EXPECT_EQ(LoadFileText(dir.File("f")), "\xC3\xA9\r\nz\r\n");
}

TEST(TextFile, SaveAppendAndWriteTests) {
  test::TempDir dir;
  std::string path = dir.File("out.txt");
  SaveTextToFile("one", path);
  AppendTextToFile("two", path);
  // Each call ends its text with CR LF.
  EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\n");
  SaveTextToFile("x", "");  // no file name: nothing happens
  AppendTextToFile("x", "");

  EXPECT_EQ(TryCreateFile(dir.File("new.txt")), "");
  // An empty string means success, and the new file holds a single CR LF.
  EXPECT_EQ(test::ReadFile(dir.File("new.txt")), "\r\n");
  std::string error = TryCreateFile(dir.File("no/such/folder/f.txt"));
  EXPECT_NE(error.find("Cannot create file"), std::string::npos) << error;
  EXPECT_NE(error.find("no/such/folder/f.txt"), std::string::npos) << error;
  EXPECT_THROW(SaveTextToFile("x", dir.Path()), EInOutError);

  // A file that does not exist counts as writable, but a folder does not.
  EXPECT_TRUE(IsFileWritable(dir.File("absent")));
  EXPECT_TRUE(IsFileWritable(path));
  EXPECT_FALSE(IsFileWritable(dir.Path()));

  ForceFolders(dir.File("a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
}

TEST(TextFile, SizeTexts) {
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.000 KB"},
      {1536, "1.500 KB"},
      {1048575, "1023.999 KB"},
      {1048576, "1.000 MB"},
      {3 * 1048576 / 2, "1.500 MB"},
      {3LL * 1073741824, "   3.000 GB"},
      {1536LL * 1073741824, "1536.000 GB"},
  };
  // Below 1024 bytes the size is shown in whole bytes, above it with three decimals. 1048575/1024
  // = 1023.999 stays in KB. GB texts are padded to eight characters.
  for (const auto& c : cases) EXPECT_EQ(FileSizeText(c.size), c.text) << c.size;
  test::TempDir dir;
  test::WriteFile(dir.File("f"), std::string(1536, 'x'));
  EXPECT_EQ(GetFileSizeText(dir.File("f")), "1.500 KB");
  EXPECT_THROW(GetFileSizeText(dir.File("missing")), EInOutError);
}

TEST(TextFile, FileNameParts) {
  struct Case {
    const char* name;
    const char* withoutExt;
    const char* baseName;
  } cases[] = {
      {"report", "report", "report"},
      {"a.csv.csv", "a.csv", "a.csv"},
      {"x.b.y.b", "x.b.y", "x.b.y"},
      {"/data/in.v2/orders.csv", "/data/in.v2/orders", "orders"},
      {"/data/in.v2/orders", "/data/in.v2/orders", "orders"},
  };
  // Only the last extension is removed, and dots in folder names are left alone; the base name
  // also drops the folder.
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveFileExt(c.name), c.withoutExt) << c.name;
    EXPECT_EQ(ExtractFileBaseName(c.name), c.baseName) << c.name;
  }
}
