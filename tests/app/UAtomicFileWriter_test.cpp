// Replacing a file all at once: the old file stays until the new one is complete; two runs
// into one file take turns.
#include "app/UAtomicFileWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "app/UAppGlobals.h"
#include "app/ULongStep.h"
#include "app/UUIAgent.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

int FilesIn(const std::string& folder) {
  int n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesOnlyOnCommitAndKeepsThePermissions) {
  test::TempDir dir;
  std::string target = dir.File("out.xls");
  test::WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    TAtomicFileWriter writer(target);
    EXPECT_EQ(fs::path(writer.TempName()).parent_path(), fs::path(target).parent_path());
    writer.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(test::ReadFile(target), "old");
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(AtomicFileWriter, AbandonedOrFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  test::TempDir dir;
  std::string target = dir.File("out.xls");
  test::WriteFile(target, "old");
  {
    TAtomicFileWriter writer(target);
    writer.Stream().WriteBuffer("partial", 7);
  }  // no Commit: an exception went past
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(FilesIn(dir.Path()), 1);

  // A folder in the way of the rename: the commit fails and cleans up.
  std::string folderTarget = dir.File("folder");
  fs::create_directory(folderTarget);
  test::WriteFile(folderTarget + "/inside", "x");
  TAtomicFileWriter writer(folderTarget);
  writer.Stream().WriteBuffer("new", 3);
  EXPECT_NE(test::ErrorOf([&] { writer.Commit(); }), "");
  EXPECT_EQ(FilesIn(dir.Path()), 1);
  EXPECT_TRUE(fs::is_directory(folderTarget));

  EXPECT_EQ(test::ErrorOf([&] { TAtomicFileWriter(dir.File("missing/out.xls")); }).rfind("Cannot create file", 0), 0u);
}

namespace {

// The names in a folder and below it, relative to it.
std::set<std::string> NamesBelow(const std::string& folder) {
  std::set<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().lexically_relative(folder).string());
  return names;
}

void Replace(const std::string& target, const std::string& bytes, bool keepBackup = true) {
  TAtomicFileWriter writer(target);
  writer.Stream().WriteBuffer(bytes.data(), bytes.size());
  writer.Commit(keepBackup);
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// A temporary name fits the folder's longest name however long the target's is (a long one
// keeps its start, whole characters only), and is the target's own: a second writer of the
// same target and a target whose long name begins the same get other names. What a killed
// run left for the target goes with its next writer, and only that.
TEST(AtomicFileWriter, TemporaryNamesFitTheFolderAndBelongToTheirTarget) {
  const std::string euro = "\xE2\x82\xAC";
  const struct {
    std::string name, twin;  // the twin shares all but the end
  } cases[] = {
      {"out.csv", "out.tsv"},
      {std::string(237, 'a') + ".csv", std::string(237, 'a') + ".tsv"},  // 241 bytes: no room for the tag
      {std::string(246, 'a') + ".csv", std::string(246, 'a') + ".tsv"},
      {std::string(251, 'a') + ".csv", std::string(251, 'a') + ".tsv"},  // 255 bytes
      {Repeat(euro, 83) + ".csv", Repeat(euro, 83) + ".tsv"},             // 253 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
    test::TempDir dir;
    const std::string target = dir.File(c.name), twin = dir.File(c.twin);
    std::string left, twinLeft;
    {
      TAtomicFileWriter first(target), second(target), other(twin);
      const std::string name = fs::path(first.TempName()).filename().string();
      EXPECT_LE(name.size(), 255u);
      EXPECT_EQ(fs::path(first.TempName()).parent_path(), fs::path(dir.Path()));
      // A long name is cut before a whole character.
      if (c.name.rfind(euro, 0) == 0) EXPECT_EQ(name.find('~') % euro.size(), 0u) << name;
      EXPECT_NE(first.TempName(), second.TempName());
      EXPECT_NE(first.TempName(), other.TempName());
      EXPECT_NE(second.TempName(), other.TempName());
      left = first.TempName();
      twinLeft = other.TempName();
    }
    EXPECT_EQ(NamesBelow(dir.Path()), std::set<std::string>{}) << "an abandoned writer removes its file";
    // What a killed run leaves: the file, no process holding it.
    test::WriteFile(left, "left by a killed run");
    test::WriteFile(twinLeft, "left by a killed run of the twin");
    Replace(target, "new");
    EXPECT_EQ(test::ReadFile(target), "new");
    EXPECT_EQ(NamesBelow(dir.Path()), (std::set<std::string>{c.name, fs::path(twinLeft).filename().string()}));
  }
}

// The temporary file has the permission bits of the file it replaces before its first byte (a
// new target: those of a new file, 0666 less the umask), and keeps them in the target's place.
TEST(AtomicFileWriter, TemporaryFileHasTheTargetsModeFromItsFirstByte) {
  const struct {
    int targetMode;  // -1: no target yet
    mode_t umask;
    int expected;
  } cases[] = {{0600, 022, 0600}, {0640, 077, 0640}, {0664, 022, 0664}, {-1, 022, 0644}, {-1, 027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.targetMode) + ", umask " + std::to_string(c.umask));
    test::TempDir dir;
    const std::string target = dir.File("t.csv");
    if (c.targetMode >= 0) {
      test::WriteFile(target, "secret");
      fs::permissions(target, static_cast<fs::perms>(c.targetMode));
    }
    const mode_t umaskBefore = ::umask(c.umask);
    {
      TAtomicFileWriter writer(target);
      EXPECT_EQ(static_cast<int>(fs::status(writer.TempName()).permissions()), c.expected);
      EXPECT_EQ(fs::file_size(writer.TempName()), 0u);
      writer.Stream().WriteBuffer("new", 3);
      writer.Commit(true);
    }
    ::umask(umaskBefore);
    EXPECT_EQ(static_cast<int>(fs::status(target).permissions()), c.expected);
    if (c.targetMode >= 0) EXPECT_EQ(static_cast<int>(fs::status(target + ".bak").permissions()), c.targetMode);
  }
}

// A link stays the link it was: the file it leads to (through relative and absolute links,
// over several hops, or the file a dangling link names) is replaced, its backup and
// temporary file beside it. A loop of links is refused before anything is made.
TEST(AtomicFileWriter, ALinkKeepsLeadingToTheFileItNames) {
  test::TempDir dir;
  const struct {
    const char* link;
    std::string text;  // what the link holds
    const char* reached;
    bool existing;
  } cases[] = {
      {"relative", "real/data.csv", "real/data.csv", true},
      {"absolute", dir.File("real/data.csv"), "real/data.csv", true},
      {"hops", "links/hop", "real/data.csv", true},  // links/hop -> ../real/data.csv
      {"dangling", "real/new.csv", "real/new.csv", false},
  };
  fs::create_directories(dir.File("links"));
  fs::create_symlink("../real/data.csv", dir.File("links/hop"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(dir.File("real"));
    test::WriteFile(dir.File("real/data.csv"), "old");
    fs::create_symlink(c.text, dir.File(c.link));
    Replace(dir.File(c.link), "new");
    EXPECT_TRUE(fs::is_symlink(dir.File(c.link)));
    EXPECT_EQ(fs::read_symlink(dir.File(c.link)).string(), c.text);
    EXPECT_EQ(test::ReadFile(dir.File(c.reached)), "new");
    std::set<std::string> expected{"data.csv", "new.csv", "data.csv.bak"};
    if (!c.existing) expected.erase("data.csv.bak");
    if (c.existing) expected.erase("new.csv");
    EXPECT_EQ(NamesBelow(dir.File("real")), expected);
    if (c.existing) EXPECT_EQ(test::ReadFile(dir.File(std::string(c.reached) + ".bak")), "old");
    fs::remove(dir.File(c.link));
  }
  EXPECT_EQ(NamesBelow(dir.File("links")), std::set<std::string>{"hop"});
  fs::create_symlink("loop", dir.File("loop"));
  EXPECT_NE(test::ErrorOf([&] { TAtomicFileWriter writer(dir.File("loop")); }).find("symbolic links"), std::string::npos);
  EXPECT_EQ(NamesBelow(dir.Path()),
            (std::set<std::string>{"links", "links/hop", "loop", "real", "real/data.csv", "real/new.csv"}));
}

// A pipe gets the bytes in order, written as they come or, for a format that seeks in its
// file, gathered first; it stays the pipe, and nothing is made beside it.
TEST(AtomicFileWriter, APipeGetsTheBytesAndIsNeverReplaced) {
  for (auto way : {TAtomicFileWriter::swDirect, TAtomicFileWriter::swGathered}) {
    SCOPED_TRACE(way == TAtomicFileWriter::swDirect ? "direct" : "gathered");
    test::TempDir dir;
    const std::string pipe = dir.File("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = test::ReadFile(pipe); });
    const std::string bytes = std::string(200000, 'x') + "end";  // more than the pipe holds
    {
      TAtomicFileWriter writer(pipe, way);
      EXPECT_TRUE(writer.IsStreamTarget());
      EXPECT_EQ(writer.TempName(), "");
      if (way == TAtomicFileWriter::swDirect) {
        std::FILE* out = writer.NewOutput();
        int error = 0;
        EXPECT_TRUE(WriteAllTo(out, bytes, error, writer.RoomWait())) << error;
        std::fclose(out);
      } else {
        writer.Stream().WriteBuffer(bytes.data(), bytes.size());
      }
      writer.Commit(true);
    }
    reader.join();
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(NamesBelow(dir.Path()), std::set<std::string>{"pipe.csv"});
  }
}

// The backup changes only when the new file takes the target's place: an abandoned writer and
// a commit that fails (its temporary file gone) leave the target and the older backup as they
// were.
TEST(AtomicFileWriter, TheBackupChangesOnlyWhenTheNewFileTakesThePlace) {
  test::TempDir dir;
  const std::string target = dir.File("t.csv");
  test::WriteFile(target, "old");
  test::WriteFile(target + ".bak", "older");
  {
    TAtomicFileWriter writer(target);
    writer.Stream().WriteBuffer("new", 3);
  }
  {
    TAtomicFileWriter writer(target);
    writer.Stream().WriteBuffer("new", 3);
    fs::remove(writer.TempName());
    EXPECT_NE(test::ErrorOf([&] { writer.Commit(true); }), "");
  }
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(test::ReadFile(target + ".bak"), "older");
  EXPECT_EQ(NamesBelow(dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
  Replace(target, "new");
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_EQ(test::ReadFile(target + ".bak"), "old");
  EXPECT_EQ(NamesBelow(dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// The earlier content takes the backup's place before the new content takes the file's: a
// ".bak" fixed in place (as another user's in a shared folder is for this user) refuses the
// commit with the system's reason, and the file, that ".bak" and the folder stay as they were;
// so does a backup made for the file before its replacement was written (the workbook save).
TEST(AtomicFileWriter, ABackupThatCanNotBeReplacedRefusesTheCommitFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can fix a file in place here";
  for (const bool madeBefore : {false, true}) {
    SCOPED_TRACE(madeBefore ? "a backup made before the writing" : "the commit's own backup");
    test::TempDir dir;
    const std::string target = dir.File("t.csv");
    test::WriteFile(target, "old");
    test::WriteFile(target + ".bak", "older");
    test::ReadOnlyFolder fixed;
    if (!fixed.Lock(target + ".bak")) GTEST_SKIP() << "no way to fix a file in place here";
    std::string error;
    {
      std::optional<TBackupOnReplace> before;
      if (madeBefore) before.emplace(target);
      TAtomicFileWriter writer(target);
      writer.Stream().WriteBuffer("new", 3);
      error = test::ErrorOf([&] { writer.Commit(!madeBefore); });
    }
    fixed.Unlock();
    EXPECT_EQ(error, "Can not keep a backup of " + target + " as " + target +
                         ".bak (Operation not permitted); the existing file is left unchanged.");
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(test::ReadFile(target + ".bak"), "older");
    EXPECT_EQ(NamesBelow(dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
  }
}

// A folder that became read-only before the commit: the target stays, the temporary file that
// can not be removed is emptied, and the notes for the run log name it. It is this process's own:
// a later write into the target removes it once it can, and never takes it for what a run that
// did not end left.
TEST(AtomicFileWriter, AFileThatCanNotBeRemovedIsEmptiedAndNamed) {
  test::TempDir dir;
  const std::string target = dir.File("out/t.csv");
  test::WriteFile(target, "old");
  TakeFileNotes();
  TAtomicFileWriter writer(target);
  const std::string temp = writer.TempName();
  writer.Stream().WriteBuffer(std::string(1 << 20, 'x').data(), 1 << 20);
  test::ReadOnlyFolder readOnly;
  if (!readOnly.Lock(dir.File("out"))) GTEST_SKIP() << "no way to make a folder read-only here";
  EXPECT_NE(test::ErrorOf([&] { writer.Commit(true); }), "");
  EXPECT_EQ(fs::file_size(temp), 0u);
  const std::vector<TFileNote> notes = TakeFileNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].Problem);
  EXPECT_NE(notes[0].Text.find("\"" + temp + "\""), std::string::npos) << notes[0].Text;
  EXPECT_EQ(test::ReadFile(target), "old");

  readOnly.Unlock();
  { TAtomicFileWriter later(target); }
  EXPECT_EQ(NamesBelow(dir.File("out")), std::set<std::string>{"t.csv"});
  const std::vector<TFileNote> after = TakeFileNotes();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Text, "Removed the temporary file \"" + temp + "\", which could not be removed before.");
}

namespace {

// The interface of a run that waits: at each pump it may act as the other run (or its user).
class TPumpingAgent : public THeadlessUIAgent {
 public:
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump(Pumps);
  }
  int Pumps = 0;
  std::function<void(int pump)> OnPump;
};

// Another run's hold on a file, as TTargetLock takes it.
struct TOtherRun {
  TFileHandle File;
  explicit TOtherRun(const std::string& name) {
    int error = 0;
    EXPECT_TRUE(File.OpenOrCreate(name, 0644, error)) << name;
    EXPECT_EQ(File.TryLock(), lrTaken) << name;
  }
};

// Whether a run may take the file now.
bool IsFree(const std::string& name) {
  TFileHandle look;
  int error = 0;
  return look.OpenToLook(name, error) && look.TryLock() == lrTaken;
}

class TargetLock : public ::testing::Test {
 protected:
  TargetLock() : FOld(GlobalUIAgent) {
    GlobalUIAgent = &Agent;
    TakeFileNotes();
    SetFileNoteSink([this](const std::string& text) { Said.push_back(text); });
  }
  ~TargetLock() override {
    SetFileNoteSink(nullptr);
    GlobalUIAgent = FOld;
  }
  test::TempDir Dir;
  TPumpingAgent Agent;
  std::vector<std::string> Said;  // what went to the run log at once

 private:
  TUIAgent* FOld;
};

}  // namespace

// A run waits while another holds the file, says so once, and then holds the file that is there
// when it gets its turn: the other run's new content, which replaced the file it waited on.
// A file that does not exist yet is held through a lock file beside it, which goes with the
// hold; one a killed run left beside an existing file goes too, and the notes name it.
TEST_F(TargetLock, ARunWaitsForTheOtherAndHoldsTheFileThatIsThereThen) {
  const std::string target = Dir.File("w.xlsx");
  test::WriteFile(target, "old");
  auto first = std::make_unique<TOtherRun>(target);
  std::unique_ptr<TOtherRun> replacement;
  Agent.OnPump = [&](int pump) {
    if (pump == 1) {  // the other run puts its new content in place, held, and lets the old go
      replacement = std::make_unique<TOtherRun>(Dir.File("new"));
      fs::rename(Dir.File("new"), target);
      first.reset();
    }
    if (pump == 3) replacement.reset();
  };
  {
    TTargetLock lock(target);
    EXPECT_GE(Agent.Pumps, 3);
    EXPECT_EQ(Said, std::vector<std::string>{"Waiting for \"" + target + "\": another run is writing it."});
    EXPECT_FALSE(IsFree(target)) << "the new content is held";
    TTargetLock again(target);  // this process holds it: no wait for itself
  }
  EXPECT_TRUE(IsFree(target));

  // A new file: its lock file while it is held, nothing after.
  const std::string fresh = Dir.File("new.csv");
  {
    TTargetLock lock(fresh);
    EXPECT_FALSE(IsFree(LockNameOf(fresh)));
    EXPECT_EQ(fs::path(LockNameOf(fresh)).filename(), "new.csv.quarlen-lock");
  }
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"w.xlsx"}));

  // The other run made the file this one waited to make: the file itself is held then.
  Said.clear();
  auto making = std::make_unique<TOtherRun>(LockNameOf(fresh));
  Agent.Pumps = 0;
  Agent.OnPump = [&](int pump) {
    if (pump == 1) {
      test::WriteFile(fresh, "made");
      replacement = std::make_unique<TOtherRun>(fresh);
      fs::remove(LockNameOf(fresh));
      making.reset();
    }
    if (pump == 3) replacement.reset();
  };
  {
    TTargetLock lock(fresh);
    EXPECT_GE(Agent.Pumps, 3) << "it waited for the other run's hold of the file it made";
    EXPECT_FALSE(IsFree(fresh));
    EXPECT_EQ(Said.size(), 1u);
  }

  test::WriteFile(LockNameOf(target), "");  // a killed run's, no process holds it
  { TTargetLock lock(target); }
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"w.xlsx", "new.csv"}));
  const std::vector<TFileNote> notes = TakeFileNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Text, "Removed \"" + LockNameOf(target) + "\", left by a run that did not end.");
}

