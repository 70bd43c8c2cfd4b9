// The calendar document: load and save, names, the trace hook, adding
// events, occurrences with replacements and exception dates, occurrence
// numbers, highlights, publishing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "ModelTestSupport.h"
#include "model/OrvCalendar.h"

namespace {

class TracingCalendar : public OrvCalendar {
public:
    // Each call is appended in order, and the text is copied into a std::string, so the recorded
    // sequence can be compared whole once loading has finished.
    void Trace(int code, const char* text) override { trace.emplace_back(code, text); }
    std::vector<std::pair<int, std::string>> trace;
};

// Two daily series: A on 6 and 7 January at 10:00, and B from 10 to 13 January at 18:00. A rebuild
// therefore gives six occurrences, A's two first. Item(3) is B on the 11th and Item(4) is B on the
// 12th, which later tests rely on.
const char* kTwoEvents =
    "BEGIN:VCALENDAR\n"
    "BEGIN:VEVENT\nUID:a\nSUMMARY:A\nDTSTART:20200106T100000\nDTEND:20200106T110000\n"
    "RRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:b\nSUMMARY:B\nDTSTART:20200110T180000\nDTEND:20200110T200000\n"
    "RRULE:FREQ=DAILY;COUNT=4\nEND:VEVENT\n"
    "END:VCALENDAR\n";

TEST(OrvDocument, LoadSetsTheNameAndCallsTheTraceHook)
{
    ScratchDir dir;
    // The file name "mein.kalender.ics" yields the name "mein", so the name is cut at the first
    // dot, not the last. The empty line inside the block produces no line entry in the expected
    // trace.
    std::string path = dir.Write("mein.kalender.ics", "BEGIN:VCALENDAR\nVERSION:2.0\n\nEND:VCALENDAR\n");
    TracingCalendar calendar;
    calendar.Load(path);
    EXPECT_EQ(calendar.name, "mein");
    // Code 2 carries the name before any line, code 1 carries each logical line, and code 3
    // carries the name again after the last line.
    std::vector<std::pair<int, std::string>> expected{
        {2, "mein"}, {1, "BEGIN:VCALENDAR"}, {1, "VERSION:2.0"}, {1, "END:VCALENDAR"}, {3, "mein"}};
    EXPECT_EQ(calendar.trace, expected);
    EXPECT_EQ(calendar.cursor, nullptr);
}

TEST(OrvDocument, ReadingAFileGivesTheLinesOfReadingItsText)
{
    // The file is read in blocks of 64 KiB; whatever a block boundary cuts
    // (a fold, a CR LF, a UTF-8 character, a mark at the start, a line
    // longer than a block), the logical lines are those of the whole text.
    ScratchDir dir;
    const std::string eols[] = {"\n", "\r\n", "\r"};
    for (const std::string& eol : eols)
        for (bool mark : {false, true})
            for (size_t pad = 65536 - 96; pad <= 65536 + 8; ++pad) {
                const std::vector<std::string> lines = {
                    "BEGIN:VCALENDAR", "BEGIN:VEVENT", "X-PAD:" + std::string(pad - 64, 'p'),
                    "DESCRIPTION:abc", " def", "\tghi", "SUMMARY:M\xc3", " \xbcnchen", "", "UID:1",
                    "X-LONG:" + std::string(150000, 'L'), "END:VEVENT", "END:VCALENDAR"};
                // The optional three-byte mark goes before the first line, so a boundary cut right
                // after the file's first bytes is covered too.
                std::string text = mark ? "\xef\xbb\xbf" : "";
                for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || pad % 2 ? eol : "");
                TracingCalendar fromText, fromFile;
                fromText.LoadText(text);
                fromFile.Load(dir.Write("cut.ics", text));
                std::vector<std::pair<int, std::string>> lineTrace;
                // Load also traces the name with codes 2 and 3, so only the code 1 entries are
                // kept. They are compared with the whole trace of LoadText, which must therefore
                // hold line entries only.
                for (const auto& entry : fromFile.trace)
                    if (entry.first == 1) lineTrace.push_back(entry);
                // ASSERT stops at the first differing combination instead of reporting hundreds.
                // The message names the pad, the end-of-line length (1 or 2) and whether the mark
                // was there.
                ASSERT_EQ(lineTrace, fromText.trace) << "pad " << pad << " eol " << eol.size() << " mark " << mark;
                ASSERT_EQ(fromFile.Text(), fromText.Text());
            }
}

