// Compound documents: the layout the writer produces, round trips of every size class up to a
// file that needs a DIFAT sector, olefile (strict) reading what we write, and a table of
// damaged containers that must each end in a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "support/TestSupport.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/uvirtuallayer_ole.h"
#include "spreadsheet/biff/uvirtuallayer_stream.h"

using namespace quarlen;

namespace {

using Bytes = std::string;

// The same pattern the olefile check regenerates: (i * 131 + 7) mod 251.
std::string Pattern(size_t size) {
  // Values run 0 to 250 with period 251, which divides neither 512 nor 64, so a sector or mini
  // sector read from the wrong place shows up as different bytes. For example, i = 0, 1, 2 give 7,
  // 138 and 18, since 2 * 131 + 7 = 269 and 269 - 251 = 18.
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
  return s;
}

// The copy leaves the position at the end of the written bytes, so it is rewound; the storage
// calls read their source from the current position.
TMemoryStream MemoryOf(const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  return m;
}

// Builds a complete compound file in memory holding one stream named name with the given content,
// and returns all of its bytes.
Bytes Container(const std::string& content, const std::string& name = "Workbook") {
  TMemoryStream source = MemoryOf(content), target;
  TOLEStorage().WriteOLEStream(target, source, name);
  return target.ToString();
}

// memcpy reads a field at any offset without an aligned load; the fields are compared in host byte
// order.
uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
// The 512-byte header comes first, so sector n starts at 512 + n * 512. For example, sector 2
// starts at 1536. This holds only for 512-byte sectors.
size_t Sector(uint32_t n) { return 512 + size_t{n} * 512; }
// The writer keeps the first FAT sector at sector 0, so entry n is at 512 + 4n. This is valid only
// for n below 128.
size_t FatEntry(uint32_t n) { return Sector(0) + n * 4; }  // in the first FAT sector
// Directory entries are 128 bytes each, four to a 512-byte sector.
size_t DirEntry(uint32_t dirSector, uint32_t i) { return Sector(dirSector) + i * 128; }

// Pulls one named stream out of container bytes; any failure leaves as an exception for ErrorOf to
// turn into its message.
std::string Read(const Bytes& container, const std::string& name = "Workbook") {
  TMemoryStream source = MemoryOf(container), out;
  TOLEStorage().ReadOLEStream(source, name, out);
  return out.ToString();
}

}  // namespace

