#include "model/OrvCalendar.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "base/OrvSafeFile.h"
#include "base/OrvText.h"
#include "model/OrvBlockPool.h"
#include "model/OrvCalReader.h"
#include "model/OrvRunBeside.h"
#include "platform/ZafString.h"

// --- address book -------------------------------------------------------------

OrvPerson OrvAddress::Person() const
{
    OrvPerson person;
    person.FillFromAddress(portalId, name.c_str(), street.c_str(), city.c_str(), zip.c_str(), country.c_str(),
                           phone.c_str(), url.c_str(), email.c_str(), room01.c_str());
    return person;
}

OrvAddress* OrvAddressList::FindByName(const std::string& name) const
{
    for (OrvElement* e = First(); e; e = e->Next()) {
        OrvAddress* address = static_cast<OrvAddress*>(e);
        if (address->key == name || address->name == name) return address;
    }
    return nullptr;
}

// --- occurrences --------------------------------------------------------------

namespace {

OrvBlockPool& OccurrencePool()
{
    // Never destroyed: occurrences of static documents may outlive it.
    static OrvBlockPool* pool = new OrvBlockPool(sizeof(OrvEventDate), 1024);
    return *pool;
}

}  // namespace

void* OrvEventDate::operator new(std::size_t size) { return OccurrencePool().New(size); }
void OrvEventDate::operator delete(void* pointer, std::size_t size) { OccurrencePool().Delete(pointer, size); }

OrvEventDate* OrvEventDate::Copy() const
{
    OrvCalendarComponent* copy = event ? event->Clone() : nullptr;
    if (!copy) return nullptr;
    return new OrvEventDate(start, end, copy);
}

