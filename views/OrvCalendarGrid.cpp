/*
 * Works out the calendar views from plain date values: which days each view mode shows, how a view
 * steps forward, back or by key, which month each small-calendar day belongs to, and the colours,
 * rectangles and captions of its cells. OrvTableDays starts from OrvTableFirstDay and fills
 * OrvGridCells(mode) consecutive days. Step serves both the header navigation and the page keys of
 * OrvTableKeyTarget. Grid and navigation results are built at noon, so they share one time of day.
 * No state is kept between calls; each function reads only its arguments.
 */
#include "views/OrvCalendarGrid.h"

#include <algorithm>
#include <cstdio>

// Unknown modes give zero rows, which through OrvGridCells leaves the grid with no days at all.
int OrvGridRows(int mode)
{
    switch (mode) {
    case ORV_VIEW_MONTH: return 6;
    case ORV_VIEW_FOURWEEKS: return 4;
    case ORV_VIEW_WEEK:
    case ORV_VIEW_DAY: return 1;
    default: return 0;
    }
}

int OrvGridColumns(int mode)
{
    switch (mode) {
    case ORV_VIEW_MONTH:
    case ORV_VIEW_FOURWEEKS:
    case ORV_VIEW_WEEK: return 7;
    case ORV_VIEW_DAY: return 1;
    default: return 0;
    }
}

int OrvGridCells(int mode)
{
    return OrvGridRows(mode) * OrvGridColumns(mode);
}

// Keeps only the calendar day and sets the time to 12:00:00.000.
ZafUTimeData OrvNoon(const ZafUTimeData& date)
{
    return ZafUTimeData(date.Year(), date.Month(), date.Day(), 12, 0, 0, 0);
}

// Compares calendar fields only, so two times within the same day count as equal.
bool OrvSameDay(const ZafUTimeData& a, const ZafUTimeData& b)
{
    return a.Year() == b.Year() && a.Month() == b.Month() && a.Day() == b.Day();
}

// DayOfWeek counts Sunday as 0. Mapping it to 7 makes Sunday the last day of its week, so Sunday
// 17 March 2013 steps back six days to Monday 11 March.
ZafUTimeData OrvMondayOnOrBefore(const ZafUTimeData& date)
{
    int weekday = date.DayOfWeek();
    if (weekday == 0) weekday = 7;   // Sunday ends the week
    ZafUTimeData monday = date;
    monday.AddDays(-(weekday - 1));
    return monday;
}

// Reads the date as UTC. For 15 March 2013 at noon this is 15779 days × 86400 + 12 × 3600 =
// 1363348800.
int64_t OrvTimeValue(const ZafUTimeData& date)
{
    return ZafUTimeData::DaysFromCivil(date.Year(), date.Month(), date.Day()) * 86400 + date.Hour() * 3600 +
           date.Minute() * 60 + date.Second();
}

ZafUTimeData OrvDateFromTimeValue(int64_t seconds)
{
    // Division truncates toward zero, so a negative remainder is carried into the day before. For
    // -1 this gives days 0 and rest -1, which becomes days -1 and rest 86399, read as 23:59:59.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int y, m, d;
    ZafUTimeData::CivilFromDays(days, y, m, d);
    return ZafUTimeData(y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                        static_cast<int>(rest % 60), 0);
}

ZafUTimeData OrvTableFirstDay(int mode, const ZafUTimeData& current)
{
    // The day mode shows the current day alone. The month mode starts from the 1st and the other
    // modes from the current day; both are then moved back to their Monday.
    ZafUTimeData start = OrvNoon(current);
    if (mode == ORV_VIEW_DAY) return start;
    if (mode == ORV_VIEW_MONTH) start = ZafUTimeData(current.Year(), current.Month(), 1, 12, 0, 0, 0);
    return OrvMondayOnOrBefore(start);
}

