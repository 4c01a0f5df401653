// The shared-string table of an .xlsx package, held compactly: the texts of all strings in one
// buffer, a 4-byte end offset per string, and the rich-text runs of the strings that have them
// in one buffer of their own. The table has bounds, so that a small package cannot take memory
// out of proportion to itself: deflate packs a million empty "<si/>", or a string of fifty
// million empty runs, into a few megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// The bounds of one table. A sheet holds at most 1,048,576 rows, so a workbook of real data
// with a million distinct texts is large but ordinary; sixteen times that many, or a
// gigabyte of text, is a package of hundreds of megabytes that no producer writes for a
// sheet. A table beyond either bound is refused before it takes that memory. The byte bound
// counts the runs of rich texts with the texts, each run at the bytes it is held in, and
// what the runs add to the workbook (their fonts). The table then holds at most 16,777,216 x 4
// bytes of offsets (64 MiB) beside its texts and runs.
struct TsSharedStringLimits {
  static constexpr uint64_t kDefaultMaxCount = uint64_t{1} << 24;        // 16,777,216 strings
  static constexpr uint64_t kDefaultMaxTextBytes = uint64_t{1} << 30;    // 1 GiB of text
  // What the layout can address at all: offsets of 31 bits (the 32nd marks rich text).
  static constexpr uint64_t kMostTextBytes = (uint64_t{1} << 31) - 1;
  static constexpr uint64_t kMostCount = (uint64_t{1} << 31) - 1;
  uint64_t MaxCount = kDefaultMaxCount;
  uint64_t MaxTextBytes = kDefaultMaxTextBytes;
};

// The bounds every new table takes.
extern TsSharedStringLimits XlsxSharedStringLimits;
// Takes them from section [Excel] of config.ini, once at start-up: "MaxSharedStrings" and
// "MaxSharedStringBytes", each a positive number (up to what the layout addresses).
void LoadSharedStringLimits();

// Bytes that grow in place: the memory is mapped from the system and grown by remapping, so
// growing never holds the old and the new copy at once, and pages not yet written cost nothing.
class TsGrowingBytes {
 public:
  TsGrowingBytes() = default;
  ~TsGrowingBytes();
  TsGrowingBytes(const TsGrowingBytes&) = delete;
  TsGrowingBytes& operator=(const TsGrowingBytes&) = delete;
  // Room for `more` bytes after the used ones; raises std::bad_alloc without memory.
  char* Extend(size_t more) {
    if (FCapacity - FSize < more) Grow(more);
    char* at = FData + FSize;
    FSize += more;
    return at;
  }
  const char* Data() const { return FData; }
  size_t Size() const { return FSize; }
  // Drops the bytes past `size` (<= Size()); the memory stays for what follows.
  void Shrink(size_t size) { FSize = size; }
  void Clear();

 private:
  void Grow(size_t more);
  char* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

class TsSharedStringTable {
 public:
  // arTooMuchRichText: the byte bound, passed by texts that runs took part in.
  enum TAddResult { arAdded, arTooMany, arTooMuchText, arTooMuchRichText };

  explicit TsSharedStringTable(TsSharedStringLimits limits = XlsxSharedStringLimits) : FLimits(limits) {}
  TsSharedStringTable(const TsSharedStringTable&) = delete;
  TsSharedStringTable& operator=(const TsSharedStringTable&) = delete;

  const TsSharedStringLimits& Limits() const { return FLimits; }
  void SetLimits(TsSharedStringLimits limits) { FLimits = limits; }

  // Appends a string with the runs added since the last string and then `runs`; beyond a
  // bound nothing is added (the runs added for it are dropped) and the bound is named.
  TAddResult Add(std::string_view text, std::span<const TsRichTextParam> runs = {});
  // A run of the string being gathered, whose text so far takes `textBytes` bytes. A reader
  // hands the runs over one by one, so that a string of millions of runs is never copied.
  TAddResult AddRun(const TsRichTextParam& run, size_t textBytes);
  // Whether the string being gathered, with `textBytes` bytes of text and `moreRuns` runs
  // beside those added, would be added: a reader asks while it gathers a long text.
  TAddResult Room(size_t textBytes, size_t moreRuns = 0) const;
  // Counts bytes that the strings make a reader hold elsewhere (a font that a run adds to the
  // workbook) against the byte bound; beyond it nothing is counted.
  TAddResult Hold(size_t bytes);
  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  void Clear();

  // `index` < size(). The view stays valid until the next Add or Clear.
  std::string_view Text(size_t index) const {
    const uint32_t* bounds = Bounds();
    const uint32_t start = bounds[index] & kOffsetMask;
    return std::string_view(FText.Data() + start, (bounds[index + 1] & kOffsetMask) - start);
  }
  // The runs of the string (none for almost every string); valid until the table changes.
  std::span<const TsRichTextParam> Runs(size_t index) const {
    if ((Bounds()[index + 1] & kRunsMark) == 0) return {};
    return RunsOf(index);
  }

  // The bytes the table holds: texts, offsets and runs.
  size_t BytesUsed() const;
  // The bytes counted against the byte bound: texts, runs (those of the string being gathered
  // too) and what Hold counted.
  uint64_t BytesCounted() const { return FText.Size() + RunBytes() + FHeld; }

  // The message that refuses a table of the file beyond a bound.
  std::string BoundMessage(TAddResult result, const std::string& fileName) const;

 private:
  static constexpr uint32_t kRunsMark = uint32_t{1} << 31;
  static constexpr uint32_t kOffsetMask = kRunsMark - 1;
  // Where the runs of a rich string start in FRuns; they end where the next rich string's start.
  struct TRichEntry {
    uint32_t String;
    uint32_t FirstRun;
  };
  const uint32_t* Bounds() const { return reinterpret_cast<const uint32_t*>(FBounds.Data()); }
  const TRichEntry* RichEntries() const { return reinterpret_cast<const TRichEntry*>(FRich.Data()); }
  size_t RichCount() const { return FRich.Size() / sizeof(TRichEntry); }
  size_t RunCount() const { return FRuns.Size() / sizeof(TsRichTextParam); }
  size_t RunBytes() const { return FRuns.Size() + FRich.Size(); }
  size_t PendingRuns() const { return RunCount() - FCommittedRuns; }
  std::span<const TsRichTextParam> RunsOf(size_t index) const;

  TsSharedStringLimits FLimits;
  size_t FCount = 0;
  TsGrowingBytes FText;
  // uint32_t offsets into FText: a 0, then where each string ends, with kRunsMark when the
  // string has runs. String i lies between entries i and i + 1.
  TsGrowingBytes FBounds;
  TsGrowingBytes FRich;  // a TRichEntry per rich string, by string index, ascending
  // The TsRichTextParam of every rich string, in string order, then those of the string
  // being gathered.
  TsGrowingBytes FRuns;
  size_t FCommittedRuns = 0;
  uint64_t FHeld = 0;
};

}  // namespace quarlen
