// The fast scanner of bulk content against expat alone: the same events and the same errors,
// line included, whatever the chunks the text arrives in.
#include "spreadsheet/vqmSheetScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Logs every event in full; asks for the fast scanner at each element named "d" (any prefix).
class TFullRecorder : public TXMLStreamHandler {
 public:
  std::string Log;
  // Each tag is wrapped in \x01 bytes and its attributes listed as name=[value] in the order
  // received, so markup and character data cannot blur together in the log.
  void StartElement(const char* name, const char** attributes) override {
    Log += std::string("\x01<") + name;
    for (const char** a = attributes; *a != nullptr; a += 2) Log += std::string(" ") + a[0] + "=[" + a[1] + "]";
    Log += ">\x01";
    std::string_view local(name);
    // Matching the local name lets d with any prefix, such as x:d, ask for the scanner; the size
    // test keeps a bare ":d" out.
    if (local == "d" || (local.size() > 2 && local.substr(local.size() - 2) == ":d")) ScanContentFast();
  }
  void EndElement(const char* name) override { Log += std::string("\x01</") + name + ">\x01"; }
  void CharacterData(const char* data, size_t n) override { Log.append(data, n); }
};

struct TStreamResult {
  std::string Log, Error;
  bool Scanned = false;
};

// Feeds the text in pieces of chunk bytes, the last one shorter, then an empty piece marked final;
// any exception text lands in Error, and Scanned tells whether the parser handed any text to the
// scanner. "part" names the text in error messages.
TStreamResult StreamParse(const std::string& text, bool fast, size_t chunk) {
  TStreamResult result;
  TFullRecorder recorder;
  TXMLStreamParser parser(recorder, "part");
  parser.SetFastScan(fast);
  result.Error = ErrorOf([&] {
    for (size_t at = 0; at < text.size(); at += chunk) parser.Feed(text.data() + at, std::min(chunk, text.size() - at), false);
    parser.Feed("", 0, true);
  });
  result.Log = recorder.Log;
  result.Scanned = parser.UsedScanner();
  return result;
}