std::vector<ZafUTimeData> OrvTableDays(int mode, const ZafUTimeData& current)
{
    std::vector<ZafUTimeData> days;
    ZafUTimeData running = OrvTableFirstDay(mode, current);
    // Each step adds 86400 seconds from noon, so every cell stays at noon.
    for (int i = 0; i < OrvGridCells(mode); ++i) {
        days.push_back(running);
        running.AddSeconds(86400);
    }
    return days;
}

namespace {

// Carries a month outside 1 to 12 into the year and clamps the day to that month's length. Month
// 13, day 31 of 2013 becomes 31 January 2014, and month 2, day 31 becomes 28 February 2013.
ZafUTimeData SameDayInMonth(int year, int month, int day)
{
    while (month > 12) {
        month -= 12;
        ++year;
    }
    while (month < 1) {
        month += 12;
        --year;
    }
    day = std::min(day, ZafUTimeData::DaysInMonth(year, month));
    return ZafUTimeData(year, month, day, 12, 0, 0, 0);
}

// The month mode moves by calendar month and keeps the day, clamped to the new month. The day mode
// moves one day, and every other mode moves seven days. Direction is +1 or -1.
ZafUTimeData Step(int mode, const ZafUTimeData& current, int direction)
{
    if (mode == ORV_VIEW_MONTH) return SameDayInMonth(current.Year(), current.Month() + direction, current.Day());
    ZafUTimeData next = OrvNoon(current);
    next.AddDays(mode == ORV_VIEW_DAY ? direction : 7 * direction);
    return next;
}

}  // namespace

ZafUTimeData OrvTableForward(int mode, const ZafUTimeData& current)
{
    return Step(mode, current, 1);
}

ZafUTimeData OrvTableBack(int mode, const ZafUTimeData& current)
{
    return Step(mode, current, -1);
}

ZafUTimeData OrvTableKeyTarget(int mode, const ZafUTimeData& current, OrvTableKey key, const ZafUTimeData& today)
{
    ZafUTimeData next = OrvNoon(current);
    // Up and Down move one row: seven days, or one day in the day mode, which has a single cell.
    const int week = mode == ORV_VIEW_DAY ? 1 : 7;
    switch (key) {
    case OrvTableKey::Left: next.AddDays(-1); break;
    case OrvTableKey::Right: next.AddDays(1); break;
    case OrvTableKey::Up: next.AddDays(-week); break;
    case OrvTableKey::Down: next.AddDays(week); break;
    // The page keys move a calendar month in every mode, and Home jumps to today. Both return at
    // noon and skip the row logic.
    case OrvTableKey::PageUp: return Step(ORV_VIEW_MONTH, current, -1);
    case OrvTableKey::PageDown: return Step(ORV_VIEW_MONTH, current, 1);
    case OrvTableKey::Home: return OrvNoon(today);
    }
    return next;
}

bool OrvInCurrentMonth(const ZafUTimeData& day, const ZafUTimeData& current)
{
    return day.Year() == current.Year() && day.Month() == current.Month();
}

// Small-calendar steps always land on the 1st, so no day needs clamping: 31 January goes to 1
// February.
ZafUTimeData OrvMonthForward(const ZafUTimeData& current)
{
    return SameDayInMonth(current.Year(), current.Month() + 1, 1);
}

ZafUTimeData OrvMonthBack(const ZafUTimeData& current)
{
    return SameDayInMonth(current.Year(), current.Month() - 1, 1);
}

std::vector<OrvMonthDay> OrvMonthGrid(const ZafUTimeData& current)
{
    std::vector<OrvMonthDay> days;
    ZafUTimeData running = OrvMondayOnOrBefore(ZafUTimeData(current.Year(), current.Month(), 1, 12, 0, 0, 0));
    // The flag turns true once the run has passed the month's last day. Days before the month are
    // PREVIOUS and days after it are NEXT.
    bool left = false;
    for (int i = 0; i < 42; ++i) {
        bool inMonth = running.Year() == current.Year() && running.Month() == current.Month();
        int state;
        if (inMonth) {
            state = ORV_MONTHSTATE_CURRENT;
        } else {
            state = left ? ORV_MONTHSTATE_NEXT : ORV_MONTHSTATE_PREVIOUS;
        }
        days.push_back({running, state});
        running.AddSeconds(86400);
        // The check runs after stepping, so the month's last day itself stays CURRENT and only the
        // following day sets the flag.
        if (inMonth && !(running.Year() == current.Year() && running.Month() == current.Month())) left = true;
    }
    return days;
}

