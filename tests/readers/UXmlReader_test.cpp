// The XML reader: records by value-node path, levels spread into columns, attributes,
// repeated elements, Record On rows, the preview limit, and the errors of bad paths and files.
#include "readers/UXmlReader.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

struct TTable {
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
  int RecordCount = 0;
};

class XmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  void TearDown() override { TXmlDocCache::Clear(); }

  // `positioned`: GotoIndex(0) before reading, as the engine does; the wizard's preview reads
  // straight after Open.
  TTable Read(const std::string& xml, const std::string& path, int sublevel = 1, const std::string& recordOn = "",
              bool positioned = true) {
    std::string file = Dir.File("f" + std::to_string(++FFiles) + ".xml");
    test::WriteFile(file, xml);
    TXmlReader reader;
    reader.SetFileName(file);
    reader.DataItem = path;
    reader.Sublevel = sublevel;
    reader.RecordOn = recordOn;
    reader.Open();
    TTable table;
    table.RecordCount = reader.GetRecordCount();
    for (int c = 0; c < reader.GetColumnCount(); ++c) table.Columns.push_back(reader.GetColumnName(c));
    if (positioned) reader.GotoIndex(0);
    while (reader.HasNext()) {
      reader.Next();
      std::vector<std::string> row;
      for (int c = 0; c < reader.GetColumnCount(); ++c) row.emplace_back(reader.GetValue(c));
      table.Rows.push_back(row);
    }
    return table;
  }

  std::string File(const std::string& xml) {
    std::string file = Dir.File("g" + std::to_string(++FFiles) + ".xml");
    test::WriteFile(file, xml);
    return file;
  }

  test::TempDir Dir;
  int FFiles = 0;
};

using Strings = std::vector<std::string>;
using Rows = std::vector<Strings>;

const char* Orders =
    "<orders><order id=\"1\"><item>A</item></order><order id=\"2\"><item>B</item></order></orders>";

TEST_F(XmlReaderTest, RecordsChildElementsThenAttributes) {
  TTable t = Read(Orders, "<orders>|<order>");
  EXPECT_EQ(t.RecordCount, 2);
  EXPECT_EQ(t.Columns, (Strings{"item", "id"}));
  EXPECT_EQ(t.Rows, (Rows{{"A", "1"}, {"B", "2"}}));

  // The position text names the record just read, counted from 1.
  std::string file = File(Orders);
  TXmlReader reader;
  reader.SetFileName(file);
  reader.DataItem = "<orders>|<order>";
  reader.Open();
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.GetPositionText(), " Row 1");
  reader.Next();
  EXPECT_EQ(reader.GetPositionText(), " Row 2");
  EXPECT_EQ(reader.GetDescription(), "From File: " + file);
  reader.GotoIndex(1);
  EXPECT_EQ(reader.GetValue(0), "A");
  reader.GotoIndex(5);  // stops at the end
  EXPECT_FALSE(reader.HasNext());
}

TEST_F(XmlReaderTest, SublevelsSpreadNestedContent) {
  const char* xml =
      "<orders><order id=\"1\"><item>A</item><addr><city>X</city></addr><note/><flag on=\"1\"/></order></orders>";
  struct Case {
    int sublevel;
    Strings columns;
    Strings values;
  } cases[] = {
      {1, {"item", "addr", "note", "flag", "id"}, {"A", "<addr><city>X</city></addr>", "", "<flag on=\"1\"></flag>", "1"}},
      {2, {"item", "addr/city", "note", "flag/on", "id"}, {"A", "X", "", "1", "1"}},
      {3, {"item/item", "city", "note/note", "flag/on", "id"}, {"A", "X", "", "1", "1"}},
  };
  for (const Case& c : cases) {
    TTable t = Read(xml, "<orders>|<order>", c.sublevel);
    EXPECT_EQ(t.Columns, c.columns) << c.sublevel;
    EXPECT_EQ(t.Rows, (Rows{c.values})) << c.sublevel;
  }
}

