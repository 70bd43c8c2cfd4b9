// Property lines of the component classes, in the program's own dialect
// (the calendar file and the portal's upload text), and the RFC 5545 export
// for other programs.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <sstream>

#include "model/OrvCalReader.h"
#include "model/OrvCalZone.h"
#include "model/OrvCalendar.h"
#include "model/OrvCalendarComponent.h"

namespace {

// Lets the callers skip copying a value that already sits on one line.
bool HasLineBreak(std::string_view value)
{
    for (char c : value)
        if (c == '\r' || c == '\n') return true;
    return false;
}

// Every value goes out on one logical line: a line break inside it would
// end the property and start whatever the next line says.
void AppendOneLine(std::string& out, std::string_view value)
{
    // from marks the start of the plain run not yet copied. Each break, whether CR LF, a lone CR
    // or a lone LF, becomes one two-character "\n". For example, "a CR LF b CR c" becomes
    // "a\nb\nc".
    size_t from = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r' && value[i] != '\n') continue;
        out.append(value.substr(from, i - from));
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        out += "\\n";
        from = i + 1;
    }
    out.append(value.substr(from));
}

// Returns the value unchanged when it has no break, so the common case builds no new string.
std::string OneLine(const std::string& value)
{
    if (!HasLineBreak(value)) return value;
    std::string out;
    out.reserve(value.size() + 8);
    AppendOneLine(out, value);
    return out;
}

// A property line is begun with its name and parameters, its value is
// appended in place, and EndLine keeps that value on one line.
size_t BeginLine(std::string& out, const char* name, std::string_view params = {})
{
    // The returned size is where the value will start, and EndLine needs it.
    out += name;
    out.append(params);
    out += ':';
    return out.size();
}

void EndLine(std::string& out, size_t valueStart)
{
    // The value is copied out before the string is cut back, because AppendOneLine appends to the
    // same string it reads from.
    if (HasLineBreak(std::string_view(out).substr(valueStart))) {
        const std::string value = out.substr(valueStart);
        out.resize(valueStart);
        AppendOneLine(out, value);
    }
    out += '\n';
}

void Line(std::string& out, const char* name, const std::string& value, std::string_view params = {})
{
    BeginLine(out, name, params);
    AppendOneLine(out, value);
    out += '\n';
}

void IntLine(std::string& out, const char* name, long long value) { Line(out, name, std::to_string(value)); }

// A text of the dialect whose surrounding double quotes reading would take
// for the dialect's: those at its ends go out in the escaped form, which
// the text shows as quotes again.
void AppendKeepingEndQuotes(std::string& out, const std::string& text)
{
    // Only quotes at the ends are turned into "#'", and quotes inside stay as they are. For
    // example, a summary written as "Gala" with quotes around it goes out as #'Gala#'. A text made
    // only of quotes has an empty middle, and every quote goes out once through the leading loop.
    if (text.empty() || (text.front() != '"' && text.back() != '"')) {
        AppendOneLine(out, text);
        return;
    }
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == '"') ++begin;
    while (end > begin && text[end - 1] == '"') --end;
    for (size_t i = 0; i < begin; ++i) out += "#'";
    AppendOneLine(out, std::string_view(text).substr(begin, end - begin));
    for (size_t i = end; i < text.size(); ++i) out += "#'";
}

// Names are joined with bare commas and nothing in them is escaped.
void AppendNames(std::string& out, const OrvCalPropertyList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (i) out += ',';
        out += list.Item(i)->name;
    }
}

std::string JoinNames(const OrvCalPropertyList& list)
{
    std::string joined;
    AppendNames(joined, list);
    return joined;
}

void AppendIds(std::string& out, const OrvCalPropertyList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (i) out += ',';
        out += std::to_string(list.Item(i)->id);
    }
}

// Joins any list with commas, using text() to turn each item into its string.
template <class T, class F>
std::string JoinWith(const std::vector<T>& items, F text)
{
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) joined += ',';
        joined += text(items[i]);
    }
    return joined;
}

// A parameter value, quoted when it holds a character that ends one.
void AppendParamValue(std::string& out, std::string_view value)
{
    // Quotes, CR and LF can't stand inside a parameter value even when it is quoted, so they are
    // dropped. The value is quoted only if ':', ';' or ',' is left. For example, a value holding a
    // quote and letters goes out unquoted without the quote, and "x:y" goes out as "\"x:y\"".
    bool plain = true;
    for (char c : value)
        if (c == '"' || c == '\r' || c == '\n' || c == ':' || c == ';' || c == ',') plain = false;
    if (plain) {
        out.append(value);
        return;
    }
    std::string clean;
    for (char c : value)
        if (c != '"' && c != '\r' && c != '\n') clean += c;
    if (clean.find_first_of(":;,") == std::string::npos) {
        out += clean;
    } else {
        out += '"';
        out += clean;
        out += '"';
    }
}

std::string ParamValue(const std::string& value)
{
    std::string out;
    AppendParamValue(out, value);
    return out;
}

// A time in the form it was written in: a whole day, UTC, its zone or
// floating, as "params:value". Unset times keep the dialect's zero form.
void AppendLocalTime(std::string& out, const OrvCalTime& t, const OrvZones& zones)
{
    // An unset time (year 0) goes out with no parameters. After Clear it reads 00000000T000000,
    // which the reader and the exporter's mending treat as "no value".
    if (!t.IsSet()) {
        out += ':';
        OrvAppendTimeText(out, t);
        return;
    }
    // A whole day writes only the date, with no Z and no TZID, whatever else the time remembers.
    if (t.dateOnly) {
        out += ";VALUE=DATE:";
        OrvAppendDateText(out, t);
        return;
    }
    // value starts as the local time. FromLocal turns it back into the written frame unless inZone
    // says it is still in that frame.
    ZafUTimeData value = t;
    // A time still in its zone (never made local) goes out as it came.
    if (t.utc) {
        if (!t.inZone) zones.FromLocal(t, value);
        out += ':';
        OrvAppendTimeText(out, value);
        out += 'Z';
        return;
    }
    if (!t.zone.empty()) {
        if (!t.inZone) zones.FromLocal(t, value);   // a zone nobody knows was never converted
        out += ";TZID=";
        AppendParamValue(out, t.zone.str());
    }
    // A floating time, or a zoned time after its TZID parameter, writes the value alone.
    out += ':';
    OrvAppendTimeText(out, value);
}

// The same as a value of its own, its parameters apart (for lists).
std::string LocalTimeValue(const OrvCalTime& t, const OrvZones& zones, std::string& params)
{
    // The time text holds no colon, so the last colon separates the parameters from the value. For
    // example, ";VALUE=DATE:" followed by a date gives params ";VALUE=DATE" and returns the date.
    std::string text;
    AppendLocalTime(text, t, zones);
    const size_t colon = text.rfind(':');
    params.assign(text, 0, colon);
    return text.substr(colon + 1);
}

// Upload writes the bare local value in every case: it has no Z, no TZID and no VALUE=DATE,
// whatever form the time was written in.
void TimeLine(std::string& out, OrvWriteMode mode, const OrvZones& zones, const char* name, const OrvCalTime& t)
{
    out += name;
    if (mode == OrvWriteMode::Upload) {
        out += ':';
        OrvAppendTimeText(out, t);
    } else {
        AppendLocalTime(out, t, zones);
    }
    out += '\n';
}

