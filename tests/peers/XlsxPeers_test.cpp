// .xlsx workbooks that Quarlen writes, opened by LibreOffice (`soffice --headless --convert-to
// xlsx`) and read back from LibreOffice's own file with openpyxl: the names a workbook defines,
// and line breaks in texts and comments, arrive as written (LibreOffice keeps a break inside a
// cell as LF alone). LibreOffice comes with `scripts/install-deps --peers`; without it the
// check is skipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "support/DBServers.h"
#include "support/TestSupport.h"
#include "support/XlsWorkbooks.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

bool HasProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

class XlsxPeers : public HomeTest {};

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
