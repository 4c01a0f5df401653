// The Office Open XML writer: the parts it writes (fragments), and every package it writes
// passed by the package lint and loaded by openpyxl.
#include "spreadsheet/xlsxooxml_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/xlsxooxml.h"
#include "support/DBServers.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/XlsxCheck.h"

namespace quarlen {
namespace {

using test::ReadXlsxPeer;
using test::XlsxPeer;

// Holds the parts of a written archive. Parts maps each entry name to its bytes, and Order and
// Times keep the archive's entry order, so a check can look at what was written and also at where
// it was written.
struct Package {
  std::vector<std::string> Order;
  std::map<std::string, std::string> Parts;
  std::vector<time_t> Times;
  // A missing part yields a static empty string, so checking an absent part fails its Has() check
  // instead of throwing or inserting a new entry into Parts.
  const std::string& operator[](const std::string& name) const {
    static const std::string none;
    auto it = Parts.find(name);
    return it == Parts.end() ? none : it->second;
  }
};

// Reads every entry of the ZIP at path through libzip, in index order. If the archive cannot be
// opened, the package comes back empty, and the expectations that follow fail rather than crash.
Package ReadPackage(const std::string& path) {
  Package p;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return p;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The string is sized from the entry's stat so that zip_fread can fill it in place with
    // st.size bytes.
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // Order is recorded separately because the std::map in Parts sorts by name and loses the
    // archive's order.
    p.Order.push_back(st.name);
    p.Times.push_back(st.mtime);
    p.Parts[st.name] = data;
  }
  // The archive is closed only after every entry is read, because each zip_file_t handle was
  // opened from it.
  zip_close(archive);
  return p;
}

// Every test writes into the folder behind File() and Home(). The member path always names the
// package written last, so Peer() and test::ReadFile look at that file.
class XlsxWriterTest : public test::HomeTest {
 protected:
  // Writes the workbook, checks the package with the lint and returns its parts.
  Package Write(TsWorkbook& book, const std::string& name = "book.xlsx") {
    // Each call overwrites path, so a later Peer() or ReadFile reads this package and not an
    // earlier one.
    path = File(name);
    book.WriteToFile(path, fidOOXML, true);
    // Each problem the package lint reports becomes its own non-fatal failure, prefixed with the
    // file name, so the test goes on to inspect the parts anyway.
    for (const std::string& problem : test::LintXlsx(path)) ADD_FAILURE() << name << ": " << problem;
    return ReadPackage(path);
  }
  // Loads the last written package through the openpyxl-backed helper. Any load error fails the
  // test. Warnings fail it too unless the caller passes true, which is done where openpyxl cannot
  // parse some header codes.
  XlsxPeer Peer(bool warnings = false) {
    XlsxPeer peer = ReadXlsxPeer(path);
    EXPECT_EQ(peer.Error, "");
    if (!warnings) EXPECT_EQ(peer.Warnings, "");
    return peer;
  }
  static bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }
  // Counts overlapping matches, because the search restarts one character after each hit: "aa"
  // occurs twice in "aaa".
  static size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }

  std::string path;
};

// The declaration that sheet relationship parts and drawing parts start with. The VML drawing
// relationships use a different, standalone declaration.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// A workbook with one empty sheet gives exactly six parts. There is no shared-strings part and no
// comments part, because there is no text and there are no notes.
TEST_F(XlsxWriterTest, EmptyWorkbookHasTheMinimalPackage) {
  TsWorkbook book;
  book.AddWorksheet("Sheet1");
  Package p = Write(book);
  EXPECT_EQ(p.Order, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                                "xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
  EXPECT_FALSE(Has(p["[Content_Types].xml"], "sharedStrings"));
  EXPECT_FALSE(Has(p["[Content_Types].xml"], "comments"));
  EXPECT_TRUE(Has(p["[Content_Types].xml"], "spreadsheetml.sheet.main+xml"));
  // The single sheet's relationship is rId1, so the styles part follows as rId2. The check matches
  // the exact bytes, including the CRLF before the closing tag.
  EXPECT_TRUE(Has(p["xl/_rels/workbook.xml.rels"], "<Relationship Id=\"rId2\" Target=\"styles.xml\""));
  EXPECT_TRUE(Has(p["xl/_rels/workbook.xml.rels"], "rId2\" Target=\"styles.xml\" Type=\"http://schemas.openxmlformats.org/"
                                                   "officeDocument/2006/relationships/styles\" />\r\n</Relationships>"));
  const std::string& sheet = p["xl/worksheets/sheet1.xml"];
  // Even an empty sheet gets the dimension A1 and is marked tabSelected, because it is the first
  // and active sheet.
  EXPECT_TRUE(Has(sheet, "<dimension ref=\"A1\" /><sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\">"
                         "<selection activeCell=\"A1\" sqref=\"A1\" /></sheetView></sheetViews>"))
      << sheet;
  // The default column width is written even with no data. The double space inside the tag is
  // matched byte for byte.
  EXPECT_TRUE(Has(sheet, "<cols><col min=\"1\" max=\"1\" width=\"13.13\"  /></cols>")) << sheet;
  // An empty sheet still writes row 1 with the span 1:1.
  EXPECT_TRUE(Has(sheet, "<sheetData><row r=\"1\" spans=\"1:1\"></row></sheetData>"));
  EXPECT_TRUE(Has(sheet, "<pageSetup paperSize=\"9\" scale=\"100\" orientation=\"portrait\" firstPageNumber=\"1\" />"));
  // No numFmts element is written while only built-in number formats are in use.
  EXPECT_EQ(p["xl/styles.xml"].find("<numFmts"), std::string::npos);
  // Two fills are built in, so fills the workbook adds start at fillId 2, as the style sheet test
  // shows.
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<fills count=\"2\">"));
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<borders count=\"1\">"));
  EXPECT_TRUE(Has(p["xl/styles.xml"], "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" /></cellXfs>"));
  // The four built-in fonts; the second is blue and underlined, its children in schema order.
  EXPECT_TRUE(Has(p["xl/styles.xml"],
                  "<fonts count=\"4\"><font><sz val=\"10\" /><name val=\"Arial\" /></font><font><u /><sz val=\"10\" />"
                  "<color rgb=\"FF0000FF\" /><name val=\"Arial\" /></font><font><b />"))
      << p["xl/styles.xml"];
  // The peer record for a sheet is its name followed by its state.
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"sheet", "Sheet1"}), (std::vector<std::string>{"sheet", "Sheet1", "visible"}));
}

// XlsxNumberText gives the shortest text that parses back to the same double. For example, 0.1 +
// 0.2 needs 17 digits, 0.30000000000000004, while 0.1 needs one.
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
  // One row per case, so the eight cases fill A1 through A8. The special values that follow land
  // in rows 9 to 11.
  uint32_t row = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(XlsxNumberText(c.Value), c.Text);
    sheet->WriteNumberAt(row++, 0, c.Value);
  }
  // NaN and -infinity both become #NUM! error cells, A9 and B9, and each one adds a message.
  sheet->WriteNumberAt(row, 0, nan);
  sheet->WriteNumberAt(row, 1, -inf);
  // A date-time is stored as its serial day number and written as a plain number with style 0.
  sheet->WriteDateTimeAt(row + 1, 0, 43831 - 0.0);  // days since 1899-12-30 = the 1900 serial
  // A false boolean is written with t="b" and the value 0. The division error is written by its
  // text, #DIV/0!.
  sheet->WriteBoolValue(sheet->GetCell(row + 2, 0), false);
  sheet->WriteErrorValue(sheet->GetCell(row + 2, 1), errDivideByZero);
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<c r=\"A1\" s=\"0\" t=\"n\"><v>1.5</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A9\" s=\"0\" t=\"e\"><v>#NUM!</v></c><c r=\"B9\" s=\"0\" t=\"e\"><v>#NUM!</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A10\" s=\"0\" t=\"n\"><v>43831</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"A11\" s=\"0\" t=\"b\"><v>0</v></c><c r=\"B11\" s=\"0\" t=\"e\"><v>#DIV/0!</v></c>"));
  // Exactly two messages mention #NUM!, one per non-finite cell. The first names A9, so the
  // messages follow cell order.
  EXPECT_EQ(std::count_if(book.ErrorMessages.begin(), book.ErrorMessages.end(),
                          [](const std::string& m) { return m.find("#NUM!") != std::string::npos; }),
            2);
  EXPECT_TRUE(Has(book.ErrorMessages[0], "A9")) << book.ErrorMessages[0];

  XlsxPeer peer = Peer();
  // Judging by the full record checked below, a cell record holds the kind, sheet, reference,
  // type, value and number format, so index 4 is the value read back.
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A2"})[4], "0.1");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A3"})[4], "1234567890123456");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A4"})[4], "0.30000000000000004");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A7"})[4], "5e-324");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A9"}), (std::vector<std::string>{"cell", "Numbers", "A9", "e", "#NUM!", "General"}));
  // openpyxl returns a Python bool, whose text is "False".
  EXPECT_EQ(peer.Find({"cell", "Numbers", "A11"})[4], "False");
  EXPECT_EQ(peer.Find({"cell", "Numbers", "B11"})[4], "#DIV/0!");
}

