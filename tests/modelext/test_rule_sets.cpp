// Events with more than one rule: several RRULE lines (each with its own
// COUNT, a date made twice is one occurrence), EXRULE, and RDATE periods
// with their own end; every such line is written back as it was read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"

namespace {

std::string Event(const std::string& lines)
{
    return "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:set\nSUMMARY:Probe\n"
           "DTSTART:20250106T190000\nDTEND:20250106T210000\n" +
           lines + "END:VEVENT\nEND:VCALENDAR\n";
}

// "start-end" of every occurrence, ends as HHMM.
std::vector<std::string> Dates(OrvCalendar& calendar)
{
    calendar.RebuildOccurrences();
    std::vector<std::string> out;
    for (OrvElement* e = calendar.occurrences.First(); e; e = e->Next()) {
        const auto* date = static_cast<OrvEventDate*>(e);
        char text[64];
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d-%02d%02d", date->start.Year(), date->start.Month(),
                      date->start.Day(), date->start.Hour(), date->start.Minute(), date->end.Hour(),
                      date->end.Minute());
        out.push_back(text);
    }
    return out;
}

struct SetCase {
    const char* name;
    const char* lines;
    std::vector<std::string> dates;
    std::vector<std::string> written; // lines the saved text must hold
};

class RuleSets : public ::testing::TestWithParam<SetCase> {};

TEST_P(RuleSets, DatesAndLinesSurviveASaveAndALoad)
{
    const SetCase& c = GetParam();
    OrvCalendar calendar;
    calendar.horizon = ZafUTimeData(2026, 1, 1, 12, 0, 0);
    calendar.LoadText(Event(c.lines));
    EXPECT_EQ(Dates(calendar), c.dates);

    const std::string saved = calendar.Text();
    for (const std::string& line : c.written) EXPECT_NE(saved.find(line + "\n"), std::string::npos) << line << "\n" << saved;
    OrvCalendar again;
    again.horizon = calendar.horizon;
    again.LoadText(saved);
    EXPECT_EQ(Dates(again), c.dates);
    EXPECT_EQ(again.Text(), saved);

    // Other programs get the same lines (without the dialect's ';').
    const std::string exported = OrvExportText(calendar);
    for (std::string line : c.written) {
        while (!line.empty() && line.back() == ';') line.pop_back();
        EXPECT_NE(exported.find(line + "\n"), std::string::npos) << line << "\n" << exported;
    }
}

// 2025-01-06 is a Monday.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleSets,
    ::testing::Values(
        // Merged into one rule the two lines gave Mondays and Thursdays
        // three times in all.
        SetCase{"TwoRulesEachWithItsCount",
                "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2\n",
                {"20250106T1900-2100", "20250109T1900-2100", "20250113T1900-2100", "20250116T1900-2100",
                 "20250120T1900-2100"},
                {"RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3;", "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2"}},
        SetCase{"DateOfTwoRulesOnce", "RRULE:FREQ=WEEKLY;COUNT=2\nRRULE:FREQ=DAILY;COUNT=3\n",
                {"20250106T1900-2100", "20250107T1900-2100", "20250108T1900-2100", "20250113T1900-2100"},
                {"RRULE:FREQ=WEEKLY;COUNT=2;", "RRULE:FREQ=DAILY;COUNT=3"}},
        SetCase{"ExceptionRuleTakesWeekends", "RRULE:FREQ=DAILY;COUNT=8\nEXRULE:FREQ=WEEKLY;BYDAY=SA,SU\n",
                {"20250106T1900-2100", "20250107T1900-2100", "20250108T1900-2100", "20250109T1900-2100",
                 "20250110T1900-2100", "20250113T1900-2100"},
                {"RRULE:FREQ=DAILY;COUNT=8;", "EXRULE:FREQ=WEEKLY;BYDAY=SA,SU"}},
        // EXRULE matches to the second: another time of day stays.
        SetCase{"ExceptionRuleAtAnotherTimeTakesNothing",
                "RRULE:FREQ=DAILY;COUNT=2\nEXRULE:FREQ=DAILY;BYHOUR=8;COUNT=5\n",
                {"20250106T1900-2100", "20250107T1900-2100"},
                {"EXRULE:FREQ=DAILY;BYHOUR=8;COUNT=5"}},
        SetCase{"PeriodsBringTheirEnds",
                "RRULE:FREQ=WEEKLY;COUNT=2\nRDATE;VALUE=PERIOD:20250108T150000/PT2H30M,20250109T080000/"
                "20250109T093000\n",
                {"20250106T1900-2100", "20250113T1900-2100", "20250108T1500-1730", "20250109T0800-0930"},
                {"RDATE;VALUE=PERIOD:20250108T150000/PT2H30M,20250109T080000/20250109T093000"}},
        // Written back from the rule's fields, the set position included.
        SetCase{"LastWorkdayBySetPosition", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3\n",
                {"20250131T1900-2100", "20250228T1900-2100", "20250331T1900-2100"},
                {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;COUNT=3;BYSETPOS=-1;"}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One date of a series edited on its own: the copy keeps none of the
// series' rules, further dates or exception rules, as fields or as lines.
TEST(RuleSets, DroppingTheRecurrenceLeavesOneDate)
{
    OrvCalendar calendar;
    calendar.horizon = ZafUTimeData(2026, 1, 1, 12, 0, 0);
    calendar.LoadText(Event("RRULE:FREQ=DAILY;COUNT=3\nRRULE:FREQ=WEEKLY;COUNT=5\nEXRULE:FREQ=MONTHLY\n"
                            "RDATE;VALUE=PERIOD:20250108T150000/PT1H\nRDATE:20250110T190000\n"
                            "EXDATE:20250107T190000\nX-KEPT:1\n"));
    // Jan 8, 13, 20, 27 and Feb 3 of the rules (Jan 6 taken by the
    // exception rule, Jan 7 by EXDATE) and the two further dates.
    ASSERT_EQ(Dates(calendar).size(), 7u);
    ASSERT_EQ(calendar.events.size(), 1u);
    calendar.events[0]->DropRecurrence();
    EXPECT_EQ(Dates(calendar), (std::vector<std::string>{"20250106T1900-2100"}));
    const std::string text = calendar.Text();
    for (const char* gone : {"RRULE", "EXRULE", "RDATE"}) EXPECT_EQ(text.find(gone), std::string::npos) << text;
    EXPECT_NE(text.find("X-KEPT:1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EXDATE"), std::string::npos) << text;
}

} // namespace
