/*
 * Brings an imported calendar into the portal's shape. OrvNormaliseImport walks the events below
 * each top-level calendar component. It gives each event a scene and a category when it has none,
 * resolves its location and organizer, and trims a leading city name from its summary. Location
 * and organizer are looked up through an OrvAddressSource, first from the person already on the
 * event, then from the event's free text. The document's address list is emptied at the start and
 * then collects one entry per name met, so later events with the same name reuse that entry. An
 * entry left without a portal id makes the whole import return -1.
 */
#include "portal/OrvImportNormaliser.h"

#include "app/OrvCalendarConfig.h"
#include "base/OrvText.h"
#include "model/OrvCalendar.h"
#include "model/OrvModelLookup.h"
#include "portal/OrvLocationAnalysis.h"
#include "portal/OrvWebServiceJoomla.h"

// Both address source methods pass their arguments straight to the portal client and return its
// code unchanged.
int OrvPortalAddressSource::ReadAddress(int id, const char* fullName, OrvAddress& address)
{
    return service_.PersonReadAddress(id, fullName, address);
}

int OrvPortalAddressSource::DetectPlace(std::string& country, std::string& zip, std::string& city)
{
    return service_.GeoDetectLocation(country, zip, city);
}

namespace {

// Fills a person (UTF-8) from an address book entry or a portal answer;
// a room the answer does not name stays.
void FillPerson(OrvPerson& person, const OrvAddress& address)
{
    // The room is saved first because the assignment below replaces every field of the person.
    std::string room = person.room01;
    person = address.Person();
    if (person.room01.empty()) person.room01 = room;
}

OrvAddress* NewAddress(const char* type)
{
    OrvAddress* address = new OrvAddress;
    address->type = type;
    return address;
}

// Accepts null. An address in the book without a portal id counts as unknown.
bool HasPortalId(const OrvAddress* address) { return address && address->portalId != 0; }

void NormaliseLocation(OrvCalendar& document, OrvCalendarComponent& event, OrvAddressSource& portal)
{
    OrvPerson& location = event.locationRecord;
    // A location record that already has an id is taken as resolved and left as it is.
    if (location.id != 0) return;
    // A named location record is resolved first. The free-text location is analysed only when that
    // record has no name.
    if (OrvResolveImportPerson(document, event, 1, portal)) return;
    if (event.location.empty()) return;

    OrvLocationAnalysis analysis(event.location);
    // A place without a name is still a place the portal does not know: it
    // gets its entry (and the import its -1), so that the user can name it.
    std::string name = analysis.NAME;
    // A name already in the book, from an earlier event of this import, is reused. Its data is
    // copied only if it has a portal id, and no second entry is added.
    if (OrvAddress* known = document.addresses.FindByName(name)) {
        if (HasPortalId(known)) FillPerson(location, *known);
        return;
    }
    OrvAddress* entry = NewAddress("location");
    // Nobody can be found by an empty name; the portal is not asked.
    if (!name.empty() && portal.ReadAddress(0, name.c_str(), *entry) == 0) {
        FillPerson(location, *entry);
    } else {
        entry->name = name;
        entry->zip = analysis.ZIP;
        entry->city = analysis.CITY;
        entry->country = analysis.COUNTRY;
        entry->street = analysis.STREET;
    }
    // The lookup clears the entry; the kind and the key are set afterwards.
    entry->type = "location";
    entry->key = name;
    document.addresses.Add(entry);
}

void NormaliseOrganizer(OrvCalendar& document, OrvCalendarComponent& event, const OrvAddress& defaultOrganizer,
                        OrvAddressSource& portal)
{
    // The first organizer, if it has a name, is resolved like the location. Only otherwise does
    // the free-text organizer field count.
    if (OrvResolveImportPerson(document, event, 2, portal)) return;
    if (!event.organizer.empty()) {
        std::string name = event.organizer;
        if (OrvAddress* known = document.addresses.FindByName(name)) {
            if (HasPortalId(known)) event.organizers.push_back(known->Person());
            return;
        }
        OrvAddress* entry = NewAddress("organizer");
        // A non-empty organizer name is always sent to the portal. A miss keeps only the name in
        // the new entry and adds no organizer to the event.
        if (portal.ReadAddress(0, name.c_str(), *entry) == 0) {
            event.organizers.push_back(entry->Person());
        } else {
            entry->name = name;
        }
        entry->type = "organizer";
        document.addresses.Add(entry);
        return;
    }
    // With no organizer text, the profile's default organizer is used if the portal knew it.
    // Failing that, a resolved location record stands in as the organizer.
    if (defaultOrganizer.portalId != 0)
        event.organizers.push_back(defaultOrganizer.Person());
    else if (event.locationRecord.id != 0)
        event.organizers.push_back(event.locationRecord);
}

// "Berlin: Salsa Night" at a location in Berlin becomes "Salsa Night".
void CutCityPrefix(OrvCalendarComponent& event)
{
    const OrvPerson& location = event.locationRecord;
    // Applies only to a resolved location. With city "Berlin" and summary "Berlin: Salsa Night",
    // end moves past the colon and space to 8, and those 8 characters are erased.
    if (location.id == 0) return;
    const std::string& city = location.city;
    if (event.summary.compare(0, city.size(), city) != 0) return;
    size_t end = city.size();
    while (end < event.summary.size() && (event.summary[end] == ':' || event.summary[end] == ' ')) ++end;
    event.summary.erase(0, end);
}

} // namespace

