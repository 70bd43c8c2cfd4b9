/*
 * Turns parsed calendar lines into the fields of calendar components and gives those fields back
 * to the rest of the program. A read line arrives as a property with its parameters. Each
 * component class's ApplyProperty stores it in a field, and its KeepsLine says which lines are
 * also kept as written. Times, UTC offsets and durations are read here. Times in a zone are only
 * marked on the component, to be settled once the whole text is read. Components and property
 * elements come from two shared block pools, and the get and set calls answer by property kind.
 */
#include "model/OrvCalendarComponent.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <utility>

#include "base/OrvText.h"
#include "model/OrvBlockPool.h"
#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"
#include "model/OrvModelLookup.h"
#include "model/OrvPairTokenizer.h"

// --- parsed lines -------------------------------------------------------------

OrvCalendarParam::OrvCalendarParam(const std::string& name, const std::string& value)
    : kind(OrvParameterKind(name.c_str())), name(name), value(value)
{
}

// Takes the strings by value and moves them in, so a caller passing temporaries copies nothing.
OrvCalendarProperty::OrvCalendarProperty(int kind, std::string name, std::string value)
    : kind(kind), name(std::move(name)), value(std::move(value))
{
}

OrvCalendarProperty::~OrvCalendarProperty()
{
    // The property owns its parameters, so they are deleted with it.
    ClearParams();
}

void OrvCalendarProperty::ClearParams()
{
    // After this the vector is empty, so clearing again or destroying the property deletes nothing
    // twice; a property can be refilled for a new line.
    for (OrvCalendarParam* param : params) delete param;
    params.clear();
}

void OrvCalendarProperty::AddParam(const std::string& paramName, const std::string& paramValue)
{
    // Each call adds a new owned parameter; a repeated name is kept as a second entry, not merged.
    params.push_back(new OrvCalendarParam(paramName, paramValue));
}

int OrvCalendarProperty::ValueType() const
{
    // The first VALUE parameter decides; with none the result is 0.
    for (const OrvCalendarParam* param : params)
        if (param->kind == ORVPARAM_VALUE) return OrvValueType(param->value.c_str());
    return 0;
}

void OrvCalPropertyList::AppendCopies(const OrvCalPropertyList& other)
{
    // Appends id and name pairs after the entries already there; nothing is cleared first.
    for (int i = 0; i < other.Count(); ++i) Append(other.Item(i)->id, other.Item(i)->name);
}

// --- value reading and writing ------------------------------------------------

