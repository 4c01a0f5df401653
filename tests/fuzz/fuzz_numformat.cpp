// Number formats over any format string and value: parsing, rendering and the format list never
// raise and never read past the text; rendered texts are valid UTF-8 when the format is; a
// format the parser accepts is composed into a string that parses to equal sections; the
// recognition of typed values takes any text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "spreadsheet/vqmNumFormat.h"

using namespace quarlen;

namespace {

// Checks only the lead-byte pattern and that each continuation byte has the form 10xxxxxx.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Sequence length comes from the lead byte, e.g. 0xC3 >> 5 == 6 gives 2 and 0xE2 >> 4 == 14
    // gives 3; a stray continuation byte such as 0x80 matches no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Rejects both a bad lead byte and a sequence cut off by the end of the text.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Half the runs pick one of these fixed values; the others take any double the provider builds
// from the input.
const double kValues[] = {0, 1, -1, 0.5, -0.5, 1234.5678, -1234.5678, 45292.75, 2958465.9999, 1E15, 1E20,
                          -1E-7, 9.3E18, 1E300, 0.999999999999};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  double value = input.ConsumeBool() ? input.PickValueInArray(kValues) : input.ConsumeFloatingPoint<double>();
  int dateMode = input.ConsumeIntegralInRange(0, 1);
  // The format takes every remaining byte, so it may hold NULs and invalid UTF-8.
  std::string format = input.ConsumeRemainingBytesAsString();
  const TFormatSettings& settings = DefaultFormatSettings();
  try {
    TsNumFormatParams params = ParseNumFormat(format, settings);
    std::string shown = RenderValue(value, &params, settings);
    RenderValue(ConvertExcelDateTimeToDateTime(value, dateMode), &params, settings);
    // Only a valid UTF-8 format is required to render valid UTF-8.
    if (ValidUtf8(format)) FUZZ_CHECK(ValidUtf8(shown), "\"" + format + "\" rendered invalid UTF-8: " + shown);
    // Accepted formats must survive composing and reparsing: the composed string must be accepted
    // again with equal sections.
    if (params.Status == pstOK) {
      std::string composed = params.GetNumFormatStr();
      TsNumFormatParams again = ParseNumFormat(composed, settings);
      FUZZ_CHECK(again.Status == pstOK, "\"" + format + "\" composed as \"" + composed + "\", which is refused");
      FUZZ_CHECK(params.SectionsEqual(again.Sections),
                 "\"" + format + "\" composed as \"" + composed + "\", which reads otherwise");
      TsExcelNumFormatParser(format, settings).GetFormatString();
    } else {
      // A refused format keeps its string unchanged and renders the value exactly as General does.
      FUZZ_CHECK(params.GetNumFormatStr() == format, "a refused format is not kept as it came");
      FUZZ_CHECK(shown == RenderGeneral(value, settings), "a refused format does not show General");
    }
    TsNumFormatList list(settings, true);
    int index = list.AddFormatString(format);
    // Adding the same string again must return the first index rather than make a new entry.
    FUZZ_CHECK(list.AddFormatString(format) == index, "\"" + format + "\" added twice got two entries");
    params.GetNumFormat();

    // The same text as a typed value.
    double number = 0;
    char decimal = 0, thousand = 0;
    std::string warning, symbol;
    TsNumberFormat kind = nfGeneral;
    int decimals = 0, digits = 0;
    bool mixed = false;
    // Results are ignored; these calls only have to return without raising, since the catch below
    // fails on any std::exception.
    TryTextToFloatAuto(format, number, decimal, thousand, warning);
    TryTextToNumberKind(format, true, settings, number, kind, decimals, symbol, warning);
    TryTextToNumberKind(format, false, settings, number, kind, decimals, symbol, warning);
    TryFractionTextToFloat(format, number, mixed, digits);
    TryTextToDateTimeKind(format, number, kind, settings);
  } catch (const std::exception& e) {
    fuzz::Fail("number formats raise nothing", std::string(typeid(e).name()) + ": " + e.what() + " for \"" + format + "\"");
  }
  return 0;
}