bool OrvResolveImportPerson(OrvCalendar& document, OrvCalendarComponent& event, int which, OrvAddressSource& portal)
{
    OrvPerson* person = nullptr;
    // which 1 picks the location record and 2 the first organizer. Any other value, or an empty
    // organizer list, gives false.
    if (which == 1)
        person = &event.locationRecord;
    else if (which == 2 && !event.organizers.empty())
        person = &event.organizers.front();
    if (!person || person->name.empty()) return false;

    std::string name = person->name;
    OrvAddress answer;
    // Sources are tried in order: the portal by name, then the document's book. A new entry is
    // made only when both miss.
    if (portal.ReadAddress(0, name.c_str(), answer) == 0) {
        FillPerson(*person, answer);
        return true;
    }
    if (OrvAddress* known = document.addresses.FindByName(name)) {
        FillPerson(*person, *known);
        return true;
    }
    // The city is requested only when zip and country are known and the city is missing. A failed
    // or empty answer leaves it empty.
    if (!person->zip.empty() && !person->country.empty() && person->city.empty()) {
        std::string country = person->country;
        std::string zip = person->zip;
        std::string city;
        // A reply that is no UTF-8 comes from an older portal in Windows-1252.
        if (portal.DetectPlace(country, zip, city) == 0 && !city.empty()) person->city = OrvLegacyToUTF8(city);
    }
    // The new entry copies the person's fields, including a city just detected. The result is
    // still true, so callers skip their own fallback.
    OrvAddress* entry = NewAddress(which == 1 ? "location" : "organizer");
    entry->name = name;
    entry->zip = person->zip;
    entry->city = person->city;
    entry->country = person->country;
    entry->street = person->street;
    document.addresses.Add(entry);
    return true;
}

int OrvNormaliseImport(OrvCalendar& document, const OrvICalImportElement& profile, OrvAddressSource& portal)
{
    OrvAddress defaultOrganizer;
    // The reset ensures a failed read leaves nothing from the portal in the default organizer.
    if (profile.person2ID != 0 && portal.ReadAddress(profile.person2ID, nullptr, defaultOrganizer) != 0)
        defaultOrganizer = OrvAddress();

    // The address book is rebuilt from this import alone, so entries from an earlier run cannot be
    // matched by name.
    document.addresses.Destroy();

    for (int c = 0; c < document.components.Count(); ++c) {
        OrvCalendarComponent* calendar = document.Component(c);
        if (!calendar || !calendar->IsA(ORV_VCALENDAR)) continue;
        for (int e = 0; e < calendar->children.Count(); ++e) {
            OrvCalendarComponent* event = calendar->Child(e);
            if (!event || !event->IsA(ORV_VEVENT)) continue;
            // A missing scene gets the profile's scene name and the id looked up for it. A missing
            // category gets the profile's category with an empty name.
            if (event->scenes.Count() == 0)
                event->scenes.Append(OrvLookupSceneID(profile.sceneName.c_str()), profile.sceneName);
            if (event->categories.Count() == 0) event->categories.Append(profile.categoryID, "");
            // Location comes before organizer because the organizer can fall back to the resolved
            // location record. It also comes before the prefix cut, which needs the location's
            // city.
            NormaliseLocation(document, *event, portal);
            NormaliseOrganizer(document, *event, defaultOrganizer, portal);
            CutCityPrefix(*event);
        }
    }

    // A single entry without a portal id is enough for -1. All events are still normalised.
    for (int i = 0; i < document.addresses.Count(); ++i)
        if (document.addresses.Item(i)->portalId == 0) return -1;
    return 0;
}