// The selected day wins over today, and today wins over the weekday colouring. DayOfWeek 0 and 6
// are Sunday and Saturday.
OrvCellState OrvTableCellState(const ZafUTimeData& cell, const ZafUTimeData& current, const ZafUTimeData& today)
{
    if (OrvSameDay(cell, current)) return OrvCellState::Selected;
    if (OrvSameDay(cell, today)) return OrvCellState::Today;
    int weekday = cell.DayOfWeek();
    return (weekday == 0 || weekday == 6) ? OrvCellState::Weekend : OrvCellState::Workday;
}

// The Weekend case falls through to the closing return, which also serves any value outside the
// enumerators.
OrvRgb OrvCellColour(OrvCellState state)
{
    switch (state) {
    case OrvCellState::Selected: return {255, 231, 156};
    case OrvCellState::Today: return {223, 234, 244};
    case OrvCellState::Workday: return {255, 255, 255};
    case OrvCellState::Weekend: break;
    }
    return {247, 247, 247};
}

OrvRgb OrvDayHeaderColour(OrvCellState state)
{
    switch (state) {
    case OrvCellState::Selected: return {247, 224, 147};
    case OrvCellState::Today: return {215, 226, 236};
    case OrvCellState::Workday: return {247, 247, 247};
    case OrvCellState::Weekend: break;
    }
    return {239, 239, 239};
}

// Cells are counted row by row. With grid lines, each cell gives up one pixel for its line and
// starts one pixel in: 708 over 7 columns gives cells 100 wide at x = 1, 102 and so on. Without
// lines, (width + 1) / columns gives touching cells, 709 / 7 = 101. An empty grid yields a zero
// rectangle.
OrvRect OrvGridCellRect(int rows, int columns, bool gridLines, int width, int height, int index)
{
    if (rows <= 0 || columns <= 0) return {0, 0, 0, 0};
    int row = index / columns;
    int column = index % columns;
    if (gridLines) {
        int w = (width - columns) / columns;
        int h = (height - rows) / rows;
        return {1 + column * (w + 1), 1 + row * (h + 1), w, h};
    }
    int w = (width + 1) / columns;
    int h = (height + 1) / rows;
    return {column * w, row * h, w, h};
}

std::string OrvDayCaption(const ZafUTimeData& date)
{
    char buffer[16];
    // Writes the day, then the month, each as two digits followed by a dot: 5 March gives
    // "05.03.".
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.", date.Day() % 100, date.Month() % 100);
    return buffer;
}

std::string OrvEntryCaption(const ZafUTimeData& start, const std::string& summary, bool allDay)
{
    // A whole day has no time of its own.
    if (allDay) return summary;
    // Values below zero go through snprintf. The others are written digit by digit, which needs
    // each value in 0 to 99, as the remainder ensures for non-negative input.
    const int hour = start.Hour() % 100, minute = start.Minute() % 100;
    if (hour < 0 || minute < 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d ", hour, minute);
        return buffer + summary;
    }
    // Every entry of the month table builds its caption here.
    std::string caption;
    caption.reserve(6 + summary.size());
    caption += static_cast<char>('0' + hour / 10);
    caption += static_cast<char>('0' + hour % 10);
    caption += ':';
    caption += static_cast<char>('0' + minute / 10);
    caption += static_cast<char>('0' + minute % 10);
    caption += ' ';
    caption += summary;
    return caption;
}

// States 0 to 2 name an image. Every other state yields null, which a caller has to check.
const char* OrvPublishStateImage(int state)
{
    switch (state) {
    case 0: return "PUBLISHSTATE_STOPPED";
    case 1: return "PUBLISHSTATE_PUBLISHED";
    case 2: return "PUBLISHSTATE_WAITING";
    default: return nullptr;
    }
}
