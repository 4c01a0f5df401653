/*
 * Exercises the xlsx reader end to end on packages built in memory. Helpers assemble relationship,
 * workbook, worksheet, styles, shared string and theme parts into a TXlsxMemoryPackage, a reader
 * fills a TsWorkbook from it, and each test checks the resulting cells, formats, layout and
 * messages. Problems that end a read are thrown and compared through ErrorOf, while problems that
 * do not end it land in the workbook's ErrorMessages, which HasMessage searches by substring.
 * Tests that change a part call the builder's Build first and overwrite the part afterwards,
 * because Build rewrites every part it owns. Virtual-mode tests send each cell to the workbook's
 * read event instead of keeping it.
 */
#include "spreadsheet/xlsxooxml.h"

#include <gtest/gtest.h>

#include <cmath>

#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// SpreadsheetML namespace; root elements bind it either as the default namespace or to a prefix
// such as x.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Rels puts this before a bare relationship type, so "worksheet" becomes a full type URI.
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Attribute text for root elements: it binds the main namespace as the default and "r" to the
// relationships namespace, so r:id attributes resolve.
const std::string kNs = "xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelNs + "\"";

// Builds a relationships part from (id, type, target) triples, in the given order.
std::string Rels(const std::vector<std::array<std::string, 3>>& rels) {
  std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : rels) {
    // A type with no '/' is short and gets kRelType in front, so "styles" becomes kRelType +
    // "styles". A target starting with "http" is marked TargetMode External; "local.xlsx" is not.
    xml += "<Relationship Id=\"" + id + "\" Type=\"" + (type.find('/') == std::string::npos ? kRelType + type : type) +
           "\" Target=\"" + target + "\"" + (target.rfind("http", 0) == 0 ? " TargetMode=\"External\"" : "") + "/>";
  }
  return xml + "</Relationships>";
}

// A package laid out as the common producers write it.
struct TPackageBuilder {
  // One worksheet entry: Name becomes the sheet's name attribute, Body the markup inside
  // <worksheet>, and Extra raw attributes appended to the <sheet> element.
  struct TSheet {
    std::string Name, Body, Extra;
  };
  // Sheets in workbook order; the i-th becomes sheetId i+1, relationship rId{i+1} and part
  // xl/worksheets/sheet{i+1}.xml.
  std::vector<TSheet> Sheets;
  // Raw inner markup; an empty string leaves that part and its relationship out entirely.
  // WorkbookExtra goes before <sheets>, and Theme is the whole theme part.
  std::string Styles, Strings, WorkbookExtra, Theme;
  // Holds the built parts; tests reach into Package.Parts after Build to replace or add parts.
  TXlsxMemoryPackage Package;

  // Returns *this so calls chain, as in Sheet("One", ...).Sheet("Two", ...).
  TPackageBuilder& Sheet(const std::string& name, const std::string& body, const std::string& extra = "") {
    Sheets.push_back({name, body, extra});
    return *this;
  }
  // Writes every part into Package and returns it. Calling it again rewrites the same parts, so
  // edits to Package.Parts must follow the last Build. For two sheets, the workbook rels hold rId1
  // and rId2 pointing to worksheets/sheet1.xml and sheet2.xml.
  TXlsxMemoryPackage& Build() {
    Package.Parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}});
    std::string workbook = "<workbook " + kNs + ">" + WorkbookExtra + "<sheets>";
    std::vector<std::array<std::string, 3>> rels;
    for (size_t i = 0; i < Sheets.size(); ++i) {
      std::string id = "rId" + std::to_string(i + 1), file = "sheet" + std::to_string(i + 1) + ".xml";
      workbook += "<sheet name=\"" + Sheets[i].Name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id +
                  "\"" + Sheets[i].Extra + "/>";
      rels.push_back({id, "worksheet", "worksheets/" + file});
      Package.Parts["xl/worksheets/" + file] = "<worksheet " + kNs + ">" + Sheets[i].Body + "</worksheet>";
    }
    workbook += "</sheets></workbook>";
    Package.Parts["xl/workbook.xml"] = workbook;
    if (!Styles.empty()) {
      // The ids rIdS, rIdT and rIdH cannot clash with the numbered sheet ids.
      rels.push_back({"rIdS", "styles", "styles.xml"});
      Package.Parts["xl/styles.xml"] = "<styleSheet " + kNs + ">" + Styles + "</styleSheet>";
    }
    if (!Strings.empty()) {
      rels.push_back({"rIdT", "sharedStrings", "sharedStrings.xml"});
      Package.Parts["xl/sharedStrings.xml"] = "<sst " + kNs + ">" + Strings + "</sst>";
    }
    if (!Theme.empty()) {
      rels.push_back({"rIdH", "theme", "theme/theme1.xml"});
      Package.Parts["xl/theme/theme1.xml"] = Theme;
    }
    // Written last because rels collects the optional parts' entries above.
    Package.Parts["xl/_rels/workbook.xml.rels"] = Rels(rels);
    return Package;
  }
};

// Reads the package into a fresh workbook. Errors the reader throws pass to the caller, which is
// how ErrorOf sees them; messages that do not end the read stay in the returned workbook.
std::unique_ptr<TsWorkbook> Read(TXlsxPackage& package) {
  auto book = std::make_unique<TsWorkbook>();
  TsSpreadOOXMLReader reader(book.get());
  reader.ReadFromPackage(package);
  return book;
}

// A one-sheet package with the sheet named "Sheet1"; an empty styles or strings argument means the
// package has no such part.
std::unique_ptr<TsWorkbook> ReadSheet(const std::string& body, const std::string& styles = "",
                                      const std::string& strings = "") {
  TPackageBuilder builder;
  builder.Styles = styles;
  builder.Strings = strings;
  builder.Sheet("Sheet1", body);
  return Read(builder.Build());
}

// Turns an A1-style address into a zero-based row and column (B2 is row 1, column 1) and returns
// the cell's display text. A bad address records a test failure.
std::string Text(TsWorkbook& book, int sheet, const char* cell) {
  uint32_t row, col;
  EXPECT_TRUE(ParseCellString(cell, row, col));
  return book.GetWorksheetByIndex(sheet)->ReadAsTextAt(row, col);
}

// True when any kept message contains part as a substring, so tests can match only the stable
// middle of a message.
bool HasMessage(const TsWorkbook& book, const std::string& part) {
  for (const std::string& message : book.ErrorMessages)
    if (message.find(part) != std::string::npos) return true;
  return false;
}

// Styles with: xf 0 General, 1 date (14), 2 "@", 3 "[h]:mm", 4 custom id 2000000000.
const std::string kStyles =
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/>"
    "<numFmt numFmtId=\"2000000000\" formatCode=\"0.000\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"49\"/><xf numFmtId=\"164\"/><xf numFmtId=\"2000000000\"/></cellXfs>";

// ===================================================================== routines

