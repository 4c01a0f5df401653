// The XML writer: byte-exact documents for both field forms and the encodings, and every
// document read back by Python's xml.etree to the values that were written.
#include "writers/UXmlWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/PeerRead.h"
#include "support/TestSupport.h"
#include "support/WriteTable.h"
#include "text/UEncoding.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;
using Table = test::TestTable;

// The file's bytes together with the notes the writer reported about renamed names and dropped
// characters.
struct Written {
  std::string bytes;
  TStringList notes;
};

// Sets the file name, lets the case configure the writer, writes the table through the shared
// helper and takes the notes the writer gathered.
Written WriteTable(const std::string& path, const Table& table, const std::function<void(TXmlWriter&)>& configure) {
  TXmlWriter writer;
  writer.SetFileName(path);
  configure(writer);
  std::string bytes = test::WriteTestTable(writer, table);
  return {bytes, writer.TakeNotes()};
}

// The declaration every UTF-8 case starts with; the writer ends lines with CR LF.
const std::string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

class XmlWriterTest : public test::HomeTest {};

TEST_F(XmlWriterTest, WritesDocumentsByteExact) {
  struct Case {
    const char* name;
    Table table;
    std::function<void(TXmlWriter&)> configure;
    std::string expected;
  };
  // The table's fields are the column names, the field types, the rows, a member left empty here,
  // and the record name (empty gives the default "Record").
  const Table idName{{"id", "name"}, {}, {{"1", "A & B"}}, {}, ""};
  const std::vector<Case> cases = {
      {"child elements with defaults", idName, [](TXmlWriter&) {},
       Head + "<DataSet>\r\n  <Record>\r\n    <id>1</id>\r\n    <name>A &amp; B</name>\r\n  </Record>\r\n</DataSet>"},
      {"attributes, named root and record", idName,
       [](TXmlWriter& w) {
         w.SetRootName("Orders");
         w.SetRecordName("Order");
         w.SetFieldNodeType("Attribute");
       },
       Head + "<Orders>\r\n  <Order id=\"1\" name=\"A &amp; B\" />\r\n</Orders>"},
      {"every special character escaped; an entity text survives; null is empty",
       {{"a", "b", "c"}, {}, {{"x<y>'\"z", "&lt;", "null"}}, {}, ""}, [](TXmlWriter&) {},
       Head + "<DataSet>\r\n  <Record>\r\n    <a>x&lt;y&gt;&apos;&quot;z</a>\r\n    <b>&amp;lt;</b>\r\n"
              "    <c></c>\r\n  </Record>\r\n</DataSet>"},
      {"line breaks: CR as a reference in content; CR, LF and tab as references in attributes",
       {{"a"}, {}, {{"p\r\nq\tr"}}, {}, ""}, [](TXmlWriter& w) { w.SetFieldNodeType("Attribute"); },
       Head + "<DataSet>\r\n  <Record a=\"p&#13;&#10;q&#9;r\" />\r\n</DataSet>"},
      {"memo columns as CDATA, an empty one as an empty element, ]]> split; empty name left out",
       {{"id", "", "note", "memo2"}, {{"note", ftMemo}, {"memo2", ftWideMemo}, {"id", ftInteger}},
        {{"7", "gone", "a]]>b<&", ""}}, {}, ""},
       [](TXmlWriter&) {},
       Head + "<DataSet>\r\n  <Record>\r\n    <id>7</id>\r\n    <note>\r\n<![CDATA[\r\na]]]]><![CDATA[>b<&\r\n]]>\r\n"
              "    </note>\r\n    <memo2></memo2>\r\n  </Record>\r\n</DataSet>"},
      {"no rows", {{"id"}, {}, {}, {}, ""}, [](TXmlWriter&) {}, Head + "<DataSet>\r\n</DataSet>"},
  };
  // Each document is compared byte for byte and then read back. The values that come back must
  // equal the written ones, with "null" read as empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("out.xml");
    EXPECT_EQ(WriteTable(path, c.table, c.configure).bytes, c.expected);
    test::PeerResult peer = test::PeerRead("xml", path);
    ASSERT_EQ(peer.Error, "");
    ASSERT_EQ(peer.Records.size(), c.table.rows.size());
    for (size_t r = 0; r < c.table.rows.size(); ++r) {
      // k counts only the named columns, since columns with an empty name are not written and the
      // read-back record has no entry for them.
      for (size_t i = 0, k = 0; i < c.table.names.size(); ++i) {
        if (c.table.names[i].empty()) continue;
        ASSERT_LT(k, peer.Records[r].size());
        std::string expected = c.table.rows[r][i] == "null" ? "" : c.table.rows[r][i];
        std::string actual = peer.Records[r][k].second;
        // A CDATA value reads back with its surrounding lines. After CR LF becomes LF the text is
        // "\n" + "\na]]>b<&\n" + "\n    ", so 2 characters are dropped in front and 6 at the end,
        // 8 in all.
        if (actual.rfind("\n\n", 0) == 0) actual = actual.substr(2, actual.size() - 8);  // CDATA's own lines
        EXPECT_EQ(peer.Records[r][k].first, c.table.names[i]);
        EXPECT_EQ(actual, expected);
        ++k;
      }
    }
  }
}

