// Text encodings: table, names, detection and iconv-based conversion (see UEncoding.h).
#include "text/UEncoding.h"

#include <iconv.h>
#if defined(__x86_64__)
#include <immintrin.h>
#define QUARLEN_UTF8_AVX2 1
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "app/URtl.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

struct TEncodingRow {
  const char* Code;
  const char* DisplayName;
};

// Order is the order of the drop-down lists. Row 8's blank before ")" is part of the name
// that session files store.
constexpr std::array<TEncodingRow, EncodingCount> EncodingTable = {{
    {"utf8", "UTF-8"},
    {"utf8bom", "UTF-8BOM"},
    {"ansi", "ANSI"},
    {"cp1250", "CP1250 (Central European)"},
    {"cp1251", "CP1251 (Cyrillic)"},
    {"cp1252", "CP1252 (Western European)"},
    {"cp1253", "CP1253 (Greek)"},
    {"cp1254", "CP1254 (Turkish )"},
    {"cp1255", "CP1255 (Hebrew)"},
    {"cp1256", "CP1256 (Arabic)"},
    {"cp1257", "CP1257 (Baltic)"},
    {"cp1258", "CP1258 (Vietnamese)"},
    {"cp437", "CP437 (United States)"},
    {"cp850", "CP850 (Western European)"},
    {"cp852", "CP852 (Central European)"},
    {"cp866", "CP866 (Cyrillic)"},
    {"cp874", "CP874 (Thai)"},
    {"cp932", "CP932 (Japanese)"},
    {"cp936", "CP936 (Chinese Simplified)"},
    {"cp949", "CP949 (Korean)"},
    {"cp950", "CP950 (Chinese Traditional)"},
    {"iso88591", "ISO-8859-1 (Western European)"},
    {"iso88592", "ISO-8859-2 (Central European)"},
    {"iso885915", "ISO-8859-15 (Latin 9)"},
    {"koi8", "KOI-8 (Cyrillic)"},
    {"macintosh", "Macintosh (Western European)"},
    {"ucs2le", "UCS-2LE (Unicode Little Endian)"},
    {"ucs2be", "UCS-2BE (Unicode Big Endian)"},
}};

int FindCode(std::string_view code) {
  for (int i = 0; i < EncodingCount; ++i)
    if (SameText(code, EncodingTable[i].Code)) return i;
  return -1;
}

// Names iconv knows our codes by; the other codes of the table are iconv names already.
// "UTF-16" and "UTF-32" without a byte-order mark are big endian (RFC 2781; iconv would take
// an order of its own, and take a mark again at every call); the caller that sees a mark
// names the order it shows (WithByteOrder). "UNICODE", Windows' name, is little endian.
std::string TableIconvName(const std::string& code) {
  static constexpr std::pair<const char*, const char*> Names[] = {
      {"ansi", "CP1252"},           {"ucs2le", "UTF-16LE"},     {"ucs2be", "UTF-16BE"},
      {"koi8", "KOI8-R"},           {"iso88591", "ISO-8859-1"}, {"iso88592", "ISO-8859-2"},
      {"iso885915", "ISO-8859-15"}, {"macintosh", "MACINTOSH"}, {"utf16", "UTF-16BE"},
      {"utf32", "UTF-32BE"},        {"unicode", "UTF-16LE"}};
  for (const auto& [ours, theirs] : Names)
    if (code == ours) return theirs;
  return FindCode(code) >= 0 ? UpperCase(code) : std::string();
}

bool IsUtf8Code(const std::string& code) { return code.empty() || code == "utf8" || code == "utf8bom"; }

constexpr char ReplacementChar[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The bytes at `p` form a character of `length` bytes (valid = true), or an invalid run whose
// `length` is the maximal subpart (Unicode's recommended practice: one U+FFFD per run).
size_t Utf8SequenceAt(const unsigned char* p, size_t avail, bool& valid) {
  unsigned char c = p[0];
  valid = false;
  if (c < 0x80) {
    valid = true;
    return 1;
  }
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  size_t i = 1;
  for (; i < need; ++i) {
    if (i >= avail) return i;
    unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return i;
  }
  valid = true;
  return need;
}

size_t ScalarUtf8ValidPrefix(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    // Text is mostly ASCII: test 16 bytes at a time for a set high bit.
    while (i + 16 <= size) {
      uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if ((a | b) & 0x8080808080808080ULL) break;
      i += 16;
    }
    if (i >= size) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    bool valid;
    size_t n = Utf8SequenceAt(p + i, size - i, valid);
    if (!valid) return i;
    i += n;
  }
  return size;
}

