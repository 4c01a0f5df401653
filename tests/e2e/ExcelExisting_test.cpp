// Existing workbooks through the real quarlencmd: appending to or replacing a sheet of a
// workbook made by LibreOffice keeps what the workbook model holds and names in the run log what
// it drops; 1904 dates and every pattern fill of workbooks made by openpyxl read and write back;
// damaged and encrypted workbooks fail by name and leave the target as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/URtl.h"
#include "app/UStreams.h"
#include "spreadsheet/biff/uvirtuallayer_ole.h"
#include "spreadsheet/biff/uvirtuallayer_stream.h"
#include "support/TestSupport.h"
#include "support/XlsWorkbooks.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

const std::string kKeep = std::string(QUARLEN_TEST_DATA) + "/keep/";

// Runs a Python program (openpyxl, xlrd, zipfile) in the folder; its output.
std::string Python(const TempDir& dir, const std::string& program) {
  WriteFile(dir.File("peer.py"), program);
  std::string out;
  const int status = RunCommand("cd '" + dir.Path() + "' && /usr/bin/python3 peer.py 2>&1", &out);
  EXPECT_EQ(status, 0) << out;
  return out;
}

std::string ExcelToCsv(const std::string& source, const std::string& sheet) {
  return "SourceType=Excel\r\nDestType=Csv\r\nSourceFile=" + source + "\r\nSheet=" + sheet +
         "\r\nHeader=1\r\nDestFile=out.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=None\r\nDestHeader=1\r\n";
}

// The line of the log that holds `text`, or "" when none does.
std::string LogLine(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return "";
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  return log.substr(start, log.find('\n', at) - start);
}

class ExcelExisting : public ::testing::Test {
 protected:
  TempDir Dir;

  void Copy(const std::string& fixture, const std::string& name) {
    std::filesystem::copy_file(kKeep + fixture, Dir.File(name), std::filesystem::copy_options::overwrite_existing);
  }
};

// The LibreOffice workbook keeps its name, print range, merge, comment, link, number format,
// column width and page set-up; the formula keeps its stored result as a value; the formula,
// conditional format, validation and autofilter are each named once in the log, with their
// count and first place, before the run ends.
TEST_F(ExcelExisting, AppendingToALibreOfficeXlsxKeepsWhatTheModelHolds) {
  WriteFile(Dir.File("a.csv"), "id,amount\r\n9,10\r\n");
  for (const char* mode : {"Append", "Replace"}) {
    SCOPED_TRACE(mode);
    Copy("lo-keep.xlsx", "book.xlsx");
    // Replacing "Notes" leaves sheet "Data" as LibreOffice wrote it.
    const std::string sheet = std::string(mode) == "Append" ? "Data" : "Notes";
    CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", "book.xlsx", "SheetName=" + sheet + "\r\nSaveType=" + mode + "\r\n"));
    EXPECT_EQ(r.Status, 0) << r.Log;
    EXPECT_EQ(ReadFile(Dir.File("book.xlsx.bak")), ReadFile(kKeep + "lo-keep.xlsx"));
    const std::string book = "\"book.xlsx\" loses its ";
    for (const std::string& warning :
         {book + "formulas: 1 (the first in sheet \"Data\" at C2); their stored results stay as values.",
          book + "conditional formats: 1 (the first in sheet \"Data\" at B2); the workbook model cannot hold them.",
          book + "data validations: 1 (the first in sheet \"Data\" at B2); the workbook model cannot hold them.",
          book + "autofilters: 1 (the first in sheet \"Data\" at A1); the workbook model cannot hold them."}) {
      const size_t at = r.Log.find(warning);
      EXPECT_NE(at, std::string::npos) << warning << "\n" << r.Log;
      EXPECT_EQ(r.Log.find(warning, at + 1), std::string::npos) << "named twice: " << warning;
      EXPECT_LT(at, r.Log.find("Total Convert Records")) << r.Log;
    }
    const std::string facts = Python(Dir,
                                     "import openpyxl\n"
                                     "wb = openpyxl.load_workbook('book.xlsx')\n"
                                     "ws = wb['Data']\n"
                                     "print([(n.name, n.attr_text) for n in wb.defined_names.definedName])\n"
                                     "print(wb.sheetnames, ws.print_area, [str(m) for m in ws.merged_cells.ranges])\n"
                                     "print(ws['A2'].comment.text, ws['F3'].hyperlink.target, ws['F3'].value)\n"
                                     "print(ws['D2'].number_format, ws.column_dimensions['D'].width, "
                                     "ws.page_setup.orientation)\n"
                                     "print([[c.value for c in row] for row in ws.iter_rows(max_col=4)])\n"
                                     "print([[c.value for c in row] for row in wb['Notes'].iter_rows()])\n");
    const std::string dataRows = std::string(mode) == "Append"
                                     ? "[['id', 'amount', 'total', 'price'], [1, 2, 5, 1.5], [2, 3, None, 2.25], "
                                       "[3, 4, None, 1234.5], [9, 10, None, None]]"
                                     : "[['id', 'amount', 'total', 'price'], [1, 2, 5, 1.5], [2, 3, None, 2.25], "
                                       "[3, 4, None, 1234.5]]";
    const std::string notesRows =
        std::string(mode) == "Append" ? "[['kept note', None], [None, 2.5]]" : "[['id', 'amount'], [9, 10]]";
    EXPECT_EQ(facts, "[('Amounts', 'Data!$B$2:$B$4')]\n['Data', 'Notes'] ['$A$1:$D$4'] ['F1:G1']\n"
                     "first order https://example.com/orders orders\n#,##0.00 17.86 landscape\n" +
                         dataRows + "\n" + notesRows + "\n");
  }
}

