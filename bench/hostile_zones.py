#!/usr/bin/env python3
"""Writes calendars with hostile time-zone parts into a directory.

Each is at most 1 MB; bench/hostile.sh loads and rebuilds every one and
prints time and peak memory. With --seeds the same shapes are cut to the
64 kB the calendar fuzz target reads (its seeds in fuzz/corpus/ics).
Usage: hostile_zones.py [--seeds] DIR
"""
import os
import sys

HEAD = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//hostile//EN\r\n"
TAIL = "END:VCALENDAR\r\n"


def zone(tzid, start="00010101T020000", daylight="FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
         standard="FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", base="+0100", summer="+0200"):
    return ("BEGIN:VTIMEZONE\r\nTZID:%s\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:%s\r\nRRULE:%s\r\nTZOFFSETFROM:%s\r\nTZOFFSETTO:%s\r\nEND:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nDTSTART:%s\r\nRRULE:%s\r\nTZOFFSETFROM:%s\r\nTZOFFSETTO:%s\r\nEND:STANDARD\r\n"
            "END:VTIMEZONE\r\n" % (tzid, start, daylight, base, summer, start, standard, summer, base))


def event(uid, start_line):
    return ("BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:e\r\n%s\r\n"
            "RRULE:FREQ=WEEKLY;COUNT=10\r\nEND:VEVENT\r\n" % (uid, start_line))


def offset(minutes):
    sign = "+" if minutes >= 0 else "-"
    minutes = abs(minutes)
    return "%s%02d%02d" % (sign, minutes // 60, minutes % 60)


def fill(limit, make):
    """Pieces make(i) joined while the whole stays within limit."""
    parts, size, i = [], 0, 0
    while True:
        piece = make(i)
        if size + len(piece) > limit:
            return "".join(parts)
        parts.append(piece)
        size += len(piece)
        i += 1


def files(limit):
    room = limit - 200
    flood = "FREQ=YEARLY;BYMONTH=" + ",".join(["3"] * 20000) + ";BYDAY=-1SU"
    yield "flood_unused", zone("Flood", daylight=flood) + event("a", "DTSTART:20270701T100000")
    yield "flood_used", zone("Flood", daylight=flood) + event("a", "DTSTART;TZID=Flood:20270701T100000")

    count = min(2000, room // (len(zone("Z0000")) + len(event("u0000", "DTSTART;TZID=Z0000:20270701T100000"))))
    body = "".join(zone("Z%d" % i) for i in range(count))
    yield "zones%d_unused" % count, body + event("a", "DTSTART:20270701T100000")
    body += "".join(event("u%d" % i, "DTSTART;TZID=Z%d:20270701T100000" % i) for i in range(count))
    yield "zones%d_used" % count, body

    # Every zone different (its offsets) and every day of every month a
    # change, each used by an event: as many as fit in 1 MB.
    days = ",".join(str(d) for d in range(1, 32))
    every = "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=" + days
    yield "zones_varied_every_day", fill(room, lambda i: (
        zone("V%d" % i, daylight=every, standard=every, base=offset(i % 1400 - 700), summer=offset(i % 1400 - 699))
        + event("v%d" % i, "DTSTART;TZID=V%d:20270701T100000" % i)))

    slashes = min(100000, (room - 300) // 4)
    yield "tzid_long", event("l", "DTSTART;TZID=" + "a/" * slashes + ":20270701T100000")
    half = slashes // 2 if limit < 1000000 else slashes
    yield "tzid_long_defined", (zone("a/" * half) + event("l", "DTSTART;TZID=" + "a/" * half + ":20270701T100000"))

    yield "tzids_many", fill(room, lambda i: event("n%d" % i, "DTSTART;TZID=Some/Zone%d:20270701T100000" % i))


def main():
    args = sys.argv[1:]
    seeds = args[:1] == ["--seeds"]
    if seeds:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    os.makedirs(args[0], exist_ok=True)
    for name, body in files(65000 if seeds else 1000000):
        text = HEAD + body + TAIL
        if seeds:
            name = "hostile-zone-" + name.replace("_", "-")
        with open(os.path.join(args[0], name + ".ics"), "w", newline="") as out:
            out.write(text)
        print("%-24s %8d bytes" % (name, len(text.encode())))


if __name__ == "__main__":
    main()
