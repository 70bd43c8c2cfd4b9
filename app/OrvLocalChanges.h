// Changes of the local calendar that the portal has not confirmed yet. They
// are kept in a file of their own beside "Calendar.ics" (which stays the
// portal's last reply), so that they survive a restart, are shown over the
// downloaded calendar, and go up again at the next login.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class OrvCalendar;
class OrvCalendarComponent;

class OrvLocalChanges {
public:
    explicit OrvLocalChanges(std::string path) : path_(std::move(path)) {}

    // Identity of an event on this computer: UID and replaced date. (The
    // portal keys by its id, which a new event does not have yet.)
    static std::string Key(const OrvCalendarComponent& event);
    // The same event in two calendars: the same portal id, or the same
    // identity where at least one side has no portal id yet. Two events
    // with one UID but different portal ids are different events (dates
    // split off a series by older versions kept the series' UID).
    static bool Same(const OrvCalendarComponent& a, const OrvCalendarComponent& b);

    bool Contains(const OrvCalendarComponent& event) const { return keys_.count(Key(event)) != 0; }
    void Add(const OrvCalendarComponent& event) { keys_.insert(Key(event)); }
    void Remove(const OrvCalendarComponent& event) { keys_.erase(Key(event)); }
    int Count() const { return static_cast<int>(keys_.size()); }
    bool Empty() const { return keys_.empty(); }

    // The calendar's events that carry unconfirmed changes, in list order.
    std::vector<OrvCalendarComponent*> Events(const OrvCalendar& calendar) const;
    // Writes those events to the file (through a temporary file of its own
    // that reaches the disk before it replaces the file, so a failed write
    // or a reader at the same time never meets half a file); no file when
    // there are none. 0 on success.
    int Save(const OrvCalendar& calendar) const;
    // Reads the file: each stored event replaces the calendar's events that
    // are the same (Same) or is added, and counts as unconfirmed. The
    // occurrences are rebuilt. Returns the number of events read.
    int Restore(OrvCalendar& calendar);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::set<std::string> keys_;
};

// Events found by what makes two of them the same (OrvLocalChanges::Same):
// the portal id, and the identity for events of which one has no portal id
// yet. Finding one event's partners costs as much as there are partners.
class OrvEventIndex {
public:
    OrvEventIndex() = default;
    // Indexes the calendar's events.
    explicit OrvEventIndex(const OrvCalendar& calendar);
    // An event whose portal id or identity changes must be taken out first.
    void Add(OrvCalendarComponent* event);
    void Remove(OrvCalendarComponent* event);
    // The indexed events that are the same as event (event itself is left
    // out), each once.
    std::vector<OrvCalendarComponent*> Find(const OrvCalendarComponent& event) const;
    // Find, and takes them out of the index.
    std::vector<OrvCalendarComponent*> Take(const OrvCalendarComponent& event);

private:
    using Bucket = std::unordered_set<OrvCalendarComponent*>;
    std::unordered_map<int, Bucket> byId_;                  // portal id
    std::unordered_map<std::string, Bucket> keyWithoutId_;  // identity, no portal id
    std::unordered_map<std::string, Bucket> keyWithId_;     // identity, with portal id
};

// Every event directly below the calendar's top-level blocks.
std::vector<OrvCalendarComponent*> OrvCalendarEvents(const OrvCalendar& calendar);
// Takes an event out of its calendar without deleting it; the caller
// rebuilds the occurrences before it deletes the event.
void OrvDetachEvent(OrvCalendar& calendar, OrvCalendarComponent* event);
// Adds an event below the first calendar block, creating one when the
// calendar has none.
void OrvAdoptEvent(OrvCalendar& calendar, OrvCalendarComponent* event);
