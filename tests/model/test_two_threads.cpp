// Large calendars are read in two parts at once, the second on a thread of
// its own from an event line in the middle, and their occurrences are made
// in two halves at once. Whatever the text holds around that line, and
// whatever the events of one half do to those of the other, the document
// and its occurrences must be the ones a single thread gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"
#include "ForeignFiles.h"
#include "ModelTestSupport.h"

namespace {

// Every component of the tree knows its parent and the document holding it.
void ExpectTreeOf(const OrvCalendar& document, const OrvCalendarComponent& component,
                  const OrvCalendarComponent* parent, const std::string& where)
{
    // A component's document pointer must be the very document being checked, and `where` together
    // with the component name says which reading and which block failed.
    EXPECT_EQ(component.document, &document) << where << " " << component.name;
    EXPECT_EQ(component.parent, parent) << where << " " << component.name;
    // Walks the children through the element list's First/Next links and recurses, passing this
    // component as the parent each child must name.
    for (OrvElement* e = component.children.First(); e; e = e->Next())
        ExpectTreeOf(document, *static_cast<OrvCalendarComponent*>(e), &component, where);
}

// What a reading leaves: the text written back, the export for other
// programs, the occurrences and a sound tree.
struct Reading {
    // The document's own text as Text() writes it back.
    std::string text;
    // The export with DTSTAMP lines left out, so two exports made at different moments can match.
    std::string exported;
    int events = 0;
    int occurrences = 0;
    // The defaulted comparison checks all four fields member by member, which lets ASSERT_EQ
    // compare two readings directly.
    bool operator==(const Reading&) const = default;
};

Reading Read(OrvCalendar& document, const std::string& where)
{
    // A fixed horizon keeps the occurrence count independent of the day the test runs; the rebuild
    // after it uses this horizon.
    document.horizon.Set(2030, 1, 1, 12, 0, 0, 0);
    document.RebuildOccurrences();
    // After a reading, the document's cursor is expected to be left null.
    EXPECT_EQ(document.cursor, nullptr) << where;
    for (OrvElement* e = document.components.First(); e; e = e->Next())
        ExpectTreeOf(document, *static_cast<OrvCalendarComponent*>(e), nullptr, where);
    // The export stamps events without DTSTAMP with the time of export.
    std::string exported;
    // Each logical line is passed in turn; `rfind` at position 0 is a prefix test, so only lines
    // that begin with DTSTAMP: are dropped.
    OrvSplitLogicalLines(OrvExportText(document), [&exported](const std::string& line) {
        if (line.rfind("DTSTAMP:", 0) != 0) exported += line + "\n";
    });
    // The event count is taken from `events.size()` and narrowed to int to match the field.
    return {document.Text(), exported, static_cast<int>(document.events.size()), document.occurrences.Count()};
}

Reading InOneGo(const std::string& text)
{
    OrvCalendar document;
    // Below the size that takes a second thread: read in order.
    OrvReadCalendarTextInParts(document, text, text.size());
    return Read(document, "one go");
}

// Reads the text in parts split at every line that could start the second
// part and compares each with reading in one go.
void ExpectEverySplitGivesTheSameDocument(const std::string& name, const std::string& text)
{
    const Reading whole = InOneGo(text);
    int splits = 0;
    // Starting at 1 keeps `text[from - 1]` in range; a split is tried only right after a line
    // break, whether LF or a lone CR.
    for (size_t from = 1; from < text.size(); ++from) {
        if (text[from - 1] != '\n' && text[from - 1] != '\r') continue;
        // `compare` with fewer than 12 characters left compares a shorter piece and so never
        // matches. In "BEGIN:VCALENDAR\nBEGIN:VEVENT", the 15-character first line and its LF put
        // the split at 16.
        if (text.compare(from, 12, "BEGIN:VEVENT") != 0) continue;
        ++splits;
        OrvCalendar document;
        OrvReadCalendarTextInParts(document, text, from);
        const std::string where = name + " split at " + std::to_string(from);
        // ASSERT_EQ returns from this function, so the first split that differs ends the checks
        // for this text.
        ASSERT_EQ(Read(document, where), whole) << where;
    }
    // A text with no event line at the start of a line would test nothing, so it fails here.
    EXPECT_GT(splits, 0) << name << ": no event line to split at";
}

TEST(ReadingInParts, ForeignFilesGiveTheSameDocumentWhereverTheyAreSplit)
{
    for (const ForeignFile& file : ForeignFiles()) {
        // Files without any event block are skipped, since the check on split points would fail
        // for them.
        if (file.content.find("BEGIN:VEVENT") == std::string::npos) continue;
        ExpectEverySplitGivesTheSameDocument(file.name, file.content);
    }
}

TEST(ReadingInParts, WhatTheSecondPartCannotHoldIsReadInOrder)
{
    const std::string event = "BEGIN:VEVENT\nUID:e1\nDTSTART:20260310T180000\nSUMMARY:Salsa\nEND:VEVENT\n";
    // Its TZID names the zone that the block below defines; one case places that definition after
    // two of these events.
    const std::string zoned =
        "BEGIN:VEVENT\nUID:z1\nDTSTART;TZID=America/New_York:20260310T090000\nSUMMARY:Call\nEND:VEVENT\n";
    const std::string zone =
        "BEGIN:VTIMEZONE\nTZID:America/New_York\nBEGIN:STANDARD\nDTSTART:19701101T020000\n"
        "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\nEND:VTIMEZONE\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "BEGIN:VCALENDAR\nVERSION:2.0\n" + event + event + event + "END:VCALENDAR\n"},
        {"calendar properties after the events",
         "BEGIN:VCALENDAR\n" + event + event + "X-WR-CALNAME:Kurse\nMETHOD:PUBLISH\n" + event + "END:VCALENDAR\n"},
        {"a kept line of the calendar block after the events",
         "BEGIN:VCALENDAR\n" + event + event + "x-lower:case\n" + event + "END:VCALENDAR\n"},
        {"two calendar blocks",
         "BEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\nBEGIN:VCALENDAR\nX-WR-CALNAME:B\n" + event +
             "END:VCALENDAR\n"},
        {"an event after the calendar's end", "BEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\n" + event},
        {"an event before any calendar", event + "BEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\n"},
        {"event lines inside a block of an unknown kind",
         "BEGIN:VCALENDAR\n" + event + "BEGIN:VAVAILABILITY\n" + event + event + "END:VAVAILABILITY\n" + event +
             "END:VCALENDAR\n"},
        {"a block of an unknown kind in the calendar after the events",
         "BEGIN:VCALENDAR\n" + event + event + "BEGIN:VAVAILABILITY\nUID:a\nEND:VAVAILABILITY\n" + event +
             "END:VCALENDAR\n"},
        {"event lines in an unknown block the text leaves open",
         "BEGIN:VCALENDAR\n" + event + "BEGIN:VAVAILABILITY\n" + event + event},
        {"an unknown block left open",
         "BEGIN:VCALENDAR\n" + event + event + "BEGIN:VEVENT\nUID:o\nBEGIN:X-OPEN\nX-A:1\n"},
        {"no ends at all", "BEGIN:VCALENDAR\n" + event + event + "BEGIN:VEVENT\nUID:last\nSUMMARY:Offen\n"},
        {"an event inside an event",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:outer\n" + event + event + "END:VEVENT\n" + event + "END:VCALENDAR\n"},
        {"stray ends", "BEGIN:VCALENDAR\n" + event + "END:VEVENT\n" + event + "END:VEVENT\nEND:VEVENT\n" + event},
        {"a zone defined after the events that use it",
         "BEGIN:VCALENDAR\n" + zoned + zoned + zone + zoned + "END:VCALENDAR\n"},
        {"alarms below the events",
         "BEGIN:VCALENDAR\n" + event + "BEGIN:VEVENT\nUID:a1\nDTSTART:20260311T100000\nBEGIN:VALARM\n"
                                       "ACTION:DISPLAY\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT\n" + event +
             "END:VCALENDAR\n"},
        {"a byte-order mark and CR LF", "\xef\xbb\xbf" + CRLF("BEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\n")},
        {"lone carriage returns", [&] {
             // Turning every LF into CR leaves lone carriage returns as the only line breaks, so
             // split points are found only through the '\r' test.
             std::string text = "BEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\n";
             for (char& c : text)
                 if (c == '\n') c = '\r';
             return text;
         }()},
    };
    for (const Case& c : cases) ExpectEverySplitGivesTheSameDocument(c.name, c.text);
}

TEST(ReadingInParts, BlocksNestedTooDeepAroundTheSplit)
{
    // The depth bound counts from the calendar block in both parts alike.
    std::string text = "BEGIN:VCALENDAR\n";
    // Opens ORV_MAX_NESTING + 2 events inside one another below the calendar block. Each one stays
    // open until the matching ends that follow.
    for (int depth = 0; depth < ORV_MAX_NESTING + 2; ++depth) text += "BEGIN:VEVENT\nUID:d" + std::to_string(depth) + "\n";
    for (int depth = 0; depth < ORV_MAX_NESTING + 2; ++depth) text += "END:VEVENT\n";
    // A closing event after the deep part gives a split point that lies past all the nesting.
    text += "BEGIN:VEVENT\nUID:after\nEND:VEVENT\nEND:VCALENDAR\n";
    ExpectEverySplitGivesTheSameDocument("deep", text);
}

// A calendar large enough to be read in two parts, with the kinds of
// content that cross the middle: zones, alarms, kept blocks, folded lines.
std::string LargeCalendar(int events, const std::string& tail)
{
    // Lines end in CR LF, as they do in the large cases.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (int i = 0; i < events; ++i) {
        char start[32];
        // The modulo ranges keep months 1–12, days 1–28 and hours 8–19, so every date is valid.
        // For i = 13 this gives 20260214T090000.
        std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000", 1 + i % 12, 1 + i % 28, 8 + i % 12);
        text += "BEGIN:VEVENT\r\nUID:large-" + std::to_string(i) + "\r\nDTSTART;TZID=Europe/Berlin:" + start +
                "\r\nSUMMARY:Kurs " + std::to_string(i) + "\r\nDESCRIPTION:Eine lange Beschreibung, die gefaltet\r\n"
                " wird und weitergeht\r\n";
        // Index 0 is divisible by 7, 11 and 13, so the first event gets a rule, an alarm and a
        // kept X-NOTE block.
        if (i % 7 == 0) text += "RRULE:FREQ=WEEKLY;COUNT=3\r\n";
        if (i % 11 == 0) text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n";
        if (i % 13 == 0) text += "BEGIN:X-NOTE\r\nX-TEXT:keep\r\nEND:X-NOTE\r\n";
        text += "END:VEVENT\r\n";
    }
    // The tail is added as given and may leave the text cut off in the middle of a block.
    return text + tail;
}

