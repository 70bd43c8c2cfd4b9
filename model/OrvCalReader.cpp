#include "model/OrvCalReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <typeinfo>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "base/OrvText.h"
#include "model/OrvCalTables.h"
#include "model/OrvCalZone.h"
#include "model/OrvCalendar.h"
#include "model/OrvCalendarComponent.h"
#include "model/OrvRunBeside.h"

OrvCalendarComponent* OrvCreateComponent(const char* name)
{
    switch (OrvComponentKind(name)) {
    case ORV_VCALENDAR: return new OrvVCALENDAR;
    case ORV_VEVENT: return new OrvVEVENT;
    case ORV_VTODO: return new OrvVTODO;
    case ORV_VJOURNAL: return new OrvVJOURNAL;
    case ORV_VFREEBUSY: return new OrvVFREEBUSY;
    case ORV_VTIMEZONE: return new OrvVTIMEZONE;
    case ORV_VALARM: return new OrvVALARM;
    case ORV_STANDARD: return new OrvSTANDARD;
    case ORV_DAYLIGHT: return new OrvDAYLIGHT;
    default: return nullptr;
    }
}

namespace {

// Characters of a property name as the program reads it: capitals and '-'.
struct NameCharacters {
    bool table[256] = {};
    constexpr NameCharacters()
    {
        for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
        table[static_cast<unsigned char>('-')] = true;
    }
};
constexpr NameCharacters kNameCharacters;

bool NameCharacter(char c) { return kNameCharacters.table[static_cast<unsigned char>(c)]; }

// Reads the parameters between the name and the value's ':' into the
// property. Quotes do not protect a ';' here.
void ReadParameters(const std::string& line, size_t position, size_t end, OrvCalendarProperty& property)
{
    while (position < end && line[position] == ';') {
        ++position;
        size_t equals = line.find('=', position);
        if (equals == std::string::npos || equals >= end) return;
        size_t valueEnd = line.find(';', equals + 1);
        if (valueEnd == std::string::npos || valueEnd > end) valueEnd = end;
        property.AddParam(line.substr(position, equals - position), line.substr(equals + 1, valueEnd - equals - 1));
        position = valueEnd;
    }
}

}  // namespace

namespace {

bool IsName(const std::string& line, const char* word)
{
    const size_t n = std::strlen(word);
    return line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ':' || line[n] == ';');
}

std::string TrimmedValue(std::string value)
{
    // "BEGIN:VEVENT " is the event all the same.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value;
}

}  // namespace

