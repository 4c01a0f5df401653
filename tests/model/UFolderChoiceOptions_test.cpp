// The folder source chooser: its keys and the older mask key, the scan and item names, and
// the move of converted files.
#include "model/UFolderChoiceOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ULog.h"
#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

// Keeps every message its logger passes on, for exact comparison.
struct TCaptureAppender : TLogAppender {
  std::vector<std::string> Lines;
  void Append(const std::string& message) override { Lines.push_back(message); }
};

class FolderChoiceOptionsTest : public test::ModelTest {
 protected:
  // Listens on both the cmdline and global loggers. Builds in/ with two CSV files, a text file and
  // sub/c.csv, to test the filter, recursion and relative names.
  FolderChoiceOptionsTest() {
    TLog::GetLogger("cmdline")->AddAppender(&FCmdline);
    TLog::GlobalLogger()->AddAppender(&FGlobal);
    std::filesystem::create_directories(File("in/sub"));
    Data("in/a.csv", "a\n1\n");
    Data("in/b.csv", "a\n2\n");
    Data("in/note.txt", "x\n");
    Data("in/sub/c.csv", "a\n3\n");
  }
  ~FolderChoiceOptionsTest() override {
    TLog::GetLogger("cmdline")->RemoveAppender(&FCmdline);
    TLog::GlobalLogger()->RemoveAppender(&FGlobal);
  }
  // Writes the keys under [Convert] and loads them into a fresh folder chooser.
  std::unique_ptr<TFolderChoiceOptions> Load(const std::string& keys) {
    test::WriteFile(File("s.qsn"), "[Convert]\n" + keys);
    auto o = NewModel<TFolderChoiceOptions>();
    o->LoadFromFile(File("s.qsn"), "Convert");
    return o;
  }
  TCaptureAppender FCmdline, FGlobal;
};

TEST_F(FolderChoiceOptionsTest, LoadsKeysWithTheOlderMaskKey) {
  std::string folder = "DataFolder=" + File("in") + "\n";
  // A non-empty Filter wins over the older Ext key, which becomes "*." plus the extension. An Ext
  // of "all", an empty Ext or a missing one gives "*.*", as does a file with neither key.
  struct Case { std::string keys; const char* filter; bool recursive, move, nameColumn; const char* moveTo; } cases[] = {
      {"Filter=*.txt\nExt=csv\n", "*.txt", false, false, false, ""},
      {"Ext=csv\nRecursive=1\n", "*.csv", true, false, false, ""},
      {"Filter=\nExt=dat\nRecursive=true\n", "*.dat", false, false, false, ""},
      {"Ext=all\nMoveFiles=1\nMoveToFolder=/done\n", "*.*", false, true, false, "/done"},
      {"Ext=\nFileNameAsColumn=1\n", "*.*", false, false, true, ""},
      {"", "*.*", false, false, false, ""},
  };
  for (auto& c : cases) {
    auto o = Load(folder + c.keys);
    EXPECT_EQ(o->Filter, c.filter) << c.keys;
    EXPECT_EQ(o->Recursive, c.recursive) << c.keys;
    EXPECT_EQ(o->MoveFiles, c.move) << c.keys;
    EXPECT_EQ(o->MoveToFolder, c.moveTo) << c.keys;
    EXPECT_EQ(o->FileNameAsColumn, c.nameColumn) << c.keys;
  }
}

TEST_F(FolderChoiceOptionsTest, EmptyFolderIsRefusedAndAMissingOneIsLogged) {
  try {
    Load("DataFolder=\nFilter=*.*\n");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // An empty DataFolder is refused at load with this message.
    EXPECT_STREQ(e.what(), "The session names no source folder (\"DataFolder\" is empty).");
  }
  auto fresh = NewModel<TFolderChoiceOptions>();
  fresh->Refresh();  // without a folder: no items, and the root is never scanned
  EXPECT_EQ(fresh->GetItemCount(), 0);
  // A folder that does not exist still loads, with no items and an error line on cmdline.
  auto o = Load("DataFolder=" + File("gone") + "\n");
  EXPECT_EQ(o->GetItemCount(), 0);
  ASSERT_FALSE(FCmdline.Lines.empty());
  EXPECT_EQ(FCmdline.Lines.back(), "[error]\tFolder " + File("gone") + " not exist.");
}

