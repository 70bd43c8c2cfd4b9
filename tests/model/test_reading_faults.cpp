// Reading and writing faults of foreign calendars: exceptions of events
// without a rule, files of several calendar blocks, quotes that belong to
// a text, whole days that end on their own day, and date lists with values
// that are none of their forms. The tests run in Europe/Berlin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"

namespace {

std::vector<std::string> Starts(OrvCalendar& calendar)
{
    calendar.RebuildOccurrences();
    std::vector<std::string> starts;
    for (OrvElement* e = calendar.occurrences.First(); e; e = e->Next())
        starts.push_back(OrvCalTime(static_cast<OrvEventDate*>(e)->start).Text());
    return starts;
}

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Deepest nesting of BEGIN and END lines, and whether some VCALENDAR opens
// while another is open.
struct Nesting {
    int depth = 0;
    bool calendarInCalendar = false;
};

Nesting NestingOf(const std::string& text)
{
    Nesting result;
    std::vector<std::string> open;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("BEGIN:", 0) == 0) {
            const std::string name = line.substr(6);
            for (const std::string& o : open)
                if (o == "VCALENDAR" && name == "VCALENDAR") result.calendarInCalendar = true;
            open.push_back(name);
            result.depth = std::max(result.depth, static_cast<int>(open.size()));
        } else if (line.rfind("END:", 0) == 0 && !open.empty()) {
            open.pop_back();
        }
    }
    return result;
}

// A text as the user sees it.
std::string Shown(const OrvCalendarComponent& event, int kind)
{
    return OrvUnescapeText(kind == ORVP_SUMMARY ? event.summary : event.description);
}

}  // namespace

