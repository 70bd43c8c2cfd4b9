// Expansion of recurrence rules into occurrences: exact dates for each
// frequency, count against until, exception dates, replaced occurrences,
// the horizon, and the bounds that keep odd rules from running away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/OrvPairTokenizer.h"
#include "model/OrvRRule.h"

namespace {

// Formats a time through OrvCalTime into the fixed-width form the expectations use, such as
// "20250101T200000". An unset time prints as "00000000T000000". Because every field has a fixed
// width, comparing these strings as text also orders them by time.
std::string Text(const ZafUTimeData& t) { return OrvCalTime(t).Text(); }

// One reported occurrence as text. The end is kept so tests can check how long each occurrence
// lasts, not only where it starts.
struct Occurrence {
    std::string start;
    std::string end;
};

// Records one expansion run. starts and all are filled together by the callback, so they always
// have the same length. returned holds the count that OrvRRule::Expand itself reports.
struct Outcome {
    std::vector<std::string> starts;
    std::vector<Occurrence> all;
    int returned = 0;
};

// Runs a rule the way the tests need it. It parses the rule text, reads every date string with
// OrvReadDateTime, and expands up to the horizon, recording each occurrence the callback delivers.
// The default horizon of 2027-01-01 noon is far enough past the 2025 starts that COUNT or UNTIL
// ends most table cases first.
Outcome Expand(const std::string& ruleText, const std::string& start, const std::string& end,
           const std::vector<std::string>& exdates = {}, const std::vector<std::string>& replaced = {},
           const std::string& horizon = "20270101T120000")
{
    OrvRRule rule;
    // Parse's result is not checked. The table shows that an empty text leaves a rule that yields
    // only the event itself, unaffected by the horizon.
    rule.Parse(ruleText);
    std::vector<OrvCalTime> ex, rep;
    // Exception and replaced times are read as full date-times. The table shows Expand compares
    // them by date alone: "20250102T235959" still removes the 20:00 occurrence of 2 January.
    for (const std::string& t : exdates) ex.push_back(OrvReadDateTime(t));
    for (const std::string& t : replaced) rep.push_back(OrvReadDateTime(t));
    Outcome run;
    // The callback is called once per kept occurrence, in time order. The start and end strings
    // are read here too, so an empty string reaches Expand as an unset time.
    run.returned = rule.Expand(OrvReadDateTime(start), OrvReadDateTime(end), ex, rep, OrvReadDateTime(horizon),
                               [&](const ZafUTimeData& s, const ZafUTimeData& e) {
                                   run.starts.push_back(Text(s));
                                   run.all.push_back({Text(s), Text(e)});
                               });
    // Checked on every run: the returned value counts only occurrences handed to the callback.
    // Dates that are skipped or jumped over, even when they count toward COUNT, are not included.
    EXPECT_EQ(run.returned, static_cast<int>(run.starts.size()));
    return run;
}

using Dates = std::vector<std::string>;

// One table row, with the same arguments as the helper. name becomes the gtest case name through
// the lambda passed to INSTANTIATE_TEST_SUITE_P, so it must be unique and a valid identifier.
struct ExpandCase {
    const char* name;
    const char* rule;
    const char* start;
    const char* end;
    Dates exdates;
    Dates replaced;
    const char* horizon;
    Dates expected; // occurrence starts
};

// An empty fixture; it exists only so each ExpandCase can run as its own parameterized test.
class ExpandCases : public ::testing::TestWithParam<ExpandCase> {};

// Compares the whole start list, including order, so a missing, extra or misplaced date fails the
// row. The rows also pin several rules: exception dates still use up COUNT (COUNT=3 with 3 January
// excluded gives two dates), and a replaced occurrence also uses up COUNT. Each replaced date
// removes only the first remaining occurrence on that date, and the same date listed twice removes
// two.
TEST_P(ExpandCases, ExactStarts)
{
    // GetParam returns the row for this instantiation; it is a reference into the gtest parameter
    // list.
    const ExpandCase& c = GetParam();
    // Every argument comes from the row, the horizon included, so no row relies on the helper's
    // default.
    Outcome run = Expand(c.rule, c.start, c.end, c.exdates, c.replaced, c.horizon);
    EXPECT_EQ(run.starts, c.expected);
}

// 2025-01-01 is a Wednesday; 2024 is a leap year.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandCases,
    ::testing::Values(
        // --- weekly ---
        ExpandCase{"WeeklyMondayWednesdayCountFromWednesday", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4", "20250101T200000",
                   "20250101T220000", {}, {}, "20270101T120000",
                   {"20250101T200000", "20250106T200000", "20250108T200000", "20250113T200000"}},
        ExpandCase{"WeeklyByDayOverMonthEnd", "FREQ=WEEKLY;BYDAY=TU,SA;UNTIL=20250208T235959", "20250128T193000",
                   "20250128T230000", {}, {}, "20270101T120000",
                   {"20250128T193000", "20250201T193000", "20250204T193000", "20250208T193000"}},
        ExpandCase{"WeeklyByDayOverYearEnd", "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=4", "20241230T100000",
                   "20241230T110000", {}, {}, "20270101T120000",
                   {"20241230T100000", "20250102T100000", "20250106T100000", "20250109T100000"}},
        ExpandCase{"WeeklyWithoutDaysSteps7Days", "FREQ=WEEKLY;COUNT=3", "20250227T200000", "20250227T210000", {},
                   {}, "20270101T120000", {"20250227T200000", "20250306T200000", "20250313T200000"}},
        ExpandCase{"WeeklyIntervalTwoMondayFriday", "FREQ=WEEKLY;BYDAY=MO,FR;INTERVAL=2;COUNT=5", "20250106T180000",
                   "20250106T190000", {}, {}, "20270101T120000",
                   {"20250106T180000", "20250110T180000", "20250120T180000", "20250124T180000", "20250203T180000"}},
        // List order does not change which days COUNT takes.
        ExpandCase{"WeeklyUnorderedListCountsInDateOrder", "FREQ=WEEKLY;BYDAY=WE,MO;COUNT=3", "20250106T200000",
                   "20250106T210000", {}, {}, "20270101T120000",
                   {"20250106T200000", "20250108T200000", "20250113T200000"}},
        // Until bounds every candidate, also inside the last week.
        ExpandCase{"WeeklyUntilMidWeekDropsLaterDays", "FREQ=WEEKLY;BYDAY=MO,FR;UNTIL=20250115T235959",
                   "20250106T200000", "20250106T210000", {}, {}, "20270101T120000",
                   {"20250106T200000", "20250110T200000", "20250113T200000"}},
        ExpandCase{"WeeklyUntilOnMondayBeforeAnchorWeekday", "FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20250106T230000",
                   "20250101T200000", "20250101T210000", {}, {}, "20270101T120000",
                   {"20250101T200000", "20250106T200000"}},
        ExpandCase{"WeeklyStartDayNotInListIsNoOccurrence", "FREQ=WEEKLY;BYDAY=FR;COUNT=2", "20250101T200000",
                   "20250101T210000", {}, {}, "20270101T120000", {"20250103T200000", "20250110T200000"}},
        ExpandCase{"WeeklyDuplicateDaysOnce", "FREQ=WEEKLY;BYDAY=MO,MO,2MO;COUNT=2", "20250106T200000",
                   "20250106T210000", {}, {}, "20270101T120000", {"20250106T200000", "20250113T200000"}},
        // --- daily and hourly ---
        ExpandCase{"DailyExceptionOnThirdDayCountThree", "FREQ=DAILY;COUNT=3", "20250101T200000", "20250101T220000",
                   {"20250103T000000"}, {}, "20270101T120000", {"20250101T200000", "20250102T200000"}},
        ExpandCase{"DailyExceptionMatchesDateOnly", "FREQ=DAILY;COUNT=3", "20250101T200000", "20250101T220000",
                   {"20250102T235959"}, {}, "20270101T120000", {"20250101T200000", "20250103T200000"}},
        ExpandCase{"DailyIntervalThreeOverLeapDay", "FREQ=DAILY;INTERVAL=3;COUNT=4", "20240226T090000",
                   "20240226T100000", {}, {}, "20270101T120000",
                   {"20240226T090000", "20240229T090000", "20240303T090000", "20240306T090000"}},
        ExpandCase{"DailyCountBeforeUntil", "FREQ=DAILY;COUNT=2;UNTIL=20250110T235959", "20250101T200000",
                   "20250101T210000", {}, {}, "20270101T120000", {"20250101T200000", "20250102T200000"}},
        ExpandCase{"DailyUntilBeforeCount", "FREQ=DAILY;COUNT=10;UNTIL=20250103T200000", "20250101T200000",
                   "20250101T210000", {}, {}, "20270101T120000",
                   {"20250101T200000", "20250102T200000", "20250103T200000"}},
        // A date-only until is midnight: the evening of that day is after it.
        ExpandCase{"DailyDateOnlyUntilIsMidnight", "FREQ=DAILY;UNTIL=20250103", "20250101T200000",
                   "20250101T210000", {}, {}, "20270101T120000", {"20250101T200000", "20250102T200000"}},
        ExpandCase{"DailyHorizonWithoutUntil", "FREQ=DAILY", "20250101T200000", "20250101T210000", {}, {},
                   "20250105T120000", {"20250101T200000", "20250102T200000", "20250103T200000", "20250104T200000"}},
        // The horizon ends every rule, also one whose until lies beyond it.
        ExpandCase{"DailyUntilBeyondHorizonEndsAtTheHorizon", "FREQ=DAILY;UNTIL=20250106T235959", "20250101T200000",
                   "20250101T210000", {}, {}, "20250103T120000", {"20250101T200000", "20250102T200000"}},
        // Wall-clock times: no daylight-saving shift on 2025-03-30.
        ExpandCase{"DailyAcrossDstChangeKeepsWallClock", "FREQ=DAILY;COUNT=3", "20250329T023000",
                   "20250329T033000", {}, {}, "20270101T120000",
                   {"20250329T023000", "20250330T023000", "20250331T023000"}},
        // RFC 5545: the seconds of the start are the seconds of every date.
        ExpandCase{"DailySecondsOfStartKept", "FREQ=DAILY;COUNT=2", "20250101T200045", "20250101T210000", {}, {},
                   "20270101T120000", {"20250101T200045", "20250102T200045"}},
        ExpandCase{"HourlyOverMidnight", "FREQ=HOURLY;INTERVAL=2;COUNT=3", "20250131T223000", "20250131T230000", {},
                   {}, "20270101T120000", {"20250131T223000", "20250201T003000", "20250201T023000"}},
        // --- monthly ---
        ExpandCase{"MonthlyOnThe31stSkipsShortMonths", "FREQ=MONTHLY;COUNT=5", "20250131T200000",
                   "20250131T210000", {}, {}, "20270101T120000",
                   {"20250131T200000", "20250331T200000", "20250531T200000", "20250731T200000", "20250831T200000"}},
        ExpandCase{"MonthlyOnThe29thLeapFebruary", "FREQ=MONTHLY;UNTIL=20250401T000000", "20240129T200000",
                   "20240129T210000", {}, {}, "20270101T120000",
                   {"20240129T200000", "20240229T200000", "20240329T200000", "20240429T200000", "20240529T200000",
                    "20240629T200000", "20240729T200000", "20240829T200000", "20240929T200000", "20241029T200000",
                    "20241129T200000", "20241229T200000", "20250129T200000", "20250329T200000"}},
        // The horizon, not a later until, ends a monthly rule (as the other
        // libraries' harnesses of bench/ do).
        ExpandCase{"MonthlyUntilBeyondHorizonEndsAtTheHorizon", "FREQ=MONTHLY;INTERVAL=1;UNTIL=20281231T235959",
                   "20280915T210000", "20280916T010000", {}, {}, "20281210T120000",
                   {"20280915T210000", "20281015T210000", "20281115T210000"}},
        ExpandCase{"MonthlyOnThe31stUntilBeyondHorizon", "FREQ=MONTHLY;UNTIL=20281231T235959", "20280831T200000",
                   "20280831T230000", {}, {}, "20281210T120000", {"20280831T200000", "20281031T200000"}},
        ExpandCase{"MonthlyIntervalAboveTwelve", "FREQ=MONTHLY;INTERVAL=14;COUNT=3", "20251115T200000",
                   "20251115T210000", {}, {}, "20300101T120000",
                   {"20251115T200000", "20270115T200000", "20280315T200000"}},
        ExpandCase{"MonthlyLastFriday", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=4", "20250101T200000", "20250101T210000", {},
                   {}, "20270101T120000",
                   {"20250131T200000", "20250228T200000", "20250328T200000", "20250425T200000"}},
        ExpandCase{"MonthlyFifthMondaySkipsMonths", "FREQ=MONTHLY;BYDAY=5MO;UNTIL=20251231T235959",
                   "20250101T200000", "20250101T210000", {}, {}, "20270101T120000",
                   {"20250331T200000", "20250630T200000", "20250929T200000", "20251229T200000"}},
        ExpandCase{"MonthlyDaysBeforeStartNotCounted", "FREQ=MONTHLY;BYDAY=1MO,3MO;COUNT=3", "20250110T200000",
                   "20250110T210000", {}, {}, "20270101T120000",
                   {"20250120T200000", "20250203T200000", "20250217T200000"}},
        ExpandCase{"MonthlyStartDayItselfCounts", "FREQ=MONTHLY;BYDAY=1WE;COUNT=2", "20250101T235900",
                   "20250102T003000", {}, {}, "20270101T120000", {"20250101T235900", "20250205T235900"}},
        // A bare weekday in a monthly rule stands for each such day.
        ExpandCase{"MonthlyBareWeekdayEveryOne", "FREQ=MONTHLY;BYDAY=TU;UNTIL=20250228T235959", "20250201T200000",
                   "20250201T210000", {}, {}, "20270101T120000",
                   {"20250204T200000", "20250211T200000", "20250218T200000", "20250225T200000"}},
        ExpandCase{"MonthlyListCountsInDateOrder", "FREQ=MONTHLY;BYDAY=-1FR,1MO;COUNT=3", "20250101T200000",
                   "20250101T210000", {}, {}, "20270101T120000",
                   {"20250106T200000", "20250131T200000", "20250203T200000"}},
        ExpandCase{"MonthlyUntilInsideLastMonth", "FREQ=MONTHLY;BYDAY=1FR,-1FR;UNTIL=20250315T000000",
                   "20250101T200000", "20250101T210000", {}, {}, "20270101T120000",
                   {"20250103T200000", "20250131T200000", "20250207T200000", "20250228T200000", "20250307T200000"}},
        // --- yearly ---
        ExpandCase{"YearlyLeapDaySkipsCommonYears", "FREQ=YEARLY;UNTIL=20331231T000000", "20240229T200000",
                   "20240229T230000", {}, {}, "20400101T120000",
                   {"20240229T200000", "20280229T200000", "20320229T200000"}},
        // The until equal to the last start keeps that start, whatever the
        // end time of the event is.
        ExpandCase{"YearlyUntilEqualToLastStart", "FREQ=YEARLY;UNTIL=20270601T200000", "20250601T200000",
                   "20250601T230000", {}, {}, "20300101T120000",
                   {"20250601T200000", "20260601T200000", "20270601T200000"}},
        ExpandCase{"YearlyIntervalTwoCount", "FREQ=YEARLY;INTERVAL=2;COUNT=3", "20251224T180000", "20251224T200000",
                   {"20271224T000000"}, {}, "20400101T120000", {"20251224T180000", "20291224T180000"}},
        // --- RFC 5545 BY parts (dates as libical and dateutil give them;
        // BYWEEKNO as dateutil, libical misplaces week 1) ---
        ExpandCase{"FridayTheThirteenth", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "20250101T200000", "20250101T200000", {}, {}, "20261231T235959",
                   {"20250613T200000", "20260213T200000", "20260313T200000", "20261113T200000"}},
        ExpandCase{"LastWorkdayOfTheMonthBySetPos", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20250101T180000", "20250101T180000", {}, {}, "20250630T235959",
                   {"20250131T180000", "20250228T180000", "20250331T180000", "20250430T180000", "20250530T180000", "20250630T180000"}},
        ExpandCase{"FourthThursdayOfNovember", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=3", "20250101T100000", "20250101T100000", {}, {}, "20300101T000000",
                   {"20251127T100000", "20261126T100000", "20271125T100000"}},
        ExpandCase{"YearDaysFromBothEnds", "FREQ=YEARLY;BYYEARDAY=1,100,-1;COUNT=5", "20250101T090000", "20250101T090000", {}, {}, "20300101T000000",
                   {"20250101T090000", "20250410T090000", "20251231T090000", "20260101T090000", "20260410T090000"}},
        ExpandCase{"FirstIsoWeekMonday", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;COUNT=4", "20250101T090000", "20250101T090000", {}, {}, "20300101T000000",
                   {"20251229T090000", "20270104T090000", "20280103T090000", "20290101T090000"}},
        ExpandCase{"FirstWeekMondayWeeksFromSunday", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;WKST=SU;COUNT=4", "20250101T090000", "20250101T090000", {}, {}, "20300101T000000",
                   {"20260105T090000", "20270104T090000", "20280103T090000", "20290101T090000"}},
        ExpandCase{"DailyHoursAndMinutes", "FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30;COUNT=6", "20250101T000000", "20250101T000000", {}, {}, "20300101T000000",
                   {"20250101T090000", "20250101T093000", "20250101T170000", "20250101T173000", "20250102T090000", "20250102T093000"}},
        ExpandCase{"DailyOnWeekendDays", "FREQ=DAILY;BYDAY=SA,SU;COUNT=4", "20250101T080000", "20250101T080000", {}, {}, "20300101T000000",
                   {"20250104T080000", "20250105T080000", "20250111T080000", "20250112T080000"}},
        ExpandCase{"FortnightlyWeeksFromMonday", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,SU;WKST=MO;COUNT=4", "20250105T100000", "20250105T100000", {}, {}, "20300101T000000",
                   {"20250105T100000", "20250113T100000", "20250119T100000", "20250127T100000"}},
        ExpandCase{"FortnightlyWeeksFromSunday", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,SU;WKST=SU;COUNT=4", "20250105T100000", "20250105T100000", {}, {}, "20300101T000000",
                   {"20250105T100000", "20250106T100000", "20250119T100000", "20250120T100000"}},
        ExpandCase{"MonthDaysFromTheEnd", "FREQ=MONTHLY;BYMONTHDAY=-1,-3;COUNT=4", "20250101T100000", "20250101T100000", {}, {}, "20300101T000000",
                   {"20250129T100000", "20250131T100000", "20250226T100000", "20250228T100000"}},
        ExpandCase{"HourlyOnlyOnSaturday", "FREQ=HOURLY;INTERVAL=5;BYDAY=SA;COUNT=5", "20250101T100000", "20250101T100000", {}, {}, "20300101T000000",
                   {"20250104T030000", "20250104T080000", "20250104T130000", "20250104T180000", "20250104T230000"}},
        ExpandCase{"YearlyNthWeekdayOfTheYear", "FREQ=YEARLY;BYDAY=20MO,-1SU;COUNT=4", "20250101T100000", "20250101T100000", {}, {}, "20300101T000000",
                   {"20250519T100000", "20251228T100000", "20260518T100000", "20261227T100000"}},
        ExpandCase{"MonthlyInNamedMonthsSkipsMissingDays", "FREQ=MONTHLY;BYMONTH=2,8;BYMONTHDAY=29,30;COUNT=3", "20250101T100000", "20250101T100000", {}, {}, "20300101T000000",
                   {"20250829T100000", "20250830T100000", "20260829T100000"}},
        ExpandCase{"FortnightlyWeeksFromFriday", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH,FR,SA;WKST=FR;COUNT=6", "20250104T100000", "20250104T100000", {}, {}, "20300101T000000",
                   {"20250104T100000", "20250109T100000", "20250117T100000", "20250118T100000", "20250123T100000", "20250131T100000"}},
        // --- no rule and rules that are not expanded ---
        ExpandCase{"NoRuleAfterHorizon", "", "20300101T200000", "20300101T210000", {"20300101T000000"}, {},
                   "20250101T120000", {"20300101T200000"}},
        ExpandCase{"MinutelyEveryTwentyOverTheHour", "FREQ=MINUTELY;INTERVAL=20;COUNT=4", "20250101T201500",
                   "20250101T210000", {}, {}, "20270101T120000",
                   {"20250101T201500", "20250101T203500", "20250101T205500", "20250101T211500"}},
        ExpandCase{"SecondlyCount", "FREQ=SECONDLY;INTERVAL=25;COUNT=3", "20250101T235930", "20250102T000000", {},
                   {}, "20270101T120000", {"20250101T235930", "20250101T235955", "20250102T000020"}},
        ExpandCase{"RuleWithoutStartShowsOnce", "FREQ=DAILY", "", "", {}, {}, "20270101T120000",
                   {"00000000T000000"}},
        // --- replaced occurrences (RECURRENCE-ID of other events) ---
        ExpandCase{"ReplacedOccurrenceStillCounts", "FREQ=DAILY;COUNT=3", "20250101T200000", "20250101T210000", {},
                   {"20250102T200000"}, "20270101T120000", {"20250101T200000", "20250103T200000"}},
        ExpandCase{"ReplacedRemovesOnlyTheFirstOnItsDate", "FREQ=HOURLY;COUNT=3", "20250101T200000",
                   "20250101T203000", {}, {"20250101T000000"}, "20270101T120000",
                   {"20250101T210000", "20250101T220000"}},
        ExpandCase{"ReplacedSingleEvent", "", "20250101T200000", "20250101T210000", {}, {"20250101T200000"},
                   "20270101T120000", {}},
        ExpandCase{"TwoReplacementsSameDayTwoRemovals", "FREQ=HOURLY;COUNT=3", "20250101T200000", "20250101T203000",
                   {}, {"20250101T200000", "20250101T200000"}, "20270101T120000", {"20250101T220000"}},
        ExpandCase{"ReplacedDateWithoutOccurrenceChangesNothing", "FREQ=WEEKLY;COUNT=2", "20250101T200000",
                   "20250101T210000", {}, {"20250102T200000"}, "20270101T120000",
                   {"20250101T200000", "20250108T200000"}}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.name); });