TEST_F(XlsxWriterTest, TextsKeepEveryCharacter) {
  struct Case {
    std::string Text;
    std::string Written;  // inside <t>
    std::string Peer;     // as openpyxl reads it: it decodes _x005F_ only
  };
  // The cases cover XML escaping (with % as &#37; and a lone CR as &#13;, so XML parsing cannot
  // normalize it away), control characters as _xHHHH_ escapes, a literal escape-like text guarded
  // by a _x005F_ prefix, blanks at both ends, and invalid UTF-8 replaced by the replacement
  // character.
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
  // The same text written again gets its own shared-string item. There is no de-duplication, so
  // count and uniqueCount are both 8: seven cases plus this copy.
  sheet->WriteTextAt(0, 1, cases[0].Text);  // equal texts are two items
  Package p = Write(book);
  const std::string& sst = p["xl/sharedStrings.xml"];
  EXPECT_TRUE(Has(sst, "count=\"8\" uniqueCount=\"8\""));
  // Every item carries xml:space="preserve", which keeps the leading and trailing blanks of the
  // fourth case.
  for (const Case& c : cases) EXPECT_TRUE(Has(sst, "<si><t xml:space=\"preserve\">" + c.Written + "</t></si>")) << c.Written;
  // Shared-string indexes follow row-major writing order: A1 is 0, B1 is 1, then A2 is 2.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\" t=\"s\"><v>1</v></c>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"A2\" s=\"0\" t=\"s\"><v>2</v></c>"));

  // Only the invalid bytes in A5 are reported. Escaped control characters and escape-like texts
  // come back unchanged, so they need no message.
  EXPECT_EQ(book.ErrorMessages, (std::vector<std::string>{"Invalid character(s) in cell A5."}));

  XlsxPeer peer = Peer();
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> cell = peer.Find({"cell", "Texts", GetCellString(i, 0)});
    // A cell record has six fields: kind, sheet, reference, type, value and format.
    ASSERT_EQ(cell.size(), 6u);
    EXPECT_EQ(cell[3], "s");
    EXPECT_EQ(cell[4], cases[i].Peer);
  }
}

TEST_F(XlsxWriterTest, LongTextsAreCutAtUtf16UnitsWithAMessage) {
  // The text holds 32766 units of 'a' plus two units for the emoji, 32768 in all, one past the
  // limit.
  std::string text = std::string(32766, 'a') + "\xF0\x9F\x98\x80" + "tail";  // the emoji needs two units
  std::string cut = text;
  // A surrogate pair cannot be split, so the whole emoji and the tail after it are dropped,
  // leaving 32766 units, and the call returns true.
  EXPECT_TRUE(XlsxCutText(cut, 32767));
  EXPECT_EQ(cut, std::string(32766, 'a'));
  std::string exact = std::string(32765, 'a') + "\xF0\x9F\x98\x80";
  // 32765 plus two units is exactly 32767, so nothing is cut and the call returns false.
  EXPECT_FALSE(XlsxCutText(exact, 32767));

  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // Row 2 and column 1 are cell B3 in the message below.
  sheet->WriteTextAt(2, 1, text);
  Write(book);
  ASSERT_EQ(book.ErrorMessages.size(), 1u);
  EXPECT_EQ(book.ErrorMessages[0], "Text value exceeds the 32767 character limit in cell B3 and has been truncated.");
  // openpyxl reads back only the kept 32766 characters.
  EXPECT_EQ(Peer().Find({"cell", "Sheet1", "B3"})[4], std::string(32766, 'a'));
}

TEST_F(XlsxWriterTest, RichTextRunsCarryTheirFonts) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // The run starts at one-based character 7, the "W" of "Hello World", and takes the bold built-in
  // font. The text before the run is written as a plain run.
  sheet->WriteTextAt(0, 0, "Hello World", TsRichTextParams{{7, 2, 0}});
  // In "a\r\nb", index 4 is "b". The first run's text comes out as "a\n", so the CR is dropped
  // inside a rich-text run.
  sheet->WriteTextAt(1, 0, "a\r\nb", TsRichTextParams{{4, 2, 0}});
  // Two stray continuation bytes each become one replacement character, and both stay in the
  // single run.
  sheet->WriteTextAt(2, 0, "\xAD\x97", TsRichTextParams{{1, 2, 0}});  // stray continuation bytes only
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/sharedStrings.xml"], "<t xml:space=\"preserve\">\xEF\xBF\xBD\xEF\xBF\xBD</t></r></si>"));
  const std::string& sst = p["xl/sharedStrings.xml"];
  // The run's properties list the font's bold flag, its size of 10 and its name Arial, as the
  // built-in bold font defines them.
  EXPECT_TRUE(Has(sst, "<si><r><t xml:space=\"preserve\">Hello </t></r><r><rPr><b /><sz val=\"10\" /><rFont val=\"Arial\" />"
                       "</rPr><t xml:space=\"preserve\">World</t></r></si>"))
      << sst;
  EXPECT_TRUE(Has(sst, "<r><t xml:space=\"preserve\">a\n</t></r><r><rPr><b />"));
  // Writing leaves the cell's run offset in the model at 4 even though the CR was dropped.
  EXPECT_EQ(sheet->FindCell(1, 0)->RichTextParams[0].FirstIndex, 4);
  EXPECT_EQ(Peer().Find({"cell", "Sheet1", "A1"})[4], "Hello World");
}

TEST_F(XlsxWriterTest, StyleSheetHoldsFormatsFillsAndBorders) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  TsCellFormat fill;
  InitFormatRecord(fill);
  // A solid red fill with a transparent background colour is written with bgColor auto="1".
  fill.UsedFormattingFields = uffBackground;
  fill.Background = {fsSolidFill, scRed, scTransparent};
  int fillIndex = book.AddCellFormat(fill);
  TsCellFormat hatch = fill;
  // This hatch pattern is written as patternType="darkGrid".
  hatch.Background = {fsThickHatchDiag, scBlue, scWhite};
  int hatchIndex = book.AddCellFormat(hatch);
  TsCellFormat border;
  InitFormatRecord(border);
  border.UsedFormattingFields = uffBorder;
  border.Border = BorderBit(cbSouth);
  // Only the south border is set, so the border element has empty left, right, top and diagonal
  // children and a styled bottom.
  border.BorderStyles[cbSouth] = {lsMediumDash, scBlack};
  int borderIndex = book.AddCellFormat(border);
  TsCellFormat custom;
  InitFormatRecord(custom);
  custom.UsedFormattingFields = uffNumberFormat | uffHorAlign;
  custom.HorAlignment = haCenter;
  // Formats added to the book get ids from 164 in the order they are added: this one is 164 and
  // the date format is 165. The quoted <&> is XML-escaped inside formatCode.
  custom.NumberFormatIndex = book.AddNumberFormat("0.000\"<&>\"");
  // Protection 0 turns off the lock, which gives applyProtection and <protection locked="0" />.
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
  // The fill format points at fillId 2, the first fill after the two built-in ones.
  EXPECT_TRUE(Has(styles, "<xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\" fillId=\"2\" applyFill=\"1\" />"));
  EXPECT_TRUE(Has(styles, "<xf numFmtId=\"164\" applyNumberFormat=\"1\" fontId=\"0\" xfId=\"0\" applyAlignment=\"1\" "
                          "applyProtection=\"1\" ><alignment horizontal=\"center\" /><protection locked=\"0\" /></xf>"));
  // The date cell keeps t="n" and gets the style index its format received from AddCellFormat.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"D1\" s=\"" + std::to_string(dateIndex) + "\" t=\"n\"><v>43831.5</v>"));

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "C1"})[5], "0.000\"<&>\"");
  // The serial 43831.5 reads back with the half day as noon, which shows the 165 format is taken
  // as a date.
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "D1"})[4], "2020-01-01T12:00:00");
}

