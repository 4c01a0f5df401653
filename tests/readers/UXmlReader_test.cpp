// The XML reader: records by value-node path, levels spread into columns, attributes,
// repeated elements, Record On rows, the preview limit, and the errors of bad paths and files.
#include "readers/UXmlReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "support/PeerRead.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

struct TTable {
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
  int RecordCount = 0;
  bool operator==(const TTable&) const = default;
};

// The warnings of the run's log while it lives.
struct TRunLog {
  TRunLog() {
    Lines.Level = llWarn;
    TLog::GetLogger("cmdline")->AddAppender(&Lines);
  }
  ~TRunLog() { TLog::GetLogger("cmdline")->RemoveAppender(&Lines); }
  TMemoryLogAppender Lines;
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
  // A step that is not in the file, and a last step that names nothing: the path is wrong.
  for (const char* path : {"<orders>|<missing>|<order>", "<orders>|", "<orders>|<order>|<sku>|<x>"}) {
    reader.DataItem = path;
    EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }),
              std::string("The value-node path ") + path + " names no element in the file \"" + file + "\".")
        << path;
    EXPECT_EQ(test::ErrorOf([&] { reader.OpenDocument(); }), test::ErrorOf([&] { reader.Open(); })) << path;
    EXPECT_FALSE(reader.CheckDataItem(path));
  }
  EXPECT_TRUE(reader.CheckDataItem("<orders>|<order>"));
  EXPECT_FALSE(reader.CheckDataItem("<orders>|<invoice>"));

  reader.DataItem = "";
  reader.ListChildNodeNames();
  EXPECT_EQ(reader.GetChildNodeNames().Items(), (Strings{"order"}));
  reader.DataItem = "<orders>|<order>";
  reader.ListChildNodeNames();
  EXPECT_EQ(reader.GetChildNodeNames().Items(), (Strings{"item"}));
  reader.DataItem = "<orders>|<nothing>";
  reader.ListChildNodeNames();
  EXPECT_EQ(reader.GetChildNodeNames().Items(), (Strings{}));
  reader.DetectRootName();
  EXPECT_EQ(reader.GetRootName(), "orders");

  std::string bad = File("a,b\n1,2\n");
  reader.SetFileName(bad);
  EXPECT_NE(test::ErrorOf([&] { reader.Open(); }).find("is not valid XML"), std::string::npos);
  EXPECT_NE(test::ErrorOf([&] { reader.OpenPreview(); }).find("is not valid XML"), std::string::npos);
}

// The records' parent is there but holds none of them (an export of nothing): no rows and a
// note in the run's log, never a failed item. Both ways of reading agree.
TEST_F(XmlReaderTest, AContainerWithoutRecordsGivesNoRowsAndANote) {
  TMemoryLogAppender run;
  run.Level = llWarn;
  TLog::GetLogger("cmdline")->AddAppender(&run);
  struct Case {
    std::string xml, path, recordOn, record;
  } cases[] = {
      {"<orders></orders>", "<orders>|<order>", "", "order"},
      {"<orders/>", "<orders>|<order>", "item", "order"},
      {Orders, "<orders>|<invoice>", "", "invoice"},
      {"<r><data>  </data><data><row/></data></r>", "<r>|<data>|<row>", "", "row"},  // the first data counts
  };
  for (const Case& c : cases) {
    for (bool streamed : {true, false}) {
      std::string file = File(c.xml);
      TXmlReader reader;
      reader.SetFileName(file);
      reader.DataItem = c.path;
      reader.RecordOn = c.recordOn;
      if (streamed)
        reader.Open();
      else
        reader.OpenDocument();
      EXPECT_EQ(reader.GetRecordCount(), 0) << c.xml;
      EXPECT_EQ(reader.GetColumnCount(), 0) << c.xml;
      reader.GotoIndex(0);
      EXPECT_FALSE(reader.HasNext()) << c.xml;
      reader.Close();
      if (!streamed) continue;
      ASSERT_EQ(run.Lines.size(), 1u) << c.xml;
      EXPECT_NE(run.Lines[0].find("The value-node path " + c.path + " finds no <" + c.record + "> element in the file \"" +
                                  file + "\"; no rows are read."),
                std::string::npos)
          << run.Lines[0];
      run.Lines.clear();
    }
  }
  TLog::GetLogger("cmdline")->RemoveAppender(&run);
}

// ---- the streamed read against the document ---------------------------------------------

