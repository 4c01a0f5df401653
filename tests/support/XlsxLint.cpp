// The package lint: the archive read with libzip, each part with pugixml. No test framework
// here, so that the fuzz targets link it too.
#include "support/XlsxLint.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace quarlen::test {

namespace {

// --- archive and characters ---

std::map<std::string, std::string> ReadEntries(const std::string& bytes, std::vector<std::string>& problems,
                                               std::vector<std::string>& order) {
  // Reads the ZIP from memory: entries maps each name to its uncompressed bytes, and order lists
  // the names in archive order for the check that the content types come first.
  std::map<std::string, std::string> entries;
  zip_error_t error;
  zip_error_init(&error);
  // Flag 0 leaves the buffer owned by the caller; `bytes` outlives the archive because zip_close
  // runs before returning.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (archive == nullptr) {
    // When opening fails, the source still belongs to this code and is freed here; on success the
    // archive owns it and zip_close releases it.
    if (source != nullptr) zip_source_free(source);
    problems.push_back(std::string("not a ZIP archive: ") + zip_error_strerror(&error));
    zip_error_fini(&error);
    return entries;
  }
  zip_error_fini(&error);
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer is sized by the stat's uncompressed size, which zip_fread must fill completely.
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr || zip_fread(file, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
      problems.push_back(std::string("cannot read entry ") + st.name);
    if (file != nullptr) zip_fclose(file);
    // Entries with content must use deflate; empty entries are exempt whatever their method.
    if (st.comp_method != ZIP_CM_DEFLATE && st.size > 0) problems.push_back(std::string(st.name) + ": not deflated");
    order.push_back(st.name);
    entries[st.name] = std::move(data);
  }
  zip_close(archive);
  return entries;
}

// The XML 1.0 Char set: tab, LF, CR and the ranges that leave out the other control characters,
// the surrogates and 0xFFFE and 0xFFFF.
bool XmlChar(uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Valid UTF-8 of XML 1.0 characters only, character references included.
std::string CheckCharacters(const std::string& s) {
  // The lead byte sets the sequence length and its first bits; 0xC0, 0xC1 and 0xF5 and above never
  // begin valid UTF-8 and are rejected at once.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, n = 2;
    else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, n = 3;
    else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, n = 4;
    else return "invalid UTF-8 at byte " + std::to_string(i);
    if (i + n > s.size()) return "truncated UTF-8 at byte " + std::to_string(i);
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
      // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and encoded surrogates; a four-byte value above
    // 0x10FFFF passes here and fails XmlChar below.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF))
      return "invalid UTF-8 at byte " + std::to_string(i);
    // The code point is written in decimal, so a vertical tab (0x0B) is reported as U+11.
    if (!XmlChar(cp)) return "character U+" + std::to_string(cp) + " not allowed in XML at byte " + std::to_string(i);
    // A numeric character reference must name an allowed character too: "&#x1F;" is read as hex,
    // "&#31;" as decimal.
    if (c == '&' && i + 2 < s.size() && s[i + 1] == '#') {
      size_t end = s.find(';', i);
      std::string digits = s.substr(i + 2, end - i - 2);
      uint32_t ref = digits[0] == 'x' ? static_cast<uint32_t>(std::stoul(digits.substr(1), nullptr, 16))
                                      : static_cast<uint32_t>(std::stoul(digits));
      if (!XmlChar(ref)) return "character reference &#" + digits + "; not allowed in XML";
    }
    i += n;
  }
  return "";
}

// --- child order ---