TEST_F(XlsxWriterTest, SheetStatesNamesAndTheActiveSheet) {
  TsWorkbook book;
  TsWorksheet* first = book.AddWorksheet("A&B");
  TsWorksheet* second = book.AddWorksheet("O'Brien");
  book.AddWorksheet("Third");
  // The second sheet is both hidden and selected. The writer does not make a hidden sheet active:
  // activeTab stays 0 and the first sheet is tabSelected.
  second->Options |= soHidden;
  book.SelectSheet(second);
  // The range from (0,0) to (1,1) becomes $A$1:$B$2, with the sheet name in quotes.
  first->PageLayout->AddPrintRange(0, 0, 1, 1);
  // Rows 0 and 1 become $1:$2, and the repeated columns become $C:$C. In Print_Titles the columns
  // are written before the rows.
  second->PageLayout->SetRepeatedRows(0, 1);
  second->PageLayout->SetRepeatedCols(2, 0xFFFFFFFF);
  Package p = Write(book);
  const std::string& wb = p["xl/workbook.xml"];
  EXPECT_TRUE(Has(wb, "activeTab=\"0\""));
  // Sheet names are XML-escaped in the name attribute, and sheetId and r:id follow sheet order.
  EXPECT_TRUE(Has(wb, "<sheet name=\"A&amp;B\" sheetId=\"1\" r:id=\"rId1\" />"));
  EXPECT_TRUE(Has(wb, "<sheet name=\"O&apos;Brien\" sheetId=\"2\" r:id=\"rId2\" state=\"hidden\" />"));
  EXPECT_TRUE(Has(wb, "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">&apos;A&amp;B&apos;!$A$1:$B$2</definedName>"));
  // The apostrophe in O'Brien is doubled inside the quoted reference, and then each apostrophe is
  // XML-escaped.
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
  // Cleared so the count below reflects only this second write.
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
  // The note text needs XML escaping and a _x0001_ escape for the control character.
  one->WriteCommentAt(1, 1, "note & <b>\x01");
  // 1030 notes on one sheet are more than one id block holds, so sheet two needs two blocks.
  for (uint32_t i = 0; i < 1030; ++i) two->WriteCommentAt(i, 0, "n" + std::to_string(i));
  three->WriteCommentAt(0, 0, "last");
  Package p = Write(book);
  // The VML drawing takes rId1 and the comments part rId2. Hyperlinks on such a sheet start at
  // rId3.
  EXPECT_TRUE(Has(p["xl/worksheets/_rels/sheet1.xml.rels"], "<Relationship Id=\"rId2\" Target=\"../comments1.xml\""));
  EXPECT_TRUE(Has(p["xl/worksheets/_rels/sheet1.xml.rels"], "<Relationship Id=\"rId1\" Target=\"../drawings/vmlDrawing1.vml\""));
  // legacyDrawing is the last child before </worksheet>, as the schema order wants.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<legacyDrawing r:id=\"rId1\" /></worksheet>"));
  EXPECT_TRUE(Has(p["xl/comments1.xml"], "<comment ref=\"B2\" authorId=\"0\">"));
  EXPECT_TRUE(Has(p["xl/comments1.xml"], "<t xml:space=\"preserve\">note &amp; &lt;b&gt;_x0001_</t>"));
  const std::string& vml1 = p["xl/drawings/vmlDrawing1.vml"];
  // Each VML part gets its own blocks of 1024 shape ids, and a shape's id is the block number
  // times 1024 plus its position. Sheet one's block 1 starts at 1025.
  EXPECT_TRUE(Has(vml1, "<o:idmap v:ext=\"edit\" data=\"1\" />"));
  EXPECT_TRUE(Has(vml1, "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" \r\n"));
  // Notes are written hidden.
  EXPECT_TRUE(Has(vml1, "z-index:1; visibility:hidden"));
  // x:Row and x:Column are zero-based, so B2 gives 1 and 1.
  EXPECT_TRUE(Has(vml1, "<x:Row>1</x:Row>\r\n      <x:Column>1</x:Column>"));
  const std::string& vml2 = p["xl/drawings/vmlDrawing2.vml"];
  // Sheet two's notes take blocks 2 and 3, listed in the idmap.
  EXPECT_TRUE(Has(vml2, "data=\"2,3\""));
  EXPECT_TRUE(Has(vml2, "_x0000_s2049\""));
  // Block 2 holds ids 2049 to 3071, which is 1023 notes, and its last id, 3072, is never used. The
  // remaining seven notes run from 3073.
  EXPECT_TRUE(Has(vml2, "_x0000_s3071\""));  // the 1023rd note ends block 2
  EXPECT_TRUE(Has(vml2, "_x0000_s3073\""));  // the 1024th opens block 3
  EXPECT_FALSE(Has(vml2, "_x0000_s3072\""));
  // Sheet three's notes get the next free block, 4, so they start at 4097.
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing3.vml"], "data=\"4\""));
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing3.vml"], "_x0000_s4097\""));
  // The comment parts come together, right after the last sheet.
  std::vector<std::string> expected = {"xl/worksheets/sheet3.xml", "xl/comments1.xml", "xl/comments2.xml",
                                       "xl/comments3.xml"};
  EXPECT_TRUE(std::search(p.Order.begin(), p.Order.end(), expected.begin(), expected.end()) != p.Order.end());

  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"comment", "One", "B2"})[3], "note & <b>_x0001_");
  // 1 + 1030 + 1 notes are 1032 comments.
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
  // The CR of a CRLF is written as &#13;, so XML parsing cannot turn it into LF.
  EXPECT_TRUE(Has(p["xl/comments1.xml"], ">first&#13;\nsecond</t>"));
  EXPECT_FALSE(Has(p["xl/comments1.xml"], "_x000D_"));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"comment", "Notes", "A1"})[3], "first\r\nsecond");
  EXPECT_EQ(peer.Find({"comment", "Notes", "A2"})[3], "one\ntwo");
  // A lone trailing CR survives as well.
  EXPECT_EQ(peer.Find({"comment", "Notes", "A3"})[3], "end\r");
}

// The workbook's names follow the print ranges, a local one with its sheet's position; a local
// name whose sheet is gone is left out with a message.
TEST_F(XlsxWriterTest, DefinedNamesAreWritten) {
  TsWorkbook book;
  book.AddWorksheet("Data");
  book.AddWorksheet("Other");
  book.GetWorksheetByIndex(0)->PageLayout->AddPrintRange(0, 0, 3, 3);
  // Judging by the output, the fields are name, sheet, formula and hidden. The sheet "other" is
  // matched to the sheet "Other" regardless of case, and an empty sheet makes the name global.
  book.DefinedNames = {{"Amounts", "", "Data!$B$2:$B$4", false},
                       {"Local", "other", "Other!$A$1&\"<x>\"", true},
                       {"Orphan", "Gone", "Data!$A$1", false}};
  Package p = Write(book);
  // Print areas come first, then the names in their given order. A global name has no
  // localSheetId, and the formula text is XML-escaped.
  EXPECT_TRUE(Has(p["xl/workbook.xml"],
                  "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">&apos;Data&apos;!$A$1:$D$4</definedName>"
                  "<definedName name=\"Amounts\">Data!$B$2:$B$4</definedName>"
                  "<definedName name=\"Local\" localSheetId=\"1\" hidden=\"1\">Other!$A$1&amp;&quot;&lt;x&gt;&quot;"
                  "</definedName></definedNames>"))
      << p["xl/workbook.xml"];
  // A name whose sheet does not exist is dropped, and the message names both the name and the
  // sheet.
  EXPECT_EQ(book.ErrorMessages, (std::vector<std::string>{"The name \"Orphan\" of the sheet \"Gone\", which is gone, was left out."}));
  // Called only so openpyxl loads the package with no error and no warning.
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
    // The call returns true exactly when it produced a URI.
    EXPECT_EQ(XlsxLinkTarget(c.Target, uri), !c.Uri.empty()) << c.Target;
    if (!c.Uri.empty()) EXPECT_EQ(uri, c.Uri);
  }

  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Links");
  // The note makes the VML drawing rId1 and the comments part rId2, so the first link below is
  // rId3.
  sheet->WriteCommentAt(5, 5, "with a note");
  // The tab in the tooltip is written as _x0009_.
  sheet->WriteHyperlinkAt(0, 0, "https://example.com/?a=1&b=2", "tip\there");
  // A bookmark alone, starting with "#", needs no relationship: it is written as location, and
  // display repeats it.
  sheet->WriteHyperlinkAt(1, 0, "#Links!B2");
  // The fragment after "#" becomes the location, and the file part becomes an external
  // relationship, rId4. In the relationship, the % of %20 is XML-escaped again as &#37;.
  sheet->WriteHyperlinkAt(2, 0, "/home/u/my data/x.xlsx#Sheet1!A1");
  // The refused URL gets no hyperlink. Its cell keeps the text, and a message names A4.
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
  // Zero-based row 1048576 is one past the last row. The cell is not written, but the dimension
  // and the last row's span reach the sheet's limits.
  sheet->WriteNumberAt(1048576, 0, 2);  // one row too far
  sheet->WriteNumberAt(0, 16384, 3);    // one column too far
  // A note beyond the last row is dropped, so there is no comments part at all.
  sheet->WriteCommentAt(1048577, 0, "lost");
  // Column 20000 is clamped to the last column, 16384.
  sheet->WriteColWidth(20000, 30, suChars);
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<dimension ref=\"A1:XFD1048576\" />"));
  // The merge from (0,0) to (1,2) is A1:C2.
  EXPECT_TRUE(Has(part, "<mergeCells count=\"1\"><mergeCell ref=\"A1:C2\" /></mergeCells>"));
  EXPECT_FALSE(Has(part, "XFE"));
  EXPECT_TRUE(Has(part, "<col min=\"16384\" max=\"16384\""));
  EXPECT_TRUE(Has(part, "<row r=\"1048576\" spans=\"1:16384\"></row></sheetData>"));
  EXPECT_EQ(p.Parts.count("xl/comments1.xml"), 0u);
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"merge", "Big"})[2], "A1:C2");
  // Only A1 survives as a cell. The two out-of-range values are not written.
  EXPECT_EQ(peer.Count("cell"), 1u);
}

