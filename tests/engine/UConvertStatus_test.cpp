// Convert status: the total correction at the end of an item, and Start's reset.
#include "engine/UConvertStatus.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(ConvertStatus, FixTotalKeepsAnExactTotalOnlyWhenRecordsFailed) {
  struct Case {
    int32_t total, converted, errors;
    bool estimate;
    int32_t fixed;
  };
  const Case cases[] = {
      {100, 90, 10, false, 100},  // the missing rows are the failed ones
      {100, 90, 0, false, 90},    // the reader promised more than it had
      {100, 90, 10, true, 90},    // an estimate always yields to the count
      {50, 80, 0, true, 80},
      {-1, 7, 0, false, 7},
  };
  for (const Case& c : cases) {
    TConvertStatus status;
    status.Total = c.total;
    status.Converted = c.converted;
    status.Errors = c.errors;
    status.TotalIsEstimate = c.estimate;
    status.FixTotal();
    EXPECT_EQ(status.Total, c.fixed) << c.total << " " << c.converted << " " << c.errors;
  }
}

TEST(ConvertStatus, StartResetsCountersAndTextsAndFiresOnce) {
  TConvertStatus status;
  status.Converted = 5;
  status.Errors = 2;
  status.Message = "m";
  status.ErrorText = "e";
  status.Total = 9;
  int starts = 0;
  status.OnStart = [&](TConvertStatus& sender) {
    EXPECT_EQ(&sender, &status);
    ++starts;
  };
  status.Start();
  status.DoError();  // no handler: skipped
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(status.Converted, 0);
  EXPECT_EQ(status.Errors, 0);
  EXPECT_EQ(status.Message, "");
  EXPECT_EQ(status.ErrorText, "");
  EXPECT_EQ(status.Total, 9);  // the total belongs to the converter
}

// How many records failed, the first with its place and reason on one line, and the bad-row
// file; nothing when no record failed.
TEST(ConvertStatus, FailureSummarySaysWhatFailedAndWhereTheRowsWent) {
  struct Case {
    int32_t errors;
    const char *first, *badFile, *summary;
  };
  const Case cases[] = {
      {0, "Line 2: bad", "/d/in.bad.csv", ""},
      {1, "Line 2: bad", "", "1 record failed, at Line 2: bad."},
      {3, "Line 4, column when: Not a date.", "/d/in.bad.csv",
       "3 records failed, the first at Line 4, column when: Not a date. The bad-row file is /d/in.bad.csv."},
      {2, "Row 7: Error while parsing text\r\nCan not parse JSON on line 7\n", "",
       "2 records failed, the first at Row 7: Error while parsing text Can not parse JSON on line 7."},
      {5, "", "/d/in.bad.csv", "5 records failed. The bad-row file is /d/in.bad.csv."},
  };
  for (const Case& c : cases) {
    TConvertStatus status;
    status.Errors = c.errors;
    status.FirstError = c.first;
    status.BadFileName = c.badFile;
    EXPECT_EQ(status.FailureSummary(), c.summary) << c.first;
  }
  TConvertStatus status;
  status.FirstError = "Line 2: bad";
  status.BadFileName = "/d/in.bad.csv";
  status.Start();
  EXPECT_EQ(status.FirstError, "");
  EXPECT_EQ(status.BadFileName, "");
}

}  // namespace
}  // namespace quarlen
