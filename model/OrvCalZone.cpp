#include "model/OrvCalZone.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "model/OrvCalendar.h"
#include "model/OrvCalendarComponent.h"

namespace {

constexpr int64_t kDay = 86400;
// Changes of database zones are listed for these years; before and after,
// the nearest offset holds.
constexpr int kFirstYear = 1850;
constexpr int kLastYear = 2200;

std::string Unquoted(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == '"' || text[begin] == ' ')) ++begin;
    while (end > begin && (text[end - 1] == '"' || text[end - 1] == ' ')) --end;
    return text.substr(begin, end - begin);
}

int32_t OffsetSeconds(const OrvTZOffset& offset)
{
    int32_t seconds = offset.hours * 3600 + offset.minutes * 60;
    return offset.sign == '-' ? -seconds : seconds;
}

std::unique_ptr<OrvZoneTable> TableFromDatabase(const QTimeZone& zone)
{
    auto table = std::make_unique<OrvZoneTable>();
    table->id = zone.id().toStdString();
    const QDateTime from(QDate(kFirstYear, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(kLastYear, 12, 31), QTime(23, 59), Qt::UTC);
    table->initial = zone.offsetFromUtc(from);
    table->initialName = zone.abbreviation(from).toStdString();
    int32_t last = table->initial;
    for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
        const int32_t offset = change.offsetFromUtc;
        if (offset == last && !table->changes.empty()) {
            // Only the name changed; nothing to convert.
            continue;
        }
        table->changes.push_back(change.atUtc.toSecsSinceEpoch());
        table->offsets.push_back(offset);
        table->names.push_back(change.abbreviation.toStdString());
        table->daylight.push_back(change.daylightTimeOffset != 0);
        last = offset;
    }
    return table;
}

// One STANDARD or DAYLIGHT rule as far as the changes need it: repeated
// BY entries fold into sets, so that a rule naming March twenty thousand
// times costs what naming it once does.
struct Observance {
    int32_t from = 0, to = 0;
    bool daylight = false;
    bool hasStart = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::vector<int64_t> rdates;   // wall seconds
    bool yearly = false;
    int interval = 1;
    int count = 0;
    int64_t until = INT64_MAX;
    uint16_t months = 0;           // bit m: BYMONTH names month m
    uint32_t monthDays = 0;        // bit d: BYMONTHDAY names day d
    uint32_t monthDaysFromEnd = 0; // bit d: BYMONTHDAY names day -d
    uint16_t weekdays[8] = {};     // per weekday 1..7, bit n + 5: ordinal n (0: any)
    bool byDay = false;

    int64_t Start() const
    {
        return OrvWallSeconds(ZafUTimeData(year, month, day, hour, minute, second));
    }

    // Text of the rule, for telling definitions with the same rules apart.
    void AppendKey(std::string& key) const
    {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d/%d:%04d%02d%02d%02d%02d%02d/%d/%d/%d/%lld/%x/%x/%x/", from, to,
                      daylight, hasStart, year, month, day, hour, minute, second, yearly, interval, count,
                      static_cast<long long>(until), months, monthDays, monthDaysFromEnd);
        key += buffer;
        for (uint16_t w : weekdays) key += std::to_string(w) + ',';
        for (int64_t r : rdates) key += std::to_string(r) + ',';
        key += ';';
    }
};

// Days of a month that a rule names, as bits 1..31.
uint32_t RuleDays(const Observance& rule, int year, int month)
{
    const int days = ZafUTimeData::DaysInMonth(year, month);
    const bool anyDay = !rule.byDay && !rule.monthDays && !rule.monthDaysFromEnd;
    if (anyDay) return rule.day <= days ? uint32_t{1} << rule.day : 0;
    // Weekday of the 1st: 1970-01-01 was a Thursday (4).
    const int64_t first = ZafUTimeData::DaysFromCivil(year, month, 1);
    const int firstWeekday = static_cast<int>(((first % 7) + 7 + 3) % 7) + 1;   // 1 Monday .. 7 Sunday
    uint32_t picked = 0;
    for (int d = 1; d <= days; ++d) {
        if (rule.monthDays || rule.monthDaysFromEnd) {
            if (!(rule.monthDays >> d & 1) && !(rule.monthDaysFromEnd >> (days - d + 1) & 1)) continue;
        }
        if (rule.byDay) {
            const int weekday = (firstWeekday - 1 + d - 1) % 7 + 1;
            const uint16_t ordinals = rule.weekdays[weekday];
            const int nth = (d - 1) / 7 + 1;
            const int nthFromEnd = (days - d) / 7 + 1;
            if (!(ordinals >> 5 & 1) && !(ordinals >> (nth + 5) & 1) && !(ordinals >> (5 - nthFromEnd) & 1)) continue;
        }
        picked |= uint32_t{1} << d;
    }
    return picked;
}