// 10000 bytes need 20 sectors, since 19 * 512 = 9728 falls short. Adding FAT sector 0 and
// directory sector 1 gives 22 sectors after the header, with the stream in sectors 2 to 21.
TEST(OleLayout, TenThousandBytesAsThePublishedLayout) {
  Bytes f = Container(Pattern(10000));
  // After the header the file is whole sectors only; a partial tail would fail this check before
  // the exact size check.
  ASSERT_EQ((f.size() - 512) % 512, 0u);
  EXPECT_EQ(f.size(), 512u + 22 * 512);
  EXPECT_EQ(f.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // Header fields: 44 holds the FAT sector count, 48 the first directory sector, 60 and 64 the
  // first MiniFAT sector and its count, 68 and 72 the first DIFAT sector and its count, and 76
  // starts the header DIFAT slots.
  EXPECT_EQ(U32(f, 44), 1u);           // FAT sectors
  EXPECT_EQ(U32(f, 48), 1u);           // first directory sector
  EXPECT_EQ(U32(f, 60), ENDOFCHAIN);   // no MiniFAT
  EXPECT_EQ(U32(f, 64), 0u);
  EXPECT_EQ(U32(f, 68), ENDOFCHAIN);   // no DIFAT sector
  EXPECT_EQ(U32(f, 76), 0u);           // FAT sector 0
  EXPECT_EQ(U32(f, 80), FREESECT);
  // Sector 0 is marked as FAT. The directory chain in sector 1 ends at once because one sector
  // holds all four entries.
  EXPECT_EQ(U32(f, FatEntry(0)), FATSECT);
  EXPECT_EQ(U32(f, FatEntry(1)), ENDOFCHAIN);
  // Each stream sector links to the next one, 2 to 3 and so on up to 20 to 21, so the stream is
  // contiguous.
  for (uint32_t s = 2; s < 21; ++s) EXPECT_EQ(U32(f, FatEntry(s)), s + 1);
  EXPECT_EQ(U32(f, FatEntry(21)), ENDOFCHAIN);
  // Sector 22 does not exist, so its entry and every later one in the FAT sector must be free.
  EXPECT_EQ(U32(f, FatEntry(22)), FREESECT);
  EXPECT_TRUE(f.substr(Sector(2), 10000) == Pattern(10000));
  // Root Entry, the stream's entry, and proper unused entries to the end of the sector.
  TWCBFStructuredStorageDirectoryEntry e[4];
  // Copies the four entries of directory sector 1 into structs so their fields can be checked by
  // name.
  std::memcpy(e, f.data() + Sector(1), sizeof e);
  EXPECT_EQ(e[0].NameText(), u"Root Entry");
  // NameLength counts bytes including the terminating null: "Root Entry" is 11 UTF-16 units, or 22
  // bytes, and "Workbook" is 9 units, or 18 bytes.
  EXPECT_EQ(e[0].NameLength, 22);
  EXPECT_EQ(e[0].ObjectType, STGTY_ROOT);
  // The one stream is the root of the sibling tree under the Root Entry. The root's start sector
  // is ENDOFCHAIN because there is no mini stream.
  EXPECT_EQ(e[0].Child, 1u);
  EXPECT_EQ(e[0].StartSector, ENDOFCHAIN);
  EXPECT_EQ(e[1].NameText(), u"Workbook");
  EXPECT_EQ(e[1].NameLength, 18);
  EXPECT_EQ(e[1].ObjectType, STGTY_STREAM);
  // The single node of the red-black sibling tree is black (1), and it has no siblings.
  EXPECT_EQ(e[1].Colour, 1);
  EXPECT_EQ(e[1].LeftSibling, NOSTREAM);
  EXPECT_EQ(e[1].StartSector, 2u);
  EXPECT_EQ(e[1].SizeLow, 10000u);
  EXPECT_EQ(e[1].SizeHigh, 0u);
  // An unused entry is all zeros except its left sibling, right sibling and child fields at 68, 72
  // and 76, which hold NOSTREAM.
  Bytes freeEntry(128, '\0');
  Put32(freeEntry, 68, NOSTREAM);
  Put32(freeEntry, 72, NOSTREAM);
  Put32(freeEntry, 76, NOSTREAM);
  EXPECT_EQ(f.substr(DirEntry(1, 2), 128), freeEntry);
  EXPECT_EQ(f.substr(DirEntry(1, 3), 128), freeEntry);
}

// 4095 bytes fall under the 4096 cutoff and go to 64-byte mini sectors: ceil(4095 / 64) = 64 of
// them. That makes a 4096-byte mini stream, held in eight normal sectors starting at sector 3,
// after the MiniFAT in sector 2.
TEST(OleLayout, CutoffSendsFourThousandNinetyFiveBytesToTheMiniStream) {
  Bytes small = Container(Pattern(4095));
  EXPECT_EQ(U32(small, 60), 2u);  // MiniFAT in sector 2
  EXPECT_EQ(U32(small, 64), 1u);
  TWCBFStructuredStorageDirectoryEntry root, stream;
  std::memcpy(&root, small.data() + DirEntry(1, 0), 128);
  std::memcpy(&stream, small.data() + DirEntry(1, 1), 128);
  EXPECT_EQ(root.SizeLow, 4096u);  // 64 mini sectors
  EXPECT_EQ(root.StartSector, 3u);
  EXPECT_EQ(stream.StartSector, 0u);
  EXPECT_EQ(stream.SizeLow, 4095u);
  // MiniFAT entry 63, the last of the stream's 64 mini sectors, ends its chain.
  EXPECT_EQ(U32(small, Sector(2) + 63 * 4), ENDOFCHAIN);
  // The mini stream starts at sector 3 and the stream starts at mini sector 0, so its bytes lie
  // there unbroken.
  EXPECT_TRUE(small.substr(Sector(3), 4095) == Pattern(4095));

  // Exactly 4096 bytes reach the cutoff, so the stream goes to normal sectors and no MiniFAT is
  // written.
  Bytes large = Container(Pattern(4096));
  EXPECT_EQ(U32(large, 60), ENDOFCHAIN);
  std::memcpy(&stream, large.data() + DirEntry(1, 1), 128);
  EXPECT_EQ(stream.StartSector, 2u);

  // An empty stream takes no sector at all, yet it still has an entry and still reads back as
  // empty.
  Bytes empty = Container("");
  std::memcpy(&stream, empty.data() + DirEntry(1, 1), 128);
  EXPECT_EQ(stream.StartSector, ENDOFCHAIN);
  EXPECT_EQ(stream.SizeLow, 0u);
  EXPECT_EQ(Read(empty), "");
}

// The first 3000 bytes land in the mini stream. Appending 1000-byte pieces brings the size to 4000
// and then 5000, so the second piece crosses the cutoff and the stream must move to normal
// sectors.
TEST(OleLayout, SmallStreamGrownPastTheCutoffMovesToSectorsAndFreesItsMiniSectors) {
  TMemoryStream file;
  {
    TVirtualLayer_OLE layer(file);
    layer.Format();
    auto s = layer.CreateStream("/Workbook", fmVLCreate);
    s->WriteBuffer(Pattern(3000).data(), 3000);
    s->Close();
    // fmVLReadWrite reopens the existing stream; seeking to its end makes the next writes append.
    s = layer.CreateStream("/Workbook", fmVLReadWrite);
    s->Seek(0, soEnd);
    std::string rest = Pattern(6000).substr(3000);
    for (size_t at = 0; at < rest.size(); at += 1000) s->WriteBuffer(rest.data() + at, 1000);
    s->Close();
    layer.Close();
  }
  Bytes f = file.ToString();
  EXPECT_TRUE(Read(f) == Pattern(6000));
  // The bound stops the test before a sentinel such as ENDOFCHAIN is turned into an offset far
  // outside f.
  uint32_t miniFat = U32(f, 60);
  ASSERT_LT(miniFat, 100u);
  // 512 / 4 = 128 MiniFAT entries in that one sector; every one must be free once the stream has
  // moved out.
  for (int m = 0; m < 128; ++m) EXPECT_EQ(U32(f, Sector(miniFat) + m * 4), FREESECT) << m;
}

// 7300000 bytes take 14258 sectors. Including the FAT, DIFAT and directory sectors, 112 FAT
// sectors (112 * 128 = 14336 entries) fall short of the 14373 sectors needed, so 113 are needed.
// Only 109 fit in the header slots.
TEST(OleLayout, DifatSectorOnceTheHeaderCannotListTheFat) {
  const size_t size = 7300000;
  Bytes f = Container(Pattern(size));
  // 13952 = 109 * 128: the first sector that the 110th FAT sector describes.
  EXPECT_EQ(U32(f, 68), 13952u);  // first DIFAT sector
  EXPECT_EQ(U32(f, 72), 1u);
  EXPECT_EQ(U32(f, 44), 113u);  // 109 listed in the header, 4 in the DIFAT sector
  // The 113th FAT sector sits at 112 * 128 = 14336, the first sector it describes itself.
  EXPECT_EQ(U32(f, Sector(13952) + 3 * 4), 14336u);  // slot 3 at the first sector it describes
  // Slots 4 to 126 are unused; slot 127 is the link to the next DIFAT sector.
  EXPECT_EQ(U32(f, Sector(13952) + 4 * 4), FREESECT);
  EXPECT_EQ(U32(f, Sector(13952)), 13953u);  // its first slot: the 110th FAT sector
  EXPECT_EQ(U32(f, Sector(13952) + 127 * 4), ENDOFCHAIN);
  // The 110th FAT sector lives in 13953, and its first two entries describe 13952 (the DIFAT
  // sector) and 13953 (itself).
  EXPECT_EQ(U32(f, Sector(13953)), DIFSECT);
  EXPECT_EQ(U32(f, Sector(13953) + 4), FATSECT);
  EXPECT_TRUE(Read(f) == Pattern(size));
}

// Builds a version 4 file by hand. Its header fills a whole 4096-byte sector, so sector n starts
// at 4096 + n * 4096: the FAT at 4096, the directory at 8192 and the stream at 12288.
TEST(OleLayout, VersionFourFileReadsWithItsFirstSectorAt4096) {
  Bytes f(4096 + 4 * 4096, '\0');
  std::memcpy(f.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // 24 holds the minor version, 26 the major version 4, 28 the byte order mark, and 30 and 32 the
  // sector and mini sector shifts: 2^12 = 4096 and 2^6 = 64.
  Put16(f, 24, 0x3E);
  Put16(f, 26, 4);
  Put16(f, 28, 0xFFFE);
  Put16(f, 30, 12);
  Put16(f, 32, 6);
  Put32(f, 44, 1);
  Put32(f, 48, 1);
  // The mini stream cutoff is 4096, so the 5000-byte stream below must be read from normal
  // sectors.
  Put32(f, 56, 4096);
  Put32(f, 60, ENDOFCHAIN);
  Put32(f, 68, ENDOFCHAIN);
  // 436 = 109 * 4 bytes of header DIFAT slots, all set free; then slot 0 names sector 0 as the one
  // FAT sector.
  std::memset(f.data() + 76, 0xFF, 436);
  Put32(f, 76, 0);
  size_t fat = 4096;
  // A 4096-byte FAT sector holds 1024 entries.
  for (int i = 0; i < 1024; ++i) Put32(f, fat + i * 4, FREESECT);
  Put32(f, fat, FATSECT);
  Put32(f, fat + 4, ENDOFCHAIN);
  // 5000 bytes need two 4096-byte sectors, so the stream chain runs 2, then 3, then ends.
  Put32(f, fat + 8, 3);
  Put32(f, fat + 12, ENDOFCHAIN);
  auto root = TWCBFStructuredStorageDirectoryEntry::Root();
  root.Child = 1;
  auto stream = TWCBFStructuredStorageDirectoryEntry::New(STGTY_STREAM);
  stream.SetName(u"Workbook");
  stream.StartSector = 2;
  stream.SizeLow = 5000;
  std::memcpy(f.data() + 8192, &root, 128);
  std::memcpy(f.data() + 8192 + 128, &stream, 128);
  std::string content = Pattern(5000);
  // 4096 + 2 * 4096 = 12288; the content runs on into sector 3 and ends well inside the 20480-byte
  // file.
  std::memcpy(f.data() + 4096 + 2 * 4096, content.data(), content.size());
  EXPECT_TRUE(Read(f) == content);
}

// Each case damages a container written by us; reading "Workbook" must end in the message.
TEST(OleDamaged, EachDamageIsAClearErrorInBoundedTime) {
  // Each case copies one of these two containers, so a big stream in normal sectors and a small
  // one in the mini stream are both damaged.
  const Bytes big = Container(Pattern(10000));      // stream in sectors 2-21
  const Bytes small = Container(Pattern(1000));     // MiniFAT in 2, mini stream from 3
  struct Case {
    const char* what;
    const Bytes* base;
    std::function<void(Bytes&)> damage;
    std::string message;  // "" when the stream still reads as written
  };
  // Damage found while following chains gives the first message; a header or directory that cannot
  // give the stream makes the open itself fail with the second.
  const std::string damaged = "Damaged stream", missing = "Unable to open /Workbook";
  const Case cases[] = {
      {"FAT cycle back to the start", &big, [](Bytes& f) { Put32(f, FatEntry(21), 2); }, damaged},
      {"FAT entry pointing at itself", &big, [](Bytes& f) { Put32(f, FatEntry(5), 5); }, damaged},
      {"sector 0x7FFFFFFF", &big, [](Bytes& f) { Put32(f, FatEntry(5), 0x7FFFFFFF); }, damaged},
      {"FREESECT inside a chain", &big, [](Bytes& f) { Put32(f, FatEntry(5), FREESECT); }, damaged},
      {"FATSECT inside a chain", &big, [](Bytes& f) { Put32(f, FatEntry(5), FATSECT); }, damaged},
      {"start sector past the file", &big, [&](Bytes& f) { Put32(f, DirEntry(1, 1) + 116, 0x7FFFFFFF); }, damaged},
      {"size 0xFFFFFFFF", &big, [&](Bytes& f) { Put32(f, DirEntry(1, 1) + 120, 0xFFFFFFFF); }, damaged},
      {"size longer than its chain", &big, [&](Bytes& f) { Put32(f, DirEntry(1, 1) + 120, 10241); }, damaged},
      {"file cut inside the stream", &big, [](Bytes& f) { f.resize(Sector(10)); }, damaged},
      {"file cut inside the last sector", &big, [](Bytes& f) { f.resize(Sector(21) + 100); }, damaged},
      {"directory chain cycle", &big, [](Bytes& f) { Put32(f, FatEntry(1), 1); }, damaged},
      {"header DIFAT slot FREESECT", &big, [](Bytes& f) { Put32(f, 76, FREESECT); }, damaged},
      {"header DIFAT slot past the file", &big, [](Bytes& f) { Put32(f, 76, 0x7FFFFFFF); }, damaged},
      {"DIFAT sector cycle", &big,
       [](Bytes& f) {
         // Offset 68 points the DIFAT chain at sector 3, a stream sector. Its last slot is the
         // next-DIFAT link, which points back at 3, so the chain loops on one sector.
         Put32(f, 68, 3);
         Put32(f, Sector(3) + 127 * 4, 3);
       },
       damaged},
      {"DIFAT sector past the file", &big, [](Bytes& f) { Put32(f, 68, 0x7FFFFFFF); }, damaged},
      {"sibling pointing at its ancestor", &big, [&](Bytes& f) {
         Put32(f, DirEntry(1, 1) + 8, 0);  // not "Workbook": the search goes on to the siblings
         // Offset 68 is the left sibling; setting it to 0 makes the stream's sibling the Root
         // Entry above it.
         Put32(f, DirEntry(1, 1) + 68, 0);
       }, damaged},
      {"sibling pointing at itself", &big, [&](Bytes& f) {
         Put32(f, DirEntry(1, 1) + 8, 0);
         // Offset 72, the right sibling, points at entry 1 itself.
         Put32(f, DirEntry(1, 1) + 72, 1);
       }, damaged},
      {"sibling index past the directory", &big, [&](Bytes& f) {
         Put32(f, DirEntry(1, 1) + 8, 0);
         // Entry 1000 lies far past the four entries of the single directory sector.
         Put32(f, DirEntry(1, 1) + 68, 1000);
       }, damaged},
      {"MiniFAT cycle", &small, [](Bytes& f) { Put32(f, Sector(2) + 4 * 4, 1); }, damaged},
      {"MiniFAT link past the MiniFAT", &small, [](Bytes& f) { Put32(f, Sector(2) + 4, 5000); }, damaged},
      {"mini stream shorter than the stream", &small, [&](Bytes& f) { Put32(f, DirEntry(1, 0) + 120, 512); }, damaged},
      {"mini stream size forged", &small, [&](Bytes& f) { Put32(f, DirEntry(1, 0) + 120, 0xFFFFFFC0); }, damaged},
      {"mini stream chain cycle", &small, [](Bytes& f) { Put32(f, FatEntry(4), 3); }, damaged},
      {"sector shift 0", &big, [](Bytes& f) { Put16(f, 30, 0); }, missing},
      {"sector shift 31", &big, [](Bytes& f) { Put16(f, 30, 31); }, missing},
      {"version 3 with 4096-byte sectors", &big, [](Bytes& f) { Put16(f, 30, 12); }, missing},
      {"mini sector shift 7", &big, [](Bytes& f) { Put16(f, 32, 7); }, missing},
      {"major version 5", &big, [](Bytes& f) { Put16(f, 26, 5); }, "OLE file version 5 not supported."},
      {"wrong signature", &big, [](Bytes& f) { f[0] = 'P'; }, missing},
      {"shorter than a header", &big, [](Bytes& f) { f.resize(511); }, missing},
      {"only a Root Entry", &big, [&](Bytes& f) {
         // Clearing the root's child at offset 76 and wiping entry 1 leaves nothing to find, so
         // the open fails rather than reporting damage.
         Put32(f, DirEntry(1, 0) + 76, NOSTREAM);
         std::memset(f.data() + DirEntry(1, 1), 0, 128);
       }, missing},
      // Not damage: these read as written.
      {"high 32 size bits in version 3", &big, [&](Bytes& f) { Put32(f, DirEntry(1, 1) + 124, 7); }, ""},
      {"unused entry before the stream", &big, [&](Bytes& f) {
         // Moves the stream's entry to slot 2, zeroes slot 1 and points the root's child at 2, so
         // the all-zero entry is never reached.
         std::memcpy(f.data() + DirEntry(1, 2), f.data() + DirEntry(1, 1), 128);
         std::memset(f.data() + DirEntry(1, 1), 0, 128);
         Put32(f, DirEntry(1, 0) + 76, 2);
       }, ""},
      {"name in capital letters", &big, [&](Bytes& f) {
         // The first 16 bytes are the 8 UTF-16 units of the name; lookup ignores case, so the
         // stream still reads.
         const char16_t upper[] = u"WORKBOOK";
         std::memcpy(f.data() + DirEntry(1, 1), upper, 16);
       }, ""},
  };
  // Each case starts from a fresh copy of its base, so damages never add up across cases.
  for (const Case& c : cases) {
    Bytes f = *c.base;
    c.damage(f);
    std::string content;
    std::string error = test::ErrorOf([&] { content = Read(f); });
    EXPECT_EQ(error, c.message) << c.what;
    // Cases expected to read must also give the exact pattern that their base was built from.
    if (c.message.empty()) EXPECT_TRUE(content == (c.base == &big ? Pattern(10000) : Pattern(1000))) << c.what;
  }
}

// The stream is stored as "WORKBOOK". Reading through the storage finds it as "Workbook", while
// FileExists compares exactly, after resolving "." and "..".
TEST(OleFileSystem, LookupIgnoresLetterCaseButFileExistsDoesNot) {
  Bytes f = Container("x", "WORKBOOK");
  EXPECT_EQ(Read(f, "Workbook"), "x");
  TMemoryStream source = MemoryOf(f);
  TVirtualLayer_OLE layer(source);
  // The layer parses the container here; the queries below need it to succeed first.
  ASSERT_TRUE(layer.Initialize());
  EXPECT_FALSE(layer.FileExists("/Workbook"));
  EXPECT_TRUE(layer.FileExists("/WORKBOOK"));
  EXPECT_TRUE(layer.FileExists("/./x/../WORKBOOK"));
  auto list = layer.FindList("/", "*");
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ((*list)[0].Name, "WORKBOOK");
  // The listing reports the stream's size in bytes, one for "x".
  EXPECT_EQ((*list)[0].Size, 1);
  EXPECT_EQ((*list)[0].Description(), "");
  EXPECT_EQ(test::ErrorOf([&] { layer.DeleteFile("/WORKBOOK"); }),
            "Not implemented or not possible to be done.");
}

// The sizes are 100, 3100, 6100, 9100, 12100 and 15100, so the first two go to the mini stream and
// the rest to normal sectors, all under one sibling tree. The names include a control character
// and two that differ in case and length.
TEST(OleFileSystem, SeveralStreamsInOneSiblingTree) {
  TMemoryStream file;
  const char* names[] = {"Workbook", "Book", "\001CompObj", "SummaryInformation", "Ab", "ab2"};
  {
    TVirtualLayer_OLE layer(file);
    layer.Format();
    int n = 0;
    for (const char* name : names) {
      auto s = layer.CreateStream(std::string("/") + name, fmVLCreate);
      std::string content = Pattern(100 + 3000 * n++);
      s->WriteBuffer(content.data(), content.size());
      s->Close();
    }
    // A 32-character name is refused, and the error reads as a failed open.
    EXPECT_EQ(test::ErrorOf([&] { layer.CreateStream("/" + std::string(32, 'n'), fmVLCreate); }),
              "Unable to open /" + std::string(32, 'n'));
    layer.Close();
  }
  int n = 0;
  // n restarts at 0, so each name is checked against the size it was written with.
  for (const char* name : names) EXPECT_TRUE(Read(file.ToString(), name) == Pattern(100 + 3000 * n++)) << name;
}

// Matching follows letter case, so "workbook" misses. A "?" in the mask stands for one character,
// and the name must not run past the mask, so "Book" misses "Book?".
TEST(OleMask, MatchesAsTheListingUsesIt) {
  struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {{"*", "Workbook", true},       {"Work*", "Workbook", true}, {"W?rkbook", "Workbook", true},
               {"workbook", "Workbook", false}, {"*.xls", "a.xls", true},  {"*k", "Workbook", false},
               {"Book", "Book?", false},        {"Bo?k", "Bo?k", true},    {"Book*", "Book", true}};
  for (const auto& c : cases) EXPECT_EQ(TMaskFile(c.mask).Matches(c.name), c.match) << c.mask << " " << c.name;
}

class OleStorageFile : public test::HomeTest {};

// A source that fails half-way through, as a device that goes away.
class FailingStream : public TStream {
 public:
  // Gives at most 4096 bytes of 'x' per call and throws once the position has passed 5000. With
  // 4096-byte reads, the third read fails, at position 8192.
  size_t Read(void* buffer, size_t count) override {
    if (FPosition > 5000) throw EStreamError("Stream read error");
    size_t n = std::min<size_t>(count, 4096);
    std::memset(buffer, 'x', n);
    FPosition += static_cast<int64_t>(n);
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  // Seeking from the end reports a 20000-byte source, above the cutoff, so the writer reads it as
  // a stream for normal sectors.
  int64_t Seek(int64_t offset, int origin) override {
    FPosition = origin == soEnd ? 20000 + offset : origin == soCurrent ? FPosition + offset : offset;
    return FPosition;
  }

 private:
  int64_t FPosition = 0;
};

// With overwrite off, an existing file is refused. With overwrite on, a source that fails mid-way
// must leave the old file as it was and no other file beside it.
TEST_F(OleStorageFile, ExistingFileKeptWithoutOverwriteOrOnFailure) {
  std::string target = File("book.xls");
  test::WriteFile(target, "old content");
  TMemoryStream source = MemoryOf(Pattern(20000));
  EXPECT_EQ(test::ErrorOf([&] { TOLEStorage().WriteOLEFile(target, source, false, "Workbook"); }),
            "File \"" + target + "\" already exists.");
  EXPECT_EQ(test::ReadFile(target), "old content");

  FailingStream failing;
  EXPECT_EQ(test::ErrorOf([&] { TOLEStorage().WriteOLEFile(target, failing, true, "Workbook"); }),
            "Stream read error");
  EXPECT_TRUE(test::ReadFile(target) == "old content");
  int files = 0;
  // Counts regular files in the home directory; book.xls must be the only one.
  for (auto& e : std::filesystem::directory_iterator(Home())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "no temporary file left";

  TOLEStorage().WriteOLEFile(target, source, true, "Workbook");
  // This overload returns the stream it read, so its bytes can be compared directly.
  TFileStream in(target, TFileStream::fmOpenRead);
  EXPECT_TRUE(TOLEStorage().ReadOLEStream(in, "Workbook")->ToString() == Pattern(20000));
}

// The file already holds 100000 bytes and its position is at their end. The result must equal a
// fresh container byte for byte, so writing starts at the beginning and the old tail is cut off.
TEST_F(OleStorageFile, WriteIntoALongerStreamDropsItsOldBytes) {
  std::string name = File("reuse.xls");
  TFileStream file(name, TFileStream::fmCreate);
  std::string junk(100000, 'J');
  file.WriteBuffer(junk.data(), junk.size());
  TMemoryStream source = MemoryOf("abc");
  TOLEStorage().WriteOLEStream(file, source, "Workbook");
  EXPECT_EQ(file.Size(), static_cast<int64_t>(Container("abc").size()));
  file.Close();
  EXPECT_TRUE(test::ReadFile(name) == Container("abc"));
}

// Every size class written to files and read back by us and by olefile in strict mode.
TEST_F(OleStorageFile, RoundTripsAndOlefileStrictReadsThem) {
  const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 10000, 7300000};
  std::string list;
  for (size_t size : sizes) {
    std::string name = File("size" + std::to_string(size) + ".xls");
    TMemoryStream source = MemoryOf(Pattern(size));
    TOLEStorage().WriteOLEFile(name, source, false, "Workbook");
    TFileStream in(name, TFileStream::fmOpenRead);
    EXPECT_TRUE(TOLEStorage().ReadOLEStream(in, "Workbook")->ToString() == Pattern(size)) << size;
    list += name + " " + std::to_string(size) + "\n";
  }
  test::WriteFile(File("list.txt"), list);
  test::WriteFile(File("check.py"),
                  "import sys, olefile\n"
                  "for line in open(sys.argv[1]):\n"
                  "    path, size = line.split()\n"
                  "    size = int(size)\n"
                  "    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)\n"
                  "    assert ole.listdir() == [['Workbook']], (path, ole.listdir())\n"
                  "    data = ole.openstream('Workbook').read()\n"
                  "    assert data == bytes((i * 131 + 7) % 251 for i in range(size)), path\n"
                  "    ole.close()\n"
                  "print('ok')\n");
  std::string output;
  // stderr is joined to output, so a failed assert in the script is shown in the failure message.
  int status = test::RunCommand("/usr/bin/python3 " + File("check.py") + " " + File("list.txt") + " 2>&1", &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

TEST(OleFileSystem, PathsAndAMountedLayer) {
  // "." parts are dropped, ".." removes the part before it and never climbs above the root, and a
  // trailing slash goes.
  EXPECT_EQ(TVirtualLayer::NormalizePath("/a/./b"), "/a/b");
  EXPECT_EQ(TVirtualLayer::NormalizePath("/a/../b/"), "/b");
  EXPECT_EQ(TVirtualLayer::NormalizePath("../.."), "/");
  TMemoryStream outerFile = MemoryOf(Container("outer", "Book"));
  TMemoryStream innerFile = MemoryOf(Container("inner"));
  TVirtualLayer_OLE outer(outerFile);
  ASSERT_TRUE(outer.Initialize());
  auto inner = std::make_unique<TVirtualLayer_OLE>(innerFile);
  ASSERT_TRUE(inner->Initialize());
  // The outer layer takes ownership of the inner one. Paths under /sub go to it, and its streams
  // are not visible at the outer root.
  outer.Mount("/sub", std::move(inner));
  EXPECT_TRUE(outer.FileExists("/Book"));
  EXPECT_TRUE(outer.FileExists("/sub/Workbook"));
  EXPECT_FALSE(outer.FileExists("/Workbook"));
  auto root = outer.FindList("/", "*");
  ASSERT_EQ(root->Count(), 2);
  EXPECT_TRUE(root->HasFolder("sub"));
  auto sub = outer.FindList("/sub", "*");
  // The mounted folder's listing holds its one stream and a ".." entry, two items in all.
  ASSERT_EQ(sub->Count(), 2);
  EXPECT_TRUE(sub->HasFolder(".."));
  auto stream = outer.CreateStream("/sub/Workbook", fmVLRead);
  char text[5];
  stream->ReadBuffer(text, 5);
  EXPECT_EQ(std::string(text, 5), "inner");
}

namespace {

// The smallest BIFF8 workbook xlrd opens: globals (BOF, BOUNDSHEET, EOF) and one sheet with
// a text cell "r<row>" in column A of every row, written from the published record layouts.
std::string Biff8Workbook(int rows) {
  // Writes the 4-byte BIFF record header, id and then data length, followed by the data.
  auto record = [](std::string& out, uint16_t id, const std::string& data) {
    char head[4];
    uint16_t len = static_cast<uint16_t>(data.size());
    std::memcpy(head, &id, 2);
    std::memcpy(head + 2, &len, 2);
    out.append(head, 4).append(data);
  };
  // A 16-byte BOF record whose first two fields are the BIFF version and the substream type:
  // 0x0005 is used for the globals and 0x0010 for the sheet.
  auto bof = [](uint16_t type) {
    std::string d(16, '\0');
    Put16(d, 0, 0x0600);
    Put16(d, 2, type);
    return d;
  };
  std::string globals, sheet;
  record(sheet, 0x0809, bof(0x0010));
  // Offset 4 holds the row bound, set to rows, and offset 10 holds the column bound, 1, for column
  // A only.
  std::string dims(14, '\0');
  Put32(dims, 4, static_cast<uint32_t>(rows));
  Put16(dims, 10, 1);
  record(sheet, 0x0200, dims);
  for (int r = 0; r < rows; ++r) {
    std::string text = "r" + std::to_string(r);
    // Nine bytes of header: row at 0, column and format index left 0, text length at 6, and a zero
    // flags byte for one byte per character. For row 12, "r12" makes 12 bytes of data.
    std::string label(9, '\0');
    Put16(label, 0, static_cast<uint16_t>(r));
    Put16(label, 6, static_cast<uint16_t>(text.size()));
    record(sheet, 0x0204, label + text);
  }
  record(sheet, 0x000A, "");
  std::string boundsheet(8, '\0');
  boundsheet[6] = 6;  // name length; flags 0: one byte per character
  boundsheet += "Sheet1";
  // The sheet follows the globals at once, so its BOF offset is the size of the globals: 20 + 18 +
  // 4 = 42 for "Sheet1". The size does not depend on the offset value, so the offset can be filled
  // in afterwards.
  size_t globalsSize = (4 + 16) + (4 + boundsheet.size()) + 4;
  Put32(boundsheet, 0, static_cast<uint32_t>(globalsSize));
  record(globals, 0x0809, bof(0x0005));
  record(globals, 0x0085, boundsheet);
  record(globals, 0x000A, "");
  return globals + sheet;
}

}  // namespace

// xlrd reads workbook streams stored by us, in the mini stream and in normal sectors.
TEST_F(OleStorageFile, XlrdReadsAWorkbookStreamInOurContainer) {
  // 3 rows make a 129-byte stream, which goes to the mini stream. 600 rows make about 10174 bytes,
  // which goes to normal sectors.
  std::string list;
  for (int rows : {3, 600}) {
    std::string name = File("rows" + std::to_string(rows) + ".xls");
    std::string biff = Biff8Workbook(rows);
    TMemoryStream source = MemoryOf(biff);
    TOLEStorage().WriteOLEFile(name, source, false, "Workbook");
    list += name + " " + std::to_string(rows) + " " + std::to_string(biff.size()) + "\n";
  }
  test::WriteFile(File("list.txt"), list);
  test::WriteFile(File("check.py"),
                  "import sys, xlrd\n"
                  "for line in open(sys.argv[1]):\n"
                  "    path, rows, size = line.split()\n"
                  "    book = xlrd.open_workbook(path)\n"
                  "    sheet = book.sheet_by_index(0)\n"
                  "    assert sheet.name == 'Sheet1' and sheet.nrows == int(rows), (path, sheet.nrows)\n"
                  "    assert [sheet.cell_value(r, 0) for r in range(sheet.nrows)] == ['r%d' % r for r in range(int(rows))]\n"
                  "print('ok')\n");
  std::string output;
  int status = test::RunCommand("/usr/bin/python3 " + File("check.py") + " " + File("list.txt") + " 2>&1", &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

namespace {

// Compound documents written by LibreOffice and Gnumeric (tests/data/biff/README-ole.md): the
// small ones keep their workbook stream in the mini stream, the others in normal sectors.
const char* const RealFixtures[] = {"ole-libreoffice-small.xls", "ole-libreoffice-rows.xls",
                                    "ole-gnumeric-small.xls", "ole-gnumeric-rows.xls"};

std::string FixturePath(const std::string& name) { return std::string(QUARLEN_TEST_DATA) + "/biff/" + name; }

// Two lowercase hex digits per byte, the same as Python's bytes.hex(). This turns names such as
// "\001CompObj" into keys without whitespace that can be compared with the dump script's lines.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

}  // namespace

// Every stream of each fixture, listed and read through our layer, as olefile (strict) sees it.
TEST_F(OleStorageFile, RealProgramsFilesReadAsOlefileReadsThem) {
  std::string list;
  for (const char* fixture : RealFixtures) {
    ASSERT_TRUE(test::PathExists(FixturePath(fixture))) << fixture;
    list += FixturePath(fixture) + "\n";
  }
  test::WriteFile(File("list.txt"), list);
  // One line per stream: fixture, name in hex, then the file holding olefile's bytes of it.
  test::WriteFile(File("dump.py"),
                  "import sys, os, olefile\n"
                  "out = sys.argv[2]\n"
                  "for n, path in enumerate(open(sys.argv[1]).read().split()):\n"
                  "    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)\n"
                  "    for i, entry in enumerate(sorted(ole.listdir())):\n"
                  "        dump = os.path.join(out, '%d-%d.bin' % (n, i))\n"
                  "        open(dump, 'wb').write(ole.openstream(entry).read())\n"
                  "        print(os.path.basename(path), '/'.join(entry).encode().hex(), dump)\n"
                  "    ole.close()\n");
  std::string output;
  // The script writes each stream to its own file in the home directory and prints one
  // whitespace-separated line per stream, parsed below into three words.
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 " + File("dump.py") + " " + File("list.txt") + " " + Home() +
                                 " 2>&1",
                             &output),
            0)
      << output;
  std::map<std::string, std::map<std::string, std::string>> olefile;  // fixture -> hex name -> bytes
  std::istringstream lines(output);
  for (std::string fixture, name, dump; lines >> fixture >> name >> dump;)
    olefile[fixture][name] = test::ReadFile(dump);

  // Each fixture is listed and read through our layer alone, then compared stream by stream with
  // what the strict olefile read gave.
  for (const char* fixture : RealFixtures) {
    SCOPED_TRACE(fixture);
    TFileStream file(FixturePath(fixture), TFileStream::fmOpenRead);
    TVirtualLayer_OLE layer(file);
    ASSERT_TRUE(layer.Initialize());
    auto root = layer.FindList("/", "*");
    std::map<std::string, std::string> ours;
    for (int i = 0; i < root->Count(); ++i) {
      const TVirtualLayer_Item& item = (*root)[i];
      // Only a flat root is compared, since the script joins nested names with "/" and the reads
      // here use "/" + Name.
      ASSERT_FALSE(item.IsFolder) << item.Name;
      auto stream = layer.CreateStream("/" + item.Name, fmVLRead);
      std::string bytes(static_cast<size_t>(stream->Size()), '\0');
      stream->ReadBuffer(bytes.data(), bytes.size());
      // The listing's size must agree with the bytes the opened stream actually holds.
      EXPECT_EQ(static_cast<int64_t>(bytes.size()), item.Size) << item.Name;
      ours[Hex(item.Name)] = bytes;
    }
    ASSERT_EQ(ours.size(), olefile[fixture].size());
    for (const auto& [name, bytes] : olefile[fixture]) {
      ASSERT_TRUE(ours.count(name)) << name;
      EXPECT_TRUE(ours[name] == bytes) << name << ": " << ours[name].size() << " bytes against " << bytes.size();
    }
    ASSERT_TRUE(olefile[fixture].count(Hex("Workbook")));
    // The layer left the file position elsewhere, so it is rewound before the one-call read of the
    // same stream.
    file.SetPosition(0);
    EXPECT_TRUE(TOLEStorage().ReadOLEStream(file, "Workbook")->ToString() == olefile[fixture][Hex("Workbook")]);
  }
}

// The workbook streams of the fixtures, stored again in containers of ours, read by xlrd with
// the same cells as the originals.
TEST_F(OleStorageFile, XlrdReadsRealWorkbookStreamsInOurContainer) {
  std::string list;
  for (const char* fixture : RealFixtures) {
    TFileStream in(FixturePath(fixture), TFileStream::fmOpenRead);
    auto workbook = TOLEStorage().ReadOLEStream(in, "Workbook");
    std::string ours = File(std::string("ours-") + fixture);
    // The returned stream may not be at its start, and the writer reads its source from the
    // current position, as MemoryOf's rewind also shows.
    workbook->SetPosition(0);
    TOLEStorage().WriteOLEFile(ours, *workbook, false, "Workbook");
    list += FixturePath(fixture) + " " + ours + "\n";
  }
  test::WriteFile(File("list.txt"), list);
  // The script requires at least four rows in the first sheet, so that matching cells are not a
  // trivial comparison.
  test::WriteFile(File("check.py"),
                  "import sys, xlrd\n"
                  "def cells(path):\n"
                  "    book = xlrd.open_workbook(path)\n"
                  "    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in book.sheets()]\n"
                  "for line in open(sys.argv[1]):\n"
                  "    original, ours = line.split()\n"
                  "    expected = cells(original)\n"
                  "    assert len(expected[0][1]) >= 4, original\n"
                  "    assert cells(ours) == expected, ours\n"
                  "print('ok')\n");
  std::string output;
  int status = test::RunCommand("/usr/bin/python3 " + File("check.py") + " " + File("list.txt") + " 2>&1", &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}