// Each occurrence keeps the event's length. Here that is 22:00 to 01:30 the next day, 3 h 30 min.
// So the second start, 2025-02-07 22:00, ends at 2025-02-08 01:30, across the day boundary.
TEST(Expand, OccurrencesLastAsLongAsTheEvent)
{
    // The event starts on 31 January and ends on 1 February, so the weekly step also crosses a
    // month end.
    Outcome run = Expand("FREQ=WEEKLY;COUNT=2", "20250131T220000", "20250201T013000");
    ASSERT_EQ(run.all.size(), 2u);
    EXPECT_EQ(run.all[0].end, "20250201T013000");
    EXPECT_EQ(run.all[1].start, "20250207T220000");
    EXPECT_EQ(run.all[1].end, "20250208T013000");

    // An unset or earlier end gives occurrences without length.
    run = Expand("FREQ=DAILY;COUNT=2", "20250101T200000", "");
    // An empty end reads as unset, and the occurrence then ends at its own start: 2 January 20:00
    // ends at 2 January 20:00.
    ASSERT_EQ(run.all.size(), 2u);
    EXPECT_EQ(run.all[1].end, "20250102T200000");
    // An end one hour before the start is not carried as a negative length. Each occurrence's end
    // is set equal to its start.
    run = Expand("FREQ=DAILY;COUNT=2", "20250101T200000", "20250101T190000");
    ASSERT_EQ(run.all.size(), 2u);
    EXPECT_EQ(run.all[0].end, "20250101T200000");
}

