// The small calendar window driven by clicks on its header and day buttons.
#include <QToolButton>
#include <gtest/gtest.h>

#include "ViewsTestSupport.h"
#include "app/OrvLanguageLib.h"
#include "views/OrvCalendarWindow.h"

namespace {

// Each test gets a fresh window bound to a fresh shared date. Members are built in declaration
// order, so the image recorder exists before the window is built, and the window is destroyed
// before the date it is bound to.
class CalendarWindow : public ::testing::Test {
protected:
    // Every test begins with the shared date at 13 March 2013, noon, and the window shown. A fatal
    // ASSERT in SetUp skips the test body, so clicks and geometry never act on a window that was
    // not exposed.
    void SetUp() override
    {
        date.Set(Noon(2013, 3, 13));
        window.BindDate(&date);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Day buttons are indexed row by row from 0 to 41, seven to a row, as the geometry test shows.
    OrvCalendarDayButton* Button(int i) const { return window.DayButton(i); }

    // Records the image names the window asks for; the geometry test reads them through asked.
    ImageRecorder images;
    OrvSharedDate date;
    OrvCalendarWindow window;
};

// Each case fixes a grid's first and last buttons. For example, 1 December 2012 is a Saturday, so
// the grid opens on Monday 26 November. It then holds five November days, 31 December days and six
// January days, ending on 6 January.
TEST_F(CalendarWindow, MonthGridsWithTheirMonthStates)
{
    struct Case {
        ZafUTimeData current;
        QString month, year;
        QString firstCaption;
        int firstState;
        ZafUTimeData first, last;
    } cases[] = {
        {Noon(2013, 3, 13), "March", "2013", "25", ORV_MONTHSTATE_PREVIOUS, Noon(2013, 2, 25), Noon(2013, 4, 7)},
        {Noon(2013, 4, 30), "April", "2013", "1", ORV_MONTHSTATE_CURRENT, Noon(2013, 4, 1), Noon(2013, 5, 12)},
        {Noon(2012, 12, 24), "December", "2012", "26", ORV_MONTHSTATE_PREVIOUS, Noon(2012, 11, 26),
         Noon(2013, 1, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DayText(c.current));
        date.Set(c.current);
        EXPECT_EQ(window.MonthText(), c.month);
        EXPECT_EQ(window.YearText(), c.year);
        EXPECT_EQ(Button(0)->text(), c.firstCaption);
        EXPECT_EQ(Button(0)->MonthState(), c.firstState);
        EXPECT_EQ(DayText(Button(0)->Date()), DayText(c.first));
        // The last button always lies in the next month, because at most six leading days plus 31
        // days fill fewer than 42 cells.
        EXPECT_EQ(Button(41)->MonthState(), ORV_MONTHSTATE_NEXT);
        EXPECT_EQ(Button(41)->text(), QString::number(c.last.Day()));
        EXPECT_EQ(DayText(Button(41)->Date()), DayText(c.last));
        // Exactly one button may be selected, and it must hold the current day.
        int selected = 0;
        for (int i = 0; i < OrvCalendarWindow::dayButtonCount; ++i) {
            OrvCalendarDayButton* b = Button(i);
            EXPECT_EQ(b->Date().Hour(), 12);
            if (b->IsSelected()) {
                ++selected;
                EXPECT_EQ(DayText(b->Date()), DayText(c.current));
            }
        }
        EXPECT_EQ(selected, 1);
    }
}

TEST_F(CalendarWindow, ColoursOfTheDayButtons)
{
    date.Set(Noon(2000, 3, 15));   // today is never in this grid
    // 1 March 2000 is a Wednesday, so the grid starts on Monday 28 February with 29 February at
    // index 1. March fills indices 2 to 32, which puts 15 March at 16 and 9 April at 41.
    struct Case {
        int index;
        QColor text, background;
    } cases[] = {
        // 28 February 2000: other month, grey text, window background.
        {0, QColor(192, 192, 192), window.palette().color(QPalette::Window)},
        // 15 March: selected.
        {16, Qt::black, QColor(255, 231, 156)},
        // 14 March: a day of the shown month.
        {15, Qt::black, QColor(245, 245, 242)},
        // 9 April: next month.
        {41, QColor(192, 192, 192), window.palette().color(QPalette::Window)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Button(c.index)->TextColour(), c.text) << c.index;
        EXPECT_EQ(Button(c.index)->Background(), c.background) << c.index;
    }
    // Today's button, when not selected.
    QTest::mouseClick(window.Header()->TodayButton(), Qt::LeftButton);
    // After the Today click, the shared date is today. The day is then moved to the 1st, or to the
    // 2nd when today is the 1st. Today's button stays in the grid but is no longer selected.
    ZafUTimeData today = ZafUTimeData::Now();
    EXPECT_TRUE(OrvSameDay(date.Get(), today));
    ZafUTimeData other = Noon(today.Year(), today.Month(), today.Day() == 1 ? 2 : 1);
    date.Set(other);
    // Only the button holding today is checked, and it must carry the today colour.
    for (int i = 0; i < OrvCalendarWindow::dayButtonCount; ++i)
        if (OrvSameDay(Button(i)->Date(), today)) EXPECT_EQ(Button(i)->Background(), QColor(223, 234, 244));
}

// The header arrows land on the 1st of the neighbouring month at noon, whatever the day was. So 31
// January goes to 1 February, not to a clamped day or into March.
TEST_F(CalendarWindow, HeaderButtonsStepWholeMonths)
{
    struct Case {
        ZafUTimeData from;
        bool forward;
        ZafUTimeData to;
        QString month, year;
    } cases[] = {
        {Noon(2013, 1, 31), true, Noon(2013, 2, 1), "February", "2013"},   // not into March
        {Noon(2013, 12, 15), true, Noon(2014, 1, 1), "January", "2014"},
        {Noon(2013, 1, 10), false, Noon(2012, 12, 1), "December", "2012"},
        {Noon(2013, 3, 31), false, Noon(2013, 2, 1), "February", "2013"},
    };
    for (const Case& c : cases) {
        date.Set(c.from);
        QToolButton* button = c.forward ? window.Header()->ForwardButton() : window.Header()->BackButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(DayText(date.Get()), DayText(c.to)) << DayText(c.from);
        EXPECT_EQ(date.Get().Hour(), 12);
        EXPECT_EQ(window.MonthText(), c.month);
        EXPECT_EQ(window.YearText(), c.year);
    }
}

// A month table bound to the same date shows that a click in the small window reaches every
// listener of the shared date.
TEST_F(CalendarWindow, ChoosingADaySetsTheSharedDateForEveryView)
{
    OrvCalendarTable table;
    table.BindDate(&date);
    table.SetViewMode(ORV_VIEW_MONTH);
    struct Case {
        int index;
        ZafUTimeData chosen;
        QString month;
        ZafUTimeData firstButton;
    } cases[] = {
        // 7 April from the March grid: the grid moves to April.
        {41, Noon(2013, 4, 7), "April", Noon(2013, 4, 1)},
        // 1 April stands first in April's grid.
        {0, Noon(2013, 4, 1), "April", Noon(2013, 4, 1)},
        // 29 April, then the first button of the next row of May days.
        {28, Noon(2013, 4, 29), "April", Noon(2013, 4, 1)},
        {35, Noon(2013, 5, 6), "May", Noon(2013, 4, 29)},
    };
    // Each click acts on the grid the previous one left. After 7 April, the April grid starts on
    // Monday 1 April, so button 28 is 29 April. Button 35 is then 1 April plus 35 days, which is 6
    // May, and May's grid begins on Monday 29 April.
    for (const Case& c : cases) {
        QTest::mouseClick(Button(c.index), Qt::LeftButton);
        EXPECT_EQ(DayText(date.Get()), DayText(c.chosen)) << c.index;
        EXPECT_EQ(window.MonthText(), c.month) << c.index;
        EXPECT_EQ(DayText(Button(0)->Date()), DayText(c.firstButton)) << c.index;
        // The month table follows the same date.
        ASSERT_NE(table.CellOf(c.chosen), nullptr);
        EXPECT_TRUE(table.CellOf(c.chosen)->IsSelected());
    }
}

TEST_F(CalendarWindow, CommandsAndTheirAddressee)
{
    OrvCalendarWindow other;
    other.BindDate(&date);
    // A day choice addressed to another window passes this one by.
    EXPECT_EQ(window.Event(OrvEvent(ORV_CMD_DAY_CHOSEN, OrvTimeValue(Noon(2013, 8, 8)), &other)), 0);
    EXPECT_EQ(DayText(date.Get()), "2013-03-13");
    // Addressed to this window, the command is handled and returned. The second window, bound to
    // the same date, follows to August.
    EXPECT_EQ(window.Event(OrvEvent(ORV_CMD_DAY_CHOSEN, OrvTimeValue(Noon(2013, 8, 8)), &window)), ORV_CMD_DAY_CHOSEN);
    EXPECT_EQ(DayText(date.Get()), "2013-08-08");
    EXPECT_EQ(other.MonthText(), "August");
    // A time value late in the UTC day is still that day at noon.
    window.Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(ZafUTimeData(2013, 9, 30, 23, 59, 59))));
    EXPECT_EQ(DayText(date.Get()), "2013-09-30");
    EXPECT_EQ(date.Get().Hour(), 12);
    // A time value of zero leaves the date where it was.
    window.Event(OrvEvent(ORV_CMD_SET_DATE, 0));
    EXPECT_EQ(DayText(date.Get()), "2013-09-30");
    // A view-mode command returns 0, as a command the window passes by does.
    EXPECT_EQ(window.Event(OrvEvent(ORV_CMD_VIEW_MODE, 1)), 0);
}

TEST_F(CalendarWindow, FixedSizeAndButtonGrid)
{
    // The expected height is written as three parts adding up to 169 pixels. The buttons begin at
    // y = 42, below the first two parts.
    EXPECT_EQ(window.size(), QSize(148, 24 + 18 + 127));
    // 21 by 21 pixels, seven to a row, rows touching below the strips.
    EXPECT_EQ(Button(0)->geometry(), QRect(0, 42, 21, 21));
    // Button 8 is row 1, column 1, at x = 21 and y = 42 + 21 = 63. Button 41 is row 5, column 6,
    // at x = 6 × 21 = 126 and y = 42 + 5 × 21 = 147.
    EXPECT_EQ(Button(8)->geometry(), QRect(21, 63, 21, 21));
    EXPECT_EQ(Button(41)->geometry(), QRect(126, 147, 21, 21));
    EXPECT_EQ(window.DayNames()->Names(), (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    // The window must have asked for the today and arrow images by the end of SetUp.
    EXPECT_TRUE(images.asked.count("TODAY"));
    EXPECT_TRUE(images.asked.count("ARROW_LEFT"));
    EXPECT_TRUE(images.asked.count("ARROW_RIGHT"));
}

TEST_F(CalendarWindow, GermanNamesFromTheLanguageLibrary)
{
    // Installing the German library replaces the active language; a Bind result of 0 counts as
    // success.
    OrvInstallLanguage(new OrvLanguageLib(std::string(ORV_TEST_BIN_DIR) + "/lang_de.so"));
    ASSERT_EQ(OrvLanguage()->Bind(), 0);
    {
        OrvCalendarWindow german;
        german.BindDate(&date);
        OrvCalendarTable table;
        table.BindDate(&date);
        // The library's texts are Windows-1252; the umlaut must survive the
        // way into the widgets.
        EXPECT_EQ(german.MonthText(), QString::fromUtf8("März"));
        EXPECT_EQ(german.DayNames()->Names(), (QStringList{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
        EXPECT_EQ(table.Header()->TodayButton()->text(), "Heute");
        EXPECT_EQ(table.Header()->ModeButton(ORV_VIEW_FOURWEEKS)->text(), "4 Wochen");
        EXPECT_EQ(table.Header()->ModeButton(ORV_VIEW_MONTH)->text(), "Monat");
    }
    // Restores English, whose month names the other tests of this file expect.
    OrvInstallLanguage(new OrvLanguageLib(std::string(ORV_TEST_BIN_DIR) + "/lang_en.so"));
    ASSERT_EQ(OrvLanguage()->Bind(), 0);
}

TEST_F(CalendarWindow, ADestroyedViewIsNoLongerNotified)
{
    auto* transient = new OrvCalendarWindow;
    transient->BindDate(&date);
    // The fixture's window is the first listener and the transient window the second.
    EXPECT_EQ(date.ListenerCount(), 2);
    delete transient;
    EXPECT_EQ(date.ListenerCount(), 1);
    date.Set(Noon(2014, 2, 2));   // would crash on a stale listener
    EXPECT_EQ(window.MonthText(), "February");
}

}  // namespace
