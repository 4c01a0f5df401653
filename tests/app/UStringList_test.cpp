// Name=value look-ups of the string list, with names that hold "=" themselves (a column
// header "a=b" is a legal name).
#include "app/UStringList.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(StringListTest, NameValueLookUp) {
  TStringList list{"Amount=yyyy-mm-dd", "a=b=dd/mm", "Note=x=y", "==eq", "plain"};
  struct Case { const char* name; int index; const char* value; } cases[] = {
      {"Amount", 0, "yyyy-mm-dd"},
      {"AMOUNT", 0, "yyyy-mm-dd"},  // names compare without letter case
      {"a=b", 1, "dd/mm"},
      {"Note", 2, "x=y"},           // a value may hold "=" too
      {"=", 3, "eq"},
      {"", 3, "=eq"},               // the empty name: the first item starting with "="
      {"plain", -1, ""},            // an item without "=" has no name
      {"Amoun", -1, ""},
      {"b", -1, ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;
    EXPECT_EQ(list.Values(c.name), c.value) << c.name;
  }
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOfName("AMOUNT"), -1);
}

TEST(StringListTest, PairsOfKnownNamesGoToTheLongestName) {
  TStringList names{"a", "a=b", "c"};
  TStringList list{"a=b=dd/mm", "c=x=y"};
  EXPECT_EQ(list.Values("a"), "b=dd/mm");  // without the names the pair is ambiguous
  EXPECT_EQ(list.IndexOfName("a", names), -1);
  EXPECT_EQ(list.Values("a=b", names), "dd/mm");
  EXPECT_EQ(list.Values("c", names), "x=y");
  list.Add("a=yyyy");
  EXPECT_EQ(list.IndexOfName("a", names), 2);
}

TEST(StringListTest, SetValueReplacesAddsAndDeletesByWholeName) {
  TStringList list{"a=1"};
  list.SetValue("a=b", "2");
  list.SetValue("a=b", "3");
  list.SetValue("a", "4");
  EXPECT_EQ(list.Join("|"), "a=4|a=b=3");
  list.SetValue("a=b", "");
  EXPECT_EQ(list.Join("|"), "a=4");
}

}  // namespace
}  // namespace quarlen
