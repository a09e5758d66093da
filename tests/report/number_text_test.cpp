#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "report/report_values.h"
#include "scan/scan_values.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

TEST(NumberText, SignPositionThenDigits) {
  const struct {
    long long Number;
    const char* Expected;
  } cases[] = {
      {345, " 345"}, {0, " 0"},         {12, " 12"},        {-7, "-7"},
      {1, " 1"},     {32767, " 32767"}, {-32768, "-32768"}, {1000, " 1000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberText(c.Number), c.Expected) << "number " << c.Number;
}

TEST(SecondsText, SevenDigitsThenTruncatedToOneDecimal) {
  const struct {
    float Seconds;
    const char* Expected;
  } cases[] = {
      {12.3456f, " 12.3"},
      {7.0f, " 7.0"},
      {0.0f, " 0.0"},
      {0.25f, " .2"},
      {0.0549255f, " .0"},
      {1234.5678f, " 1234.5"},
      {-3.25f, "-3.2"},
      {86399.99f, " 86399.9"},
      {12.36f, " 12.3"},
      {3.1f, " 3.1"},
      {0.99f, " .9"},
      {100.0f, " 100.0"},
      {12345678.0f, " 12345680.0"},
      {0.0000125f, " .0"},
      {-0.5f, "-.5"},
      {1e10f, " 10000000000.0"},
      {-86399.99f, "-86399.9"},
      {-1e10f, "-10000000000.0"},
      {9.99999999f, " 10.0"},
      {0.99999999f, " 1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsText(c.Seconds), c.Expected) << "seconds " << c.Seconds;
  }
}

TEST(SecondsText, NotANumberOrInfiniteReadsAsNoTime) {
  // Not a difference of two clock readings; shown as none, never as "nan" or "inf".
  const struct {
    float Seconds;
    const char* Expected;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), " 0.0"},
      {std::numeric_limits<float>::infinity(), " 0.0"},
      {-std::numeric_limits<float>::infinity(), "-0.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecondsText(c.Seconds), c.Expected) << "seconds " << c.Seconds;
  // The largest float keeps all 39 whole digits, seven significant ones.
  const std::string largest = SecondsText(std::numeric_limits<float>::max());
  EXPECT_EQ(largest, " 340282300000000000000000000000000000000.0");
}

TEST(SecondsText, OneClockTickAsMeasured) {
  // The difference of two clock readings one tick apart.
  const float start = static_cast<float>(1000 * 0.05492549321979919);
  const float end = static_cast<float>(1001 * 0.05492549321979919);
  EXPECT_EQ(SecondsText(end - start), " .0");
}

TEST(MakePercentText, TruncatedTenthsOfTheDirectoriesBesidesTheRoot) {
  // mappedCount counts the root, so "1 of 2" is backupCount 1, mappedCount 3.
  const struct {
    long long BackupCount;
    long long Total;
    const char* Expected;
  } cases[] = {
      {1, 2, "50.0"},  {1, 3, "33.3"},          {2, 3, "66.6"},    {1, 8, "12.5"},
      {3, 345, "0.8"}, {345, 345, "100.0"},     {1, 1500, "0.0"},  {12, 345, "3.4"},
      {2, 345, "0.5"}, {32766, 32766, "100.0"}, {1, 32766, "0.0"}, {32765, 32766, "99.9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakePercentText(c.BackupCount, c.Total + 1), c.Expected)
        << c.BackupCount << " of " << c.Total;
  }
}

TEST(MakePercentText, NoneRequiringBackupNeedsNoDivision) {
  // A root alone (mappedCount 1) would divide by zero if a division took place.
  EXPECT_EQ(MakePercentText(0, 1), "0.0");
  EXPECT_EQ(MakePercentText(0, 346), "0.0");
}

TEST(DateText, DayMonthAbbreviationAndTwoDigitYear) {
  const struct {
    const char* DosDate;
    const char* Expected;
  } cases[] = {
      {"03-05-1993", "05-Mar-93"}, {"12-31-2001", "31-Dec-01"}, {"01-09-2005", "09-Jan-05"},
      {"02-29-2000", "29-Feb-00"}, {"04-01-1980", "01-Apr-80"}, {"05-15-2024", "15-May-24"},
      {"06-30-1999", "30-Jun-99"}, {"07-04-2076", "04-Jul-76"}, {"08-08-2008", "08-Aug-08"},
      {"09-11-2011", "11-Sep-11"}, {"10-10-2010", "10-Oct-10"}, {"11-11-2111", "11-Nov-11"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTextOf(c.DosDate), c.Expected) << c.DosDate;
}

TEST(DateText, AnythingButADosDateIsADosError) {
  for (const std::string text : {"", "3-5-1993", "13-05-1993", "00-05-1993", "ab-05-1993"}) {
    try {
      DateTextOf(text);
      ADD_FAILURE() << "no error for [" << text << "]";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, 5) << text;
      EXPECT_EQ(error.Place, "DateTextOf " + text);
    }
  }
}

TEST(DateText, MadeFromTheSystemDate) {
  SetDateAndTime(3, 5, 1993, TimeOfDay{14, 35, 0, 0});
  MakeDateText();
  EXPECT_EQ(TheReport.DateText, "05-Mar-93");
  SetDateAndTime(1, 1, 2000, TimeOfDay{});
  MakeDateText();
  EXPECT_EQ(TheReport.DateText, "01-Jan-00");
  ResetClock();
}

}  // namespace
