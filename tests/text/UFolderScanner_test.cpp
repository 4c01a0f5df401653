#include "text/UFolderScanner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

using namespace quarlen;

namespace {

std::vector<std::string> Scan(const std::string& folder, const std::string& mask, bool recursive,
                              std::string* firstFile = nullptr) {
  TFolderScanner scanner;
  scanner.SetFolder(folder);
  scanner.SetMask(mask);
  scanner.SetRecursive(recursive);
  scanner.Clear();
  scanner.Scan();
  EXPECT_EQ(scanner.FileCount, scanner.Files.Count());
  if (firstFile) *firstFile = scanner.FirstFile;
  return scanner.Files.Items();
}

}  // namespace

TEST(FolderScanner, MaskExtensionComparedExactlyAndFirstFileNotEmpty) {
  test::TempDir dir;
  test::WriteFile(dir.File("d.csv"), "");
  test::WriteFile(dir.File("a.csv"), "x");
  test::WriteFile(dir.File("B.CSV"), "x");
  test::WriteFile(dir.File("c.txt"), "x");
  test::WriteFile(dir.File("e.csvx"), "x");
  std::string first;
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(Scan(folder, "*.csv", false, &first),
            (std::vector<std::string>{folder + "a.csv", folder + "d.csv"}));
  EXPECT_EQ(first, folder + "a.csv");
  // Empty files do not become the sample file; the next one does.
  EXPECT_EQ(Scan(folder, "d*.*", false, &first), (std::vector<std::string>{folder + "d.csv"}));
  EXPECT_EQ(first, "");
}

TEST(FolderScanner, AllFilesSortedSkippingDsStore) {
  test::TempDir dir;
  for (const char* name : {"zeta.csv", ".DS_Store", "README", "Alpha.txt", "\xC3\xA9t\xC3\xA9.csv", "b"})
    test::WriteFile(dir.File(name), "x");
  std::filesystem::create_directory(dir.File("sub"));
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(Scan(dir.Path() + "//", "*.*", false),
            (std::vector<std::string>{folder + "Alpha.txt", folder + "README", folder + "b",
                                      folder + "zeta.csv", folder + "\xC3\xA9t\xC3\xA9.csv"}));
  EXPECT_TRUE(Scan(dir.File("missing"), "*.*", true).empty());
}

TEST(FolderScanner, RecursiveDepthFirstWithoutFollowingLinks) {
  test::TempDir dir;
  const std::string root = dir.Path() + "/";
  std::filesystem::create_directories(root + "b/inner");
  std::filesystem::create_directories(root + "a");
  test::WriteFile(root + "top.csv", "x");
  test::WriteFile(root + "b/inner/deep.csv", "x");
  test::WriteFile(root + "b/mid.csv", "x");
  test::WriteFile(root + "a/first.csv", "x");
  std::filesystem::create_directory_symlink(root, root + "a/loop");
  std::filesystem::create_symlink(root + "top.csv", root + "a/link.csv");
  TFolderScanner scanner;
  scanner.SetFolder(dir.Path());
  scanner.SetMask("*.csv");
  scanner.SetRecursive(true);
  scanner.Scan();
  EXPECT_EQ(scanner.Folder, root);
  EXPECT_EQ(scanner.Files.Items(),
            (std::vector<std::string>{root + "top.csv", root + "a/first.csv", root + "a/link.csv",
                                      root + "b/mid.csv", root + "b/inner/deep.csv"}));
  EXPECT_EQ(scanner.FirstFile, root + "top.csv");
  scanner.Scan();  // a second scan adds to what is there
  EXPECT_EQ(scanner.FileCount, 10);
}

TEST(FolderScanner, MaskMatching) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"a.csv", "*.csv", true},   {"A.CSV", "*.csv", true},     {"a.csv.bak", "*.csv", false},
      {"README", "*.*", true},    {".hidden", "*.*", true},     {"data", "data.*", true},
      {"d1.txt", "d?.txt", true}, {"d12.txt", "d?.txt", false}, {"x", "*", true},
      {"ab", "a*b*", true},       {"abc", "*b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}