TEST(ReadingInParts, LargeFilesReadInPartsAsInOneGo)
{
    ScratchDir dir;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", LargeCalendar(6000, "END:VCALENDAR\r\n")},
        {"calendar name at the end", LargeCalendar(6000, "X-WR-CALNAME:Ende\r\nEND:VCALENDAR\r\n")},
        {"cut off in an event", LargeCalendar(6000, "BEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:Abgeschnit")},
        {"no event in the second half",
         LargeCalendar(3000, "BEGIN:VAVAILABILITY\r\n" + std::string(900000, 'x') + "\r\nEND:VAVAILABILITY\r\nEND:VCALENDAR\r\n")},
    };
    for (const auto& c : cases) {
        // Each case must be larger than 1 MiB (1 << 20 bytes).
        ASSERT_GT(c.text.size(), size_t{1} << 20) << c.name;
        // A memory stream is no regular file: read in order.
        OrvCalendar inOrder;
        // fmemopen reads straight from the string's buffer; the const_cast is needed only because
        // its signature takes a non-const pointer.
        std::FILE* stream = ::fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "rb");
        ASSERT_NE(stream, nullptr);
        OrvReadCalendarFile(inOrder, stream);
        std::fclose(stream);
        const Reading whole = Read(inOrder, c.name);

        OrvCalendar fromFile;
        // The same text is loaded through a real file in the scratch directory and again from
        // memory through LoadText, and both must match the in-order reading.
        fromFile.Load(dir.Write("large.ics", c.text));
        EXPECT_EQ(Read(fromFile, c.name), whole) << c.name;
        OrvCalendar fromText;
        fromText.LoadText(c.text);
        EXPECT_EQ(Read(fromText, c.name), whole) << c.name;
    }
}