TEST_F(XlsxWriterTest, SheetPartsKeepTheSchemaOrder) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Layout");
  sheet->SetTabColor(scRed);
  sheet->Options |= soFrozenPanes;
  sheet->FrozenCols = 1;
  sheet->FrozenRows = 2;
  // With no active cell, the frozen panes alone decide the selections: B1, A3 and B3 for the three
  // panes, and topLeftCell B3 for one frozen column and two frozen rows.
  sheet->ActiveCellRow = sheet->ActiveCellCol = -1;
  TsPageLayout& layout = *sheet->PageLayout;
  // Fitting to a page width adds pageSetUpPr fitToPage inside sheetPr, after the tab colour.
  layout.SetFitWidthToPages(1);
  layout.Options |= plDifferentFirst | plDifferentOddEven | plGridLines;
  // Index 0 is the first-page header, 1 the odd one and 2 the even one, as the output shows. They
  // are written in schema order (odd, even, first), whatever order they were set in.
  layout.Headers[1] = "&LOdd <head>";
  layout.Headers[0] = "First";
  layout.Footers[2] = "Even";
  layout.Headers[2] = "&CEven head";
  // A row break at row 4 is written as brk id 4, with max set to the last zero-based column,
  // 16383.
  sheet->AddPageBreakToRow(4);
  sheet->AddPageBreakToCol(2);
  // Zero-based row 3 is r="4". The model keeps the height in millimetres, and 20 points come back
  // as ht="20.00".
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
  // The peer is allowed warnings here, for the reason given.
  Peer(true);  // openpyxl warns that it cannot parse these header codes, and loads the rest
}

TEST_F(XlsxWriterTest, MacroEnabledPackagesAndRepeatableBytes) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->WriteTextAt(0, 0, "same");
  sheet->WriteNumberAt(0, 1, 2);
  // The .xlsm name switches the workbook's content type to the macro-enabled one.
  Package macro = Write(book, "book.xlsm");
  EXPECT_TRUE(Has(macro["[Content_Types].xml"],
                  "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\" />"));
  // Two writes of the same book under different names must give identical bytes.
  Write(book, "a.xlsx");
  std::string first = test::ReadFile(path);
  Write(book, "b.xlsx");
  EXPECT_EQ(test::ReadFile(path), first);
  Package p = ReadPackage(path);
  // The text cell makes a shared-strings part, which is listed in the content types.
  EXPECT_TRUE(Has(p["[Content_Types].xml"], "/xl/sharedStrings.xml"));
  std::tm tm{};
  // Every entry carries the same fixed stamp, year field 80 and day 1, so the bytes do not depend
  // on when the file was written.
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
  // 20000 rows, each with a number and a distinct text, make a sheet part of more than a megabyte.
  for (uint32_t r = 0; r < 20000; ++r) {
    sheet->WriteNumberAt(r, 0, r + 0.5);
    sheet->WriteTextAt(r, 1, "text " + std::to_string(r));
  }
  Package p = Write(book);
  EXPECT_GT(p["xl/worksheets/sheet1.xml"].size(), 1000000u);
  // Each text is new, so the shared-string index of row 20000 is 19999 and it is the last item.
  EXPECT_TRUE(Has(p["xl/sharedStrings.xml"], "<si><t xml:space=\"preserve\">text 19999</t></si></sst>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<c r=\"B20000\" s=\"0\" t=\"s\"><v>19999</v></c>"));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Rows", "A20000"})[4], "19999.5");
  EXPECT_EQ(peer.Find({"cell", "Rows", "B20000"})[4], "text 19999");
}

TEST_F(XlsxWriterTest, VirtualModeTakesEveryCellFromTheWriteEvent) {
  TsWorkbook book;
  // In virtual mode, cells are not stored in the sheet. The writer asks OnWriteCellData for every
  // cell in VirtualRowCount by VirtualColCount.
  book.Options = woVirtualMode;
  TsWorksheet* sheet = book.AddWorksheet("Virtual");
  // This sheet has neither a callback nor a virtual size.
  TsWorksheet* idle = book.AddWorksheet("Idle");  // no event: an empty sheet data
  sheet->VirtualRowCount = 3;
  sheet->VirtualColCount = 3;
  // Row information is still kept in the model, so row 2 of the output gets the custom height.
  sheet->WriteRowInfo(1, [] {
    TsRowRecord rec(1);
    rec.Height = static_cast<float>(PtsToMM(20));
    rec.HeightType = rhtCustom;
    return rec;
  }());
  TCell style;
  // A copy of format 0 with word wrap added becomes format index 1, which the styled cells below
  // show as s="1".
  style.FormatIndex = book.AddCellFormat([&] {
    TsCellFormat f = book.GetCellFormat(0);
    f.UsedFormattingFields |= uffWordWrap;
    return f;
  }());
  std::vector<std::string> asked;
  // Each call starts with a null value and a null style cell. The callback fills in either one,
  // both or neither.
  sheet->OnWriteCellData = [&](TsWorksheet*, uint32_t row, uint32_t col, TsVirtualCellValue& value, TCell*& styleCell) {
    asked.push_back(GetCellString(row, col));
    EXPECT_EQ(value.Kind, TsVirtualCellValue::vkNull);
    EXPECT_EQ(styleCell, nullptr);
    // row * 3 + col numbers the cells A1 to C3 as 0 to 8 in row-major order.
    switch (row * 3 + col) {
      case 0: value.Kind = TsVirtualCellValue::vkText, value.Text = "a<b"; break;
      case 1: value.Kind = TsVirtualCellValue::vkNumber, value.Number = 1.5; break;
      case 2: value.Kind = TsVirtualCellValue::vkBoolean, value.Boolean = true; break;
      // The date text is converted to its serial: 43832, one day after 43831.
      case 3: value.Kind = TsVirtualCellValue::vkDateText, value.Text = "1/2/2020"; break;
      case 4: styleCell = &style; break;  // no value but a style: a blank cell
      case 5: value.Kind = TsVirtualCellValue::vkText, value.Text = "second"; styleCell = &style; break;
      default: break;                     // row 3 holds nothing
    }
  };
  Package p = Write(book);
  // 3 × 3 cells give nine calls, and the last one is for C3.
  EXPECT_EQ(asked.size(), 9u);
  EXPECT_EQ(asked.back(), "C3");
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  EXPECT_TRUE(Has(part, "<dimension ref=\"A1:C3\" />")) << part;
  // Row 3 still gets an empty row element even though none of its cells holds anything.
  EXPECT_TRUE(Has(part,
                  "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c>"
                  "<c r=\"B1\" s=\"0\" t=\"n\"><v>1.5</v></c><c r=\"C1\" s=\"0\" t=\"b\"><v>1</v></c></row>"
                  "<row r=\"2\" spans=\"1:3\" ht=\"20.00\" customHeight=\"1\"><c r=\"A2\" s=\"0\" t=\"n\"><v>43832</v></c>"
                  "<c r=\"B2\" s=\"1\"><v></v></c><c r=\"C2\" s=\"1\" t=\"s\"><v>1</v></c></row>"
                  "<row r=\"3\" spans=\"1:3\"></row></sheetData>"))
      << part;
  // A sheet of no virtual size is as small as an empty one.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet2.xml"], "<dimension ref=\"A1\" />"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet2.xml"], "<cols><col min=\"1\" max=\"1\" width=\"13.13\"  /></cols>"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet2.xml"], "<sheetData></sheetData>"));
  EXPECT_TRUE(Has(p["xl/sharedStrings.xml"], "count=\"2\" uniqueCount=\"2\"><si><t xml:space=\"preserve\">a&lt;b</t>"
                                             "</si><si><t xml:space=\"preserve\">second</t></si></sst>"));
  // Virtual writing adds no cells to either sheet's model.
  EXPECT_TRUE(sheet->Cells.IsEmpty());
  EXPECT_TRUE(idle->Cells.IsEmpty());
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.Find({"cell", "Virtual", "A1"})[4], "a<b");
  EXPECT_EQ(peer.Find({"cell", "Virtual", "C2"})[4], "second");

  // Many rows go through the temporary files in several chunks (the lint checks the package).
  TsWorkbook big;
  big.Options = woVirtualMode;
  TsWorksheet* rows = big.AddWorksheet("Rows");
  rows->VirtualRowCount = 3000;
  rows->VirtualColCount = 2;
  rows->OnWriteCellData = [](TsWorksheet*, uint32_t row, uint32_t col, TsVirtualCellValue& value, TCell*&) {
    // Column A gets row + 0.5 and column B a distinct text per row.
    if (col == 0) value.Kind = TsVirtualCellValue::vkNumber, value.Number = row + 0.5;
    else value.Kind = TsVirtualCellValue::vkText, value.Text = "text " + std::to_string(row);
  };
  Package q = Write(big, "big.xlsx");
  // The sheet part has to be larger than three spans of 65536 bytes.
  EXPECT_GT(q["xl/worksheets/sheet1.xml"].size(), 3u * 65536);
  EXPECT_TRUE(Has(q["xl/sharedStrings.xml"], "<si><t xml:space=\"preserve\">text 2999</t></si></sst>"));
  // The last row closes sheetData directly, with no rows after it.
  EXPECT_TRUE(Has(q["xl/worksheets/sheet1.xml"], "<c r=\"B3000\" s=\"0\" t=\"s\"><v>2999</v></c></row></sheetData>"));
}

