// Load + expand through the OrvCalendar model, timed the same way as the
// libical and python-icalendar harnesses: read the file, then expand every
// event up to the same horizon.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "model/OrvCalendar.h"

namespace {

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    // --file: load the way the program loads Calendar.ics, from the file a
    // block at a time (the clock then includes reading the file); the peak
    // resident size is then the document's alone. --one-thread: read and
    // expand on one thread (a large calendar takes two otherwise).
    bool fromFile = false, oneThread = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--file")
            fromFile = true;
        else if (option == "--one-thread")
            oneThread = true;
        else
            argc = 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: orv_expand [--file] [--one-thread] FILE.ics\n");
        return 1;
    }
    const char* path = argv[argc - 1];
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "orv_expand: cannot read %s\n", path);
        return 1;
    }
    // Otherwise the text is in memory before the clock starts, as in the
    // libical harness; one buffer of the file's size, so that the peak
    // resident size is the text once plus the document.
    std::string text;
    if (!fromFile) {
        text.assign(static_cast<size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    in.close();
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    // A document of a kind of its own is read on one thread.
    struct OneThreadCalendar : OrvCalendar {};
    std::unique_ptr<OrvCalendar> document = oneThread ? std::make_unique<OneThreadCalendar>() : std::make_unique<OrvCalendar>();
    OrvCalendar& calendar = *document;
    calendar.horizon.Set(2028, 12, 10, 12, 0, 0, 0);
    if (oneThread) calendar.eventsForTwoThreads = static_cast<size_t>(-1);
    if (fromFile)
        calendar.Load(path);
    else
        calendar.LoadText(text);
    calendar.RebuildOccurrences();
    auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = CpuSeconds();
    // A rule with UNTIL is expanded up to UNTIL, not to the horizon; the
    // other harnesses stop every rule at the horizon, so the occurrences
    // after it are counted apart for the comparison.
    int beyond = 0;
    for (OrvElement* e = calendar.occurrences.First(); e; e = e->Next()) {
        const OrvEventDate* o = static_cast<OrvEventDate*>(e);
        if (o->event->rrule->until.IsSet() && o->start > calendar.horizon) ++beyond;
    }
    // cpu_seconds: user and system time of the process over the same span;
    // on a busy machine it is steadier than the wall clock.
    std::printf("events %zu occurrences %d beyond_horizon %d seconds %.6f cpu_seconds %.6f\n", calendar.events.size(),
                calendar.occurrences.Count(), beyond, std::chrono::duration<double>(t1 - t0).count(), cpu1 - cpu0);
    return 0;
}
