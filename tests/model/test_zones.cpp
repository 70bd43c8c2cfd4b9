// Time zones of calendar files: the cost of hostile zone definitions is
// bounded by what the program does with them (tables only for zones that
// times use, bounded in size, made once for the same rules), names of the
// database and its links, and the names a document keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/OrvCalZone.h"

namespace {

std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A zone of one standard and one daylight rule from the given start, +01/+02
// like central Europe unless told otherwise.
std::string Zone(const std::string& tzid, const std::string& start = "19810329T020000",
                 const std::string& daylightRule = "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", int standardHours = 1)
{
    char from[8], to[8];
    std::snprintf(from, sizeof from, "+%02d00", standardHours);
    std::snprintf(to, sizeof to, "+%02d00", standardHours + 1);
    return "BEGIN:VTIMEZONE\nTZID:" + tzid + "\nBEGIN:DAYLIGHT\nDTSTART:" + start + "\nRRULE:" + daylightRule +
           "\nTZOFFSETFROM:" + from + "\nTZOFFSETTO:" + to + "\nEND:DAYLIGHT\nBEGIN:STANDARD\nDTSTART:" + start +
           "\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nTZOFFSETFROM:" + to + "\nTZOFFSETTO:" + from +
           "\nEND:STANDARD\nEND:VTIMEZONE\n";
}

std::string Event(const std::string& uid, const std::string& start)
{
    return "BEGIN:VEVENT\nUID:" + uid + "\nSUMMARY:s\n" + start + "\nEND:VEVENT\n";
}

std::string Calendar(const std::string& body) { return "BEGIN:VCALENDAR\nVERSION:2.0\n" + body + "END:VCALENDAR\n"; }

// The rule of the issue: March named twenty thousand times, from year 1.
std::string FloodRule() { return "FREQ=YEARLY;BYMONTH=" + Repeat("3,", 19999) + "3;BYDAY=-1SU"; }

}  // namespace