TEST(ReadingInParts, ADocumentThatTracesSeesEveryLineInOrder)
{
    struct Tracing : OrvCalendar {
        std::vector<std::string> lines;
        void Trace(int code, const char* text) override
        {
            // Only traces with code 1 are recorded, in the order they arrive.
            if (code == 1) lines.emplace_back(text);
        }
    };
    const std::string text = LargeCalendar(4000, "END:VCALENDAR\r\n");
    std::vector<std::string> expected;
    // The expected list is every logical line of the text, in order, as OrvSplitLogicalLines
    // splits it.
    OrvSplitLogicalLines(text, [&expected](const std::string& line) { expected.push_back(line); });
    Tracing document;
    document.LoadText(text);
    EXPECT_EQ(document.lines, expected);
}

// The occurrence list, date by date.
struct Date {
    ZafUTimeData start;
    ZafUTimeData end;
    const OrvCalendarComponent* event;
    bool operator==(const Date& other) const
    {
        // Events are compared by pointer, which is meaningful only because both lists come from
        // the same document.
        return start == other.start && end == other.end && event == other.event;
    }
};

std::vector<Date> Dates(const OrvCalendar& document)
{
    std::vector<Date> dates;
    for (OrvElement* e = document.occurrences.First(); e; e = e->Next()) {
        // Each element of the occurrence list is taken as an OrvEventDate.
        const auto* date = static_cast<const OrvEventDate*>(e);
        dates.push_back({date->start, date->end, date->event});
    }
    return dates;
}

