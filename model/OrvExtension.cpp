/*
 * Reads and writes the KEY=value; pair records behind the program's extension properties: cost,
 * table rows, people, lessons, images, publishing state and highlights. Each record's Parse walks
 * the pairs through ForEachPair and stores only the keys it knows, so other keys are dropped. Its
 * AppendFormat writes the fields back through AppendText, AppendUnsigned and AppendFlag, which
 * leave out empty, zero and false values. The list types own their elements: CopyFrom returns at
 * once when given itself, and otherwise destroys its own elements before adding fresh copies.
 * Highlights map a date-time to a level, where level 0 means no entry.
 */
#include "model/OrvExtension.h"

#include <string_view>

#include "base/OrvText.h"
#include "model/OrvPairTokenizer.h"

namespace {

// True when KEY=value; reads back as exactly this value: no leading quote,
// balanced quotes and no ';' outside them.
bool ReadsBackUnquoted(const std::string& value)
{
    // A leading quote would be read as the start of the quoted form, so the value would not come
    // back as written.
    if (!value.empty() && value[0] == '"') return false;
    bool inside = false;
    // Tracks whether the scan is inside a quoted stretch, where a ';' does not end the pair. For
    // example, a"b;c"d passes and a;b fails.
    for (char ch : value) {
        if (ch == '"')
            inside = !inside;
        else if (ch == ';' && !inside)
            return false;
    }
    // An unmatched quote fails too, because the reader would run past the value's end looking for
    // its partner.
    return !inside;
}

// Appends "KEY=value;" (or KEY="value"; where the record quotes the key)
// when the value is not empty. The format has no escapes, so a value that
// would not read back in its usual form is written in the other form, and
// one that fits neither gets its double quotes turned into apostrophes:
// a ';' or '"' typed by the user must not cut the value short, swallow the
// pairs after it or smuggle in pairs of its own. Line breaks would end the
// property line and become blanks.
// The form is chosen for the value as it is finally written, so that the
// value read back is written the same way again: a value whose quotes had
// to become apostrophes goes back to the key's usual form where that fits.
void AppendText(std::string& out, const char* key, const std::string& text, bool quoted)
{
    if (text.empty()) return;
    // A usual value has no line breaks and no double quotes. It fits the quoted form as it is, and
    // fits the unquoted form unless it holds a ';'.
    bool usual = true, semicolon = false;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n' || ch == '"') usual = false;
        semicolon |= ch == ';';
    }
    if (usual) {
        // The usual value: either form reads back, unless a ';' needs quotes.
        if (semicolon) quoted = true;
        out += key;
        out += '=';
        if (quoted) out += '"';
        out += text;
        if (quoted) out += '"';
        out += ';';
        return;
    }
    // The copy is what gets written. Line breaks become blanks first, so the checks below judge
    // the final value.
    std::string value = text;
    for (char& ch : value)
        if (ch == '\r' || ch == '\n') ch = ' ';
    const bool quotedFits = value.find('"') == std::string::npos;
    const bool unquotedFits = ReadsBackUnquoted(value);
    // Example: text 5";x fits neither form. Its quote blocks the quoted form, and the unbalanced
    // quote blocks the unquoted one. It becomes 5';x, whose ';' still needs quotes, so it is
    // written as KEY="5';x";.
    if (!quotedFits && !unquotedFits) {
        for (char& ch : value)
            if (ch == '"') ch = '\'';
        // No quotes are left, so the quoted form fits now.
        if (!quoted) quoted = !ReadsBackUnquoted(value);
    } else if (quoted ? !quotedFits : !unquotedFits) {
        quoted = !quoted;
    }
    out += key;
    out += '=';
    if (quoted) out += '"';
    out += value;
    if (quoted) out += '"';
    out += ';';
}

void AppendUnsigned(std::string& out, const char* key, uint32_t value)
{
    // Zero counts as unset and writes nothing, like empty text in AppendText.
    if (value == 0) return;
    AppendText(out, key, std::to_string(value), false);
}

