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
#include "text/UBlockTextReader.h"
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
int64_t CountLF(const unsigned char* p, size_t n, unsigned char lfByte) {
  int64_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(static_cast<char>(lfByte));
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
  for (; i < n; ++i) count += p[i] == lfByte;
  return count;
}

// `crByte` and `lfByte`: CR and LF as the encoding writes them (0D and 25 in EBCDIC);
// `nlByte`, when not -1, a second LF (EBCDIC's NL). With `pairs`, "CR 00 LF" counts as one line
// end; `paired` counts those.
int64_t CountByteLineEnds(const unsigned char* p, size_t n, size_t avail, unsigned char crByte,
                          unsigned char lfByte, int nlByte, bool pairs, int64_t& paired) {
  int64_t count = CountLF(p, n, lfByte);
  if (nlByte >= 0) count += CountLF(p, n, static_cast<unsigned char>(nlByte));
  const unsigned char* end = p + n;
  for (const unsigned char* cr = p; (cr = static_cast<const unsigned char*>(std::memchr(cr, crByte, end - cr)));
       ++cr) {
    size_t i = static_cast<size_t>(cr - p);
    int next = i + 1 < avail ? p[i + 1] : -1;
    int after = i + 2 < avail ? p[i + 2] : -1;
    if (next == lfByte || (nlByte >= 0 && next == nlByte)) continue;
    if (pairs && next == 0 && after == '\n')
      ++paired;
    else
      ++count;
  }
  return count;
}

struct TCacheEntry {
  TCountLineResult Result;
  int64_t Modified;
  int64_t Size;
  TLineEndCodes Codes;  // the line ends counted
  bool Paired = false;  // "CR 00 LF" or a last "LF 00" counted as UTF-16 line ends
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
  Counted = TTextDecoder(code).LineEndCodes();
  Paired = false;
  if (Counted.Width == 2) return CountUnitLines<2>(file, Counted);
  return CountByteLines(file, '\r', '\n', -1, true);
}

TCountLineResult TTxtFileLineCounter::Count(const TLineEndCodes& codes) {
  TInputFile file(FileName);
  switch (codes.Width) {
    case 2:
      return CountUnitLines<2>(file, codes);
    case 4:
      return CountUnitLines<4>(file, codes);
    default:
      return CountByteLines(file, static_cast<unsigned char>(codes.CR[0]), static_cast<unsigned char>(codes.LF[0]),
                            codes.HasNL ? static_cast<unsigned char>(codes.NL) : -1, false);
  }
}

TCountLineResult TTxtFileLineCounter::CountDecoded(const std::string& encoding) {
  TBlockTextReader reader;  // from the file in blocks: memory stays bounded
  reader.OpenFile(FileName);
  reader.SetEncodingName(encoding);
  const int64_t size = reader.Size();
  Counted = TTextDecoder(reader.EncodingName()).LineEndCodes();
  Paired = false;
  TCountLineResult result;
  int64_t count = 0;
  while (reader.HasNextLine()) {
    // Between blocks: past the limit, the lines so far stand for their bytes.
    if (size > ExactLimit && reader.TextAhead().empty() && reader.BytesRead() >= ExactLimit) {
      const double scaled = static_cast<double>(size) / static_cast<double>(reader.BytesRead()) *
                            static_cast<double>(count) / 1000.0;
      result.LineCount = 1000 * static_cast<int64_t>(std::nearbyint(scaled));
      result.Estimated = true;
      return result;
    }
    reader.ReadLine();
    ++count;
  }
  result.LineCount = count;
  return result;
}

TCountLineResult TTxtFileLineCounter::CountByteLines(TInputFile& file, unsigned char cr, unsigned char lf, int nl,
                                                     bool pairs) {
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
  int64_t paired = 0;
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
    count += CountByteLineEnds(buffer.get(), n, avail, cr, lf, nl, pairs, paired);
    carry = avail - n;
    std::memmove(buffer.get(), buffer.get() + n, carry);
  }
  if (carry > 0) count += CountByteLineEnds(buffer.get(), carry, carry, cr, lf, nl, pairs, paired);  // the file shrank
  Paired = paired > 0;
  if (result.Estimated) {
    double scaled = static_cast<double>(size) / static_cast<double>(ExactLimit) * static_cast<double>(count) / 1000.0;
    result.LineCount = 1000 * static_cast<int64_t>(std::nearbyint(scaled));
    return result;
  }
  // The last line has no line end; "LF 00" / "CR 00" end a UTF-16 little-endian file.
  if (last != -1 && last != lf && last != cr && last != nl) {
    if (pairs && last == 0 && (beforeLast == '\n' || beforeLast == '\r'))
      Paired = true;
    else
      ++count;
  }
  if (count == 0 && size > 0) count = 1;
  result.LineCount = count;
  return result;
}

