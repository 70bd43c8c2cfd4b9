/*
 * Holds the fixed person category and attribute tables, with lookups by number or record name, and
 * builds the record texts sent to the portal. Member values and room names pass through
 * OrvAppendRecordValue, either directly or via OrvAppendRecordMember, which wraps a value as a
 * quoted name/value pair. OrvPersonRecord::Text writes the categories, then a fixed list of
 * members, then the enabled rooms that ReadRooms fills from a params text.
 */
#include "portal/OrvPersonRecord.h"

#include <cstdio>
#include <cstring>

#include "base/OrvText.h"

namespace {

// The array size is fixed by the count constant. An extra row fails to compile, while a missing
// one would be zero-filled and would match category number 0.
const OrvPersonCategoryRow kCategories[OrvPersonCategoryCount] = {
    {1, "location", "LOCATION", 51},
    {2, "organizer", "ORGANIZER", 151},
    {3, "dj", "DJ", 166},
    {4, "guest", "GUEST", 167},
};

// Rows are in number order with 1012 absent. Lookups search by number, so that order is not relied
// on.
const OrvPersonAttributeRow kAttributes[OrvPersonAttributeCount] = {
    {1000, "id", 155},        {1001, "fullname", 39},   {1002, "firstname", 188}, {1003, "lastname", 189},
    {1004, "nickname", 190},  {1005, "title", 50},      {1006, "street", 156},    {1007, "zip", 157},
    {1008, "city", 51},       {1009, "country", 158},   {1010, "url", 138},       {1011, "email", 159},
    {1013, "phone", 160},     {1014, "mobil", 192},     {1015, "params", 0},      {1016, "longitude", 212},
    {1017, "latitude", 213},  {1018, "coordassign", 265}, {1019, "text", 242},
};

} // namespace

// Returns the start of the fixed array. Callers read OrvPersonCategoryCount rows from it.
const OrvPersonCategoryRow* OrvPersonCategories() { return kCategories; }

const OrvPersonCategoryRow* OrvPersonCategory(int number)
{
    for (const auto& row : kCategories)
        if (row.number == number) return &row;
    return nullptr;
}

// A null name returns null instead of reaching strcmp. Matching is exact and case-sensitive.
const OrvPersonCategoryRow* OrvPersonCategoryByName(const char* recordName)
{
    if (!recordName) return nullptr;
    for (const auto& row : kCategories)
        if (std::strcmp(row.recordName, recordName) == 0) return &row;
    return nullptr;
}

const OrvPersonAttributeRow* OrvPersonAttributes() { return kAttributes; }

const OrvPersonAttributeRow* OrvPersonAttribute(int number)
{
    for (const auto& row : kAttributes)
        if (row.number == number) return &row;
    return nullptr;
}

// Example: a, quote, b, ampersand, c, tab, d becomes a\"b#38;cd. Control characters other than
// tab, CR and LF pass through unchanged.
void OrvAppendRecordValue(std::string& out, const std::string& value)
{
    for (char c : value) {
        switch (c) {
        case '\t':
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '&':
            out += "#38;";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

void OrvAppendRecordMember(std::string& out, const char* name, const std::string& value)
{
    out += '"';
    out += name;
    out += "\":\"";
    OrvAppendRecordValue(out, value);
    out += '"';
}

std::string OrvPersonRecord::Text() const
{
    // Output order: "perscat" with the category names, then "pers" with id, the fifteen text
    // members, coordassign, text and, when hasRooms is set, the rooms.
    std::string out = "{\"perscat\":[";
    for (size_t i = 0; i < categories.size(); ++i) {
        if (i) out += ',';
        out += '"';
        // Category names are written as they stand, without the quoting that member values and
        // room names get.
        out += categories[i];
        out += '"';
    }
    out += "],\"pers\":{";
    // Numbers are written as quoted strings like every other member, e.g. "id":"0" for a new
    // person.
    OrvAppendRecordMember(out, "id", std::to_string(id));
    const struct {
        const char* name;
        const std::string* value;
    } texts[] = {
        {"fullname", &fullname}, {"firstname", &firstname}, {"lastname", &lastname}, {"nickname", &nickname},
        {"title", &title},       {"street", &street},       {"zip", &zip},           {"city", &city},
        {"country", &country},   {"email", &email},         {"phone", &phone},       {"mobil", &mobil},
        {"url", &url},           {"longitude", &longitude}, {"latitude", &latitude},
    };
    for (const auto& member : texts) {
        out += ',';
        OrvAppendRecordMember(out, member.name, *member.value);
    }
    out += ',';
    OrvAppendRecordMember(out, "coordassign", std::to_string(coordassign));
    out += ',';
    OrvAppendRecordMember(out, "text", text);
    if (hasRooms) {
        out += ",\"rooms\":[";
        bool first = true;
        for (const auto& room : rooms) {
            // Disabled rooms are left out. With rooms 1 and 3 enabled, the array holds two names,
            // and a name's position no longer gives its room number.
            if (!room.enabled) continue;
            if (!first) out += ',';
            first = false;
            out += '"';
            // A quote or an ampersand in a room name would break the record
            // or cut the form body, so room names get the same quoting.
            OrvAppendRecordValue(out, room.name);
            out += '"';
        }
        out += ']';
    }
    out += "}}";
    return out;
}

std::vector<int> OrvPersonRecord::CheckInput()
{
    // The default country is set before the check, so country never counts as missing. The record
    // is changed even when fields are missing.
    if (country.empty()) country = "D";
    std::vector<int> missing;
    if (fullname.empty()) missing.push_back(191);
    if (zip.empty()) missing.push_back(157);
    if (city.empty()) missing.push_back(51);
    return missing;
}

void OrvPersonRecord::ReadRooms(const std::string& params, const std::string& disabledLabel)
{
    // Each of the eight rooms is reset and searched for separately over all lines. The first line
    // with its prefix wins.
    for (int row = 1; row <= OrvPersonRoomCount; ++row) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "ROOM%02d=", row);
        OrvPersonRoom& room = rooms[row - 1];
        room = OrvPersonRoom();
        size_t at = 0;
        bool found = false;
        while (at < params.size()) {
            size_t end = params.find('\n', at);
            std::string line = params.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // A carriage return left by CRLF line endings is removed before the comparison, so it
            // does not end up in the name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The prefix must match at the start of the line with two digits. "ROOM1=" does not
            // count, and "ROOM01=" with nothing after it enables the room with an empty name.
            if (line.compare(0, std::strlen(prefix), prefix) == 0) {
                room.name = line.substr(std::strlen(prefix));
                room.enabled = true;
                found = true;
                break;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
        // With params "ROOM01=Hall\nROOM03=Bar", room 2 is disabled and named from the label and
        // the number 2.
        if (!found) room.name = disabledLabel + " " + std::to_string(row);   // "%s %d"
    }
}

std::string OrvAddressRecordText(int id, const std::string& fullname, const std::string& street,
                                 const std::string& zip, const std::string& city, const std::string& country)
{
    // Writes no "perscat" and no other members. All five texts use the record quoting.
    std::string out = "{\"pers\":{";
    OrvAppendRecordMember(out, "id", std::to_string(id));
    out += ',';
    OrvAppendRecordMember(out, "fullname", fullname);
    out += ',';
    OrvAppendRecordMember(out, "street", street);
    out += ',';
    OrvAppendRecordMember(out, "zip", zip);
    out += ',';
    OrvAppendRecordMember(out, "city", city);
    out += ',';
    OrvAppendRecordMember(out, "country", country);
    out += "}}";
    return out;
}