struct TRead {
  std::string Error;
  TTable Table;
  Strings RecordOnChoices;
  bool operator==(const TRead&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRead& read) {
  out << (read.Error.empty() ? "" : "error: " + read.Error) << " columns:";
  for (const std::string& c : read.Table.Columns) out << " [" << c << "]";
  out << " " << read.Table.RecordCount << " records:";
  for (const auto& row : read.Table.Rows) {
    out << "\n ";
    for (const std::string& v : row) out << " [" << v << "]";
  }
  return out;
}

// Reads every row of the file as the engine does: streamed (Open, in chunks of `chunk` bytes
// when above 0) or over the cached document; with `preview`, as the wizard's preview does
// (OpenPreview, and no positioning).
TRead ReadFile(const std::string& file, const std::string& path, int sublevel, const std::string& recordOn,
               bool streamed, size_t chunk = 0, bool preview = false) {
  TRead read;
  TXmlReader reader;
  read.Error = test::ErrorOf([&] {
    reader.SetFileName(file);
    reader.DataItem = path;
    reader.Sublevel = sublevel;
    reader.RecordOn = recordOn;
    reader.SetStreamChunkSize(chunk);
    if (preview)
      reader.OpenPreview();
    else if (streamed)
      reader.Open();
    else
      reader.OpenDocument();
    for (int c = 0; c < reader.GetColumnCount(); ++c) read.Table.Columns.push_back(reader.GetColumnName(c));
    read.Table.RecordCount = reader.GetRecordCount();
    if (!preview) reader.GotoIndex(0);
    while (reader.HasNext()) {
      reader.Next();
      Strings row;
      for (int c = 0; c < reader.GetColumnCount(); ++c) row.emplace_back(reader.GetValue(c));
      read.Table.Rows.push_back(row);
    }
    read.RecordOnChoices = reader.GetRecordOnChoices().Items();
    reader.Close();
  });
  return read;
}

// The paths a user would pick for a document: the root, each child of the root, each child of
// the first of those; "Record On" each child of the first record.
void CompareStreamedWithDocument(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> settings;  // path, Record On
  if (TXmlDocumentPtr document = [&]() -> TXmlDocumentPtr {
        try {
          return ParseXmlFile(file);
        } catch (const Exception&) {
          return nullptr;
        }
      }()) {
    pugi::xml_node root = document->document_element();
    const std::string top = "<" + std::string(root.name()) + ">";
    settings.push_back({top, ""});
    TStringList seen;
    for (pugi::xml_node c : root.children()) {
      if (c.type() != pugi::node_element || seen.Contains(c.name())) continue;
      seen.Add(c.name());
      const std::string path = top + "|<" + c.name() + ">";
      settings.push_back({path, ""});
      TStringList inner;
      for (pugi::xml_node d : c.children()) {
        if (d.type() != pugi::node_element || inner.Contains(d.name())) continue;
        inner.Add(d.name());
        settings.push_back({path, d.name()});
        settings.push_back({path + "|<" + d.name() + ">", ""});
      }
    }
  } else {
    settings.push_back({"<r>|<a>", ""});  // a document that does not parse: both refuse it alike
  }
  // Every setting streamed as usual; the first also in 3-byte chunks, so every token of the
  // file crosses a chunk's end somewhere.
  bool first = true;
  for (const auto& [path, recordOn] : settings) {
    for (int sublevel : {1, 3}) {
      const TRead expected = ReadFile(file, path, sublevel, recordOn, false);
      EXPECT_EQ(ReadFile(file, path, sublevel, recordOn, true), expected)
          << file << " " << path << " sublevel " << sublevel << " Record On " << recordOn;
      if (!first) continue;
      first = false;
      EXPECT_EQ(ReadFile(file, path, sublevel, recordOn, true, 3), expected)
          << file << " " << path << " sublevel " << sublevel << " Record On " << recordOn << ", 3-byte chunks";
    }
  }
}

TEST_F(XmlReaderTest, StreamedRowsEqualTheDocumentsOverEveryFixture) {
  namespace fs = std::filesystem;
  const fs::path data = QUARLEN_TEST_DATA;
  int files = 0;
  for (const fs::path& folder : {data, data.parent_path().parent_path() / "examples"}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = LowerCase(entry.path().extension().string());
      if (!entry.is_regular_file() || (ext != ".xml" && ext != ".rdf")) continue;
      CompareStreamedWithDocument(entry.path().string());
      ++files;
    }
  }
  EXPECT_GE(files, 100);  // with the RDF/XML conformance suite
}

// What real files hold besides elements: a document type with an internal subset, comments and
// instructions between texts, CDATA, every kind of reference, CR LF, text and further elements
// outside the first, mixed content, and documents cut off or mismatched.
TEST_F(XmlReaderTest, StreamedRowsEqualTheDocumentsOverUnusualDocuments) {
  const std::string cases[] = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n <!ENTITY e \"x>y\">\n <!-- c > -->\n <?pi > ?>\n"
      " <![IGNORE[ <!ELEMENT z ANY> ]]>\n]>\n<r><a k=\"v\">t&e;</a><a>u</a><b><c>1</c><c>2</c></b></r>",
      "<r><!-- a -- b --><a>x<!--c-->y</a><?p x?><b><?q?>z</b><c> <!-- only --> </c></r><!-- tail -->",
      "<r><a><![CDATA[]]></a><a><![CDATA[x]]y]]]></a><b>t<![CDATA[ \r\n ]]>u</b></r>",
      "<r><a x=\">\" y='\"' z = \"a\r\nb\tc\nd&amp;&#9;e\"/><a\tx=\"1\"\r\n/></r>",
      "<r><a>&amp;&lt;&gt;&apos;&quot;&#65;&#x42;&#x;&#;&amp&nbsp;&#xD800;&#1114112;</a><b v=\"&#0;cut\">a&#0;b</b></r>",
      "<r>\r\n<a>1\r\n2\r3\n</a>\r\n<b>x\r</b></r>\r",
      "junk & < x\n<r><a>1</a></r>more<r2><a>2</a></r2><![CDATA[c]]>",
      "<r><a>1</a><a>2", "<r><a>1</a></r", "<r><a>1</a></r><", "<r><a>1</b></r>", "<r/><?x?",
      "<r>\n  <a> </a>\n  <a>  x  </a>\n  <b>&#32;</b>\n</r>",
      "<r><p>text <b>bold</b> tail</p><p x=\"1\"/><q><q><q>deep</q></q></q></r>",
  };
  for (const std::string& xml : cases) CompareStreamedWithDocument(File(xml));
}

