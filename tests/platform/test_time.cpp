// Calendar arithmetic of the framework date-time.
#include <gtest/gtest.h>

#include "platform/ZafUTimeData.h"

namespace {

// Each case pairs a date with its expected weekday number, where 0 is Sunday: 2013-03-31 expects 0
// and 1970-01-01 expects 4. The cases include both century kinds (1900 and 2000) and year 1, and
// the streamed date names any failing case.
TEST(Time, DayOfWeekSundayIsZero)
{
    struct Case {
        int y, m, d, dow;
    } cases[] = {
        {2013, 3, 1, 5},  {2013, 3, 31, 0}, {2000, 2, 29, 2}, {1970, 1, 1, 4},
        {1900, 3, 1, 4},  {2024, 12, 31, 2}, {1, 1, 1, 1},    {2026, 12, 10, 4},
    };
    for (const Case& c : cases) {
        ZafUTimeData t(c.y, c.m, c.d);
        EXPECT_EQ(t.DayOfWeek(), c.dow) << c.y << "-" << c.m << "-" << c.d;
    }
}

// Every field is compared, so a carry must pass from seconds up to the year: 2013-12-31 23:59:59
// plus 1 must become 2014-01-01 00:00:00. Negative steps borrow the other way; minus 366 days from
// 2001-01-01 lands on 2000-01-01 only because 2000 has a 29 February.
TEST(Time, AddSecondsCarriesIntoTheDate)
{
    struct Case {
        ZafUTimeData from;
        long long seconds;
        ZafUTimeData to;
    } cases[] = {
        {{2013, 12, 31, 23, 59, 59}, 1, {2014, 1, 1, 0, 0, 0}},
        {{2012, 2, 28, 12, 0, 0}, 86400, {2012, 2, 29, 12, 0, 0}},
        {{2013, 2, 28, 12, 0, 0}, 86400, {2013, 3, 1, 12, 0, 0}},
        {{2013, 3, 1, 0, 0, 0}, -1, {2013, 2, 28, 23, 59, 59}},
        {{2000, 1, 1, 0, 0, 0}, -86400LL * 365, {1999, 1, 1, 0, 0, 0}},
        {{2001, 1, 1, 0, 0, 0}, -86400LL * 366, {2000, 1, 1, 0, 0, 0}},
        {{2013, 3, 31, 10, 30, 0}, 7 * 86400, {2013, 4, 7, 10, 30, 0}},
    };
    for (const Case& c : cases) {
        ZafUTimeData t = c.from;
        t.AddSeconds(c.seconds);
        EXPECT_EQ(t.Year(), c.to.Year());
        EXPECT_EQ(t.Month(), c.to.Month());
        EXPECT_EQ(t.Day(), c.to.Day());
        EXPECT_EQ(t.Hour(), c.to.Hour());
        EXPECT_EQ(t.Minute(), c.to.Minute());
        EXPECT_EQ(t.Second(), c.to.Second());
    }
}

// Every start is crossed with every step. The instant must move by exactly step*1000 ms, and all
// fields must come out in their normal ranges even when the start had month 13 or minute 61. The
// first start carries 250 ms to show that whole-second steps keep the milliseconds.
TEST(Time, AddSecondsKeepsTheInstantAndNormalFields)
{
    // Month and year ends, leap days, and values with fields out of range
    // (31 April, hour 24), each moved by steps within and across days.
    const ZafUTimeData starts[] = {
        {2026, 8, 10, 18, 0, 0, 250}, {2026, 8, 31, 21, 0, 0},  {2026, 12, 31, 23, 59, 59}, {2024, 2, 28, 22, 30, 0},
        {2025, 2, 28, 22, 30, 0},     {2026, 1, 1, 0, 0, 0},    {2025, 4, 31, 10, 0, 0},    {2025, 4, 30, 24, 0, 0},
        {2025, 13, 1, 0, 0, 0},       {2025, 6, 15, 12, 61, 0},
    };
    const long long steps[] = {-86399, -3600, -1, 0, 1, 3599, 3600, 10800, 43200, 86399,
                               86400, 86401, 100000, 172799, 172800, 200000, -200000};
    for (const ZafUTimeData& from : starts)
        for (long long step : steps) {
            ZafUTimeData t = from;
            t.AddSeconds(step);
            EXPECT_EQ(t.Milliseconds64(), from.Milliseconds64() + step * 1000) << from.Day() << " " << step;
            EXPECT_GE(t.Month(), 1);
            EXPECT_LE(t.Month(), 12);
            EXPECT_GE(t.Day(), 1);
            // The upper bound depends on the year and month after the step, so a 29 February
            // result passes only in a leap year.
            EXPECT_LE(t.Day(), ZafUTimeData::DaysInMonth(t.Year(), t.Month()));
            EXPECT_LT(t.Hour(), 24);
            EXPECT_LT(t.Minute(), 60);
            EXPECT_LT(t.Second(), 60);
            EXPECT_EQ(t.Milliseconds(), from.Milliseconds());
        }
}

TEST(Time, DifferenceAndOrder)
{
    ZafUTimeData a(2013, 3, 1, 10, 0, 0, 250);
    ZafUTimeData b(2013, 2, 28, 10, 0, 0, 0);
    // a is one day and 250 ms after b, so Difference gives a minus b: 86,400,000 + 250, and the
    // negation when reversed.
    EXPECT_EQ(a.Difference(b), 86400LL * 1000 + 250);
    EXPECT_EQ(b.Difference(a), -(86400LL * 1000 + 250));
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a > b);
    EXPECT_TRUE(a >= a);
    EXPECT_FALSE(a != a);
    // An unset value (all zeros) sorts before every real date.
    EXPECT_TRUE(ZafUTimeData() < ZafUTimeData(1, 1, 1));
}

