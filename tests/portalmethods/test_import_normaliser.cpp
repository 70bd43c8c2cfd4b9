// Normalisation of foreign calendars: with an address source whose
// knowledge each case sets, and against the local portal service.
#include <gtest/gtest.h>

#include <map>

#include "PortalMethodsSupport.h"
#include "model/OrvCalTables.h"
#include "model/OrvCalendar.h"
#include "model/OrvModelLookup.h"
#include "portal/OrvImportNormaliser.h"

using namespace pmtest;

namespace {

// The scene lookup installed for these tests maps "salsa" to id 2 and every other name to 0.
int SceneId(const char* name) { return std::string(name) == "salsa" ? 2 : 0; }

// Knows the addresses it was given, by name and by id.
class KnownAddresses : public OrvAddressSource {
public:
    // Stores the address under its name with country "D". A second call with the same name
    // replaces the first entry.
    void Know(int id, const char* name, const char* street, const char* zip, const char* city)
    {
        OrvAddress a;
        a.portalId = id;
        a.name = name;
        a.street = street;
        a.zip = zip;
        a.city = city;
        a.country = "D";
        byName[name] = a;
    }
    // Matches by portal id when id is non-zero, otherwise by exact full name. With id 0 and a null
    // name nothing matches. On a hit it copies the entry and returns 0, otherwise it returns 100.
    // reads counts every call, so tests can see whether any lookup happened.
    int ReadAddress(int id, const char* fullName, OrvAddress& address) override
    {
        ++reads;
        for (const auto& [name, known] : byName)
            if ((id != 0 && known.portalId == id) || (id == 0 && fullName && name == fullName)) {
                address = known;
                return 0;
            }
        return 100;
    }
    // Only zip 80331 in country "D" is known. It fills the city and returns 0; any other input
    // returns 100 and leaves city as it was. detections counts every call.
    int DetectPlace(std::string& country, std::string& zip, std::string& city) override
    {
        ++detections;
        if (zip == "80331" && country == "D") {
            city = "M\xc3\xbcnchen";  // the portal answers in UTF-8
            return 0;
        }
        return 100;
    }
    std::map<std::string, OrvAddress> byName;
    int reads = 0;
    int detections = 0;
};

// Wraps the events in a VCALENDAR whose PRODID names another program. Every line ends in CRLF.
std::string Foreign(const std::string& events)
{
    return "BEGIN:VCALENDAR\r\nPRODID:-//Anderes Programm//DE\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n";
}

// Every event gets the same start and end. The extra lines must each end in CRLF.
std::string Event(const std::string& uid, const std::string& summary, const std::string& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
           "\r\nDTSTART:20300301T200000\r\nDTEND:20300301T230000\r\n" + lines + "END:VEVENT\r\n";
}

// The events are children of the first component. The function returns null when the document has
// none, so callers ASSERT before dereferencing.
OrvCalendarComponent* EventAt(OrvCalendar& document, int index)
{
    OrvCalendarComponent* calendar = document.Component(0);
    return calendar ? calendar->Child(index) : nullptr;
}

// The profile supplies scene "salsa", category 301 and, through person2ID, a default organizer. A
// value of 0 means there is none.
OrvICalImportElement Profile(int organizerID = 0)
{
    OrvICalImportElement profile;
    profile.id = 1;
    profile.name = "Import";
    profile.sceneName = "salsa";
    profile.categoryID = 301;
    profile.person2ID = organizerID;
    return profile;
}

class ImportNormaliser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed here and removed in TearDown, so the lookup does not reach tests outside this
        // fixture.
        OrvSetSceneLookup(SceneId);
        // Id 11 serves as a location, and ids 21 and 22 as organizers in the cases below.
        portal.Know(11, "Tanzhaus Mitte", "Chausseestr. 12", "10115", "Berlin");
        portal.Know(21, "Tanzschule Rhythmus", "Torstr. 5", "10115", "Berlin");
        portal.Know(22, "Latin Events Nord", "Reeperbahn 1", "20095", "Hamburg");
    }
    void TearDown() override { OrvSetSceneLookup(nullptr); }

    KnownAddresses portal;
    OrvCalendar document;
};

} // namespace

