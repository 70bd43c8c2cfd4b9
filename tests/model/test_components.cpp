// Components: identifier tables, applying properties, Get/Set with request
// modes, Validate, Clone.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ModelTestSupport.h"
#include "model/OrvCalTables.h"
#include "model/OrvCalendarComponent.h"

namespace {

// --- identifier tables ----------------------------------------------------------

TEST(OrvTables, PropertyKindsByWholeCaseSensitiveName)
{
    // Each row pairs a property name with the kind number OrvPropertyKind must return, where 0
    // means no match. The rows below the table entries show that the lookup needs the whole name
    // in the same case: a lower-case spelling, a name one letter short or one letter long, a known
    // prefix alone, and the empty name all give 0.
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"CALSCALE", 1},        {"DTSTART", 20},         {"END", 49},           {"BEGIN", 48},
        {"CALNAME", 50},        {"X-ORV-EVENTID", 53},   {"X-ORV-SCENES", 51},  {"X-ORV-CATEGORIES", 52},
        {"X-ORV-IMAGE", 62},    {"X-ORV-FILE", 63},      {"X-ORV-PUBLISH", 61}, {"X-ORV-PROGRAM", 65},
        {"X-ORV-HIGHLIGHTS", 64}, {"X-ORV-SUPRAREGIONAL", 70}, {"REQUEST-STATUS", 47},
        // Not in the table.
        {"dtstart", 0},         {"DTSTAR", 0},           {"DTSTARTX", 0},       {"X-WR-CALNAME", 0},
        {"X-ORV-", 0},          {"", 0},
    };
    // Streaming the name labels which row failed, since the loop itself gives no case index.
    for (const Case& c : cases) EXPECT_EQ(OrvPropertyKind(c.name), c.kind) << c.name;
    // Every row but the closing one maps back to its own number.
    for (const OrvCalTableRow* row = OrvPropertyKindTable(); row->number; ++row)
        EXPECT_EQ(OrvPropertyKind(row->name), row->number) << row->name;
}

// Unlike property kinds, a component name here only has to begin a table row, and the first row it
// begins wins. For example, "VT" picks VTODO over VTIMEZONE, and "VTI" picks VTIMEZONE. Both ""
// and "V" pick VCALENDAR. Leading blanks are passed over, but trailing text or a trailing blank
// ("VEVENTX", "VEVENT ") and lower case give 0.
TEST(OrvTables, ComponentKindMatchesTheBeginningOfTheFirstRow)
{
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"VEVENT", ORV_VEVENT},     {"VEV", ORV_VEVENT},       {"", ORV_VCALENDAR},  {"V", ORV_VCALENDAR},
        {"   VTODO", ORV_VTODO},    {"VT", ORV_VTODO},         {"VTI", ORV_VTIMEZONE}, {"DAYLIGHT", ORV_DAYLIGHT},
        {"STANDARD", ORV_STANDARD}, {"VEVENTX", 0},            {"vevent", 0},        {"X-CUSTOM", 0},
        {"VEVENT ", 0},
    };
    // The quotes in the message make the empty name and the names padded with blanks visible when
    // a row fails.
    for (const Case& c : cases) EXPECT_EQ(OrvComponentKind(c.name), c.kind) << '"' << c.name << '"';
}

TEST(OrvTables, ParametersValueTypesAndTransparency)
{
    // Parameter kinds follow the same exact, case-sensitive match as property kinds. A name that
    // is too short, too long or in lower case gives 0.
    EXPECT_EQ(OrvParameterKind("TZID"), 19);
    EXPECT_EQ(OrvParameterKind("VALUE"), 20);
    EXPECT_EQ(OrvParameterKind("ALTREP"), 1);
    EXPECT_EQ(OrvParameterKind("X-PARAM"), 0);
    EXPECT_EQ(OrvParameterKind("TZI"), 0);
    EXPECT_EQ(OrvParameterKind("TZIDX"), 0);
    EXPECT_EQ(OrvParameterKind("tzid"), 0);
    // The loop stops at the closing row, whose number is 0. Every other row must look up to its
    // own number.
    for (const OrvCalTableRow* row = OrvParameterKindTable(); row->number; ++row)
        EXPECT_EQ(OrvParameterKind(row->name), row->number) << row->name;
    // Value types and transparency values use the same kind of table. An unknown or lower-case
    // name again yields 0.
    EXPECT_EQ(OrvValueType("DATE"), 4);
    EXPECT_EQ(OrvValueType("DATE-TIME"), 5);
    EXPECT_EQ(OrvValueType("OFFSET"), 14);
    EXPECT_EQ(OrvValueType("date"), 0);
    EXPECT_EQ(OrvTransparency("TRANSPARENT"), 1);
    EXPECT_EQ(OrvTransparency("OPAQUE"), 2);
    EXPECT_EQ(OrvTransparency("OPAQ"), 0);
    // OrvTableName goes the other way, from a number back to its row's name. Asking for 3, which
    // has no row in the transparency table, yields an empty name instead of failing.
    EXPECT_STREQ(OrvTableName(OrvTransparencyTable(), 2), "OPAQUE");
    EXPECT_STREQ(OrvTableName(OrvTransparencyTable(), 3), "");
}

TEST(OrvComponents, FactoryClassesNamesAndIds)
{
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {"VCALENDAR", 10029}, {"VEVENT", 10030}, {"VTODO", 10034},   {"VJOURNAL", 10032}, {"VFREEBUSY", 10031},
        {"VTIMEZONE", 10033}, {"VALARM", 10028}, {"STANDARD", 10027}, {"DAYLIGHT", 10026},
    };
    // Each factory name must yield a component whose ClassID, stored name and IsA answers all
    // agree with its row.
    for (const Case& c : cases) {
        std::unique_ptr<OrvCalendarComponent> component(OrvCreateComponent(c.name));
        ASSERT_TRUE(component) << c.name;
        EXPECT_EQ(component->ClassID(), c.id);
        EXPECT_EQ(component->name, c.name);
        EXPECT_TRUE(component->IsA(c.id));
        // Every class also answers IsA for the common base id, so code can test for any component
        // before casting.
        EXPECT_TRUE(component->IsA(ORV_CALENDARCOMPONENT));
        // IsA must be false for every other listed id, so no listed component class counts as
        // another listed class.
        for (const Case& other : cases)
            if (other.id != c.id) {
                EXPECT_FALSE(component->IsA(other.id)) << c.name << " is not " << other.name;
            }
    }
    // A name with no factory class yields a null pointer, not a generic component.
    EXPECT_EQ(OrvCreateComponent("X-WR-TIMEZONE"), nullptr);
}

