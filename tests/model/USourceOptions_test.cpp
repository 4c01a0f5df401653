// The source options base: column keys, the sample read, the reader choice, and the
// many-to-one column adapter.
#include "model/USourceOptions.h"

#include <gtest/gtest.h>

#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

using test::TFakeSourceOptions;

class SourceOptionsTest : public test::ModelTest {
 protected:
  std::unique_ptr<TFakeSourceOptions> Source(const std::string& data) {
    auto o = NewModel<TFakeSourceOptions>();
    o->SetSourceFile(Data("in.csv", data));
    return o;
  }
};

TEST_F(SourceOptionsTest, LoadsColumnKeys) {
  struct Case {
    const char* text;
    const char* indexes;  // line-joined by "|"
    const char* names;
    bool map;
  } cases[] = {
      {"Columns=1|3\nSelectedColumnNames=a|c\nMapColumns=1\n", "0|2", "a|c", true},
      {"", "4", "x", false},                                   // missing: unchanged
      {"Columns=\nSelectedColumnNames=\nMapColumns=\n", "4", "x", false},  // empty: unchanged
      {"Columns= 2|1 \nMapColumns=true\n", "1|0", "x", false},  // trimmed; "true" is not "1"
      {"MapColumns=1abc\nSelectedColumnNames=p|\n", "4", "p|", true},
  };
  for (auto& c : cases) {
    test::WriteFile(File("s.qsn"), std::string("[Convert]\n") + c.text);
    auto o = NewModel<TFakeSourceOptions>();
    o->AddSelectedColumn(4, "x");
    o->LoadFromFile(File("s.qsn"), "Convert");
    EXPECT_EQ(o->SelectedIndexes.Join("|"), c.indexes) << c.text;
    EXPECT_EQ(o->SelectedNames.Join("|"), c.names) << c.text;
    EXPECT_EQ(o->MapColumns, c.map) << c.text;
  }
  test::WriteFile(File("s.qsn"), "[Convert]\nColumns=1|x\n");
  EXPECT_THROW(NewModel<TFakeSourceOptions>()->LoadFromFile(File("s.qsn"), "Convert"), Exception);
}

