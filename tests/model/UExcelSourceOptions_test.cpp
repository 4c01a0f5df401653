// Excel source options: their keys, the sheet choice handed to the reader, and the clear
// refusal to convert in a build without an Excel reader.
#include "model/UExcelSourceOptions.h"

#include <gtest/gtest.h>

#include "app/UMemIniFile.h"
#include "model/SessionTestFactory.h"

namespace quarlen {
namespace {

// Builds on the CSV fake and adds sheets: only "Orders" exists, in any case, and UseFirstSheet
// selects "First". A test can then see which sheet ConfigDataReader settled on.
class TFakeExcelReader : public test::TFakeCsvReader, public TExcelSheetReader {
 public:
  void SetSheetName(const std::string& name) override { FSheet = name; }
  std::string GetSheetName() const override { return FSheet; }
  bool SheetExists(const std::string& name) override { return SameText(name, "Orders"); }
  void UseFirstSheet() override { FSheet = "First"; }

 private:
  std::string FSheet;
};

class ExcelSourceTest : public test::SessionTest {
 protected:
  // Puts the keys under a "[Convert]" header in s.qsn and loads a fresh model from them. Keys
  // carry their own CR LF.
  std::unique_ptr<TExcelSourceOptions> Load(const std::string& keys) {
    std::string file = Data("s.qsn", "[Convert]\r\n" + keys);
    auto options = NewModel<TExcelSourceOptions>();
    options->LoadFromFile(file, "Convert");
    return options;
  }
};

// A sheet name starting with a quote is written inside an extra pair of quotes ("'Q1 2024'"
// becomes "'''Q1 2024'''"), so it loads back unchanged. An inner quote, as in O'Brien, is written
// as is, and Header is written as "1".
TEST_F(ExcelSourceTest, SheetAndHeaderKeys) {
  struct Case {
    const char* sheet;
    const char* written;
  } cases[] = {
      {"Data", "Data"}, {"O'Brien", "O'Brien"}, {"", ""}, {"'Q1 2024'", "'''Q1 2024'''"}, {"'", "''''"},
  };
  for (auto& c : cases) {
    auto options = NewModel<TExcelSourceOptions>();
    options->Sheet = c.sheet;
    options->Header = true;
    std::string file = File(std::string("k") + std::to_string(&c - cases) + ".qsn");
    options->SaveToFile(file, "Convert");
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Convert", "Sheet", "?"), c.written);
    EXPECT_EQ(ini.ReadString("Convert", "Header", "?"), "1");
    auto loaded = NewModel<TExcelSourceOptions>();
    loaded->LoadFromFile(file, "Convert");
    EXPECT_EQ(loaded->Sheet, c.sheet);
    EXPECT_TRUE(loaded->IsSame(*options));
  }
  // Header defaults to false and accepts "True". Double quotes around a sheet stay part of its
  // name, and sheet names compare case-sensitively.
  EXPECT_FALSE(Load("Sheet=Data\r\n")->Header);
  EXPECT_TRUE(Load("Header=True\r\n")->Header);
  EXPECT_EQ(Load("Sheet=\"Data\"\r\n")->Sheet, "\"Data\"");
  EXPECT_FALSE(Load("Sheet=data\r\n")->IsSame(*Load("Sheet=Data\r\n")));
}

// SetSheet("all") leaves ItemName alone, while a name such as "Data$" becomes the item name
// without its trailing "$". The description adds " sheet: " only for a non-empty Sheet, and a
// SourceUrl replaces the whole description.
TEST_F(ExcelSourceTest, SheetNamesTheItemAndTheDescription) {
  auto options = NewModel<TExcelSourceOptions>();
  options->ItemName = "book";
  options->SetSheet("all");
  EXPECT_EQ(options->ItemName, "book");
  options->SetSheet("Data$");
  EXPECT_EQ(options->ItemName, "Data");

  options->SourceFile = "/in/book.xlsx";
  EXPECT_EQ(options->GetSourceDesc(), "/in/book.xlsx sheet: Data$");
  options->Sheet = "";
  EXPECT_EQ(options->GetSourceDesc(), "/in/book.xlsx");
  options->SourceUrl = "http://example.test/book.xlsx";
  EXPECT_EQ(options->GetSourceDesc(), "http://example.test/book.xlsx");
}

// Without a reader maker, loading and Refresh succeed and report zero origin columns. Only
// PrepareConvert refuses.
TEST_F(ExcelSourceTest, WithoutAnExcelReaderLoadingWorksAndConvertingIsRefused) {
  Data("book.xlsx", "PK");
  auto options = Load("SourceFile=" + File("book.xlsx") + "\r\nSheet=Orders\r\n");
  options->Refresh();
  EXPECT_EQ(options->OriginColumnCount(), 0);
  try {
    options->PrepareConvert();
    FAIL() << "converted without a reader";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Excel files are not supported in this build.");
  }
}

// In 1-to-1 the sheet is passed as given, even a missing one. In N-to-N a missing sheet falls back
// to the first one. "orders" is found case-insensitively but keeps the given spelling, and "All"
// names the item after the file's base name. N-to-1 with no sheet passes "". Header reaches the
// reader in every case.
TEST_F(ExcelSourceTest, TheSheetIsChosenForTheReader) {
  SetExcelReaderMaker([] { return std::make_unique<TFakeExcelReader>(); });
  std::string book = Data("book.xlsx", "a,b\n1,2\n");
  struct Case {
    const char* setType;
    const char* sheet;
    const char* readerSheet;
    const char* itemName;
  } cases[] = {
      {SetType1To1, "Missing", "Missing", "Missing"},  // the reader reports it
      {SetTypeNToN, "Missing", "First", "First"},
      {SetTypeNToN, "orders", "orders", "orders"},
      {SetTypeNToN, "All", "All", "book"},
      {SetTypeNTo1, "", "", ""},
  };
  for (auto& c : cases) {
    auto options = NewModel<TExcelSourceOptions>();
    options->SetType = c.setType;
    options->SetSourceFile(book);
    options->Sheet = c.sheet;
    options->Header = true;
    options->ConfigDataReader();
    auto& reader = dynamic_cast<TFakeExcelReader&>(*options->DataReader);
    EXPECT_EQ(reader.GetSheetName(), c.readerSheet) << c.sheet;
    EXPECT_EQ(options->ItemName, c.itemName) << c.sheet;
    EXPECT_TRUE(reader.GetHasHeader());
  }
  // The maker is global, so it is reset for later tests.
  SetExcelReaderMaker(nullptr);
}

}  // namespace
}  // namespace quarlen
