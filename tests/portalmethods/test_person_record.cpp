/*
 * Checks how OrvPersonRecord turns its members into the JSON text sent to the portal, how it
 * checks and completes input, and how it reads room names from a parameter text. It also checks
 * the lookup tables for person categories and attributes. Text() writes the categories array
 * first, then the pers object with every member as a quoted string. A rooms array follows only
 * when room pages are on. Every text member is escaped by the same rule, which a parameterised
 * test checks on two members that stand at different places.
 */
#include <gtest/gtest.h>

#include "portal/OrvPersonRecord.h"

namespace {

TEST(PersonRecord, NewPersonFullText)
{
    // A fresh record has id 0, and numbers such as id and coordassign come out as quoted decimals;
    // empty members are still written, with empty values.
    OrvPersonRecord r;
    r.fullname = "Tanzhaus";
    r.street = "Weg 1";
    r.zip = "10115";
    r.city = "Berlin";
    r.country = "D";
    r.coordassign = 2;
    r.categories = {"location", "organizer"};
    EXPECT_EQ(r.Text(),
              "{\"perscat\":[\"location\",\"organizer\"],\"pers\":{\"id\":\"0\",\"fullname\":\"Tanzhaus\","
              "\"firstname\":\"\",\"lastname\":\"\",\"nickname\":\"\",\"title\":\"\",\"street\":\"Weg 1\","
              "\"zip\":\"10115\",\"city\":\"Berlin\",\"country\":\"D\",\"email\":\"\",\"phone\":\"\","
              "\"mobil\":\"\",\"url\":\"\",\"longitude\":\"\",\"latitude\":\"\",\"coordassign\":\"2\","
              "\"text\":\"\"}}");
}

struct ValueCase {
    const char* what;
    const char* value;
    const char* sent;    // as it appears between the quotes
};

// Each row shows one rule: & becomes #38;, a quote or backslash gets a backslash before it, a tab
// is dropped, CR and LF become the escapes \r and \n, and multi-byte sequences pass unchanged.
const ValueCase kValues[] = {
    {"ampersand", "Salsa & Son", "Salsa #38; Son"},
    {"double quote", "Haus \"Eins\"", "Haus \\\"Eins\\\""},
    {"tab dropped", "a\tb", "ab"},
    {"backslash escaped", "C:\\Saal", "C:\\\\Saal"},
    {"line breaks as escapes", "Zeile 1\r\nZeile 2", "Zeile 1\\r\\nZeile 2"},
    {"single-byte umlaut to UTF-8", "M\xC3\xBCller", "M\xc3\xbcller"},
    {"euro sign", "5 \xE2\x82\xAC", "5 \xe2\x82\xac"},
};

class PersonRecordValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PersonRecordValues, QuotedAndConverted)
{
    const ValueCase& c = GetParam();
    // The same rule holds for every text member; fullname and text stand
    // at different places of the record.
    OrvPersonRecord r;
    r.fullname = c.value;
    r.text = c.value;
    std::string t = r.Text();
    // In the record fullname is followed by a comma, and text closes the object when there are no
    // rooms, so finding each with its neighbour shows that the whole value was written.
    EXPECT_NE(t.find(std::string("\"fullname\":\"") + c.sent + "\","), std::string::npos) << c.what << ": " << t;
    EXPECT_NE(t.find(std::string("\"text\":\"") + c.sent + "\"}"), std::string::npos) << c.what << ": " << t;
}

INSTANTIATE_TEST_SUITE_P(Values, PersonRecordValues, ::testing::ValuesIn(kValues));

TEST(PersonRecord, IdAndCoordassignAsDecimal)
{
    OrvPersonRecord r;
    r.id = 4711;
    r.coordassign = 0;
    std::string t = r.Text();
    EXPECT_NE(t.find("\"pers\":{\"id\":\"4711\",\"fullname\""), std::string::npos);
    EXPECT_NE(t.find("\"coordassign\":\"0\",\"text\""), std::string::npos);
    // With no categories the perscat array is still written, empty, at the head of the record.
    EXPECT_NE(t.find("{\"perscat\":[],"), std::string::npos);
}

