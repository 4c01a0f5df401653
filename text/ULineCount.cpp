// Line counting and its cache (see ULineCount.h).
#include "text/ULineCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// Small enough to stay in the cache and to cost few fresh pages (a page fault is dear), large
// enough that the system calls do not count.
constexpr size_t ReadSize = 262144;

// Line ends among p[0, n); bytes up to p[avail) may be looked at to tell a lone CR from the CR
// of a pair. "CR 00 LF" is a pair too: it is CR LF of a UTF-16 file without byte-order mark.
// The LF bytes among p[0, n). With SSE2 (every x86-64) 16 bytes a step: each step adds 1 to a
// byte counter per LF, and the counters are summed before any of them can pass 255.
int64_t CountLF(const unsigned char* p, size_t n) {
  int64_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (n - i >= 16) {
    size_t steps = std::min<size_t>((n - i) / 16, 255);
    __m128i counters = _mm_setzero_si128();
    for (size_t k = 0; k < steps; ++k, i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lf));
    }
    __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

int64_t CountByteLineEnds(const unsigned char* p, size_t n, size_t avail) {
  int64_t count = CountLF(p, n);
  const unsigned char* end = p + n;
  for (const unsigned char* cr = p; (cr = static_cast<const unsigned char*>(std::memchr(cr, '\r', end - cr)));
       ++cr) {
    size_t i = static_cast<size_t>(cr - p);
    int next = i + 1 < avail ? p[i + 1] : -1;
    int after = i + 2 < avail ? p[i + 2] : -1;
    if (next != '\n' && !(next == 0 && after == '\n')) ++count;
  }
  return count;
}

struct TCacheEntry {
  TCountLineResult Result;
  int64_t Modified;
  int64_t Size;
};

std::unordered_map<std::string, TCacheEntry>& CacheEntries() {
  static std::unordered_map<std::string, TCacheEntry> entries;
  return entries;
}

// The wizard's pages count on a helper thread; a count itself runs outside the lock.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TCountLineResult TTxtFileLineCounter::Count() {
  // One opening for the byte-order mark and the count: a folder of small files pays per call.
  TInputFile file(FileName);
  std::string code = NormalizeEncodingName(DetectFileEncoding(file));
  if (code == "ucs2le") return CountTwoByteLines(file, 0x0A, 0x00);
  if (code == "ucs2be") return CountTwoByteLines(file, 0x00, 0x0A);
  return CountByteLines(file);
}

TCountLineResult TTxtFileLineCounter::CountByteLines(TInputFile& file) {
  TCountLineResult result;
  int64_t size = file.Size();
  int64_t limit = ExactLimit;
  if (size > limit)
    result.Estimated = true;
  else
    limit = size;
  // Two bytes of each read are carried to the next one, so every CR sees what follows it. A
  // small file (a folder of them) gets a buffer of its own size, not a fresh quarter megabyte.
  const size_t readSize = static_cast<size_t>(std::clamp<int64_t>(limit, 1, ReadSize));
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(readSize + 2);
  size_t carry = 0;
  int64_t position = 0;
  int64_t count = 0;
  int last = -1, beforeLast = -1;
  while (position < limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(readSize, limit - position));
    size_t got = file.Read(reinterpret_cast<char*>(buffer.get()) + carry, want);
    if (got == 0) break;
    position += static_cast<int64_t>(got);
    size_t avail = carry + got;
    int previousLast = last;
    last = buffer[avail - 1];
    beforeLast = avail >= 2 ? buffer[avail - 2] : previousLast;
    size_t n = position >= limit ? avail : (avail >= 2 ? avail - 2 : 0);
    count += CountByteLineEnds(buffer.get(), n, avail);
    carry = avail - n;
    std::memmove(buffer.get(), buffer.get() + n, carry);
  }
  if (carry > 0) count += CountByteLineEnds(buffer.get(), carry, carry);  // the file shrank
  if (result.Estimated) {
    double scaled = static_cast<double>(size) / static_cast<double>(ExactLimit) * static_cast<double>(count) / 1000.0;
    result.LineCount = 1000 * static_cast<int64_t>(std::nearbyint(scaled));
    return result;
  }
  // The last line has no line end; "LF 00" / "CR 00" end a UTF-16 little-endian file.
  if (last != -1 && last != '\n' && last != '\r' && !(last == 0 && (beforeLast == '\n' || beforeLast == '\r')))
    ++count;
  if (count == 0 && size > 0) count = 1;
  result.LineCount = count;
  return result;
}

TCountLineResult TTxtFileLineCounter::CountTwoByteLines(TInputFile& file, uint8_t first, uint8_t second) {
  TCountLineResult result;
  const bool bigEndian = first == 0x00 && second == 0x0A;
  const unsigned lf = 0x0A, cr = 0x0D;
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(ReadSize);
  int64_t count = 0;
  bool pendingCR = false;
  unsigned lastUnit = 0;
  bool anyUnit = false;
  size_t carry = 0;  // an odd byte waiting for its partner
  while (true) {
    size_t got = file.Read(reinterpret_cast<char*>(buffer.get()) + carry, ReadSize - carry);
    size_t avail = carry + got;
    size_t units = avail / 2;
    for (size_t k = 0; k < units; ++k) {
      const unsigned char* b = buffer.get() + 2 * k;
      unsigned unit = bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
      if (pendingCR && unit != lf) ++count;
      pendingCR = unit == cr;
      count += unit == lf;
      lastUnit = unit;
      anyUnit = true;
    }
    carry = avail % 2;
    if (carry) buffer[0] = buffer[avail - 1];
    if (got == 0 || avail < ReadSize) break;
  }
  if (pendingCR) ++count;
  if (anyUnit && lastUnit != lf && lastUnit != cr) ++count;
  result.LineCount = count;
  return result;
}

TCountLineResult CountFileLines(const std::string& fileName) { return TTxtFileLineCounter(fileName).Count(); }

TCountLineResult TFileLineCountCache::GetLineCount(const std::string& fileName) {
  int64_t size = 0, modified = 0;
  if (!GetFileStamp(fileName, size, modified)) return CountFileLines(fileName);  // raises the file-open error
  return GetLineCount(fileName, size, modified);
}

TCountLineResult TFileLineCountCache::GetLineCount(const std::string& fileName, int64_t size, int64_t modified) {
  auto& entries = CacheEntries();
  {
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = entries.find(fileName);
    if (found != entries.end() && found->second.Modified == modified && found->second.Size == size)
      return found->second.Result;
  }
  TCountLineResult result = CountFileLines(fileName);
  std::lock_guard<std::mutex> locked(CacheLock());
  entries[fileName] = TCacheEntry{result, modified, size};
  return result;
}

void TFileLineCountCache::Clear() {
  std::lock_guard<std::mutex> locked(CacheLock());
  CacheEntries().clear();
}

int TFileLineCountCache::Count() {
  std::lock_guard<std::mutex> locked(CacheLock());
  return static_cast<int>(CacheEntries().size());
}

}  // namespace quarlen
