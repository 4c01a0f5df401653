// Delimited-text export options: session keys old and new, the file type of generated
// targets, and the writer they configure.
#include "model/UTxtExportOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "text/UTxtWriter.h"

namespace quarlen {
namespace {

class TxtExportOptionsTest : public test::HomeTest {
 protected:
  // Writes the keys under [Convert] and loads a fresh options model from that file.
  std::unique_ptr<TTxtExportOptions> Load(const std::string& keys) {
    test::WriteFile(File("s.qsn"), "[Convert]\r\n" + keys);
    auto options = NewModel<TTxtExportOptions>();
    options->LoadFromFile(File("s.qsn"), "Convert");
    return options;
  }

  // One row "x", "12.5" ("amount" is a float column) through the configured writer.
  std::string WriteRow(TTxtExportOptions& options) {
    // The table structure is set before the writer is created and configured. The float type of
    // "amount" is what lets the number-quoting key decide whether 12.5 gets quotes.
    options.TableStruct->ColumnNames = TStringList{"name", "amount"};
    options.TableStruct->FieldTypes = {{"name", ftString}, {"amount", ftFloat}};
    // Create, configure, then name the file and pass the structure before BeforeWork. The file is
    // read only after AfterWork has finished it.
    options.CreateDataWriter();
    options.ConfigDataWriter();
    TTxtWriter& writer = *options.TxtWriter();
    writer.SetFileName(File("out.txt"));
    writer.InitBySourceTableStruct(*options.TableStruct);
    writer.BeforeWork();
    writer.SetValue(0, "x");
    writer.SetValue(1, "12.5");
    writer.Write();
    writer.AfterWork();
    return test::ReadFile(File("out.txt"));
  }
};

TEST_F(TxtExportOptionsTest, WritesAsTheKeysSay) {
  struct Case {
    std::string keys, expected;
  };
  // A blank or "None" quote means no quoting. WHITESPACE and TAB name a space and a tab, and a
  // delimiter of several characters is written as is. The older Delimiter, QuotedBy and
  // QuotedNumber keys apply when the Dest keys are absent, but a blank DestQuotedBy still counts
  // as set, as the last case shows.
  const std::vector<Case> cases = {
      {"DestDelimiter=,\r\nDestQuotedBy=\"\r\n", "\"x\",\"12.5\"\r\n"},
      {"DestDelimiter=,\r\nDestQuotedBy=None\r\n", "x,12.5\r\n"},
      {"DestDelimiter=,\r\nDestQuotedBy=\r\n", "x,12.5\r\n"},
      {"DestDelimiter=WHITESPACE\r\nDestQuotedBy=None\r\n", "x 12.5\r\n"},
      {"DestDelimiter=||\r\nDestQuotedBy=None\r\n", "x||12.5\r\n"},
      {"DestDelimiter=TAB\r\nDestQuotedBy='\r\nDestHeader=1\r\nDestTrailing=1\r\n",
       "'name'\t'amount'\t\r\n'x'\t'12.5'\t\r\n"},
      {"DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\n", "\"x\",12.5\r\n"},
      // The saved setting wins over an older key.
      {"DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=1\r\nQuotedNumber=0\r\n",
       "\"x\",\"12.5\"\r\n"},
      {"Delimiter=;\r\nQuotedBy=\"\r\nQuotedNumber=0\r\n", "\"x\";12.5\r\n"},
      {"DestDelimiter=,\r\nDestQuotedBy=\r\nQuotedBy=\"\r\n", "x,12.5\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteRow(*Load(c.keys)), c.expected) << c.keys;
}

TEST_F(TxtExportOptionsTest, FileTypeOfGeneratedTargets) {
  // A folder destination of TSV gives "tsv", while no type or a single Csv target gives "txt". A
  // FileType key is used instead and comes back lower-cased.
  EXPECT_EQ(Load("DestType=TsvSet\r\n")->GetDefaultFileExt(), "tsv");
  EXPECT_EQ(Load("")->GetDefaultFileExt(), "txt");
  EXPECT_EQ(Load("DestType=Csv\r\n")->GetDefaultFileExt(), "txt");
  EXPECT_EQ(Load("FileType=CSV\r\nDestType=TsvSet\r\n")->GetDefaultFileExt(), "csv");
}

TEST_F(TxtExportOptionsTest, SavesAssignsAndCompares) {
  // Saving and loading again must give equal settings. DestReplaceCRLF=0 has to survive, since
  // IsSame alone does not show which way it went.
  auto options = Load("DestDelimiter=;\r\nDestQuotedBy='\r\nDestQuotedNumber=0\r\nDestHeader=1\r\n"
                      "DestTrailing=1\r\nDestReplaceCRLF=0\r\nFileType=csv\r\n");
  options->SaveToFile(File("t.qsn"), "Convert");
  auto loaded = NewModel<TTxtExportOptions>();
  loaded->LoadFromFile(File("t.qsn"), "Convert");
  EXPECT_TRUE(loaded->IsSame(*options));
  EXPECT_FALSE(loaded->ReplaceCRLF);
  auto copy = NewModel<TTxtExportOptions>();
  EXPECT_FALSE(copy->IsSame(*options));
  // Assign copies what IsSame compares, so a fresh model differs before the copy and matches after
  // it.
  copy->Assign(*options);
  EXPECT_TRUE(copy->IsSame(*options));
  EXPECT_EQ(copy->FileType, "");  // the file type is not copied
  EXPECT_EQ(copy->GetNTo1AdjustType(), NTo1AdjustTypeMap);
}

}  // namespace
}  // namespace quarlen