// Every ordered pair, including each value with itself, must give the same <, == and > answers as
// comparing Milliseconds64. So 2025-04-31 must equal 2025-05-01, and so must 2025-04-30 24:00,
// while the unset and negative-year values must still order consistently.
TEST(Time, OrderAgreesWithTheInstantForAnyFields)
{
    // Values as a reader may leave them: in range, unset, or with fields
    // out of range that add up to another day (31 April is 1 May).
    const ZafUTimeData times[] = {
        {},
        {1, 1, 1},
        {2025, 4, 30, 23, 59, 59, 999},
        {2025, 4, 31},
        {2025, 5, 1},
        {2025, 5, 1, 0, 0, 0, 1},
        {2025, 4, 30, 24, 0, 0},
        {2025, 2, 29},
        {2025, 3, 1},
        {2024, 2, 29, 12},
        {2024, 12, 31, 23, 59, 60},
        {2025, 1, 1},
        {2025, 13, 1},
        {2026, 1, 1},
        {2025, 0, 0},
        {-44, 3, 15, 12},
        {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const ZafUTimeData& a : times)
        for (const ZafUTimeData& b : times) {
            const int64_t ma = a.Milliseconds64(), mb = b.Milliseconds64();
            EXPECT_EQ(a < b, ma < mb) << ma << " " << mb;
            EXPECT_EQ(a == b, ma == mb) << ma << " " << mb;
            EXPECT_EQ(a > b, ma > mb) << ma << " " << mb;
        }
}

TEST(Time, MonthLengthsAndLeapYears)
{
    EXPECT_EQ(ZafUTimeData::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(ZafUTimeData::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(ZafUTimeData::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(ZafUTimeData::DaysInMonth(2013, 4), 30);
    // An out-of-range month yields 0 instead of a length.
    EXPECT_EQ(ZafUTimeData::DaysInMonth(2013, 13), 0);
    EXPECT_EQ(ZafUTimeData(2012, 12, 31).DayOfYear(), 366);
    // DayOfYear counts from 1: 31 + 28 + 1 = 60 for 1 March in a common year, and 31 December of
    // leap 2012 gives 366.
    EXPECT_EQ(ZafUTimeData(2013, 3, 1).DayOfYear(), 60);
}

TEST(Time, CivilDaysRoundTrip)
{
    // A step of 997 days over ±800,000 days (about 2,190 years each way) samples many month and
    // leap-year positions. ASSERT stops at the first mismatch instead of flooding the output.
    for (long long day = -800000; day <= 800000; day += 997) {
        int y, m, d;
        ZafUTimeData::CivilFromDays(day, y, m, d);
        ASSERT_EQ(ZafUTimeData::DaysFromCivil(y, m, d), day);
    }
}

} // namespace
