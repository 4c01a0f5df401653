// Compound documents past the size that needs a DIFAT sector, between us and the spreadsheet
// programs: a workbook written by xlwt (which puts its DIFAT after the data) read by us as
// olefile reads it, and the same workbook stream stored by us opened by Gnumeric and
// LibreOffice with the same cells as xlwt's file. The programs come with
// `scripts/install-deps --peers`; without them each check is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/TestSupport.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/uvirtuallayer_ole.h"

using namespace quarlen;

namespace {

bool Available(const std::string& check) { return test::RunCommand(check + " >/dev/null 2>&1") == 0; }
bool HasXlwt() { return Available("/usr/bin/python3 -c 'import xlwt'"); }
bool HasProgram(const std::string& name) { return Available("command -v " + name); }

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Number of DIFAT sectors and the first of them, from the header.
uint32_t DifatSectors(const std::string& file) { return U32(file, 0x48); }
uint32_t FirstDifatSector(const std::string& file) { return U32(file, 0x44); }

class OlePeers : public test::HomeTest {
 protected:
  // 65,000 rows of eight numbers that need full NUMBER records: a workbook stream of about
  // 9.4 MB, past the 6.8 MiB a header's own FAT list can reach.
  std::string WriteXlwtBook() {
    std::string name = File("xlwt.xls");
    test::WriteFile(File("xlwt_book.py"),
                    "import sys, xlwt\n"
                    "book = xlwt.Workbook()\n"
                    "sheet = book.add_sheet('Data')\n"
                    "for r in range(65000):\n"
                    "    row = sheet.row(r)\n"
                    "    for c in range(8):\n"
                    "        row.set_cell_number(c, r * 8 + c + 0.123456789)\n"
                    "    if r % 1000 == 999:\n"
                    "        sheet.flush_row_data()\n"
                    "book.save(sys.argv[1])\n");
    std::string output;
    EXPECT_EQ(test::RunCommand("/usr/bin/python3 " + File("xlwt_book.py") + " " + name + " 2>&1", &output), 0)
        << output;
    return name;
  }

  // xlwt's workbook stream stored by us in a new compound document.
  std::string WriteOurCopy(const std::string& xlwtFile) {
    TFileStream in(xlwtFile, TFileStream::fmOpenRead);
    auto workbook = TOLEStorage().ReadOLEStream(in, "Workbook");
    std::string name = File("ours.xls");
    TOLEStorage().WriteOLEFile(name, *workbook, false, "Workbook");
    std::string bytes = test::ReadFile(name);
    EXPECT_GE(DifatSectors(bytes), 1u) << "our copy needs a DIFAT sector";
    return name;
  }

  // Both files converted to CSV by a program; the two CSV files must be the same.
  void ExpectSameCells(const std::string& program, const std::function<std::string(const std::string&)>& convert) {
    std::string xlwtFile = WriteXlwtBook();
    std::string ours = WriteOurCopy(xlwtFile);
    std::string expected = convert(xlwtFile), got = convert(ours);
    EXPECT_GT(expected.size(), 5'000'000u) << program;
    EXPECT_TRUE(got == expected) << program << ": " << got.size() << " bytes of CSV against " << expected.size();
  }
};

}  // namespace

TEST_F(OlePeers, XlwtFilePastTheDifatSizeReadsAsOlefileReadsIt) {
  if (!HasXlwt()) GTEST_SKIP() << "python3-xlwt is missing (scripts/install-deps --peers)";
  std::string name = WriteXlwtBook();
  std::string bytes = test::ReadFile(name);
  ASSERT_GE(DifatSectors(bytes), 1u);
  EXPECT_GT(FirstDifatSector(bytes), bytes.size() / 512 / 2) << "xlwt puts its DIFAT after the data";

  TFileStream file(name, TFileStream::fmOpenRead);
  TVirtualLayer_OLE layer(file);
  ASSERT_TRUE(layer.Initialize());
  auto root = layer.FindList("/", "*");
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ((*root)[0].Name, "Workbook");
  file.SetPosition(0);
  std::string ours = TOLEStorage().ReadOLEStream(file, "Workbook")->ToString();
  EXPECT_GT(ours.size(), 7'000'000u);

  std::string output;
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 -c \"import sys, olefile\n"
                             "ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                             "open(sys.argv[2], 'wb').write(ole.openstream('Workbook').read())\" " +
                                 name + " " + File("olefile.bin") + " 2>&1",
                             &output),
            0)
      << output;
  EXPECT_TRUE(ours == test::ReadFile(File("olefile.bin")));
}

TEST_F(OlePeers, GnumericOpensOurFilePastTheDifatSize) {
  if (!HasXlwt() || !HasProgram("ssconvert")) GTEST_SKIP() << "python3-xlwt or gnumeric is missing (scripts/install-deps --peers)";
  int run = 0;
  ExpectSameCells("ssconvert", [&](const std::string& xls) {
    std::string csv = File("gnumeric" + std::to_string(++run) + ".csv"), output;
    EXPECT_EQ(test::RunCommand("ssconvert --export-type=Gnumeric_stf:stf_csv " + xls + " " + csv + " 2>&1", &output), 0)
        << output;
    return test::ReadFile(csv);
  });
}

TEST_F(OlePeers, LibreOfficeOpensOurFilePastTheDifatSize) {
  if (!HasXlwt() || !HasProgram("soffice")) GTEST_SKIP() << "python3-xlwt or LibreOffice is missing (scripts/install-deps --peers)";
  int run = 0;
  ExpectSameCells("soffice", [&](const std::string& xls) {
    // A profile of its own in the test's home, and an output folder per file (both are
    // converted to the same base name).
    std::string out = File("lo" + std::to_string(++run)), output;
    EXPECT_EQ(test::RunCommand("soffice -env:UserInstallation=file://" + File("lo-profile") +
                                   " --headless --convert-to csv --outdir " + out + " " + xls + " 2>&1",
                               &output),
              0)
        << output;
    std::string base = xls.substr(xls.rfind('/') + 1);
    return test::ReadFile(out + "/" + base.substr(0, base.size() - 4) + ".csv");
  });
}