#ifdef QUARLEN_UTF8_AVX2
// UTF-8 validation with AVX2 after Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte" (2021): three 16-entry tables, looked up by the nibbles of each byte
// and of the byte before it, flag every invalid pair of bytes; the bytes two and three places
// before tell where a continuation byte is required.
enum : uint8_t {
  TooShort = 1 << 0,
  TooLong = 1 << 1,
  Overlong3 = 1 << 2,
  TooLarge = 1 << 3,
  Surrogate = 1 << 4,
  Overlong2 = 1 << 5,
  TooLarge1000 = 1 << 6,
  Overlong4 = 1 << 6,
  TwoConts = 1 << 7,
  Carry = TooShort | TooLong | TwoConts,
};

// A 16-entry byte table repeated in both 128-bit lanes; the entries are bit sets above 127,
// hence the explicit narrowing.
template <typename... T>
__attribute__((target("avx2"))) inline __m256i Table16(T... entries) {
  static_assert(sizeof...(entries) == 16);
  return _mm256_setr_epi8(static_cast<char>(entries)..., static_cast<char>(entries)...);
}
#define QUARLEN_TABLE16(...) Table16(__VA_ARGS__)
// The 32 bytes that end `n` bytes before the end of `input`, `previous` being the chunk before.
#define QUARLEN_PREV(input, previous, n) \
  _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - (n))
#define QUARLEN_HIGH_NIBBLE(v) _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble)

// With `masks`, also fills the line-end masks of MarkLineEnds in the same pass.
__attribute__((target("avx2"))) bool Utf8RunIsValidAvx2(const unsigned char* p, size_t size, uint32_t* masks) {
  const __m256i byte1High = QUARLEN_TABLE16(
      TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts, TwoConts,
      TwoConts, TwoConts, TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
      TooShort | TooLarge | TooLarge1000 | Overlong4);
  const __m256i byte1Low = QUARLEN_TABLE16(
      Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge,
      Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
      Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
      Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
      Carry | TooLarge | TooLarge1000 | Surrogate, Carry | TooLarge | TooLarge1000,
      Carry | TooLarge | TooLarge1000);
  const __m256i byte2High = QUARLEN_TABLE16(
      TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
      TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
      TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,
      TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
      TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  const __m256i thirdBase = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourthBase = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i highBit = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  __m256i previous = _mm256_setzero_si256();
  __m256i errors = _mm256_setzero_si256();
  // No shortcut for ASCII chunks: in text with accented names the branch would be
  // mispredicted too often to pay.
  auto check = [&](__m256i input) __attribute__((target("avx2"))) {
    __m256i prev1 = QUARLEN_PREV(input, previous, 1);
    __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(byte1High, QUARLEN_HIGH_NIBBLE(prev1)),
                         _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, lowNibble))),
        _mm256_shuffle_epi8(byte2High, QUARLEN_HIGH_NIBBLE(input)));
    __m256i third = _mm256_subs_epu8(QUARLEN_PREV(input, previous, 2), thirdBase);
    __m256i fourth = _mm256_subs_epu8(QUARLEN_PREV(input, previous, 3), fourthBase);
    __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), highBit);
    errors = _mm256_or_si256(errors, _mm256_xor_si256(mustContinue, special));
    previous = input;
  };
  auto mark = [&](__m256i input, size_t at) __attribute__((target("avx2"))) {
    if (masks)
      masks[at / 32] = static_cast<uint32_t>(_mm256_movemask_epi8(
          _mm256_or_si256(_mm256_cmpeq_epi8(input, lf), _mm256_cmpeq_epi8(input, cr))));
  };
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    mark(input, i);
    check(input);
    if ((i & 65535) == 0 && !_mm256_testz_si256(errors, errors)) return false;
  }
  // The rest padded with zero bytes, which also ends (and so checks) a sequence cut off at the end.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, p + i, size - i);
  __m256i input = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
  if (i < size) mark(input, i);
  check(input);
  return _mm256_testz_si256(errors, errors);
}

