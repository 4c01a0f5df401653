// A compiled regular expression (PCRE2, 8-bit, UTF mode) that is matched many times:
// compile once, then find the first match, its capture groups, and the matches after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

class TRegex {
 public:
  // Raises Exception naming the expression and the compiler's complaint when it does not compile.
  explicit TRegex(std::string_view pattern, bool ignoreCase = false);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  const std::string& Pattern() const { return FPattern; }
  // Number of capture groups the expression declares (the whole match not counted).
  int GroupCount() const { return FGroupCount; }

  // Searches `text` from byte offset `start`. The text must outlive the use of the groups
  // and of MatchNext, which read it in place. An empty text never matches.
  bool Match(std::string_view text, size_t start = 0);
  // The next match after the current one (an empty match moves on by one character).
  bool MatchNext();
  bool Matched() const { return FMatched; }

  // Group 0 is the whole match; a group that took no part in the match is empty.
  std::string_view Group(int index) const;
  bool GroupMatched(int index) const;
  // 0-based byte offset and length of group `index` in the text.
  size_t GroupOffset(int index) const;
  size_t GroupLength(int index) const { return Group(index).size(); }
  // The name of the last (*MARK:name) the current match passed; "" when none.
  std::string_view Mark() const;

  // Convenience forms that leave no state behind for the caller.
  bool IsMatch(std::string_view text);
  std::string FirstMatch(std::string_view text);             // "" when none
  std::vector<std::string> AllMatches(std::string_view text);  // whole matches, left to right
  std::vector<std::string> Groups(std::string_view text);      // groups 1..n of the first match

 private:
  bool Run(size_t start);

  std::string FPattern;
  void* FCode = nullptr;       // pcre2_code_8*
  void* FMatchData = nullptr;  // pcre2_match_data_8*
  int FGroupCount = 0;
  std::string_view FText;
  bool FMatched = false;
};

}  // namespace quarlen
