// The compact shared-string table and its bounds.
#include "spreadsheet/xlsxsharedstrings.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

// The bounds every new table copies when it is made (the constructor takes them by value), so a
// table made before LoadSharedStringLimits runs keeps the defaults.
TsSharedStringLimits XlsxSharedStringLimits;

// Without a config file both defaults stay. A key that is missing, empty, not a number, zero or
// negative leaves its bound as it was; a larger number is capped at what the layout addresses, so
// MaxSharedStrings=5000000000 becomes 2,147,483,647.
void LoadSharedStringLimits() {
  const std::string fileName = GetConfigIniFileName();
  if (!FileExists(fileName)) return;
  TMemIniFile ini(fileName);
  auto read = [&](const char* key, uint64_t most, uint64_t& value) {
    int64_t number = StrToInt64Def(Trim(ini.ReadString("Excel", key, "")), 0);
    if (number > 0) value = std::min(static_cast<uint64_t>(number), most);
  };
  read("MaxSharedStrings", TsSharedStringLimits::kMostCount, XlsxSharedStringLimits.MaxCount);
  read("MaxSharedStringBytes", TsSharedStringLimits::kMostTextBytes, XlsxSharedStringLimits.MaxTextBytes);
}

namespace {
constexpr size_t kPageSize = 4096;
constexpr size_t kHugePageSize = size_t{2} << 20;
}

TsGrowingBytes::~TsGrowingBytes() { Clear(); }

// Capacity at least doubles and is at least one page, then doubles again until `more` fits: at
// 4096 bytes with 4000 used, Grow(10000) tries 8192 (4192 free, too few), then takes 16384. mremap
// with MREMAP_MAYMOVE lets the kernel move the pages to the new place instead of copying them.
void TsGrowingBytes::Grow(size_t more) {
  size_t capacity = std::max<size_t>(FCapacity * 2, kPageSize);
  while (capacity - FSize < more) capacity *= 2;
  void* data = FData == nullptr
                   ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                   : mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE);
  // On failure FData and FCapacity keep their old values, so the bytes already held stay readable
  // and Clear still unmaps them.
  if (data == MAP_FAILED) throw std::bad_alloc();
  // A large table is written page after page: huge pages take one fault per 2 MiB instead of
  // one per 4 KiB (the system may refuse, which costs nothing).
  if (capacity >= kHugePageSize) madvise(data, capacity, MADV_HUGEPAGE);
  FData = static_cast<char*>(data);
  FCapacity = capacity;
}

// Unmaps the whole capacity, not just the used bytes; the next Extend maps afresh.
void TsGrowingBytes::Clear() {
  if (FData != nullptr) munmap(FData, FCapacity);
  FData = nullptr;
  FSize = FCapacity = 0;
}

// Checks in order: the string count, then the byte bound, then the run count. The cost is the new
// text, one TsRichTextParam per new run, and one TRichEntry if the string ends up with any runs.
// With MaxTextBytes 100 and 90 bytes counted, a 20-byte plain text in a table without runs or held
// bytes gives arTooMuchText; had any runs or Hold bytes been counted, arTooMuchRichText.
TsSharedStringTable::TAddResult TsSharedStringTable::Room(size_t textBytes, size_t moreRuns) const {
  if (FCount >= FLimits.MaxCount || FCount >= TsSharedStringLimits::kMostCount) return arTooMany;
  const size_t runs = PendingRuns() + moreRuns;
  const uint64_t cost = textBytes + moreRuns * sizeof(TsRichTextParam) + (runs > 0 ? sizeof(TRichEntry) : 0);
  if (FText.Size() + textBytes > TsSharedStringLimits::kMostTextBytes || BytesCounted() + cost > FLimits.MaxTextBytes)
    return runs > 0 || RunBytes() + FHeld > 0 ? arTooMuchRichText : arTooMuchText;
  // TRichEntry keeps the first run's index in 32 bits, so the total run count must fit there.
  if (runs > 0 && RunCount() + moreRuns > UINT32_MAX) return arTooMuchRichText;
  return arAdded;
}

// The run is appended only when it fits; it stays pending in FRuns until the next Add commits it
// to a string or, on a refusal, drops it.
TsSharedStringTable::TAddResult TsSharedStringTable::AddRun(const TsRichTextParam& run, size_t textBytes) {
  const TAddResult room = Room(textBytes, 1);
  if (room == arAdded) std::memcpy(FRuns.Extend(sizeof run), &run, sizeof run);
  return room;
}

