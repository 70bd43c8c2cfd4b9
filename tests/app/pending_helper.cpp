// A second program for the tests of the unconfirmed-changes file and the
// data directory's lock, so that two processes meet as two running
// programs would.
//   save PATH TAG COUNT ROUNDS  saves COUNT unconfirmed events "TAG-n" ROUNDS
//                               times; exit 0 when every save succeeded
//   lock DIR                    takes the directory's lock, prints
//                               "locked PID" and holds it until standard
//                               input ends (at most 60 s); prints "held PID"
//                               or "failed REASON" and exits 3 otherwise
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OrvDataLock.h"
#include "OrvLocalChanges.h"
#include "model/OrvCalendar.h"

namespace {

int Save(const std::string& path, const std::string& tag, int count, int rounds)
{
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\n";
    for (int i = 0; i < count; ++i)
        text += "BEGIN:VEVENT\nUID:" + tag + "-" + std::to_string(i) + "\nSUMMARY:" + tag + " " + std::to_string(i) +
                "\nDTSTART:20270105T200000\nDTEND:20270105T230000\nEND:VEVENT\n";
    text += "END:VCALENDAR\n";
    OrvCalendar calendar;
    calendar.LoadText(text);
    OrvLocalChanges changes(path);
    for (OrvCalendarComponent* event : OrvCalendarEvents(calendar)) changes.Add(*event);
    if (changes.Count() != count) return 2;
    int failed = 0;
    for (int round = 0; round < rounds; ++round)
        if (changes.Save(calendar) != 0) ++failed;
    if (failed) std::fprintf(stderr, "%d of %d saves failed\n", failed, rounds);
    return failed ? 1 : 0;
}

int Lock(const std::string& dir)
{
    OrvDataLock lock;
    switch (lock.Acquire(dir)) {
    case OrvDataLock::Taken: break;
    case OrvDataLock::Held: std::printf("held %ld\n", lock.Holder()); return 3;
    case OrvDataLock::Failed: std::printf("failed %s\n", lock.Reason().c_str()); return 3;
    }
    std::printf("locked %ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);
    pollfd in{0, POLLIN, 0};
    for (int waited = 0; waited < 60000; waited += 100) {
        if (::poll(&in, 1, 100) > 0) {
            char c;
            if (::read(0, &c, 1) <= 0) break;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && !std::strcmp(argv[1], "save"))
        return Save(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 3 && !std::strcmp(argv[1], "lock")) return Lock(argv[2]);
    std::fprintf(stderr, "usage: %s save PATH TAG COUNT ROUNDS | lock DIR\n", argv[0]);
    return 64;
}
