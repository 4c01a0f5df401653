// ZIP entries (stored, deflated, data descriptors, ZIP64, letter case, bombs), XML parts as a
// DOM and streamed (DOCTYPE refused), part names of relationships, escaping and checking of
// text for XML, and the small name tables.
#include "spreadsheet/vqmxmlcommon.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// ------------------------------------------------------------- a small ZIP writer for fixtures

std::string RawDeflate(const std::string& data, int flush = Z_FINISH) {
  // Raw deflate without zlib header or trailer, via windowBits -15; the output is sized at
  // deflateBound plus 64 bytes, so a single deflate call holds all of it.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // With Z_FULL_FLUSH the stream stays open and ends on a byte boundary, so Repeated can join such
  // pieces and close them with one final block.
  deflate(&z, flush);
  // total_out is the byte count really written, which is at most the buffer size reserved above.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One entry for BuildZip, written as stored or deflated data from Data, or from Raw, whose RawSize
// and RawCrc are taken as given, so a header can be made to state a size that the data do not
// inflate to.
struct TFixtureEntry {
  std::string Name;
  std::string Data;          // the content (ignored when Raw is set)
  bool Deflate = true;
  bool Descriptor = false;   // sizes and CRC after the data
  bool Zip64 = false;
  std::string Raw;           // ready compressed data, with its size and CRC:
  uint64_t RawSize = 0;
  uint32_t RawCrc = 0;
};

// Writes the low `bytes` bytes of value, least significant first, as ZIP fields require; higher
// bits are dropped, so a field must be wide enough for its value.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes each local header and its data in order while collecting central directory records, then
// appends the directory and an end record; offsets in the directory are the local header positions
// recorded while writing.
std::string BuildZip(const std::vector<TFixtureEntry>& entries) {
  std::string out, central;
  for (const TFixtureEntry& e : entries) {
    std::string body = !e.Raw.empty() ? e.Raw : e.Deflate ? RawDeflate(e.Data) : e.Data;
    uint64_t size = !e.Raw.empty() ? e.RawSize : e.Data.size();
    uint32_t crc = !e.Raw.empty() ? e.RawCrc
                                  : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()),
                                                                static_cast<uInt>(e.Data.size())));
    // ZIP64 is forced by the flag or by an uncompressed size that does not fit 32 bits, e.g. 4097
    // copies of 1 MiB give 4296015872 bytes.
    bool zip64 = e.Zip64 || size >= 0xFFFFFFFFu;
    uint64_t offset = out.size();
    // General purpose flag bit 3 (value 8): CRC and sizes follow the data, and the local header
    // leaves them zero.
    uint16_t flags = e.Descriptor ? 8 : 0;
    // Method 8 is deflate and 0 is stored; Raw data are always treated as deflated.
    uint16_t method = (!e.Raw.empty() || e.Deflate) ? 8 : 0;
    std::string extra;
    // ZIP64 extra field, id 1, 16 bytes: uncompressed then compressed size, zero in the local
    // header when a descriptor carries them.
    if (zip64) {
      Put(extra, 1, 2);
      Put(extra, 16, 2);
      Put(extra, e.Descriptor ? 0 : size, 8);
      Put(extra, e.Descriptor ? 0 : body.size(), 8);
    }
    Put(out, 0x04034b50, 4);
    Put(out, zip64 ? 45 : 20, 2);
    Put(out, flags, 2);
    Put(out, method, 2);
    Put(out, 0, 4);  // time, date
    Put(out, e.Descriptor ? 0 : crc, 4);
    // 0xFFFFFFFF tells readers to take the size from the ZIP64 extra field.
    Put(out, e.Descriptor ? 0 : zip64 ? 0xFFFFFFFF : body.size(), 4);
    Put(out, e.Descriptor ? 0 : zip64 ? 0xFFFFFFFF : size, 4);
    Put(out, e.Name.size(), 2);
    Put(out, extra.size(), 2);
    out += e.Name + extra + body;
    // The descriptor's sizes are 8 bytes each in ZIP64, otherwise 4.
    if (e.Descriptor) {
      Put(out, 0x08074b50, 4);
      Put(out, crc, 4);
      Put(out, body.size(), zip64 ? 8 : 4);
      Put(out, size, zip64 ? 8 : 4);
    }
    std::string cextra;
    // The central ZIP64 field holds 24 bytes: both sizes and the local header offset, since all
    // three are replaced by 0xFFFFFFFF below.
    if (zip64) {
      Put(cextra, 1, 2);
      Put(cextra, 24, 2);
      Put(cextra, size, 8);
      Put(cextra, body.size(), 8);
      Put(cextra, offset, 8);
    }
    Put(central, 0x02014b50, 4);
    Put(central, zip64 ? 45 : 20, 2);
    Put(central, zip64 ? 45 : 20, 2);
    Put(central, flags, 2);
    Put(central, method, 2);
    Put(central, 0, 4);
    Put(central, crc, 4);
    Put(central, zip64 ? 0xFFFFFFFF : body.size(), 4);
    Put(central, zip64 ? 0xFFFFFFFF : size, 4);
    Put(central, e.Name.size(), 2);
    Put(central, cextra.size(), 2);
    Put(central, 0, 2);  // comment
    Put(central, 0, 2);  // disk
    Put(central, 0, 2);  // internal attributes
    Put(central, 0, 4);  // external attributes
    Put(central, zip64 ? 0xFFFFFFFF : offset, 4);
    central += e.Name + cextra;
  }
  // The end record has only 32-bit offsets and 16-bit counts and no ZIP64 form is written, so a
  // fixture must stay below 4 GiB of stored bytes and 65535 entries.
  uint64_t centralOffset = out.size();
  out += central;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, central.size(), 4);
  Put(out, centralOffset, 4);
  Put(out, 0, 2);
  return out;
}

