// The streaming XML parser: the tokens of a document (start and end tags with their depth,
// decoded attributes, texts, CDATA) are the same in chunks of any size; what it skips and what
// it refuses is what the document parse skips and refuses, with the same message.
#include "readers/UXmlPullParser.h"

#include <gtest/gtest.h>

#include "readers/UXmlDocCache.h"
#include "readers/UXmlTextSource.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using namespace std::string_literals;

// The tokens as text: "+name@depth[attr=value...]", "-name@depth", "t:text", "c:cdata"; a piece
// of white space of a text "b@", "s@" or "a@" (before, between or after the other pieces) with
// the offset of the piece beside it.
std::string Tokens(const std::string& file, size_t chunk, bool decoding = true) {
  TXmlPullParser parser;
  parser.Open(file);
  if (chunk > 0) parser.Source().SetChunkSize(chunk);
  parser.SetDecoding(decoding);
  std::string out;
  while (parser.Next()) {
    switch (parser.Token()) {
      case TXmlPullParser::tkStart:
        out += "+" + std::string(parser.Name()) + "@" + std::to_string(parser.Depth());
        parser.DecodeAttributes();
        for (size_t i = 0; i < parser.AttributeCount(); ++i)
          out += "[" + std::string(parser.AttributeName(i)) + "=" + std::string(parser.AttributeValue(i)) + "]";
        break;
      case TXmlPullParser::tkEnd:
        out += "-" + std::string(parser.Name()) + "@" + std::to_string(parser.Depth());
        break;
      case TXmlPullParser::tkText: {
        static const char* const kinds[] = {"t", "b", "s", "a"};
        out += kinds[parser.SpaceKind()];
        if (parser.SpaceKind() != TXmlPullParser::spNone) out += "@" + std::to_string(parser.PieceOffset());
        out += ":" + std::string(parser.Text());
        break;
      }
      case TXmlPullParser::tkCData:
        out += "c:" + std::string(parser.Text());
        break;
      default:
        break;
    }
    out += " ";
  }
  return out;
}

TEST(XmlPullParser, TokensAreTheSameInChunksOfAnySize) {
  test::TempDir dir;
  const std::string file = dir.File("a.xml");
  test::WriteFile(file,
                  "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [ <!ENTITY e \"<x>\"> <![IGNORE[ ]]> ]>\r\n"
                  "<!-- head --> <r a=\"1 &amp; 2\" b='x\r\ny\tz'>\r\n"
                  "  <p>one<!-- c -->two<?pi ?>three</p>\r\n"
                  "  <q/><q k=\"&#65;&#x42;&e;\" />\r\n"
                  "  <s><![CDATA[a\r\n<b>]]]></s>\r\n"
                  "  <t>&lt;&gt;&apos;&quot;&#0;cut</t>\r\n"
                  "</r>\r\n<second><x>2</x></second> ");
  const std::string expected =
      "+r@1[a=1 & 2][b=x y z] +p@2 t:one t:two t:three -p@2 +q@2 -q@2 +q@2[k=AB&e;] -q@2 "
      "+s@2 c:a\n<b>] -s@2 +t@2 t:<>'\" -t@2 -r@1 +second@1 +x@2 t:2 -x@2 -second@1 ";
  for (size_t chunk : {0, 1, 2, 3, 7, 16}) EXPECT_EQ(Tokens(file, chunk), expected) << chunk;
  // Without decoding: no texts, the attributes still decoded on demand.
  EXPECT_EQ(Tokens(file, 2, false),
            "+r@1[a=1 & 2][b=x y z] +p@2 -p@2 +q@2 -q@2 +q@2[k=AB&e;] -q@2 +s@2 -s@2 +t@2 -t@2 -r@1 "
            "+second@1 +x@2 -x@2 -second@1 ");
}