// Frequencies 0, 7, 8, 10, 100 and -1 all behave as "no rule". Exactly one occurrence is returned,
// although count is 3 and the horizon of 2000 lies before the start. It keeps start and end
// unchanged, seconds included, even though the end (19:00) is before the start (20:00:45). An
// exception on the same day does not remove it.
TEST(Expand, NoRuleKeepsStartAndEndExactly)
{
    // The loop covers zero, the values just above the handled ones, a large value and a negative
    // one.
    for (int frequency : {0, 7, 8, 10, 100, -1}) {
        OrvRRule rule;
        rule.frequency = frequency;
        rule.count = 3;
        std::vector<Occurrence> got;
        // The exception list holds the start's own date, and the horizon is in the year 2000.
        // Neither affects the single occurrence returned for these frequencies.
        int n = rule.Expand(OrvCalTime(2025, 1, 1, 20, 0, 45), OrvCalTime(2025, 1, 1, 19, 0, 0),
                            {OrvCalTime(2025, 1, 1)}, {}, ZafUTimeData(2000, 1, 1),
                            [&](const ZafUTimeData& s, const ZafUTimeData& e) { got.push_back({Text(s), Text(e)}); });
        // Streaming the frequency into each expectation names the failing value in the report.
        EXPECT_EQ(n, 1) << frequency;
        ASSERT_EQ(got.size(), 1u) << frequency;
        EXPECT_EQ(got[0].start, "20250101T200045") << frequency;
        // The end stays earlier than the start. This differs from a real rule, where such an end
        // becomes zero length.
        EXPECT_EQ(got[0].end, "20250101T190000") << frequency;
    }
}