// Bytes that the document's encoding does not define, and NUL, read as U+FFFD on both ways of
// reading; a run notes how many and where the first was, once, after reading the file (not
// after the engine's look at a sample). The declared encoding is the one read.
TEST_F(XmlReaderTest, BytesInvalidInTheEncodingAreReplacedWithOneNote) {
  TMemoryLogAppender run;
  run.Level = llWarn;
  TLog::GetLogger("cmdline")->AddAppender(&run);
  using namespace std::string_literals;
  const std::string file = File("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n<x><v>ok</v></x>\n"
                                "<x><v>\xFF\xFE\xC3\x28</v></x>\n<x><v>a\0b</v></x></r>\n"s);
  const Rows expected{{"ok"}, {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD("}, {"a\xEF\xBF\xBD" "b"}};
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", false).Table.Rows, expected);
  EXPECT_TRUE(run.Lines.empty()) << "the document read for a preview notes nothing";
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", true).Table.Rows, expected);
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(file + ": reading it as UTF-8 replaced 4 byte(s) that are not valid in that encoding by "
                                     "U+FFFD, first on line 4;"),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();
  TXmlReader sample;
  sample.SetFileName(file);
  sample.DataItem = "<r>|<x>";
  sample.OpenForSample(10);
  sample.Close();
  EXPECT_TRUE(run.Lines.empty());

  // A sequence cut short is one U+FFFD for its two bytes: the note counts the bytes.
  const std::string cut = File("<r><x><v>\xE2\x82(</v></x></r>");
  EXPECT_EQ(ReadFile(cut, "<r>|<x>", 1, "", true).Table.Rows, (Rows{{"\xEF\xBF\xBD("}}));
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find("replaced 2 byte(s)"), std::string::npos) << run.Lines[0];
  run.Lines.clear();

  // Declared encodings are read as declared, also where the bytes could pass as UTF-8.
  struct Case {
    std::string bytes, value;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><x><v>\x80 caf\xE9</v></x></r>", "\xE2\x82\xAC caf\xC3\xA9"},
      {"<?xml version='1.0' encoding='Shift_JIS'?><r><x><v>\x93\xFA\x96\x7B</v></x></r>", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><r><x><v>caf\xC3\xA9</v></x></r>", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    const std::string coded = File(c.bytes);
    EXPECT_EQ(ReadFile(coded, "<r>|<x>", 1, "", true).Table.Rows, (Rows{{c.value}})) << c.bytes;
    EXPECT_EQ(ReadFile(coded, "<r>|<x>", 1, "", false).Table.Rows, (Rows{{c.value}})) << c.bytes;
  }
  EXPECT_TRUE(run.Lines.empty());
  TLog::GetLogger("cmdline")->RemoveAppender(&run);
}

// A text that a CDATA section, a comment or an instruction cuts into pieces is the element's
// text, the pieces joined, as the same text in one piece would be; an element that also holds
// an element stays mixed content. Both ways of reading agree.
TEST_F(XmlReaderTest, TextInPiecesIsTheElementsText) {
  const std::string file = File(
      "<r><x><name>x<![CDATA[y]]>z</name><c>p<!-- c -->q</c><p>m<?pi x?>n</p><d><![CDATA[a]]><![CDATA[b]]></d>"
      "<mixed>t<b/>u</mixed></x></r>");
  struct Case {
    int sublevel;
    Strings columns;
    Strings row;
  } cases[] = {
      {1, {"name", "c", "p", "d", "mixed"}, {"xyz", "pq", "mn", "ab", "<mixed>t<b></b>u</mixed>"}},
      {2, {"name", "c", "p", "d", "mixed/b"}, {"xyz", "pq", "mn", "ab", ""}},
  };
  for (const Case& c : cases) {
    const TRead read = ReadFile(file, "<r>|<x>", c.sublevel, "", true);
    EXPECT_EQ(read.Table.Columns, c.columns) << c.sublevel;
    EXPECT_EQ(read.Table.Rows, (Rows{c.row})) << c.sublevel;
    EXPECT_EQ(ReadFile(file, "<r>|<x>", c.sublevel, "", false), read) << c.sublevel;
  }
  // The record itself a text in pieces: one column named after it.
  EXPECT_EQ(ReadFile(File("<r><x>a<!-- -->b</x><x>c</x></r>"), "<r>|<x>", 1, "", true).Table,
            (TTable{{"x"}, {{"ab"}, {"c"}}, 2}));
}

// A document has one root: an element after it is refused with its place, by the stream and
// the document parse alike, also where the second root is malformed further on.
TEST_F(XmlReaderTest, ASecondRootElementIsRefusedWithItsPlace) {
  struct Case {
    std::string xml, fault;
  } cases[] = {
      {"<a><r><v>1</v></r></a>\n<a><r><v>2</v></r></a>\n", "Second root element at line 2, column 1."},
      {"<a><r><v>1</v></r></a><!-- c --> <b x=></b>", "Second root element at line 1, column 34."},
      {"<a><r><v>1</v></r></a><b><c></b>", "Second root element at line 1, column 23."},
  };
  for (const Case& c : cases) {
    const std::string file = File(c.xml);
    const std::string expected = "File \"" + file + "\" is not valid XML: " + c.fault;
    for (bool streamed : {true, false}) EXPECT_EQ(ReadFile(file, "<a>|<r>", 1, "", streamed).Error, expected) << c.xml;
    EXPECT_EQ(ReadFile(file, "<a>|<r>", 1, "", true, 3).Error, expected) << c.xml;
  }
}

// The value of an element is its text as written: its pieces joined (texts and CDATA sections;
// comments and instructions left out), with the white space before, between and after them, as
// Python's xml.etree reads it (with comments and instructions left out; checked once, and by
// the e2e test XmlSource at every run). An element whose text is only white space gives an
// empty value (xml.etree: that white space), while a CDATA section keeps its blanks. White space
// between elements names nothing and is no part of the XML text of mixed content, whose texts
// around elements (xml.etree's text and tails) stay as written too. The stream (in any
// chunks), the cached document and the wizard's preview agree, over one level, two and a
// Record On element.
TEST_F(XmlReaderTest, TheTextOfAnElementStaysAsWritten) {
  struct Case {
    std::string name, value;
  } cases[] = {
      {"John<!-- c --> <![CDATA[Smith]]>", "John Smith"},
      {"<![CDATA[John]]> <![CDATA[Smith]]>", "John Smith"},
      {"John<?pi x?>\t<!--c-->\r\n <![CDATA[Smith]]>", "John\t\n Smith"},
      {"A<!--1--> <!--2--> <![CDATA[B]]> <!--3-->C", "A  B C"},
      {"<![CDATA[]]> <![CDATA[x]]>", " x"},
      {"  x<![CDATA[y]]>  ", "  xy  "},
      {"  <!-- c -->b  ", "  b  "},
      {"  <![CDATA[x]]>  ", "  x  "},
      {" <!--c-->John<?p?> ", " John "},
      {"\r\n\t<![CDATA[x]]>\r\n\t", "\n\tx\n\t"},
      {" <?p q?> <![CDATA[a\r\nb]]> <!--c--> ", "  a\nb  "},
      {"<![CDATA[   ]]>", "   "},
      {" <![CDATA[]]> ", "  "},
      {"  ", ""},                      // xml.etree: "  "
      {" <!--c-->\t<?p?>\r\n", ""},  // xml.etree: " \t\n"
  };
  const std::string mixed = "<mixed>a<!--c--> <![CDATA[b]]><i/> <!--c--><![CDATA[t]]> </mixed>";
  const std::string mixedText = "<mixed>a b<i></i> t </mixed>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File("<r>\n <x>\n  <id>1</id> <!-- c -->\n  <name>" + c.name + "</name>\n  " + mixed +
                                  "\n  <g>\n   <name>" + c.name + "</name> <!--c-->\n   <k>2</k>\n  </g>\n" +
                                  " </x>\n</r>\n");
    struct Setting {
      int sublevel;
      std::string recordOn;
      TTable table;
    } settings[] = {
        {1,
         "",
         {{"id", "name", "mixed", "g"}, {{"1", c.value, mixedText, "<g><name>" + c.value + "</name><k>2</k></g>"}}, 1}},
        {2, "", {{"id", "name", "mixed/i", "g/name", "g/k"}, {{"1", c.value, "", c.value, "2"}}, 1}},
        {2, "g", {{"id", "name", "mixed/i", "g/name", "g/k"}, {{"1", c.value, "", c.value, "2"}}, 1}},
    };
    for (const Setting& setting : settings) {
      const TRead read = ReadFile(file, "<r>|<x>", setting.sublevel, setting.recordOn, true);
      EXPECT_EQ(read.Table, setting.table) << read << "\nsublevel " << setting.sublevel << " " << setting.recordOn;
      EXPECT_EQ(ReadFile(file, "<r>|<x>", setting.sublevel, setting.recordOn, true, 1), read);
      EXPECT_EQ(ReadFile(file, "<r>|<x>", setting.sublevel, setting.recordOn, false), read);
      EXPECT_EQ(ReadFile(file, "<r>|<x>", setting.sublevel, setting.recordOn, false, 0, true).Table.Rows,
                read.Table.Rows);
    }
  }
  // An element with attributes beside its text, and the record itself such an element.
  const std::string file = File("<r><x k=\"1\"> <!--c--><v a=\"2\">\t<![CDATA[v]]> </v><!--c--> </x>"
                                "<x k=\"3\">  <![CDATA[w]]>  </x></r>");
  const TRead read = ReadFile(file, "<r>|<x>", 2, "", true);
  EXPECT_EQ(read.Table, (TTable{{"v", "v/a", "k", "x"}, {{"\tv ", "2", "1", ""}, {"", "", "3", "  w  "}}, 2})) << read;
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 2, "", false), read);
}

