// The JSON reader over any file, with the path, sublevel, Record On and modes chosen from the
// first bytes. Only quarlen errors escape; counts are never negative; the column count stays
// as opened; every row's values can be read (a bad object raises for its values, and its
// text is there for the bad-row file); the record index counts rows one by one.
#include <string>

#include "FuzzSupport.h"
#include "readers/UJsonReader.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string file = fuzz::ScratchFileName(".json");
  fuzz::WriteScratchFile(file, data + 3, size - 3);
  fuzz::ResetProcessState();
  const char* paths[] = {"", "[]", "{}", "{}|a", "{}|a^0", "a^1|b", "/a/b", "{}|a|b^0^1"};
  const char* recordOns[] = {"", "a", "b", "a/b", "a.b", "x/y/z"};
  fuzz::Guarded([&] {
    TJsonReader reader;
    reader.SetFileName(file);
    reader.DataItem = paths[data[0] % 8];
    reader.Sublevel = 1 + (data[0] >> 3) % 4;
    reader.RecordOn = recordOns[data[1] % 6];
    reader.ArrayDataMode = data[1] & 0x80 ? JsonFlatArrayItems : JsonUseFirstItem;
    reader.ArrayObjectValueMode = data[1] & 0x40 ? JsonWholeStringMode : JsonArrayObjectMode;
    reader.SetFileNameColumn(data[2] & 1);
    reader.Open();
    FUZZ_CHECK(reader.GetRecordCount() >= 0, "negative record count");
    const int columns = reader.GetColumnCount();
    reader.GotoIndex(0);
    for (int row = 0; row < 20000 && reader.HasNext(); ++row) {
      reader.Next();
      FUZZ_CHECK(reader.GetRecordIndex() == row + 1, "record index did not step by one");
      FUZZ_CHECK(reader.GetColumnCount() == columns, "column count changed");
      bool bad = false;
      for (int i = 0; i < columns; ++i) {
        try {
          reader.FilteredValue(i);
        } catch (const Exception& e) {
          bad = true;
          FUZZ_CHECK(std::string(e.what()).find("Can not parse JSON on line ") != std::string::npos, e.what());
        }
      }
      if (bad) FUZZ_CHECK(reader.GetRawValueCount() == columns + 1, "bad record without its text");
      for (int i = 0; i < reader.GetRawValueCount(); ++i) reader.GetValue(i);
    }
    reader.GotoIndex(1);
    reader.CheckDataItem(reader.DataItem);
    reader.GetDefaultDataItem();
  });
  return 0;
}