// The same for the Excel 97-2003 workbook: its name is written back as a NAME record that xlrd
// reads, the formula's result stays a number, and the kinds it drops are named.
TEST_F(ExcelExisting, AppendingToALibreOfficeXlsKeepsWhatTheModelHolds) {
  WriteFile(Dir.File("a.csv"), "id,amount\r\n9,10\r\n");
  Copy("lo-keep.xls", "book.xls");
  CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", "book.xls", "SheetName=Data\r\nSaveType=Append\r\n"));
  EXPECT_EQ(r.Status, 0) << r.Log;
  const std::string book = "\"book.xls\" loses its ";
  for (const std::string& warning :
       {book + "formulas: 1 (the first in sheet \"Data\" at C2); their stored results stay as values.",
        book + "conditional formats: 1 (the first in sheet \"Data\" at B2); the workbook model cannot hold them.",
        book + "data validations: 1 (the first in sheet \"Data\" at B2); the workbook model cannot hold them.",
        book + "autofilters: 1 (the first in sheet \"Data\"); the workbook model cannot hold them."})
    EXPECT_NE(r.Log.find(warning), std::string::npos) << warning << "\n" << r.Log;
  const std::string facts = Python(Dir,
                                   "import xlrd\n"
                                   "b = xlrd.open_workbook('book.xls', formatting_info=True)\n"
                                   "print(sorted((n.name, n.scope, n.result.text) for n in b.name_obj_list))\n"
                                   "s = b.sheet_by_name('Data')\n"
                                   "print([s.row_values(r, 0, 4) for r in range(s.nrows)], s.merged_cells)\n"
                                   "print(list(s.hyperlink_map), b.sheet_by_name('Notes').row_values(0))\n");
  EXPECT_EQ(facts,
            "[('Amounts', -1, 'Data!$B$2:$B$4'), ('Print_Area', 0, 'Data!$A$1:$D$4')]\n"
            "[['id', 'amount', 'total', 'price'], [1.0, 2.0, 5.0, 1.5], [2.0, 3.0, '', 2.25], "
            "[3.0, 4.0, '', 1234.5], [9.0, 10.0, '', '']] [(0, 1, 5, 7)]\n"
            "[(2, 5)] ['kept note', '']\n");
}

