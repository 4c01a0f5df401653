// Delimited-text source options: session keys old and new, encoding on loading, and the reader
// they configure.
#include "model/UTxtSourceOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UMemIniFile.h"
#include "support/TestSupport.h"
#include "text/UTxtReader.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

class TxtSourceOptionsTest : public test::HomeTest {
 protected:
  // Writes the keys under [Convert] and loads a fresh options model from that file.
  std::unique_ptr<TTxtSourceOptions> Load(const std::string& keys) {
    const std::string session = File("s.qsn");
    test::WriteFile(session, "[Convert]\r\n" + keys);
    auto options = NewModel<TTxtSourceOptions>();
    options->LoadFromFile(session, "Convert");
    return options;
  }

  // The configured reader's first data record.
  Values FirstRecord(TTxtSourceOptions& options) {
    // The reader is usable only after ConfigDataReader. GotoIndex(0) followed by Next lands on the
    // first data record, after the header the keys declare.
    options.ConfigDataReader();
    TTxtReader& reader = *options.TxtReader();
    reader.Open();
    reader.GotoIndex(0);
    reader.Next();
    Values values;
    for (int i = 0; i < reader.GetColumnCount(); ++i) values.emplace_back(reader.GetValue(i));
    reader.Close();
    return values;
  }
};

TEST_F(TxtSourceOptionsTest, CurrentAndOlderKeysReadTheSameData) {
  // The tab inside quotes must stay part of the value, giving "a\tb" and not a third column.
  test::WriteFile(File("tab.txt"), "id\tname\n1\t\"a\tb\"\n");
  test::WriteFile(File("semi.txt"), "id;name\n1;x\n");
  auto current = Load("SourceFile=" + File("tab.txt") +
                      "\r\nSourceDelimiter=TAB\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n");
  EXPECT_EQ(FirstRecord(*current), (Values{"1", "a\tb"}));
  // The older DataFile, Delimiter and Header keys feed the same getters. The base name and item
  // name are the file name without its folder or extension.
  auto older = Load("DataFile=" + File("semi.txt") + "\r\nDelimiter=;\r\nHeader=1\r\n");
  EXPECT_EQ(older->GetDelimiter(), ";");
  EXPECT_TRUE(older->HasHeader());
  EXPECT_EQ(FirstRecord(*older), (Values{"1", "x"}));
  EXPECT_EQ(older->SourceBaseName, "semi");
  EXPECT_EQ(older->ItemName, "semi");
}

TEST_F(TxtSourceOptionsTest, AnOlderKeyNeverOverridesASavedSetting) {
  // Each current key is paired with an older one holding a different value. The current one wins
  // whenever it is present, except for MultiLine, where an empty current value lets the older one
  // through.
  auto options = Load("SourceDelimiter=,\r\nDelimiter=;\r\nSourceQuotedBy=\r\nQuotedBy=\"\r\n"
                      "SourceHeader=0\r\nHeader=1\r\nSourceMultiLine=\r\nMultiLine=1\r\n"
                      "SourceColumnCount=3\r\nColumnCount=7\r\n");
  EXPECT_EQ(options->GetDelimiter(), ",");
  EXPECT_EQ(options->GetQuotedBy(), "");  // saved as "no quote"
  EXPECT_FALSE(options->HasHeader());
  EXPECT_TRUE(options->GetMultiLine());  // empty current key: the older one counts
  EXPECT_EQ(options->GetColumnCount(), 3);
  // A NUL character stood for "no quote" in older files.
  EXPECT_EQ(Load(std::string("QuotedBy=") + '\0' + "\r\n")->GetQuotedBy(), "");
}