// --- applying properties ----------------------------------------------------------

struct ApplyCase {
    // The property lines are read as the content of one event.
    const char* lines;
    // The check receives that event after reading, so each case can look at the fields its lines
    // should fill.
    std::function<void(const OrvCalendarComponent&)> check;
};

TEST(OrvComponents, ApplyPropertyStoresEachKindInItsField)
{
    // The first cases show that VALUE=DATE drops the time part, so 20270301T193000 is stored as
    // 20270301T000000. A TZID keeps the seconds, and a trailing Z is moved to local time: 19:30
    // UTC becomes 20:30 under the time zone the tests run in.
    const ApplyCase cases[] = {
        {"DTSTART;VALUE=DATE:20270301T193000\n",
         [](const OrvCalendarComponent& e) { EXPECT_EQ(e.dtStart.Text(), "20270301T000000"); }},
        {"DTSTART;TZID=Europe/Berlin:20270301T193005\n",
         [](const OrvCalendarComponent& e) { EXPECT_EQ(e.dtStart.Text(), "20270301T193005"); }},
        // UTC becomes local time (these tests run in Europe/Berlin).
        {"DTEND:20270301T193000Z\n", [](const OrvCalendarComponent& e) { EXPECT_EQ(e.dtEnd.Text(), "20270301T203000"); }},
        // A bare date is a whole day.
        {"DTSTART:20270301\n",
         [](const OrvCalendarComponent& e) {
             // A bare date is stored as midnight and also flagged dateOnly, which a date-time
             // never is.
             EXPECT_EQ(e.dtStart.Text(), "20270301T000000");
             EXPECT_TRUE(e.dtStart.dateOnly);
         }},
        // The first VALUE parameter counts.
        {"DTSTART;VALUE=DATE-TIME;VALUE=DATE:20270301T101010\n",
         [](const OrvCalendarComponent& e) { EXPECT_EQ(e.dtStart.Text(), "20270301T101010"); }},
        {"CREATED:20260102T030405\nLAST-MODIFIED:20260203T040506\nDTSTAMP:20260304T050607\n"
         "RECURRENCE-ID:20260405T060708\n",
         [](const OrvCalendarComponent& e) {
             // These fields are reached through ->, unlike dtStamp. Reading a line makes them hold
             // a value.
             EXPECT_EQ(e.created->Text(), "20260102T030405");
             EXPECT_EQ(e.lastModified->Text(), "20260203T040506");
             EXPECT_EQ(e.dtStamp.Text(), "20260304T050607");
             EXPECT_EQ(e.recurrenceId->Text(), "20260405T060708");
         }},
        // In the program's own dialect (an event with its extension lines)
        // quotes around a text are the dialect's, before or after them.
        {"X-ORV-EVENTID:0\nSUMMARY:\"\"Tanzabend\"\n", [](const OrvCalendarComponent& e) { EXPECT_EQ(e.summary, "Tanzabend"); }},
        // Escapes stay in the stored text; only the quotes go.
        {"DESCRIPTION:\"Ort#p Saal 2\\nEnde\"\nX-ORV-EVENTID:0\n",
         [](const OrvCalendarComponent& e) { EXPECT_EQ(e.description, "Ort#p Saal 2\\nEnde"); }},
        {"X-ORV-SLOGAN:\"Tanz\"\n", [](const OrvCalendarComponent& e) { EXPECT_EQ(e.slogan, "Tanz"); }},
        {"LOCATION:\"Halle\"\n", [](const OrvCalendarComponent& e) { EXPECT_EQ(e.location, "\"Halle\""); }},
        {"UID:abc@x\nSTATUS:CONFIRMED\nCLASS:PUBLIC\nCOMMENT:c\nURL:http://x\nTZNAME:CET\nX-ORV-USERCATEGORY:Kurse\n",
         [](const OrvCalendarComponent& e) {
             // Plain text properties are stored as given. CLASS, COMMENT and TZNAME land in the
             // Extra() block, not on the component itself.
             EXPECT_EQ(e.uid, "abc@x");
             EXPECT_EQ(e.status, "CONFIRMED");
             EXPECT_EQ(e.Extra().classification, "PUBLIC");
             EXPECT_EQ(e.Extra().comment, "c");
             EXPECT_EQ(e.url, "http://x");
             EXPECT_EQ(e.Extra().tzName, "CET");
             EXPECT_EQ(e.userCategory, "Kurse");
         }},
        {"PRIORITY:7x\nSEQUENCE:abc\nPERCENT-COMPLETE:40\n",
         [](const OrvCalendarComponent& e) {
             // Numbers are taken from their leading digits, so "7x" gives 7. A value with no
             // leading digit, like "abc", leaves the field at 0.
             EXPECT_EQ(e.Extra().priority, 7);
             EXPECT_EQ(e.sequence, 0);
             EXPECT_EQ(e.Extra().percentComplete, 40);
         }},
        {"TZOFFSETFROM:+0130\nTZOFFSETTO:-05\n",
         [](const OrvCalendarComponent& e) {
             // "+0130" splits into sign, two hour digits and two minute digits. "-05" has no
             // minute digits, so its minutes stay 0.
             EXPECT_EQ(e.Extra().tzOffsetFrom.sign, '+');
             EXPECT_EQ(e.Extra().tzOffsetFrom.hours, 1);
             EXPECT_EQ(e.Extra().tzOffsetFrom.minutes, 30);
             EXPECT_EQ(e.Extra().tzOffsetTo.sign, '-');
             EXPECT_EQ(e.Extra().tzOffsetTo.hours, 5);
             EXPECT_EQ(e.Extra().tzOffsetTo.minutes, 0);
         }},
        // Fields that are not read keep their value.
        {"TZOFFSETFROM:+0230\nTZOFFSETFROM:-1\n",
         [](const OrvCalendarComponent& e) {
             // The second line "-1" only changes the sign. Its single hour digit is not read, so
             // the hours and minutes from +0230 survive, giving -02:30.
             EXPECT_EQ(e.Extra().tzOffsetFrom.sign, '-');
             EXPECT_EQ(e.Extra().tzOffsetFrom.hours, 2);
             EXPECT_EQ(e.Extra().tzOffsetFrom.minutes, 30);
         }},
        {"EXDATE:20270101,20270108T100000\nEXDATE;VALUE=DATE:20270115\n",
         [](const OrvCalendarComponent& e) {
             // EXDATE values split at commas, and each further EXDATE line appends. Date-only
             // entries become midnight, so three entries come from two lines.
             ASSERT_EQ(e.exDates.size(), 3u);
             EXPECT_EQ(e.exDates[0].Text(), "20270101T000000");
             EXPECT_EQ(e.exDates[1].Text(), "20270108T100000");
             EXPECT_EQ(e.exDates[2].Text(), "20270115T000000");
         }},
        {"RESOURCES:Beamer,Bar\nRESOURCES:Bühne\n",
         [](const OrvCalendarComponent& e) {
             // RESOURCES behaves like EXDATE: commas split the values, and a second line appends
             // rather than replaces.
             EXPECT_EQ(e.Extra().resources, (OrvStringVector{"Beamer", "Bar", "Bühne"}));
         }},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4\n",
         [](const OrvCalendarComponent& e) {
             // The RRULE value is parsed into its parts. BYDAY=MO,WE gives two entries in byDay.
             EXPECT_EQ(e.rrule->frequency, ORV_FREQ_WEEKLY);
             EXPECT_EQ(e.rrule->count, 4);
             EXPECT_EQ(e.rrule->byDay.size(), 2u);
         }},
        {"TRANSP:OPAQUE\n", [](const OrvCalendarComponent& e) { EXPECT_EQ(static_cast<const OrvVEVENT&>(e).transparency, 2); }},
        {"TRANSP:OPAQUE\nTRANSP:SOMETIMES\n",
         [](const OrvCalendarComponent& e) { EXPECT_EQ(static_cast<const OrvVEVENT&>(e).transparency, 0); }},
        {"X-ORV-EVENTID:-5\nX-ORV-SUPRAREGIONAL:1\n",
         [](const OrvCalendarComponent& e) {
             // The event id keeps its sign, so a negative value is stored as read.
             EXPECT_EQ(e.eventId, -5);
             EXPECT_EQ(e.Extra().supraRegional, 1);
         }},
        {"X-ORV-LOCATION:ID=12;NAME=\"Saal; oben\";CITY=Köln;\n",
         [](const OrvCalendarComponent& e) {
             // A quoted NAME may contain the semicolon that otherwise separates the fields. The
             // trailing semicolon ends the record without adding a field.
             EXPECT_EQ(e.locationRecord.id, 12u);
             EXPECT_EQ(e.locationRecord.name, "Saal; oben");
             EXPECT_EQ(e.locationRecord.city, "Köln");
         }},
        {"X-ORV-ORGANIZER:ID=1;NAME=\"A\";\nX-ORV-DJ:ID=2;\nX-ORV-GUEST:ID=3;\nX-ORV-ORGANIZER:ID=4;\n",
         [](const OrvCalendarComponent& e) {
             // Repeated organizer lines append in file order. DJ and guest lines each fill their
             // own list, not the organizer list.
             ASSERT_EQ(e.organizers.size(), 2u);
             EXPECT_EQ(e.organizers[0].id, 1u);
             EXPECT_EQ(e.organizers[1].id, 4u);
             ASSERT_EQ(e.Extra().djs.size(), 1u);
             EXPECT_EQ(e.Extra().djs[0].id, 2u);
             ASSERT_EQ(e.Extra().guests.size(), 1u);
             EXPECT_EQ(e.Extra().guests[0].id, 3u);
         }},
        {"X-ORV-COST:PERUNIT=9.50;FREE=1;\nX-ORV-COSTTABLE:COL_1=\"a\";COL_2=\"1\";\nX-ORV-COSTTABLE:COL_1=\"b\";\n",
         [](const OrvCalendarComponent& e) {
             // The unit cost is kept as text, so "9.50" is not rounded. Each COSTTABLE line adds
             // one row, so Row(1) is the second line.
             EXPECT_EQ(e.cost.perUnit, "9.50");
             EXPECT_TRUE(e.cost.free);
             ASSERT_EQ(e.Extra().costTable.Count(), 2);
             EXPECT_EQ(e.Extra().costTable.Row(1)->col1, "b");
         }},
        {"X-ORV-LESSON:SUBJECT=\"Salsa\";\nX-ORV-PUBLISH:STATE=2;PUBLISH_UP=20270101T000000;\n"
         "X-ORV-IMAGE:TYPE=\"a.jpg\";\nX-ORV-DOWNLOAD:NAME=\"b.pdf\";\nX-ORV-PROGRAM:COL_1=\"20:00\";\n"
         "X-ORV-HIGHLIGHTS:20270101T200000=2;20270108T200000=1\n",
         [](const OrvCalendarComponent& e) {
             // A highlight value is a list of date=level pairs, so two pairs give two elements,
             // and the first has level 2.
             EXPECT_EQ(e.Extra().lesson.subject, "Salsa");
             EXPECT_EQ(e.publish.state, 2u);
             EXPECT_EQ(e.publish.publishUp.Text(), "20270101T000000");
             ASSERT_EQ(e.Extra().images.Count(), 1);
             EXPECT_EQ(e.Extra().images.Element(0)->name, "a.jpg");
             ASSERT_EQ(e.Extra().downloads.Count(), 1);
             EXPECT_TRUE(e.Extra().downloads.Element(0)->IsA(OrvCalDownloadElement::classID));
             ASSERT_EQ(e.Extra().programme.Count(), 1);
             ASSERT_EQ(e.Extra().highlights.Count(), 2);
             EXPECT_EQ(e.Extra().highlights.Element(0)->level, 2);
         }},
        // Lines without a field are dropped.
        {"ATTENDEE:mailto:a@b\nORGANIZER:mailto:o@b\nGEO:1;2\nDURATION:PT1H\nX-ORV-USER:u\nX-ORV-FILE:f\nCALNAME:n\n",
         [](const OrvCalendarComponent& e) {
             // After these lines the event writes exactly what a new VEVENT writes, so none of
             // them left a trace anywhere.
             EXPECT_TRUE(e.organizer.empty());
             EXPECT_EQ(OrvComponentText(e), OrvComponentText(OrvVEVENT()));
         }},
    };
    for (const ApplyCase& c : cases) {
        // SCOPED_TRACE tags every failure inside the loop with the lines of the case that caused
        // it.
        SCOPED_TRACE(c.lines);
        auto calendar = EventCalendar(c.lines);
        OrvCalendarComponent* event = FirstEvent(*calendar);
        // ASSERT_NE ends this case before check would dereference a null event.
        ASSERT_NE(event, nullptr);
        c.check(*event);
    }
}