void OrvParseCalendarLine(OrvCalendar& document, const std::string& line)
{
    // A file of an earlier version or another program in Windows-1252: the
    // model holds UTF-8 only (the converted line is well-formed).
    if (!OrvIsValidUTF8(line)) {
        OrvParseCalendarLine(document, OrvLegacyToUTF8(line));
        return;
    }
    // Inside a block of a kind the program does not know: its lines are
    // kept whole with the block that holds it, until its END.
    if (!document.rawBlocks_.empty()) {
        // A calendar block is never inside another block: it ends the
        // kept blocks left open before it.
        if (IsName(line, "BEGIN") && TrimmedValue(line.substr(line.find(':') + 1)) == "VCALENDAR") {
            while (!document.rawBlocks_.empty()) {
                if (document.cursor) document.cursor->keptLines.push_back("END:" + document.rawBlocks_.back());
                document.rawBlocks_.pop_back();
            }
            OrvParseCalendarLine(document, line);
            return;
        }
        if (document.cursor) document.cursor->keptLines.push_back(line);
        if (IsName(line, "BEGIN")) document.rawBlocks_.push_back(TrimmedValue(line.substr(line.find(':') + 1)));
        else if (IsName(line, "END")) document.rawBlocks_.pop_back();
        return;
    }

    // Lines outside any block and lines of a calendar block itself (not
    // those that open or close a block in it) are counted: a part of a text
    // read on its own may only hold blocks below its calendar block.
    if (!document.cursor || (!document.cursor->parent && !IsName(line, "BEGIN") && !IsName(line, "END")))
        ++document.topLevelLines_;

    size_t nameLength = 0;
    while (nameLength < line.size() && NameCharacter(line[nameLength])) ++nameLength;
    if (nameLength == 0) {
        // Names in lower case and other lines the program cannot read stay
        // as they are.
        if (document.cursor) document.cursor->keptLines.push_back(line);
        return;
    }
    const std::string_view name(line.data(), nameLength);

    bool hasParams = nameLength < line.size() && line[nameLength] == ';';
    size_t paramsEnd = line.size();
    // One property of the document holds each line in turn: its buffers
    // are kept, so a value that is parsed, not stored, costs no allocation.
    OrvCalendarProperty& property = document.lineProperty_;
    std::string& value = property.value;
    value.clear();
    if (hasParams) {
        bool quoted = false;
        size_t colon = std::string::npos;
        for (size_t i = nameLength; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            else if (line[i] == ':' && !quoted) {
                colon = i;
                break;
            }
        }
        // A quote left open protects nothing: the value starts at the first
        // ':'. (Kept as parameters, the ':' would gain a second one with
        // every save.)
        if (colon == std::string::npos) colon = line.find(':', nameLength);
        if (colon != std::string::npos) {
            paramsEnd = colon;
            value.assign(line, colon + 1);
        }
    } else if (nameLength < line.size()) {
        value.assign(line, nameLength + 1);
    }

    int kind = OrvPropertyKind(name);
    if (kind == 0) {
        if (document.cursor) document.cursor->keptLines.push_back(line);
        return;
    }

    if (kind == ORVP_BEGIN) {
        // Each calendar block of a file is one of the document's: one whose
        // previous block was left open (an END missing) does not go inside it.
        if (OrvComponentKind(TrimmedValue(value).c_str()) == ORV_VCALENDAR) {
            document.cursor = nullptr;
            document.ignoredBlocks_ = 0;
        }
        // Blocks nested deeper than any calendar program writes are taken
        // as lines of the enclosing block, so that a hostile file cannot
        // exhaust the stack of the recursive writer and destructor.
        int depth = 0;
        for (const OrvCalendarComponent* c = document.cursor; c; c = c->parent) ++depth;
        if (depth >= ORV_MAX_NESTING) {
            ++document.ignoredBlocks_;
            return;
        }
        OrvCalendarComponent* component = OrvCreateComponent(TrimmedValue(value).c_str());
        if (!component) {
            // A block of another kind (VAVAILABILITY, an X- block) stays
            // with its enclosing block as written; its lines must not land
            // in the enclosing event, nor its END close it.
            if (document.cursor) {
                if (!document.cursor->parent) ++document.topLevelLines_;
                document.cursor->keptLines.push_back(line);
                document.rawBlocks_.push_back(TrimmedValue(value));
            }
            return;
        }
        component->readFromText = true;
        if (document.cursor)
            document.cursor->AddChild(component);
        else if (document.AddEvent(component, nullptr) != 0)
            // Not kept: it still takes its lines until its END.
            document.detached_.push_back(component);
        document.cursor = component;
        return;
    }
    if (kind == ORVP_END) {
        if (document.ignoredBlocks_ > 0) {
            --document.ignoredBlocks_;
            return;
        }
        // The END closes the block it names, with the blocks left open
        // inside it; an END naming no open block closes the current one.
        if (document.cursor) {
            const std::string closing = TrimmedValue(value);
            OrvCalendarComponent* open = document.cursor;
            while (open && open->name != closing) open = open->parent;
            document.cursor = open ? open->parent : document.cursor->parent;
        }
        return;
    }
    if (!document.cursor) return;

    property.kind = kind;
    property.name.assign(name);
    property.ClearParams();
    property.paramText.clear();
    if (hasParams) {
        ReadParameters(line, nameLength, paramsEnd, property);
        property.paramText.assign(line, nameLength, paramsEnd - nameLength);
    }
    if (document.cursor->KeepsLine(property)) document.cursor->keptLines.push_back(line);
    document.cursor->ApplyProperty(property);
}

