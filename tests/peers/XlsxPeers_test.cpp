// Workbooks with images, written by the .xlsx writer, opened by LibreOffice and Gnumeric: each
// converts the file headless into a new .xlsx (which must succeed) and that file, read by
// openpyxl, must hold every image on its sheet and cell, and the cells' values. The programs
// come with `scripts/install-deps --peers`; without them each check is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmPageLayout.h"
#include "support/DBServers.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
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
