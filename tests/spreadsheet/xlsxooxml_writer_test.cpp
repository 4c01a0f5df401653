// The Office Open XML writer: the parts it writes (fragments), and every package it writes
// passed by the package lint and loaded by openpyxl.
#include "spreadsheet/xlsxooxml_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <limits>
#include <map>

#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/xlsxooxml.h"
#include "support/TestSupport.h"
#include "support/XlsxCheck.h"

namespace quarlen {
namespace {

using test::ReadXlsxPeer;
using test::XlsxPeer;

struct Package {
  std::vector<std::string> Order;
  std::map<std::string, std::string> Parts;
  std::vector<time_t> Times;
  const std::string& operator[](const std::string& name) const {
    static const std::string none;
    auto it = Parts.find(name);
    return it == Parts.end() ? none : it->second;
  }
};

Package ReadPackage(const std::string& path) {
  Package p;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return p;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    p.Order.push_back(st.name);
    p.Times.push_back(st.mtime);
    p.Parts[st.name] = data;
  }
  zip_close(archive);
  return p;
}

class XlsxWriterTest : public test::HomeTest {
 protected:
  // Writes the workbook, checks the package with the lint and returns its parts.
  Package Write(TsWorkbook& book, const std::string& name = "book.xlsx") {
    path = File(name);
    book.WriteToFile(path, fidOOXML, true);
    for (const std::string& problem : test::LintXlsx(path)) ADD_FAILURE() << name << ": " << problem;
    return ReadPackage(path);
  }
  XlsxPeer Peer(bool warnings = false) {
    XlsxPeer peer = ReadXlsxPeer(path);
    EXPECT_EQ(peer.Error, "");
    if (!warnings) EXPECT_EQ(peer.Warnings, "");
    return peer;
  }
  static bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

  std::string path;
};

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

TEST_F(XlsxWriterTest, EmptyWorkbookHasTheMinimalPackage) {
  TsWorkbook book;
  book.AddWorksheet("Sheet1");
  Package p = Write(book);
  EXPECT_EQ(p.Order, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                                "xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
  EXPECT_FALSE(Has(p["[Content_Types].xml"], "sharedStrings"));
  EXPECT_FALSE(Has(p["[Content_Types].xml"], "comments"));
  EXPECT_TRUE(Has(p["[Content_Types].xml"], "spreadsheetml.sheet.main+xml"));
  EXPECT_TRUE(Has(p["xl/_rels/workbook.xml.rels"], "<Relationship Id=\"rId2\" Target=\"styles.xml\""));
  EXPECT_TRUE(Has(p["xl/_rels/workbook.xml.rels"], "rId2\" Target=\"styles.xml\" Type=\"http://schemas.openxmlformats.org/"
                                                   "officeDocument/2006/relationships/styles\" />\r\n</Relationships>"));
  const std::string& sheet = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(sheet, "<dimension ref=\"A1\" /><sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\">"
                         "<selection activeCell=\"A1\" sqref=\"A1\" /></sheetView></sheetViews>"))
      << sheet;
  EXPECT_TRUE(Has(sheet, "<cols><col min=\"1\" max=\"1\" width=\"13.13\"  /></cols>")) << sheet;
  EXPECT_TRUE(Has(sheet, "<sheetData><row r=\"1\" spans=\"1:1\"></row></sheetData>"));
  EXPECT_TRUE(Has(sheet, "<pageSetup paperSize=\"9\" scale=\"100\" orientation=\"portrait\" firstPageNumber=\"1\" />"));
  EXPECT_EQ(p["xl/styles.xml"].find("<numFmts"), std::string::npos);
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<fills count=\"2\">"));
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<borders count=\"1\">"));
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" /></cellXfs>"));
  // The four built-in fonts; the second is blue and underlined, its children in schema order.
  EXPECT_TRUE(Has(p["xl/styles.xml"],
                  "<fonts count=\"4\"><font><sz val=\"10\" /><name val=\"Arial\" /></font><font><u /><sz val=\"10\" />"
                  "<color rgb=\"FF0000FF\" /><name val=\"Arial\" /></font><font><b />"))
      << p["xl/styles.xml"];
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"sheet", "Sheet1"}), (std::vector<std::string>{"sheet", "Sheet1", "visible"}));
}

