// One part of a valid XLSX package replaced by the input: the first byte chooses the workbook,
// styles, shared strings, sheet, sheet relationships, comments or theme part, the rest is its
// text. Reading ends in a workbook or a spreadsheet error, never another exception; a
// workbook that was read renders every cell, all of them inside A1:XFD1048576.
#include <cstdint>
#include <string>

#include "XlsxFuzzCheck.h"

using namespace quarlen;

namespace {

// `one` appends a slash and the type name to this prefix, so the type "worksheet" becomes this
// prefix followed by "/worksheet"; the workbook and sheet one also bind it to the r prefix used by
// their r:id attributes.
const char* const kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds the package each run starts from: a two-sheet workbook whose parts reach one another
// through the relationship parts, so a replaced part is still read together with all the others it
// is linked to.
TXlsxMemoryPackage BasePackage() {
  TXlsxMemoryPackage p;
  std::string rel = std::string(kRels) + "/";
  // `rels` wraps relationship elements in the package relationships root; `one` writes a single
  // Relationship from its id, type and target, and adds TargetMode="External" only when `external`
  // is true.
  auto rels = [&](const std::string& body) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
  };
  auto one = [&](const char* id, const char* type, const char* target, bool external = false) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
  };
  // The root relationships lead to the workbook, and the workbook's relationships bind rId1 to
  // rId5 to the two sheets, styles, shared strings and theme; the sheet elements in the workbook
  // part name rId1 and rId2.
  p.Parts["_rels/.rels"] = rels(one("rId1", "officeDocument", "xl/workbook.xml"));
  p.Parts["xl/_rels/workbook.xml.rels"] =
      rels(one("rId1", "worksheet", "worksheets/sheet1.xml") + one("rId2", "worksheet", "worksheets/sheet2.xml") +
           one("rId3", "styles", "styles.xml") + one("rId4", "sharedStrings", "sharedStrings.xml") +
           one("rId5", "theme", "theme/theme1.xml"));
  p.Parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRels +
                               "\"><workbookPr date1904=\"0\"/><bookViews><workbookView activeTab=\"1\"/>"
                               "</bookViews><sheets><sheet name=\"One\" r:id=\"rId1\"/><sheet name=\"Two\" "
                               "r:id=\"rId2\"/></sheets><definedNames><definedName name=\"_xlnm.Print_Area\" "
                               "localSheetId=\"0\">One!$A$1:$C$3</definedName></definedNames></workbook>";
  p.Parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMain +
                             "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts><fonts>"
                             "<font><sz val=\"11\"/><name val=\"Calibri\"/><color theme=\"1\"/></font><font><b/>"
                             "<color rgb=\"FFFF0000\"/></font></fonts><fills><fill><patternFill/></fill><fill>"
                             "<patternFill patternType=\"solid\"><fgColor indexed=\"5\"/></patternFill></fill></fills>"
                             "<borders><border><left style=\"thin\"><color auto=\"1\"/></left></border></borders>"
                             "<cellXfs><xf/><xf numFmtId=\"164\" fontId=\"1\" fillId=\"1\" borderId=\"0\"/><xf "
                             "numFmtId=\"49\"/></cellXfs></styleSheet>";
  // Two entries: one plain, one in runs. Sheet one's t="s" cells use the indexes 0 and 1, so a
  // replaced shared strings part with fewer entries leaves those indexes out of range.
  p.Parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMain +
                                    "\"><si><t>plain</t></si><si><r><t>a</t></r><r><rPr><i/></rPr><t>b_x000D_</t></r>"
                                    "</si></sst>";
  p.Parts["xl/theme/theme1.xml"] =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme "
      "name=\"x\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr "
      "val=\"FFFFFF\"/></a:lt1></a:clrScheme></a:themeElements></a:theme>";
  // Sheet one mixes cell types, style indexes 1 and 2 into the three cellXfs, a row and cells with
  // no reference, a merge, hyperlinks and page settings. A replaced styles, shared strings or
  // comments part is therefore read against cells that use it.
  p.Parts["xl/worksheets/sheet1.xml"] =
      std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRels +
      "\"><dimension ref=\"A1:C3\"/><sheetViews><sheetView zoomScale=\"120\"><pane xSplit=\"1\" state=\"frozen\"/>"
      "</sheetView></sheetViews><cols><col min=\"1\" max=\"3\" width=\"12\" customWidth=\"1\"/></cols><sheetData>"
      "<row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000</v>"
      "</c><c r=\"C1\" t=\"s\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" "
      "t=\"e\"><v>#N/A</v></c><c r=\"C2\" t=\"inlineStr\"><is><t>in</t></is></c></row><row><c s=\"2\"><v>12</v>"
      "</c><c t=\"d\"><v>2023-01-01</v></c><c t=\"str\"><f>A1</f><v>x</v></c></row></sheetData>"
      "<mergeCells><mergeCell ref=\"A3:B3\"/></mergeCells><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/>"
      "<hyperlink ref=\"B2\" location=\"Two!A1\"/></hyperlinks><pageMargins left=\"0.7\" right=\"0.7\" "
      "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><pageSetup paperSize=\"9\"/><headerFooter>"
      "<oddHeader>&amp;CPage</oddHeader></headerFooter></worksheet>";
  // Relative to the worksheets folder, hence "../". rId1 is the external target of the A1
  // hyperlink, rId2 the comments part.
  p.Parts["xl/worksheets/_rels/sheet1.xml.rels"] =
      rels(one("rId1", "hyperlink", "https://example.com/", true) + one("rId2", "comments", "../comments1.xml"));
  p.Parts["xl/comments1.xml"] = std::string("<comments xmlns=\"") + kMain +
                                "\"><commentList><comment ref=\"A1\"><text><r><t>note</t></r></text></comment>"
                                "</commentList></comments>";
  // Sheet two has one cell with no reference. It is not in kParts, so it is never replaced.
  p.Parts["xl/worksheets/sheet2.xml"] =
      std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>";
  return p;
}

// data[0] % 7 indexes this list. For example, a first byte of 10 gives index 3 and replaces the
// sheet one part. The two workbook-level relationship parts are not listed, so they are never
// replaced.
const char* const kParts[] = {"xl/workbook.xml",      "xl/styles.xml",
                              "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
                              "xl/worksheets/_rels/sheet1.xml.rels", "xl/comments1.xml",
                              "xl/theme/theme1.xml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  // Built once per process. Each run copies its parts, so a replaced part does not carry over into
  // the next run.
  static const TXlsxMemoryPackage base = BasePackage();
  TXlsxMemoryPackage package;
  package.Parts = base.Parts;
  package.Parts[kParts[data[0] % std::size(kParts)]] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A fresh workbook and reader for every run, with Init called before reading from the package.
  TsWorkbook book;
  TsSpreadOOXMLReader reader(&book);
  reader.Init();
  fuzz::CheckXlsxRead(book, reader, [&] { reader.ReadFromPackage(package); });
  return 0;
}