// Only white space, comments and instructions may surround the root element: text or a CDATA
// section there is refused with its place (xml.etree refuses each of these too), by the
// stream and the document parse alike.
TEST_F(XmlReaderTest, TextAroundTheRootElementIsRefusedWithItsPlace) {
  struct Case {
    std::string xml, fault;
  } cases[] = {
      {"junk<r><x><v>1</v></x></r>", "Text before the root element at line 1, column 1."},
      {"<?xml version='1.0'?>\n<!-- c -->\n x<r><x><v>1</v></x></r>", "Text before the root element at line 3, column 2."},
      {"&amp;<r><x><v>1</v></x></r>", "Text before the root element at line 1, column 1."},
      {"<r><x><v>1</v></x></r>\ntrailing text\n", "Text after the root element at line 2, column 1."},
      {"<r><x><v>1</v></x></r>x", "Text after the root element at line 1, column 23."},
      {"<r><x><v>1</v></x></r> <![CDATA[]]>", "Text after the root element at line 1, column 24."},
      {"<r><x><v>1</v></x></r>junk</r>", "Text after the root element at line 1, column 23."},
      {"<r><x><v>1</v></x></r>junk<r></r>", "Text after the root element at line 1, column 23."},
      {"\n <!--c--> <r><x><v>1</v></x></r> <?pi?> \n", ""},
  };
  for (const Case& c : cases) {
    const std::string file = File(c.xml);
    const std::string expected = c.fault.empty() ? "" : "File \"" + file + "\" is not valid XML: " + c.fault;
    for (bool streamed : {true, false}) EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", streamed).Error, expected) << c.xml;
    EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", true, 1).Error, expected) << c.xml;
    EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", false, 0, true).Error, expected) << c.xml;
  }
}

