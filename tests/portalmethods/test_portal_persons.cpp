// Person methods against the local portal service (demo address book).
#include <gtest/gtest.h>

#include <algorithm>

#include "PortalMethodsSupport.h"
#include "model/OrvCalendar.h"
#include "portal/OrvPersonRecord.h"

using namespace pmtest;

namespace {

// Looks the member up by name and reads it as a json::String, so it suits only fields the service
// sends as strings, such as fullname, street, city or perscat.
std::string Member(const json::Object& object, const char* name)
{
    const json::String& value = object[name];
    return value.Value();
}

// Keeps the fullnames in the order the service returned the rows, so comparing with an expected
// vector checks both which persons came back and how they were sorted.
std::vector<std::string> Names(const json::Array& table)
{
    std::vector<std::string> names;
    for (const json::Object& person : table) names.push_back(Member(person, "fullname"));
    return names;
}

// True when one logged row matches task, message and return code together. The tests pass only the
// rows logged since a saved log size, so older calls cannot satisfy the check.
bool HasRow(const std::vector<LogRow>& rows, const std::string& task, const std::string& message, int retcode)
{
    for (const auto& r : rows)
        if (r.task == task && r.message == message && r.retcode == retcode) return true;
    return false;
}

} // namespace

// Runs the person calls of the client's service against the fixture's server, whose faults some
// tests switch per case with server_->SetFault.
class PortalPersons : public PortalFixture {
public:
    PortalPersons() { testFaults_ = true; }  // some of its tests switch the service's faults

protected:
    // Id of a demo person by its full name (UTF-8), 0 when not found.
    int IdOf(const char* fullname)
    {
        json::Object person;
        // Asks by name with id 0, so the name decides. Any nonzero result, whether not found (100)
        // or a failure, gives 0, which the tests reject with ASSERT_GT.
        if (client_->Service().PersonRead(0, fullname, person) != 0) return 0;
        // The id member is read through IntegerOf rather than as a json::String.
        return OrvWebServiceJoomla::IntegerOf(person["id"]);
    }
};

TEST_F(PortalPersons, ListByCategoryFieldValueAndDirection)
{
    // The literal is split in two because a hex escape takes every hex digit that follows: written
    // together, the last escape and the 'd' would form a single escape.
    const std::string sued = "Kulturzentrum S\xc3\xbc" "d";
    struct {
        const char* what;
        int category;
        const char* field;
        const char* value;
        const char* direction;
        int code;
        std::vector<std::string> names;
    } rows[] = {
        {"first request", 1, "fullname", "", "ASC", 0, {sued, "Salsa Club Hafen", "Tanzhaus Mitte"}},
        {"downwards", 1, "fullname", "", "desc", 0, {"Tanzhaus Mitte", "Salsa Club Hafen", sued}},
        {"filtered", 1, "fullname", "hafen", "asc", 0, {"Salsa Club Hafen"}},
        {"by city", 1, "city", "", "asc", 0, {"Tanzhaus Mitte", "Salsa Club Hafen", sued}},
        {"organizers", 2, "fullname", "", "ASC", 0, {"Latin Events Nord", "Tanzschule Rhythmus"}},
        {"djs", 3, "fullname", "", "ASC", 0, {"DJ Caliente", "DJ Tumbao"}},
        {"guests", 4, "fullname", "", "ASC", 0, {"Carlos Ortega", "Maria S\xc3\xa1nchez"}},
    };
    // Each row fixes category, sort field, filter value and direction. "ASC", "asc" and "desc"
    // show that the direction is matched without regard to case. The "hafen" filter matches "Salsa
    // Club Hafen", so filtering ignores case as well.
    for (const auto& row : rows) {
        json::Array table;
        // A nonzero code would also be reported per row; every row here expects 0.
        EXPECT_EQ(client_->Service().PersonGetList(row.category, row.field, row.value, row.direction, table),
                  row.code)
            << row.what;
        EXPECT_EQ(Names(table), row.names) << row.what;
    }
}

TEST_F(PortalPersons, ListWithoutMatchLeavesTable)
{
    json::Array table;
    table.Insert(json::String("vorher"));
    // Saves the log size so that LogFrom returns only the rows written by this one call.
    size_t before = client_->Log().size();
    // No person matches "niemand", so the result is 100. The table keeps the entry inserted above,
    // so a failed list does not clear the caller's array.
    EXPECT_EQ(client_->Service().PersonGetList(1, "fullname", "niemand", "asc", table), 100);
    EXPECT_EQ(table.Size(), 1u);
    auto rows = client_->LogFrom(before);
    // The command row shows the arguments as sent, including an empty second argument between the
    // category and the field.
    EXPECT_TRUE(HasRow(rows, "Befehl", "PersonGetList( '1', '', 'fullname', 'niemand', 'asc')", 0));
    // The answer is logged as "OK" even though the call returns 100, the code for nothing found.
    EXPECT_TRUE(HasRow(rows, "Antwort", "OK", 100));
}

