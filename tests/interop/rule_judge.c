/* Expands recurrence rules with libical. Reads lines "ID DTSTART END RULE"
 * (floating times, RULE without spaces) from standard input and prints "ID"
 * followed by every date of the rule from DTSTART up to END, or "error"
 * when libical refuses the rule or takes more than a second (it loops
 * for ever on some rules), or "toomany" after 5000 dates. Each rule is
 * expanded in a child process of its own. */
#include <libical/ical.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static void Expand(const char* id, const char* start, const char* end, const char* rule);

int main(void)
{
    static char line[65536], rule[65536];
    char id[64], start[32], end[32];
    icalerror_set_errors_are_fatal(0);
    while (fgets(line, sizeof line, stdin)) {
        if (sscanf(line, "%63s %31s %31s %65535s", id, start, end, rule) != 4) continue;
        fflush(stdout);
        int channel[2];
        if (pipe(channel) != 0) return 1;
        pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(channel[0]);
            dup2(channel[1], 1);
            alarm(1);
            Expand(id, start, end, rule);
            fflush(stdout);
            _exit(0);
        }
        close(channel[1]);
        char* text = NULL;
        size_t size = 0;
        FILE* from = open_memstream(&text, &size);
        char chunk[65536];
        ssize_t n;
        while ((n = read(channel[0], chunk, sizeof chunk)) > 0) fwrite(chunk, 1, (size_t)n, from);
        close(channel[0]);
        fclose(from);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            fputs(text, stdout);
        else
            printf("%s error\n", id);
        free(text);
    }
    return 0;
}

static void Expand(const char* id, const char* start, const char* end, const char* rule)
{
    {
        const struct icaltimetype first = icaltime_from_string(start);
        const struct icaltimetype last = icaltime_from_string(end);
        struct icalrecurrencetype r = icalrecurrencetype_from_string(rule);
        icalerror_clear_errno();
        printf("%s", id);
        icalrecur_iterator* it = r.freq == ICAL_NO_RECURRENCE ? NULL : icalrecur_iterator_new(r, first);
        if (!it) {
            printf(" error\n");
            return;
        }
        int n = 0;
        for (struct icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            if (icaltime_compare(t, last) > 0) break;
            if (++n > 5000) {
                printf(" toomany");
                break;
            }
            printf(" %s", icaltime_as_ical_string(t));
        }
        icalrecur_iterator_free(it);
        printf("\n");
    }
}