TEST(XlsxRoutines, EscapesAreDecoded) {
  // Each _xHHHH_ names one UTF-16 unit, and _x005F_ stands for an underscore, so "_x005F_x000D_"
  // yields the literal "_x000D_" instead of a CR. A surrogate pair combines into one four-byte
  // UTF-8 sequence. A lone high surrogate, too few digits, non-hex digits or a truncated escape
  // are left as written.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a_x000D_b", "a\rb"},           {"_x005F_x000D_", "_x000D_"},  {"_x0041__x0042_", "AB"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"}, {"_xD83D_", "_xD83D_"}, {"_x00e9_", "\xC3\xA9"},
      {"_x12_ _xZZZZ_ _x", "_x12_ _xZZZZ_ _x"}, {"plain", "plain"},
  };
  // DecodeXlsxEscapes works in place, so each case copies its input first.
  for (const auto& c : cases) {
    std::string text = c.in;
    DecodeXlsxEscapes(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(XlsxRoutines, IsoDates) {
  // Results are serial days counted from 1899-12-30 as 0, so 2023-01-01 is 44927 and noon adds
  // 0.5. With Z or +02:00 the zone mark is accepted but the clock time is kept as written: 06:00
  // stays 0.25 and the half second adds 0.5/86400. A time alone gives only a fraction, so 18:00 is
  // 0.75.
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2023-01-01", true, 44927},       {"2023-01-01T12:00:00", true, 44927.5},
      {"2023-01-01T06:00:00Z", true, 44927.25}, {"2023-01-01T06:00:00.5+02:00", true, 44927.25 + 0.5 / 86400},
      {"1899-12-30", true, 0},           {"18:00:00", true, 0.75},
      {"2023-02-29", false, 0},          {"2023-13-01", false, 0},
      {"2023-01-01T25:00", false, 0},    {"tomorrow", false, 0},
      {"2023-01-01x", false, 0},         {"", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1; the value is checked only for cases expected to succeed, because failing cases
    // need not write it.
    double value = -1;
    EXPECT_EQ(TryIsoDateTimeToValue(c.text, value), c.ok) << c.text;
    if (c.ok) EXPECT_NEAR(value, c.value, 1e-9) << c.text;
  }
}

TEST(XlsxRoutines, PartNames) {
  // Targets resolve against the source part's folder. "../" climbs one level, a leading '/' is
  // package-absolute, an empty source means the package root, and climbing above the root yields
  // an empty name.
  EXPECT_EQ(ResolvePartName("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ResolvePartName("xl/worksheets/sheet1.xml", "../comments/comment1.xml"), "xl/comments/comment1.xml");
  EXPECT_EQ(ResolvePartName("xl/workbook.xml", "/xl/worksheets/data1.xml"), "xl/worksheets/data1.xml");
  EXPECT_EQ(ResolvePartName("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(ResolvePartName("xl/workbook.xml", "../../x.xml"), "");
  // A part's relationship part lives in a _rels folder beside it; the package root's is
  // _rels/.rels.
  EXPECT_EQ(RelsPartName("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(RelsPartName(""), "_rels/.rels");
  // Expected sizes in millimetres. Codes 0, 48, 72 and 86 are accepted but give 0 by 0, codes 75
  // and 77 give a width larger than the height, and code 91 is rejected below.
  const struct {
    int code;
    double width, height;
  } papers[] = {{0, 0, 0},    {1, 215.9, 279.4}, {5, 215.9, 355.6}, {8, 297, 420},  {9, 210, 297},
                {11, 148, 210}, {12, 257, 364},   {13, 182, 257},   {66, 420, 594}, {70, 105, 148},
                {75, 279.4, 215.9}, {77, 297, 210}, {48, 0, 0},     {72, 0, 0},     {86, 0, 0}};
  for (const auto& p : papers) {
    double w = -1, h = -1;
    EXPECT_TRUE(XlsxPaperSize(p.code, w, h));
    EXPECT_NEAR(w, p.width, 1e-9) << p.code;
    EXPECT_NEAR(h, p.height, 1e-9) << p.code;
  }
  double w, h;
  EXPECT_FALSE(XlsxPaperSize(91, w, h));
}

// ===================================================================== package and workbook

TEST(XlsxPackage, MissingWorkbookPart) {
  // The root relationship names xl/workbook.xml, but the package has no such part, so the read
  // ends with a structure error.
  TXlsxMemoryPackage package;
  package.Parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}});
  EXPECT_EQ(ErrorOf([&] { Read(package); }), "Defective internal structure of xlsx file.");
}

TEST(XlsxPackage, SheetsFollowTheirRelationshipsAndPositions) {
  // [Data1, Chart1, Data2]: the chart sheet stays empty, the sheet after it gets its own cells;
  // "Data" and "DATA" each fill their own worksheet; sheet parts have unusual names.
  TXlsxMemoryPackage p;
  // The officeDocument target has a leading slash and an unusual name, so the workbook is found
  // only through this relationship, and its own rels part is xl/_rels/book.xml.rels.
  p.Parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "/xl/book.xml"}});
  p.Parts["xl/book.xml"] = "<workbook " + kNs +
                           "><sheets><sheet name=\"Data\" r:id=\"r1\"/><sheet name=\"Chart1\" r:id=\"r2\"/>"
                           "<sheet name=\"DATA\" r:id=\"r3\" state=\"veryHidden\"/></sheets></workbook>";
  p.Parts["xl/_rels/book.xml.rels"] = Rels({{"r1", "worksheet", "worksheets/data1.xml"},
                                             {"r2", "chartsheet", "chartsheets/sheet1.xml"},
                                             {"r3", "worksheet", "/xl/worksheets/data2.xml"}});
  // A worksheet whose A1 holds value as an inline string.
  auto sheet = [](const char* value) {
    return "<worksheet " + kNs + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
           std::string(value) + "</t></is></c></row></sheetData></worksheet>";
  };
  p.Parts["xl/worksheets/data1.xml"] = sheet("first");
  p.Parts["xl/chartsheets/sheet1.xml"] = "<chartsheet " + kNs + "/>";
  p.Parts["xl/worksheets/data2.xml"] = sheet("third");
  // By position this would be the second sheet. Relationships are present, though, so it is never
  // reached, and "never read" must appear nowhere.
  p.Parts["xl/worksheets/sheet2.xml"] = sheet("never read");
  // No relationship leads to these two parts, yet the expected messages still name them.
  p.Parts["xl/charts/chart1.xml"] = "<c/>";
  p.Parts["xl/vbaProject.bin"] = "x";
  auto book = Read(p);
  // The chart sheet still takes a worksheet slot, so the book has three sheets and "DATA" sits at
  // index 2.
  ASSERT_EQ(book->GetWorksheetCount(), 3);
  EXPECT_EQ(book->GetWorksheetByIndex(0)->GetName(), "Data");
  EXPECT_EQ(book->GetWorksheetByIndex(2)->GetName(), "DATA1");  // made unique by the model
  EXPECT_EQ(Text(*book, 0, "A1"), "first");
  EXPECT_EQ(book->GetWorksheetByIndex(1)->Cells.Count(), 0u);
  EXPECT_EQ(Text(*book, 2, "A1"), "third");
  // state="veryHidden" sets the soHidden option.
  EXPECT_TRUE(book->GetWorksheetByIndex(2)->Options & soHidden);
  EXPECT_TRUE(HasMessage(*book, "Sheet \"Chart1\" is a chartsheet (xl/chartsheets/sheet1.xml)"));
  EXPECT_TRUE(HasMessage(*book, "\"xl/charts/chart1.xml\" holds a chart"));
  EXPECT_TRUE(HasMessage(*book, "\"xl/vbaProject.bin\" holds macros"));
}

// A sheet whose relationship leads nowhere readable makes the package unreadable; nothing
// outside the package is opened (the memory package holds no such part to find).
TEST(XlsxPackage, SheetsThatLeadNowhereAreRefused) {
  // styles.xml resolves to a real styles part, so both a worksheet-typed and a styles-typed
  // relationship to it fail as "no worksheet". The file: and http: targets, and a path that climbs
  // above the root, all count as outside the package.
  const struct {
    std::string Type, Target, Reason;
  } cases[] = {
      {"worksheet", "worksheets/missing.xml", "has no worksheet part"},
      {"worksheet", "../../etc/passwd", "points outside the package (\"../../etc/passwd\")"},
      {"worksheet", "file:///etc/passwd", "points outside the package (\"file:///etc/passwd\")"},
      {"worksheet", "http://example.com/sheet1.xml", "points outside the package (\"http://example.com/sheet1.xml\")"},
      {"worksheet", "styles.xml", "is no worksheet (\"xl/styles.xml\")"},
      {"styles", "styles.xml", "is no worksheet (\"xl/styles.xml\")"},
      {"", "", "has no worksheet part"},  // no relationship of that id
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    TXlsxMemoryPackage p;
    p.Parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}});
    p.Parts["xl/workbook.xml"] =
        "<workbook " + kNs + "><sheets><sheet name=\"Sheet1\" r:id=\"rId7\"/></sheets></workbook>";
    // The styles relationship and part are always present so that the target styles.xml reaches a
    // real part. sheet1.xml exists too, which shows that a broken relationship does not fall back
    // to the sheet's position.
    std::vector<std::array<std::string, 3>> rels = {{"rIdS", "styles", "styles.xml"}};
    if (!c.Type.empty()) rels.push_back({"rId7", c.Type, c.Target});
    p.Parts["xl/_rels/workbook.xml.rels"] = Rels(rels);
    p.Parts["xl/styles.xml"] = "<styleSheet " + kNs + "/>";
    p.Parts["xl/worksheets/sheet1.xml"] = "<worksheet " + kNs + "><sheetData/></worksheet>";
    // The read is abandoned with a message that names the sheet and the reason; the leading quoted
    // name is empty here.
    EXPECT_EQ(ErrorOf([&] { Read(p); }), "\"\" is not a valid spreadsheet file: sheet \"Sheet1\" " + c.Reason);
  }
}