// Rewinds after writing, so the unzipper reads from the first byte.
std::unique_ptr<TMemoryStream> Stream(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(bytes.data(), bytes.size());
  s->SetPosition(0);
  return s;
}

// "<missing>" marks an entry that UnzipFile did not find, so a test can compare it with the text
// it expected.
std::string Entry(TStreamUnzipper& zip, const std::string& name) {
  TMemoryStream out;
  if (!zip.UnzipFile(name, out)) return "<missing>";
  return out.ToString();
}

// A deflate stream of `block` repeated n times (each copy ends with a full flush, so the
// compressed copies stand alone), with its size and CRC: large entries from small fixtures.
TFixtureEntry Repeated(const std::string& name, const std::string& block, uint64_t n) {
  TFixtureEntry e;
  e.Name = name;
  std::string one = RawDeflate(block, Z_FULL_FLUSH);
  e.Raw.reserve(one.size() * n + 8);
  for (uint64_t i = 0; i < n; ++i) e.Raw += one;
  // An empty block with Z_FINISH ends the stream after the full-flushed copies; without it an
  // inflater would reach the end of the data with the stream still open.
  e.Raw += RawDeflate("", Z_FINISH);
  // E.g. 64 copies of 4 MiB give 268435456 bytes, although the compressed data hold one small
  // piece 64 times.
  e.RawSize = block.size() * n;
  uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
  uLong crc = 0;
  // crc32_combine appends the block's CRC once per copy, so the CRC of the whole is found without
  // building it in memory.
  for (uint64_t i = 0; i < n; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
  e.RawCrc = static_cast<uint32_t>(crc);
  return e;
}

TEST(Unzip, EntryKinds) {
  // 11 + 5000 + 12 = 5023 bytes, enough for deflate to matter and well over the 100-byte limit
  // used below.
  std::string text = "<worksheet>" + std::string(5000, 'x') + "</worksheet>";
  std::vector<TFixtureEntry> entries(5);
  entries[0].Name = "stored.xml", entries[0].Data = "plain", entries[0].Deflate = false;
  entries[1].Name = "xl/deflated.xml", entries[1].Data = text;
  entries[2].Name = "xl/descriptor.xml", entries[2].Data = text, entries[2].Descriptor = true;
  entries[3].Name = "xl/zip64.xml", entries[3].Data = text, entries[3].Zip64 = true;
  // Written in upper case and looked up below in lower case as well.
  entries[4].Name = "XL/Upper.XML", entries[4].Data = "upper";
  auto zipStream = Stream(BuildZip(entries));
  TStreamUnzipper zip(*zipStream);
  EXPECT_EQ(zip.EntryCount(), 5);
  EXPECT_EQ(Entry(zip, "stored.xml"), "plain");
  EXPECT_EQ(Entry(zip, "xl/deflated.xml"), text);
  EXPECT_EQ(Entry(zip, "xl/descriptor.xml"), text);
  EXPECT_EQ(Entry(zip, "xl/zip64.xml"), text);
  EXPECT_EQ(Entry(zip, "xl/upper.xml"), "upper");  // part names ignore letter case
  EXPECT_EQ(Entry(zip, "XL/Upper.XML"), "upper");
  EXPECT_EQ(Entry(zip, "xl/missing.xml"), "<missing>");

  // Streamed in chunks, pulled, and whole.
  std::string chunks;
  int calls = 0;
  // The callback may be called several times; the joined chunks must equal the whole entry.
  EXPECT_TRUE(zip.ReadEntry("xl/deflated.xml", [&](const char* p, size_t n) { chunks.append(p, n), ++calls; }));
  EXPECT_EQ(chunks, text);
  auto in = zip.OpenEntry("xl/zip64.xml");
  ASSERT_TRUE(in);
  char buf[7];
  // OpenEntry gives a stream that inflates on demand; after 7 bytes its position is 7.
  EXPECT_EQ(in->Read(buf, 7), 7u);
  EXPECT_EQ(std::string(buf, 7), "<worksh");
  EXPECT_EQ(in->Position(), 7);
  in.reset();
  std::string whole;
  EXPECT_TRUE(zip.ReadEntryToString("xl/descriptor.xml", whole, 1 << 20));
  EXPECT_EQ(whole, text);
  // 5023 bytes exceed the limit of 100, so the read throws with that limit in its message.
  EXPECT_NE(ErrorOf([&] { zip.ReadEntryToString("xl/descriptor.xml", whole, 100); }).find("larger than 100"),
            std::string::npos);

  // UnzipToStream keeps the target's position; a missing entry leaves it untouched.
  TMemoryStream target;
  target.WriteBuffer("ab", 2);
  // The entry is written at the target's position 2 after "ab", and the position stays at 2
  // afterwards.
  EXPECT_TRUE(UnzipToStream(*zipStream, "stored.xml", target));
  EXPECT_EQ(target.Position(), 2);
  EXPECT_EQ(target.ToString(), "abplain");
  TMemoryStream empty;
  // A missing entry returns false without writing anything.
  EXPECT_FALSE(UnzipToStream(*zipStream, "nothing", empty));
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Position(), 0);
}