// What the day index gives for the days of March 2026, day by day.
std::vector<Date> MarchDays(OrvCalendar& document)
{
    std::vector<Date> dates;
    for (int day = 1; day <= 31; ++day)
        for (const OrvEventDate* date : document.OccurrencesOn(ZafUTimeData(2026, 3, day, 12, 0, 0)))
            dates.push_back({date->start, date->end, date->event});
    return dates;
}

// The same document rebuilt on one thread and on two (with two events
// already) gives the same list.
void ExpectTwoThreadsMakeTheSameDates(const std::string& name, const std::string& text, size_t cappedAt = 0)
{
    OrvCalendar document;
    OrvReadCalendarTextInParts(document, text, text.size());
    document.horizon.Set(2027, 6, 1, 12, 0, 0, 0);
    // The largest size_t is reached by no event count, so this rebuild stays on one thread.
    document.eventsForTwoThreads = static_cast<size_t>(-1);
    document.RebuildOccurrences();
    const std::vector<Date> one = Dates(document);
    const std::vector<Date> march = MarchDays(document);
    // When a cap is given, the one-thread list must have been cut at exactly that many dates.
    if (cappedAt) EXPECT_EQ(one.size(), cappedAt) << name;
    // A threshold of 2 sends every case to two threads, since each case holds at least two events.
    document.eventsForTwoThreads = 2;
    document.RebuildOccurrences();
    const std::vector<Date> two = Dates(document);
    // The sizes are compared first, so a length mismatch stops the test before the element-wise
    // comparison runs.
    ASSERT_EQ(two.size(), one.size()) << name;
    // EXPECT_TRUE is used because Date has no printer for EXPECT_EQ.
    EXPECT_TRUE(two == one) << name;
    // The day index follows the list made on two threads.
    EXPECT_TRUE(MarchDays(document) == march) << name;
}

