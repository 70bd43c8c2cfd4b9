// Recurrence rules judged by two other programs: a few hundred generated
// rules (every frequency, every BY part, COUNT and UNTIL, WKST, intervals)
// are expanded by the program, by libical and by python-dateutil over a
// window of years; wherever libical and dateutil give the same dates, the
// program must give them too, date by date.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "model/OrvPairTokenizer.h"
#include "model/OrvRRule.h"
#include "CommandRun.h"

namespace fs = std::filesystem;

namespace {

struct GeneratedRule {
    std::string id;
    std::string start;
    std::string end; // the horizon of the comparison
    std::string text;
};

// Draws from a seeded engine without the library's distributions, whose
// results differ between standard libraries.
class Draw {
public:
    explicit Draw(uint32_t seed) : engine_(seed) {}
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    int NonZero(int high) { return (Chance(30) ? -1 : 1) * Between(1, high); }

private:
    std::mt19937 engine_;
};

std::string Stamp(int y, int mo, int d, int h, int mi, int s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", y, mo, d, h, mi, s);
    return text;
}

std::string Stamp(const ZafUTimeData& t) { return Stamp(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()); }

std::string List(Draw& draw, int most, const std::function<int()>& value)
{
    std::string out;
    const int n = draw.Between(1, most);
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += std::to_string(value());
    }
    return out;
}

GeneratedRule Generate(Draw& draw, int index)
{
    static const char* const days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    static const char* const names[] = {"", "SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    // Frequencies by weight: the coarse ones are the common ones.
    const int pick = draw.Below(100);
    const int freq = pick < 6 ? 1 : pick < 12 ? 2 : pick < 19 ? 3 : pick < 32 ? 4 : pick < 50 ? 5 : pick < 76 ? 6 : 7;
    GeneratedRule rule;
    rule.id = "r" + std::to_string(index);
    ZafUTimeData start(draw.Between(2024, 2026), draw.Between(1, 12), draw.Between(1, 28), draw.Between(0, 23),
                       draw.Chance(50) ? 0 : draw.Between(0, 59), draw.Chance(85) ? 0 : draw.Between(0, 59));
    rule.start = Stamp(start);
    // A window that keeps the dates of one rule in the thousands at most.
    static const int64_t spans[] = {0, 3600, 2 * 86400, 20 * 86400, 400 * 86400, 800 * 86400,
                                    4 * 366 * 86400LL, 12 * 366 * 86400LL};
    ZafUTimeData end = start;
    end.AddSeconds(spans[freq]);
    rule.end = Stamp(end);

    std::string text = std::string("FREQ=") + names[freq];
    if (draw.Chance(35)) text += ";INTERVAL=" + std::to_string(draw.Between(2, freq <= 3 ? 17 : 4));
    const int limit = draw.Below(100);
    if (limit < 40) {
        text += ";COUNT=" + std::to_string(draw.Between(1, 40));
    } else if (limit < 70) {
        ZafUTimeData until = start;
        until.AddSeconds(draw.Between(0, 1000) * (spans[freq] / 1000));
        text += ";UNTIL=" + Stamp(until);
    }
    const bool yearly = freq == 7, monthly = freq == 6, small = freq <= 3;
    // Below a day a window of hours or days rarely meets a day a BY part
    // of days names.
    if (draw.Chance(yearly ? 45 : small ? 8 : 20)) text += ";BYMONTH=" + List(draw, 3, [&] { return draw.Between(1, 12); });
    if (yearly && draw.Chance(15)) text += ";BYWEEKNO=" + List(draw, 3, [&] { return draw.NonZero(53); });
    if ((yearly || small) && draw.Chance(small ? 5 : 15))
        text += ";BYYEARDAY=" + List(draw, 3, [&] { return draw.NonZero(366); });
    if (freq != 5 && draw.Chance(small ? 8 : 30)) text += ";BYMONTHDAY=" + List(draw, 3, [&] { return draw.NonZero(31); });
    if (draw.Chance(small ? 15 : 45)) {
        std::string list;
        const int n = draw.Between(1, 3);
        for (int i = 0; i < n; ++i) {
            if (i) list += ',';
            if ((monthly || yearly) && draw.Chance(50)) list += std::to_string(draw.NonZero(monthly ? 5 : 53));
            list += days[draw.Below(7)];
        }
        text += ";BYDAY=" + list;
    }
    if (draw.Chance(freq >= 4 ? 20 : 35)) text += ";BYHOUR=" + List(draw, 3, [&] { return draw.Between(0, 23); });
    if (draw.Chance(freq >= 4 ? 10 : 35)) text += ";BYMINUTE=" + List(draw, 3, [&] { return draw.Between(0, 59); });
    if (draw.Chance(freq >= 3 ? 5 : 35)) text += ";BYSECOND=" + List(draw, 3, [&] { return draw.Between(0, 59); });
    if (draw.Chance(25)) text += ";BYSETPOS=" + List(draw, 2, [&] { return draw.NonZero(5); });
    if (draw.Chance(40)) text += std::string(";WKST=") + days[draw.Below(7)];
    rule.text = text;
    return rule;
}

// The judge's dates per rule id.
std::map<std::string, std::vector<std::string>> Judge(const std::string& command, const std::string& input)
{
    std::map<std::string, std::vector<std::string>> dates;
    CommandRun run = Command(command + " < " + input);
    EXPECT_EQ(run.status, 0) << command;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id, word;
        words >> id;
        std::vector<std::string>& list = dates[id];
        while (words >> word) list.push_back(word);
    }
    return dates;
}