TEST_F(XlsxWriterTest, FormulaCellsKeepTheirCachedResults) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // Writing a value drops a cell's formula: the formula comes after its cached result.
  auto formula = [&](TCell* cell, const std::string& text) {
    // The formula is added after its cached result has been written, because writing the value
    // would drop it.
    sheet->Formulas.AddFormula(cell->Row, cell->Col, text);
    cell->Flags |= cflFormula;
  };
  // A leading "=" is stripped on output, so "=1/3" is written as <f>1/3</f>.
  formula(sheet->WriteNumberAt(0, 0, 1.0 / 3), "=1/3");
  formula(sheet->WriteTextAt(0, 1, "0.333<x>"), "A1&\"<x>\"");
  // A NaN result is written as an error cell, #NUM!, and the formula is kept.
  formula(sheet->WriteNumberAt(0, 2, std::nan("")), "SQRT(-1)");
  TCell* boolean = sheet->GetCell(0, 3);
  sheet->WriteBoolValue(boolean, true);
  formula(boolean, "TRUE()");
  Package p = Write(book);
  const std::string& part = p["xl/worksheets/sheet1.xml"];
  // A numeric result has no t attribute and uses the shortest round-trip text.
  EXPECT_TRUE(Has(part, "<c r=\"A1\" s=\"0\"><f>1/3</f><v>0.3333333333333333</v></c>")) << part;
  // A text result is written inline with t="str" and escaped. That is why the package has no
  // shared-strings part.
  EXPECT_TRUE(Has(part, "<c r=\"B1\" s=\"0\" t=\"str\"><f>A1&amp;&quot;&lt;x&gt;&quot;</f><v>0.333&lt;x&gt;</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"C1\" s=\"0\" t=\"e\"><f>SQRT(-1)</f><v>#NUM!</v></c>"));
  EXPECT_TRUE(Has(part, "<c r=\"D1\" s=\"0\" t=\"b\"><f>TRUE()</f><v>1</v></c>"));
  EXPECT_EQ(p.Parts.count("xl/sharedStrings.xml"), 0u);
  XlsxPeer peer = Peer();
  // openpyxl reports formula cells with the type "f" and adds the "=" back.
  EXPECT_EQ(peer.Find({"cell", "Sheet1", "B1"}), (std::vector<std::string>{"cell", "Sheet1", "B1", "f", "=A1&\"<x>\"", "General"}));
}

TEST_F(XlsxWriterTest, WorkbookAndSheetProtection) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // Without protection, neither workbook nor sheet gets a protection element.
  Package plain = Write(book, "plain.xlsx");
  EXPECT_FALSE(Has(plain["xl/workbook.xml"], "workbookProtection"));
  EXPECT_FALSE(Has(plain["xl/worksheets/sheet1.xml"], "sheetProtection"));
  // Bit 1 alone gives lockStructure="1" and no other attribute.
  book.Protection = 1u << 1;  // lock structure
  sheet->Protect(true);
  // Clearing bit 9 gives sort="0", while objects and scenarios stay "1".
  sheet->Protection = 0x7FF & ~(1u << 9);  // everything but sorting allowed
  sheet->CryptoInfo.PasswordHash = "CC1A";
  sheet->CryptoInfo.Algorithm = caExcel;
  Package p = Write(book);
  EXPECT_TRUE(Has(p["xl/workbook.xml"], "<workbookProtection lockStructure=\"1\" />"));
  // The password hash is written as given, and sheetProtection follows sheetData directly.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"],
                  "</sheetData><sheetProtection sheet=\"1\" scenarios=\"1\" password=\"CC1A\" objects=\"1\" sort=\"0\" />"))
      << p["xl/worksheets/sheet1.xml"];
  Peer();
}

// What the writer keeps by escapes and clamps comes back through our own reader as it was.
TEST_F(XlsxWriterTest, OurReaderGetsBackWhatEscapesAndClampsKept) {
  TsWorkbook book;
  // The control character and the literal escape-like text in the sheet name are both escaped, as
  // the check below shows, and both read back unchanged.
  TsWorksheet* sheet = book.AddWorksheet("Tab\x01_x0041_");
  sheet->WriteCommentAt(0, 0, "line\r\nnext");  // the model's line break
  sheet->WriteCommentAt(1, 0, "bare\nLF");
  sheet->WriteHyperlinkAt(2, 0, "https://example.com/#Mark\x02", "tip\there\x03");
  sheet->WriteNumberAt(1048575, 0, 1);
  // Clamped to the last row, the merge covers a single cell, so no mergeCells element is written.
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
  // The reader returns a bare LF as CRLF, the model's line break.
  EXPECT_EQ(got->ReadComment(got->FindCell(1, 0)), "bare\r\nLF");
  TsHyperlink link = got->ReadHyperlink(got->FindCell(2, 0));
  // The control characters in the hyperlink target and the tooltip survive the round trip.
  EXPECT_EQ(link.Target, "https://example.com/#Mark\x02");
  EXPECT_EQ(link.Tooltip, "tip\there\x03");
  EXPECT_EQ(got->MergedCells.Count(), 0u);
}

// --- images ---

const std::string kDrawingNs = "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"";
// The prefix of every relationship type used below.
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

class XlsxImageTest : public XlsxWriterTest {
 protected:
  // Embedded object 0: a PNG of 100 x 24 pixels at 96 dpi (75 x 18 points) named
  // "charts/chart.png"; 1: the JPEG fixture, 48 x 32 pixels at 72 dpi.
  void AddImages(TsWorkbook& book) {
    // The stream is rewound after filling, so AddEmbeddedObj reads the PNG from its start.
    TMemoryStream stream;
    stream.WriteBuffer(png.data(), png.size());
    stream.SetPosition(0);
    // Embedded objects are numbered in the order they are added. The tests refer to 0 and 1 by
    // these numbers.
    ASSERT_EQ(book.AddEmbeddedObj(stream, "charts/chart.png"), 0);
    ASSERT_EQ(book.AddEmbeddedObj(jpegPath), 1);
  }
  const std::string png = test::MakePng(100, 24);
  const std::string jpegPath = std::string(QUARLEN_TEST_DATA) + "/images/photo.jpg";
};

