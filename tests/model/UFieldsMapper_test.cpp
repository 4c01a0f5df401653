// The field map: parsing its text, building the first map of an item, checking a map and
// applying it to the source selection and the destination columns.
#include "model/UFieldsMapper.h"

#include <gtest/gtest.h>

#include "model/SessionTestFactory.h"
#include "model/UFieldsMapItemInfo.h"
#include "model/UFieldsMapStringTranslator.h"

namespace quarlen {
namespace {

// A target that already has columns, or that may create the ones it lacks.
class TColumnsDest : public TFileDestOptions {
 public:
  // Names that NewNameList hands back as the columns the target already has.
  TStringList Existing;
  // Returned by CanCreateColumns; false unless a test sets it.
  bool MayCreate = false;
  using TFileDestOptions::TFileDestOptions;
  TStringList NewNameList() const override { return Existing; }
  bool CanCreateColumns() const override { return MayCreate; }
};

// Each test gets a source whose item is a one-row CSV with the header columns id, Name and born,
// and a Csv file destination made by the session factory.
class FieldsMapTest : public test::SessionTest {
 protected:
  FieldsMapTest() {
    Source = NewModel<test::TFakeSourceOptions>();
    Source->SetSourceItem(Data("in.csv", "id,Name,born\n1,a,2024-01-31\n"));
    // Refreshed after the item is set, so the mapper and translator tests see the three header
    // columns.
    Source->Refresh();
    Dest = Factory->NewDestOptions("Csv");
  }
  std::unique_ptr<test::TFakeSourceOptions> Source;
  std::unique_ptr<TDestOptions> Dest;
};

TEST_F(FieldsMapTest, TextParsesIntoRecords) {
  // Records split on "|" and fields on ";" in the order selected flag, source name, destination
  // column, date format, numeric flag. The spaces around the whole text are dropped. -1, 1 and
  // TRUE all read as true. Missing trailing fields give an empty string or false, as the second
  // record "0;b;" shows.
  auto infos = StrToFieldsMapItemInfos(" -1;a;A;yyyy-mm-dd;1|0;b;|TRUE;c;C ");
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_TRUE(infos[0].Selected);
  EXPECT_EQ(infos[0].DestColumn, "A");
  EXPECT_EQ(infos[0].DateFormat, "yyyy-mm-dd");
  EXPECT_TRUE(infos[0].IsNumeric);
  EXPECT_FALSE(infos[1].Selected);
  EXPECT_EQ(infos[1].DestColumn, "");
  EXPECT_TRUE(infos[2].Selected);
  EXPECT_EQ(infos[2].DateFormat, "");
  EXPECT_FALSE(infos[2].IsNumeric);
  // Empty text gives no records rather than one empty record.
  EXPECT_TRUE(StrToFieldsMapItemInfos("").empty());
  // A flag that is neither a number nor TRUE/FALSE is refused in the first or fifth field. A
  // record with fewer than three fields fails on the index of the missing destination field, 2.
  struct Case {
    const char* text;
    const char* error;
  } errors[] = {
      {"yes;a;b", "'yes' is not a valid boolean value"},
      {"1;a;b;;maybe", "'maybe' is not a valid boolean value"},
      {"1;a", "List index out of bounds (2)"},
  };
  for (auto& c : errors) {
    try {
      StrToFieldsMapItemInfos(c.text);
      // Reached only when the parse threw nothing.
      ADD_FAILURE() << c.text;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// CheckFieldsMap returns the first problem it meets as a message, or an empty string when the map
// is usable.
TEST_F(FieldsMapTest, CheckNamesTheFirstProblem) {
  TFieldsMapper mapper(Source.get(), Dest.get());
  struct Case {
    const char* map;
    const char* message;
  } cases[] = {
      {"", "please select fields"},
      {"0;a;x|0;b;y", "please select fields"},
      {"1;a;x|0;b;|1;c;x", "Destination field #3 should not same as destination field #1 please change it"},
      {"1;a;|1;b;y|1;c;y", "please config field #1"},
      {"1;a;x|1;b;X", ""},
      {"1;a;x|0;b;x", ""},
  };
  // Unselected records count for nothing, so an empty or all-0 map asks for a selection, and a
  // duplicate among unselected ones is allowed. Duplicates are found by exact text: "x" and "X"
  // pass. In "1;a;|1;b;y|1;c;y" the empty destination of field #1 is reported before the later
  // duplicate "y". In the third case, field #3 is compared with #1 while the unselected #2 is
  // skipped.
  for (auto& c : cases) EXPECT_EQ(mapper.CheckFieldsMap(c.map), c.message) << c.map;
}

TEST_F(FieldsMapTest, BuildListsEverySourceColumnUnmappedForFileTargets) {
  TFieldsMapper mapper(Source.get(), Dest.get());
  // A plain file target lists every source column unselected with an empty destination, date
  // format and a 0 numeric flag.
  mapper.BuildFieldsMap();
  EXPECT_EQ(mapper.FieldsMap, "0;id;;;0|0;Name;;;0|0;born;;;0");

  auto dest = NewModel<TColumnsDest>("Csv");
  TFieldsMapper toColumns(Source.get(), dest.get());
  // Set after the mapper is made; BuildFieldsMap reads the target's names each time it runs.
  dest->Existing = TStringList{"NAME", "ID"};
  toColumns.BuildFieldsMap();
  // Source names match existing columns without regard to letter case and take the target's
  // spelling (id to ID, Name to NAME). born has no match and stays unselected.
  EXPECT_EQ(toColumns.FieldsMap, "-1;id;ID;;0|-1;Name;NAME;;0|0;born;;;0");
  dest->MayCreate = true;
  toColumns.BuildFieldsMap();
  // Being allowed to create columns changes nothing while the target has some; born still stays
  // unmapped.
  EXPECT_EQ(toColumns.FieldsMap, "-1;id;ID;;0|-1;Name;NAME;;0|0;born;;;0");
  dest->Existing.Clear();
  toColumns.BuildFieldsMap();
  // With no existing columns and creation allowed, every source column is selected under its own
  // name.
  EXPECT_EQ(toColumns.FieldsMap, "-1;id;id;;0|-1;Name;Name;;0|-1;born;born;;0");
}

TEST_F(FieldsMapTest, TranslateSelectsColumnsByPositionAndAddsTargets) {
  // Starts with a selection and a destination column that the translation must replace rather than
  // extend.
  Source->AddSelectedColumn(0, "id");
  Dest->DestNames.Add("old");
  TFieldsMapStringTranslator translator(Source.get(), Dest.get());
  // Only selected records count. Each takes its position in the map as its source index: b is
  // record 1 and c is record 2. The names given in the map are not looked up in the source. Their
  // destination columns B and C become the target items in order, and the last field sets each
  // item's numeric flag.
  translator.Translate("0;a;;;0|-1;b;B;;0|1;c;C;;1");
  EXPECT_EQ(Source->SelectedIndexes.Join("|"), "1|2");
  EXPECT_EQ(Source->SelectedNames.Join("|"), "b|c");
  EXPECT_EQ(Dest->DestNames.Join("|"), "B|C");
  EXPECT_FALSE(Dest->IsItemNumeric(0));
  EXPECT_TRUE(Dest->IsItemNumeric(1));

  // An empty map clears both the source selection and the target items.
  translator.Translate("");
  EXPECT_EQ(Source->SelectedColumnCount(), 0);
  EXPECT_EQ(Dest->ItemCount(), 0);
}

}  // namespace
}  // namespace quarlen