namespace {


// The file name without directory and without anything from the first ".".
std::string DocumentName(const std::string& path)
{
    std::string name = StripFullPath(path);
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

ZafUTimeData OrvDefaultHorizon()
{
    ZafUTimeData today = ZafUTimeData::Now();
    int day = today.Day();
    // 29 February has no counterpart two years later.
    if (today.Month() == 2 && day == 29) day = 28;
    return ZafUTimeData(today.Year() + 2, today.Month(), day, 12, 0, 0, 0);
}

// --- the document -------------------------------------------------------------

namespace {
int WriteCalendarFile(const std::string& path, std::string text);
}

OrvCalendar::OrvCalendar() : horizon(OrvDefaultHorizon()) {}

OrvCalendar::~OrvCalendar()
{
    Clear();
}

void OrvCalendar::Load(const std::string& path)
{
    name = DocumentName(path);
    Trace(2, name.c_str());
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    OrvReadCalendarFile(*this, file);
    std::fclose(file);
    Trace(3, name.c_str());
}

void OrvCalendar::LoadText(const std::string& text)
{
    OrvReadCalendarText(*this, text);
}

std::string OrvCalendar::Text() const
{
    std::string out;
    // About what an event of the usual kind takes, so that the text grows
    // seldom.
    out.reserve(4096 + events.size() * 900);
    for (OrvElement* e = components.First(); e; e = e->Next())
        OrvWriteComponent(*static_cast<OrvCalendarComponent*>(e), out, OrvWriteMode::Local);
    return out;
}

int OrvCalendar::Save(const std::string& path) const
{
    return WriteCalendarFile(path, Text());
}

int OrvCalendar::Export(const std::string& path) const
{
    return WriteCalendarFile(path, OrvExportText(*this));
}

namespace {

int WriteCalendarFile(const std::string& path, std::string text)
{
    if (path.empty()) return -1;
    // The file keeps the CR LF line ends of a text-mode file. They are made
    // in place, from the end backwards: the text usually has the room
    // reserved already, and a second copy of a large calendar would cost
    // as much again in fresh pages.
    const size_t size = text.size();
    const size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (breaks) {
        text.resize(size + breaks);
        char* base = text.data();
        size_t from = size, to = size + breaks;
        while (from > 0) {
            const char* line = static_cast<const char*>(memrchr(base, '\n', from));
            const size_t start = line ? static_cast<size_t>(line - base) + 1 : 0;
            to -= from - start;
            std::memmove(base + to, base + start, from - start);
            if (!line) break;
            base[--to] = '\n';
            base[--to] = '\r';
            from = start - 1;
        }
    }
    return OrvReplaceFile(path, text);
}

}  // namespace

void OrvCalendar::Clear()
{
    byDayBuilt_ = false;
    components.Destroy();
    cursor = nullptr;
    name.clear();
    occurrences.Destroy();
    events.clear();
}

int OrvCalendar::AddEvent(OrvCalendarComponent* component, const char* calendarName)
{
    if (!component) return -1;
    if (component->IsA(ORV_VCALENDAR)) {
        component->parent = nullptr;
        component->SetDocument(this);
        components.Add(component);
        return 0;
    }
    OrvCalendarComponent* calendar = nullptr;
    if (calendarName)
        for (OrvElement* e = components.First(); e && !calendar; e = e->Next()) {
            OrvCalendarComponent* c = static_cast<OrvCalendarComponent*>(e);
            if (c->IsA(ORV_VCALENDAR) && c->name == calendarName) calendar = c;
        }
    for (OrvElement* e = components.First(); e && !calendar; e = e->Next())
        if (static_cast<OrvCalendarComponent*>(e)->IsA(ORV_VCALENDAR)) calendar = static_cast<OrvCalendarComponent*>(e);
    if (!calendar) return -1;
    calendar->AddChild(component);
    return 0;
}

void OrvCalendar::AdoptEvent(OrvCalendarComponent* event)
{
    if (!event || AddEvent(event) == 0) return;
    auto* block = new OrvVCALENDAR;
    block->version = "2.0";
    block->prodId = "-//OrvCalendar//OrvCalendar 1.0//DE";
    AddEvent(block);
    AddEvent(event);
}

namespace {

// Converts local times into the frame an event repeats in (its zone, or
// UTC) and back.
struct Frame {
    const OrvZoneTable* zone = nullptr;   // null: local wall-clock time
    ZafUTimeData In(const ZafUTimeData& local) const
    {
        if (!zone || !local.Year()) return local;
        return OrvFromWallSeconds(zone->FromUtc(OrvZones::Local().ToUtc(OrvWallSeconds(local))));
    }
    ZafUTimeData Out(const ZafUTimeData& wall) const
    {
        if (!zone || !wall.Year()) return wall;
        return OrvFromWallSeconds(OrvZones::Local().FromUtc(zone->ToUtc(OrvWallSeconds(wall))));
    }
    OrvCalTime In(const OrvCalTime& local) const
    {
        OrvCalTime t = local;
        static_cast<ZafUTimeData&>(t) = In(static_cast<const ZafUTimeData&>(local));
        return t;
    }
};

// True when an EXDATE names the day of the event's start (exceptions are
// compared by day, as in a series).
bool Excepted(const OrvCalendarComponent& event)
{
    const OrvCalTime& start = event.dtStart;
    if (!start.IsSet()) return false;
    return std::any_of(event.exDates.begin(), event.exDates.end(), [&start](const OrvCalTime& t) {
        return t.Year() == start.Year() && t.Month() == start.Month() && t.Day() == start.Day();
    });
}

}  // namespace

void OrvCalendar::RebuildOccurrences()
{
    byDayBuilt_ = false;
    events.clear();
    occurrences.Destroy();
    for (OrvElement* c = components.First(); c; c = c->Next()) {
        OrvCalendarComponent* calendar = static_cast<OrvCalendarComponent*>(c);
        if (!calendar->IsA(ORV_VCALENDAR)) continue;
        for (OrvElement* e = calendar->children.First(); e; e = e->Next())
            if (static_cast<OrvCalendarComponent*>(e)->IsA(ORV_VEVENT))
                events.push_back(static_cast<OrvCalendarComponent*>(e));
    }
    // The dates that events with a RECURRENCE-ID take from the series of
    // their UID; the series leaves them out, whichever of the two the file
    // has first.
    OrvReplacedDates replaced;
    for (const OrvCalendarComponent* event : events)
        if (event->recurrenceId->IsSet()) replaced[event->uid].push_back(event->recurrenceId);

    const auto middle = events.begin() + static_cast<std::ptrdiff_t>(events.size() / 2);
    if (events.size() < std::max<size_t>(eventsForTwoThreads, 2) || std::thread::hardware_concurrency() < 2) {
        ExpandEvents(events.begin(), events.end(), replaced, occurrences);
        return;
    }
    // Many events: the second half is expanded on a thread of its own into
    // a list of its own, appended after the first half's dates. That is
    // what expanding in one go gives unless the cap cut anything: while
    // both halves together stay below it, neither half was cut, nor would
    // expanding in one go have cut the second; otherwise the second half is
    // expanded again after the first.
    OrvEventDateList rest;
    const bool restDone = OrvRunBeside([&] { ExpandEvents(middle, events.end(), replaced, rest); },
                                       [&] { ExpandEvents(events.begin(), middle, replaced, occurrences); });
    if (restDone && occurrences.Count() + rest.Count() < ORV_MAX_OCCURRENCES) {
        while (OrvElement* date = rest.First()) occurrences.Add(date);
        return;
    }
    rest.Destroy();
    ExpandEvents(middle, events.end(), replaced, occurrences);
}

void OrvCalendar::ExpandEvents(std::vector<OrvCalendarComponent*>::const_iterator from,
                               std::vector<OrvCalendarComponent*>::const_iterator to,
                               const OrvReplacedDates& replaced, OrvEventDateList& into) const
{
    static const std::vector<OrvCalTime> none;
    // Occurrences by the thousand, perhaps beside another thread doing the same.
    OrvBlockPool::Batch batch(OccurrencePool());
    for (; from != to; ++from) {
        OrvCalendarComponent* event = *from;
        if (into.Count() >= ORV_MAX_OCCURRENCES) break;
        const std::vector<OrvCalTime>* taken = &none;
        if (!event->recurrenceId->IsSet()) {
            auto found = replaced.find(event->uid);
            if (found != replaced.end()) taken = &found->second;
        }
        const OrvCalTime end = static_cast<OrvVEVENT*>(event)->EffectiveEnd();
        auto add = [&into, event](const ZafUTimeData& start, const ZafUTimeData& stop) {
            // A file of many rules reaching far back must not eat the
            // memory of the machine.
            if (into.Count() >= ORV_MAX_OCCURRENCES) return;
            into.Add(new OrvEventDate(start, stop, event));
        };
        // A series in another zone (or in UTC) repeats at the same time of
        // that zone; its dates are made there and shown in local time.
        Frame frame;
        const OrvZoneTable* zone = zones.TableOf(event->dtStart);
        if (zone && zone != &OrvZones::Local() && event->rrule->frequency != 0 && !zone->SameAs(OrvZones::Local()))
            frame.zone = zone;
        const int64_t length = end.IsSet() && end > event->dtStart ? end.Difference(event->dtStart) / 1000 : 0;
        // The whole rebuild stops at the cap, not each event on its own.
        const int room = ORV_MAX_OCCURRENCES - into.Count();
        std::vector<ZafUTimeData> made;
        const OrvComponentExtras* extras = event->HasExtra() ? &std::as_const(*event).Extra() : nullptr;
        const bool extraDates = extras && (!extras->rDates.empty() || !extras->rPeriods.empty());
        // Further RRULE lines and EXRULE lines make a set of rules.
        const bool ruleSet = extras && (!extras->moreRules.empty() || !extras->exRules.empty());
        auto emit = [&](const ZafUTimeData& start, const ZafUTimeData& stop) {
            if (!frame.zone) {
                if (extraDates) made.push_back(start);
                add(start, stop);
                return;
            }
            ZafUTimeData shown = frame.Out(start);
            ZafUTimeData shownStop = shown;
            shownStop.AddSeconds(length);
            if (extraDates) made.push_back(shown);
            add(shown, shownStop);
        };
        if (frame.zone) {
            std::vector<OrvCalTime> exceptions, takenIn;
            for (const OrvCalTime& t : event->exDates) exceptions.push_back(frame.In(t));
            for (const OrvCalTime& t : *taken) takenIn.push_back(frame.In(t));
            // The rules in the series' zone, their until with them.
            auto inFrame = [&frame](const OrvRRule& from) {
                OrvRRule rule = from;
                if (rule.until.IsSet()) rule.until = frame.In(rule.until);
                return rule;
            };
            std::vector<OrvRRule> rules{inFrame(event->rrule)}, exRules;
            if (ruleSet) {
                for (const OrvRRule& r : extras->moreRules) rules.push_back(inFrame(r));
                for (const OrvRRule& r : extras->exRules) exRules.push_back(inFrame(r));
            }
            std::vector<const OrvRRule*> rulePointers, exPointers;
            for (const OrvRRule& r : rules) rulePointers.push_back(&r);
            for (const OrvRRule& r : exRules) exPointers.push_back(&r);
            OrvRRule::ExpandSet(rulePointers, exPointers, frame.In(event->dtStart), frame.In(end), exceptions, takenIn,
                                frame.In(horizon), emit, room);
        } else if (event->rrule->frequency == 0 && !ruleSet && Excepted(*event)) {
            // An event without a rule whose own date an EXDATE names: only
            // its further dates remain.
        } else if (ruleSet) {
            std::vector<const OrvRRule*> rules{&event->rrule.get()}, exRules;
            for (const OrvRRule& r : extras->moreRules) rules.push_back(&r);
            for (const OrvRRule& r : extras->exRules) exRules.push_back(&r);
            OrvRRule::ExpandSet(rules, exRules, event->dtStart, end, event->exDates, *taken, horizon, emit, room);
        } else {
            event->rrule->Expand(event->dtStart, end, event->exDates, *taken, horizon, emit, room);
        }
        // Further dates of the event, unless excepted or already made; a
        // period brings its own end.
        if (!extraDates) continue;
        std::vector<std::pair<OrvCalTime, OrvCalTime>> further;
        for (const OrvCalTime& date : extras->rDates) {
            OrvCalTime stop = date;
            stop.AddSeconds(length);
            further.emplace_back(date, stop);
        }
        further.insert(further.end(), extras->rPeriods.begin(), extras->rPeriods.end());
        for (const auto& item : further) {
            const OrvCalTime& date = item.first;
            const OrvCalTime& stop = item.second;
            if (!date.IsSet()) continue;
            auto sameDay = [&date](const OrvCalTime& t) {
                return t.Year() == date.Year() && t.Month() == date.Month() && t.Day() == date.Day();
            };
            if (std::any_of(event->exDates.begin(), event->exDates.end(), sameDay)) continue;
            if (std::any_of(taken->begin(), taken->end(), sameDay)) continue;
            if (std::find(made.begin(), made.end(), static_cast<const ZafUTimeData&>(date)) != made.end()) continue;
            made.push_back(date);
            add(date, stop.IsSet() && stop > date ? static_cast<const ZafUTimeData&>(stop) : date);
        }
    }
}

namespace {

int64_t DayNumber(const ZafUTimeData& t)
{
    return ZafUTimeData::DaysFromCivil(t.Year(), t.Month(), t.Day());
}

// The days a date stands on, [first, after), a year at most: for whole
// days each day up to the end (the day after the last); a timed date each
// day it reaches into (a night from 22:00 to 02:00 stands on both days; an
// end at midnight reaches no further).
std::pair<int64_t, int64_t> DaysOf(const OrvEventDate& date, bool wholeDays)
{
    const int64_t first = DayNumber(date.start);
    int64_t after = first + 1;
    if (date.end > date.start) {
        const bool atMidnight = date.end.Hour() == 0 && date.end.Minute() == 0 && date.end.Second() == 0;
        after = DayNumber(date.end) + (wholeDays || atMidnight ? 0 : 1);
    }
    return {first, std::max(first + 1, std::min(after, first + 366))};
}

// Days of the index at most: the years 0 to 9999 and more; a date further
// off is not found by day.
constexpr int64_t kIndexedDays = int64_t{1} << 22;

}  // namespace

void OrvCalendar::BuildDayIndex()
{
    // Counted per day first, then placed: one array for all days instead
    // of a list per day. The days of each date are taken once, in one walk
    // of the list (each needs a look at its event).
    dayDates_.clear();
    dayStarts_.clear();
    struct Span {
        OrvEventDate* date;
        int64_t from;
        int64_t after;
    };
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(occurrences.Count()));
    int64_t first = INT64_MAX, last = INT64_MIN;
    // The dates of a series follow each other: its event is looked at once.
    const OrvCalendarComponent* event = nullptr;
    bool wholeDays = false;
    for (OrvElement* e = occurrences.First(); e; e = e->Next()) {
        auto* date = static_cast<OrvEventDate*>(e);
        if (date->event != event) {
            event = date->event;
            wholeDays = event && event->dtStart.dateOnly;
        }
        const auto [from, after] = DaysOf(*date, wholeDays);
        spans.push_back({date, from, after});
        first = std::min(first, from);
        last = std::max(last, after - 1);
    }
    if (spans.empty()) return;
    firstDay_ = first;
    const int64_t end = first + std::min(last - first + 1, kIndexedDays);
    dayStarts_.assign(static_cast<size_t>(end - first) + 1, 0);
    for (const Span& span : spans)
        for (int64_t day = span.from; day < std::min(span.after, end); ++day) ++dayStarts_[day - first + 1];
    for (size_t i = 1; i < dayStarts_.size(); ++i) dayStarts_[i] += dayStarts_[i - 1];
    dayDates_.resize(dayStarts_.back());
    std::vector<uint32_t> next(dayStarts_.begin(), dayStarts_.end() - 1);
    for (const Span& span : spans)
        for (int64_t day = span.from; day < std::min(span.after, end); ++day) dayDates_[next[day - first]++] = span.date;
    // Each day in the order it is shown: whole days first, then by start
    // (a date that began the day before comes first); equal ones as listed.
    auto before = [](const OrvEventDate* a, const OrvEventDate* b) {
        const bool aWhole = a->event && a->event->dtStart.dateOnly, bWhole = b->event && b->event->dtStart.dateOnly;
        if (aWhole != bWhole) return aWhole;
        return a->start < b->start;
    };
    for (size_t i = 0; i + 1 < dayStarts_.size(); ++i)
        if (dayStarts_[i + 1] - dayStarts_[i] > 1)
            std::stable_sort(dayDates_.begin() + dayStarts_[i], dayDates_.begin() + dayStarts_[i + 1], before);
}

std::span<OrvEventDate* const> OrvCalendar::OccurrencesOn(const ZafUTimeData& day)
{
    if (!byDayBuilt_ || byDayChanges_ != occurrences.Changes()) {
        BuildDayIndex();
        byDayChanges_ = occurrences.Changes();
        byDayBuilt_ = true;
    }
    const int64_t i = DayNumber(day) - firstDay_;
    if (dayStarts_.empty() || i < 0 || i + 1 >= static_cast<int64_t>(dayStarts_.size())) return {};
    return std::span<OrvEventDate* const>(dayDates_.data() + dayStarts_[i], dayStarts_[i + 1] - dayStarts_[i]);
}

int OrvCalendar::OccurrenceNumber(const OrvEventDate* occurrence)
{
    if (!occurrence) return 0;
    if (occurrences.Count() == 0) RebuildOccurrences();
    int number = 0;
    for (OrvElement* e = occurrences.First(); e; e = e->Next()) {
        OrvEventDate* other = static_cast<OrvEventDate*>(e);
        if (other->event != occurrence->event) continue;
        ++number;
        // The occurrence itself: one that is not in the list has no number.
        if (other == occurrence) return number;
    }
    return 0;
}

int OrvCalendar::HighlightAt(const OrvCalendarComponent* event, const ZafUTimeData& dateTime)
{
    return event ? event->Extra().highlights.Level(dateTime) : 0;
}

int OrvCalendar::OccurrenceHighlight(const OrvEventDate* occurrence) const
{
    return occurrence ? HighlightAt(occurrence->event, occurrence->start) : 0;
}

void OrvCalendar::SetOccurrenceHighlight(OrvCalendarComponent* event, int number, int level)
{
    if (!event || number < 1) return;
    if (occurrences.Count() == 0) RebuildOccurrences();
    int seen = 0;
    for (OrvElement* e = occurrences.First(); e; e = e->Next()) {
        OrvEventDate* occurrence = static_cast<OrvEventDate*>(e);
        if (occurrence->event != event || ++seen != number) continue;
        event->Extra().highlights.SetLevel(occurrence->start, level);
        return;
    }
}

void OrvCalendar::AddExceptionDate(OrvCalendarComponent* master, const OrvEventDate& occurrence)
{
    if (master) master->exDates.push_back(OrvCalTime(occurrence.start));
}

int OrvCalendar::PublishAll(OrvEventUploader& uploader)
{
    int refused = 0;
    for (OrvElement* c = components.First(); c; c = c->Next()) {
        OrvCalendarComponent* calendar = static_cast<OrvCalendarComponent*>(c);
        if (!calendar->IsA(ORV_VCALENDAR)) continue;
        for (OrvElement* e = calendar->children.First(); e; e = e->Next()) {
            OrvCalendarComponent* event = static_cast<OrvCalendarComponent*>(e);
            if (!event->IsA(ORV_VEVENT)) continue;
            // Known portal ids of the location and the first organizer go
            // into the text that is sent.
            if (event->locationRecord.id == 0 && !event->locationRecord.name.empty())
                if (const OrvAddress* address = addresses.FindByName(event->locationRecord.name))
                    event->locationRecord.id = static_cast<uint32_t>(address->portalId);
            if (!event->organizers.empty() && event->organizers.front().id == 0 &&
                !event->organizers.front().name.empty())
                if (const OrvAddress* address = addresses.FindByName(event->organizers.front().name))
                    event->organizers.front().id = static_cast<uint32_t>(address->portalId);
            event->publish.state = ORV_PUBLISH_PUBLISHED;
            std::string text = OrvComponentText(*event);
            if (uploader.LoginIfNeeded() != 0) {
                event->publish.state = ORV_PUBLISH_STOPPED;
                ++refused;
                continue;
            }
            int eventId = 0;
            if (uploader.UploadEvent(event->name.c_str(), text, eventId) != 0) {
                event->publish.state = ORV_PUBLISH_STOPPED;
                ++refused;
            } else if (eventId != 0) {
                event->eventId = eventId;
            }
        }
    }
    return refused;
}