TEST_F(PortalPersons, ReadByIdOrName)
{
    // The id comes from the service, so the test does not depend on how the demo data numbers its
    // persons.
    int id = IdOf("Tanzhaus Mitte");
    ASSERT_GT(id, 0);
    struct {
        const char* what;
        int id;
        const char* name;
        int code;
        // The null case separates failed reads from successful ones: for these rows the preset
        // "vorher" must survive.
        const char* fullname;   // null: person untouched
    } rows[] = {
        {"by id", id, nullptr, 0, "Tanzhaus Mitte"},
        {"id wins over name", id, "Salsa Club Hafen", 0, "Tanzhaus Mitte"},
        {"by name", 0, "Kulturzentrum S\xC3\xBC" "d", 0, "Kulturzentrum S\xc3\xbc" "d"},
        {"by name in UTF-8", 0, "Kulturzentrum S\xc3\xbc" "d", 0, "Kulturzentrum S\xc3\xbc" "d"},
        {"name with blanks", 0, "Salsa Club Hafen", 0, "Salsa Club Hafen"},
        {"unknown name", 0, "Niemand & Co", 100, nullptr},
        {"unknown id", 987654, nullptr, 100, nullptr},
    };
    for (const auto& row : rows) {
        json::Object person;
        // Preset so that a read which writes nothing can be told apart from one which overwrote
        // the object.
        person["fullname"] = json::String("vorher");
        EXPECT_EQ(client_->Service().PersonRead(row.id, row.name, person), row.code) << row.what;
        // A successful row must have replaced "vorher" with the name read. With id 987654 and no
        // name, the id alone decides, and it too yields 100.
        EXPECT_EQ(Member(person, "fullname"), row.fullname ? row.fullname : "vorher") << row.what;
    }
}

TEST_F(PortalPersons, ReadIntoAddress)
{
    OrvAddress address;
    address.key = "Schluessel";
    address.name = "vorher";
    // Id 0 makes the read go by name. Upper- and lower-case hex escapes give the same bytes, so
    // this is the UTF-8 name used elsewhere.
    EXPECT_EQ(client_->Service().PersonReadAddress(0, "Kulturzentrum S\xC3\xBC" "d", address), 0);
    EXPECT_GT(address.portalId, 0);
    EXPECT_EQ(address.name, "Kulturzentrum S\xC3\xBC" "d");
    EXPECT_EQ(address.street, "Lindwurmstra\xC3\x9F" "e 40");
    EXPECT_EQ(address.city, "M\xC3\xBCnchen");
    EXPECT_EQ(address.zip, "80331");
    EXPECT_EQ(address.country, "D");
    // A successful read empties the key, which was set above, instead of leaving the caller's
    // value in place.
    EXPECT_TRUE(address.key.empty());

    struct {
        const char* what;
        const char* fault;
        int code;
    } failures[] = {{"unknown", "none", 100}, {"garbage", "badjson:V001_Person_Read", -1},
                    {"timeout", "delay=5:V001_Person_Read", -1}};
    for (const auto& f : failures) {
        // Each fault stays active only until the next SetFault. The first row sets "none" to clear
        // it.
        ASSERT_TRUE(server_->SetFault(f.fault));
        OrvAddress kept;
        kept.name = "bleibt";
        kept.portalId = 42;
        // The unknown row asks for a name that does not exist and needs no fault. The other rows
        // ask for an existing person, so only the server fault can make them fail.
        EXPECT_EQ(client_->Service().PersonReadAddress(0, f.code == 100 ? "Niemand" : "Tanzhaus Mitte", kept),
                  f.code)
            << f.what;
        // On any failure the address stays as it was, with neither name nor portalId overwritten.
        EXPECT_EQ(kept.name, "bleibt") << f.what;
        EXPECT_EQ(kept.portalId, 42) << f.what;
    }
}

