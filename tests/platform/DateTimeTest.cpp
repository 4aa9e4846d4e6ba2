// Tests of dates and times.
#include <gtest/gtest.h>

#include <cmath>

#include "marquill/platform/DateTime.h"

namespace marquill::platform {
namespace {

// Checks that a day count, whose fraction is the time of day, splits into calendar fields and
// joins back.
TEST(DateTime, DecodesTheComponentLibrarysDayCount) {
  // 40026.9022188542 is 2009-08-01 21:39:11 (and 709 ms).
  DateTimeParts p = DecodeDateTime(40026.9022188542);
  EXPECT_EQ(p.year, 2009);
  EXPECT_EQ(p.month, 8);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 21);
  EXPECT_EQ(p.minute, 39);
  EXPECT_EQ(p.second, 11);
  // Day zero is 30 December 1899.
  DateTimeParts zero = DecodeDateTime(0);
  EXPECT_EQ(zero.year, 1899);
  EXPECT_EQ(zero.month, 12);
  EXPECT_EQ(zero.day, 30);
}

TEST(DateTime, EncodeIsTheInverseOfDecode) {
  DateTimeParts p{2010, 1, 5, 7, 4, 9, 0};
  DateTimeParts back = DecodeDateTime(EncodeDateTime(p));
  EXPECT_EQ(back.year, 2010);
  EXPECT_EQ(back.day, 5);
  EXPECT_EQ(back.hour, 7);
  EXPECT_EQ(back.minute, 4);
  // Would read 8 if a fraction just below the full second were cut off.
  EXPECT_EQ(back.second, 9);
  // Day 40000 lies in July 2009.
  EXPECT_GT(Now(), 40000.0);
}

}  // namespace
}  // namespace marquill::platform