// ORV_FREQ_ONCE gives one occurrence directly. Write and Parse turn it into frequency 0, and that
// reread rule also gives exactly one occurrence. Both paths therefore report the same result.
TEST(Expand, FrequencySevenGivesOneOccurrenceAndReadsBackAsNone)
{
    OrvRRule rule;
    rule.frequency = ORV_FREQ_ONCE;
    // A null callback is accepted; Expand still returns the number of occurrences.
    int seven = rule.Expand(OrvCalTime(2025, 1, 1, 20), OrvCalTime(2025, 1, 1, 21), {}, {}, ZafUTimeData(2026, 1, 1),
                            nullptr);
    OrvRRule back;
    // The write/parse round trip is what turns the frequency into 0, as checked below.
    back.Parse(rule.Write());
    int zero = back.Expand(OrvCalTime(2025, 1, 1, 20), OrvCalTime(2025, 1, 1, 21), {}, {}, ZafUTimeData(2026, 1, 1),
                           nullptr);
    // The reread rule has frequency 0, not ORV_FREQ_ONCE.
    EXPECT_EQ(back.frequency, 0);
    EXPECT_EQ(seven, 1);
    EXPECT_EQ(zero, 1);
}

// This checks a long run below the per-event cap. From 2025 through 2124 there are 100 years with
// 24 leap days (2100 is not a leap year): 36 500 + 24 = 36 524 evenings. 2125-01-01 at 20:00 is
// past the noon horizon, so it is not included.
TEST(Expand, FarHorizonDailyForACentury)
{
    Outcome run = Expand("FREQ=DAILY", "20250101T200000", "20250101T210000", {}, {}, "21250101T120000");
    // ASSERT stops the test here, so the indexed reads below never go out of range.
    ASSERT_EQ(run.starts.size(), 36524u);
    EXPECT_EQ(run.starts.front(), "20250101T200000");
    // Index 59 is 1 March: 31 January days plus 28 February days come first, since 2025 is not a
    // leap year.
    EXPECT_EQ(run.starts[59], "20250301T200000");
    EXPECT_EQ(run.starts.back(), "21241231T200000");
}

