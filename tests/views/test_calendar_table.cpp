// The month table driven as the user does: clicks on the header, the cells
// and the entries, right clicks for the context menu.
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "ViewsTestSupport.h"
#include "platform/qt/OrvQtEvent.h"
#include "views/OrvCalendarTable.h"
#include "views/OrvCalendarWindow.h"
#include "views/OrvCategoryFilter.h"
#include "platform/qt/OrvMessageWindow.h"

namespace {

// The fixture gives each test a table for 13 March 2013 at noon, bound to a shared date and to a
// test document. A recording window is its parent.
class CalendarTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The category table is shared configuration that tests change (shown flags). Resetting it
        // in SetUp and again in TearDown keeps one test's filter from leaking into the next.
        ResetCategoryTable();
        date.Set(Noon(2013, 3, 13));
        table = new OrvCalendarTable(&window);
        table->BindDate(&date);
        table->SetCalendar(&doc.document);
        // 40 pixels of header plus 16 of day names plus 600 for the grid. The geometry tests below
        // work from these numbers.
        window.resize(708, 40 + 16 + 600);
        table->setGeometry(0, 0, 708, 40 + 16 + 600);
        window.show();
        // The table must really be on screen before the tests check layout and send mouse clicks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The table goes first because it holds pointers to date and doc, which are members
        // destroyed after TearDown. Tests that delete it themselves set it to null.
        delete table;
        ResetCategoryTable();
    }

    // Clicks the header's view-mode button of a mode.
    void ChooseMode(int mode)
    {
        QTest::mouseClick(table->Header()->ModeButton(mode), Qt::LeftButton);
        // A mode change replaces cells with deleteLater. Flushing DeferredDelete removes the old
        // widgets before the test looks at the children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
    {
        // Clicks 3 pixels above the lower edge, clear of the day header strip at the top of a cell
        // and usually below any entry.
        QTest::mouseClick(w, button, {}, QPoint(w->width() / 2, w->height() - 3));
    }
    std::vector<std::string> Captions(const ZafUTimeData& day) const
    {
        std::vector<std::string> out;
        OrvCalendarTableDay* cell = table->CellOf(day);
        // A day outside the current grid has no cell and yields an empty list rather than a crash.
        if (!cell) return out;
        for (OrvCalendarTableEvent* e : cell->Entries()) out.push_back(e->Caption().toStdString());
        return out;
    }

    ImageRecorder images;
    TestDocument doc;
    OrvSharedDate date;
    CommandRecorder window;
    OrvCalendarTable* table = nullptr;
};

