/* Reads a calendar file with libical and reports what libical finds wrong
 * with it: parse errors and RFC 5545 restriction violations, one per line
 * ("error: ..."), then "errors N" and "events N". With --occurrences YEAR
 * it prints instead the starts of the events' occurrences in that year
 * (DTSTART and RRULE), "UID START" each, the start as a UTC instant through
 * the file's own VTIMEZONE definitions (floating and whole-day starts as
 * written). Exit status 0 when the file could be read, 1 when
 * not, 2 on wrong use. */
#include <libical/ical.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole file into one NUL-terminated buffer. The buffer doubles whenever it fills,
   keeping one spare byte for the terminator. Returns NULL if the file cannot be opened or an
   allocation fails. */
static char* ReadAll(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    size_t size = 0, room = 65536;
    char* text = malloc(room + 1);
    size_t n;
    while (text && (n = fread(text + size, 1, room - size, file)) > 0) {
        size += n;
        if (size == room) {
            room *= 2;
            char* bigger = realloc(text, room + 1);
            if (!bigger) {
                free(text);
                text = NULL;
            }
            text = bigger;
        }
    }
    fclose(file);
    if (text) text[size] = '\0';
    return text;
}

/* Walks the component tree depth first. It counts VEVENTs into events and prints and counts each
   X-LIC-ERROR property, which is how libical records both parse errors and restriction violations. */
static int Report(icalcomponent* component, int* events)
{
    int errors = 0;
    if (icalcomponent_isa(component) == ICAL_VEVENT_COMPONENT) ++*events;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        printf("error: %s: %s\n", icalcomponent_kind_to_string(icalcomponent_isa(component)),
               icalproperty_get_xlicerror(p));
        ++errors;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        errors += Report(c, events);
    return errors;
}

/* Date values and floating times have no zone and are not UTC, so they are printed as written.
   Zoned or UTC times are converted to UTC and printed with a trailing Z. */
static void PrintStart(const char* uid, struct icaltimetype start)
{
    if (!icaltime_is_date(start) && (start.zone || icaltime_is_utc(start))) {
        start = icaltime_convert_to_zone(start, icaltimezone_get_utc_timezone());
        printf("%s %04d%02d%02dT%02d%02d%02dZ\n", uid ? uid : "", start.year, start.month, start.day, start.hour,
               start.minute, start.second);
    } else {
        printf("%s %s\n", uid ? uid : "", icaltime_as_ical_string(start));
    }
}

/* Prints a plain event only if its DTSTART lies in the year. A recurring event is expanded from
   DTSTART until the iterator runs out or passes the year. The expansion is capped at 100000 steps,
   so an endless rule still terminates. */
static void Occurrences(icalcomponent* component, int year)
{
    if (icalcomponent_isa(component) == ICAL_VEVENT_COMPONENT) {
        const struct icaltimetype start = icalcomponent_get_dtstart(component);
        const char* uid = icalcomponent_get_uid(component);
        icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
        if (!rule) {
            if (start.year == year) PrintStart(uid, start);
        } else {
            icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
            struct icaltimetype next;
            for (int n = 0; it && n < 100000; ++n) {
                next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next) || next.year > year) break;
                if (next.year == year) PrintStart(uid, next);
            }
            if (it) icalrecur_iterator_free(it);
        }
    }
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        Occurrences(c, year);
}

int main(int argc, char** argv)
{
    /* year is nonzero only for the four-argument form. A year of 0 or a non-numeric one therefore
       falls into the usage error, unless exactly one argument was given. */
    const int year = argc == 4 && strcmp(argv[1], "--occurrences") == 0 ? atoi(argv[2]) : 0;
    if (argc != 2 && !year) {
        fprintf(stderr, "usage: ics_check [--occurrences YEAR] FILE.ics\n");
        return 2;
    }
    /* In both forms the file is the last argument. */
    char* text = ReadAll(argv[argc - 1]);
    if (!text) {
        fprintf(stderr, "ics_check: cannot read %s\n", argv[argc - 1]);
        return 1;
    }
    /* Keeps libical's errors from aborting the process, so problems end up as X-LIC-ERROR
       properties instead. */
    icalerror_set_errors_are_fatal(0);
    icalcomponent* root = icalparser_parse_string(text);
    free(text);
    /* Even an empty parse prints the three-line summary and exits 0. A caller reading "errors N"
       therefore always finds it. */
    if (!root) {
        printf("error: nothing parsed\nerrors 1\nevents 0\n");
        return 0;
    }
    if (year) {
        Occurrences(root, year);
        icalcomponent_free(root);
        return 0;
    }
    int events = 0, errors = 0, calendars = 0;
    /* The root is either a single VCALENDAR or an XROOT that wraps several. The restriction check
       must run before Report so that its X-LIC-ERROR properties are counted. */
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        icalrestriction_check(root);
        calendars = 1;
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
            icalrestriction_check(c);
            ++calendars;
        }
    }
    if (calendars == 0) {
        printf("error: no VCALENDAR\n");
        ++errors;
    }
    errors += Report(root, &events);
    printf("errors %d\nevents %d\n", errors, events);
    icalcomponent_free(root);
    return 0;
}
