// The memory stream's writes: appending, writing over the end, and a gap after a seek past
// the end, which reads as zero bytes.
#include "app/UStreams.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarlen;

TEST(MemoryStream, WritesAppendOverwriteAndFillGaps) {
  struct Case {
    const char* Name;
    int64_t SeekTo;  // before the second write; -1 stays at the end
    std::string Expected;
  } cases[] = {
      {"append", -1, std::string("abcdXYZ")},
      {"over the end", 2, std::string("abXYZ")},
      {"inside", 0, std::string("XYZd")},
      {"past the end", 6, std::string("abcd\0\0XYZ", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream m;
    m.WriteBuffer("abcd", 4);
    if (c.SeekTo >= 0) m.SetPosition(c.SeekTo);
    m.WriteBuffer("XYZ", 3);
    EXPECT_EQ(m.ToString(), c.Expected);
    EXPECT_EQ(m.Position(), (c.SeekTo >= 0 ? c.SeekTo : 4) + 3);
  }
}