// Modes are numbered 1 to 4, one per header button. Month shows six full weeks from Monday: 25
// February to 7 April, 42 cells. Four weeks and week start on the Monday of the current week, 11
// March.
TEST_F(CalendarTable, EveryViewModeLaysOutMarch2013FromTheHeader)
{
    struct Case {
        int mode;
        int cells;
        ZafUTimeData first, last;
        QStringList dayNames;
    } cases[] = {
        {ORV_VIEW_MONTH, 42, Noon(2013, 2, 25), Noon(2013, 4, 7), {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {ORV_VIEW_FOURWEEKS, 28, Noon(2013, 3, 11), Noon(2013, 4, 7),
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {ORV_VIEW_WEEK, 7, Noon(2013, 3, 11), Noon(2013, 3, 17), {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        // The single day is the current one; its weekday names the column.
        {ORV_VIEW_DAY, 1, Noon(2013, 3, 13), Noon(2013, 3, 13), {"Wed"}},
        // Back to a mode shown before.
        {ORV_VIEW_MONTH, 42, Noon(2013, 2, 25), Noon(2013, 4, 7), {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ChooseMode(c.mode);
        EXPECT_EQ(table->ViewMode(), c.mode);
        ASSERT_EQ(table->CellCount(), c.cells);
        EXPECT_EQ(DayText(table->Cell(0)->Date()), DayText(c.first));
        EXPECT_EQ(DayText(table->Cell(c.cells - 1)->Date()), DayText(c.last));
        EXPECT_EQ(table->DayNames()->Names(), c.dayNames);
        // Exactly one mode button is checked at a time, and it is the one of the mode just chosen.
        for (int m = 1; m <= 4; ++m) EXPECT_EQ(table->Header()->ModeButton(m)->isChecked(), m == c.mode) << m;
        // Exactly one cell is selected: the current day, 13 March. It is told apart by its cell
        // colour and by its day-button background.
        int selected = 0;
        for (int i = 0; i < table->CellCount(); ++i) {
            OrvCalendarTableDay* cell = table->Cell(i);
            if (cell->IsSelected()) {
                ++selected;
                EXPECT_EQ(DayText(cell->Date()), "2013-03-13");
                EXPECT_EQ(cell->Colour(), QColor(255, 231, 156));
                EXPECT_EQ(cell->DayHeader()->Button()->Background(), QColor(247, 224, 147));
            }
            // Every cell's day button carries the caption OrvDayCaption gives for its date.
            EXPECT_EQ(cell->DayHeader()->Button()->text().toStdString(), OrvDayCaption(cell->Date()));
        }
        EXPECT_EQ(selected, 1);
    }
}

TEST_F(CalendarTable, CellsTileTheGridBelowHeaderAndDayNames)
{
    ChooseMode(ORV_VIEW_MONTH);
    // 600 pixels below the strips, six rows with grid lines: 99 high.
    EXPECT_EQ(table->Cell(0)->geometry(), QRect(1, 57, 100, 99));
    // Cell 8 is row 1, column 1: x = 1 + 101 = 102 and y = 57 + 100 = 157.
    EXPECT_EQ(table->Cell(8)->geometry(), QRect(102, 157, 100, 99));
    table->SetGridLines(false);
    // Without grid lines the same cell starts at 101,156 and takes the line's pixel in both
    // directions, 101 by 100.
    EXPECT_EQ(table->Cell(8)->geometry(), QRect(101, 156, 101, 100));
    EXPECT_EQ(table->Header()->geometry(), QRect(0, 0, 708, 40));
    EXPECT_EQ(table->DayNames()->geometry(), QRect(0, 40, 708, 16));
    // The mode buttons stand at the right edge, month leftmost, day last.
    EXPECT_LT(table->Header()->ModeButton(1)->x(), table->Header()->ModeButton(2)->x());
    EXPECT_LT(table->Header()->ModeButton(3)->x(), table->Header()->ModeButton(4)->x());
    // The rightmost button ends at or before the table's right edge, 708.
    EXPECT_LE(table->Header()->ModeButton(4)->geometry().right(), 708);
}

TEST_F(CalendarTable, WithoutStripsTheGridTakesTheWholeTable)
{
    ChooseMode(ORV_VIEW_WEEK);
    // A height of 0 removes the header widget entirely (Header() becomes null) instead of hiding
    // it.
    table->SetHeaderHeight(0);
    EXPECT_EQ(table->Header(), nullptr);
    // Only day names are left above the grid: y = 16 + 1 = 17, and the single week row takes 656 -
    // 16 - 1 = 639 pixels.
    EXPECT_EQ(table->Cell(0)->geometry(), QRect(1, 17, 100, 656 - 16 - 1));
    table->SetDayNamesHeight(0);
    EXPECT_EQ(table->DayNames(), nullptr);
    // With both strips gone the row fills the table except the 1-pixel grid line: 656 - 1 = 655.
    EXPECT_EQ(table->Cell(0)->geometry(), QRect(1, 1, 100, 655));
    // Back again, with the current mode pressed.
    table->SetHeaderHeight(40);
    table->SetDayNamesHeight(16);
    ASSERT_NE(table->Header(), nullptr);
    // A header made anew picks up the current mode and shows its button pressed.
    EXPECT_TRUE(table->Header()->ModeButton(ORV_VIEW_WEEK)->isChecked());
    EXPECT_EQ(table->DayNames()->Names().size(), 7);
    // Back to 40 + 16 above: y = 57, and the row gets 600 - 1 = 599.
    EXPECT_EQ(table->Cell(0)->geometry(), QRect(1, 57, 100, 599));
}

TEST_F(CalendarTable, NavigationButtonsAcrossMonthAndYearEnds)
{
    struct Case {
        int mode;
        ZafUTimeData from;
        bool forward;
        int clicks;
        ZafUTimeData to, firstCell;
    } cases[] = {
        // Four weeks: seven days, so the grid scrolls by one row.
        {ORV_VIEW_FOURWEEKS, Noon(2013, 3, 13), true, 1, Noon(2013, 3, 20), Noon(2013, 3, 18)},
        {ORV_VIEW_FOURWEEKS, Noon(2013, 12, 28), true, 1, Noon(2014, 1, 4), Noon(2013, 12, 30)},
        {ORV_VIEW_MONTH, Noon(2013, 1, 15), false, 1, Noon(2012, 12, 15), Noon(2012, 11, 26)},
        {ORV_VIEW_MONTH, Noon(2013, 11, 30), true, 2, Noon(2014, 1, 30), Noon(2013, 12, 30)},
        {ORV_VIEW_MONTH, Noon(2013, 1, 31), true, 1, Noon(2013, 2, 28), Noon(2013, 1, 28)},
        {ORV_VIEW_WEEK, Noon(2013, 1, 2), false, 1, Noon(2012, 12, 26), Noon(2012, 12, 24)},
        {ORV_VIEW_DAY, Noon(2013, 12, 31), true, 1, Noon(2014, 1, 1), Noon(2014, 1, 1)},
        {ORV_VIEW_DAY, Noon(2013, 3, 1), false, 3, Noon(2013, 2, 26), Noon(2013, 2, 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " from " + DayText(c.from));
        ChooseMode(c.mode);
        date.Set(c.from);
        // Read before the clicks. Four weeks moves by one week, so the new first cell must be the
        // old second row's first day.
        std::string rowTwo = table->CellCount() > 7 ? DayText(table->Cell(7)->Date()) : "";
        QToolButton* button = c.forward ? table->Header()->ForwardButton() : table->Header()->BackButton();
        for (int i = 0; i < c.clicks; ++i) QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(DayText(date.Get()), DayText(c.to));
        // However far the date moves, it stays at noon, so day arithmetic never crosses a
        // midnight.
        EXPECT_EQ(date.Get().Hour(), 12);
        // Month forward from 31 January lands on 28 February: the day is clamped to the shorter
        // month, and the grid starts on Monday 28 January.
        EXPECT_EQ(DayText(table->Cell(0)->Date()), DayText(c.firstCell));
        if (c.mode == ORV_VIEW_FOURWEEKS) EXPECT_EQ(DayText(table->Cell(0)->Date()), rowTwo);
        // The target day must be in the new grid and selected, including across year ends (28
        // December to 4 January).
        ASSERT_NE(table->CellOf(c.to), nullptr);
        EXPECT_TRUE(table->CellOf(c.to)->IsSelected());
    }
}

TEST_F(CalendarTable, TodayAndSetDateCommands)
{
    QTest::mouseClick(table->Header()->TodayButton(), Qt::LeftButton);
    // Today is compared by day only, since the shared date is kept at noon.
    EXPECT_TRUE(OrvSameDay(date.Get(), ZafUTimeData::Now()));
    ASSERT_NE(table->CellOf(ZafUTimeData::Now()), nullptr);
    // The cell of today that is also the current one shows selected.
    EXPECT_EQ(table->CellOf(ZafUTimeData::Now())->Colour(), QColor(255, 231, 156));

    // A set-date command with 23:59 keeps the day but moves the time to noon.
    table->Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(ZafUTimeData(2013, 3, 5, 23, 59, 0))));
    EXPECT_EQ(DayText(date.Get()), "2013-03-05");
    EXPECT_EQ(date.Get().Hour(), 12);
    // A value of 0 carries no time and is dropped, so the date stays 5 March.
    table->Event(OrvEvent(ORV_CMD_SET_DATE, 0));   // ignored
    EXPECT_EQ(DayText(date.Get()), "2013-03-05");
    // An unknown mode leaves the grid alone.
    table->Event(OrvEvent(ORV_CMD_VIEW_MODE, 9));
    // Nothing chose a mode in this test, so the table is still in four weeks, the mode it has
    // after SetUp.
    EXPECT_EQ(table->ViewMode(), ORV_VIEW_FOURWEEKS);
    EXPECT_EQ(table->CellCount(), 28);
}

TEST_F(CalendarTable, EntriesInTheOrderOfTheDayWithCategoryColours)
{
    ChooseMode(ORV_VIEW_MONTH);
    // Added out of time order on purpose, to show that the cell sorts by start.
    doc.Add(ZafUTimeData(2013, 3, 13, 20, 0, 0), "Salsa night", {301});
    doc.Add(ZafUTimeData(2013, 3, 13, 9, 30, 0), "Kurs", {101, 301});
    doc.Add(ZafUTimeData(2013, 3, 13, 11, 0, 0), "Without category", {});
    doc.Add(ZafUTimeData(2013, 3, 13, 12, 0, 0), "Category one", {1});
    doc.Add(ZafUTimeData(2013, 3, 13, 13, 0, 0), "Unknown category", {999});
    doc.Add(ZafUTimeData(2013, 3, 13, 14, 0, 0), "Workshop", {201});
    doc.Add(ZafUTimeData(2013, 3, 13, 15, 0, 0), "Festival", {203});
    // Days of the neighbouring months are filled too.
    doc.Add(ZafUTimeData(2013, 2, 26, 19, 0, 0), "February", {102});
    doc.Add(ZafUTimeData(2013, 4, 7, 18, 5, 0), "April", {308});
    // "#p" and "#c" are how the calendar file keeps colons and semicolons.
    doc.Add(ZafUTimeData(2013, 3, 14, 8, 0, 0), "Salsa#p Caf\xc3\xa9#c Bar", {101});
    // Cells tall enough for every entry of the day.
    table->resize(708, 40 + 16 + 6 * 250);
    table->Event(OrvEvent(ORV_CMD_REBUILD));

    // By start, whatever the list order; no category, category 1 and
    // unknown ones have no entry.
    EXPECT_EQ(Captions(Noon(2013, 3, 13)),
              (std::vector<std::string>{"09:30 Kurs", "14:00 Workshop", "15:00 Festival", "20:00 Salsa night"}));
    EXPECT_EQ(Captions(Noon(2013, 2, 26)), std::vector<std::string>{"19:00 February"});
    EXPECT_EQ(Captions(Noon(2013, 4, 7)), std::vector<std::string>{"18:05 April"});
    // Unescaped, shown as the user typed it.
    ASSERT_EQ(table->CellOf(Noon(2013, 3, 14))->Entries().size(), 1u);
    // The escapes are undone for display, giving a colon and a semicolon, and the UTF-8 in the
    // title survives.
    EXPECT_EQ(table->CellOf(Noon(2013, 3, 14))->Entries()[0]->Caption(), QString::fromUtf8("08:00 Salsa: Café; Bar"));

    struct Colour {
        int index;
        QColor colour;
    } colours[] = {{3, QColor(255, 195, 109)}, {0, QColor(252, 231, 116)}, {1, QColor(255, 171, 109)},
                   {2, QColor(252, 116, 17)}};
    const auto& entries = table->CellOf(Noon(2013, 3, 13))->Entries();
    for (const Colour& c : colours) {
        EXPECT_EQ(entries[c.index]->NormalColour(), c.colour) << c.index;
        EXPECT_EQ(entries[c.index]->Background(), c.colour) << c.index;
    }
    // Stacked one below the other from the top of the client area.
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_GT(entries[i]->y(), entries[i - 1]->geometry().bottom());
    // Each entry is 22 pixels high and 2 narrower than its cell.
    EXPECT_EQ(entries[0]->height(), 22);
    EXPECT_EQ(entries[0]->width(), table->CellOf(Noon(2013, 3, 13))->width() - 2);
}

TEST_F(CalendarTable, ACategoryWithoutColourGivesTheFrameworkGrey)
{
    // Category 1 has no colour; show its events to see the fallback.
    OrvCalendarConfig::Get()->GetCategoryRow(1)->shown = 1;
    doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "Plain", {1});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    ASSERT_EQ(table->CellOf(Noon(2013, 3, 13))->Entries().size(), 1u);
    // A category without a colour gets grey 192,192,192.
    EXPECT_EQ(table->CellOf(Noon(2013, 3, 13))->Entries()[0]->NormalColour(), QColor(192, 192, 192));
}

TEST_F(CalendarTable, HiddenFirstCategoryHidesTheEntryAndRebuildFollowsTheFilter)
{
    doc.Add(ZafUTimeData(2013, 3, 13, 20, 0, 0), "Party", {301, 101});
    doc.Add(ZafUTimeData(2013, 3, 13, 21, 0, 0), "Lesson", {101, 301});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    EXPECT_EQ(Captions(Noon(2013, 3, 13)), (std::vector<std::string>{"20:00 Party", "21:00 Lesson"}));

    // The filter hides 301: the event whose first category it is goes,
    // even though its second category is shown; the other stays.
    OrvCalendarConfig::Get()->GetCategoryRow(301)->shown = 0;
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    // Entries of hidden dates may be removed with deleteLater; flushing makes the captions reflect
    // the cell's current children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Captions(Noon(2013, 3, 13)), std::vector<std::string>{"21:00 Lesson"});

    // The main window broadcasts the rebuild: the cells take it themselves.
    OrvCalendarConfig::Get()->GetCategoryRow(301)->shown = 1;
    // The rebuild goes straight to the cell, not through the table, as a broadcast would reach it.
    table->CellOf(Noon(2013, 3, 13))->Event(OrvEvent(ORV_CMD_REBUILD));
    EXPECT_EQ(Captions(Noon(2013, 3, 13)), (std::vector<std::string>{"20:00 Party", "21:00 Lesson"}));
}

TEST_F(CalendarTable, CategoryGroupButtonsFilterTheTable)
{
    doc.Add(ZafUTimeData(2013, 3, 13, 20, 0, 0), "Party", {301});
    doc.Add(ZafUTimeData(2013, 3, 13, 21, 0, 0), "Lesson", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    // Like the main window: a changed filter is broadcast as a rebuild.
    window.onEvent = [](const OrvEvent& event) {
        if (event.type == ORV_CMD_CATEGORY_FILTER) OrvBroadcastEvent(OrvEvent(ORV_CMD_REBUILD));
    };
    auto* filter = new OrvCategoryFilter(&window);
    filter->setGeometry(0, 0, 200, 400);
    OrvEventCategoryList* categories = OrvCalendarConfig::Get()->GetEventCategoryList();
    int offered = 0;
    for (int i = 0; i < categories->Count(); ++i) {
        OrvEventCategoryElement* c = categories->Item(i);
        QToolButton* button = filter->Button(c->id);
        // Category 1 gets no button at all, so the count below excludes it.
        if (c->id == 1) {
            EXPECT_EQ(button, nullptr) << "category 1 is not offered";
            continue;
        }
        ++offered;
        ASSERT_NE(button, nullptr) << c->id;
        EXPECT_EQ(button->text(), QString::fromLatin1(OrvCalendarConfig::CategoryName(c->id)));
        // A button starts checked exactly when the category's flag is set.
        EXPECT_EQ(button->isChecked(), c->flag != 0);
    }
    EXPECT_EQ(filter->ButtonCount(), offered);

    struct Case {
        int category;
        std::vector<std::string> captions;
    } cases[] = {
        {301, {"21:00 Lesson"}},
        {101, {}},
        {301, {"20:00 Party"}},
        {101, {"20:00 Party", "21:00 Lesson"}},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(filter->Button(c.category), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After each click the config's shown flag matches the button's checked state.
        EXPECT_EQ(OrvCalendarConfig::Get()->GetCategoryRow(c.category)->shown,
                  filter->Button(c.category)->isChecked() ? 1 : 0);
        EXPECT_EQ(Captions(Noon(2013, 3, 13)), c.captions) << "after toggling " << c.category;
    }
    // Each of the four clicks sent one filter command.
    EXPECT_EQ(window.Of(ORV_CMD_CATEGORY_FILTER).size(), 4u);
    delete filter;
}

TEST_F(CalendarTable, PublishStateAndHighlightImages)
{
    struct Case {
        int state;
        // The highlight is set at the start plus this many minutes. Only a highlight at the exact
        // start of the occurrence marks the entry.
        int highlightMinutes;   // highlight at start + minutes; -1: none
        const char* publish;
        const char* highlight;
    } cases[] = {
        {0, -1, "PUBLISHSTATE_STOPPED", nullptr},
        {1, 0, "PUBLISHSTATE_PUBLISHED", "HIGHLIGHT"},
        {2, -1, "PUBLISHSTATE_WAITING", nullptr},
        {5, 0, nullptr, "HIGHLIGHT"},
        // A highlight of another start (another occurrence) does not count.
        {1, 30, "PUBLISHSTATE_PUBLISHED", nullptr},
    };
    table->SetViewMode(ORV_VIEW_MONTH);
    // Each case gets its own day from 4 March on, so each cell holds exactly one entry.
    int day = 4;
    for (const Case& c : cases) {
        ZafUTimeData start(2013, 3, day++, 19, 0, 0);
        OrvEventDate* date = doc.Add(start, "Event", {101}, c.state);
        if (c.highlightMinutes >= 0) {
            ZafUTimeData at = start;
            at.AddSeconds(c.highlightMinutes * 60);
            date->event->Extra().highlights.SetLevel(at, 1);
        }
    }
    // Cleared so that only the image names fetched during this rebuild are compared at the end.
    images.asked.clear();
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    day = 4;
    for (const Case& c : cases) {
        OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, day++));
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->Entries().size(), 1u) << c.state;
        OrvCalendarTableEvent* entry = cell->Entries()[0];
        if (c.publish) EXPECT_STREQ(entry->PublishImageName(), c.publish) << c.state;
        else EXPECT_EQ(entry->PublishImageName(), nullptr) << c.state;
        if (c.highlight) EXPECT_STREQ(entry->HighlightImageName(), c.highlight) << c.state;
        else EXPECT_EQ(entry->HighlightImageName(), nullptr) << c.state;
    }
    // The images come from the image source by these names.
    EXPECT_EQ(images.asked, (std::set<std::string>{"PUBLISHSTATE_STOPPED", "PUBLISHSTATE_PUBLISHED",
                                                   "PUBLISHSTATE_WAITING", "HIGHLIGHT"}));
}

TEST_F(CalendarTable, ACellShowsTheFirstEntriesThatFitAndNothingElse)
{
    table->SetViewMode(ORV_VIEW_MONTH);
    // Eight entries at 8:00 to 15:00 in the default cells (99 high) cannot all fit.
    for (int i = 0; i < 8; ++i) doc.Add(ZafUTimeData(2013, 3, 13, 8 + i, 0, 0), "E", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));
    // Entries are made for the dates that fit; the others are counted.
    const size_t made = cell->Entries().size();
    ASSERT_GE(made, 2u);
    ASSERT_LT(made, 8u);
    EXPECT_EQ(cell->HiddenCount(), 8 - static_cast<int>(made));
    // 300 / 6 = 50 per row, which leaves cells of 49 pixels.
    table->resize(708, 40 + 16 + 300);   // cells of 49 pixels
    // Shrinking does not remove entries already made; it only changes which of them still fit.
    ASSERT_EQ(cell->Entries().size(), made);
    int fitting = 0;
    for (size_t i = 0; i < cell->Entries().size(); ++i) {
        OrvCalendarTableEvent* e = cell->Entries()[i];
        EXPECT_EQ(e->Caption().toStdString(), OrvEntryCaption(ZafUTimeData(2013, 3, 13, 8 + int(i), 0, 0), "E"));
        bool inside = e->geometry().bottom() < cell->height();
        if (inside) {
            // The entries that fit form a prefix in date order, so no later entry fits after an
            // earlier one failed.
            EXPECT_EQ(static_cast<int>(i), fitting) << "only the first ones fit";
            ++fitting;
        }
    }
    // 14 header + 1 + 22 = 37 < 49; the second (from 40) does not fit.
    EXPECT_EQ(fitting, 1);
    EXPECT_EQ(cell->HiddenCount(), 7);
    // The second entry starts at 14 of day header + 1 + 25, that is y = 40, and would end past 49.
    EXPECT_EQ(cell->Entries()[1]->y(), 14 + 1 + 25);
    // A taller cell makes the entries that now fit, in date order.
    table->resize(708, 40 + 16 + 6 * 250);
    // Growing the cell makes the missing entries, and they come in date order after the existing
    // ones.
    ASSERT_EQ(cell->Entries().size(), 8u);
    EXPECT_EQ(cell->HiddenCount(), 0);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(cell->Entries()[i]->Caption().toStdString(),
                  OrvEntryCaption(ZafUTimeData(2013, 3, 13, 8 + int(i), 0, 0), "E"));
}

TEST_F(CalendarTable, ClickingADayOfAnotherMonthMovesOnlyTheSelection)
{
    // A second view bound to the same shared date, used to see that the date change reaches other
    // listeners.
    OrvCalendarWindow small;
    small.BindDate(&date);
    ChooseMode(ORV_VIEW_MONTH);
    doc.Add(ZafUTimeData(2013, 2, 25, 18, 0, 0), "Late February", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableDay* february = table->Cell(0);
    ASSERT_EQ(DayText(february->Date()), "2013-02-25");
    // Kept to check below that the click reuses the same entry widget instead of rebuilding the
    // cell.
    OrvCalendarTableEvent* entry = february->Entries().at(0);

    Click(february);
    // Clicking a day of the neighbouring month sets the shared date there, but the grid is not
    // re-dated.
    EXPECT_EQ(DayText(date.Get()), "2013-02-25");
    // Same cells, same dates, same entries; only the selection moved.
    EXPECT_EQ(table->Cell(0), february);
    EXPECT_EQ(DayText(table->Cell(0)->Date()), "2013-02-25");
    EXPECT_EQ(DayText(table->Cell(41)->Date()), "2013-04-07");
    EXPECT_EQ(february->Entries().at(0), entry);
    EXPECT_TRUE(february->IsSelected());
    EXPECT_FALSE(table->CellOf(Noon(2013, 3, 13))->IsSelected());
    // The small calendar follows the shared date into February.
    EXPECT_EQ(small.MonthText(), "February");

    // The next navigation re-dates the grid: January 2013.
    QTest::mouseClick(table->Header()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(DayText(date.Get()), "2013-01-25");
    EXPECT_EQ(DayText(table->Cell(0)->Date()), "2012-12-31");
    EXPECT_TRUE(table->CellOf(Noon(2013, 1, 25))->IsSelected());
    EXPECT_EQ(small.MonthText(), "January");

    // Clicking the day header's button chooses the day as well.
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 1, 2));
    // The day button inside the header selects the day just as a click on the cell body does.
    QTest::mouseClick(cell->DayHeader()->Button(), Qt::LeftButton);
    EXPECT_EQ(DayText(date.Get()), "2013-01-02");
    EXPECT_TRUE(cell->IsSelected());
}

TEST_F(CalendarTable, EntrySelectionIsBroadcastAndRestoresItsColour)
{
    OrvEventDate* first = doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "One", {101});
    OrvEventDate* second = doc.Add(ZafUTimeData(2013, 3, 14, 10, 0, 0), "Two", {201});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableEvent* one = table->CellOf(Noon(2013, 3, 13))->Entries().at(0);
    OrvCalendarTableEvent* two = table->CellOf(Noon(2013, 3, 14))->Entries().at(0);

    Click(one);
    EXPECT_TRUE(one->IsSelected());
    // A selected entry paints 186,196,204. When it loses the selection it goes back to its
    // category colour (101 gives 252,231,116).
    EXPECT_EQ(one->Background(), QColor(186, 196, 204));
    Click(two);
    EXPECT_FALSE(one->IsSelected());
    EXPECT_EQ(one->Background(), QColor(252, 231, 116));
    EXPECT_EQ(two->Background(), QColor(186, 196, 204));
    // A click on a day takes the selection from the entry.
    Click(table->CellOf(Noon(2013, 3, 20)));
    EXPECT_EQ(two->Background(), QColor(255, 171, 109));

    struct Expected {
        intptr_t value;
        void* date;
    } expected[] = {{1, first}, {2, first}, {1, second}, {2, second}};
    std::vector<CommandRecorder::Record> seen = window.Of(ORV_CMD_ENTRY_SELECTED);
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].value, expected[i].value) << i;
        EXPECT_EQ(seen[i].data, expected[i].date) << i;
    }
}

