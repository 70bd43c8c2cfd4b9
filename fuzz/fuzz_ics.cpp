// The calendar reader on arbitrary text, then rebuild, write and read back:
// after one save the calendar file is a fixed point (what is read is
// written again byte for byte), and the export never fails. Read in two
// parts, split at an event line the input chooses, and with its
// occurrences made in two halves, the calendar is the one read and
// expanded on one thread.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    OrvCalendar calendar;
    calendar.horizon.Set(2030, 1, 1, 12, 0, 0, 0);
    OrvReadCalendarTextInParts(calendar, text, text.size());
    calendar.eventsForTwoThreads = static_cast<size_t>(-1);
    calendar.RebuildOccurrences();

    OrvCalendar inParts;
    inParts.horizon = calendar.horizon;
    const size_t from = size ? (static_cast<size_t>(data[0]) * 257 + data[size - 1]) % size : 0;
    OrvReadCalendarTextInParts(inParts, text, from);
    if (inParts.Text() != calendar.Text()) std::abort();
    inParts.eventsForTwoThreads = 2;
    inParts.RebuildOccurrences();
    if (inParts.occurrences.Count() != calendar.occurrences.Count()) std::abort();
    for (OrvElement *a = calendar.occurrences.First(), *b = inParts.occurrences.First(); a && b;
         a = a->Next(), b = b->Next()) {
        const auto* one = static_cast<const OrvEventDate*>(a);
        const auto* two = static_cast<const OrvEventDate*>(b);
        if (!(one->start == two->start) || !(one->end == two->end)) std::abort();
    }
    for (int i = 0; i < calendar.occurrences.Count() && i < 50; ++i)
        calendar.OccurrenceNumber(calendar.occurrences.Item(i));
    OrvCalendar again;
    again.horizon = calendar.horizon;
    const std::string once = calendar.Text();
    again.LoadText(once);
    again.RebuildOccurrences();
    const std::string twice = again.Text();
    OrvCalendar third;
    third.LoadText(twice);
    if (third.Text() != twice) std::abort();
    (void)OrvExportText(again);
    return 0;
}