std::string Event(const std::string& uid, const std::string& lines)
{
    return "BEGIN:VEVENT\nUID:" + uid + "\n" + lines + "END:VEVENT\n";
}

TEST(OccurrencesOnTwoThreads, EventsOfOneHalfActOnTheOther)
{
    // A weekly series of 8 dates starting on 3 March.
    const std::string series = Event("s", "DTSTART:20260303T180000\nDTEND:20260303T190000\nRRULE:FREQ=WEEKLY;COUNT=8\n");
    // Same UID with a RECURRENCE-ID: this moves the 10 March date of the series to 20:00,
    // whichever side of the series it is read on.
    const std::string moved =
        Event("s", "RECURRENCE-ID:20260310T180000\nDTSTART:20260310T200000\nDTEND:20260310T210000\n");
    const std::string single = Event("one", "DTSTART:20260310T090000\nDTEND:20260310T100000\n");
    const std::string zoned = Event("z", "DTSTART;TZID=America/New_York:20260301T090000\nRRULE:FREQ=DAILY;COUNT=20\n");
    // RDATE adds two dates and EXDATE removes the start itself.
    const std::string extra = Event("r", "DTSTART:20260302T100000\nRDATE:20260310T100000,20260311T100000\n"
                                         "EXDATE:20260302T100000\n");
    const std::string day = Event("d", "DTSTART;VALUE=DATE:20260309\nDTEND;VALUE=DATE:20260312\n");
    const struct {
        const char* name;
        std::string events;
    } cases[] = {
        {"a moved date before its series", moved + single + series},
        {"a moved date after its series", series + single + moved},
        {"zones, further dates, whole days", single + zoned + extra + day + series + single},
        {"one event", single + single},
    };
    for (const auto& c : cases)
        ExpectTwoThreadsMakeTheSameDates(c.name, "BEGIN:VCALENDAR\n" + c.events + "END:VCALENDAR\n");
}

TEST(OccurrencesOnTwoThreads, TheCapCutsTheSameDates)
{
    // Each rule makes an hourly date up to the horizon (about 10 800 of
    // them); 100 of them overrun the cap.
    auto hourly = [](int count, int from) {
        std::string events;
        for (int i = from; i < from + count; ++i)
            events += Event("h" + std::to_string(i), "DTSTART:20260101T" + std::to_string(10 + i % 10) +
                                                          "0000\nRRULE:FREQ=HOURLY;UNTIL=99991231T235959\n");
        return events;
    };
    auto singles = [](int count) {
        std::string events;
        for (int i = 0; i < count; ++i)
            events += Event("p" + std::to_string(i), "DTSTART:20260310T1" + std::to_string(i % 10) + "0000\n");
        return events;
    };
    const struct {
        const char* name;
        std::string events;
    } cases[] = {
        {"the first half reaches the cap", hourly(100, 0) + singles(100)},
        {"the second half reaches the cap", singles(100) + hourly(100, 0)},
        {"each half below the cap, both above it", hourly(60, 0) + hourly(60, 60)},
    };
    for (const auto& c : cases)
        ExpectTwoThreadsMakeTheSameDates(c.name, "BEGIN:VCALENDAR\n" + c.events + "END:VCALENDAR\n",
                                         ORV_MAX_OCCURRENCES);
}

}  // namespace
