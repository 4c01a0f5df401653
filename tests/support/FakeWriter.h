// An in-memory writer for tests: keeps every written row (the RowValues at Write) and counts
// the calls of the writer contract. It is a TFileWriter, so index map, "null" handling and
// column set-up are the real ones.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/UExceptions.h"
#include "engine/UFileWriter.h"

namespace quarlen::test {

class TFakeWriter : public TFileWriter {
 public:
  std::vector<std::vector<std::string>> Rows;
  int BeforeWorkCount = 0, AfterWorkCount = 0, CloseOutputCount = 0;
  bool NullTextAsEmpty = false;
  std::set<int> FailingWrites;  // 0-based numbers of Write calls that raise "Fake write error"

  void BeforeWork() override { ++BeforeWorkCount; }
  void AfterWork() override { ++AfterWorkCount; }
  void CloseOutput() override { ++CloseOutputCount; }
  void Write() override {
    int call = FWriteCalls++;
    if (FailingWrites.count(call)) throw Exception("Fake write error");
    Rows.push_back(FRowValues.Items());
  }
  bool IsNullTextAsEmpty() override { return NullTextAsEmpty; }

 private:
  int FWriteCalls = 0;
};

}  // namespace quarlen::test
