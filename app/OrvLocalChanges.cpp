/*
 * Tracks which calendar events carry changes the portal has not confirmed, by a set of keys made
 * of UID and replaced date, and stores exactly those events in a separate iCalendar file that
 * Restore merges back at start. OrvEventIndex is the lookup that both the restore and the main
 * window's download merge use: hash maps of buckets by portal id and by identity, the identity
 * split by whether the event has a portal id, so Find returns the partners Same would match.
 * OrvDetachEvent and OrvAdoptEvent move events between calendars without freeing them; occurrences
 * must be rebuilt before a detached event is deleted.
 */
#include "OrvLocalChanges.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/OrvSafeFile.h"
#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"

std::string OrvLocalChanges::Key(const OrvCalendarComponent& event)
{
    return event.uid + "|" + event.recurrenceId->Text();
}

bool OrvLocalChanges::Same(const OrvCalendarComponent& a, const OrvCalendarComponent& b)
{
    // Example: ids 12 and 12 match whatever their UIDs; 12 and 15 never match, even with equal
    // keys; 0 and 15 fall through to the key comparison.
    if (a.eventId != 0 && b.eventId != 0) return a.eventId == b.eventId;
    // Two events without UID are never the same, even when both also lack a portal id.
    return !a.uid.empty() && Key(a) == Key(b);
}

std::vector<OrvCalendarComponent*> OrvCalendarEvents(const OrvCalendar& calendar)
{
    std::vector<OrvCalendarComponent*> events;
    for (OrvElement* c = calendar.components.First(); c; c = c->Next()) {
        auto* block = static_cast<OrvCalendarComponent*>(c);
        // Only events directly below VCALENDAR blocks count; deeper components are not searched.
        if (!block->IsA(ORV_VCALENDAR)) continue;
        for (OrvElement* e = block->children.First(); e; e = e->Next()) {
            auto* event = static_cast<OrvCalendarComponent*>(e);
            if (event->IsA(ORV_VEVENT)) events.push_back(event);
        }
    }
    return events;
}

void OrvDetachEvent(OrvCalendar& calendar, OrvCalendarComponent* event)
{
    if (event->parent) event->parent->children.Subtract(event);
    else calendar.components.Subtract(event);
    event->parent = nullptr;
}

void OrvAdoptEvent(OrvCalendar& calendar, OrvCalendarComponent* event)
{
    calendar.AdoptEvent(event);
}

std::vector<OrvCalendarComponent*> OrvLocalChanges::Events(const OrvCalendar& calendar) const
{
    std::vector<OrvCalendarComponent*> pending;
    for (OrvCalendarComponent* event : OrvCalendarEvents(calendar))
        if (Contains(*event)) pending.push_back(event);
    return pending;
}

int OrvLocalChanges::Save(const OrvCalendar& calendar) const
{
    const std::vector<OrvCalendarComponent*> pending = Events(calendar);
    std::error_code error;
    // With nothing pending the file is removed; removing a file that does not exist raises no
    // error, so this returns 0 then as well.
    if (pending.empty()) {
        std::filesystem::remove(path_, error);
        return error ? -1 : 0;
    }
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//OrvCalendar//local changes//DE\n";
    for (OrvCalendarComponent* event : pending) text += OrvComponentText(*event, OrvWriteMode::Local);
    text += "END:VCALENDAR\n";
    return OrvReplaceFile(path_, text) == 0 ? 0 : -1;
}

int OrvLocalChanges::Restore(OrvCalendar& calendar)
{
    std::error_code error;
    // No file means nothing was pending; the calendar is left untouched and its occurrences are
    // not rebuilt, which the caller then has to do.
    if (!std::filesystem::exists(path_, error)) return 0;
    OrvCalendar stored;
    stored.Load(path_);
    OrvEventIndex index(calendar);
    std::vector<std::unique_ptr<OrvCalendarComponent>> replaced;
    int count = 0;
    // The pointer list is built before the loop, so detaching events from stored does not disturb
    // it.
    for (OrvCalendarComponent* event : OrvCalendarEvents(stored)) {
        for (OrvCalendarComponent* old : index.Take(*event)) {
            OrvDetachEvent(calendar, old);
            // The replaced events are owned here and freed on return, after RebuildOccurrences has
            // dropped the occurrences that referred to them.
            replaced.emplace_back(old);
        }
        OrvDetachEvent(stored, event);
        // Adoption hands the event to the calendar; stored, destroyed on return, no longer holds
        // it.
        OrvAdoptEvent(calendar, event);
        // A later stored copy of the same event replaces this one.
        index.Add(event);
        // The key set is filled from the stored events, so Count afterwards covers every restored
        // identity.
        Add(*event);
        ++count;
    }
    // The replaced events are still in the occurrence list.
    calendar.RebuildOccurrences();
    return count;
}

// --- OrvEventIndex --------------------------------------------------------

OrvEventIndex::OrvEventIndex(const OrvCalendar& calendar)
{
    for (OrvCalendarComponent* event : OrvCalendarEvents(calendar)) Add(event);
}

void OrvEventIndex::Add(OrvCalendarComponent* event)
{
    // Every event with a portal id is in byId_; one with a UID is also in exactly one of the two
    // identity maps, chosen by whether it has a portal id.
    if (event->eventId != 0) byId_[event->eventId].insert(event);
    if (event->uid.empty()) return;
    (event->eventId != 0 ? keyWithId_ : keyWithoutId_)[OrvLocalChanges::Key(*event)].insert(event);
}

void OrvEventIndex::Remove(OrvCalendarComponent* event)
{
    auto drop = [event](auto& map, const auto& key) {
        auto at = map.find(key);
        if (at == map.end()) return;
        at->second.erase(event);
        if (at->second.empty()) map.erase(at);
    };
    if (event->eventId != 0) drop(byId_, event->eventId);
    if (event->uid.empty()) return;
    if (event->eventId != 0) drop(keyWithId_, OrvLocalChanges::Key(*event));
    else drop(keyWithoutId_, OrvLocalChanges::Key(*event));
}

std::vector<OrvCalendarComponent*> OrvEventIndex::Find(const OrvCalendarComponent& event) const
{
    std::vector<OrvCalendarComponent*> found;
    auto collect = [&found, &event](const auto& map, const auto& key) {
        auto at = map.find(key);
        if (at == map.end()) return;
        for (OrvCalendarComponent* other : at->second)
            if (other != &event) found.push_back(other);
    };
    // Two portal ids decide alone; otherwise the identity does. The
    // buckets hold different events, so nothing is found twice.
    const std::string key = event.uid.empty() ? std::string() : OrvLocalChanges::Key(event);
    // Example: an event with id 12 and key K finds the id-12 events and the id-less K events, but
    // not a K event with id 15; an id-less event with key K finds every K event.
    if (event.eventId != 0) {
        collect(byId_, event.eventId);
        if (!key.empty()) collect(keyWithoutId_, key);
    } else if (!key.empty()) {
        collect(keyWithoutId_, key);
        collect(keyWithId_, key);
    }
    return found;
}

std::vector<OrvCalendarComponent*> OrvEventIndex::Take(const OrvCalendarComponent& event)
{
    std::vector<OrvCalendarComponent*> found = Find(event);
    // Removing each partner keeps a later Find from handing the same event out a second time.
    for (OrvCalendarComponent* other : found) Remove(other);
    return found;
}