// Hostile definitions: each is taken, but a table is made only for a zone
// a time uses, and its size stays within the bound whatever the rule says.
TEST(OrvZoneCost, HostileDefinitionsAreBoundedByWhatTimesUse)
{
    struct Case {
        const char* name;
        std::string text;
        size_t definitions;
        size_t tablesBuilt;
        size_t maxChanges;   // of the table of "Flood" (or "Z0") when one is asked for
    };
    const std::string flood = Zone("Flood", "00010101T020000", FloodRule());
    std::string manyZones;
    for (int i = 0; i < 2000; ++i) manyZones += Zone("Z" + std::to_string(i), "00010101T020000");
    std::string manyZonesUsed = manyZones;
    for (int i = 0; i < 2000; ++i)
        manyZonesUsed += Event("u" + std::to_string(i), "DTSTART;TZID=Z" + std::to_string(i) + ":20270701T100000");
    std::string differentZones;
    for (int i = 0; i < 50; ++i) {
        differentZones += Zone("D" + std::to_string(i), "00010101T020000", FloodRule(), i % 12);
        differentZones += Event("d" + std::to_string(i), "DTSTART;TZID=D" + std::to_string(i) + ":20270701T100000");
    }
    const std::vector<Case> cases = {
        {"flood unused", Calendar(flood + Event("a", "DTSTART:20270701T100000")), 1, 0, 0},
        // One change a year from 1849 to 2200 in each of two rules.
        {"flood used", Calendar(flood + Event("a", "DTSTART;TZID=Flood:20270701T100000")), 1, 1, 2 * 353},
        {"2000 zones unused", Calendar(manyZones + Event("a", "DTSTART:20270701T100000")), 2000, 0, 0},
        // The same rules under 2000 names: one table.
        {"2000 zones used", Calendar(manyZonesUsed), 2000, 1, 0},
        {"2000 zones used, the first one", Calendar(manyZonesUsed), 2000, 1, 2 * 353},
        {"50 different zones used", Calendar(differentZones), 50, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calendar = ReadCalendar(c.text);
        calendar->RebuildOccurrences();
        EXPECT_EQ(calendar->zones.DefinitionCount(), c.definitions);
        EXPECT_EQ(calendar->zones.BuiltTableCount(), c.tablesBuilt);
        if (c.maxChanges) {
            const OrvZoneTable* table = calendar->zones.Find(c.definitions == 1 ? "Flood" : "Z0");
            ASSERT_NE(table, nullptr);
            EXPECT_LE(table->changes.size(), c.maxChanges);
            EXPECT_GE(table->changes.size(), 2u * 350);
        }
        // Asking again makes nothing new.
        calendar->RebuildOccurrences();
        EXPECT_EQ(calendar->zones.BuiltTableCount(), c.tablesBuilt);
    }
}

// However far back a rule starts and however often it names a month, the
// zone gives the right offsets where events are.
TEST(OrvZoneCost, RulesFromYearOneGiveTheOffsetsOfToday)
{
    auto calendar = ReadCalendar(Calendar(Zone("Flood", "00010101T020000", FloodRule()) +
                                          Event("summer", "DTSTART;TZID=Flood:20270701T100000") +
                                          Event("winter", "DTSTART;TZID=Flood:20270115T100000")));
    const OrvZoneTable* table = calendar->zones.Find("Flood");
    ASSERT_NE(table, nullptr);
    const int64_t summer = OrvWallSeconds(ZafUTimeData(2027, 7, 1, 8, 0, 0));
    const int64_t winter = OrvWallSeconds(ZafUTimeData(2027, 1, 15, 9, 0, 0));
    EXPECT_EQ(table->OffsetAtUtc(summer), 7200);
    EXPECT_EQ(table->OffsetAtUtc(winter), 3600);
    // The user's zone is Berlin: the times read as they were written.
    EXPECT_EQ(calendar->Component(0)->Child(1)->dtStart.Text(), "20270701T100000");
    EXPECT_EQ(calendar->Component(0)->Child(2)->dtStart.Text(), "20270115T100000");
}

// A rule that would make more changes than a table holds is cut at the
// bound, and the tables of a document together stay within its budget:
// zones made after it is spent keep their rules' starts.
TEST(OrvZoneCost, EveryDayRulesAreCutAtTheBounds)
{
    const std::string everyDay = "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=" + [] {
        std::string days;
        for (int d = 1; d <= 31; ++d) days += (d > 1 ? "," : "") + std::to_string(d);
        return days;
    }();
    // Each a rule of its own (its start year), each used.
    constexpr int kZones = 300;
    std::string body;
    for (int i = 0; i < kZones; ++i) {
        body += Zone("E" + std::to_string(i), std::to_string(1850 + i) + "0101T020000", everyDay);
        body += Event("e" + std::to_string(i), "DTSTART;TZID=E" + std::to_string(i) + ":20270701T100000");
    }
    auto calendar = ReadCalendar(Calendar(body));
    EXPECT_EQ(calendar->zones.BuiltTableCount(), static_cast<size_t>(kZones));
    size_t total = 0;
    for (int i = 0; i < kZones; ++i) {
        const OrvZoneTable* table = calendar->zones.Find("E" + std::to_string(i));
        ASSERT_NE(table, nullptr);
        EXPECT_LE(table->changes.size(), OrvZones::kMaxChanges);
        EXPECT_GE(table->changes.size(), 1u);
        total += table->changes.size();
    }
    EXPECT_EQ(calendar->zones.Find("E0")->changes.size(), OrvZones::kMaxChanges);
    EXPECT_LE(total, static_cast<size_t>(OrvZones::kDocumentChanges) + 2 * kZones);
    EXPECT_LT(calendar->zones.Find("E" + std::to_string(kZones - 1))->changes.size(), OrvZones::kMaxChanges);
}

// Names the database is asked about: too long or too deep a name is none
// of its names, whatever its end says; vendor prefixes and links are.
TEST(OrvZoneNames, DatabaseIdsOfWrittenNames)
{
    struct Case {
        std::string written;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"\"Europe/Berlin\"", "Europe/Berlin"},
        {"/mozilla.org/20050126_1/Europe/Berlin", "Europe/Berlin"},
        {"/softwarestudio.org/Olson_20011030_5/America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"W. Europe Standard Time", "Europe/Berlin"},
        {"US/Eastern", "America/New_York"},
        {"US/Pacific", "America/Los_Angeles"},
        {"Asia/Calcutta", "Asia/Kolkata"},
        {"Europe/Kiev", "Europe/Kyiv"},
        {"/vendor/US/Eastern", "America/New_York"},
        {"UTC", "UTC"},
        {"Nowhere/Land", ""},
        {"../../etc/passwd", ""},
        {Repeat("a/", 100000), ""},
        {Repeat("a/", OrvZones::kMaxTzidSlashes) + "Europe/Berlin", ""},
        {Repeat("x", OrvZones::kMaxTzidLength) + "/Europe/Berlin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.substr(0, 80));
        EXPECT_EQ(OrvZones::DatabaseId(c.written), c.id);
    }
}

// A link of the database read with a file that has no definition for it
// is that zone: 09:00 in New York is 15:00 in Berlin, and the export keeps
// the zone.
TEST(OrvZoneNames, LinksOfTheDatabaseAreTheirZones)
{
    struct Case {
        const char* tzid;
        const char* shown;   // in Berlin
        const char* exported;
    };
    const std::vector<Case> cases = {
        {"US/Eastern", "20270115T150000", "DTSTART;TZID=America/New_York:20270115T090000"},
        {"US/Pacific", "20270115T180000", "DTSTART;TZID=America/Los_Angeles:20270115T090000"},
        {"Asia/Calcutta", "20270115T043000", "DTSTART;TZID=Asia/Kolkata:20270115T090000"},
        {"Europe/Kiev", "20270115T080000", "DTSTART;TZID=Europe/Kyiv:20270115T090000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tzid);
        auto calendar = EventCalendar(std::string("UID:x\nDTSTART;TZID=") + c.tzid + ":20270115T090000\n");
        EXPECT_EQ(FirstEvent(*calendar)->dtStart.Text(), c.shown);
        const std::string exported = OrvExportText(*calendar);
        EXPECT_NE(exported.find(c.exported), std::string::npos) << exported;
        EXPECT_NE(exported.find("BEGIN:VTIMEZONE"), std::string::npos);
        // The own file keeps the name as it was written.
        EXPECT_NE(calendar->Text().find(std::string("TZID=") + c.tzid + ":"), std::string::npos);
    }
}

// A definition's TZID with text escapes matches the name the times give.
TEST(OrvZoneNames, EscapedDefinitionNamesMatchTheirTimes)
{
    struct Case {
        const char* definition;
        const char* parameter;
    };
    const std::vector<Case> cases = {
        {"Kuala Lumpur\\, Singapore", "\"Kuala Lumpur, Singapore\""},
        {"Back\\\\slash", "Back\\slash"},
        {"\"Quoted Zone\"", "Quoted Zone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        auto calendar = ReadCalendar(Calendar(Zone(c.definition, "19700101T000000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", 7) +
                                              Event("x", std::string("DTSTART;TZID=") + c.parameter + ":20270115T090000")));
        // +07:00 in January is 03:00 in Berlin.
        EXPECT_EQ(calendar->Component(0)->Child(1)->dtStart.Text(), "20270115T030000");
        const std::string exported = OrvExportText(*calendar);
        EXPECT_NE(exported.find("BEGIN:VTIMEZONE"), std::string::npos) << exported;
    }
}

// The names a document's times hold go with the document.
TEST(OrvZoneNames, NamesGoWithTheDocument)
{
    const size_t before = OrvZoneName::KeptNames();
    {
        std::string body;
        for (int i = 0; i < 500; ++i)
            body += Event("n" + std::to_string(i), "DTSTART;TZID=Gone/Zone" + std::to_string(i) + ":20270115T090000");
        auto calendar = ReadCalendar(Calendar(body));
        EXPECT_GE(OrvZoneName::KeptNames(), before + 500);
        // Copies hold the names too; the copy of one event keeps one.
        std::unique_ptr<OrvCalendarComponent> copy(FirstEvent(*calendar)->Clone());
        calendar.reset();
        EXPECT_EQ(OrvZoneName::KeptNames(), before + 1);
        EXPECT_EQ(copy->dtStart.zone.str(), "Gone/Zone0");
    }
    EXPECT_EQ(OrvZoneName::KeptNames(), before);
    // A name taken again after it went is the same name; a name given its
    // own text keeps it.
    OrvZoneName a("Gone/Zone7"), b("Gone/Zone7");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.str(), "Gone/Zone7");
    b.clear();
    a = a.str();
    EXPECT_EQ(a.str(), "Gone/Zone7");
    EXPECT_EQ(OrvZoneName::KeptNames(), before + 1);
    a = std::string("Other/Zone");
    EXPECT_EQ(a.str(), "Other/Zone");
    EXPECT_EQ(OrvZoneName::KeptNames(), before + 1);
}