void CheckOrder(const pugi::xml_node& parent, const std::vector<std::string>& order, const std::string& where,
                std::vector<std::string>& problems) {
  // Each element child's index in `order` may not fall below the last one seen; equal indexes
  // pass, so with order {a, b} the children a, a, b pass and b, a fails.
  size_t last = 0;
  for (pugi::xml_node child : parent.children()) {
    // Text, comments and other non-element nodes are skipped.
    if (child.type() != pugi::node_element) continue;
    auto it = std::find(order.begin(), order.end(), child.name());
    if (it == order.end()) {
      problems.push_back(where + ": unknown child <" + child.name() + "> of <" + parent.name() + ">");
      // An unknown child is reported but leaves `last` unchanged, so it does not disturb the order
      // check of its neighbours.
      continue;
    }
    size_t at = static_cast<size_t>(it - order.begin());
    if (at < last) problems.push_back(where + ": <" + child.name() + "> out of order in <" + parent.name() + ">");
    last = at;
  }
}

// The lists below give each parent's child elements in the order SpreadsheetML's schema sequences
// them; CheckOrder reports any name outside its list.
const std::vector<std::string> kWorkbookOrder = {
    "fileVersion",  "fileSharing",   "workbookPr",    "workbookProtection",  "bookViews",     "sheets",
    "functionGroups", "externalReferences", "definedNames", "calcPr",       "oleSize",       "customWorkbookViews",
    "pivotCaches",  "smartTagPr",    "smartTagTypes", "webPublishing",       "fileRecoveryPr", "webPublishObjects",
    "extLst"};
const std::vector<std::string> kWorksheetOrder = {
    "sheetPr",       "dimension",       "sheetViews",      "sheetFormatPr",   "cols",
    "sheetData",     "sheetCalcPr",     "sheetProtection", "protectedRanges", "scenarios",
    "autoFilter",    "sortState",       "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr",    "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins",   "pageSetup",       "headerFooter",    "rowBreaks",       "colBreaks",
    "customProperties", "cellWatches",  "ignoredErrors",   "smartTags",       "drawing",
    "legacyDrawing", "legacyDrawingHF", "picture",         "oleObjects",      "controls",
    "webPublishItems", "tableParts",    "extLst"};
const std::vector<std::string> kSheetPrOrder = {"tabColor", "outlinePr", "pageSetUpPr"};
const std::vector<std::string> kHeaderFooterOrder = {"oddHeader",  "oddFooter",   "evenHeader",
                                                     "evenFooter", "firstHeader", "firstFooter"};