TEST(OrvComponents, TheCalendarBlockTakesOnlyItsFourProperties)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\nPRODID:-//A//B\nVERSION:2.0\nMETHOD:PUBLISH\nCALSCALE:GREGORIAN\nSUMMARY:not here\n"
        "UID:nor here\nBEGIN:VEVENT\nPRODID:-//event//X\nVERSION:9\nEND:VEVENT\nEND:VCALENDAR\n");
    // Component(0) is the VCALENDAR block, which the static_cast relies on.
    auto* top = static_cast<OrvVCALENDAR*>(calendar->Component(0));
    ASSERT_NE(top, nullptr);
    // Only these four properties are taken at calendar level. The SUMMARY and UID lines placed
    // there are not stored on the calendar.
    EXPECT_EQ(top->prodId, "-//A//B");
    EXPECT_EQ(top->version, "2.0");
    EXPECT_EQ(top->method, "PUBLISH");
    EXPECT_EQ(top->calScale, "GREGORIAN");
    EXPECT_TRUE(top->summary.empty());
    EXPECT_TRUE(top->uid.empty());
    // The event has no field for them and writes none.
    std::string eventText = OrvComponentText(*top->Child(0));
    // PRODID and VERSION inside the event block have no event field, so the event's text omits
    // them.
    EXPECT_EQ(eventText.find("PRODID"), std::string::npos);
    EXPECT_EQ(eventText.find("VERSION"), std::string::npos);
}

