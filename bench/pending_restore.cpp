// Start-up with many unconfirmed changes: the downloaded calendar is read,
// then the file of unconfirmed changes is restored over it (each stored
// event replaces the downloaded copy of the same event), as the main window
// does when it starts. Prints the median time of the restore alone and of
// the whole start-up step, and of reading the file of changes alone.
//   pending_restore [EVENTS [RUNS]]   (defaults 50000 and 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/OrvLocalChanges.h"
#include "model/OrvCalendar.h"

namespace {

// An event as the portal sends it; pending ones carry another summary.
// Every fifth event has no portal id yet (created while offline).
std::string EventText(int i, bool pending)
{
    const int day = 1 + i % 28, month = 1 + (i / 28) % 12;
    char start[32];
    std::snprintf(start, sizeof start, "2027%02d%02dT%02d0000", month, day, 18 + i % 4);
    std::string text = "BEGIN:VEVENT\nUID:orv-" + std::to_string(i) + "@example\n";
    text += std::string("SUMMARY:") + (pending ? "Geändert " : "Salsa Night ") + std::to_string(i) + "\n";
    text += std::string("DTSTART:") + start + "\nDURATION:PT3H\n";
    if (i % 5 != 0 || !pending) text += "X-ORV-EVENTID:" + std::to_string(100000 + i) + "\n";
    text += "X-ORV-LOCATION:ID=12;NAME=\"Tanzhaus am Hafen\";ZIP=48155;CITY=Münster;\n";
    text += "X-ORV-COST:PERUNIT=12.00;TEXT=Ermäßigung für Schüler;\n";
    text += "X-ORV-PUBLISH:STATE=0\nEND:VEVENT\n";
    return text;
}

void Write(const std::string& path, int events, bool pending)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//bench//DE\n";
    for (int i = 0; i < events; ++i) out << EventText(i, pending);
    out << "END:VCALENDAR\n";
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string dir = (std::filesystem::temp_directory_path() / "orv-pending-bench").string();
    std::filesystem::create_directories(dir);
    const std::string downloaded = dir + "/Calendar.ics", pendingFile = dir + "/Calendar.pending";
    Write(downloaded, events, false);
    Write(pendingFile, events, true);

    using Clock = std::chrono::steady_clock;
    std::vector<double> restoreTimes, startTimes, readTimes;
    for (int run = 0; run < runs; ++run) {
        {
            // Reading the file alone, for how much of the restore is the merge.
            const auto r0 = Clock::now();
            OrvCalendar stored;
            stored.Load(pendingFile);
            readTimes.push_back(std::chrono::duration<double>(Clock::now() - r0).count());
        }
        const auto t0 = Clock::now();
        OrvCalendar calendar;
        calendar.Load(downloaded);
        const auto t1 = Clock::now();
        OrvLocalChanges changes(pendingFile);
        const int restored = changes.Restore(calendar);
        const auto t2 = Clock::now();
        // What the start-up does next with them.
        int withoutId = 0;
        for (OrvCalendarComponent* event : changes.Events(calendar))
            if (event->eventId == 0) ++withoutId;
        calendar.RebuildOccurrences();
        const auto t3 = Clock::now();
        const int shown = static_cast<int>(OrvCalendarEvents(calendar).size());
        if (restored != events || shown != events || changes.Count() != events || withoutId != (events + 4) / 5) {
            std::fprintf(stderr, "wrong result: restored %d, shown %d, unconfirmed %d, without id %d\n", restored,
                         shown, changes.Count(), withoutId);
            return 1;
        }
        restoreTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        startTimes.push_back(std::chrono::duration<double>(t3 - t0).count());
    }
    std::filesystem::remove_all(dir);
    std::printf("events %d  runs %d  restore %.3f s (reading the file alone %.3f s)  "
                "load+restore+occurrences %.3f s (medians)\n",
                events, runs, Median(restoreTimes), Median(readTimes), Median(startTimes));
    return 0;
}