// A file that is no archive at all is EUnzipError (another format may read it); a package cut
// short or damaged is refused with what is wrong (no other format reads a ZIP package).
TEST(Unzip, DamagedInput) {
  auto notZip = Stream("this is no archive at all, just some text");
  // Text without any ZIP record throws EUnzipError, the kind kept apart from damaged packages.
  EXPECT_THROW(TStreamUnzipper zip(*notZip), EUnzipError);
  EXPECT_NE(ErrorOf([&] { TStreamUnzipper zip(*notZip); }).find("not a valid ZIP package"), std::string::npos);

  std::vector<TFixtureEntry> entries(2);
  entries[0].Name = "a.xml", entries[0].Data = std::string(2000, 'a') + "bcdefg";
  entries[1].Name = "b.xml", entries[1].Data = "<b>plain text</b>", entries[1].Deflate = false;
  const std::string good = BuildZip(entries);
  // The first "plain" is inside b.xml's stored data, since a.xml holds only 'a' and "bcdefg".
  const size_t plain = good.find("plain");
  // Searching from offset 4 skips a.xml's header and finds b.xml's local header.
  const size_t second = good.find("PK\x03\x04", 4);
  // 30 bytes of local header plus the 5-byte name "a.xml", with no extra field, so a.xml's
  // deflated data start here.
  const size_t dataOfA = 30 + 5;
  // b.xml says it holds more bytes than the file has after it.
  std::string oversized = good;
  // The second central record, b.xml's, found after the first one.
  const size_t centralOfB = good.find("PK\x01\x02", good.find("PK\x01\x02") + 4);
  // Compressed and uncompressed sizes sit at bytes 18 and 22 of a local header and 20 and 24 of a
  // central record; all four now state 5000.
  for (size_t at : {second + 18, second + 22, centralOfB + 20, centralOfB + 24}) {
    std::string size;
    Put(size, 5000, 4);
    oversized.replace(at, 4, size);
  }
  struct {
    const char* name;
    std::string bytes;
    std::string error;  // "" when the whole package reads
  } cases[] = {
      {"whole", good, ""},
      // A flipped letter in a stored entry: only its CRC tells.
      {"stored data flipped", good.substr(0, plain) + "Plain" + good.substr(plain + 5),
       "The package entry \"b.xml\" is damaged: its data do not match their checksum (CRC)."},
      // A flipped byte in deflated data: the CRC (or inflate) catches it.
      {"deflated data flipped", good.substr(0, dataOfA + 3) + static_cast<char>(good[dataOfA + 3] ^ 0x55) +
                                    good.substr(dataOfA + 4),
       "The package entry \"a.xml\" is damaged: "},
      {"cut in half", good.substr(0, good.size() / 2),
       "The package is cut short: the directory of its entries, which ends the file, is missing."},
      {"last byte cut", good.substr(0, good.size() - 1),
       "The package is cut short: the directory of its entries, which ends the file, is missing."},
      {"an entry's data cut, directory kept", good.substr(0, second - 4) + good.substr(second),
       "The package is damaged or cut short: the directory of its entries does not match the entries."},
      {"an entry's data run past the end", oversized,
       "The package entry \"b.xml\" is cut short: the file ends inside its data."},
  };
  // Each case must either read both entries whole or throw ETarrowindReaderRefused whose message
  // starts with the expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Stream(c.bytes);
    std::string error;
    try {
      TStreamUnzipper zip(*stream);
      EXPECT_EQ(Entry(zip, "a.xml"), entries[0].Data);
      EXPECT_EQ(Entry(zip, "b.xml"), entries[1].Data);
    } catch (const ETarrowindReaderRefused& e) {
      error = e.what();
    }
    // A prefix is compared because the flipped deflate case may be reported by the CRC or by
    // inflate, with different endings.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    // No error must arise where none is expected, and one must arise where one is.
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
  }
}

