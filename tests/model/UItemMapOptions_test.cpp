// Whole sets of models as a session holds them, for the three kinds of session: the write
// order of a new session file, byte-exact round trips, the many-to-one flags, and the refusal
// of a target that is the source.
#include "model/UItemMapOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

using test::TModelSet;

class ItemMapOptionsTest : public test::ModelTest {
 protected:
  ItemMapOptionsTest() {
    std::filesystem::create_directories(File("in"));
    Data("in/a.csv", "x,y\n1,2\n");
    Data("in/b.csv", "y,x\n3,4\n");
    Data("in/c.csv", "x\n5\n");
  }
  void SetFolder(TModelSet& set) {
    auto& chooser = static_cast<TFolderChoiceOptions&>(*static_cast<TNItemSourceSetOptions&>(*set.Source).SetChooser);
    chooser.DataFolder = File("in");
    chooser.Filter = "*.csv";
    set.Source->Refresh();
    set.Source->SelectItem(0);
  }
  // Saves, loads into a new set, saves again: both files must be the same bytes, and the
  // loaded set the same as one loaded from the second file.
  // An empty encoding reads back as "ANSI" (from the missing older key), so it is set first.
  void ExpectRoundTrip(TModelSet& set, const std::string& type1, const std::string& type2) {
    if (auto* folder = dynamic_cast<TNItemDestSetOptions*>(set.Dest.get()))
      static_cast<TFolderContainOptions&>(*folder->SetContainer).SetEncoding("UTF-8");
    else
      set.DestOptions().SetEncoding("UTF-8");
    set.Save(File("one.qsn"));
    TModelSet loaded(type1, type2), again(type1, type2);
    loaded.Load(File("one.qsn"));
    loaded.Save(File("two.qsn"));
    EXPECT_EQ(test::ReadFile(File("two.qsn")), test::ReadFile(File("one.qsn")));
    again.Load(File("two.qsn"));
    EXPECT_TRUE(again.IsSame(loaded));
  }
  std::string In() { return File("in"); }
};

TEST_F(ItemMapOptionsTest, OneToOneFileOrderAndRoundTrip) {
  TModelSet set("Csv", "Csv");
  set.SourceOptions().SetSourceFile(File("in/a.csv"));
  set.DestOptions().SetDestFile(File("out.csv"));
  set.Save(File("new.qsn"));
  EXPECT_EQ(test::ReadFile(File("new.qsn")),
            "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Csv\r\nSourceStoreType=\r\n"
            "Columns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=" + File("in/a.csv") +
            "\r\nSourceUrl=\r\nDestFile=" + File("out.csv") + "\r\nEncoding=UTF-8\r\nFakeTitle=\r\nFields=\r\n"
            "LoadRowsType=\r\nLoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=0\r\nLogFile=\r\n");
  set.SourceOptions().AddSelectedColumn(1, "y");
  set.DestOptions().AddLoadedDestItem({"y", "yyyy", "-", false});
  set.Rows->LoadRowsType = "part";
  set.Misc->ErrorsToAllow = 5;
  ExpectRoundTrip(set, "Csv", "Csv");
}

TEST_F(ItemMapOptionsTest, ManyToOneFileOrderRoundTripAndFlags) {
  TModelSet set("CsvSet", "Csv");
  SetFolder(set);
  set.DestOptions().SetDestFile(File("out.csv"));
  set.Save(File("new.qsn"));
  EXPECT_EQ(test::ReadFile(File("new.qsn")),
            "[Convert]\r\nConvertType=FileToFile\r\nSourceType=CsvSet\r\nDestType=Csv\r\nSourceStoreType=\r\n"
            "DataFolder=" + In() + "\r\nRecursive=0\r\nFilter=*.csv\r\nMoveFiles=0\r\nMoveToFolder=\r\n"
            "FileNameAsColumn=0\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=" +
            File("in/a.csv") + "\r\nSourceUrl=\r\nDestFile=" + File("out.csv") +
            "\r\nEncoding=UTF-8\r\nFakeTitle=\r\nFields=\r\nLoadRowsType=\r\nLoadRows=0\r\nSkipRows=0\r\n"
            "ErrorsToAllow=0\r\nLogFile=\r\n");
  set.SourceOptions().ClearSelectedColumns();
  set.SourceOptions().AddSelectedColumn(1, "y");
  ExpectRoundTrip(set, "CsvSet", "Csv");

  std::vector<std::string> flags;
  for (int i = 0; i < set.Map->GetItemCount(); ++i) {
    set.Map->SelectItem(i);
    auto& d = set.DestOptions();
    flags.push_back(set.SourceOptions().ItemName + (d.SharedDest ? "S" : "") + (d.FirstItem ? "F" : "") +
                    (d.LastItem ? "L" : ""));
  }
  EXPECT_EQ(flags, (std::vector<std::string>{"aSF", "bS", "cSL"}));
}