TEST_F(XlsxWriterTest, NumbersAreShortestRoundTripsAndNonFiniteOnesErrors) {
  struct Case {
    double Value;
    const char* Text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{1.5, "1.5"},
                        {0.1, "0.1"},
                        {1234567890123456, "1234567890123456"},
                        {0.1 + 0.2, "0.30000000000000004"},
                        {1e20, "1e+20"},
                        {-2.5e-7, "-2.5e-07"},
                        {5e-324, "5e-324"},
                        {-0.0, "-0"}};
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Numbers");
  uint32_t row = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(XlsxNumberText(c.Value), c.Text);
    sheet->WriteNumberAt(row++, 0, c.Value);
  }
  sheet->WriteNumberAt(row, 0, nan);
  sheet->WriteNumberAt(row, 1, -inf);
  sheet->WriteDateTimeAt(row + 1, 0, 43831 - 0.0);  // days since 1899-12-30 = the 1900 serial
  sheet->WriteBoolValue(sheet->GetCell(row + 2, 0), false);
  sheet->WriteErrorValue(sheet->GetCell(row + 2, 1), errDivideByZero);
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<c r=\"A1\" s=\"0\" t=\"n\"><v>1.5</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A9\" s=\"0\" t=\"e\"><v>#NUM!</v></c><c r=\"B9\" s=\"0\" t=\"e\"><v>#NUM!</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A10\" s=\"0\" t=\"n\"><v>43831</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A11\" s=\"0\" t=\"b\"><v>0</v></c><c r=\"B11\" s=\"0\" t=\"e\"><v>#DIV/0!</v></c>"));
  EXPECT_EQ(std::count_if(book.ErrorMessages.begin(), book.ErrorMessages.end(),
                          [](const std::string& m) { return m.find("#NUM!") != std::string::npos; }),
            2);
  EXPECT_TRUE(Has(book.ErrorMessages[0], "A9")) << book.ErrorMessages[0];

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A2"})[4], "0.1");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A3"})[4], "1234567890123456");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A4"})[4], "0.30000000000000004");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A7"})[4], "5e-324");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A9"}), (std::vector<std::string>{"cell", "Numbers", "A9", "e", "#NUM!", "General"}));
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A11"})[4], "False");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "B11"})[4], "#DIV/0!");
}

TEST_F(XlsxWriterTest, TextsKeepEveryCharacter) {
  struct Case {
    std::string Text;
    std::string Written;  // inside <t>
    std::string Peer;     // as openpyxl reads it: it decodes _x005F_ only
  };
  const Case cases[] = {
      {"a<b & c &amp; d \"q\" 'a' 50%", "a&lt;b &amp; c &amp;amp; d &quot;q&quot; &apos;a&apos; 50&#37;",
       "a<b & c &amp; d \"q\" 'a' 50%"},
      {"bell\x07tab\tline\nret\r", "bell_x0007_tab\tline\nret&#13;", "bell_x0007_tab\tline\nret\r"},
      {"_x0041_ stays", "_x005F_x0041_ stays", "_x0041_ stays"},
      {"  blanks  ", "  blanks  ", "  blanks  "},
      {"bad \xFF byte \xEF\xBF\xBE", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"_x0041\x01", "_x005F_x0041_x0001_", "_x0041_x0001_"},  // the escape of \x01 would close "_x0041"
      {"crlf\r\nlf\nend", "crlf&#13;\nlf\nend", "crlf\r\nlf\nend"},
  };
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Texts");
  for (uint32_t i = 0; i < std::size(cases); ++i) sheet->WriteTextAt(i, 0, cases[i].Text);
  sheet->WriteTextAt(0, 1, cases[0].Text);  // equal texts are two items
  Package p = Write(book);
  const std::string& sst = p["xl/sharedStrings.xml"];
  EXPECT_TRUE(Has(sst, "count=\"8\" uniqueCount=\"8\""));
  for (const Case& c : cases) EXPECT_TRUE(Has(sst, "<si><t xml:space=\"preserve\">" + c.Written + "</t></si>")) << c.Written;
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\" t=\"s\"><v>1</v></c>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"A2\" s=\"0\" t=\"s\"><v>2</v></c>"));

  EXPECT_EQ(book.ErrorMessages, (std::vector<std::string>{"Invalid character(s) in cell A5."}));

  XlsxPeer peer = Peer();
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> cell = peer.Find({"cell", "Texts", GetCellString(i, 0)});
    ASSERT_EQ(cell.size(), 6u);
    EXPECT_EQ(cell[3], "s");
    EXPECT_EQ(cell[4], cases[i].Peer);
  }
}