TEST(OrvComponents, ClassSpecificFields)
{
    auto calendar = ReadCalendar(
        "BEGIN:VCALENDAR\nBEGIN:VTODO\nDUE;VALUE=DATE:20270401\nSUMMARY:Plakate\nEND:VTODO\n"
        "BEGIN:VEVENT\nDUE:20270401T100000\nBEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\nDESCRIPTION:Los\nEND:VALARM\n"
        "END:VEVENT\nBEGIN:VTIMEZONE\nTZID:Europe/Berlin\nEND:VTIMEZONE\nEND:VCALENDAR\n");
    OrvCalendarComponent* top = calendar->Component(0);
    // The children keep file order: VTODO, VEVENT, VTIMEZONE. The casts below depend on that
    // order.
    ASSERT_EQ(top->children.Count(), 3);
    auto* todo = static_cast<OrvVTODO*>(top->Child(0));
    // DUE follows the same date rule as DTSTART, so a date-only value becomes midnight.
    EXPECT_EQ(todo->due.Text(), "20270401T000000");
    EXPECT_EQ(todo->summary, "Plakate");
    OrvCalendarComponent* event = top->Child(1);
    ASSERT_EQ(event->children.Count(), 1);
    auto* alarm = static_cast<OrvVALARM*>(event->Child(0));
    EXPECT_EQ(alarm->action, "DISPLAY");
    EXPECT_EQ(alarm->trigger, "-PT15M");
    EXPECT_EQ(alarm->description, "Los");
    // A nested alarm points back to the event that holds it and to the calendar that was read.
    EXPECT_EQ(alarm->parent, event);
    EXPECT_EQ(alarm->document, calendar.get());
    EXPECT_EQ(static_cast<OrvVTIMEZONE*>(top->Child(2))->tzId, "Europe/Berlin");
}

// --- scenes and categories through the configuration hooks ------------------------

int SceneIds(const char* name)
{
    // SceneIds stands in for the configuration's lookup of a scene id by name. Any unlisted name
    // gives 0.
    if (std::strcmp(name, "salsa") == 0) return 7;
    if (std::strcmp(name, "tango") == 0) return 9;
    // The configuration sees the names as the model holds them.
    if (std::strcmp(name, "T\xC3\xBCrkisch") == 0) return 11;
    return 0;
}

// Only "Kurs" has a category id, 55. Every other name gives 0.
int CategoryIds(const char* name) { return std::strcmp(name, "Kurs") == 0 ? 55 : 0; }

// CategoryNames is the reverse lookup, from an id to a name. Any id other than 101 gives an empty
// name.
const char* CategoryNames(int id)
{
    if (id == 101) return "Kurs f\xC3\xBCr Einsteiger";
    return "";
}