TEST_F(ImportNormaliser, KnownPlaceGetsPortalRecordAndDefaults)
{
    document.LoadText(Foreign(Event("a", "Berlin: Salsa Night",
                                    "LOCATION:Tanzhaus Mitte\\, Chausseestr. 12\\, 10115 Berlin\r\n")));
    ASSERT_NE(EventAt(document, 0), nullptr);
    // The result is 0 because the one place is known. The profile adds scene salsa (id 2 through
    // SceneId) and category 301. The organizer comes from the profile (22), and the summary loses
    // "Berlin: " because Berlin is the record's city.
    EXPECT_EQ(OrvNormaliseImport(document, Profile(22), portal), 0);

    OrvCalendarComponent* e = EventAt(document, 0);
    ASSERT_EQ(e->scenes.Count(), 1);
    EXPECT_EQ(e->scenes.Item(0)->name, "salsa");
    EXPECT_EQ(e->scenes.Item(0)->id, 2);
    ASSERT_EQ(e->categories.Count(), 1);
    EXPECT_EQ(e->categories.Item(0)->id, 301);
    EXPECT_EQ(e->locationRecord.id, 11u);
    EXPECT_EQ(e->locationRecord.name, "Tanzhaus Mitte");
    EXPECT_EQ(e->locationRecord.city, "Berlin");
    ASSERT_EQ(e->organizers.size(), 1u);   // the profile's organizer
    EXPECT_EQ(e->organizers[0].id, 22u);
    EXPECT_EQ(e->summary, "Salsa Night");
    ASSERT_EQ(document.addresses.Count(), 1);
    EXPECT_EQ(document.addresses.Item(0)->key, "Tanzhaus Mitte");
    EXPECT_EQ(document.addresses.Item(0)->portalId, 11);
}

TEST_F(ImportNormaliser, UnknownPlaceBecomesAddressWithoutId)
{
    document.addresses.Add(new OrvAddress);   // emptied first
    // Semicolons split LOCATION as well, and "D-12345" yields country D and zip 12345.
    document.LoadText(Foreign(Event("a", "Irgendwo: Party", "LOCATION:Neuer Club; Weg 5; D-12345 Irgendwo\r\n") +
                              Event("b", "Zweite Party", "LOCATION:Neuer Club; Weg 5; D-12345 Irgendwo\r\n")));
    // The result is -1 because a place has no portal record.
    EXPECT_EQ(OrvNormaliseImport(document, Profile(), portal), -1);

    ASSERT_EQ(document.addresses.Count(), 1);   // the second event finds the first entry
    const OrvAddress* a = document.addresses.Item(0);
    EXPECT_EQ(a->key, "Neuer Club");
    EXPECT_EQ(a->name, "Neuer Club");
    EXPECT_EQ(a->street, "Weg 5");
    EXPECT_EQ(a->zip, "12345");
    EXPECT_EQ(a->city, "Irgendwo");
    EXPECT_EQ(a->country, "D");
    EXPECT_EQ(a->type, "location");
    EXPECT_EQ(a->portalId, 0);
    for (int i = 0; i < 2; ++i) {
        OrvCalendarComponent* e = EventAt(document, i);
        EXPECT_EQ(e->locationRecord.id, 0u);
        EXPECT_TRUE(e->organizers.empty());   // no default, no known location
    }
    EXPECT_EQ(EventAt(document, 0)->summary, "Irgendwo: Party");   // no portal id: prefix stays
}

TEST_F(ImportNormaliser, PlaceWithoutANameIsNotKnown)
{
    // The first part of the LOCATION is empty: the place still needs a
    // portal record, so the import says so and keeps the entry for the user.
    document.LoadText(Foreign(Event("a", "Party", "LOCATION:; Weg 5; D-12345 Irgendwo\r\n")));
    // Snapshot of the lookup count, taken after loading and before normalising.
    const int readsBefore = portal.reads;
    EXPECT_EQ(OrvNormaliseImport(document, Profile(), portal), -1);
    ASSERT_EQ(document.addresses.Count(), 1);
    const OrvAddress* a = document.addresses.Item(0);
    EXPECT_EQ(a->name, "");
    EXPECT_EQ(a->street, "Weg 5");
    EXPECT_EQ(a->zip, "12345");
    EXPECT_EQ(a->portalId, 0);
    // Nobody is looked up by an empty name.
    EXPECT_EQ(portal.reads, readsBefore);
}