// An automatic choice is resolved at load time by reading the file. The key's spelling is matched
// without regard to case, and older names are turned into the current display names.
TEST_F(TxtSourceOptionsTest, EncodingOnLoading) {
  // The three leading bytes are the UTF-8 byte order mark.
  test::WriteFile(File("bom.txt"), "\xEF\xBB\xBF" "a\n");
  const std::string file = "SourceFile=" + File("bom.txt") + "\r\n";
  struct Case {
    std::string keys, expected;
  };
  const std::vector<Case> cases = {
      {file, "UTF-8BOM"},
      {file + "SourceEncodingName=auto DETECT\r\n", "UTF-8BOM"},
      {file + "EncodingName=UTF-8 + BOM\r\n", "UTF-8BOM"},
      {file + "SourceEncodingName=Unicode\r\n", "UCS-2LE (Unicode Little Endian)"},
      {file + "SourceEncodingName=cp1252\r\n", "CP1252 (Western European)"},
      {"SourceFile=" + File("missing.txt") + "\r\n", "Auto Detect"},  // detected when read
      // No mark, but NUL bytes at every other position.
      {"SourceFile=" + File("le.txt") + "\r\nSourceEncodingName=Auto Detect\r\n", "UCS-2LE (Unicode Little Endian)"},
  };
  // The length is passed because the bytes contain NULs, which would cut a C string short. The
  // file is written before the loop, because Load inspects it.
  test::WriteFile(File("le.txt"), std::string("i\0d\0\n\0" "1\0\n\0", 8));
  for (const auto& c : cases) EXPECT_EQ(Load(c.keys)->GetEncodingName(), c.expected) << c.keys;
}

// Settings are set one by one, saved, and checked both in the raw file and by reloading.
TEST_F(TxtSourceOptionsTest, SavesWhatItLoadsAndComparesSettings) {
  test::WriteFile(File("d.csv"), "a\n");
  auto options = NewModel<TTxtSourceOptions>();
  options->SetSourceFile(File("d.csv"));
  options->SetEncodingName("UTF-8");
  options->SetStartRow(2);
  options->SetDelimiter("\t");
  options->SetQuotedBy("");
  options->SetHeader(true);
  options->SetMultiLine(true);
  options->SetColumnCount(4);
  options->SaveToFile(File("s.qsn"), "Convert");
  TMemIniFile ini(File("s.qsn"));
  // A tab is saved as the word TAB.
  EXPECT_EQ(ini.ReadString("Convert", "SourceDelimiter", "?"), "TAB");
  // No quote is written as a present but empty key. An absent key would let an older QuotedBy
  // value take over on loading.
  EXPECT_TRUE(ini.ValueExists("Convert", "SourceQuotedBy"));
  EXPECT_EQ(ini.ReadString("Convert", "SourceQuotedBy", "?"), "");
  EXPECT_EQ(ini.ReadString("Convert", "TxtStartRow", ""), "2");

  auto loaded = NewModel<TTxtSourceOptions>();
  loaded->LoadFromFile(File("s.qsn"), "Convert");
  // A reload equals the original, but a changed quote or source file makes it differ.
  EXPECT_TRUE(loaded->IsSame(*options));
  EXPECT_EQ(loaded->GetSourceFile(), File("d.csv"));
  loaded->SetQuotedBy("'");
  EXPECT_FALSE(loaded->IsSame(*options));
  loaded->SetQuotedBy("");
  loaded->SetSourceFile(File("other.csv"));
  EXPECT_FALSE(loaded->IsSame(*options));  // a single source compares its file
}

TEST_F(TxtSourceOptionsTest, FolderMemberTakesTheItemFile) {
  auto options = NewModel<TTxtSourceOptions>();
  // With SetTypeNToN, SetSourceItem makes the item's file the source file, the parser's file and
  // the description.
  options->SetType = SetTypeNToN;
  options->SetSourceItem("/in/a.csv");
  EXPECT_EQ(options->GetSourceFile(), "/in/a.csv");
  EXPECT_EQ(options->ParseOptions->SourceFile, "/in/a.csv");
  EXPECT_EQ(options->GetSourceDesc(), "/in/a.csv");
}

}  // namespace
}  // namespace quarlen