TEST(PersonRecord, RoomsOnlyEnabledInRoomOrder)
{
    OrvPersonRecord r;
    r.fullname = "Club";
    r.hasRooms = true;
    // Only enabled rooms are listed, in array order, so Studio at index 1 is left out while index
    // 0 and 2 appear; room names are escaped like every other text.
    r.rooms[0] = {"Gro\xC3\x9F" "er Saal", true};
    r.rooms[1] = {"Studio", false};
    r.rooms[2] = {"Bar & Lounge", true};
    std::string t = r.Text();
    EXPECT_NE(t.find("\"text\":\"\",\"rooms\":[\"Gro\xc3\x9f" "er Saal\",\"Bar #38; Lounge\"]}}"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("Studio"), std::string::npos);
}

TEST(PersonRecord, NoRoomPageNoRoomsMember)
{
    OrvPersonRecord r;
    r.rooms[0] = {"Saal", true};
    // Without hasRooms no rooms member is written even though a room is enabled; with hasRooms and
    // nothing enabled, an empty array still closes the record.
    EXPECT_EQ(r.Text().find("rooms"), std::string::npos);
    r.hasRooms = true;
    r.rooms[0].enabled = false;
    EXPECT_NE(r.Text().find("\"rooms\":[]}}"), std::string::npos);
}

TEST(PersonRecord, CheckInput)
{
    struct {
        const char* fullname;
        const char* zip;
        const char* city;
        const char* country;
        std::vector<int> missing;
        // country as it reads after CheckInput: an empty one becomes D and any other value stays.
        const char* countryAfter;
    } rows[] = {
        {"A", "1", "B", "", {}, "D"},
        {"A", "1", "B", "CH", {}, "CH"},
        {"", "1", "B", "D", {191}, "D"},
        {"A", "", "", "", {157, 51}, "D"},
        {"", "", "", "", {191, 157, 51}, "D"},
    };
    for (const auto& row : rows) {
        OrvPersonRecord r;
        r.fullname = row.fullname;
        r.zip = row.zip;
        r.city = row.city;
        r.country = row.country;
        // CheckInput returns the numbers of the missing fields. For example, fullname A with empty
        // zip and city yields 157 then 51, and an all-empty record puts 191 in front of those.
        EXPECT_EQ(r.CheckInput(), row.missing) << row.fullname << "/" << row.zip << "/" << row.city;
        EXPECT_EQ(r.country, row.countryAfter);
    }
}

TEST(PersonRecord, ReadRoomsFromParams)
{
    OrvPersonRecord r;
    r.rooms[4] = {"alt", true};
    // Keys must be ROOM plus two digits counted from 01, so ROOM03 fills index 2, while ROOM3 and
    // XROOM04 are ignored. Every room not named is reset to the given default name plus its
    // one-based number and disabled, even index 4, which held a name before.
    r.ReadRooms("ROOM01=Gro\xC3\x9F" "er Saal\r\nROOM03=Studio\r\nROOM3=kaputt\r\nXROOM04=nein\r\n", "Raum");
    EXPECT_EQ(r.rooms[0].name, "Gro\xC3\x9F" "er Saal");
    EXPECT_TRUE(r.rooms[0].enabled);
    EXPECT_EQ(r.rooms[1].name, "Raum 2");
    EXPECT_FALSE(r.rooms[1].enabled);
    EXPECT_EQ(r.rooms[2].name, "Studio");
    EXPECT_TRUE(r.rooms[2].enabled);
    EXPECT_EQ(r.rooms[3].name, "Raum 4");
    EXPECT_FALSE(r.rooms[3].enabled);
    EXPECT_EQ(r.rooms[4].name, "Raum 5");
    EXPECT_FALSE(r.rooms[4].enabled);
    // Index 7 also receives a default, so the reset reaches at least eight rooms.
    EXPECT_EQ(r.rooms[7].name, "Raum 8");
}

TEST(PersonRecord, AddressRecordSendsTextsAsHeld)
{
    // The address record has only six members, but its texts get the same escaping as Text(): &
    // becomes #38; and quotes get a backslash.
    EXPECT_EQ(OrvAddressRecordText(0, "Caf\xC3\xA9 & Bar", "Weg \"1\"", "12345", "Ort", ""),
              "{\"pers\":{\"id\":\"0\",\"fullname\":\"Caf\xC3\xA9 #38; Bar\",\"street\":\"Weg \\\"1\\\"\","
              "\"zip\":\"12345\",\"city\":\"Ort\",\"country\":\"\"}}");
}

TEST(PersonTables, CategoriesAndAttributes)
{
    struct {
        int number;
        const char* record;
        const char* list;
        int text;
    } cats[] = {{1, "location", "LOCATION", 51}, {2, "organizer", "ORGANIZER", 151}, {3, "dj", "DJ", 166},
                {4, "guest", "GUEST", 167}};
    for (const auto& c : cats) {
        // Categories are numbered 1 to 4; the lookup by name matches only the record name, so the
        // upper-case list name finds nothing.
        const OrvPersonCategoryRow* row = OrvPersonCategory(c.number);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->recordName, c.record);
        EXPECT_STREQ(row->listName, c.list);
        EXPECT_EQ(row->textNumber, c.text);
        EXPECT_EQ(OrvPersonCategoryByName(c.record), row);
    }
    EXPECT_EQ(OrvPersonCategory(0), nullptr);
    EXPECT_EQ(OrvPersonCategory(5), nullptr);
    EXPECT_EQ(OrvPersonCategoryByName("LOCATION"), nullptr);

    // Attributes are looked up by number: 1012 has no row, 1015 has no text number, and 1018
    // points to text 265.
    EXPECT_EQ(OrvPersonAttribute(1012), nullptr);
    ASSERT_NE(OrvPersonAttribute(1013), nullptr);
    EXPECT_STREQ(OrvPersonAttribute(1013)->member, "phone");
    EXPECT_EQ(OrvPersonAttribute(1015)->textNumber, 0);
    EXPECT_STREQ(OrvPersonAttribute(1019)->member, "text");
    EXPECT_EQ(OrvPersonAttribute(1018)->textNumber, 265);
}

} // namespace