Observance ObservanceOf(const OrvCalendarComponent& component)
{
    Observance rule;
    rule.from = OffsetSeconds(component.Extra().tzOffsetFrom);
    rule.to = OffsetSeconds(component.Extra().tzOffsetTo);
    rule.daylight = component.IsA(ORV_DAYLIGHT);
    if (component.dtStart.IsSet()) {
        const ZafUTimeData& t = component.dtStart;
        rule.hasStart = true;
        rule.year = t.Year();
        rule.month = t.Month();
        rule.day = t.Day();
        rule.hour = t.Hour();
        rule.minute = t.Minute();
        rule.second = t.Second();
    }
    for (const OrvCalTime& date : component.Extra().rDates) {
        if (rule.rdates.size() >= OrvZones::kMaxChanges) break;
        if (date.IsSet()) rule.rdates.push_back(OrvWallSeconds(date));
    }
    std::sort(rule.rdates.begin(), rule.rdates.end());
    rule.rdates.erase(std::unique(rule.rdates.begin(), rule.rdates.end()), rule.rdates.end());
    const OrvRRule& r = component.rrule;
    rule.yearly = r.frequency == ORV_FREQ_YEARLY && rule.hasStart;
    if (!rule.yearly) return rule;
    rule.interval = r.interval > 0 ? r.interval : 1;
    rule.count = r.count > 0 ? r.count : 0;
    if (r.until.IsSet()) rule.until = OrvWallSeconds(r.until);
    for (int m : r.byMonth)
        if (m >= 1 && m <= 12) rule.months |= static_cast<uint16_t>(1u << m);
    for (int d : r.byMonthDay) {
        if (d >= 1 && d <= 31) rule.monthDays |= uint32_t{1} << d;
        if (d <= -1 && d >= -31) rule.monthDaysFromEnd |= uint32_t{1} << -d;
    }
    for (const OrvRRule::DayEntry& entry : r.byDay) {
        if (entry.second < 1 || entry.second > 7 || entry.first < -5 || entry.first > 5) continue;
        rule.weekdays[entry.second] |= static_cast<uint16_t>(1u << (entry.first + 5));
        rule.byDay = true;
    }
    // Entries that name nothing valid name nothing: the rule stays at its start.
    if ((!r.byMonth.empty() && !rule.months) || (!r.byDay.empty() && !rule.byDay) ||
        (!r.byMonthDay.empty() && !rule.monthDays && !rule.monthDaysFromEnd))
        rule.yearly = false;
    if (!rule.months) rule.months = static_cast<uint16_t>(1u << rule.month);
    return rule;
}

// The onsets (wall-clock seconds) of one rule, appended to onsets until
// it holds `room` of them; each month looked at takes a step of `steps`.
void Onsets(const Observance& rule, std::vector<int64_t>& onsets, size_t room, int64_t& steps)
{
    if (!rule.hasStart) return;
    const int64_t start = rule.Start();
    auto add = [&](int64_t onset) {
        if (onsets.size() >= room) return false;
        onsets.push_back(onset);
        return true;
    };
    if (!add(start)) return;
    for (int64_t date : rule.rdates)
        if (!add(date)) return;
    if (!rule.yearly) return;
    const int lastYear = std::min(OrvFromWallSeconds(std::min<int64_t>(rule.until, OrvWallSeconds(ZafUTimeData(kLastYear, 12, 31)))).Year(), kLastYear);
    int year = rule.year;
    int counted = 1;
    // Without a count, the years before the first one of interest change
    // nothing but the offset they end with: the last onset before it
    // stands for them.
    if (!rule.count && year < kFirstYear - 1) {
        const int skipped = (kFirstYear - 1 - year) / rule.interval;
        year += skipped * rule.interval;
    }
    for (; year <= lastYear; year += rule.interval) {
        for (int month = 1; month <= 12; ++month) {
            if (!(rule.months >> month & 1)) continue;
            if (steps <= 0) return;
            --steps;
            const uint32_t days = RuleDays(rule, year, month);
            for (int day = 1; day <= 31; ++day) {
                if (!(days >> day & 1)) continue;
                const int64_t onset =
                    OrvWallSeconds(ZafUTimeData(year, month, day, rule.hour, rule.minute, rule.second));
                if (onset <= start) continue;
                if (onset > rule.until) return;
                if (rule.count > 0 && counted >= rule.count) return;
                if (!add(onset)) return;
                ++counted;
            }
        }
    }
}