TEST(OrvDocument, OccurrencesOfOneDocumentSurviveRebuildsOfAnother)
{
    // Occurrences share their blocks across documents: rebuilding one many
    // times (thousands of dates, more than a block holds) must leave the
    // other's dates as they were.
    auto series = [](const char* uid, const char* rule) {
        return std::string("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:") + uid +
               "\nDTSTART:20260105T090000\nDTEND:20260105T100000\nRRULE:" + rule + "\nEND:VEVENT\nEND:VCALENDAR\n";
    };
    OrvCalendar kept, churned;
    // Both horizons lie past the end of both series. For example, 1000 days from 5 January 2026
    // end in autumn 2028, so the counts end the series, not the horizon.
    kept.horizon.Set(2028, 12, 31, 0, 0, 0, 0);
    churned.horizon.Set(2028, 12, 31, 0, 0, 0, 0);
    // kept is expanded once and snapshotted before churned allocates anything, so later rebuilds
    // of churned are the only activity that could disturb its blocks.
    kept.LoadText(series("kept", "FREQ=DAILY;COUNT=1000"));
    kept.RebuildOccurrences();
    churned.LoadText(series("churned", "FREQ=HOURLY;COUNT=3000"));
    std::vector<std::pair<ZafUTimeData, ZafUTimeData>> before;
    for (OrvElement* e = kept.occurrences.First(); e; e = e->Next())
        before.emplace_back(static_cast<OrvEventDate*>(e)->start, static_cast<OrvEventDate*>(e)->end);
    ASSERT_EQ(before.size(), 1000u);
    // 3000 hourly dates, rebuilt five times, free and reuse far more than one block each round.
    for (int round = 0; round < 5; ++round) {
        churned.RebuildOccurrences();
        ASSERT_EQ(churned.occurrences.Count(), 3000);
    }
    size_t i = 0;
    for (OrvElement* e = kept.occurrences.First(); e; e = e->Next(), ++i) {
        const auto* date = static_cast<OrvEventDate*>(e);
        ASSERT_LT(i, before.size());
        EXPECT_TRUE(date->start == before[i].first && date->end == before[i].second) << i;
        // Besides the times, each date must still point to kept's single event.
        EXPECT_EQ(date->event, kept.events[0]);
    }
    EXPECT_EQ(i, before.size());
}

TEST(OrvDocument, MissingFileChangesOnlyTheName)
{
    TracingCalendar calendar;
    calendar.LoadText(kTwoEvents);
    std::string before = calendar.Text();
    calendar.trace.clear();
    // The directory cannot exist, so the open fails. Load still takes the name from the path
    // ("other"), traces only the opening code 2 entry (no lines, no code 3), and leaves the loaded
    // content alone.
    calendar.Load("/nonexistent/dir/other.ics");
    EXPECT_EQ(calendar.name, "other");
    EXPECT_EQ(calendar.Text(), before);
    ASSERT_EQ(calendar.trace.size(), 1u);
    EXPECT_EQ(calendar.trace[0].first, 2);
}

TEST(OrvDocument, LoadingTwiceWithoutClearKeepsBoth)
{
    ScratchDir dir;
    std::string first = dir.Write("erste.ics", kTwoEvents);
    std::string second = dir.Write("zweite.ics", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:c\nEND:VEVENT\nEND:VCALENDAR\n");
    OrvCalendar calendar;
    calendar.Load(first);
    // Load does not clear first: the second file's calendar block is appended as a second
    // component, and the name comes from the last file loaded.
    calendar.Load(second);
    EXPECT_EQ(calendar.name, "zweite");
    ASSERT_EQ(calendar.components.Count(), 2);
    EXPECT_EQ(calendar.Component(1)->Child(0)->uid, "c");
    // The events of the first block stay where they were.
    EXPECT_EQ(calendar.Component(0)->children.Count(), 2);
    // Clear resets every piece the test checks: components, name, occurrences and the event list.
    calendar.Clear();
    EXPECT_EQ(calendar.components.Count(), 0);
    EXPECT_EQ(calendar.name, "");
    EXPECT_EQ(calendar.occurrences.Count(), 0);
    EXPECT_TRUE(calendar.events.empty());
}

TEST(OrvDocument, SaveWritesCRLFAndReadsBackTheSame)
{
    ScratchDir dir;
    OrvCalendar calendar;
    calendar.LoadText(kTwoEvents);
    std::string path = dir.File("out.ics");
    // Save returns 0 on success.
    ASSERT_EQ(calendar.Save(path), 0);
    std::string bytes = dir.Read("out.ics");
    std::string expected;
    // The expected bytes are Text() with a CR put before each LF, so Text() itself uses bare LF
    // and Save converts on write.
    for (char c : calendar.Text()) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(bytes, expected);
    OrvCalendar again;
    again.Load(path);
    // Reading the CR LF file back gives the same LF text.
    EXPECT_EQ(again.Text(), calendar.Text());
    // Only the target is left in the directory.
    int files = 0;
    // Exactly one entry means Save left no temporary or backup file next to the target.
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(OrvDocument, SaveReplacesTheFileAndKeepsItsPermissions)
{
    ScratchDir dir;
    std::string path = dir.Write("cal.ics", "old contents");
    // A mode other than the usual default is set, so keeping it cannot happen by chance.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    OrvCalendar calendar;
    calendar.LoadText(kTwoEvents);
    ASSERT_EQ(calendar.Save(path), 0);
    EXPECT_NE(dir.Read("cal.ics"), "old contents");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits and compares only permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Through a symbolic link the file it points to gets the calendar, in its
// own directory; the link stays a link.
TEST(OrvDocument, SaveThroughASymbolicLinkWritesItsTarget)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
        std::string target;                                       // the file that must get the calendar
        bool targetExists;
    };
    // A target starting with '@' becomes an absolute path: substr(2) drops the "@/", and dir.File
    // makes "data/real.ics" absolute inside the scratch directory. Any other target is stored as
    // written, so it resolves relative to the link's own folder.
    const Case cases[] = {
        {"relative link into a folder", {{"cal.ics", "data/real.ics"}}, "data/real.ics", true},
        {"absolute link", {{"cal.ics", "@/data/real.ics"}}, "data/real.ics", true},
        {"chain of links", {{"cal.ics", "hop.ics"}, {"hop.ics", "data/real.ics"}}, "data/real.ics", true},
        {"relative to the link's own folder", {{"data/cal.ics", "real.ics"}}, "data/real.ics", true},
        {"link to a file not yet there", {{"cal.ics", "data/new.ics"}}, "data/new.ics", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir.File("data"));
        if (c.targetExists) {
            // Only an existing target gets old contents and mode 0640. The case whose target does
            // not yet exist checks creation through a dangling link.
            dir.Write(c.target, "old contents");
            ASSERT_EQ(::chmod(dir.File(c.target).c_str(), 0640), 0);
        }
        for (const auto& link : c.links) {
            std::string to = link.second[0] == '@' ? dir.File(link.second.substr(2)) : link.second;
            std::filesystem::create_symlink(to, dir.File(link.first));
        }
        OrvCalendar calendar;
        calendar.LoadText(kTwoEvents);
        const std::string first = c.links.front().first;
        // The save always goes through the first link, so a chain is followed link by link to its
        // end.
        ASSERT_EQ(calendar.Save(dir.File(first)), 0);
        // Every link, including the intermediate one of the chain, must still be a symbolic link
        // after the save, not replaced by a regular file.
        for (const auto& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link.first))) << link.first;
        EXPECT_NE(dir.Read(c.target).find("UID:b"), std::string::npos);
        // Reading through the link must give exactly what the target holds.
        EXPECT_EQ(dir.Read(first), dir.Read(c.target));
        struct stat info {};
        ASSERT_EQ(::stat(dir.File(c.target).c_str(), &info), 0);
        // Permissions are compared only when the target existed with 0640 before the save.
        if (c.targetExists) EXPECT_EQ(info.st_mode & 07777, 0640u);
        // No temporary file is left anywhere.
        int entries = 0;
        for (auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
            (void)entry;
            ++entries;
        }
        // For the chain case: two links, the "data" folder and real.ics make four entries. Any
        // fifth entry would be a leftover temporary file.
        EXPECT_EQ(entries, static_cast<int>(c.links.size()) + 2);  // links, "data", the target
    }
}

