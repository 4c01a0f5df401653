// File destination options: the target file keys with their older forms, the "Fields" key,
// the writer set-up, many-to-one column fitting and the refusal of a target that is the source.
#include "model/UFileDestOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/ModelTestFakes.h"
#include "text/UDateFormatMatcher.h"

namespace quarlen {
namespace {

using test::TFakeExportOptions;

// Each test loads or saves a session file s.qsn whose keys sit in a [Convert] section.
class FileDestOptionsTest : public test::ModelTest {
 protected:
  // Writes the keys under [Convert] and loads them into a fresh Csv destination.
  std::unique_ptr<TFileDestOptions> Load(const std::string& keys) {
    test::WriteFile(File("s.qsn"), "[Convert]\n" + keys);
    auto o = NewModel<TFileDestOptions>("Csv");
    o->LoadFromFile(File("s.qsn"), "Convert");
    return o;
  }
  // The static_cast relies on the test models carrying TFakeExportOptions; it reaches the fake's
  // Title, AdjustType and Writer.
  static TFakeExportOptions& Export(TFileDestOptions& o) { return static_cast<TFakeExportOptions&>(*o.ExportOptions); }
};

TEST_F(FileDestOptionsTest, TargetFileAndEncodingKeys) {
  const char* ucs2 = "UCS-2LE (Unicode Little Endian)";
  // DestFile wins over DataFile unless it is empty. The encoding defaults to ANSI. A true
  // UseUnicode (1, -1 or True), or Encoding=Unicode even with UseUnicode=0, gives the UCS-2LE
  // name. "UTF-8 + BOM" is stored as UTF-8BOM.
  struct Case { const char* keys; const char* file; std::string encoding; } cases[] = {
      {"DestFile=/o/a.csv\nEncoding=UTF-8\n", "/o/a.csv", "UTF-8"},
      {"DataFile=/o/b.csv\n", "/o/b.csv", "ANSI"},
      {"DestFile=/o/a.csv\nDataFile=/o/b.csv\n", "/o/a.csv", "ANSI"},
      {"DestFile=\nDataFile=/o/b.csv\nUseUnicode=1\n", "/o/b.csv", ucs2},
      {"Encoding=Unicode\nUseUnicode=0\n", "", ucs2},
      {"Encoding=UTF-8 + BOM\n", "", "UTF-8BOM"},
      {"Encoding=\nUseUnicode=True\n", "", ucs2},
      {"UseUnicode=-1\n", "", ucs2},
      {"UseUnicode=0\n", "", "ANSI"},
  };
  for (auto& c : cases) {
    auto o = Load(c.keys);
    EXPECT_EQ(o->GetDestFile(), c.file) << c.keys;
    EXPECT_EQ(o->GetEncoding(), c.encoding) << c.keys;
  }
  // An empty or "yes" UseUnicode is refused rather than read as false.
  for (const char* bad : {"UseUnicode=\n", "UseUnicode=yes\n"}) {
    try {
      Load(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid boolean value"), std::string::npos);
    }
  }
}

TEST_F(FileDestOptionsTest, FieldsKeyLoadsBothSeparatorsAndAppends) {
  // Items split on "|" and their parts on ";" or, as in the second case, ",". The parts used are
  // the name, then the date format third and the null text fourth; extra parts such as "more" are
  // ignored. Loaded items are appended after the existing Pre. Only non-empty formats and null
  // texts are kept, as name=value entries.
  struct Case { const char* fields; const char* names; const char* dates; const char* nullIfs; } cases[] = {
      {"Amount;;yyyy-mm-dd;|Name;x;;N/A;more", "Pre|Amount|Name", "Amount=yyyy-mm-dd", "Name=N/A"},
      {"Amount,,yyyy-mm-dd,", "Pre|Amount", "Amount=yyyy-mm-dd", ""},
      {"", "Pre", "", ""},
  };
  for (auto& c : cases) {
    test::WriteFile(File("s.qsn"), std::string("[Convert]\nFields=") + c.fields + "\n");
    auto o = NewModel<TFileDestOptions>("Csv");
    o->AddLoadedDestItem({"Pre", "", "", false});
    o->LoadFromFile(File("s.qsn"), "Convert");
    EXPECT_EQ(o->DestNames.Join("|"), c.names) << c.fields;
    EXPECT_EQ(o->DestDateFormats.Join("|"), c.dates) << c.fields;
    EXPECT_EQ(o->DestNullIfs.Join("|"), c.nullIfs) << c.fields;
  }
  try {
    // An item of three parts is refused with this message.
    Load("Fields=a;b;c\n");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TFileDestOptions.LoadFromFile, Parse Fields Error.");
  }
}

// Keys are written with CRLF endings in the order DestFile, Encoding, the export options' own
// keys, then Fields.
TEST_F(FileDestOptionsTest, SavesInOrderAndRoundTrips) {
  auto o = NewModel<TFileDestOptions>("Csv");
  o->SetDestFile("/o/a.csv");
  o->SetEncoding("UTF-8");
  Export(*o).Title = "T";
  o->AddLoadedDestItem({"Amount", "yyyy-mm-dd", "", true});
  o->AddLoadedDestItem({"Name", "", "N/A", false});
  o->SaveToFile(File("s.qsn"), "Convert");
  const std::string text =
      "[Convert]\r\nDestFile=/o/a.csv\r\nEncoding=UTF-8\r\nFakeTitle=T\r\nFields=Amount;;yyyy-mm-dd;|Name;;;N/A\r\n";
  EXPECT_EQ(test::ReadFile(File("s.qsn")), text);
  auto back = NewModel<TFileDestOptions>("Csv");
  back->LoadFromFile(File("s.qsn"), "Convert");
  // The reload still counts as the same even though the numeric mark was lost, because IsSame
  // ignores numeric marks.
  EXPECT_TRUE(back->IsSame(*o));
  back->SaveToFile(File("s2.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s2.qsn")), text);
}

// A column header may hold "=": its date format and null text must reach the writer and
// survive a save (they were looked up by the text before the first "=" and lost).
TEST_F(FileDestOptionsTest, ColumnNameHoldingEqualsKeepsItsSettings) {
  // The first item's name is "a=b" and the second's is "a". Look-ups must treat each name whole,
  // so "a" gets no date format and its own null text N/A.
  auto o = Load("Fields=a=b;;yyyy;-|a;;;N/A\n");
  EXPECT_EQ(o->GetItemDateFormat(0), "yyyy");
  EXPECT_EQ(o->GetItemDateFormat(1), "");
  EXPECT_EQ(o->DestNullIfs.Values("a=b", o->DestNames), "-");
  EXPECT_EQ(o->DestNullIfs.Values("a", o->DestNames), "N/A");
  o->SaveToFile(File("s2.qsn"), "Convert");
  // Saving writes the name "a=b" back whole, with its format and null text.
  EXPECT_NE(test::ReadFile(File("s2.qsn")).find("Fields=a=b;;yyyy;-|a;;;N/A\r\n"), std::string::npos);
  auto back = NewModel<TFileDestOptions>("Csv");
  back->LoadFromFile(File("s2.qsn"), "Convert");
  EXPECT_TRUE(back->IsSame(*o));
}

// Each change touches one saved setting on a fresh copy of the same options; each must make IsSame
// false.
TEST_F(FileDestOptionsTest, IsSameComparesEverySavedSettingButNotTheNumericMarks) {
  auto make = [] {
    auto o = NewModel<TFileDestOptions>("Csv");
    o->SetDestFile("/o/a.csv");
    o->AddLoadedDestItem({"A", "yyyy", "-", false});
    return o;
  };
  auto base = make();
  std::vector<std::function<void(TFileDestOptions&)>> changes = {
      [](TFileDestOptions& o) { o.SetDestFile("/o/b.csv"); },
      [](TFileDestOptions& o) { o.SetEncoding("UTF-8"); },
      [](TFileDestOptions& o) { Export(o).Title = "x"; },
      [](TFileDestOptions& o) { o.DestNames[0] = "B"; },
      [](TFileDestOptions& o) { o.DestDateFormats[0] = "A=mm"; },
      [](TFileDestOptions& o) { o.DestNullIfs.Clear(); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    auto o = make();
    EXPECT_TRUE(o->IsSame(*base));
    changes[i](*o);
    EXPECT_FALSE(o->IsSame(*base)) << i;
  }
  auto numeric = make();
  // A numeric mark is read by IsItemNumeric by name, yet it is not compared.
  numeric->DestNumericNames.Add("A");
  EXPECT_TRUE(numeric->IsSame(*base));
  EXPECT_TRUE(numeric->IsItemNumeric(0));
}

TEST_F(FileDestOptionsTest, GridItemsKeepADateFormatOnlyWhenTheMatcherAcceptsTheColumn) {
  auto o = NewModel<TFileDestOptions>("Csv");
  o->AddDestItem({"A", "yyyy", "", false});
  // The file target's default matcher keeps the format for AddDestItem.
  EXPECT_EQ(o->GetItemDateFormat(0), "yyyy");  // the file matcher accepts every column
  // A bare TDateFormatMatcher accepts no column.
  o->DateFormatMatcher = std::make_unique<TDateFormatMatcher>();  // accepts none
  o->AddDestItem({"B", "yyyy", "", false});
  o->AddLoadedDestItem({"C", "yyyy", "", false});
  EXPECT_EQ(o->GetItemDateFormat(1), "");
  // AddDestItem drops B's format under the new matcher, while AddLoadedDestItem keeps C's without
  // asking it.
  EXPECT_EQ(o->GetItemDateFormat(2), "yyyy");
}

TEST_F(FileDestOptionsTest, PrepareConvertMakesAndConfiguresTheWriter) {
  auto o = NewModel<TFileDestOptions>("Csv");
  o->SetDestFile(File("out.csv"));
  o->SetEncoding("UTF-8BOM");
  o->AddLoadedDestItem({"A", "yyyy", "", true});
  o->ItemOfSet = true;
  // PrepareConvert makes the writer through the export options and gives it the file, the encoding
  // and the item names. It also fills the table structure's date formats and numeric columns from
  // the items, and passes ItemOfSet on.
  o->PrepareConvert();
  auto& writer = Export(*o).Writer();
  EXPECT_EQ(o->DataWriter, &writer);
  EXPECT_EQ(writer.GetFileName(), File("out.csv"));
  EXPECT_EQ(writer.GetEncoding(), "UTF-8BOM");
  EXPECT_EQ(writer.GetColumnNames().Join("|"), "A");
  EXPECT_EQ(o->ExportOptions->TableStruct->DateFormats.Join("|"), "A=yyyy");
  EXPECT_EQ(o->ExportOptions->TableStruct->NumericColumns.Join("|"), "A");
  EXPECT_TRUE(o->ExportOptions->ItemOfSet);
  EXPECT_EQ(o->GetDestDesc(), "File: " + File("out.csv") + " Fake");
  // FreeDataWriter leaves DataWriter null, so a later PrepareConvert starts from no writer.
  o->FreeDataWriter();
  EXPECT_EQ(o->DataWriter, nullptr);

  // The home folder exists as a directory, so PrepareConvert refuses it with a message naming the
  // path.
  o->SetDestFile(Home());  // a folder cannot be written as a file
  try {
    o->PrepareConvert();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write \"" + Home() + "\": a folder of that name is in its place.");
  }
}

TEST_F(FileDestOptionsTest, ManyToOneFittingMapsByNameOrResets) {
  auto list = [](const char* text) {
    TStringList l;
    SplitString(text, "|", l);
    return l;
  };
  const char* files[] = {"a|b", "b|a|c", "a"};
  // With the Map type, the first file fixes the writer's columns a|b. Each later file maps its
  // columns to their place there: b|a|c gives 1|0|-1, and -1 marks c, which the first file lacks.
  // With the Reset type there is no index map, and the writer's columns follow each file.
  struct Case { const char* type; const char* maps[3]; const char* columns[3]; } cases[] = {
      {NTo1AdjustTypeMap, {"0|1", "1|0|-1", "0"}, {"a|b", "a|b", "a|b"}},
      {NTo1AdjustTypeReset, {"", "", ""}, {"a|b", "b|a|c", "a"}},
  };
  for (auto& c : cases) {
    auto o = NewModel<TFileDestOptions>("Csv");
    o->SetDestFile(File("out.csv"));
    Export(*o).AdjustType = c.type;
    o->PrepareConvert();
    for (int i = 0; i < 3; ++i) {
      // Only the first pass is marked as the first item, which is what lets the Map type record
      // that file's columns.
      o->FirstItem = i == 0;
      o->AdjustForNTo1(list(files[i]));
      // The destination names always follow the current file, whatever the type.
      EXPECT_EQ(o->DestNames.Join("|"), files[i]);
      EXPECT_EQ(Export(*o).Writer().GetIndexMap().Join("|"), c.maps[i]) << c.type << i;
      EXPECT_EQ(Export(*o).Writer().GetColumnNames().Join("|"), c.columns[i]) << c.type << i;
    }
  }
}

TEST_F(FileDestOptionsTest, TargetThatIsTheSourceFileIsRefused) {
  auto source = NewModel<test::TFakeSourceOptions>();
  source->SetSourceFile(Data("in.csv", "a\n1\n"));
  std::filesystem::create_directory(File("sub"));
  auto dest = NewModel<TFileDestOptions>("Csv");
  // sub is created above so that sub/.. resolves back to the folder of in.csv.
  dest->SetDestFile(File("sub/../in.csv"));  // another spelling of the same file
  EXPECT_THROW(CheckTargetIsNotSource(*source, *dest), Exception);
  std::filesystem::create_symlink(File("in.csv"), File("link.csv"));
  dest->SetDestFile(File("link.csv"));
  // A symbolic link to the source is also recognised as the source.
  EXPECT_THROW(CheckTargetIsNotSource(*source, *dest), Exception);
  dest->SetDestFile(File("out.csv"));  // missing target
  // A target that does not exist yet, or a different existing file, passes the check.
  EXPECT_NO_THROW(CheckTargetIsNotSource(*source, *dest));
  dest->SetDestFile(Data("other.csv", "a\n"));
  EXPECT_NO_THROW(CheckTargetIsNotSource(*source, *dest));
}

}  // namespace
}  // namespace quarlen
