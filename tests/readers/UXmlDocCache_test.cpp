// The document cache: reuse while a file is unchanged (the same file: another one renamed over
// its name is not), the same parse every time, the oldest entry dropped at the limit, a failed
// re-parse dropping its entry, shared ownership, and no DTD, external entity or entity
// expansion ever.
#include "readers/UXmlDocCache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

class XmlDocCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  void TearDown() override { TXmlDocCache::Clear(); }
  // Rewrites a file with a new modification time.
  void Rewrite(const std::string& name, const std::string& text) {
    auto before = std::filesystem::last_write_time(name);
    test::WriteFile(name, text);
    std::filesystem::last_write_time(name, before + std::chrono::seconds(2));
  }
  test::TempDir Dir;
};

TEST_F(XmlDocCacheTest, ReusedWhileUnchangedAndParsedAgainTheSameWayWhenChanged) {
  const std::string file = Dir.File("a.xml");
  test::WriteFile(file, "<r>\n  <a>1</a>\n</r>\n");
  TXmlDocumentPtr first = TXmlDocCache::GetDocument(file);
  EXPECT_EQ(TXmlDocCache::GetDocument(file), first);
  // Changed: parsed again, with the same options, so white space between elements never
  // turns into text nodes.
  Rewrite(file, "<r>\n  <a>1</a>\n  <b>2</b>\n</r>\n");
  TXmlDocumentPtr second = TXmlDocCache::GetDocument(file);
  EXPECT_NE(second, first);
  int children = 0;
  for (pugi::xml_node c = second->document_element().first_child(); c; c = c.next_sibling()) ++children;
  EXPECT_EQ(children, 2);
  // The reader that still holds the old document keeps it.
  EXPECT_STREQ(first->document_element().first_child().name(), "a");
  EXPECT_EQ(TXmlDocCache::Count(), 1);
  // Another file renamed over the name, of the same size and time: another file all the same.
  const std::string other = Dir.File("other.xml");
  test::WriteFile(other, "<r>\n  <x>1</x>\n  <y>2</y>\n</r>\n");
  std::filesystem::last_write_time(other, std::filesystem::last_write_time(file));
  std::filesystem::rename(other, file);
  EXPECT_STREQ(TXmlDocCache::GetDocument(file)->document_element().first_child().name(), "x");
}

TEST_F(XmlDocCacheTest, HoldsAtMostTwentyOneDocuments) {
  for (int i = 0; i < 22; ++i) {
    test::WriteFile(Dir.File(std::to_string(i) + ".xml"), "<r/>");
    TXmlDocCache::GetDocument(Dir.File(std::to_string(i) + ".xml"));
  }
  EXPECT_EQ(TXmlDocCache::Count(), 21);
  EXPECT_FALSE(TXmlDocCache::Holds(Dir.File("0.xml")));
  EXPECT_TRUE(TXmlDocCache::Holds(Dir.File("1.xml")));
  EXPECT_TRUE(TXmlDocCache::Holds(Dir.File("21.xml")));
}

TEST_F(XmlDocCacheTest, ParseErrorsNameLineAndColumn) {
  const std::string file = Dir.File("bad.xml");
  test::WriteFile(file, "<r>\n  <a>1</b>\n</r>\n");
  std::string error = test::ErrorOf([&] { TXmlDocCache::GetDocument(file); });
  EXPECT_NE(error.find("\"" + file + "\""), std::string::npos) << error;
  EXPECT_NE(error.find("line 2, column "), std::string::npos) << error;
  EXPECT_FALSE(TXmlDocCache::Holds(file));

  // A failed re-parse after a change drops the entry; the next good version is parsed anew.
  test::WriteFile(file, "<r/>");
  TXmlDocCache::GetDocument(file);
  Rewrite(file, "<r><unclosed></r>");
  EXPECT_NE(test::ErrorOf([&] { TXmlDocCache::GetDocument(file); }), "");
  EXPECT_FALSE(TXmlDocCache::Holds(file));
  Rewrite(file, "<s/>");
  EXPECT_STREQ(TXmlDocCache::GetDocument(file)->document_element().name(), "s");

  for (const char* text : {"", "   \n", "not xml", "<?xml version=\"1.0\"?>"}) {
    test::WriteFile(file, text);
    EXPECT_NE(test::ErrorOf([&] { TXmlDocCache::GetDocument(file); }), "") << text;
  }
  EXPECT_EQ(test::ErrorOf([&] { TXmlDocCache::GetDocument(Dir.File("missing.xml")); }),
            "Can not find file: " + Dir.File("missing.xml"));
}