TEST(OrvDocument, FailedSaveReportsAndDestroysNothing)
{
    ScratchDir dir;
    OrvCalendar calendar;
    calendar.LoadText(kTwoEvents);
    // The directory does not exist.
    EXPECT_EQ(calendar.Save(dir.File("missing/cal.ics")), -1);
    // An empty path is also refused with -1.
    EXPECT_EQ(calendar.Save(""), -1);
    // The target cannot be replaced: a directory with a calendar inside
    // stands where the file should go.
    std::filesystem::create_directory(dir.File("taken.ics"));
    dir.Write("taken.ics/inner.ics", "precious");
    // A directory stands at the target path. Save must fail with -1 and leave the directory and
    // the file inside it unchanged.
    EXPECT_EQ(calendar.Save(dir.File("taken.ics")), -1);
    EXPECT_EQ(dir.Read("taken.ics/inner.ics"), "precious");
    // The only entry at the top is taken.ics; "missing" was never created by the first failed
    // save.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file may be left behind";
}

TEST(OrvDocument, AddEventFindsItsCalendarBlock)
{
    OrvCalendar calendar;
    std::unique_ptr<OrvVEVENT> loose(new OrvVEVENT);
    // With no calendar block in the document, adding an event fails with -1 and leaves its parent
    // unset. The unique_ptr therefore still owns it.
    EXPECT_EQ(calendar.AddEvent(loose.get()), -1);
    EXPECT_EQ(loose->parent, nullptr);

    OrvVCALENDAR* first = new OrvVCALENDAR;
    OrvVCALENDAR* second = new OrvVCALENDAR;
    second->name = "Kurse";   // a block found by its name
    // A calendar block passed to AddEvent becomes a top-level component and gets the document set.
    EXPECT_EQ(calendar.AddEvent(first), 0);
    EXPECT_EQ(calendar.AddEvent(second), 0);
    EXPECT_EQ(first->document, &calendar);
    // Passing a name picks the calendar block whose name matches. The test gives up ownership of
    // the event only after this add has succeeded.
    EXPECT_EQ(calendar.AddEvent(loose.get(), "Kurse"), 0);
    OrvVEVENT* event = loose.release();
    EXPECT_EQ(event->parent, second);
    EXPECT_EQ(event->document, &calendar);
    OrvVEVENT* other = new OrvVEVENT;
    // An unknown block name does not fail: the event goes to the first calendar block, as with no
    // name at all.
    EXPECT_EQ(calendar.AddEvent(other, "Unbekannt"), 0);
    EXPECT_EQ(other->parent, first);
    OrvVEVENT* third = new OrvVEVENT;
    EXPECT_EQ(calendar.AddEvent(third), 0);
    EXPECT_EQ(third->parent, first);
}

struct Occurrence {
    std::string start, end, summary;
    // The defaulted comparison (C++20) lets whole vectors of occurrences be compared in one
    // expectation.
    bool operator==(const Occurrence&) const = default;
};

