#include "model/OrvRRule.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>

#include "model/OrvPairTokenizer.h"

namespace {

struct NameRow {
    const char* name;
    int number;
};

const NameRow frequencyTable[] = {
    {"SECONDLY", ORV_FREQ_SECONDLY}, {"MINUTELY", ORV_FREQ_MINUTELY}, {"HOURLY", ORV_FREQ_HOURLY},   {"DAILY", ORV_FREQ_DAILY},
    {"WEEKLY", ORV_FREQ_WEEKLY},     {"MONTHLY", ORV_FREQ_MONTHLY}, {"YEARLY", ORV_FREQ_YEARLY},
    {"", 0},
};

const NameRow weekdayTable[] = {
    {"MO", ORV_MO}, {"TU", ORV_TU}, {"WE", ORV_WE}, {"TH", ORV_TH}, {"FR", ORV_FR}, {"SA", ORV_SA}, {"SU", ORV_SU},
    {"", 0},
};

const NameRow rulePartTable[] = {
    {"FREQ", ORV_RPART_FREQ},
    {"COUNT", ORV_RPART_COUNT},
    {"INTERVAL", ORV_RPART_INTERVAL},
    {"UNTIL", ORV_RPART_UNTIL},
    {"BYMINUTE", ORV_RPART_BYMINUTE},
    {"BYHOUR", ORV_RPART_BYHOUR},
    {"BYMONTHDAY", ORV_RPART_BYMONTHDAY},
    {"BYWEEKNO", ORV_RPART_BYWEEKNO},
    {"BYYEARDAY", ORV_RPART_BYYEARDAY},
    {"BYMONTH", ORV_RPART_BYMONTH},
    {"BYDAY", ORV_RPART_BYDAY},
    {"WKST", ORV_RPART_WKST},
    {"BYSECOND", ORV_RPART_BYSECOND},
    {"BYSETPOS", ORV_RPART_BYSETPOS},
    {"", 0},
};

int Lookup(const NameRow* table, const std::string& name)
{
    if (name.empty()) return 0;
    for (const NameRow* row = table; row->number; ++row)
        if (name == row->name) return row->number;
    return 0;
}

const char* NameOf(const NameRow* table, int number)
{
    for (const NameRow* row = table; row->number; ++row)
        if (row->number == number) return row->name;
    return "";
}

void AppendList(std::vector<int>& list, const std::string& value)
{
    for (const std::string& token : OrvSplitTokens(value, ',')) list.push_back(OrvReadInt(token));
}

void WriteList(std::string& out, const char* key, const std::vector<int>& list)
{
    if (list.empty()) return;
    out += key;
    out += '=';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(list[i]);
    }
    out += ';';
}

// Day number (days since 1970-01-01) of a date-time's date.
int64_t DayNumber(const ZafUTimeData& t)
{
    return ZafUTimeData::DaysFromCivil(t.Year(), t.Month(), t.Day());
}

bool SameDate(const ZafUTimeData& a, const ZafUTimeData& b)
{
    return a.Year() == b.Year() && a.Month() == b.Month() && a.Day() == b.Day();
}

// Weekday with Monday 1 ... Sunday 7.
int IsoWeekday(const ZafUTimeData& t)
{
    int w = t.DayOfWeek();
    return w == 0 ? 7 : w;
}

// The last moment a date-time of the model can name; limits beyond it are
// cut back so that every loop below ends.
const ZafUTimeData& LatestLimit()
{
    static const ZafUTimeData latest(9999, 12, 31, 23, 59, 59, 999);
    return latest;
}

} // namespace

int OrvRRule::FrequencyOf(const std::string& name) { return Lookup(frequencyTable, name); }
const char* OrvRRule::FrequencyName(int frequency) { return NameOf(frequencyTable, frequency); }
int OrvRRule::WeekdayOf(const std::string& name) { return Lookup(weekdayTable, name); }
const char* OrvRRule::WeekdayName(int weekday) { return NameOf(weekdayTable, weekday); }
int OrvRRule::RulePartOf(const std::string& name) { return Lookup(rulePartTable, name); }
const char* OrvRRule::RulePartName(int part) { return NameOf(rulePartTable, part); }

void OrvRRule::Parse(const std::string& text)
{
    OrvPairTokenizer tokenizer(text);
    std::string key;
    std::string value;
    while (tokenizer.Next(key, value)) {
        switch (RulePartOf(key)) {
        case ORV_RPART_FREQ: frequency = FrequencyOf(value); break;
        case ORV_RPART_COUNT: count = OrvReadInt(value); break;
        case ORV_RPART_INTERVAL: interval = OrvReadInt(value); break;
        case ORV_RPART_UNTIL: {
            // A date alone, or UTC ("Z"): the reader makes it local time.
            const bool date = value.size() == 8;
            until = OrvReadDateTime(value, date);
            until.dateOnly = date;
            if (!date && !value.empty() && (value.back() == 'Z' || value.back() == 'z')) {
                until.utc = true;
                until.inZone = true;
            }
            break;
        }
        case ORV_RPART_BYMINUTE: AppendList(byMinute, value); break;
        case ORV_RPART_BYHOUR: AppendList(byHour, value); break;
        case ORV_RPART_BYMONTHDAY: AppendList(byMonthDay, value); break;
        case ORV_RPART_BYWEEKNO: AppendList(byWeekNo, value); break;
        case ORV_RPART_BYYEARDAY: AppendList(byYearDay, value); break;
        case ORV_RPART_BYMONTH: AppendList(byMonth, value); break;
        case ORV_RPART_BYDAY:
            for (const std::string& token : OrvSplitTokens(value, ',')) {
                std::size_t split = 0;
                // RFC 5545 allows a sign on the ordinal, "+1MO" and "-1FR".
                while (split < token.size() &&
                       (token[split] == '-' || token[split] == '+' || (token[split] >= '0' && token[split] <= '9')))
                    ++split;
                int weekday = WeekdayOf(token.substr(split));
                if (!weekday) continue; // "+1MO" and unknown names give no entry
                std::string digits = token.substr(0, split);
                // One sign at most, in front of the digits.
                const size_t sign = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
                if (digits.find_first_not_of("0123456789", sign) != std::string::npos ||
                    (sign && digits.size() == 1))
                    continue;
                if (sign && digits[0] == '+') digits.erase(0, 1);
                int ordinal = digits.empty() ? 0 : OrvReadInt(digits);
                ordinal = std::clamp(ordinal, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX));
                byDay.emplace_back(static_cast<int16_t>(ordinal), weekday);
            }
            break;
        case ORV_RPART_WKST: {
            int weekday = WeekdayOf(value);
            if (weekday) weekStart = weekday;
            break;
        }
        case ORV_RPART_BYSECOND: AppendList(bySecond, value); break;
        case ORV_RPART_BYSETPOS: AppendList(bySetPos, value); break;
        default: break; // unknown names, and pairs without a name
        }
    }
}