// What the model cannot hold is counted per kind with its first sheet and cell; the user's
// defined names are kept with their scope, the autofilter's own name is not.
TEST(XlsxPackage, UnheldContentIsCountedAndNamesAreKept) {
  // Sheet "Data" holds a plain and a shared formula, an autofilter, two conditional formatting
  // blocks (the second with no rule), two validations and a drawing reference.
  TPackageBuilder builder;
  builder.Sheet("Plain", "<sheetData/>")
      .Sheet("Data",
             "<sheetData><row r=\"2\"><c r=\"C2\"><f>A1+A2</f><v>5</v></c><c r=\"D2\"><f t=\"shared\" si=\"0\"/>"
             "<v>6</v></c></row></sheetData><autoFilter ref=\"A1:D4\"/>"
             "<conditionalFormatting sqref=\"B2:B4 E1\"><cfRule type=\"cellIs\"/></conditionalFormatting>"
             "<conditionalFormatting sqref=\"F5\"/><dataValidations count=\"2\"><dataValidation sqref=\"G7\"/>"
             "<dataValidation sqref=\"H8:H9\"/></dataValidations><drawing r:id=\"rD\"/>");
  builder.WorkbookExtra = "";
  builder.Build();
  // Replaced after Build to add defined names. The r:id values rId1 and rId2 match what Build gave
  // the two sheets, so the workbook rels stay valid.
  builder.Package.Parts["xl/workbook.xml"] =
      "<workbook " + kNs +
      "><sheets><sheet name=\"Plain\" r:id=\"rId1\"/><sheet name=\"Data\" r:id=\"rId2\"/></sheets><definedNames>"
      "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"1\" hidden=\"1\">Data!$A$1:$D$4</definedName>"
      "<definedName name=\"Amounts\">Data!$B$2:$B$4</definedName>"
      "<definedName name=\"Local\" localSheetId=\"1\" hidden=\"true\">Data!$C$2</definedName>"
      "<definedName name=\"Rate\">0.25</definedName></definedNames></workbook>";
  // "Data" is the second sheet, so its rels part is sheet2.xml.rels, and rD matches the drawing
  // element's r:id.
  builder.Package.Parts["xl/worksheets/_rels/sheet2.xml.rels"] = Rels({{"rD", "drawing", "../drawings/drawing1.xml"}});
  // Anchor positions are zero-based: column 4, row 9 is E10 for the chart, and column 1, row 2 is
  // B3 for the picture.
  builder.Package.Parts["xl/drawings/drawing1.xml"] =
      "<xdr:wsDr xmlns:xdr=\"x\" xmlns:a=\"a\" xmlns:c=\"c\"><xdr:twoCellAnchor><xdr:from><xdr:col>4</xdr:col>"
      "<xdr:row>9</xdr:row></xdr:from><xdr:graphicFrame><a:graphic><a:graphicData><c:chart/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame></xdr:twoCellAnchor><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col>"
      "<xdr:row>2</xdr:row></xdr:from><xdr:pic/></xdr:oneCellAnchor></xdr:wsDr>";
  builder.Package.Parts["xl/vbaProject.bin"] = "x";
  auto book = Read(builder.Package);
  // One line per kind: kind, count, first sheet, then first cell. The cell is left out when the
  // sheet is empty.
  std::vector<std::string> unheld;
  for (const TsUnheldContent& u : book->Unheld)
    unheld.push_back(u.Kind + " " + std::to_string(u.Count) + " " + u.FirstSheet + " " +
                     (u.FirstSheet.empty() ? "" : GetCellString(u.FirstRow, u.FirstCol)));
  // Order matters. Formulas count both C2 and the shared D2. Conditional formats count both blocks
  // and take their first cell, B2, from the first sqref token. Macros belong to no sheet, so their
  // line ends in two spaces.
  EXPECT_EQ(unheld, (std::vector<std::string>{"formulas 2 Data C2", "autofilters 1 Data A1",
                                              "conditional formats 2 Data B2", "data validations 2 Data G7",
                                              "charts 1 Data E10", "pictures 1 Data B3", "macros 1  "}));
  EXPECT_EQ(Text(*book, 1, "C2"), "5");  // the stored result stays
  // Three names remain in document order. The hidden _xlnm._FilterDatabase is dropped,
  // localSheetId 1 becomes scope "Data", hidden="true" reads as true, and a constant keeps its
  // text.
  ASSERT_EQ(book->DefinedNames.size(), 3u);
  EXPECT_EQ(book->DefinedNames[0].Name, "Amounts");
  EXPECT_EQ(book->DefinedNames[0].Scope, "");
  EXPECT_EQ(book->DefinedNames[0].Formula, "Data!$B$2:$B$4");
  EXPECT_EQ(book->DefinedNames[1].Scope, "Data");
  EXPECT_TRUE(book->DefinedNames[1].Hidden);
  EXPECT_EQ(book->DefinedNames[2].Formula, "0.25");
}

TEST(XlsxPackage, WithoutRelationshipsSheetsGoByPosition) {
  // Three sheets; prefixed elements; no relationship parts at all.
  TXlsxMemoryPackage p;
  // With no relationship parts at all, sheets map to xl/worksheets/sheetN.xml by position, and
  // x:-prefixed elements in the main namespace read like unprefixed ones.
  p.Parts["xl/workbook.xml"] =
      "<x:workbook xmlns:x=\"" + kMain +
      "\"><x:bookViews><x:workbookView activeTab=\"1\"/></x:bookViews><x:sheets><x:sheet name=\"A\"/>"
      "<x:sheet name=\"B\"/><x:sheet name=\"C\"/></x:sheets></x:workbook>";
  p.Parts["xl/worksheets/sheet1.xml"] = "<x:worksheet xmlns:x=\"" + kMain +
                                        "\"><x:sheetData><x:row><x:c><x:v>1</x:v></x:c></x:row></x:sheetData>"
                                        "</x:worksheet>";
  p.Parts["xl/worksheets/sheet2.xml"] = "<worksheet xmlns=\"" + kMain + "\"><sheetData/></worksheet>";
  // A bare <c/> still takes column A, so the value lands in B1; a row without r follows the
  // previous one, here becoming row 1.
  p.Parts["xl/worksheets/sheet3.xml"] = "<worksheet xmlns=\"" + kMain +
                                        "\"><sheetData><row><c/><c><v>3</v></c></row></sheetData></worksheet>";
  auto book = Read(p);
  ASSERT_EQ(book->GetWorksheetCount(), 3);
  EXPECT_EQ(Text(*book, 0, "A1"), "1");
  EXPECT_EQ(book->GetWorksheetByIndex(1)->Cells.Count(), 0u);
  EXPECT_EQ(Text(*book, 2, "B1"), "3");
  // activeTab is zero-based, so 1 makes sheet B active.
  EXPECT_EQ(book->ActiveWorksheet, book->GetWorksheetByIndex(1));
  // A missing sheet part is damage, not an empty sheet.
  p.Parts.erase("xl/worksheets/sheet2.xml");
  EXPECT_EQ(test::ErrorOf([&] { Read(p); }), "\"\" is not a valid spreadsheet file: sheet \"B\" has no worksheet part");
}

// Only "TRUE" and "1" switch on the 1904 date system, which adds 1462 days to the stored serial;
// "yes" and "0" leave 45000 unchanged. Style 1 uses date format 14, so the cell reads as a date.
TEST(XlsxPackage, DateSystemAndProtection) {
  const struct {
    const char* date1904;
    double value;
  } cases[] = {{"TRUE", 45000 + 1462}, {"1", 45000 + 1462}, {"yes", 45000}, {"0", 45000}};
  for (const auto& c : cases) {
    TPackageBuilder builder;
    builder.Styles = kStyles;
    builder.WorkbookExtra = std::string("<workbookPr date1904=\"") + c.date1904 +
                            "\"/><workbookProtection lockStructure=\"1\" workbookHashVal=\"h\" "
                            "workbookAlgorithmName=\"SHA-512\" workbookSpinCount=\"100000\"/>";
    builder.Sheet("S", "<sheetData><row r=\"2\"><c r=\"B2\" s=\"1\"><v>45000</v></c></row></sheetData>");
    auto book = Read(builder.Build());
    const TCell* cell = book->GetWorksheetByIndex(0)->FindCell(1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->ValueType, cvtDateTime);
    EXPECT_DOUBLE_EQ(cell->DateTimeValue, c.value) << c.date1904;
    // lockStructure with a hash is expected to give Protection 2, and the algorithm name and spin
    // count carry into CryptoInfo.
    EXPECT_EQ(book->Protection, 2u);
    EXPECT_EQ(book->CryptoInfo.Algorithm, caSHA512);
    EXPECT_EQ(book->CryptoInfo.SpinCount, 100000);
  }
  // An unknown algorithm name does not end the read; it only leaves a message. The empty body
  // gives a worksheet with no sheetData.
  TPackageBuilder builder;
  builder.WorkbookExtra = "<workbookProtection workbookHashVal=\"h\" workbookAlgorithmName=\"XYZ\"/>";
  builder.Sheet("S", "");
  auto book = Read(builder.Build());
  EXPECT_TRUE(HasMessage(*book, "Found unknown encryption algorithm \"XYZ\" for workbook protection"));
}