TEST_F(XmlReaderTest, RepeatedElementsPathsAndWholeDocument) {
  // A repeated element holds the XML text of the last one.
  TTable repeated = Read("<r><row><item>A</item><item>B</item></row></r>", "<r>|<row>");
  EXPECT_EQ(repeated.Rows, (Rows{{"<item>B</item>"}}));

  // A deeper container: the first data element of the root.
  TTable deep = Read("<root><meta><v>m</v></meta><data><row><v>1</v></row><row><v>2</v></row></data></root>",
                     "<root>|<data>|<row>");
  EXPECT_EQ(deep.Rows, (Rows{{"1"}, {"2"}}));

  // No record name: the document is one record made of the root's children and attributes.
  TTable whole = Read("<cfg version=\"3\"><name>n</name><size>4</size></cfg>", "<cfg>");
  EXPECT_EQ(whole.Columns, (Strings{"name", "size", "version"}));
  EXPECT_EQ(whole.Rows, (Rows{{"n", "4", "3"}}));

  // A path saved by an old session: "|" and the bare record name.
  TTable old = Read(Orders, "|order");
  EXPECT_EQ(old.Rows.size(), 2u);

  // Columns come from the first ten records.
  std::string many = "<r>";
  for (int i = 0; i < 12; ++i) many += "<x><a>" + std::to_string(i) + "</a>" + (i == 11 ? "<late>z</late>" : "") + "</x>";
  many += "</r>";
  TTable first10 = Read(many, "<r>|<x>");
  EXPECT_EQ(first10.Columns, (Strings{"a"}));
  EXPECT_EQ(first10.Rows.size(), 12u);
}

TEST_F(XmlReaderTest, RealLookingDocument) {
  // Namespaces as written, CDATA, entities, comments, mixed indentation and a BOM.
  const char* xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!-- exported 2024-05-01 -->\r\n"
      "<cat:catalog xmlns:cat=\"urn:catalog\" xmlns:p=\"urn:price\">\r\n"
      "  <cat:book isbn=\"978-0\" p:currency=\"EUR\">\r\n"
      "    <cat:title>Fish &amp; Chips</cat:title>\r\n"
      "    <!-- a comment between fields -->\r\n"
      "    <cat:blurb><![CDATA[<b>bold</b> & more]]></cat:blurb>\r\n"
      "    <p:price>12.50<!-- net --></p:price>\r\n"
      "  </cat:book>\r\n"
      "<cat:book isbn=\"978-1\"><cat:title>Caf&#233; &#x263A;</cat:title><cat:blurb/><p:price>7</p:price></cat:book>\r\n"
      "</cat:catalog>\r\n";
  TTable t = Read(xml, "<cat:catalog>|<cat:book>");
  EXPECT_EQ(t.Columns, (Strings{"cat:title", "cat:blurb", "p:price", "isbn", "p:currency"}));
  EXPECT_EQ(t.Rows, (Rows{{"Fish & Chips", "<b>bold</b> & more", "12.50", "978-0", "EUR"},
                          {"Caf\xC3\xA9 \xE2\x98\xBA", "", "7", "978-1", ""}}));
}

TEST_F(XmlReaderTest, EncodingsOfTheDocument) {
  std::string utf16("\xFF\xFE", 2);
  for (char c : std::string("<r><x><v>caf\xE9</v></x></r>")) utf16 += std::string(1, c) + std::string(1, '\0');
  struct Case {
    std::string bytes;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><x><v>caf\xE9</v></x></r>"},
      {"\xEF\xBB\xBF<r><x><v>caf\xC3\xA9</v></x></r>"},
      {utf16},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes, "<r>|<x>").Rows, (Rows{{"caf\xC3\xA9"}})) << c.bytes;
}