void AppendFlag(std::string& out, const char* key, bool value)
{
    // A false flag writes nothing. The Parse methods read a flag as true only for the value "1".
    if (value) AppendText(out, key, "1", false);
}

// Runs handler(key, value) for every pair with a key.
template <typename Handler>
void ForEachPair(const std::string& text, Handler handler)
{
    OrvPairTokenizer tokenizer(text, OrvPairTokenizer::InPlace{});
    std::string_view key;
    std::string_view value;
    // Pairs with an empty key never reach the handler.
    while (tokenizer.Next(key, value))
        if (!key.empty()) handler(key, value);
}

} // namespace

// ---- OrvCost ----

void OrvCost::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        // A repeated key overwrites the earlier value, so the last one wins.
        if (key == "PERUNIT")
            perUnit = value;
        else if (key == "TOTAL")
            total = value;
        else if (key == "FREE")
            free = value == "1";
        else if (key == "UNITS")
            units = OrvReadUnsigned(value);
        else if (key == "MINUTES")
            minutes = OrvReadUnsigned(value);
        else if (key == "TEXT")
            this->text = value;
        else if (key == "VVK")
            vvk = value;
        else if (key == "AK")
            ak = value;
        else if (key == "USETABLE")
            useTable = value == "1";
    });
}

std::string OrvCost::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvCost::AppendFormat(std::string& out) const
{
    // The keys are written in a fixed order; Parse accepts them in any order.
    AppendText(out, "PERUNIT", perUnit, false);
    AppendText(out, "TOTAL", total, false);
    AppendUnsigned(out, "UNITS", units);
    AppendUnsigned(out, "MINUTES", minutes);
    AppendFlag(out, "FREE", free);
    AppendFlag(out, "USETABLE", useTable);
    AppendText(out, "TEXT", text, false);
    AppendText(out, "VVK", vvk, false);
    AppendText(out, "AK", ak, false);
}

// ---- cost table and programme rows ----

OrvCalTableList* OrvCalTableElement::OwningList() const
{
    return static_cast<OrvCalTableList*>(List());
}

void OrvCalTableElement::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        if (key == "COL_1")
            col1 = value;
        else if (key == "COL_2")
            col2 = value;
    });
}

std::string OrvCalTableElement::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvCalTableElement::AppendFormat(std::string& out) const
{
    // Both columns default to the quoted form. AppendText still switches forms when a value would
    // not read back in it.
    AppendText(out, "COL_1", col1, true);
    AppendText(out, "COL_2", col2, true);
}

OrvCalTableElement* OrvCalTableList::AddParsed(const std::string& value)
{
    // The row is filled before it is added, so it is complete when the list first sees it.
    auto* row = new OrvCalTableElement;
    row->Parse(value);
    Add(row);
    return row;
}

void OrvCalTableList::CopyFrom(const OrvCalTableList& other)
{
    // Without this check, Destroy would empty the source before the loop reads it.
    if (&other == this) return;
    Destroy();
    for (OrvElement* e = other.First(); e; e = e->Next()) {
        auto* row = static_cast<OrvCalTableElement*>(e);
        // Only the two columns are copied into each new row.
        Add(new OrvCalTableElement(row->col1, row->col2));
    }
}

// ---- OrvPerson ----

void OrvPerson::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        if (key == "ID")
            id = OrvReadUnsigned(value);
        else if (key == "NAME")
            name = value;
        else if (key == "STREET")
            street = value;
        else if (key == "ZIP")
            zip = value;
        else if (key == "CITY")
            city = value;
        else if (key == "COUNTRY")
            country = value;
        else if (key == "URL")
            url = value;
        else if (key == "EMAIL")
            email = value;
        else if (key == "PHONE")
            phone = value;
        else if (key == "ROOM01")
            room01 = value;
    });
}

