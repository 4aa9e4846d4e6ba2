// Dates and times as days since 1899-12-30: now, encoding and decoding.
#include "marquill/platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace marquill::platform {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts a leap day at the
  // very end of the counted year.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here and February month 11, so 1970-01-01 gets doy (153 * 10 + 2) / 5 + 1 - 1
  // = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365; otherwise the last day of a leap year
  // would land in the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffsetDays = 25569;  // 1899-12-30 to 1970-01-01

}  // namespace

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Taken from the same reading of the clock as the seconds, so both describe one instant.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  DateTimeParts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = local.tm_sec;
  p.millisecond = static_cast<int>(ms);
  return EncodeDateTime(p);
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  long long days =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) +
      kEpochOffsetDays;
  double time = ((p.hour * 60.0 + p.minute) * 60.0 + p.second + p.millisecond / 1000.0) / 86400.0;
  // Before the epoch the fraction still counts forward within the day.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// The size of the fraction is the time of day on both sides of the epoch: -1.25 is 1899-12-29
// 06:00. NaN and the infinities return before the casts to integer, which cannot represent them.
DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  if (!std::isfinite(value)) return p;
  double whole = std::trunc(value);
  long long ms = std::llround(std::fabs(value - whole) * 86400000.0);
  long long days = static_cast<long long>(whole);
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86399999.91, which rounds to
  // 86400000 and would decode as hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days - kEpochOffsetDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  long long s = ms / 1000;
  p.second = static_cast<int>(s % 60);
  p.minute = static_cast<int>((s / 60) % 60);
  p.hour = static_cast<int>(s / 3600);
  return p;
}

}  // namespace marquill::platform
