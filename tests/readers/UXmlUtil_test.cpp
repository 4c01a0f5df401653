// XML DOM helpers: root-name guessing from a file's head, the filtered element list, the XML
// text of a node with its limit, the child search and the leaf test.
#include "readers/UXmlUtil.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

pugi::xml_document Parse(const char* text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text)) << text;
  return doc;
}

TEST(XmlUtil, DetectRootNameFromTheHead) {
  struct Case {
    const char* head;
    const char* name;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n<root a=\"1\">", "root"},
      {"<!DOCTYPE note [ <!ELEMENT note ANY> ]>\n<note>", "note"},
      {"<catalog>", "catalog"},
      {"<catalog/>", "catalog"},  // "/" ends the name too
      {"<?xml version=\"1.0\"?>\r\n<rdf:RDF\r\n  xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">", "rdf:RDF"},
      {"<root\txmlns=\"urn:x\">", "root"},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.xsl\"?><!--a--><!--b--><!DOCTYPE r SYSTEM \"r.dtd\"><r>", "r"},
      {"   ", ""},
      {"no markup at all", ""},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(DetectXmlRootNameInText(c.head), c.name) << c.head;
    test::WriteFile(dir.File("h.xml"), c.head);
    EXPECT_EQ(DetectXmlRootName(dir.File("h.xml")), c.name) << c.head;
  }
  // UTF-16 with its mark is decoded first.
  test::WriteFile(dir.File("u16.xml"), std::string("\xFF\xFE<\0r\0/\0>\0", 10));
  EXPECT_EQ(DetectXmlRootName(dir.File("u16.xml")), "r");
}

TEST(XmlUtil, ElementListFindChildAndLeafTest) {
  auto doc = Parse("<r><a/><b/>text<a/><x><a/></x></r>");
  pugi::xml_node r = doc.document_element();
  EXPECT_EQ(TSimpleDOMElementList(r, "a").Count(), 2);  // the nested a is not taken
  EXPECT_EQ(TSimpleDOMElementList(r, "*").Count(), 4);  // the text is no element
  EXPECT_EQ(TSimpleDOMElementList(r, "").Count(), 0);
  TSimpleDOMElementList list(r, "a");
  EXPECT_FALSE(list.Item(2));
  EXPECT_FALSE(list.Item(-1));
  EXPECT_EQ(FindChildElement(r, "a"), r.first_child());
  EXPECT_FALSE(FindChildElement(r, "z"));
  EXPECT_FALSE(FindChildElement(r, "#text"));

  struct Case {
    const char* xml;
    bool leaf;
  } cases[] = {
      {"<a>t</a>", true}, {"<a/>", true}, {"<a><b/></a>", true}, {"<a><![CDATA[x<y]]></a>", true},
      {"<a><b>t</b></a>", false}, {"<a>t<b/></a>", false},
      // A lone empty child with attributes holds values: its parent is no leaf.
      {"<a><b x=\"1\"/></a>", false}, {"<a x=\"1\"><b/></a>", true}, {"<a><b x=\"1\">t</b></a>", false},
      // A text in pieces: texts and CDATA only.
      {"<a>x<![CDATA[y]]>z</a>", true}, {"<a>x<!-- c -->y<?p?>z</a>", true}, {"<a>x<![CDATA[y]]><b/></a>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLeafElement(Parse(c.xml).document_element()), c.leaf) << c.xml;
}

TEST(XmlUtil, NodeToText) {
  auto doc = Parse("<a x=\"1\"><b>t</b><c/><d><![CDATA[p<q]]></d></a>");
  EXPECT_EQ(XmlNodeToText(doc.document_element(), 0), "<a x=\"1\"><b>t</b><c></c><d>p<q</d></a>");
  EXPECT_EQ(XmlNodeToText(doc.document_element().first_child().first_child(), 0), "t");
  EXPECT_EQ(XmlNodeToText(pugi::xml_node(), 0), "");

  // The limit cuts whole attributes and whole children; the end tag is always written.
  auto attrs = Parse("<e first=\"12345\" second=\"x\" third=\"y\"/>");
  EXPECT_EQ(XmlNodeToText(attrs.document_element(), 10), "<e first=\"12345\"></e>");
  auto children = Parse("<l><i>aaaa</i><i>bbbb</i><i>cccc</i></l>");
  EXPECT_EQ(XmlNodeToText(children.document_element(), 20), "<l><i>aaaa</i><i>bbbb</i></l>");
  EXPECT_EQ(XmlNodeToText(children.document_element(), 5), "<l><i>aaaa</i></l>");

  // Any depth: no recursion.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<n>";
  deep += "v";
  for (int i = 0; i < 100000; ++i) deep += "</n>";
  pugi::xml_document deepDoc;
  ASSERT_TRUE(deepDoc.load_string(deep.c_str()));
  EXPECT_EQ(XmlNodeToText(deepDoc.document_element(), 0), deep);
}

}  // namespace
}  // namespace quarlen
