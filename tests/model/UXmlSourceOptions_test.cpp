// XML source options: item names from paths, the session keys with the older "RecordTag",
// the settings handed to the reader (with the default path of a many-to-many member), and the
// column look-up with the "^" suffix toggled.
#include "model/UXmlSourceOptions.h"

#include <gtest/gtest.h>

#include "app/UMemIniFile.h"
#include "model/SessionTestFactory.h"
#include "readers/UXmlReader.h"

namespace quarlen {
namespace {

// Load writes the given key lines under a "[Convert]" header into a session file and loads a fresh
// options object from it; each key line must end in CR LF.
class XmlSourceTest : public test::SessionTest {
 protected:
  std::unique_ptr<TXmlSourceOptions> Load(const std::string& keys) {
    std::string file = Data("s.qsn", "[Convert]\r\n" + keys);
    auto options = NewModel<TXmlSourceOptions>();
    options->LoadFromFile(file, "Convert");
    return options;
  }
};

// XmlItemName takes the element just before the last one in a "|"-separated path, drops the angle
// brackets and turns ":" into "_"; a single element names itself, and "|row", with no brackets, is
// kept whole.
TEST(XmlItemName, NamedAfterTheContainer) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"<orders>|<order>", "orders"}, {"<root>|<data>|<row>", "data"}, {"<ns:list>|<ns:item>", "ns_list"},
      {"<root>", "root"},         {"|row", "|row"},                  {"<a>|<b>|<a>|<b>", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlItemName(c.path), c.name) << c.path;
}

TEST_F(XmlSourceTest, KeysRoundTripAndOlderRecordTag) {
  auto options = Load("SourceFile=in/books.xml\r\nDataItem=<catalog>|<book>\r\nSublevel=2\r\nRecordOn=author\r\n");
  EXPECT_EQ(options->DataItem, "<catalog>|<book>");
  EXPECT_EQ(options->Sublevel, 2);
  EXPECT_EQ(options->RecordOn, "author");
  EXPECT_EQ(options->ItemName, "catalog");
  options->SaveToFile(File("out.qsn"), "Convert");
  std::string saved = test::ReadFile(File("out.qsn"));
  EXPECT_NE(saved.find("SourceUrl=\r\nDataItem=<catalog>|<book>\r\nSublevel=2\r\nRecordOn=author\r\n"), std::string::npos)
      << saved;
  auto again = NewModel<TXmlSourceOptions>();
  again->LoadFromFile(File("out.qsn"), "Convert");
  EXPECT_TRUE(again->IsSame(*options));
  again->Sublevel = 3;
  EXPECT_FALSE(again->IsSame(*options));

  // The older RecordTag=row key is read as DataItem "|row" with Sublevel 1.
  auto old = Load("SourceFile=in/rows.xml\r\nRecordTag=row\r\n");
  EXPECT_EQ(old->DataItem, "|row");
  EXPECT_EQ(old->ItemName, "|row");
  EXPECT_EQ(old->Sublevel, 1);
  // With neither DataItem nor RecordTag, the path stays empty and ItemName falls back to the
  // source file's base name, "rows".
  auto none = Load("SourceFile=in/rows.xml\r\n");
  EXPECT_EQ(none->DataItem, "");
  EXPECT_EQ(none->ItemName, "rows");
}

// IndexOfColumn ignores case and matches with or without the "^1" suffix: "price" finds "Price^1",
// "Name^1" finds "Name", and an unknown name gives -1.
TEST_F(XmlSourceTest, IndexOfColumnTogglesTheSuffix) {
  auto options = NewModel<TXmlSourceOptions>();
  options->OriginNames.SetText("id\nPrice^1\nName\n");
  EXPECT_EQ(options->IndexOfColumn("price"), 1);
  EXPECT_EQ(options->IndexOfColumn("Price^1"), 1);
  EXPECT_EQ(options->IndexOfColumn("Name^1"), 2);
  EXPECT_EQ(options->IndexOfColumn("nothing"), -1);
}

TEST_F(XmlSourceTest, ReaderSettingsAndTheDefaultPathOfAManyToManyMember) {
  Data("orders.xml", "<orders><order><id>1</id></order></orders>");
  auto options = NewModel<TXmlSourceOptions>();
  options->SetSourceFile(File("orders.xml"));
  options->SetDataItem("<shop>|<sale>");
  options->RecordOn = "x";
  options->Sublevel = 2;
  options->ConfigDataReader();
  // The pointer is read again after the second ConfigDataReader, so the test expects that call to
  // reconfigure the same reader rather than replace it.
  TXmlReader* reader = options->XmlReader();
  EXPECT_EQ(reader->DataItem, "<shop>|<sale>");  // one-to-one: used as saved
  EXPECT_EQ(reader->Sublevel, 2);
  EXPECT_EQ(reader->RecordOn, "x");
  EXPECT_EQ(options->ItemName, "shop");

  // For a many-to-many member the reader gets the path found in the file's own content,
  // <orders>|<order>, and ItemName follows it.
  options->SetType = SetTypeNToN;
  options->ConfigDataReader();
  EXPECT_EQ(reader->DataItem, "<orders>|<order>");
  EXPECT_EQ(options->ItemName, "orders");
  EXPECT_EQ(options->DataItem, "<shop>|<sale>");  // the model keeps its own path
}

}  // namespace
}  // namespace quarlen
