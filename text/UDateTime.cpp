// Calendar arithmetic for TDateTime (proleptic Gregorian, civil-days algorithm).
#include "text/UDateTime.h"

#include <cmath>
#include <cstdio>

#include "app/UExceptions.h"

namespace quarlen {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int year, int month, int day) {
  // Jan and Feb count as months 11 and 12 of the year before, so a leap day falls at the end of
  // the shifted year; 2000-02-29 is handled with y = 1999.
  int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  // Floor division into 400-year eras of 146097 days each. Subtracting 399 makes negative years
  // round down, so y = -1 gives era -1, not 0.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Day of the shifted year, counted from 1 March. March maps to index 0 and gives 0; April maps
  // to 1 and gives (153 + 2) / 5 = 31.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves day zero to 1970-01-01. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe =
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  // Floor division, as in DaysFromCivil, so days before the shifted epoch land in a negative era.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  // Takes out the leap days inside the era before dividing by 365, so yoe stays in 0..399.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March (0) to February (11). Lines below turn it back into a calendar
  // month and move Jan and Feb into the next year.
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

namespace {
// Serial day 0. With it, ToSerial and FromSerial work in days relative to 1899-12-30 instead of
// 1970-01-01.
const int64_t kSerialEpoch = DaysFromCivil(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

std::string TDateTime::InvalidPart() const {
  auto part = [](const char* name, int value) { return std::string(name) + " " + std::to_string(value); };
  if (Year < 1 || Year > 9999) return part("year", Year);
  if (Month < 1 || Month > 12) return part("month", Month);
  if (Day < 1 || Day > DaysInMonth(Year, Month)) return part("day", Day);
  if (Hour < 0 || Hour > 23) return part("hour", Hour);
  if (Minute < 0 || Minute > 59) return part("minute", Minute);
  if (Second < 0 || Second > 59) return part("second", Second);
  if (Millisecond < 0 || Millisecond > 999) return part("millisecond", Millisecond);
  // Allows offsets up to 24:59 on either side, stored in minutes.
  if (OffsetMinutes < -24 * 60 - 59 || OffsetMinutes > 24 * 60 + 59) return part("zone offset minutes", OffsetMinutes);
  return std::string();
}

TDateTime TDateTime::ToUtc() const {
  if (!HasOffset || OffsetMinutes == 0) return *this;
  int64_t ms = (DaysFromCivil(Year, Month, Day) * kMsPerDay) +
               ((static_cast<int64_t>(Hour) * 60 + Minute - OffsetMinutes) * 60 + Second) * 1000 + Millisecond;
  // Floor division, so instants before 1970 go to the previous day. For ms = -1: days = -1 and
  // rest = 86399999, which gives 23:59:59.999.
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  TDateTime result;
  CivilFromDays(days, result.Year, result.Month, result.Day);
  result.Hour = static_cast<int>(rest / 3600000);
  result.Minute = static_cast<int>(rest / 60000 % 60);
  result.Second = static_cast<int>(rest / 1000 % 60);
  result.Millisecond = static_cast<int>(rest % 1000);
  result.HasOffset = true;
  result.OffsetMinutes = 0;
  return result;
}

std::string TDateTime::ToIsoUtcText() const {
  TDateTime t = ToUtc();
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second, t.Millisecond);
  return buffer;
}

std::string TDateTime::ToText() const {
  char buffer[80];
  int n = std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.%03d", Year, Month, Day, Hour,
                        Minute, Second, Millisecond);
  if (HasOffset) {
    // Prints the magnitude with its own sign, so -90 is written as "-01:30".
    int offset = OffsetMinutes < 0 ? -OffsetMinutes : OffsetMinutes;
    std::snprintf(buffer + n, sizeof(buffer) - n, "%c%02d:%02d", OffsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
  }
  return buffer;
}

double TDateTime::ToSerial() const {
  double days = static_cast<double>(DaysFromCivil(Year, Month, Day) - kSerialEpoch);
  // The wall time as a fraction of a day; 12:00:00.000 adds 0.5.
  return days + (((Hour * 60.0 + Minute) * 60 + Second) * 1000 + Millisecond) / static_cast<double>(kMsPerDay);
}

TDateTime TDateTime::FromSerial(double serial) {
  // Years 1 to 9999: serials -693593 (0001-01-01) up to, not including, 2958466 (10000-01-01).
  if (!(serial >= -693593.0 && serial < 2958466.0)) {
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%f is not a valid date/time value.", serial);
    throw Exception(buffer);
  }
  double whole = std::trunc(serial);
  // The time of day is the fraction's distance from the whole day, also before 1899-12-30.
  int64_t ms = std::llround(std::fabs(serial - whole) * kMsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  // A fraction just below 1, such as 0.9999999999, rounds to 86400000 ms. It becomes 00:00 of the
  // next day, one step further from zero.
  if (ms >= kMsPerDay) {  // rounding reached the next day
    ms -= kMsPerDay;
    days += serial < 0 ? -1 : 1;
  }
  TDateTime result;
  CivilFromDays(days + kSerialEpoch, result.Year, result.Month, result.Day);
  result.Hour = static_cast<int>(ms / 3600000);
  result.Minute = static_cast<int>(ms / 60000 % 60);
  result.Second = static_cast<int>(ms / 1000 % 60);
  result.Millisecond = static_cast<int>(ms % 1000);
  // Still needed after the range test: a serial just below 2958466 can round into year 10000.
  if (!result.IsValid()) {
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%f is not a valid date/time value.", serial);
    throw Exception(buffer);
  }
  return result;
}

}  // namespace quarlen