// Lists of times go out as one line per form, in the order of their first
// member, so that each line's parameters fit all its values.
void TimeListLines(std::string& out, OrvWriteMode mode, const OrvZones& zones, const char* name,
                   const std::vector<OrvCalTime>& times)
{
    // Upload puts all values on one bare line. The other modes group by SameForm. For example,
    // [UTC a, Berlin b, UTC c] gives "EXDATE:aZ,cZ" and then "EXDATE;TZID=Berlin:b". All members
    // of a group share their parameters, so keeping the last one's p is enough.
    if (times.empty()) return;
    if (mode == OrvWriteMode::Upload) {
        BeginLine(out, name);
        for (size_t i = 0; i < times.size(); ++i) {
            if (i) out += ',';
            OrvAppendTimeText(out, times[i]);
        }
        out += '\n';
        return;
    }
    std::vector<bool> done(times.size(), false);
    for (size_t i = 0; i < times.size(); ++i) {
        if (done[i]) continue;
        std::string params, joined;
        for (size_t j = i; j < times.size(); ++j) {
            if (done[j] || !times[j].SameForm(times[i])) continue;
            done[j] = true;
            std::string p;
            if (!joined.empty()) joined += ',';
            joined += LocalTimeValue(times[j], zones, p);
            params = p;
        }
        Line(out, name, joined, params);
    }
}

// Upload and floating or zoned UNTIL values go out as the stored local text. A whole day goes out
// as its date. Only a UTC UNTIL is converted back and gets its "Z".
std::string UntilValue(const OrvRRule& rule, const OrvZones& zones, OrvWriteMode mode)
{
    if (!rule.until.IsSet()) return "";
    if (mode == OrvWriteMode::Upload) return rule.until.Text();
    if (rule.until.dateOnly) return rule.until.DateText();
    if (rule.until.utc) {
        ZafUTimeData value = rule.until;
        zones.FromLocal(rule.until, value);
        return OrvCalTime(value).Text() + "Z";
    }
    return rule.until.Text();
}

// Lines the reader kept go out as they stand, each ended by a line feed.
void KeptLines(std::string& out, const OrvCalendarComponent& component)
{
    for (const std::string& line : component.keptLines) {
        out += line;
        out += '\n';
    }
}

// The extension lines of an event, in writing order: each is given its
// name and the call that appends its value.
template <class F>
void ForEachExtensionLine(const OrvCalendarComponent& e, F line)
{
    // The dialect writer and the exporter both call this, so both write the same lines in the same
    // order. EVENTID, COST, LOCATION, PUBLISH and HIGHLIGHTS are always offered. The rest come
    // only when present, and a list gives one line per row.
    if (e.scenes.Count()) line("X-ORV-SCENES", [&](std::string& o) { AppendNames(o, e.scenes); });
    if (e.categories.Count()) line("X-ORV-CATEGORIES", [&](std::string& o) { AppendIds(o, e.categories); });
    line("X-ORV-EVENTID", [&](std::string& o) { o += std::to_string(e.eventId); });
    if (e.Extra().supraRegional != 0)
        line("X-ORV-SUPRAREGIONAL", [&](std::string& o) { o += std::to_string(e.Extra().supraRegional); });
    line("X-ORV-COST", [&](std::string& o) { e.cost.AppendFormat(o); });
    for (int i = 0; i < e.Extra().costTable.Count(); ++i)
        line("X-ORV-COSTTABLE", [&](std::string& o) { e.Extra().costTable.Row(i)->AppendFormat(o); });
    line("X-ORV-LOCATION", [&](std::string& o) { e.locationRecord.AppendFormat(o); });
    for (const OrvPerson& person : e.organizers) line("X-ORV-ORGANIZER", [&](std::string& o) { person.AppendFormat(o); });
    for (const OrvPerson& person : e.Extra().guests) line("X-ORV-GUEST", [&](std::string& o) { person.AppendFormat(o); });
    for (const OrvPerson& person : e.Extra().djs) line("X-ORV-DJ", [&](std::string& o) { person.AppendFormat(o); });
    if (!e.Extra().lesson.subject.empty()) line("X-ORV-LESSON", [&](std::string& o) { e.Extra().lesson.AppendFormat(o); });
    for (int i = 0; i < e.Extra().images.Count(); ++i)
        line("X-ORV-IMAGE", [&](std::string& o) { e.Extra().images.Element(i)->AppendFormat(o); });
    for (int i = 0; i < e.Extra().downloads.Count(); ++i)
        line("X-ORV-DOWNLOAD", [&](std::string& o) { e.Extra().downloads.Element(i)->AppendFormat(o); });
    for (int i = 0; i < e.Extra().programme.Count(); ++i)
        line("X-ORV-PROGRAM", [&](std::string& o) { e.Extra().programme.Row(i)->AppendFormat(o); });
    line("X-ORV-PUBLISH", [&](std::string& o) { e.publish.AppendFormat(o); });
    line("X-ORV-HIGHLIGHTS", [&](std::string& o) { e.Extra().highlights.AppendFormat(o); });
}

// True when DURATION still gives the event's end: then it is written as it
// came instead of DTEND.
bool EndIsDuration(const OrvCalendarComponent& e)
{
    // False without a duration, without a start, or when the duration does not read. With no DTEND
    // the duration is the only end and is kept. Otherwise it is kept only while start plus
    // duration still equals the end. For example, start 10:00 with PT1H30M and end 11:30 is true.
    // After the end is moved to 12:00 it is false, so DTEND is written.
    if (e.Extra().duration.empty() || !e.dtStart.IsSet()) return false;
    int64_t seconds = 0;
    if (!OrvReadDuration(e.Extra().duration, seconds)) return false;
    if (!e.dtEnd.IsSet()) return true;
    ZafUTimeData end = e.dtStart;
    end.AddSeconds(seconds);
    return end == e.dtEnd;
}

// Blocks whose every line is kept write those lines when they came from a
// text; otherwise (made by the program) their fields.
bool WritesKept(const OrvCalendarComponent& c, OrvWriteMode mode) { return mode != OrvWriteMode::Upload && c.readFromText; }

}  // namespace

// The whole text is built first and streamed in one write.
void OrvCalendarComponent::WriteProperties(std::ostream& out, OrvWriteMode mode) const
{
    std::string text;
    WriteProperties(text, mode);
    out << text;
}

// The base class has no fields of its own. It writes only lines kept from a text, and writes
// nothing in Upload or for blocks the program made.
void OrvCalendarComponent::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    if (WritesKept(*this, mode)) KeptLines(out, *this);
}

// PRODID and VERSION go out even when empty, while METHOD and CALSCALE go out only when set. Kept
// lines are left out of the portal's text.
void OrvVCALENDAR::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    Line(out, "PRODID", prodId);
    Line(out, "VERSION", version);
    if (!method.empty()) Line(out, "METHOD", method);
    if (!calScale.empty()) Line(out, "CALSCALE", calScale);
    if (mode != OrvWriteMode::Upload) KeptLines(out, *this);
}

