/*
 * Tests an in-memory INI store that parses text or a file into sections and keys. Lookups ignore
 * letter case, and values come back trimmed. Writes change only the lines they touch, keeping
 * comments, odd lines and spacing. GetText and UpdateFile give the text back with every line ended
 * by CR LF. A file that does not exist loads as empty, and only UpdateFile reports a write
 * failure.
 */
#include "app/UMemIniFile.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Mixes both comment signs, a key and a bracketed name padded with spaces, LF and CR LF endings,
// and a line with no '=', and starts with three bytes before the first comment that GetText later
// drops.
const char* const kSample =
    "\xEF\xBB\xBF; leading comment\n"
    "[Source]\n"
    "File=C:\\data\\a.csv\n"
    "Quote=\"x;y\" # not a comment\n"
    "# hash comment\n"
    "  Spaced Key  =  spaced value  \n"
    "Flag=1\n"
    "\n"
    " [ Dest ]\r\n"
    "Name=out.txt\r\n"
    "NoEquals line\r\n";

// Returned by value, so each test edits its own freshly parsed copy.
TMemIniFile Sample() {
  TMemIniFile ini;
  ini.SetText(kSample);
  return ini;
}

}  // namespace

TEST(MemIniFile, Reads) {
  TMemIniFile ini = Sample();
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"Source", "File", "C:\\data\\a.csv"},
      {"SOURCE", "file", "C:\\data\\a.csv"},
      {"Source", "Quote", "\"x;y\" # not a comment"},
      {"Source", "spaced key", "spaced value"},
      {"Dest", "Name", "out.txt"},
      {"Source", "# hash comment", "?"},
      {"Source", "Name", "?"},
      {"Missing", "File", "?"},
      {"Dest", "NoEquals line", "?"},
  };
  // A ';' or '#' after a value's text stays in the value; comment lines and lines without '=' are
  // never keys, so they read as the default "?".
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.expected) << c.section << "/" << c.key;

  TStringList list;
  ini.ReadSections(list);
  // Section names come trimmed inside their brackets, so " [ Dest ]" lists as "Dest"; keys keep
  // file order and their stored letter case.
  EXPECT_EQ(list, (TStringList{"Source", "Dest"}));
  ini.ReadSection("source", list);
  EXPECT_EQ(list, (TStringList{"File", "Quote", "Spaced Key", "Flag"}));
  ini.ReadSectionValues("Dest", list);
  EXPECT_EQ(list, (TStringList{"Name=out.txt"}));
  ini.ReadSection("Missing", list);
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(ini.SectionExists("dest"));
  EXPECT_FALSE(ini.SectionExists("none"));
  EXPECT_TRUE(ini.ValueExists("Source", "FLAG"));
  // A key counts only in its own section: Flag is in Source, not Dest.
  EXPECT_FALSE(ini.ValueExists("Dest", "Flag"));
}

TEST(MemIniFile, TypedReads) {
  TMemIniFile ini;
  ini.SetText("[S]\nEmpty=\nOne=1\nOneX=1abc\nZero=0\nMinus=-1\nTrue=True\nYes=yes\n"
              "Int= 42 \nNeg=-7\nHex=0x1F\nDollar=$ff\nBad=12a\n");
  struct BoolCase {
    const char* key;
    // In this table ReadBool is true only for values starting with '1', while ReadIniBool also
    // takes -1, True and 42 as true and falls back to the default for "yes".
    bool def, expected, iniBool;  // ReadBool, then ReadIniBool
  } bools[] = {
      {"Missing", true, true, true}, {"Missing", false, false, false},
      {"Empty", true, true, true},   {"Empty", false, false, false},
      {"One", false, true, true},    {"OneX", false, true, true},
      {"Zero", true, false, false},  {"Minus", false, false, true},
      {"True", false, false, true},  {"Yes", true, false, true},
      {"Yes", false, false, false},  {"Int", false, false, true},
  };
  for (const BoolCase& c : bools) {
    EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.expected) << c.key << " " << c.def;
    EXPECT_EQ(ReadIniBool(ini, "S", c.key, c.def), c.iniBool) << c.key << " " << c.def;
  }
  EXPECT_EQ(ini.ReadInteger("S", "Int", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "Neg", 0), -7);
  // Both "0x" and "$" mark hexadecimal: 0x1F is 31 and $ff is 255, while "12a" is not a number and
  // gives the default 5.
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Dollar", 0), 255);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 5), 5);
}