// The values Python's xml.etree reads from each record under the root, in the columns the
// reader's naming gives them (test::XmlSourceColumns, or the peer's own naming at a Sublevel:
// "xml-sublevel1", "xml-sublevel2"). Each column holds that value or nothing, and every value
// has a column.
TTable EtreeTable(const std::string& file, const Strings& columns, const std::string& format = "xml-marked") {
  const test::PeerResult peer = test::PeerRead(format, file);
  EXPECT_EQ(peer.Error, "");
  TTable table{columns, {}, static_cast<int>(peer.Records.size())};
  std::vector<std::map<std::string, std::string>> records;
  if (format == "xml-marked") {
    records = test::XmlSourceColumns(peer);
  } else {
    for (const test::PeerRecord& record : peer.Records) records.emplace_back(record.begin(), record.end());
  }
  for (std::map<std::string, std::string> values : records) {
    for (const auto& [column, value] : values)
      EXPECT_TRUE(std::find(columns.begin(), columns.end(), column) != columns.end()) << file << ": " << column;
    Strings row;
    for (const std::string& column : columns) row.push_back(values[column]);
    table.Rows.push_back(row);
  }
  return table;
}

// An attribute and an element of one name never share a column, in one record or in several,
// whichever comes first: the attribute's column keeps the name, the element's takes the name
// with "^1" (where a record with both used to put the element's value there already, so
// sessions naming either column keep it); documents without such a name keep their columns.
// Checked against xml.etree where its reading applies (text-only children of the records).
TEST_F(XmlReaderTest, AnAttributeAndAnElementOfOneNameKeepBothValues) {
  struct Case {
    std::string xml;
    int sublevel;
    TTable table;
    bool etree = false;
    std::string recordOn = "";
  } cases[] = {
      {"<r><x k=\"A\"><k>B</k></x></r>", 1, {{"k", "k^1"}, {{"A", "B"}}, 1}, true},
      {"<r><x k=\"A\"><k>B</k></x><x k=\"C\"/><x><k>D</k></x></r>", 1,
       {{"k", "k^1"}, {{"A", "B"}, {"C", ""}, {"", "D"}}, 3}, true},
      {"<r><x><k>B</k></x><x k=\"A\"><k>C</k></x></r>", 1, {{"k", "k^1"}, {{"", "B"}, {"A", "C"}}, 2}, true},
      {"<r><x k=\"A\"/><x><k>B</k></x></r>", 1, {{"k", "k^1"}, {{"A", ""}, {"", "B"}}, 2}, true},
      {"<r><x><k>B</k><z>1</z></x><x k=\"A\"><z>2</z></x></r>", 1,
       {{"k", "z", "k^1"}, {{"", "1", "B"}, {"A", "2", ""}}, 2}, true},
      {"<r><x id=\"1\"><name>a</name></x><x id=\"2\"><name>b</name><k>c</k></x><x k=\"d\"/></r>", 1,
       {{"name", "id", "k", "k^1"}, {{"a", "1", "", ""}, {"b", "2", "", "c"}, {"", "", "d", ""}}, 3}, true},
      {"<r><x id=\"1\"><name>a</name></x><x id=\"2\"><name>b</name></x></r>", 1,
       {{"name", "id"}, {{"a", "1"}, {"b", "2"}}, 2}, true},
      {"<r><x><a c=\"X\"><c>Y</c><z>1</z></a></x></r>", 2, {{"a/c", "a/z", "a/c^1"}, {{"X", "1", "Y"}}, 1}},
      {"<r><x k=\"A\"><k><i>1</i></k></x></r>", 1, {{"k", "k^1"}, {{"A", "<k><i>1</i></k>"}}, 1}},
      // Of two elements of one path, one gives the attribute and the other the element.
      {"<r><x><e x=\"1\"/><e><x>2</x></e></x></r>", 2, {{"e/x", "e/x^1"}, {{"1", "2"}}, 1}},
      // An element whose attributes speak for it has no column to keep.
      {"<r><x k=\"A\"><k x=\"1\"/><z>2</z></x></r>", 2, {{"k/x", "z", "k"}, {{"1", "2", "A"}}, 1}},
      // The record's attribute beside its Record On elements of that name.
      {"<r><x item=\"A\"><item>1</item><item>2</item></x></r>", 1, {{"item", "item^1"}, {{"A", "1"}, {"A", "2"}}, 2},
       false, "item"},
  };
  for (const Case& c : cases) {
    const std::string file = File(c.xml);
    const TRead read = ReadFile(file, "<r>|<x>", c.sublevel, c.recordOn, true);
    EXPECT_EQ(read.Table, c.table) << c.xml << "\n" << read;
    if (c.etree) EXPECT_EQ(EtreeTable(file, read.Table.Columns), read.Table) << c.xml << "\n" << read;
    EXPECT_EQ(ReadFile(file, "<r>|<x>", c.sublevel, c.recordOn, false), read) << c.xml;
    EXPECT_EQ(ReadFile(file, "<r>|<x>", c.sublevel, c.recordOn, false, 0, true).Table, read.Table) << c.xml;
  }
}