std::unique_ptr<OrvZoneTable> TableFromRules(const std::vector<Observance>& rules, const std::string& tzid,
                                             int64_t& documentSteps, int64_t& documentChanges)
{
    // Past the document's budget a zone keeps its rules' starts.
    const size_t keep = std::max<size_t>(
        rules.size(), static_cast<size_t>(std::clamp<int64_t>(documentChanges, 0, OrvZones::kMaxChanges)));
    struct Change {
        int64_t utc;
        int32_t from, to;
    };
    std::vector<Change> list;
    int64_t steps = std::min(OrvZones::kZoneSteps, documentSteps);
    const int64_t given = steps;
    std::vector<int64_t> onsets;
    // Twice the changes a table keeps, so that one rule's flood still
    // leaves room for the others' onsets.
    const size_t room = 2 * keep;
    auto earlier = [](const Change& a, const Change& b) { return a.utc < b.utc; };
    for (const Observance& rule : rules) {
        onsets.clear();
        if (list.size() >= room) break;
        Onsets(rule, onsets, room - list.size(), steps);
        // A rule's onsets come in order but for its RDATEs: merged, not
        // sorted again with the others.
        if (!std::is_sorted(onsets.begin(), onsets.end())) std::sort(onsets.begin(), onsets.end());
        const size_t before = list.size();
        for (int64_t onset : onsets) list.push_back({onset - rule.from, rule.from, rule.to});
        std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), list.end(), earlier);
    }
    documentSteps -= given - steps;
    if (list.empty()) return nullptr;
    auto table = std::make_unique<OrvZoneTable>();
    table->id = tzid;
    table->initial = list.front().from;
    for (const Change& change : list) {
        if (!table->changes.empty() && table->changes.back() == change.utc) continue;
        if (table->changes.size() >= keep) break;
        table->changes.push_back(change.utc);
        table->offsets.push_back(change.to);
    }
    documentChanges -= static_cast<int64_t>(table->changes.size());
    return table;
}

std::mutex& DatabaseMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

int64_t OrvWallSeconds(const ZafUTimeData& t)
{
    return ZafUTimeData::DaysFromCivil(t.Year(), t.Month(), t.Day()) * kDay + t.Hour() * 3600 + t.Minute() * 60 +
           t.Second();
}

ZafUTimeData OrvFromWallSeconds(int64_t seconds)
{
    int64_t days = seconds / kDay;
    int64_t rest = seconds % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    int y, m, d;
    ZafUTimeData::CivilFromDays(days, y, m, d);
    return ZafUTimeData(y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                        static_cast<int>(rest % 60), 0);
}

// --- zone names ---------------------------------------------------------------------

namespace {

// Names by number, in chunks that never move, so that a time reads its
// name without the lock. A number freed by its last holder is used again.
struct ZoneNames {
    static constexpr uint32_t kChunk = 1024;
    static constexpr uint32_t kChunks = 4096;
    struct Entry {
        std::string name;
        std::atomic<uint32_t> holders{0};
        bool live = false;
    };
    std::mutex mutex;
    std::atomic<Entry*> chunks[kChunks] = {};
    uint32_t next = 1;   // 0 is the empty name
    std::vector<uint32_t> freed;
    std::map<std::string, uint32_t, std::less<>> ids;

    Entry& At(uint32_t id) { return chunks[id / kChunk].load(std::memory_order_acquire)[id % kChunk]; }
};

ZoneNames& Names()
{
    // Never destroyed: times of static objects may outlive it.
    static ZoneNames* names = new ZoneNames;
    return *names;
}

const std::string kNoName;

}  // namespace

