// The HTML writer: the page byte for byte, and every page read by Python's html.parser to
// the cells that were written, with no element beyond the page's own.
#include "writers/UHtmlWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PeerRead.h"
#include "support/TestSupport.h"
#include "support/WriteTable.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

// PageHead and PageEnd frame every page. Rows go between them, with each <tr>, </tr> and <td> cell
// on its own CRLF-ended line.
const std::string PageHead =
    "<html>\r\n<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n</style>\r\n<body>\r\n<br />\r\n<table>\r\n";
const std::string PageEnd = "</table>\r\n</body>\r\n</html>";

class HtmlWriterTest : public test::HomeTest {};

TEST_F(HtmlWriterTest, WritesTheTableEscaped) {
  // encoding is the writer's code-page name and pyEncoding the Python codec the peer reads with.
  // bom is the expected byte prefix, and body holds the rows expected between PageHead and
  // PageEnd.
  struct Case {
    const char* name;
    Values names;
    std::vector<Values> rows;
    std::string encoding, pyEncoding, bom, body;
  };
  // The cases cover an empty table and escaping of angle brackets, ampersands, quotes and
  // apostrophes. Lowercase null becomes an empty cell while NULL stays. The same two-byte UTF-8
  // value is kept as is under UTF-8 and written as one byte under CP1252.
  const std::vector<Case> cases = {
      {"no rows: head, header row and end", {"id", "name"}, {}, "UTF-8", "utf-8", "",
       "<tr>\r\n<td>id</td>\r\n<td>name</td>\r\n</tr>\r\n"},
      {"markup in values and names is escaped; null is an empty cell; an empty name keeps its cell",
       {"<b>", ""},
       {{"<script>alert('x')</script>", "null"}, {"a & \"b\"", "NULL"}},
       "UTF-8", "utf-8", "",
       "<tr>\r\n<td>&lt;b&gt;</td>\r\n<td></td>\r\n</tr>\r\n"
       "<tr>\r\n<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td>\r\n<td></td>\r\n</tr>\r\n"
       "<tr>\r\n<td>a &amp; &quot;b&quot;</td>\r\n<td>NULL</td>\r\n</tr>\r\n"},
      {"byte-order mark and code page", {"n"}, {{"\xC3\xA9"}}, "UTF-8BOM", "utf-8-sig", "\xEF\xBB\xBF",
       "<tr>\r\n<td>n</td>\r\n</tr>\r\n<tr>\r\n<td>\xC3\xA9</td>\r\n</tr>\r\n"},
      {"code page", {"n"}, {{"\xC3\xA9"}}, "CP1252 (Western European)", "cp1252", "",
       "<tr>\r\n<td>n</td>\r\n</tr>\r\n<tr>\r\n<td>\xE9</td>\r\n</tr>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THtmlWriter writer;
    writer.SetFileName(File("page.html"));
    writer.SetEncoding(c.encoding);
    test::WriteTestTable(writer, {c.names, {}, c.rows, {}, ""});
    EXPECT_EQ(test::ReadFile(File("page.html")), c.bom + PageHead + c.body + PageEnd);

    test::PeerResult peer = test::PeerRead("html", File("page.html"), c.pyEncoding);
    ASSERT_EQ(peer.Error, "");
    // The peer returns the header row first and then each data row as strings. Cells that the
    // writer turned from null into empty ones are cleared here to match.
    std::vector<test::PeerRecord> expected = {test::StringRecord(Values(c.names.size()), c.names)};
    for (const auto& row : c.rows) {
      Values cells = row;
      for (auto& cell : cells)
        if (cell == "null") cell.clear();
      expected.push_back(test::StringRecord(Values(cells.size()), cells));
    }
    EXPECT_EQ(peer.Records, expected);
  }
}

// A browser drops NUL without a word and HTML has no reference for the other control
// characters: they are left out and counted in a note; tab, LF, FF and CR stay.
TEST_F(HtmlWriterTest, LeavesOutWhatHtmlCannotHoldWithANote) {
  using namespace std::string_literals;
  THtmlWriter writer;
  writer.SetFileName(File("page.html"));
  writer.SetEncoding("UTF-8");
  // Four characters are dropped in all: 0x01 in the first name, plus NUL, 0x01 and 0x1f in the
  // first cell. Tab, LF, FF and CR in the second cell are kept. The s suffix keeps the embedded
  // NUL inside the string instead of ending it there.
  test::WriteTestTable(writer, {{"n\x01", "m"}, {}, {{"a\0b\x01" "c\x1f"s, "x\ty\nz\f\r"}}, {}, ""});
  EXPECT_EQ(test::ReadFile(File("page.html")), PageHead + "<tr>\r\n<td>n</td>\r\n<td>m</td>\r\n</tr>\r\n" +
                                                   "<tr>\r\n<td>abc</td>\r\n<td>x\ty\nz\f\r</td>\r\n</tr>\r\n" + PageEnd);
  EXPECT_EQ(writer.TakeNotes().Items(),
            Values{"4 characters that HTML cannot hold were left out of " + File("page.html") + "."});
  // TakeNotes hands the notes over and clears them, so a second call finds none.
  EXPECT_TRUE(writer.TakeNotes().Empty());
}

}  // namespace
}  // namespace quarlen