TEST_F(SourceOptionsTest, SavesOneBasedColumnsWithANameForEachColumn) {
  auto o = NewModel<TFakeSourceOptions>();
  o->TSourceOptions::SaveToFile(File("empty.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("empty.qsn")), "[Convert]\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\n");
  o->AddSelectedColumn(0, "a");
  o->AddSelectedColumn(2, "c");
  o->SelectedNames.Delete(1);  // fewer names than numbers still writes one entry per number
  o->MapColumns = true;
  o->TSourceOptions::SaveToFile(File("s.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s.qsn")), "[Convert]\r\nColumns=1|3\r\nSelectedColumnNames=a|\r\nMapColumns=1\r\n");
}

TEST_F(SourceOptionsTest, IsSameComparesEachSavedSetting) {
  auto a = NewModel<TFakeSourceOptions>(), b = NewModel<TFakeSourceOptions>();
  a->AddSelectedColumn(0, "a");
  b->AddSelectedColumn(0, "a");
  EXPECT_TRUE(a->IsSame(*b));
  b->SelectedIndexes[0] = "1";
  EXPECT_FALSE(a->IsSame(*b));
  b->SelectedIndexes[0] = "0", b->SelectedNames[0] = "A";
  EXPECT_FALSE(a->IsSame(*b));
  b->SelectedNames[0] = "a", b->MapColumns = true;
  EXPECT_FALSE(a->IsSame(*b));
}

TEST_F(SourceOptionsTest, SampleRowsFollowTheCountButStopAtTheEndOfData) {
  std::string rows3 = "a,b\n1,2\n3,4\n5,6\n", rows12 = "a,b\n";
  for (int i = 0; i < 12; ++i) rows12 += IntToStr(i) + ",x\n";
  struct Case { std::string data; int reported; size_t samples; } cases[] = {
      {rows3, test::TFakeCsvReader::RealCount, 3}, {rows12, test::TFakeCsvReader::RealCount, 10}, {rows3, 0, 0}, {rows3, -5, 0},
      {rows3, 10, 3},  // the reader promises more rows than it has
  };
  for (auto& c : cases) {
    auto o = Source(c.data);
    o->Reader().ReportedCount = c.reported;
    o->Refresh();
    EXPECT_EQ(o->OriginNames.Join("|"), "a|b");
    EXPECT_EQ(o->SampleRows.size(), c.samples) << c.reported;
  }
  auto o = Source(rows3);
  o->Refresh();
  EXPECT_EQ(o->SampleRows[2].Join("|"), "5|6");
}

TEST_F(SourceOptionsTest, ReaderChoiceFollowsTheSelection) {
  const std::string data = "a,b,c\n1,2,3\n";
  struct Case {
    bool header;
    std::vector<int> columns;
    std::vector<std::string> names;
    bool plain;
    const char* firstValue;
  } cases[] = {
      {true, {0, 1, 2}, {"a", "b", "c"}, true, "1"},
      {true, {0, 1, 2}, {"A", "B", "C"}, false, "1"},  // names compared exactly
      {true, {2, 0, 1}, {"c", "a", "b"}, false, "3"},
      {false, {0, 1, 2}, {}, true, "1"},
      // Without a header a reordered selection of every column still needs the selection
      // reader, or values land under the wrong columns.
      {false, {2, 1, 0}, {}, false, "3"},
      {false, {0, 1}, {}, false, "1"},
  };
  for (auto& c : cases) {
    auto o = Source(data);
    o->Header = c.header;
    o->PrepareConvert();
    o->ClearSelectedColumns();
    for (size_t i = 0; i < c.columns.size(); ++i)
      o->AddSelectedColumn(c.columns[i], c.names.empty() ? o->OriginNames[c.columns[i]] : c.names[i]);
    TDataReader* reader = o->GetDataReader();
    EXPECT_EQ(reader == o->DataReader.get(), c.plain) << c.columns[0] << c.header;
    reader->Open();
    reader->Next();
    EXPECT_EQ(reader->GetValue(0), c.firstValue);
    reader->Close();
  }
  // A header ending in the delimiter has a last column without a name: a selection of the
  // named ones (a session saved when such a column was not offered) is not every column.
  auto o = Source("a,b,\n1,2,3\n");
  o->Header = true;
  o->PrepareConvert();
  EXPECT_EQ(o->OriginNames.Items(), (std::vector<std::string>{"a", "b", ""}));
  o->ClearSelectedColumns();
  o->AddSelectedColumn(0, "a");
  o->AddSelectedColumn(1, "b");
  TDataReader* reader = o->GetDataReader();
  EXPECT_NE(reader, o->DataReader.get());
  reader->Open();
  EXPECT_EQ(reader->GetColumnCount(), 2);
  reader->Next();
  EXPECT_EQ(reader->FilteredValue(1), "2");
  reader->Close();
}

TEST_F(SourceOptionsTest, PrepareConvertCompletesTheSelectionAndMissingNamesReadEmpty) {
  auto o = Source("a,b\n1,2\n");
  o->AddSelectedColumn(7, "gone");
  o->PrepareConvert();  // a number beyond the columns: every column is selected
  EXPECT_EQ(o->SelectedIndexes.Join("|"), "0|1");
  EXPECT_EQ(o->TableStruct->ColumnNames.Join("|"), "a|b");
  EXPECT_EQ(o->ItemName, "in");

  o->ClearSelectedColumns();
  o->AddSelectedColumn(1, "b");
  o->AddSelectedColumn(0, "gone");
  TDataReader* reader = o->GetDataReader();
  EXPECT_EQ(o->SelectedIndexes.Join("|"), "1|-1");
  EXPECT_EQ(o->GetSelectedColumnNames().Join("|"), "b|");
  reader->Open();
  reader->Next();
  EXPECT_EQ(reader->GetValue(0), "2");
  EXPECT_EQ(reader->GetValue(1), "");
}

TEST_F(SourceOptionsTest, ManyToOneAdapterModes) {
  auto list = [](const char* text) {
    TStringList l;
    if (*text) SplitString(text, "|", l);
    return l;
  };
  struct Case {
    const char* earlierRun;  // first file's columns in an earlier run ("" for none)
    const char* firstFile;   // item 0 of this run
    const char* selIndexes;
    const char* selNames;
    const char* laterFile;   // the file Apply runs for
    const char* mode;
    const char* indexes;
    const char* names;
  } cases[] = {
      // first run: the selection applies by number to every file
      {"", "a|b", "1", "b", "b|a|c", "first", "1", "b"},
      // a file with the first file's columns gets them all
      {"a|b", "a|b", "0|1", "a|b", "a|b", "back", "0|1", "a|b"},
      // every column selected, fewer columns than the selection: mapped by name
      {"x", "a|b|c", "0|1|2", "a|b|c", "c|a", "another", "1|-1|0", "a||c"},
      // every column selected, at least as many columns: all of its own
      {"x", "a|b", "0|1", "a|b", "d|e|f", "another", "0|1|2", "d|e|f"},
      // part selected, other columns: the first file's columns by name, ^1 matching too
      {"x", "a|b|c", "0|1", "a|b", "b^1|a^1", "another", "1|0|-1", "a|b|"},
  };
  for (auto& c : cases) {
    TStringList origin, indexes = list(c.selIndexes), names = list(c.selNames);
    TNTo1SourceColumnsAdapter adapter;
    adapter.OriginNames = &origin;
    adapter.SelectedIndexes = &indexes;
    adapter.SelectedNames = &names;
    if (*c.earlierRun) adapter.Classify(list(c.earlierRun));
    indexes = list(c.selIndexes), names = list(c.selNames);
    adapter.Classify(list(c.firstFile));
    EXPECT_EQ(adapter.Mode, c.mode);
    origin = list(c.laterFile);
    adapter.Apply();
    EXPECT_EQ(indexes.Join("|"), c.indexes) << c.laterFile;
    EXPECT_EQ(names.Join("|"), c.names) << c.laterFile;
  }
}

TEST_F(SourceOptionsTest, DebugDescriptionNamesTheSource) {
  auto o = Source("a\n");
  EXPECT_EQ(o->GetDebugDescription(), "DataConvertModel class TFakeSourceOptions\r\nSource:" + File("in.csv"));
}

}  // namespace
}  // namespace quarlen
