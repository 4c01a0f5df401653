// Excel sources and targets through the real quarlencmd: workbooks written from CSV are read
// back by openpyxl, workbooks made by openpyxl are converted to CSV, and the failures end the
// item with the message the run log names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/URtl.h"
#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

const std::string Python = "/usr/bin/python3";

struct Result {
  int status;
  std::string output;
  std::string log;
};

// With `peakKiB`, GNU time measures the run's peak resident memory.
Result RunCmd(const test::TempDir& dir, const std::string& session, long* peakKiB = nullptr) {
  test::WriteFile(dir.File("s.qsn"), "[Convert]\r\nConvertType=FileToFile\r\n" + session);
  std::remove(dir.File("run.log").c_str());
  std::string command = test::InFolderAsHome(dir.Path()) + (peakKiB ? "/usr/bin/time -f %M -o peak.txt " : "") +
                        ShellQuote(test::ProgramPath("quarlencmd")) + " session=s.qsn logfile=run.log";
  Result r;
  r.status = test::RunCommand("(" + command + ") 2>&1", &r.output);
  r.log = test::ReadFile(dir.File("run.log"));
  if (peakKiB) *peakKiB = std::atol(test::ReadFile(dir.File("peak.txt")).c_str());
  return r;
}

// Runs a Python program with openpyxl in the folder; its output.
std::string Peer(const test::TempDir& dir, const std::string& program) {
  test::WriteFile(dir.File("peer.py"), "import openpyxl, sys\n" + program);
  std::string out;
  int status = test::RunCommand("cd " + ShellQuote(dir.Path()) + " && " + Python + " peer.py 2>&1", &out);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Every sheet of the workbook as read by openpyxl: "name: a|#1.5; ..." (numbers marked "#").
std::string PeerDump(const test::TempDir& dir, const std::string& file) {
  return Peer(dir, "wb = openpyxl.load_workbook('" + file +
                       "')\n"
                       "def v(x):\n"
                       "  if x is None: return ''\n"
                       "  if isinstance(x, bool): return str(x)\n"
                       "  if isinstance(x, (int, float)): return '#' + repr(x)\n"
                       "  return str(x) if len(str(x)) < 100 else 'long:%d' % len(str(x))\n"
                       "for ws in wb:\n"
                       "  print(ws.title + ': ' + '; '.join('|'.join(v(c) for c in row) for row in "
                       "ws.iter_rows(values_only=True)))\n");
}

const std::string CsvSource =
    "SourceType=Csv\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n";

std::string ToExcel(const std::string& source, const std::string& target, const std::string& keys) {
  return CsvSource + "DestType=Excel\r\nSourceFile=" + source + "\r\nDestFile=" + target + "\r\n" + keys;
}

std::string ToCsv(const std::string& source, const std::string& keys) {
  return "SourceType=Excel\r\nDestType=Csv\r\nSourceFile=" + source +
         "\r\nDestFile=out.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=None\r\nDestHeader=1\r\n" + keys;
}

class ExcelEndToEnd : public ::testing::Test {
 protected:
  test::TempDir Dir;
};

TEST_F(ExcelEndToEnd, CsvToXlsxWithRecordLimit) {
  const std::string longText(40000, 'L');
  test::WriteFile(Dir.File("orders.csv"), "id,name,note\r\n1,Ann,plain\r\n2,Bob,null\r\n3,\"Cy, Jr\"," + longText +
                                              "\r\n4,Di,02134\r\n5,Ed,x\r\n");
  Result r = RunCmd(Dir, ToExcel("orders.csv", "out.xlsx", "SheetName=Orders\r\nRecordLimit=3\r\nSaveType=Replace\r\n"));
  EXPECT_EQ(r.status, 0) << r.log << r.output;
  EXPECT_EQ(PeerDump(Dir, "out.xlsx"),
            "Orders: id|name|note; #1|Ann|plain; #2|Bob|\n"
            "Orders_2: id|name|note; #3|Cy, Jr|long:32767; #4|Di|02134\n"
            "Orders_3: id|name|note; #5|Ed|x\n");
  EXPECT_NE(r.log.find("Sheet \"Orders_2\" row 2 column 3: a text longer than 32767 characters was cut."),
            std::string::npos)
      << r.log;

  // Appending continues after the last row, the full sheets passed over; replacing a sheet keeps
  // the others.
  test::WriteFile(Dir.File("more.csv"), "id,name,note\r\n6,Fay,y\r\n");
  r = RunCmd(Dir, ToExcel("more.csv", "out.xlsx", "SheetName=Orders\r\nRecordLimit=3\r\nSaveType=Append\r\n"));
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(PeerDump(Dir, "out.xlsx"),
            "Orders: id|name|note; #1|Ann|plain; #2|Bob|\n"
            "Orders_2: id|name|note; #3|Cy, Jr|long:32767; #4|Di|02134\n"
            "Orders_3: id|name|note; #5|Ed|x; #6|Fay|y\n");
  r = RunCmd(Dir, ToExcel("more.csv", "out.xlsx", "SheetName=orders_2\r\nSaveType=Replace\r\n"));
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(PeerDump(Dir, "out.xlsx"),
            "Orders: id|name|note; #1|Ann|plain; #2|Bob|\n"
            "Orders_3: id|name|note; #5|Ed|x; #6|Fay|y\n"
            "Orders_2: id|name|note; #6|Fay|y\n");
}

TEST_F(ExcelEndToEnd, ExistingTargetBackupAndFailedSaves) {
  test::WriteFile(Dir.File("a.csv"), "id,name\r\n1,Ann\r\n");
  Peer(Dir, "wb = openpyxl.Workbook(); wb.active.title = 'Keep'; wb.active['A1'] = 'kept'\n"
            "wb.create_sheet('Data')['A1'] = 'old'; wb.save('book.xlsx')\n");
  const std::string old = test::ReadFile(Dir.File("book.xlsx"));
  struct Case {
    const char* replaceFile;
    std::string after;
  } cases[] = {
      {"0", "Keep: kept\nData: id|name; #1|Ann\n"},
      {"-1", "Data: id|name; #1|Ann\n"},
  };
  for (const Case& c : cases) {
    test::WriteFile(Dir.File("book.xlsx"), old);
    Result r = RunCmd(Dir, ToExcel("a.csv", "book.xlsx",
                                   "SheetName=Data\r\nSaveType=Replace\r\nReplaceExistFile=" +
                                       std::string(c.replaceFile) + "\r\n"));
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(PeerDump(Dir, "book.xlsx"), c.after) << c.replaceFile;
    EXPECT_EQ(test::ReadFile(Dir.File("book.xlsx.bak")), old) << c.replaceFile;
  }

  // A target folder that cannot be made, an existing target that is no workbook, and a sheet
  // name Excel refuses: the item fails with its message, nothing is written or changed.
  test::WriteFile(Dir.File("plain.txt"), "x");
  test::WriteFile(Dir.File("text.xlsx"), "id,name\r\n");
  struct Fail {
    std::string target, keys, message;
  } fails[] = {
      {"plain.txt/out.xlsx", "SheetName=S\r\n", "Can not create folder: plain.txt"},
      {"text.xlsx", "SheetName=S\r\n", "\"text.xlsx\" is not a valid spreadsheet file"},
      {"new.xlsx", "SheetName=a/b\r\n", "\"a/b\" is not a valid worksheet name."},
  };
  for (const Fail& f : fails) {
    Result r = RunCmd(Dir, ToExcel("a.csv", f.target, f.keys));
    EXPECT_EQ(r.status, 1) << f.target << r.log;
    EXPECT_NE(r.log.find(f.message), std::string::npos) << f.target << "\n" << r.log;
    EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
  }
  EXPECT_EQ(test::ReadFile(Dir.File("text.xlsx")), "id,name\r\n");
  EXPECT_FALSE(test::PathExists(Dir.File("new.xlsx")));
}

// A record a target refuses is named by its sheet and its row in the sheet, and the bad-row
// notice by the record's index, on every sheet of an "ALL" source.
TEST_F(ExcelEndToEnd, MessagesNameTheSheetRowThatFailed) {
  Peer(Dir,
       "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'One'\n"
       "ws.append(['id', 'when']); ws.append([1, '2020-05-17']); ws.append([2, '2020-02-30'])\n"
       "s = wb.create_sheet('Two'); s.append(['id', 'when']); s.append([3, '2021-01-01']); s.append([4, '2021-02-29'])\n"
       "wb.save('book.xlsx')\n");
  Result r = RunCmd(Dir, "SourceType=Excel\r\nDestType=Json\r\nSourceFile=book.xlsx\r\nSheet=ALL\r\nHeader=1\r\n"
                         "DestFile=out.json\r\nEncoding=UTF-8\r\nJsonFormat=Array Without Name\r\n"
                         "Fields=id;;;|when;;yyyy-mm-dd;\r\nErrorsToAllow=0\r\n");
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_NE(r.log.find("] Write Data Error, at:  Sheet One Row 3\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("] Write Data Error, at:  Sheet Two Row 3\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("] On record index 1, Please see the Bad File: "), std::string::npos) << r.log;
}

TEST_F(ExcelEndToEnd, XlsxToCsv) {
  Peer(Dir,
       "import datetime\n"
       "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'First'\n"
       "ws.append(['id', 'when', 'share', 'ok', 'err'])\n"
       "ws.append([1, datetime.date(2024, 3, 5), 0.25, True, '#DIV/0!'])\n"
       "ws['B2'].number_format = 'yyyy-mm-dd'; ws['C2'].number_format = '0%'\n"
       "ws.append([2, None, 1.5, False, None])\n"
       "s = wb.create_sheet('Second'); s.append(['id', 'when']); [s.append([i, 'r%d' % i]) for i in (3, 4, 5)]\n"
       "wb.save('in.xlsx')\n"
       "c = openpyxl.Workbook(); c.active.title = 'Calc'; c.active.append(['sum']); c.active.append(['=1+1'])\n"
       "c.save('calc0.xlsx')\n"
       "import zipfile\n"  // the formula without any stored result, as some producers write it
       "with zipfile.ZipFile('calc0.xlsx') as i, zipfile.ZipFile('calc.xlsx', 'w') as o:\n"
       "  for n in i.namelist(): o.writestr(n, i.read(n).replace(b'<v></v>', b''))\n");
  struct Case {
    std::string keys, csv;
  } cases[] = {
      {"Sheet=First\r\nHeader=1\r\n", "id,when,share,ok,err\n1,2024-03-05,25%,TRUE,#DIV/0!\n2,,1.5,FALSE,\n"},
      {"Sheet=Second$\r\nHeader=1\r\n", "id,when\n3,r3\n4,r4\n5,r5\n"},
      {"Sheet=all\r\nHeader=1\r\n",
       "id,when,share,ok,err\n1,2024-03-05,25%,TRUE,#DIV/0!\n2,,1.5,FALSE,\n3,r3,,,\n4,r4,,,\n5,r5,,,\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCmd(Dir, ToCsv("in.xlsx", c.keys));
    EXPECT_EQ(r.status, 0) << c.keys << r.log;
    EXPECT_EQ(StringReplace(test::ReadFile(Dir.File("out.csv")), "\r\n", "\n"), c.csv) << c.keys;
  }

  // What the workbook reports about its reading reaches the run log.
  Result calc = RunCmd(Dir, ToCsv("calc.xlsx", "Sheet=Calc\r\nHeader=1\r\n"));
  EXPECT_EQ(calc.status, 0) << calc.log;
  EXPECT_NE(calc.log.find("Reading \"calc.xlsx\": Sheet \"Calc\": 1 formula cells have no stored result and were "
                          "read as empty."),
            std::string::npos)
      << calc.log;

  test::WriteFile(Dir.File("text.xlsx"), "id,name\r\n1,a\r\n");
  struct Fail {
    std::string source, keys, message;
  } fails[] = {
      {"in.xlsx", "Sheet=Third\r\n", "No Sheet \"Third\" in in.xlsx"},
      {"text.xlsx", "Sheet=\r\n", "\"text.xlsx\" is not a valid spreadsheet file"},
  };
  for (const Fail& f : fails) {
    Result r = RunCmd(Dir, ToCsv(f.source, f.keys));
    EXPECT_EQ(r.status, 1) << f.source << r.log;
    EXPECT_NE(r.log.find(f.message), std::string::npos) << f.source << "\n" << r.log;
  }
}

TEST_F(ExcelEndToEnd, Folders) {
  fs::create_directories(Dir.File("books"));
  Peer(Dir, "for n in ('a', 'b'):\n"
            "  wb = openpyxl.Workbook(); wb.active.title = 'Rows'; wb.active.append(['id', 'src'])\n"
            "  wb.active.append([1, n]); wb.save('books/%s.xlsx' % n)\n");
  // A folder of workbooks into one CSV.
  Result r = RunCmd(Dir, "SourceType=ExcelSet\r\nDestType=Csv\r\nDataFolder=books\r\nFilter=*.xlsx\r\nSheet=Rows\r\n"
                         "Header=1\r\nDestFile=all.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=None\r\n"
                         "DestHeader=1\r\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(StringReplace(test::ReadFile(Dir.File("all.csv")), "\r\n", "\n"), "id,src\n1,a\n1,b\n");

  // A folder of CSV files into a workbook per file, and into the sheets of one workbook.
  fs::create_directories(Dir.File("parts"));
  test::WriteFile(Dir.File("parts/north.csv"), "id,name\r\n1,n\r\n");
  test::WriteFile(Dir.File("parts/south.csv"), "id,name\r\n2,s\r\n");
  const std::string set =
      "SourceType=CsvSet\r\nSourceStoreType=\r\nDataFolder=parts\r\nRecursive=0\r\nFilter=*.csv\r\nMoveFiles=0\r\n"
      "FileNameAsColumn=0\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=parts/north.csv\r\n"
      "SourceEncodingName=UTF-8\r\nTxtStartRow=1\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n"
      "SourceMultiLine=0\r\nSourceColumnCount=0\r\nIncludeAllSourceItems=1\r\nSelectedFiles=north.csv,south.csv\r\n"
      "DestType=ExcelSet\r\nFileType=Xlsx (Excel 2007)\r\n";
  r = RunCmd(Dir, set + "StoreType=1 Table 1 File\r\nDestFolder=out\r\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(PeerDump(Dir, "out/north.xlsx"), "north: id|name; #1|n\n");
  EXPECT_EQ(PeerDump(Dir, "out/south.xlsx"), "south: id|name; #2|s\n");
  r = RunCmd(Dir, set + "StoreType=All Tables 1 File\r\nDestFile=one.xlsx\r\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(PeerDump(Dir, "one.xlsx"), "north: id|name; #1|n\nsouth: id|name; #2|s\n");
}

// A compound document that holds no workbook fails its item with a message, and no target.
TEST_F(ExcelEndToEnd, DamagedXlsSourcesAreRefusedClearly) {
  test::WriteFile(Dir.File("old.xls"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  Result r = RunCmd(Dir, ToCsv("old.xls", "Sheet=\r\n"));
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_NE(r.log.find("old.xls"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
  EXPECT_FALSE(test::PathExists(Dir.File("out.csv")));
}


// Excel 97-2003, 5/95 workbooks of three programs to CSV: each value as the cell displays it
// (dates of both date systems, numbers in their formats, formula results, errors).
TEST_F(ExcelEndToEnd, XlsWorkbooksOfRealProgramsToCsv) {
  const std::string data = std::string(QUARLEN_TEST_DATA) + "/biff/";
  for (const char* name : {"xlwt-values", "xlwt-1904", "lo-values", "gnumeric-biff7"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(data + name + ".xls", Dir.File(std::string(name) + ".xls"),
                               std::filesystem::copy_options::overwrite_existing);
    std::string keys = "Sheet=\r\nHeader=1\r\n";
    std::string session = StringReplace(ToCsv(std::string(name) + ".xls", keys), "DestQuotedBy=None", "DestQuotedBy=\"");
    Result r = RunCmd(Dir, session);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("out.csv")), test::ReadFile(data + name + ".expected.csv"));
  }
}

// Python that defines `one_sheet_package(z, more_rels)`: the parts of a package whose one sheet
// "Data" is worksheets/sheet1.xml, `more_rels` added to the workbook's relationships; `ns` and
// `rel` are the namespaces.
const char* const kOneSheetPackage = R"(import sys, zipfile
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
def one_sheet_package(z, more_rels):
    z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
               '</sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
               'relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>%s'
               '</Relationships>' % (rel, more_rels))
)";

// A package that inflates to a huge sheet: `rows` rows of `cols` one-digit cells without
// addresses (so 25 million cells fit in under a megabyte).
void WriteHostileWorkbook(const test::TempDir& dir, const std::string& name, int rows, int cols) {
  test::WriteFile(dir.File("hostile.py"), std::string(kOneSheetPackage) + R"(
rows, cols, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    one_sheet_package(z, '')
    row = ("<row>" + "<c><v>1</v></c>" * cols + "</row>").encode()
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(("<worksheet %s><sheetData>" % ns).encode())
        for _ in range(rows):
            f.write(row)
        f.write(b"</sheetData></worksheet>")
)");
  ASSERT_EQ(test::RunCommand("cd " + ShellQuote(dir.Path()) + " && " + Python + " hostile.py " +
                             std::to_string(rows) + " " + std::to_string(cols) + " " + name),
            0);
}

// The Excel source and a new .xlsx target keep no sheet in memory: eight times the cells take
// about the memory of one (holding them whole took some 100 bytes per cell).
TEST_F(ExcelEndToEnd, HugeSheetsConvertInMemoryThatDoesNotGrowWithThem) {
  long peaks[2] = {0, 0};
  const int rows[2] = {600, 4800};
  for (int i = 0; i < 2; ++i) {
    WriteHostileWorkbook(Dir, "huge.xlsx", rows[i], 100);
    Result r = RunCmd(Dir, ToCsv("huge.xlsx", "Sheet=Data\r\nHeader=1\r\n"), &peaks[i]);
    ASSERT_NE(r.log.find("Total Convert Records: " + std::to_string(rows[i] - 1)), std::string::npos) << r.log;
    const std::string csv = test::ReadFile(Dir.File("out.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows[i]);
  }
  EXPECT_GT(peaks[0], 0);
  EXPECT_LT(peaks[1] - peaks[0], 24 * 1024) << peaks[0] << " KiB for 60,000 cells, " << peaks[1] << " KiB for 480,000";

  // The CSV just written, 480,000 cells, into a new workbook and back.
  long written = 0;
  Result r = RunCmd(Dir, ToExcel("out.csv", "back.xlsx", "SheetName=Data\r\n"), &written);
  ASSERT_NE(r.log.find("End Convert"), std::string::npos) << r.log;
  EXPECT_LT(written - peaks[0], 24 * 1024) << written << " KiB to write 480,000 cells";
  EXPECT_EQ(Peer(Dir, "ws = openpyxl.load_workbook('back.xlsx', read_only=True)['Data']\n"
                      "print(sum(1 for row in ws.iter_rows(values_only=True)), ws.max_column)\n"),
            "4800 100\n");
}

// A package of `count` shared strings ("a", or "text 0", "text 1", ... when `distinct`) whose
// sheet "Data" uses the first and the last of them.
void WriteStringsWorkbook(const test::TempDir& dir, const std::string& name, int count, bool distinct) {
  test::WriteFile(dir.File("strings.py"), std::string(kOneSheetPackage) + R"(
count, distinct, out = int(sys.argv[1]), sys.argv[2] == '1', sys.argv[3]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    one_sheet_package(z, '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % rel)
    with z.open("xl/sharedStrings.xml", "w") as f:
        f.write(('<sst %s uniqueCount="2">' % ns).encode())
        for start in range(0, count, 100000):
            n = min(count, start + 100000) - start
            f.write(''.join('<si><t>text %d</t></si>' % i for i in range(start, start + n)).encode() if distinct
                    else b'<si><t>a</t></si>' * n)
        f.write(b'</sst>')
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData><row><c t="s"><v>0</v></c></row><row>'
               '<c t="s"><v>%d</v></c></row></sheetData></worksheet>' % (ns, count - 1))
)");
  ASSERT_EQ(test::RunCommand("cd " + ShellQuote(dir.Path()) + " && " + Python + " strings.py " + std::to_string(count) +
                             (distinct ? " 1 " : " 0 ") + name),
            0);
}

// A small package can declare millions of shared strings (each costs the reader memory, the
// package only a few bytes): a table beyond the bound fails its item by the file's name, as a
// source and as an existing target read whole, and leaves the target as it was. The bound is
// lowered in config.ini here to keep the flood small. A table of a million distinct strings,
// within the real bound, reads.
TEST_F(ExcelEndToEnd, SharedStringFloodsAreRefusedAndLargeTablesRead) {
  WriteStringsWorkbook(Dir, "real.xlsx", 1000000, true);
  Result r = RunCmd(Dir, ToCsv("real.xlsx", "Sheet=Data\r\nHeader=0\r\n"));
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(StringReplace(test::ReadFile(Dir.File("out.csv")), "\r\n", "\n"), "text 0\ntext 0\ntext 999999\n");

  WriteStringsWorkbook(Dir, "flood.xlsx", 200001, false);
  fs::create_directories(Dir.File(".config/Quarlen"));
  test::WriteFile(Dir.File(".config/Quarlen/config.ini"), "[Excel]\r\nMaxSharedStrings=200000\r\n");
  test::WriteFile(Dir.File("in.csv"), "id\r\n1\r\n");
  const std::string refusal =
      "Cannot read \"flood.xlsx\": its shared-string table holds more than 200000 strings, more than a workbook is "
      "allowed to hold here (settings MaxSharedStrings and MaxSharedStringBytes in section [Excel] of config.ini)";
  const std::string oldFlood = test::ReadFile(Dir.File("flood.xlsx"));
  for (const std::string& session : {ToCsv("flood.xlsx", "Sheet=Data\r\nHeader=0\r\n"),
                                     ToExcel("in.csv", "flood.xlsx", "SheetName=Data\r\nSaveType=Append\r\n")}) {
    test::WriteFile(Dir.File("out.csv"), "old\r\n");
    r = RunCmd(Dir, session);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find(refusal), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("out.csv")), "old\r\n");
    EXPECT_EQ(test::ReadFile(Dir.File("flood.xlsx")), oldFlood);
  }
}

// A rich-text table whose runs outweigh its texts: `count` strings of a bold "a" and an italic
// "b". Its runs count against the byte bound as an existing target reads it whole (kept for the
// workbook written back), while a source keeps only the texts.
TEST_F(ExcelEndToEnd, RichTextFloodsAreReadAsTextsOrRefusedByTheBound) {
  test::WriteFile(Dir.File("rich.py"), std::string(kOneSheetPackage) + R"(
count, out = int(sys.argv[1]), sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    one_sheet_package(z, '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % rel)
    z.writestr("xl/sharedStrings.xml", ('<sst %s>' % ns) +
               '<si><r><rPr><b/></rPr><t>a</t></r><r><rPr><i/></rPr><t>b</t></r></si>' * count + '</sst>')
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData><row><c t="s"><v>0</v></c></row><row>'
               '<c t="s"><v>%d</v></c></row></sheetData></worksheet>' % (ns, count - 1))
)");
  ASSERT_EQ(test::RunCommand("cd " + ShellQuote(Dir.Path()) + " && " + Python + " rich.py 20000 rich.xlsx"), 0);
  // 40,000 bytes of text; 40,000 runs held in 640,000 bytes.
  fs::create_directories(Dir.File(".config/Quarlen"));
  test::WriteFile(Dir.File(".config/Quarlen/config.ini"), "[Excel]\r\nMaxSharedStringBytes=200000\r\n");
  Result r = RunCmd(Dir, ToCsv("rich.xlsx", "Sheet=Data\r\nHeader=0\r\n"));
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(StringReplace(test::ReadFile(Dir.File("out.csv")), "\r\n", "\n"), "ab\nab\nab\n");

  test::WriteFile(Dir.File("in.csv"), "id\r\n1\r\n");
  const std::string old = test::ReadFile(Dir.File("rich.xlsx"));
  r = RunCmd(Dir, ToExcel("in.csv", "rich.xlsx", "SheetName=Data\r\nSaveType=Append\r\n"));
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_NE(r.log.find("Cannot read \"rich.xlsx\": the texts of its shared-string table with the formatting runs of "
                       "its rich texts take more than 200000 bytes, more than a workbook is allowed to hold here "
                       "(settings MaxSharedStrings and MaxSharedStringBytes in section [Excel] of config.ini)"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("rich.xlsx")), old);
}

// A package that one of the package checks refuses is refused as not valid with the check's
// reason, as a source and as an existing target, which stays as it was: a part that says it
// inflates to 5 GiB, and, made from a small valid package, one whose data fail their CRC (a
// letter flipped in a stored part) and one cut short (its directory of entries gone).
TEST_F(ExcelEndToEnd, RefusedPackagesSayWhy) {
  test::WriteFile(Dir.File("bad.py"), std::string(kOneSheetPackage) + R"(
with zipfile.ZipFile("big.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    one_sheet_package(z, '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % rel)
    z.writestr("xl/sharedStrings.xml", '<sst %s><si><t>a</t></si></sst>' % ns)
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData/></worksheet>' % ns)
    z.getinfo("xl/sharedStrings.xml").file_size = 5 << 30  # what the central directory says
with zipfile.ZipFile("good.xlsx", "w", zipfile.ZIP_STORED) as z:
    one_sheet_package(z, '')
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData><row><c t="inlineStr"><is><t>hello</t></is>'
               '</c></row></sheetData></worksheet>' % ns)
good = open("good.xlsx", "rb").read()
open("crc.xlsx", "wb").write(good.replace(b"hello", b"hEllo"))
open("cut.xlsx", "wb").write(good[:len(good) * 2 // 3])
)");
  ASSERT_EQ(test::RunCommand("cd " + ShellQuote(Dir.Path()) + " && " + Python + " bad.py"), 0);
  Result r = RunCmd(Dir, ToCsv("good.xlsx", "Sheet=Data\r\nHeader=0\r\n"));
  ASSERT_EQ(r.status, 0) << r.log;
  ASSERT_EQ(test::ReadFile(Dir.File("out.csv")), "hello\r\nhello\r\n");  // the header line, the row
  test::WriteFile(Dir.File("in.csv"), "id\r\n1\r\n");
  const struct {
    std::string file, reason;
  } cases[] = {
      {"big.xlsx", "The package entry \"xl/sharedStrings.xml\" is larger than 4294967296 bytes; it is not read."},
      {"crc.xlsx",
       "The package entry \"xl/worksheets/sheet1.xml\" is damaged: its data do not match their checksum (CRC)."},
      {"cut.xlsx", "The package is cut short: the directory of its entries, which ends the file, is missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string old = test::ReadFile(Dir.File(c.file));
    for (const std::string& session : {ToCsv(c.file, "Sheet=Data\r\nHeader=0\r\n"),
                                       ToExcel("in.csv", c.file, "SheetName=Data\r\nSaveType=Append\r\n")}) {
      test::WriteFile(Dir.File("out.csv"), "old\r\n");
      r = RunCmd(Dir, session);
      EXPECT_EQ(r.status, 1) << r.log;
      EXPECT_NE(r.log.find("\"" + c.file + "\" is not a valid spreadsheet file: " + c.reason), std::string::npos)
          << r.log;
      EXPECT_EQ(test::ReadFile(Dir.File("out.csv")), "old\r\n");
      EXPECT_EQ(test::ReadFile(Dir.File(c.file)), old);
      EXPECT_FALSE(fs::exists(Dir.File(c.file + ".bak")));
    }
  }
}

}  // namespace