TEST_F(FolderChoiceOptionsTest, ScansAndNamesItemsRelativeToTheFolder) {
  auto o = Load("DataFolder=" + File("in") + "\nFilter=*.csv\nRecursive=1\n");
  EXPECT_EQ(o->GetItemNames().Join("|"), "a.csv|b.csv|sub/c.csv");
  EXPECT_EQ(o->GetItemCount(), 3);
  EXPECT_EQ(o->GetFirstItem(), File("in/a.csv"));
  EXPECT_EQ(o->IndexOfItem("sub/c.csv"), 2);
  // A full path is accepted too and gives the same index as its relative name.
  EXPECT_EQ(o->IndexOfItem(File("in/b.csv")), 1);
  EXPECT_EQ(o->IndexOfItem("B.csv"), -1);  // names differ by letter case, as the files do
  EXPECT_EQ(o->ToFullName("sub/c.csv"), File("in/sub/c.csv"));
  // A leading "/" is read as relative to the folder, not as the file system root.
  EXPECT_EQ(o->ToFullName("/sub/c.csv"), File("in/sub/c.csv"));
  EXPECT_EQ(o->ToRelativeName(File("in/sub/c.csv")), "sub/c.csv");
  // A path outside the folder comes back unchanged.
  EXPECT_EQ(o->ToRelativeName("/elsewhere/x.csv"), "/elsewhere/x.csv");
  EXPECT_EQ(o->ItemNameOf("sub/c.csv"), "sub/c");
  EXPECT_EQ(o->ItemNameOf(File("in/sub/c.csv")), "sub/c");
  // Item names are relative names without the extension, so sub/c.csv gives sub/c.
  EXPECT_EQ(o->ItemNameOf("/x.csv"), "x");

  // The folder's name matches only as whole path parts: a folder "csv" of "*.csv" files, or
  // "data" beside "metadata.csv".
  o->DataFolder = "csv";
  // north.csv does not start with the path part "csv", so it is joined to the folder.
  // csv/north.csv already does, and is left as it is.
  EXPECT_EQ(o->ToFullName("north.csv"), "csv/north.csv");
  EXPECT_EQ(o->ToFullName("csv/north.csv"), "csv/north.csv");
  EXPECT_EQ(o->ToRelativeName("csv/sub/north.csv"), "sub/north.csv");
  EXPECT_EQ(o->ItemNameOf("north.csv"), "north");
  o->DataFolder = "data/";
  // A trailing "/" on the folder is allowed, and "data" does not match the start of
  // "metadata.csv".
  EXPECT_EQ(o->ToFullName("metadata.csv"), "data/metadata.csv");
  EXPECT_EQ(o->ToRelativeName("data/metadata.csv"), "metadata.csv");
  o->DataFolder = File("in");

  o->FileNameAsColumn = true;
  o->WithoutFileExt = true;
  auto source = NewModel<test::TFakeSourceOptions>();
  // The third item sets the full path on the source. It names the source by its base name without
  // extension, "c" rather than sub/c, and copies the file-name column flags.
  o->SetSourceItem(*source, 2);
  EXPECT_EQ(source->SourceFile, File("in/sub/c.csv"));
  EXPECT_EQ(source->ItemName, "c");
  EXPECT_TRUE(source->FileNameColumn);
  EXPECT_TRUE(source->FileNameWithoutExt);
}