TsSharedStringTable::TAddResult TsSharedStringTable::Add(std::string_view text,
                                                         std::span<const TsRichTextParam> runs) {
  const TAddResult room = Room(text.size(), runs.size());
  if (room != arAdded) {
    // Cuts FRuns back to the committed runs, dropping those AddRun gathered for the refused
    // string, so the next string starts with none.
    FRuns.Shrink(FCommittedRuns * sizeof(TsRichTextParam));
    return room;
  }
  // The first string also writes the leading 0, so FBounds always holds size() + 1 offsets once
  // anything is added.
  if (FCount == 0) *reinterpret_cast<uint32_t*>(FBounds.Extend(sizeof(uint32_t))) = 0;
  if (!text.empty()) std::memcpy(FText.Extend(text.size()), text.data(), text.size());
  if (!runs.empty()) std::memcpy(FRuns.Extend(runs.size_bytes()), runs.data(), runs.size_bytes());
  uint32_t bound = static_cast<uint32_t>(FText.Size());
  // Pending runs are those from AddRun and from `runs` together; the entry records where they
  // start, and advancing FCommittedRuns makes them this string's.
  if (PendingRuns() > 0) {
    bound |= kRunsMark;
    const TRichEntry entry{static_cast<uint32_t>(FCount), static_cast<uint32_t>(FCommittedRuns)};
    std::memcpy(FRich.Extend(sizeof entry), &entry, sizeof entry);
    FCommittedRuns = RunCount();
  }
  *reinterpret_cast<uint32_t*>(FBounds.Extend(sizeof(uint32_t))) = bound;
  ++FCount;
  return arAdded;
}

// Only the byte bound applies here; the string count is not checked.
TsSharedStringTable::TAddResult TsSharedStringTable::Hold(size_t bytes) {
  if (BytesCounted() + bytes > FLimits.MaxTextBytes) return arTooMuchRichText;
  FHeld += bytes;
  return arAdded;
}

// The limits are kept; only the contents and the counts go.
void TsSharedStringTable::Clear() {
  FText.Clear();
  FBounds.Clear();
  FRich.Clear();
  FRuns.Clear();
  FCommittedRuns = 0;
  FHeld = 0;
  FCount = 0;
}

// FRich is sorted by string index because Add appends in index order, so a binary search finds the
// entry. A string's runs end where the next entry's start, the last one's at FCommittedRuns, which
// leaves out runs still pending. With entries {3, 0} and {7, 2} and 5 committed runs, string 3 has
// runs 0 to 1 and string 7 runs 2 to 4.
std::span<const TsRichTextParam> TsSharedStringTable::RunsOf(size_t index) const {
  const TRichEntry* entries = RichEntries();
  const size_t count = RichCount();
  const TRichEntry* it = std::lower_bound(entries, entries + count, index,
                                          [](const TRichEntry& entry, size_t i) { return entry.String < i; });
  if (it == entries + count || it->String != index) return {};
  const size_t end = it + 1 == entries + count ? FCommittedRuns : it[1].FirstRun;
  return {reinterpret_cast<const TsRichTextParam*>(FRuns.Data()) + it->FirstRun, end - it->FirstRun};
}

// Unlike BytesCounted, this includes the offsets and leaves out what Hold counted.
size_t TsSharedStringTable::BytesUsed() const { return FText.Size() + FBounds.Size() + RunBytes(); }

std::string TsSharedStringTable::BoundMessage(TAddResult result, const std::string& fileName) const {
  std::string what;
  if (result == arTooMany)
    what = "its shared-string table holds more than " + std::to_string(FLimits.MaxCount) + " strings";
  else if (result == arTooMuchRichText)
    what = "the texts of its shared-string table with the formatting runs of its rich texts take more than " +
           std::to_string(FLimits.MaxTextBytes) + " bytes";
  else
    what = "the texts of its shared-string table take more than " + std::to_string(FLimits.MaxTextBytes) + " bytes";
  return "Cannot read \"" + fileName + "\": " + what +
         ", more than a workbook is allowed to hold here (settings MaxSharedStrings and MaxSharedStringBytes in "
         "section [Excel] of config.ini)";
}

}  // namespace quarlen