// Walks the occurrence list in its own order and turns each date into start and end text plus the
// summary of the event it belongs to.
std::vector<Occurrence> Occurrences(const OrvCalendar& calendar)
{
    std::vector<Occurrence> list;
    for (OrvElement* e = calendar.occurrences.First(); e; e = e->Next()) {
        auto* o = static_cast<OrvEventDate*>(e);
        list.push_back({OrvCalTime(o->start).Text(), OrvCalTime(o->end).Text(), o->event->summary});
    }
    return list;
}

TEST(OrvDocument, RebuildExpandsTheEventsBelowTheCalendarBlocks)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:Kurs\nDTSTART:20200106T193000\nDTEND:20200106T210000\n"
        "RRULE:FREQ=WEEKLY;COUNT=4\nEXDATE:20200120\nEND:VEVENT\n"
        "BEGIN:VTODO\nBEGIN:VEVENT\nSUMMARY:nested\nDTSTART:20200101T100000\nEND:VEVENT\nEND:VTODO\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:Kurs verlegt\nRECURRENCE-ID:20200113T193000\nDTSTART:20200114T200000\n"
        "DTEND:20200114T213000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:far away\nDTSTART:29990101T100000\nDTEND:29990101T120000\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    calendar->horizon = ZafUTimeData(2021, 1, 1, 12, 0, 0);
    calendar->RebuildOccurrences();
    // The weekly series falls on 6, 13, 20 and 27 January. The EXDATE removes the 20th, and the
    // 13th is taken over by the replacement on the 14th. The VEVENT nested inside the VTODO is not
    // expanded. The list keeps the order of the events: the master's dates, then the
    // replacement's, then the single far event.
    std::vector<Occurrence> expected{
        {"20200106T193000", "20200106T210000", "Kurs"},
        {"20200127T193000", "20200127T210000", "Kurs"},
        {"20200114T200000", "20200114T213000", "Kurs verlegt"},
        // Without a rule: one occurrence, also beyond the horizon.
        {"29990101T100000", "29990101T120000", "far away"},
    };
    EXPECT_EQ(Occurrences(*calendar), expected);
    // The event list holds the three events below the calendar block; the nested one is not among
    // them.
    ASSERT_EQ(calendar->events.size(), 3u);
    EXPECT_EQ(calendar->events[1]->summary, "Kurs verlegt");
    // A second rebuild gives the same, each event once in the list.
    calendar->RebuildOccurrences();
    EXPECT_EQ(calendar->events.size(), 3u);
    EXPECT_EQ(Occurrences(*calendar), expected);
}

TEST(OrvDocument, ReplacementBeforeItsMasterReplacesAllTheSame)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:moved\nRECURRENCE-ID:20200107T100000\nDTSTART:20200107T120000\n"
        "DTEND:20200107T130000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:daily\nDTSTART:20200106T100000\nDTEND:20200106T110000\n"
        "RRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:other\nSUMMARY:other uid\nRECURRENCE-ID:20200108T100000\nDTSTART:20200108T150000\n"
        "END:VEVENT\n"
        "END:VCALENDAR\n");
    // The replacement comes before its master in the file. It still removes the master's 7 January
    // date, and it is listed first because it comes first.
    calendar->RebuildOccurrences();
    // The RECURRENCE-ID with uid "other" has no master, so it stands alone. Its end equals its
    // start because it has no DTEND, and the master's 8 January date stays.
    EXPECT_EQ(Occurrences(*calendar), (std::vector<Occurrence>{{"20200107T120000", "20200107T130000", "moved"},
                                                                {"20200106T100000", "20200106T110000", "daily"},
                                                                {"20200108T100000", "20200108T110000", "daily"},
                                                                {"20200108T150000", "20200108T150000", "other uid"}}));
}

// A replacing event with a long series of its own (as a damaged file may
// hold): the master leaves out the replaced day; the replacement keeps all
// of its own dates.
TEST(OrvDocument, ReplacementWithALongSeriesTakesTheMastersDayOnly)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:weekly\nDTSTART:19000101T100000\nDTEND:19000101T110000\n"
        "RRULE:FREQ=WEEKLY\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:m\nSUMMARY:moved\nRECURRENCE-ID:20200106T100000\nDTSTART:19000102T100000\n"
        "DTEND:19000102T110000\nRRULE:FREQ=DAILY\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    // The horizon is at noon, so the daily date at 10:00 on 1 January 2021 is still in. This makes
    // 44195 days from 2 January 1900, while the last weekly Monday is 28 December 2020.
    calendar->horizon = ZafUTimeData(2021, 1, 1, 12, 0, 0);
    calendar->RebuildOccurrences();
    const int mondays = 6314; // 1900-01-01 to 2020-12-28
    const int days = 44195;   // 1900-01-02 to 2021-01-01
    // The master loses exactly one Monday, the one named by RECURRENCE-ID. The replacement keeps
    // every one of its own daily dates, including the one on that same Monday.
    EXPECT_EQ(calendar->occurrences.Count(), mondays - 1 + days);
    int onReplacedDay = 0, weeklyNextMonday = 0, movedDayAfter = 0;
    for (OrvElement* e = calendar->occurrences.First(); e; e = e->Next()) {
        auto* o = static_cast<OrvEventDate*>(e);
        const std::string start = OrvCalTime(o->start).Text();
        // Only the replacement's own date is left on 6 January 2020. Neighbouring days of both
        // series are untouched, as the next two counters check.
        if (start.compare(0, 8, "20200106") == 0) ++onReplacedDay;
        if (start == "20200113T100000" && o->event->summary == "weekly") ++weeklyNextMonday;
        if (start == "20200107T100000" && o->event->summary == "moved") ++movedDayAfter;
    }
    EXPECT_EQ(onReplacedDay, 1);   // the replacement's own
    EXPECT_EQ(weeklyNextMonday, 1);
    EXPECT_EQ(movedDayAfter, 1);
}

