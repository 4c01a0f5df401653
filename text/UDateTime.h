// A date and time as read from a text: calendar fields, milliseconds and, when the text named
// its zone, the offset from UTC. Converts to and from Excel serial numbers and to the texts
// the writers need.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

struct TDateTime {
  int Year = 1900, Month = 1, Day = 1;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  bool HasOffset = false;  // the text carried a zone: an offset, "Z", "GMT" or "UTC"
  int OffsetMinutes = 0;   // east of UTC (+02:00 is 120)

  // "" when every field is in range, else what is wrong, such as "month 13".
  std::string InvalidPart() const;
  bool IsValid() const { return InvalidPart().empty(); }

  // The same instant in UTC (offset 0); a value without a zone is returned unchanged.
  TDateTime ToUtc() const;
  // 2020-05-17T10:20:30.123Z: a value with an offset is converted to UTC first; a value
  // without a zone keeps its wall time.
  std::string ToIsoUtcText() const;
  // 2020-05-17 10:20:30.123, followed by +02:00 (or +00:00) when the value has a zone.
  std::string ToText() const;

  // Days since 1899-12-30 with the time of day as the fraction (the wall time; the zone is
  // not applied).
  double ToSerial() const;
  // Raises Exception "<x> is not a valid date/time value." outside years 1 to 9999.
  static TDateTime FromSerial(double serial);

  bool operator==(const TDateTime&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// Serial days between the 1900 date system (day 0 = 1899-12-30) and the 1904 one
// (day 0 = 1904-01-01).
constexpr double kExcel1904Offset = 1462;

}  // namespace quarlen