namespace {

// Joins physical lines into logical lines and hands each to parse(const
// std::string&). Text may come in pieces that each end after a line feed
// (or at the end of the input): a logical line stays open across pieces
// until the next line shows it is complete. One buffer holds each line in
// turn, so reading allocates nothing per line.
class LineJoiner {
public:
    // Lines end at CR LF, LF or a lone CR. A line that begins with a blank
    // or a tab continues the one before without that character (RFC 5545
    // folding; the bytes are joined, so a UTF-8 character split by a fold
    // comes back whole). A line that begins with any other character that
    // is not a letter or digit continues it as a whole.
    template <typename Parse>
    void Feed(std::string_view text, Parse&& parse)
    {
        const char* data = text.data();
        const size_t size = text.size();
        size_t position = 0;
        auto find = [&](char c, size_t from) {
            const void* hit = from < size ? std::memchr(data + from, c, size - from) : nullptr;
            return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : size;
        };
        // Next line feed, carriage return and NUL (a NUL ends its line's
        // text), each searched again only once passed.
        size_t nextLf = find('\n', 0);
        size_t nextCr = find('\r', 0);
        size_t nextNul = find('\0', 0);
        while (position < size) {
            if (nextLf < position) nextLf = find('\n', position);
            if (nextCr < position) nextCr = find('\r', position);
            if (nextNul < position) nextNul = find('\0', position);
            const size_t end = std::min(nextLf, nextCr);
            size_t next = end;
            if (next < size) next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
            const size_t length = std::min(end, nextNul) - position;
            const char* piece = data + position;
            position = next;

            if (!open_) {
                if (length) {
                    logical_.assign(piece, length);
                    open_ = true;
                }
                continue;
            }
            if (length == 0) {
                parse(logical_);
                open_ = false;
                continue;
            }
            const unsigned char first = static_cast<unsigned char>(piece[0]);
            if (first == ' ' || first == '\t') {
                logical_.append(piece + 1, length - 1);
            } else if (!std::isalnum(first)) {
                logical_.append(piece, length);
            } else {
                parse(logical_);
                logical_.assign(piece, length);
            }
        }
    }
    // The input has ended: the open line is complete.
    template <typename Parse>
    void Finish(Parse&& parse)
    {
        if (open_ && !logical_.empty()) parse(logical_);
        open_ = false;
    }

private:
    std::string logical_;
    bool open_ = false;
};

// Editors of other systems put a byte order mark before the first line; it
// would hide the calendar's BEGIN line.
std::string_view WithoutByteOrderMark(std::string_view text)
{
    if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
    return text;
}

// Reads the pieces source hands on into the document, line by line.
template <typename Source>
void ReadLines(OrvCalendar& document, Source&& source)
{
    OrvComponentBatches batches;
    LineJoiner joiner;
    auto parse = [&document](const std::string& line) {
        document.Trace(1, line.c_str());
        OrvParseCalendarLine(document, line);
    };
    source([&joiner, &parse](std::string_view piece) { joiner.Feed(piece, parse); });
    joiner.Finish(parse);
}

// Hands on what read(buffer, size) gives until it gives nothing, in
// pieces of complete lines: a block of memory, not a copy of the whole
// input beside the document it becomes. The first piece loses a byte
// order mark when atStart.
template <typename Read, typename Feed>
void FeedBlocks(Read&& read, Feed&& feed, bool atStart)
{
    constexpr size_t block = 1 << 16;
    std::string pending;
    bool first = atStart;
    size_t n;
    do {
        const size_t old = pending.size();
        pending.resize(old + block);
        n = read(pending.data() + old, block);
        pending.resize(old + n);
        // Complete lines end at the last line feed read, or in a text of
        // lone carriage returns at the last one that is not the final byte
        // (it may be the first half of a CR LF). The bytes read before were
        // handed on up to such an end (or wait for the byte-order mark, to
        // be handed on with these).
        const std::string_view fresh(pending.data() + old, n);
        size_t cut = pending.size();
        if (n != 0) {
            size_t end = fresh.rfind('\n');
            if (end == std::string_view::npos && n > 1) end = fresh.substr(0, n - 1).rfind('\r');
            cut = end == std::string_view::npos ? 0 : old + end + 1;
        }
        if (cut == 0 && n != 0) continue;
        std::string_view complete(pending.data(), cut);
        if (first) {
            // The mark is three bytes: wait for them all.
            if (complete.size() < 3 && n != 0) continue;
            complete = WithoutByteOrderMark(complete);
            first = false;
        }
        feed(complete);
        pending.erase(0, cut);
    } while (n != 0);
}

// Below this a text is read on one thread: a second one would cost more
// than it saves.
constexpr size_t kPartBytes = size_t{1} << 19;

bool SecondThreadWorthIt(const OrvCalendar& document, size_t bytes)
{
    // A document of a kind of its own (one that traces its lines, say)
    // sees every line, in order, on the caller's thread.
    return bytes >= kPartBytes && typeid(document) == typeid(OrvCalendar) && std::thread::hardware_concurrency() > 1;
}

// Where a part may begin: a line "BEGIN:VEVENT" at or after from (a line
// that begins with a letter never continues the one before), or npos.
size_t EventLineFrom(std::string_view text, size_t from)
{
    static constexpr std::string_view kBegin = "BEGIN:VEVENT";
    for (size_t at = text.find(kBegin, from); at != std::string_view::npos; at = text.find(kBegin, at + 1))
        if (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) return at;
    return std::string_view::npos;
}

}  // namespace

