// The INI reader over arbitrary bytes, with the section chosen from the input (mostly one of
// the file's own): one row, as many values as columns, column names without "\", the section
// listing and the values page agree with the row, and only quarlen::Exception escapes.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "readers/UIniReader.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  const int sectionMode = input.ConsumeIntegralInRange<int>(0, 3);
  const unsigned sectionChoice = input.ConsumeIntegral<uint8_t>();
  std::string free = input.ConsumeRandomLengthString(16);
  std::string text = input.ConsumeBytesAsString(input.remaining_bytes());
  static const std::string file = fuzz::ScratchFileName(".ini");
  fuzz::WriteScratchFile(file, text.data(), text.size());

  fuzz::Guarded([&] {
    TIniReader reader;
    reader.SetFileName(file);
    reader.ReadSectionNames();
    const TStringList sections = reader.GetSectionNames();
    FUZZ_CHECK(!sections.Empty(), "a file lists at least the section Default");
    std::string section = sectionMode == 0   ? ""
                          : sectionMode == 1 ? free
                                             : sections[static_cast<int>(sectionChoice % sections.Count())];
    reader.SetSection(section);
    reader.Open();
    FUZZ_CHECK(reader.GetRecordCount() == 1, "one row");
    reader.GotoIndex(0);
    FUZZ_CHECK(reader.HasNext(), "the row is there");
    reader.Next();
    FUZZ_CHECK(!reader.HasNext(), "only one row");
    const int columns = reader.GetColumnCount();
    for (int i = 0; i < columns; ++i) {
      FUZZ_CHECK(reader.GetColumnName(i).find('\\') == std::string::npos, "\\ in a column name");
      reader.GetValue(i);
    }
    FUZZ_CHECK(reader.GetValue(columns).empty(), "a value past the columns");
    bool refused = !fuzz::Guarded([&] { reader.GotoIndex(1); });
    FUZZ_CHECK(refused, "a second row was accepted");
    TIniReader page;
    page.SetFileName(file);
    page.LoadSectionValues(reader.GetSection());
    FUZZ_CHECK(page.GetSectionValues().Count() == columns, "the values page and the row differ");
  });
  return 0;
}