// Far until dates, far horizons and huge counts: the work follows what is
// kept. An until of 9999 ends at the horizon; a series with more dates than
// one event may keep keeps its latest ones, the early ones jumped over (and
// counted) arithmetically.
TEST(Expand, RunawayRulesAreBounded)
{
    // Expected results for one bounded run. count is the exact returned value. first and last are
    // the outer starts; a null first skips that check.
    struct Case {
        const char* rule;
        const char* start;
        const char* horizon;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        // 2025-01-01 00:00 to 2027-01-01 12:00, hour by hour.
        {"FREQ=HOURLY;UNTIL=99991231T235959", "20250101T000000", "20270101T120000", 17533, "20250101T000000",
         "20270101T120000"},
        // The latest 100 000 hours before the horizon.
        {"FREQ=HOURLY", "19000101T000000", "20270101T120000", OrvRRule::maxPerEvent, "20150805T210000",
         "20270101T120000"},
        {"FREQ=DAILY", "20250101T000000", "99991231T235959", OrvRRule::maxPerEvent, "97260318T000000",
         "99991231T000000"},
        // A huge count does not change where the horizon ends the rule.
        {"FREQ=DAILY;COUNT=2000000000", "20250101T200000", "20250111T120000", 10, "20250101T200000",
         "20250110T200000"},
        // The count ends among the dates jumped over: nothing is left.
        {"FREQ=HOURLY;COUNT=5", "19000101T000000", "20270101T120000", 5, "19000101T000000", "19000101T040000"},
        // Counted from the start even where the early dates are jumped over:
        // the horizon comes before the count ends.
        {"FREQ=DAILY;COUNT=200000", "17000101T100000", "20270101T120000", OrvRRule::maxPerEvent, "17530319T100000",
         "20270101T100000"},
        {"FREQ=DAILY;COUNT=100005", "17000101T100000", "20270101T120000", 100000, "17000106T100000",
         "19731021T100000"},
        // Whole weeks are jumped: 14 284 full weeks and the five days of the
        // last one (Monday 2026-12-28 to the horizon on Friday).
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "00010101T100000", "20270101T120000", 14284 * 7 + 5, nullptr,
         "20270101T100000"},
    };
    // Each row uses its start as the end as well, so the occurrences have zero length and only
    // their starts matter.
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure inside this iteration with the rule and start, since the
        // rows have no names.
        SCOPED_TRACE(std::string(c.rule) + " from " + c.start);
        // The first row covers an UNTIL in 9999: hour by hour from 2025-01-01 00:00 to the horizon
        // is 730 days × 24 + 12 hours, plus the start itself, giving 17 533.
        Outcome run = Expand(c.rule, c.start, c.start, {}, {}, c.horizon);
        // ASSERT because the front/back reads below need a non-empty list.
        ASSERT_EQ(run.returned, c.count);
        if (c.first) EXPECT_EQ(run.starts.front(), c.first);
        EXPECT_EQ(run.starts.back(), c.last);
        // Jumping over early dates must not reorder or duplicate what is kept. Strict text order
        // is time order because of the fixed-width format.
        for (size_t i = 1; i < run.starts.size(); ++i) ASSERT_LT(run.starts[i - 1], run.starts[i]);
    }

    // A horizon past the last representable year is cut back, not looped to.
    OrvRRule rule;
    // BYDAY=1MO is parsed first so that byDay has an entry to change.
    rule.Parse("FREQ=MONTHLY;BYDAY=1MO");
    // The weekday part of the entry is set to 10, so no date can match. The walk finds nothing and
    // has to stop because of the cut-back horizon.
    rule.byDay[0].second = 10; // no day of any month has it
    int n = rule.Expand(OrvCalTime(2025, 1, 1, 20), OrvCalTime(2025, 1, 1, 21), {}, {},
                        ZafUTimeData(2000000000, 1, 1), nullptr);
    // Zero occurrences: nothing matched before the bounded walk ended.
    EXPECT_EQ(n, 0);
}