TEST(Unzip, BombsAreRefusedQuicklyInBoundedMemory) {
  using Clock = std::chrono::steady_clock;
  // Zeros at over 1000:1: refused once 100 MiB are inflated.
  TFixtureEntry zeros = Repeated("xl/worksheets/sheet1.xml", std::string(4 << 20, '\0'), 64);  // 256 MiB
  ASSERT_GT(zeros.RawSize / zeros.Raw.size(), 1000u);
  auto bomb = Stream(BuildZip({zeros}));
  TStreamUnzipper zip(*bomb);
  auto start = Clock::now();
  std::string error = ErrorOf([&] { zip.ReadEntry(zeros.Name, [](const char*, size_t) {}); });
  EXPECT_NE(error.find("more than 1000 times its compressed size"), std::string::npos) << error;
  // The read must stop near the 100 MiB mark, not after inflating all 256 MiB.
  EXPECT_LT(zip.TotalInflated(), uint64_t(110) << 20);
  // Into a string the same entry is refused before anything is inflated.
  std::string text;
  // The size declared in the header already exceeds kMaxDomPartSize, so the read is refused before
  // any data are inflated.
  EXPECT_NE(ErrorOf([&] { zip.ReadEntryToString(zeros.Name, text, kMaxDomPartSize); }).find("larger than"),
            std::string::npos);
  // Both refusals together must take under 20 seconds.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20);

  // An entry that declares more than 4 GiB is refused at once.
  std::string block(1 << 20, '\0');
  // Spreads nonzero bytes every 512 bytes so the block compresses far less than zeros; the check
  // below keeps the ratio under 1000, so only the size bound can refuse it.
  for (size_t i = 0; i < block.size(); i += 512) block[i] = static_cast<char>(i * 7919 >> 9);
  // 4097 MiB is more than 4 GiB, and BuildZip writes this entry in ZIP64.
  TFixtureEntry big = Repeated("big.xml", block, 4097);
  ASSERT_LT(big.RawSize / big.Raw.size(), 1000u);
  auto bigZip = Stream(BuildZip({big}));
  TStreamUnzipper zip2(*bigZip);
  EXPECT_NE(ErrorOf([&] { zip2.ReadEntry("big.xml", [](const char*, size_t) {}); }).find("larger than 4294967296"),
            std::string::npos);
  // The declared size alone refuses the entry, so nothing is inflated.
  EXPECT_EQ(zip2.TotalInflated(), 0u);

  // The per-entry and per-package bounds also hold for what is really inflated (scaled down).
  TZipLimits small;
  // 3 MiB is 3145728 bytes per entry and 6 MiB is 6291456 for the package, the numbers in the
  // messages below.
  small.MaxEntrySize = 3 << 20;
  small.MaxPackageSize = 6 << 20;
  TFixtureEntry four = Repeated("four.xml", block, 4), two = Repeated("two.xml", block, 2);
  // four.xml declares 1000 bytes but inflates 4 MiB, so only the bound checked while inflating
  // stops it past 3 MiB.
  four.RawSize = 1000;  // a header that lies about the size
  TFixtureEntry two2 = two, two3 = two;
  two2.Name = "two2.xml", two3.Name = "two3.xml";
  auto limited = Stream(BuildZip({four, two, two2, two3}));
  TStreamUnzipper zip3(*limited, small);
  std::string fourError = ErrorOf([&] { zip3.ReadEntry("four.xml", [](const char*, size_t) {}); });
  EXPECT_NE(fourError.find("\"four.xml\" inflates beyond 3145728 bytes"), std::string::npos) << fourError;
  // two.xml inflates 2 MiB, below the entry bound, and reads without error.
  EXPECT_EQ(ErrorOf([&] { zip3.ReadEntry("two.xml", [](const char*, size_t) {}); }), "");
  // The total counted over the package passes 6 MiB during these reads, so one of them throws the
  // package error.
  std::string packageError = ErrorOf([&] {
    zip3.ReadEntry("two2.xml", [](const char*, size_t) {});
    zip3.ReadEntry("two3.xml", [](const char*, size_t) {});
  });
  EXPECT_NE(packageError.find("The package inflates beyond 6291456 bytes"), std::string::npos) << packageError;
}

