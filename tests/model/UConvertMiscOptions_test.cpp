// The rows-select and misc options: defaults, missing keys and round trips.
#include "model/UConvertMiscOptions.h"

#include <gtest/gtest.h>

#include "model/UConvertRowsSelectOptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// HomeTest supplies the File() paths used below.
class MiscOptionsTest : public test::HomeTest {};

TEST_F(MiscOptionsTest, ErrorsToAllowIs50OnlyWhenTheKeyIsMissing) {
  EXPECT_EQ(TConvertMiscOptions().ErrorsToAllow, 0);  // a new session has no limit
  // 50 also comes back for an empty or non-numeric value. The lower-case key is still found, so
  // the key lookup ignores letter case.
  struct Case { const char* text; int errors; const char* log; } cases[] = {
      {"[Convert]\n", 50, ""},
      {"[Convert]\nErrorsToAllow=0\nLogFile=/tmp/a.log\n", 0, "/tmp/a.log"},
      {"[Convert]\nErrorsToAllow=\n", 50, ""},
      {"[Convert]\nErrorsToAllow=ten\n", 50, ""},
      {"[Convert]\nerrorstoallow=7\n", 7, ""},
  };
  for (auto& c : cases) {
    test::WriteFile(File("s.qsn"), c.text);
    TConvertMiscOptions o;
    o.LoadFromFile(File("s.qsn"), "Convert");
    EXPECT_EQ(o.ErrorsToAllow, c.errors) << c.text;
    EXPECT_EQ(o.LogFile, c.log) << c.text;
  }
}

TEST_F(MiscOptionsTest, RowsSelectLoadsAndRecognisesPartInAnyCase) {
  // Upper-case PART is recognised, and the non-numeric SkipRows loads as 0.
  test::WriteFile(File("s.qsn"), "[Convert]\nLoadRowsType=PART\nLoadRows=5\nSkipRows=x\n");
  TConvertRowsSelectOptions o;
  o.LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_TRUE(o.IsPartRows());
  EXPECT_EQ(o.LoadRows, 5);
  EXPECT_EQ(o.SkipRows, 0);
  o.LoadRowsType = "all";
  EXPECT_FALSE(o.IsPartRows());
}

TEST_F(MiscOptionsTest, RoundTripsWriteInOrderAndIsSameSeesEachSetting) {
  TConvertRowsSelectOptions rows;
  rows.LoadRowsType = "part";
  rows.LoadRows = 10;
  rows.SkipRows = 2;
  TConvertMiscOptions misc;
  misc.ErrorsToAllow = 3;
  misc.LogFile = "run.log";
  rows.SaveToFile(File("s.qsn"), "Convert");
  misc.SaveToFile(File("s.qsn"), "Convert");
  // Both models write into one section in save order: the rows keys come first, then the misc
  // keys, with CR LF line ends.
  EXPECT_EQ(test::ReadFile(File("s.qsn")),
            "[Convert]\r\nLoadRowsType=part\r\nLoadRows=10\r\nSkipRows=2\r\nErrorsToAllow=3\r\nLogFile=run.log\r\n");
  TConvertRowsSelectOptions rows2;
  TConvertMiscOptions misc2;
  rows2.LoadFromFile(File("s.qsn"), "Convert");
  misc2.LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_TRUE(rows2.IsSame(rows));
  EXPECT_TRUE(misc2.IsSame(misc));
  rows2.SkipRows = 3;
  EXPECT_FALSE(rows2.IsSame(rows));
  // Each statement restores the field changed before and changes one more, so exactly one setting
  // differs at each check.
  rows2.SkipRows = 2, rows2.LoadRows = 11;
  EXPECT_FALSE(rows2.IsSame(rows));
  // IsPartRows ignores case, but IsSame compares LoadRowsType exactly, and it compares LogFile
  // exactly as well.
  rows2.LoadRows = 10, rows2.LoadRowsType = "Part";
  EXPECT_FALSE(rows2.IsSame(rows));
  misc2.ErrorsToAllow = 4;
  EXPECT_FALSE(misc2.IsSame(misc));
  misc2.ErrorsToAllow = 3, misc2.LogFile = "Run.log";
  EXPECT_FALSE(misc2.IsSame(misc));
}

}  // namespace
}  // namespace quarlen