TEST_F(XlsxImageTest, SheetImagesGetDrawingsMediaAndContentTypes) {
  TsWorkbook book;
  AddImages(book);
  TsWorksheet* pics = book.AddWorksheet("Pics");
  book.AddWorksheet("Plain")->WriteNumberAt(0, 0, 1);
  TsWorksheet* more = book.AddWorksheet("More");
  // Image 0 is anchored at B2: zero-based row 1, column 1.
  pics->WriteImage(1, 1, 0);
  pics->WriteImage(4, 3, 1, 1.0);  // 1 mm into column D
  pics->Images[1].HyperlinkTarget = "https://example.com/?a=1&b=2";
  pics->Images[1].HyperlinkToolTip = "see <this>";
  more->WriteImage(0, 0, 0);  // the same image again: one media part
  // An image no sheet shows is still the workbook's: it goes into the package too.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43);
  // The stream is rewound before adding, as in AddImages. The GIF becomes object 2, shown on no
  // sheet.
  TMemoryStream gifStream;
  gifStream.WriteBuffer(gif.data(), gif.size());
  gifStream.SetPosition(0);
  ASSERT_EQ(book.AddEmbeddedObj(gifStream, "dot.gif"), 2);
  Package p = Write(book);
  // A correct package produces no messages.
  EXPECT_TRUE(book.ErrorMessages.empty()) << book.ErrorMessages[0];

  // Media parts are named image1, image2 and so on after the embedded index plus one, with the
  // extension of their type, and come before the sheets. Drawing and relationship parts are
  // numbered after their sheet, so there is no drawing2 for the sheet without images.
  std::vector<std::string> expected = {
      "[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/workbook.xml", "xl/styles.xml",
      "xl/media/image1.png", "xl/media/image2.jpeg", "xl/media/image3.gif", "xl/worksheets/sheet1.xml",
      "xl/worksheets/sheet2.xml",
      "xl/worksheets/sheet3.xml", "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/_rels/sheet3.xml.rels",
      "xl/drawings/drawing1.xml", "xl/drawings/drawing3.xml", "xl/drawings/_rels/drawing1.xml.rels",
      "xl/drawings/_rels/drawing3.xml.rels"};
  EXPECT_EQ(p.Order, expected);
  EXPECT_EQ(p["xl/media/image1.png"], png);
  EXPECT_EQ(p["xl/media/image2.jpeg"], test::ReadFile(jpegPath));
  EXPECT_EQ(p["xl/media/image3.gif"], gif);
  const std::string& types = p["[Content_Types].xml"];
  // One Default entry per media extension, in media order, before the workbook's Override.
  EXPECT_TRUE(Has(types, "<Default Extension=\"png\" ContentType=\"image/png\" />\r\n"
                         "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\" />\r\n"
                         "<Default Extension=\"gif\" ContentType=\"image/gif\" />\r\n<Override PartName=\"/xl/workbook.xml\""))
      << types;
  // A drawing's Override follows its sheet's Override.
  EXPECT_TRUE(Has(types, "/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                         "spreadsheetml.worksheet+xml\" />\r\n<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType="
                         "\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>\r\n<Override PartName=\"/xl/"
                         "worksheets/sheet2.xml\""));
  // The plain sheet, which has no image, gets no drawing part.
  EXPECT_FALSE(Has(types, "drawing2.xml"));
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<drawing r:id=\"rId1\" /></worksheet>"));
  EXPECT_FALSE(Has(p["xl/worksheets/sheet2.xml"], "<drawing"));
  EXPECT_TRUE(Has(p["xl/worksheets/_rels/sheet1.xml.rels"],
                  "<Relationship Id=\"rId1\" Target=\"../drawings/drawing1.xml\" Type=\"" + kRelType + "drawing\" />"));

  const std::string& drawing = p["xl/drawings/drawing1.xml"];
  EXPECT_TRUE(Has(drawing, kHead + "<xdr:wsDr " + kDrawingNs));
  // 100 x 24 pixels are 952500 x 228600 EMU; column A is 914400 EMU wide, row 1 190500 high.
  EXPECT_TRUE(Has(drawing,
                  "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
                  "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col><xdr:colOff>38100"
                  "</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>38100</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr>"
                  "<xdr:cNvPr id=\"3\" name=\"Graphic 2\" descr=\"chart.png\" /><xdr:cNvPicPr><a:picLocks "
                  "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\""
                  "http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId1\" cstate=\"print\"/>"
                  "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"914400\" y=\"190500\"/>"
                  "<a:ext cx=\"952500\" cy=\"228600\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
                  "</xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>"))
      << drawing;
  // 1.0 mm is 36000 EMU into column D.
  EXPECT_TRUE(Has(drawing, "<xdr:from><xdr:col>3</xdr:col><xdr:colOff>36000</xdr:colOff><xdr:row>4</xdr:row>"));
  // The second image's link takes rId2, between the two image relationships. Its tooltip is
  // XML-escaped inside hlinkClick.
  EXPECT_TRUE(Has(drawing, "<xdr:cNvPr id=\"4\" name=\"Graphic 3\" descr=\"photo.jpg\"><a:hlinkClick xmlns:r=\""
                           "http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId2\" "
                           "tooltip=\"see &lt;this&gt;\" /></xdr:cNvPr>"));
  EXPECT_TRUE(Has(drawing, "r:embed=\"rId3\""));
  const std::string& rels = p["xl/drawings/_rels/drawing1.xml.rels"];
  // The drawing's relationships appear in drawing order: image, link, image.
  EXPECT_TRUE(Has(rels, "<Relationship Id=\"rId1\" Type=\"" + kRelType + "image\" Target=\"../media/image1.png\"/>\r\n"
                        "  <Relationship Id=\"rId2\" Type=\"" + kRelType + "hyperlink\" Target=\"https://example.com/?a=1&amp;b=2\" "
                        "TargetMode=\"External\"/>\r\n  <Relationship Id=\"rId3\" Type=\"" + kRelType + "image\" Target=\""
                        "../media/image2.jpeg\"/>\r\n</Relationships>"))
      << rels;
  // The image shown again on sheet three points at the same media part, image1.png.
  EXPECT_TRUE(Has(p["xl/drawings/_rels/drawing3.xml.rels"], "Target=\"../media/image1.png\""));

  XlsxPeer peer = Peer();
  // Anchors read back as col, colOff, row, rowOff. The JPEG is 48 × 32 points at 72 dpi: 36000 +
  // 48 × 12700 = 645600, which stays in column 3, and 32 × 12700 = 406400 = 2 × 190500 + 25400,
  // which ends in row 6 at offset 25400.
  EXPECT_EQ(peer.FindAll({"image", "Pics"}),
            (std::vector<std::vector<std::string>>{{"image", "Pics", "1,0,1,0", "2,38100,2,38100", "png", "100x24"},
                                                   {"image", "Pics", "3,36000,4,0", "3,645600,6,25400", "jpeg", "48x32"}}));
  EXPECT_EQ(peer.FindAll({"image", "Plain"}).size(), 0u);
  EXPECT_EQ(peer.FindAll({"image", "More"}),
            (std::vector<std::vector<std::string>>{{"image", "More", "0,0,0,0", "1,38100,1,38100", "png", "100x24"}}));
}