// The character data between two tags is one text, which comments, instructions and CDATA
// sections cut into pieces. In a text with any piece that is not only white space (or a CDATA
// section, even of blanks or of nothing), the pieces that are only white space are texts of
// their own, before the first other piece, between two or after the last, so the pieces joined
// read as the text was written; they are handed out without decoding too, where they are the
// only texts. A text that is only white space, as between elements, is none. The values joined
// are those of Python's xml.etree (with comments and instructions left out), checked once; an
// element holding only white space keeps none, unlike there.
TEST(XmlPullParser, PiecesOfWhiteSpaceOfAText) {
  test::TempDir dir;
  struct Case {
    std::string xml, tokens, undecoded;
  } cases[] = {
      {"<n>John<!-- c --> <![CDATA[Smith]]></n>", "+n@1 t:John s@27:  c:Smith -n@1 ", "+n@1 s@27:  -n@1 "},
      {"<n><![CDATA[John]]> <![CDATA[Smith]]></n>", "+n@1 c:John s@29:  c:Smith -n@1 ", "+n@1 s@29:  -n@1 "},
      {"<n>John<?pi x?>\t<!--c-->\r\n <![CDATA[Smith]]></n>", "+n@1 t:John s@36:\t\n  c:Smith -n@1 ",
       "+n@1 s@36:\t\n  -n@1 "},
      {"<n>A<!--1--> <!--2--> <![CDATA[B]]> <!--3-->C</n>", "+n@1 t:A s@31:   c:B s@44:  t:C -n@1 ",
       "+n@1 s@31:   s@44:  -n@1 "},
      {"<n>  </n>", "+n@1 -n@1 ", "+n@1 -n@1 "},
      {"<n> <!--c-->\t<?p?>\r\n</n>", "+n@1 -n@1 ", "+n@1 -n@1 "},
      {"<n> <!--c-->John<!--c--> </n>", "+n@1 b@12:  t:John a@12:  -n@1 ", "+n@1 b@12:  a@12:  -n@1 "},
      {"<n>  <![CDATA[x]]>  </n>", "+n@1 b@14:   c:x a@14:   -n@1 ", "+n@1 b@14:   a@14:   -n@1 "},
      {"<n>\r\n\t<![CDATA[x]]>\r\n\t</n>", "+n@1 b@15:\n\t c:x a@15:\n\t -n@1 ",
       "+n@1 b@15:\n\t a@15:\n\t -n@1 "},
      {"<n> <![CDATA[  ]]> </n>", "+n@1 b@13:  c:   a@13:  -n@1 ", "+n@1 b@13:  a@13:  -n@1 "},
      {"<n> <![CDATA[]]> </n>", "+n@1 b@13:  c: a@13:  -n@1 ", "+n@1 b@13:  a@13:  -n@1 "},
      {"<n>a<!--c--> </n>", "+n@1 t:a a@3:  -n@1 ", "+n@1 a@3:  -n@1 "},
      // Beside elements: the text before <b/> ends there, the one after it begins there.
      {"<n>a<!--c--> <b/> <!--c--> <![CDATA[c]]></n>", "+n@1 t:a a@3:  +b@2 -b@2 b@36:   c:c -n@1 ",
       "+n@1 a@3:  +b@2 -b@2 b@36:   -n@1 "},
      {"<n>\n <b>x</b>\n <!--c-->\n</n>", "+n@1 +b@2 t:x -b@2 -n@1 ", "+n@1 +b@2 -b@2 -n@1 "},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = dir.File(std::to_string(++n) + ".xml");
    test::WriteFile(file, c.xml);
    for (size_t chunk : {0, 1, 5}) {
      EXPECT_EQ(Tokens(file, chunk), c.tokens) << c.xml << " " << chunk;
      EXPECT_EQ(Tokens(file, chunk, false), c.undecoded) << c.xml << " " << chunk;
    }
  }
}

// Each malformed document is refused with the message of pugixml's parse of it, wherever the
// chunks end; text outside the root element, which pugixml passes over, with a fault of its
// own. The document cache refuses alike.
TEST(XmlPullParser, RefusesWhatTheDocumentParseRefusesWithItsMessage) {
  test::TempDir dir;
  const std::string cases[] = {
      "<r><a>1</b></r>",          "<r><a>1</a>",         "<r></r",           "<r/><",
      "<r><a b=\"1\"c=\"2\"/></r>", "<r><a b=1/></r>",     "<r><a b/></r>",    "<r>< a/></r>",
      "<r><!- x --></r>",         "<r><!-- x --</r>",    "<r><![CDATA[x</r>", "<r><![CDAT[x]]></r>",
      "<r><?></r>",               "<r><?x </r>",         "<r><!DOCTYPE r></r>", "<!DOCTYPE r [<x>]><r/>",
      "text only",                "",                    "</r>",             "<r/></r>",
      "<r>\n<a>\n</a>\n</b>",     "<r\x01/>",            "<r/><!DOCTYPE r",  "<r a=\"1\"",
      "<r",                       "</",                  "<\xC3\xA9",        "<1",
      "<r>x</",                   "<r></",               "<r> </",           "<r>x<?",
  };
  int n = 0;
  for (const std::string& xml : cases) {
    const std::string file = dir.File(std::to_string(++n) + ".xml");
    test::WriteFile(file, xml);
    pugi::xml_document document;
    std::string text = xml;  // parsed in place, as the document cache parses
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), TXmlDocCache::ParseOptions(), pugi::encoding_utf8);
    const std::string expected =
        xml == "text only"
            ? "File \"" + file + "\" is not valid XML: Text before the root element at line 1, column 1."
            : test::ErrorOf([&] {
                TXmlTextSource source;
                source.Open(file);
                ThrowXmlFault(source, result.description(), static_cast<int64_t>(result.offset));
              });
    EXPECT_FALSE(result) << xml;
    for (size_t chunk : {0, 1, 3}) EXPECT_EQ(test::ErrorOf([&] { Tokens(file, chunk); }), expected) << xml;
    EXPECT_EQ(test::ErrorOf([&] { ParseXmlFile(file); }), expected) << xml;
  }
}

}  // namespace
}  // namespace quarlen
