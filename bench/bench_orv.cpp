// Benchmarks of the calendar model, the month table and the image fit.
// Calendars of 1k, 10k and 50k events come from the same generator as the
// comparison with libical and python-icalendar (bench/orvgen).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "model/OrvCalendar.h"

#ifdef ORV_BENCH_VIEWS
#include <QApplication>

#include "platform/qt/OrvLayoutStorage.h"
#include "views/OrvCalendarTable.h"
#include "views/OrvSharedDate.h"
#endif
#ifdef ORV_BENCH_IMAGE
#include <QImage>

#include "base/OrvImageData.h"
#endif

namespace {

std::string BenchDir()
{
    const char* dir = std::getenv("ORV_BENCH_DATA");
    return dir ? dir : "bench-data";
}

// The generated calendar text of n events (generated on first use).
const std::string& CalendarText(long n)
{
    static std::map<long, std::string> texts;
    auto it = texts.find(n);
    if (it != texts.end()) return it->second;
    std::string path = BenchDir() + "/cal-" + std::to_string(n) + ".ics";
    std::ifstream probe(path);
    if (!probe) {
        std::string cmd = "mkdir -p '" + BenchDir() + "' && '" + ORV_BENCH_ORVGEN + "' " + std::to_string(n) + " '" +
                          path + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot generate %s\n", path.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return texts[n] = s.str();
}

void SetHorizon(OrvCalendar& c)
{
    c.horizon.Set(2028, 12, 10, 12, 0, 0, 0);
}

void BM_Load(benchmark::State& state)
{
    const std::string& text = CalendarText(state.range(0));
    for (auto _ : state) {
        auto c = std::make_unique<OrvCalendar>();
        c->LoadText(text);
        benchmark::DoNotOptimize(c->components.Count());
        // Freeing the document is not part of loading it (the libical
        // harness does not count its free either).
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Save(benchmark::State& state)
{
    OrvCalendar c;
    c.LoadText(CalendarText(state.range(0)));
    std::string path = BenchDir() + "/save-" + std::to_string(state.range(0)) + ".ics";
    for (auto _ : state) benchmark::DoNotOptimize(c.Save(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(CalendarText(state.range(0)).size()));
}

// The RFC 5545 file for other programs, written like Save.
void BM_Export(benchmark::State& state)
{
    OrvCalendar c;
    SetHorizon(c);
    c.LoadText(CalendarText(state.range(0)));
    std::string path = BenchDir() + "/export-" + std::to_string(state.range(0)) + ".ics";
    for (auto _ : state) benchmark::DoNotOptimize(c.Export(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(CalendarText(state.range(0)).size()));
}

void BM_RebuildOccurrences(benchmark::State& state)
{
    OrvCalendar c;
    SetHorizon(c);
    c.LoadText(CalendarText(state.range(0)));
    for (auto _ : state) {
        c.RebuildOccurrences();
        benchmark::DoNotOptimize(c.occurrences.Count());
    }
    state.counters["occurrences"] = c.occurrences.Count();
}

// A hostile calendar: events repeating every hour up to the year 9999.
std::string HostileText(long n)
{
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\n";
    for (long i = 0; i < n; ++i) {
        char lines[256];
        std::snprintf(lines, sizeof lines,
                      "BEGIN:VEVENT\nUID:hostile-%ld\nSUMMARY:Stunde %ld\nDTSTART:2025%02ld%02ldT%02ld0000\n"
                      "DTEND:2025%02ld%02ldT%02ld3000\nRRULE:FREQ=HOURLY;UNTIL=99991231T235959\nEND:VEVENT\n",
                      i, i, 1 + i % 12, 1 + i % 28, i % 24, 1 + i % 12, 1 + i % 28, i % 24);
        text += lines;
    }
    return text + "END:VCALENDAR\n";
}

void BM_RebuildHostile(benchmark::State& state)
{
    OrvCalendar c;
    SetHorizon(c);
    const std::string text = HostileText(state.range(0));
    c.LoadText(text);
    for (auto _ : state) {
        c.RebuildOccurrences();
        benchmark::DoNotOptimize(c.occurrences.Count());
    }
    state.counters["occurrences"] = c.occurrences.Count();
    state.counters["file_kB"] = static_cast<double>(text.size()) / 1024;
}

// The day index made anew, as after every change of the occurrence list
// (the first lookup after an edit pays for it).
void BM_DayIndexBuild(benchmark::State& state)
{
    OrvCalendar c;
    SetHorizon(c);
    c.LoadText(CalendarText(state.range(0)));
    c.RebuildOccurrences();
    const ZafUTimeData day(2026, 6, 1, 12, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        // Any change of the list makes the index stale.
        delete c.occurrences.Subtract(c.occurrences.Add(new OrvEventDate(day, day, nullptr)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.OccurrencesOn(day).size());
    }
}

// The occurrences of the 42 days of a month grid, as the views ask for them.
void BM_MonthGridLookup(benchmark::State& state)
{
    OrvCalendar c;
    SetHorizon(c);
    c.LoadText(CalendarText(state.range(0)));
    c.RebuildOccurrences();
    c.OccurrencesOn(ZafUTimeData(2026, 6, 1));   // the index is made once per rebuild
    for (auto _ : state) {
        size_t found = 0;
        for (int d = 0; d < 42; ++d) {
            ZafUTimeData day(2026, 5, 25, 12, 0, 0);
            day.AddDays(d);
            found += c.OccurrencesOn(day).size();
        }
        benchmark::DoNotOptimize(found);
    }
}

#ifdef ORV_BENCH_VIEWS
// The program's layout storage, so that the entries load their publish and
// highlight images as in the program (absent: entries without images).
void InstallStorage()
{
    static OrvLayoutStorage storage;
    if (OrvLayoutStorage::Installed()) return;
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvCalendar.znc");
    if (storage.Open(file)) OrvLayoutStorage::Install(&storage);
    else std::fprintf(stderr, "no layout storage at %s: entries without images\n", qPrintable(file));
}

// A calendar of n generated events whose first category is one the table
// shows (the generator's numbers are not the portal's), so that the cells
// have entries.
struct MonthTableFixture {
    explicit MonthTableFixture(long n) : date(ZafUTimeData(2026, 6, 15, 12, 0, 0))
    {
        InstallStorage();
        SetHorizon(calendar);
        calendar.LoadText(CalendarText(n));
        calendar.RebuildOccurrences();
        for (OrvCalendarComponent* event : calendar.events) {
            event->categories.Destroy();
            event->categories.Append(101, "Schnupperkurs");
        }
        table.BindDate(&date);
        table.SetCalendar(&calendar);
        table.resize(1200, 800);
        // Shown, so that the cells have their size and make the entries
        // that fit.
        table.show();
        QApplication::processEvents();
    }
    ~MonthTableFixture() { table.BindDate(nullptr); }
    int Entries() const
    {
        int entries = 0;
        for (int i = 0; i < table.CellCount(); ++i) entries += static_cast<int>(table.Cell(i)->Entries().size());
        return entries;
    }
    // What the event loop does after a user's action (deleting widgets,
    // laying out, painting) goes outside the clock, and the next action
    // starts, as in the program, with nothing left waiting.
    static void RunEventLoop(benchmark::State& state)
    {
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        state.ResumeTiming();
    }

    OrvCalendar calendar;
    OrvSharedDate date;
    OrvCalendarTable table;
};

// One month grid: every day cell rebuilds its entries from the document,
// as after every change in the program (the main window rebuilds all).
void BM_MonthTableRebuild(benchmark::State& state)
{
    MonthTableFixture f(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < f.table.CellCount(); ++i) f.table.Cell(i)->RebuildEntries();
        MonthTableFixture::RunEventLoop(state);
    }
    state.counters["entries"] = f.Entries();
}

// The grid built afresh, as when the view mode is chosen: new cells, and
// the entries that fit made for each.
void BM_MonthTableFirstBuild(benchmark::State& state)
{
    MonthTableFixture f(state.range(0));
    for (auto _ : state) {
        f.table.SetViewMode(f.table.ViewMode());
        MonthTableFixture::RunEventLoop(state);
    }
    state.counters["entries"] = f.Entries();
}

// Forward and back in turn (a week in the four-week grid): every cell
// re-dated, its entries showing the events of another day.
void BM_MonthTableForward(benchmark::State& state)
{
    MonthTableFixture f(state.range(0));
    bool forward = true;
    for (auto _ : state) {
        f.table.Event(OrvEvent(forward ? ORV_CMD_FORWARD : ORV_CMD_BACK));
        forward = !forward;
        MonthTableFixture::RunEventLoop(state);
    }
    state.counters["entries"] = f.Entries();
}
#endif

#ifdef ORV_BENCH_IMAGE
// A 6000 x 4000 camera picture fitted into 650 x 650 and saved for upload.
void BM_ImageFit650(benchmark::State& state)
{
    std::string source = BenchDir() + "/photo-6000x4000.jpg";
    std::ifstream probe(source);
    if (!probe) {
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); x += 1)
                image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) * 5) & 255));
        image.save(QString::fromStdString(source), "JPEG", 90);
    }
    std::string target = BenchDir() + "/photo-650.jpg";
    for (auto _ : state) {
        OrvImageData data(source);
        data.LoadImage();
        data.Resize(650, 433, ORV_RESAMPLE_SMOOTH);
        benchmark::DoNotOptimize(data.Save(target, 75));
    }
}
#endif

}  // namespace

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildOccurrences)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
// 3000 events: the hostile file of about 390 kB; 7700: about 1 MB.
BENCHMARK(BM_RebuildHostile)->Arg(300)->Arg(3000)->Arg(7700)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DayIndexBuild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthGridLookup)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
#ifdef ORV_BENCH_VIEWS
BENCHMARK(BM_MonthTableRebuild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthTableFirstBuild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthTableForward)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
#endif
#ifdef ORV_BENCH_IMAGE
BENCHMARK(BM_ImageFit650)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
#ifdef ORV_BENCH_VIEWS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
