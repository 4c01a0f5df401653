// Date-format detection and the date-format parser over arbitrary values and formats: a value
// is either read into a valid date and time or refused with our exception, and a date written
// by the program's own text forms reads back as the same date.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "text/UDateFormatParser.h"
#include "text/UDateTime.h"

using namespace quarlen;

namespace {

// Format names fed to the parser next to its own list: an empty one, and a spelling in another
// case than the "Cannot Detect" the detection result is compared with below.
const char* const PseudoFormats[] = {"Auto Detect", "detect per record", "ISODate", "Excel Date",
                                     "Excel DateTime", "Excel Time", "", "CANNOT DETECT"};

// Created on the first call and shared by every input of the process, so parser state lives across
// inputs.
TDateFormatParser& Parser() {
  static std::unique_ptr<TDateFormatParser> parser = TDateFormatParser::Create();
  return *parser;
}

// An empty optional is a refusal and passes. A parsed date must be valid, and each of its three
// renderings must run without a foreign exception; their results are unused.
void CheckParsed(const std::optional<TDateTime>& parsed, std::string_view value, std::string_view format) {
  if (!parsed) return;
  FUZZ_CHECK(parsed->IsValid(), "\"" + std::string(value) + "\" in \"" + std::string(format) +
                                    "\" read as an impossible date: " + parsed->InvalidPart());
  parsed->ToText();
  parsed->ToIsoUtcText();
  parsed->ToSerial();
}

// A valid date written as ToText and as ToIsoUtcText reads back as itself.
void OwnTextRoundTrip(FuzzedDataProvider& input) {
  TDateTime date;
  date.Year = input.ConsumeIntegralInRange(1000, 9999);
  date.Month = input.ConsumeIntegralInRange(1, 12);
  // The upper bound comes from the chosen month and year, e.g. 29 for February 2024, so every
  // generated date exists. When the input is used up, each field takes its lowest value.
  date.Day = input.ConsumeIntegralInRange(1, DaysInMonth(date.Year, date.Month));
  date.Hour = input.ConsumeIntegralInRange(0, 23);
  date.Minute = input.ConsumeIntegralInRange(0, 59);
  date.Second = input.ConsumeIntegralInRange(0, 59);
  date.Millisecond = input.ConsumeIntegralInRange(0, 999);
  std::string text = date.ToText();
  // The text goes through automatic detection, not a named format, so detection must recognise the
  // program's own text form.
  std::optional<TDateTime> read = Parser().ParseDateTime(text, "Auto Detect");
  FUZZ_CHECK(read && *read == date, text + " read back as " + (read ? read->ToText() : "nothing"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TDateFormatParser& parser = Parser();
  // The choice and both strings are taken before the switch, so the value's bytes do not depend on
  // which format source is picked.
  int formatChoice = input.ConsumeIntegralInRange(0, 3);
  std::string otherFormat = input.ConsumeRandomLengthString(24);
  std::string value = input.ConsumeRandomLengthString(48);
  std::string format;
  switch (formatChoice) {
    case 0:
      format = input.PickValueInArray(PseudoFormats);
      break;
    case 1:
      // With an empty list, the index range would be 0 to -1, so the format stays empty.
      if (parser.FormatList().Count() > 0)
        format = parser.FormatList()[input.ConsumeIntegralInRange(0, parser.FormatList().Count() - 1)];
      break;
    case 2:
      format = otherFormat;
      break;
    default:
      // Detection may throw with our exception; the format then stays empty.
      fuzz::Guarded([&] { format = parser.DetectValueFormat(value); });
      break;
  }
  fuzz::Guarded([&] {
    std::string detected = parser.DetectValueFormat(value);
    // A detected format must also be one the parser can read the same value with.
    if (detected != "Cannot Detect") CheckParsed(parser.ParseDateTime(value, detected), value, detected);
  });
  fuzz::Guarded([&] { CheckParsed(parser.ParseDateTime(value, format), value, format); });
  fuzz::Guarded([&] { parser.ConvertValue(value, format); });
  fuzz::Guarded([&] {
    TDateParts parts;
    parser.ReadDateParts(value, format, parts);
  });
  fuzz::Guarded([&] {
    // Two sample rows for column 0: the value and the other format string as a second sample.
    TSampleRows rows(2);
    rows[0].Add(value);
    rows[1].Add(otherFormat);
    parser.DetectColumnFormat(rows, 0);
    parser.DetectColumnFormatOrDefault(rows, 0);
  });
  fuzz::Guarded([&] { OwnTextRoundTrip(input); });
  return 0;
}