TEST_F(XlsxImageTest, HeaderAndFooterImagesGoThroughTheirOwnVmlDrawing) {
  TsWorkbook book;
  AddImages(book);
  // The notes of this first sheet take vmlDrawing1 and id block 1.
  book.AddWorksheet("Notes")->WriteCommentAt(1, 1, "note");
  TsWorksheet* printed = book.AddWorksheet("Printed");
  // Header index 1 is the odd-page header. Image 0 goes into its left section.
  printed->PageLayout->AddHeaderImage(1, hfsLeft, 0);
  printed->PageLayout->AddFooterImage(1, hfsRight, 1);
  // Comments, an image, two hyperlinks (the second only a bookmark) and a header image.
  TsWorksheet* all = book.AddWorksheet("All");
  all->WriteCommentAt(0, 0, "note");
  all->WriteImage(2, 2, 0);
  all->WriteHyperlinkAt(5, 0, "https://example.com/");
  all->WriteHyperlinkAt(6, 0, "#All!A1");
  all->PageLayout->Headers[1] = "&CPage &P";  // the centre alone: joined back without its code
  all->PageLayout->AddHeaderImage(1, hfsCenter, 1);
  Package p = Write(book);
  EXPECT_TRUE(book.ErrorMessages.empty()) << book.ErrorMessages[0];

  // The package ends with these eight parts: the image drawing, then all VML parts, then their
  // relationship parts.
  std::vector<std::string> tail = {
      "xl/drawings/drawing3.xml",           "xl/drawings/vmlDrawing1.vml",
      "xl/drawings/vmlDrawing2.vml",        "xl/drawings/vmlDrawing3.vml",
      "xl/drawings/vmlDrawing4.vml",        "xl/drawings/_rels/drawing3.xml.rels",
      "xl/drawings/_rels/vmlDrawing2.vml.rels", "xl/drawings/_rels/vmlDrawing4.vml.rels"};
  // The lists are compared from the back, so only the tail of Order has to match.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), p.Order.rbegin())) << p.Order.back();

  const std::string& sheet2 = p["xl/worksheets/sheet2.xml"];
  // Each section with an image gets an &G code after its section code. legacyDrawingHF is the last
  // element of the sheet.
  EXPECT_TRUE(Has(sheet2, "<headerFooter><oddHeader>&amp;L&amp;G</oddHeader><oddFooter>&amp;R&amp;G</oddFooter>"
                          "</headerFooter><legacyDrawingHF r:id=\"rId1\" /></worksheet>"))
      << sheet2;
  // The sheet's only relationship is its header and footer VML, rId1.
  EXPECT_EQ(p["xl/worksheets/_rels/sheet2.xml.rels"],
            kHead + "\r\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n"
                    "  <Relationship Id=\"rId1\" Target=\"../drawings/vmlDrawing2.vml\" Type=\"" + kRelType +
                "vmlDrawing\" />\r\n</Relationships>");
  const std::string& vml = p["xl/drawings/vmlDrawing2.vml"];
  // The VML part opens directly with its root element, without an XML declaration.
  EXPECT_EQ(vml.rfind("<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" \r\n     xmlns:o=", 0), 0u);
  // Header VML takes id blocks like the note VML: Printed is the second VML part, so it gets block
  // 2.
  EXPECT_TRUE(Has(vml, "<o:idmap v:ext=\"edit\" data=\"2\"/>"));
  // Shape ids are built from section and kind: LH for the left header, RF for the right footer.
  // The sizes come in points from pixels and dpi, and o:title is the object name without its
  // extension. z-index counts the shapes.
  EXPECT_TRUE(Has(vml, " </v:shapetype>\r\n <v:shape id=\"LH\" o:spid=\"_x0000_s2049\" type=\"#_x0000_t75\"\r\n"
                       "   style='position:absolute;margin-left:0;margin-top:0;width:75pt;height:18pt;z-index:1'>\r\n"
                       "   <v:imagedata o:relid=\"rId1\" o:title=\"chart\"/>\r\n   <o:lock v:ext=\"edit\" rotation=\"t\" />\r\n"
                       " </v:shape>\r\n <v:shape id=\"RF\" o:spid=\"_x0000_s2050\" type=\"#_x0000_t75\"\r\n"
                       "   style='position:absolute;margin-left:0;margin-top:0;width:48pt;height:32pt;z-index:2'>\r\n"
                       "   <v:imagedata o:relid=\"rId2\" o:title=\"photo\"/>"))
      << vml;
  // This part uses a standalone declaration and ends without a CRLF before the closing tag.
  EXPECT_EQ(p["xl/drawings/_rels/vmlDrawing2.vml.rels"],
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\""
            "http://schemas.openxmlformats.org/package/2006/relationships\">\r\n<Relationship Id=\"rId1\" Target=\""
            "../media/image1.png\" Type=\"" + kRelType + "image\" />\r\n<Relationship Id=\"rId2\" Target=\""
            "../media/image2.jpeg\" Type=\"" + kRelType + "image\" /></Relationships>");
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing1.vml"], "_x0000_s1025"));  // the notes of sheet 1

  // Notes 1, comments 2, image drawing 3, header drawing 4, the link 5; the bookmark needs none.
  const std::string& rels3 = p["xl/worksheets/_rels/sheet3.xml.rels"];
  // The relationship ids come from each part's position, not from the order in which these checks
  // list them.
  for (const std::string& rel : {"Id=\"rId1\" Target=\"../drawings/vmlDrawing3.vml\"", "Id=\"rId2\" Target=\"../comments3.xml\"",
                                 "Id=\"rId5\" Target=\"https://example.com/\"", "Id=\"rId3\" Target=\"../drawings/drawing3.xml\"",
                                 "Id=\"rId4\" Target=\"../drawings/vmlDrawing4.vml\""})
    EXPECT_TRUE(Has(rels3, rel)) << rel;
  // The bookmark link on A7 adds no sixth relationship.
  EXPECT_FALSE(Has(rels3, "rId6"));
  // The centre header text is written without its &C code, with &G appended. The three drawing
  // references follow in schema order.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet3.xml"], "<oddHeader>Page &amp;P&amp;G</oddHeader></headerFooter>"
                                                 "<drawing r:id=\"rId3\" /><legacyDrawing r:id=\"rId1\" />"
                                                 "<legacyDrawingHF r:id=\"rId4\" /></worksheet>"))
      << p["xl/worksheets/sheet3.xml"];
  // The header VML of the third sheet is the fourth VML part, so it takes block 4 and starts at
  // 4097. Its centre-header shape is CH.
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing4.vml"], "data=\"4\""));
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing4.vml"], "<v:shape id=\"CH\" o:spid=\"_x0000_s4097\""));

  XlsxPeer peer = Peer(true);  // openpyxl cannot parse a header without section codes, and loads the rest
  EXPECT_EQ(peer.FindAll({"image", "All"}).size(), 1u);
  EXPECT_EQ(peer.Find({"comment", "Notes", "B2"})[3], "note");
}

// A sheet whose cells come from the write event, not kept in the model, keeps its drawings.
TEST_F(XlsxImageTest, VirtualSheetsKeepTheirImages) {
  TsWorkbook book;
  AddImages(book);
  // Virtual mode is switched on only after the images are added.
  book.Options = woVirtualMode;
  TsWorksheet* sheet = book.AddWorksheet("Virtual");
  sheet->VirtualRowCount = 2;
  sheet->VirtualColCount = 2;
  sheet->OnWriteCellData = [](TsWorksheet*, uint32_t row, uint32_t col, TsVirtualCellValue& value, TCell*&) {
    // Cell values are row * 2 + col, so B2 holds 3.
    value.Kind = TsVirtualCellValue::vkNumber, value.Number = row * 2 + col;
  };
  // The image is anchored at B4, below the virtual cells.
  sheet->WriteImage(3, 1, 0);
  sheet->PageLayout->AddHeaderImage(1, hfsRight, 1);
  Package p = Write(book);
  EXPECT_TRUE(book.ErrorMessages.empty()) << book.ErrorMessages[0];
  EXPECT_TRUE(sheet->Cells.IsEmpty());

  // The image drawing takes rId1 and the header VML rId2, and both references follow the header
  // and footer.
  EXPECT_TRUE(Has(p["xl/worksheets/sheet1.xml"], "<oddHeader>&amp;R&amp;G</oddHeader></headerFooter>"
                                                 "<drawing r:id=\"rId1\" /><legacyDrawingHF r:id=\"rId2\" /></worksheet>"))
      << p["xl/worksheets/sheet1.xml"];
  EXPECT_EQ(p["xl/media/image1.png"], png);
  EXPECT_EQ(p["xl/media/image2.jpeg"], test::ReadFile(jpegPath));
  // The sheet's only VML part takes block 1. RH is the right header.
  EXPECT_TRUE(Has(p["xl/drawings/vmlDrawing1.vml"], "<v:shape id=\"RH\" o:spid=\"_x0000_s1025\""));
  XlsxPeer peer = Peer();
  EXPECT_EQ(peer.FindAll({"image", "Virtual"}),
            (std::vector<std::vector<std::string>>{{"image", "Virtual", "1,0,3,0", "2,38100,4,38100", "png", "100x24"}}));
  EXPECT_EQ(peer.Find({"cell", "Virtual", "B2"})[4], "3");
}