TEST(XlsxPackage, PrintRangesAndTitles) {
  TPackageBuilder builder;
  // Build runs first, then the workbook part is replaced with one that carries print definitions
  // for both sheets.
  builder.Sheet("Sheet1", "").Sheet("Sheet2", "");
  builder.Build();
  builder.Package.Parts["xl/workbook.xml"] =
      "<workbook " + kNs +
      "><sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/><sheet name=\"Sheet2\" r:id=\"rId2\"/></sheets><definedNames>"
      "<definedName name=\"_xlnm.Print_Area\">Sheet1!$A$1:$B$2</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$C$10,Sheet1!$E$1:$F$2</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">'Sheet2'!$1:$2</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"x\">A:B</definedName>"
      "</definedNames></workbook>";
  auto book = Read(builder.Package);
  const TsPageLayout& first = *book->GetWorksheetByIndex(0)->PageLayout;
  ASSERT_EQ(first.NumPrintRanges(), 2);
  // TsCellRange takes top row, left column, bottom row and right column, all zero-based: A1:C10 is
  // (0, 0, 9, 2) and E1:F2 is (0, 4, 1, 5). The sheet-less Print_Area was reported and dropped,
  // and the comma split the other into these two ranges.
  EXPECT_EQ(first.GetPrintRange(0), TsCellRange(0, 0, 9, 2));
  EXPECT_EQ(first.GetPrintRange(1), TsCellRange(0, 4, 1, 5));
  const TsPageLayout& second = *book->GetWorksheetByIndex(1)->PageLayout;
  // 'Sheet2'!$1:$2 repeats rows 1 and 2, stored as indexes 0 and 1; the quoted sheet name is
  // accepted.
  EXPECT_EQ(second.RepeatedRows.FirstIndex, 0u);
  EXPECT_EQ(second.RepeatedRows.LastIndex, 1u);
  EXPECT_FALSE(second.HasRepeatedCols());
  EXPECT_TRUE(HasMessage(*book, "No localSheetID found for defined name \"_xlnm.Print_Area\""));
  // localSheetId "x" is not a number, so that Print_Titles only leaves a message.
  EXPECT_TRUE(HasMessage(*book, "Invalid localSheetID in \"definedName\" node"));
}

TEST(XlsxPackage, BadXmlAndDoctypeAreReaderErrors) {
  TPackageBuilder builder;
  builder.Sheet("S", "<sheetData><row>");
  // An unclosed row makes the part ill-formed. The message goes on past the part name, so only
  // that text is searched for within it.
  EXPECT_NE(ErrorOf([&] { Read(builder.Build()); }).find("\"xl/worksheets/sheet1.xml\" is not well-formed"),
            std::string::npos);
  TPackageBuilder doctype;
  doctype.Sheet("S", "");
  doctype.Build();
  // The internal subset defines entities and one is used inside a cell; the read is refused with a
  // message and no entity text is produced.
  doctype.Package.Parts["xl/worksheets/sheet1.xml"] =
      "<!DOCTYPE worksheet [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><worksheet " + kNs +
      "><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
  EXPECT_EQ(ErrorOf([&] { Read(doctype.Package); }),
            "The XML part \"xl/worksheets/sheet1.xml\" declares a document type, which a package part must not.");
}

// A compound document of a version the layer does not know, where an encrypted package could
// be, ends as a reader error with the layer's message.
TEST(XlsxPackage, UnknownCompoundDocumentVersionIsAReaderError) {
  // A zero-filled buffer; only the signature at offset 0 and the version byte at 0x1A are set.
  std::string file(512, '\0');
  const unsigned char head[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  file.replace(0, 8, reinterpret_cast<const char*>(head), 8);
  file[0x1A] = 0x0B;  // major version 11
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), file.size());
  stream.SetPosition(0);
  TsWorkbook book;
  TsSpreadOOXMLReader reader(&book);
  // The reader must throw ETarrowindReader. Returning normally records a failure, and any other
  // exception type fails the test.
  try {
    reader.ReadFromStream(stream);
    ADD_FAILURE() << "read";
  } catch (const ETarrowindReader& e) {
    EXPECT_STREQ(e.what(), "OLE file version 11 not supported.");
  }
}

// ===================================================================== theme and styles

TEST(XlsxStyles, ColoursFontsAndFills) {
  // dk1 is a system colour whose value comes from lastClr; the other scheme entries are plain sRGB
  // values. The newlines and indentation check that whitespace between elements is ignored.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n <a:themeElements>\n"
      "  <a:clrScheme name=\"x\">\n   <a:dk1>\n    <a:sysClr val=\"windowText\" lastClr=\"111111\"/>\n   </a:dk1>\n"
      "   <a:lt1><a:srgbClr val=\"EEEEEE\"/></a:lt1>\n   <a:dk2><a:srgbClr val=\"222222\"/></a:dk2>\n"
      "   <a:lt2><a:srgbClr val=\"DDDDDD\"/></a:lt2>\n   <a:accent1><a:srgbClr val=\"0000FF\"/></a:accent1>\n"
      "  </a:clrScheme>\n </a:themeElements>\n</a:theme>";
  // Five fonts, four fills where fill 1 is a bare <fill/>, two borders, six cell formats and an
  // eleven-entry indexed palette whose last entry differs from the rest.
  const std::string styles =
      "<fonts count=\"5\">\n"
      "  <font><sz val=\"11\"/><name val=\"Calibri\"/></font>\n"
      "  <font><b/><u val=\"none\"/><color rgb=\"FFFF0000\"/><name val=\"Calibri\"/><sz val=\"11\"/></font>\n"
      "  <font><i val=\"0\"/><u/><color theme=\"1\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>\n"
      "  <font><color theme=\"0\"/><sz val=\"11\"/><name val=\"Calibri\"/><vertAlign val=\"superscript\"/></font>\n"
      "  <font><color indexed=\"10\"/><sz val=\"11\"/><name val=\"Calibri\"/></font>\n"
      "</fonts>\n"
      "<fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill><fill/>"
      "<fill><patternFill patternType=\"SOLID\"><fgColor rgb=\"00FF00\"/><bgColor auto=\"1\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"darkGrid\"><fgColor auto=\"1\"/></patternFill></fill></fills>"
      "<borders count=\"2\"><border/><border diagonalUp=\"1\"><left style=\"thick\"><color indexed=\"65\"/></left>"
      "<right style=\"none\"/><top style=\"hair\"/><diagonal style=\"dashed\"/></border></borders>"
      "<cellXfs count=\"6\"><xf fontId=\"0\"/><xf fontId=\"1\" fillId=\"2\" borderId=\"1\"/><xf fontId=\"2\" "
      "fillId=\"3\"/><xf fontId=\"3\" fillId=\"1\"/><xf fontId=\"4\" applyAlignment=\"1\"><alignment "
      "horizontal=\"center\" wrapText=\"1\" textRotation=\"90\"/></xf><xf fontId=\"0\"><alignment "
      "horizontal=\"right\"/></xf></cellXfs>"
      "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
      "<rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor "
      "rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
      "<rgbColor rgb=\"FF123456\"/></indexedColors></colors>";
  TPackageBuilder builder;
  builder.Theme = theme;
  builder.Styles = styles;
  std::string row = "<sheetData><row r=\"1\">";
  // The cell in column i of row 1 uses style i, so format(i) and font(i) read back cellXfs entry
  // i.
  for (int i = 0; i < 6; ++i) row += "<c r=\"" + GetColString(i) + "1\" s=\"" + std::to_string(i) + "\"/>";
  builder.Sheet("S", row + "</row></sheetData>");
  auto book = Read(builder.Build());
  TsWorksheet* sheet = book->GetWorksheetByIndex(0);
  auto format = [&](uint32_t col) { return sheet->ReadCellFormat(sheet->FindCell(0, col)); };
  auto font = [&](uint32_t col) { return *book->GetFont(format(col).FontIndex); };
  EXPECT_EQ(book->GetDefaultFont()->FontName, "Calibri");
  EXPECT_EQ(book->GetDefaultFont()->Size, 11);
  // <u val="none"/> adds no underline, so font 1's style is bold alone.
  EXPECT_EQ(font(1).Style, fssBold);
  EXPECT_EQ(font(1).Color, 0x0000FFu);  // red
  // <i val="0"/> is off, and a bare <u/> gives single underline.
  EXPECT_EQ(font(2).Style, fssUnderline);
  EXPECT_EQ(font(2).Color, 0x111111u);  // theme 1 is the dark colour
  // Theme index 0 gives lt1's EEEEEE, while index 1 gave dk1's 111111.
  EXPECT_EQ(font(3).Color, 0xEEEEEEu);
  EXPECT_EQ(font(3).Position, fpSuperscript);
  // ARGB FF123456 is stored with its colour bytes reversed as 0x563412, the same order that turns
  // FFFF0000 into 0x0000FF.
  EXPECT_EQ(font(4).Color, 0x563412u);  // the file's own palette entry 10
  // <fill/> is fill 1 and shifts nothing: fill 2 is the solid one.
  EXPECT_EQ(format(1).Background.Style, fsSolidFill);
  // patternType "SOLID" in upper case still reads as solid, a six-digit fgColor is taken as RGB,
  // and bgColor auto becomes transparent.
  EXPECT_EQ(format(1).Background.FgColor, 0x00FF00u);
  EXPECT_EQ(format(1).Background.BgColor, scTransparent);
  EXPECT_TRUE(format(1).UsedFormattingFields & uffBackground);
  EXPECT_TRUE(format(2).UsedFormattingFields & uffBackground);  // "darkGrid" is the thick hatch
  EXPECT_EQ(format(2).Background.Style, fsThickHatchDiag);
  // Format 3 uses the bare <fill/>, so no background field is set.
  EXPECT_FALSE(format(3).UsedFormattingFields & uffBackground);
  // The right edge with style none adds no bit, while diagonalUp="1" together with a diagonal
  // style adds the diagonal-up bit.
  EXPECT_EQ(format(1).Border, BorderBit(cbWest) | BorderBit(cbNorth) | BorderBit(cbDiagUp));
  EXPECT_EQ(format(1).BorderStyles[cbWest].LineStyle, lsThick);
  EXPECT_EQ(format(1).BorderStyles[cbWest].Color, scWhite);
  EXPECT_EQ(format(1).BorderStyles[cbNorth].LineStyle, lsHair);
  EXPECT_EQ(format(1).BorderStyles[cbDiagUp].LineStyle, lsDashed);
  // applyAlignment="1" lets textRotation 90 read as counter-clockwise and wrapText set the
  // word-wrap field.
  EXPECT_EQ(format(4).HorAlignment, haCenter);
  EXPECT_EQ(format(4).TextRotation, rt90DegreeCounterClockwiseRotation);
  EXPECT_TRUE(format(4).UsedFormattingFields & uffWordWrap);
  EXPECT_EQ(format(5).HorAlignment, haDefault);  // no applyAlignment
}