std::string OrvPerson::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvPerson::AppendFormat(std::string& out) const
{
    AppendUnsigned(out, "ID", id);
    AppendText(out, "NAME", name, true);
    AppendText(out, "STREET", street, false);
    AppendText(out, "ZIP", zip, false);
    AppendText(out, "CITY", city, false);
    AppendText(out, "COUNTRY", country, false);
    AppendText(out, "PHONE", phone, false);
    AppendText(out, "URL", url, true);
    AppendText(out, "EMAIL", email, false);
    AppendText(out, "ROOM01", room01, false);
}

void OrvPerson::FillFromAddress(int portalId, const char* nameText, const char* streetText, const char* cityText,
                                const char* zipText, const char* countryText, const char* phoneText,
                                const char* urlText, const char* emailText, const char* room01Text)
{
    // A null pointer gives an empty field, which AppendFormat later leaves out.
    auto utf8 = [](const char* text) { return text ? std::string(text) : std::string(); };
    // Ids of zero or below become 0, and AppendUnsigned then omits the ID pair.
    id = portalId > 0 ? static_cast<uint32_t>(portalId) : 0;
    name = utf8(nameText);
    street = utf8(streetText);
    city = utf8(cityText);
    zip = utf8(zipText);
    country = utf8(countryText);
    phone = utf8(phoneText);
    url = utf8(urlText);
    email = utf8(emailText);
    room01 = utf8(room01Text);
}

// ---- OrvLesson ----

void OrvLesson::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        if (key == "SUBJECT")
            subject = value;
        else if (key == "SPECIAL")
            special = value;
        else if (key == "LEVEL")
            level = value;
        else if (key == "LEVELINTERN")
            levelIntern = value;
    });
}

std::string OrvLesson::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvLesson::AppendFormat(std::string& out) const
{
    AppendText(out, "SUBJECT", subject, true);
    AppendText(out, "SPECIAL", special, true);
    AppendText(out, "LEVEL", level, true);
    AppendText(out, "LEVELINTERN", levelIntern, true);
}

// ---- images and downloads ----

void OrvCalImageElement::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        // TYPE and NAME both fill name, but AppendFormat writes it back only as NAME. The url is
        // read here but never written by AppendFormat.
        if (key == "TYPE" || key == "NAME")
            name = value;
        else if (key == "URL")
            url = value;
        else if (key == "COMMENT")
            comment = value;
        else if (key == "TEXT")
            this->text = value;
        // WIDTH and HEIGHT are known but carry nothing the model keeps.
    });
}

std::string OrvCalImageElement::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvCalImageElement::AppendFormat(std::string& out) const
{
    AppendText(out, "NAME", name, true);
    AppendText(out, "COMMENT", comment, true);
    AppendText(out, "TEXT", text, true);
}

void OrvCalImageElement::CopyFields(const OrvCalImageElement& other)
{
    // The changed mark is copied along with the texts, so a copy reports the same state as its
    // source.
    changed = other.changed;
    name = other.name;
    url = other.url;
    comment = other.comment;
    text = other.text;
}

OrvCalImageElement* OrvCalImageList::AddParsed(const std::string& value)
{
    OrvCalImageElement* element = NewElement();
    element->Parse(value);
    Add(element);
    return element;
}

void OrvCalImageList::CopyFrom(const OrvCalImageList& other)
{
    if (&other == this) return;
    Destroy();
    for (OrvElement* e = other.First(); e; e = e->Next()) {
        OrvCalImageElement* copy = NewElement();
        copy->CopyFields(*static_cast<OrvCalImageElement*>(e));
        Add(copy);
    }
}

// ---- OrvPublish ----

void OrvPublish::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        if (key == "STATE")
            state = OrvReadUnsigned(value);
        else if (key == "PUBLISH_UP")
            publishUp = OrvReadDateTime(value);
        else if (key == "PUBLISH_DOWN")
            publishDown = OrvReadDateTime(value);
    });
}