std::string OrvRRule::Write() const
{
    return Write(until.Year() != 0 ? until.Text() : std::string());
}

std::string OrvRRule::WriteStandard(const std::string& untilValue) const
{
    const char* name = FrequencyName(frequency);
    if (!*name) return "";
    std::string out = "FREQ=";
    out += name;
    std::string days;
    for (const DayEntry& entry : byDay) {
        if (!*WeekdayName(entry.second)) continue;
        if (entry.first < -53 || entry.first > 53) continue;
        if (!days.empty()) days += ',';
        if (entry.first != 0) days += std::to_string(entry.first);
        days += WeekdayName(entry.second);
    }
    if (!days.empty()) out += ";BYDAY=" + days;
    // COUNT and UNTIL exclude each other; the count is the rule's own limit.
    if (count > 0) out += ";COUNT=" + std::to_string(count);
    if (interval > 0) out += ";INTERVAL=" + std::to_string(interval);
    if (count <= 0 && !untilValue.empty()) out += ";UNTIL=" + untilValue;
    auto list = [&out](const char* key, const std::vector<int>& values, int low, int high, bool signedRange) {
        std::string joined;
        for (int v : values) {
            const bool ok = signedRange ? (v != 0 && v >= -high && v <= high) : (v >= low && v <= high);
            if (!ok) continue;
            if (!joined.empty()) joined += ',';
            joined += std::to_string(v);
        }
        if (!joined.empty()) out += std::string(";") + key + "=" + joined;
    };
    list("BYSECOND", bySecond, 0, 60, false);
    list("BYMINUTE", byMinute, 0, 59, false);
    list("BYHOUR", byHour, 0, 23, false);
    list("BYMONTHDAY", byMonthDay, 1, 31, true);
    list("BYWEEKNO", byWeekNo, 1, 53, true);
    list("BYYEARDAY", byYearDay, 1, 366, true);
    list("BYMONTH", byMonth, 1, 12, false);
    list("BYSETPOS", bySetPos, 1, 366, true);
    if (weekStart != 0) out += std::string(";WKST=") + WeekdayName(weekStart);
    return out;
}

std::string OrvRRule::Write(const std::string& untilValue) const
{
    std::string out = "FREQ=";
    out += FrequencyName(frequency);
    out += ';';
    if (!byDay.empty()) {
        out += "BYDAY=";
        for (std::size_t i = 0; i < byDay.size(); ++i) {
            if (i) out += ',';
            if (byDay[i].first != 0) out += std::to_string(byDay[i].first);
            out += WeekdayName(byDay[i].second);
        }
        out += ';';
    }
    if (count != 0) out += "COUNT=" + std::to_string(count) + ";";
    if (interval != 0) out += "INTERVAL=" + std::to_string(interval) + ";";
    if (!untilValue.empty()) out += "UNTIL=" + untilValue + ";";
    WriteList(out, "BYSECOND", bySecond);
    WriteList(out, "BYMINUTE", byMinute);
    WriteList(out, "BYHOUR", byHour);
    WriteList(out, "BYMONTHDAY", byMonthDay);
    WriteList(out, "BYWEEKNO", byWeekNo);
    WriteList(out, "BYYEARDAY", byYearDay);
    WriteList(out, "BYMONTH", byMonth);
    WriteList(out, "BYSETPOS", bySetPos);
    if (weekStart != 0) {
        out += "WKST=";
        out += WeekdayName(weekStart);
        out += ';';
    }
    return out;
}

void OrvRRule::Clear()
{
    frequency = 0;
    interval = 0;
    count = 0;
    weekStart = 0;
    until.Clear();
    byDay.clear();
    byMinute.clear();
    byHour.clear();
    byMonth.clear();
    byMonthDay.clear();
    byWeekNo.clear();
    byYearDay.clear();
    bySecond.clear();
    bySetPos.clear();
}

bool OrvRRule::operator==(const OrvRRule& o) const
{
    return byDay == o.byDay && frequency == o.frequency && interval == o.interval && count == o.count &&
           until == o.until && until.Year() == o.until.Year() && byMinute == o.byMinute && byHour == o.byHour &&
           byMonth == o.byMonth && byMonthDay == o.byMonthDay && byWeekNo == o.byWeekNo &&
           byYearDay == o.byYearDay && weekStart == o.weekStart && bySecond == o.bySecond && bySetPos == o.bySetPos;
}

bool OrvRRule::IsWorkdays() const
{
    if (byDay.size() != 5) return false;
    for (const DayEntry& entry : byDay)
        if (entry.second > ORV_FR) return false;
    return true;
}

int OrvRRule::SimpleFrequency() const
{
    if (interval >= 2 || until.Year() != 0 || count != 0 || byDay.size() >= 2 || byMonthDay.size() >= 3 ||
        !bySetPos.empty() || !bySecond.empty() || frequency == ORV_FREQ_SECONDLY || !byMonth.empty() ||
        !byYearDay.empty() || !byWeekNo.empty() || !byHour.empty() || !byMinute.empty() ||
        (!byDay.empty() && !byMonthDay.empty()))
        return ORV_FREQ_CUSTOM;
    for (const DayEntry& entry : byDay)
        if (entry.first != 0) return ORV_FREQ_CUSTOM;
    return frequency;
}

