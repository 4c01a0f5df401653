// The INI reader: one section as one row, files without sections, quoting, encodings and line
// ends, and the single-row index check.
#include "readers/UIniReader.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using Strings = std::vector<std::string>;

struct TRow {
  Strings Columns, Values;
};

class IniReaderTest : public ::testing::Test {
 protected:
  TRow Read(const std::string& bytes, const std::string& section) {
    test::WriteFile(Dir.File("f.ini"), bytes);
    TIniReader reader;
    reader.SetFileName(Dir.File("f.ini"));
    reader.SetSection(section);
    reader.Open();
    EXPECT_EQ(reader.GetRecordCount(), 1);
    reader.GotoIndex(0);
    EXPECT_TRUE(reader.HasNext());
    reader.Next();
    EXPECT_FALSE(reader.HasNext());
    TRow row;
    for (int c = 0; c < reader.GetColumnCount(); ++c) {
      row.Columns.push_back(reader.GetColumnName(c));
      row.Values.emplace_back(reader.GetValue(c));
    }
    return row;
  }
  test::TempDir Dir;
};

TEST_F(IniReaderTest, ChosenSectionIsOneRow) {
  struct Case {
    const char* text;
    const char* section;
    Strings columns, values;
  } cases[] = {
      {"[a]\nx=0\n[b]\nx=1\ny=\"two\"\n", "b", {"x", "y"}, {"1", "two"}},
      // Section names without regard to letter case, CR LF, blanks around "=", comments,
      // lines before the first section, a repeated key keeping its last value, quotes.
      {"top=1\r\n[Main]\r\n; note\r\n# note\r\n  host =  example.org \r\nport=1\r\nport=2\r\n"
       "q='it''s'\r\nd=\"say \"\"hi\"\"\" tail\r\nbare\r\n",
       "MAIN",
       {"host", "port", "q", "d", "bare"},
       {"example.org", "2", "it's", "say \"hi\"", ""}},
      // A repeated section adds to the first; "\" leaves the names.
      {"[s]\na\\b=1\n[t]\nz=0\n[S]\nc=2\n", "s", {"ab", "c"}, {"1", "2"}},
      // A section that does not exist: no columns, one empty row.
      {"[a]\nx=1\n", "zz", {}, {}},
  };
  for (const Case& c : cases) {
    TRow row = Read(c.text, c.section);
    EXPECT_EQ(row.Columns, c.columns) << c.text;
    EXPECT_EQ(row.Values, c.values) << c.text;
  }
}

TEST_F(IniReaderTest, FileWithoutSections) {
  TRow row = Read("# comment\nhost: db.local\npath=/usr/local \\\n   bin \\\n  more\n! bang\nname = x\n", "");
  EXPECT_EQ(row.Columns, (Strings{"host", "path", "name"}));
  EXPECT_EQ(row.Values, (Strings{"db.local", "/usr/local bin more", "x"}));
  EXPECT_EQ(Read("a=1\n", "Default").Values, (Strings{"1"}));

  TIniReader reader;
  reader.SetFileName(Dir.File("f.ini"));
  reader.ReadSectionNames();
  EXPECT_EQ(reader.GetSectionNames().Items(), (Strings{"Default"}));
  reader.LoadSectionValues("Default");
  EXPECT_EQ(reader.GetSectionValues().Items(), (Strings{"a=1"}));

  TStringList lines;
  lines.SetText("#c\nk: v\nk2 = a \\\nb\n");
  PrepareSectionlessLines(lines);
  EXPECT_EQ(lines.Items(), (Strings{"k= v", "k2 = a b"}));
}

TEST_F(IniReaderTest, EncodingsByMark) {
  TRow utf8 = Read("\xEF\xBB\xBF[s]\r\nname=Zo\xC3\xAB\r\n", "s");
  EXPECT_EQ(utf8.Values, (Strings{"Zo\xC3\xAB"}));
  // UTF-16 LE with its mark: "[s]\r\nk=\u00e9\r\n".
  std::string u16("\xFF\xFE", 2);
  for (char c : std::string("[s]\r\nk=")) u16 += std::string(1, c) + std::string(1, '\0');
  u16 += std::string("\xE9\0\r\0\n\0", 6);
  TRow wide = Read(u16, "S");
  EXPECT_EQ(wide.Columns, (Strings{"k"}));
  EXPECT_EQ(wide.Values, (Strings{"\xC3\xA9"}));
}

TEST_F(IniReaderTest, SingleRowIndexAndDescription) {
  test::WriteFile(Dir.File("f.ini"), "[b]\nx=1\n");
  TIniReader reader;
  reader.SetFileName(Dir.File("f.ini"));
  reader.SetSection("b");
  reader.Open();
  EXPECT_EQ(reader.GetPositionText(), " Row 1");
  EXPECT_EQ(reader.GetDescription(), "From File: " + Dir.File("f.ini") + " Section b");
  EXPECT_EQ(test::ErrorOf([&] { reader.GotoIndex(0); }), "");
  EXPECT_EQ(test::ErrorOf([&] { reader.GotoIndex(1); }), "Index out range. Index: 1, Total: 1");
  reader.SetSection("");
  reader.Open();
  EXPECT_EQ(reader.GetSection(), "Default");
  EXPECT_EQ(reader.GetColumnCount(), 0);
}

}  // namespace
}  // namespace quarlen