TEST(XlsxStyles, NumberFormatsAndValues) {
  auto book = ReadSheet(
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\" s=\"3\"><v>1.25</v></c>"
      "<c r=\"C1\" s=\"2\"><v>0012</v></c><c r=\"D1\" s=\"4\"><v>2.5</v></c><c r=\"E1\" s=\"0\" t=\"n\">"
      "<v>1.5</v></c></row></sheetData>",
      kStyles);
  TsWorksheet* sheet = book->GetWorksheetByIndex(0);
  EXPECT_EQ(sheet->FindCell(0, 0)->ValueType, cvtDateTime);
  // Serial 45000 with date format 14 shows as 3/15/2023.
  EXPECT_EQ(Text(*book, 0, "A1"), "3/15/2023");
  EXPECT_EQ(sheet->FindCell(0, 1)->ValueType, cvtDateTime);
  EXPECT_DOUBLE_EQ(sheet->FindCell(0, 1)->DateTimeValue, 1.25);
  // 1.25 days is 30 hours, and [h] does not wrap at 24, so the text is 30:00.
  EXPECT_EQ(Text(*book, 0, "B1"), "30:00");
  // numFmt 49 is "@", so the stored 0012 stays text with its leading zeros.
  EXPECT_EQ(sheet->FindCell(0, 2)->ValueType, cvtText);
  EXPECT_EQ(Text(*book, 0, "C1"), "0012");
  // The custom id 2000000000 resolves to its 0.000 code.
  EXPECT_EQ(Text(*book, 0, "D1"), "2.500");
  EXPECT_EQ(Text(*book, 0, "E1"), "1.5");
  // General format reports index -1.
  EXPECT_EQ(sheet->ReadCellFormat(sheet->FindCell(0, 4)).NumberFormatIndex, -1);
}

TEST(XlsxStyles, IndexesOutOfRangeEndTheRead) {
  // Each case ends the whole read with one message. An empty styles string means no styles part,
  // and the strings part always holds one entry, so shared index 1 is one past the end. Missing
  // fonts or borders lists count as 0 entries, so even borderId 0 fails. numFmtId 170 is neither
  // built in nor defined.
  const struct {
    std::string styles, sheet, error;
  } cases[] = {
      {kStyles, "<c s=\"5\"/>", "The style index 5 is out of range (5 cell formats)."},
      {kStyles, "<c s=\"-1\"/>", "The style index -1 is out of range (5 cell formats)."},
      {"<cellXfs><xf fontId=\"3\"/></cellXfs>", "",
       "The \"fontId\" 3 of cell format 0 is out of range (0 entries)."},
      {"<fills><fill/></fills><cellXfs><xf fillId=\"1\"/></cellXfs>", "",
       "The \"fillId\" 1 of cell format 0 is out of range (1 entries)."},
      {"<cellXfs><xf borderId=\"0\"/></cellXfs>", "", "The \"borderId\" 0 of cell format 0 is out of range (0 entries)."},
      {"<cellXfs><xf numFmtId=\"170\"/></cellXfs>", "", "The \"numFmtId\" 170 of cell format 0 names no number format."},
      {"", "<c t=\"s\"><v>1</v></c>", "The shared string index 1 of cell A1 is out of range (1 strings)."},
      {"", "<c t=\"x\"><v>1</v></c>", "Unknown data type."},
  };
  for (const auto& c : cases) {
    TPackageBuilder builder;
    builder.Styles = c.styles;
    builder.Strings = "<si><t>only</t></si>";
    builder.Sheet("S", "<sheetData><row>" + c.sheet + "</row></sheetData>");
    EXPECT_EQ(ErrorOf([&] { Read(builder.Build()); }), c.error);
  }
  // Without a styles part, style 0 is the default format.
  auto book = ReadSheet("<sheetData><row><c s=\"0\"><v>7</v></c></row></sheetData>");
  EXPECT_EQ(Text(*book, 0, "A1"), "7");
}

// ===================================================================== strings, rows, cells

TEST(XlsxCells, ValuesByType) {
  // The second shared string has two runs and a phonetic run; only the runs' text, "abcd", is
  // read.
  const std::string strings =
      "<si><t>plain_x000D_</t></si><si><r><t>ab</t></r><r><rPr><b/><sz val=\"11\"/></rPr><t>cd</t></r>"
      "<rPh><t>phonetic</t></rPh></si>";
  auto book = ReadSheet(
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\" t=\"b\"><v>true</v></c><c r=\"B1\" t=\"b\"><v>1</v></c>"
      "<c r=\"C1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D1\" t=\"e\"><v>#SPILL!</v></c>"
      "<c r=\"E1\" t=\"d\"><v>2023-01-01T12:00:00</v></c><c r=\"F1\" t=\"d\"><v>soon</v></c>"
      "<c r=\"G1\" t=\"inlineStr\"><is><t>ab</t><t>c</t></is></c>"
      "<c r=\"H1\" t=\"inlineStr\"><is><r><t>x</t></r><r><rPr><b/></rPr><t>_x0041_</t></r></is></c>"
      "<c r=\"I1\" t=\"s\"><v>0</v></c><c r=\"J1\" t=\"s\"><v>1</v></c>"
      "<c r=\"K1\" t=\"str\"><f>A1</f><v>r_x000A_s</v></c><c r=\"L1\"><v>1,5</v></c><c r=\"M1\" t=\"n\"/>"
      "<c r=\"N1\" t=\"s\"><v>zero</v></c><c r=\"O1\"><f>SUM(A2)</f></c><c r=\"P1\"><f>1</f><v>2</v></c>"
      "</row></sheetData>",
      "", strings);
  TsWorksheet* sheet = book->GetWorksheetByIndex(0);
  // Boolean "true" reads as FALSE, because only "1" gives TRUE. #SPILL! is no known error value,
  // so it becomes text with a message, and an invalid t="d" value also falls back to text. L1, M1
  // and N1, whose values cannot be read, stay empty, as does O1, a formula with no stored result.
  const struct {
    const char* cell;
    TsCellValueType type;
    const char* text;
  } cases[] = {
      {"A1", cvtBoolean, "FALSE"},   {"B1", cvtBoolean, "TRUE"},  {"C1", cvtError, "#DIV/0!"},
      {"D1", cvtText, "#SPILL!"},    {"E1", cvtDateTime, "1/1/2023 12:00 PM"}, {"F1", cvtText, "soon"},
      {"G1", cvtText, "abc"},        {"H1", cvtText, "xA"},       {"I1", cvtText, "plain\r"},
      {"J1", cvtText, "abcd"},       {"K1", cvtText, "r\ns"},     {"L1", cvtEmpty, ""},
      {"M1", cvtEmpty, ""},          {"N1", cvtEmpty, ""},        {"O1", cvtEmpty, ""},
      {"P1", cvtNumber, "2"},
  };
  for (const auto& c : cases) {
    uint32_t row, col;
    ParseCellString(c.cell, row, col);
    const TCell* cell = sheet->FindCell(row, col);
    ASSERT_NE(cell, nullptr) << c.cell;
    EXPECT_EQ(cell->ValueType, c.type) << c.cell;
    EXPECT_EQ(sheet->ReadAsText(cell), c.text) << c.cell;
  }
  // J1 has one rich text entry, for the bold run. "ab" comes before it, so FirstIndex 3 counts
  // characters from 1, and the plain first run gets no entry.
  const TCell* rich = sheet->FindCell(0, 9);
  ASSERT_EQ(rich->RichTextParams.size(), 1u);
  EXPECT_EQ(rich->RichTextParams[0].FirstIndex, 3);
  EXPECT_EQ(book->GetFont(rich->RichTextParams[0].FontIndex)->Style, fssBold);
  EXPECT_TRUE(HasMessage(*book, "Error reading cell L1: Failure to convert \"1,5\" to number."));
  EXPECT_TRUE(HasMessage(*book, "Error reading cell M1: Failure to convert \"\" to number."));
  EXPECT_TRUE(HasMessage(*book, "Error readind cell N1: Failure to extract SST index from value \"zero\""));
  EXPECT_TRUE(HasMessage(*book, "holds the error \"#SPILL!\""));
  EXPECT_TRUE(HasMessage(*book, "the date \"soon\" is not an ISO 8601 date"));
  // Formula cells without a stored result are reported once per sheet, as a count.
  EXPECT_TRUE(HasMessage(*book, "Sheet \"Sheet1\": 1 formula cells have no stored result"));
}