__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* p, size_t size, uint32_t* masks) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    masks[i / 32] = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(input, lf), _mm256_cmpeq_epi8(input, cr))));
  }
  if (i < size) {
    uint32_t mask = 0;
    for (size_t k = i; k < size; ++k)
      if (p[k] == '\n' || p[k] == '\r') mask |= uint32_t(1) << (k - i);
    masks[i / 32] = mask;
  }
}

#undef QUARLEN_TABLE16
#undef QUARLEN_PREV
#undef QUARLEN_HIGH_NIBBLE
#endif

#ifdef QUARLEN_UTF8_AVX2
const bool HasAvx2 = __builtin_cpu_supports("avx2");
#endif

void MarkLineEndsScalar(const char* data, size_t size, uint32_t* masks) {
  for (size_t i = 0; i < size; i += 32) {
    uint32_t mask = 0;
    for (size_t k = i; k < std::min(size, i + 32); ++k)
      if (data[k] == '\n' || data[k] == '\r') mask |= uint32_t(1) << (k - i);
    masks[i / 32] = mask;
  }
}

bool Utf8RunIsValid(const char* data, size_t size) {
#ifdef QUARLEN_UTF8_AVX2
  if (HasAvx2 && size >= 64) return Utf8RunIsValidAvx2(reinterpret_cast<const unsigned char*>(data), size, nullptr);
#endif
  return ScalarUtf8ValidPrefix(data, size) == size;
}

void AppendUtf8Checked(const char* data, size_t size, std::string& out, int64_t& replacements,
                       int64_t* replacedBytes = nullptr) {
  size_t pos = 0;
  while (pos < size) {
    size_t valid = Utf8ValidPrefix(data + pos, size - pos);
    out.append(data + pos, valid);
    pos += valid;
    if (pos >= size) break;
    bool ok;
    // One U+FFFD stands for a whole invalid run, which may be longer than one byte.
    const size_t run = Utf8SequenceAt(reinterpret_cast<const unsigned char*>(data) + pos, size - pos, ok);
    pos += run;
    out.append(ReplacementChar, 3);
    ++replacements;
    if (replacedBytes) *replacedBytes += static_cast<int64_t>(run);
  }
}

iconv_t OpenIconv(const std::string& to, const std::string& from) {
  return iconv_open(to.c_str(), from.c_str());
}

const iconv_t NoIconv = reinterpret_cast<iconv_t>(-1);

bool IconvKnows(const std::string& name) {
  iconv_t cd = OpenIconv("UTF-8", name);
  if (cd == NoIconv) return false;
  iconv_close(cd);
  return true;
}

// A text that may be handed to iconv as an encoding name: IANA's characters only, so that no
// "//" suffix or other option rides along.
bool IsPlainEncodingName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != '-' && c != '_' && c != '.' && c != ':' && c != '+') return false;
  }
  return true;
}

// The name iconv knows a code by when its "-" were taken out ("windows1251" is
// "WINDOWS-1251", "ebcdiccpus" "EBCDIC-CP-US"): the code with one or two "-" put back.
std::string IconvNameWithHyphens(const std::string& code) {
  if (!IsPlainEncodingName(code) || code.size() > 24) return std::string();
  const std::string upper = UpperCase(code);
  for (size_t i = 1; i < upper.size(); ++i) {
    const std::string one = upper.substr(0, i) + "-" + upper.substr(i);
    if (IconvKnows(one)) return one;
  }
  for (size_t i = 1; i < upper.size(); ++i)
    for (size_t j = i + 1; j < upper.size(); ++j) {
      const std::string two = upper.substr(0, i) + "-" + upper.substr(i, j - i) + "-" + upper.substr(j);
      if (IconvKnows(two)) return two;
    }
  return std::string();
}

