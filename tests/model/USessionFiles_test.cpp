// The files a session file names, from its keys alone: the same files the loaded session
// names, for every kind of session, older keys and blank-padded values included; the local
// file of a URL source, found without fetching it; and the refusals a URL session gets before
// its download.
#include "model/USessionFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "model/SessionTestFactory.h"
#include "model/UConvertSession.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

class SessionFiles : public test::SessionTest {
 protected:
  void SetUp() override {
    for (const char* name : {"in/a.txt", "in/b c.txt", "in/skip.dat", "in/sub/d.txt", "one.txt"})
      Data(name, "id,name\r\n1,Ann\r\n");
    fs::create_directories(File("out"));
  }
  // A session file of these keys in the section [Convert], or the one named.
  std::string Session(const std::string& keys, const std::string& section = "Convert") {
    return Data("s.qsn", "[" + section + "]\r\nConvertType=FileToFile\r\n" + keys);
  }
};

TEST_F(SessionFiles, TheKeysNameTheFilesTheLoadedSessionNames) {
  const std::string in = File("in"), out = File("out");
  const struct {
    std::string what, keys, section = "Convert";
  } cases[] = {
      {"one file", "SourceType=Txt\r\nDestType=Tsv\r\nSourceFile=" + File("one.txt") + "\r\nDestFile=" + out +
                       "/t.tsv\r\n"},
      {"older keys, blank-padded values, a date in the name",
       "SourceType=Txt\r\nDestType=Tsv\r\nSourceFile=\r\nDataFile=  " + File("one.txt") + " \t\r\nDestFile= " + out +
           "/#yyyy#.tsv \r\n"},
      {"an older layout's section", "SourceType=Txt\r\nDestType=Tsv\r\nSourceFile=" + File("one.txt") +
                                        "\r\nDestFile=" + out + "/t.tsv\r\n", "Export"},
      {"a folder into one file, the older mask key",
       "SourceType=TxtSet\r\nDestType=Tsv\r\nDataFolder=" + in + "\r\nExt=txt\r\nDestFile=" + out + "/all.tsv\r\n"},
      {"a folder and its sub folders into one file",
       "SourceType=TxtSet\r\nDestType=Tsv\r\nDataFolder=" + in + "/\r\nFilter=*.*\r\nRecursive=1\r\nDestFile=" + out +
           "/all.tsv\r\n"},
      {"a folder into a folder",
       "SourceType=TxtSet\r\nDestType=TxtSet\r\nDataFolder=" + in + "\r\nFilter=*.txt\r\nDestFolder=" + out +
           "\r\nFileType=csv\r\n"},
      {"a folder into a folder of its own type",
       "SourceType=TxtSet\r\nDestType=TsvSet\r\nDataFolder=" + in + "\r\nFilter=*.txt\r\nDestFolder=" + out + "\r\n"},
      {"chosen files of a folder", "SourceType=TxtSet\r\nDestType=TsvSet\r\nDataFolder=" + in +
                                       "\r\nFilter=*.*\r\nDestFolder=" + out +
                                       "\r\nIncludeAllSourceItems=0\r\nSelectedFiles=\"b c.txt\",skip.dat\r\n"},
      {"a folder into itself (no target folder named)",
       "SourceType=TxtSet\r\nDestType=TsvSet\r\nDataFolder=" + in + "\r\nFilter=*.txt\r\n"},
      {"a folder into a folder of workbooks",
       "SourceType=TxtSet\r\nDestType=ExcelSet\r\nDataFolder=" + in + "\r\nFilter=*.txt\r\nDestFolder=" + out +
           "\r\nStoreType=1 Table 1 File\r\nFileType=Xlsx (Excel 2007)\r\n"},
      {"a folder into the sheets of one workbook",
       "SourceType=TxtSet\r\nDestType=ExcelSet\r\nDataFolder=" + in + "\r\nFilter=*.txt\r\nDestFile=" + out +
           "/book.xls\r\nStoreType=1 Table 1 Sheet\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Session(c.keys, c.section);
    const TSessionFiles files = SessionFilesOfKeys(*Factory, file);
    auto session = Open(file);
    std::vector<std::string> sources = files.Run.Sources;
    for (const TSourceFolder& folder : files.Run.SourceFolders)
      sources.insert(sources.end(), folder.Files().begin(), folder.Files().end());
    EXPECT_EQ(sources, session->GetSourceFiles());
    EXPECT_EQ(files.Run.Targets, session->GetDestFiles());
    EXPECT_EQ(files.OwnTargets, session->ItemsHaveOwnTargets());
    EXPECT_EQ(files.DownloadFile, "");
  }
}

// What a run learns beside the files it reads and writes: the source folder, where converted
// files go, and the local file of a URL source, found without fetching anything (no downloader
// is registered here: a fetch would raise).
TEST_F(SessionFiles, FoldersMovesAndTheLocalFileOfAUrlSource) {
  TSessionFiles files = SessionFilesOfKeys(
      *Factory, Session("SourceType=TxtSet\r\nDestType=Tsv\r\nDataFolder=" + File("in") +
                        "\r\nFilter=*.txt\r\nRecursive=1\r\nMoveFiles=1\r\nMoveToFolder=" + File("done") +
                        "\r\nDestFile=all.tsv\r\n"));
  ASSERT_EQ(files.Run.SourceFolders.size(), 1u);
  EXPECT_EQ(files.Run.SourceFolders[0].Folder, File("in"));
  EXPECT_EQ(files.Run.SourceFolders[0].Mask, "*.txt");
  EXPECT_TRUE(files.Run.SourceFolders[0].Recursive);
  EXPECT_EQ(files.Run.SourceFolders[0].MoveToFolder, File("done"));
  EXPECT_TRUE(files.Run.Sources.empty());

  files = SessionFilesOfKeys(*Factory, Session("SourceType=Txt\r\nDestType=Tsv\r\nSourceFile= local.csv\r\n"
                                               "SourceUrl=http://127.0.0.1:1/a.csv\r\nDestFile=t.tsv\r\n"));
  EXPECT_EQ(files.DownloadFile, "local.csv");
  EXPECT_EQ(files.Run.Sources, std::vector<std::string>{"local.csv"});
  EXPECT_EQ(files.Run.Targets, std::vector<std::string>{"t.tsv"});
  // A file the keys can not be read from names nothing.
  files = SessionFilesOfKeys(*Factory, File("none.qsn"));
  EXPECT_TRUE(files.Run.Sources.empty() && files.Run.Targets.empty());
}

// Before a URL source is fetched: the refusals the session's first item would give.
TEST_F(SessionFiles, TargetsThatRefuseAUrlSessionBeforeItsDownload) {
  fs::create_directories(File("dl"));
  auto refusal = [&](const std::string& target) {
    const std::string file = Session("SourceType=Txt\r\nDestType=Tsv\r\nSourceFile=" + File("dl/u.csv") +
                                     "\r\nSourceUrl=http://127.0.0.1:1/u.csv\r\nDestFile=" + target + "\r\n");
    return test::ErrorOf([&] { CheckTargetsBeforeDownload(SessionFilesOfKeys(*Factory, file), File("dl/u.csv")); });
  };
  EXPECT_EQ(refusal(""), "No target file is set (\"DestFile\" is empty).");
  EXPECT_EQ(refusal("  "), "No target file is set (\"DestFile\" is empty).");
  EXPECT_EQ(refusal(File("dl/../dl/u.csv")), "The target file \"" + File("dl/../dl/u.csv") + "\" is the source file \"" +
                                                 File("dl/u.csv") + "\"; choose another target file.");
  EXPECT_EQ(refusal(File("out/")), "Cannot write \"" + File("out/") + "\": a name that ends in \"/\" names a folder, not a file.");
  EXPECT_EQ(refusal(File("out/t.tsv")), "");
}

}  // namespace
}  // namespace quarlen
