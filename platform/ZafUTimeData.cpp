/*
 * Date arithmetic for ZafUTimeData: the current local time, leap years, month lengths and a day
 * count that dates convert to and from. Weekday, day of year, instants and differences all go
 * through that count, and AddSeconds uses it whenever a change leaves its quick same-day path.
 */
#include "platform/ZafUTimeData.h"

#include <ctime>
#include <sys/time.h>

ZafUTimeData ZafUTimeData::Now()
{
    // Read with microseconds, then cut to milliseconds; localtime_r fills a local struct, and its
    // year counts from 1900 and its month from 0.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::time_t t = tv.tv_sec;
    std::tm local{};
    localtime_r(&t, &local);
    return ZafUTimeData(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

bool ZafUTimeData::IsLeapYear(int year)
{
    // 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int ZafUTimeData::DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 gives 0 instead of reading past the table.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Howard Hinnant's days_from_civil: exact for every proleptic Gregorian date.
int64_t ZafUTimeData::DaysFromCivil(int year, int month, int day)
{
    int64_t y = static_cast<int64_t>(year) - (month <= 2);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void ZafUTimeData::CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

int ZafUTimeData::DayOfWeek() const
{
    int64_t days = DaysFromCivil(year_, month_, day_);
    // 1970-01-01 was a Thursday.
    int64_t w = (days + 4) % 7;
    // The remainder of a negative count is negative: 1969-12-27 is day -5, -5 + 4 = -1, and adding
    // 7 turns it into 6, Saturday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int ZafUTimeData::DayOfYear() const
{
    // 1 March of a leap year gives 60 + 1 = 61.
    return static_cast<int>(DaysFromCivil(year_, month_, day_) - DaysFromCivil(year_, 1, 1)) + 1;
}

int64_t ZafUTimeData::Milliseconds64() const
{
    // A month or day of 0 is read as 1, and day 0 then steps back one day, so it stands for the
    // last day of the month before.
    int64_t days = DaysFromCivil(year_, month_ ? month_ : 1, day_ ? day_ : 1);
    if (!day_) days -= 1;
    return ((days * 24 + hour_) * 60 + minute_) * 60000 + static_cast<int64_t>(second_) * 1000 + milliseconds_;
}

void ZafUTimeData::AddSeconds(int64_t seconds)
{
    // The end of an occurrence mostly falls on its own day or the next one
    // of the same month: no trip through the day count for those.
    if (Plain() && seconds > -86400 && seconds < 2 * 86400) {
        // Example: 23:00 on the 10th plus 7200 seconds gives 90000, past the day, so the day
        // becomes the 11th and the time 01:00; on a month's last day, or before midnight, it takes
        // the full path below.
        int64_t inDay = hour_ * 3600 + minute_ * 60 + second_ + seconds;
        bool fits = inDay >= 0 && inDay < 86400;
        if (!fits && inDay >= 86400 && inDay < 2 * 86400 && day_ < DaysInMonth(year_, month_)) {
            ++day_;
            inDay -= 86400;
            fits = true;
        }
        if (fits) {
            hour_ = static_cast<int16_t>(inDay / 3600);
            minute_ = static_cast<int16_t>(inDay / 60 % 60);
            second_ = static_cast<int16_t>(inDay % 60);
            return;
        }
    }
    int64_t total = (DaysFromCivil(year_, month_, day_) * 86400) + hour_ * 3600 + minute_ * 60 + second_ + seconds;
    // Floor division, so a negative total still leaves a rest of 0 to 86399: -1 second gives day
    // -1 and 23:59:59.
    int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    int64_t rest = total - days * 86400;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    year_ = year;
    month_ = static_cast<int16_t>(month);
    day_ = static_cast<int16_t>(day);
    hour_ = static_cast<int16_t>(rest / 3600);
    minute_ = static_cast<int16_t>(rest / 60 % 60);
    second_ = static_cast<int16_t>(rest % 60);
}

int64_t ZafUTimeData::Difference(const ZafUTimeData& other) const
{
    // Through the instants, so fields outside their ranges still give a difference.
    return Milliseconds64() - other.Milliseconds64();
}