std::string ResolveIconvName(std::string_view encoding) {
  const std::string code = NormalizeEncodingName(encoding);
  if (code.empty() || code == "utf8" || code == "utf8bom") return "UTF-8";
  std::string name = TableIconvName(code);
  if (!name.empty()) return name;
  // As written (without a " (...)" note), as normalised, or normalised with its "-" back.
  std::string_view written = encoding.substr(0, encoding.find(" ("));
  while (!written.empty() && written.back() == ' ') written.remove_suffix(1);
  while (!written.empty() && written.front() == ' ') written.remove_prefix(1);
  if (IsPlainEncodingName(written) && IconvKnows(std::string(written))) return std::string(written);
  if (IsPlainEncodingName(code) && IconvKnows(UpperCase(code))) return UpperCase(code);
  return IconvNameWithHyphens(code);
}

// Runs iconv over [data, data + size) appending to `out`. At a sequence iconv cannot convert,
// `onError` (at, bytes left, cut at the end) returns the replacement to write and how many
// input bytes to skip. Each replacement costs constant time, however many there are.
template <typename OnError>
void RunIconv(iconv_t cd, const char* data, size_t size, size_t expansion, std::string& out,
              OnError onError) {
  size_t used = out.size();
  auto room = [&](size_t bytes) {
    if (out.size() - used < bytes) out.resize(std::max(used + bytes, out.size() * 2));
  };
  auto step = [&](char** in, size_t* inLeft) -> int {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t result = iconv(cd, in, inLeft, &outPtr, &outLeft);
    int err = result == static_cast<size_t>(-1) ? errno : 0;
    used = static_cast<size_t>(outPtr - out.data());
    return err;
  };
  out.resize(used + size * expansion + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  while (inLeft > 0) {
    int err = step(&in, &inLeft);
    if (err == 0) break;
    if (err == E2BIG) {
      room(out.size() - used + 64);
      continue;
    }
    // EILSEQ: a sequence the source does not define (or the target cannot hold);
    // EINVAL: a character cut off at the end of the input.
    auto [replacement, skip] = onError(in, inLeft, err == EINVAL);
    room(replacement.size() + 16);
    std::memcpy(out.data() + used, replacement.data(), replacement.size());
    used += replacement.size();
    skip = std::min(skip, inLeft);
    in += skip;
    inLeft -= skip;
  }
  // Flush what a stateful converter holds back (CP1255/CP1258 wait for combining marks)
  // and return it to its initial state for the next call.
  room(16);
  while (step(nullptr, nullptr) == E2BIG) room(out.size() - used + 64);
  out.resize(used);
}

// A short input (a few characters) converted by `cd` from its initial state, in which `cd` is
// left again; with `flush`, a shift the input leaves open is written out. Nullopt when iconv
// refuses the input.
std::optional<std::string> ConvertShort(iconv_t cd, std::string_view input, bool flush = false) {
  std::string in(input);
  char out[32];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  bool converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  if (converted && flush) converted = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (!converted) return std::nullopt;
  return std::string(out, sizeof(out) - outLeft);
}

// A short ASCII text in the bytes of an encoding; nullopt when iconv cannot convert it.
std::optional<std::string> EncodeAscii(const std::string& iconvName, std::string_view text) {
  iconv_t cd = OpenIconv(iconvName, "UTF-8");
  if (cd == NoIconv) return std::nullopt;
  std::optional<std::string> encoded = ConvertShort(cd, text);
  iconv_close(cd);
  return encoded;
}

// True when a byte other than the codes of CR and LF reads as CR or LF on its own: in such an
// encoding the bytes of the codes do not find every line end.
bool OtherByteReadsAsLineEnd(iconv_t cd, const TLineEndCodes& codes) {
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    if (in == codes.CR[0] || in == codes.LF[0]) continue;
    const std::optional<std::string> read = ConvertShort(cd, std::string_view(&in, 1));
    if (read && (*read == "\r" || *read == "\n")) return true;
  }
  return false;
}

// True when `bytes` read as one LF: a line end that the bytes of LF do not show.
bool ReadsAsLineFeed(iconv_t cd, std::string_view bytes) { return ConvertShort(cd, bytes, true) == "\n"; }