namespace {

constexpr int64_t kDaySeconds = 86400;

// The mask bit of a month or day, none for a value out of range (a start
// read from a hostile file).
uint32_t Bit(int value, int high)
{
    return value >= 1 && value <= high ? 1u << value : 0u;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A wall-clock date-time as seconds since 1970-01-01 00:00 (no zone): the
// expansion compares and orders its dates by this key alone.
int64_t KeyOf(const ZafUTimeData& t)
{
    return DayNumber(t) * kDaySeconds + t.Hour() * 3600 + t.Minute() * 60 + t.Second();
}

ZafUTimeData TimeOfKey(int64_t key)
{
    const int64_t day = FloorDiv(key, kDaySeconds);
    const int rest = static_cast<int>(key - day * kDaySeconds);
    int y, m, d;
    ZafUTimeData::CivilFromDays(day, y, m, d);
    return ZafUTimeData(y, m, d, rest / 3600, rest / 60 % 60, rest % 60, 0);
}

// Weekday (Monday 1 ... Sunday 7) of a day number.
int WeekdayOfDay(int64_t day)
{
    // 1970-01-01 was a Thursday.
    int64_t w = (day + 3) % 7;
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

// State of the expansion of one event: counting, exceptions, replaced
// occurrences and the budget, whatever walk makes the candidates.
class Expansion {
public:
    Expansion(int count, const OrvCalTime& start, const OrvCalTime& end,
              const std::vector<OrvCalTime>& exceptionDates, const std::vector<OrvCalTime>& replacedStarts,
              const OrvRRule::EmitFunction& emit, int budget)
        : replacedStarts_(replacedStarts), replacedUsed_(replacedStarts.size(), false), emit_(emit),
          budget_(std::max(0, budget))
    {
        counting_ = count > 0;
        remaining_ = count;
        if (end.IsSet() && end > start) duration_ = end.Difference(start) / 1000;
        // Days of the exceptions, sorted: a long list must not be walked
        // for every candidate.
        exceptionDays_.reserve(exceptionDates.size());
        for (const OrvCalTime& ex : exceptionDates) exceptionDays_.push_back(DayNumber(ex));
        std::sort(exceptionDays_.begin(), exceptionDays_.end());
    }

    // Passes one occurrence on unless an event of the same UID replaces it.
    void Deliver(const ZafUTimeData& occurrenceStart, const ZafUTimeData& occurrenceEnd)
    {
        for (std::size_t i = 0; i < replacedStarts_.size(); ++i) {
            if (!replacedUsed_[i] && SameDate(replacedStarts_[i], occurrenceStart)) {
                replacedUsed_[i] = true;
                return;
            }
        }
        if (emitted_ >= budget_) return;
        if (emit_) emit_(occurrenceStart, occurrenceEnd);
        ++emitted_;
    }

    // One candidate at the given key. Returns false when the expansion of
    // the event ends with it.
    bool Candidate(int64_t key)
    {
        if (!std::binary_search(exceptionDays_.begin(), exceptionDays_.end(), FloorDiv(key, kDaySeconds))) {
            ZafUTimeData occurrence = TimeOfKey(key);
            ZafUTimeData occurrenceEnd = occurrence;
            occurrenceEnd.AddSeconds(duration_);
            Deliver(occurrence, occurrenceEnd);
        }
        if (counting_ && --remaining_ <= 0) return false;
        return emitted_ < budget_;
    }
    bool Candidate(int64_t dayNumber, int secondOfDay) { return Candidate(dayNumber * kDaySeconds + secondOfDay); }

    // Candidates passed over without looking at them; they still count.
    // False when the count ends among them.
    bool Skip(int64_t candidates)
    {
        if (!counting_) return true;
        if (candidates >= remaining_) {
            remaining_ = 0;
            return false;
        }
        remaining_ -= static_cast<int>(candidates);
        return true;
    }

    bool Counting() const { return counting_; }
    // Candidates the count still allows (the budget otherwise).
    int64_t Allowed() const { return counting_ ? remaining_ : INT64_MAX; }
    int Budget() const { return budget_; }
    int Emitted() const { return emitted_; }
    // Candidates that may be dropped without reaching the budget: the
    // exceptions and replacements each remove one at most.
    int64_t Slack() const { return static_cast<int64_t>(exceptionDays_.size() + replacedStarts_.size()); }

private:
    std::vector<int64_t> exceptionDays_;
    const std::vector<OrvCalTime>& replacedStarts_;
    std::vector<bool> replacedUsed_;
    const OrvRRule::EmitFunction& emit_;
    bool counting_ = false;
    int remaining_ = 0;
    int64_t duration_ = 0;
    int emitted_ = 0;
    int budget_ = 0;
};

// The full walk of RFC 5545: the rule's periods one after the other (a
// year, month, week, day, hour, minute or second, every INTERVAL-th), the
// days of each period that every BY part of days lets through, at the
// times of BYHOUR, BYMINUTE and BYSECOND, then BYSETPOS on that set.
class RuleWalk {
public:
    enum Result { Walked, Stopped, PastLimit, OutOfSteps };

    RuleWalk(const OrvRRule& rule, const ZafUTimeData& start, int64_t limitKey)
        : freq_(rule.frequency), startKey_(KeyOf(start)), limitKey_(limitKey)
    {
        interval_ = rule.interval > 0 ? rule.interval : 1;
        wkst_ = rule.weekStart >= ORV_MO && rule.weekStart <= ORV_SU ? rule.weekStart : ORV_MO;
        const int64_t startDay = DayNumber(start);
        const int sh = start.Hour(), sm = start.Minute(), ss = start.Second();

        // Values out of their range are no value: a list with none left
        // lets nothing through.
        for (int v : rule.byMonth)
            if (v >= 1 && v <= 12) monthMask_ |= 1u << v;
        byMonth_ = !rule.byMonth.empty();
        for (int v : rule.byMonthDay) {
            if (v >= 1 && v <= 31) mdayPos_ |= 1u << v;
            if (v <= -1 && v >= -31) mdayNeg_ |= 1u << -v;
        }
        byMonthDay_ = !rule.byMonthDay.empty();
        for (int v : rule.byYearDay) {
            if (v >= 1 && v <= 366) ydayPos_.set(static_cast<size_t>(v));
            if (v <= -1 && v >= -366) ydayNeg_.set(static_cast<size_t>(-v));
        }
        byYearDay_ = !rule.byYearDay.empty();
        for (int v : rule.byWeekNo) {
            if (v >= 1 && v <= 53) wnoPos_ |= uint64_t{1} << v;
            if (v <= -1 && v >= -53) wnoNeg_ |= uint64_t{1} << -v;
        }
        byWeekNo_ = !rule.byWeekNo.empty();
        // Ordinals count within the month (MONTHLY, YEARLY with BYMONTH) or
        // the year (YEARLY); other frequencies take the weekday alone.
        const bool ordinals = freq_ == ORV_FREQ_MONTHLY || freq_ == ORV_FREQ_YEARLY;
        nthInMonth_ = freq_ == ORV_FREQ_MONTHLY || byMonth_;
        for (const OrvRRule::DayEntry& entry : rule.byDay) {
            if (entry.second < ORV_MO || entry.second > ORV_SU) continue;
            if (entry.first == 0 || !ordinals) {
                wdayPlain_ |= 1u << entry.second;
            } else if (entry.first >= -53 && entry.first <= 53) {
                nth_.emplace_back(entry.first, entry.second);
            }
        }
        byDay_ = !rule.byDay.empty();
        // Without any BY part of days the start gives the day.
        if (!byWeekNo_ && !byYearDay_ && !byMonthDay_ && !byDay_) {
            if (freq_ == ORV_FREQ_YEARLY) {
                if (!byMonth_) {
                    monthMask_ = Bit(start.Month(), 12);
                    byMonth_ = true;
                }
                mdayPos_ = Bit(start.Day(), 31);
                byMonthDay_ = true;
            } else if (freq_ == ORV_FREQ_MONTHLY) {
                mdayPos_ = Bit(start.Day(), 31);
                byMonthDay_ = true;
            } else if (freq_ == ORV_FREQ_WEEKLY) {
                wdayPlain_ = 1u << WeekdayOfDay(startDay);
                byDay_ = true;
            }
        }
        auto values = [](const std::vector<int>& list, int high, int fallback) {
            std::vector<int> out;
            for (int v : list)
                if (v >= 0 && v <= high) out.push_back(v);
            // A start that is no time of day (a hostile file) gives none.
            if (list.empty() && fallback >= 0 && fallback <= high) out.push_back(fallback);
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return out;
        };
        const std::vector<int> hours = values(rule.byHour, 23, sh);
        const std::vector<int> minutes = values(rule.byMinute, 59, sm);
        const std::vector<int> seconds = values(rule.bySecond, 59, ss);
        for (int v : hours) hourMask_ |= 1u << v;
        for (int v : minutes) minuteMask_ |= uint64_t{1} << v;
        for (int v : seconds) secondMask_ |= uint64_t{1} << v;
        filterHour_ = !rule.byHour.empty();
        filterMinute_ = !rule.byMinute.empty();
        filterSecond_ = !rule.bySecond.empty();
        // The times of one period, from its start: the lists below the
        // frequency expand, the ones at or above it filter the periods.
        switch (freq_) {
        case ORV_FREQ_SECONDLY: times_ = {0}; break;
        case ORV_FREQ_MINUTELY:
            for (int s : seconds) times_.push_back(s);
            break;
        case ORV_FREQ_HOURLY:
            for (int m : minutes)
                for (int s : seconds) times_.push_back(m * 60 + s);
            break;
        default:
            for (int h : hours)
                for (int m : minutes)
                    for (int s : seconds) times_.push_back(h * 3600 + m * 60 + s);
            break;
        }
        for (int v : rule.bySetPos)
            if (v != 0 && v >= -366 && v <= 366) setPos_.push_back(v);
        bySetPos_ = !rule.bySetPos.empty();

        // Period 0 holds the start.
        switch (freq_) {
        case ORV_FREQ_YEARLY: base_ = start.Year(); break;
        case ORV_FREQ_MONTHLY: base_ = static_cast<int64_t>(start.Year()) * 12 + start.Month() - 1; break;
        case ORV_FREQ_WEEKLY: base_ = startDay - (WeekdayOfDay(startDay) - wkst_ + 7) % 7; break;
        case ORV_FREQ_DAILY: base_ = startDay; break;
        case ORV_FREQ_HOURLY: base_ = startDay * 24 + sh; break;
        case ORV_FREQ_MINUTELY: base_ = (startDay * 24 + sh) * 60 + sm; break;
        default: base_ = startKey_; break;
        }
    }

    // False when no date can pass (a list whose every value is out of
    // range, a limit before the start).
    bool CanMatch() const
    {
        if (limitKey_ < startKey_) return false;
        if (byMonth_ && !monthMask_) return false;
        if (byMonthDay_ && !mdayPos_ && !mdayNeg_) return false;
        if (byYearDay_ && ydayPos_.none() && ydayNeg_.none()) return false;
        if (byWeekNo_ && !wnoPos_ && !wnoNeg_) return false;
        if (byDay_ && !wdayPlain_ && nth_.empty()) return false;
        if (bySetPos_ && setPos_.empty()) return false;
        return !times_.empty();
    }

    // The index of the period that holds the limit.
    int64_t LastPeriod() const
    {
        const int64_t limitDay = FloorDiv(limitKey_, kDaySeconds);
        int64_t unit;
        switch (freq_) {
        case ORV_FREQ_YEARLY: {
            int y, m, d;
            ZafUTimeData::CivilFromDays(limitDay, y, m, d);
            unit = y;
            break;
        }
        case ORV_FREQ_MONTHLY: {
            int y, m, d;
            ZafUTimeData::CivilFromDays(limitDay, y, m, d);
            unit = static_cast<int64_t>(y) * 12 + m - 1;
            break;
        }
        case ORV_FREQ_WEEKLY:
            return FloorDiv(limitDay - (WeekdayOfDay(limitDay) - wkst_ + 7) % 7 - base_, 7 * interval_);
        case ORV_FREQ_DAILY: unit = limitDay; break;
        case ORV_FREQ_HOURLY: unit = FloorDiv(limitKey_, 3600); break;
        case ORV_FREQ_MINUTELY: unit = FloorDiv(limitKey_, 60); break;
        default: unit = limitKey_; break;
        }
        return FloorDiv(unit - base_, interval_);
    }

    int64_t Steps() const { return steps_; }
    // The most dates one period can give.
    int64_t MostPerPeriod() const
    {
        if (bySetPos_) return static_cast<int64_t>(setPos_.size());
        const int64_t days = freq_ == ORV_FREQ_YEARLY ? 366 : freq_ == ORV_FREQ_MONTHLY ? 31 : freq_ == ORV_FREQ_WEEKLY ? 7 : 1;
        return days * static_cast<int64_t>(times_.size());
    }
    // Where only the latest dates count (no COUNT): a period hands on at
    // most its last `dates` ones.
    void KeepLatest(int64_t dates) { tail_ = dates; }

    // Walks the periods from..to (indices), handing each date at or after
    // the start to sink (false from it stops the walk).
    template <class Sink>
    Result Walk(int64_t from, int64_t to, Sink&& sink)
    {
        for (int64_t k = from; k <= to;) {
            if (++steps_ > OrvRRule::maxStepsPerRule) return OutOfSteps;
            const int64_t unit = base_ + k * interval_ * (freq_ == ORV_FREQ_WEEKLY ? 7 : 1);
            int64_t next = k + 1;
            days_.clear();
            int64_t offset = 0; // of the times within each day
            switch (freq_) {
            case ORV_FREQ_YEARLY: {
                if (unit > 9999 || unit < -9999) return PastLimit;
                const int y = static_cast<int>(unit);
                for (int m = 1; m <= 12; ++m)
                    if (!byMonth_ || (monthMask_ >> m & 1)) MonthDays(y, m);
                break;
            }
            case ORV_FREQ_MONTHLY: {
                const int64_t y = FloorDiv(unit, 12);
                if (y > 9999 || y < -9999) return PastLimit;
                const int m = static_cast<int>(unit - y * 12) + 1;
                if (!byMonth_ || (monthMask_ >> m & 1)) MonthDays(static_cast<int>(y), m);
                break;
            }
            case ORV_FREQ_WEEKLY:
                for (int64_t day = unit; day < unit + 7; ++day)
                    if (DayPasses(day)) days_.push_back(day);
                break;
            case ORV_FREQ_DAILY:
                if (DayPasses(unit)) {
                    days_.push_back(unit);
                } else if (monthSkip_) {
                    next = std::max(next, FirstAtOrAfter(monthSkip_));
                }
                break;
            default: {
                // Below a day: the period's day, hour and minute must pass;
                // where one does not, the walk jumps to the next of them.
                const int64_t unitSeconds = freq_ == ORV_FREQ_HOURLY ? 3600 : freq_ == ORV_FREQ_MINUTELY ? 60 : 1;
                const int64_t key = unit * unitSeconds;
                const int64_t day = FloorDiv(key, kDaySeconds);
                const int rest = static_cast<int>(key - day * kDaySeconds);
                const int h = rest / 3600, mi = rest / 60 % 60, s = rest % 60;
                int64_t jumpTo = 0; // key of the next period worth a look
                if (!DayPasses(day)) {
                    jumpTo = monthSkip_ ? monthSkip_ * kDaySeconds : (day + 1) * kDaySeconds;
                } else if (filterHour_ && !(hourMask_ >> h & 1)) {
                    jumpTo = key - (rest % 3600) + 3600;
                } else if (freq_ != ORV_FREQ_HOURLY && filterMinute_ && !(minuteMask_ >> mi & 1)) {
                    jumpTo = key - (rest % 60) + 60;
                } else if (freq_ == ORV_FREQ_SECONDLY && filterSecond_ && !(secondMask_ >> s & 1)) {
                    jumpTo = key + 1;
                } else {
                    days_.push_back(day);
                    offset = rest;
                }
                if (jumpTo) next = std::max(next, FirstAtOrAfter(FloorDiv(jumpTo + unitSeconds - 1, unitSeconds)));
                break;
            }
            }
            if (!days_.empty()) {
                Result r = Emit(offset, sink);
                if (r != Walked) return r;
            }
            k = next;
        }
        return Walked;
    }

private:
    // The first period index whose unit is at or after the given one.
    int64_t FirstAtOrAfter(int64_t unit) const
    {
        const int64_t d = unit - base_;
        return d <= 0 ? 0 : (d + interval_ - 1) / interval_;
    }

    template <class Sink>
    Result Emit(int64_t offset, Sink&& sink)
    {
        const int64_t perDay = static_cast<int64_t>(times_.size());
        auto hand = [&](int64_t key) -> Result {
            if (key < startKey_) return Walked;
            if (key > limitKey_) return PastLimit;
            return sink(key) ? Walked : Stopped;
        };
        if (!bySetPos_) {
            // The dates of the period in order, days x times; the ones from
            // the start to the limit are found by halving, so a period of
            // millions of dates (every second of a year) costs only what
            // is handed on.
            const int64_t total = static_cast<int64_t>(days_.size()) * perDay;
            auto keyAt = [&](int64_t i) {
                return days_[static_cast<size_t>(i / perDay)] * kDaySeconds + offset +
                       times_[static_cast<size_t>(i % perDay)];
            };
            int64_t low = 0, high = total; // first at or after the start
            while (low < high) {
                const int64_t mid = low + (high - low) / 2;
                if (keyAt(mid) < startKey_) low = mid + 1; else high = mid;
            }
            const int64_t first = low;
            high = total; // first after the limit
            while (low < high) {
                const int64_t mid = low + (high - low) / 2;
                if (keyAt(mid) <= limitKey_) low = mid + 1; else high = mid;
            }
            const int64_t after = low;
            steps_ += 2;
            const int64_t from = tail_ > 0 && after - first > tail_ ? after - tail_ : first;
            for (int64_t i = from; i < after; ++i) {
                if (++steps_ > OrvRRule::maxStepsPerRule) return OutOfSteps;
                if (!sink(keyAt(i))) return Stopped;
            }
            return after < total ? PastLimit : Walked;
        }
        // The set of the period is days x times in order; a position picks
        // from it without making it.
        const int64_t total = static_cast<int64_t>(days_.size()) * perDay;
        picked_.clear();
        for (int pos : setPos_) {
            const int64_t i = pos > 0 ? pos - 1 : total + pos;
            if (i < 0 || i >= total) continue;
            picked_.push_back(days_[static_cast<size_t>(i / perDay)] * kDaySeconds + offset +
                              times_[static_cast<size_t>(i % perDay)]);
        }
        std::sort(picked_.begin(), picked_.end());
        picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
        steps_ += static_cast<int64_t>(picked_.size());
        for (int64_t key : picked_) {
            Result r = hand(key);
            if (r != Walked) return r;
        }
        return Walked;
    }

    // The days of one month that pass, in order.
    void MonthDays(int y, int m)
    {
        const int dim = ZafUTimeData::DaysInMonth(y, m);
        const int64_t first = ZafUTimeData::DaysFromCivil(y, m, 1);
        if (byMonthDay_) {
            // Only the named days are looked at (most rules name one).
            uint32_t mask = mdayPos_ & static_cast<uint32_t>((uint64_t{2} << dim) - 2);
            for (uint32_t neg = mdayNeg_; neg; neg &= neg - 1) {
                const int k = __builtin_ctz(neg);
                if (k <= dim) mask |= 1u << (dim - k + 1);
            }
            for (; mask; mask &= mask - 1) {
                const int md = __builtin_ctz(mask);
                ++steps_;
                if (DayPasses(first + md - 1, y, m, md, dim)) days_.push_back(first + md - 1);
            }
            return;
        }
        for (int md = 1; md <= dim; ++md) {
            ++steps_;
            // The cheap month-day test first: most rules name a few days.
            if (byMonthDay_ && !(mdayPos_ >> md & 1) && !(mdayNeg_ >> (dim - md + 1) & 1)) continue;
            if (DayPasses(first + md - 1, y, m, md, dim)) days_.push_back(first + md - 1);
        }
    }

    bool DayPasses(int64_t day)
    {
        int y, m, d;
        ZafUTimeData::CivilFromDays(day, y, m, d);
        monthSkip_ = 0;
        if (byMonth_ && !(monthMask_ >> m & 1)) {
            // No day of this month passes: the walk may go on from the next.
            monthSkip_ = m == 12 ? ZafUTimeData::DaysFromCivil(y + 1, 1, 1) : ZafUTimeData::DaysFromCivil(y, m + 1, 1);
            return false;
        }
        const int dim = ZafUTimeData::DaysInMonth(y, m);
        if (byMonthDay_ && !(mdayPos_ >> d & 1) && !(mdayNeg_ >> (dim - d + 1) & 1)) return false;
        return DayPasses(day, y, m, d, dim);
    }

    // Every BY part of days but the month day, for a day already known to
    // lie in BYMONTH.
    bool DayPasses(int64_t day, int y, int m, int md, int dim)
    {
        const int wd = WeekdayOfDay(day);
        if (byDay_) {
            bool ok = wdayPlain_ >> wd & 1;
            if (!ok && !nth_.empty()) {
                int index, fromEnd;
                if (nthInMonth_) {
                    index = (md - 1) / 7 + 1;
                    fromEnd = -((dim - md) / 7 + 1);
                } else {
                    const int64_t jan1 = ZafUTimeData::DaysFromCivil(y, 1, 1);
                    const int yd = static_cast<int>(day - jan1);
                    const int diy = ZafUTimeData::IsLeapYear(y) ? 366 : 365;
                    index = yd / 7 + 1;
                    fromEnd = -((diy - 1 - yd) / 7 + 1);
                }
                for (const auto& [n, w] : nth_)
                    if (w == wd && (n == index || n == fromEnd)) {
                        ok = true;
                        break;
                    }
            }
            if (!ok) return false;
        }
        if (byYearDay_) {
            const int64_t jan1 = ZafUTimeData::DaysFromCivil(y, 1, 1);
            const int yd = static_cast<int>(day - jan1) + 1;
            const int diy = ZafUTimeData::IsLeapYear(y) ? 366 : 365;
            if (!ydayPos_.test(static_cast<size_t>(yd)) && !ydayNeg_.test(static_cast<size_t>(diy - yd + 1)))
                return false;
        }
        if (byWeekNo_) {
            // Weeks begin on WKST; week 1 is the first with four days or
            // more in its year, and a week belongs to the year of its
            // fourth day.
            const int64_t weekFirst = day - (wd - wkst_ + 7) % 7;
            int wy, wm, wdd;
            ZafUTimeData::CivilFromDays(weekFirst + 3, wy, wm, wdd);
            const int64_t week1 = WeekOne(wy);
            const int64_t number = (weekFirst - week1) / 7 + 1;
            const int64_t weeks = (WeekOne(wy + 1) - week1) / 7;
            if (!(wnoPos_ >> number & 1) && !(wnoNeg_ >> (weeks - number + 1) & 1)) return false;
        }
        return true;
    }

    // The first day of week 1 of a year.
    int64_t WeekOne(int year)
    {
        if (year == weekOneYear_) return weekOne_;
        const int64_t jan1 = ZafUTimeData::DaysFromCivil(year, 1, 1);
        int64_t first = jan1 - (WeekdayOfDay(jan1) - wkst_ + 7) % 7;
        if (jan1 - first >= 4) first += 7;
        weekOneYear_ = year;
        weekOne_ = first;
        return first;
    }

    int freq_;
    int64_t interval_ = 1;
    int wkst_ = ORV_MO;
    int64_t startKey_;
    int64_t limitKey_;
    int64_t base_ = 0;
    uint32_t monthMask_ = 0;
    bool byMonth_ = false;
    uint32_t mdayPos_ = 0, mdayNeg_ = 0;
    bool byMonthDay_ = false;
    std::bitset<367> ydayPos_, ydayNeg_;
    bool byYearDay_ = false;
    uint64_t wnoPos_ = 0, wnoNeg_ = 0;
    bool byWeekNo_ = false;
    uint32_t wdayPlain_ = 0;
    std::vector<std::pair<int, int>> nth_;
    bool nthInMonth_ = false;
    bool byDay_ = false;
    uint32_t hourMask_ = 0;
    uint64_t minuteMask_ = 0, secondMask_ = 0;
    bool filterHour_ = false, filterMinute_ = false, filterSecond_ = false;
    std::vector<int> times_;
    std::vector<int> setPos_;
    bool bySetPos_ = false;
    int64_t steps_ = 0;
    int64_t tail_ = 0;
    std::vector<int64_t> days_;
    std::vector<int64_t> picked_;
    int64_t monthSkip_ = 0;
    int weekOneYear_ = INT_MIN;
    int64_t weekOne_ = 0;
};

// True when the plain walks below give what the full walk gives: no BY
// part but weekdays of a weekly rule (where the week start matters only
// for intervals of two and more).
bool PlainRule(const OrvRRule& r)
{
    if (!r.byMinute.empty() || !r.byHour.empty() || !r.byMonth.empty() || !r.byMonthDay.empty() ||
        !r.byWeekNo.empty() || !r.byYearDay.empty() || !r.bySecond.empty() || !r.bySetPos.empty())
        return false;
    switch (r.frequency) {
    case ORV_FREQ_SECONDLY:
    case ORV_FREQ_MINUTELY:
    case ORV_FREQ_HOURLY:
    case ORV_FREQ_DAILY: return r.byDay.empty();
    case ORV_FREQ_WEEKLY:
        if (r.byDay.empty()) return true;
        for (const OrvRRule::DayEntry& entry : r.byDay)
            if (entry.second < ORV_MO || entry.second > ORV_SU) return true; // only the plain walk moves by these
        return r.interval <= 1 || r.weekStart == 0 || r.weekStart == ORV_MO;
    default: return false;
    }
}

bool Expandable(const OrvRRule& r)
{
    return (r.frequency >= ORV_FREQ_MINUTELY && r.frequency <= ORV_FREQ_YEARLY) || r.frequency == ORV_FREQ_SECONDLY;
}

// Hands the candidates of one expandable rule to run, in order of time.
void ExpandRule(const OrvRRule& rule, const OrvCalTime& start, const ZafUTimeData& horizon, Expansion& run)
{
    const int64_t step = rule.interval > 0 ? rule.interval : 1; // 0 and nonsense count as 1
    // The horizon ends every rule; an until before it ends it earlier. An
    // until far beyond what the views show (9999) makes no work there.
    ZafUTimeData limit =
        rule.until.IsSet() && rule.until < horizon ? static_cast<const ZafUTimeData&>(rule.until) : horizon;
    // Year first: the millisecond count of an absurd year would overflow.
    if (limit.Year() > LatestLimit().Year() || limit > LatestLimit()) limit = LatestLimit();
    const int64_t startDay = DayNumber(start);
    const int timeOfDay = start.Hour() * 3600 + start.Minute() * 60 + start.Second();

    if (PlainRule(rule) && (rule.frequency != ORV_FREQ_WEEKLY || rule.byDay.empty())) {
        const int64_t seconds = rule.frequency == ORV_FREQ_SECONDLY   ? 1
                                : rule.frequency == ORV_FREQ_MINUTELY ? 60
                                : rule.frequency == ORV_FREQ_HOURLY   ? 3600
                                : rule.frequency == ORV_FREQ_DAILY    ? 86400
                                                                      : 604800;
        if (start > limit) return;
        int64_t key = KeyOf(start);
        const int64_t limitKey = KeyOf(limit);
        // More candidates than the budget before the limit: jump over the
        // early ones (they still count) to keep the latest.
        const int64_t stepSeconds = step > INT64_MAX / seconds ? INT64_MAX / 2 : step * seconds;
        const int64_t total = std::min<int64_t>((limitKey - key) / stepSeconds + 1, run.Allowed());
        if (total > run.Budget()) {
            const int64_t skipped = total - run.Budget();
            if (!run.Skip(skipped)) return;
            key += skipped * stepSeconds;
        }
        // A huge step leaves the limit behind at once.
        for (; key <= limitKey; key = stepSeconds > limitKey - key ? limitKey + 1 : key + stepSeconds)
            if (!run.Candidate(key)) break;
        return;
    }
    if (PlainRule(rule)) {
        // Weekly on weekdays: the days of each week in date order, so
        // that COUNT takes the earliest ones whatever the list order.
        std::vector<int64_t> offsets;
        for (const OrvRRule::DayEntry& entry : rule.byDay) offsets.push_back(static_cast<int64_t>(entry.second) - 1);
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        const int64_t limitKey = KeyOf(limit);
        const int64_t limitDay = DayNumber(limit);
        int64_t monday = startDay - (IsoWeekday(start) - 1);
        // Whole weeks after the first are skipped arithmetically when a
        // series without COUNT would give more than the budget.
        if (run.Allowed() == INT64_MAX && !offsets.empty() && monday <= limitDay) {
            const int64_t weeks = (limitDay - monday) / (7 * step) + 1;
            const int64_t keep = std::max<int64_t>(1, run.Budget() / static_cast<int64_t>(offsets.size()));
            if (weeks > keep) monday += (weeks - keep) * 7 * step;
        }
        for (; monday <= limitDay; monday += 7 * step) {
            for (int64_t offset : offsets) {
                const int64_t day = monday + offset;
                if (day < startDay) continue; // before the event's own start
                const int64_t key = day * kDaySeconds + timeOfDay;
                if (key > limitKey) return;
                if (!run.Candidate(key)) return;
            }
            if (7 * step > limitDay - monday) break;
        }
        return;
    }

    RuleWalk walk(rule, start, KeyOf(limit));
    if (!walk.CanMatch()) return;
    const int64_t last = walk.LastPeriod();
    if (last < 0) return;
    const int64_t need = run.Budget() + run.Slack();
    if (run.Counting() || (last < need && walk.MostPerPeriod() * (last + 1) <= need)) {
        // COUNT counts from the start, and a rule that cannot give more
        // than the budget keeps every date: the walk goes forward.
        walk.Walk(0, last, [&run](int64_t key) { return run.Candidate(key); });
        return;
    }
    // Without COUNT the latest dates are kept: windows of periods from the
    // limit backwards, each walked forward, until they hold enough.
    walk.KeepLatest(need);
    std::vector<std::vector<int64_t>> windows;
    int64_t held = 0;
    int64_t width = 1;
    for (int64_t high = last; high >= 0;) {
        const int64_t low = std::max<int64_t>(0, high - width + 1);
        std::vector<int64_t> keys;
        const RuleWalk::Result result = walk.Walk(low, high, [&keys, need](int64_t key) {
            keys.push_back(key);
            // A dense window keeps only its latest dates.
            if (static_cast<int64_t>(keys.size()) >= 2 * need + 1024)
                keys.erase(keys.begin(), keys.end() - need);
            return true;
        });
        held += static_cast<int64_t>(keys.size());
        windows.push_back(std::move(keys));
        if (held >= need || result == RuleWalk::OutOfSteps) break;
        high = low - 1;
        width = std::min<int64_t>(width * 2, int64_t{1} << 22);
    }
    int64_t drop = std::max<int64_t>(0, held - need);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        for (int64_t key : *window) {
            if (drop > 0) {
                --drop;
                continue;
            }
            if (!run.Candidate(key)) return;
        }
    }
}

} // namespace

int OrvRRule::Expand(const OrvCalTime& start, const OrvCalTime& end, const std::vector<OrvCalTime>& exceptionDates,
                     const std::vector<OrvCalTime>& replacedStarts, const ZafUTimeData& horizon,
                     const EmitFunction& emit, int maxOccurrences) const
{
    Expansion run(count, start, end, exceptionDates, replacedStarts, emit,
                  std::min(maxOccurrences, OrvRRule::maxPerEvent));
    if (!Expandable(*this) || !start.IsSet()) {
        // No rule, a one-time event, or a rule that is not expanded: the
        // event still shows once instead of vanishing from the calendar.
        run.Deliver(start, end);
        return run.Emitted();
    }
    ExpandRule(*this, start, horizon, run);
    return run.Emitted();
}

int OrvRRule::ExpandSet(const std::vector<const OrvRRule*>& rules, const std::vector<const OrvRRule*>& exceptRules,
                        const OrvCalTime& start, const OrvCalTime& end,
                        const std::vector<OrvCalTime>& exceptionDates,
                        const std::vector<OrvCalTime>& replacedStarts, const ZafUTimeData& horizon,
                        const EmitFunction& emit, int maxOccurrences)
{
    std::vector<const OrvRRule*> expandable;
    for (const OrvRRule* rule : rules)
        if (rule && Expandable(*rule)) expandable.push_back(rule);
    std::vector<const OrvRRule*> excepting;
    for (const OrvRRule* rule : exceptRules)
        if (rule && Expandable(*rule)) excepting.push_back(rule);
    if (expandable.size() <= 1 && excepting.empty()) {
        static const OrvRRule none;
        const OrvRRule& rule = expandable.empty() ? (rules.empty() || !rules[0] ? none : *rules[0]) : *expandable[0];
        return rule.Expand(start, end, exceptionDates, replacedStarts, horizon, emit, maxOccurrences);
    }
    const int budget = std::max(0, std::min(maxOccurrences, OrvRRule::maxPerEvent));
    Expansion run(0, start, end, exceptionDates, replacedStarts, emit, budget);
    if (!start.IsSet() || expandable.empty()) {
        run.Deliver(start, end);
        return run.Emitted();
    }
    // Each rule's dates with its own COUNT, neither excepted nor replaced.
    static const std::vector<OrvCalTime> nothing;
    auto collect = [&](const OrvRRule& rule, int64_t room, std::vector<int64_t>& into) {
        std::vector<int64_t> keys;
        const EmitFunction keep = [&keys](const ZafUTimeData& s, const ZafUTimeData&) { keys.push_back(KeyOf(s)); };
        Expansion alone(rule.count, start, start, nothing, nothing, keep, static_cast<int>(room));
        ExpandRule(rule, start, horizon, alone);
        into.insert(into.end(), keys.begin(), keys.end());
    };
    const int64_t need = budget + run.Slack();
    std::vector<int64_t> keys;
    for (const OrvRRule* rule : expandable) collect(*rule, need, keys);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!excepting.empty() && !keys.empty()) {
        std::vector<int64_t> out;
        for (const OrvRRule* rule : excepting) collect(*rule, 4 * static_cast<int64_t>(OrvRRule::maxPerEvent), out);
        std::sort(out.begin(), out.end());
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [&out](int64_t key) { return std::binary_search(out.begin(), out.end(), key); }),
                   keys.end());
    }
    // The latest ones when there are too many.
    const size_t from = keys.size() > static_cast<size_t>(need) ? keys.size() - static_cast<size_t>(need) : 0;
    for (size_t i = from; i < keys.size(); ++i)
        if (!run.Candidate(keys[i])) break;
    return run.Emitted();
}
