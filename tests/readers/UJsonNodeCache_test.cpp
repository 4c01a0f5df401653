#include "readers/UJsonNodeCache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"
#include "text/ULineCount.h"

namespace quarlen {
namespace {

class JsonNodeCacheTest : public test::HomeTest {
 protected:
  void SetUp() override { TJsonNodeCache::Clear(); }
  void TearDown() override { TJsonNodeCache::Clear(); }
};

TEST_F(JsonNodeCacheTest, ReusesWhileUnchangedAndRereadsChangedFile) {
  std::string path = File("a.json");
  test::WriteFile(path, "[1]");
  auto first = TJsonNodeCache::GetObjectReader(path, "");
  EXPECT_EQ(TJsonNodeCache::GetObjectReader(path, ""), first);
  // Another encoding text is another entry, even for the same file.
  auto utf8 = TJsonNodeCache::GetObjectReader(path, "UTF-8");
  EXPECT_NE(utf8, first);
  EXPECT_EQ(TJsonNodeCache::Count(), 2);
  // Names are compared exactly.
  test::WriteFile(File("A.json"), "[2]");
  EXPECT_EQ(TJsonNodeCache::GetObjectReader(File("A.json"), "")->Node().ToJson(), "[2]");

  // Same size and, on a coarse clock, perhaps the same second: the full time still differs.
  auto time = std::filesystem::last_write_time(path);
  test::WriteFile(path, "[3]");
  std::filesystem::last_write_time(path, time + std::chrono::nanoseconds(1000));
  auto changed = TJsonNodeCache::GetObjectReader(path, "");
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed->Node().ToJson(), "[3]");
  // The replaced reader lives on for whoever still holds it.
  EXPECT_EQ(first->Node().ToJson(), "[1]");

  // Another file renamed over the name, of the same size and time (as copies that keep their
  // times are): another file all the same.
  test::WriteFile(File("other.json"), "[4]");
  std::filesystem::last_write_time(File("other.json"), std::filesystem::last_write_time(path));
  std::filesystem::rename(File("other.json"), path);
  EXPECT_EQ(TJsonNodeCache::GetObjectReader(path, "")->Node().ToJson(), "[4]");
}

TEST_F(JsonNodeCacheTest, KeepsFiftyAndDropsTheOldest) {
  std::vector<std::shared_ptr<TJsonObjectReader>> held;
  for (int i = 0; i <= 50; ++i) {
    std::string path = File("f" + std::to_string(i) + ".json");
    test::WriteFile(path, "[" + std::to_string(i) + "]");
    held.push_back(TJsonNodeCache::GetObjectReader(path, ""));
  }
  EXPECT_EQ(TJsonNodeCache::Count(), 50);
  EXPECT_EQ(held[0]->Node().ToJson(), "[0]");  // evicted, still usable by its holder
  EXPECT_NE(TJsonNodeCache::GetObjectReader(File("f0.json"), ""), held[0]);
  EXPECT_EQ(TJsonNodeCache::GetObjectReader(File("f50.json"), ""), held[50]);
}

TEST_F(JsonNodeCacheTest, BadDocumentOrMissingFileIsNotCached) {
  test::WriteFile(File("bad.json"), "{\"a\":1}\n{\"a\":2}\n  }\n");
  EXPECT_THROW(TJsonNodeCache::GetObjectReader(File("bad.json"), ""), EJsonException);
  EXPECT_THROW(TJsonNodeCache::GetObjectReader(File("missing.json"), ""), Exception);
  EXPECT_EQ(TJsonNodeCache::Count(), 0);
}

}  // namespace
}  // namespace quarlen