TEST_F(ItemMapOptionsTest, ManyToManyFileOrderAndRoundTrip) {
  TModelSet set("CsvSet", "CsvSet");
  SetFolder(set);
  static_cast<TFolderContainOptions&>(*static_cast<TNItemDestSetOptions&>(*set.Dest).SetContainer)
      .SetDestFolder(File("out"));
  set.Map->LoadFromFile(File("none.qsn"), "Convert");  // items from the folder
  set.Save(File("new.qsn"));
  EXPECT_EQ(test::ReadFile(File("new.qsn")),
            "[Convert]\r\nConvertType=FileToFile\r\nSourceType=CsvSet\r\nDestType=CsvSet\r\nSourceStoreType=\r\n"
            "DataFolder=" + In() + "\r\nRecursive=0\r\nFilter=*.csv\r\nMoveFiles=0\r\nMoveToFolder=\r\n"
            "FileNameAsColumn=0\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=" +
            File("in/a.csv") + "\r\nSourceUrl=\r\nDestFolder=" + File("out") +
            "\r\nEncoding=UTF-8\r\nFakeTitle=\r\nIncludeAllSourceItems=1\r\nSelectedFiles=a.csv,b.csv,c.csv\r\n"
            "LoadRowsType=\r\nLoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=0\r\nLogFile=\r\n");
  static_cast<TNToNItemMapOptions&>(*set.Map).SourceColumnOptions->IncludeAllSourceItems = false;
  ExpectRoundTrip(set, "CsvSet", "CsvSet");
}

TEST_F(ItemMapOptionsTest, FolderSourceSetComparesItsColumnSelection) {
  TModelSet set("CsvSet", "Csv");
  SetFolder(set);
  set.Save(File("s.qsn"));
  TModelSet a("CsvSet", "Csv"), b("CsvSet", "Csv");
  a.Load(File("s.qsn"));
  b.Load(File("s.qsn"));
  EXPECT_TRUE(a.Source->IsSame(*b.Source));
  b.SourceOptions().MapColumns = true;
  EXPECT_FALSE(a.Source->IsSame(*b.Source));
}

TEST_F(ItemMapOptionsTest, TargetThatIsTheSourceIsRefusedBeforeAnythingIsWritten) {
  // Older session files kept both files under "DataFile": the target falls back to the source.
  test::WriteFile(File("old.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Csv\nDataFile=" +
                                       File("in/a.csv") + "\n");
  TModelSet set("Csv", "Csv");
  set.Load(File("old.qsn"));
  EXPECT_EQ(set.DestOptions().GetDestFile(), File("in/a.csv"));
  EXPECT_THROW(set.Map->SelectItem(0), Exception);
  EXPECT_EQ(test::ReadFile(File("in/a.csv")), "x,y\n1,2\n");

  // A many-to-one target inside the folder it reads is refused for that item only.
  TModelSet many("CsvSet", "Csv");
  SetFolder(many);
  many.DestOptions().SetDestFile(File("in/b.csv"));
  EXPECT_NO_THROW(many.Map->SelectItem(0));
  EXPECT_THROW(many.Map->SelectItem(1), Exception);
}

}  // namespace
}  // namespace quarlen
