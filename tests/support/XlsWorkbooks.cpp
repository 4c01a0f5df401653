// Writes the CSV sources and sessions of the Excel 97-2003 set and runs quarlencmd on them;
// reads workbooks back through xlrd (/usr/bin/python3) and through the BIFF lint.
#include "support/XlsWorkbooks.h"

#include <algorithm>
#include <filesystem>

#include "support/DBServers.h"
#include "support/TestSupport.h"

namespace quarlen::test {

namespace {

// The xlrd reader run by XlrdDump. Warnings are raised as errors, and both a failure to open and
// any text xlrd writes to its log end the script with one "XLRD:" line and exit status 0, so the
// failure arrives in the output. Date cells are written as numbers with kind n; numbers use
// Python's repr.
const char* const XlrdScript = R"PY(
import io, sys, warnings
warnings.simplefilter("error")
import xlrd

def esc(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")

log = io.StringIO()
try:
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, verbosity=0)
except Exception as e:
    sys.stdout.write("XLRD: %s: %s\n" % (type(e).__name__, e))
    sys.exit(0)
if log.getvalue():
    sys.stdout.write("XLRD: " + log.getvalue())
    sys.exit(0)
out = []
for sheet in book.sheets():
    out.append("sheet\t" + esc(sheet.name))
    for r in range(sheet.nrows):
        for c, cell in enumerate(sheet.row(r)):
            t = cell.ctype
            if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if t == xlrd.XL_CELL_TEXT:
                out.append("%d\t%d\ts\t%s" % (r, c, esc(cell.value)))
            elif t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                out.append("%d\t%d\tn\t%r" % (r, c, float(cell.value)))
            elif t == xlrd.XL_CELL_BOOLEAN:
                out.append("%d\t%d\tb\t%d" % (r, c, cell.value))
            else:
                out.append("%d\t%d\te\t%d" % (r, c, cell.value))
for n in book.name_obj_list:
    refs = n.result.value if n.result is not None and n.result.kind == xlrd.oREF else []
    out.append("name\t%s\t%d\t%s" % (n.name, n.scope, " ".join(",".join(map(str, ref.coords)) for ref in refs)))
sys.stdout.write("\n".join(out) + "\n")
)PY";

// Concatenates `piece` `times` times; zero or a negative count gives "".
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A CSV field: quoted when it holds a comma, quote, CR or LF.
std::string Field(const std::string& value) {
  // Only values holding a delimiter, quote, CR or LF are quoted; inside, each quote is doubled, so
  // a"b becomes "a""b".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

CmdRun RunSession(const std::string& folder, const std::string& keys) {
  // The session always has the [Convert] section and ConvertType=FileToFile, and the caller's keys
  // follow; lines end in CR LF.
  WriteFile(folder + "/s.qsn", "[Convert]\r\nConvertType=FileToFile\r\n" + keys);
  // The old log goes first, so a run that writes none reads back as "" rather than as an earlier
  // run's log.
  std::filesystem::remove(folder + "/run.log");
  // The session and log names are relative because the command line first changes into `folder`.
  const std::string command =
      InFolderAsHome(folder) + ShellQuote(ProgramPath("quarlencmd")) + " session=s.qsn logfile=run.log";
  CmdRun run;
  // The parentheses let 2>&1 cover the whole && chain, so stdout and stderr of quarlencmd both
  // land in Output.
  run.Status = RunCommand("(" + command + ") 2>&1", &run.Output);
  run.Log = ReadFile(folder + "/run.log");
  return run;
}

std::string CsvToExcel(const std::string& source, const std::string& target, const std::string& more) {
  // Source and target are taken as given, usually names relative to the session folder; `more` may
  // add or repeat keys after them.
  return "SourceType=Csv\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n"
         "DestType=Excel\r\nSourceFile=" +
         source + "\r\nDestFile=" + target + "\r\n" + more;
}

const std::vector<std::string>& XlsSetTexts() {
  // Built once on first use, so every caller sees the same strings in the same order; entries two
  // and three are equal on purpose of the set described in the header.
  static const std::vector<std::string> texts = {
      "abc",
      Repeat("0123456789 three hundred characters. ", 8).substr(0, 300),
      Repeat("0123456789 three hundred characters. ", 8).substr(0, 300),
      Repeat("ASCII text of ten thousand characters. ", 257).substr(0, 10000),
      Repeat("\xC3\xA9", 9000),                   // é: 9,000 characters, UTF-16 in the file
      Repeat("forty thousand ", 2667).substr(0, 40000),  // cut at 32,767
      "smile \xF0\x9F\x98\x80 please",            // U+1F600, two UTF-16 units
      "line one\r\nline two",
  };
  return texts;
}

const std::vector<std::string>& XlsSetNumbers() {
  static const std::vector<std::string> numbers = {"0.1", "-0.01", "3.14159265358979", "1234567.891"};
  return numbers;
}

// Record 2, column 3 gives 2 * 16 + 3 = 35 and 10 + 5 % 90 = 15, so "35.15"; the decimals always
// run from 10 to 99.
std::string BigValue(int record, int column) {
  return std::to_string(record * kBigColumns + column) + "." + std::to_string(10 + (record + column) % 90);
}

std::vector<XlsSetBook> WriteXlsSet(const std::string& folder) {
  std::vector<XlsSetBook> books;
  // EXPECT_EQ reports a failed run with its log and output but lets the remaining books still be
  // written.
  auto run = [&](const std::string& name, const std::string& keys) {
    CmdRun r = RunSession(folder, keys);
    EXPECT_EQ(r.Status, 0) << name << ":\n" << r.Log << r.Output;
    books.push_back({name, r});
  };

  WriteFile(folder + "/orders.csv",
            "id,name,amount\r\n1,Ann,12.5\r\n2,Bob,-3.25\r\n3,\"Cy, Jr\",0\r\n4,Di,7\r\n5,Ed,1e3\r\n");
  // The third record is quoted because its name holds a comma.
  run("limit.xls", CsvToExcel("orders.csv", "limit.xls", "SheetName=Orders\r\nRecordLimit=3\r\n"));

  std::string values = "n,t\r\n";
  const auto& texts = XlsSetTexts();
  const auto& numbers = XlsSetNumbers();
  // The longer list sets the row count: with 4 numbers and 8 texts, rows 5 to 8 leave n empty.
  for (size_t i = 0; i < std::max(texts.size(), numbers.size()); ++i)
    values += (i < numbers.size() ? numbers[i] : "") + "," + (i < texts.size() ? Field(texts[i]) : "") + "\r\n";
  WriteFile(folder + "/values.csv", values);
  // SourceMultiLine=1 lets the reader take the CR LF inside the last quoted text as part of the
  // field.
  run("values.xls", CsvToExcel("values.csv", "values.xls", "SheetName=Values\r\nSourceMultiLine=1\r\n"));

  std::string big;
  // The header line reads c0,c1,... up to c15.
  for (int c = 0; c < kBigColumns; ++c) big += (c ? ",c" : "c") + std::to_string(c);
  big += "\r\n";
  // 70,000 records of 16 values each, every value from BigValue so tests can recompute it.
  for (int r = 0; r < kBigRecords; ++r) {
    for (int c = 0; c < kBigColumns; ++c) big += (c ? "," : "") + BigValue(r, c);
    big += "\r\n";
  }
  WriteFile(folder + "/big.csv", big);
  run("big.xls", CsvToExcel("big.csv", "big.xls", "SheetName=Data\r\n"));

  // A fresh copy of the fixture replaces any earlier append.xls, so SaveType=Append always starts
  // from the same workbook.
  std::filesystem::copy_file(std::string(QUARLEN_TEST_DATA) + "/biff/lo-append.xls", folder + "/append.xls",
                             std::filesystem::copy_options::overwrite_existing);
  WriteFile(folder + "/more.csv", "id,name,amount\r\n4,Di,7\r\n5,Ed,0.5\r\n");
  run("append.xls", CsvToExcel("more.csv", "append.xls", "SheetName=Orders\r\nSaveType=Append\r\n"));
  return books;
}

std::string XlrdDump(const std::string& file) {
  // The folder lives until the process ends, so the script is written once and reused by every
  // call; the janitor removes it at exit.
  static TempDir scripts;
  static const std::string script = [] {
    WriteFile(scripts.File("xlrd_view.py"), XlrdScript);
    return scripts.File("xlrd_view.py");
  }();
  std::string out;
  // 2>&1 puts a Python traceback or a missing module message into `out` beside xlrd's own view.
  const int status = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(file) + " 2>&1", &out);
  // A nonzero exit, such as a missing xlrd module, comes back in the same "XLRD:" form that
  // callers look for.
  if (status != 0) return "XLRD: exit status " + std::to_string(status) + ": " + out;
  return out;
}

}  // namespace quarlen::test