// The scanner's events and errors are expat's, whatever the chunks; "scans" says whether the
// scanner read any of the text at all (a text that is not UTF-8, or an empty element, it
// leaves to expat).
TEST(XmlParts, FastScannerAgreesWithExpat) {
  struct Case {
    const char* what;
    std::string text;
    bool scans;
  };
  // Only the Latin-1 and UTF-16 rows expect the scanner not to run; the rows from "mismatched" on
  // are texts expat refuses.
  const Case cases[] = {
      {"cells", "<w><d><row r=\"1\"><c r=\"A1\" t=\"s\"><v>12</v></c></row></d><tail a=\"1\"/></w>", true},
      {"prefixes", "<x:w xmlns:x=\"u\"><x:d><x:row><x:c r='B2' s=\"3\"><x:v>1.5</x:v></x:c></x:row></x:d></x:w>", true},
      {"entities", "<w><d><t>a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#233;&#13;&#10;</t></d></w>", true},
      {"CDATA", "<w><d><t><![CDATA[<x>&amp;]]></t><t>after</t></d><e>1</e></w>", true},
      {"comment, PI", "<w><d><t>1</t><!-- c --><?pi x?><t>2</t></d></w>", true},
      {"attributes", "<w><d><c  t = \"s\"\n r='A1' s=\"1\" q='a\"b>c' ><v>0</v></c ></d></w>", true},
      {"rich text", "<w><d><c t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t xml:space=\"preserve\"> x "
                    "</t></r><r><t>y</t></r></is></c></d></w>", true},
      {"empty values", "<w><d><c r=\"A1\"><v/></c><c><v></v></c></d></w>", true},
      {"CR LF", "<w>\r\n<d>\r\n<c>\r\n<v>a\rb\r\nc</v></c>\r\n</d>\r\n</w>\r\n", true},
      {"UTF-8", "\xEF\xBB\xBF<w><d><t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F</t></d></w>", true},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><w><d><t>x</t></d></w>", true},
      {"attribute values expat normalises", "<w><d><c a=\"x&amp;y\" b=\"1\t2\"/><c/></d></w>", true},
      {"brackets", "<w><d><t>a]b]]c]</t><t>]]</t></d></w>", true},
      {"empty element", "<w><d/><d></d></w>", true},
      {"nested request ignored", "<w><d><d>x</d><y>z</y></d></w>", true},
      {"root", "<d><a>1</a></d>", true},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><w><d><t>\xE9</t></d></w>", false},
      {"UTF-16", std::string("<\0w\0>\0<\0d\0>\0<\0/\0d\0>\0<\0/\0w\0>\0", 24), false},
      // Refused, with expat's message and line.
      {"mismatched", "<w><d><c></d></w>", true},
      {"mismatched on line 4", "<w><d>\n\n<c>\r\n</d></w>", true},
      {"the fast element's end", "<w><d><c/></e></w>", true},
      {"duplicate attribute", "<w><d><c r=\"1\" r=\"2\"/></d></w>", true},
      {"unquoted", "<w><d><c r=1/></d></w>", true},
      {"no space", "<w><d><c a=\"1\"b=\"2\"/></d></w>", true},
      {"undefined entity", "<w><d><t>&foo;</t></d></w>", true},
      {"unterminated reference", "<w><d><t>&amp</t></d></w>", true},
      {"long reference", "<w><d><t>&#x00000000041;</t></d></w>", true},
      {"bad character reference", "<w><d><t>&#0;</t></d></w>", true},
      {"surrogate reference", "<w><d><t>&#xD800;</t></d></w>", true},
      {"]]> in text", "<w><d><t>a]]>b</t></d></w>", true},
      {"control byte", "<w><d><t>\x01</t></d></w>", true},
      {"bad UTF-8", "<w><d><t>\xC3\x28</t></d></w>", true},
      {"U+FFFE", "<w><d><t>\xEF\xBF\xBE</t></d></w>", true},
      {"truncated", "<w><d><c>", true},
      {"truncated in a tag", "<w><d><c r=\"A", true},
      {"truncated after", "<w><d></d>", true},
      {"junk after", "<w><d></d></w><junk/>", true},
      {"bad name", "<w><d><1c/></d></w>", true},
      {"< in a value", "<w><d><c a=\"<\"/></d></w>", true},
      {"DOCTYPE inside", "<w><d><!DOCTYPE x></d></w>", true},
      {"declaration inside", "<w><d><?xml version=\"1.0\"?></d></w>", true},
      {"cut after a CR", "<w>\n<d><t>a\r\r", true},
  };
  for (const Case& c : cases) {
    // Chunks of 1, 2 and 5 bytes split tags, references and UTF-8 sequences across feeds; size
    // plus one feeds the whole text at once.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{5}, c.text.size() + 1}) {
      // expat alone, in the same chunks: where they end may change its message.
      TStreamResult expected = StreamParse(c.text, false, chunk);
      // With fast scanning off the scanner is not used, so this run is expat alone.
      EXPECT_FALSE(expected.Scanned);
      TStreamResult actual = StreamParse(c.text, true, chunk);
      EXPECT_EQ(actual.Error, expected.Error) << c.what << ", chunks of " << chunk;
      // Logs are compared only for accepted texts; for refused ones the messages must match
      // exactly.
      if (expected.Error.empty()) EXPECT_EQ(actual.Log, expected.Log) << c.what << ", chunks of " << chunk;
      EXPECT_EQ(actual.Scanned, c.scans) << c.what << ", chunks of " << chunk;
    }
  }
  // The decoded text itself, once (expat is the judge above).
  TStreamResult entities = StreamParse(cases[2].text, true, 3);
  EXPECT_NE(entities.Log.find("a&b<>\"'AB\xF0\x9F\x98\x80\xC3\xA9\r\n"), std::string::npos);
  EXPECT_NE(StreamParse(cases[18].text, true, 4).Error.find("\"part\" is not well-formed: mismatched tag at line 1"),
            std::string::npos);
  EXPECT_NE(StreamParse(cases[19].text, true, 4).Error.find("mismatched tag at line 4"), std::string::npos);
}

}  // namespace
}  // namespace quarlen