TEST_F(XlsxWriterTest, LongTextsAreCutAtUtf16UnitsWithAMessage) {
  std::string text = std::string(32766, 'a') + "\xF0\x9F\x98\x80" + "tail";  // the emoji needs two units
  std::string cut = text;
  EXPECT_TRUE(XlsxCutText(cut, 32767));
  EXPECT_EQ(cut, std::string(32766, 'a'));
  std::string exact = std::string(32765, 'a') + "\xF0\x9F\x98\x80";
  EXPECT_FALSE(XlsxCutText(exact, 32767));

  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->WriteTextAt(2, 1, text);
  Write(book);
  ASSERT_EQ(book.ErrorMessages.size(), 1u);
  EXPECT_EQ(book.ErrorMessages[0], "Text value exceeds the 32767 character limit in cell B3 and has been truncated.");
  EXPECT_EQ(Peer().Find({"cell", "Sheet1", "B3"})[4], std::string(32766, 'a'));
}

TEST_F(XlsxWriterTest, RichTextRunsCarryTheirFonts) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->WriteTextAt(0, 0, "Hello World", TsRichTextParams{{7, 2, 0}});
  sheet->WriteTextAt(1, 0, "a\r\nb", TsRichTextParams{{4, 2, 0}});
  sheet->WriteTextAt(2, 0, "\xAD\x97", TsRichTextParams{{1, 2, 0}});  // stray continuation bytes only
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/sharedStrings.xml"], "<t xml:space=\"preserve\">\xEF\xBF\xBD\xEF\xBF\xBD</t></r></si>"));
  const std::string& sst = p["xl/sharedStrings.xml"];
  EXPECT_TRUE(Has(sst, "<si><r><t xml:space=\"preserve\">Hello </t></r><r><rPr><b /><sz val=\"10\" /><rFont val=\"Arial\" />"
                       "</rPr><t xml:space=\"preserve\">World</t></r></si>"))
      << sst;
  EXPECT_TRUE(Has(sst, "<r><t xml:space=\"preserve\">a\n</t></r><r><rPr><b />"));
  EXPECT_EQ(sheet->FindCell(1, 0)->RichTextParams[0].FirstIndex, 4);
  EXPECT_EQ(Peer().Find({"cell", "Sheet1", "A1"})[4], "Hello World");
}

TEST_F(XlsxWriterTest, StyleSheetHoldsFormatsFillsAndBorders) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  TsCellFormat fill;
  InitFormatRecord(fill);
  fill.UsedFormattingFields = uffBackground;
  fill.Background = {fsSolidFill, scRed, scTransparent};
  int fillIndex = book.AddCellFormat(fill);
  TsCellFormat hatch = fill;
  hatch.Background = {fsThickHatchDiag, scBlue, scWhite};
  int hatchIndex = book.AddCellFormat(hatch);
  TsCellFormat border;
  InitFormatRecord(border);
  border.UsedFormattingFields = uffBorder;
  border.Border = BorderBit(cbSouth);
  border.BorderStyles[cbSouth] = {lsMediumDash, scBlack};
  int borderIndex = book.AddCellFormat(border);
  TsCellFormat custom;
  InitFormatRecord(custom);
  custom.UsedFormattingFields = uffNumberFormat | uffHorAlign;
  custom.HorAlignment = haCenter;
  custom.NumberFormatIndex = book.AddNumberFormat("0.000\"<&>\"");
  custom.Protection = 0;
  int customIndex = book.AddCellFormat(custom);
  TsCellFormat date;
  InitFormatRecord(date);
  date.UsedFormattingFields = uffNumberFormat;
  date.NumberFormatIndex = book.AddNumberFormat("yyyy-mm-dd");
  int dateIndex = book.AddCellFormat(date);
  sheet->WriteNumberAt(0, 0, 1)->FormatIndex = fillIndex;
  sheet->WriteNumberAt(0, 1, 2)->FormatIndex = borderIndex;
  sheet->WriteNumberAt(0, 2, 3.25)->FormatIndex = customIndex;
  sheet->WriteDateTimeAt(0, 3, 43831.5)->FormatIndex = dateIndex;
  sheet->WriteNumberAt(0, 4, 5)->FormatIndex = hatchIndex;
  Package p = Write(book);
  const std::string& styles = p["xl/styles.xml"];
  EXPECT_TRUE(Has(styles, "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000&quot;&lt;&amp;&gt;&quot;\" />"
                          "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\" /></numFmts>"))
      << styles;
  EXPECT_TRUE(Has(styles, "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\" /><bgColor auto=\"1\" />"
                          "</patternFill></fill>"));
  EXPECT_TRUE(Has(styles, "patternType=\"darkGrid\""));
  EXPECT_TRUE(Has(styles, "<border><left /><right /><top /><bottom style=\"mediumDashed\"><color rgb=\"FF000000\" />"
                          "</bottom><diagonal /></border>"));
  EXPECT_TRUE(Has(styles, "<xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" fillId=\"2\" applyFill=\"1\" />"));
  EXPECT_TRUE(Has(styles, "<xf numFmtId=\"164\" applyNumberFormat=\"1\" fontId=\"0\" xfId=\"0\" applyAlignment=\"1\" "
                          "applyProtection=\"1\" ><alignment horizontal=\"center\" /><protection locked=\"0\" /></xf>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"D1\" s=\"" + std::to_string(dateIndex) + "\" t=\"n\"><v>43831.5</v>"));

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "C1"})[5], "0.000\"<&>\"");
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "D1"})[4], "2020-01-01T12:00:00");
}

