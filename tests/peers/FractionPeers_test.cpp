// The fraction formats of tests/data/numformat/fractions.tsv in a workbook that Quarlen writes,
// as .xlsx and as .xls, each case a cell: LibreOffice (`soffice --headless --convert-to csv`,
// the texts as shown, en-US) must show each as the table says it does, and Quarlen, reading the
// same file back, the expected text. LibreOffice comes with `scripts/install-deps --peers`;
// without it the check is skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "support/DBServers.h"
#include "support/TestSupport.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// The shell's "command -v" exits with zero only when the program is found.
bool HasProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

struct TFractionCase {
  std::string Format, Value, Expected, Shown;  // Shown: LibreOffice's text
};

// Strips one pair of enclosing bars: "|a b|" gives "a b", "||" gives "", and a lone "|" is kept.
std::string Unbar(const std::string& text) {
  return text.size() >= 2 && text.front() == '|' && text.back() == '|' ? text.substr(1, text.size() - 2) : text;
}

// Lines without a tab are skipped, and each row is padded to six fields, so a missing Shown column
// is empty and falls back to Expected; columns 2 and 4 are not read.
std::vector<TFractionCase> ReadTable() {
  std::ifstream in(std::string(QUARLEN_TEST_DATA) + "/numformat/fractions.tsv");
  std::vector<TFractionCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.find('\t') == std::string::npos) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    fields.resize(6);
    const std::string expected = Unbar(fields[3]);
    cases.push_back({fields[0], fields[1], expected, fields[5].empty() ? expected : Unbar(fields[5])});
  }
  return cases;
}

class FractionPeers : public HomeTest {};

}  // namespace

TEST_F(FractionPeers, LibreOfficeShowsTheFractionTableAsItSays) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps --peers)";
  const std::vector<TFractionCase> cases = ReadTable();
  // A table that cannot be opened yields no cases without any error, so this floor catches a
  // missing or cut-short file.
  ASSERT_GE(cases.size(), 270u);
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Fractions");
  // Case i goes in row i of column 0, with its value parsed by std::stod.
  for (size_t i = 0; i < cases.size(); ++i)
    sheet->WriteNumberFormatted(sheet->AddCell(static_cast<uint32_t>(i), 0, 0), std::stod(cases[i].Value), nfCustom,
                                cases[i].Format);
  const struct {
    const char* Name;
    int32_t Format;
  } files[] = {{"fractions.xlsx", fidOOXML}, {"fractions.xls", fidBIFF8}};
  // A single LibreOffice run converts both files, using a profile of its own in the test's home.
  std::string command = "soffice -env:UserInstallation=file://" + File("lo-profile") +
                        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):9,34,76,1,,1033,false,true,true'"
                        " --outdir " +
                        ShellQuote(File("out"));
  for (const auto& file : files) {
    book.WriteToFile(File(file.Name), file.Format, true);
    command += " " + ShellQuote(File(file.Name));
  }
  std::string output;
  ASSERT_EQ(RunCommand(command + " 2>&1", &output), 0) << output;

  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    // The CSV file takes the workbook's name without its extension.
    const std::string base = std::string(file.Name).substr(0, std::string(file.Name).rfind('.'));
    std::stringstream shown(ReadFile(File("out/" + base + ".csv")));
    TsWorkbook back;
    back.ReadFromFile(File(file.Name));
    const TsWorksheet* read = back.GetWorksheetByIndex(0);
    size_t row = 0;
    // Rows run to the case count; a CSV that ends early gives empty lines, so every missing row
    // fails with its 1-based number instead of stopping the loop.
    for (std::string line; row < cases.size(); ++row) {
      if (!std::getline(shown, line)) line.clear();
      const TFractionCase& c = cases[row];
      EXPECT_EQ(line, c.Shown) << "row " << row + 1 << ": \"" << c.Format << "\" with " << c.Value;
      EXPECT_EQ(read->ReadAsTextAt(static_cast<uint32_t>(row), 0), c.Expected)
          << "row " << row + 1 << ": \"" << c.Format << "\" with " << c.Value;
    }
  }
}