const std::vector<std::string> kStyleOrder = {"numFmts", "fonts",      "fills", "borders", "cellStyleXfs", "cellXfs",
                                              "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};
const std::vector<std::string> kFontOrder = {"b",         "i",  "strike", "condense", "extend", "outline",
                                             "shadow",    "u",  "vertAlign", "sz",    "color",  "name",
                                             "family",    "charset", "scheme"};
// Run properties follow the font order except that rFont stands where a font has name.
const std::vector<std::string> kRunOrder = {"b",         "i",  "strike", "condense", "extend", "outline",
                                            "shadow",    "u",  "vertAlign", "sz",    "color",  "rFont",
                                            "family",    "charset", "scheme"};
const std::vector<std::string> kBorderOrder = {"left", "right", "top", "bottom", "diagonal", "vertical", "horizontal"};
const std::vector<std::string> kXfOrder = {"alignment", "protection", "extLst"};
const std::vector<std::string> kSheetViewOrder = {"pane", "selection", "pivotSelection", "extLst"};

// --- paths ---

std::string FolderOf(const std::string& part) {
  // "xl/worksheets/sheet1.xml" gives "xl/worksheets/", keeping the slash; a name without a slash
  // gives "".
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// Turns a relationship target into an entry name: "../drawings/drawing1.xml" from "xl/worksheets/"
// gives "xl/drawings/drawing1.xml"; a leading slash makes the target package-absolute.
std::string Resolve(const std::string& folder, const std::string& target) {
  std::vector<std::string> pieces;
  // `target` must not be empty; LintXlsxData checks that before calling.
  std::string path = target[0] == '/' ? target.substr(1) : folder + target;
  size_t from = 0;
  while (from <= path.size()) {
    size_t at = path.find('/', from);
    std::string piece = path.substr(from, at == std::string::npos ? std::string::npos : at - from);
    // ".." above the package root is dropped, and "." and empty pieces from doubled slashes are
    // ignored.
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    if (at == std::string::npos) break;
    from = at + 1;
  }
  std::string out;
  for (const std::string& p : pieces) out += (out.empty() ? "" : "/") + p;
  return out;
}

bool IsXmlPart(const std::string& name) {
  // Parts with these endings are parsed as XML; every other entry must be an image.
  for (const char* ext : {".xml", ".rels", ".vml"}) {
    size_t n = std::strlen(ext);
    if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0) return true;
  }
  return false;
}

bool HasImageSignature(const std::string& data) {
  // Leading signatures of PNG, JPEG, GIF and BMP; the BMP one is just the two letters BM, so any
  // data starting with them passes.
  for (const char* signature : {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF87a", "GIF89a", "BM"})
    if (data.compare(0, std::strlen(signature), signature) == 0) return true;
  return false;
}

bool ParseCellRef(const std::string& ref, uint64_t& row, uint64_t& col) {
  size_t i = 0;
  col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
  // Fails with no letters, with no digits after them, or with a leading zero such as "A01".
  if (i == 0 || i == ref.size() || ref[i] == '0') return false;
  row = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    row = row * 10 + static_cast<uint64_t>(ref[i] - '0');
  }
  // Lower-case letters or other characters fail the digit loop above; the result must lie within
  // 16384 columns and 1048576 rows.
  return col >= 1 && col <= 16384 && row >= 1 && row <= 1048576;
}

// The image drawing of a sheet: shape ids unique, each anchor ending at or after its start, its
// image and link ids relationships of the drawing.
template <class Doc>
void LintDrawing(const std::map<std::string, std::string>& sheetRels, const std::string& id,
                 std::map<std::string, std::map<std::string, std::string>>& rels, const Doc& doc,
                 std::vector<std::string>& problems) {
  auto found = sheetRels.find(id);
  // The drawing's part is looked up among the sheet's relationships.
  if (found == sheetRels.end()) return;  // reported with the sheet's r:id
  const std::string& part = found->second;
  // A drawing with no relationships part gets an empty map here, so each of its images is then
  // reported.
  const auto& own = rels[part];
  std::set<std::string> shapeIds;
  for (pugi::xml_node anchor : doc(part).children("xdr:twoCellAnchor")) {
    // Reads one corner as (col, colOff, row, rowOff); a missing element reads as 0.
    auto at = [&](const char* end) {
      pugi::xml_node n = anchor.child(end);
      return std::make_tuple(n.child("xdr:col").text().as_ullong(), n.child("xdr:colOff").text().as_llong(),
                             n.child("xdr:row").text().as_ullong(), n.child("xdr:rowOff").text().as_llong());
    };
    auto [c1, co1, r1, ro1] = at("xdr:from");
    auto [c2, co2, r2, ro2] = at("xdr:to");
    // Column and row may not shrink, and on the same column or row the end offset may not be
    // smaller; from (2, 0, 5, 100) to (2, 0, 5, 50) fails. Negative start offsets are reported as
    // well.
    if (c2 < c1 || r2 < r1 || (c2 == c1 && co2 < co1) || (r2 == r1 && ro2 < ro1) || co1 < 0 || ro1 < 0)
      problems.push_back(part + ": an anchor ends before it starts");
    pugi::xml_node pic = anchor.child("xdr:pic");
    pugi::xml_node cNvPr = pic.child("xdr:nvPicPr").child("xdr:cNvPr");
    // Ids are compared as text; two pictures without an id both read "" and count as a repeat.
    if (!shapeIds.insert(cNvPr.attribute("id").value()).second)
      problems.push_back(part + ": shape id " + cNvPr.attribute("id").value() + " repeated");
    std::string embed = pic.child("xdr:blipFill").child("a:blip").attribute("r:embed").value();
    // The blip's r:embed must be a relationship of this drawing whose target lies in xl/media/.
    if (own.count(embed) == 0 || own.at(embed).compare(0, 9, "xl/media/") != 0)
      problems.push_back(part + ": image " + embed + " is no relationship to media");
    // A picture's hyperlink must be an external relationship, which the relationship map stores
    // with an empty target.
    if (pugi::xml_node link = cNvPr.child("a:hlinkClick"))
      if (own.count(link.attribute("r:id").value()) == 0 || !own.at(link.attribute("r:id").value()).empty())
        problems.push_back(part + ": link " + link.attribute("r:id").value() + " is no external relationship");
    if (!anchor.child("xdr:clientData")) problems.push_back(part + ": an anchor without clientData");
  }
}

}  // namespace

std::vector<std::string> LintXlsx(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    // The whole file is read into memory in 64 KiB pieces before linting.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  } else {
    return {"cannot open " + path};
  }
  return LintXlsxData(bytes);
}