void OrvSplitLogicalLines(std::string_view text, const std::function<void(const std::string&)>& parse)
{
    LineJoiner joiner;
    joiner.Feed(text, parse);
    joiner.Finish(parse);
}

void OrvEndCalendarReading(OrvCalendar& document)
{
    // Kept blocks the text left open are closed, so that what is written
    // reads back as the same blocks.
    if (document.cursor)
        while (!document.rawBlocks_.empty()) {
            document.cursor->keptLines.push_back("END:" + document.rawBlocks_.back());
            document.rawBlocks_.pop_back();
        }
    document.rawBlocks_.clear();
    document.cursor = nullptr;
    document.ignoredBlocks_ = 0;
    for (OrvCalendarComponent* component : document.detached_) delete component;
    document.detached_.clear();
    OrvResolveReadTimes(document);
}

// Reads a large text in two parts at once: the document takes the first,
// a part document on a second thread the rest, after a calendar line of
// its own. The part's blocks then move below the calendar block the first
// part left open. That gives the same tree as reading in one go only when
// the first part ends inside a calendar block and nothing else (no kept
// block open, nothing ignored), and the rest holds nothing but blocks
// below it and perhaps its END; otherwise the rest is read again, in
// order, on the caller's thread.
class OrvReaderParts {
public:
    template <typename Head, typename Tail>
    static void Read(OrvCalendar& document, Head&& head, Tail&& tail)
    {
        OrvCalendar part;
        bool partRead = false;
        try {
            partRead = OrvRunBeside(
                [&part, &tail] {
                    OrvParseCalendarLine(part, "BEGIN:VCALENDAR");
                    ReadLines(part, tail);
                },
                [&document, &head] { ReadLines(document, head); });
        } catch (...) {
            Drop(part);
            throw;
        }
        // Without a thread, or when the part failed, the rest is read here.
        if (!partRead || !Join(document, part)) {
            Drop(part);
            ReadLines(document, tail);
        }
        OrvEndCalendarReading(document);
    }

private:
    static bool Join(OrvCalendar& document, OrvCalendar& part)
    {
        OrvCalendarComponent* calendar = document.cursor;
        // (Blocks ignored for their depth lie far below a calendar block.)
        if (!calendar || calendar->parent || !calendar->IsA(ORV_VCALENDAR) || !document.rawBlocks_.empty())
            return false;
        // Its own calendar line is the part's one line outside blocks (any
        // other would have opened another top-level block, or a block the
        // document could not keep).
        if (part.topLevelLines_ != 1 || part.components.Count() != 1) return false;
        auto* own = static_cast<OrvCalendarComponent*>(part.components.First());
        while (OrvElement* child = own->children.First()) calendar->AddChild(static_cast<OrvCalendarComponent*>(child));
        // Where the rest ended: after its calendar's END, or inside blocks
        // the text left open (kept ones are closed at the end of the
        // reading, ignored ones need nothing).
        document.cursor = part.cursor == own ? calendar : part.cursor;
        document.rawBlocks_ = std::move(part.rawBlocks_);
        part.cursor = nullptr;
        part.rawBlocks_.clear();
        return true;
    }