TEST(OrvDocument, EventsWithoutAnyOccurrenceStayInTheEventList)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:all skipped\nDTSTART:20200106T100000\nRRULE:FREQ=DAILY;COUNT=1\n"
        "EXDATE:20200106\nEND:VEVENT\nEND:VCALENDAR\n");
    // COUNT=1 with that one date excluded leaves no occurrence, but the event must still be
    // listed, once, across repeated rebuilds.
    calendar->RebuildOccurrences();
    EXPECT_EQ(calendar->occurrences.Count(), 0);
    ASSERT_EQ(calendar->events.size(), 1u);
    calendar->RebuildOccurrences();
    EXPECT_EQ(calendar->events.size(), 1u);
}

TEST(OrvDocument, OccurrenceNumberCountsWithinTheEvent)
{
    auto calendar = ReadCalendar(kTwoEvents);
    // The list is empty: the number rebuilds it first. A copy of an
    // occurrence is not in the list, even with the same event and start.
    OrvEventDate probe(ZafUTimeData(2020, 1, 12, 18, 0, 0), ZafUTimeData(), nullptr);
    probe.event = calendar->Component(0)->Child(1);
    // Dates are matched by identity, not by value, so the copy gives 0. The call still rebuilds
    // the empty list first, which the count of six then shows.
    EXPECT_EQ(calendar->OccurrenceNumber(&probe), 0);
    ASSERT_EQ(calendar->occurrences.Count(), 6);
    EXPECT_EQ(calendar->occurrences.Item(4)->start, probe.start);
    struct Case {
        int index;
        int number;
    } cases[] = {{0, 1}, {1, 2}, {2, 1}, {4, 3}, {5, 4}};
    for (const Case& c : cases) EXPECT_EQ(calendar->OccurrenceNumber(calendar->occurrences.Item(c.index)), c.number);
    OrvEventDate stranger(ZafUTimeData(2020, 2, 1, 0, 0, 0), ZafUTimeData(), probe.event);
    // A date not in the list gives 0 even though its event is known, and so does a null pointer.
    EXPECT_EQ(calendar->OccurrenceNumber(&stranger), 0);
    EXPECT_EQ(calendar->OccurrenceNumber(nullptr), 0);
}