TEST_F(XlsxWriterTest, SheetStatesNamesAndTheActiveSheet) {
  TsWorkbook book;
  TsWorksheet* first = book.AddWorksheet("A&B");
  TsWorksheet* second = book.AddWorksheet("O'Brien");
  book.AddWorksheet("Third");
  second->Options |= soHidden;
  book.SelectSheet(second);
  first->PageLayout->AddPrintRange(0, 0, 1, 1);
  second->PageLayout->SetRepeatedRows(0, 1);
  second->PageLayout->SetRepeatedCols(2, 0xFFFFFFFF);
  Package p = Write(book);
  const std::string& wb = p["xl/workbook.xml"];
  EXPECT_TRUE(Has(wb, "activeTab=\"0\""));
  EXPECT_TRUE(Has(wb, "<sheet name=\"A&amp;B\" sheetId=\"1\" r:id=\"rId1\" />"));
  EXPECT_TRUE(Has(wb, "<sheet name=\"O&apos;Brien\" sheetId=\"2\" r:id=\"rId2\" state=\"hidden\" />"));
  EXPECT_TRUE(Has(wb, "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">&apos;A&amp;B&apos;!$A$1:$B$2</definedName>"));
  EXPECT_TRUE(Has(wb, "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">&apos;O&apos;&apos;Brien&apos;!$C:$C,"
                      "&apos;O&apos;&apos;Brien&apos;!$1:$2</definedName>"))
      << wb;
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "tabSelected=\"1\""));
  EXPECT_FALSE(Has(p["xl/worksheets/sheet2.xml"], "tabSelected"));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"active"})[1], "0");
  EXPECT_EQ(peer.Find({"sheet", "O'Brien"})[2], "hidden");
  EXPECT_EQ(peer.Find({"sheet", "Third"})[2], "visible");

  // Every sheet hidden: the active one is shown, with a message.
  first->Options |= soHidden;
  book.GetWorksheetByIndex(2)->Options |= soHidden;
  book.ErrorMessages.clear();
  Package all = Write(book, "hidden.xlsx");
  EXPECT_TRUE(Has(all["xl/workbook.xml"], "<sheet name=\"O&apos;Brien\" sheetId=\"2\" r:id=\"rId2\" />"));
  EXPECT_TRUE(Has(all["xl/workbook.xml"], "activeTab=\"1\""));
  ASSERT_EQ(book.ErrorMessages.size(), 1u);
  EXPECT_TRUE(Has(book.ErrorMessages[0], "O'Brien"));
  EXPECT_EQ(Peer().Find({"sheet", "O'Brien"})[2], "visible");
}

