// Compiled regular expressions on PCRE2 (8-bit, UTF mode).
#include "text/URegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "app/UExceptions.h"

namespace quarlen {

namespace {
pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }
}  // namespace

TRegex::TRegex(std::string_view pattern, bool ignoreCase) : FPattern(pattern) {
  // Source data is not guaranteed to be valid UTF-8; MATCH_INVALID_UTF lets such text be
  // searched (invalid sequences simply never match) instead of failing the match call.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignoreCase) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.data()), FPattern.size(),
                                   options, &error, &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof(buffer));
    throw Exception("Invalid regular expression '" + FPattern + "': " +
                    reinterpret_cast<const char*>(buffer) + " at offset " +
                    std::to_string(errorOffset));
  }
  FCode = code;
  // Expressions are compiled once and matched many times (a date test tries dozens of them on
  // every sample value of every file): machine code makes each match several times cheaper.
  // Where it is not available the interpreter matches the same.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  FGroupCount = static_cast<int>(count);
  FMatchData = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!FMatchData) {
    pcre2_code_free(code);
    throw Exception("Out of memory for regular expression '" + FPattern + "'");
  }
}

TRegex::~TRegex() {
  pcre2_match_data_free(Data(FMatchData));
  pcre2_code_free(Code(FCode));
}

bool TRegex::Run(size_t start) {
  FMatched = false;
  if (FText.empty() || start > FText.size()) return false;
  int rc = pcre2_match(Code(FCode), reinterpret_cast<PCRE2_SPTR>(FText.data()), FText.size(), start,
                       0, Data(FMatchData), nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(rc, buffer, sizeof(buffer));
    throw Exception("Regular expression '" + FPattern + "' failed: " +
                    reinterpret_cast<const char*>(buffer));
  }
  FMatched = true;
  return true;
}

bool TRegex::Match(std::string_view text, size_t start) {
  FText = text;
  return Run(start);
}

bool TRegex::MatchNext() {
  if (!FMatched) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(FMatchData));
  size_t end = ov[1];
  if (ov[0] == ov[1]) {
    if (end >= FText.size()) {
      FMatched = false;
      return false;
    }
    // Step over a whole UTF-8 character so an empty match cannot repeat forever.
    ++end;
    while (end < FText.size() && (static_cast<unsigned char>(FText[end]) & 0xC0) == 0x80) ++end;
  }
  return Run(end);
}

bool TRegex::GroupMatched(int index) const {
  if (!FMatched || index < 0 || index > FGroupCount) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(FMatchData));
  return ov[2 * index] != PCRE2_UNSET;
}

std::string_view TRegex::Group(int index) const {
  if (!GroupMatched(index)) return {};
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(FMatchData));
  return FText.substr(ov[2 * index], ov[2 * index + 1] - ov[2 * index]);
}

size_t TRegex::GroupOffset(int index) const {
  if (!GroupMatched(index)) return std::string_view::npos;
  return pcre2_get_ovector_pointer(Data(FMatchData))[2 * index];
}

std::string_view TRegex::Mark() const {
  if (!FMatched) return {};
  PCRE2_SPTR mark = pcre2_get_mark(Data(FMatchData));
  // The name is preceded by its length in one code unit.
  return mark ? std::string_view(reinterpret_cast<const char*>(mark), mark[-1]) : std::string_view();
}

bool TRegex::IsMatch(std::string_view text) {
  bool result = Match(text);
  FText = {};
  FMatched = false;
  return result;
}

std::string TRegex::FirstMatch(std::string_view text) {
  std::string result;
  if (Match(text)) result = std::string(Group(0));
  FText = {};
  FMatched = false;
  return result;
}

std::vector<std::string> TRegex::AllMatches(std::string_view text) {
  std::vector<std::string> result;
  for (bool ok = Match(text); ok; ok = MatchNext()) result.emplace_back(Group(0));
  FText = {};
  return result;
}

std::vector<std::string> TRegex::Groups(std::string_view text) {
  std::vector<std::string> result;
  if (Match(text))
    for (int i = 1; i <= FGroupCount; ++i) result.emplace_back(Group(i));
  FText = {};
  FMatched = false;
  return result;
}

}  // namespace quarlen