// An EXDATE takes the date of an event without a rule as it takes one of a
// series; the event's further dates stay.
TEST(OrvReadingFaults, ExceptionsOfEventsWithoutARule)
{
    struct Case {
        const char* name;
        const char* lines;
        std::vector<std::string> starts;
    };
    const std::vector<Case> cases = {
        {"excepted", "DTSTART:20270115T100000\nEXDATE:20270115T100000\n", {}},
        {"another day excepted", "DTSTART:20270115T100000\nEXDATE:20270116T100000\n", {"20270115T100000"}},
        {"excepted, further date stays", "DTSTART:20270115T100000\nEXDATE:20270115T100000\nRDATE:20270120T100000\n",
         {"20270120T100000"}},
        {"whole day excepted", "DTSTART;VALUE=DATE:20270115\nEXDATE;VALUE=DATE:20270115\n", {}},
        // New York 20:00 is 02:00 of the next day here; both move alike.
        {"excepted in its zone",
         "DTSTART;TZID=America/New_York:20270115T200000\nEXDATE;TZID=America/New_York:20270115T200000\n", {}},
        {"excepted in UTC", "DTSTART:20270115T090000Z\nEXDATE:20270115T090000Z\n", {}},
        {"series still excepted", "DTSTART:20270115T100000\nRRULE:FREQ=DAILY;COUNT=2\nEXDATE:20270115T100000\n",
         {"20270116T100000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calendar = EventCalendar(std::string("UID:x\n") + c.lines);
        EXPECT_EQ(Starts(*calendar), c.starts);
        // And after a save.
        auto again = ReadCalendar(calendar->Text());
        EXPECT_EQ(Starts(*again), c.starts);
    }
}

// Each calendar block of a file is a calendar of the document, whatever
// the block before it left open; all their events are shown, and neither
// the file nor the export puts a calendar inside another.
TEST(OrvReadingFaults, SeveralCalendarBlocks)
{
    const std::string second = "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:b\nSUMMARY:B\nDTSTART:20270102T100000\n"
                               "END:VEVENT\nEND:VCALENDAR\n";
    const std::string event = "BEGIN:VEVENT\nUID:a\nSUMMARY:A\nDTSTART:20270101T100000\n";
    struct Case {
        const char* name;
        std::string first;   // the text before the second block
        size_t calendars;
        std::vector<std::string> starts;
    };
    const std::vector<Case> cases = {
        {"both closed", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + "END:VEVENT\nEND:VCALENDAR\n", 2,
         {"20270101T100000", "20270102T100000"}},
        {"calendar left open", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + "END:VEVENT\n", 2,
         {"20270101T100000", "20270102T100000"}},
        {"event left open", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event, 2, {"20270101T100000", "20270102T100000"}},
        // Its END closes the event with the alarm left open inside it.
        {"alarm left open", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + "BEGIN:VALARM\nACTION:DISPLAY\nEND:VEVENT\n" +
                                "END:VCALENDAR\n",
         2, {"20270101T100000", "20270102T100000"}},
        {"unknown block left open",
         "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + "END:VEVENT\nBEGIN:X-THING\nX-A:1\n", 2,
         {"20270101T100000", "20270102T100000"}},
        {"three blocks", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + "END:VEVENT\nEND:VCALENDAR\n" + second, 3,
         {"20270101T100000", "20270102T100000", "20270102T100000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calendar = ReadCalendar(c.first + second);
        ASSERT_EQ(static_cast<size_t>(calendar->components.Count()), c.calendars);
        for (int i = 0; i < calendar->components.Count(); ++i) {
            const OrvCalendarComponent* block = calendar->Component(i);
            EXPECT_TRUE(block->IsA(ORV_VCALENDAR));
            for (OrvElement* e = block->children.First(); e; e = e->Next())
                EXPECT_FALSE(static_cast<OrvCalendarComponent*>(e)->IsA(ORV_VCALENDAR));
        }
        EXPECT_EQ(Starts(*calendar), c.starts);
        const std::string text = calendar->Text();
        EXPECT_FALSE(NestingOf(text).calendarInCalendar) << text;
        EXPECT_EQ(Count(text, "BEGIN:VCALENDAR\n"), c.calendars);
        auto again = ReadCalendar(text);
        EXPECT_EQ(again->Text(), text);
        EXPECT_EQ(Starts(*again), c.starts);
        const std::string exported = OrvExportText(*calendar);
        EXPECT_EQ(Count(exported, "BEGIN:VCALENDAR\n"), 1u) << exported;
        EXPECT_EQ(Count(exported, "BEGIN:VEVENT\n"), c.starts.size());
    }
}

// Quotes of another program's texts are the texts'; the program's own
// dialect (events with its extension lines) keeps wrapping texts in them.
TEST(OrvReadingFaults, QuotesThatBelongToTheText)
{
    struct Case {
        const char* name;
        const char* lines;
        int kind;
        const char* shown;
        const char* exported;   // the line in the export
    };
    const std::vector<Case> cases = {
        {"foreign title in quotes", "SUMMARY:\"Bioökonomie-Tag\"\n", ORVP_SUMMARY, "\"Bioökonomie-Tag\"",
         "SUMMARY:\"Bioökonomie-Tag\"\n"},
        {"foreign quotes inside and at the end", "SUMMARY:und\"so\"\n", ORVP_SUMMARY, "und\"so\"",
         "SUMMARY:und\"so\"\n"},
        {"foreign description", "DESCRIPTION:\"Zitat\" am Anfang\n", ORVP_DESCRIPTION, "\"Zitat\" am Anfang",
         "DESCRIPTION:\"Zitat\" am Anfang\n"},
        {"own dialect", "SUMMARY:\"Party\"\nX-ORV-EVENTID:7\n", ORVP_SUMMARY, "Party", "SUMMARY:Party\n"},
        {"own dialect, extension line first", "X-ORV-EVENTID:7\nSUMMARY:\"Party\"\n", ORVP_SUMMARY, "Party",
         "SUMMARY:Party\n"},
        {"own dialect description", "DESCRIPTION:\"Ort#p Saal\"\nX-ORV-EVENTID:7\n", ORVP_DESCRIPTION, "Ort: Saal",
         "DESCRIPTION:Ort: Saal\n"},
        {"own dialect, quotes of the text escaped", "SUMMARY:#'Party#'\nX-ORV-EVENTID:7\n", ORVP_SUMMARY,
         "\"Party\"", "SUMMARY:\"Party\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calendar = EventCalendar(std::string("UID:x\nDTSTART:20270115T100000\n") + c.lines);
        EXPECT_EQ(Shown(*FirstEvent(*calendar), c.kind), c.shown);
        EXPECT_NE(OrvExportText(*calendar).find(c.exported), std::string::npos) << OrvExportText(*calendar);
        // The program's file and the text that goes to the portal keep them.
        auto again = ReadCalendar(calendar->Text());
        EXPECT_EQ(Shown(*FirstEvent(*again), c.kind), c.shown);
        EXPECT_EQ(again->Text(), calendar->Text());
        auto uploaded = ReadCalendar("BEGIN:VCALENDAR\n" + OrvComponentText(*FirstEvent(*calendar)) + "END:VCALENDAR\n");
        EXPECT_EQ(Shown(*FirstEvent(*uploaded), c.kind), c.shown);
    }
}

// A whole day whose DTEND is its DTSTART stays so in the file and in the
// export; the day is shown once.
TEST(OrvReadingFaults, WholeDayEndingOnItsOwnDay)
{
    struct Case {
        const char* name;
        const char* lines;
        const char* saved;      // DTEND line of the program's file
        const char* exported;   // DTEND line of the export, "" for none
    };
    const std::vector<Case> cases = {
        {"end on the start day", "DTSTART;VALUE=DATE:20270101\nDTEND;VALUE=DATE:20270101\n",
         "DTEND;VALUE=DATE:20270101\n", "DTEND;VALUE=DATE:20270101\n"},
        {"end the day after", "DTSTART;VALUE=DATE:20270101\nDTEND;VALUE=DATE:20270102\n",
         "DTEND;VALUE=DATE:20270102\n", "DTEND;VALUE=DATE:20270102\n"},
        {"bare dates", "DTSTART:20270101\nDTEND:20270101\n", "DTEND;VALUE=DATE:20270101\n",
         "DTEND;VALUE=DATE:20270101\n"},
        // A time that lasts no time needs no end for other programs.
        {"times", "DTSTART:20270101T100000\nDTEND:20270101T100000\n", "DTEND:20270101T100000\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calendar = EventCalendar(std::string("UID:x\nSUMMARY:s\n") + c.lines);
        EXPECT_NE(calendar->Text().find(c.saved), std::string::npos) << calendar->Text();
        const std::string exported = OrvExportText(*calendar);
        if (*c.exported)
            EXPECT_NE(exported.find(c.exported), std::string::npos) << exported;
        else
            EXPECT_EQ(exported.find("DTEND"), std::string::npos) << exported;
        EXPECT_EQ(Starts(*calendar).size(), 1u);
        EXPECT_EQ(calendar->OccurrencesOn(ZafUTimeData(2027, 1, 1)).size(), 1u);
        EXPECT_EQ(calendar->OccurrencesOn(ZafUTimeData(2027, 1, 2)).size(), 0u);
    }
}

// A value of an RDATE or EXDATE line that is none of the list's forms (a
// date with "Z") names no date and is written back as it came, in the
// program's file and in the export alike; the valid values of its line
// are read as ever.
TEST(OrvReadingFaults, DateListValuesInvalidAsWritten)
{
    struct Case {
        const char* line;
        size_t exDates, rDates;
        const char* kept;   // the line of the invalid values, "" for none
    };
    const std::vector<Case> cases = {
        {"RDATE:20131210Z", 0, 0, "RDATE:20131210Z"},
        {"RDATE;VALUE=DATE:20131210Z", 0, 0, "RDATE;VALUE=DATE:20131210Z"},
        {"EXDATE:20131210Z", 0, 0, "EXDATE:20131210Z"},
        {"EXDATE:20131210Z,20270102T100000", 1, 0, "EXDATE:20131210Z"},
        {"EXDATE:2027-01-02,20270103", 1, 0, "EXDATE:2027-01-02"},
        {"RDATE;TZID=Europe/Berlin:20270105T1000,20270106T100000", 0, 1, "RDATE;TZID=Europe/Berlin:20270105T1000"},
        {"RDATE:20270105T100000Z", 0, 1, ""},
        {"RDATE;VALUE=DATE:20270105", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto calendar = EventCalendar(std::string("UID:x\nSUMMARY:s\nDTSTART:20270101T100000\n") + c.line + "\n");
        const OrvCalendarComponent& event = *FirstEvent(*calendar);
        EXPECT_EQ(event.exDates.size(), c.exDates);
        EXPECT_EQ(std::as_const(event).Extra().rDates.size(), c.rDates);
        const std::string text = calendar->Text();
        const std::string exported = OrvExportText(*calendar);
        if (*c.kept) {
            EXPECT_NE(text.find(std::string("\n") + c.kept + "\n"), std::string::npos) << text;
            EXPECT_NE(exported.find(std::string("\n") + c.kept + "\n"), std::string::npos) << exported;
        }
        // Written once, the file reads back to itself.
        EXPECT_EQ(ReadCalendar(text)->Text(), text);
    }
}
