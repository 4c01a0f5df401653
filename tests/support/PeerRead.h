// Files read back by real parsers (Python's json, xml.etree and html.parser from
// /usr/bin/python3), so that tests judge what a writer wrote the way its readers will.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarlen::test {

// One record: (name, value) pairs in document order. JSON values carry a kind letter
// before their text: s string, n number (as Python writes it back), b true/false, z null,
// j a nested object or array (compact, as Python writes it back).
using PeerRecord = std::vector<std::pair<std::string, std::string>>;

struct PeerResult {
  std::string Error;  // "" when the parser took the file
  std::string Root;   // XML: the root's tag; JSON "named": the one member's name
  std::vector<std::string> RecordTags;  // XML: each record element's tag
  std::vector<PeerRecord> Records;
};

// `format`: "xml" (attributes, then child elements, of each element under the root);
// "xml-marked" (the same, each attribute's name after "@", which no XML name begins with);
// "xml-sublevel1", "xml-sublevel2" (each value of each element under the root by the column
// an XML source gives it at that Sublevel: a child element's text, or its XML text where it
// has element children, or attributes and no text; at Sublevel 2 such a child spread into
// child/attribute and child/grandchild; for records of plain shapes: no text beside elements,
// no repeated element, no name both an attribute's and an element's, no element whose only
// content is one empty element without attributes);
// "html" (the cells of each table row; any element beyond the page's own is an error);
// "json-named", "json-array", "json-objects" (objects separated by commas, no brackets),
// "json-lines" (one object per non-empty line). `encoding` is Python's name for the file's
// encoding (JSON and HTML; XML reads its own declaration).
PeerResult PeerRead(const std::string& format, const std::string& path, const std::string& encoding = "utf-8");

// The values of each record of an "xml-marked" read by the column an XML source gives them with
// Sublevel 1: an attribute's under its name, an element's under its name, or under its name
// with "^1" where some record has an attribute of that name.
std::vector<std::map<std::string, std::string>> XmlSourceColumns(const PeerResult& peer);

// A record of string values (kind letter "s" for JSON) from names and values.
PeerRecord StringRecord(const std::vector<std::string>& names, const std::vector<std::string>& values,
                        bool json = false);

}  // namespace quarlen::test