TEST(OrvComponents, ScenesAndCategoriesTakeTheConfigurationIds)
{
    // The three functions above are handed to the configuration, so the model's lookups reach them
    // during this test.
    LookupHooks hooks(SceneIds, CategoryIds, CategoryNames);
    auto calendar = EventCalendar(
        "X-ORV-SCENES:2,tango,Türkisch\nX-ORV-CATEGORIES:101,Kurs,Unbekannt\nCATEGORIES:Kurs,Party\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    // The numeric entry 2 comes out as "salsa", carrying the id SceneIds gives that name. The
    // names are looked up to ids 9 and 11.
    ASSERT_EQ(event->scenes.Count(), 3);
    EXPECT_EQ(event->scenes.Item(0)->name, "salsa");
    EXPECT_EQ(event->scenes.Item(0)->id, 7);
    EXPECT_EQ(event->scenes.Item(1)->name, "tango");
    EXPECT_EQ(event->scenes.Item(1)->id, 9);
    EXPECT_EQ(event->scenes.Item(2)->id, 11);
    // The extension line replaced nothing yet; CATEGORIES adds configured
    // names that are not there yet (its line is kept with every name).
    ASSERT_EQ(event->categories.Count(), 3);
    // The entry 101 takes its name from CategoryNames. "Kurs" takes id 55 from CategoryIds.
    // "Unbekannt" has no id and keeps 0. Neither name on the CATEGORIES line is added, since Kurs
    // is already listed and Party has no configured id.
    EXPECT_EQ(event->categories.Item(0)->id, 101);
    EXPECT_EQ(event->categories.Item(0)->name, "Kurs für Einsteiger");
    EXPECT_EQ(event->categories.Item(1)->id, 55);
    EXPECT_EQ(event->categories.Item(1)->name, "Kurs");
    EXPECT_EQ(event->categories.Item(2)->id, 0);
    EXPECT_EQ(event->categories.Item(2)->name, "Unbekannt");
    // The CATEGORIES line is written back unchanged, including Party, which the list does not
    // hold.
    EXPECT_NE(calendar->Text().find("\nCATEGORIES:Kurs,Party\n"), std::string::npos);
    // Saving and reading again neither grows the list nor loses a name.
    auto again = ReadCalendar(calendar->Text());
    // Reading the written text again gives the same three categories and identical text.
    EXPECT_EQ(FirstEvent(*again)->categories.Count(), 3);
    EXPECT_EQ(again->Text(), calendar->Text());
}

TEST(OrvComponents, SecondCategoriesLineAppendsSecondExtensionLineReplaces)
{
    LookupHooks hooks(SceneIds, CategoryIds, CategoryNames);
    // Party has no configured id and is dropped, while Kurs is added with id 55. The result is one
    // entry, not two.
    auto appended = EventCalendar("CATEGORIES:Party\nCATEGORIES:Kurs\n");
    ASSERT_EQ(FirstEvent(*appended)->categories.Count(), 1);
    EXPECT_EQ(FirstEvent(*appended)->categories.Item(0)->id, 55);
    // A second extension line replaces the list from the first, so only 201 and tango remain.
    auto replaced = EventCalendar("X-ORV-CATEGORIES:101,102\nX-ORV-CATEGORIES:201\nX-ORV-SCENES:salsa\nX-ORV-SCENES:tango\n");
    OrvCalendarComponent* event = FirstEvent(*replaced);
    ASSERT_EQ(event->categories.Count(), 1);
    EXPECT_EQ(event->categories.Item(0)->id, 201);
    ASSERT_EQ(event->scenes.Count(), 1);
    EXPECT_EQ(event->scenes.Item(0)->name, "tango");
}

TEST(OrvComponents, WithoutHooksIdsAreZero)
{
    auto calendar = EventCalendar("X-ORV-SCENES:salsa\nCATEGORIES:Kurs\nX-ORV-CATEGORIES:101\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    // With no lookups installed, a scene name keeps id 0.
    EXPECT_EQ(event->scenes.Item(0)->id, 0);
    // CATEGORIES:Kurs adds nothing without a configured id. The numeric extension entry keeps its
    // id 101 but gets no name.
    ASSERT_EQ(event->categories.Count(), 1);
    EXPECT_EQ(event->categories.Item(0)->id, 101);
    EXPECT_EQ(event->categories.Item(0)->name, "");
    // The lookup functions themselves answer 0 and an empty name when no hooks are set.
    EXPECT_EQ(OrvLookupSceneID("salsa"), 0);
    EXPECT_STREQ(OrvLookupCategoryName(101), "");
}

// --- Get and Set --------------------------------------------------------------------

TEST(OrvComponents, RequestModes)
{
    OrvVEVENT event;
    std::string text;
    OrvStringVector list;
    OrvCost cost;
    // These text kinds are answered by a VEVENT in both valid modes. The modes 3 and 0 are refused
    // with -1.
    const int textKinds[] = {7, 8, 9, 11, 15, 16, 25, 50, 66, 68};
    for (int kind : textKinds) {
        EXPECT_EQ(event.GetText(kind, text, ORV_REQUEST_SUPPORTED), 0) << kind;
        EXPECT_EQ(event.GetText(kind, text, ORV_REQUEST_VALUE), 0) << kind;
        EXPECT_EQ(event.GetText(kind, text, 3), -1) << kind;
        EXPECT_EQ(event.GetText(kind, text, 0), -1) << kind;
    }
    // These kinds get -1 even when only asked whether they are supported, so the supported mode is
    // a real check, not always 0.
    const int unsupportedText[] = {0, 1, 6, 14, 20, 31, 35, 53, 99};
    for (int kind : unsupportedText) {
        EXPECT_EQ(event.GetText(kind, text, ORV_REQUEST_SUPPORTED), -1) << kind;
        EXPECT_EQ(event.GetText(kind, text, ORV_REQUEST_VALUE), -1) << kind;
    }
    // Kinds 6 and 14 are the list kinds. Any mode other than the two known ones returns -1.
    for (int kind : {6, 14}) {
        EXPECT_EQ(event.GetStringList(kind, list, ORV_REQUEST_SUPPORTED), 0);
        EXPECT_EQ(event.GetStringList(kind, list, ORV_REQUEST_VALUE), 0);
        EXPECT_EQ(event.GetStringList(kind, list, 7), -1);
    }
    // Kind 16 is served as text, not as a list, so the list getter refuses it.
    EXPECT_EQ(event.GetStringList(16, list, ORV_REQUEST_SUPPORTED), -1);
    EXPECT_EQ(event.GetStringList(16, list, ORV_REQUEST_VALUE), -1);
    // The kind argument of the cost getter is 0 here. Only the mode decides the result.
    EXPECT_EQ(event.GetCost(0, cost, ORV_REQUEST_SUPPORTED), 0);
    EXPECT_EQ(event.GetCost(0, cost, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(event.GetCost(0, cost, 5), -1);
}

TEST(OrvComponents, ModeOneDeliversNothing)
{
    auto calendar = EventCalendar("SUMMARY:Party\nRESOURCES:Bar\nX-ORV-COST:PERUNIT=5.00;\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    // The sentinel text shows whether the supported-mode call wrote anything.
    std::string text = "untouched";
    OrvStringVector list;
    OrvCost cost;
    event->GetText(ORVP_SUMMARY, text, ORV_REQUEST_SUPPORTED);
    event->GetStringList(ORVP_RESOURCES, list, ORV_REQUEST_SUPPORTED);
    event->GetCost(0, cost, ORV_REQUEST_SUPPORTED);
    // Asking only whether a kind is supported leaves all three outputs as they were.
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(cost.perUnit.empty());
}

TEST(OrvComponents, GetTextUnescapesAndConvertsToTheWindowCodePage)
{
    auto calendar = EventCalendar("DESCRIPTION:Gr\xc3\xbc\xc3\x9f""e#p Saal#c oben\\nZeile#nzwei #'x#'\n"
                                  "SUMMARY:Caf\xc3\xa9\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    std::string text;
    ASSERT_EQ(event->GetText(ORVP_DESCRIPTION, text, ORV_REQUEST_VALUE), 0);
    // Reading back undoes the stored escapes: #p becomes ": ", #c becomes ";", both \n and #n
    // become CR LF, and #' becomes a double quote.
    EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F""e: Saal; oben\r\nZeile\r\nzwei \"x\"");
    ASSERT_EQ(event->GetText(ORVP_SUMMARY, text, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(text, "Caf\xC3\xA9");
    // CALNAME is not a property of the event. It is read from the name of the document that owns
    // the event.
    calendar->name = "Kalender";
    ASSERT_EQ(event->GetText(ORVP_CALNAME, text, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(text, "Kalender");
    // Without a document the name is empty.
    OrvVEVENT loose;
    text = "x";
    // The call still succeeds on an event with no document, and the output is overwritten with an
    // empty name.
    EXPECT_EQ(loose.GetText(ORVP_CALNAME, text, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(text, "");
}

TEST(OrvComponents, SetTextConvertsToUTF8AndIgnoresOtherKinds)
{
    OrvVEVENT event;
    using Field = const std::string& (*)(const OrvCalendarComponent&);
    // Each row ties a text kind to the member SetText must fill. The function pointer reads that
    // member back.
    struct Case {
        int kind;
        Field field;
    } cases[] = {
        {7, [](const OrvCalendarComponent& e) -> const std::string& { return e.Extra().classification; }},
        {8, [](const OrvCalendarComponent& e) -> const std::string& { return e.Extra().comment; }},
        {11, [](const OrvCalendarComponent& e) -> const std::string& { return e.location; }},
        {15, [](const OrvCalendarComponent& e) -> const std::string& { return e.status; }},
        {16, [](const OrvCalendarComponent& e) -> const std::string& { return e.summary; }},
        {25, [](const OrvCalendarComponent& e) -> const std::string& { return e.Extra().tzName; }},
        {31, [](const OrvCalendarComponent& e) -> const std::string& { return e.organizer; }},
        {66, [](const OrvCalendarComponent& e) -> const std::string& { return e.slogan; }},
        {68, [](const OrvCalendarComponent& e) -> const std::string& { return e.userCategory; }},
    };
    // All nine kinds take the same input, and each must end up holding it.
    for (const Case& c : cases) {
        EXPECT_EQ(event.SetText(c.kind, "M\xC3\xBCnster"), 0);
        EXPECT_EQ(c.field(event), "M\xc3\xbcnster") << c.kind;
    }
    // SetText turns the #n marker into CR LF in the stored description.
    EXPECT_EQ(event.SetText(ORVP_DESCRIPTION, "eins#nzwei \xC3\xA4"), 0);
    EXPECT_EQ(event.description, "eins\r\nzwei \xc3\xa4");
    // UID is not a kind SetText writes. It still returns 0 but leaves uid empty.
    EXPECT_EQ(event.SetText(ORVP_UID, "new-uid"), 0);
    EXPECT_EQ(event.uid, "");
    // A null text clears the field rather than failing.
    EXPECT_EQ(event.SetText(ORVP_SUMMARY, nullptr), 0);
    EXPECT_EQ(event.summary, "");
    // ORGANIZER is held but never written.
    EXPECT_EQ(OrvComponentText(event).find("ORGANIZER:M"), std::string::npos);
}

TEST(OrvComponents, StringListsAndCosts)
{
    OrvVEVENT event;
    // The second call replaces the first list: Bühne and Bar are gone, and the order given is
    // kept.
    EXPECT_EQ(event.SetStringList(ORVP_RESOURCES, {"B\xC3\xBChne", "Bar"}), 0);
    EXPECT_EQ(event.SetStringList(ORVP_RESOURCES, {"Licht", "B\xC3\xBChne"}), 0);
    EXPECT_EQ(event.Extra().resources, (OrvStringVector{"Licht", "B\xc3\xbchne"}));
    // CATEGORIES is accepted with 0 but changes nothing, because categories are set through
    // SetCategories.
    EXPECT_EQ(event.SetStringList(ORVP_CATEGORIES, {"x"}), 0);
    EXPECT_EQ(event.categories.Count(), 0);
    // A text kind is refused by the list setter with -1.
    EXPECT_EQ(event.SetStringList(ORVP_SUMMARY, {"x"}), -1);

    // The getter appends to what the caller's list already holds, so "vorher" stays first.
    OrvStringVector list{"vorher"};
    EXPECT_EQ(event.GetStringList(ORVP_RESOURCES, list, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(list, (OrvStringVector{"vorher", "Licht", "B\xC3\xBChne"}));
    OrvStringVector none;
    EXPECT_EQ(event.GetStringList(ORVP_CATEGORIES, none, ORV_REQUEST_VALUE), 0);
    EXPECT_TRUE(none.empty());

    OrvCost in;
    in.perUnit = "12.50";
    in.text = "Erm\xC3\xA4\xC3\x9Figung";
    in.units = 3;
    in.free = true;
    in.useTable = true;
    // Every field of the cost is copied, including units, free and useTable, which GetCost must
    // hand back unchanged.
    EXPECT_EQ(event.SetCost(0, in), 0);
    EXPECT_EQ(event.cost.text, "Erm\xc3\xa4\xc3\x9figung");
    EXPECT_EQ(event.cost.units, 3u);
    OrvCost out;
    EXPECT_EQ(event.GetCost(0, out, ORV_REQUEST_VALUE), 0);
    EXPECT_TRUE(out == in);
}

TEST(OrvComponents, CategoryAndSceneListsAreCopied)
{
    OrvVEVENT event;
    OrvCalPropertyList given;
    given.Append(101, "Kurs");
    given.Append(201, "Party");
    // The same list is given to both setters. Each keeps its own copy.
    EXPECT_EQ(event.SetCategories(given), 0);
    EXPECT_EQ(event.SetScenes(given), 0);
    // Destroying the caller's list afterwards must not empty the event's lists.
    given.Destroy();
    ASSERT_EQ(event.categories.Count(), 2);
    EXPECT_EQ(event.categories.Item(1)->name, "Party");
    // Setting again empties first; getting appends.
    OrvCalPropertyList one;
    one.Append(5, "x");
    // Setting again empties the old list first, so two entries become one.
    event.SetCategories(one);
    EXPECT_EQ(event.categories.Count(), 1);
    OrvCalPropertyList out;
    out.Append(1, "vorher");
    // GetScenes appends the event's two scenes after "vorher", giving three entries.
    EXPECT_EQ(event.GetScenes(out), 0);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out.Item(2)->id, 201);
    // The appended entries are new objects, not pointers into the event's list.
    EXPECT_NE(out.Item(1), event.scenes.Item(0));
    // Setting a list to itself keeps it.
    event.SetScenes(event.scenes);
    // Passing the event's own list must not clear it before copying.
    EXPECT_EQ(event.scenes.Count(), 2);
}

TEST(OrvComponents, LocationFromAnAddressEntry)
{
    OrvAddress address;
    address.name = "Tanzhaus M\xC3\xBCnster";
    address.city = "M\xC3\xBCnster";
    address.room01 = "Saal";
    address.portalId = 311;
    OrvVEVENT event;
    // Only the location extension kind takes an address. Any other kind returns -1 and leaves the
    // record untouched.
    EXPECT_EQ(event.SetLocationAddress(ORVP_ORGANIZER_EXT, &address, 0), -1);
    EXPECT_EQ(event.locationRecord.id, 0u);
    EXPECT_EQ(event.SetLocationAddress(ORVP_LOCATION_EXT, &address, 0), 0);
    // The address's portal id becomes the record id, and its name and room are copied across.
    EXPECT_EQ(event.locationRecord.id, 311u);
    EXPECT_EQ(event.locationRecord.name, "Tanzhaus M\xc3\xbcnster");
    EXPECT_EQ(event.locationRecord.room01, "Saal");
    // A null address is refused with -1.
    EXPECT_EQ(event.SetLocationAddress(ORVP_LOCATION_EXT, nullptr, 0), -1);
}

// --- Validate --------------------------------------------------------------------------

TEST(OrvComponents, ValidateReportsTheFirstFailingCheck)
{
    // The steps change one event in turn, and each expected code is the first check that still
    // fails after that step. The order is scenes -127, categories -128, summary -132, then -129,
    // location -130, organizers -130. A scene or first category needs a nonzero id, a one-byte
    // summary still fails, and only giving the first organizer an id clears the last check.
    struct Step {
        const char* what;
        std::function<void(OrvCalendarComponent&)> change;
        int expected;
    } steps[] = {
        {"new event", [](OrvCalendarComponent&) {}, -127},
        {"scene without id", [](OrvCalendarComponent& e) { e.scenes.Append(0, "salsa"); }, -127},
        {"scene with id", [](OrvCalendarComponent& e) { e.scenes.Item(0)->id = 7; }, -128},
        {"category without id", [](OrvCalendarComponent& e) { e.categories.Append(0, "Kurs"); }, -128},
        {"category with id first", [](OrvCalendarComponent& e) { e.categories.Add(new OrvCalPropertyElement(101, "x"), e.categories.First()); }, -132},
        {"one-byte summary", [](OrvCalendarComponent& e) { e.summary = "A"; }, -132},
        {"summary", [](OrvCalendarComponent& e) { e.summary = "AB"; }, -129},
        {"location", [](OrvCalendarComponent& e) { e.locationRecord.id = 311; }, -130},
        {"organizer without id", [](OrvCalendarComponent& e) { e.organizers.push_back(OrvPerson()); }, -130},
        {"second organizer with id", [](OrvCalendarComponent& e) { OrvPerson p; p.id = 9; e.organizers.push_back(p); }, -130},
        {"first organizer with id", [](OrvCalendarComponent& e) { e.organizers.front().id = 87; }, 0},
    };
    OrvVEVENT event;
    for (const Step& step : steps) {
        // Changes build on each other, so reordering the rows changes the expected codes.
        step.change(event);
        EXPECT_EQ(event.Validate(), step.expected) << step.what;
    }
}

// --- Clone --------------------------------------------------------------------------------

TEST(OrvComponents, CloneCopiesAnEventDeeply)
{
    auto calendar = EventCalendar(
        "UID:u1\nSUMMARY:Kurs\nTRANSP:TRANSPARENT\nRRULE:FREQ=DAILY;COUNT=3\nEXDATE:20270102\nRESOURCES:Bar\n"
        "DTSTART:20270101T190000\nDTEND:20270101T200000\nX-ORV-SCENES:salsa\nX-ORV-CATEGORIES:101\n"
        "X-ORV-COST:PERUNIT=5.00;\nX-ORV-COSTTABLE:COL_1=\"a\";\nX-ORV-LOCATION:ID=3;\nX-ORV-ORGANIZER:ID=4;\n"
        "X-ORV-DJ:ID=5;\nX-ORV-GUEST:ID=6;\nX-ORV-LESSON:SUBJECT=\"S\";\nX-ORV-IMAGE:NAME=\"i\";\n"
        "X-ORV-DOWNLOAD:NAME=\"d\";\nX-ORV-PROGRAM:COL_1=\"p\";\nX-ORV-PUBLISH:STATE=1;\n"
        "X-ORV-HIGHLIGHTS:20270101T190000=2\nRECURRENCE-ID:20261231T190000\nURL:https://example.org/kurs\n"
        "STATUS:CONFIRMED\nCREATED:20260101T100000\nBEGIN:VALARM\nACTION:DISPLAY\nEND:VALARM\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    std::string before = OrvComponentText(*event);
    // Clone returns a new component the caller owns.
    std::unique_ptr<OrvCalendarComponent> copy(event->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsA(ORV_VEVENT));
    // The copy has no parent but keeps the original's document.
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->document, calendar.get());
    EXPECT_EQ(static_cast<OrvVEVENT*>(copy.get())->transparency, 1);
    EXPECT_EQ(copy->recurrenceId->Text(), "20261231T190000");
    // Owned lists inside the copy name the copy as their owner, not the original.
    EXPECT_EQ(copy->Extra().highlights.Owner(), copy.get());
    // Children stay with the original.
    EXPECT_EQ(copy->children.Count(), 0);
    // The same property lines apart from the alarm block.
    std::string withoutAlarm = before;
    // This cuts from BEGIN:VALARM up to END:VEVENT, removing the whole alarm block but keeping the
    // event's closing line.
    size_t alarm = withoutAlarm.find("BEGIN:VALARM");
    withoutAlarm.erase(alarm, withoutAlarm.find("END:VEVENT") - alarm);
    EXPECT_EQ(OrvComponentText(*copy), withoutAlarm);

    // Changing the original's lists leaves the copy alone.
    event->scenes.Destroy();
    // Each change below reaches into a list or element the original owns. If the copy shared any
    // of them, its text would change.
    event->categories.Item(0)->id = 999;
    event->Extra().images.Destroy();
    event->Extra().costTable.Row(0)->col1 = "changed";
    event->Extra().highlights.Element(0)->level = 7;
    event->organizers.clear();
    event->exDates.clear();
    // So do its rule and the fields held apart.
    event->rrule.Edit().count = 9;
    // The rule and the recurrence id are changed through Edit(), and created is released by
    // Reset(). None of this may reach the copy.
    event->recurrenceId.Edit().AddSeconds(3600);
    event->created.Reset();
    event->url = "changed";
    event->status = "";
    // The copy still writes exactly what it wrote before the original was changed.
    EXPECT_EQ(OrvComponentText(*copy), withoutAlarm);
}

// Fields most events leave unset take no memory of their own until one is
// written, and reading an event that lacks them does not make them.
TEST(OrvComponents, FieldsMostEventsLackAreMadeOnlyWhenWritten)
{
    auto calendar = EventCalendar("UID:u1\nSUMMARY:Kurs\nDTSTART:20270101T190000\nDTEND:20270101T200000\n");
    OrvCalendarComponent* event = FirstEvent(*calendar);
    const std::string plain = OrvComponentText(*event);
    // After reading an event without these lines, none of the rare fields is held.
    EXPECT_FALSE(event->rrule.IsHeld());
    EXPECT_FALSE(event->recurrenceId.IsHeld());
    EXPECT_FALSE(event->created.IsHeld());
    EXPECT_FALSE(event->lastModified.IsHeld());
    for (const OrvRare<std::string>* text :
         {&event->status, &event->slogan, &event->userCategory, &event->location, &event->organizer, &event->url})
        EXPECT_FALSE(text->IsHeld());
    // A copy of an unset field holds nothing either.
    const OrvRare<OrvRRule> copiedRule(event->rrule);
    // Copying an unset rare field gives another unset field, not an empty held value.
    const OrvRare<OrvCalTime> copiedTime(event->created);
    EXPECT_FALSE(copiedRule.IsHeld());
    EXPECT_FALSE(copiedTime.IsHeld());
    // Unset, they read as empty values.
    EXPECT_EQ(event->rrule->frequency, ORV_FREQ_NONE);
    // An unset field reads as a default value: no rule frequency, an unset time, and empty text
    // through GetText.
    EXPECT_FALSE(event->recurrenceId->IsSet());
    std::string text;
    ASSERT_EQ(event->GetText(ORVP_SLOGAN, text, ORV_REQUEST_VALUE), 0);
    EXPECT_EQ(text, "");

    // Written, they are held and written out; cleared, they go again and
    // the event is as it was.
    event->SetText(ORVP_SLOGAN, "Tanzen!");
    // Writing through Edit() makes the rule held, and a nonempty slogan does the same for the
    // text.
    event->rrule.Edit().Parse("FREQ=WEEKLY;COUNT=2");
    EXPECT_TRUE(event->slogan.IsHeld());
    EXPECT_NE(OrvComponentText(*event), plain);
    // A weekly rule with COUNT=2 gives two occurrences when the calendar rebuilds them.
    calendar->RebuildOccurrences();
    EXPECT_EQ(calendar->occurrences.Count(), 2);
    // Setting empty text releases the slogan, and Reset() releases the rule. The event's text and
    // its single occurrence return to what they were.
    event->SetText(ORVP_SLOGAN, "");
    event->rrule.Reset();
    EXPECT_FALSE(event->slogan.IsHeld());
    EXPECT_EQ(OrvComponentText(*event), plain);
    calendar->RebuildOccurrences();
    EXPECT_EQ(calendar->occurrences.Count(), 1);
}

TEST(OrvComponents, OnlyEventsCanBeCloned)
{
    // Every factory class except VEVENT is listed, and each must return null from Clone.
    for (const char* name : {"VCALENDAR", "VTODO", "VJOURNAL", "VFREEBUSY", "VTIMEZONE", "VALARM", "STANDARD", "DAYLIGHT"}) {
        std::unique_ptr<OrvCalendarComponent> component(OrvCreateComponent(name));
        EXPECT_EQ(component->Clone(), nullptr) << name;
    }
}

}  // namespace