    static void Drop(OrvCalendar& part)
    {
        for (OrvCalendarComponent* component : part.detached_) delete component;
        part.detached_.clear();
        part.cursor = nullptr;
    }
};

namespace {

void ReadTextInParts(OrvCalendar& document, std::string_view text, size_t from)
{
    const size_t split = EventLineFrom(text, from);
    if (split == std::string_view::npos) {
        ReadLines(document, [text](auto&& feed) { feed(text); });
        OrvEndCalendarReading(document);
        return;
    }
    OrvReaderParts::Read(
        document, [head = text.substr(0, split)](auto&& feed) { feed(head); },
        [tail = text.substr(split)](auto&& feed) { feed(tail); });
}

// Reads bytes [from, to) of the file (to: npos for its end) without moving
// its position, so that two threads can read their parts at once.
struct FileRange {
    int descriptor;
    off_t from;
    off_t to;
    size_t operator()(char* buffer, size_t size)
    {
        if (to >= 0) size = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(size), to - from));
        if (size == 0) return 0;
        ssize_t n;
        do n = ::pread(descriptor, buffer, size, from);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return 0;
        from += n;
        return static_cast<size_t>(n);
    }
};

// The first event line at or after the middle of the file's bytes
// [start, size), or -1.
off_t FileEventLine(int descriptor, off_t start, off_t size)
{
    static constexpr size_t kWindow = 1 << 16, kOverlap = 16;
    std::string window(kWindow, '\0');
    for (off_t at = start + (size - start) / 2; at < size; at += kWindow - kOverlap) {
        // One byte before the window tells whether its first byte starts a line.
        const off_t from = at - 1;
        const ssize_t n = ::pread(descriptor, window.data(), kWindow, from);
        if (n <= 0) return -1;
        const size_t hit = EventLineFrom(std::string_view(window.data(), static_cast<size_t>(n)), 1);
        if (hit != std::string_view::npos) return from + static_cast<off_t>(hit);
        if (static_cast<size_t>(n) < kWindow) return -1;
    }
    return -1;
}

}  // namespace

void OrvReadCalendarText(OrvCalendar& document, const std::string& text)
{
    const std::string_view rest = WithoutByteOrderMark(text);
    ReadTextInParts(document, rest, SecondThreadWorthIt(document, rest.size()) ? rest.size() / 2 : rest.size());
}

void OrvReadCalendarTextInParts(OrvCalendar& document, const std::string& text, size_t from)
{
    ReadTextInParts(document, WithoutByteOrderMark(text), from);
}