TEST_F(CalendarTable, WithoutATargetTheSelectionReachesEveryWindow)
{
    OrvEventDate* date13 = doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "One", {101});
    // A table without a parent, and so with no window to send commands to. The notice must go out
    // as a broadcast.
    OrvCalendarTable alone;
    alone.BindDate(&date);
    alone.SetCalendar(&doc.document);
    alone.resize(708, 656);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    CommandRecorder elsewhere;   // another top-level window
    elsewhere.show();
    Click(alone.CellOf(Noon(2013, 3, 13))->Entries().at(0));
    std::vector<CommandRecorder::Record> seen = elsewhere.Of(ORV_CMD_ENTRY_SELECTED);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value, 1);
    EXPECT_EQ(seen[0].data, date13);
    // The window holding the other table heard it through the broadcast.
    EXPECT_EQ(window.Of(ORV_CMD_ENTRY_SELECTED).size(), 1u);
}

TEST_F(CalendarTable, DoubleClicksCreateAndEditEvents)
{
    OrvEventDate* date14 = doc.Add(ZafUTimeData(2013, 3, 14, 10, 0, 0), "Two", {201});
    table->Event(OrvEvent(ORV_CMD_REBUILD));

    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 20));
    // A double click on the cell body asks for a new event on that day at noon, with category 0
    // because none was chosen.
    QTest::mouseDClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() - 3));
    std::vector<CommandRecorder::Record> created = window.Of(ORV_CMD_NEW_EVENT);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(DayText(created[0].request.date), "2013-03-20");
    EXPECT_EQ(created[0].request.date.Hour(), 12);
    EXPECT_EQ(created[0].request.category, 0);

    QTest::mouseDClick(table->CellOf(Noon(2013, 3, 14))->Entries().at(0), Qt::LeftButton);
    std::vector<CommandRecorder::Record> edited = window.Of(ORV_CMD_EDIT_EVENT);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].data, date14);
    // A double click on an entry edits it and does not also reach the cell underneath.
    EXPECT_EQ(window.Of(ORV_CMD_NEW_EVENT).size(), 1u) << "a double click on an entry creates nothing";
}