// Stop, pressed while a run waits for a file (or for a program to read its pipe, or to make room
// in it), ends the wait at once with the file as it was.
TEST_F(TargetLock, StopEndsTheWait) {
  const std::string target = Dir.File("t.csv");
  test::WriteFile(target, "old");
  TOtherRun other(target);
  Agent.OnPump = [](int) { RequestStepStop(); };
  EXPECT_THROW(TTargetLock lock(target), EStepStopped);
  EXPECT_EQ(Said, std::vector<std::string>{"Waiting for \"" + target + "\": another run is writing it."});

  Said.clear();
  const std::string pipe = Dir.File("pipe.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(TAtomicFileWriter writer(pipe, TAtomicFileWriter::swDirect), EStepStopped);
  EXPECT_EQ(Said, std::vector<std::string>{"Waiting for a program to read the pipe \"" + pipe + "\"."});

  // A reader that reads nothing: the writer fills the pipe and waits for room, in a step.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<std::string> steps;
  SetLongStepDisplay([&](const std::string& name) { steps.push_back(name); });
  {
    TAtomicFileWriter writer(pipe, TAtomicFileWriter::swDirect);
    std::FILE* out = writer.NewOutput();
    int error = 0;
    EXPECT_THROW(WriteAllTo(out, std::string(1 << 20, 'x'), error, writer.RoomWait()), EStepStopped);
    std::fclose(out);
  }
  SetLongStepDisplay(nullptr);
  ::close(reader);
  EXPECT_EQ(steps, (std::vector<std::string>{"Waiting for a program to read " + pipe + " ...", ""}));
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"t.csv", "pipe.csv"}));
}