// Cells read alike whether the sheet data is plain markup or holds what expat is left to read
// (a comment, CDATA, a tab in an attribute value), with a bound prefix, CR LF line ends and
// references; a sheet in another encoding; a sheet broken inside its data names the line.
TEST(XlsxCells, SheetDataInAnyWellFormedMarkup) {
  // A comment between entries and CDATA inside a run both read as plain text, and &amp; is
  // decoded.
  const std::string strings = "<si><t>s&amp;0</t></si><!-- between --><si><r><t><![CDATA[<b>]]></t></r></si>";
  const std::string rows =
      "<x:row r=\"1\">\r\n<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r='B1'   t = \"str\"><x:v>a&#13;&#10;b&lt;"
      "</x:v></x:c></x:row>\r\n<!-- expat reads from here --><x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c>"
      "<x:c r=\"B2\"><x:v><![CDATA[2.5]]></x:v></x:c></x:row><x:row r=\"3\"><x:c r=\"A3\" s=\"\t0\"><x:v>7</x:v>"
      "</x:c></x:row>";
  TPackageBuilder builder;
  builder.Strings = strings;
  builder.Sheet("S", "");
  builder.Build();
  auto& parts = builder.Package.Parts;
  // CR LF line ends and an x prefix bound to the main namespace wrap the rows.
  parts["xl/worksheets/sheet1.xml"] = "<x:worksheet xmlns:x=\"" + kMain + "\">\r\n<x:sheetData>" + rows +
                                      "</x:sheetData>\r\n</x:worksheet>";
  auto book = Read(builder.Package);
  // &#13;&#10; keep a CR LF pair in B1, the CDATA section in B2 still reads as the number 2.5, and
  // the tab in A3's style attribute still selects style 0.
  const struct {
    const char* cell;
    const char* text;
  } cases[] = {{"A1", "s&0"}, {"B1", "a\r\nb<"}, {"A2", "<b>"}, {"B2", "2.5"}, {"A3", "7"}};
  for (const auto& c : cases) EXPECT_EQ(Text(*book, 0, c.cell), c.text) << c.cell;

  parts["xl/worksheets/sheet1.xml"] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + kNs +
                                      "><sheetData><row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>"
                                      "</sheetData></worksheet>";
  // The declared ISO-8859-1 byte E9 comes out as its two-byte UTF-8 form.
  EXPECT_EQ(Text(*Read(builder.Package), 0, "A1"), "caf\xC3\xA9");

  parts["xl/worksheets/sheet1.xml"] = "<worksheet " + kNs + ">\n<sheetData>\n<row><c><v>1</v></c></row>\n<row>"
                                      "<c><v>2</v></row></sheetData></worksheet>";
  EXPECT_EQ(ErrorOf([&] { Read(builder.Package); }),
            "The XML part \"xl/worksheets/sheet1.xml\" is not well-formed: mismatched tag at line 4.");
}

TEST(XlsxCells, AddressesRowsAndLimits) {
  // A row without r follows the previous row, and a cell without r follows the previous cell: A5,
  // then the explicit D5, then E5. The next bare row is 6.
  auto book = ReadSheet(
      "<sheetData>"
      "<row><c><v>1</v></c><c><v>2</v></c></row>"             // row 1: A1, B1
      "<row r=\"5\" ht=\"30\" customHeight=\"1\"><c><v>3</v></c><c r=\"D5\"><v>4</v></c><c><v>5</v></c></row>"
      "<row><c><v>6</v></c></row>"                            // row 6
      "<row r=\"0\"><c><v>7</v></c></row><row r=\"x\"><c><v>8</v></c></row>"
      "<row r=\"1048577\"><c><v>9</v></c></row>"
      "<row r=\"9\"><c r=\"XFE9\"><v>10</v></c><c r=\"??\"><v>11</v></c><c r=\"A9\" s=\"2\"/></row>"
      "</sheetData>",
      kStyles);
  TsWorksheet* sheet = book->GetWorksheetByIndex(0);
  EXPECT_EQ(Text(*book, 0, "A1"), "1");
  EXPECT_EQ(Text(*book, 0, "B1"), "2");
  EXPECT_EQ(Text(*book, 0, "A5"), "3");
  EXPECT_EQ(Text(*book, 0, "D5"), "4");
  EXPECT_EQ(Text(*book, 0, "E5"), "5");
  EXPECT_EQ(Text(*book, 0, "A6"), "6");
  const TCell* blank = sheet->FindCell(8, 0);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->ValueType, cvtEmpty);
  EXPECT_EQ(sheet->ReadCellFormat(blank).NumberFormatStr, "@");
  // Seven cells remain: A1, B1, A5, D5, E5, A6 and the blank styled A9. Skipped rows take their
  // cells with them.
  EXPECT_EQ(sheet->Cells.Count(), 7u);
  ASSERT_NE(sheet->FindRow(4), nullptr);
  EXPECT_EQ(sheet->FindRow(4)->HeightType, rhtCustom);
  // Row heights are given in points and stored in millimetres.
  EXPECT_NEAR(sheet->FindRow(4)->Height, PtsToMM(30), 1e-4);
  EXPECT_TRUE(HasMessage(*book, "Sheet \"Sheet1\": 5 cells or rows outside A1:XFD1048576 or with an unreadable "
                                "address were skipped (first: \"row 0\")."));
}

// Each of the 1100 unreadable values gives a message; 1000 are kept, and one closing line counts
// the other 100.
TEST(XlsxCells, MessagesAreBounded) {
  std::string row = "<sheetData><row>";
  for (int i = 0; i < 1100; ++i) row += "<c><v>1,5</v></c>";
  auto book = ReadSheet(row + "</row></sheetData>");
  ASSERT_EQ(book->ErrorMessages.size(), 1001u);
  EXPECT_EQ(book->ErrorMessages.back(), "100 further messages were not kept.");
}

// ===================================================================== layout, links, comments