// Serials below 1 in the 1904 system fall on 1904-01-01, as Excel and LibreOffice show them.
TEST_F(ExcelExisting, A1904WorkbookShowsItsEarlySerialsOnItsFirstDay) {
  Copy("openpyxl-1904.xlsx", "dates.xlsx");
  CmdRun r = RunSession(Dir.Path(), ExcelToCsv("dates.xlsx", "Dates"));
  EXPECT_EQ(r.Status, 0) << r.Log;
  EXPECT_EQ(ReadFile(Dir.File("out.csv")),
            "serial,shown\r\n0,1904-01-01 00:00\r\n0.5,1904-01-01 12:00\r\n0.75,1904-01-01 18:00\r\n"
            "1,1904-01-02 00:00\r\n1.5,1904-01-02 12:00\r\n43830,2024-01-01 00:00\r\n");
}

// Every pattern fill that openpyxl writes, "darkGrid" among them, and the frozen panes survive a
// sheet added to the workbook.
TEST_F(ExcelExisting, EveryPatternFillSurvivesARewrite) {
  Copy("openpyxl-fills.xlsx", "fills.xlsx");
  WriteFile(Dir.File("a.csv"), "id\r\n1\r\n");
  CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", "fills.xlsx", "SheetName=Added\r\nSaveType=Append\r\n"));
  EXPECT_EQ(r.Status, 0) << r.Log;
  const std::string program =
      "import openpyxl, sys\n"
      "ws = openpyxl.load_workbook(sys.argv[1])['Fills']\n"
      "print(ws.freeze_panes)\n"
      "for (cell,) in ws.iter_rows(min_row=2):\n"
      "  print(cell.value, cell.fill.patternType, cell.fill.fgColor.rgb, cell.fill.bgColor.rgb)\n";
  WriteFile(Dir.File("fills.py"), program);
  std::string before, after;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + Dir.File("fills.py") + " " + kKeep + "openpyxl-fills.xlsx", &before), 0);
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + Dir.File("fills.py") + " " + Dir.File("fills.xlsx"), &after), 0);
  EXPECT_NE(before.find("darkGrid darkGrid FF336699 FFFFCC00\n"), std::string::npos) << before;
  EXPECT_EQ(after, before);
}

// Damaged packages and an .xls whose sheet points at the globals are refused by name, as a
// source and as an existing target; the target stays as it was and the run fails.
TEST_F(ExcelExisting, DamagedWorkbooksAreRefusedByName) {
  Python(Dir, "import zipfile, shutil, olefile, struct\n"
              "src = '" + kKeep + "lo-keep.xlsx'\n"
              "def variant(name, change):\n"
              "  with zipfile.ZipFile(src) as zin, zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as zout:\n"
              "    for item in zin.infolist():\n"
              "      data = change(item.filename, zin.read(item.filename))\n"
              "      if data is not None: zout.writestr(item, data)\n"
              "rels = 'xl/_rels/workbook.xml.rels'\n"
              "def target(to, external=False):\n"
              "  def change(name, data):\n"
              "    if name != rels: return data\n"
              "    text = data.decode().replace('Target=\"worksheets/sheet1.xml\"', 'Target=\"' + to + '\"' +\n"
              "                                 (' TargetMode=\"External\"' if external else ''))\n"
              "    assert text != data.decode()\n"
              "    return text.encode()\n"
              "  return change\n"
              "variant('missing.xlsx', lambda n, d: None if n == 'xl/worksheets/sheet1.xml' else d)\n"
              "variant('outside.xlsx', target('../../etc/passwd'))\n"
              "variant('file.xlsx', target('file:///etc/passwd', True))\n"
              "variant('http.xlsx', target('http://example.com/sheet1.xml', True))\n"
              "variant('styles.xlsx', target('styles.xml'))\n"
              "shutil.copy('" + kKeep + "lo-keep.xls', 'globals.xls')\n"
              "ole = olefile.OleFileIO('globals.xls', write_mode=True)\n"
              "data = bytearray(ole.openstream('Workbook').read())\n"
              "pos = 0\n"
              "while pos + 4 <= len(data):\n"
              "  rid, size = struct.unpack_from('<HH', data, pos)\n"
              "  if rid == 0x85:\n"
              "    struct.pack_into('<I', data, pos + 4, 0)\n"
              "    break\n"
              "  pos += 4 + size\n"
              "ole.write_stream('Workbook', bytes(data))\n"
              "ole.close()\n");
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"missing.xlsx", "sheet \"Data\" has no worksheet part"},
      {"outside.xlsx", "sheet \"Data\" points outside the package (\"../../etc/passwd\")"},
      {"file.xlsx", "sheet \"Data\" points outside the package (\"file:///etc/passwd\")"},
      {"http.xlsx", "sheet \"Data\" points outside the package (\"http://example.com/sheet1.xml\")"},
      {"styles.xlsx", "sheet \"Data\" is no worksheet (\"xl/styles.xml\")"},
      {"globals.xls", "sheet \"Data\" has no worksheet part"},
  };
  WriteFile(Dir.File("a.csv"), "id\r\n1\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string message = " is not a valid spreadsheet file: " + c.reason;
    WriteFile(Dir.File("out.csv"), "old\r\n");
    CmdRun source = RunSession(Dir.Path(), ExcelToCsv(c.file, "Data"));
    EXPECT_EQ(source.Status, 1) << source.Log;
    EXPECT_NE(LogLine(source.Log, message).find(c.file), std::string::npos) << source.Log;
    EXPECT_EQ(ReadFile(Dir.File("out.csv")), "old\r\n");
    const std::string before = ReadFile(Dir.File(c.file));
    CmdRun target = RunSession(Dir.Path(), CsvToExcel("a.csv", c.file, "SheetName=Data\r\nSaveType=Append\r\n"));
    EXPECT_EQ(target.Status, 1) << target.Log;
    EXPECT_NE(LogLine(target.Log, message).find(c.file), std::string::npos) << target.Log;
    EXPECT_EQ(target.Log.find("Success"), std::string::npos) << target.Log;
    EXPECT_TRUE(ReadFile(Dir.File(c.file)) == before);
  }
}