void OrvReadCalendarFile(OrvCalendar& document, std::FILE* file)
{
    const int descriptor = ::fileno(file);
    struct stat status {};
    const off_t start = std::ftell(file);
    // A regular file of some size is read in two parts at once; anything
    // else (a pipe) from where it stands, a block at a time.
    if (descriptor >= 0 && start >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > start && SecondThreadWorthIt(document, static_cast<size_t>(status.st_size - start))) {
        const off_t split = FileEventLine(descriptor, start, status.st_size);
        if (split > start) {
            OrvReaderParts::Read(
                document,
                [head = FileRange{descriptor, start, split}](auto&& feed) {
                    FileRange range = head;
                    FeedBlocks(range, feed, true);
                },
                // Each reading of the rest starts at its beginning.
                [tail = FileRange{descriptor, split, -1}](auto&& feed) {
                    FileRange range = tail;
                    FeedBlocks(range, feed, false);
                });
            return;
        }
    }
    ReadLines(document, [file](auto&& feed) {
        FeedBlocks([file](char* buffer, size_t size) { return std::fread(buffer, 1, size, file); }, feed, true);
    });
    OrvEndCalendarReading(document);
}

namespace {

void ToLocal(const OrvZones& zones, OrvCalTime& t)
{
    if (!t.inZone) return;
    ZafUTimeData value = t;
    if (zones.ToLocal(t, value)) static_cast<ZafUTimeData&>(t) = value;
    t.inZone = false;
}

// A time few events have is resolved only where it is held.
void ToLocal(const OrvZones& zones, OrvRare<OrvCalTime>& t)
{
    if (t.IsHeld()) ToLocal(zones, t.Edit());
}

void ResolveUntil(const OrvZones& zones, const OrvCalTime& start, OrvCalTime& until)
{
    // An UNTIL without "Z" in a rule of a zoned start is meant in that zone.
    if (until.IsSet() && !until.inZone && !until.dateOnly && start.inZone) {
        until.utc = start.utc;
        until.zone = start.zone;
        until.inZone = true;
    }
    if (!until.inZone) return;
    const bool zoned = !until.zone.empty() && zones.Find(until.zone);
    ToLocal(zones, until);
    // Written back as UTC, the form other programs require.
    if (zoned) {
        until.utc = true;
        until.zone.clear();
    }
}

void ResolveEvent(const OrvZones& zones, OrvCalendarComponent& e)
{
    // The until goes first: it takes the start's zone while that is known.
    if (e.rrule.IsHeld()) ResolveUntil(zones, e.dtStart, e.rrule.Edit().until);
    if (e.HasExtra()) {
        for (OrvRRule& rule : e.Extra().moreRules) ResolveUntil(zones, e.dtStart, rule.until);
        for (OrvRRule& rule : e.Extra().exRules) ResolveUntil(zones, e.dtStart, rule.until);
    }
    ToLocal(zones, e.dtStart);
    ToLocal(zones, e.dtEnd);
    ToLocal(zones, e.recurrenceId);
    ToLocal(zones, e.created);
    ToLocal(zones, e.lastModified);
    ToLocal(zones, e.dtStamp);
    for (OrvCalTime& t : e.exDates) ToLocal(zones, t);
    if (e.HasExtra()) {
        for (OrvCalTime& t : e.Extra().rDates) ToLocal(zones, t);
        for (auto& period : e.Extra().rPeriods) {
            ToLocal(zones, period.first);
            ToLocal(zones, period.second);
        }
    }
    // DURATION instead of DTEND: the end follows from it.
    const std::string& duration = std::as_const(e).Extra().duration;
    if (!duration.empty() && !e.dtEnd.IsSet() && e.dtStart.IsSet()) {
        int64_t seconds = 0;
        if (OrvReadDuration(duration, seconds)) {
            OrvCalTime end = e.dtStart;
            end.AddSeconds(seconds);
            if (end.Hour() || end.Minute() || end.Second()) end.dateOnly = false;
            e.dtEnd = end;
        }
    }
}

void ResolveBlock(const OrvZones& zones, OrvCalendarComponent& c)
{
    // Events wherever they stand; zone definitions keep their own lines.
    if (c.timesToResolve && c.IsA(ORV_VEVENT)) {
        ResolveEvent(zones, c);
        c.timesToResolve = false;
    }
    for (OrvElement* e = c.children.First(); e; e = e->Next()) ResolveBlock(zones, *static_cast<OrvCalendarComponent*>(e));
}

}  // namespace