// The times are written against the zone set the event belongs to.
void OrvVEVENT::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    const OrvZones& zones = OrvZonesOf(this);
    const bool local = mode != OrvWriteMode::Upload;
    static const std::string none;
    // Text parameters such as LANGUAGE go out only outside Upload. The static empty string lets
    // the lambda return a reference in both cases.
    auto params = [&](int kind) -> const std::string& { return local ? TextParams(kind) : none; };
    // TimeLine writes these even when they are unset, in the zero form.
    TimeLine(out, mode, zones, "CREATED", created);
    TimeLine(out, mode, zones, "LAST-MODIFIED", lastModified);
    Line(out, "UID", uid);
    BeginLine(out, "SUMMARY", params(ORVP_SUMMARY));
    AppendKeepingEndQuotes(out, summary);
    out += '\n';
    if (!slogan.empty()) {
        BeginLine(out, "X-ORV-SLOGAN");
        AppendKeepingEndQuotes(out, slogan);
        out += '\n';
    }
    if (!userCategory.empty()) Line(out, "X-ORV-USERCATEGORY", userCategory);
    // UNTIL is rendered here, because its form depends on the mode and the zones. The rule's other
    // parts come from Write.
    if (rrule->frequency != 0) Line(out, "RRULE", rrule->Write(UntilValue(rrule, zones, mode)));
    // Resources are joined raw: a comma inside a resource is not told apart from the separators.
    if (!Extra().resources.empty()) Line(out, "RESOURCES", JoinWith(Extra().resources, [](const std::string& s) { return s; }));
    TimeListLines(out, mode, zones, "EXDATE", exDates);
    // A number the table lacks gives an empty TRANSP value.
    if (transparency != 0) Line(out, "TRANSP", OrvTableName(OrvTransparencyTable(), transparency));
    TimeLine(out, mode, zones, "DTSTART", dtStart);
    if (Extra().priority != 0) IntLine(out, "PRIORITY", Extra().priority);
    // Upload always gets a DTEND, from EffectiveEnd. The other modes keep a DURATION that still
    // holds, and otherwise write the stored end even when it is unset.
    if (local && EndIsDuration(*this))
        Line(out, "DURATION", Extra().duration);
    else
        TimeLine(out, mode, zones, "DTEND", mode == OrvWriteMode::Upload ? EffectiveEnd() : dtEnd);
    // Without it a replaced occurrence would come back beside its
    // replacement after the next load.
    if (recurrenceId->IsSet()) TimeLine(out, mode, zones, "RECURRENCE-ID", recurrenceId);
    // RDATE is not part of the portal's text.
    if (local) TimeListLines(out, mode, zones, "RDATE", Extra().rDates);
    Line(out, "LOCATION", location, params(ORVP_LOCATION));
    // Escaped text holds no line break.
    BeginLine(out, "DESCRIPTION", params(ORVP_DESCRIPTION));
    // The escaping turns every line break into "\n", so the value stays on one line without going
    // through AppendOneLine.
    OrvAppendEscapedText(out, description);
    out += '\n';
    // Each value is appended in place right after its name, and EndLine then flattens any line
    // break inside it.
    ForEachExtensionLine(*this, [&out](const char* name, auto value) {
        const size_t start = BeginLine(out, name);
        value(out);
        EndLine(out, start);
    });
    // Lines the reader did not map to fields come last, so a re-read meets the fields first.
    if (local) KeptLines(out, *this);
}

// In a file a to-do read from text is written only from its kept lines, and its fields are
// ignored. When made by the program, or in Upload, its fields are written. STATUS, LOCATION and
// DESCRIPTION go out even when empty, and DESCRIPTION is flattened, not escaped.
void OrvVTODO::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    if (WritesKept(*this, mode)) {
        KeptLines(out, *this);
        return;
    }
    const OrvZones& zones = OrvZonesOf(this);
    TimeLine(out, mode, zones, "CREATED", created);
    TimeLine(out, mode, zones, "LAST-MODIFIED", lastModified);
    TimeLine(out, mode, zones, "DTSTAMP", dtStamp);
    Line(out, "UID", uid);
    BeginLine(out, "SUMMARY");
    AppendKeepingEndQuotes(out, summary);
    out += '\n';
    Line(out, "STATUS", status);
    if (rrule->frequency != 0) Line(out, "RRULE", rrule->Write());
    if (categories.Count()) Line(out, "CATEGORIES", JoinNames(categories));
    TimeLine(out, mode, zones, "DTSTART", dtStart);
    TimeLine(out, mode, zones, "DUE", due);
    Line(out, "LOCATION", location);
    Line(out, "X-ORV-LOCATION", locationRecord.Format());
    if (Extra().percentComplete != 0) IntLine(out, "PERCENT-COMPLETE", Extra().percentComplete);
    if (Extra().priority != 0) IntLine(out, "PRIORITY", Extra().priority);
    Line(out, "DESCRIPTION", description);
}

// Made by the program, an alarm is only its ACTION, TRIGGER and DESCRIPTION, and all three go out
// even when empty.
void OrvVALARM::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    if (WritesKept(*this, mode)) {
        KeptLines(out, *this);
        return;
    }
    Line(out, "ACTION", action);
    Line(out, "TRIGGER", trigger);
    Line(out, "DESCRIPTION", description);
}

// Made by the program, a zone block writes only its TZID. Its STANDARD and DAYLIGHT blocks are
// children, and OrvWriteComponent writes them after it.
void OrvVTIMEZONE::WriteProperties(std::string& out, OrvWriteMode mode) const
{
    if (WritesKept(*this, mode)) {
        KeptLines(out, *this);
        return;
    }
    Line(out, "TZID", tzId);
}

namespace {

// In field form a zone rule writes all five lines. Unlike an event, it writes RRULE even when the
// rule has no frequency.
void WriteZoneRule(const OrvCalendarComponent& rule, std::string& out, OrvWriteMode mode)
{
    if (WritesKept(rule, mode)) {
        KeptLines(out, rule);
        return;
    }
    Line(out, "TZOFFSETFROM", OrvOffsetText(rule.Extra().tzOffsetFrom));
    Line(out, "TZOFFSETTO", OrvOffsetText(rule.Extra().tzOffsetTo));
    Line(out, "TZNAME", rule.Extra().tzName);
    Line(out, "DTSTART", rule.dtStart.Text());
    Line(out, "RRULE", rule.rrule->Write());
}

}  // namespace

void OrvDAYLIGHT::WriteProperties(std::string& out, OrvWriteMode mode) const { WriteZoneRule(*this, out, mode); }
void OrvSTANDARD::WriteProperties(std::string& out, OrvWriteMode mode) const { WriteZoneRule(*this, out, mode); }


// --- RFC 5545 export ----------------------------------------------------------------

namespace {

// One content line taken apart: name, parameters (values without their
// quotes) and value.
struct ContentLine {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string value;