template <size_t W>
TCountLineResult TTxtFileLineCounter::CountUnitLines(TInputFile& file, const TLineEndCodes& codes) {
  // Units compared as integers of their bytes in file order.
  auto unitAt = [](const unsigned char* p) {
    uint32_t unit = 0;
    std::memcpy(&unit, p, W);
    return unit;
  };
  const uint32_t lf = unitAt(reinterpret_cast<const unsigned char*>(codes.LF));
  const uint32_t cr = unitAt(reinterpret_cast<const unsigned char*>(codes.CR));
  TCountLineResult result;
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(ReadSize);
  int64_t count = 0;
  bool pendingCR = false;
  bool lastIsLineEnd = true;  // no unit yet: nothing to count
  size_t carry = 0;           // bytes of a unit waiting for the rest of it
  while (true) {
    size_t got = file.Read(reinterpret_cast<char*>(buffer.get()) + carry, ReadSize - carry);
    size_t avail = carry + got;
    size_t units = avail / W;
    for (size_t k = 0; k < units; ++k) {
      const uint32_t unit = unitAt(buffer.get() + W * k);
      if (pendingCR && unit != lf) ++count;
      pendingCR = unit == cr;
      count += unit == lf;
      lastIsLineEnd = unit == lf || unit == cr;
    }
    carry = avail % W;
    std::memmove(buffer.get(), buffer.get() + units * W, carry);
    if (got == 0 || avail < ReadSize) break;
  }
  if (pendingCR) ++count;
  // The reader reads a unit cut short at the end as a replacement character: a line's text.
  if (carry > 0) lastIsLineEnd = false;
  if (!lastIsLineEnd) ++count;
  result.LineCount = count;
  return result;
}

TCountLineResult CountFileLines(const std::string& fileName) { return TTxtFileLineCounter(fileName).Count(); }

namespace {

// The entry under `key` while the file's stamp is unchanged, else a fresh one from `count`.
template <class Count>
TCacheEntry CachedEntry(const std::string& key, int64_t size, int64_t modified, Count count) {
  auto& entries = CacheEntries();
  {
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = entries.find(key);
    if (found != entries.end() && found->second.Modified == modified && found->second.Size == size)
      return found->second;
  }
  TCacheEntry entry{{}, modified, size, {}, false};
  entry.Result = count(entry.Codes, entry.Paired);
  std::lock_guard<std::mutex> locked(CacheLock());
  entries[key] = entry;
  return entry;
}

// The count by the file's byte-order mark, and the line ends it counted.
TCacheEntry MarkedEntry(const std::string& fileName, int64_t size, int64_t modified) {
  return CachedEntry(fileName, size, modified, [&](TLineEndCodes& codes, bool& paired) {
    TTxtFileLineCounter counter(fileName);
    TCountLineResult result = counter.Count();
    codes = counter.Counted;
    paired = counter.Paired;
    return result;
  });
}

}  // namespace

TCountLineResult TFileLineCountCache::GetLineCount(const std::string& fileName) {
  int64_t size = 0, modified = 0;
  if (!GetFileStamp(fileName, size, modified)) return CountFileLines(fileName);  // raises the file-open error
  return GetLineCount(fileName, size, modified);
}

TCountLineResult TFileLineCountCache::GetLineCount(const std::string& fileName, int64_t size, int64_t modified) {
  return MarkedEntry(fileName, size, modified).Result;
}

TCountLineResult TFileLineCountCache::GetLineCount(const std::string& fileName, const std::string& encoding) {
  const TLineEndCodes codes = TTextDecoder(encoding).LineEndCodes();
  int64_t size = 0, modified = 0;
  if (!GetFileStamp(fileName, size, modified)) return CountFileLines(fileName);  // raises the file-open error
  // Mostly the encoding ends lines as the count by the mark does: no second count, and no
  // look at the file when that one is cached already. Where that count took "CR 00 LF" for
  // one line end of UTF-16, a reader of single bytes reads two: counted again, exactly.
  const TCacheEntry marked = MarkedEntry(fileName, size, modified);
  if (codes == marked.Codes && !marked.Paired) return marked.Result;
  if (codes.Width == 0) {
    TCountLineResult result = marked.Result;
    result.Estimated = true;
    return result;
  }
  // An entry of its own: the name with the codes, which no file name holds (a NUL). Lines
  // counted in the decoded text are keyed by the encoding too: its own text decides them.
  std::string key = fileName;
  key.push_back('\0');
  key.push_back(static_cast<char>('0' + codes.Width));
  key.append(codes.CR, static_cast<size_t>(codes.Width));
  key.append(codes.LF, static_cast<size_t>(codes.Width));
  if (codes.HasNL) key.push_back(codes.NL);
  if (codes.Hidden) {
    key.push_back('\0');
    key += NormalizeEncodingName(encoding);
  }
  return CachedEntry(key, size, modified, [&](TLineEndCodes& counted, bool&) {
           counted = codes;
           TTxtFileLineCounter counter(fileName);
           return codes.Hidden ? counter.CountDecoded(encoding) : counter.Count(codes);
         }).Result;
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