TEST_F(PortalPersons, SaveNewPersonAndReadBack)
{
    OrvPersonRecord record;
    record.fullname = "Salsa & Son";
    record.street = "Weg \"1\"";
    record.zip = "12345";
    record.city = "K\xC3\xB6ln";
    record.text = "Zeile\tmit Tab";
    record.categories = {"location"};
    record.hasRooms = true;
    // Rooms carry a flag. The params field checked below keeps only the flagged rooms, renumbered
    // from one: Saal A becomes ROOM01 and Saal C becomes ROOM02, while Saal B is left out.
    record.rooms[0] = {"Saal A", true};
    record.rooms[1] = {"Saal B", false};
    record.rooms[2] = {"Saal C", true};
    // An empty result from CheckInput means the record raised no complaint. Otherwise the save
    // below would test a record the dialog would refuse.
    ASSERT_TRUE(record.CheckInput().empty());

    int id = 0;
    // An empty category argument and an id still 0 in the record create a new person. The id
    // written to the out parameter is the portal's new id.
    ASSERT_EQ(client_->Service().PersonSave("", record.Text(), id), 0);
    ASSERT_GT(id, 0);

    json::Object person;
    ASSERT_EQ(client_->Service().PersonRead(id, nullptr, person), 0);
    // The ampersand travelled as "#38;" and did not cut the form body.
    EXPECT_EQ(Member(person, "fullname"), "Salsa & Son");
    // Quotes in the street survive the form body unchanged.
    EXPECT_EQ(Member(person, "street"), "Weg \"1\"");
    EXPECT_EQ(Member(person, "city"), "K\xc3\xb6ln");
    // The record never set a country, yet the stored person has "D".
    EXPECT_EQ(Member(person, "country"), "D");
    // The tab in the text does not arrive: "Zeile\tmit Tab" is stored as "Zeilemit Tab".
    EXPECT_EQ(Member(person, "text"), "Zeilemit Tab");
    EXPECT_EQ(Member(person, "params"), "ROOM01=Saal A\r\nROOM02=Saal C\r\n");

    json::Array categories;
    // Only "location" was given, so one category row comes back.
    ASSERT_EQ(client_->Service().PersonGetCategories(id, categories), 0);
    ASSERT_EQ(categories.Size(), 1u);
    EXPECT_EQ(Member(categories[0], "perscat"), "location");

    // Saving with the id updates the same person; the category argument
    // adds a category.
    record.id = id;
    // With record.id set, the save updates this person instead of creating another; again must
    // come back equal to id.
    record.city = "Bonn";
    int again = 0;
    ASSERT_EQ(client_->Service().PersonSave("organizer", record.Text(), again), 0);
    EXPECT_EQ(again, id);
    ASSERT_EQ(client_->Service().PersonRead(id, nullptr, person), 0);
    EXPECT_EQ(Member(person, "city"), "Bonn");
    ASSERT_EQ(client_->Service().PersonGetCategories(id, categories), 0);
    // "organizer" is added to "location", giving two categories, so the category argument adds
    // rather than replaces.
    EXPECT_EQ(categories.Size(), 2u);
}

TEST_F(PortalPersons, SaveRefusedOrBrokenKeepsId)
{
    // It has zip and city but no fullname; Text() still builds a body, and the portal refuses it.
    OrvPersonRecord nameless;
    nameless.zip = "1";
    nameless.city = "X";
    OrvPersonRecord good;
    good.fullname = "Neu";
    good.zip = "1";
    good.city = "X";
    struct {
        const char* what;
        const char* fault;
        std::string text;
        int code;
    } rows[] = {
        {"no name", "none", nameless.Text(), -1},
        {"garbage", "badjson:V001_Person_Save", good.Text(), -1},
        {"truncated", "truncate:V001_Person_Save", good.Text(), -1},
        {"portal error", "retcode=-7:V001_Person_Save", good.Text(), -7},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(server_->SetFault(row.fault));
        int id = 55;
        EXPECT_EQ(client_->Service().PersonSave("", row.text, id), row.code) << row.what;
        // The id stays 55 on every kind of failure, so callers can keep their old id after a
        // refused save.
        EXPECT_EQ(id, 55) << row.what;
    }
    ASSERT_TRUE(server_->SetFault("none"));
    size_t before = client_->Log().size();
    int id = 55;
    EXPECT_EQ(client_->Service().PersonSave("", nameless.Text(), id), -1);
    // The refusal is logged as an answer row that carries the portal's message and the code -1.
    EXPECT_TRUE(HasRow(client_->LogFrom(before), "Antwort", "Der Name fehlt", -1));
}

TEST_F(PortalPersons, PictureSetGetDelete)
{
    int id = IdOf("Tanzhaus Mitte");
    ASSERT_GT(id, 0);
    std::string local = client_->Dir() + "/logo-source.png";
    // The length is given explicitly so that the string keeps all 14 bytes, including the zero
    // bytes a C-string constructor would stop at.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0logo", 14);
    WriteFile(local, bytes);
    ASSERT_EQ(client_->Service().PersonSetFile("logo.png", id, local.c_str()), 0);

    // The frame asks by its name; the portal answers with the stored name.
    std::string path = "unchanged";
    // The path is written only when the portal has a file. It points into the client's cache
    // directory under the name the portal stored, not under the name asked for.
    ASSERT_EQ(client_->Service().PersonGetFile(id, "logo", path), 0);
    EXPECT_EQ(path, client_->CacheDir() + "/logo.png");
    EXPECT_EQ(ReadFile(path), bytes);

    ASSERT_EQ(client_->Service().PersonDelFile(id, "logo.png"), 0);
    path = "unchanged";
    // Asking again after the delete still returns 0, but the path is left untouched, which is how
    // a missing picture shows.
    EXPECT_EQ(client_->Service().PersonGetFile(id, "logo", path), 0);
    EXPECT_EQ(path, "unchanged");

    // A picture for a person the portal does not know is refused.
    EXPECT_NE(client_->Service().PersonSetFile("logo.png", 987654, local.c_str()), 0);
}