    // The name is letters, digits and '-' and must not be empty. Each ';' starts a parameter whose
    // key runs to the next '='. Quotes toggle quoting and are dropped, and an unquoted ';' or ':'
    // ends the value, while commas stay inside it. For example, DTSTART;TZID="Europe/Berlin":value
    // gives the parameter TZID = Europe/Berlin. A line with no ':' after the parameters fails.
    bool Parse(const std::string& line)
    {
        size_t i = 0;
        while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')) ++i;
        if (i == 0) return false;
        name = line.substr(0, i);
        while (i < line.size() && line[i] == ';') {
            size_t equals = line.find('=', i + 1);
            if (equals == std::string::npos) return false;
            std::string key = line.substr(i + 1, equals - i - 1);
            for (char c : key)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
            i = equals + 1;
            std::string v;
            bool quoted = false;
            while (i < line.size()) {
                const char c = line[i];
                if (c == '"') {
                    quoted = !quoted;
                } else if (!quoted && (c == ';' || c == ':')) {
                    break;
                } else {
                    v += c;
                }
                ++i;
            }
            params.emplace_back(key, v);
        }
        if (i >= line.size() || line[i] != ':') return false;
        value = line.substr(i + 1);
        return true;
    }

    // Keys are compared upper-cased, so the key passed in must be upper case. The first match
    // wins, and a missing key gives "".
    std::string Param(const std::string& key) const
    {
        for (const auto& p : params)
            if (Upper(p.first) == key) return p.second;
        return "";
    }
    bool HasParam(const std::string& key) const
    {
        for (const auto& p : params)
            if (Upper(p.first) == key) return true;
        return false;
    }
    static std::string Upper(std::string text)
    {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
};

// Text as the user reads it (OrvUnescapeText), escaped for other programs,
// in one pass: the stored escapes go straight to their standard forms.
void AppendStandardText(std::string& out, std::string_view s)
{
    // plain marks the start of the run not yet copied. The stored escapes map as follows: "\n",
    // "\N" and "#n" become "\n". "#'" becomes a quote and "#p" a colon. "#c" and a raw ';' become
    // "\;", and a raw ',' becomes "\,". A lone backslash is doubled, and the character after it is
    // kept. A '#' before any other character stays. For example, "Bar#p 5#c 6, x" becomes "Bar:
    // 5\; 6\, x".
    size_t plain = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\\' && c != '#' && c != ';' && c != ',' && c != '\r' && c != '\n') continue;
        out.append(s.substr(plain, i - plain));
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == '\\') {
            switch (next) {
            case 'n':
            case 'N': out += "\\n"; ++i; break;
            case ',': out += "\\,"; ++i; break;
            case ';': out += "\\;"; ++i; break;
            case '\\': out += "\\\\"; ++i; break;
            default: out += "\\\\";
            }
        } else if (c == '#') {
            switch (next) {
            case 'n': out += "\\n"; ++i; break;
            case '\'': out += '"'; ++i; break;
            case 'p': out += ':'; ++i; break;
            case 'c': out += "\\;"; ++i; break;
            default: out += '#';
            }
        } else if (c == ';') {
            out += "\\;";
        } else if (c == ',') {
            out += "\\,";
        } else {
            // A stored CR LF is one line break.
            if (c == '\r' && next == '\n') ++i;
            out += "\\n";
        }
        plain = i + 1;
    }
    out.append(s.substr(plain));
}

std::string StandardText(const std::string& stored)
{
    std::string out;
    out.reserve(stored.size() + 8);
    AppendStandardText(out, stored);
    return out;
}