// CR and LF in an encoding iconv knows but our table does not, each encoded alone: an
// encoding that writes a byte-order mark or a shift with them writes them otherwise than
// inside CR LF, and gets width 0; so does one in which another byte reads as CR or LF too
// (ISIRI-3342 reads 8A and 8D so). UTF-7's LF in base64 marks its codes Hidden. `decoder`
// converts from the encoding.
TLineEndCodes ProbeLineEndCodes(const std::string& iconvName, iconv_t decoder) {
  TLineEndCodes codes;
  codes.Width = 0;
  std::optional<std::string> crlf = EncodeAscii(iconvName, "\r\n");
  std::optional<std::string> cr = EncodeAscii(iconvName, "\r");
  std::optional<std::string> lf = EncodeAscii(iconvName, "\n");
  if (!crlf || !cr || !lf || cr->size() != lf->size() || *crlf != *cr + *lf) return codes;
  const size_t width = cr->size();
  if (width != 1 && width != 2 && width != 4) return codes;
  TLineEndCodes found;
  found.Width = static_cast<int>(width);
  std::memcpy(found.CR, cr->data(), width);
  std::memcpy(found.LF, lf->data(), width);
  if (width == 1 && OtherByteReadsAsLineEnd(decoder, found)) return codes;
  if (width == 1) found.Hidden = ReadsAsLineFeed(decoder, "+AAo-");
  if (width == 1 && found.LF[0] != '\n') {
    std::optional<std::string> nl = EncodeAscii(iconvName, "\xC2\x85");
    if (nl && nl->size() == 1 && (*nl)[0] != found.LF[0] && (*nl)[0] != found.CR[0]) {
      found.HasNL = true;
      found.NL = (*nl)[0];
    }
  }
  return found;
}

}  // namespace

void InitEncodingNames() {
  // The table is a constant; nothing to build at start.
}

void FillEncodingNames(TStringList& list) {
  list.Clear();
  for (const auto& row : EncodingTable) list.Add(row.DisplayName);
}

std::string EncodingCode(int index) {
  return index >= 0 && index < EncodingCount ? EncodingTable[index].Code : "";
}

std::string EncodingDisplayName(int index) {
  return index >= 0 && index < EncodingCount ? EncodingTable[index].DisplayName : "";
}

std::string EncodingDisplayNameOf(std::string_view code) {
  int i = FindCode(code);
  return i >= 0 ? EncodingTable[i].DisplayName : "";
}

std::string EncodingMessageName(std::string_view encoding) {
  std::string code = NormalizeEncodingName(encoding);
  if (code.empty()) code = "utf8";
  if (code == "utf32le") return "UTF-32LE";
  if (code == "utf32be") return "UTF-32BE";
  std::string name = EncodingDisplayNameOf(code);
  if (!name.empty()) return name;
  return std::string(Trim(encoding));
}

std::string IconvEncodingName(std::string_view encoding) {
  // Asked for at every decoder and encoder made; a name unknown in every form costs a few
  // dozen look-ups, once.
  static std::mutex lock;
  static std::map<std::string, std::string, std::less<>> known;
  std::lock_guard<std::mutex> guard(lock);
  auto found = known.find(encoding);
  if (found != known.end()) return found->second;
  if (known.size() >= 256) known.clear();
  std::string name = ResolveIconvName(encoding);
  known.emplace(std::string(encoding), name);
  return name;
}

bool IsKnownEncoding(std::string_view encoding) {
  return encoding.empty() || IsAutoDetect(encoding) || !IconvEncodingName(encoding).empty();
}

bool KeepsAsciiApart(std::string_view encoding) {
  if (IconvEncodingName(encoding).empty()) return false;
  TTextDecoder decoder(encoding);
  if (decoder.IsUtf8()) return true;
  std::string text;
  for (int b = 0; b < 0x80; ++b) {
    const char byte = static_cast<char>(b);
    text.clear();
    decoder.Decode(&byte, 1, text);
    if (text != std::string_view(&byte, 1)) return false;
  }
  // A byte above: one character (or one U+FFFD), and an ASCII letter after it stays a letter.
  for (int b = 0x80; b < 0x100; ++b) {
    const char bytes[2] = {static_cast<char>(b), 'A'};
    text.clear();
    decoder.Decode(bytes, 2, text);
    if (!text.ends_with('A') || text.size() < 3 || text.size() > 5) return false;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    const size_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length + 1 != text.size()) return false;
  }
  return true;
}

