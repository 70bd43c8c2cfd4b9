#!/usr/bin/env python3
"""Expands recurrence rules with python-dateutil. Reads lines
"ID DTSTART END RULE" (floating times, RULE without spaces) and prints
"ID" followed by every date of the rule from DTSTART up to END, or "error"
when dateutil refuses the rule or takes more than a second (a rule
that matches nothing walks to the year 9999), or "toomany" after 5000
dates."""
import datetime
import signal
import sys

from dateutil import rrule


class TooLong(Exception):
    pass


def too_long(signum, frame):
    raise TooLong()


signal.signal(signal.SIGALRM, too_long)


def parse(text):
    return datetime.datetime.strptime(text, "%Y%m%dT%H%M%S")


for line in sys.stdin:
    parts = line.split()
    if len(parts) != 4:
        continue
    ident, start, end, text = parts
    out = [ident]
    signal.alarm(1)
    try:
        dates = rrule.rrulestr(text, dtstart=parse(start))
        last = parse(end)
        for n, t in enumerate(dates):
            if t > last:
                break
            if n >= 5000:
                out.append("toomany")
                break
            out.append(t.strftime("%Y%m%dT%H%M%S"))
    except Exception:
        out = [ident, "error"]
    signal.alarm(0)
    print(" ".join(out))