// Rules that make every second a date, or look at millions of periods and
// find nothing: the dates stay within the cap, in order, the latest kept
// where there is no COUNT; the work per rule is capped as well.
TEST(Expand, HostileRulesStayBounded)
{
    // Lists of every second, minute and hour, so that each second of every day matches.
    std::string all60, all24;
    // The first number gets no leading comma, giving "0,1,…,59".
    for (int i = 0; i < 60; ++i) all60 += (i ? "," : "") + std::to_string(i);
    for (int i = 0; i < 24; ++i) all24 += (i ? "," : "") + std::to_string(i);
    // Appended to a frequency, this suffix makes every second a candidate.
    const std::string everySecond = ";BYSECOND=" + all60 + ";BYMINUTE=" + all60 + ";BYHOUR=" + all24;
    // most is the exact count expected; it is 0 where no date can exist. last is checked only when
    // it is set and something was returned.
    struct Case {
        std::string rule;
        const char* start;
        int most;
        const char* last; // nullptr: not checked
    } cases[] = {
        // The latest 100 000 seconds before the horizon.
        {"FREQ=SECONDLY" + everySecond, "19000101T000000", OrvRRule::maxPerEvent, "20270101T120000"},
        {"FREQ=YEARLY" + everySecond, "19000101T000000", OrvRRule::maxPerEvent, "20270101T120000"},
        // Positions 1 and 200 of the day's 86 400 seconds are before the
        // horizon's noon on its day, -200, -1 and 86400 after it.
        {"FREQ=DAILY;BYSETPOS=1,-1,200,-200,86400" + everySecond, "00010101T000000", OrvRRule::maxPerEvent,
         "20270101T000319"},
        // The first ones where COUNT counts from the start.
        {"FREQ=MINUTELY;COUNT=2000000000" + everySecond, "20250101T000000", OrvRRule::maxPerEvent, nullptr},
        // No date exists; the walk ends at its work cap or the horizon.
        {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "00010101T000000", 0, nullptr},
        {"FREQ=SECONDLY;INTERVAL=7;BYMONTHDAY=31;BYMONTH=4,6,9,11;COUNT=5", "00010101T000000", 0, nullptr},
        {"FREQ=YEARLY;BYWEEKNO=53;BYYEARDAY=1;BYDAY=MO;BYMONTH=6", "00010101T000000", 0, nullptr},
        {"FREQ=HOURLY;BYSETPOS=366;BYMINUTE=0;COUNT=3", "00010101T000000", 0, nullptr},
    };
    // Every row expands up to 2027-01-01 noon, with the end equal to the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The BYSETPOS row is a worked case. Of the day's 86 400 seconds, position 1 is 00:00:00
        // and 200 is 00:03:19. Positions -200 (23:56:40), -1 (23:59:59) and 86400 (23:59:59 again)
        // all fall after the horizon's noon on its last day. That is why the last kept start is
        // 20270101T000319.
        Outcome run = Expand(c.rule, c.start, c.start, {}, {}, "20270101T120000");
        // The cap holds for every row, including those with a huge COUNT.
        EXPECT_LE(run.returned, OrvRRule::maxPerEvent);
        EXPECT_EQ(run.returned, c.most);
        // The starts are checked only when the row names a last date and something was returned.
        if (c.last && !run.starts.empty()) EXPECT_EQ(run.starts.back(), c.last);
        // Cut-off and capped results must still be strictly increasing with no duplicates.
        for (size_t i = 1; i < run.starts.size(); ++i) ASSERT_LT(run.starts[i - 1], run.starts[i]);
    }
}