TEST_F(XmlDocCacheTest, NoDtdExternalEntityOrExpansion) {
  // An external entity naming a local file, and the "billion laughs" chain.
  test::WriteFile(Dir.File("secret.txt"), "SECRET");
  const std::string file = Dir.File("evil.xml");
  test::WriteFile(file,
                  "<?xml version=\"1.0\"?>\n"
                  "<!DOCTYPE r [\n"
                  "  <!ENTITY ext SYSTEM \"file://" + Dir.File("secret.txt") + "\">\n"
                  "  <!ENTITY lol \"lol\">\n"
                  "  <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                  "  <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
                  "  <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                  "]>\n"
                  "<r><a>&ext;</a><b>&lol3;</b><c>&amp;&#65;</c></r>\n");
  TXmlDocumentPtr doc = TXmlDocCache::GetDocument(file);
  pugi::xml_node r = doc->document_element();
  EXPECT_STREQ(r.child("a").child_value(), "&ext;");
  EXPECT_STREQ(r.child("b").child_value(), "&lol3;");
  EXPECT_STREQ(r.child("c").child_value(), "&A");
}

// The document holds the pieces of white space of a text with other pieces where they stand:
// before the first, between two and after the last (those at the ends marked as edge spaces);
// a text that is only white space, beside elements or alone, is no node. The texts are those
// that the streamed parse hands out.
TEST_F(XmlDocCacheTest, PiecesOfWhiteSpaceOfATextAreNodes) {
  const std::string file = Dir.File("pieces.xml");
  test::WriteFile(file, "<r>\r\n <a> <!--c-->x<?p?>\t<![CDATA[y]]>\r\n</a>\n <b> <!-- c --> </b><c>z</c>\n</r>");
  TXmlDocumentPtr doc = TXmlDocCache::GetDocument(file);
  std::string nodes;
  for (pugi::xml_node n : doc->document_element().child("a").children())
    nodes += std::string(doc->IsEdgeSpace(n) ? "e" : "") + (n.type() == pugi::node_cdata ? "c[" : "t[") + n.value() +
             "]";
  EXPECT_EQ(nodes, "et[ ]t[x]t[\t]c[y]et[\n]");
  EXPECT_FALSE(doc->document_element().child("b").first_child());
  // Between elements: only the elements.
  std::string children;
  for (pugi::xml_node n : doc->document_element().children()) children += n.name() + std::string(";");
  EXPECT_EQ(children, "a;b;c;");
}

// A million levels of nesting are parsed, cached and freed again without recursion (a walk
// per level would overflow the stack); the same text decoding as the streamed reader's
// (invalid UTF-8 and NUL read as U+FFFD) feeds the parse.
TEST_F(XmlDocCacheTest, DeepDocumentsAndInvalidBytes) {
  std::string xml = "<r>";
  for (int i = 0; i < 1000000; ++i) xml += "<a>";
  for (int i = 0; i < 1000000; ++i) xml += "</a>";
  test::WriteFile(Dir.File("deep.xml"), xml + "</r>");
  EXPECT_STREQ(TXmlDocCache::GetDocument(Dir.File("deep.xml"))->document_element().first_child().name(), "a");
  TXmlDocCache::Clear();

  using namespace std::string_literals;
  test::WriteFile(Dir.File("bad.xml"), "<r>\xFF\0</r>"s);
  EXPECT_STREQ(TXmlDocCache::GetDocument(Dir.File("bad.xml"))->document_element().child_value(),
               "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quarlen
