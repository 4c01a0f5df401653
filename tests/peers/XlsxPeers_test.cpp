// .xlsx workbooks that Quarlen writes, opened by LibreOffice (`soffice --headless --convert-to
// xlsx`) and, for the images, Gnumeric (`ssconvert`), and read back from the program's own file
// with openpyxl: the names a workbook defines, and line breaks in texts and comments, arrive as
// written (LibreOffice keeps a break inside a cell as LF alone); every image stays on its sheet
// and cell, beside the cells' values. Neither program carries header and footer images into its
// copy (LibreOffice 7.4 drops the image codes as well), so those are judged by the writer's own
// tests and the package lint. LibreOffice also takes a relative link on an image to the file
// beside the workbook, as on a cell. The programs come with `scripts/install-deps --peers`;
// without them each check is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "support/DBServers.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/XlsWorkbooks.h"
#include "support/XlsxCheck.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

bool HasProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

// Three sheets: two images on the first, none on the second, on the third an image beside a
// hyperlink (and a comment when asked), and header and footer images.
void WriteBook(const std::string& path, bool withComment) {
  TsWorkbook book;
  TMemoryStream png;
  std::string data = MakePng(100, 24);
  png.WriteBuffer(data.data(), data.size());
  png.SetPosition(0);
  int chart = book.AddEmbeddedObj(png, "chart.png");
  int photo = book.AddEmbeddedObj(std::string(QUARLEN_TEST_DATA) + "/images/photo.jpg");
  TsWorksheet* pics = book.AddWorksheet("Pics");
  pics->WriteTextAt(0, 0, "with pictures");
  pics->WriteNumberAt(0, 1, 1.5);
  pics->WriteImage(1, 1, chart);
  pics->WriteImage(9, 3, photo, 2, 1);
  TsWorksheet* plain = book.AddWorksheet("Plain");
  plain->WriteTextAt(0, 0, "none");
  TsWorksheet* printed = book.AddWorksheet("Printed");
  printed->WriteTextAt(0, 0, "head");
  if (withComment) printed->WriteCommentAt(0, 0, "a note");
  printed->WriteHyperlinkAt(1, 0, "https://example.com/");
  printed->WriteImage(4, 2, photo, 0, 0, 2, 2);
  printed->PageLayout->Headers[1] = "&LReport";
  printed->PageLayout->AddHeaderImage(1, hfsRight, chart);
  printed->PageLayout->AddFooterImage(1, hfsCenter, photo);
  book.WriteToFile(path, fidOOXML, true);
  ASSERT_TRUE(book.ErrorMessages.empty()) << book.ErrorMessages[0];
}

// What a program's copy must keep of ours: the images (sheet, first cell, format) and the cells.
std::vector<std::vector<std::string>> Kept(const XlsxPeer& peer) {
  std::vector<std::vector<std::string>> kept;
  for (const auto& fact : peer.Facts) {
    if (fact[0] == "image") {
      std::string from = fact[2];
      size_t colEnd = from.find(','), rowStart = from.find(',', colEnd + 1) + 1;
      kept.push_back({"image", fact[1], from.substr(0, colEnd), from.substr(rowStart, from.find(',', rowStart) - rowStart),
                      fact[4], fact[5]});
    } else if (fact[0] == "cell") {
      kept.push_back({fact[1], fact[2], fact[4]});
    }
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

class XlsxPeers : public HomeTest {
 protected:
  // Writes our workbook, has the program convert it (`convert` with the original and the copy,
  // as shell words), and checks that the copy, read by openpyxl, keeps every image and value.
  void ExpectKept(bool withComment, const std::function<std::string(const std::string&, const std::string&)>& convert,
                  const std::string& copy) {
    const std::string original = File("images.xlsx");
    WriteBook(original, withComment);
    XlsxPeer ours = ReadXlsxPeer(original);
    ASSERT_EQ(ours.Error, "");
    std::vector<std::vector<std::string>> want = Kept(ours);
    ASSERT_EQ(std::count(want.begin(), want.end(), std::vector<std::string>{"image", "Pics", "1", "1", "png", "100x24"}),
              1);
    ASSERT_EQ(std::count_if(want.begin(), want.end(), [](const auto& f) { return f[0] == "image"; }), 3);

    std::string output;
    ASSERT_EQ(RunCommand(convert(ShellQuote(original), ShellQuote(copy)) + " 2>&1", &output), 0) << output;
    ASSERT_TRUE(PathExists(copy)) << copy;
    XlsxPeer peer = ReadXlsxPeer(copy);
    ASSERT_EQ(peer.Error, "");
    EXPECT_EQ(Kept(peer), want);
  }
};

}  // namespace

TEST_F(XlsxPeers, LibreOfficeReadsNamesAndLineBreaks) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps --peers)";
  // A workbook of the model, and LibreOffice's own workbook with a record appended by quarlencmd.
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Data");
  sheet->WriteTextAt(0, 0, "two\r\nlines");
  sheet->WriteTextAt(1, 0, "lf\nonly");
  sheet->WriteCommentAt(0, 0, "first\r\nsecond");
  sheet->WriteCommentAt(1, 0, "one\ntwo");
  book.DefinedNames = {{"Texts", "", "Data!$A$1:$A$2", false}};
  book.WriteToFile(File("breaks.xlsx"), fidOOXML, true);
  std::filesystem::copy_file(std::string(QUARLEN_TEST_DATA) + "/keep/lo-keep.xlsx", File("keep.xlsx"));
  WriteFile(File("a.csv"), "id,amount\r\n9,10\r\n");
  CmdRun run = RunSession(Home(), CsvToExcel("a.csv", "keep.xlsx", "SheetName=Data\r\nSaveType=Append\r\n"));
  ASSERT_EQ(run.Status, 0) << run.Log;

  std::string output;
  ASSERT_EQ(RunCommand("soffice -env:UserInstallation=file://" + File("lo-profile") +
                           " --headless --convert-to xlsx --outdir " + ShellQuote(File("lo")) + " " +
                           ShellQuote(File("breaks.xlsx")) + " " + ShellQuote(File("keep.xlsx")) + " 2>&1",
                       &output),
            0)
      << output;
  WriteFile(File("read.py"),
            "import openpyxl, sys\n"
            "for name in sys.argv[1:]:\n"
            "  wb = openpyxl.load_workbook(name)\n"
            "  ws = wb['Data']\n"
            "  print(sorted((n.name, n.attr_text) for n in wb.defined_names.definedName))\n"
            "  print(repr(ws['A1'].value), repr(ws['A2'].value))\n"
            "  print(repr(ws['A1'].comment.text if ws['A1'].comment else None), "
            "repr(ws['A2'].comment.text if ws['A2'].comment else None))\n");
  std::string facts;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(File("read.py")) + " " + ShellQuote(File("lo/breaks.xlsx")) +
                           " " + ShellQuote(File("lo/keep.xlsx")) + " 2>&1",
                       &facts),
            0)
      << facts;
  EXPECT_EQ(facts,
            "[('Texts', 'Data!$A$1:$A$2')]\n'two\\nlines' 'lf\\nonly'\n'first\\nsecond' 'one\\ntwo'\n"
            "[('Amounts', 'Data!$B$2:$B$4')]\n'id' 1\nNone 'first order'\n");
}