TEST_F(XlsxImageTest, ImagesThatCannotBeWrittenAreNamed) {
  TsWorkbook book;
  AddImages(book);
  TsWorksheet* odd = book.AddWorksheet("Odd");
  TsPageLayout& layout = *odd->PageLayout;
  // With a different first page, the first-page header is written too.
  layout.Options |= plDifferentFirst;
  layout.AddHeaderImage(1, hfsLeft, 0);
  layout.AddHeaderImage(0, hfsLeft, 1);  // two texts place an image in the left section
  layout.HeaderImages[hfsCenter].Index = 0;  // no text places it
  layout.AddFooterImage(1, hfsCenter, 1);
  layout.AddFooterImage(1, hfsRight, 9);  // no such embedded object
  odd->WriteImage(0, 0, 0);
  // An invalid link on an image leaves the image drawn without it.
  odd->Images[0].HyperlinkTarget = "http://bad host/";
  odd->WriteImage(3, 0, 1);
  // A bookmark-only link on an image.
  odd->Images[1].HyperlinkTarget = "#Odd!C3";
  // An empty embedded object becomes index 2. It has no recognised image type, so any image that
  // uses it is refused.
  book.EmbeddedObjects.push_back(std::make_unique<TsEmbeddedObj>());  // data of no known type
  TsImage unknown;
  InitImageRecord(unknown, 6, 0, 0, 0, 1, 1);
  unknown.Index = 2;
  odd->Images.push_back(unknown);
  // An image one row past the last row is refused.
  odd->WriteImage(1048576, 0, 0);
  TsWorksheet* refused = book.AddWorksheet("Refused");
  // An index set with no header text to place it is refused, so this sheet's header drawing is
  // empty.
  refused->PageLayout->HeaderImages[hfsRight].Index = 1;
  Package p = Write(book);

  // Image messages come first, numbered one-based in the sheet's Images: 1 for the bad link, 3 for
  // the unknown type, 4 for the row beyond the limit. Then come the header problems and the
  // footer's unknown object, and last the refused sheet.
  EXPECT_EQ(book.ErrorMessages,
            (std::vector<std::string>{
                "Image 1 of worksheet \"Odd\" has a hyperlink that is no valid URI; the link has been left out.",
                "Image 3 of worksheet \"Odd\" refers to no embedded image of a known type and has been left out.",
                "Image 4 of worksheet \"Odd\" lies beyond the last row or column and has been left out.",
                "Only one image per Header section allowed.", "Incorrect position of %G code in Header",
                "A footer image of worksheet \"Odd\" refers to no embedded image of a known type and has been left out.",
                "Incorrect position of %G code in Header"}));
  EXPECT_EQ(p.Parts.count("xl/media/image3."), 0u);
  // The content types list png and jpeg but no type for the unknown object.
  EXPECT_TRUE(Has(p["[Content_Types].xml"], "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\" />\r\n<Override"));
  // The one drawn section and its relationship share rId1.
  const std::string& vml = p["xl/drawings/vmlDrawing1.vml"];
  // Only the centre footer's image survives. CF takes the first id of block 1.
  EXPECT_TRUE(Has(vml, "<v:shape id=\"CF\" o:spid=\"_x0000_s1025\""));
  EXPECT_TRUE(Has(vml, "o:relid=\"rId1\" o:title=\"photo\"/>"));
  EXPECT_EQ(Occurrences(vml, "<v:shape "), 1u);
  EXPECT_FALSE(Has(vml, "o:relid=\"rId2\""));
  EXPECT_TRUE(Has(p["xl/drawings/_rels/vmlDrawing1.vml.rels"],
                  "<Relationship Id=\"rId1\" Target=\"../media/image2.jpeg\" Type=\"" + kRelType + "image\" /></Relationships>"));
  // The refused left-header images leave no second relationship.
  EXPECT_FALSE(Has(p["xl/drawings/_rels/vmlDrawing1.vml.rels"], "rId2"));
  // The image with the bad link is drawn without it; a bookmark alone links into the workbook.
  const std::string& drawing = p["xl/drawings/drawing1.xml"];
  // No hlinkClick is written for the dropped link.
  EXPECT_TRUE(Has(drawing, "<xdr:cNvPr id=\"3\" name=\"Graphic 2\" descr=\"chart.png\" />"));
  // Only the first two images are anchored. The unknown-type one and the out-of-range one are
  // gone.
  EXPECT_EQ(Occurrences(drawing, "<xdr:twoCellAnchor "), 2u);
  // On an image, the bookmark becomes an external relationship with the target "#Odd!C3", unlike a
  // cell's bookmark, which is written as a location.
  EXPECT_TRUE(Has(p["xl/drawings/_rels/drawing1.xml.rels"],
                  "<Relationship Id=\"rId2\" Type=\"" + kRelType + "hyperlink\" Target=\"#Odd!C3\" TargetMode=\"External\"/>"));
  // A sheet whose only header image was refused has no header drawing at all.
  EXPECT_FALSE(Has(p["xl/worksheets/sheet2.xml"], "legacyDrawingHF"));
  // The refused sheet gets no relationship part and no VML part.
  EXPECT_EQ(p.Parts.count("xl/worksheets/_rels/sheet2.xml.rels"), 0u);
  EXPECT_EQ(p.Parts.count("xl/drawings/vmlDrawing2.vml"), 0u);

  XlsxPeer peer = Peer();
  // openpyxl sees the two images that were drawn.
  EXPECT_EQ(peer.FindAll({"image", "Odd"}).size(), 2u);
}

// openpyxl finds an image's link through the drawing's relationships, and takes a relative
// target, as a cell's, from the workbook's folder: "other.xlsx" on an image leads beside the
// workbook, where the same link on a cell leads, and "../up.xlsx" to the folder above.
TEST_F(XlsxImageTest, ARelativeLinkOnAnImageLeadsWhereTheSameLinkOnACellLeads) {
  TsWorkbook book;
  AddImages(book);
  TsWorksheet* sheet = book.AddWorksheet("Links");
  // The relative target on a cell is the reference the image links below are compared with.
  sheet->WriteHyperlinkAt(0, 0, "other.xlsx");
  sheet->WriteImage(2, 1, 0);
  sheet->Images[0].HyperlinkTarget = "other.xlsx";
  sheet->WriteImage(8, 1, 1);
  sheet->Images[1].HyperlinkTarget = "../up.xlsx";
  Package p = Write(book);
  // On an image, a relative target stays relative and is not turned into a file URI.
  EXPECT_TRUE(Has(p["xl/drawings/_rels/drawing1.xml.rels"],
                  "<Relationship Id=\"rId1\" Type=\"" + kRelType + "hyperlink\" Target=\"other.xlsx\" TargetMode=\"External\"/>"));
  EXPECT_TRUE(Has(p["xl/drawings/_rels/drawing1.xml.rels"], "Target=\"../up.xlsx\" TargetMode=\"External\"/>"));

  // The script resolves every cell link and every image link against the workbook's folder. It
  // prints one line per link: cells first, then images in anchor order.
  test::WriteFile(File("links.py"), R"PY(
import os, sys, zipfile
import openpyxl
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
from openpyxl.packaging.relationship import get_dependents, get_rels_path
from openpyxl.reader.workbook import WorkbookParser
from openpyxl.xml.functions import fromstring
name = sys.argv[1]
folder = os.path.dirname(os.path.abspath(name))
lead = lambda target: os.path.normpath(os.path.join(folder, target))
book = openpyxl.load_workbook(name)
archive = zipfile.ZipFile(name)
parser = WorkbookParser(archive, "xl/workbook.xml")
parser.parse()
for sheet, rel in parser.find_sheets():
    for _, cell in sorted(book[sheet.name]._cells.items()):
        if cell.hyperlink is not None and cell.hyperlink.target:
            print("cell", lead(cell.hyperlink.target))
    for drawing in get_dependents(archive, get_rels_path(rel.target)).find(
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing"):
        shapes = SpreadsheetDrawing.from_tree(fromstring(archive.read(drawing.target)))
        rels = get_dependents(archive, get_rels_path(drawing.target))
        for anchor in shapes.twoCellAnchor + shapes.oneCellAnchor + shapes.absoluteAnchor:
            click = anchor.pic.nvPicPr.cNvPr.hlinkClick if anchor.pic is not None else None
            if click is not None:
                print("image", lead(rels[click.id].target))
)PY");
  std::string output;
  // stderr is merged into the output, so a Python failure is shown in the failure message.
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 " + test::ShellQuote(File("links.py")) + " " + test::ShellQuote(path) +
                                 " 2>&1",
                             &output),
            0)
      << output;
  // The path is normalized, as os.path.normpath does in the script, so the strings can be compared
  // exactly.
  const std::string home = std::filesystem::path(Home()).lexically_normal().string();
  const std::string above = std::filesystem::path(home).parent_path().string();
  // "other.xlsx" leads beside the workbook for both the cell and the image, and "../up.xlsx" leads
  // to the folder above.
  EXPECT_EQ(output, "cell " + home + "/other.xlsx\nimage " + home + "/other.xlsx\nimage " + above + "/up.xlsx\n");
}

// A file that fills up after `room` bytes.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(size_t room) : FRoom(room) {}
  // A write that would go past room writes nothing and returns 0. It never writes part of the
  // buffer.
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
  // Room for 10 bytes fails at the first write. Room for 3000 bytes fails partway through the
  // package.
  for (size_t room : {size_t(10), size_t(3000)}) {
    TFullStream full(room);
    // The writer is created directly so it can write into the full stream rather than a file.
    std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&book, fidOOXML);
    // Both cases end with the same error text.
    EXPECT_EQ(test::ErrorOf([&] { writer->WriteToStream(full); }), "Stream write error") << room;
  }
  // The target of a failed write is left as it was.
  path = File("kept.xlsx");
  // The file gets known content before the failed write, so the check below can tell it was left
  // untouched.
  test::WriteFile(path, "old");
  TsWorkbook empty;
  // A workbook without sheets is refused before the target file is changed.
  EXPECT_EQ(test::ErrorOf([&] { empty.WriteToFile(path, fidOOXML, true); }), "The workbook has no worksheet.");
  EXPECT_EQ(test::ReadFile(path), "old");
}

}  // namespace
}  // namespace quarlen