// Seconds are written only when the offset is not whole minutes. For example, -5400 gives "-0130"
// and 3661 gives "+010101".
std::string OffsetText(int32_t seconds)
{
    char buffer[16];
    const int32_t a = seconds < 0 ? -seconds : seconds;
    if (a % 60)
        std::snprintf(buffer, sizeof buffer, "%c%02d%02d%02d", seconds < 0 ? '-' : '+', a / 3600, a / 60 % 60, a % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%c%02d%02d", seconds < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    return buffer;
}

class Exporter {
public:
    explicit Exporter(const OrvCalendar& document) : document_(document), zones_(document.zones) {}

    // The body is written first, because writing it fills the zone sets through NeedZone. Only
    // then can the head, with its zone definitions, be built and put in front. Components outside
    // any calendar block are left out. body_ is moved out, so Run works once per Exporter.
    std::string Run()
    {
        body_.reserve(4096 + document_.events.size() * 1000);
        std::string calendarLines;
        const OrvVCALENDAR* first = nullptr;
        for (OrvElement* e = document_.components.First(); e; e = e->Next()) {
            const OrvCalendarComponent* c = static_cast<OrvCalendarComponent*>(e);
            if (!c->IsA(ORV_VCALENDAR)) continue;
            if (!first) first = static_cast<const OrvVCALENDAR*>(c);
            // One calendar block for other programs, whatever the file had.
            for (const std::string& line : c->keptLines) AppendKept(calendarLines, line, ORV_VCALENDAR);
            for (OrvElement* child = c->children.First(); child; child = child->Next())
                Component(*static_cast<OrvCalendarComponent*>(child));
        }
        std::string head;
        head += Fold("BEGIN:VCALENDAR");
        head += Fold("VERSION:2.0");
        head += Fold("PRODID:-//OrvCalendar//OrvCalendar 1.0//DE");
        if (first && !first->calScale.empty()) head += Fold("CALSCALE:" + OneLine(first->calScale));
        // No METHOD: the file is a calendar, not a scheduling message.
        head += calendarLines;
        for (const std::string& id : databaseZones_) head += DatabaseZone(id);
        for (const std::string& tzid : fileZones_) head += FileZone(tzid);
        body_.insert(0, head);
        FoldInto(body_, "END:VCALENDAR");
        return std::move(body_);
    }

private:
    // A content line folded at 75 octets, never inside a UTF-8 character.
    static std::string Fold(const std::string& line)
    {
        std::string out;
        FoldInto(out, line);
        return out;
    }

    static void FoldInto(std::string& out, std::string_view line)
    {
        // Lines of 75 octets or less go out whole.
        if (line.size() <= 75) {
            out.append(line);
            out += '\n';
            return;
        }
        size_t position = 0;
        size_t room = 75;
        // The first piece holds 75 octets and later ones 74, since the leading space counts. The
        // cut steps back over UTF-8 continuation bytes but never to the piece's first byte, so
        // each pass moves on. For example, 160 ASCII octets give lines of 75, 75 and 12 octets,
        // counting the spaces.
        while (line.size() - position > room) {
            size_t cut = position + room;
            while (cut > position + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            out.append(line.substr(position, cut - position));
            out += "\n ";
            position = cut;
            room = 74;
        }
        out.append(line.substr(position));
        out += '\n';
    }

    // A content line is built in line_ (its name, parameters and value
    // appended in place) and then folded onto the body.
    std::string& Start(std::string_view name, std::string_view params = {})
    {
        // line_ is one buffer reused for every content line. The returned reference lets callers
        // append the value in place before Finish folds it onto the body.
        line_.assign(name);
        line_.append(params);
        line_ += ':';
        return line_;
    }
    void Finish() { FoldInto(body_, line_); }

    void Put(std::string_view name, std::string_view params, std::string_view value)
    {
        Start(name, params).append(value);
        Finish();
    }

    // A local time in the form of `form`, noting the zone it needs.
    std::string TimeIn(const OrvCalTime& form, const ZafUTimeData& local, std::string& params)
    {
        // form gives the written form and local gives the value. A whole day gives its date. UTC
        // is converted and gets a "Z". A zone the document knows is converted and named through
        // NeedZone. An unknown zone, or a floating time, goes out as the local value with no TZID.
        params.clear();
        if (form.dateOnly) {
            params = ";VALUE=DATE";
            return OrvCalTime(local).DateText();
        }
        ZafUTimeData value = local;
        if (form.utc) {
            zones_.FromLocal(form, value);
            return OrvCalTime(value).Text() + "Z";
        }
        if (!form.zone.empty() && zones_.Find(form.zone)) {
            zones_.FromLocal(form, value);
            params = ";TZID=" + ParamValue(NeedZone(form.zone));
        }
        return OrvCalTime(value).Text();
    }

    // The TZID to write for a zone, and the definition to go with it.
    std::string NeedZone(const std::string& tzid)
    {
        // A zone with a database id gets a generated definition (DatabaseZone). Any other is named
        // as the file names it, and its own block is copied (FileZone). The sets drop duplicates
        // and keep the definitions in sorted order.
        const std::string id = OrvZones::DatabaseId(tzid);
        if (!id.empty()) {
            databaseZones_.insert(id);
            return id;
        }
        fileZones_.insert(tzid);
        return tzid;
    }

    void AppendUtcStamp(std::string& out, const OrvCalTime& t)
    {
        // A time not written in UTC is converted as if its form were UTC, through a blank form
        // with only utc set, so every stamp ends in "Z".
        ZafUTimeData value = t;
        if (t.utc) {
            zones_.FromLocal(t, value);
        } else {
            OrvCalTime asUtc;
            asUtc.utc = true;
            zones_.FromLocal(asUtc, value);
        }
        OrvAppendTimeText(out, value);
        out += 'Z';
    }
    std::string UtcStamp(const OrvCalTime& t)
    {
        std::string out;
        AppendUtcStamp(out, t);
        return out;
    }
    void PutUtcStamp(const char* name, const OrvCalTime& t)
    {
        AppendUtcStamp(Start(name), t);
        Finish();
    }

    // The day of a local time in the frame the event repeats in, at the
    // event's start time: the instant other programs compare exceptions
    // with (the program itself compares days).
    std::string OnStartTime(const OrvCalendarComponent& event, const OrvCalTime& day, std::string& params)
    {
        // The day is taken in the start's zone, the start's wall time is put on it, and the result
        // is turned back into local time before TimeIn writes it in the start's form. For example,
        // a start at 19:30 Berlin time puts every exception day at 19:30 Berlin time. Without a
        // zone table for the start, the day and the start's time are combined as they stand.
        const OrvCalTime& start = event.dtStart;
        if (start.dateOnly) return TimeIn(start, day, params);
        const OrvZoneTable* frame = zones_.TableOf(start);
        const OrvZoneTable& local = OrvZones::Local();
        auto toFrame = [&](const ZafUTimeData& t) {
            return frame ? OrvFromWallSeconds(frame->FromUtc(local.ToUtc(OrvWallSeconds(t)))) : t;
        };
        const ZafUTimeData d = toFrame(day), s = toFrame(start);
        ZafUTimeData onTime(d.Year(), d.Month(), d.Day(), s.Hour(), s.Minute(), s.Second(), 0);
        ZafUTimeData back = frame ? OrvFromWallSeconds(local.FromUtc(frame->ToUtc(OrvWallSeconds(onTime)))) : onTime;
        return TimeIn(start, back, params);
    }

    void TimeList(const char* name, const OrvCalendarComponent& event, const std::vector<OrvCalTime>& times,
                  bool onStartTime)
    {
        // Unset times are skipped, and no line is written when none is left. Every value goes
        // through the start's form, so the parameters of the last one fit them all.
        std::string joined, params;
        for (const OrvCalTime& t : times) {
            if (!t.IsSet()) continue;
            if (!joined.empty()) joined += ',';
            joined += onStartTime ? OnStartTime(event, t, params) : TimeIn(event.dtStart, t, params);
        }
        if (!joined.empty()) Put(name, params, joined);
    }

    void AppendKept(std::string& out, const std::string& raw, int componentKind)
    {
        // The usual kept line, a name without parameters, goes out as it is
        // when it is none of the names mended below.
        size_t n = 0;
        while (n < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[n])) || raw[n] == '-')) ++n;
        // The fast path handles a name followed directly by ':'. Alarms always take the parsed
        // path, so their TRIGGER can get VALUE added. upper holds seven characters, and every name
        // checked against it is at most six long.
        if (n > 0 && n < raw.size() && raw[n] == ':' && componentKind != ORV_VALARM) {
            char upper[8] = {};
            for (size_t i = 0; i < n && i < 7; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i])));
            const bool mended = n <= 6 && (!std::strcmp(upper, "BEGIN") || !std::strcmp(upper, "END") ||
                                           !std::strcmp(upper, "RRULE") || !std::strcmp(upper, "EXRULE"));
            const bool extension = n >= 2 && upper[0] == 'X' && upper[1] == '-';
            if (!mended) {
                // A value-less line is dropped unless it is an extension, and a line with an unset
                // dialect time is dropped.
                if (n + 1 == raw.size() && !extension) return;
                if (raw.find("00000000T000000", n + 1) != std::string::npos) return;
                FoldInto(out, raw);
                return;
            }
        }
        out += KeptParsed(raw, componentKind);
    }

    std::string KeptParsed(const std::string& raw, int componentKind)
    {
        ContentLine line;
        // Lines that don't parse are dropped. So are BEGIN and END lines not written in upper
        // case.
        if (!line.Parse(raw)) return "";
        const std::string upper = ContentLine::Upper(line.name);
        if ((upper == "BEGIN" || upper == "END") && line.name != upper) return "";
        const bool extension = upper.compare(0, 2, "X-") == 0;
        if (line.value.empty() && !extension) return "";
        // Unset times of the dialect and empty rules are not values.
        if (line.value.find("00000000T000000") != std::string::npos) return "";
        if (upper == "RRULE" || upper == "EXRULE") {
            while (!line.value.empty() && line.value.back() == ';') line.value.pop_back();
            if (line.value.find("FREQ=;") != std::string::npos || line.value == "FREQ=" ||
                line.value.find("FREQ=") == std::string::npos)
                return "";
        }
        for (auto& param : line.params) {
            if (ContentLine::Upper(param.first) != "TZID") continue;
            // A known zone is renamed to the id the export writes for it, and its definition is
            // noted for the head.
            if (zones_.Find(param.second)) param.second = NeedZone(param.second);
        }
        // A zone nobody knows: the time is read as written, without it.
        line.params.erase(std::remove_if(line.params.begin(), line.params.end(),
                                         [this](const std::pair<std::string, std::string>& p) {
                                             return ContentLine::Upper(p.first) == "TZID" && !zones_.Find(p.second);
                                         }),
                          line.params.end());
        // An alarm trigger that starts with a digit is a time rather than a duration, and other
        // programs read it as one only when VALUE=DATE-TIME says so.
        if (componentKind == ORV_VALARM && upper == "TRIGGER" && !line.HasParam("VALUE") && !line.value.empty() &&
            std::isdigit(static_cast<unsigned char>(line.value[0])))
            line.params.emplace_back("VALUE", "DATE-TIME");
        std::string text = line.name;
        // The line is rebuilt with its name in its own case and each parameter value quoted again
        // as needed.
        for (const auto& param : line.params) text += ";" + param.first + "=" + ParamValue(param.second);
        return Fold(text + ":" + line.value);
    }

    void PutText(const char* name, std::string_view params, const std::string& stored)
    {
        AppendStandardText(Start(name, params), stored);
        Finish();
    }
    void PutOneLine(const char* name, const std::string& value)
    {
        AppendOneLine(Start(name), value);
        Finish();
    }

    std::string GeneratedUid(const OrvCalendarComponent& c)
    {
        // Stable for the same event, so that exporting again names it alike.
        const std::string seed = c.summary + "|" + c.dtStart.Text() + "|" + std::to_string(++anonymous_);
        // The counter keeps apart events with equal summary and start, so an id also depends on
        // how many ids were generated before it. The number is std::hash's.
        return "orv-" + std::to_string(std::hash<std::string>()(seed)) + "@orvcalendar";
    }

    void Component(const OrvCalendarComponent& c)
    {
        // Zone blocks are skipped here, because Run writes the definitions for the zones in use.
        if (c.IsA(ORV_VTIMEZONE)) return;   // written with the zones in use
        if (c.IsA(ORV_VCALENDAR)) {
            // One calendar block for other programs: a block the program
            // made inside another gives its contents.
            for (OrvElement* e = c.children.First(); e; e = e->Next()) Component(*static_cast<OrvCalendarComponent*>(e));
            return;
        }
        if (c.IsA(ORV_VEVENT)) {
            Event(static_cast<const OrvVEVENT&>(c));
            return;
        }
        Verbatim(c);
    }

    void Verbatim(const OrvCalendarComponent& c)
    {
        std::vector<std::string> lines = c.keptLines;
        // A component the program made writes its fields in the Upload dialect. Its text is split
        // at line feeds into lines and mended like kept lines.
        if (!c.readFromText) {
            // Made by the program: its fields in the dialect, then mended.
            std::string fields;
            c.WriteProperties(fields, OrvWriteMode::Upload);
            lines.clear();
            for (size_t at = 0; at < fields.size();) {
                const size_t end = fields.find('\n', at);
                if (end == std::string::npos) {
                    lines.push_back(fields.substr(at));
                    break;
                }
                lines.push_back(fields.substr(at, end - at));
                at = end + 1;
            }
        }
        const int kind = c.ClassID();
        // An alarm without both a non-empty ACTION and a non-empty TRIGGER is left out, children
        // and all.
        if (kind == ORV_VALARM && !(HasKeptIn(lines, "ACTION") && HasKeptIn(lines, "TRIGGER"))) return;
        body_ += Fold("BEGIN:" + c.name);
        // To-dos, journals and free/busy blocks get a generated UID and the present moment as
        // DTSTAMP when their lines lack them. Both go right after BEGIN.
        const bool needsStamp = kind == ORV_VTODO || kind == ORV_VJOURNAL || kind == ORV_VFREEBUSY;
        if (needsStamp && !HasKeptIn(lines, "UID")) Put("UID", "", GeneratedUid(c));
        if (needsStamp && !HasKeptIn(lines, "DTSTAMP")) Put("DTSTAMP", "", OrvUtcStamp());
        for (const std::string& line : lines) AppendKept(body_, line, kind);
        for (OrvElement* e = c.children.First(); e; e = e->Next()) Component(*static_cast<OrvCalendarComponent*>(e));
        body_ += Fold("END:" + c.name);
    }

    static bool HasKeptIn(const std::vector<std::string>& lines, const char* name)
    {
        // name must be given in upper case, and the line's name is compared without regard to
        // case. The character after the name must be ':' or ';', so a longer name such as "UIDX"
        // never matches. Only a non-empty value counts: "UID:" does not, and a parameterised line
        // must parse with a value.
        const size_t n = std::strlen(name);
        for (const std::string& line : lines) {
            if (line.size() <= n) continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)
                same = std::toupper(static_cast<unsigned char>(line[i])) == name[i];
            // Without parameters the value is what follows the colon.
            if (same && line[n] == ':') {
                if (line.size() > n + 1) return true;
                continue;
            }
            if (same && line[n] == ';') {
                ContentLine parsed;
                if (parsed.Parse(line) && !parsed.value.empty()) return true;
            }
        }
        return false;
    }

    void Event(const OrvVEVENT& e)
    {
        FoldInto(body_, "BEGIN:VEVENT");
        std::string params;
        Put("UID", "", e.uid.empty() ? GeneratedUid(e) : OneLine(e.uid));
        // A kept DTSTAMP goes out later with the kept lines. Without one, the stamp comes from the
        // last change, then from the creation, and then from the present moment.
        const bool keptStamp = HasKeptIn(e.keptLines, "DTSTAMP");
        if (!keptStamp) {
            if (e.lastModified->IsSet()) PutUtcStamp("DTSTAMP", e.lastModified);
            else if (e.created->IsSet()) PutUtcStamp("DTSTAMP", e.created);
            else Put("DTSTAMP", "", OrvUtcStamp());
        }
        if (e.created->IsSet()) PutUtcStamp("CREATED", e.created);
        if (e.lastModified->IsSet()) PutUtcStamp("LAST-MODIFIED", e.lastModified);
        if (!e.summary.empty()) PutText("SUMMARY", e.TextParams(ORVP_SUMMARY), e.summary);
        if (e.dtStart.IsSet()) {
            std::string value = TimeIn(e.dtStart, e.dtStart, params);
            Put("DTSTART", params, value);
            // Without an end, other programs read what the program reads:
            // a whole day lasts one day, a time lasts no time.
            if (EndIsDuration(e)) {
                Put("DURATION", "", e.Extra().duration);
            } else if (e.dtEnd.IsSet() && (e.dtEnd > e.dtStart || (e.dtStart.dateOnly && e.dtEnd.dateOnly &&
                                                                   e.dtEnd == e.dtStart))) {
                // A whole day ending on its own day stays as it was written.
                value = TimeIn(e.dtStart, e.dtEnd, params);
                Put("DTEND", params, value);
            }
            if (e.rrule->frequency != 0) {
                std::string until;
                // UNTIL must match the start's form: a date for a whole day, UTC with "Z" for a
                // UTC or zoned start, and the local text for a floating start.
                if (e.rrule->until.IsSet()) {
                    if (e.dtStart.dateOnly)
                        until = OrvCalTime(e.rrule->until).DateText();
                    else if (e.dtStart.utc || zones_.TableOf(e.dtStart))
                        until = UtcStamp(e.rrule->until);
                    else
                        until = e.rrule->until.Text();
                }
                const std::string rule = e.rrule->WriteStandard(until);
                if (!rule.empty()) Put("RRULE", "", rule);
            }
            // Repetitions need a start, so EXDATE and RDATE are written only inside this block.
            // Exceptions are moved onto the start's time, and added dates keep their own time.
            TimeList("EXDATE", e, e.exDates, true);
            TimeList("RDATE", e, e.Extra().rDates, false);
        }
        if (e.recurrenceId->IsSet()) {
            // An occurrence id written with a form of its own keeps it. A floating one takes the
            // start's form.
            const OrvCalTime& form = (e.recurrenceId->dateOnly || e.recurrenceId->utc || !e.recurrenceId->zone.empty())
                                         ? e.recurrenceId.get()
                                         : e.dtStart;
            std::string value = TimeIn(form, e.recurrenceId, params);
            Put("RECURRENCE-ID", params, value);
        }
        if (!e.location.empty()) PutText("LOCATION", e.TextParams(ORVP_LOCATION), e.location);
        if (!e.description.empty()) PutText("DESCRIPTION", e.TextParams(ORVP_DESCRIPTION), e.description);
        if (e.transparency != 0) Put("TRANSP", "", OrvTableName(OrvTransparencyTable(), e.transparency));
        // Only priorities 1 to 9 go out, so 0 and any value outside that range are left out.
        if (e.Extra().priority >= 1 && e.Extra().priority <= 9) Put("PRIORITY", "", std::to_string(e.Extra().priority));
        if (!e.Extra().resources.empty())
            Put("RESOURCES", "", JoinWith(e.Extra().resources, [](const std::string& r) { return StandardText(r); }));
        if (!e.slogan.empty()) PutOneLine("X-ORV-SLOGAN", e.slogan);
        if (!e.userCategory.empty()) PutOneLine("X-ORV-USERCATEGORY", e.userCategory);
        // Extension lines with nothing in them say nothing to anybody.
        const bool noPublish = e.publish.state == 0 && !e.publish.publishUp.IsSet() && !e.publish.publishDown.IsSet();
        ForEachExtensionLine(e, [&](const char* name, auto value) {
            if (!std::strcmp(name, "X-ORV-EVENTID") && e.eventId == 0) return;
            if (!std::strcmp(name, "X-ORV-PUBLISH") && noPublish) return;
            const size_t start = Start(name).size();
            value(line_);
            // A value that appended nothing gives no line. The started line_ is simply overwritten
            // by the next Start.
            if (line_.size() == start) return;
            if (HasLineBreak(std::string_view(line_).substr(start))) {
                const std::string text = line_.substr(start);
                line_.resize(start);
                AppendOneLine(line_, text);
            }
            Finish();
        });
        for (const std::string& line : e.keptLines) AppendKept(body_, line, ORV_VEVENT);
        for (OrvElement* child = e.children.First(); child; child = child->Next())
            Component(*static_cast<OrvCalendarComponent*>(child));
        FoldInto(body_, "END:VEVENT");
    }

    // The years the calendar's times fall in, widened a little; zone
    // definitions list their changes for these years.
    void YearRange(int& from, int& to) const
    {
        // Only events that are direct children of a top-level block count. An open rule reaches to
        // the horizon year, and a document without dated events takes the two years before the
        // horizon. The range is widened by a year on each side and held to 1900 and to 150 years.
        // For example, a start year of 2023 with a rule until 2025 gives 2022 to 2026.
        from = 9999;
        to = 0;
        std::vector<const OrvCalendarComponent*> events;
        for (OrvElement* c = document_.components.First(); c; c = c->Next())
            for (OrvElement* e = static_cast<OrvCalendarComponent*>(c)->children.First(); e; e = e->Next())
                if (static_cast<OrvCalendarComponent*>(e)->IsA(ORV_VEVENT))
                    events.push_back(static_cast<OrvCalendarComponent*>(e));
        for (const OrvCalendarComponent* event : events) {
            if (!event->dtStart.IsSet()) continue;
            from = std::min(from, event->dtStart.Year());
            int last = event->dtStart.Year();
            if (event->rrule->frequency != 0)
                last = event->rrule->until.IsSet() ? event->rrule->until.Year() : document_.horizon.Year();
            to = std::max(to, last);
        }
        if (from > to) {
            from = document_.horizon.Year() - 2;
            to = document_.horizon.Year();
        }
        from = std::max(1900, from - 1);
        to = std::min(std::max(to + 1, from), from + 150);
    }

    // A database zone for other programs: its present rules as yearly
    // STANDARD and DAYLIGHT rules (right in any later year, whatever a
    // reader makes of a definition's end), and before them the changes
    // of the years the calendar's times need, as dates.
    std::string DatabaseZone(const std::string& id)
    {
        // A zone with no database table gets no definition, although its TZID still goes out on
        // the times.
        const OrvZoneTable* table = OrvZones::DatabaseTable(id);
        if (!table) return "";
        int from, to;
        YearRange(from, to);
        const int64_t begin = OrvWallSeconds(ZafUTimeData(from, 1, 1));
        const ZoneRules rules = PresentRules(*table);
        struct Group {
            int32_t from, to;
            std::string name;
            bool daylight;
            std::vector<int64_t> onsets;   // wall time in the old offset
        };
        std::vector<Group> groups;
        // Changes before the yearly rules take over, and on or after the first needed year, are
        // grouped by offsets, name and daylight. Each group becomes one observance with its first
        // onset as DTSTART and the rest as RDATE.
        const size_t history = rules.firstChange;
        for (size_t i = 0; i < history; ++i) {
            const int64_t at = table->changes[i];
            if (at < begin) continue;
            const int32_t before = i ? table->offsets[i - 1] : table->initial;
            const int32_t after = table->offsets[i];
            Group* group = nullptr;
            for (Group& g : groups)
                if (g.from == before && g.to == after && g.name == table->names[i] && g.daylight == table->daylight[i])
                    group = &g;
            if (!group) {
                groups.push_back({before, after, table->names[i], table->daylight[i], {}});
                group = &groups.back();
            }
            // The change instant plus the old offset is the wall time at which the change
            // happened.
            group->onsets.push_back(at + before);
        }
        std::string out = Fold("BEGIN:VTIMEZONE") + Fold("TZID:" + id);
        auto observance = [&out](bool daylight, int64_t start, int32_t before, int32_t after, const std::string& name) {
            const char* kind = daylight ? "DAYLIGHT" : "STANDARD";
            out += Fold(std::string("BEGIN:") + kind);
            out += Fold("DTSTART:" + OrvCalTime(OrvFromWallSeconds(start)).Text());
            out += Fold("TZOFFSETFROM:" + OffsetText(before));
            out += Fold("TZOFFSETTO:" + OffsetText(after));
            if (!name.empty()) out += Fold("TZNAME:" + name);
            return kind;
        };
        for (const Group& g : groups) {
            const char* kind = observance(g.daylight, g.onsets.front(), g.from, g.to, g.name);
            std::string rdates;
            for (size_t i = 1; i < g.onsets.size(); ++i) {
                if (!rdates.empty()) rdates += ',';
                rdates += OrvCalTime(OrvFromWallSeconds(g.onsets[i])).Text();
            }
            if (!rdates.empty()) out += Fold("RDATE:" + rdates);
            out += Fold(std::string("END:") + kind);
        }
        // With no yearly rules, one observance starts at the last change. A table without changes
        // uses 1970 and has the same offset before and after.
        if (rules.yearly.empty()) {
            // No changes any more: one offset from the last change on.
            const size_t last = table->changes.size();
            const int64_t start = last ? table->changes[last - 1] + (last > 1 ? table->offsets[last - 2] : table->initial)
                                       : OrvWallSeconds(ZafUTimeData(1970, 1, 1));
            const int32_t before = last > 1 ? table->offsets[last - 2] : table->initial;
            const int32_t offset = last ? table->offsets[last - 1] : table->initial;
            const std::string name = last ? table->names[last - 1] : table->initialName;
            const bool daylight = last ? static_cast<bool>(table->daylight[last - 1]) : false;
            const char* kind = observance(daylight, start, last ? before : offset, offset, name);
            out += Fold(std::string("END:") + kind);
        }
        for (const YearlyRule& rule : rules.yearly) {
            // The rule's first onset in the first year the calendar needs.
            size_t first = rule.changes.front();
            // DTSTART is the rule's last onset before the first needed year, or its earliest onset
            // when none lies before.
            for (size_t i : rule.changes)
                if (table->changes[i] + rule.from < begin) first = i;
            const char* kind = observance(rule.daylight, table->changes[first] + rule.from, rule.from, rule.to, rule.name);
            out += Fold("RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(rule.month) + ";" + rule.days);
            out += Fold(std::string("END:") + kind);
        }
        return out + Fold("END:VTIMEZONE");
    }

    // A yearly change of a zone: at the same wall time, on the same
    // weekday of the same month, between the same offsets.
    struct YearlyRule {
        int month, weekday;
        int64_t time;   // seconds into the day
        int32_t from, to;
        std::string name;
        bool daylight;
        std::vector<size_t> changes;   // indexes in the table
        std::string days;              // the BYDAY (and BYMONTHDAY) of the rule
    };
    struct ZoneRules {
        size_t firstChange = 0;   // where the yearly rules take over (or the end)
        std::vector<YearlyRule> yearly;
    };

    // The yearly rules the zone's changes follow from some year to the end
    // of the table, found from the end backwards; none when the last years
    // have no changes.
    static ZoneRules PresentRules(const OrvZoneTable& table)
    {
        ZoneRules rules;
        const size_t n = table.changes.size();
        rules.firstChange = n;
        if (n == 0) return rules;
        struct Seen {
            int year, month, day, weekday;
            int64_t time;
        };
        auto seen = [&table](size_t i) {
            const int32_t before = i ? table.offsets[i - 1] : table.initial;
            const ZafUTimeData wall = OrvFromWallSeconds(table.changes[i] + before);
            const int64_t days = ZafUTimeData::DaysFromCivil(wall.Year(), wall.Month(), wall.Day());
            // Day 0 of the civil count is a Thursday, which this sum makes 4, so that Monday is 1.
            const int weekday = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;   // 1 Monday .. 7 Sunday
            return Seen{wall.Year(), wall.Month(), wall.Day(), weekday, wall.Hour() * 3600 + wall.Minute() * 60 + wall.Second()};
        };
        // The changes of the last year with any form the rules.
        const int lastYear = seen(n - 1).year;
        size_t i = n;
        while (i > 0 && seen(i - 1).year == lastYear) --i;
        const size_t perYear = n - i;
        // Only a last year with two to four changes is tried. Any other count gives no yearly
        // rules.
        if (perYear < 2 || perYear > 4) return rules;
        std::vector<YearlyRule> yearly;
        for (size_t k = i; k < n; ++k) {
            const Seen s = seen(k);
            yearly.push_back({s.month, s.weekday, s.time, k ? table.offsets[k - 1] : table.initial, table.offsets[k],
                              table.names[k], static_cast<bool>(table.daylight[k]), {k}, ""});
        }
        // Earlier years as long as they have the same changes.
        int year = lastYear;
        // Steps back one year at a time while each of that year's changes matches its rule in
        // month, weekday, wall time, offsets, name and daylight. The matching indexes are added in
        // front.
        while (i >= perYear) {
            bool same = true;
            for (size_t k = 0; k < perYear && same; ++k) {
                const size_t at = i - perYear + k;
                const Seen s = seen(at);
                const YearlyRule& r = yearly[k];
                same = s.year == year - 1 && s.month == r.month && s.weekday == r.weekday && s.time == r.time &&
                       (at ? table.offsets[at - 1] : table.initial) == r.from && table.offsets[at] == r.to &&
                       table.names[at] == r.name && static_cast<bool>(table.daylight[at]) == r.daylight;
            }
            if (!same) break;
            i -= perYear;
            --year;
            for (size_t k = 0; k < perYear; ++k) yearly[k].changes.insert(yearly[k].changes.begin(), i + k);
        }
        // Enough years to be a rule, not a coincidence.
        if (lastYear - year < 10) return rules;
        static const char* const kDays[] = {"", "MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        // The same week of the month gives "BYDAY=2SU", for example for changes on days 8 to 14.
        // Days all within the month's last week give "BYDAY=-1SU", for example for days 25 to 31.
        // Days within a seven-day window list those seven days. If any rule fits none of these,
        // the whole result is no rules.
        for (YearlyRule& r : yearly) {
            int nth = 0, latest = 0, earliest = 32;
            bool sameNth = true, last = true;
            for (size_t k : r.changes) {
                const Seen s = seen(k);
                const int week = (s.day - 1) / 7 + 1;
                if (nth && nth != week) sameNth = false;
                nth = week;
                if (ZafUTimeData::DaysInMonth(s.year, s.month) - s.day >= 7) last = false;
                earliest = std::min(earliest, s.day);
                latest = std::max(latest, s.day);
            }
            const std::string day = kDays[r.weekday];
            if (sameNth) {
                r.days = "BYDAY=" + std::to_string(nth) + day;
            } else if (last) {
                r.days = "BYDAY=-1" + day;
            } else if (latest - earliest <= 6) {
                // "The first Friday on or after the 23rd."
                r.days = "BYDAY=" + day + ";BYMONTHDAY=";
                for (int d = earliest; d < earliest + 7; ++d) r.days += (d > earliest ? "," : "") + std::to_string(d);
            } else {
                return rules;
            }
        }
        rules.firstChange = i;
        rules.yearly = std::move(yearly);
        return rules;
    }

    // A zone only the file defines: its own definition, mended.
    std::string FileZone(const std::string& tzid)
    {
        for (OrvElement* e = document_.components.First(); e; e = e->Next()) {
            const OrvCalendarComponent* calendar = static_cast<OrvCalendarComponent*>(e);
            for (OrvElement* c = calendar->children.First(); c; c = c->Next()) {
                const OrvCalendarComponent* zone = static_cast<OrvCalendarComponent*>(c);
                if (!zone->IsA(ORV_VTIMEZONE)) continue;
                if (OrvZones::DefinitionId(static_cast<const OrvVTIMEZONE*>(zone)->tzId) != tzid) continue;
                // Verbatim writes into body_, so the body is set aside in saved, the definition is
                // written into an empty body_, and the two are swapped back. saved then holds only
                // the zone.
                std::string saved;
                saved.swap(body_);
                Verbatim(*zone);
                saved.swap(body_);
                return saved;
            }
        }
        return "";
    }

    // Both references point into the document, so an Exporter must not outlive it.
    const OrvCalendar& document_;
    const OrvZones& zones_;
    // NeedZone fills these while the body is written, and Run reads them afterwards.
    std::set<std::string> databaseZones_;
    std::set<std::string> fileZones_;
    std::string body_;
    std::string line_;
    int anonymous_ = 0;
};

}  // namespace

std::string OrvExportText(const OrvCalendar& document)
{
    // A new Exporter for every call, so the zone sets and the id counter start empty each time.
    return Exporter(document).Run();
}

std::string OrvUtcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    // gmtime_r is the POSIX reentrant form, and the result reads as year, month, day, 'T', hour,
    // minute, second and 'Z'.
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}