// An element whose only child is an empty element with attributes is no leaf: the child is
// read as beside other children, its attributes columns under Sublevel 2 and its XML text the
// value under Sublevel 1 (it was read as the record's own text, and the attributes were lost).
// Streamed, over the cached document and in the preview alike, and as xml.etree reads them.
TEST_F(XmlReaderTest, ALoneEmptyChildWithAttributesIsReadAsAnyOtherChild) {
  const std::string orders = "<orders><order id=\"1\"><flag on=\"1\"/></order><order id=\"2\"><item>B</item>"
                             "<flag on=\"2\"/></order></orders>";
  const std::string rows = "<rows><row><g m=\"M\"><k>B</k></g></row><row><g m=\"A\"/></row></rows>";
  const std::string nested = "<r><x><a><b c=\"1\"/></a></x><x><a><b c=\"2\"/><d>3</d></a></x></r>";
  struct Case {
    std::string xml, path;
    int sublevel;
    TTable table;
    bool etree = true;
    std::string recordOn = "";
  } cases[] = {
      {orders, "<orders>|<order>", 2, {{"flag/on", "id", "item"}, {{"1", "1", ""}, {"2", "2", "B"}}, 2}},
      {orders, "<orders>|<order>", 1,
       {{"flag", "id", "item"}, {{"<flag on=\"1\"></flag>", "1", ""}, {"<flag on=\"2\"></flag>", "2", "B"}}, 2}},
      {rows, "<rows>|<row>", 2, {{"g/k", "g/m"}, {{"B", "M"}, {"", "A"}}, 2}},
      {rows, "<rows>|<row>", 1, {{"g"}, {{"<g m=\"M\"><k>B</k></g>"}, {"<g m=\"A\"></g>"}}, 2}},
      // One level further down: the child's XML text on the last level, its attribute below it.
      {nested, "<r>|<x>", 2, {{"a/b", "a/d"}, {{"<b c=\"1\"></b>", ""}, {"<b c=\"2\"></b>", "3"}}, 2}},
      {nested, "<r>|<x>", 3, {{"a/b/c", "d"}, {{"1", ""}, {"2", "3"}}, 2}, false},
      // The lone child is the Record On element: one row per element, the record's values in each.
      {"<r><x id=\"1\"><i n=\"1\"/></x><x id=\"2\"><i n=\"2\"/><i n=\"3\"/></x></r>", "<r>|<x>", 2,
       {{"id", "i", "i/n"},
        {{"1", "<i n=\"1\"></i>", "1"}, {"2", "<i n=\"2\"></i>", "2"}, {"2", "<i n=\"3\"></i>", "3"}}, 3},
       false, "i"},
  };
  for (const Case& c : cases) {
    const std::string file = File(c.xml);
    const TRead read = ReadFile(file, c.path, c.sublevel, c.recordOn, true);
    EXPECT_EQ(read.Table, c.table) << c.xml << " sublevel " << c.sublevel << "\n" << read;
    if (c.etree)
      EXPECT_EQ(EtreeTable(file, read.Table.Columns, "xml-sublevel" + std::to_string(c.sublevel)), read.Table)
          << c.xml << " sublevel " << c.sublevel;
    EXPECT_EQ(ReadFile(file, c.path, c.sublevel, c.recordOn, false), read) << c.xml << " sublevel " << c.sublevel;
    EXPECT_EQ(ReadFile(file, c.path, c.sublevel, c.recordOn, false, 0, true).Table, read.Table)
        << c.xml << " sublevel " << c.sublevel;
  }
}

// A column holds one value per row: of an element repeated in a record, the XML text of the
// last (xml.etree reads every one). A run names the first record that so loses values once,
// with how many records do; a pair of attribute and element kept apart loses nothing, and a
// pair met past the records that give the columns is a name that is no column.
TEST_F(XmlReaderTest, ValuesARepeatedElementLosesAreNamedOnce) {
  TRunLog runLog;
  TMemoryLogAppender& run = runLog.Lines;
  const std::string file = File("<r><x><m>1</m><m>2</m><m>3</m></x><x><m>4</m></x><x><m>5</m><m>6</m></x></r>");
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", true).Table, (TTable{{"m"}, {{"<m>3</m>"}, {"4"}, {"<m>6</m>"}}, 3}));
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(file + ": 2 record(s) hold an element or attribute more than once under one column "
                                     "name, first record 1 with the name \"m\"; the column keeps the last (an "
                                     "element as its XML text) and the values before it are left out: choose the "
                                     "element as Record On to read each one as a row"),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "m", true).Table.Rows, (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}));
  EXPECT_TRUE(run.Lines.empty()) << run.Lines[0];

  // The attributes of a repeated element.
  ReadFile(File("<r><x><id>1</id></x><x><id>2</id><a v=\"1\"/><a v=\"2\"/></x></r>"), "<r>|<x>", 2, "", true);
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(": 1 record(s) hold an element or attribute more than once under one column name, "
                              "first record 2 with the name \"a/v\";"),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();

  // A pair kept apart is no loss; past the tenth record it has no column of its own.
  std::string records;
  for (int i = 0; i < 10; ++i) records += "<x k=\"" + std::to_string(i) + "\"><k>e</k></x>";
  ReadFile(File("<r>" + records + "</r>"), "<r>|<x>", 1, "", true);
  EXPECT_TRUE(run.Lines.empty()) << run.Lines[0];
  records.clear();
  for (int i = 0; i < 10; ++i) records += "<x k=\"" + std::to_string(i) + "\"/>";
  const std::string late = File("<r>" + records + "<x k=\"A\"><k>B</k></x></r>");
  EXPECT_EQ(ReadFile(late, "<r>|<x>", 1, "", true).Table.Rows.back(), (Strings{"A"}));
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(late + ": 1 record(s) hold elements or attributes that are not columns, first record 11 "
                                     "with the name \"k^1\""),
            std::string::npos)
      << run.Lines[0];
}