TEST_F(XmlWriterTest, DeclaresTheEncodingItWrites) {
  struct Case {
    std::string encoding, declared, bom, body;  // body: the bytes of "<DataSet>" onwards, first row cell
  };
  // é needs two bytes and € three in UTF-8, so single-byte encodings show whether each character
  // exists there or becomes a numeric reference.
  const Table table{{"name"}, {}, {{"\xC3\xA9\xE2\x82\xAC"}}, {}, ""};  // e acute, euro sign
  const std::vector<Case> cases = {
      {"UTF-8", "UTF-8", "", "\xC3\xA9\xE2\x82\xAC"},
      {"UTF-8BOM", "UTF-8", "\xEF\xBB\xBF", "\xC3\xA9\xE2\x82\xAC"},
      {"ANSI", "windows-1252", "", "\xE9\x80"},
      {"CP1252 (Western European)", "windows-1252", "", "\xE9\x80"},
      // The euro sign is no character of ISO-8859-1: a reference keeps it.
      {"ISO-8859-1 (Western European)", "ISO-8859-1", "", "\xE9&#8364;"},
      {"ISO-8859-15 (Latin 9)", "ISO-8859-15", "", "\xE9\xA4"},
      {"CP866 (Cyrillic)", "IBM866", "", "&#233;&#8364;"},
      // Names outside the list that the converter knows: declared as written, or as it knows
      // a name written without its "-".
      {"windows-1251", "windows-1251", "", "&#233;\x88"},
      {"windows1251", "WINDOWS-1251", "", "&#233;\x88"},
      {"windows-1252", "windows-1252", "", "\xE9\x80"},
      {"KOI8-U", "KOI8-U", "", "&#233;&#8364;"},
      // No registered name: written and declared as UTF-8.
      {"CP949 (Korean)", "UTF-8", "", "\xC3\xA9\xE2\x82\xAC"},
      {"not an encoding", "UTF-8", "", "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string path = File("enc.xml");
    const std::string bytes = WriteTable(path, table, [&](TXmlWriter& w) { w.SetEncoding(c.encoding); }).bytes;
    EXPECT_EQ(bytes, c.bom + "<?xml version=\"1.0\" encoding=\"" + c.declared + "\"?>\r\n<DataSet>\r\n  <Record>\r\n"
                         "    <name>" + c.body + "</name>\r\n  </Record>\r\n</DataSet>");
    test::PeerResult peer = test::PeerRead("xml", path);
    ASSERT_EQ(peer.Error, "");
    ASSERT_EQ(peer.Records.size(), 1u);
    // Whatever the encoding, the reader resolves references and decodes the file, so the value
    // always comes back as the same UTF-8 text.
    EXPECT_EQ(peer.Records[0], test::StringRecord({"name"}, {"\xC3\xA9\xE2\x82\xAC"}));
  }
  // UTF-16 in both byte orders, with their marks.
  for (const auto& [encodingName, declared, bom] :
       {std::tuple<std::string, std::string, std::string>{"UCS-2LE (Unicode Little Endian)", "UTF-16", "\xFF\xFE"},
        {"UCS-2BE (Unicode Big Endian)", "UTF-16BE", "\xFE\xFF"},
        {"UTF-16", "UTF-16", "\xFE\xFF"}}) {
    const std::string encoding = encodingName;
    SCOPED_TRACE(encoding);
    const std::string path = File("utf16.xml");
    const std::string bytes = WriteTable(path, table, [&](TXmlWriter& w) { w.SetEncoding(encoding); }).bytes;
    // "UTF-16" without a byte order is written big-endian, with FE FF as its mark.
    EXPECT_EQ(bytes.substr(0, 2), bom);
    const std::string head = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>";
    std::string wide;
    // The ASCII declaration is widened to 16-bit units: the character byte comes first after the
    // little-endian mark FF FE and second otherwise.
    for (char ch : head) wide += bom == "\xFF\xFE" ? std::string{ch, '\0'} : std::string{'\0', ch};
    EXPECT_EQ(bytes.substr(2, wide.size()), wide);
    test::PeerResult peer = test::PeerRead("xml", path);
    ASSERT_EQ(peer.Error, "");
    EXPECT_EQ(peer.Records, std::vector<test::PeerRecord>{test::StringRecord({"name"}, {"\xC3\xA9\xE2\x82\xAC"})});
  }
  // Encodings XML allows that Python's parser does not read: the whole file in the encoding
  // declared, UTF-32 after its mark.
  for (const auto& [encodingName, declared, bom, readAs] :
       {std::tuple<std::string, std::string, std::string, std::string>{"UTF-32", "UTF-32", std::string("\0\0\xFE\xFF", 4),
                                                                      "UTF-32BE"},
        {"EBCDIC-CP-US", "EBCDIC-CP-US", "", "IBM037"}}) {
    const std::string encoding = encodingName;
    SCOPED_TRACE(encoding);
    const std::string bytes = WriteTable(File("wide.xml"), table, [&](TXmlWriter& w) { w.SetEncoding(encoding); }).bytes;
    ASSERT_EQ(bytes.substr(0, bom.size()), bom);
    // With no read-back parser available, the bytes after the mark are decoded and compared.
    // IBM037 has é but no €, so € stays as the reference "&#8364;".
    EXPECT_EQ(DecodeBytesToUtf8(bytes.substr(bom.size()), readAs),
              "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\r\n<DataSet>\r\n  <Record>\r\n    <name>" +
                  (readAs == "IBM037" ? "\xC3\xA9&#8364;" : "\xC3\xA9\xE2\x82\xAC") +
                  "</name>\r\n  </Record>\r\n</DataSet>");
  }
}

// Expected in both field forms: "1st name" and "-" get a leading "_", ':' and blanks become "_",
// and "Straße" keeps its non-ASCII letters. The bell, the form feed, the invalid 0xFF byte and
// U+FFFF are dropped, which is the count of 4 in the last note.
TEST_F(XmlWriterTest, NamesAreXmlNamesAndUnreadableCharactersAreDropped) {
  // Headers that are no XML names, twice the same attribute after the mapping, a table name
  // with a blank, and values holding characters XML cannot hold (a bell, a form feed, an
  // invalid UTF-8 byte, U+FFFF).
  const Table table{{"1st name", "a:b", "x y", "x_y", "Stra\xC3\x9F" "e", "-"},
                    {},
                    {{"one\x07two", "\x0C", "ok", "\xFF" "bad", "\xEF\xBF\xBF", "dash"}},
                    {},
                    "order lines"};
  for (const char* form : {"Child Element", "Attribute"}) {
    SCOPED_TRACE(form);
    const std::string path = File("names.xml");
    Written written = WriteTable(path, table, [&](TXmlWriter& w) { w.SetFieldNodeType(form); });
    // As child elements "x y" and "x_y" may both be <x_y>. As attributes a second x_y would be a
    // duplicate, so it becomes x_y_2 and its note goes after the one about "x y".
    const bool child = std::string(form) == "Child Element";
    const std::string expected =
        child ? Head + "<DataSet>\r\n  <order_lines>\r\n    <_1st_name>onetwo</_1st_name>\r\n    <a_b></a_b>\r\n"
                       "    <x_y>ok</x_y>\r\n    <x_y>bad</x_y>\r\n    <Stra\xC3\x9F" "e></Stra\xC3\x9F" "e>\r\n"
                       "    <_->dash</_->\r\n  </order_lines>\r\n</DataSet>"
              : Head + "<DataSet>\r\n  <order_lines _1st_name=\"onetwo\" a_b=\"\" x_y=\"ok\" x_y_2=\"bad\" "
                       "Stra\xC3\x9F" "e=\"\" _-=\"dash\" />\r\n</DataSet>";
    EXPECT_EQ(written.bytes, expected);
    TStringList notes = {"Record name \"order lines\" is written as the XML name \"order_lines\".",
                         "Column \"1st name\" is written as the XML name \"_1st_name\".",
                         "Column \"a:b\" is written as the XML name \"a_b\".",
                         "Column \"x y\" is written as the XML name \"x_y\".",
                         "Column \"-\" is written as the XML name \"_-\".",
                         "4 characters that XML cannot hold were left out of " + path + "."};
    if (!child) notes.Insert(4, "Column \"x_y\" is written as the attribute \"x_y_2\".");
    EXPECT_EQ(written.notes.Text(), notes.Text());
    test::PeerResult peer = test::PeerRead("xml", path);
    ASSERT_EQ(peer.Error, "");
    EXPECT_EQ(peer.RecordTags, std::vector<std::string>{"order_lines"});
  }
  // The mapping of single names.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Name", "Name"}, {"_x.1-2", "_x.1-2"}, {"9", "_9"}, {".a", "_.a"}, {"a/b\\c", "a_b_c"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"}, {"\xE2\x82\xAC", "_"}, {"", ""}};
  // A name starting with a digit or '.' gets a leading "_", '/' and '\' become "_", CJK letters
  // stay, a lone "€" becomes "_", and an empty text stays empty.
  for (const auto& [text, name] : names) EXPECT_EQ(TXmlWriter::MakeXmlName(text), name) << text;
}

}  // namespace
}  // namespace quarlen
