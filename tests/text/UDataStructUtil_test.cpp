/*
 * Checks the name and string-list helpers by their results on small literal inputs:
 * NextUniqueName's numbered suffix under a length limit, and the list routines for emptiness,
 * containment, trimming trailing blanks, lower-casing and adding without duplicates.
 */
#include "text/UDataStructUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlen {
namespace {

// Every case uses 30 and 4 as the last two arguments. A 26-character head plus "_007" is exactly
// 30 characters, so its suffix is bumped to "_008". A name without a valid "_digits" suffix
// ("x007", a bare "_", 20 digits, 40 letters) is cut to 26 characters and "_001" is appended. Only
// the "_999" case may grow past 30.
TEST(NextUniqueName, Cases) {
  const std::string head26(26, 'c');
  struct Case { std::string name; std::string result; };
  const Case cases[] = {
      {"ID", "ID_001"},
      {head26 + "_007", head26 + "_008"},
      {head26 + "_999", head26 + "_1000"},  // more digits: longer than 30
      {std::string(40, 'n'), std::string(26, 'n') + "_001"},
      {head26 + "x007", head26 + "_001"},
      {head26 + "_", head26 + "_001"},
      {head26 + "_99999999999999999999", head26 + "_001"},
      {"", "_001"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextUniqueName(c.name, 30, 4), c.result) << c.name;
}

TEST(ListRoutines, Cases) {
  EXPECT_TRUE(HasEmptyString(TStringList{"a", "", "b"}));
  EXPECT_FALSE(HasEmptyString(TStringList{"a", " "}));
  // The first list must lie inside the second, in any order and case: an empty first list always
  // holds, and "A" is found as "a".
  EXPECT_TRUE(ContainsAllStrings(TStringList{}, TStringList{"x"}));
  EXPECT_TRUE(ContainsAllStrings(TStringList{"A", "b"}, TStringList{"b", "a", "c"}));
  EXPECT_FALSE(ContainsAllStrings(TStringList{"a", "d"}, TStringList{"a"}));

  // Only trailing entries that are empty or whitespace-only are dropped; blanks between or before
  // real entries stay.
  TStringList lines{"a", "", " ", "", "\t"};
  DeleteTrailingEmptyLines(lines);
  EXPECT_EQ(lines, (TStringList{"a"}));
  TStringList inner{"", "a", "", "b"};
  DeleteTrailingEmptyLines(inner);
  EXPECT_EQ(inner, (TStringList{"", "a", "", "b"}));

  TStringList lower{"old"};
  LowerCaseStrings(TStringList{"AbC", "X"}, lower);
  EXPECT_EQ(lower, (TStringList{"abc", "x"}));
  // Passing the same list as source and destination gives the same result as separate lists.
  LowerCaseStrings(lower, lower);  // in place
  EXPECT_EQ(lower, (TStringList{"abc", "x"}));

  // Presence is tested without case, so "one" is not added next to "One".
  TStringList set{"One"};
  AddIfAbsent("one", set);
  AddIfAbsent("two", set);
  EXPECT_EQ(set, (TStringList{"One", "two"}));
}

}  // namespace
}  // namespace quarlen