TEST_F(XmlReaderTest, RecordOnRows) {
  // Three items, one, none, and a field after the items; items carry their own attributes.
  const char* xml =
      "<orders>"
      "<order id=\"1\"><item sku=\"a\">A</item><item>B</item><item sku=\"c\" qty=\"2\">C</item><total>9</total></order>"
      "<order id=\"2\"><item>D</item><total>4</total></order>"
      "<order id=\"3\"><total>0</total></order>"
      "</orders>";
  TTable t = Read(xml, "<orders>|<order>", 1, "item");
  EXPECT_EQ(t.RecordCount, 5);  // exact: no trailing row dropped
  EXPECT_EQ(t.Columns, (Strings{"total", "id", "item", "item/sku", "item/qty"}));
  EXPECT_EQ(t.Rows, (Rows{{"9", "1", "A", "a", ""},
                          {"9", "1", "B", "", ""},
                          {"9", "1", "C", "c", "2"},
                          {"4", "2", "D", "", ""},
                          {"0", "3", "", "", ""}}));
  EXPECT_EQ(Read(xml, "<orders>|<order>", 1, "item", false).Rows, t.Rows) << "read straight after Open";

  // Leaf Record On elements fill their own column at every sublevel; nested Record On
  // content gets values in the columns it names.
  for (int sublevel : {1, 2, 3}) {
    TTable s = Read(xml, "<orders>|<order>", sublevel, "item");
    ASSERT_EQ(s.Rows.size(), 5u) << sublevel;
    int item = -1;
    for (size_t i = 0; i < s.Columns.size(); ++i)
      if (s.Columns[i] == "item") item = static_cast<int>(i);
    ASSERT_GE(item, 0) << sublevel;
    EXPECT_EQ(s.Rows[1][item], "B") << sublevel;
  }
  const char* nested =
      "<r><o n=\"1\"><lines><line><sku>a</sku><dim><w>1</w></dim></line><line><sku>b</sku></line></lines></o></r>";
  TTable two = Read(nested, "<r>|<o>", 2, "lines/line");
  EXPECT_EQ(two.Columns, (Strings{"n", "lines/line/sku", "lines/line/dim"}));
  EXPECT_EQ(two.Rows, (Rows{{"1", "a", "<dim><w>1</w></dim>"}, {"1", "b", ""}}));
  TTable dotted = Read(nested, "<r>|<o>", 3, "lines.line");
  EXPECT_EQ(dotted.RecordCount, 2);
}

TEST_F(XmlReaderTest, PreviewCutsNestedContent) {
  std::string items;
  for (int i = 0; i < 20; ++i) items += "<i>value" + std::to_string(i) + "</i>";
  std::string file = File("<r><x><list>" + items + "</list></x></r>");
  TXmlReader reader;
  reader.SetFileName(file);
  reader.DataItem = "<r>|<x>";
  reader.OpenPreview();
  reader.GotoIndex(0);
  reader.Next();
  std::string preview(reader.GetValue(0));
  EXPECT_LT(preview.size(), 100u);
  EXPECT_TRUE(preview.ends_with("</list>")) << preview;
  reader.Open();
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.GetValue(0), "<list>" + items + "</list>");
  EXPECT_EQ(reader.GetRecordOnChoices().Items(), (Strings{"", "list"}));
}

TEST_F(XmlReaderTest, PathsThatNameNoElementAndBadFiles) {
  std::string file = File(Orders);
  TXmlReader reader;
  reader.SetFileName(file);
  for (const char* path : {"<orders>|<missing>|<order>", "<orders>|<invoice>", "<orders>|"}) {
    reader.DataItem = path;
    EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }),
              std::string("The value-node path ") + path + " names no element in the file \"" + file + "\".");
    EXPECT_FALSE(reader.CheckDataItem(path));
  }
  EXPECT_TRUE(reader.CheckDataItem("<orders>|<order>"));

  reader.DataItem = "";
  reader.ListChildNodeNames();
  EXPECT_EQ(reader.GetChildNodeNames().Items(), (Strings{"order"}));
  reader.DetectRootName();
  EXPECT_EQ(reader.GetRootName(), "orders");

  std::string bad = File("a,b\n1,2\n");
  reader.SetFileName(bad);
  EXPECT_NE(test::ErrorOf([&] { reader.Open(); }).find("is not valid XML"), std::string::npos);
}

}  // namespace
}  // namespace quarlen
