// The many-to-many item map: the chosen files in the session, the selection of an item and
// its failures.
#include "model/UNToNItemMapOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

// Fixture whose folder "in" holds a.csv and b.csv, read in that order.
class NToNItemMapTest : public test::ModelTest {
 protected:
  NToNItemMapTest() {
    std::filesystem::create_directories(File("in"));
    Data("in/a.csv", "x,y\n1,2\n");
    Data("in/b.csv", "y\n3\n");
  }
  // A many-to-many model set loaded from the given map keys.
  std::unique_ptr<test::TModelSet> Load(const std::string& keys) {
    // The DataFolder, Filter and DestFolder keys come first, then the caller's map keys. All use
    // "\n" line ends.
    auto set = std::make_unique<test::TModelSet>("CsvSet", "CsvSet");
    test::WriteFile(File("s.qsn"), "[Convert]\nDataFolder=" + File("in") + "\nFilter=*.csv\nDestFolder=" +
                                       File("out") + "\n" + keys);
    set->Load(File("s.qsn"));
    return set;
  }
  static TNToNItemMapOptions& Map(test::TModelSet& set) { return static_cast<TNToNItemMapOptions&>(*set.Map); }
};

TEST_F(NToNItemMapTest, SelectedFilesAreQuotedWhereNeeded) {
  // A name containing a space, a quote or a comma is quoted, with inner quotes doubled. Splitting
  // the joined text gives back the same list.
  TStringList names{"a.csv", "my file.csv", "say \"hi\".csv", "x,y.csv"};
  std::string text = JoinDelimitedNames(names);
  EXPECT_EQ(text, "a.csv,\"my file.csv\",\"say \"\"hi\"\".csv\",\"x,y.csv\"");
  EXPECT_EQ(SplitDelimitedNames(text), names);
  // Unquoted spaces also separate names. Empty text gives no names. A trailing comma gives an
  // empty last name. Spaces around a quoted name are dropped.
  struct Case { const char* text; const char* names; } cases[] = {
      {"a b,c", "a|b|c"}, {"", ""}, {"a,", "a|"}, {"  \"q\" , r", "q|r"},
  };
  for (auto& c : cases) EXPECT_EQ(SplitDelimitedNames(c.text).Join("|"), c.names) << c.text;
  // A NUL in a damaged file ends the list (it used to add empty names without end).
  EXPECT_EQ(SplitDelimitedNames(std::string("a,\0b", 4)).Join("|"), "a|");
  // The NUL just after the closing quote ends the list before ",r" is reached.
  EXPECT_EQ(SplitDelimitedNames(std::string("\"q\"\0,r", 6)).Join("|"), "q");
}

TEST_F(NToNItemMapTest, ItemsComeFromTheFolderOrFromTheListedFiles) {
  // With no keys, or with IncludeAllSourceItems=1, the items are the folder's files in folder
  // order and SelectedFiles is ignored. With 0, only the listed files count, in listed order. A
  // missing or empty list gives no items.
  struct Case { const char* keys; const char* items; } cases[] = {
      {"", "a.csv|b.csv"},
      {"IncludeAllSourceItems=1\nSelectedFiles=b.csv\n", "a.csv|b.csv"},
      {"IncludeAllSourceItems=0\nSelectedFiles=b.csv,\"a.csv\"\n", "b.csv|a.csv"},
      {"IncludeAllSourceItems=0\n", ""},
      {"IncludeAllSourceItems=0\nSelectedFiles=\n", ""},
  };
  for (auto& c : cases) {
    auto set = Load(c.keys);
    TStringList names;
    Map(*set).GetSelectedSourceNames(names);
    EXPECT_EQ(names.Join("|"), c.items) << c.keys;
    // Every item here is selected, so the item count equals the number of names.
    EXPECT_EQ(set->Map->GetItemCount(), names.Count());
  }
}