TEST_F(CalendarTable, ContextMenuOfADayOffersTheConfiguredCategories)
{
    OrvEventCategoryList* categories = OrvCalendarConfig::Get()->GetEventCategoryList();
    ASSERT_GT(categories->Count(), 1);
    std::vector<QString> expected;
    int lastId = 0;
    for (int i = 0; i < categories->Count(); ++i) {
        // Category 1 is left out of the menu, as it is from the filter buttons.
        if (categories->Item(i)->id == 1) continue;
        // Menu lines are "New" plus two spaces and the category name, in the configured order. The
        // test picks the last one.
        expected.push_back("New  " + QString::fromLatin1(OrvCalendarConfig::CategoryName(categories->Item(i)->id)));
        lastId = categories->Item(i)->id;
    }
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 21));
    // 40 pixels down is below the day header, so the menu is the cell's, not the header button's.
    std::vector<MenuLine> lines = RunContextMenu(cell, QPoint(5, 40), expected.back());
    std::vector<QString> texts;
    for (const MenuLine& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, expected);
    std::vector<CommandRecorder::Record> created = window.Of(ORV_CMD_NEW_EVENT);
    ASSERT_EQ(created.size(), 1u);
    // The chosen category id arrives both as the command's value and in its request.
    EXPECT_EQ(created[0].value, lastId);
    EXPECT_EQ(created[0].request.category, lastId);
    EXPECT_EQ(DayText(created[0].request.date), "2013-03-21");
}