void OrvResolveReadTimes(OrvCalendar& document)
{
    document.zones.ClearDefinitions();
    for (OrvElement* c = document.components.First(); c; c = c->Next())
        for (OrvElement* e = static_cast<OrvCalendarComponent*>(c)->children.First(); e; e = e->Next())
            if (static_cast<OrvCalendarComponent*>(e)->IsA(ORV_VTIMEZONE))
                document.zones.AddDefinition(*static_cast<OrvCalendarComponent*>(e));
    for (OrvElement* c = document.components.First(); c; c = c->Next())
        ResolveBlock(document.zones, *static_cast<OrvCalendarComponent*>(c));
}

void OrvWriteComponent(const OrvCalendarComponent& component, std::string& out, OrvWriteMode mode)
{
    out += "BEGIN:";
    out += component.name;
    out += '\n';
    component.WriteProperties(out, mode);
    for (OrvElement* e = component.children.First(); e; e = e->Next())
        OrvWriteComponent(*static_cast<OrvCalendarComponent*>(e), out, mode);
    out += "END:";
    out += component.name;
    out += '\n';
}

void OrvWriteComponent(const OrvCalendarComponent& component, std::ostream& out, OrvWriteMode mode)
{
    out << OrvComponentText(component, mode) << std::flush;
}

std::string OrvComponentText(const OrvCalendarComponent& component, OrvWriteMode mode)
{
    std::string out;
    OrvWriteComponent(component, out, mode);
    return out;
}

std::string OrvEscapeText(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    OrvAppendEscapedText(result, text);
    return result;
}

void OrvAppendEscapedText(std::string& result, const std::string& text)
{
    // Escapes already in the text (a description read from a file) stay
    // as they are, so that writing what was read gives the same line.
    // Plain stretches are copied whole.
    static const auto special = [] {
        std::array<bool, 256> table {};
        for (unsigned char c : {'\\', '\r', '\n', '"', ':', ';'}) table[c] = true;
        return table;
    }();
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!special[static_cast<unsigned char>(c)]) continue;
        result.append(text, plain, i - plain);
        switch (c) {
        case '\\':
            result += c;
            if (i + 1 < text.size() && std::strchr("nN,;\\", text[i + 1])) result += text[++i];
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            result += "\\n";
            break;
        case '\n': result += "\\n"; break;
        case '"': result += "#'"; break;
        case ':': result += "#p"; break;
        case ';': result += "#c"; break;
        }
        plain = i + 1;
    }
    result.append(text, plain, std::string::npos);
}

std::string OrvUnescapeText(const std::string& text)
{
    // The program's own forms and those of RFC 5545, in one pass, so that
    // an escaped backslash before an "n" stays a backslash and an "n".
    if (text.find_first_of("\\#") == std::string::npos) return text;
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\') {
            switch (next) {
            case 'n':
            case 'N': result += "\r\n"; ++i; continue;
            case ',':
            case ';':
            case '\\': result += next; ++i; continue;
            default: break;
            }
        } else if (c == '#') {
            switch (next) {
            case 'n': result += "\r\n"; ++i; continue;
            case '\'': result += '"'; ++i; continue;
            case 'p': result += ':'; ++i; continue;
            case 'c': result += ';'; ++i; continue;
            default: break;
            }
        }
        result += c;
    }
    return result;
}

void OrvWriteComponent(const OrvCalendarComponent& component, std::ostream& out)
{
    OrvWriteComponent(component, out, OrvWriteMode::Upload);
}

std::string OrvComponentText(const OrvCalendarComponent& component)
{
    return OrvComponentText(component, OrvWriteMode::Upload);
}
