#include "views/OrvViewModel.h"

#include "app/OrvCalendarConfig.h"
#include "model/OrvCalendar.h"
#include "views/OrvCalendarGrid.h"

#include <utility>

namespace {

// The event's first category, 0 for none: it decides colour and showing.
int FirstCategory(const OrvCalendarComponent* event)
{
    return event && event->categories.Count() > 0 ? event->categories.Item(0)->id : 0;
}

}  // namespace

OrvDayItem OrvDayItemOf(OrvEventDate* date)
{
    OrvDayItem item;
    item.date = date;
    if (!date) return item;
    item.start = date->start;
    OrvCalendarComponent* event = date->event;
    if (!event) return item;
    event->GetText(ORVP_SUMMARY, item.summary, ORV_REQUEST_VALUE);
    item.firstCategory = FirstCategory(event);
    item.publishState = static_cast<int>(event->publish.state);
    // Read through the read-only view: showing an event makes nothing.
    const OrvComponentExtras& extra = std::as_const(*event).Extra();
    item.hasHighlightEntry = extra.highlights.FindAt(date->start) != nullptr;
    item.highlightLevel = extra.highlights.Level(date->start);
    item.supraRegional = extra.supraRegional != 0;
    item.allDay = event->dtStart.dateOnly;
    return item;
}

std::vector<OrvDayItem> OrvCalendarDayItems(OrvCalendar* calendar, const ZafUTimeData& day)
{
    std::vector<OrvDayItem> items;
    if (!calendar) return items;
    if (calendar->occurrences.Count() == 0) calendar->RebuildOccurrences();
    for (OrvEventDate* date : calendar->OccurrencesOn(day)) items.push_back(OrvDayItemOf(date));
    return items;
}

std::vector<OrvEventDate*> OrvShownDayDates(OrvCalendar* calendar, const ZafUTimeData& day, OrvCalendarConfig* config)
{
    std::vector<OrvEventDate*> dates;
    if (!calendar) return dates;
    if (calendar->occurrences.Count() == 0) calendar->RebuildOccurrences();
    const std::span<OrvEventDate* const> onDay = calendar->OccurrencesOn(day);
    dates.reserve(onDay.size());
    // The dates of a day share a few categories: the answer for the last
    // one is kept instead of searching the category table for each date.
    int lastCategory = -1;
    bool lastShown = false;
    for (OrvEventDate* date : onDay) {
        const int category = FirstCategory(date ? date->event : nullptr);
        if (category != lastCategory) {
            lastCategory = category;
            lastShown = OrvCategoryShown(config, category);
        }
        if (lastShown) dates.push_back(date);
    }
    return dates;
}

bool OrvCategoryShown(OrvCalendarConfig* config, int firstCategory)
{
    if (firstCategory == 0 || !config) return false;
    const OrvCategoryRow* row = config->GetCategoryRow(firstCategory);
    return row && row->id != 0 && row->shown;
}

