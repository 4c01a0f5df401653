#include "text/URegex.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"

namespace quarlen {
namespace {

TEST(TRegex, GroupsAndNextMatch) {
  TRegex re(R"((\d+)-(\d+)?)");
  EXPECT_EQ(re.GroupCount(), 2);
  std::string text = "a 1-2 b 33- c";
  ASSERT_TRUE(re.Match(text));
  EXPECT_EQ(re.Group(0), "1-2");
  EXPECT_EQ(re.GroupOffset(0), 2u);
  EXPECT_EQ(re.Group(2), "2");
  ASSERT_TRUE(re.MatchNext());
  EXPECT_EQ(re.Group(1), "33");
  EXPECT_FALSE(re.GroupMatched(2));
  EXPECT_EQ(re.Group(2), "");
  EXPECT_FALSE(re.MatchNext());
  EXPECT_EQ(re.Group(1), "");  // no match, no groups
  EXPECT_EQ(re.Group(7), "");  // out of range
}

TEST(TRegex, EmptyMatchesAdvanceByWholeCharacters) {
  TRegex re("x*");
  // "é" is two bytes: an empty match must not stop inside it.
  EXPECT_EQ(re.AllMatches("\xC3\xA9x").size(), 3u);
}

TEST(TRegex, OptionsAndErrors) {
  TRegex caseless("^abc$", true);
  EXPECT_TRUE(caseless.IsMatch("ABC"));
  EXPECT_FALSE(TRegex("^abc$").IsMatch("ABC"));
  try {
    TRegex bad("a[");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("a["), std::string::npos);
  }
}

}  // namespace
}  // namespace quarlen