namespace {

// Gives the first parameter of the kind with one enclosing pair of quotes removed
// (TZID="Europe/Berlin" gives Europe/Berlin), or an empty string when there is none, so absent and
// empty look alike.
std::string ParamValue(const OrvCalendarProperty& property, int kind)
{
    for (const OrvCalendarParam* param : property.params)
        if (param->kind == kind) {
            std::string value = param->value;
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return value;
        }
    return "";
}

// True only for exactly eight ASCII digits, such as "20131210".
bool EightDigits(std::string_view text)
{
    if (text.size() != 8) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

OrvCalTime OrvReadPropertyTime(const OrvCalendarProperty& property, std::string_view token)
{
    // A bare date is a whole day whether or not VALUE says so; reading it
    // as midnight would put an all-day event at 00:00.
    const bool date = property.ValueType() == ORVVALUE_DATE || EightDigits(token);
    OrvCalTime time = OrvReadDateTime(token, date);
    if (date) {
        time.dateOnly = true;
        return time;
    }
    // A trailing Z means UTC and takes precedence over any TZID, so
    // DTSTART;TZID=X:20131210T100000Z is read as UTC.
    if (!token.empty() && (token.back() == 'Z' || token.back() == 'z')) {
        time.utc = true;
        time.inZone = true;
        return time;
    }
    // With neither a date nor a Z, a TZID puts the time in that zone; without one the time stays
    // floating, with inZone false.
    std::string zone = ParamValue(property, ORVPARAM_TZID);
    if (!zone.empty()) {
        time.zone = zone;
        time.inZone = true;
    }
    return time;
}

OrvCalTime OrvReadPropertyTime(const OrvCalendarProperty& property)
{
    return OrvReadPropertyTime(property, property.value);
}

namespace {

// Reads the second character only when the first is a digit; on failure result keeps its old
// value.
bool TwoDigits(const char* text, int& result)
{
    if (!std::isdigit(static_cast<unsigned char>(text[0])) || !std::isdigit(static_cast<unsigned char>(text[1])))
        return false;
    result = (text[0] - '0') * 10 + (text[1] - '0');
    return true;
}

// Counts at most atMost characters and stops at the terminator, so the offset reader never looks
// past the end of the text.
size_t Length(const char* text, size_t atMost)
{
    size_t n = 0;
    while (n < atMost && text[n]) ++n;
    return n;
}

}  // namespace

// Reads [+|-]HHMM: "+0130" gives sign '+', hours 1 and minutes 30. A part that is missing or not
// two digits leaves its field as it was, and seconds after the minutes are not read.
void OrvReadOffset(const char* text, OrvTZOffset& offset)
{
    if (!text) return;
    if (*text == '+' || *text == '-') offset.sign = *text++;
    if (Length(text, 2) < 2) return;
    TwoDigits(text, offset.hours);
    text += 2;
    if (Length(text, 2) < 2) return;
    TwoDigits(text, offset.minutes);
}

std::string OrvOffsetText(const OrvTZOffset& offset)
{
    char buffer[32];
    // Hours below ten get a leading zero and minutes always take two digits: sign '-', hours 5 and
    // minutes 0 give "-0500".
    std::snprintf(buffer, sizeof buffer, "%c%s%d%02d", offset.sign, offset.hours < 10 ? "0" : "", offset.hours,
                  offset.minutes);
    return buffer;
}

namespace {

int SceneID(const std::string& name) { return OrvLookupSceneID(name.c_str()); }
int CategoryID(const std::string& name) { return OrvLookupCategoryID(name.c_str()); }
std::string CategoryName(int id) { return OrvLookupCategoryName(id); }

// Unlike ParamValue, this removes every leading and every trailing quote, even when only one end
// has them: "\"\"a\"" becomes "a".
std::string StripQuotes(std::string value)
{
    size_t begin = 0, end = value.size();
    while (begin < end && value[begin] == '"') ++begin;
    while (end > begin && value[end - 1] == '"') --end;
    // The tail is erased before the head so that begin and end still index the original text.
    value.erase(end);
    value.erase(0, begin);
    return value;
}

}  // namespace

// --- the component base -------------------------------------------------------

OrvCalendarComponent::OrvCalendarComponent() = default;

namespace {

// Never destroyed: objects of static documents may outlive them.
OrvBlockPool& EventPool()
{
    // The function-local static is set up once on first use, and C++ makes that initialisation
    // safe when several threads get here at the same time.
    static OrvBlockPool* pool = new OrvBlockPool(sizeof(OrvVEVENT), 64);
    return *pool;
}

OrvBlockPool& PropertyElementPool()
{
    static OrvBlockPool* pool = new OrvBlockPool(sizeof(OrvCalPropertyElement), 1024);
    return *pool;
}

}  // namespace

// Batches work on the same two pools the class operator new uses.
OrvComponentBatches::OrvComponentBatches() : events_(EventPool()), elements_(PropertyElementPool()) {}

// Every component class without an operator new of its own is allocated here, so the sized delete
// hands the size back to the same pool.
void* OrvCalendarComponent::operator new(std::size_t size) { return EventPool().New(size); }
void OrvCalendarComponent::operator delete(void* pointer, std::size_t size) { EventPool().Delete(pointer, size); }

void* OrvCalPropertyElement::operator new(std::size_t size) { return PropertyElementPool().New(size); }
void OrvCalPropertyElement::operator delete(void* pointer, std::size_t size) { PropertyElementPool().Delete(pointer, size); }

// The non-const access creates the extras on first use, so even a read through a non-const
// component allocates them.
OrvComponentExtras& OrvCalendarComponent::Extra()
{
    if (!extra_) extra_ = std::make_unique<OrvComponentExtras>(this);
    return *extra_;
}

const OrvComponentExtras& OrvCalendarComponent::Extra() const
{
    // A component without extras shares this one empty object for reads, so const reads never
    // allocate and give default values.
    static const OrvComponentExtras none(nullptr);
    return extra_ ? *extra_ : none;
}

// Only data fields are copied; what the extras were built with stays that of the copy's own
// component.
void OrvComponentExtras::CopyFrom(const OrvComponentExtras& other)
{
    classification = other.classification;
    comment = other.comment;
    tzName = other.tzName;
    images.CopyFrom(other.images);
    downloads.CopyFrom(other.downloads);
    programme.CopyFrom(other.programme);
    resources = other.resources;
    percentComplete = other.percentComplete;
    priority = other.priority;
    tzOffsetFrom = other.tzOffsetFrom;
    tzOffsetTo = other.tzOffsetTo;
    costTable.CopyFrom(other.costTable);
    djs = other.djs;
    guests = other.guests;
    highlights.CopyFrom(other.highlights);
    supraRegional = other.supraRegional;
    lesson = other.lesson;
    rDates = other.rDates;
    rPeriods = other.rPeriods;
    moreRules = other.moreRules;
    exRules = other.exRules;
    duration = other.duration;
    textParams = other.textParams;
}

// Besides the fields, the kept lines that would write recurrence back are removed. EXDATE values
// in exDates stay.
void OrvCalendarComponent::DropRecurrence()
{
    rrule.Reset();
    if (extra_) {
        extra_->rDates.clear();
        extra_->rPeriods.clear();
        extra_->moreRules.clear();
        extra_->exRules.clear();
    }
    auto recurrenceLine = [](const std::string& line) {
        for (const char* name : {"RRULE", "EXRULE", "RDATE"}) {
            const size_t n = std::strlen(name);
            // The size test keeps line[n] in range. A name must be followed by ':' or ';', so a
            // line such as "RDATEX:" survives. The line side is upper-cased, so "rrule;..." also
            // goes.
            if (line.size() > n && (line[n] == ':' || line[n] == ';') &&
                std::equal(name, name + n, line.begin(), [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
                return true;
        }
        return false;
    };
    keptLines.erase(std::remove_if(keptLines.begin(), keptLines.end(), recurrenceLine), keptLines.end());
}

OrvCalendarComponent::~OrvCalendarComponent()
{
    // Children are owned, so destroying a component destroys its whole subtree.
    children.Destroy();
}

OrvCalendarComponent* OrvCalendarComponent::AddChild(OrvCalendarComponent* child)
{
    // A null child changes nothing and gives null; otherwise the child is bound to this component
    // and its document before it is appended at the end.
    if (!child) return nullptr;
    child->parent = this;
    child->SetDocument(document);
    children.Add(child);
    return child;
}

void OrvCalendarComponent::SetDocument(OrvCalendar* owner)
{
    document = owner;
    // Walks the whole subtree, so an added branch ends up wholly in the new document.
    for (OrvElement* e = children.First(); e; e = e->Next()) static_cast<OrvCalendarComponent*>(e)->SetDocument(owner);
}

const std::string& OrvCalendarComponent::TextParams(int kind) const
{
    static const std::string none;
    // Goes through the const Extra, so looking up a kind never allocates extras. The returned
    // reference is valid until textParams changes.
    for (const auto& entry : Extra().textParams)
        if (entry.first == kind) return entry.second;
    return none;
}

void OrvCalendarComponent::KeepTextParams(const OrvCalendarProperty& property)
{
    // A text without parameters, while none were kept, changes nothing.
    if (property.paramText.empty() && TextParams(property.kind).empty()) return;
    // There is one entry per kind. A later line of that kind overwrites it, and one without
    // parameters sets it to empty instead of removing it.
    for (auto& entry : Extra().textParams)
        if (entry.first == property.kind) {
            entry.second = property.paramText;
            return;
        }
    if (!property.paramText.empty()) Extra().textParams.emplace_back(property.kind, property.paramText);
}

namespace {

// A token of a date list in one of the two forms the list may hold: a date
// ("20131210"), or a date-time ("20131210T100000", "...Z") unless the line
// says its values are dates.
bool ValidListTime(std::string_view token, bool dates)
{
    // Accepts eight digits, or a date, 'T' and six digits, optionally ending in 'Z'. With dates
    // set only the Z form is refused, so "20131210T100000" still passes; "20131210Z" (nine
    // characters) never does.
    auto digits = [&token](size_t from, size_t n) {
        for (size_t i = from; i < from + n; ++i)
            if (token[i] < '0' || token[i] > '9') return false;
        return true;
    };
    if (token.size() == 8) return digits(0, 8);
    if (token.size() != 15 && token.size() != 16) return false;
    if (!digits(0, 8) || (token[8] != 'T' && token[8] != 't') || !digits(9, 6)) return false;
    if (token.size() == 16 && token[15] != 'Z' && token[15] != 'z') return false;
    return !(dates && token.size() == 16);
}

}  // namespace

void OrvCalendarComponent::ApplyProperty(OrvCalendarProperty& property)
{
    // Fields take copies of the exact size; the reader keeps the value's
    // buffer for its next line.
    std::string& value = property.value;
    // The kinds from the scenes on are the "X-ORV-" lines.
    if (!ownDialect && property.kind >= ORVP_SCENES) {
        // The texts read before this line were the dialect's too.
        ownDialect = true;
        // Quotes are stripped only when the text starts or ends with one, so plain texts read
        // earlier stay untouched.
        auto strip = [](std::string& text) {
            if (!text.empty() && (text.front() == '"' || text.back() == '"')) text = StripQuotes(std::move(text));
        };
        strip(summary);
        strip(description);
    }
    // Tokens of a date list that are none of its forms (a date with "Z")
    // name no date: their line is kept as written, without the others.
    auto readTimes = [this, &property, &value](auto&& take) {
        const bool dates = property.ValueType() == ORVVALUE_DATE;
        std::string invalid;
        OrvForEachToken(value, ',', [&](std::string_view token) {
            if (ValidListTime(token, dates)) {
                take(token);
                return;
            }
            if (!invalid.empty()) invalid += ',';
            invalid.append(token);
        });
        // Invalid tokens are joined into one kept line unless KeepsLine already keeps the whole
        // line, which would write them twice. EXDATE:20131210,20131211Z gives one exDate and the
        // kept line EXDATE:20131211Z (with no parameters).
        if (!invalid.empty() && !KeepsLine(property))
            keptLines.push_back(property.name + property.paramText + ":" + invalid);
    };
    // Times written in a zone or in UTC, durations and further dates are
    // turned into local dates once the whole text is read; only the blocks
    // that have them take part in that pass.
    auto readTime = [this, &property](OrvCalTime& field, std::string_view text) {
        field = OrvReadPropertyTime(property, text);
        // The flag only ever turns on; one zoned time is enough to send the block through the
        // later pass.
        timesToResolve |= field.inZone;
    };
    switch (property.kind) {
    case ORVP_CATEGORIES:
        // Names the configuration does not know, and categories already
        // there, add nothing: the line itself is kept with its names, and
        // reading it again must not grow the list.
        for (const std::string& token : OrvSplitTokens(value, ',')) {
            const int id = CategoryID(OrvUnescapeText(token));
            // present starts true for unknown names (id 0), so they are skipped. The lookup uses
            // the unescaped name, while the stored name is the token as written.
            bool present = id == 0;
            for (int i = 0; i < categories.Count() && !present; ++i) present = categories.Item(i)->id == id;
            if (!present) categories.Append(id, token);
        }
        break;
    case ORVP_CLASS: Extra().classification = value; break;
    case ORVP_COMMENT: Extra().comment = value; break;
    case ORVP_LOCATION:
        location = value;
        KeepTextParams(property);
        break;
    case ORVP_STATUS: status = value; break;
    case ORVP_TZNAME: Extra().tzName = value; break;
    case ORVP_URL: url = value; break;
    case ORVP_UID: uid = value; break;
    case ORVP_DESCRIPTION:
        // Outside the dialect the text is kept with any quotes, as written.
        description = ownDialect ? StripQuotes(value) : value;
        KeepTextParams(property);
        break;
    case ORVP_SUMMARY:
        summary = ownDialect ? StripQuotes(value) : value;
        KeepTextParams(property);
        break;
    case ORVP_SLOGAN: slogan = StripQuotes(value); break;
    case ORVP_PERCENT_COMPLETE: Extra().percentComplete = OrvReadInt(value); break;
    case ORVP_PRIORITY: Extra().priority = OrvReadInt(value); break;
    case ORVP_SEQUENCE: sequence = OrvReadInt(value); break;
    case ORVP_RESOURCES:
        // Resources gather over all RESOURCES lines; each line adds to those read before.
        for (const std::string& token : OrvSplitTokens(value, ',')) Extra().resources.push_back(token);
        break;
    case ORVP_DTEND: readTime(dtEnd, value); break;
    case ORVP_DTSTART: readTime(dtStart, value); break;
    case ORVP_RECURRENCE_ID: readTime(recurrenceId.Edit(), value); break;
    case ORVP_CREATED: readTime(created.Edit(), value); break;
    case ORVP_DTSTAMP: readTime(dtStamp, value); break;
    case ORVP_LAST_MODIFIED: readTime(lastModified.Edit(), value); break;
    case ORVP_TZOFFSETFROM: OrvReadOffset(value.c_str(), Extra().tzOffsetFrom); break;
    case ORVP_TZOFFSETTO: OrvReadOffset(value.c_str(), Extra().tzOffsetTo); break;
    case ORVP_EXDATE:
        // Every valid token adds an entry, across all EXDATE lines; repeated dates are not merged.
        readTimes([&](std::string_view token) { readTime(exDates.emplace_back(), token); });
        break;
    case ORVP_RDATE:
        // Periods are kept as written; each adds a date with its own end.
        if (property.ValueType() == ORVVALUE_PERIOD) {
            // "20131210T100000/PT2H" gives a period from 10:00 to 12:00 (7200 seconds added).
            // Tokens without a slash, with an unreadable or negative length, or with an unset
            // start add nothing.
            OrvForEachToken(value, ',', [&](std::string_view token) {
                const size_t slash = token.find('/');
                if (slash == std::string_view::npos) return;
                OrvCalTime from = OrvReadPropertyTime(property, token.substr(0, slash));
                const std::string_view rest = token.substr(slash + 1);
                OrvCalTime to;
                // The end, or the length as a duration ("PT2H", "+P1D").
                const size_t p = !rest.empty() && (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
                // A '+' or '-' before the P marks a duration too; the sign is read by
                // OrvReadDuration.
                if (rest.size() > p && rest[p] == 'P') {
                    int64_t seconds = 0;
                    if (!OrvReadDuration(std::string(rest), seconds) || seconds < 0) return;
                    to = from;
                    to.AddSeconds(seconds);
                } else {
                    to = OrvReadPropertyTime(property, rest);
                }
                // The end has already been worked out, but a start that did not read drops the
                // whole token.
                if (!from.IsSet()) return;
                Extra().rPeriods.emplace_back(from, to);
            });
            timesToResolve = true;
            break;
        }
        readTimes([&](std::string_view token) { Extra().rDates.push_back(OrvReadPropertyTime(property, token)); });
        timesToResolve = true;
        break;
    case ORVP_DURATION:
        // The duration stays text; it becomes seconds when the end is needed.
        Extra().duration = value;
        timesToResolve = true;
        break;
    case ORVP_RRULE:
        // A second rule is a rule of its own: merged into the first it
        // would lose the dates of both.
        if (rrule->frequency != 0) {
            // frequency is nonzero once a rule has been parsed, so every later RRULE line goes to
            // the further rules.
            Extra().moreRules.emplace_back().Parse(value);
            timesToResolve |= Extra().moreRules.back().until.inZone;
            break;
        }
        rrule.Edit().Parse(value);
        timesToResolve |= rrule->until.inZone;
        break;
    case ORVP_EXRULE:
        Extra().exRules.emplace_back().Parse(value);
        timesToResolve |= Extra().exRules.back().until.inZone;
        break;
    case ORVP_SCENES:
        // Each SCENES line replaces the scenes read before, where CATEGORIES lines add to the
        // categories.
        scenes.Destroy();
        OrvForEachToken(value, ',', [this](std::string_view piece) {
            // The portal's old numeric form of the one scene it had.
            const std::string token(piece == "2" ? "salsa" : piece);
            scenes.Append(SceneID(token), token);
        });
        break;
    case ORVP_CATEGORIES_EXT:
        // Each line replaces the list. A number names a category by id ("12" gives id 12 with its
        // configured name); any other token, "0" included, is looked up by name.
        categories.Destroy();
        OrvForEachToken(value, ',', [this](std::string_view token) {
            int id = OrvReadInt(token);
            if (id != 0)
                categories.Append(id, CategoryName(id));
            else
                categories.Append(CategoryID(std::string(token)), std::string(token));
        });
        break;
    case ORVP_EVENTID: eventId = OrvReadInt(value); break;
    case ORVP_SUPRAREGIONAL: Extra().supraRegional = OrvReadInt(value); break;
    case ORVP_LOCATION_EXT: locationRecord.Parse(value); break;
    case ORVP_COST: cost.Parse(value); break;
    case ORVP_COSTTABLE: Extra().costTable.AddParsed(value); break;
    // Each line adds one person: organizers go to the component, DJs and guests to the extras.
    case ORVP_ORGANIZER_EXT:
    case ORVP_DJ:
    case ORVP_GUEST: {
        OrvPerson person;
        person.Parse(value);
        std::vector<OrvPerson>& target =
            property.kind == ORVP_ORGANIZER_EXT ? organizers : (property.kind == ORVP_DJ ? Extra().djs : Extra().guests);
        target.push_back(std::move(person));
        break;
    }
    case ORVP_LESSON: Extra().lesson.Parse(value); break;
    case ORVP_PUBLISH: publish.Parse(value); break;
    case ORVP_IMAGE: Extra().images.AddParsed(value); break;
    case ORVP_DOWNLOAD: Extra().downloads.AddParsed(value); break;
    case ORVP_HIGHLIGHTS:
        // An empty line adds nothing; every event of the program has one.
        if (!value.empty()) Extra().highlights.Parse(value);
        break;
    case ORVP_PROGRAM: Extra().programme.AddParsed(value); break;
    case ORVP_USERCATEGORY: userCategory = value; break;
    default: break;   // no field for it
    }
}

int OrvCalendarComponent::SetLocationAddress(int kind, const OrvAddress* address, int flag)
{
    // Any other kind or a null address gives -1 and leaves the record as it was; otherwise the
    // whole record is replaced by the address's person.
    if (kind != ORVP_LOCATION_EXT || !address) return -1;
    locationRecord = address->Person();
    return 0;
}

int OrvCalendarComponent::GetCost(int ignored, OrvCost& out, int mode) const
{
    // A support query answers 0 without touching out, a value query copies the cost, and every
    // other mode gives -1.
    if (mode == ORV_REQUEST_SUPPORTED) return 0;
    if (mode != ORV_REQUEST_VALUE) return -1;
    out = cost;
    return 0;
}

int OrvCalendarComponent::SetCost(int ignored, const OrvCost& in)
{
    cost = in;
    return 0;
}

int OrvCalendarComponent::GetStringList(int kind, OrvStringVector& list, int mode) const
{
    if (kind != ORVP_RESOURCES && kind != ORVP_CATEGORIES) return -1;
    if (mode == ORV_REQUEST_SUPPORTED) return 0;
    if (mode != ORV_REQUEST_VALUE) return -1;
    // Categories count as supported but leave the list as it is. Resources are appended to what
    // the list already holds.
    if (kind == ORVP_RESOURCES)
        list.insert(list.end(), Extra().resources.begin(), Extra().resources.end());
    return 0;
}

int OrvCalendarComponent::SetStringList(int kind, const OrvStringVector& list)
{
    // Categories are accepted and changed by nothing here; resources are replaced as a whole.
    if (kind == ORVP_CATEGORIES) return 0;
    if (kind != ORVP_RESOURCES) return -1;
    Extra().resources.clear();
    Extra().resources.assign(list.begin(), list.end());
    return 0;
}

int OrvCalendarComponent::GetText(int kind, std::string& text, int mode) const
{
    const std::string* value = nullptr;
    std::string documentName;
    // The kind is checked first, so an unknown kind gives -1 even for a support query.
    switch (kind) {
    case ORVP_CLASS: value = &Extra().classification; break;
    case ORVP_COMMENT: value = &Extra().comment; break;
    case ORVP_DESCRIPTION: value = &description; break;
    case ORVP_LOCATION: value = &location.get(); break;
    case ORVP_STATUS: value = &status.get(); break;
    case ORVP_SUMMARY: value = &summary; break;
    case ORVP_TZNAME: value = &Extra().tzName; break;
    case ORVP_CALNAME:
        // Without a document the calendar name reads as empty.
        if (document) documentName = document->name;
        value = &documentName;
        break;
    case ORVP_SLOGAN: value = &slogan.get(); break;
    case ORVP_USERCATEGORY: value = &userCategory.get(); break;
    default: return -1;
    }
    if (mode == ORV_REQUEST_SUPPORTED) return 0;
    if (mode != ORV_REQUEST_VALUE) return -1;
    // Stored texts are unescaped on the way out.
    text = OrvUnescapeText(*value);
    return 0;
}

int OrvCalendarComponent::SetText(int kind, const char* text)
{
    // A null text is stored as empty. Every kind returns 0, including kinds that change nothing.
    const std::string utf8 = text ? text : "";
    switch (kind) {
    case ORVP_CLASS: Extra().classification = utf8; break;
    case ORVP_COMMENT: Extra().comment = utf8; break;
    // "#n" in the text becomes a CRLF line break, so "a#nb" is stored as two lines.
    case ORVP_DESCRIPTION: description = OrvReplaceAll(utf8.c_str(), "#n", "\r\n"); break;
    case ORVP_LOCATION: location = utf8; break;
    case ORVP_STATUS: status = utf8; break;
    case ORVP_SUMMARY: summary = utf8; break;
    case ORVP_TZNAME: Extra().tzName = utf8; break;
    case ORVP_ORGANIZER: organizer = utf8; break;
    case ORVP_SLOGAN: slogan = utf8; break;
    case ORVP_USERCATEGORY: userCategory = utf8; break;
    default: break;
    }
    return 0;
}

int OrvCalendarComponent::GetCategories(OrvCalPropertyList& list) const
{
    // Copies are appended; the caller's list is not emptied first.
    list.AppendCopies(categories);
    return 0;
}

int OrvCalendarComponent::GetScenes(OrvCalPropertyList& list) const
{
    list.AppendCopies(scenes);
    return 0;
}

int OrvCalendarComponent::SetCategories(const OrvCalPropertyList& list)
{
    // Without this check Destroy would empty the list before it was copied from.
    if (&list == &categories) return 0;
    categories.Destroy();
    categories.AppendCopies(list);
    return 0;
}

int OrvCalendarComponent::SetScenes(const OrvCalPropertyList& list)
{
    if (&list == &scenes) return 0;
    scenes.Destroy();
    scenes.AppendCopies(list);
    return 0;
}

int OrvCalendarComponent::Validate() const
{
    // The checks run in this order and the first failure is returned. An event with a scene but
    // category id 0 gives ORV_INVALID_CATEGORY even when its summary is empty too.
    if (scenes.Count() == 0 || scenes.Item(0)->id == 0) return ORV_INVALID_SCENE;
    if (categories.Count() == 0 || categories.Item(0)->id == 0) return ORV_INVALID_CATEGORY;
    if (summary.size() < 2) return ORV_INVALID_SUMMARY;
    if (locationRecord.id == 0) return ORV_INVALID_LOCATION;
    if (organizers.empty() || organizers.front().id == 0) return ORV_INVALID_ORGANIZER;
    return 0;
}

void OrvCalendarComponent::CopyBaseInto(OrvCalendarComponent& copy) const
{
    copy.name = name;
    // The copy points to the same document but takes neither parent nor children; those stay as
    // they were on the copy.
    copy.document = document;
    copy.uid = uid;
    copy.status = status;
    copy.summary = summary;
    copy.slogan = slogan;
    copy.userCategory = userCategory;
    copy.location = location;
    copy.organizer = organizer;
    copy.description = description;
    copy.url = url;
    copy.scenes.Destroy();
    copy.scenes.AppendCopies(scenes);
    copy.categories.Destroy();
    copy.categories.AppendCopies(categories);
    copy.dtStart = dtStart;
    copy.dtEnd = dtEnd;
    copy.dtStamp = dtStamp;
    copy.created = created;
    copy.publish = publish;
    copy.exDates = exDates;
    copy.lastModified = lastModified;
    copy.rrule = rrule;
    copy.sequence = sequence;
    copy.recurrenceId = recurrenceId;
    copy.eventId = eventId;
    copy.cost = cost;
    copy.locationRecord = locationRecord;
    copy.organizers = organizers;
    copy.keptLines = keptLines;
    copy.readFromText = readFromText;
    // A source without extras also drops the copy's, so copying onto a used component leaves no
    // stale extras.
    if (extra_) copy.Extra().CopyFrom(*extra_);
    else copy.extra_.reset();
}

// --- the component classes ------------------------------------------------------

void OrvVCALENDAR::ApplyProperty(OrvCalendarProperty& property)
{
    // Only the calendar's own four properties; nothing reaches the base.
    switch (property.kind) {
    case ORVP_CALSCALE: calScale = property.value; break;
    case ORVP_METHOD: method = property.value; break;
    case ORVP_PRODID: prodId = property.value; break;
    case ORVP_VERSION: version = property.value; break;
    default: break;
    }
}

// Only the four calendar properties live in fields; every other line is kept as written, since
// this class never fills the base fields.
bool OrvVCALENDAR::KeepsLine(const OrvCalendarProperty& property) const
{
    switch (property.kind) {
    case ORVP_CALSCALE:
    case ORVP_METHOD:
    case ORVP_PRODID:
    case ORVP_VERSION: return false;
    default: return true;
    }
}

OrvCalendarComponent* OrvVEVENT::Clone() const
{
    // The copy comes from the event pool and has no parent or children; the caller owns it.
    OrvVEVENT* copy = new OrvVEVENT;
    CopyBaseInto(*copy);
    copy->transparency = transparency;
    return copy;
}

void OrvVEVENT::ApplyProperty(OrvCalendarProperty& property)
{
    // ATTENDEE lines reach no field; KeepsLine's default case keeps them as written.
    if (property.kind == ORVP_TRANSP)
        transparency = OrvTransparency(property.value.c_str());
    else if (property.kind != ORVP_ATTENDEE)
        OrvCalendarComponent::ApplyProperty(property);
}

// False for the kinds this class keeps in fields, true for lines kept as written. The standard
// CATEGORIES kind falls to the default and is kept with its names.
bool OrvVEVENT::KeepsLine(const OrvCalendarProperty& property) const
{
    switch (property.kind) {
    case ORVP_CREATED:
    case ORVP_LAST_MODIFIED:
    case ORVP_UID:
    case ORVP_SUMMARY:
    case ORVP_SLOGAN:
    case ORVP_USERCATEGORY:
    case ORVP_RESOURCES:
    case ORVP_EXDATE:
    case ORVP_TRANSP:
    case ORVP_DTSTART:
    case ORVP_PRIORITY:
    case ORVP_DTEND:
    case ORVP_DURATION:
    case ORVP_RECURRENCE_ID:
    case ORVP_LOCATION:
    case ORVP_DESCRIPTION:
    case ORVP_SCENES:
    case ORVP_CATEGORIES_EXT:
    case ORVP_EVENTID:
    case ORVP_SUPRAREGIONAL:
    case ORVP_COST:
    case ORVP_COSTTABLE:
    case ORVP_LOCATION_EXT:
    case ORVP_ORGANIZER_EXT:
    case ORVP_GUEST:
    case ORVP_DJ:
    case ORVP_IMAGE:
    case ORVP_DOWNLOAD:
    case ORVP_PROGRAM:
    case ORVP_PUBLISH:
    case ORVP_HIGHLIGHTS: return false;
    // Written only while it names a subject.
    case ORVP_LESSON: return false;
    // A further rule is kept as written; the first one is written from its fields.
    case ORVP_RRULE: return rrule->frequency != 0;
    // A period RDATE is kept as written; plain dates are held in the further dates only.
    case ORVP_RDATE: return property.ValueType() == ORVVALUE_PERIOD;
    default: return true;
    }
}

OrvCalTime OrvVEVENT::EffectiveEnd() const
{
    // DTEND wins; without it and without a start the unset DTEND is returned.
    if (dtEnd.IsSet()) return dtEnd;
    if (!dtStart.IsSet()) return dtEnd;
    OrvCalTime end = dtStart;
    if (!Extra().duration.empty()) {
        int64_t seconds = 0;
        if (OrvReadDuration(Extra().duration, seconds)) {
            end.AddSeconds(seconds);
            // A whole-day start plus a length with a time part becomes a date-time: 20131210 plus
            // PT90M gives 20131210T013000.
            if (end.dateOnly && (end.Hour() || end.Minute() || end.Second())) end.dateOnly = false;
            return end;
        }
    }
    // With no usable duration a whole day lasts one day, and a timed start ends at its own start.
    if (dtStart.dateOnly) end.AddDays(1);
    return end;
}

void OrvVTODO::ApplyProperty(OrvCalendarProperty& property)
{
    // DUE is read like the other times, with its VALUE and TZID parameters.
    if (property.kind == ORVP_DUE)
        due = OrvReadPropertyTime(property);
    else
        OrvCalendarComponent::ApplyProperty(property);
}

void OrvVALARM::ApplyProperty(OrvCalendarProperty& property)
{
    if (property.kind == ORVP_ACTION)
        action = property.value;
    else if (property.kind == ORVP_TRIGGER)
        trigger = property.value;
    else
        OrvCalendarComponent::ApplyProperty(property);
}

void OrvVTIMEZONE::ApplyProperty(OrvCalendarProperty& property)
{
    if (property.kind == ORVP_TZID)
        tzId = property.value;
    else
        OrvCalendarComponent::ApplyProperty(property);
}

// "P1DT2H" gives 86400 + 7200 = 93600 and "-PT15M" gives -900. On failure seconds is not changed.
bool OrvReadDuration(const std::string& text, int64_t& seconds)
{
    // [+|-]P[nW] or [+|-]P[nD][T[nH][nM][nS]]
    size_t i = 0;
    int sign = 1;
    // The sign applies to the whole sum; P must follow it directly.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
    if (i >= text.size() || text[i] != 'P') return false;
    ++i;
    bool inTime = false, any = false;
    int64_t total = 0;
    while (i < text.size()) {
        if (text[i] == 'T') {
            inTime = true;
            ++i;
            continue;
        }
        int64_t number = 0;
        int digits = 0;
        // A number is read to at most 12 digits; a 13th digit is then taken as the unit and fails.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 12) {
            number = number * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        // A number must be followed by a unit, so "P5" fails.
        if (!digits || i >= text.size()) return false;
        const char unit = text[i++];
        // Weeks and days must come before T, hours, minutes and seconds after it; "P1M" fails
        // because months are not read.
        if (unit == 'W' && !inTime) total += number * 604800;
        else if (unit == 'D' && !inTime) total += number * 86400;
        else if (unit == 'H' && inTime) total += number * 3600;
        else if (unit == 'M' && inTime) total += number * 60;
        else if (unit == 'S' && inTime) total += number;
        else return false;
        any = true;
    }
    // "P" or "PT" without any unit fails.
    if (!any) return false;
    seconds = sign * total;
    return true;
}