// INTERVAL 0 or below steps by one unit of the frequency.
TEST(Expand, IntervalZeroOrNegativeStepsByOne)
{
    // Both texts must give the three consecutive evenings from 1 January.
    for (const char* text : {"FREQ=DAILY;INTERVAL=0;COUNT=3", "FREQ=DAILY;INTERVAL=-4;COUNT=3"}) {
        Outcome run = Expand(text, "20250101T200000", "20250101T210000");
        EXPECT_EQ(run.starts, (Dates{"20250101T200000", "20250102T200000", "20250103T200000"})) << text;
    }
    // The weekly rule starts on Wednesday 1 January, which is not in BYDAY=MO, so the first date
    // is Monday 6 January. The next is 13 January, and the UNTIL at 15 January 00:00 stops the
    // series there.
    Outcome weekly = Expand("FREQ=WEEKLY;BYDAY=MO;INTERVAL=-1;UNTIL=20250115T000000", "20250101T200000",
                        "20250101T210000");
    EXPECT_EQ(weekly.starts, (Dates{"20250106T200000", "20250113T200000"}));
    // The monthly rule steps one month: 1 January, then 1 February.
    Outcome monthly = Expand("FREQ=MONTHLY;INTERVAL=-1;COUNT=2", "20250101T200000", "20250101T210000");
    EXPECT_EQ(monthly.starts, (Dates{"20250101T200000", "20250201T200000"}));
}

