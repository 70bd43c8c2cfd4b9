// Recurrence rules made from the input's bytes (every frequency and BY
// part, COUNT or UNTIL, WKST, a second rule and an exception rule): the
// expansion stays bounded, gives its dates in order, after the start, up to
// UNTIL and the horizon, no more than COUNT, and every date passes the BY
// parts that can be checked on the date alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/OrvRRule.h"

namespace {

// Reads the input one byte at a time; once the bytes run out every read gives 0, so even a short
// input yields a complete rule and start date. Below(n) joins two bytes into a value from 0 to
// 65535 and takes it modulo n; for n of 0 or 1 it gives 0 without using a byte. Signed(high) gives
// a value from 1 to high, negated when a byte is odd, and never 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Next() { return at_ < size_ ? data_[at_++] : 0; }
    int Below(int n) { return n <= 1 ? 0 : (Next() << 8 | Next()) % n; }
    int Signed(int high) { return (Next() & 1 ? -1 : 1) * (1 + Below(high)); }
    bool Empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Aborting makes the fuzzer keep the input as a crash, with the rule text and date on stderr to
// reproduce it.
void Fail(const char* what, const std::string& rule, const ZafUTimeData& t)
{
    std::fprintf(stderr, "%s: %s at %04d-%02d-%02d %02d:%02d:%02d\n", what, rule.c_str(), t.Year(), t.Month(), t.Day(),
                 t.Hour(), t.Minute(), t.Second());
    std::abort();
}

// FREQ always comes first. The bits of the byte in parts choose INTERVAL, COUNT and the date BY
// parts, and the bits of the byte in more choose the time BY parts, BYSETPOS, WKST and UNTIL. Each
// list draws its length first and then its values, so values may repeat.
std::string MakeRule(Bytes& in)
{
    static const char* const freqs[] = {"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char* const days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::string text = std::string("FREQ=") + freqs[in.Below(7)];
    auto list = [&](const char* name, int count, auto value) {
        text += std::string(";") + name + "=";
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(value());
    };
    const int parts = in.Next();
    // One byte picks a wide or a narrow range, so both long jumps and dense intervals come up
    // often.
    if (parts & 1) text += ";INTERVAL=" + std::to_string(1 + in.Below(in.Next() & 1 ? 1000 : 5));
    // Counts up to 200000 test the per-event cap that is checked after the expansion.
    if (parts & 2) text += ";COUNT=" + std::to_string(1 + in.Below(in.Next() & 1 ? 200000 : 50));
    if (parts & 4) list("BYMONTH", 1 + in.Below(12), [&] { return 1 + in.Below(12); });
    // Month days run from -31 to 31 but never 0; a negative value counts back from the end of the
    // month.
    if (parts & 8) list("BYMONTHDAY", 1 + in.Below(31), [&] { return in.Signed(31); });
    if (parts & 16) list("BYYEARDAY", 1 + in.Below(20), [&] { return in.Signed(366); });
    if (parts & 32) list("BYWEEKNO", 1 + in.Below(10), [&] { return in.Signed(53); });
    if (parts & 64) {
        text += ";BYDAY=";
        const int n = 1 + in.Below(7);
        for (int i = 0; i < n; ++i) {
            if (i) text += ',';
            // The ordinal is optional, so both plain weekdays and ones like -2MO appear.
            if (in.Next() & 1) text += std::to_string(in.Signed(53));
            text += days[in.Below(7)];
        }
    }
    const int more = in.Next();
    if (more & 1) list("BYHOUR", 1 + in.Below(24), [&] { return in.Below(24); });
    if (more & 2) list("BYMINUTE", 1 + in.Below(60), [&] { return in.Below(60); });
    if (more & 4) list("BYSECOND", 1 + in.Below(60), [&] { return in.Below(60); });
    if (more & 8) list("BYSETPOS", 1 + in.Below(5), [&] { return in.Signed(400); });
    if (more & 16) text += std::string(";WKST=") + days[in.Below(7)];
    if (more & 32) {
        char until[32];
        // Days stop at 28 so that every month and year chosen gives a valid date.
        std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02dT%02d%02d%02d", 2020 + in.Below(20), 1 + in.Below(12),
                      1 + in.Below(28), in.Below(24), in.Below(60), in.Below(60));
        text += until;
    }
    return text;
}

bool Has(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// The BY parts a date alone can be checked against.
void CheckDate(const OrvRRule& rule, const std::string& text, const ZafUTimeData& t)
{
    if (!rule.byMonth.empty() && !Has(rule.byMonth, t.Month())) Fail("month not in BYMONTH", text, t);
    if (!rule.byHour.empty() && !Has(rule.byHour, t.Hour())) Fail("hour not in BYHOUR", text, t);
    if (!rule.byMinute.empty() && !Has(rule.byMinute, t.Minute())) Fail("minute not in BYMINUTE", text, t);
    if (!rule.bySecond.empty() && !Has(rule.bySecond, t.Second())) Fail("second not in BYSECOND", text, t);
    // A negative month day -n means the n-th day from the end, so day d matches d - days - 1; for
    // 30 April that is 30 - 30 - 1 = -1.
    if (!rule.byMonthDay.empty()) {
        const int days = ZafUTimeData::DaysInMonth(t.Year(), t.Month());
        if (!Has(rule.byMonthDay, t.Day()) && !Has(rule.byMonthDay, t.Day() - days - 1))
            Fail("day not in BYMONTHDAY", text, t);
    }
    if (!rule.byYearDay.empty()) {
        // Same mapping by year: 31 December of a leap year is day 366, and 366 - 366 - 1 = -1.
        const int day = t.DayOfYear(), days = ZafUTimeData::IsLeapYear(t.Year()) ? 366 : 365;
        if (!Has(rule.byYearDay, day) && !Has(rule.byYearDay, day - days - 1)) Fail("day not in BYYEARDAY", text, t);
    }
    if (!rule.byDay.empty()) {
        // A DayOfWeek of 0 becomes 7, so Sunday is 7 when it is compared with each BYDAY entry's
        // weekday. Ordinals such as 2WE depend on the month or year and are not checked here.
        const int weekday = t.DayOfWeek() == 0 ? 7 : t.DayOfWeek();
        bool named = false;
        for (const auto& entry : rule.byDay) named |= entry.second == weekday;
        if (!named) Fail("weekday not in BYDAY", text, t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    const std::string text = MakeRule(in);
    OrvRRule rule;
    rule.Parse(text);
    // Days up to 28 are valid in any month. The end equals the start, so every occurrence must
    // have zero length.
    const OrvCalTime start(2020 + in.Below(10), 1 + in.Below(12), 1 + in.Below(28), in.Below(24), in.Below(60),
                           in.Below(60));
    const OrvCalTime end = start;
    const ZafUTimeData horizon(2030 + in.Below(5), 1 + in.Below(12), 1, 12, 0, 0);
    // The earlier of UNTIL and the horizon; no date may lie after it.
    const ZafUTimeData& limit = rule.until.IsSet() && rule.until < horizon ? rule.until : horizon;

    std::vector<ZafUTimeData> dates;
    // Each date is checked as it arrives. The order check is strict, so a repeated date fails too.
    const int emitted = rule.Expand(start, end, {}, {}, horizon, [&](const ZafUTimeData& s, const ZafUTimeData& e) {
        if (s < start) Fail("date before the start", text, s);
        if (s > limit) Fail("date after the limit", text, s);
        if (e != s) Fail("end differs from the start of an event without length", text, s);
        if (!dates.empty() && !(dates.back() < s)) Fail("dates out of order", text, s);
        CheckDate(rule, text, s);
        dates.push_back(s);
    });
    // The returned count must match the number of callbacks and stay within the cap.
    if (emitted != static_cast<int>(dates.size()) || emitted > OrvRRule::maxPerEvent)
        Fail("count of dates", text, start);
    // Checked only when COUNT was parsed to a positive value.
    if (rule.count > 0 && emitted > rule.count) Fail("more dates than COUNT", text, start);

    // A set of this rule and another: every date of either, none of the
    // exception rule's, in order.
    if (!in.Empty()) {
        // Both rules are made from whatever bytes remain, with zeros once the input ends.
        const std::string otherText = MakeRule(in), exceptText = MakeRule(in);
        OrvRRule other, except;
        other.Parse(otherText);
        except.Parse(exceptText);
        std::vector<ZafUTimeData> set;
        // The strict order check here also fails a date that both rules produce but the set gives
        // twice.
        OrvRRule::ExpandSet({&rule, &other}, {&except}, start, end, {}, {}, horizon,
                            [&](const ZafUTimeData& s, const ZafUTimeData&) {
                                if (!set.empty() && !(set.back() < s)) Fail("set out of order", text, s);
                                set.push_back(s);
                            });
        std::vector<ZafUTimeData> exceptDates;
        // Expanded alone, so that a date missing from the set can be told apart from an excepted
        // one.
        except.Expand(start, end, {}, {}, horizon, [&](const ZafUTimeData& s, const ZafUTimeData&) { exceptDates.push_back(s); });
        // The set has the same cap as one rule. Because the set was checked to be strictly
        // increasing, the search below can use binary_search.
        if (static_cast<int>(set.size()) > OrvRRule::maxPerEvent) Fail("set too large", text, start);
        // Where nothing was cut, every date of the first rule not excepted is in the set.
        if (dates.size() < 1000 && exceptDates.size() < 1000 && set.size() < 1000)
            for (const ZafUTimeData& d : dates)
                if (!std::binary_search(set.begin(), set.end(), d) &&
                    std::find(exceptDates.begin(), exceptDates.end(), d) == exceptDates.end())
                    Fail("date of the first rule missing from the set", text + " + " + otherText, d);
    }
    return 0;
}