// The columns come from the first ten records (and ten Record On elements of each): a run
// names the first later element or attribute that has none, with its record, once, and how
// many records hold one. Names that only a value walk gives (attributes of a leaf on the last
// level, an element that has only attributes) are no such names.
TEST_F(XmlReaderTest, NamesFirstMetPastTheTenthRecordAreNamedOnce) {
  TRunLog runLog;
  TMemoryLogAppender& run = runLog.Lines;
  std::string records;
  for (int i = 1; i <= 10; ++i) records += "<x><a unit=\"u\">" + std::to_string(i) + "</a><e k=\"1\"/></x>";
  const std::string late = File("<r>" + records + "<x><a>11</a><zzz>Z</zzz></x><x extra=\"E\"><a>12</a></x>" +
                                "<x><zzz>13</zzz></x></r>");
  TRead read = ReadFile(late, "<r>|<x>", 1, "", true);
  EXPECT_EQ(read.Table.Columns, (Strings{"a", "e"}));
  EXPECT_EQ(read.Table.Rows.size(), 13u);
  EXPECT_EQ(read.Table.Rows[10], (Strings{"11", ""}));
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(late + ": 3 record(s) hold elements or attributes that are not columns, first record 11 "
                                     "with the name \"zzz\"; their values are left out, since the columns come from "
                                     "the first 10 records"),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();
  EXPECT_EQ(ReadFile(late, "<r>|<x>", 1, "", false).Table, read.Table);  // the document's read notes nothing
  TXmlReader sample;
  sample.SetFileName(late);
  sample.DataItem = "<r>|<x>";
  sample.OpenForSample(20);
  sample.GotoIndex(0);
  while (sample.HasNext()) sample.Next();
  sample.Close();
  EXPECT_TRUE(run.Lines.empty()) << run.Lines[0];

  // An eleventh Record On element of the first record with a child the first ten lack.
  std::string items;
  for (int i = 1; i <= 10; ++i) items += "<item><n>" + std::to_string(i) + "</n></item>";
  read = ReadFile(File("<r><x><id>1</id>" + items + "<item><n>11</n><w>W</w></item></x></r>"), "<r>|<x>", 2, "item",
                  true);
  EXPECT_EQ(read.Table.Columns, (Strings{"id", "item/n"}));
  EXPECT_EQ(read.Table.Rows.size(), 11u);
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(": 1 record(s) hold elements or attributes that are not columns, first record 1 with "
                              "the name \"item/w\""),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();

  // Later records of the same shape, with attributes of leaves and elements of attributes only.
  ReadFile(File("<r>" + records + records + "</r>"), "<r>|<x>", 1, "", true);
  ReadFile(File("<r>" + records + records + "</r>"), "<r>|<x>", 2, "", true);
  EXPECT_TRUE(run.Lines.empty()) << run.Lines[0];
}

// Entities are never expanded, the document's own declarations included: a reference to one is
// left as written, in texts and attribute values, and a run names the first with its line once.
TEST_F(XmlReaderTest, EntityReferencesAreLeftAsWrittenAndTheFirstIsNamed) {
  TRunLog runLog;
  TMemoryLogAppender& run = runLog.Lines;
  const std::string file = File("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY co \"Company\">]>\n<r>\n"
                                "<x k=\"&amp;co;\"><v><![CDATA[&co;]]> &#65;</v></x>\n"
                                "<x k=\"&co;\"><v>&co; Ltd</v></x>\n<x k=\"&z;\"><v>&lt;&amp;&gt;</v></x>\n</r>\n");
  const TRead read = ReadFile(file, "<r>|<x>", 1, "", true);
  EXPECT_EQ(read.Table.Rows, (Rows{{"&co; A", "&co;"}, {"&co; Ltd", "&co;"}, {"<&>", "&z;"}}));
  EXPECT_EQ(ReadFile(file, "<r>|<x>", 1, "", false).Table, read.Table);
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find(file + ": the entity reference &co; on line 5 is left as written, as is every further "
                                     "reference to an entity"),
            std::string::npos)
      << run.Lines[0];
  run.Lines.clear();
  ReadFile(File("<r><x><v>&amp;co; &#x26;co;</v></x></r>"), "<r>|<x>", 1, "", true);  // written as references to "&"
  EXPECT_TRUE(run.Lines.empty()) << run.Lines[0];
}

