// Shared pieces of the engine tests: a clock the tests move by hand, a writer that refuses
// chosen values, and a convert item whose reader and writer are given directly instead of
// being made by option models.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/UExceptions.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertStatus.h"
#include "engine/UIterativeConverter.h"
#include "support/FakeReader.h"
#include "support/FakeWriter.h"
#include "support/TestSupport.h"

namespace quarlen::test {

inline double FakeNow = 0;
inline double FakeClock() { return FakeNow; }

// Installs the hand-moved clock at 0 while it lives.
struct TFakeClockScope {
  TFakeClockScope() {
    FakeNow = 0;
    SetTickSource(FakeClock);
  }
  ~TFakeClockScope() { SetTickSource(nullptr); }
};

// Refuses the value "BAD"; can stop a converter (or run any action) at its n-th row and
// moves the clock on every row.
class TTestWriter : public TFakeWriter {
 public:
  void SetValue(int index, std::string_view value) override {
    if (value == "BAD") throw Exception("Value refused");
    TFakeWriter::SetValue(index, value);
  }
  void Write() override {
    ++Writes;
    FakeNow += ClockStep;
    if (OnRow && Writes == ActAt) OnRow();
    TFakeWriter::Write();
  }
  int Writes = 0, ActAt = 0;
  double ClockStep = 0;
  std::function<void()> OnRow;
};

// Reader, writer and the shared-target flags come from the fields; the row selection is the
// item's own.
class TTestItem : public TConvertItem {
 public:
  void Prepare() override {
    DataReader = Reader;
    DataWriter = Writer;
    SharedDest = Shared;
    LastItem = Last;
    ConfigDataReaderWithConvertRowsSelectOptions();
  }
  TDataReader* Reader = nullptr;
  TDataWriter* Writer = nullptr;
  bool Shared = false, Last = false;
};

// True when the line starts with a run-log stamp "[yyyy-mm-dd hh.nn.ss.zzz] ".
inline bool StartsWithLogStamp(std::string_view line) {
  static constexpr std::string_view shape = "[0000-00-00 00.00.00.000] ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// The entries of a run log without their "[time] " stamps; an entry may span several lines.
inline std::vector<std::string> RunLogEntries(const std::string& fileName) {
  std::string text = ReadFile(fileName);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (StartsWithLogStamp(line))
      entries.emplace_back(line.substr(26));
    else if (!entries.empty())
      entries.back().append("\n").append(line);
    else if (!line.empty())
      entries.emplace_back(line);
    start = end + 1;
  }
  std::erase_if(entries, [](const std::string& e) { return e.empty(); });
  return entries;
}

inline TFakeReader::TRows NumberedRows(int count, const std::string& second = "v") {
  TFakeReader::TRows rows;
  for (int i = 0; i < count; ++i) rows.push_back({std::to_string(i), second});
  return rows;
}

}  // namespace quarlen::test
