// The folder destination container and its folder options.
#include "model/UFolderContainOptions.h"

#include <gtest/gtest.h>

#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

// Fixture for the folder container. Load builds each model from a fresh session file, so a case
// sees only the keys it lists and the defaults.
class FolderContainOptionsTest : public test::ModelTest {
 protected:
  // Keys are given with "\n" line ends and are written after a "[Convert]" header, so an empty
  // string gives a section with no keys at all. The container is made for the destination type
  // "Csv".
  std::unique_ptr<TFolderContainOptions> Load(const std::string& keys) {
    test::WriteFile(File("s.qsn"), "[Convert]\n" + keys);
    auto o = NewModel<TFolderContainOptions>("Csv");
    o->LoadFromFile(File("s.qsn"), "Convert");
    return o;
  }
  // This static_cast does no check. It holds only because the export options made for these models
  // are the fake type, whose Title and TableName fields the tests read and write.
  static test::TFakeExportOptions& Export(TFileExportOptions& e) { return static_cast<test::TFakeExportOptions&>(e); }
};

TEST_F(FolderContainOptionsTest, NewContainerPointsAtTheDocumentsFolder) {
  // The default destination folder is "Documents/export_tables" under the home folder used by the
  // fixture.
  EXPECT_EQ(NewModel<TFolderContainOptions>("Csv")->GetDestFolder(), Home() + "/Documents/export_tables");
}

TEST_F(FolderContainOptionsTest, FolderAndEncodingKeysWithTheirOlderForms) {
  const char* ucs2 = "UCS-2LE (Unicode Little Endian)";
  // An empty DestFolder falls back to DataFolder. With no Encoding key, UseUnicode decides: if it
  // is missing the result is "ANSI", and "1" gives the UCS-2LE name. Encoding values are upgraded:
  // "UTF-8 + BOM" becomes "UTF-8BOM" and "Unicode" becomes the UCS-2LE name.
  struct Case { const char* keys; const char* folder; const char* encoding; } cases[] = {
      {"DestFolder=/out\nEncoding=UTF-8\n", "/out", "UTF-8"},
      {"DestFolder=\nDataFolder=/in\n", "/in", "ANSI"},  // older folder-to-folder files
      {"DestFolder=/out\nDataFolder=/in\nUseUnicode=1\n", "/out", ucs2},
      {"Encoding=UTF-8 + BOM\n", "", "UTF-8BOM"},  // upgraded as for a target file
      {"Encoding=Unicode\n", "", ucs2},
  };
  for (auto& c : cases) {
    auto o = Load(c.keys);
    EXPECT_EQ(o->GetDestFolder(), c.folder) << c.keys;
    EXPECT_EQ(o->GetEncoding(), c.encoding) << c.keys;
  }
  // A UseUnicode key with an empty value makes loading throw instead of falling back to "ANSI".
  EXPECT_THROW(Load("UseUnicode=\n"), Exception);
}

// The expected file shows the write order: the container's DestFolder and Encoding keys, then the
// export options' keys, each ending in CRLF.
TEST_F(FolderContainOptionsTest, SavesInOrderAndComparesBothParts) {
  auto o = NewModel<TFolderContainOptions>("Csv");
  o->SetDestFolder("/out");
  o->SetEncoding("UTF-8");
  Export(*o->ExportOptions).Title = "T";
  o->SaveToFile(File("s.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s.qsn")), "[Convert]\r\nDestFolder=/out\r\nEncoding=UTF-8\r\nFakeTitle=T\r\n");
  auto back = Load("DestFolder=/out\nEncoding=UTF-8\nFakeTitle=T\n");
  EXPECT_TRUE(back->IsSame(*o));
  back->SetEncoding("ANSI");
  EXPECT_FALSE(back->IsSame(*o));
  back = Load("DestFolder=/out\nEncoding=UTF-8\nFakeTitle=U\n");
  EXPECT_FALSE(back->IsSame(*o));
  back = Load("DestFolder=/out2\nEncoding=UTF-8\nFakeTitle=T\n");
  EXPECT_FALSE(back->IsSame(*o));
}

TEST_F(FolderContainOptionsTest, ConfiguresEachItemsTargetFile) {
  auto o = NewModel<TFolderContainOptions>("Csv");
  o->SetDestFolder("/out");
  o->SetEncoding("UTF-8");
  Export(*o->ExportOptions).Title = "T";
  auto dest = NewModel<TFileDestOptions>("Csv");
  // The pair is {item name, table name}. In the item name, ':', '/' and '\' each become '_', and
  // the result is joined to the folder with ".out" added. So "a:b/c\d" gives "/out/a_b_c_d.out".
  // The second element becomes the target's TableName, and the encoding and Title are copied onto
  // the target.
  o->ConfigDestItem(*dest, {"a:b/c\\d", "sheet"});
  EXPECT_EQ(dest->GetDestFile(), "/out/a_b_c_d.out");
  EXPECT_EQ(dest->GetEncoding(), "UTF-8");
  EXPECT_EQ(Export(*dest->ExportOptions).Title, "T");
  EXPECT_EQ(Export(*dest->ExportOptions).TableName, "sheet");
  EXPECT_EQ(o->GetDestination(), "/out");

  // With an empty folder, ConfigDestItem throws the exact message checked below. ADD_FAILURE fails
  // the test if no exception comes.
  o->SetDestFolder("");
  try {
    o->ConfigDestItem(*dest, {"x", "x"});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No target folder is set (\"DestFolder\" is empty).");
  }
}

}  // namespace
}  // namespace quarlen