OrvZoneName& OrvZoneName::operator=(const std::string& name)
{
    // The old name goes only after the new one is taken: the text given
    // may be the old name itself.
    const uint32_t old = id_;
    id_ = 0;
    if (!name.empty()) {
        ZoneNames& all = Names();
        std::lock_guard<std::mutex> lock(all.mutex);
        auto found = all.ids.find(name);
        if (found != all.ids.end()) {
            id_ = found->second;
            all.At(id_).holders.fetch_add(1, std::memory_order_relaxed);
        } else {
            uint32_t id = 0;
            if (!all.freed.empty()) {
                id = all.freed.back();
                all.freed.pop_back();
            } else if (all.next / ZoneNames::kChunk < ZoneNames::kChunks) {
                id = all.next++;
                if (!all.chunks[id / ZoneNames::kChunk].load(std::memory_order_relaxed))
                    all.chunks[id / ZoneNames::kChunk].store(new ZoneNames::Entry[ZoneNames::kChunk],
                                                             std::memory_order_release);
            }
            // (Four million names held at once: the time is floating.)
            if (id) {
                ZoneNames::Entry& entry = all.At(id);
                entry.name = name;
                entry.live = true;
                entry.holders.store(1, std::memory_order_relaxed);
                all.ids.emplace(name, id);
                id_ = id;
            }
        }
    }
    if (old) ReleaseId(old);
    return *this;
}

const std::string& OrvZoneName::str() const
{
    if (!id_) return kNoName;
    return Names().At(id_).name;
}

void OrvZoneName::HoldId(uint32_t id) { Names().At(id).holders.fetch_add(1, std::memory_order_relaxed); }

void OrvZoneName::ReleaseId(uint32_t id)
{
    ZoneNames& all = Names();
    ZoneNames::Entry& entry = all.At(id);
    if (entry.holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The last holder: the name goes unless it was taken again meanwhile
    // (or already went).
    std::lock_guard<std::mutex> lock(all.mutex);
    if (!entry.live || entry.holders.load(std::memory_order_acquire) != 0) return;
    all.ids.erase(entry.name);
    entry.name.clear();
    entry.name.shrink_to_fit();
    entry.live = false;
    all.freed.push_back(id);
}

size_t OrvZoneName::KeptNames()
{
    ZoneNames& all = Names();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.ids.size();
}

// --- one zone ---------------------------------------------------------------------

int32_t OrvZoneTable::OffsetAtUtc(int64_t utc) const
{
    auto after = std::upper_bound(changes.begin(), changes.end(), utc);
    if (after == changes.begin()) return initial;
    return offsets[static_cast<size_t>(after - changes.begin()) - 1];
}

int64_t OrvZoneTable::ToUtc(int64_t wall) const
{
    // The offsets that hold a day before and a day after the wall time
    // (read as UTC) are the only candidates; zones change at most once a
    // day.
    const int32_t before = OffsetAtUtc(wall - kDay);
    const int32_t after = OffsetAtUtc(wall + kDay);
    if (OffsetAtUtc(wall - before) == before) return wall - before;
    if (OffsetAtUtc(wall - after) == after) return wall - after;
    return wall - before;
}

bool OrvZoneTable::SameAs(const OrvZoneTable& other) const
{
    return initial == other.initial && changes == other.changes && offsets == other.offsets;
}

// --- the zones of a document ------------------------------------------------------

struct OrvZones::Definition {
    std::vector<Observance> rules;
    std::string key;                           // the rules as text
    mutable const OrvZoneTable* table = nullptr;
    mutable bool built = false;
};

OrvZones::OrvZones() = default;
OrvZones::~OrvZones() = default;

void OrvZones::ClearDefinitions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    definitions_.clear();
    built_.clear();
    stepsLeft_ = kDocumentSteps;
    changesLeft_ = kDocumentChanges;
}

std::string OrvZones::DefinitionId(const std::string& written)
{
    const std::string text = Unquoted(written);
    if (text.find('\\') == std::string::npos) return text;
    std::string id;
    id.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr(",;\\", text[i + 1])) ++i;
        id += text[i];
    }
    return id;
}

