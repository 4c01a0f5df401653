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

TsSharedStringLimits XlsxSharedStringLimits;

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
}

TsGrowingBytes::~TsGrowingBytes() { Clear(); }

void TsGrowingBytes::Grow(size_t more) {
  size_t capacity = std::max<size_t>(FCapacity * 2, kPageSize);
  while (capacity - FSize < more) capacity *= 2;
  void* data = FData == nullptr
                   ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                   : mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE);
  if (data == MAP_FAILED) throw std::bad_alloc();
  FData = static_cast<char*>(data);
  FCapacity = capacity;
}

void TsGrowingBytes::Clear() {
  if (FData != nullptr) munmap(FData, FCapacity);
  FData = nullptr;
  FSize = FCapacity = 0;
}

const TsRichTextParams TsSharedStringTable::kNoRuns;

TsSharedStringTable::TAddResult TsSharedStringTable::Add(std::string_view text, std::vector<TsRichTextParam>&& runs) {
  if (FCount >= FLimits.MaxCount || FCount >= TsSharedStringLimits::kMostCount) return arTooMany;
  const size_t end = FText.Size() + text.size();
  if (end > FLimits.MaxTextBytes || end > TsSharedStringLimits::kMostTextBytes) return arTooMuchText;
  if (FCount == 0) *reinterpret_cast<uint32_t*>(FBounds.Extend(sizeof(uint32_t))) = 0;
  if (!text.empty()) std::memcpy(FText.Extend(text.size()), text.data(), text.size());
  uint32_t bound = static_cast<uint32_t>(end);
  if (!runs.empty()) {
    bound |= kRunsMark;
    FRuns.emplace_back(static_cast<uint32_t>(FCount), TsRichTextParams());
    FRuns.back().second.Assign(std::move(runs));
  }
  *reinterpret_cast<uint32_t*>(FBounds.Extend(sizeof(uint32_t))) = bound;
  ++FCount;
  return arAdded;
}

void TsSharedStringTable::Clear() {
  FText.Clear();
  FBounds.Clear();
  FRuns.clear();
  FCount = 0;
}

const TsRichTextParams& TsSharedStringTable::RunsOf(size_t index) const {
  auto it = std::lower_bound(FRuns.begin(), FRuns.end(), index,
                             [](const auto& entry, size_t i) { return entry.first < i; });
  return it != FRuns.end() && it->first == index ? it->second : kNoRuns;
}

size_t TsSharedStringTable::BytesUsed() const {
  size_t bytes = FText.Size() + FBounds.Size() + FRuns.size() * sizeof(FRuns[0]);
  for (const auto& [index, runs] : FRuns) bytes += runs.size() * sizeof(TsRichTextParam);
  return bytes;
}

std::string TsSharedStringTable::BoundMessage(TAddResult result, const std::string& fileName) const {
  const std::string what =
      result == arTooMany
          ? "its shared-string table holds more than " + std::to_string(FLimits.MaxCount) + " strings"
          : "the texts of its shared-string table take more than " + std::to_string(FLimits.MaxTextBytes) + " bytes";
  return "Cannot read \"" + fileName + "\": " + what +
         ", more than a workbook is allowed to hold here (settings MaxSharedStrings and MaxSharedStringBytes in "
         "section [Excel] of config.ini)";
}

}  // namespace quarlen
