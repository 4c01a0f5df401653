// The buffered file stream: when the file is made, what reaches it, reads of every size,
// seeking, sizes and the removal of temporary files.
#include "spreadsheet/vqmStreams.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Returns n bytes from a fixed multiply-add sequence that always starts from the same seed, so
// equal n gives equal text and a shorter result is a prefix of a longer one; each byte is bits 16
// to 23 of the running state.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

class BufStreamTest : public test::HomeTest {
 protected:
  // Points TMPDIR at a tmp directory inside the test home, so temporary streams create their files
  // where TempFiles can count them; FHadTmp keeps an unset variable apart from an empty one, so
  // TearDown can restore either exactly.
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    FOldTmp = old ? old : "";
    FHadTmp = old != nullptr;
    std::filesystem::create_directory(File("tmp"));
    setenv("TMPDIR", File("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (FHadTmp) setenv("TMPDIR", FOldTmp.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  // Counts every entry in the tmp directory; zero after a stream's scope ends means its temporary
  // file was removed.
  int TempFiles() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(File("tmp"))) ++n;
    return n;
  }
  std::string FOldTmp;
  bool FHadTmp = false;
};

// Ten bytes stay in memory: writing, seeking and reading all work without a file, so nothing
// appears in tmp.
TEST_F(BufStreamTest, SmallTemporaryStreamNeverMakesAFile) {
  {
    auto s = TBufStream::CreateTemp(-1);
    s->WriteBuffer("0123456789", 10);
    EXPECT_EQ(s->Size(), 10);
    s->SetPosition(2);
    char buf[4];
    EXPECT_EQ(s->Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "2345");
    EXPECT_FALSE(s->FileCreated());
  }
  EXPECT_EQ(TempFiles(), 0);
}

// One write of 1048576 bytes goes to a file under tmp. The single byte after it stays buffered, so
// Size and Position count it while the file does not. The read at 1048570 then takes six bytes
// from the file and the buffered x.
TEST_F(BufStreamTest, LargeWriteGoesToTheFileAndTheTemporaryFileIsRemoved) {
  std::string name;
  {
    auto s = TBufStream::CreateTemp(-1);
    std::string big = Pattern(1048576);
    EXPECT_EQ(s->Write(big.data(), big.size()), big.size());
    EXPECT_TRUE(s->FileCreated());
    name = s->FileName();
    EXPECT_EQ(name.rfind(File("tmp/"), 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(name), 1048576u);
    s->WriteBuffer("x", 1);
    EXPECT_EQ(s->Position(), 1048577);
    EXPECT_EQ(s->Size(), 1048577);
    EXPECT_EQ(std::filesystem::file_size(name), 1048576u);  // the byte is still buffered
    s->SetPosition(1048570);
    char buf[7];
    EXPECT_EQ(s->Read(buf, 7), 7u);
    EXPECT_EQ(std::string(buf, 7), big.substr(1048570) + "x");
  }
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(BufStreamTest, CreatedFileIsKeptWithEveryByteAndReadsBackInAnyPieces) {
  std::string name = File("kept.bin");
  std::string data = Pattern(3 * 1048576 + 17);
  {
    auto s = TBufStream::Create(name, TBufStream::kModeCreate, -1);
    // Writes of mixed sizes, some through the buffer, some straight to the file.
    size_t sizes[] = {1, 7, 4096, 1048577, 3, 1048576 + 100};
    size_t pos = 0;
    // Cycles through the six sizes until the data runs out, cutting the last write to what is
    // left, so the file gets exactly 3145745 bytes.
    for (size_t i = 0; pos < data.size(); ++i) {
      size_t n = std::min(sizes[i % 6], data.size() - pos);
      s->WriteBuffer(data.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(s->Size(), static_cast<int64_t>(data.size()));
  }
  ASSERT_EQ(test::ReadFile(name), data);

  for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(1048577), size_t(3 * 1048576)}) {
    auto in = TBufStream::Create(name, 0x40, -1);
    EXPECT_EQ(in->Size(), static_cast<int64_t>(data.size()));
    std::string back;
    std::string buf(piece, '\0');
    // Single-byte reads over the whole file would be slow under the sanitizers: 64 KiB do.
    size_t limit = piece == 1 ? 65536 : data.size();
    while (back.size() < limit) {
      size_t n = in->Read(buf.data(), std::min(piece, limit - back.size()));
      if (n == 0) break;
      back.append(buf, 0, n);
    }
    EXPECT_EQ(back, data.substr(0, limit)) << piece;
    // Single-byte reads stop at 65536, so one more byte is still there; every other piece size has
    // read to the end, where Read returns 0.
    EXPECT_EQ(in->Read(buf.data(), 1), piece == 1 ? 1u : 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(name));  // a reading stream never deletes
}

// With a 16-byte buffer: the ten letters stay buffered, Seek(-4, soEnd) lands at 6 so XY replaces
// g and h, and Z at 40 makes the size 41, with bytes 10 to 39 never written.
TEST_F(BufStreamTest, SeekAndOverwrite) {
  std::string name = File("seek.bin");
  {
    auto s = TBufStream::Create(name, TBufStream::kModeCreate, 16);
    s->WriteBuffer("abcdefghij", 10);  // buffered
    s->Seek(-4, soEnd);
    s->WriteBuffer("XY", 2);
    EXPECT_EQ(s->Position(), 8);
    s->Seek(40, soBeginning);  // beyond the buffer: flushes it and leaves a gap
    s->WriteBuffer("Z", 1);
    EXPECT_EQ(s->Size(), 41);
    s->SetPosition(3);
    char buf[5];
    EXPECT_EQ(s->Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "defXY");
    EXPECT_EQ(ErrorOf([&] { s->Seek(-1, soBeginning); }), "Trying to move to before beginning of stream.");
  }
  // 10 letters, then 30 zero bytes filling the gap from 10 to 39, then Z: 41 bytes in all.
  std::string expected = "abcdefXYij" + std::string(30, '\0') + "Z";
  EXPECT_EQ(test::ReadFile(name), expected);

  auto in = TBufStream::Create(name, 0x40, 16);
  in->Seek(-1, soEnd);
  char c = 0;
  EXPECT_EQ(in->Read(&c, 1), 1u);
  EXPECT_EQ(c, 'Z');
  // A stream opened for reading raises an error on a write, and the file keeps its 41 bytes.
  EXPECT_NE(ErrorOf([&] { in->WriteBuffer("q", 1); }), "");
  EXPECT_EQ(test::ReadFile(name), expected);
}

// Creating a stream on a missing file does not raise; the "Cannot open file" error only comes with
// the first call that needs the file, here Size. ResetStream moves a stream back to position 0 and
// also accepts null.
TEST_F(BufStreamTest, MissingFileAndReset) {
  auto in = TBufStream::Create(File("none.bin"), 0x40, -1);
  EXPECT_NE(ErrorOf([&] { in->Size(); }).find("Cannot open file"), std::string::npos);
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  ResetStream(&m);
  EXPECT_EQ(m.Position(), 0);
  ResetStream(nullptr);
}

}  // namespace
}  // namespace quarlen