void OrvZones::AddDefinition(const OrvCalendarComponent& vtimezone)
{
    if (!vtimezone.IsA(ORV_VTIMEZONE)) return;
    std::string tzid = DefinitionId(static_cast<const OrvVTIMEZONE&>(vtimezone).tzId);
    if (tzid.empty() || definitions_.count(tzid)) return;
    auto definition = std::make_unique<Definition>();
    for (OrvElement* e = vtimezone.children.First(); e; e = e->Next()) {
        const OrvCalendarComponent& rule = *static_cast<OrvCalendarComponent*>(e);
        if (!rule.IsA(ORV_STANDARD) && !rule.IsA(ORV_DAYLIGHT)) continue;
        if (!rule.dtStart.IsSet()) continue;
        if (definition->rules.size() >= kMaxObservances) break;
        definition->rules.push_back(ObservanceOf(rule));
        definition->rules.back().AppendKey(definition->key);
    }
    if (definition->rules.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    definitions_.emplace(std::move(tzid), std::move(definition));
}

size_t OrvZones::BuiltTableCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return built_.size();
}

namespace {

constexpr const char* kZoneDirectory = "/usr/share/zoneinfo";

bool Available(const std::string& name)
{
    return !name.empty() && QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(name));
}

// The database's links ("L Asia/Kolkata Asia/Calcutta" in tzdata.zi): the
// backward names that the list of available zones leaves out.
const std::map<std::string, std::string>& DatabaseLinks()
{
    static const std::map<std::string, std::string> links = [] {
        std::map<std::string, std::string> found;
        const char* directory = std::getenv("TZDIR");
        std::ifstream in(std::string(directory && *directory ? directory : kZoneDirectory) + "/tzdata.zi");
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 3 || line[0] != 'L' || line[1] != ' ') continue;
            std::istringstream words(line.substr(2));
            std::string target, name;
            if (words >> target >> name) found.emplace(name, target);
        }
        return found;
    }();
    return links;
}

// A database name, or the zone a link leads to; "" for neither.
std::string CanonicalZone(const std::string& name)
{
    if (Available(name)) return name;
    const auto& links = DatabaseLinks();
    // Links may lead to links.
    std::string at = name;
    for (int hops = 0; hops < 4; ++hops) {
        auto link = links.find(at);
        if (link == links.end()) break;
        at = link->second;
        if (Available(at)) return at;
    }
    // Without tzdata.zi: the zone file of a link is a symbolic link to the
    // zone's file.
    if (name.find("..") != std::string::npos || name.front() == '/') return "";
    const char* directory = std::getenv("TZDIR");
    const std::string root = directory && *directory ? directory : kZoneDirectory;
    char resolved[PATH_MAX];
    if (!::realpath((root + "/" + name).c_str(), resolved)) return "";
    char rootResolved[PATH_MAX];
    if (!::realpath(root.c_str(), rootResolved)) return "";
    const std::string path = resolved, base = std::string(rootResolved) + "/";
    if (path.compare(0, base.size(), base) != 0) return "";
    const std::string target = path.substr(base.size());
    return Available(target) ? target : "";
}

}  // namespace

std::string OrvZones::DatabaseId(const std::string& written)
{
    // Names are looked up once; the memory of the ones seen is bounded.
    static std::map<std::string, std::string> known;
    constexpr size_t kKnownNames = 4096;
    const std::string tzid = Unquoted(written);
    if (tzid.empty() || tzid.size() > kMaxTzidLength) return "";
    if (std::count(tzid.begin(), tzid.end(), '/') > kMaxTzidSlashes) return "";
    std::lock_guard<std::mutex> lock(DatabaseMutex());
    auto found = known.find(tzid);
    if (found != known.end()) return found->second;
    std::string id;
    if (tzid == "Z" || tzid == "UTC" || tzid == "GMT" || tzid == "Etc/UTC") {
        id = "UTC";
    } else {
        id = CanonicalZone(tzid);
        if (id.empty()) {
            const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(QByteArray::fromStdString(tzid));
            if (!windows.isEmpty()) id = windows.toStdString();
        }
        // Vendor prefixes ("/mozilla.org/20050126_1/Europe/Berlin",
        // "/softwarestudio.org/Olson_20011030_5/America/New_York"): the
        // name is in the last two or three parts.
        for (size_t slash = tzid.find('/'); id.empty() && slash != std::string::npos;
             slash = tzid.find('/', slash + 1)) {
            const std::string rest = tzid.substr(slash + 1);
            const auto parts = std::count(rest.begin(), rest.end(), '/');
            if (parts >= 1 && parts <= 2) id = CanonicalZone(rest);
        }
    }
    if (known.size() >= kKnownNames) known.clear();
    known[tzid] = id;
    return id;
}