TEST_F(XlsxPeers, LibreOfficeKeepsTheImages) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps --peers)";
  const std::string out = File("lo-out");
  ExpectKept(
      true,
      [&](const std::string& original, const std::string&) {
        return "soffice -env:UserInstallation=file://" + File("lo-profile") + " --headless --convert-to xlsx --outdir " +
               ShellQuote(out) + " " + original;
      },
      out + "/images.xlsx");
}

TEST_F(XlsxPeers, GnumericKeepsTheImages) {
  if (!HasProgram("ssconvert")) GTEST_SKIP() << "Gnumeric is missing (scripts/install-deps --peers)";
  // Gnumeric writes a comment without its author, which openpyxl cannot load: no comment here.
  ExpectKept(
      false,
      [](const std::string& original, const std::string& copy) {
        return "ssconvert -T Gnumeric_Excel:xlsx2 " + original + " " + copy;
      },
      File("gnumeric.xlsx"));
}

// LibreOffice resolves a relative link on an image from the workbook's folder, as it does a
// cell's: converted to a flat OpenDocument file beside the workbook, the cell's link is still
// "other.xlsx" and the image's the absolute URL of the file beside the workbook.
TEST_F(XlsxPeers, LibreOfficeTakesAnImageLinkToTheFileBesideTheWorkbook) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps --peers)";
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Links");
  sheet->WriteHyperlinkAt(0, 0, "other.xlsx");
  sheet->WriteImage(2, 1, std::string(QUARLEN_TEST_DATA) + "/images/photo.jpg");
  sheet->Images[0].HyperlinkTarget = "other.xlsx";
  std::filesystem::create_directories(File("books"));
  const std::string path = File("books/links.xlsx");
  book.WriteToFile(path, fidOOXML, true);
  ASSERT_TRUE(book.ErrorMessages.empty()) << book.ErrorMessages[0];

  std::string output;
  ASSERT_EQ(RunCommand("soffice -env:UserInstallation=file://" + File("lo-profile") +
                           " --headless --convert-to fods --outdir " + ShellQuote(File("books")) + " " + ShellQuote(path) +
                           " 2>&1",
                       &output),
            0)
      << output;
  const std::string flat = ReadFile(File("books/links.fods"));
  ASSERT_NE(flat, "") << output;
  std::vector<std::string> links;
  for (size_t at = flat.find("xlink:href=\""); at != std::string::npos; at = flat.find("xlink:href=\"", at + 1)) {
    const size_t from = at + 12;
    links.push_back(flat.substr(from, flat.find('"', from) - from));
  }
  EXPECT_EQ(links, (std::vector<std::string>{"other.xlsx", "file://" + File("books/other.xlsx")}));
}