TEST_F(CalendarTable, ContextMenuOfAnEntrySendsItsCommands)
{
    OrvEventDate* date = doc.Add(ZafUTimeData(2013, 3, 14, 10, 0, 0), "Two", {201});
    // The date is highlighted at its start, so the menu's highlight line must show checked.
    date->event->Extra().highlights.SetLevel(date->start, 1);
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableEvent* entry = table->CellOf(Noon(2013, 3, 14))->Entries().at(0);

    struct Case {
        QString text;
        int command;
    } cases[] = {{"Edit", ORV_CMD_EDIT_EVENT},
                 {"Highlight", ORV_CMD_HIGHLIGHT},
                 {"Supra-regional", ORV_CMD_SUPRAREGIONAL},
                 {"Publish on the social network", ORV_CMD_SOCIAL_PUBLISH},
                 {"Hand over to another user...", ORV_CMD_ASSIGN_USER},
                 {"Delete", ORV_CMD_DELETE_EVENT}};
    for (const Case& c : cases) {
        window.records.clear();
        std::vector<MenuLine> lines = RunContextMenu(entry, QPoint(3, 3), c.text);
        // The entry's own lines, a separator, at least one "New" line, a separator and Delete: at
        // least 9.
        ASSERT_GE(lines.size(), 9u);
        // The entry's part first, then the new-event lines, then delete.
        EXPECT_EQ(lines[0].text, "Edit");
        EXPECT_EQ(lines[1].text, "Highlight");
        EXPECT_TRUE(lines[1].checkable && lines[1].checked) << "the date is highlighted";
        EXPECT_EQ(lines[2].text, "Supra-regional");
        EXPECT_TRUE(lines[2].checkable && !lines[2].checked);
        EXPECT_EQ(lines[5].text, "");
        EXPECT_TRUE(lines[6].text.startsWith("New  "));
        EXPECT_EQ(lines[lines.size() - 2].text, "");
        EXPECT_EQ(lines.back().text, "Delete");
        std::vector<CommandRecorder::Record> sent = window.Of(c.command);
        // Each line sends exactly one command, and it carries the chosen date.
        ASSERT_EQ(sent.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(sent[0].data, date) << c.text.toStdString();
    }
}

TEST_F(CalendarTable, DeletingFromTheMenuRebuildsWithoutTheEntry)
{
    OrvEventDate* date = doc.Add(ZafUTimeData(2013, 3, 14, 10, 0, 0), "Gone soon", {201});
    doc.Add(ZafUTimeData(2013, 3, 14, 11, 0, 0), "Stays", {201});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    // Like the main window: delete the occurrence, then broadcast 10125
    // while the entry's menu is still on the stack.
    window.onEvent = [&](const OrvEvent& event) {
        if (event.type != ORV_CMD_DELETE_EVENT) return;
        auto* gone = static_cast<OrvEventDate*>(event.data);
        doc.document.occurrences.Subtract(gone);
        delete gone;
        OrvBroadcastEvent(OrvEvent(ORV_CMD_REBUILD));
    };
    OrvCalendarTableEvent* entry = table->CellOf(Noon(2013, 3, 14))->Entries().at(0);
    RunContextMenu(entry, QPoint(3, 3), "Delete");
    // Lets the deleted entry widget go before the captions are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.Of(ORV_CMD_DELETE_EVENT).size(), 1u);
    EXPECT_EQ(window.Of(ORV_CMD_DELETE_EVENT)[0].data, date);
    EXPECT_EQ(Captions(Noon(2013, 3, 14)), std::vector<std::string>{"11:00 Stays"});
    // The selected entry went away: its loss is reported without a date.
    std::vector<CommandRecorder::Record> selection = window.Of(ORV_CMD_ENTRY_SELECTED);
    ASSERT_FALSE(selection.empty());
    // The entry was selected by the menu click; the rebuild reports its loss with value 2 and no
    // date.
    EXPECT_EQ(selection.back().value, 2);
    EXPECT_EQ(selection.back().data, nullptr);
}

TEST_F(CalendarTable, EventDatesAreBuiltWhenTheDocumentHasNone)
{
    // The last argument false adds only the event, so that the document starts with no dates, as
    // the assertion checks.
    doc.Add(ZafUTimeData(2013, 3, 15, 19, 30, 0), "From the events", {101}, 1, false);
    ASSERT_EQ(doc.document.occurrences.Count(), 0);
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    // The rebuild computed the dates itself and then showed the event.
    EXPECT_GT(doc.document.occurrences.Count(), 0);
    EXPECT_EQ(Captions(Noon(2013, 3, 15)), std::vector<std::string>{"19:30 From the events"});
}

TEST_F(CalendarTable, DestroyedRightAfterAModeChangeWithASelectedEntry)
{
    doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "One", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    Click(table->CellOf(Noon(2013, 3, 13))->Entries().at(0));
    // The old cells wait for their deletion when the table goes.
    ChooseMode(ORV_VIEW_WEEK);
    Click(table->CellOf(Noon(2013, 3, 13))->Entries().at(0));
    table->SetViewMode(ORV_VIEW_MONTH);
    delete table;
    table = nullptr;
    // Deleting the table removes its listener from the shared date, so later Set calls reach
    // nothing freed.
    EXPECT_EQ(date.ListenerCount(), 0);
    // The selected entry's loss was reported before the cells went.
    std::vector<CommandRecorder::Record> seen = window.Of(ORV_CMD_ENTRY_SELECTED);
    // Two selections and two losses. The last loss was reported while the table was being
    // destroyed.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back().value, 2);
}

TEST_F(CalendarTable, RebindingReleasesTheOldDate)
{
    // 1 July 2014 is a Tuesday, so the four-week grid starts on Monday 30 June.
    OrvSharedDate other(Noon(2014, 7, 1));
    table->BindDate(&other);
    // Binding a new date detaches from the old one.
    EXPECT_EQ(date.ListenerCount(), 0);
    EXPECT_EQ(DayText(table->Cell(0)->Date()), "2014-06-30");
    date.Set(Noon(2013, 1, 1));   // no longer followed
    EXPECT_EQ(DayText(table->Cell(0)->Date()), "2014-06-30");
    table->BindDate(&date);
    // Bound again, the grid follows the old date, now 1 January 2013, from Monday 31 December
    // 2012.
    EXPECT_EQ(DayText(table->Cell(0)->Date()), "2012-12-31");
    // A loaded calendar re-dates every view through the notice alone.
    doc.Add(ZafUTimeData(2013, 1, 1, 20, 0, 0), "New year", {101});
    // Notify alone, with no change of date, makes bound views reload their entries, which picks up
    // the event added just above.
    date.Notify();
    EXPECT_EQ(Captions(Noon(2013, 1, 1)), std::vector<std::string>{"20:00 New year"});
}

}  // namespace

