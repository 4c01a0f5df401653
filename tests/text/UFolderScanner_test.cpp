/*
 * Tests the folder scanner's listing of files that match a mask. The tests cover sorted order,
 * recursion, and the reasons recorded in LeftOut for matching entries that are not regular files.
 * Each test sets the folder, mask and recursion flag before calling Scan, then reads Files,
 * FileCount, FirstFile and LeftOut. Scan adds to earlier results, and only Clear empties them.
 * MatchesFileMask is also tested on its own, without touching the disk.
 */
#include "text/UFolderScanner.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Runs one scan on a fresh scanner and returns the listed paths. If firstFile is given, it also
// receives the scanner's FirstFile.
std::vector<std::string> Scan(const std::string& folder, const std::string& mask, bool recursive,
                              std::string* firstFile = nullptr) {
  TFolderScanner scanner;
  scanner.SetFolder(folder);
  scanner.SetMask(mask);
  scanner.SetRecursive(recursive);
  scanner.Clear();
  scanner.Scan();
  // FileCount is kept apart from the Files list, so every call checks that the two agree.
  EXPECT_EQ(scanner.FileCount, scanner.Files.Count());
  if (firstFile) *firstFile = scanner.FirstFile;
  return scanner.Files.Items();
}

}  // namespace

// Scan lists only a.csv and d.csv, though MatchesFileMask alone accepts A.CSV for "*.csv" below.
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
  // d.csv is empty, so the first non-empty match, a.csv, becomes FirstFile.
  EXPECT_EQ(first, folder + "a.csv");
  // Empty files do not become the sample file; the next one does.
  EXPECT_EQ(Scan(folder, "d*.*", false, &first), (std::vector<std::string>{folder + "d.csv"}));
  // The only match is empty, so FirstFile stays unset.
  EXPECT_EQ(first, "");
}

// The expected order is by byte value: uppercase before lowercase, and the name whose first byte
// is above 0x7F last. .DS_Store and the folder sub are left out.
TEST(FolderScanner, AllFilesSortedSkippingDsStore) {
  test::TempDir dir;
  for (const char* name : {"zeta.csv", ".DS_Store", "README", "Alpha.txt", "\xC3\xA9t\xC3\xA9.csv", "b"})
    test::WriteFile(dir.File(name), "x");
  std::filesystem::create_directory(dir.File("sub"));
  const std::string folder = dir.Path() + "/";
  // A folder given with a doubled slash still yields paths with a single separator.
  EXPECT_EQ(Scan(dir.Path() + "//", "*.*", false),
            (std::vector<std::string>{folder + "Alpha.txt", folder + "README", folder + "b",
                                      folder + "zeta.csv", folder + "\xC3\xA9t\xC3\xA9.csv"}));
  // A missing folder yields an empty list, with no exception.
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
  // The scanner adds a trailing separator to the folder it was given.
  EXPECT_EQ(scanner.Folder, root);
  EXPECT_EQ(scanner.Files.Items(),
            (std::vector<std::string>{root + "top.csv", root + "a/first.csv", root + "a/link.csv",
                                      root + "b/mid.csv", root + "b/inner/deep.csv"}));
  EXPECT_EQ(scanner.FirstFile, root + "top.csv");
  scanner.Scan();  // a second scan adds to what is there
  // Five files from each of two scans give ten.
  EXPECT_EQ(scanner.FileCount, 10);
}

// A socket bound at `path`; the entry stays when the descriptor is closed.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL, so a path of that length or longer fails instead
  // of being cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor leaves the socket entry on disk, which is all the test needs.
  if (fd >= 0) close(fd);
  return bound;
}

// Whatever matches the mask but is no file to read is named with what it is, once per scan;
// what does not match, and a folder the recursive scan enters, are not.
TEST(FolderScanner, EntriesThatMatchButAreNoFilesAreNamedWithWhatTheyAre) {
  test::TempDir dir;
  const std::string root = dir.Path() + "/";
  test::WriteFile(root + "a.csv", "x");
  ASSERT_EQ(mkfifo((root + "pipe.csv").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((root + "pipe.txt").c_str(), 0600), 0);
  ASSERT_TRUE(MakeSocket(root + "sock.csv")) << root;
  std::filesystem::create_directories(root + "sub.csv");
  test::WriteFile(root + "sub.csv/in.csv", "x");
  std::filesystem::create_directory_symlink(root + "sub.csv", root + "link.csv");
  std::filesystem::create_symlink(root + "gone", root + "dangling.csv");
  std::filesystem::create_symlink(root + "loop2.csv", root + "loop1.csv");
  std::filesystem::create_symlink(root + "loop1.csv", root + "loop2.csv");
  // In the recursive case sub.csv is entered and so is not reported. link.csv is still reported as
  // a folder because links are not followed.
  const struct {
    bool Recursive;
    std::vector<std::string> Files, LeftOut;
  } cases[] = {
      {false,
       {root + "a.csv"},
       {"Not a regular file: " + root + "dangling.csv is a link to nothing",
        "Not a regular file: " + root + "link.csv is a folder",
        "Not a regular file: " + root + "loop1.csv is a loop of links",
        "Not a regular file: " + root + "loop2.csv is a loop of links",
        "Not a regular file: " + root + "pipe.csv is a named pipe (FIFO)",
        "Not a regular file: " + root + "sock.csv is a socket", "Not a regular file: " + root + "sub.csv is a folder"}},
      {true,
       {root + "a.csv", root + "sub.csv/in.csv"},
       {"Not a regular file: " + root + "dangling.csv is a link to nothing",
        "Not a regular file: " + root + "link.csv is a folder",
        "Not a regular file: " + root + "loop1.csv is a loop of links",
        "Not a regular file: " + root + "loop2.csv is a loop of links",
        "Not a regular file: " + root + "pipe.csv is a named pipe (FIFO)",
        "Not a regular file: " + root + "sock.csv is a socket"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Recursive);
    TFolderScanner scanner;
    scanner.SetFolder(root);
    scanner.SetMask("*.csv");
    scanner.SetRecursive(c.Recursive);
    scanner.Scan();
    EXPECT_EQ(scanner.Files.Items(), c.Files);
    EXPECT_EQ(scanner.FirstFile, root + "a.csv");
    EXPECT_EQ(scanner.LeftOut, c.LeftOut);
    // Clear also empties LeftOut, so the reasons do not carry over into a later scan.
    scanner.Clear();
    EXPECT_TRUE(scanner.LeftOut.empty());
  }
}

// In these cases "?" stands for exactly one character, case is ignored, and "*.*" or "data.*" also
// match names with no dot. "*b" needs the name to end in b.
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
