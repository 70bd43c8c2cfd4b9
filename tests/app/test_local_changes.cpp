// The file of changes the portal has not confirmed: restoring it over a
// downloaded calendar, writing it safely while another program writes it
// too, and the lock that keeps a second program off the same data.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "OrvDataLock.h"
#include "OrvLocalChanges.h"
#include "TempDir.h"
#include "model/OrvCalendar.h"

namespace {

// --- restoring over a downloaded calendar ---------------------------------

// One event of a test calendar: "uid|rid|id|summary" (empty parts are left
// out of the event).
std::string Event(const std::string& spec)
{
    std::vector<std::string> part;
    size_t from = 0;
    for (;;) {
        size_t bar = spec.find('|', from);
        part.push_back(spec.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    part.resize(4);
    std::string text = "BEGIN:VEVENT\n";
    if (!part[0].empty()) text += "UID:" + part[0] + "\n";
    if (!part[1].empty()) text += "RECURRENCE-ID:" + part[1] + "\n";
    if (!part[2].empty()) text += "X-ORV-EVENTID:" + part[2] + "\n";
    text += "SUMMARY:" + part[3] + "\nDTSTART:20270105T200000\nDTEND:20270105T230000\nEND:VEVENT\n";
    return text;
}

std::string Calendar(const std::vector<std::string>& events)
{
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\n";
    for (const std::string& e : events) text += Event(e);
    return text + "END:VCALENDAR\n";
}

std::vector<std::string> Summaries(const OrvCalendar& calendar)
{
    std::vector<std::string> all;
    for (OrvCalendarComponent* event : OrvCalendarEvents(calendar)) all.push_back(event->summary);
    std::sort(all.begin(), all.end());
    return all;
}

struct RestoreCase {
    const char* what;
    std::vector<std::string> downloaded;  // "uid|rid|id|summary"
    std::vector<std::string> pending;     // empty: no file at all
    std::vector<std::string> shown;       // summaries afterwards, sorted
    std::vector<std::string> unconfirmed;  // summaries counted as unconfirmed, sorted
};

TEST(LocalChangesRestore, MergesOverTheDownloadedCalendar)
{
    const RestoreCase cases[] = {
        {"no file: the download stays as it is", {"a|||Portal A", "b||7|Portal B"}, {}, {"Portal A", "Portal B"}, {}},
        {"the same portal id replaces, whatever the UID says",
         {"a||5|Portal", "b||6|Other"}, {"renamed||5|Local"}, {"Local", "Other"}, {"Local"}},
        {"the same UID without a portal id on this side replaces the portal's copy",
         {"a||5|Portal"}, {"a|||Local"}, {"Local"}, {"Local"}},
        {"the same UID without a portal id on the portal's side is replaced too",
         {"a|||Portal"}, {"a||5|Local"}, {"Local"}, {"Local"}},
        {"neither has a portal id: the UID decides", {"a|||Portal"}, {"a|||Local"}, {"Local"}, {"Local"}},
        // The unconfirmed changes are kept by identity, so the other event
        // of the same identity goes up with it.
        {"one UID, two portal ids: two events (a date split off a series)",
         {"a||5|Portal"}, {"a||6|Local"}, {"Local", "Portal"}, {"Local", "Portal"}},
        {"another replaced date is another event",
         {"a|20270105T200000||Portal"}, {"a|20270112T200000||Local"}, {"Local", "Portal"}, {"Local"}},
        {"the same replaced date is the same event",
         {"a|20270105T200000||Portal", "a|||Series"}, {"a|20270105T200000||Local"}, {"Local", "Series"}, {"Local"}},
        {"an event the portal does not know yet is added", {"a||5|Portal"}, {"new|||Local"}, {"Local", "Portal"},
         {"Local"}},
        {"without a UID nothing is the same", {"|||Portal"}, {"|||Local"}, {"Local", "Portal"},
         {"Local", "Portal"}},
        {"every copy of the event goes, not only the first",
         {"a||5|Portal 1", "x||5|Portal 2", "a|||Portal 3"}, {"a||5|Local"}, {"Local"}, {"Local"}},
        {"a later copy in the file replaces an earlier one",
         {"a||5|Portal"}, {"a||5|Local old", "a||5|Local new"}, {"Local new"}, {"Local new"}},
        {"an empty file changes nothing", {"a||5|Portal"}, {"--empty--"}, {"Portal"}, {}},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        OrvCalendar calendar;
        calendar.LoadText(Calendar(c.downloaded));
        calendar.RebuildOccurrences();
        const std::string path = dir.File("Calendar.pending");
        int stored = 0;
        if (!c.pending.empty()) {
            if (c.pending[0] == "--empty--") {
                dir.Write("Calendar.pending", Calendar({}));
            } else {
                dir.Write("Calendar.pending", Calendar(c.pending));
                stored = static_cast<int>(c.pending.size());
            }
        }
        OrvLocalChanges changes(path);
        EXPECT_EQ(changes.Restore(calendar), stored);
        EXPECT_EQ(Summaries(calendar), c.shown);
        std::vector<std::string> unconfirmed;
        for (OrvCalendarComponent* event : changes.Events(calendar)) unconfirmed.push_back(event->summary);
        std::sort(unconfirmed.begin(), unconfirmed.end());
        EXPECT_EQ(unconfirmed, c.unconfirmed);
        // No occurrence is left of an event that went.
        const std::vector<OrvCalendarComponent*> events = OrvCalendarEvents(calendar);
        EXPECT_GT(calendar.occurrences.Count(), 0);
        for (OrvElement* e = calendar.occurrences.First(); e; e = e->Next())
            EXPECT_NE(std::find(events.begin(), events.end(), static_cast<OrvEventDate*>(e)->event), events.end());
    }
}

// The index finds exactly what Same calls the same, for every pair of a
// small set of events that covers each way two events meet.
TEST(LocalChangesRestore, IndexFindsWhatSameSays)
{
    OrvCalendar calendar;
    calendar.LoadText(Calendar({"a|||1", "a||5|2", "a||6|3", "b||5|4", "a|20270105T200000||5", "a|20270105T200000|5|6",
                                "|||7", "||5|8", "||9|9", "b|||10"}));
    const std::vector<OrvCalendarComponent*> events = OrvCalendarEvents(calendar);
    ASSERT_EQ(events.size(), 10u);
    OrvEventIndex index(calendar);
    for (OrvCalendarComponent* event : events) {
        SCOPED_TRACE(event->summary);
        std::vector<std::string> expected, found;
        for (OrvCalendarComponent* other : events)
            if (other != event && OrvLocalChanges::Same(*other, *event)) expected.push_back(other->summary);
        for (OrvCalendarComponent* other : index.Find(*event)) found.push_back(other->summary);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
    // What was taken is not found again.
    OrvCalendarComponent* first = events[0];
    EXPECT_EQ(index.Take(*first).size(), 2u);  // "a" without id meets "a" with ids 5 and 6
    EXPECT_TRUE(index.Find(*first).empty());
    ASSERT_EQ(index.Find(*events[7]).size(), 2u);  // the other two with id 5
    index.Remove(events[3]);
    index.Remove(events[5]);
    EXPECT_TRUE(index.Find(*events[7]).empty()) << "id 5 is gone from the index";
}

// --- saving --------------------------------------------------------------

// Which helper's events a complete file holds: its tag, or "" when the file
// is not one whole save of one of them. (Read as text: the reader must be
// quick to meet the writers halfway.)
std::string WholeSaveOf(const std::string& text, int count)
{
    const std::string head = "BEGIN:VCALENDAR\n", tail = "END:VCALENDAR\n";
    if (text.compare(0, head.size(), head) != 0) return "";
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return "";
    std::string tag;
    int events = 0;
    for (size_t at = text.find("\nUID:"); at != std::string::npos; at = text.find("\nUID:", at + 1), ++events) {
        const size_t end = text.find('\n', at + 1);
        const std::string uid = text.substr(at + 5, end - at - 5);
        const std::string expected = (tag.empty() ? uid.substr(0, uid.find('-')) : tag) + "-" + std::to_string(events);
        if (uid != expected) return "";
        tag = uid.substr(0, uid.find('-'));
    }
    return events == count ? tag : "";
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two programs save their unconfirmed changes at the same moment, again and
// again: every save succeeds, a reader at any time finds one whole save,
// and no temporary file is left.
TEST(LocalChangesSave, TwoProcessesSavingAtOnce)
{
    TempDir dir;
    const std::string path = dir.File("Calendar.pending");
    const int count = 60, rounds = 150;
    ChildProgram a(ORV_TEST_PENDING_HELPER, {"save", path, "A", std::to_string(count), std::to_string(rounds)});
    ChildProgram b(ORV_TEST_PENDING_HELPER, {"save", path, "B", std::to_string(count), std::to_string(rounds)});
    ASSERT_GT(a.Pid(), 0);
    ASSERT_GT(b.Pid(), 0);
    int reads = 0, broken = 0;
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((a.Running() || b.Running()) && std::chrono::steady_clock::now() < end) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // not yet written
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++reads;
        const std::string tag = WholeSaveOf(text, count);
        if (tag.empty()) ++broken;
        else if (seen.find(tag) == std::string::npos) seen += tag;
    }
    EXPECT_EQ(a.Wait(), 0) << "a save of A failed";
    EXPECT_EQ(b.Wait(), 0) << "a save of B failed";
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    const std::string last = WholeSaveOf(dir.Read("Calendar.pending"), count);
    EXPECT_TRUE(last == "A" || last == "B") << "the file left is not one whole save";
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Calendar.pending"});
}

// Links planted in the directory: the temporary file's name is not one that
// can be prepared, and the file itself behaves as the calendar file does (a
// link is written through and stays a link).
TEST(LocalChangesSave, PlantedLinks)
{
    const std::string text = Calendar({"a-0|||Local"});
    struct Case {
        const char* what;
        std::function<void(TempDir&)> plant;
        int result;
        std::function<void(TempDir&)> check;
    };
    const Case cases[] = {
        {"a link under the old temporary name",
         [](TempDir& d) {
             d.Write("victim", "precious\n");
             std::filesystem::create_symlink(d.File("victim"), d.File("Calendar.pending.tmp"));
         },
         0,
         [](TempDir& d) {
             EXPECT_EQ(d.Read("victim"), "precious\n");
             EXPECT_FALSE(std::filesystem::is_symlink(d.File("Calendar.pending")));
             EXPECT_EQ(WholeSaveOf(d.Read("Calendar.pending"), 1), "a");
         }},
        {"the file is a link to a file elsewhere",
         [](TempDir& d) {
             std::filesystem::create_directory(d.File("elsewhere"));
             d.Write("elsewhere/real.pending", "old\n");
             std::filesystem::create_symlink("elsewhere/real.pending", d.File("Calendar.pending"));
         },
         0,
         [](TempDir& d) {
             EXPECT_TRUE(std::filesystem::is_symlink(d.File("Calendar.pending")));
             EXPECT_EQ(WholeSaveOf(d.Read("elsewhere/real.pending"), 1), "a");
         }},
        {"the file is a link that leads in a circle",
         [](TempDir& d) {
             std::filesystem::create_symlink(d.File("loop2"), d.File("Calendar.pending"));
             std::filesystem::create_symlink(d.File("Calendar.pending"), d.File("loop2"));
         },
         -1,
         [](TempDir& d) {
             EXPECT_TRUE(std::filesystem::is_symlink(d.File("Calendar.pending")));
             EXPECT_TRUE(std::filesystem::is_symlink(d.File("loop2")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.plant(dir);
        const std::vector<std::string> before = Entries(dir.Path());
        OrvCalendar calendar;
        calendar.LoadText(text);
        OrvLocalChanges changes(dir.File("Calendar.pending"));
        for (OrvCalendarComponent* event : OrvCalendarEvents(calendar)) changes.Add(*event);
        EXPECT_EQ(changes.Save(calendar), c.result);
        c.check(dir);
        // Nothing new beside what was there, apart from the file itself.
        std::vector<std::string> after = Entries(dir.Path()), expected = before;
        if (std::find(expected.begin(), expected.end(), "Calendar.pending") == expected.end())
            expected.push_back("Calendar.pending");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

// --- one program per data directory ------------------------------------

TEST(DataLock, SecondProgramIsRefusedUntilTheFirstEnds)
{
    TempDir dir;
    ChildProgram first(ORV_TEST_PENDING_HELPER, {"lock", dir.Path()});
    const std::string line = first.Line();
    ASSERT_EQ(line, "locked " + std::to_string(first.Pid()));

    // Another program, and another lock of this program, are refused and
    // learn who holds the directory.
    ChildProgram second(ORV_TEST_PENDING_HELPER, {"lock", dir.Path()});
    EXPECT_EQ(second.Line(), "held " + std::to_string(first.Pid()));
    EXPECT_EQ(second.Wait(), 3);
    OrvDataLock here;
    EXPECT_EQ(here.Acquire(dir.Path()), OrvDataLock::Held);
    EXPECT_EQ(here.Holder(), first.Pid());
    EXPECT_FALSE(here.IsHeld());

    // Another directory is free.
    TempDir other;
    EXPECT_EQ(here.Acquire(other.Path()), OrvDataLock::Taken);
    here.Release();

    // The first ends normally: the directory is free.
    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(here.Acquire(dir.Path()), OrvDataLock::Taken);
    EXPECT_TRUE(here.IsHeld());
    here.Release();

    // A program that is killed leaves nothing that blocks the next start.
    ChildProgram killed(ORV_TEST_PENDING_HELPER, {"lock", dir.Path()});
    ASSERT_EQ(killed.Line().rfind("locked ", 0), 0u);
    ::kill(killed.Pid(), SIGKILL);
    EXPECT_EQ(killed.Wait(), -1);
    EXPECT_EQ(here.Acquire(dir.Path()), OrvDataLock::Taken);
}

TEST(DataLock, LinkInPlaceOfTheLockFileIsRefused)
{
    TempDir dir;
    dir.Write("elsewhere", "x\n");
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File(OrvDataLock::FileName));
    OrvDataLock lock;
    EXPECT_EQ(lock.Acquire(dir.Path()), OrvDataLock::Failed);
    EXPECT_NE(lock.Reason().find(OrvDataLock::FileName), std::string::npos) << lock.Reason();
    EXPECT_EQ(dir.Read("elsewhere"), "x\n");
}

}  // namespace
