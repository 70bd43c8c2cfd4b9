// Reading and writing of recurrence rule texts, and the rule's small
// queries used by the recurrence editor.
#include <gtest/gtest.h>

#include <string>

#include "model/OrvRRule.h"

namespace {

using Day = OrvRRule::DayEntry;

struct RoundTripCase {
    const char* name;
    std::string text;    // read
    std::string written; // written back
};

class RRuleRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each case is parsed into a fresh rule because Parse adds to what a rule already holds (see
// DoesNotClearFirst), so a reused object would carry parts over from the previous case.
TEST_P(RRuleRoundTrip, WritesInFixedOrder)
{
    const RoundTripCase& c = GetParam();
    OrvRRule rule;
    rule.Parse(c.text);
    // Write always puts parts in one fixed order and ends every part with ';'. An empty text
    // therefore gives "FREQ=;": frequency 0 has an empty name but the FREQ part is still written.
    EXPECT_EQ(rule.Write(), c.written);
    // What the system writes reads back to the same rule.
    OrvRRule again;
    // Second pass: reading the written text must give an equal rule and the same text again, so
    // Write's output is a fixed point of Parse followed by Write.
    again.Parse(rule.Write());
    EXPECT_EQ(again, rule);
    EXPECT_EQ(again.Write(), c.written);
}

// The third argument names each instance after its case's name, so names in the table must be
// unique and made only of letters, digits and underscores. The OrderIsFixedNotReadOrder row fixes
// the written order FREQ, BYDAY, COUNT, INTERVAL, UNTIL, BYMONTH, WKST, whatever order the parts
// were read in.
INSTANTIATE_TEST_SUITE_P(
    Table, RRuleRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", "", "FREQ=;"},
        RoundTripCase{"WeeklyMondayFridayEveryTwo", "FREQ=WEEKLY;BYDAY=MO,FR;INTERVAL=2",
                      "FREQ=WEEKLY;BYDAY=MO,FR;INTERVAL=2;"},
        RoundTripCase{"OrderIsFixedNotReadOrder",
                      "WKST=SU;BYMONTH=1,2;UNTIL=20251231T235959;INTERVAL=3;COUNT=5;BYDAY=-1FR;FREQ=MONTHLY",
                      "FREQ=MONTHLY;BYDAY=-1FR;COUNT=5;INTERVAL=3;UNTIL=20251231T235959;BYMONTH=1,2;WKST=SU;"},
        RoundTripCase{"AllLists",
                      "FREQ=YEARLY;BYYEARDAY=1,-1;BYWEEKNO=20;BYMONTHDAY=1,15,-1;BYHOUR=8,20;BYMINUTE=0,30;"
                      "BYMONTH=12",
                      "FREQ=YEARLY;BYMINUTE=0,30;BYHOUR=8,20;BYMONTHDAY=1,15,-1;BYWEEKNO=20;BYYEARDAY=1,-1;"
                      "BYMONTH=12;"},
        RoundTripCase{"UntilDateOnlyGetsMidnight", "FREQ=DAILY;UNTIL=20250301", "FREQ=DAILY;UNTIL=20250301T000000;"},
        RoundTripCase{"UntilWithZone", "FREQ=DAILY;UNTIL=20250301T101500Z", "FREQ=DAILY;UNTIL=20250301T101500;"},
        RoundTripCase{"OrdinalsKept", "FREQ=MONTHLY;BYDAY=1MO,-2SU,3WE", "FREQ=MONTHLY;BYDAY=1MO,-2SU,3WE;"},
        // RFC 5545 allows one sign before the ordinal; two drop the token.
        RoundTripCase{"PlusSignOnOrdinalRead", "FREQ=MONTHLY;BYDAY=+1MO,2TU", "FREQ=MONTHLY;BYDAY=1MO,2TU;"},
        RoundTripCase{"TwoSignsDropToken", "FREQ=MONTHLY;BYDAY=++1MO,+-1FR,2TU", "FREQ=MONTHLY;BYDAY=2TU;"},
        RoundTripCase{"BadWeekdaysDropped", "FREQ=WEEKLY;BYDAY=MO,mo,XX,1,MOX,FR", "FREQ=WEEKLY;BYDAY=MO,FR;"},
        RoundTripCase{"WeekStartAnyWeekday", "FREQ=WEEKLY;WKST=TU", "FREQ=WEEKLY;WKST=TU;"},
        RoundTripCase{"WeekStartUnknownDayDropped", "FREQ=WEEKLY;WKST=XX;WKST=tu", "FREQ=WEEKLY;"},
        RoundTripCase{"WeekStartMonday", "FREQ=WEEKLY;WKST=MO", "FREQ=WEEKLY;WKST=MO;"},
        RoundTripCase{"LowerCaseNamesUnknown", "freq=daily;FREQ=daily;COUNT=2", "FREQ=;COUNT=2;"},
        RoundTripCase{"UnknownPartsIgnored", "FREQ=DAILY;BYSECONDS=5;X-FOO=1;JUNK;COUNT=3",
                      "FREQ=DAILY;COUNT=3;"},
        // Seconds and set positions are written back after the other lists.
        RoundTripCase{"SecondsAndSetPositions", "FREQ=MONTHLY;BYSETPOS=-1,1;BYDAY=MO,TU;BYSECOND=5,0",
                      "FREQ=MONTHLY;BYDAY=MO,TU;BYSECOND=5,0;BYSETPOS=-1,1;"},
        RoundTripCase{"Secondly", "FREQ=SECONDLY;INTERVAL=30", "FREQ=SECONDLY;INTERVAL=30;"},
        RoundTripCase{"QuotedValue", "FREQ=\"WEEKLY\";BYDAY=\"MO,TU\"", "FREQ=WEEKLY;BYDAY=MO,TU;"},
        RoundTripCase{"EmptyListTokensSkipped", "FREQ=MONTHLY;BYMONTHDAY=1,,15,", "FREQ=MONTHLY;BYMONTHDAY=1,15;"},
        RoundTripCase{"NegativeIntervalKept", "FREQ=DAILY;INTERVAL=-2", "FREQ=DAILY;INTERVAL=-2;"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A BYDAY entry is an (ordinal, weekday) pair. A plain day such as SU gets ordinal 0 and -1FR
// keeps its sign. UNTIL becomes a calendar time down to the second.
TEST(RRuleParse, FillsFields)
{
    OrvRRule rule;
    rule.Parse("FREQ=MONTHLY;BYDAY=-1FR,2MO,SU;COUNT=12;INTERVAL=2;UNTIL=20261231T235900;WKST=MO");
    EXPECT_EQ(rule.frequency, ORV_FREQ_MONTHLY);
    ASSERT_EQ(rule.byDay.size(), 3u);
    EXPECT_EQ(rule.byDay[0], (Day{-1, ORV_FR}));
    EXPECT_EQ(rule.byDay[1], (Day{2, ORV_MO}));
    EXPECT_EQ(rule.byDay[2], (Day{0, ORV_SU}));
    EXPECT_EQ(rule.count, 12);
    EXPECT_EQ(rule.interval, 2);
    EXPECT_EQ(rule.until, OrvCalTime(2026, 12, 31, 23, 59, 0));
    EXPECT_EQ(rule.weekStart, ORV_MO);
}

// The second Parse appends FR after MO and adds INTERVAL while keeping FREQ and COUNT from the
// first. Only Clear brings the rule back to a default-constructed one, which writes as "FREQ=;".
TEST(RRuleParse, DoesNotClearFirst)
{
    OrvRRule rule;
    rule.Parse("FREQ=WEEKLY;BYDAY=MO;COUNT=3");
    rule.Parse("BYDAY=FR;INTERVAL=2");
    EXPECT_EQ(rule.frequency, ORV_FREQ_WEEKLY);
    EXPECT_EQ(rule.count, 3);
    EXPECT_EQ(rule.Write(), "FREQ=WEEKLY;BYDAY=MO,FR;COUNT=3;INTERVAL=2;");
    rule.Clear();
    EXPECT_EQ(rule, OrvRRule());
    EXPECT_EQ(rule.Write(), "FREQ=;");
}

// Out-of-range numbers are clamped rather than dropped. Ordinals are held to 16 bits, so 99999MO
// gives 32767 and -99999FR gives -32768. COUNT and list values are held to the int range, giving
// 2147483647.
TEST(RRuleParse, HugeOrdinalsAndNumbersAreClamped)
{
    OrvRRule rule;
    rule.Parse("FREQ=MONTHLY;BYDAY=99999MO,-99999FR;COUNT=99999999999;BYHOUR=99999999999");
    ASSERT_EQ(rule.byDay.size(), 2u);
    EXPECT_EQ(rule.byDay[0].first, 32767);
    EXPECT_EQ(rule.byDay[1].first, -32768);
    EXPECT_EQ(rule.count, 2147483647);
    EXPECT_EQ(rule.byHour, std::vector<int>{2147483647});
}

// Values outside the name tables write as empty names. ORV_FREQ_ONCE writes "FREQ=;", which reads
// back as frequency 0. Weekday 10 writes an empty token, or just "2" when it has ordinal 2. On
// reading, the empty token is skipped and "2" is dropped for lacking a weekday, so only TU
// survives.
TEST(RRuleWrite, OddValuesHaveNoNames)
{
    OrvRRule rule;
    rule.frequency = ORV_FREQ_ONCE;
    EXPECT_EQ(rule.Write(), "FREQ=;"); // and reads back as no rule
    OrvRRule back;
    back.Parse(rule.Write());
    EXPECT_EQ(back.frequency, 0);

    rule.frequency = ORV_FREQ_WEEKLY;
    rule.byDay = {{0, 10}, {2, 10}, {0, ORV_TU}};
    EXPECT_EQ(rule.Write(), "FREQ=WEEKLY;BYDAY=,2,TU;");
    back.Clear();
    back.Parse(rule.Write());
    EXPECT_EQ(back.byDay, (std::vector<Day>{{0, ORV_TU}}));
}

// Each lookup needs the whole name in its exact case. For example, FrequencyOf gives 1 for
// MINUTELY and 6 for YEARLY, WeekdayOf gives 7 for SU, and RulePartOf gives 12 for WKST. Prefixes,
// extensions, other cases and the empty string give 0, and an index with no entry gives an empty
// name.
TEST(RRuleNames, TablesAreWholeAndCaseSensitive)
{
    EXPECT_EQ(OrvRRule::FrequencyOf("MINUTELY"), 1);
    EXPECT_EQ(OrvRRule::FrequencyOf("YEARLY"), 6);
    EXPECT_EQ(OrvRRule::FrequencyOf("WEEK"), 0);
    EXPECT_EQ(OrvRRule::FrequencyOf("WEEKLYX"), 0);
    EXPECT_EQ(OrvRRule::FrequencyOf(""), 0);
    EXPECT_STREQ(OrvRRule::FrequencyName(7), "");
    EXPECT_STREQ(OrvRRule::FrequencyName(3), "DAILY");
    EXPECT_EQ(OrvRRule::WeekdayOf("SU"), 7);
    EXPECT_EQ(OrvRRule::WeekdayOf("Su"), 0);
    EXPECT_STREQ(OrvRRule::WeekdayName(1), "MO");
    EXPECT_STREQ(OrvRRule::WeekdayName(0), "");
    EXPECT_EQ(OrvRRule::RulePartOf("BYDAY"), ORV_RPART_BYDAY);
    EXPECT_EQ(OrvRRule::RulePartOf("WKST"), 12);
    EXPECT_EQ(OrvRRule::RulePartOf("BYSECOND"), ORV_RPART_BYSECOND);
    EXPECT_EQ(OrvRRule::RulePartOf("BYSETPOS"), ORV_RPART_BYSETPOS);
    EXPECT_EQ(OrvRRule::RulePartOf("BYSETPOSX"), 0);
    EXPECT_EQ(OrvRRule::FrequencyOf("SECONDLY"), ORV_FREQ_SECONDLY);
    EXPECT_STREQ(OrvRRule::RulePartName(1), "FREQ");
}

// Exactly five BYDAY entries, each within Monday to Friday, are expected to count as workdays in
// any order. Four entries, a Saturday among the five, six entries, or no BYDAY at all give false.
TEST(RRuleQueries, Workdays)
{
    struct {
        const char* text;
        bool workdays;
    } cases[] = {
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", true},
        {"FREQ=DAILY;BYDAY=FR,TH,WE,TU,MO", true},
        {"FREQ=DAILY;BYDAY=MO,MO,MO,MO,MO", true}, // only count and range are looked at
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH", false},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,SA", false},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA", false},
        {"FREQ=DAILY", false},
    };
    for (const auto& c : cases) {
        OrvRRule rule;
        rule.Parse(c.text);
        EXPECT_EQ(rule.IsWorkdays(), c.workdays) << c.text;
    }
}

// SimpleFrequency is expected to return the frequency only for plain rules and 8 otherwise. An
// INTERVAL of 1 or a single plain weekday stays plain, and MONTHLY with up to two month days stays
// plain. Another interval, COUNT, UNTIL, two weekdays, an ordinal, BYSETPOS, BYSECOND or SECONDLY
// give 8. An empty text gives 0.
TEST(RRuleQueries, SimpleFrequency)
{
    struct {
        const char* text;
        int simple;
    } cases[] = {
        {"FREQ=WEEKLY;BYDAY=MO", ORV_FREQ_WEEKLY},
        {"FREQ=WEEKLY;INTERVAL=1", ORV_FREQ_WEEKLY},
        {"FREQ=WEEKLY;INTERVAL=2", 8},
        {"FREQ=DAILY;COUNT=3", 8},
        {"FREQ=DAILY;UNTIL=20250101T000000", 8},
        {"FREQ=WEEKLY;BYDAY=MO,TU", 8},
        {"FREQ=MONTHLY;BYMONTHDAY=1,2", ORV_FREQ_MONTHLY},
        {"FREQ=MONTHLY;BYMONTHDAY=1,2,3", 8},
        {"FREQ=MONTHLY;BYDAY=1MO", 8},
        {"FREQ=YEARLY", ORV_FREQ_YEARLY},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", 8},
        {"FREQ=DAILY;BYSECOND=30", 8},
        {"FREQ=SECONDLY", 8},
        {"", 0},
    };
    for (const auto& c : cases) {
        OrvRRule rule;
        rule.Parse(c.text);
        EXPECT_EQ(rule.SimpleFrequency(), c.simple) << c.text;
    }
}

// The target first holds DAILY and BYHOUR=1, and both must be gone after Copy. Equal rules and
// equal written texts show that every part of the source, seconds and set positions included,
// reaches the target.
TEST(RRuleCopy, CopiesAllFields)
{
    OrvRRule from;
    from.Parse("FREQ=MONTHLY;BYDAY=-1FR;COUNT=5;INTERVAL=3;UNTIL=20251231T235959;BYMINUTE=5;BYHOUR=6;"
               "BYMONTHDAY=7;BYWEEKNO=8;BYYEARDAY=9;BYMONTH=10;WKST=SU;BYSECOND=11;BYSETPOS=-1");
    OrvRRule to;
    to.Parse("FREQ=DAILY;BYHOUR=1");
    OrvRRule::Copy(from, to);
    EXPECT_EQ(to, from);
    EXPECT_EQ(to.Write(), from.Write());
}

} // namespace