std::string UnknownEncodingNote(const std::string& fileName, std::string_view encoding) {
  if (IsKnownEncoding(encoding)) return std::string();
  return fileName + ": the encoding " + std::string(encoding) +
         " is not known, so the file is read as UTF-8; set the file's encoding in the session if it is another one";
}

std::string NormalizeEncodingName(std::string_view text) {
  size_t paren = text.find(" (");
  if (paren != std::string_view::npos) text = text.substr(0, paren);
  std::string code;
  code.reserve(text.size());
  for (char c : text)
    if (c != '-') code += c;
  return LowerCase(code);
}

std::string UpgradeEncodingName(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> Legacy[] = {
      {"Unicode Big Endian", "ucs2be"}, {"Unicode", "ucs2le"}, {"UTF-8 + BOM", "utf8bom"},
      {"UTF-8", "utf8"},               {"ANSI", "ansi"}};
  std::string_view name = text;
  for (const auto& [old, code] : Legacy)
    if (text == old) {
      name = code;
      break;
    }
  // A name the table does not hold stays as written ("windows-1251", "EBCDIC-CP-US"): that is
  // how messages name it, and how the session keeps it.
  std::string display = EncodingDisplayNameOf(NormalizeEncodingName(name));
  return display.empty() ? std::string(name) : display;
}

TTextEncoding GetEncodingByName(std::string_view text) {
  std::string code = NormalizeEncodingName(text);
  if (code == "ucs2be") return teUtf16BE;
  if (code == "ucs2le") return teUtf16LE;
  if (code == "ansi") return teAnsi;
  return teUtf8;
}

bool IsAutoDetect(std::string_view text) { return SameText(text, AutoDetectEncodingName); }

