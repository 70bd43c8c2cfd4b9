/*
 * Turns portal queries to and from the portal's JSON text and keeps the process's single list of
 * them. OrvGetCalQueryList asks the portal for an array, and Rebuild turns each element into a
 * query through Read, numbering it by Append. Going the other way, JSON on the list joins each
 * query's JSON, which writes its fields through OrvAppendQuoted, and OrvWriteCalQueryList sends
 * the result whole. ToCalendarQuery hands the same filter fields to the calendar download.
 */
#include "views/editors/OrvCalQuery.h"

#include <cstdlib>

#include "base/OrvText.h"

namespace {
std::string Member(const json::Object& element, const char* name)
{
    // A missing member or one of another kind reads as empty text.
    json::Object::const_iterator it = element.Find(name);
    if (it == element.End()) return std::string();
    return static_cast<const json::String&>(it->element).Value();
}

// Reads the leading decimal number of the text, so "42x" gives 42; text that starts with no digit
// gives 0.
int Number(const std::string& text)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    return static_cast<int>(value);
}
}  // namespace

void OrvAppendQuoted(std::string& out, const char* name, const std::string& value)
{
    out += '"';
    out += name;
    out += "\":\"";
    for (char c : value) {
        // Escapes as it copies: a value of a"b&c is written as "a\"b#38;c".
        if (c == '\t') continue;
        if (c == '"') {
            out += "\\\"";
        } else if (c == '&') {
            out += "#38;";
        } else {
            out += c;
        }
    }
    out += '"';
}

void OrvCalQuery::CopyFieldsFrom(const OrvCalQuery& other)
{
    // The id is the query's place in its list, so it is saved and put back after copying.
    const int keep = id;
    name = other.name;
    userid = other.userid;
    user = other.user;
    type = other.type;
    pool = other.pool;
    scenes = other.scenes;
    lesson = other.lesson;
    workshop = other.workshop;
    event = other.event;
    country = other.country;
    zip = other.zip;
    city = other.city;
    id = keep;
}

OrvWebServiceJoomla::CalendarQuery OrvCalQuery::ToCalendarQuery() const
{
    OrvWebServiceJoomla::CalendarQuery q;
    // Any type other than 1 or 2 goes to the download as 3; name and user are not sent.
    q.type = type == 1 || type == 2 ? type : 3;
    q.userID = userid;
    q.pool = pool;
    q.scenes = scenes;
    q.lesson = lesson;
    q.workshop = workshop;
    q.event = event;
    q.country = country;
    q.zip = zip;
    q.city = city;
    return q;
}

std::string OrvCalQuery::JSON() const
{
    std::string out = "{";
    OrvAppendQuoted(out, "name", name);
    out += ',';
    OrvAppendQuoted(out, "type", type == 1 ? "my" : type == 2 ? "user" : "selection");
    // User fields are written only for a nonzero userid, the same rule Read follows when it takes
    // "user".
    if (userid != 0) {
        out += ',';
        OrvAppendQuoted(out, "userid", std::to_string(userid));
        out += ',';
        OrvAppendQuoted(out, "user", user);
    }
    // Pool and scene names come from the portal's configuration as they
    // stand and go back the same way.
    out += ',';
    OrvAppendQuoted(out, "pool", pool);
    out += ',';
    OrvAppendQuoted(out, "scenes", scenes);
    std::string categories;
    auto add = [&categories](bool set, const char* word) {
        if (!set) return;
        if (!categories.empty()) categories += '+';
        categories += word;
    };
    // With lesson and event set the categories text is "lesson+event"; with none set it is empty.
    add(lesson, "lesson");
    add(workshop, "workshop");
    add(event, "event");
    out += ',';
    OrvAppendQuoted(out, "categories", categories);
    out += ',';
    OrvAppendQuoted(out, "country", country);
    out += ',';
    OrvAppendQuoted(out, "zip", zip);
    out += ',';
    OrvAppendQuoted(out, "city", city);
    out += '}';
    return out;
}

void OrvCalQuery::Read(const json::Object& element)
{
    name = Member(element, "name");
    const std::string kind = Member(element, "type");
    // An unknown or missing type reads as 3.
    type = kind == "user" ? 2 : kind == "my" ? 1 : 3;
    userid = Number(Member(element, "userid"));
    user = userid != 0 ? Member(element, "user") : std::string();
    pool = Member(element, "pool");
    const std::string sceneList = Member(element, "scenes");
    // Only the scene before the first '+' is kept, so "a+b" reads as "a"; text without '+' is kept
    // whole.
    scenes = sceneList.substr(0, sceneList.find('+'));
    const std::string categories = Member(element, "categories");
    // Each flag is set when its word appears anywhere in the categories text.
    lesson = categories.find("lesson") != std::string::npos;
    workshop = categories.find("workshop") != std::string::npos;
    event = categories.find("event") != std::string::npos;
    country = Member(element, "country");
    zip = Member(element, "zip");
    city = Member(element, "city");
}

OrvCalQuery* OrvCalQueryList::FindID(int id) const
{
    // Linear search; the first query with that id wins.
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->id == id) return Item(i);
    return nullptr;
}

OrvCalQuery* OrvCalQueryList::Append(OrvCalQuery* query)
{
    // After Rebuild the ids run 1..n in the order of the portal's array.
    query->id = Count() + 1;
    Add(query);
    return query;
}

std::string OrvCalQueryList::JSON() const
{
    std::string out = "[";
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) out += ',';
        out += Item(i)->JSON();
    }
    out += ']';
    return out;
}

void OrvCalQueryList::Rebuild(json::Array& list)
{
    // The old queries are destroyed before the new ones are read.
    Destroy();
    for (size_t i = 0; i < list.Size(); ++i) {
        auto* query = new OrvCalQuery;
        // An element that is no object gives a query with the defaults.
        const json::UnknownElement& element = list[i];
        query->Read(static_cast<const json::Object&>(element));
        Append(query);
    }
}

OrvCalQueryList& OrvCalQueries()
{
    // Created on the first call and shared by every caller for the rest of the process.
    static OrvCalQueryList* list = new OrvCalQueryList;
    return *list;
}

OrvCalQueryList& OrvGetCalQueryList(OrvWebServiceJoomla& portal, int userID)
{
    OrvCalQueryList& list = OrvCalQueries();
    json::Array reply;
    // On any nonzero result the list keeps what it held before.
    if (portal.UserGetBackendQueries(userID, reply) == 0) list.Rebuild(reply);
    return list;
}

int OrvWriteCalQueryList(OrvWebServiceJoomla& portal, const OrvCalQueryList& list, int userID)
{
    return portal.UserSetBackendQueries(userID, list.JSON());
}