TEST(XlsxLayout, SheetElements) {
  auto book = ReadSheet(
      "<sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr><dimension ref=\"A1:E10\"/>"
      "<sheetViews><sheetView showGridLines=\"0\" zoomScale=\"150\" tabSelected=\"1\"><pane xSplit=\"2.5\" "
      "ySplit=\"1\" state=\"frozen\"/><selection activeCell=\"C3\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/>"
      "<cols><col min=\"1\" max=\"1\" width=\"5\" customWidth=\"1\"/>"
      "<col min=\"2\" max=\"16384\" width=\"20\" customWidth=\"1\"/><col min=\"0\" max=\"1\" hidden=\"1\"/>"
      "</cols><sheetData/>"
      "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>"
      "<mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells>"
      "<printOptions gridLines=\"true\"/>"
      "<pageMargins left=\"0.7\" right=\"x\" top=\"1in\" bottom=\"2cm\" header=\"0.3\" footer=\"0.3\"/>"
      "<pageSetup paperSize=\"9\" orientation=\"landscape\" scale=\"abc\" firstPageNumber=\"3\" "
      "useFirstPageNumber=\"1\"/>"
      "<rowBreaks><brk id=\"4\" man=\"1\"/><brk id=\"6\"/></rowBreaks>"
      "<headerFooter differentFirst=\"1\"><oddHeader>&amp;CPage\n2</oddHeader></headerFooter>");
  TsWorksheet* sheet = book->GetWorksheetByIndex(0);
  // tabColor ARGB FF00FF00 is stored as 0x00FF00.
  EXPECT_EQ(sheet->TabColor, 0x00FF00u);
  EXPECT_FALSE(sheet->Options & soGridLines);
  // zoomScale is a percentage, so 150 gives 1.5.
  EXPECT_DOUBLE_EQ(sheet->ZoomFactor, 1.5);
  EXPECT_EQ(sheet->BiDiMode, bdLTR);
  EXPECT_TRUE(sheet->Options & soFrozenPanes);
  // xSplit 2.5 gives 3 frozen columns, and ySplit 1 gives one frozen row.
  EXPECT_EQ(sheet->FrozenCols, 3);
  EXPECT_EQ(sheet->FrozenRows, 1);
  // activeCell C3 is row 2, column 2, zero-based.
  EXPECT_EQ(sheet->ActiveCellRow, 2);
  EXPECT_EQ(sheet->ActiveCellCol, 2);
  EXPECT_EQ(sheet->Cols.size(), 5u);  // columns A to E: the second range stops at the dimension
  EXPECT_EQ(sheet->FindCol(1)->WidthType, cwtCustom);
  // Column index 5 is F, past the dimension, so it has no record; the col with min 0 is refused
  // with a message.
  EXPECT_EQ(sheet->FindCol(5), nullptr);
  // With sheet, objects and scenarios set, Protection is expected to be 0x7FF.
  EXPECT_EQ(sheet->Protection, 0x7FFu);
  EXPECT_TRUE(sheet->IsProtected());
  EXPECT_TRUE(sheet->IsMerged(sheet->FindCell(1, 1)));
  const TsPageLayout& layout = *sheet->PageLayout;
  EXPECT_TRUE(layout.Options & plGridLines);
  // Margins in plain numbers are inches, so 0.7 is 17.78 mm; "1in" and "2cm" carry their own units
  // and give 25.4 and 20.
  EXPECT_NEAR(layout.LeftMargin, 17.78, 1e-9);
  EXPECT_NEAR(layout.TopMargin, 25.4, 1e-9);
  EXPECT_NEAR(layout.BottomMargin, 20, 1e-9);
  EXPECT_NEAR(layout.RightMargin, 17.78, 1e-9);  // unchanged
  // paperSize 9 is 210 by 297 mm, as in the paper table above, and PageWidth stays 210 under
  // landscape orientation.
  EXPECT_EQ(layout.PageWidth, 210);
  EXPECT_EQ(layout.Orientation, spoLandscape);
  // An unreadable scale leaves the factor at 100 and adds a message.
  EXPECT_EQ(layout.ScalingFactor, 100);
  EXPECT_EQ(layout.StartPageNumber, 3);
  EXPECT_TRUE(layout.Options & plUseStartPageNumber);
  EXPECT_TRUE(layout.Options & plDifferentFirst);
  // &amp; decodes to &, and the LF inside the header becomes CR LF; GetHeaders(1) returns the
  // oddHeader text.
  EXPECT_EQ(layout.GetHeaders(1), "&CPage\r\n2");
  ASSERT_NE(sheet->FindRow(4), nullptr);
  // brk id 4 with man="1" marks row index 4, while the brk without man leaves no row record at 6.
  EXPECT_TRUE(sheet->FindRow(4)->Options & croPageBreak);
  EXPECT_EQ(sheet->FindRow(6), nullptr);
  EXPECT_TRUE(HasMessage(*book, "the value \"x\" of \"right\" in \"pageMargins\" is not valid"));
  EXPECT_TRUE(HasMessage(*book, "the value \"abc\" of \"scale\" in \"pageSetup\" is not valid"));
  EXPECT_TRUE(HasMessage(*book, "the value \"0\" of \"min\" in \"col\" is not valid"));

  // With sheet="0" the expected Protection clears some bits of 0x7FF and adds 0x800, and
  // IsProtected still reports true.
  auto plain = ReadSheet("<sheetProtection sheet=\"0\" selectLockedCells=\"1\" formatCells=\"0\"/>");
  EXPECT_EQ(plain->GetWorksheetByIndex(0)->Protection, (0x7FFu & ~0x501u) | 0x800u);
  EXPECT_TRUE(plain->GetWorksheetByIndex(0)->IsProtected());
}

TEST(XlsxLayout, HyperlinksAndCommentsStayWithTheirSheet) {
  TPackageBuilder builder;
  const std::string links = "<sheetData/><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>";
  // Both sheets use r:id rId1, and each resolves in its own sheet's rels part.
  builder.Sheet("One", links +
                           "").Sheet("Two", "<sheetData/><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\" "
                                            "tooltip=\"tip\"/><hyperlink ref=\"B1:B2\" r:id=\"rId2\"/><hyperlink "
                                            "ref=\"C1\" location=\"One!B3\" display=\"x\"/><hyperlink "
                                            "ref=\"A1:XFD1048576\" location=\"One!A1\"/></hyperlinks>");
  builder.Build();
  auto& parts = builder.Package.Parts;
  // The sheet body names no rId9; the comments part is linked only by this relationship.
  parts["xl/worksheets/_rels/sheet1.xml.rels"] = Rels({{"rId1", "hyperlink", "https://one.example/"},
                                                      {"rId9", "comments", "../comments/comment1.xml"}});
  parts["xl/worksheets/_rels/sheet2.xml.rels"] = Rels({{"rId1", "hyperlink", "https://two.example/"},
                                                      {"rId2", "hyperlink", "local.xlsx"}});
  parts["xl/comments/comment1.xml"] =
      "<comments " + kNs + "><authors><author>me</author></authors><commentList>"
      "<comment ref=\"C3\" authorId=\"0\"><text><t>Note</t></text></comment>"
      "<comment ref=\"D4\" authorId=\"0\"><text><r><rPr><b/></rPr><t>a\nb</t></r></text></comment>"
      "</commentList></comments>";
  parts["xl/drawings/vmlDrawing1.vml"] = "<xml/>";
  auto book = Read(builder.Package);
  TsWorksheet* one = book->GetWorksheetByIndex(0);
  TsWorksheet* two = book->GetWorksheetByIndex(1);
  EXPECT_EQ(one->ReadHyperlink(one->FindCell(0, 0)).Target, "https://one.example/");
  EXPECT_EQ(two->ReadHyperlink(two->FindCell(0, 0)).Target, "https://two.example/");
  EXPECT_EQ(two->ReadHyperlink(two->FindCell(0, 0)).Tooltip, "tip");
  EXPECT_EQ(two->ReadHyperlink(two->FindCell(1, 1)).Target, "#");  // not external
  // A location link becomes "#" followed by the location.
  EXPECT_EQ(two->ReadHyperlink(two->FindCell(0, 2)).Target, "#One!B3");
  // Sheet two has four links: A1, then B1 and B2 from the two-cell range, then C1. The whole-sheet
  // range adds none and leaves a message.
  EXPECT_EQ(two->Hyperlinks.Count(), 4u);
  EXPECT_TRUE(HasMessage(*book, "the hyperlink range A1:XFD1048576 has more than 1048576 cells"));
  EXPECT_EQ(one->ReadComment(one->FindCell(2, 2)), "Note");
  // The LF in the comment becomes CR LF, and the run's bold formatting is not part of the text.
  EXPECT_EQ(one->ReadComment(one->FindCell(3, 3)), "a\r\nb");
  EXPECT_EQ(two->Comments.Count(), 0u);
  // The VML drawing part produces no message.
  EXPECT_FALSE(HasMessage(*book, "vmlDrawing"));
}

TEST(XlsxLayout, CommentsWithoutRelationships) {
  // Without relationships, the comments part xl/comments1.xml goes to the only sheet when there is
  // one, and to neither sheet when there are two.
  for (int sheets : {1, 2}) {
    TXlsxMemoryPackage p;
    p.Parts["xl/workbook.xml"] = "<workbook " + kNs + "><sheets><sheet name=\"A\"/>" +
                                 (sheets == 2 ? "<sheet name=\"B\"/>" : "") + "</sheets></workbook>";
    p.Parts["xl/worksheets/sheet1.xml"] = "<worksheet " + kNs + "><sheetData/></worksheet>";
    p.Parts["xl/worksheets/sheet2.xml"] = "<worksheet " + kNs + "><sheetData/></worksheet>";
    p.Parts["xl/comments1.xml"] =
        "<comments " + kNs + "><commentList><comment ref=\"A1\"><text><t>c</t></text></comment></commentList></comments>";
    auto book = Read(p);
    EXPECT_EQ(book->GetWorksheetByIndex(0)->Comments.Count(), sheets == 1 ? 1u : 0u) << sheets;
  }
}

// ===================================================================== virtual mode, formulas

// What the read event saw: one line per cell, "A1 <value type> <display text>".
struct TSeenCells {
  // One entry per event call, in call order.
  std::vector<std::string> Lines;
  void Attach(TsWorkbook& book) {
    // Attach switches the workbook to virtual mode and installs the handler, which first checks
    // that the cell it is given agrees with its row, column and sheet.
    book.Options |= woVirtualMode;
    book.OnReadCellData = [this](TsWorksheet* sheet, uint32_t row, uint32_t col, const TCell* cell) {
      ASSERT_EQ(cell->Row, row);
      ASSERT_EQ(cell->Col, col);
      ASSERT_EQ(cell->Worksheet, sheet);
      // ValueType is printed as an integer, so the expected lines carry numbers: 3 for text, 4 for
      // date, 5 for boolean, 2 for number and 0 for empty.
      Lines.push_back(sheet->GetName() + "!" + GetCellString(row, col) + " " + std::to_string(cell->ValueType) + " " +
                      sheet->ReadAsText(cell) + (HasFormula(cell) ? " f" : ""));
    };
  }
};