namespace {

// The display name of the encoding a file's first bytes show by their byte-order mark. The mark
// of UTF-32LE begins with that of UTF-16LE: FF FE 00 00 is read as UTF-32, since a UTF-16 text
// whose first character is U+0000 is no file anyone has.
std::string EncodingOfHead(const char* head, size_t n) {
  auto starts = [&](std::string_view mark) { return n >= mark.size() && std::memcmp(head, mark.data(), mark.size()) == 0; };
  std::string code;
  if (n == 0) return "";
  if (starts(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
  if (starts(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
  if (starts("\xEF\xBB\xBF"))
    code = "utf8bom";
  else if (starts("\xFF\xFE"))
    code = "ucs2le";
  else if (starts("\xFE\xFF"))
    code = "ucs2be";
  else
    code = "utf8";  // valid UTF-8 or not: a file without a byte-order mark is read as UTF-8
  return EncodingDisplayNameOf(code);
}

}  // namespace

std::string DetectFileEncoding(const std::string& fileName) {
  TInputFile file(fileName);
  return DetectFileEncoding(file);
}

std::string DetectFileEncoding(TInputFile& file) {
  char head[8];
  size_t n = file.Read(head, sizeof(head));
  file.Seek(0);
  return EncodingOfHead(head, n);
}

std::string GuessUtf16WithoutMark(const char* data, size_t size, bool oddStart) {
  const std::string_view text(data, size);
  if (text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      text.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return "";
  const size_t from = oddStart ? 1 : 0;
  if (size < from) return "";
  const size_t units = (std::min(size, Utf16GuessSize) - from) / 2;
  if (units < 2) return "";
  size_t firstNul = 0, secondNul = 0;
  for (size_t i = 0; i < units; ++i) {
    firstNul += data[from + 2 * i] == 0;
    secondNul += data[from + 2 * i + 1] == 0;
  }
  auto most = [units](size_t n) { return 4 * n >= 3 * units; };
  auto few = [units](size_t n) { return 4 * n <= units; };
  if (most(secondNul) && few(firstNul)) return "ucs2le";
  if (most(firstNul) && few(secondNul)) return "ucs2be";
  return "";
}

std::string DetectTextEncoding(const std::string& fileName) {
  TInputFile file(fileName);
  char head[Utf16GuessSize];
  const size_t n = file.Read(head, sizeof(head));
  file.Close();
  const std::string guess = GuessUtf16WithoutMark(head, n);
  return guess.empty() ? EncodingOfHead(head, n) : EncodingDisplayNameOf(guess);
}

std::string WithByteOrder(std::string_view encoding, std::string_view head) {
  const std::string code = NormalizeEncodingName(encoding);
  const bool utf16 = code == "utf16" || code == "unicode";
  if (!utf16 && code != "utf32") return std::string(encoding);
  const std::string_view littleMark = utf16 ? std::string_view("\xFF\xFE") : std::string_view("\xFF\xFE\0\0", 4);
  const std::string_view bigMark = utf16 ? std::string_view("\xFE\xFF") : std::string_view("\0\0\xFE\xFF", 4);
  bool little;
  if (head.starts_with(littleMark)) {
    little = true;
  } else if (head.starts_with(bigMark)) {
    little = false;
  } else {
    // Without a mark: big endian, as RFC 2781 reads UTF-16 (and so UTF-32); Windows' "Unicode"
    // is little endian.
    little = code == "unicode";
  }
  return std::string(utf16 ? "UTF-16" : "UTF-32") + (little ? "LE" : "BE");
}

std::string DecodeBytesToUtf8(const char* bytes, size_t count, std::string_view encoding) {
  // The bytes from the start of a text: a mark among the first ones gives the order of a name
  // that leaves it to the mark.
  TTextDecoder decoder(WithByteOrder(encoding, std::string_view(bytes, std::min<size_t>(count, 4))));
  std::string text;
  decoder.Decode(bytes, count, text);
  return text;
}

std::string EncodeUtf8ToBytes(std::string_view text, std::string_view encoding) {
  TTextEncoder encoder(encoding);
  std::string bytes;
  encoder.Encode(text, bytes);
  return bytes;
}

std::string EncodingByteOrderMark(std::string_view encoding) {
  std::string code = NormalizeEncodingName(encoding);
  if (code == "utf8bom") return "\xEF\xBB\xBF";
  if (code == "ucs2le") return "\xFF\xFE";
  if (code == "ucs2be" || code == "utf16") return "\xFE\xFF";
  if (code == "utf32") return std::string("\0\0\xFE\xFF", 4);
  if (code == "unicode") return "\xFF\xFE";
  return "";
}

size_t Utf8ValidPrefix(const char* data, size_t size) {
  // Blocks of text are nearly always valid: check the whole run fast, and walk it character
  // by character only to find where a bad sequence starts.
  if (Utf8RunIsValid(data, size)) return size;
  return ScalarUtf8ValidPrefix(data, size);
}

std::string ToValidUtf8(std::string_view text, int64_t* replaced) {
  std::string out;
  out.reserve(text.size());
  int64_t count = 0;
  AppendUtf8Checked(text.data(), text.size(), out, count);
  if (replaced) *replaced = count;
  return out;
}

std::string ReplacedBytesNote(const std::string& fileName, const std::string& encodingName, int64_t count,
                              int64_t firstLine, std::string_view advice) {
  // A name no form of which is known was read as UTF-8, as its own warning says: the bytes
  // replaced are those not valid in UTF-8.
  const std::string readAs = IsKnownEncoding(encodingName) ? encodingName : std::string("UTF-8");
  return fileName + ": reading it as " + readAs + " replaced " + IntToStr(count) +
         " byte(s) that are not valid in that encoding by U+FFFD" +
         (firstLine > 0 ? ", first on line " + IntToStr(firstLine) : std::string()) + "; " + std::string(advice);
}

void MarkLineEnds(const char* data, size_t size, uint32_t* masks) {
#ifdef QUARLEN_UTF8_AVX2
  if (HasAvx2) return MarkLineEndsAvx2(data, size, masks);
#endif
  MarkLineEndsScalar(data, size, masks);
}

bool IsValidUtf8MarkingLineEnds(const char* data, size_t size, uint32_t* masks) {
#ifdef QUARLEN_UTF8_AVX2
  if (HasAvx2) return Utf8RunIsValidAvx2(reinterpret_cast<const unsigned char*>(data), size, masks);
#endif
  if (ScalarUtf8ValidPrefix(data, size) != size) return false;
  MarkLineEndsScalar(data, size, masks);
  return true;
}

// ---------------------------------------------------------------------------------------------

TTextDecoder::TTextDecoder(std::string_view encoding) : FCode(NormalizeEncodingName(encoding)) {
  if (IsUtf8Code(FCode)) return;
  std::string name = IconvEncodingName(encoding);
  if (name.empty()) return;
  iconv_t cd = OpenIconv("UTF-8", name);
  if (cd == NoIconv) return;  // unknown to iconv: read the bytes as UTF-8
  FHandle = cd;
  if (FCode == "ucs2le") {
    FLineEndCodes = {2, {'\r', 0}, {'\n', 0}};
  } else if (FCode == "ucs2be") {
    FLineEndCodes = {2, {0, '\r'}, {0, '\n'}};
  } else if (FindCode(FCode) < 0) {
    FLineEndCodes = ProbeLineEndCodes(name, cd);
  }
  // An undefined unit of UTF-16 or UTF-32 is skipped whole: a byte skipped in those would read
  // every later unit out of step.
  if (FLineEndCodes.Width == 2 || FLineEndCodes.Width == 4) FUnitSize = FLineEndCodes.Width;
}

TTextDecoder::~TTextDecoder() {
  if (FHandle) iconv_close(static_cast<iconv_t>(FHandle));
}

void TTextDecoder::Decode(const char* data, size_t size, std::string& out) {
  if (!FHandle) {
    AppendUtf8Checked(data, size, out, FReplacements, &FReplacedBytes);
    return;
  }
  size_t unit = static_cast<size_t>(FUnitSize);
  const size_t before = out.size();
  RunIconv(static_cast<iconv_t>(FHandle), data, size, unit == 2 ? 2 : 3, out,
           [&](const char*, size_t inLeft, bool cutAtEnd) {
             ++FReplacements;
             const size_t skipped = cutAtEnd ? inLeft : unit;
             FReplacedBytes += static_cast<int64_t>(skipped);
             return std::pair(std::string_view(ReplacementChar, 3), skipped);
           });
  if (!FLineEndCodes.HasNL) return;
  // EBCDIC's NL ends a line as its LF does: U+0085 becomes LF.
  size_t to = out.find("\xC2\x85", before);
  if (to == std::string::npos) return;
  for (size_t from = to; from < out.size();) {
    if (out[from] == '\xC2' && from + 1 < out.size() && out[from + 1] == '\x85') {
      out[to++] = '\n';
      from += 2;
    } else {
      out[to++] = out[from++];
    }
  }
  out.resize(to);
}

TTextEncoder::TTextEncoder(std::string_view encoding) : FCode(NormalizeEncodingName(encoding)) {
  if (IsUtf8Code(FCode)) return;
  const std::string name = IconvEncodingName(encoding);
  if (name.empty()) return;
  iconv_t cd = OpenIconv(name, "UTF-8");
  if (cd == NoIconv) return;
  FHandle = cd;
  FQuestionMark = EncodeAscii(name, "?").value_or(std::string(1, '?'));
  if (FQuestionMark.empty()) FQuestionMark.push_back('?');
}

TTextEncoder::~TTextEncoder() {
  if (FHandle) iconv_close(static_cast<iconv_t>(FHandle));
}

void TTextEncoder::Encode(std::string_view text, std::string& out) {
  if (!FHandle) {
    out.append(text);
    return;
  }
  RunIconv(static_cast<iconv_t>(FHandle), text.data(), text.size(), 4, out,
           [&](const char* at, size_t inLeft, bool) {
             ++FReplacements;
             bool valid;
             size_t skip = Utf8SequenceAt(reinterpret_cast<const unsigned char*>(at), inLeft, valid);
             return std::pair(std::string_view(FQuestionMark), skip);
           });
}

}  // namespace quarlen