// Putting the file in place is a step the run page shows. A stop up to the replacement (here the
// window's Stop as the step begins) leaves the file and its older backup as they were and
// nothing beside them; a commit that goes through notes the file as written.
TEST_F(TargetLock, AStopBeforeTheReplacementLeavesTheFileAndItsBackup) {
  const std::string target = Dir.File("t.csv");
  test::WriteFile(target, "old");
  test::WriteFile(target + ".bak", "older");
  ForgetWrittenTarget();  // what earlier commits of this process wrote
  std::vector<std::string> steps;
  SetLongStepDisplay([&](const std::string& name) { steps.push_back(name); });
  Agent.OnPump = [](int) { RequestStepStop(); };
  {
    TAtomicFileWriter writer(target);
    writer.Stream().WriteBuffer("new", 3);
    EXPECT_THROW(writer.Commit(true), EStepStopped);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Saving " + target + " ...", ""}));
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(test::ReadFile(target + ".bak"), "older");
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
  EXPECT_EQ(WrittenTarget(), "");

  Agent.OnPump = nullptr;
  Replace(target, "new");
  SetLongStepDisplay(nullptr);
  EXPECT_EQ(WrittenTarget(), target);
  ForgetWrittenTarget();
  EXPECT_EQ(test::ReadFile(target + ".bak"), "old");
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// A second name of the file that a run killed in its commit left (the earlier content it held
// for the backup) goes with the next run, which holds the file itself; so does its lock file.
TEST_F(TargetLock, WhatAKilledRunHeldOfTheFileGoesWithTheNextRun) {
  const std::string target = Dir.File("t.csv");
  test::WriteFile(target, "old");
  fs::create_hard_link(target, target + ".quarlen-00000001.tmp");
  {
    TTargetLock lock(target);
    Replace(target, "new");
  }
  EXPECT_EQ(NamesBelow(Dir.Path()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
  EXPECT_EQ(test::ReadFile(target + ".bak"), "old");
  const std::vector<TFileNote> notes = TakeFileNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Text, "Removed \"" + target + ".quarlen-00000001.tmp\", left by a run that did not end.");
}