TEST_F(XlsxWriterTest, CommentsGetNotesWithTheirOwnIdBlocks) {
  TsWorkbook book;
  TsWorksheet* one = book.AddWorksheet("One");
  TsWorksheet* two = book.AddWorksheet("Two");
  TsWorksheet* three = book.AddWorksheet("Three");
  one->WriteCommentAt(1, 1, "note & <b>\x01");
  for (uint32_t i = 0; i < 1030; ++i) two->WriteCommentAt(i, 0, "n" + std::to_string(i));
  three->WriteCommentAt(0, 0, "last");
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/worksheets/_rels/sheet1.xml.rels"], "<Relationship Id=\"rId2\" Target=\"../comments1.xml\""));
  EXPECT_TRUE(Has(p["xl/worksheets/_rels/sheet1.xml.rels"], "<Relationship Id=\"rId1\" Target=\"../drawings/vmlDrawing1.vml\""));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<legacyDrawing r:id=\"rId1\" /></worksheet>"));
  EXPECT_TRUE(Has(p["xl/comments1.xml"], "<comment ref=\"B2\" authorId=\"0\">"));
  EXPECT_TRUE(Has(p["xl/comments1.xml"], "<t xml:space=\"preserve\">note &amp; &lt;b&gt;_x0001_</t>"));
  const std::string& vml1 = p["xl/drawings/vmlDrawing1.vml"];
  EXPECT_TRUE(Has(vml1, "<o:idmap v:ext=\"edit\" data=\"1\" />"));
  EXPECT_TRUE(Has(vml1, "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" \r\n"));
  EXPECT_TRUE(Has(vml1, "z-index:1; visibility:hidden"));
  EXPECT_TRUE(Has(vml1, "<x:Row>1</x:Row>\r\n      <x:Column>1</x:Column>"));
  const std::string& vml2 = p["xl/drawings/vmlDrawing2.vml"];
  EXPECT_TRUE(Has(vml2, "data=\"2,3\""));
  EXPECT_TRUE(Has(vml2, "_x0000_s2049\""));
  EXPECT_TRUE(Has(vml2, "_x0000_s3071\""));  // the 1023rd note ends block 2
  EXPECT_TRUE(Has(vml2, "_x0000_s3073\""));  // the 1024th opens block 3
  EXPECT_FALSE(Has(vml2, "_x0000_s3072\""));
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing3.vml"], "data=\"4\""));
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing3.vml"], "_x0000_s4097\""));
  std::vector<std::string> expected = {"xl/worksheets/sheet3.xml", "xl/comments1.xml", "xl/comments2.xml",
                                       "xl/comments3.xml"};
  EXPECT_TRUE(std::search(p.Order.begin(), p.Order.end(), expected.begin(), expected.end()) != p.Order.end());

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"comment", "One", "B2"})[3], "note & <b>_x0001_");
  EXPECT_EQ(peer.Count("comment"), 1032u);
}

// A line break of a comment reads back as written: CR LF stays CR LF and LF stays LF, with no
// literal _x000D_ (which openpyxl and LibreOffice decode in shared strings only).
TEST_F(XlsxWriterTest, CommentLineBreaksReadBackAsWritten) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Notes");
  sheet->WriteCommentAt(0, 0, "first\r\nsecond");
  sheet->WriteCommentAt(1, 0, "one\ntwo");
  sheet->WriteCommentAt(2, 0, "end\r");
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/comments1.xml"], ">first&#13;\nsecond</t>"));
  EXPECT_FALSE(Has(p["xl/comments1.xml"], "_x000D_"));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"comment", "Notes", "A1"})[3], "first\r\nsecond");
  EXPECT_EQ(peer.Find({"comment", "Notes", "A2"})[3], "one\ntwo");
  EXPECT_EQ(peer.Find({"comment", "Notes", "A3"})[3], "end\r");
}

// The workbook's names follow the print ranges, a local one with its sheet's position; a local
// name whose sheet is gone is left out with a message.
TEST_F(XlsxWriterTest, DefinedNamesAreWritten) {
  TsWorkbook book;
  book.AddWorksheet("Data");
  book.AddWorksheet("Other");
  book.GetWorksheetByIndex(0)->PageLayout->AddPrintRange(0, 0, 3, 3);
  book.DefinedNames = {{"Amounts", "", "Data!$B$2:$B$4", false},
                       {"Local", "other", "Other!$A$1&\"<x>\"", true},
                       {"Orphan", "Gone", "Data!$A$1", false}};
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/workbook.xml"],
                  "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">&apos;Data&apos;!$A$1:$D$4</definedName>"
                  "<definedName name=\"Amounts\">Data!$B$2:$B$4</definedName>"
                  "<definedName name=\"Local\" localSheetId=\"1\" hidden=\"1\">Other!$A$1&amp;&quot;&lt;x&gt;&quot;"
                  "</definedName></definedNames>"))
      << p["xl/workbook.xml"];
  EXPECT_EQ(book.ErrorMessages, (std::vector<std::string>{"The name \"Orphan\" of the sheet \"Gone\", which is gone, was left out."}));
  Peer();
}