const OrvZoneTable* OrvZones::DatabaseTable(const std::string& id)
{
    static std::map<std::string, std::unique_ptr<OrvZoneTable>> tables;
    if (id.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(DatabaseMutex());
    auto found = tables.find(id);
    if (found != tables.end()) return found->second.get();
    const QTimeZone zone(QByteArray::fromStdString(id));
    std::unique_ptr<OrvZoneTable> table;
    if (zone.isValid()) table = TableFromDatabase(zone);
    const OrvZoneTable* result = table.get();
    tables[id] = std::move(table);
    return result;
}

const OrvZoneTable& OrvZones::Local()
{
    // The zone is taken once per process, as the rest of the program does.
    static const OrvZoneTable* local = [] {
        const OrvZoneTable* table = DatabaseTable(QTimeZone::systemTimeZoneId().toStdString());
        if (!table) {
            // A system zone the database cannot name: its offsets now.
            static OrvZoneTable fixed;
            fixed.id = "local";
            fixed.initial = QDateTime::currentDateTime().offsetFromUtc();
            table = &fixed;
        }
        return table;
    }();
    return *local;
}

const OrvZoneTable& OrvZones::Utc()
{
    static const OrvZoneTable utc = [] {
        OrvZoneTable table;
        table.id = "UTC";
        table.initialName = "UTC";
        return table;
    }();
    return utc;
}

const OrvZoneTable* OrvZones::Find(const std::string& tzid) const
{
    if (const OrvZoneTable* table = DatabaseTable(DatabaseId(tzid))) return table;
    if (definitions_.empty()) return nullptr;
    auto found = definitions_.find(Unquoted(tzid));
    if (found == definitions_.end()) return nullptr;
    // Worked out when first asked for: a zone no time uses costs nothing
    // beyond its rules.
    const Definition& definition = *found->second;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!definition.built) {
        auto same = built_.find(definition.key);
        if (same == built_.end())
            same = built_.emplace(definition.key, TableFromRules(definition.rules, found->first, stepsLeft_, changesLeft_)).first;
        definition.table = same->second.get();
        definition.built = true;
    }
    return definition.table;
}

bool OrvZones::DefinedByFile(const std::string& tzid) const
{
    return DatabaseId(tzid).empty() && Find(tzid) != nullptr;
}

const OrvZoneTable* OrvZones::TableOf(const OrvCalTime& form) const
{
    if (form.dateOnly) return nullptr;
    if (form.utc) return &Utc();
    if (form.zone.empty()) return nullptr;
    return Find(form.zone);
}

bool OrvZones::ToLocal(const OrvCalTime& form, ZafUTimeData& value) const
{
    const OrvZoneTable* zone = TableOf(form);
    if (!zone || !value.Year()) return false;
    const OrvZoneTable& local = Local();
    if (zone == &local) return true;
    const int ms = value.Milliseconds();
    ZafUTimeData converted = OrvFromWallSeconds(local.FromUtc(zone->ToUtc(OrvWallSeconds(value))));
    converted.Set(converted.Year(), converted.Month(), converted.Day(), converted.Hour(), converted.Minute(),
                  converted.Second(), ms);
    value = converted;
    return true;
}

bool OrvZones::FromLocal(const OrvCalTime& form, ZafUTimeData& value) const
{
    const OrvZoneTable* zone = TableOf(form);
    if (!zone || !value.Year()) return false;
    const OrvZoneTable& local = Local();
    if (zone == &local) return true;
    value = OrvFromWallSeconds(zone->FromUtc(local.ToUtc(OrvWallSeconds(value))));
    return true;
}

const OrvZones& OrvZonesOf(const OrvCalendarComponent* component)
{
    static const OrvZones databaseOnly;
    if (component && component->document) return component->document->zones;
    return databaseOnly;
}
