// Calendar files as other programs write them, and broken ones; shared by
// the reader tests and the orvcal tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"

// One fixture: the raw bytes of a file together with what reading it must yield; name labels the
// case, content is what the reader gets, and check, when not null, inspects the parsed calendar
// after the counts have been compared.
struct ForeignFile {
    const char* name;
    std::string content;
    int events;        // events directly below the calendar blocks
    int occurrences;   // with a horizon of 2030-01-01 12:00; -1: not checked
    std::function<void(const OrvCalendar&)> check;
    bool lineEndsFree = true;   // CR LF or LF give the same document
};

// Puts a CR before every LF, so "A\nB" becomes "A\r\nB"; the input must hold bare LF only, since
// an existing CR LF would become CR CR LF.
inline std::string CRLF(const std::string& text)
{
    // The result grows by one byte per line, so its size is the input's size plus its count of LF.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Gives null for an index past the last event instead of reading outside the vector, so a check
// can test a file that yields fewer events than it expects.
inline const OrvCalendarComponent* EventNo(const OrvCalendar& calendar, size_t index)
{
    return index < calendar.events.size() ? calendar.events[index] : nullptr;
}

// Deterministic bytes of every value, NUL included.
inline std::string Junk(size_t size, unsigned seed)
{
    // The same size and seed always give the same bytes, so a failure on this input can be
    // repeated exactly.
    std::string junk;
    for (size_t i = 0; i < size; ++i) {
        // A multiply-add step on an unsigned value; its overflow wraps modulo 2^32 by the
        // language's rules, so the sequence is fully defined.
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 of the state become the byte, so any value from 0 to 255 can appear, NUL,
        // CR and LF included.
        junk += static_cast<char>((seed >> 16) & 0xFF);
    }
    return junk;
}

// Builds a fresh list on every call; content is held by value, so callers may change or reorder
// the entries they get.
inline std::vector<ForeignFile> ForeignFiles()
{
    // Each entry gives events counted directly below calendar blocks and occurrences up to the
    // horizon of 2030-01-01 12:00, or -1 where the occurrence count is not checked.
    std::vector<ForeignFile> files;

    // A web calendar's export: CR LF, a time zone block, zones on the
    // times, folded lines, attendees and an alarm.
    files.push_back({"google.ics",
                     CRLF("BEGIN:VCALENDAR\n"
                          "PRODID:-//Google Inc//Google Calendar 70.9054//EN\n"
                          "VERSION:2.0\n"
                          "CALSCALE:GREGORIAN\n"
                          "METHOD:PUBLISH\n"
                          "X-WR-CALNAME:Tanzgruppe\n"
                          "X-WR-TIMEZONE:Europe/Berlin\n"
                          "BEGIN:VTIMEZONE\n"
                          "TZID:Europe/Berlin\n"
                          "X-LIC-LOCATION:Europe/Berlin\n"
                          "BEGIN:DAYLIGHT\n"
                          "TZOFFSETFROM:+0100\n"
                          "TZOFFSETTO:+0200\n"
                          "TZNAME:CEST\n"
                          "DTSTART:19700329T020000\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                          "END:DAYLIGHT\n"
                          "BEGIN:STANDARD\n"
                          "TZOFFSETFROM:+0200\n"
                          "TZOFFSETTO:+0100\n"
                          "TZNAME:CET\n"
                          "DTSTART:19701025T030000\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                          "END:STANDARD\n"
                          "END:VTIMEZONE\n"
                          "BEGIN:VEVENT\n"
                          "DTSTART;TZID=Europe/Berlin:20250303T190000\n"
                          "DTEND;TZID=Europe/Berlin:20250303T203000\n"
                          "RRULE:FREQ=WEEKLY;WKST=MO;UNTIL=20250331T170000Z;BYDAY=MO\n"
                          "DTSTAMP:20250301T120000Z\n"
                          "UID:5q2v1c@google.com\n"
                          "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=Jana M\xc3\xbc\n"
                          " ller;X-NUM-GUESTS=0:mailto:jana@example.org\n"
                          "CREATED:20250220T101500Z\n"
                          "DESCRIPTION:Bitte p\xc3\xbcnktlich sein\\, wir fan\n"
                          " gen um 19 Uhr an.\n"
                          "LAST-MODIFIED:20250221T080000Z\n"
                          "LOCATION:Gemeindesaal\\, Kirchstra\xc3\x9f""e 3\\, 48143 M\xc3\xbcnster\n"
                          "SEQUENCE:2\n"
                          "STATUS:CONFIRMED\n"
                          "SUMMARY:Probe Showgruppe\n"
                          "TRANSP:OPAQUE\n"
                          "BEGIN:VALARM\n"
                          "ACTION:DISPLAY\n"
                          "DESCRIPTION:This is an event reminder\n"
                          "TRIGGER:-P0DT0H30M0S\n"
                          "END:VALARM\n"
                          "END:VEVENT\n"
                          "BEGIN:VEVENT\n"
                          "DTSTART;VALUE=DATE:20250315\n"
                          "DTEND;VALUE=DATE:20250316\n"
                          "UID:allday@google.com\n"
                          "SUMMARY:Tanzwochenende\n"
                          "END:VEVENT\n"
                          "BEGIN:VEVENT\n"
                          "DTSTART;TZID=Europe/Berlin:20250322T200000\n"
                          "DTEND;TZID=Europe/Berlin:20250323T010000\n"
                          "UID:single@google.com\n"
                          "SUMMARY:Ball\n"
                          "END:VEVENT\n"
                          "END:VCALENDAR\n"),
                     3, 7, [](const OrvCalendar& c) {
                         // The 7 occurrences of this file: the weekly rule gives Mondays 3, 10,
                         // 17, 24 and 31 March, the last at 19:00 CEST, which is 17:00Z and so
                         // equal to the inclusive UNTIL, plus the all-day event and the ball.
                         const OrvCalendarComponent* first = EventNo(c, 0);
                         ASSERT_NE(first, nullptr);
                         // The TZID parameter does not appear in Text(): the wall-clock time is
                         // kept as written.
                         EXPECT_EQ(first->dtStart.Text(), "20250303T190000");
                         // The fold's blank is gone.
                         EXPECT_EQ(first->description, "Bitte p\xc3\xbcnktlich sein\\, wir fangen um 19 Uhr an.");
                         // The one child is the VALARM block nested in the event.
                         EXPECT_EQ(first->children.Count(), 1);
                         // A date-only value reads as midnight of that day.
                         EXPECT_EQ(EventNo(c, 1)->dtStart.Text(), "20250315T000000");
                         EXPECT_EQ(EventNo(c, 1)->dtEnd.Text(), "20250316T000000");
                         // The first component below the calendar is its VTIMEZONE, whose two
                         // children are the DAYLIGHT and STANDARD blocks.
                         const OrvCalendarComponent* zone = c.Component(0)->Child(0);
                         EXPECT_EQ(zone->children.Count(), 2);
                     }});

    // A desktop mail program's export: quoted zone names, an HTML
    // description far longer than the line buffer, vendor properties.
    std::string html = "X-ALT-DESC;FMTTYPE=text/html:<!DOCTYPE HTML><html><body>";
    // 300 paragraphs of 15 to 17 bytes each make this property line about 5,000 bytes long.
    for (int i = 0; i < 300; ++i) html += "<p>Absatz " + std::to_string(i) + "</p>";
    // This LF is added outside CRLF(), so the long line ends with a bare LF between CR LF lines
    // and the file mixes both line ends.
    html += "</body></html>\n";
    files.push_back({"outlook.ics",
                     CRLF("BEGIN:VCALENDAR\n"
                          "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\n"
                          "VERSION:2.0\n"
                          "METHOD:PUBLISH\n"
                          "X-MS-OLK-FORCEINSPECTOROPEN:TRUE\n"
                          "BEGIN:VTIMEZONE\n"
                          "TZID:W. Europe Standard Time\n"
                          "BEGIN:STANDARD\n"
                          "DTSTART:16011028T030000\n"
                          "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\n"
                          "TZOFFSETFROM:+0200\n"
                          "TZOFFSETTO:+0100\n"
                          "END:STANDARD\n"
                          "END:VTIMEZONE\n"
                          "BEGIN:VEVENT\n"
                          "CLASS:PUBLIC\n"
                          "CREATED:20250301T090000Z\n"
                          "DESCRIPTION:Monatliches Treffen.\\nTagesordnung folgt.\\n\n"
                          "DTEND;TZID=\"W. Europe Standard Time\":20250410T110000\n"
                          "DTSTAMP:20250301T090000Z\n"
                          "DTSTART;TZID=\"W. Europe Standard Time\":20250410T090000\n"
                          "PRIORITY:5\n"
                          "RRULE:FREQ=MONTHLY;COUNT=3;BYMONTHDAY=10\n"
                          "SEQUENCE:0\n"
                          "SUMMARY;LANGUAGE=de-de:Vorstandssitzung\n"
                          "TRANSP:OPAQUE\n"
                          "UID:040000008200E00074C5B7101A82E008\n") +
                         html +
                         CRLF("X-MICROSOFT-CDO-BUSYSTATUS:BUSY\n"
                              "X-MICROSOFT-DISALLOW-COUNTER:FALSE\n"
                              "END:VEVENT\n"
                              "BEGIN:VEVENT\n"
                              "DTSTART;TZID=\"W. Europe Standard Time\":20250501T100000\n"
                              "DTEND;TZID=\"W. Europe Standard Time\":20250501T120000\n"
                              "RRULE:FREQ=YEARLY;COUNT=2\n"
                              "SUMMARY:Maitanz\n"
                              "UID:0400000082\n"
                              "END:VEVENT\n"
                              "END:VCALENDAR\n"),
                     2, 5, [](const OrvCalendar& c) {
                         // 5 occurrences: three from the monthly rule with COUNT=3 and two from
                         // the yearly rule with COUNT=2.
                         const OrvCalendarComponent* first = EventNo(c, 0);
                         // The LANGUAGE parameter is dropped; only the value after the colon
                         // stays.
                         EXPECT_EQ(first->summary, "Vorstandssitzung");
                         // PRIORITY is read into the event's Extra() part, not into a direct
                         // field.
                         EXPECT_EQ(first->Extra().priority, 5);
                         // The quoted TZID with blanks must not disturb reading the time after the
                         // colon.
                         EXPECT_EQ(first->dtEnd.Text(), "20250410T110000");
                         EXPECT_EQ(first->uid, "040000008200E00074C5B7101A82E008");
                     }});

    // A desktop calendar of another system: LF only, date-only birthdays
    // repeating without end, vendor lines with quoted colons.
    files.push_back({"apple.ics",
                     "BEGIN:VCALENDAR\n"
                     "VERSION:2.0\n"
                     "PRODID:-//Apple Inc.//macOS 14.0//EN\n"
                     "CALSCALE:GREGORIAN\n"
                     "BEGIN:VEVENT\n"
                     "CREATED:20240101T000000Z\n"
                     "DTSTART;VALUE=DATE:19900517\n"
                     "DTEND;VALUE=DATE:19900518\n"
                     "RRULE:FREQ=YEARLY\n"
                     "SUMMARY:Geburtstag J\xc3\xb6rg\n"
                     "UID:8F1C-BIRTHDAY\n"
                     "X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-TITLE=\"Caf\xc3\xa9: Mitte\":geo:52.5,13.4\n"
                     "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\n"
                     "END:VEVENT\n"
                     "BEGIN:VEVENT\n"
                     "DTSTART;TZID=Europe/Berlin:20250601T100000\n"
                     "DURATION:PT2H\n"
                     "SUMMARY:Brunch\n"
                     "UID:brunch\n"
                     "END:VEVENT\n"
                     "END:VCALENDAR\n",
                     2, 41, [](const OrvCalendar& c) {
                         // 41 occurrences: the birthday repeats yearly from 1990 through 2029,
                         // which is 40 dates before the horizon, plus the single brunch.
                         EXPECT_EQ(EventNo(c, 0)->dtStart.Text(), "19900517T000000");
                         EXPECT_EQ(EventNo(c, 0)->summary, "Geburtstag J\xc3\xb6rg");
                         EXPECT_EQ(EventNo(c, 1)->dtStart.Text(), "20250601T100000");
                     }});

    // Cut off in the middle: END lines missing.
    files.push_back({"truncated.ics",
                     "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:Abgeschnitten\nDTSTART:20250101T100000\n"
                     "DTEND:20250101T110000\nBEGIN:VEVENT\nSUMMARY:Zweites\nDTSTART:2025",
                     1, 1, [](const OrvCalendar& c) {
                         // The file ends inside the second event's DTSTART, yet the first event
                         // keeps its summary.
                         EXPECT_EQ(EventNo(c, 0)->summary, "Abgeschnitten");
                         // Without END:VEVENT the second BEGIN:VEVENT opens inside the first
                         // event, so it is counted as its child and not as a second event of the
                         // calendar.
                         EXPECT_EQ(EventNo(c, 0)->children.Count(), 1);
                     }});

    // Garbage between the lines.
    files.push_back({"garbage.ics",
                     "hello world\n"
                     "::::\n"
                     "-----\n"
                     "BEGIN:VCALENDAR\n"
                     "1234 not a name\n"
                     "BEGIN:VEVENT\n"
                     "SUMMARY:Trotzdem da\n"
                     "garbage line without colon\n"
                     "DTSTART:20250505T200000\n"
                     "DTEND:20250505T220000\n"
                     "%%%%%%\n"
                     "\xff\xfe\xfd\n"
                     "Z\n"
                     "END:VEVENT\n"
                     "END:VCALENDAR\n"
                     "trailing junk\n",
                     1, 1, [](const OrvCalendar& c) {
                         // Lines without a valid name, including invalid UTF-8 bytes and a lone
                         // letter, are skipped without ending the event.
                         EXPECT_EQ(EventNo(c, 0)->summary, "Trotzdem da");
                         // DTEND comes after three garbage lines and is still read.
                         EXPECT_EQ(EventNo(c, 0)->dtEnd.Text(), "20250505T220000");
                     }});

    // Neither an empty file nor a file of blank lines yields any event, and there is nothing
    // further to check.
    files.push_back({"empty.ics", "", 0, 0, nullptr});
    files.push_back({"blank-lines.ics", "\r\n\r\n\n   \n", 0, 0, nullptr});
    // lineEndsFree is false here: the random bytes hold CR and LF at arbitrary places, so
    // converting the line ends would change the content itself.
    files.push_back({"binary.ics", Junk(10000, 7), 0, 0, nullptr, false});

    // Long lines: an unfolded description cut by the line buffer, and a
    // summary folded every 75 bytes.
    std::string summary;
    // 40 segments of 75 bytes, lettered A to Z and then A again, joined by a fold of LF and a
    // blank; unfolding must leave exactly 3,000 bytes.
    for (int i = 0; i < 40; ++i) summary += (i ? "\n " : "SUMMARY:") + std::string(75, 'A' + i % 26);
    // The trailing true only restates the default of lineEndsFree.
    files.push_back({"long-lines.ics",
                     "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDESCRIPTION:" + std::string(4000, 'a') + "\n" + summary +
                         "\nDTSTART:20250701T180000\nDTEND:20250701T190000\nEND:VEVENT\nEND:VCALENDAR\n",
                     1, 1, [](const OrvCalendar& c) {
                         // The 4,000-byte description stands on one unfolded line and must come
                         // back whole.
                         EXPECT_EQ(EventNo(c, 0)->description.size(), 4000u);
                         // 40 times 75 bytes: each fold's blank is removed and no byte of a
                         // segment is lost.
                         EXPECT_EQ(EventNo(c, 0)->summary.size(), 40u * 75);
                         // DTSTART follows both long lines and is still read correctly.
                         EXPECT_EQ(EventNo(c, 0)->dtStart.Text(), "20250701T180000");
                     },
                     true});

    // Events without a calendar block are not kept.
    files.push_back({"no-calendar.ics",
                     "BEGIN:VEVENT\nSUMMARY:lost\nDTSTART:20250101T100000\nEND:VEVENT\n"
                     "BEGIN:VEVENT\nSUMMARY:lost too\nEND:VEVENT\n",
                     0, 0, [](const OrvCalendar& c) { EXPECT_EQ(c.components.Count(), 0); }});

    // Lower-case names are not iCalendar names.
    files.push_back({"lowercase.ics", "begin:vcalendar\nbegin:vevent\nsummary:x\nend:vevent\nend:vcalendar\n", 0, 0,
                     nullptr});

    // A byte order mark before the first line.
    files.push_back({"bom.ics",
                     CRLF("\xef\xbb\xbf""BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Mit BOM\nDTSTART:20250808T200000\n"
                          "END:VEVENT\nEND:VCALENDAR\n"),
                     1, 1, [](const OrvCalendar& c) { EXPECT_EQ(EventNo(c, 0)->summary, "Mit BOM"); }});

    // Fixtures with a null check are judged only by their counts of events and occurrences.
    return files;
}