TEST_F(XlsxWriterTest, LinksBecomeUrisOrStayOut) {
  struct Case {
    std::string Target;
    std::string Uri;  // "" when left out
  };
  const Case cases[] = {
      {"/home/u/my data/x.xlsx", "file:///home/u/my%20data/x.xlsx"},
      {"C:\\data\\x.xlsx", "file:///C:/data/x.xlsx"},
      {"file:///tmp/a.txt", "file:///tmp/a.txt"},
      {"https://example.com/?a=1&b=2", "https://example.com/?a=1&b=2"},
      {"other file.xlsx", "other%20file.xlsx"},
      {"http://bad host/", ""},
      {"https://example.com/" + std::string(2100, 'a'), ""},
      {std::string("x\0y.xlsx", 8), "x%00y.xlsx"},
      {std::string("https://example.com/\0", 21), ""},
  };
  for (const Case& c : cases) {
    std::string uri;
    EXPECT_EQ(XlsxLinkTarget(c.Target, uri), !c.Uri.empty()) << c.Target;
    if (!c.Uri.empty()) EXPECT_EQ(uri, c.Uri);
  }

  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Links");
  sheet->WriteCommentAt(5, 5, "with a note");
  sheet->WriteHyperlinkAt(0, 0, "https://example.com/?a=1&b=2", "tip\there");
  sheet->WriteHyperlinkAt(1, 0, "#Links!B2");
  sheet->WriteHyperlinkAt(2, 0, "/home/u/my data/x.xlsx#Sheet1!A1");
  sheet->WriteHyperlinkAt(3, 0, "http://bad host/");
  Package p = Write(book);
  const std::string& rels = p["xl/worksheets/_rels/sheet1.xml.rels"];
  EXPECT_TRUE(Has(rels, "<Relationship Id=\"rId3\" Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\""));
  EXPECT_TRUE(Has(rels, "<Relationship Id=\"rId4\" Target=\"file:///home/u/my&#37;20data/x.xlsx\" TargetMode=\"External\""));
  EXPECT_FALSE(Has(rels, "bad host"));
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<hyperlink ref=\"A1\" r:id=\"rId3\" tooltip=\"tip_x0009_here\" />")) << part;
  EXPECT_TRUE(Has(part, "<hyperlink ref=\"A2\" location=\"Links!B2\" display=\"Links!B2\" />")) << part;
  EXPECT_TRUE(Has(part, "<hyperlink ref=\"A3\" r:id=\"rId4\" location=\"Sheet1!A1\""));
  EXPECT_FALSE(Has(part, "ref=\"A4\" r:id"));
  ASSERT_EQ(book.ErrorMessages.size(), 1u);
  EXPECT_TRUE(Has(book.ErrorMessages[0], "A4"));

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"link", "Links", "A1"})[3], "https://example.com/?a=1&b=2");
  EXPECT_EQ(peer.Find({"link", "Links", "A2"})[4], "Links!B2");
  EXPECT_EQ(peer.Find({"link", "Links", "A3"})[3], "file:///home/u/my%20data/x.xlsx");
  EXPECT_EQ(peer.Find({"cell", "Links", "A4"})[4], "http://bad host/");  // the text stays
}

TEST_F(XlsxWriterTest, MergesAndEverythingBeyondTheLimitsAreClamped) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Big");
  sheet->WriteNumberAt(0, 0, 1);
  sheet->MergeCells(0, 0, 1, 2);
  sheet->WriteNumberAt(1048576, 0, 2);  // one row too far
  sheet->WriteNumberAt(0, 16384, 3);    // one column too far
  sheet->WriteCommentAt(1048577, 0, "lost");
  sheet->WriteColWidth(20000, 30, suChars);
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<dimension ref=\"A1:XFD1048576\" />"));
  EXPECT_TRUE(Has(part, "<mergeCells count=\"1\"><mergeCell ref=\"A1:C2\" /></mergeCells>"));
  EXPECT_FALSE(Has(part, "XFE"));
  EXPECT_TRUE(Has(part, "<col min=\"16384\" max=\"16384\""));
  EXPECT_TRUE(Has(part, "<row r=\"1048576\" spans=\"1:16384\"></row></sheetData>"));
  EXPECT_EQ(p.Parts.count("xl/comments1.xml"), 0u);
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"merge", "Big"})[2], "A1:C2");
  EXPECT_EQ(peer.Count("cell"), 1u);
}

