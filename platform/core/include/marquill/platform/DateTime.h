// Date and time as the component library keeps it: a double counting days
// since 1899-12-30 00:00 local time, the fraction being the time of day.
#pragma once

namespace marquill::platform {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The first and the last moment of the years 1 to 9999, which dates are written with
// (four digits of year): 0001-01-01 00:00:00 and 9999-12-31 23:59:59.
inline constexpr TDateTime kMinDateTime = -693593.0;
inline constexpr TDateTime kMaxDateTime = 2958465.0 + 86399.0 / 86400.0;

// The current local date and time.
TDateTime Now();
TDateTime EncodeDateTime(const DateTimeParts& parts);
// Splits a value into its parts, the time rounded to the nearest millisecond.
DateTimeParts DecodeDateTime(TDateTime value);

}  // namespace marquill::platform
