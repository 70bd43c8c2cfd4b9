#!/usr/bin/env python3
"""Prints the events of a calendar file as python-icalendar reads them, one
JSON line each, sorted, with times as instants (UTC) where they have a zone:
UID, RECURRENCE-ID, SUMMARY, DESCRIPTION, LOCATION, start, end, all-day,
RRULE, EXDATE, RDATE and the alarms' actions and triggers. Two files with
the same events print the same lines. With --file-zones a zoned start or
end is read through the file's own VTIMEZONE of its TZID (not the zone
database's), so the lines show what a program that goes by the file
makes of the times. With --occurrences YEAR (which implies --file-zones)
it prints instead "UID START" for each occurrence of each event (DTSTART
and RRULE) in that year, zoned starts as UTC instants."""
import datetime
import json
import re
import sys

import dateutil.rrule
import icalendar


def instant(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            return value.astimezone(datetime.timezone.utc).strftime("%Y%m%dT%H%M%SZ")
        return value.strftime("%Y%m%dT%H%M%S")
    if isinstance(value, datetime.date):
        return value.strftime("%Y%m%d")
    if isinstance(value, datetime.timedelta):
        return "duration %d" % value.total_seconds()
    return str(value)


def times(prop):
    if prop is None:
        return []
    props = prop if isinstance(prop, list) else [prop]
    found = []
    for p in props:
        for d in p.dts:
            found.append(instant(d.dt))
    return sorted(found)


def text(component, name):
    value = component.get(name)
    return None if value is None else str(value)


def rule(component):
    value = component.get("RRULE")
    if value is None:
        return None
    parts = {}
    for key, values in value.items():
        parts[key] = [instant(v) if key == "UNTIL" else str(v) for v in values]
    return parts


FILE_ZONES = {}


def zoned(prop):
    """The value of a time property, through the file's definition of its
    zone when --file-zones asks for that."""
    value = prop.dt
    tzid = prop.params.get("TZID") if hasattr(prop, "params") else None
    if FILE_ZONES and tzid and isinstance(value, datetime.datetime):
        if str(tzid) not in FILE_ZONES:
            raise SystemExit("no VTIMEZONE for %s" % tzid)
        value = FILE_ZONES[str(tzid)].localize(value.replace(tzinfo=None))
    return value


def event(component):
    start = component.get("DTSTART")
    start_value = zoned(start) if start is not None else None
    all_day = isinstance(start_value, datetime.date) and not isinstance(start_value, datetime.datetime)
    if component.get("DTEND") is not None:
        end_value = zoned(component.get("DTEND"))
    elif component.get("DURATION") is not None:
        end_value = start_value + component.get("DURATION").dt
    elif all_day:
        end_value = start_value + datetime.timedelta(days=1)
    else:
        end_value = start_value
    alarms = sorted(
        (str(a.get("ACTION")), instant(a.get("TRIGGER").dt) if a.get("TRIGGER") is not None else None)
        for a in component.walk("VALARM"))
    rid = component.get("RECURRENCE-ID")
    return {
        "uid": text(component, "UID"),
        "recurrence-id": instant(rid.dt) if rid is not None else None,
        "summary": text(component, "SUMMARY"),
        "description": text(component, "DESCRIPTION"),
        "location": text(component, "LOCATION"),
        "start": instant(start_value) if start_value is not None else None,
        "end": instant(end_value) if end_value is not None else None,
        "all-day": all_day,
        "rrule": rule(component),
        "exdate": times(component.get("EXDATE")),
        "rdate": times(component.get("RDATE")),
        "alarms": alarms,
    }


def occurrences(component, year):
    """Starts of the event's occurrences in the year, as (uid, instant)."""
    start = zoned(component.get("DTSTART"))
    uid = text(component, "UID")
    if component.get("RRULE") is None:
        return [(uid, instant(start))] if start.year == year else []
    naive = start.replace(tzinfo=None) if isinstance(start, datetime.datetime) else start
    rule = dateutil.rrule.rrulestr(component.get("RRULE").to_ical().decode(), dtstart=naive)
    found = []
    for n, when in enumerate(rule):
        if when.year > year or n > 100000:
            break
        if when.year == year:
            if isinstance(start, datetime.datetime) and start.tzinfo is not None:
                when = start.tzinfo.localize(when) if hasattr(start.tzinfo, "localize") else when.replace(
                    tzinfo=start.tzinfo)
            found.append((uid, instant(when)))
    return found


def main():
    args = sys.argv[1:]
    year = None
    if args[:1] == ["--occurrences"]:
        year = int(args[1])
        args = ["--file-zones"] + args[2:]
    file_zones = args[:1] == ["--file-zones"]
    data = open(args[-1], "rb").read()
    # Unfolded as bytes first: a fold may split a UTF-8 character.
    data = re.sub(rb"\r?\n[ \t]", b"", data)
    calendar = icalendar.Calendar.from_ical(data.decode("utf-8"))
    if file_zones:
        for zone in calendar.walk("VTIMEZONE"):
            FILE_ZONES[str(zone["TZID"])] = zone.to_tz()
    if year is not None:
        for uid, when in sorted(o for c in calendar.walk("VEVENT") for o in occurrences(c, year)):
            print(uid, when)
        return
    lines = [json.dumps(event(c), sort_keys=True, ensure_ascii=False) for c in calendar.walk("VEVENT")]
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main()