TEST_F(XlsxWriterTest, SheetPartsKeepTheSchemaOrder) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Layout");
  sheet->SetTabColor(scRed);
  sheet->Options |= soFrozenPanes;
  sheet->FrozenCols = 1;
  sheet->FrozenRows = 2;
  sheet->ActiveCellRow = sheet->ActiveCellCol = -1;
  TsPageLayout& layout = *sheet->PageLayout;
  layout.SetFitWidthToPages(1);
  layout.Options |= plDifferentFirst | plDifferentOddEven | plGridLines;
  layout.Headers[1] = "&LOdd <head>";
  layout.Headers[0] = "First";
  layout.Footers[2] = "Even";
  layout.Headers[2] = "&CEven head";
  sheet->AddPageBreakToRow(4);
  sheet->AddPageBreakToCol(2);
  TsRowRecord rec(3);
  rec.Height = static_cast<float>(PtsToMM(20));
  rec.HeightType = rhtCustom;
  rec.FormatIndex = 0;
  sheet->WriteRowInfo(3, rec);
  sheet->WriteNumberAt(5, 1, 1);
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<sheetPr><tabColor rgb=\"FFFF0000\" /><pageSetUpPr fitToPage=\"1\" /></sheetPr>"));
  EXPECT_TRUE(Has(part, "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\" />"
                        "<selection pane=\"topRight\" activeCell=\"B1\" sqref=\"B1\" /><selection pane=\"bottomLeft\" "
                        "activeCell=\"A3\" sqref=\"A3\" /><selection pane=\"bottomRight\" activeCell=\"B3\" sqref=\"B3\" />"));
  EXPECT_TRUE(Has(part, "<row r=\"4\" spans=\"2:3\" ht=\"20.00\" customHeight=\"1\"></row><row r=\"5\" spans=\"2:3\"></row>")) << part;
  EXPECT_TRUE(Has(part, "<headerFooter differentFirst=\"1\" differentOddEven=\"1\"><oddHeader>&amp;LOdd "
                        "&lt;head&gt;</oddHeader><evenHeader>&amp;CEven head</evenHeader><evenFooter>Even</evenFooter>"
                        "<firstHeader>First</firstHeader></headerFooter><rowBreaks count=\"1\" manualBreakCount=\"1\">"
                        "<brk id=\"4\" max=\"16383\" man=\"1\" /></rowBreaks><colBreaks"))
      << part;
  Peer(true);  // openpyxl warns that it cannot parse these header codes, and loads the rest
}

TEST_F(XlsxWriterTest, MacroEnabledPackagesAndRepeatableBytes) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->WriteTextAt(0, 0, "same");
  sheet->WriteNumberAt(0, 1, 2);
  Package macro = Write(book, "book.xlsm");
  EXPECT_TRUE(Has(macro["[Content_Types].xml"],
                  "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\" />"));
  Write(book, "a.xlsx");
  std::string first = test::ReadFile(path);
  Write(book, "b.xlsx");
  EXPECT_EQ(test::ReadFile(path), first);
  Package p = ReadPackage(path);
  EXPECT_TRUE(Has(p["[Content_Types].xml"], "/xl/sharedStrings.xml"));
  std::tm tm{};
  for (time_t t : p.Times) {
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year, 80);
    EXPECT_EQ(tm.tm_mday, 1);
  }
  // No ZIP64 header: every part's size is known before it is stored.
  EXPECT_EQ(first.find(std::string("\x01\x00\x10\x00", 4)), std::string::npos);
}

TEST_F(XlsxWriterTest, ManyRowsStreamThroughSeveralChunks) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Rows");
  for (uint32_t r = 0; r < 20000; ++r) {
    sheet->WriteNumberAt(r, 0, r + 0.5);
    sheet->WriteTextAt(r, 1, "text " + std::to_string(r));
  }
  Package p = Write(book);
  EXPECT_GT(p["xl/worksheets/sheet1.xml"].size(), 1000000u);
  EXPECT_TRUE(Has(p["xl/sharedStrings.xml"], "<si><t xml:space=\"preserve\">text 19999</t></si></sst>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"B20000\" s=\"0\" t=\"s\"><v>19999</v></c>"));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Rows", "A20000"})[4], "19999.5");
  EXPECT_EQ(peer.Find({"cell", "Rows", "B20000"})[4], "text 19999");
}