// A package encrypted with a password to open (a compound document holding "EncryptionInfo" and
// "EncryptedPackage", as Office and LibreOffice store it) gets the message of a protected .xls;
// both name the file.
TEST_F(ExcelExisting, PasswordProtectedWorkbooksAreNamed) {
  {
    TFileStream file(Dir.File("secret.xlsx"), TFileStream::fmCreate);
    TVirtualLayer_OLE layer(file);
    layer.Format();
    for (const char* stream : {"/EncryptionInfo", "/EncryptedPackage"}) {
      auto out = layer.CreateStream(stream, fmVLCreate);
      const std::string bytes(600, 'x');
      out->WriteBuffer(bytes.data(), bytes.size());
      out->Close();
    }
    layer.Close();
  }
  std::filesystem::copy_file(std::string(QUARLEN_TEST_DATA) + "/biff/lo-encrypted.xls", Dir.File("secret.xls"));
  for (const char* file : {"secret.xlsx", "secret.xls"}) {
    SCOPED_TRACE(file);
    CmdRun r = RunSession(Dir.Path(), ExcelToCsv(file, "Sheet1"));
    EXPECT_EQ(r.Status, 1) << r.Log;
    const std::string line = LogLine(r.Log, "is protected by a password to open and cannot be read.");
    EXPECT_NE(line.find("The workbook \""), std::string::npos) << r.Log;
    EXPECT_NE(line.find(std::string(file) + "\" is protected"), std::string::npos) << r.Log;
  }
}

// A CR LF inside a text reaches the .xlsx as it was: openpyxl reads CR LF, never "_x000D_"
// (the writer's own tests cover a lone LF and comments).
TEST_F(ExcelExisting, LineBreaksInTextsReadBackAsWritten) {
  WriteFile(Dir.File("a.csv"), "id,text\r\n1,\"two\r\nlines\"\r\n");
  CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", "breaks.xlsx", "SheetName=T\r\nSourceMultiLine=1\r\n"));
  EXPECT_EQ(r.Status, 0) << r.Log;
  EXPECT_EQ(Python(Dir, "import openpyxl\n"
                        "ws = openpyxl.load_workbook('breaks.xlsx')['T']\n"
                        "print(repr(ws['B2'].value))\n"),
            "'two\\r\\nlines'\n");
}

}  // namespace