TEST(PartNames, RelationshipTargets) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  } cases[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
      {"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
      {"xl/worksheets/sheet1.xml", "./../drawings/./d1.xml", "xl/drawings/d1.xml"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "../../x", ""},
      {"xl/workbook.xml", "../../../etc/passwd", ""},
      {"xl/workbook.xml", "/../x", ""},
      {"xl/workbook.xml", "https://example.com/a.xml", ""},
      {"xl/workbook.xml", "", ""},
      {"xl/workbook.xml", "my%20sheet.xml", "xl/my sheet.xml"},
      {"xl/workbook.xml", "worksheets\\sheet2.xml", "xl/worksheets/sheet2.xml"},
  };
  // Targets resolve against the source's folder or, with a leading slash, the package root; a
  // climb above the root, an absolute URL or an empty target gives ""; %20 is decoded and
  // backslashes become slashes.
  for (const Case& c : cases) EXPECT_EQ(ResolvePartName(c.source, c.target), c.part) << c.source << " " << c.target;
  EXPECT_EQ(RelsPartName("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  // An empty source stands for the package itself, whose relationships sit in _rels/.rels.
  EXPECT_EQ(RelsPartName(""), "_rels/.rels");
}

// ------------------------------------------------------------------------------- XML

class TRecorder : public TXMLStreamHandler {
 public:
  // Holds tags and text as the handler receives them; of all attributes only r is written.
  std::string Log;
  void StartElement(const char* name, const char** attributes) override {
    Log += std::string("<") + name;
    // FindXMLAttr gives null when there is no attribute r, and then nothing is logged for it.
    if (const char* r = FindXMLAttr(attributes, "r")) Log += std::string(" r=") + r;
    Log += ">";
  }
  void EndElement(const char* name) override { Log += std::string("</") + name + ">"; }
  void CharacterData(const char* data, size_t n) override { Log.append(data, n); }
};

// Each entity repeats the one before ten times, so lol4 would expand to 1000 copies of "lol".
const char* const kLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
    "<lolz>&lol4;</lolz>";

TEST(XmlParts, DomAndStreamAgreeAndRefuseDoctypes) {
  std::string sheet = "<x:sheetData><x:row r=\"1\"><c r=\"A1\"><v>1</v></c></x:row>  <x:row r=\"2\"/></x:sheetData>";
  std::vector<TFixtureEntry> entries(3);
  entries[0].Name = "sheet.xml", entries[0].Data = sheet;
  entries[1].Name = "laughs.xml", entries[1].Data = kLaughs;
  // The tags are not nested properly.
  entries[2].Name = "bad.xml", entries[2].Data = "<a><b></a>";
  auto zipStream = Stream(BuildZip(entries));
  TStreamUnzipper zip(*zipStream);

  pugi::xml_document doc;
  ASSERT_TRUE(ReadXMLPart(zip, "sheet.xml", doc));
  pugi::xml_node data = doc.first_child();
  EXPECT_STREQ(data.name(), "x:sheetData");
  int nodes = 0;
  for (pugi::xml_node n = data.first_child(); n; n = n.next_sibling()) ++nodes;
  // The two rows plus the whitespace text node between them make 3.
  EXPECT_EQ(nodes, 3);  // the whitespace between the rows is kept as a text node
  EXPECT_EQ(GetAttrValue(data.first_child(), "r"), "1");
  EXPECT_FALSE(ReadXMLPart(zip, "nothing.xml", doc));

  TRecorder recorder;
  ASSERT_TRUE(ParseXMLPart(zip, "sheet.xml", recorder));
  EXPECT_EQ(recorder.Log,
            "<x:sheetData><x:row r=1><c r=A1><v>1</v></c></x:row>  <x:row r=2></x:row></x:sheetData>");

  EXPECT_NE(ErrorOf([&] { ReadXMLPart(zip, "laughs.xml", doc); }).find("declares a document type"), std::string::npos);
  TRecorder r2;
  EXPECT_NE(ErrorOf([&] { ParseXMLPart(zip, "laughs.xml", r2); }).find("declares a document type"), std::string::npos);
  // The refusal comes before any start element reaches the handler.
  EXPECT_EQ(r2.Log, "");
  EXPECT_NE(ErrorOf([&] { ReadXMLPart(zip, "bad.xml", doc); }).find("\"bad.xml\" is not well-formed"),
            std::string::npos);
  TRecorder r3;
  EXPECT_NE(ErrorOf([&] { ParseXMLPart(zip, "bad.xml", r3); }).find("\"bad.xml\" is not well-formed"),
            std::string::npos);
}

TEST(XmlParts, StreamFedInTinyChunksAndHandlerErrorsPassOn) {
  std::string text = "<root><t xml:space=\"preserve\"> a &amp; b </t><![CDATA[<raw>]]></root>";
  TRecorder recorder;
  TXMLStreamParser parser(recorder, "part");
  // One byte per Feed with final false; the empty call with final true ends the document.
  for (char c : text) parser.Feed(&c, 1, false);
  parser.Feed("", 0, true);
  // &amp; arrives decoded and CDATA content arrives as plain character data; xml:space is not
  // logged.
  EXPECT_EQ(recorder.Log, "<root><t> a & b </t><raw></root>");

  struct TThrower : TXMLStreamHandler {
    // Throws out of the handler during parsing; Feed must let this exception pass on with its
    // message.
    void EndElement(const char*) override { throw ETarrowindReader("stop here"); }
  } thrower;
  TXMLStreamParser p2(thrower, "part");
  EXPECT_EQ(ErrorOf([&] { p2.Feed(text.data(), text.size(), true); }), "stop here");
}

TEST(XmlNodes, AttributeAndNodeValues) {
  pugi::xml_document doc;
  std::string text =
      "<r><s state=\"\"/><s/><t/><t> a </t><t>x<!--c-->y<b/>z<![CDATA[&]]></t><u r:id=\"rId1\" id=\"2\"/></r>";
  ParseXMLDocument(doc, text.data(), text.size(), "test");
  pugi::xml_node r = doc.child("r");
  pugi::xml_node s = r.child("s");
  // An empty attribute, a missing attribute and a null node all give "".
  EXPECT_EQ(GetAttrValue(s, "state"), "");
  EXPECT_EQ(GetAttrValue(s.next_sibling(), "state"), "");
  EXPECT_EQ(GetAttrValue(pugi::xml_node(), "state"), "");
  EXPECT_EQ(GetAttrValue(r.child("u"), "r:id"), "rId1");
  EXPECT_EQ(GetAttrValue(r.child("u"), "id"), "2");
  pugi::xml_node t = r.child("t");
  EXPECT_EQ(GetNodeValue(t), "");
  EXPECT_EQ(GetNodeValue(t.next_sibling()), " a ");
  // Text and CDATA of the node are joined; the comment and the empty child b add nothing.
  EXPECT_EQ(GetNodeValue(t.next_sibling().next_sibling()), "xyz&");

  auto stream = Stream("junk<r><t>v</t></r>");
  // Position 4 skips "junk", and ReadXMLStream must parse from the stream's current position.
  stream->SetPosition(4);
  TsWorkbook book;
  TsSpreadXMLReader reader(&book);
  std::unique_ptr<pugi::xml_document> read;
  reader.ReadXMLStream(read, *stream);
  EXPECT_EQ(GetNodeValue(read->child("r").child("t")), "v");
}

// ------------------------------------------------------------------------------- text

TEST(XmlText, Escaping) {
  struct Case {
    std::string in;
    bool lineEndings;
    std::string out;
  } cases[] = {
      {"a<b & c &amp; d", false, "a&lt;b &amp; c &amp;amp; d"},
      {"AT&amp;T", false, "AT&amp;amp;T"},  // reads back as written
      {"&#10;", false, "&amp;#10;"},
      {"50%", false, "50&#37;"},
      {"\"q\" 'a' >", false, "&quot;q&quot; &apos;a&apos; &gt;"},
      {"l1\r\nl2\n", false, "l1\r\nl2\n"},
      {"l1\r\nl2\n", true, "l1&#13;&#10;l2&#10;"},
      {"\xC3\xA4\xE2\x82\xAC", false, "\xC3\xA4\xE2\x82\xAC"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8TextToXMLText(c.in, c.lineEndings), c.out) << c.in;
  EXPECT_EQ(LineEndingToBR("x\r\ny\rz\n"), "x<br />y<br />z<br />");
  // A lone \n and a lone \r each become one break.
  EXPECT_EQ(LineEndingToBR("\n\r"), "<br /><br />");
}

TEST(XmlText, Checking) {
  // The replacement for control characters and for bad UTF-8 respectively.
  const std::string square = "\xE2\x8E\x95", fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    bool replace;
    std::string out;
    bool valid;
  } cases[] = {
      {"a\x07" "b", false, "a" + square + "b", false},
      {"a\tb\r\n", false, "a\tb\r\n", true},
      {std::string("a\0b", 3), false, "a" + square + "b", false},
      {"x\x1F<", true, "x" + square + "&lt;", false},
      {"AT&amp;T", true, "AT&amp;amp;T", true},
      {"bad \xFF byte", false, "bad " + fffd + " byte", false},
      {"cut \xE2\x82", false, "cut " + fffd + fffd, false},
      {"overlong \xC0\xAF", false, "overlong " + fffd + fffd, false},
      {"surrogate \xED\xA0\x80", false, "surrogate " + fffd + fffd + fffd, false},
      {"nonchar \xEF\xBF\xBF \xEF\xBF\xBE", false, "nonchar " + fffd + " " + fffd, false},
      {"emoji \xF0\x9F\x98\x80 ok", false, "emoji \xF0\x9F\x98\x80 ok", true},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(ValidXMLText(text, c.replace), c.valid) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  std::string text = "a\nb";
  // The third argument writes line feeds as &#10;.
  EXPECT_TRUE(ValidXMLText(text, true, true));
  EXPECT_EQ(text, "a&#10;b");
}

TEST(XmlText, Algorithms) {
  // Names are matched with exact letter case, so lower-case "sha-512" is unknown.
  EXPECT_EQ(StrToAlgorithm("SHA-512"), caSHA512);
  EXPECT_EQ(StrToAlgorithm("sha-512"), caUnknown);
  EXPECT_EQ(StrToAlgorithm("EXCEL"), caUnknown);
  EXPECT_EQ(StrToAlgorithm("http://www.w3.org/2000/09/xmldsig#sha256"), caSHA256);
  // The second argument selects another spelling; form 1 exists for SHA-1 but not for MD5, and
  // form 2 not for SHA-1.
  EXPECT_EQ(StrToAlgorithm(AlgorithmToStr(caSHA1, 1)), caSHA1);
  // Every algorithm from caMD2 to caWHIRLPOOL must read back from its name.
  for (int a = caMD2; a <= caWHIRLPOOL; ++a) {
    auto alg = static_cast<TsCryptoAlgorithm>(a);
    EXPECT_EQ(StrToAlgorithm(AlgorithmToStr(alg)), alg) << a;
  }
  EXPECT_EQ(AlgorithmToStr(caExcel), "EXCEL");
  EXPECT_EQ(AlgorithmToStr(caUnknown), "");
  EXPECT_EQ(AlgorithmToStr(caMD5, 1), "");
  EXPECT_EQ(AlgorithmToStr(caSHA1, 2), "");
}

TEST(PartStreams, MemoryByDefaultFilesRemoved) {
  TsWorkbook book;
  // Without woFileStream the temporary stream is kept in memory.
  std::unique_ptr<TStream> s = CreateTempStream(&book, "vqmSH1");
  EXPECT_NE(dynamic_cast<TMemoryStream*>(s.get()), nullptr);
  // DestroyTempStream frees the stream and sets the pointer to null.
  DestroyTempStream(s);
  EXPECT_EQ(s, nullptr);
  book.Options = woFileStream;
  s = CreateTempStream(&book, "vqmSH1");
  auto* file = dynamic_cast<TFileStream*>(s.get());
  ASSERT_NE(file, nullptr);
  std::string name = file->FileName();
  // The file name contains the prefix given.
  EXPECT_NE(name.find("vqmSH1"), std::string::npos);
  s->WriteBuffer("abc", 3);
  EXPECT_TRUE(test::PathExists(name));
  DestroyTempStream(s);
  // Destroying a file stream also removes its file.
  EXPECT_FALSE(test::PathExists(name));
}

}  // namespace
}  // namespace quarlen