TEST_F(XlsxWriterTest, FormulaCellsKeepTheirCachedResults) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // Writing a value drops a cell's formula: the formula comes after its cached result.
  auto formula = [&](TCell* cell, const std::string& text) {
    sheet->Formulas.AddFormula(cell->Row, cell->Col, text);
    cell->Flags |= cflFormula;
  };
  formula(sheet->WriteNumberAt(0, 0, 1.0 / 3), "=1/3");
  formula(sheet->WriteTextAt(0, 1, "0.333<x>"), "A1&\"<x>\"");
  formula(sheet->WriteNumberAt(0, 2, std::nan("")), "SQRT(-1)");
  TCell* boolean = sheet->GetCell(0, 3);
  sheet->WriteBoolValue(boolean, true);
  formula(boolean, "TRUE()");
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<c r=\"A1\" s=\"0\"><f>1/3</f><v>0.3333333333333333</v></c>")) << part;
  EXPECT_TRUE(Has(part, "<c r=\"B1\" s=\"0\" t=\"str\"><f>A1&amp;&quot;&lt;x&gt;&quot;</f><v>0.333&lt;x&gt;</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"C1\" s=\"0\" t=\"e\"><f>SQRT(-1)</f><v>#NUM!</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"D1\" s=\"0\" t=\"b\"><f>TRUE()</f><v>1</v></c>"));
  EXPECT_EQ(p.Parts.count("xl/sharedStrings.xml"), 0u);
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "B1"}), (std::vector<std::string>{"cell", "Sheet1", "B1", "f", "=A1&\"<x>\"", "General"}));
}

TEST_F(XlsxWriterTest, WorkbookAndSheetProtection) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  Package plain = Write(book, "plain.xlsx");
  EXPECT_FALSE(Has(plain["xl/workbook.xml"], "workbookProtection"));
  EXPECT_FALSE(Has(plain["xl/worksheets/sheet1.xml"], "sheetProtection"));
  book.Protection = 1u << 1;  // lock structure
  sheet->Protect(true);
  sheet->Protection = 0x7FF & ~(1u << 9);  // everything but sorting allowed
  sheet->CryptoInfo.PasswordHash = "CC1A";
  sheet->CryptoInfo.Algorithm = caExcel;
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/workbook.xml"], "<workbookProtection lockStructure=\"1\" />"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"],
                  "</sheetData><sheetProtection sheet=\"1\" scenarios=\"1\" password=\"CC1A\" objects=\"1\" sort=\"0\" />"))
      << p["xl/worksheets/sheet1.xml"];
  Peer();
}

// What the writer keeps by escapes and clamps comes back through our own reader as it was.
TEST_F(XlsxWriterTest, OurReaderGetsBackWhatEscapesAndClampsKept) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Tab\x01_x0041_");
  sheet->WriteCommentAt(0, 0, "line\r\nnext");  // the model's line break
  sheet->WriteCommentAt(1, 0, "bare\nLF");
  sheet->WriteHyperlinkAt(2, 0, "https://example.com/#Mark\x02", "tip\there\x03");
  sheet->WriteNumberAt(1048575, 0, 1);
  sheet->MergeCells(1048575, 0, 1048577, 0);  // cut down to one cell: no merge
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/workbook.xml"], "<sheet name=\"Tab_x0001__x005F_x0041_\""));
  EXPECT_FALSE(Has(p["xl/worksheets/sheet1.xml"], "<mergeCells"));

  TsWorkbook back;
  back.ReadFromFile(path);
  TsWorksheet* got = back.GetWorksheetByIndex(0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetName(), "Tab\x01_x0041_");
  EXPECT_EQ(got->ReadComment(got->FindCell(0, 0)), "line\r\nnext");
  EXPECT_EQ(got->ReadComment(got->FindCell(1, 0)), "bare\r\nLF");
  TsHyperlink link = got->ReadHyperlink(got->FindCell(2, 0));
  EXPECT_EQ(link.Target, "https://example.com/#Mark\x02");
  EXPECT_EQ(link.Tooltip, "tip\there\x03");
  EXPECT_EQ(got->MergedCells.Count(), 0u);
}

// A file that fills up after `room` bytes.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(size_t room) : FRoom(room) {}
  size_t Write(const void* buffer, size_t count) override {
    if (static_cast<size_t>(Position()) + count > FRoom) return 0;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  size_t FRoom;
};

TEST_F(XlsxWriterTest, FailuresEndTheWriteWithTheirMessage) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  for (uint32_t r = 0; r < 2000; ++r) sheet->WriteTextAt(r, 0, "row " + std::to_string(r));
  for (size_t room : {size_t(10), size_t(3000)}) {
    TFullStream full(room);
    std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&book, fidOOXML);
    EXPECT_EQ(test::ErrorOf([&] { writer->WriteToStream(full); }), "Stream write error") << room;
  }
  // The target of a failed write is left as it was.
  path = File("kept.xlsx");
  test::WriteFile(path, "old");
  TsWorkbook empty;
  EXPECT_EQ(test::ErrorOf([&] { empty.WriteToFile(path, fidOOXML, true); }), "The workbook has no worksheet.");
  EXPECT_EQ(test::ReadFile(path), "old");
}

}  // namespace
}  // namespace quarlen
