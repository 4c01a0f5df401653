// The progress step rule of an item.
#include "engine/UProgressMonitor.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(ProgressStep, ByTotalAndCap) {
  // Below 100 the step is 1, below 1000 it is 10 and up to 10000 it is 100; above that it is a
  // hundredth of the total rounded up (12345 gives 124), capped at the second argument.
  const struct {
    int32_t total, step;
  } cases[] = {{-1, 1},   {0, 1},      {99, 1},     {100, 10},   {999, 10},       {1000, 100},
               {9999, 100}, {10000, 100}, {10001, 101}, {12345, 124}, {2000000, 10000}, {2147483647, 10000}};
  for (const auto& c : cases) EXPECT_EQ(GetProgressStep(c.total, 10000), c.step) << c.total;
  EXPECT_EQ(GetProgressStep(500000, 1000), 1000);
}

}  // namespace
}  // namespace quarlen
