// The Excel 97-2003 workbooks that quarlencmd writes (the end-to-end set: record limit, exact
// numbers, long texts of every script, 70,000 records, an append to a LibreOffice workbook)
// opened by LibreOffice (`soffice --headless --convert-to csv`, every sheet) and Gnumeric
// (`ssconvert -S`): every value of every sheet must be the one xlrd reads. The programs come with
// `scripts/install-deps --peers`; without them each check is skipped.
#include <gtest/gtest.h>

#include <functional>

#include "support/DBServers.h"
#include "support/TestSupport.h"
#include "support/XlsWorkbooks.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// Compares the sheets of a workbook as xlrd reads them with one CSV file per sheet: a number
// cell must be a CSV field of the same double, a text cell the same text, an empty cell an
// empty field. Prints "ok" or the first differences. The first argument "lf" compares a text's
// CR LF as LF: LibreOffice keeps line breaks inside a cell as LF alone, whoever wrote the file.
const char* const CompareScript = R"PY(
import csv, sys, xlrd
lf = sys.argv[1] == "lf"
book = xlrd.open_workbook(sys.argv[2])
files = sys.argv[3:]
problems = []
if len(files) != book.nsheets:
    problems.append("%d CSV files for %d sheets" % (len(files), book.nsheets))
for sheet, path in zip(book.sheets(), files):
    rows = list(csv.reader(open(path, newline="", encoding="utf-8")))
    while rows and not any(rows[-1]):
        rows.pop()
    for r in range(max(sheet.nrows, len(rows))):
        width = max(sheet.ncols, len(rows[r]) if r < len(rows) else 0)
        for c in range(width):
            want = sheet.cell(r, c) if r < sheet.nrows and c < sheet.ncols else None
            got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
            if want is None or want.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                ok = got == ""
            elif want.ctype == xlrd.XL_CELL_NUMBER:
                try:
                    ok = float(got) == want.value
                except ValueError:
                    ok = False
            else:
                ok = got == (want.value.replace("\r\n", "\n") if lf else want.value)
            if not ok and len(problems) < 5:
                problems.append("%s R%dC%d: %r, xlrd reads %r" % (sheet.name, r + 1, c + 1, got[:60],
                                                                 want.value if want else None))
print("\n".join(problems) if problems else "ok")
)PY";

bool HasProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

class XlsPeers : public HomeTest {
 protected:
  // The set, written once for both programs.
  const std::vector<XlsSetBook>& Books() {
    static TempDir folder;
    static std::vector<XlsSetBook> books = WriteXlsSet(folder.Path());
    Folder = folder.Path();
    return books;
  }

  // Each workbook of the set converted by `convert` (xls, output folder) into one CSV file per
  // sheet, listed in sheet order; every value compared with xlrd's.
  void ExpectSameValues(bool lineFeeds,
                        const std::function<std::vector<std::string>(const std::string&, const std::string&)>& convert) {
    WriteFile(File("compare.py"), CompareScript);
    for (const XlsSetBook& book : Books()) {
      SCOPED_TRACE(book.Name);
      const std::string out = File(book.Name + ".out");
      std::vector<std::string> csvs = convert(Folder + "/" + book.Name, out);
      std::string command = "/usr/bin/python3 " + ShellQuote(File("compare.py")) + (lineFeeds ? " lf " : " exact ") +
                            ShellQuote(Folder + "/" + book.Name);
      for (const std::string& csv : csvs) command += " " + ShellQuote(csv);
      std::string result;
      RunCommand(command + " 2>&1", &result);
      EXPECT_EQ(result, "ok\n");
    }
  }

  // The sheet names in order, as xlrd reads them.
  static std::vector<std::string> SheetNames(const std::string& xls) {
    std::string out;
    RunCommand("/usr/bin/python3 -c \"import sys, xlrd; print('\\n'.join(xlrd.open_workbook(sys.argv[1], "
               "on_demand=True).sheet_names()))\" " +
                   ShellQuote(xls),
               &out);
    std::vector<std::string> names;
    for (size_t from = 0, at; (at = out.find('\n', from)) != std::string::npos; from = at + 1)
      names.push_back(out.substr(from, at - from));
    return names;
  }

  std::string Folder;
};

}  // namespace

TEST_F(XlsPeers, LibreOfficeReadsEveryValue) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps --peers)";
  // One start of LibreOffice converts the whole set, every sheet into "<base>-<sheet>.csv":
  // UTF-8, values as stored (not as shown).
  const std::string out = File("lo-out");
  std::string command = "soffice -env:UserInstallation=file://" + File("lo-profile") +
                        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
                        "false,false,false,-1' --outdir " +
                        ShellQuote(out);
  for (const XlsSetBook& book : Books()) command += " " + ShellQuote(Folder + "/" + book.Name);
  std::string output;
  ASSERT_EQ(RunCommand(command + " 2>&1", &output), 0) << output;
  ExpectSameValues(true, [&](const std::string& xls, const std::string&) {
    std::string base = xls.substr(xls.rfind('/') + 1);
    base = base.substr(0, base.size() - 4);
    std::vector<std::string> csvs;
    for (const std::string& sheet : SheetNames(xls)) csvs.push_back(out + "/" + base + "-" + sheet + ".csv");
    return csvs;
  });
}

TEST_F(XlsPeers, GnumericReadsEveryValue) {
  if (!HasProgram("ssconvert")) GTEST_SKIP() << "Gnumeric is missing (scripts/install-deps --peers)";
  ExpectSameValues(false, [&](const std::string& xls, const std::string& out) {
    std::string output;
    RunCommand("mkdir -p " + ShellQuote(out));
    EXPECT_EQ(RunCommand("ssconvert -S " + ShellQuote(xls) + " " + ShellQuote(out + "/sheet.%n.csv") + " 2>&1", &output),
              0)
        << output;
    std::vector<std::string> csvs;
    for (size_t i = 0; i < SheetNames(xls).size(); ++i) csvs.push_back(out + "/sheet." + std::to_string(i) + ".csv");
    return csvs;
  });
}