TEST(MemIniFile, WritesKeepEverythingElse) {
  TMemIniFile ini = Sample();
  ini.WriteString("source", "FILE", "b.csv");    // replaced in place, stored name kept
  ini.WriteString("Source", "New", "v;w");       // appended after the last line, before the blank
  // New keys go after the section's last line, even the one without '=', and booleans are written
  // as 1 and 0; a new section goes at the end.
  ini.WriteInteger("Dest", "Count", -3);
  ini.WriteBool("Dest", "On", true);
  ini.WriteBool("Dest", "Off", false);
  ini.WriteString("Added", "K", "");
  EXPECT_EQ(ini.GetText(),
            "; leading comment\r\n"
            "[Source]\r\n"
            "File=b.csv\r\n"
            "Quote=\"x;y\" # not a comment\r\n"
            "# hash comment\r\n"
            "  Spaced Key  =  spaced value  \r\n"
            "Flag=1\r\n"
            "New=v;w\r\n"
            "\r\n"
            " [ Dest ]\r\n"
            "Name=out.txt\r\n"
            "NoEquals line\r\n"
            "Count=-3\r\n"
            "On=1\r\n"
            "Off=0\r\n"
            "[Added]\r\n"
            "K=\r\n");

  // Deleting a missing key or section does nothing; erasing Dest removes its header and all its
  // lines, but the blank line before it belongs to Source and stays.
  ini.DeleteKey("SOURCE", "quote");
  ini.DeleteKey("Source", "absent");
  ini.EraseSection("dest");
  ini.EraseSection("absent");
  EXPECT_EQ(ini.GetText(),
            "; leading comment\r\n"
            "[Source]\r\n"
            "File=b.csv\r\n"
            "# hash comment\r\n"
            "  Spaced Key  =  spaced value  \r\n"
            "Flag=1\r\n"
            "New=v;w\r\n"
            "\r\n"
            "[Added]\r\n"
            "K=\r\n");
}

TEST(MemIniFile, FileRoundTrip) {
  test::TempDir dir;
  std::string path = dir.File("a.ini");
  TMemIniFile missing(path);
  EXPECT_FALSE(missing.SectionExists("App"));
  missing.WriteString("App", "Key", "value");
  missing.UpdateFile();
  EXPECT_EQ(test::ReadFile(path), "[App]\r\nKey=value\r\n");

  test::WriteFile(path, kSample);
  TMemIniFile loaded(path);
  EXPECT_EQ(loaded.ReadString("Dest", "Name", ""), "out.txt");
  // Saving and loading again gives the same text, so the written form parses back unchanged.
  loaded.UpdateFile();
  TMemIniFile again(path);
  EXPECT_EQ(again.GetText(), loaded.GetText());

  loaded.Rename(dir.File("other.ini"), true);
  EXPECT_EQ(loaded.GetText(), "");
  EXPECT_EQ(loaded.FileName(), dir.File("other.ini"));

  // Neither the constructor nor WriteString touches the missing folder; the failure shows only
  // when UpdateFile writes.
  TMemIniFile bad(dir.File("no/such/folder/x.ini"));
  bad.WriteString("A", "B", "C");
  EXPECT_THROW(bad.UpdateFile(), EInOutError);
}

TEST(MemIniFile, LoneCarriageReturnEndsALine) {
  TMemIniFile ini("");
  // A lone CR ends a line, so ";;;ig" is a comment line of its own and A keeps only "parts".
  ini.SetText("[S]\rA=parts\r;;;ig\rB=2\r\nC=3\n");
  EXPECT_EQ(ini.ReadString("S", "A", ""), "parts");
  EXPECT_EQ(ini.ReadString("S", "B", ""), "2");
  EXPECT_EQ(ini.ReadString("S", "C", ""), "3");
  // What is written reads back the same.
  TMemIniFile again("");
  again.SetText(ini.GetText());
  EXPECT_EQ(again.GetText(), ini.GetText());
  EXPECT_EQ(again.ReadString("S", "A", ""), "parts");
}
