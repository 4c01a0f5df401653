// Excel export options and the Excel container of many-to-many runs: keys with their
// defaults and older forms, the writer's settings, and the naming of each item's workbook.
#include "model/UExcelExportOptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/UMemIniFile.h"
#include "model/SessionTestFactory.h"
#include "model/UExcelDestSetContainOptions.h"

namespace quarlen {
namespace {

// Records each setter call as text in one static list shared by all instances, so a test can read
// what ConfigDataWriter passed and in what order. The list outlives any writer and must be cleared
// before each check.
class TFakeExcelWriter : public TFileWriter, public TExcelSheetWriter {
 public:
  static inline std::vector<std::string> Calls;
  void SetSheetName(const std::string& name) override { Calls.push_back("sheet " + name); }
  void SetRecordLimit(int32_t count) override { Calls.push_back("limit " + IntToStr(count)); }
  void SetWriteMode(const std::string& mode) override { Calls.push_back("mode " + mode); }
  void BackupFile(bool replace) override { Calls.push_back(replace ? "backup replace" : "backup copy"); }
};

class ExcelExportTest : public test::SessionTest {
 protected:
  // Puts the keys under a "[Convert]" header in s.qsn and loads a fresh model of type T from it.
  // Callers supply their own CR LF endings.
  template <class T>
  std::unique_ptr<T> Load(const std::string& keys) {
    std::string file = Data("s.qsn", "[Convert]\r\n" + keys);
    auto options = NewModel<T>();
    options->LoadFromFile(file, "Convert");
    return options;
  }
};

using test::ErrorOf;

// With no keys, RecordLimit defaults to 65536 and ReplaceExistFile to false. The replace flag
// accepts "True" but throws on "yes", and saving writes true as -1 with the keys in a fixed order.
TEST_F(ExcelExportTest, KeysDefaultsAndTheStrictReplaceFlag) {
  auto missing = Load<TExcelExportOptions>("");
  EXPECT_EQ(missing->RecordLimit, 65536);
  EXPECT_FALSE(missing->ReplaceExistFile);
  EXPECT_TRUE(Load<TExcelExportOptions>("ReplaceExistFile=True\r\n")->ReplaceExistFile);
  EXPECT_EQ(ErrorOf([&] { Load<TExcelExportOptions>("ReplaceExistFile=yes\r\n"); }),
            "'yes' is not a valid boolean value");

  auto options = NewModel<TExcelExportOptions>();
  options->SheetName = "Orders";
  options->SaveType = "Append";
  options->RecordLimit = 1000;
  options->ReplaceExistFile = true;
  options->SaveToFile(File("e.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("e.qsn")),
            "[Convert]\r\nSheetName=Orders\r\nSaveType=Append\r\nRecordLimit=1000\r\nReplaceExistFile=-1\r\n");
  auto loaded = NewModel<TExcelExportOptions>();
  loaded->LoadFromFile(File("e.qsn"), "Convert");
  EXPECT_TRUE(loaded->IsSame(*options));
  loaded->RecordLimit = 999;
  EXPECT_FALSE(loaded->IsSame(*options));
  EXPECT_EQ(options->GetExportDesc(), "Sheet: Orders");
}

// The writer learns what to do with an existing workbook whether or not one exists now: it
// looks at the target itself once it holds it.
TEST_F(ExcelExportTest, TheWriterGetsTheSettingsWhetherOrNotTheWorkbookExistsYet) {
  // With no writer maker installed, CreateDataWriter throws instead of making a writer.
  auto options = NewModel<TExcelExportOptions>();
  options->DestFile = File("out.xlsx");
  EXPECT_EQ(ErrorOf([&] { options->CreateDataWriter(); }), "Excel files are not supported in this build.");

  // The maker installed here is global, so it is reset to nullptr at the end for later tests to
  // see a build without Excel.
  SetExcelWriterMaker([] { return std::make_unique<TFakeExcelWriter>(); });
  options->SheetName = "S";
  options->SaveType = "replace";
  options->RecordLimit = 10;
  // In both passes the calls arrive in the same order: sheet, limit, mode, then backup. SaveType
  // goes through as written ("replace"). The backup flag follows ReplaceExistFile alone, which is
  // set opposite to whether the file exists, to show existence is not checked here.
  for (bool exists : {false, true}) {
    if (exists) Data("out.xlsx", "PK");
    options->ReplaceExistFile = !exists;
    TFakeExcelWriter::Calls.clear();
    options->CreateDataWriter();
    options->ConfigDataWriter();
    std::string calls;
    for (auto& call : TFakeExcelWriter::Calls) calls += call + "|";
    EXPECT_EQ(calls, std::string("sheet S|limit 10|mode replace|") + (exists ? "backup copy|" : "backup replace|"));
  }
  SetExcelWriterMaker(nullptr);
}

// The older DataFolder and DataFile keys fill DestFolder and DestFile, and UseUnicode=1 gives
// "Unicode". An explicit Encoding wins over UseUnicode, and no encoding key at all gives "ANSI".
TEST_F(ExcelExportTest, ContainerKeysWithTheirOlderForms) {
  auto older = Load<TExcelDestSetContainOptions>("DataFolder=/out\r\nDataFile=/all.xls\r\nUseUnicode=1\r\n");
  EXPECT_EQ(older->DestFolder, "/out");
  EXPECT_EQ(older->DestFile, "/all.xls");
  EXPECT_EQ(older->Encoding, "Unicode");
  EXPECT_EQ(older->RecordLimit, 65536);
  EXPECT_EQ(Load<TExcelDestSetContainOptions>("")->Encoding, "ANSI");
  EXPECT_EQ(Load<TExcelDestSetContainOptions>("Encoding=UTF-8\r\nUseUnicode=1\r\n")->Encoding, "UTF-8");

  auto a = Load<TExcelDestSetContainOptions>("DestFolder=/a\r\nDestFile=/x.xlsx\r\nStoreType=1 Table 1 File\r\n");
  auto b = Load<TExcelDestSetContainOptions>("DestFolder=/a\r\nDestFile=/y.xlsx\r\nStoreType=1 Table 1 File\r\n");
  EXPECT_TRUE(a->IsSame(*b));  // one file per item: only the folder counts
  // In "All In One" mode the single DestFile matters, so X and Y now differ. GetDestination
  // returns DestFile.
  a->StoreType = b->StoreType = "All In One";
  EXPECT_FALSE(a->IsSame(*b));
  EXPECT_EQ(a->GetDestination(), "/x.xlsx");
}

// ConfigDestItem copies the container's settings onto one item's Excel target. The file name comes
// from the first item name with "/" turned into "_" ("a/b" gives "a_b"), plus an extension chosen
// by FileType; "Other" leaves a bare trailing dot. The sheet comes from the second name, likewise
// cleaned and cut to 31 characters. "All In One" uses the container's DestFile and turns replacing
// off. SaveType is always "Replace", and RecordLimit and encoding are copied.
TEST_F(ExcelExportTest, EachItemGetsItsWorkbookAndSheet) {
  auto dest = Factory->NewDestOptions("Excel");
  auto& fileDest = dynamic_cast<TFileDestOptions&>(*dest);
  auto& excel = dynamic_cast<TExcelExportOptions&>(*fileDest.ExportOptions);
  auto container = NewModel<TExcelDestSetContainOptions>();
  container->DestFolder = File("out");
  container->DestFile = File("all.xlsx");
  container->Encoding = "UTF-8";
  container->RecordLimit = 100;
  const std::string longName(40, 'n');
  struct Case {
    const char* storeType;
    const char* fileType;
    std::string source;
    std::string target;
    std::string sheet;
    bool replace;
  } cases[] = {
      // Characters Excel refuses in a sheet name become "_".
      {"1 Table 1 File", "Xlsx (Excel 2007)", "a/b", File("out/a_b.xlsx"), "a_b", true},
      {"1 Table 1 File", "Xls (Excel)", longName, File("out/a_b.xls"), std::string(31, 'n'), true},
      {"1 Table 1 File", "Other", "q", File("out/a_b."), "q", true},
      {"All In One", "Xlsx (Excel 2007)", "q", File("all.xlsx"), "q", false},
  };
  for (auto& c : cases) {
    container->StoreType = c.storeType;
    container->FileType = c.fileType;
    container->ConfigDestItem(*dest, TReferableItems{"a/b", c.source});
    EXPECT_EQ(fileDest.GetDestFile(), c.target);
    EXPECT_EQ(excel.SheetName, c.sheet);
    EXPECT_EQ(excel.ReplaceExistFile, c.replace);
    EXPECT_EQ(excel.SaveType, "Replace");
    EXPECT_EQ(excel.RecordLimit, 100);
    EXPECT_EQ(fileDest.GetEncoding(), "UTF-8");
  }
  // Per-item naming needs a folder, so an empty DestFolder throws. A destination without Excel
  // export options ("Csv") throws an invalid typecast.
  container->StoreType = "1 Table 1 File";
  container->DestFolder = "";
  EXPECT_EQ(ErrorOf([&] { container->ConfigDestItem(*dest, TReferableItems{"a", "a"}); }),
            "No target folder is set (\"DestFolder\" is empty).");
  auto csv = Factory->NewDestOptions("Csv");
  EXPECT_EQ(ErrorOf([&] { container->ConfigDestItem(*csv, TReferableItems{"a", "a"}); }), "Invalid class typecast");
}

}  // namespace
}  // namespace quarlen