std::vector<std::string> Ours(const GeneratedRule& rule)
{
    OrvRRule r;
    r.Parse(rule.text);
    std::vector<std::string> out;
    const OrvCalTime start = OrvReadDateTime(rule.start);
    r.Expand(start, start, {}, {}, OrvReadDateTime(rule.end),
             [&out](const ZafUTimeData& s, const ZafUTimeData&) { out.push_back(Stamp(s)); });
    return out;
}

bool Usable(const std::vector<std::string>& dates)
{
    for (const std::string& d : dates)
        if (d == "error" || d == "toomany") return false;
    return true;
}

std::string Joined(const std::vector<std::string>& dates)
{
    std::string out;
    for (size_t i = 0; i < dates.size() && i < 12; ++i) out += (i ? " " : "") + dates[i];
    if (dates.size() > 12) out += " ... (" + std::to_string(dates.size()) + ")";
    return out;
}

TEST(RulesJudged, AgreeWithLibicalAndDateutilWhereTheyAgree)
{
#ifndef ORV_RULE_JUDGE
    GTEST_SKIP() << "libical is not installed";
#else
    if (Command("/usr/bin/python3 -c 'import dateutil' 2>/dev/null").status != 0)
        GTEST_SKIP() << "python-dateutil is not installed";
    const std::string input = (fs::temp_directory_path() / ("orvrules." + std::to_string(::getpid()))).string();
    std::vector<GeneratedRule> rules;
    Draw draw(20261213);
    for (int i = 0; i < 600; ++i) rules.push_back(Generate(draw, i));
    {
        std::ofstream out(input);
        for (const GeneratedRule& r : rules) out << r.id << ' ' << r.start << ' ' << r.end << ' ' << r.text << '\n';
    }
    // Both judges at once: dateutil takes its time on rules that match
    // rarely.
    const std::string libicalOut = input + ".libical", dateutilOut = input + ".dateutil";
    CommandRun both = Command(std::string("(") + ORV_RULE_JUDGE + " < " + input + " > " + libicalOut +
                              " & /usr/bin/python3 " + ORV_RULE_JUDGE_PY + " < " + input + " > " + dateutilOut +
                              "; wait)");
    ASSERT_EQ(both.status, 0);
    auto libical = Judge("cat", libicalOut);
    auto dateutil = Judge("cat", dateutilOut);
    // ORV_KEEP_RULES=1 keeps the rules and the judges' answers for a look.
    if (!std::getenv("ORV_KEEP_RULES"))
        for (const std::string& file : {input, libicalOut, dateutilOut}) fs::remove(file);

    int agreed = 0, mismatched = 0;
    std::map<std::string, int> agreedByFrequency;
    for (const GeneratedRule& r : rules) {
        const auto& a = libical[r.id];
        const auto& b = dateutil[r.id];
        // Silence from both is left out: each library has rules it answers
        // with nothing where RFC 5545 gives dates (libical: YEARLY with
        // BYMONTHDAY and BYDAY; dateutil: BYDAY mixing 1FR and MO), and
        // two such faults can meet on one rule.
        if (!Usable(a) || !Usable(b) || a != b || a.empty()) continue;
        ++agreed;
        ++agreedByFrequency[r.text.substr(5, r.text.find(';') == std::string::npos ? std::string::npos
                                                                                 : r.text.find(';') - 5)];
        const std::vector<std::string> ours = Ours(r);
        if (ours != a && ++mismatched <= 25)
            ADD_FAILURE() << r.text << " from " << r.start << " to " << r.end << "\n  judges: " << Joined(a)
                          << "\n  ours:   " << Joined(ours);
    }
    EXPECT_EQ(mismatched, 0) << "of " << agreed << " rules the judges agree on";
    // The generator must keep giving rules the judges agree on, in every
    // frequency, or the comparison says little.
    EXPECT_GE(agreed, 250) << "of " << rules.size();
    for (const char* freq : {"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"})
        EXPECT_GE(agreedByFrequency[freq], 3) << freq;
    std::printf("rules %zu, judges agree on %d, ours differ on %d\n", rules.size(), agreed, mismatched);
#endif
}

} // namespace
