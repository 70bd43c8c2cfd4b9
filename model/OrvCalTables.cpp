/*
 * Maps the calendar format's names to numbers and back for components, properties, parameters,
 * value types and transparency, each held in a table that ends with a row of number 0. Property
 * and parameter names go through an open-addressed hash index built on first use, value types and
 * transparency through an exact linear scan, and component names through a prefix match.
 * OrvTableName turns a number back into its name by scanning the table, and the tables themselves
 * are handed out for callers that walk them.
 */
#include "model/OrvCalTables.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Each table ends with an empty name and number 0. The loops stop at number 0, so 0 never names an
// entry and every lookup uses it for "not found".
const OrvCalTableRow kComponents[] = {
    {"VCALENDAR", ORV_VCALENDAR}, {"VEVENT", ORV_VEVENT},     {"VTODO", ORV_VTODO},
    {"VJOURNAL", ORV_VJOURNAL},   {"VFREEBUSY", ORV_VFREEBUSY}, {"VTIMEZONE", ORV_VTIMEZONE},
    {"VALARM", ORV_VALARM},       {"STANDARD", ORV_STANDARD}, {"DAYLIGHT", ORV_DAYLIGHT},
    {"", 0},
};

// Table order: the extension rows do not stand in numeric order.
const OrvCalTableRow kProperties[] = {
    {"CALSCALE", 1},          {"METHOD", 2},
    {"PRODID", 3},            {"VERSION", 4},
    {"ATTACH", 5},            {"CATEGORIES", 6},
    {"CLASS", 7},             {"COMMENT", 8},
    {"DESCRIPTION", 9},       {"GEO", 10},
    {"LOCATION", 11},         {"PERCENT-COMPLETE", 12},
    {"PRIORITY", 13},         {"RESOURCES", 14},
    {"STATUS", 15},           {"SUMMARY", 16},
    {"COMPLETED", 17},        {"DTEND", 18},
    {"DUE", 19},              {"DTSTART", 20},
    {"DURATION", 21},         {"FREEBUSY", 22},
    {"TRANSP", 23},           {"TZID", 24},
    {"TZNAME", 25},           {"TZOFFSETFROM", 26},
    {"TZOFFSETTO", 27},       {"TZURL", 28},
    {"ATTENDEE", 29},         {"CONTACT", 30},
    {"ORGANIZER", 31},        {"RECURRENCE-ID", 32},
    {"RELATED-TO", 33},       {"URL", 34},
    {"UID", 35},              {"EXDATE", 36},
    {"EXRULE", 37},           {"RDATE", 38},
    {"RRULE", 39},            {"ACTION", 40},
    {"REPEAT", 41},           {"TRIGGER", 42},
    {"CREATED", 43},          {"DTSTAMP", 44},
    {"LAST-MODIFIED", 45},    {"SEQUENCE", 46},
    {"REQUEST-STATUS", 47},   {"BEGIN", 48},
    {"END", 49},              {"CALNAME", 50},
    {"X-ORV-EVENTID", 53},    {"X-ORV-SCENES", 51},
    {"X-ORV-CATEGORIES", 52}, {"X-ORV-LOCATION", 54},
    {"X-ORV-COST", 55},       {"X-ORV-COSTTABLE", 56},
    {"X-ORV-ORGANIZER", 57},  {"X-ORV-DJ", 58},
    {"X-ORV-GUEST", 59},      {"X-ORV-LESSON", 60},
    {"X-ORV-IMAGE", 62},      {"X-ORV-FILE", 63},
    {"X-ORV-PUBLISH", 61},    {"X-ORV-PROGRAM", 65},
    {"X-ORV-HIGHLIGHTS", 64}, {"X-ORV-SLOGAN", 66},
    {"X-ORV-USER", 67},       {"X-ORV-USERCATEGORY", 68},
    {"X-ORV-DOWNLOAD", 69},   {"X-ORV-SUPRAREGIONAL", 70},
    {"", 0},
};

const OrvCalTableRow kParameters[] = {
    {"ALTREP", 1},        {"CN", 2},        {"CUTYPE", 3},    {"DELEGATED-FROM", 4}, {"DELEGATED-TO", 5},
    {"DIR", 6},           {"ENCODING", 7},  {"FMTTYPE", 8},   {"FBTYPE", 9},         {"LANGUAGE", 10},
    {"MEMBER", 11},       {"PARTSTAT", 12}, {"RANGE", 13},    {"RELATED", 14},       {"RELTYPE", 15},
    {"ROLE", 16},         {"RSVP", 17},     {"SENT-BY", 18},  {"TZID", 19},          {"VALUE", 20},
    {"", 0},
};

const OrvCalTableRow kValueTypes[] = {
    {"BINARY", 1}, {"BOOLEAN", 2}, {"CAL-ADDRESS", 3}, {"DATE", 4}, {"DATE-TIME", 5},
    {"DURATION", 6}, {"FLOAT", 7}, {"INTEGER", 8}, {"PERIOD", 9}, {"RECUR", 10},
    {"TEXT", 11}, {"TIME", 12}, {"URI", 13}, {"OFFSET", 14}, {"", 0},
};