// The rows give the order in which the organizer is found. ORGANIZER text is looked up by name and
// adds a second address entry. Unknown text gives -1 and no organizer, even when the profile names
// one. Without text, the profile organizer is used, then a known location. With nothing known the
// result is -1.
TEST_F(ImportNormaliser, OrganizerCases)
{
    struct {
        const char* what;
        const char* organizer;   // ORGANIZER text (set by the program, not read from files)
        int profileOrganizer;
        const char* location;
        int result;
        int organizerID;   // -1: no organizer
        int addresses;
    } rows[] = {
        {"known organizer text", "Tanzschule Rhythmus", 0, "Tanzhaus Mitte", 0, 21, 2},
        {"unknown organizer text", "Jemand", 22, "Tanzhaus Mitte", -1, -1, 2},
        {"profile organizer", "", 22, "Tanzhaus Mitte", 0, 22, 1},
        {"location as organizer", "", 0, "Tanzhaus Mitte", 0, 11, 1},
        {"nothing known", "", 0, "Unbekannt", -1, -1, 1},
    };
    for (const auto& row : rows) {
        OrvCalendar doc;
        doc.LoadText(Foreign(Event("o", "x", std::string("LOCATION:") + row.location + "\r\n")));
        ASSERT_NE(EventAt(doc, 0), nullptr);
        // ORGANIZER is set only when the row gives text, after loading.
        if (*row.organizer) EventAt(doc, 0)->SetText(ORVP_ORGANIZER, row.organizer);
        EXPECT_EQ(OrvNormaliseImport(doc, Profile(row.profileOrganizer), portal), row.result) << row.what;
        OrvCalendarComponent* e = EventAt(doc, 0);
        ASSERT_NE(e, nullptr);
        if (row.organizerID < 0) {
            EXPECT_TRUE(e->organizers.empty()) << row.what;
        } else {
            ASSERT_EQ(e->organizers.size(), 1u) << row.what;
            EXPECT_EQ(e->organizers[0].id, static_cast<uint32_t>(row.organizerID)) << row.what;
        }
        EXPECT_EQ(doc.addresses.Count(), row.addresses) << row.what;
    }
}

TEST_F(ImportNormaliser, LocationRecordWithNameIsResolved)
{
    document.LoadText(Foreign(
        Event("a", "Berlin Salsa", "X-ORV-LOCATION:ID=0;NAME=\"Tanzhaus Mitte\";ROOM01=Studio;\r\n") +
        Event("b", "x", "X-ORV-LOCATION:ID=0;NAME=\"Kellerbar\";ZIP=80331;COUNTRY=D;STREET=Gasse 1;\r\n") +
        Event("c", "y", "X-ORV-LOCATION:ID=0;NAME=\"Kellerbar\";\r\n") +
        Event("d", "z", "X-ORV-LOCATION:ID=7;NAME=\"Vom Portal\";\r\n")));
    // The result is -1 because Kellerbar has no portal record.
    EXPECT_EQ(OrvNormaliseImport(document, Profile(), portal), -1);

    OrvCalendarComponent* known = EventAt(document, 0);
    EXPECT_EQ(known->locationRecord.id, 11u);
    EXPECT_EQ(known->locationRecord.street, "Chausseestr. 12");
    EXPECT_EQ(known->locationRecord.room01, "Studio");   // the answer names no room
    EXPECT_EQ(known->summary, "Salsa");                   // "Berlin" and the blank go

    // Unknown with zip and country but no city: the place detection fills
    // the city, and an entry is made.
    OrvCalendarComponent* unknown = EventAt(document, 1);
    EXPECT_EQ(unknown->locationRecord.id, 0u);
    EXPECT_EQ(unknown->locationRecord.city, "M\xc3\xbcnchen");
    // Detection ran once, because the third event found the existing Kellerbar entry instead of
    // detecting again.
    EXPECT_EQ(portal.detections, 1);
    ASSERT_EQ(document.addresses.Count(), 1);
    const OrvAddress* a = document.addresses.Item(0);
    EXPECT_EQ(a->name, "Kellerbar");
    EXPECT_EQ(a->city, "M\xC3\xBCnchen");
    EXPECT_EQ(a->street, "Gasse 1");
    EXPECT_EQ(a->type, "location");

    // The third event takes the entry of the second.
    EXPECT_EQ(EventAt(document, 2)->locationRecord.city, "M\xc3\xbcnchen");
    EXPECT_EQ(EventAt(document, 2)->locationRecord.zip, "80331");

    // A record with a portal id is left as it is.
    EXPECT_EQ(EventAt(document, 3)->locationRecord.name, "Vom Portal");
    // A record that already has a portal id is not looked up, so its name and id stay.
    EXPECT_EQ(EventAt(document, 3)->locationRecord.id, 7u);
}