// --- keyboard, long titles, full cells, other months -----------------------

namespace {

TEST_F(CalendarTable, KeysMoveTheCurrentDay)
{
    // Four weeks is the default after SetUp. Days outside 11 March to 7 April force a new layout.
    ASSERT_EQ(table->ViewMode(), ORV_VIEW_FOURWEEKS);   // 11 March .. 7 April 2013
    const struct {
        int key;
        const char* day;
        bool redated;   // the grid is laid out anew (the day was not shown)
    } cases[] = {
        {Qt::Key_Right, "2013-03-14", false}, {Qt::Key_Left, "2013-03-13", false},
        {Qt::Key_Down, "2013-03-20", false},  {Qt::Key_Up, "2013-03-13", false},
        {Qt::Key_Up, "2013-03-06", true},     {Qt::Key_PageDown, "2013-04-06", true},
        {Qt::Key_PageUp, "2013-03-06", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const std::string firstBefore = DayText(table->Cell(0)->Date());
        QTest::keyClick(table, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(DayText(date.Get()), c.day);
        EXPECT_TRUE(table->CellOf(date.Get()) && table->CellOf(date.Get())->IsSelected());
        // Moving within the grid keeps its first cell. Stepping out re-dates it: Up to 6 March,
        // and PageDown by one month to 6 April.
        EXPECT_EQ(DayText(table->Cell(0)->Date()) != firstBefore, c.redated);
    }
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(DayText(date.Get()), DayText(ZafUTimeData::Now()));
}

// In the month view the grid always holds the month the title names, also
// when the new day was still to be seen in the old grid.
TEST_F(CalendarTable, MonthKeysBringTheGridOfTheNewMonth)
{
    ChooseMode(ORV_VIEW_MONTH);
    const struct {
        ZafUTimeData from;
        int key;
        const char* day;
    } cases[] = {
        {Noon(2026, 12, 31), Qt::Key_PageDown, "2027-01-31"},   // 31 Jan stands in no December grid
        {Noon(2026, 12, 3), Qt::Key_PageDown, "2027-01-03"},    // 3 Jan is in the December grid
        {Noon(2027, 1, 3), Qt::Key_PageUp, "2026-12-03"},
        {Noon(2026, 12, 31), Qt::Key_Right, "2027-01-01"},
        {Noon(2027, 1, 1), Qt::Key_Left, "2026-12-31"},
        {Noon(2026, 12, 14), Qt::Key_Right, "2026-12-15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        date.Set(c.from);
        QTest::keyClick(table, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(DayText(date.Get()), c.day);
        // The middle of a month grid lies in the month it shows.
        const ZafUTimeData middle = table->Cell(15)->Date();
        EXPECT_EQ(middle.Month(), date.Get().Month());
        EXPECT_EQ(middle.Year(), date.Get().Year());
        EXPECT_TRUE(table->CellOf(date.Get()) && table->CellOf(date.Get())->IsSelected());
    }
    // Keys with Ctrl belong to the window's shortcuts.
    date.Set(Noon(2013, 3, 13));
    // With Ctrl the arrow is left to the window's shortcuts, and the date does not move.
    QTest::keyClick(table, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(DayText(date.Get()), "2013-03-13");
}

TEST_F(CalendarTable, EnterOpensOrCreatesAndDeleteAsksFirst)
{
    // Commands go to the fixture window directly here.
    table->SetCommandTarget(&window);
    OrvEventDate* single = doc.Add(ZafUTimeData(2013, 3, 13, 20, 0, 0), "Salsa", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));

    // No entry chosen: Enter creates an event on the current day.
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(window.Of(ORV_CMD_NEW_EVENT).size(), 1u);
    EXPECT_EQ(DayText(window.Of(ORV_CMD_NEW_EVENT)[0].request.date), "2013-03-13");
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(window.Of(ORV_CMD_DELETE_EVENT).empty()) << "nothing chosen, nothing deleted";

    Click(cell->Entries().at(0));
    // Enter of the keypad edits the selected entry just as Return would.
    QTest::keyClick(table, Qt::Key_Enter);
    ASSERT_EQ(window.Of(ORV_CMD_EDIT_EVENT).size(), 1u);
    EXPECT_EQ(window.Of(ORV_CMD_EDIT_EVENT)[0].data, single);

    // Delete hands the chosen date to the delete command, which asks
    // before anything goes (the series question or the whole event's).
    const bool testMode = OrvMessageWindow::TestMode();
    OrvMessageWindow::SetTestMode(true);
    OrvMessageWindow::ClearRecorded();
    QTest::keyClick(table, Qt::Key_Delete);
    // In test mode any message box would be recorded. None is, so the key itself asks nothing and
    // leaves the question to the command.
    EXPECT_TRUE(OrvMessageWindow::Recorded().empty()) << "asked once, by the command";
    ASSERT_EQ(window.Of(ORV_CMD_DELETE_EVENT).size(), 1u);
    EXPECT_EQ(window.Of(ORV_CMD_DELETE_EVENT)[0].data, single);
    // A frequency makes the event a series. Delete still sends just the command, without a
    // question of its own.
    single->event->rrule.Edit().frequency = 4;
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(window.Of(ORV_CMD_DELETE_EVENT).size(), 2u);
    OrvMessageWindow::SetTestMode(testMode);
}

TEST_F(CalendarTable, LongTitlesEndInAnEllipsisWithTheWholeCaptionAsTooltip)
{
    const char* title = "Salsa Grundkurs fuer Anfaenger mit Partnerwechsel";
    doc.Add(ZafUTimeData(2013, 3, 13, 19, 30, 0), title, {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    const QString caption = QStringLiteral("19:30 ") + QLatin1String(title);
    const struct {
        int tableWidth;
        bool whole;      // the caption fits
        bool withTime;   // cut, but the time still shown
    } cases[] = {{5000, true, true}, {1400, false, true}, {480, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tableWidth);
        table->resize(c.tableWidth, table->height());
        OrvCalendarTableEvent* entry = table->CellOf(Noon(2013, 3, 13))->Entries().at(0);
        // The caption and the tooltip keep the whole text at every width; only the painted text is
        // shortened.
        EXPECT_EQ(entry->Caption(), caption);
        EXPECT_EQ(entry->toolTip(), caption);
        const QString shown = entry->ShownText();
        // The shown text never needs more width than the entry has.
        EXPECT_LE(entry->fontMetrics().horizontalAdvance(shown), entry->width()) << shown.toStdString();
        EXPECT_EQ(shown == caption, c.whole) << shown.toStdString();
        // When cut, the text ends in the horizontal ellipsis character.
        if (!c.whole) EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_EQ(shown.startsWith(QStringLiteral("19:30")), c.withTime) << shown.toStdString();
        // At 480 the time is dropped first and the title is cut, so the text starts with the
        // title.
        if (!c.withTime) EXPECT_TRUE(shown.startsWith(QStringLiteral("Sal"))) << shown.toStdString();
    }
}

TEST_F(CalendarTable, AFullCellCountsItsHiddenEntriesAndOpensTheDay)
{
    table->SetViewMode(ORV_VIEW_MONTH);
    for (int i = 0; i < 8; ++i) doc.Add(ZafUTimeData(2013, 3, 13, 8 + i, 0, 0), "E", {101});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    // Rows of 50 leave cells of 49 pixels, and only the first of the eight entries fits.
    table->resize(708, 40 + 16 + 300);   // cells of 49 pixels: one entry fits
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));
    EXPECT_EQ(cell->HiddenCount(), 7);
    OrvFlatButton* more = cell->DayHeader()->MoreButton();
    ASSERT_TRUE(more->isVisible());
    // The marker shows the number hidden with a plus sign.
    EXPECT_EQ(more->text(), QStringLiteral("+7"));
    for (size_t i = 0; i < cell->Entries().size(); ++i) {
        OrvCalendarTableEvent* e = cell->Entries()[i];
        // Entries that do not fit are made but not shown; the one shown stays inside the cell.
        EXPECT_EQ(e->isVisible(), i == 0) << i;
        if (e->isVisible()) EXPECT_LE(e->geometry().bottom(), cell->height() - 1);
    }
    // A cell whose entries all fit shows no marker.
    EXPECT_FALSE(table->CellOf(Noon(2013, 3, 14))->DayHeader()->MoreButton()->isVisible());
    // Day headers do not overlap their marker.
    EXPECT_FALSE(cell->DayHeader()->Button()->geometry().intersects(more->geometry()));

    // The marker opens the day alone, where every entry fits.
    date.Set(Noon(2013, 3, 20));
    QTest::mouseClick(more, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The marker switches to day mode, and the header's day button follows.
    EXPECT_EQ(table->ViewMode(), ORV_VIEW_DAY);
    EXPECT_TRUE(table->Header()->ModeButton(ORV_VIEW_DAY)->isChecked());
    EXPECT_EQ(DayText(date.Get()), "2013-03-13");
    ASSERT_EQ(table->CellCount(), 1);
    EXPECT_EQ(table->Cell(0)->Entries().size(), 8u);
    // In the single day cell all eight fit, and none is hidden.
    EXPECT_EQ(table->Cell(0)->HiddenCount(), 0);
}

TEST_F(CalendarTable, HeaderNamesTheMonthAndOtherMonthsAreDimmed)
{
    ChooseMode(ORV_VIEW_MONTH);
    EXPECT_EQ(table->Header()->Title(), QStringLiteral("March 2013"));
    const QColor black(Qt::black);
    const struct {
        int index;
        const char* day;
        bool dimmed;
    } cells[] = {{0, "2013-02-25", true}, {4, "2013-03-01", false}, {30, "2013-03-27", false}, {41, "2013-04-07", true}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.day);
        OrvCalendarTableDay* cell = table->Cell(c.index);
        EXPECT_EQ(DayText(cell->Date()), c.day);
        // Only days outside the month are dimmed: 25 February and 7 April. Their day-button text
        // is not black.
        EXPECT_EQ(cell->InCurrentMonth(), !c.dimmed);
        EXPECT_EQ(cell->DayHeader()->Button()->TextColour() != black, c.dimmed);
    }
    // Four weeks across a month's end name both months; the title follows
    // the navigation.
    ChooseMode(ORV_VIEW_FOURWEEKS);
    // A four-week range spanning two months names both, joined by an en dash.
    EXPECT_EQ(table->Header()->Title(), QString::fromUtf8("March 2013 \u2013 April 2013"));
    date.Set(Noon(2012, 12, 31));
    ChooseMode(ORV_VIEW_WEEK);
    // The week of 31 December 2012 reaches into January, so both months are named.
    EXPECT_EQ(table->Header()->Title(), QString::fromUtf8("December 2012 \u2013 January 2013"));
    ChooseMode(ORV_VIEW_DAY);
    EXPECT_EQ(table->Header()->Title(), QStringLiteral("December 2012"));
    // The title never runs into the mode buttons.
    EXPECT_LE(table->Header()->TitleLabel()->geometry().right(),
              table->Header()->ModeButton(ORV_VIEW_MONTH)->geometry().left());
}

}  // namespace

// --- rebuilds: the entries made before take the new dates ------------------

namespace {

// The colour painted at a point of a widget.
QColor PaintedAt(QWidget* widget, const QPoint& at)
{
    // Grabs what the widget paints, so the test checks pixels, not just properties.
    return widget->grab().toImage().pixelColor(at);
}

// The colour of the recorder's image of that name.
QColor ImageColour(const char* name)
{
    // Takes the low 24 bits of the name's qHash as an RGB value; QColor from an RGB value is
    // opaque. The paint checks below compare the grabbed pixels with this colour.
    return QColor(qHash(QString(name)) & 0xffffff);
}

TEST_F(CalendarTable, ARebuildShowsWhatChangedInTheEntryItKeeps)
{
    table->SetViewMode(ORV_VIEW_MONTH);
    OrvEventDate* first = doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "Salsa", {101}, 1);
    OrvCalendarComponent* event = first->event;
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));
    ASSERT_EQ(cell->Entries().size(), 1u);
    OrvCalendarTableEvent* entry = cell->Entries()[0];

    // Moves the event itself; the dates seen by the table change only after RebuildOccurrences.
    auto moveTo = [event](const OrvCalTime& start, const OrvCalTime& end) {
        event->dtStart = start;
        event->dtEnd = end;
    };
    // Each change goes to the event, whose dates are then made anew as
    // after an edit; the changes add up.
    const struct Case {
        // Each case changes the event further. The expected values take in all changes made so
        // far.
        const char* change;
        std::function<void()> apply;
        const char* caption;
        QColor colour;
        const char* publish;
        const char* highlight;
    } cases[] = {
        {"summary", [&] { event->summary = "Tango"; }, "10:00 Tango", QColor(252, 231, 116),
         "PUBLISHSTATE_PUBLISHED", nullptr},
        // Midnight, so that the whole day below keeps the start.
        {"start", [&] { moveTo(OrvCalTime(2013, 3, 13), OrvCalTime(2013, 3, 13, 1, 0)); }, "00:00 Tango",
         QColor(252, 231, 116), "PUBLISHSTATE_PUBLISHED", nullptr},
        {"first category",
         [&] {
             event->categories.Destroy();
             // The first category becomes 201, and its colour replaces 101's.
             event->categories.Append(201, "");
         },
         "00:00 Tango", QColor(255, 171, 109), "PUBLISHSTATE_PUBLISHED", nullptr},
        {"publish state", [&] { event->publish.state = 0; }, "00:00 Tango", QColor(255, 171, 109),
         "PUBLISHSTATE_STOPPED", nullptr},
        {"highlight", [&] { event->Extra().highlights.SetLevel(ZafUTimeData(2013, 3, 13, 0, 0, 0), 1); },
         "00:00 Tango", QColor(255, 171, 109), "PUBLISHSTATE_STOPPED", "HIGHLIGHT"},
        {"no publish state, highlight gone",
         [&] {
             event->publish.state = 5;
             event->Extra().highlights.SetLevel(ZafUTimeData(2013, 3, 13, 0, 0, 0), 0);
         },
         "00:00 Tango", QColor(255, 171, 109), nullptr, nullptr},
        {"whole day",
         [&] {
             OrvCalTime day(2013, 3, 13), after(2013, 3, 14);
             day.dateOnly = after.dateOnly = true;
             moveTo(day, after);
         },
         "Tango", QColor(255, 171, 109), nullptr, nullptr},
        {"same again", [] {}, "Tango", QColor(255, 171, 109), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        // Dates are made anew as after an edit. The table's rebuild must then move the kept entry
        // onto the new date object.
        doc.document.RebuildOccurrences();
        table->Event(OrvEvent(ORV_CMD_REBUILD));
        ASSERT_EQ(cell->Entries().size(), 1u);
        // The same widget is reused for the new date and updated in place rather than replaced.
        ASSERT_EQ(cell->Entries()[0], entry) << "the entry is kept";
        EXPECT_EQ(entry->EventDate(), doc.document.OccurrencesOn(Noon(2013, 3, 13))[0]);
        EXPECT_EQ(entry->Caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(entry->toolTip(), QString::fromLatin1(c.caption));
        EXPECT_EQ(entry->NormalColour(), c.colour);
        EXPECT_EQ(entry->Background(), c.colour);
        if (c.publish) EXPECT_STREQ(entry->PublishImageName(), c.publish);
        else EXPECT_EQ(entry->PublishImageName(), nullptr);
        if (c.highlight) EXPECT_STREQ(entry->HighlightImageName(), c.highlight);
        else EXPECT_EQ(entry->HighlightImageName(), nullptr);
        // What is painted: the publish image at the left, the highlight
        // image at the right, else the background.
        EXPECT_EQ(PaintedAt(entry, QPoint(1, 1)), c.publish ? ImageColour(c.publish) : c.colour);
        EXPECT_EQ(PaintedAt(entry, QPoint(entry->width() - 2, 1)), c.highlight ? ImageColour(c.highlight) : c.colour);
    }
}

TEST_F(CalendarTable, ARebuildTakesTheSelectionAndHidesTheEntriesLeftOver)
{
    doc.Add(ZafUTimeData(2013, 3, 13, 10, 0, 0), "One", {101});
    doc.Add(ZafUTimeData(2013, 3, 13, 11, 0, 0), "Two", {301});
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));
    ASSERT_EQ(cell->Entries().size(), 2u);
    OrvCalendarTableEvent* one = cell->Entries()[0];
    OrvCalendarTableEvent* two = cell->Entries()[1];
    auto lastSelectionNotice = [this]() {
        std::vector<CommandRecorder::Record> seen = window.Of(ORV_CMD_ENTRY_SELECTED);
        // Fallback when no notice was sent yet, so that the checks below fail instead of reading
        // an empty vector.
        return seen.empty() ? CommandRecorder::Record{0, 0, nullptr, {}} : seen.back();
    };

    // The same dates again: the selected entry stays, unselected, in its
    // own colour, and its loss is reported without a date.
    Click(one);
    ASSERT_TRUE(one->IsSelected());
    // A rebuild with unchanged dates keeps the entry but drops the selection, and reports the loss
    // with value 2 and no date.
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    ASSERT_EQ(cell->Entries().at(0), one);
    EXPECT_EQ(table->SelectedEntry(), nullptr);
    EXPECT_FALSE(one->IsSelected());
    EXPECT_EQ(one->Background(), one->NormalColour());
    EXPECT_EQ(lastSelectionNotice().value, 2);
    EXPECT_EQ(lastSelectionNotice().data, nullptr);

    // The filter hides the selected entry's date: the entry is left over.
    Click(two);
    ASSERT_TRUE(two->IsSelected());
    OrvCalendarConfig::Get()->GetCategoryRow(301)->shown = 0;
    // With 301 hidden the cell lists only "One". The widget of "Two" stays a child of the cell as
    // a left-over.
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    EXPECT_EQ(Captions(Noon(2013, 3, 13)), std::vector<std::string>{"10:00 One"});
    EXPECT_EQ(table->SelectedEntry(), nullptr);
    EXPECT_FALSE(two->IsSelected());
    EXPECT_EQ(lastSelectionNotice().value, 2);
    EXPECT_EQ(lastSelectionNotice().data, nullptr);
    // Only the cell's entries show; what is left over is hidden.
    const auto& entries = cell->Entries();
    const QList<OrvCalendarTableEvent*> widgets = cell->findChildren<OrvCalendarTableEvent*>();
    // Both widgets remain children, and only those in the entry list are visible.
    EXPECT_EQ(widgets.size(), 2);
    for (OrvCalendarTableEvent* e : widgets)
        EXPECT_EQ(e->isVisible(), std::find(entries.begin(), entries.end(), e) != entries.end())
            << e->Caption().toStdString();

    // Shown again: the left-over entry comes back, unselected, below the
    // first, in its own colour.
    OrvCalendarConfig::Get()->GetCategoryRow(301)->shown = 1;
    table->Event(OrvEvent(ORV_CMD_REBUILD));
    EXPECT_EQ(Captions(Noon(2013, 3, 13)), (std::vector<std::string>{"10:00 One", "11:00 Two"}));
    // Showing 301 again reuses the left-over widget instead of making a third.
    EXPECT_EQ(cell->findChildren<OrvCalendarTableEvent*>().size(), 2) << "no entry made while one was left over";
    for (OrvCalendarTableEvent* e : cell->Entries()) {
        SCOPED_TRACE(e->Caption().toStdString());
        EXPECT_TRUE(e->isVisible());
        EXPECT_FALSE(e->IsSelected());
        EXPECT_EQ(e->Background(), e->NormalColour());
    }
    EXPECT_EQ(cell->Entries()[1]->NormalColour(), QColor(255, 195, 109));
    // 22 pixels of entry and 1 of gap, so the second starts 23 below the first.
    EXPECT_EQ(cell->Entries()[1]->y(), cell->Entries()[0]->y() + 23);
}

TEST_F(CalendarTable, TheMarkerFollowsTheHiddenCountFromRebuildToRebuild)
{
    table->SetViewMode(ORV_VIEW_MONTH);
    // Cells of 49 pixels; one entry fits, so the hidden count is shown entries minus one.
    table->resize(708, 40 + 16 + 300);   // cells of 49 pixels: one entry fits
    for (int i = 0; i < 3; ++i) doc.Add(ZafUTimeData(2013, 3, 13, 8 + i, 0, 0), "A", {101});
    for (int i = 0; i < 5; ++i) doc.Add(ZafUTimeData(2013, 3, 13, 12 + i, 0, 0), "B", {301});
    OrvCalendarTableDay* cell = table->CellOf(Noon(2013, 3, 13));
    OrvCalendarTableDayHeader* header = cell->DayHeader();
    OrvFlatButton* more = header->MoreButton();
    const struct {
        bool showA, showB;
        int hidden;
    } steps[] = {{true, true, 7}, {true, false, 2}, {true, false, 2}, {false, true, 4},
                 {false, false, 0}, {false, false, 0}, {true, true, 7}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.hidden);
        OrvCalendarConfig::Get()->GetCategoryRow(101)->shown = s.showA;
        OrvCalendarConfig::Get()->GetCategoryRow(301)->shown = s.showB;
        table->Event(OrvEvent(ORV_CMD_REBUILD));
        EXPECT_EQ(cell->HiddenCount(), s.hidden);
        EXPECT_EQ(more->isVisible(), s.hidden > 0);
        if (s.hidden > 0) {
            EXPECT_EQ(more->text(), QStringLiteral("+%1").arg(s.hidden));
            // The tooltip names the same count and says that a click shows the whole day.
            EXPECT_EQ(more->toolTip(), QStringLiteral("%1 more entries; click to show the whole day.").arg(s.hidden));
            // The marker is at least as wide as its text needs.
            EXPECT_GE(more->width(), more->fontMetrics().horizontalAdvance(more->text()));
        } else {
            // With nothing hidden the marker is hidden and its text cleared, so no stale count
            // stays behind.
            EXPECT_TRUE(more->text().isEmpty());
        }
        // The date keeps the rest of the strip.
        EXPECT_EQ(header->Button()->width(), header->width() - (s.hidden > 0 ? more->width() : 0));
    }
}

}  // namespace