const OrvCalTableRow kTransparency[] = {{"TRANSPARENT", 1}, {"OPAQUE", 2}, {"", 0}};

// Exact, case-sensitive match by linear scan. A null or empty name gives 0 without a scan.
int WholeName(const OrvCalTableRow* table, const char* name)
{
    if (!name || !*name) return 0;
    for (const OrvCalTableRow* row = table; row->number; ++row)
        if (std::strcmp(row->name, name) == 0) return row->number;
    return 0;
}

// The same lookup through an open-addressed hash of the table, built once:
// the reader asks for every line of a file, and a general hash map spent
// more on hashing and probing than the rest of the line's name handling.
class NameIndex {
public:
    // Linear probing: each row goes into the first free slot from its hash. kSlots is a power of
    // two, so "& (kSlots - 1)" is the remainder. A row whose name repeats an earlier one is stored
    // as well, but Find reaches the earlier one first.
    explicit NameIndex(const OrvCalTableRow* table)
    {
        for (const OrvCalTableRow* row = table; row->number; ++row) {
            const std::string_view name(row->name);
            size_t slot = Hash(name) & (kSlots - 1);
            while (slots_[slot].number) slot = (slot + 1) & (kSlots - 1);
            slots_[slot] = {row->name, static_cast<uint32_t>(name.size()), row->number};
        }
    }
    // Probes from the same start slot until it meets the name or an empty slot. The loop ends
    // because each table has fewer rows than kSlots, so an empty slot always exists. Comparing
    // lengths first skips most byte comparisons, and the name need not end in a null.
    int Find(std::string_view name) const
    {
        for (size_t slot = Hash(name) & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
            const Slot& s = slots_[slot];
            if (!s.number) return 0;
            if (s.length == name.size() && std::string_view(s.name, s.length) == name) return s.number;
        }
    }

private:
    // Four times the rows of the largest table: probes stay short.
    static constexpr size_t kSlots = 256;
    struct Slot {
        const char* name = nullptr;
        uint32_t length = 0;
        int number = 0;
    };
    // Length and the first and last eight bytes: names share prefixes
    // ("X-ORV-") but not their ends, and words load faster than bytes.
    static uint32_t Hash(std::string_view name)
    {
        // A name under eight bytes fills only head and leaves tail zero. From 8 to 15 bytes the
        // two words overlap. The words are read in the machine's byte order, so slots differ
        // between machines but agree within a run, and that is all the index needs.
        const size_t n = name.size();
        uint64_t head = 0, tail = 0;
        if (n >= 8) {
            std::memcpy(&head, name.data(), 8);
            std::memcpy(&tail, name.data() + n - 8, 8);
        } else {
            std::memcpy(&head, name.data(), n);
        }
        uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
        return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
    }
    Slot slots_[kSlots];
};

// Built on first use: readers may run before other static objects exist.
const NameIndex& PropertyIndex()
{
    // A function-local static is built by its first caller, and the language makes that happen
    // once even when the two reading threads ask at the same moment.
    static const NameIndex index(kProperties);
    return index;
}

const NameIndex& ParameterIndex()
{
    static const NameIndex index(kParameters);
    return index;
}

}  // namespace

// Case-sensitive: only the upper-case spellings of the table are found.
int OrvPropertyKind(std::string_view name) { return name.empty() ? 0 : PropertyIndex().Find(name); }

const OrvCalTableRow* OrvComponentKindTable() { return kComponents; }
const OrvCalTableRow* OrvPropertyKindTable() { return kProperties; }
const OrvCalTableRow* OrvParameterKindTable() { return kParameters; }
const OrvCalTableRow* OrvValueTypeTable() { return kValueTypes; }
const OrvCalTableRow* OrvTransparencyTable() { return kTransparency; }

int OrvPropertyKind(const char* name) { return name ? OrvPropertyKind(std::string_view(name)) : 0; }
int OrvParameterKind(const char* name) { return name && *name ? ParameterIndex().Find(name) : 0; }
int OrvValueType(const char* name) { return WholeName(kValueTypes, name); }
int OrvTransparency(const char* name) { return WholeName(kTransparency, name); }

// The given name must be a prefix of a table name, and the first row in table order wins. For
// example, "VT" gives VTODO, which stands before VTIMEZONE, and "VEVENTX" gives 0. A null name
// gives 0. An empty or all-blank name compares zero bytes and gives the first row.
int OrvComponentKind(const char* name)
{
    if (!name) return 0;
    while (*name == ' ') ++name;
    size_t length = std::strlen(name);
    for (const OrvCalTableRow* row = kComponents; row->number; ++row)
        if (std::strncmp(row->name, name, length) == 0) return row->number;
    return 0;
}

// A linear scan by number, so it does not matter that the extension rows are out of order. Zero
// and numbers not in the table both give "", never null.
const char* OrvTableName(const OrvCalTableRow* table, int number)
{
    if (number == 0) return "";
    for (const OrvCalTableRow* row = table; row->number; ++row)
        if (row->number == number) return row->name;
    return "";
}