TEST_F(FolderChoiceOptionsTest, SavesInOrderAndComparesEverySavedSetting) {
  auto o = Load("DataFolder=" + File("in") + "\nRecursive=1\nFilter=*.csv\nMoveFiles=1\nMoveToFolder=/done\nFileNameAsColumn=1\n");
  o->SaveToFile(File("new.qsn"), "Convert");
  // Keys are saved with CRLF endings in the order DataFolder, Recursive, Filter, MoveFiles,
  // MoveToFolder, FileNameAsColumn.
  EXPECT_EQ(test::ReadFile(File("new.qsn")), "[Convert]\r\nDataFolder=" + File("in") +
                                                 "\r\nRecursive=1\r\nFilter=*.csv\r\nMoveFiles=1\r\n"
                                                 "MoveToFolder=/done\r\nFileNameAsColumn=1\r\n");
  std::vector<std::function<void(TFolderChoiceOptions&)>> changes = {
      [](TFolderChoiceOptions& c) { c.DataFolder += "x"; },
      [](TFolderChoiceOptions& c) { c.Filter = "*.*"; },
      [](TFolderChoiceOptions& c) { c.Recursive = false; },
      [](TFolderChoiceOptions& c) { c.MoveFiles = false; },
      [](TFolderChoiceOptions& c) { c.MoveToFolder = "/other"; },
      [](TFolderChoiceOptions& c) { c.FileNameAsColumn = false; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    // substr(11) drops the 11 characters of "[Convert]\r\n", because Load writes its own section
    // header.
    auto copy = Load(test::ReadFile(File("new.qsn")).substr(11));
    EXPECT_TRUE(copy->IsSame(*o));
    changes[i](*copy);
    EXPECT_FALSE(copy->IsSame(*o)) << i;
  }
  auto copy = Load(test::ReadFile(File("new.qsn")).substr(11));
  // WithoutFileExt is neither saved nor compared by IsSame.
  copy->WithoutFileExt = true;  // never saved
  EXPECT_TRUE(copy->IsSame(*o));
}

TEST_F(FolderChoiceOptionsTest, MovesConvertedFilesWithoutReplacingAnyFile) {
  std::filesystem::create_directory(File("done"));
  Data("done/b.csv", "keep\n");
  // done/b.csv already exists, so moving in/b.csv there must fail.
  auto o = Load("DataFolder=" + File("in") + "\nMoveFiles=1\nMoveToFolder=" + File("done") + "\n");
  // Every file is tried; those that stay are named, each on a line of the one error raised.
  const std::string failed = "Move file " + File("in/b.csv") + " to " + File("done/b.csv") + " failed: the target file exists.";
  // b is listed first; its failure does not stop the move of a.
  EXPECT_EQ(test::ErrorOf([&] { o->AfterConvertItems(TStringList{File("in/b.csv"), File("in/a.csv")}); }), failed);
  EXPECT_TRUE(test::PathExists(File("done/a.csv")));
  EXPECT_FALSE(test::PathExists(File("in/a.csv")));
  EXPECT_EQ(test::ReadFile(File("done/b.csv")), "keep\n");  // the existing file is kept
  EXPECT_EQ(test::ReadFile(File("in/b.csv")), "a\n2\n");    // and the source stays
  // Each successful move is logged at debug level on the global logger.
  EXPECT_EQ(FGlobal.Lines.back(), "[debug]\tMove file " + File("in/a.csv") + " to " + File("done/a.csv"));

  o->MoveToFolder = File("missing");
  Data("in/d.csv", "a\n4\n");
  // With a target folder that does not exist, every file fails. Each failure is one line carrying
  // the system's reason, and the lines are joined by "\n" into a single error.
  EXPECT_EQ(test::ErrorOf([&] { o->AfterConvertItems(TStringList{File("in/b.csv"), File("in/d.csv")}); }),
            "Move file " + File("in/b.csv") + " to " + File("missing/b.csv") + " failed: No such file or directory.\n" +
                "Move file " + File("in/d.csv") + " to " + File("missing/d.csv") + " failed: No such file or directory.");
  EXPECT_TRUE(test::PathExists(File("in/b.csv")));

  o->MoveToFolder = "";
  // Moving with no target folder throws. With MoveFiles off, the call does nothing and raises no
  // error.
  EXPECT_THROW(o->AfterConvertItems(TStringList{File("in/b.csv")}), Exception);
  o->MoveFiles = false;
  EXPECT_NO_THROW(o->AfterConvertItems(TStringList{File("in/b.csv")}));
  EXPECT_TRUE(test::PathExists(File("in/b.csv")));
}

}  // namespace
}  // namespace quarlen