// INTERVAL at the int maximum must not wrap around to an earlier or repeated date. Up to the 9999
// horizon each rule gives the start and at most one more date.
TEST(Expand, HugeValuesDoNotOverflow)
{
    for (const char* text : {"FREQ=DAILY;INTERVAL=2147483647", "FREQ=HOURLY;INTERVAL=2147483647",
                             "FREQ=WEEKLY;BYDAY=MO,SU;INTERVAL=2147483647", "FREQ=MONTHLY;INTERVAL=2147483647",
                             "FREQ=MONTHLY;BYDAY=-1SU;INTERVAL=2147483647", "FREQ=YEARLY;INTERVAL=2147483647",
                             "FREQ=DAILY;COUNT=2147483647;INTERVAL=2147483647"}) {
        // The start is Sunday 5 January, which is in the MO,SU list and matches the -1SU rule in
        // January. So the start itself can be the first date.
        Outcome run = Expand(text, "20250105T200000", "20250105T210000", {}, {}, "99991231T235959");
        EXPECT_LE(run.starts.size(), 2u) << text;
        EXPECT_GE(run.starts.size(), 1u) << text;
    }
    // A negative count counts nothing: the limit ends the rule.
    Outcome negative = Expand("FREQ=DAILY;COUNT=-1", "20250101T200000", "20250101T210000", {}, {}, "20250103T120000");
    EXPECT_EQ(negative.starts, (Dates{"20250101T200000", "20250102T200000"}));
}

// A weekday value beyond Sunday is not rejected. It shifts the match forward by that many days,
// like any other entry.
TEST(Expand, WeekdayOutsideTheWeekMovesAsAnyEntry)
{
    OrvRRule rule;
    rule.frequency = ORV_FREQ_WEEKLY;
    rule.count = 2;
    // Starting on Monday 2025-01-06, the value 10 lands on Wednesday 15 January. The start day
    // itself is not an occurrence, since it does not match.
    rule.byDay = {{0, 10}}; // Monday + 9 days: the Wednesday of the next week
    Dates got;
    // The end argument is ignored by this callback; only the starts are compared.
    rule.Expand(OrvCalTime(2025, 1, 6, 20), OrvCalTime(2025, 1, 6, 21), {}, {}, ZafUTimeData(2026, 1, 1),
                [&](const ZafUTimeData& s, const ZafUTimeData&) { got.push_back(Text(s)); });
    // The series keeps its weekly step: 15 January, then 22 January.
    EXPECT_EQ(got, (Dates{"20250115T200000", "20250122T200000"}));
}

// Without a rule, an exception on the event's own date leaves the single occurrence in place.
TEST(Expand, ExceptionDatesAreNotCheckedForTheEventsOwnStartWithoutRule)
{
    // The exception is at midnight on the start's date, which matches by date alone.
    Outcome run = Expand("", "20250101T200000", "20250101T210000", {"20250101T000000"});
    EXPECT_EQ(run.starts, (Dates{"20250101T200000"}));
    // With a rule the start day itself is skipped.
    run = Expand("FREQ=DAILY;COUNT=2", "20250101T200000", "20250101T210000", {"20250101T000000"});
    // With a rule, the same exception removes 1 January but still uses up one of the two counted
    // dates. Only 2 January is left.
    EXPECT_EQ(run.starts, (Dates{"20250102T200000"}));
}

} // namespace