TEST(XlsxVirtualMode, EachCellGoesToTheEventAndNoneIsKept) {
  TPackageBuilder builder;
  builder.Styles = kStyles;
  builder.Strings = "<si><t>text</t></si>";
  builder.Sheet("One",
                "<cols><col min=\"1\" max=\"1\" width=\"20\" customWidth=\"1\"/></cols><sheetData>"
                "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000</v>"
                "</c></row><row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"C3\" s=\"4\"><v>2.5</v></c>"
                "<c r=\"D3\" s=\"2\"/></row></sheetData><mergeCells><mergeCell ref=\"E5:F5\"/></mergeCells>");
  builder.Sheet("Two", "<sheetData><row><c><v>7</v></c><c t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>");
  TsWorkbook book;
  TSeenCells seen;
  seen.Attach(book);
  TsSpreadOOXMLReader reader(&book);
  reader.ReadFromPackage(builder.Build());
  // Events come sheet by sheet in cell order; the styled blank D3 is still reported, with type 0
  // and empty text.
  EXPECT_EQ(seen.Lines, (std::vector<std::string>{"One!A1 3 text", "One!B1 4 3/15/2023", "One!A3 5 TRUE",
                                                   "One!C3 2 2.500", "One!D3 0 ", "Two!A1 2 7", "Two!B1 3 x"}));
  TsWorksheet* one = book.GetWorksheetByIndex(0);
  // No value cell stays; the merge's own cells and the row and column records do.
  for (const TCell& cell : one->Cells.Items()) EXPECT_EQ(cell.Row, 4u);
  // The merge E5:F5 leaves its two cells, both in row index 4.
  EXPECT_EQ(one->Cells.Count(), 2u);
  ASSERT_NE(one->FindRow(0), nullptr);
  EXPECT_EQ(one->FindRow(0)->HeightType, rhtCustom);
  ASSERT_NE(one->FindCol(0), nullptr);
  EXPECT_TRUE(book.GetWorksheetByIndex(1)->Cells.IsEmpty());
}

TEST(XlsxVirtualMode, WithoutAHandlerTheBookIsReadWhole) {
  TsWorkbook book;
  book.Options = woVirtualMode;  // a reader made without the event reads as always
  TPackageBuilder builder;
  builder.Sheet("S", "<sheetData><row><c><v>1</v></c></row></sheetData>");
  TsSpreadOOXMLReader reader(&book);
  reader.ReadFromPackage(builder.Build());
  // With no OnReadCellData installed, the value is kept as in a whole read.
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "1");
}

// Rows in any order, again, hidden or of another height type: the virtual read's runs end
// in the records of the whole read.
TEST(XlsxVirtualMode, RowRecordsAreThoseOfAWholeRead) {
  // Builds row r with the given attributes and, when cell is true, one value cell A{r} holding r.
  auto row = [](int r, const char* attrs, bool cell) {
    const std::string n = std::to_string(r);
    return "<row r=\"" + n + "\" " + attrs + ">" + (cell ? "<c r=\"A" + n + "\"><v>" + n + "</v></c>" : "") + "</row>";
  };
  const char* ht20 = "ht=\"20\" customHeight=\"1\"";
  // Each case reads one package twice, whole and in virtual mode, and both sheets must get the
  // same row records. RowsText lists the default height, then row numbers counted from 1 with
  // height, type and flags. The cases cover rows out of order, rows without a cell, a repeated row
  // where the later ht 30 wins, hidden rows and a row with no height.
  const struct {
    std::string Rows;
    const char* Expected;
  } cases[] = {
      {row(3, ht20, true) + row(1, ht20, true) + row(2, ht20, false), "default 20.00"},
      {row(1, ht20, true) + row(2, ht20, true) + row(2, "ht=\"30\"", true),
       "default 15.00; 1 20.00 custom; 2 30.00 auto"},
      {row(1, ht20, true) + row(2, ht20, true) + row(3, "ht=\"20\" hidden=\"1\"", true) + row(4, "ht=\"20\"", true) +
           row(5, ht20, true),
       "default 20.00; 3 20.00 auto hidden"},
      {row(1, ht20, true) + row(2, ht20, true) + row(4, "ht=\"20\"", true) + row(6, ht20, false),
       "default 15.00; 1 20.00 custom; 2 20.00 custom; 4 20.00 auto; 6 20.00 custom"},
      {row(1, ht20, true) + row(2, "ht=\"21\"", true) + row(3, ht20, true) + row(9, "", true) + row(10, ht20, true),
       "default 15.00; 1 20.00 custom; 2 21.00 auto; 3 20.00 custom; 10 20.00 custom"},
  };
  for (const auto& c : cases) {
    TPackageBuilder builder;
    // The break has id 99, a zero-based index, so every expected text ends with a record for row
    // 100.
    builder.Sheet("Rows", "<sheetData>" + c.Rows + "</sheetData><rowBreaks><brk id=\"99\" man=\"1\"/></rowBreaks>");
    builder.Sheet("Next", "<sheetData>" + row(1, "ht=\"25\"", true) + row(2, "ht=\"25\"", false) + "</sheetData>");
    // Build runs once, and the virtual read below reuses builder.Package.
    std::unique_ptr<TsWorkbook> whole = Read(builder.Build());
    TsWorkbook book;
    TSeenCells seen;
    seen.Attach(book);
    TsSpreadOOXMLReader reader(&book);
    reader.ReadFromPackage(builder.Package);
    // Comparing sheet Next as well catches any row state carried over from sheet Rows.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(test::RowsText(*book.GetWorksheetByIndex(i)), test::RowsText(*whole->GetWorksheetByIndex(i))) << c.Rows;
    // A break after the rows' tidying adds a record of its own.
    EXPECT_EQ(test::RowsText(*whole->GetWorksheetByIndex(0)), std::string(c.Expected) + "; 100 0.00 break") << c.Rows;
  }
}

TEST(XlsxFormulas, SharedFormulasAreMovedToEachCellOfTheirRange) {
  // B1 is the master over B1:C2; C1, B2 and C2 reuse si 0, and E2 names si 9, which no cell
  // defines.
  const std::string body =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:C2\" si=\"0\">A1*2+$A$1"
      "</f><v>3</v></c><c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row><row r=\"2\"><c r=\"B2\">"
      "<f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
      "<c r=\"D2\"><f>SUM(B1:C2)</f><v>21</v></c><c r=\"E2\"><f t=\"shared\" si=\"9\"/><v>8</v></c></row></sheetData>";
  TPackageBuilder builder;
  builder.Sheet("S", body);
  TsWorkbook book;
  book.Options = woReadFormulas;
  TsSpreadOOXMLReader reader(&book);
  reader.ReadFromPackage(builder.Build());
  TsWorksheet* sheet = book.GetWorksheetByIndex(0);
  auto formula = [&](const char* ref) {
    uint32_t row, col;
    EXPECT_TRUE(ParseCellString(ref, row, col));
    const TsFormula* f = sheet->Formulas.FindFormula(row, col);
    EXPECT_TRUE(HasFormula(sheet->FindCell(row, col))) << ref;
    return f ? f->Text : std::string("(none)");
  };
  // Relative references shift by each cell's offset from B1: C1 is one column right, so A1 becomes
  // B1; B2 is one row down, so A1 becomes A2; $A$1 never moves.
  EXPECT_EQ(formula("B1"), "A1*2+$A$1");
  EXPECT_EQ(formula("C1"), "B1*2+$A$1");
  EXPECT_EQ(formula("B2"), "A2*2+$A$1");
  EXPECT_EQ(formula("C2"), "B2*2+$A$1");
  EXPECT_EQ(formula("D2"), "SUM(B1:C2)");
  // The cached results are the values.
  EXPECT_EQ(sheet->ReadAsTextAt(1, 2), "7");
  // A cell naming a master that no earlier cell defined keeps only its result, with a message.
  EXPECT_EQ(sheet->Formulas.FindFormula(1, 4), nullptr);
  EXPECT_EQ(sheet->ReadAsTextAt(1, 4), "8");
  EXPECT_TRUE(HasMessage(book, "Cell E2 of sheet \"S\" refers to the shared formula \"9\""));

  // Without woReadFormulas no formula is kept; in virtual mode the event sees the flag.
  TsWorkbook plain;
  // A temporary reader is enough here; woReadFormulas is off, so the Formulas list stays empty.
  TsSpreadOOXMLReader(&plain).ReadFromPackage(builder.Build());
  EXPECT_EQ(plain.GetWorksheetByIndex(0)->Formulas.Count(), 0u);
  TsWorkbook streamed;
  streamed.Options = woReadFormulas;
  TSeenCells seen;
  seen.Attach(streamed);
  TsSpreadOOXMLReader(&streamed).ReadFromPackage(builder.Build());
  // Entry 3 is B2, after A1, B1 and C1. The trailing f shows the event saw the formula, and the
  // shifted text is still stored in the sheet's Formulas in virtual mode.
  EXPECT_EQ(seen.Lines[3], "S!B2 2 6 f");
  EXPECT_EQ(streamed.GetWorksheetByIndex(0)->Formulas.FindFormula(1, 1)->Text, "A2*2+$A$1");
}

}  // namespace
}  // namespace quarlen