// Runs in stages: archive, per-part characters and well-formedness, content types, relationships,
// workbook, styles, shared strings, worksheets with their drawings and comments. Problems are
// collected as text; an empty result means the package passed.
std::vector<std::string> LintXlsxData(const std::string& bytes) {
  std::vector<std::string> problems, order;
  std::map<std::string, std::string> entries = ReadEntries(bytes, problems, order);
  // An unreadable archive or entry ends the lint, since the later stages need every entry's bytes.
  if (!problems.empty()) return problems;

  std::map<std::string, pugi::xml_document> docs;
  for (const auto& [name, data] : entries) {
    if (!IsXmlPart(name)) {
      // Non-XML entries pass only as images under xl/media/ that begin with a known signature.
      if (name.compare(0, 9, "xl/media/") != 0 || !HasImageSignature(data))
        problems.push_back(name + ": neither an XML part nor an image in xl/media/");
      continue;
    }
    std::string bad = CheckCharacters(data);
    if (!bad.empty()) problems.push_back(name + ": " + bad);
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) problems.push_back(name + ": byte-order mark");
    // parse_ws_pcdata keeps whitespace-only text, so a <t> holding one space is read with its
    // space.
    pugi::xml_parse_result parsed = docs[name].load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) problems.push_back(name + ": not well-formed: " + parsed.description());
  }
  // The later stages look into the parsed parts, so they run only when every XML part is
  // well-formed.
  if (!problems.empty()) return problems;
  // A missing part yields a null node, and pugixml lookups on it return nothing, so checks on
  // absent parts quietly find no children.
  auto doc = [&](const std::string& name) -> pugi::xml_node {
    auto it = docs.find(name);
    return it == docs.end() ? pugi::xml_node() : it->second.document_element();
  };

  // Content types: one per entry, no stray Override.
  pugi::xml_node types = doc("[Content_Types].xml");
  // The content types must be the archive's first entry.
  if (order.empty() || order[0] != "[Content_Types].xml") problems.push_back("[Content_Types].xml is not the first entry");
  std::set<std::string> defaults, overrides;
  for (pugi::xml_node d : types.children("Default")) defaults.insert(d.attribute("Extension").value());
  for (pugi::xml_node o : types.children("Override")) {
    std::string part = o.attribute("PartName").value();
    if (!overrides.insert(part).second) problems.push_back("two Overrides for " + part);
    // PartName carries a leading slash that entry names lack, so it is stripped before the lookup.
    if (part.empty() || part[0] != '/' || entries.count(part.substr(1)) == 0)
      problems.push_back("Override for a part the package lacks: " + part);
  }
  for (const auto& [name, data] : entries) {
    if (name == "[Content_Types].xml") continue;
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Each entry needs an Override for its own name or a Default for its extension.
    if (overrides.count("/" + name) == 0 && defaults.count(ext) == 0) problems.push_back("no content type for " + name);
    // Default xml is plain application/xml: a part of a spreadsheet needs its own type.
    if (ext == "xml" && overrides.count("/" + name) == 0) problems.push_back("no Override for " + name);
  }

  // Relationships: unique ids, internal targets present.
  std::map<std::string, std::map<std::string, std::string>> rels;  // source part -> id -> target part
  // Builds source part -> relationship id -> target part; external targets are stored as "".
  for (const auto& [name, data] : entries) {
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".rels") != 0) continue;
    std::string folder = FolderOf(name);
    // "xl/_rels/workbook.xml.rels" has folder "xl/_rels/"; dropping the six characters "_rels/"
    // and the ".rels" ending gives "xl/workbook.xml". "_rels/.rels" gives "", the package itself.
    std::string source = folder.substr(0, folder.size() - 6) + name.substr(folder.size(), name.size() - folder.size() - 5);
    std::string base = FolderOf(source);
    for (pugi::xml_node r : doc(name).children("Relationship")) {
      std::string id = r.attribute("Id").value(), target = r.attribute("Target").value();
      // The id is first recorded with an empty target so a second use of the same id is caught,
      // then overwritten below.
      if (id.empty() || !rels[source].emplace(id, "").second) problems.push_back(name + ": missing or repeated Id " + id);
      if (target.empty()) problems.push_back(name + ": empty Target for " + id);
      else if (std::string(r.attribute("TargetMode").value()) == "External") rels[source][id] = "";
      else {
        std::string part = Resolve(base, target);
        if (entries.count(part) == 0) problems.push_back(name + ": " + id + " points to missing " + part);
        rels[source][id] = part;
      }
    }
  }
  // The office document is found by its id rId1 among the package relationships; without it the
  // remaining stages have no workbook to check.
  std::string workbook = rels[""]["rId1"];
  if (workbook.empty()) {
    problems.push_back("no office document relationship");
    return problems;
  }

  // Workbook.
  pugi::xml_node wb = doc(workbook);
  CheckOrder(wb, kWorkbookOrder, workbook, problems);
  std::vector<std::string> sheets;
  for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
    std::string id = s.attribute("r:id").value();
    // Each sheet's r:id must be a workbook relationship; sheets keeps the parts in the workbook's
    // sheet order.
    if (rels[workbook].count(id) == 0) problems.push_back(workbook + ": sheet r:id " + id + " has no relationship");
    else sheets.push_back(rels[workbook][id]);
  }
  std::string activeTab = wb.child("bookViews").child("workbookView").attribute("activeTab").value();
  // activeTab is a 0-based index: three sheets allow 0, 1 and 2.
  if (!activeTab.empty() && std::stoul(activeTab) >= sheets.size()) problems.push_back("activeTab out of range");
  std::string stylesPart, sstPart;
  // The styles and shared strings parts are recognised by a word in their target path.
  for (const auto& [id, part] : rels[workbook]) {
    if (part.find("styles") != std::string::npos) stylesPart = part;
    if (part.find("sharedStrings") != std::string::npos) sstPart = part;
  }

  // Styles.
  pugi::xml_node styles = doc(stylesPart);
  CheckOrder(styles, kStyleOrder, stylesPart, problems);
  // Counts the item children of a list; a count attribute, when present, must match; the real
  // number is returned either way.
  auto counted = [&](const char* list, const char* item) {
    pugi::xml_node node = styles.child(list);
    size_t n = static_cast<size_t>(std::distance(node.children(item).begin(), node.children(item).end()));
    if (node && node.attribute("count") && node.attribute("count").as_ullong() != n)
      problems.push_back(stylesPart + ": <" + list + "> count is not " + std::to_string(n));
    return n;
  };
  // These counts bound each xf's fontId, fillId and borderId and each cell's style index.
  size_t fonts = counted("fonts", "font"), fills = counted("fills", "fill"), borders = counted("borders", "border");
  size_t xfs = counted("cellXfs", "xf");
  counted("numFmts", "numFmt");
  std::set<unsigned> numFmtIds;
  for (pugi::xml_node f : styles.child("numFmts").children("numFmt")) numFmtIds.insert(f.attribute("numFmtId").as_uint());
  for (pugi::xml_node f : styles.child("fonts").children("font")) CheckOrder(f, kFontOrder, stylesPart, problems);
  for (pugi::xml_node b : styles.child("borders").children("border")) CheckOrder(b, kBorderOrder, stylesPart, problems);
  for (pugi::xml_node xf : styles.child("cellXfs").children("xf")) {
    CheckOrder(xf, kXfOrder, stylesPart, problems);
    if (xf.attribute("fontId").as_ullong() >= fonts || xf.attribute("fillId").as_ullong() >= fills ||
        xf.attribute("borderId").as_ullong() >= borders)
      problems.push_back(stylesPart + ": xf refers to a missing font, fill or border");
    unsigned fmt = xf.attribute("numFmtId").as_uint();
    // Ids below 164 are taken as built-in formats; from 164 on each must be declared in numFmts.
    if (fmt >= 164 && numFmtIds.count(fmt) == 0) problems.push_back(stylesPart + ": undeclared numFmtId " + std::to_string(fmt));
  }
  for (const char* list : {"fonts", "fills", "borders"})
    for (pugi::xml_node item : styles.child(list).children())
      for (pugi::xpath_node found : item.select_nodes(".//*[@rgb]")) {
        pugi::xml_node color = found.node();
        std::string rgb = color.attribute("rgb").value();
        // Any rgb attribute inside fonts, fills or borders must be eight upper-case hex digits:
        // "FFFF0000" passes, "FF0000" and "ffff0000" fail.
        if (rgb.size() != 8 || rgb.find_first_not_of("0123456789ABCDEF") != std::string::npos)
          problems.push_back(stylesPart + ": colour " + rgb + " is not AARRGGBB");
      }

  // Shared strings.
  size_t sstCount = 0;
  if (!sstPart.empty()) {
    pugi::xml_node sst = doc(sstPart);
    sstCount = static_cast<size_t>(std::distance(sst.children("si").begin(), sst.children("si").end()));
    // Both count and uniqueCount must equal the number of si items; a missing attribute reads as
    // 0.
    if (sst.attribute("count").as_ullong() != sstCount || sst.attribute("uniqueCount").as_ullong() != sstCount)
      problems.push_back(sstPart + ": counts differ from the " + std::to_string(sstCount) + " items");
    for (pugi::xml_node si : sst.children("si"))
      for (pugi::xml_node r : si.children("r"))
        if (pugi::xml_node rpr = r.child("rPr")) CheckOrder(rpr, kRunOrder, sstPart, problems);
  }

  // Worksheets.
  static const std::regex kNumber(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)");
  static const std::set<std::string> kErrors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  for (const std::string& sheetPart : sheets) {
    pugi::xml_node ws = doc(sheetPart);
    const auto& own = rels[sheetPart];
    CheckOrder(ws, kWorksheetOrder, sheetPart, problems);
    // An absent sheetPr or headerFooter is a null node with no children, so it passes.
    CheckOrder(ws.child("sheetPr"), kSheetPrOrder, sheetPart, problems);
    CheckOrder(ws.child("headerFooter"), kHeaderFooterOrder, sheetPart, problems);
    for (pugi::xml_node v : ws.child("sheetViews").children("sheetView")) CheckOrder(v, kSheetViewOrder, sheetPart, problems);
    // Every element anywhere in the sheet that carries r:id must point to one of the sheet's
    // relationships.
    for (pugi::xpath_node n : ws.select_nodes("//*[@r:id]"))
      if (own.count(n.node().attribute("r:id").value()) == 0)
        problems.push_back(sheetPart + ": r:id " + n.node().attribute("r:id").value() + " has no relationship");
    uint64_t lastRow = 0;
    for (pugi::xml_node row : ws.child("sheetData").children("row")) {
      uint64_t r = row.attribute("r").as_ullong();
      // Row numbers must rise strictly and stay within 1048576; a row without r reads as 0 and is
      // reported.
      if (r <= lastRow || r > 1048576) problems.push_back(sheetPart + ": row " + std::to_string(r) + " out of order");
      lastRow = r;
      uint64_t lastCol = 0;
      for (pugi::xml_node c : row.children("c")) {
        std::string ref = c.attribute("r").value(), t = c.attribute("t").value(), v = c.child_value("v");
        uint64_t cr, cc;
        // The cell's row must be its row's number and columns must rise strictly: B1 after C1
        // fails.
        if (!ParseCellRef(ref, cr, cc) || cr != r || cc <= lastCol) problems.push_back(sheetPart + ": bad cell ref " + ref);
        lastCol = cc;
        // A cell without s reads style 0, which needs at least one xf.
        if (c.attribute("s").as_ullong() >= xfs) problems.push_back(sheetPart + ": " + ref + " style out of range");
        bool hasV = c.child("v");
        // Numeric cells, with no t or t="n", must hold a value the regex accepts when v is present
        // and not empty.
        if ((t.empty() || t == "n") && hasV && !v.empty() && !std::regex_match(v, kNumber))
          problems.push_back(sheetPart + ": " + ref + " number " + v + " is not a finite xsd:double");
        // A shared string index must be all digits and below the number of si items.
        if (t == "s" && (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || std::stoull(v) >= sstCount))
          problems.push_back(sheetPart + ": " + ref + " shared string " + v + " out of range");
        if (t == "b" && v != "0" && v != "1") problems.push_back(sheetPart + ": " + ref + " boolean " + v);
        if (t == "e" && kErrors.count(v) == 0) problems.push_back(sheetPart + ": " + ref + " error " + v);
      }
    }
    for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell")) {
      std::string ref = m.attribute("ref").value();
      size_t colon = ref.find(':');
      uint64_t r1, c1, r2, c2;
      // A merge needs two corners separated by a colon with the end not before the start; a lone
      // "A1" fails for lack of the colon.
      if (colon == std::string::npos || !ParseCellRef(ref.substr(0, colon), r1, c1) ||
          !ParseCellRef(ref.substr(colon + 1), r2, c2) || r2 < r1 || c2 < c1)
        problems.push_back(sheetPart + ": bad merge " + ref);
    }
    if (pugi::xml_node drawing = ws.child("drawing")) LintDrawing(own, drawing.attribute("r:id").value(), rels, doc, problems);
    if (pugi::xml_node hf = ws.child("legacyDrawingHF")) {
      // An r:id unknown to the sheet gives "", whose null document has no imagedata, so nothing
      // more is reported for it.
      std::string vml = own.count(hf.attribute("r:id").value()) ? own.at(hf.attribute("r:id").value()) : "";
      for (pugi::xpath_node image : doc(vml).select_nodes("//v:imagedata")) {
        std::string id = image.node().attribute("o:relid").value();
        // Each header or footer image's o:relid must be a relationship of the VML part targeting
        // xl/media/.
        if (rels[vml].count(id) == 0 || rels[vml][id].compare(0, 9, "xl/media/") != 0)
          problems.push_back(vml + ": image " + id + " is no relationship to media");
      }
    }
    for (const auto& [id, part] : own) {
      // Comment parts are recognised by the word in their target path.
      if (part.find("comments") == std::string::npos) continue;
      for (pugi::xml_node c : doc(part).child("commentList").children("comment")) {
        uint64_t r, cc;
        if (!ParseCellRef(c.attribute("ref").value(), r, cc)) problems.push_back(part + ": bad comment ref");
        // authorId is an index into the part's own list of authors and must be below its length.
        if (c.attribute("authorId").as_ullong() >= static_cast<size_t>(std::distance(
                                                      doc(part).child("authors").children("author").begin(),
                                                      doc(part).child("authors").children("author").end())))
          problems.push_back(part + ": authorId out of range");
      }
    }
  }
  return problems;
}

}  // namespace quarlen::test