std::string OrvPublish::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvPublish::AppendFormat(std::string& out) const
{
    // Unlike the other records, every pair is always written, including a zero state and both
    // times.
    out += "STATE=";
    out += std::to_string(state);
    out += ";PUBLISH_UP=";
    OrvAppendTimeText(out, publishUp);
    out += ";PUBLISH_DOWN=";
    OrvAppendTimeText(out, publishDown);
    out += ';';
}

// ---- highlights ----

OrvCalHighlightsList* OrvCalHighlightsElement::OwningList() const
{
    return static_cast<OrvCalHighlightsList*>(List());
}

void OrvCalHighlightsList::Parse(const std::string& text)
{
    ForEachPair(text, [this](std::string_view key, std::string_view value) {
        // Each pair is a date-time key and a level. Parse appends without looking for an existing
        // entry, so a repeated date-time leaves two entries, and FindAt finds the first.
        Add(new OrvCalHighlightsElement(OrvReadDateTime(key), OrvReadInt(value)));
    });
}

std::string OrvCalHighlightsList::Format() const
{
    std::string out;
    AppendFormat(out);
    return out;
}

void OrvCalHighlightsList::AppendFormat(std::string& out) const
{
    for (OrvElement* e = First(); e; e = e->Next()) {
        auto* h = static_cast<OrvCalHighlightsElement*>(e);
        // The separator goes only between entries, so the text has no trailing ';', unlike the
        // records written by AppendText.
        if (e != First()) out += ';';
        OrvAppendTimeText(out, h->dateTime);
        out += '=';
        out += std::to_string(h->level);
    }
}

OrvCalHighlightsElement* OrvCalHighlightsList::FindAt(const ZafUTimeData& dateTime) const
{
    for (OrvElement* e = First(); e; e = e->Next()) {
        auto* h = static_cast<OrvCalHighlightsElement*>(e);
        // A linear search that stops at the first entry whose date-time matches exactly.
        if (h->dateTime == dateTime) return h;
    }
    return nullptr;
}

int OrvCalHighlightsList::Level(const ZafUTimeData& dateTime) const
{
    OrvCalHighlightsElement* h = FindAt(dateTime);
    return h ? h->level : 0;
}

// Returns true only when the list changed. A nonzero level updates or adds an entry; level 0
// removes it. Setting an entry to the level it already has, or clearing a date-time that has no
// entry, changes nothing.
bool OrvCalHighlightsList::SetLevel(const ZafUTimeData& dateTime, int level)
{
    OrvCalHighlightsElement* h = FindAt(dateTime);
    if (h) {
        if (level != 0) {
            if (h->level == level) return false;
            h->level = level;
        } else {
            // The entry is unlinked from the list before it is deleted, so the list never holds a
            // freed element.
            Subtract(h);
            delete h;
        }
        return true;
    }
    if (level == 0) return false;
    Add(new OrvCalHighlightsElement(dateTime, level));
    return true;
}

bool OrvCalHighlightsList::SetOccurrenceLevel(const std::vector<ZafUTimeData>& occurrenceStarts, int n, int level)
{
    // n counts from 1. With three starts, n=1 sets the level at occurrenceStarts[0], while n=0 or
    // n=4 return false without touching the list.
    if (n < 1 || static_cast<std::size_t>(n) > occurrenceStarts.size()) return false;
    return SetLevel(occurrenceStarts[static_cast<std::size_t>(n) - 1], level);
}

void OrvCalHighlightsList::CopyFrom(const OrvCalHighlightsList& other)
{
    // Copying a list into itself would destroy the entries the loop needs, so it does nothing.
    if (&other == this) return;
    Destroy();
    for (OrvElement* e = other.First(); e; e = e->Next()) {
        auto* h = static_cast<OrvCalHighlightsElement*>(e);
        Add(new OrvCalHighlightsElement(h->dateTime, h->level));
    }
}