// The engine opens a source for a sample (the columns the target is made for), then for the run.
// The run reads the file the sample read: one replaced or written to in between is refused,
// one merely renamed back is the same file.
TEST_F(XmlReaderTest, TheRunReadsTheFileItsSampleRead) {
  namespace fs = std::filesystem;
  const std::string file = Dir.File("source.xml");
  const std::string replacement = Dir.File("replacement.xml");
  const std::string refused = "File \"" + file + "\" was replaced, changed or removed after its columns were read";
  auto sampleThenRun = [&](const std::function<void()>& between) {
    TXmlReader reader;
    reader.SetFileName(file);
    reader.DataItem = "<r>|<x>";
    reader.OpenForSample(10);
    reader.Close();
    between();
    TRead read;
    read.Error = test::ErrorOf([&] {
      reader.Open();
      reader.GotoIndex(0);
      while (reader.HasNext()) {
        reader.Next();
        read.Table.Rows.push_back({std::string(reader.GetValue(0))});
      }
      reader.Close();
    });
    return read;
  };
  test::WriteFile(file, "<r><x><a>1</a></x><x><a>2</a></x></r>");
  EXPECT_EQ(sampleThenRun([] {}).Table.Rows, (Rows{{"1"}, {"2"}}));
  test::WriteFile(replacement, "<r><x><b>new</b></x></r>");
  EXPECT_EQ(sampleThenRun([&] { fs::rename(replacement, file); }).Error.substr(0, refused.size()), refused);
  EXPECT_EQ(sampleThenRun([&] { std::ofstream(file, std::ios::app) << "\n"; }).Error.substr(0, refused.size()), refused);
  EXPECT_EQ(sampleThenRun([&] { fs::remove(file); }).Error.substr(0, refused.size()), refused);
  test::WriteFile(file, "<r><x><a>3</a></x></r>");
  EXPECT_EQ(sampleThenRun([&] {
              fs::rename(file, replacement);
              fs::rename(replacement, file);
            }).Table.Rows,
            (Rows{{"3"}}));
}

// Deep nesting: nothing walks the document by recursion, neither the stream, nor the document
// cache and its parser, nor the XML text of nested content, the listing of child names or the
// search for the records. (A recursion per level would overflow the stack long before 100,000
// levels under the sanitizers; the end-to-end test reads a million.)
TEST_F(XmlReaderTest, DeepNestingIsWalkedWithoutRecursion) {
  constexpr int Levels = 100000;
  std::string xml = "<r>";
  for (int i = 0; i < Levels; ++i) xml += "<a>";
  xml += "x";
  for (int i = 0; i < Levels; ++i) xml += "</a>";
  xml += "</r>";
  const std::string file = File(xml);
  const TRead streamed = ReadFile(file, "<r>|<a>", 3, "", true);
  ASSERT_EQ(streamed.Error, "");
  EXPECT_EQ(streamed.Table.Columns, (Strings{"a/a/a"}));
  ASSERT_EQ(streamed.Table.Rows.size(), 1u);
  // The XML text of the fourth a of the record, the first three spread into the column's name.
  const std::string& value = streamed.Table.Rows[0][0];
  EXPECT_EQ(value.size(), static_cast<size_t>(Levels - 3) * 7 + 1);
  EXPECT_TRUE(value.starts_with("<a><a>") && value.ends_with("</a></a>"));
  EXPECT_EQ(ReadFile(file, "<r>|<a>", 3, "", false), streamed);
  TXmlReader reader;
  reader.SetFileName(file);
  EXPECT_TRUE(reader.CheckDataItem("<r>|<a>"));
  reader.DataItem = "<r>|<a>|<a>";
  reader.ListChildNodeNames();
  EXPECT_EQ(reader.GetChildNodeNames().Items(), (Strings{"a"}));
  // Cut off deep down: refused alike.
  const std::string cut = File(xml.substr(0, Levels * 3));
  EXPECT_NE(ReadFile(cut, "<r>|<a>", 1, "", true).Error, "");
  EXPECT_EQ(ReadFile(cut, "<r>|<a>", 1, "", true).Error, ReadFile(cut, "<r>|<a>", 1, "", false).Error);
}

// A record of 10,000 attributes and as many child elements: each name is looked up in a hash,
// so the columns take time in step with their number (the benchmarks time 100,000).
TEST_F(XmlReaderTest, TenThousandAttributesAndChildren) {
  constexpr int Count = 10000;
  std::string xml = "<r><x";
  for (int i = 0; i < Count; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  xml += ">";
  for (int i = 0; i < Count; ++i) xml += "<C" + std::to_string(i) + ">v</C" + std::to_string(i) + ">";
  // A name again in another letter case: the same column.
  xml += "<c0>w</c0></x></r>";
  const TRead read = ReadFile(File(xml), "<r>|<x>", 1, "", true);
  ASSERT_EQ(read.Error, "");
  ASSERT_EQ(read.Table.Columns.size(), 2u * Count);
  EXPECT_EQ(read.Table.Columns[0], "C0");
  EXPECT_EQ(read.Table.Columns[Count], "a0");
  EXPECT_EQ(read.Table.Columns.back(), "a" + std::to_string(Count - 1));
  ASSERT_EQ(read.Table.Rows.size(), 1u);
  EXPECT_EQ(read.Table.Rows[0][0], "<c0>w</c0>");  // a repeated element keeps its XML text
  EXPECT_EQ(read.Table.Rows[0][Count + 7], "7");
}

}  // namespace
}  // namespace quarlen