TEST_F(NToNItemMapTest, SelectingAnItemPointsBothSidesAtIt) {
  auto set = Load("IncludeAllSourceItems=0\nSelectedFiles=b.csv,a.csv\n");
  // With item 0 unselected, item index 0 counts only selected items and maps back to Items[1].
  Map(*set).Items[0].Selected = false;  // only a.csv is converted
  EXPECT_EQ(set->Map->GetItemCount(), 1);
  EXPECT_EQ(Map(*set).GetOriginIndex(0), 1);
  // Selecting an item points the source at in/a.csv and the target at out/a.out, marks the target
  // as part of a set, and stores the stem "a" as the item's DestName.
  set->Map->SelectItem(0);
  EXPECT_EQ(set->SourceOptions().SourceFile, File("in/a.csv"));
  EXPECT_EQ(set->DestOptions().GetDestFile(), File("out/a.out"));
  EXPECT_TRUE(set->DestOptions().ItemOfSet);
  EXPECT_EQ(Map(*set).Items[1].DestName, "a");
  EXPECT_EQ(set->DestOptions().DestNames.Join("|"), "x|y");  // all of the item's own columns
  try {
    // Index 1 is past the one selected item, so GetOriginIndex throws with this exact text.
    set->Map->SelectItem(1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TNToNItemMapOptions.GetOriginIndex(1)");
  }
  // Selecting an item whose file does not exist in the folder throws "<name> not exist.".
  Map(*set).Items[1].SourceName = "gone.csv";
  try {
    set->Map->SelectItem(0);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "gone.csv not exist.");
  }
}

TEST_F(NToNItemMapTest, ToBeCreatedInAnyCaseBecomesTheSourceItemName) {
  // The proposed name "to be CREATED" is matched without regard to letter case. It is replaced by
  // the source item's stem, so item 1 (b.csv) writes to out/b.out.
  struct TProposing : TFileItemMapDestColumnOptions {
    std::string GetDestItemName(int) const override { return "to be CREATED"; }
  };
  auto set = Load("");
  auto columns = NewModel<TProposing>();
  // The column options need the map's items and both set models in place before they are moved
  // into the map.
  columns->Items = &Map(*set).Items;
  columns->SourceSet = set->Source.get();
  columns->DestSet = set->Dest.get();
  Map(*set).DestColumnOptions = std::move(columns);
  set->Map->SelectItem(1);
  EXPECT_EQ(set->DestOptions().GetDestFile(), File("out/b.out"));
}

TEST_F(NToNItemMapTest, OlderFilesWithoutMapColumnsKeepNoColumnSelection) {
  // Without MapColumns=1, the loaded SelectedColumnNames are dropped. With it, they are kept.
  auto old = Load("Columns=2\nSelectedColumnNames=y\n");
  EXPECT_EQ(old->SourceOptions().SelectedNames.Join("|"), "");
  auto current = Load("Columns=2\nSelectedColumnNames=y\nMapColumns=1\n");
  EXPECT_EQ(current->SourceOptions().SelectedNames.Join("|"), "y");
  EXPECT_TRUE(current->SourceOptions().MapColumns);
}

TEST_F(NToNItemMapTest, IsSameComparesItemsAndTheSourceSide) {
  // Map equality covers each item's Selected flag, the IncludeAllSourceItems choice and the number
  // of items.
  auto a = Load(""), b = Load("");
  EXPECT_TRUE(a->Map->IsSame(*b->Map));
  Map(*b).Items[1].Selected = false;
  EXPECT_FALSE(a->Map->IsSame(*b->Map));
  b = Load("");
  Map(*b).SourceColumnOptions->IncludeAllSourceItems = false;
  EXPECT_FALSE(a->Map->IsSame(*b->Map));
  b = Load("");
  Map(*b).Items.pop_back();
  EXPECT_FALSE(a->Map->IsSame(*b->Map));
  // TItemMapItem::IsSame is not symmetric. An item with no destination name matches a named one,
  // but not the other way round.
  TItemMapItem named(true, "a.csv", "A"), unnamed(true, "a.csv");
  EXPECT_TRUE(unnamed.IsSame(named));  // an item without a destination name matches any
  EXPECT_FALSE(named.IsSame(unnamed));
}

}  // namespace
}  // namespace quarlen