TEST(OrvDocument, HighlightOfAnOccurrence)
{
    struct Case {
        const char* what;
        const char* highlights;   // before
        int number;
        int level;
        const char* after;
    } cases[] = {
        {"new mark", "", 2, 3, "20200111T180000=3"},
        {"level replaced", "20200111T180000=1", 2, 4, "20200111T180000=4"},
        {"level 0 removes", "20200110T180000=2;20200111T180000=1", 2, 0, "20200110T180000=2"},
        {"level 0 without a mark changes nothing", "20200110T180000=2", 3, 0, "20200110T180000=2"},
        {"no such occurrence", "", 9, 2, ""},
        {"number 0", "", 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto calendar = ReadCalendar(kTwoEvents);
        OrvCalendarComponent* event = calendar->Component(0)->Child(1);
        event->Extra().highlights.Parse(c.highlights);
        calendar->SetOccurrenceHighlight(event, c.number, c.level);
        EXPECT_EQ(event->Extra().highlights.Format(), c.after);
    }
    auto calendar = ReadCalendar(kTwoEvents);
    OrvCalendarComponent* event = calendar->Component(0)->Child(1);
    event->Extra().highlights.Parse("20200112T180000=5");
    calendar->RebuildOccurrences();
    // Item(4) is B on 12 January, which carries the mark 5. Item(3), the 11th, has no mark and
    // gives 0. HighlightAt finds the same mark from the event and a start time alone.
    EXPECT_EQ(calendar->OccurrenceHighlight(calendar->occurrences.Item(4)), 5);
    EXPECT_EQ(calendar->OccurrenceHighlight(calendar->occurrences.Item(3)), 0);
    EXPECT_EQ(OrvCalendar::HighlightAt(event, ZafUTimeData(2020, 1, 12, 18, 0, 0)), 5);
}

TEST(OrvDocument, OccurrenceTurnedIntoAnEventOfItsOwn)
{
    auto calendar = ReadCalendar(kTwoEvents);
    calendar->RebuildOccurrences();
    OrvEventDate* second = calendar->occurrences.Item(3);   // B, 11 January
    OrvCalendarComponent* master = second->event;
    // The copied date points to a new event, not the master, with the same times. The unique_ptr
    // holds the date copy, while its event is handed to AddEvent below.
    std::unique_ptr<OrvEventDate> copy(second->Copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->event, master);
    EXPECT_EQ(copy->start, second->start);
    EXPECT_EQ(copy->end, second->end);
    OrvCalendarComponent* own = copy->event;
    // The new event becomes a single date: its rule is reset, and its start and end are taken from
    // the copied occurrence.
    own->rrule.Reset();
    own->dtStart = OrvCalTime(copy->start);
    own->dtEnd = OrvCalTime(copy->end);
    own->summary = "B single";
    // The master gets an exception date for the copied start, so B's 11 January date is dropped
    // from the series.
    OrvCalendar::AddExceptionDate(master, *copy);
    ASSERT_EQ(calendar->AddEvent(own), 0);
    calendar->RebuildOccurrences();
    std::vector<std::string> days;
    for (const Occurrence& o : Occurrences(*calendar)) days.push_back(o.start + " " + o.summary);
    // B loses the 11th, and the separate event, added last, is listed after all others at the
    // 11th's time.
    EXPECT_EQ(days, (std::vector<std::string>{"20200106T100000 A", "20200107T100000 A", "20200110T180000 B",
                                              "20200112T180000 B", "20200113T180000 B", "20200111T180000 B single"}));
    // An occurrence of an event that cannot be copied gives no copy.
    OrvVTODO todo;
    OrvEventDate ofTodo(ZafUTimeData(), ZafUTimeData(), &todo);
    // Copy gives null for a date whose event is a VTODO.
    EXPECT_EQ(ofTodo.Copy(), nullptr);
}

// The i-th UploadEvent call answers with ids[i] and results[i], and with 0 past the end of either
// vector. Each call also records the component name and text. For example, results {0,-1,0} with
// ids {1010,0,0} mean: accepted with new id 1010, refused, then accepted without an id.
class FakeUploader : public OrvEventUploader {
public:
    int LoginIfNeeded() override
    {
        ++logins;
        return loginResult;
    }
    int UploadEvent(const char* componentName, const std::string& text, int& eventId) override
    {
        names.push_back(componentName);
        texts.push_back(text);
        int index = static_cast<int>(texts.size()) - 1;
        eventId = index < static_cast<int>(ids.size()) ? ids[index] : 0;
        return index < static_cast<int>(results.size()) ? results[index] : 0;
    }
    int loginResult = 0;
    int logins = 0;
    std::vector<int> results, ids;
    std::vector<std::string> names, texts;
};

const char* kPublish =
    "BEGIN:VCALENDAR\n"
    "BEGIN:VEVENT\nUID:1\nX-ORV-EVENTID:10\nX-ORV-LOCATION:NAME=\"Tanzhaus M\xc3\xbcnster\";\n"
    "X-ORV-ORGANIZER:NAME=\"Schule\";\nX-ORV-ORGANIZER:NAME=\"Zweite\";\nEND:VEVENT\n"
    "BEGIN:VTODO\nUID:todo\nEND:VTODO\n"
    "BEGIN:VEVENT\nUID:2\nX-ORV-EVENTID:20\nX-ORV-LOCATION:ID=5;NAME=\"Schule\";\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:3\nX-ORV-EVENTID:30\nEND:VEVENT\n"
    "END:VCALENDAR\n";

// Builds an address with a key, a name and a portal id, and puts the pointer into the calendar's
// address list.
void AddAddress(OrvCalendar& calendar, const char* key, const char* name, int id)
{
    OrvAddress* address = new OrvAddress;
    address->key = key;
    address->name = name;
    address->portalId = id;
    calendar.addresses.Add(address);
}

TEST(OrvDocument, PublishAllUploadsEveryEvent)
{
    auto calendar = ReadCalendar(kPublish);
    AddAddress(*calendar, "loc", "Tanzhaus M\xC3\xBCnster", 311);
    AddAddress(*calendar, "Schule", "Tanzschule", 87);
    AddAddress(*calendar, "Zweite", "Zweite", 99);
    FakeUploader uploader;
    uploader.results = {0, -1, 0};
    uploader.ids = {1010, 0, 0};
    EXPECT_EQ(calendar->PublishAll(uploader), 1);
    ASSERT_EQ(uploader.texts.size(), 3u);
    EXPECT_EQ(uploader.names, (std::vector<std::string>{"VEVENT", "VEVENT", "VEVENT"}));
    OrvCalendarComponent* top = calendar->Component(0);
    OrvCalendarComponent* first = top->Child(0);
    OrvCalendarComponent* second = top->Child(2);
    OrvCalendarComponent* third = top->Child(3);
    // The text went up with state 1 and the ids found in the address book.
    // Written before the reply: the old event id went up.
    EXPECT_NE(uploader.texts[0].find("X-ORV-EVENTID:10\n"), std::string::npos);
    EXPECT_NE(uploader.texts[0].find("X-ORV-PUBLISH:STATE=1;"), std::string::npos);
    EXPECT_NE(uploader.texts[0].find("X-ORV-LOCATION:ID=311;"), std::string::npos);
    EXPECT_NE(uploader.texts[0].find("X-ORV-ORGANIZER:ID=87;"), std::string::npos);
    EXPECT_NE(uploader.texts[0].find("X-ORV-ORGANIZER:NAME=\"Zweite\";"), std::string::npos) << "only the first organizer";
    // The new id from the reply replaces the old one, and the state stays 1.
    EXPECT_EQ(first->eventId, 1010);
    EXPECT_EQ(first->publish.state, 1u);
    // Refused: back to 0, id unchanged; a known id is left as it is.
    EXPECT_EQ(second->publish.state, 0u);
    EXPECT_EQ(second->eventId, 20);
    // The second event already had location id 5, and it is not replaced by the address lookup.
    EXPECT_EQ(second->locationRecord.id, 5u);
    // Accepted without a new id: the old one stays.
    EXPECT_EQ(third->publish.state, 1u);
    EXPECT_EQ(third->eventId, 30);
}

TEST(OrvDocument, PublishAllWithoutLoginUploadsNothing)
{
    auto calendar = ReadCalendar(kPublish);
    FakeUploader uploader;
    uploader.loginResult = -1;
    // A failed login sends nothing and returns 3, one for each event that could not be published.
    // Every event's state stays 0.
    EXPECT_EQ(calendar->PublishAll(uploader), 3);
    EXPECT_TRUE(uploader.texts.empty());
    for (int i : {0, 2, 3}) EXPECT_EQ(calendar->Component(0)->Child(i)->publish.state, 0u);
}

TEST(OrvDocument, AddressLookupByKeyOrName)
{
    OrvCalendar calendar;
    AddAddress(calendar, "k1", "Saal", 1);
    AddAddress(calendar, "Saal", "Other", 2);
    // "Saal" is the first address's name and the second's key; the first one is returned. Lookup
    // is case-sensitive, so "saal" finds nothing.
    ASSERT_NE(calendar.addresses.FindByName("Saal"), nullptr);
    EXPECT_EQ(calendar.addresses.FindByName("Saal")->portalId, 1);
    EXPECT_EQ(calendar.addresses.FindByName("Other")->portalId, 2);
    EXPECT_EQ(calendar.addresses.FindByName("saal"), nullptr);
}

TEST(OrvDocument, DefaultHorizonIsTwoYearsAheadAtNoon)
{
    ZafUTimeData today = ZafUTimeData::Now();
    ZafUTimeData horizon = OrvDefaultHorizon();
    // The default horizon is two years ahead, in the same month, at 12:00. A default-constructed
    // calendar starts with it.
    EXPECT_EQ(horizon.Year(), today.Year() + 2);
    EXPECT_EQ(horizon.Month(), today.Month());
    EXPECT_EQ(horizon.Hour(), 12);
    EXPECT_EQ(horizon.Minute(), 0);
    EXPECT_EQ(OrvCalendar().horizon, horizon);
}

TEST(OrvDocument, SampleCalendarSurvivesSaveAndLoad)
{
    ScratchDir dir;
    OrvCalendar calendar;
    calendar.Load(std::string(ORV_TEST_SAMPLES) + "/demo.ics");
    ASSERT_EQ(calendar.components.Count(), 1);
    calendar.RebuildOccurrences();
    const int events = static_cast<int>(calendar.events.size());
    const std::vector<Occurrence> before = Occurrences(calendar);
    // The sample holds a single calendar block with twelve events.
    EXPECT_EQ(events, 12);
    ASSERT_EQ(calendar.Save(dir.File("demo.ics")), 0);
    OrvCalendar again;
    again.Load(dir.File("demo.ics"));
    again.RebuildOccurrences();
    EXPECT_EQ(again.Text(), calendar.Text());
    // The replaced occurrence of the course stays replaced after the save.
    EXPECT_EQ(Occurrences(again), before);
    bool moved = false, original = false;
    for (const Occurrence& o : before) {
        // The course's date on 17 December 2026 was moved from 19:30 to 20:00. After the round
        // trip, only the moved time may be present.
        if (o.start == "20261217T200000") moved = true;
        if (o.start == "20261217T193000") original = true;
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(original);
}

}  // namespace

TEST(OrvDocument, TheDayIndexGivesWhatAScanOfTheListGives)
{
    // Every day from before the first date to after the last: the index
    // holds the dates on the day (whole days covering it, timed dates
    // reaching into it), whole days first and then by start, as a scan of
    // the whole list finds and orders them.
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\n"
        "BEGIN:VEVENT\nUID:w\nDTSTART:20250301T180000\nDTEND:20250301T190000\nRRULE:FREQ=WEEKLY;COUNT=9\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:d\nDTSTART:20250302T080000\nRRULE:FREQ=DAILY;INTERVAL=3;COUNT=20\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:t\nDTSTART;VALUE=DATE:20250310\nDTEND;VALUE=DATE:20250314\n"
        "RRULE:FREQ=MONTHLY;COUNT=3\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:y\nDTSTART;VALUE=DATE:20250401\nDTEND;VALUE=DATE:20270101\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:n\nDTSTART;VALUE=DATE:20250320\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:r\nDTSTART;VALUE=DATE:20250325\nDTEND;VALUE=DATE:20250320\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:f\nDTSTART:19990101T120000\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    // The horizon reaches past 2027-01-01, so the weekly, every-three-days and monthly series end
    // by their counts.
    calendar->horizon.Set(2027, 6, 1, 12, 0, 0, 0);
    calendar->RebuildOccurrences();
    // DaysFromCivil gives a day number, so dates can be compared as whole days regardless of time.
    auto dayOf = [](const ZafUTimeData& t) { return ZafUTimeData::DaysFromCivil(t.Year(), t.Month(), t.Day()); };
    auto scan = [&](int64_t day) {
        std::vector<const OrvEventDate*> found;
        for (OrvElement* e = calendar->occurrences.First(); e; e = e->Next()) {
            const auto* date = static_cast<const OrvEventDate*>(e);
            const int64_t first = dayOf(date->start);
            // Whole days up to the day before their end; timed dates to the
            // day of their end unless it is midnight; a year at most.
            int64_t last = first;
            // Example: "t" runs from 10 to 14 March as whole days, giving days 10 to 13. A timed
            // end at midnight also drops its own day. With no end, or an end before the start (as
            // for "n" and "r"), the date covers only its first day.
            if (date->end > date->start) {
                last = dayOf(date->end);
                const bool midnight = date->end.Hour() == 0 && date->end.Minute() == 0 && date->end.Second() == 0;
                if (date->event->dtStart.dateOnly || midnight) --last;
            }
            // The span is at least one day and at most 366. The "y" date from 1 April 2025 to 2027
            // is therefore cut to 366 days.
            const int64_t after = std::max(first + 1, std::min(last + 1, first + 366));
            if (day >= first && day < after) found.push_back(date);
        }
        // Whole days come first and then dates by start. stable_sort keeps the list order for
        // equal keys, which the index must match.
        std::stable_sort(found.begin(), found.end(), [](const OrvEventDate* a, const OrvEventDate* b) {
            if (a->event->dtStart.dateOnly != b->event->dtStart.dateOnly) return a->event->dtStart.dateOnly;
            return a->start < b->start;
        });
        return found;
    };
    int nonEmpty = 0;
    // Each day is checked at noon, from before the 1999 date to after the horizon month.
    for (ZafUTimeData day(1998, 12, 30, 12, 0, 0); day < ZafUTimeData(2027, 7, 1); day.AddDays(1)) {
        if (day.Year() > 1999 && day.Year() < 2025) continue;   // nothing there but the gap
        const auto indexed = calendar->OccurrencesOn(day);
        const std::vector<const OrvEventDate*> got(indexed.begin(), indexed.end());
        const std::vector<const OrvEventDate*> expected = scan(dayOf(day));
        ASSERT_EQ(got, expected) << day.Year() << "-" << day.Month() << "-" << day.Day();
        nonEmpty += !expected.empty();
    }
    // The year-long whole day stands on 366 days, and the weekly, daily and
    // monthly dates on their own.
    EXPECT_GT(nonEmpty, 366);
    // A day in the skipped gap must come back empty.
    EXPECT_TRUE(calendar->OccurrencesOn(ZafUTimeData(2012, 6, 1, 12, 0, 0)).empty());
}

TEST(OrvDocument, OccurrencesOnADayInTheOrderShown)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\n"
        "BEGIN:VEVENT\nSUMMARY:Abend\nDTSTART:20250316T200000\nDTEND:20250317T020000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:Tage\nDTSTART;VALUE=DATE:20250315\nDTEND;VALUE=DATE:20250318\nEND:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:Kurs\nDTSTART:20250317T193000\nDTEND:20250317T210000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:Party\nDTSTART:20250317T220000\nDTEND:20250318T000000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:Konzert\nDTSTART:20250317T203000\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    calendar->RebuildOccurrences();
    auto summaries = [&](int day) {
        std::vector<std::string> list;
        for (const OrvEventDate* d : calendar->OccurrencesOn(ZafUTimeData(2025, 3, day, 12, 0, 0)))
            list.push_back(d->event->summary);
        return list;
    };
    using V = std::vector<std::string>;
    // Tage covers 15 to 17 March as whole days, so the 14th is empty.
    EXPECT_EQ(summaries(14), V{});
    EXPECT_EQ(summaries(15), V{"Tage"});
    // Whole days first, then by start; a night reaching past midnight
    // stands on the next day too (before that day's own dates), a party
    // ending at midnight does not.
    EXPECT_EQ(summaries(16), (V{"Tage", "Abend"}));
    // Abend started on the 16th, so it comes before the 17th's own dates. The others follow by
    // start: Kurs at 19:30, Konzert at 20:30, Party at 22:00.
    EXPECT_EQ(summaries(17), (V{"Tage", "Abend", "Kurs", "Konzert", "Party"}));
    // Party ends exactly at midnight, so it does not stand on the 18th.
    EXPECT_EQ(summaries(18), V{});
    // An occurrence put into the list directly is found as well.
    calendar->occurrences.Add(
        new OrvEventDate(ZafUTimeData(2025, 3, 14, 9, 0, 0), ZafUTimeData(2025, 3, 14, 10, 0, 0), calendar->events[0]));
    EXPECT_EQ(summaries(14), V{"Abend"});
    // Subtract hands back the removed element, which the test deletes. The lookup must then forget
    // it too.
    delete calendar->occurrences.Subtract(calendar->occurrences.Last());
    EXPECT_EQ(summaries(14), V{});
}