TEST_F(ImportNormaliser, ExistingScenesAndCategoriesStay)
{
    document.LoadText(Foreign(Event("a", "x", "X-ORV-SCENES:tango\r\nX-ORV-CATEGORIES:102\r\n")));
    // The result is not checked here. The point is that the scene and category in the file stay
    // and the profile's salsa and 301 are not added.
    OrvNormaliseImport(document, Profile(), portal);
    OrvCalendarComponent* e = EventAt(document, 0);
    ASSERT_EQ(e->scenes.Count(), 1);
    EXPECT_EQ(e->scenes.Item(0)->name, "tango");
    ASSERT_EQ(e->categories.Count(), 1);
    EXPECT_EQ(e->categories.Item(0)->id, 102);
}

TEST_F(ImportNormaliser, CityPrefixCut)
{
    // Each row loads a summary and the expected text after normalising; the place's city is
    // Berlin. A leading "Berlin" is cut together with the colons and blanks after it. The cut
    // works on text, not whole words, so "Berliner Nacht" keeps "er Nacht". A summary equal to the
    // city becomes empty.
    struct {
        const char* summary;
        const char* after;
    } rows[] = {
        {"Berlin: Salsa", "Salsa"},
        {"Berlin :: Salsa", "Salsa"},
        {"Berliner Nacht", "er Nacht"},
        {"Salsa in Berlin", "Salsa in Berlin"},
        {"Berlin", ""},
    };
    for (const auto& row : rows) {
        OrvCalendar doc;
        doc.LoadText(Foreign(Event("a", row.summary, "LOCATION:Tanzhaus Mitte\r\n")));
        OrvNormaliseImport(doc, Profile(), portal);
        EXPECT_EQ(EventAt(doc, 0)->summary, row.after) << row.summary;
    }
}

// --- against the portal ------------------------------------------------------------

class ImportAgainstPortal : public PortalFixture {};

TEST_F(ImportAgainstPortal, ForeignCalendarFile)
{
    OrvSetSceneLookup(SceneId);
    std::string path = client_->Dir() + "/fremd.ics";
    // The literal is split after "\xbc" so the hex escape ends there. Otherwise 'd' would be read
    // as part of the escape.
    WriteFile(path, Foreign(Event("f1", "Hamburg: Salsa am Hafen",
                                  "LOCATION:Salsa Club Hafen\\, Am Kai 3\\, 20095 Hamburg\r\n") +
                            Event("f2", "Kurs", "LOCATION:Kulturzentrum S\xc3\xbc" "d\r\n")));
    OrvCalendar document;
    document.Load(path);
    ASSERT_NE(EventAt(document, 1), nullptr);
    // ORGANIZER is set after loading the file.
    EventAt(document, 1)->SetText(ORVP_ORGANIZER, "Latin Events Nord");
    OrvPortalAddressSource source(client_->Service());
    // The result is 0 because the portal knows both places and the organizer.
    EXPECT_EQ(OrvNormaliseImport(document, Profile(), source), 0);

    OrvCalendarComponent* first = EventAt(document, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->locationRecord.id, 0u);
    EXPECT_EQ(first->locationRecord.city, "Hamburg");
    EXPECT_EQ(first->summary, "Salsa am Hafen");
    ASSERT_EQ(first->organizers.size(), 1u);   // the location stands in
    EXPECT_EQ(first->organizers[0].id, first->locationRecord.id);

    OrvCalendarComponent* second = EventAt(document, 1);
    EXPECT_GT(second->locationRecord.id, 0u);
    // The city comes from the portal's record, not from the LOCATION text.
    EXPECT_EQ(second->locationRecord.city, "M\xc3\xbcnchen");
    ASSERT_EQ(second->organizers.size(), 1u);
    EXPECT_EQ(second->organizers[0].name, "Latin Events Nord");
    EXPECT_GT(second->organizers[0].id, 0u);

    // A place the portal does not know.
    OrvCalendar other;
    other.LoadText(Foreign(Event("f3", "x", "LOCATION:Nirgendwo Bar\\, Weg 9\\, 99999 Nirgendwo\r\n")));
    // An unknown place gives -1 and one address entry without a portal id, with the zip taken from
    // the LOCATION text.
    EXPECT_EQ(OrvNormaliseImport(other, Profile(), source), -1);
    ASSERT_EQ(other.addresses.Count(), 1);
    EXPECT_EQ(other.addresses.Item(0)->portalId, 0);
    EXPECT_EQ(other.addresses.Item(0)->zip, "99999");
    // Removed by hand because this fixture does not do it. An ASSERT failure above returns before
    // this line and leaves the lookup installed.
    OrvSetSceneLookup(nullptr);
}
