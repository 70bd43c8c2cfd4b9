// Command dispatch of the main window with a portal that does not answer:
// the areas, broadcasts, the access pane's groups, import and export,
// deleting event dates, the about dialog and closing.
#include <QAction>
#include <QDialog>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <set>

#include "AppGuiFixture.h"
#include "OrvAboutDialog.h"
#include "OrvMainWindow.h"
#include "model/OrvCalendar.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/OrvCalendarTable.h"
#include "views/editors/OrvEventRRuleDialog.h"

namespace {

// A top-level window that counts what reaches it.
class Spy : public QWidget, public OrvEventHandler {
public:
    // Records each event's type in the order it arrives and answers 0, so a test can ask through
    // Count how often one type reached this window.
    int Event(const OrvEvent& event) override
    {
        events.push_back(event.type);
        return 0;
    }
    // Counts the recorded entries equal to type; a type that never arrived gives 0.
    int Count(int type) const { return static_cast<int>(std::count(events.begin(), events.end(), type)); }
    std::vector<int> events;
};

// Two events: a single evening and a weekly series with COUNT=4, which yields four dates (1, 8, 15
// and 22 December), enough to split one date off and still keep a series.
const char* const kCalendar =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//OrvCalendar test//DE\n"
    "BEGIN:VEVENT\n"
    "UID:single@test\n"
    "DTSTART:20261210T200000\n"
    "DTEND:20261210T230000\n"
    "SUMMARY:Salsa-Abend\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:weekly@test\n"
    "DTSTART:20261201T190000\n"
    "DTEND:20261201T210000\n"
    "RRULE:FREQ=WEEKLY;COUNT=4;\n"
    "SUMMARY:Tanzkurs\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// Each test gets a shown, initialized main window on the default configuration plus ExtraConfig,
// with no portal behind it, and an empty record of message windows.
class CommandTest : public AppGuiFixture {
protected:
    void SetUp() override
    {
        // ExtraConfig is called here, after construction, so an override in a derived fixture adds
        // its sections before the window reads the configuration.
        Prepare(DefaultConfig() + ExtraConfig());
        OpenStorageAndDatabase();
        window = std::make_unique<OrvMainWindow>();
        // No portal answers: the login sequence goes on as after the
        // dialog's OK, and its download fails.
        window->Hooks().loginDialog = [](bool, bool&) { return ZAF_DIALOG_OK; };
        window->show();
        // Fatal in SetUp: if initialization never comes within OrvWaitFor's limit, the test body
        // does not run.
        ASSERT_TRUE(OrvWaitFor([this]() { return window->IsInitialized(); }));
        // Handles what is still queued from the start first, so that messages shown during startup
        // are cleared and each test sees only the messages it causes.
        QApplication::processEvents();
        OrvMessageWindow::ClearRecorded();
    }
    void TearDown() override
    {
        // The window goes first, while the storage and database that the base fixture opened still
        // exist.
        window.reset();
        AppGuiFixture::TearDown();
    }
    virtual std::string ExtraConfig() { return std::string(); }

    // Rebuilding the occurrences after loading is needed because Occurrence and the commands work
    // on the occurrence list, not on the events.
    void LoadCalendar()
    {
        dir_.Write("in.ics", kCalendar);
        window->Calendar()->Load(dir_.File("in.ics"));
        window->Calendar()->RebuildOccurrences();
    }
    // Returns the index-th date whose event has this summary, or null when there are fewer; with
    // index 1 the first match tests 1 == 0, counts down to 0, and the second match is returned.
    OrvEventDate* Occurrence(const char* summary, int index = 0)
    {
        OrvEventDateList& list = window->Calendar()->occurrences;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Item(i)->event->summary == summary && index-- == 0) return list.Item(i);
        return nullptr;
    }
    // Goes straight to the window's handler, as a menu command would, and passes its return value
    // on.
    int Send(int command, intptr_t value = 0, void* data = nullptr)
    {
        return window->Event(OrvEvent(command, value, data));
    }

    std::unique_ptr<OrvMainWindow> window;
};

TEST_F(CommandTest, BottomAreaToggledTwiceKeepsItsPosition)
{
    EXPECT_FALSE(window->IsBottomAreaShown());
    Send(10133);
    ASSERT_TRUE(window->IsBottomAreaShown());
    OrvMainBottomArea* bottom = window->BottomArea();
    ASSERT_EQ(window->MainSplitter()->count(), 2);
    EXPECT_EQ(window->MainSplitter()->widget(0), window->TopArea());
    EXPECT_EQ(window->MainSplitter()->widget(1), bottom);
    // Its first page is the request log, shown at once.
    ASSERT_NE(bottom->Shown(), nullptr);
    EXPECT_EQ(bottom->Shown()->Title(), QStringLiteral("Sendeprotokoll"));
    EXPECT_EQ(bottom->Bar()->TabCount(), 1);

    // Sets the lower pane to 173 pixels, then reads back the size the splitter really gave,
    // because the splitter may adjust a requested size.
    const int total = window->MainSplitter()->sizes()[0] + window->MainSplitter()->sizes()[1];
    window->MainSplitter()->setSizes({total - 173, 173});
    QApplication::processEvents();
    const int lower = window->MainSplitter()->sizes()[1];

    Send(10133);
    EXPECT_FALSE(window->IsBottomAreaShown());
    EXPECT_TRUE(window->TopArea()->isVisible());
    EXPECT_FALSE(bottom->isVisible());
    Send(10133);
    QApplication::processEvents();
    ASSERT_TRUE(window->IsBottomAreaShown());
    EXPECT_EQ(window->BottomArea(), bottom) << "the bottom area is made once";
    // Hiding and showing again must restore the lower pane's height as it was read before hiding,
    // not the splitter's default.
    EXPECT_EQ(window->MainSplitter()->sizes()[1], lower);
}

TEST_F(CommandTest, LeftPaneToggledTwiceKeepsItsWidth)
{
    OrvMainTopArea* top = window->TopArea();
    QSplitter* splitter = top->Splitter();
    // 260 pixels for the left pane, the rest of the current total for the right one, so the total
    // width stays the same.
    splitter->setSizes({260, splitter->sizes()[0] + splitter->sizes()[1] - 260});
    QApplication::processEvents();
    const int width = splitter->sizes()[0];
    Send(10134);
    EXPECT_FALSE(top->IsLeftPaneShown());
    EXPECT_FALSE(top->AccessPane()->isVisible());
    EXPECT_TRUE(top->WorkPane()->isVisible());
    Send(10134);
    QApplication::processEvents();
    EXPECT_TRUE(top->AccessPane()->isVisible());
    EXPECT_EQ(splitter->sizes()[0], width);
}

TEST_F(CommandTest, NewEventWithoutScenesOnlyHints)
{
    // The hint case needs a configuration without any scene; the count of top-level widgets taken
    // next shows whether a window opened.
    ASSERT_EQ(config_->GetEventSceneList()->Count(), 0);
    const int before = QApplication::topLevelWidgets().size();
    Send(10107);
    ASSERT_EQ(OrvMessageWindow::Recorded().size(), 1u);
    EXPECT_EQ(OrvMessageWindow::Recorded()[0].title, QStringLiteral("Hinweis"));
    EXPECT_EQ(OrvMessageWindow::Recorded()[0].text,
              QString::fromUtf8("Stellen Sie bitte unter \"Extras > Einstellungen\" die Szenen ein, für die Sie "
                                "Veranstaltungen erfassen wollen."));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << "a window opened";
}

TEST_F(CommandTest, ChangesAreBroadcastToEveryView)
{
    Spy spy;
    // One 10126 sent to the main window must reach the spy as exactly one 10125.
    Send(10126);
    EXPECT_EQ(spy.Count(10125), 1);
    // 10119 is passed on unchanged, once, although the main window itself
    // is among the receivers.
    Send(10119, 1);
    EXPECT_EQ(spy.Count(10119), 1);
}

TEST_F(CommandTest, CategoryButtonsFilterTheMonthTable)
{
    Spy spy;
    OrvAccessGroup_Categories* group = window->TopArea()->AccessPane()->CategoriesGroup();
    ASSERT_TRUE(group->IsExpanded());
    std::vector<QWidget*> items = group->Items();
    ASSERT_FALSE(items.empty());
    auto* button = qobject_cast<OrvAccessGroupButton*>(items[0]);
    ASSERT_NE(button, nullptr);
    // The click below must toggle the shown flag of a real category row, so the first item has to
    // be a button whose category is not 1, and it must start checked with its row shown.
    EXPECT_NE(button->CategoryID(), 1);
    OrvCategoryRow* row = config_->GetCategoryRow(button->CategoryID());
    ASSERT_TRUE(button->isChecked());
    ASSERT_EQ(row->shown, 1);

    // The row's flag changes at once; the rebuild that follows comes later, hence the wait of up
    // to 3000 ms for the spy's 10125.
    button->click();
    EXPECT_EQ(row->shown, 0);
    ASSERT_TRUE(OrvWaitFor([&]() { return spy.Count(10125) == 1; }, 3000)) << "no rebuild after the filter";

    // Collapsing drops the items; expanding builds them with the current
    // state of the filter.
    group->HeaderButton()->click();
    EXPECT_FALSE(group->IsExpanded());
    EXPECT_TRUE(group->Items().empty());
    group->HeaderButton()->click();
    // Expanding makes new buttons, so their checked state can only come from the rows' shown
    // flags, which the first click set to 0.
    ASSERT_EQ(group->Items().size(), items.size());
    auto* again = qobject_cast<OrvAccessGroupButton*>(group->Items()[0]);
    EXPECT_FALSE(again->isChecked());
    again->click();
    EXPECT_EQ(row->shown, 1);
}

TEST_F(CommandTest, DeletingASingleEventRemovesIt)
{
    LoadCalendar();
    Spy spy;
    OrvEventDate* date = Occurrence("Salsa-Abend");
    ASSERT_NE(date, nullptr);
    const int before = window->Calendar()->occurrences.Count();
    // The question comes first; "no" keeps the event.
    QStringList asked;
    bool yes = false;
    // The hook reads yes by reference, so setting yes later changes the answer of this same hook
    // for the second send.
    window->Hooks().confirm = [&](const QString&, const QString& text) {
        asked << text;
        return yes;
    };
    Send(10109, 0, date);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Salsa-Abend")));
    EXPECT_EQ(window->Calendar()->occurrences.Count(), before);
    EXPECT_EQ(spy.Count(10125), 0);
    yes = true;
    // Same date pointer as before: after "no" the first send left the date in the list.
    Send(10109, 0, date);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(window->Calendar()->occurrences.Count(), before - 1);
    EXPECT_EQ(Occurrence("Salsa-Abend"), nullptr);
    EXPECT_EQ(spy.Count(10125), 1);
}

TEST_F(CommandTest, DeletingOneDateOfASeries)
{
    LoadCalendar();
    const struct {
        const char* name;
        int answer;
        int value;
        int removed;   // occurrences of the series that go
    } cases[] = {
        {"cancelled", ZAF_DIALOG_CLOSE, 0, 0},
        {"only this date", ZAF_DIALOG_OK, ORV_REPEAT_ONLY_THIS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        window->Hooks().askRepeating = [&](int command, const std::string& summary, int& value) {
            ++asked;
            EXPECT_EQ(command, 10109);
            EXPECT_EQ(summary, "Tanzkurs");
            value = c.value;
            return c.answer;
        };
        int series = 0;
        while (Occurrence("Tanzkurs", series)) ++series;
        // The second date is used so that the removed date is neither the series' start nor its
        // last date.
        OrvEventDate* second = Occurrence("Tanzkurs", 1);
        ASSERT_NE(second, nullptr);
        OrvCalendarComponent* event = second->event;
        const size_t exceptions = event->exDates.size();
        Send(10109, 0, second);
        EXPECT_EQ(asked, 1);
        int after = 0;
        while (Occurrence("Tanzkurs", after)) ++after;
        EXPECT_EQ(after, series - c.removed);
        EXPECT_EQ(event->exDates.size(), exceptions + c.removed);
    }
}

class ImportExportTest : public CommandTest {
protected:
    // One import profile, number 1, is what the import command is sent with below.
    std::string ExtraConfig() override { return "[ICALIMPORTS]\n1=Salsa;salsa;2;0;;0;\n"; }
};

TEST_F(ImportExportTest, ImportReplacesTheCalendarAndExportWritesIt)
{
    dir_.Write("termine.neu.ics", kCalendar);
    Spy spy;
    QString chosen = QString::fromStdString(dir_.File("termine.neu.ics"));
    // The hook returns chosen by reference, so each later assignment changes the file the dialog
    // gives; an empty string stands for a cancelled dialog.
    window->Hooks().chooseFile = [&](bool save) { return chosen; };
    LoadCalendar();   // something to replace
    Send(10104, 1);
    OrvCalendar* calendar = window->Calendar();
    // The calendar's name comes from the imported file: termine.neu.ics gives termine. Two events
    // rather than four show that the loaded calendar was emptied first.
    EXPECT_EQ(calendar->name, "termine");
    EXPECT_EQ(calendar->events.size(), 2u) << "the calendar was not emptied before reading";
    EXPECT_GE(spy.Count(10125), 1);

    chosen = QString::fromStdString(dir_.File("export.ics"));
    Send(10105);
    const std::string written = dir_.Read("export.ics");
    EXPECT_NE(written.find("BEGIN:VEVENT"), std::string::npos);
    EXPECT_NE(written.find("SUMMARY:Salsa-Abend"), std::string::npos);
    EXPECT_NE(written.find("SUMMARY:Tanzkurs"), std::string::npos);

    // A cancelled file dialog changes nothing.
    chosen.clear();
    // The earlier export is removed so that the check after the cancelled export can only pass if
    // nothing was written.
    std::filesystem::remove(dir_.File("export.ics"));
    Send(10104, 1);
    Send(10105);
    EXPECT_EQ(calendar->events.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("export.ics")));
    // An unknown profile imports nothing.
    chosen = QString::fromStdString(dir_.File("termine.neu.ics"));
    // Emptied first, so after an import with profile 99, which is not configured, any event would
    // show that something was imported.
    calendar->Clear();
    Send(10104, 99);
    EXPECT_TRUE(calendar->events.empty());
}

TEST(ExportName, CalendarSuffixIsAddedWhenMissing)
{
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"/tmp/termine", "/tmp/termine.ics"},     {"/tmp/termine.ics", "/tmp/termine.ics"},
        {"/tmp/termine.ICS", "/tmp/termine.ICS"}, {"/tmp/termine.txt", "/tmp/termine.txt.ics"},
        {"/tmp/termine.", "/tmp/termine.ics"},    {"/tmp/v1.2/termine", "/tmp/v1.2/termine.ics"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvMainWindow::WithCalendarSuffix(QString::fromUtf8(c.typed)), QString::fromUtf8(c.saved)) << c.typed;
}

TEST_F(ImportExportTest, ExportWithoutSuffixWritesTheIcsFile)
{
    LoadCalendar();
    // Typed without a suffix, ohne-endung is saved as ohne-endung.ics, and no file without the
    // suffix appears.
    window->Hooks().chooseFile = [this](bool) { return QString::fromStdString(dir_.File("ohne-endung")); };
    Send(10105);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ohne-endung")));
    EXPECT_NE(dir_.Read("ohne-endung.ics").find("SUMMARY:Tanzkurs"), std::string::npos);
}

TEST_F(ImportExportTest, StandardShortcutsRunTheirCommands)
{
    LoadCalendar();
    // Each dialog request records its save flag; the empty answer cancels, so no file is read or
    // written.
    std::vector<bool> fileDialogs;   // true: save
    window->Hooks().chooseFile = [&](bool save) {
        fileDialogs.push_back(save);
        return QString();
    };
    // Shortcuts reach only the active window, so the key sequences below need it active.
    QApplication::setActiveWindow(window.get());
    auto press = [this](QKeySequence key) {
        QTest::keySequence(window.get(), key);
        QApplication::processEvents();
    };
    // Each key has the window's one action; the menus only show the key.
    for (int command : {10107, 10105, 10104, 10202, 10106}) {
        ASSERT_NE(window->ShortcutAction(command), nullptr) << command;
        EXPECT_EQ(window->ShortcutAction(command)->shortcut(), OrvCommandShortcut(command));
    }
    press(QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(fileDialogs, std::vector<bool>{true}) << "Ctrl+E exports";
    // One import profile: Ctrl+I goes straight to its file dialog.
    press(QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(fileDialogs, (std::vector<bool>{true, false})) << "Ctrl+I imports";
    // Without scenes the new event only hints, as the menu entry does.
    OrvMessageWindow::ClearRecorded();
    press(QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_EQ(OrvMessageWindow::Recorded().size(), 1u) << "Ctrl+N asks for a new event";
    EXPECT_EQ(OrvMessageWindow::Recorded()[0].title, QStringLiteral("Hinweis"));
    // F5 downloads again; without a portal that fails and says so.
    window->StatusText()->clear();
    press(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(window->StatusText()->text().contains(OrvQString(OrvText(308))));
    EXPECT_EQ(window->Calendar()->events.size(), 2u) << "a failed download keeps the calendar";
    // Closing is posted, so the check waits up to 3000 ms for the window to hide.
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(OrvWaitFor([this]() { return !window->isVisible(); }, 3000)) << "Ctrl+Q closes";
}

TEST_F(CommandTest, AboutDialogShowsNameAndVersion)
{
    int result = 0;
    QStringList lines;
    QString title;
    window->Hooks().runDialog = [&](QDialog& dialog) {
        auto& about = static_cast<OrvAboutDialog&>(dialog);
        lines = about.Lines();
        title = about.windowTitle();
        // The zero-delay timer only fires when events are processed, so the OK click is queued
        // before Control() is called; the test expects ZAF_DIALOG_CLOSE from it.
        QTimer::singleShot(0, about.OkButton(), &QPushButton::click);
        result = about.Control();
        return result;
    };
    Send(10136);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("OrvCalendar"), QStringLiteral("Version 1.0.11")}));
    EXPECT_EQ(title, QString::fromUtf8("Über OrvCalendar"));
    EXPECT_EQ(result, ZAF_DIALOG_CLOSE);
}

TEST_F(CommandTest, ExitClosesTheWindow)
{
    ASSERT_TRUE(window->isVisible());
    Send(10106);
    // Right after the command the window is still visible; only the posted event closes it, and
    // after that the portal is disconnected and the user logged out.
    EXPECT_TRUE(window->isVisible()) << "closing waits for the posted event";
    ASSERT_TRUE(OrvWaitFor([this]() { return !window->isVisible(); }, 3000));
    EXPECT_FALSE(window->Portal()->IsConnected());
    EXPECT_FALSE(window->IsLoggedIn());
}

TEST_F(CommandTest, EveryCommandIsTakenWithoutAPortal)
{
    // Commands that need the portal fail quietly or with a message; none
    // of them may crash or block without one.
    LoadCalendar();
    // Each hook answers at once with a close or an empty choice, so no command opens a modal
    // dialog that would wait for a user.
    window->Hooks().askRepeating = [](int, const std::string&, int&) { return ZAF_DIALOG_CLOSE; };
    window->Hooks().chooseFile = [](bool) { return QString(); };
    window->Hooks().runDialog = [](QDialog&) { return ZAF_DIALOG_CLOSE; };
    window->Hooks().runWizard = [](OrvEventWizard&) { return ZAF_DIALOG_CLOSE; };
    int dialogs = 0;
    auto closed = [&dialogs]() {
        ++dialogs;
        return ZAF_DIALOG_CLOSE;
    };
    window->Hooks().settingsDialog = closed;
    window->Hooks().calendarManager = closed;
    window->Hooks().transferDialog = closed;
    window->Hooks().selectUser = [&dialogs]() {
        ++dialogs;
        return 0;
    };
    // The commands that carry an event date.
    const std::set<int> withDate = {10108, 10109, 10118, 10155, 10162, 10168, 10200};
    // The bounds are inclusive: every number from 10101 to 10205 except the three skipped ones.
    for (int command = 10101; command <= 10205; ++command) {
        // Login sequence, exit and registration (which ends the run when
        // it is given up) are left out.
        if (command == 10103 || command == 10106 || command == 10151) continue;
        SCOPED_TRACE(command);
        // Looked up anew each time because an earlier command may have deleted or replaced dates,
        // which would leave a stale pointer; when no Tanzkurs date is left, null is sent.
        OrvEventDate* date = Occurrence("Tanzkurs");
        Send(command, 0, withDate.count(command) ? date : nullptr);
    }
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // Settings, calendar manager, user selection and transfer each opened.
    EXPECT_EQ(dialogs, 4);
}

}  // namespace

namespace {

// A language chosen in the settings: the user is told in the new language
// that the panes built at the start follow after a restart; choosing the
// same language again says nothing.
TEST_F(CommandTest, LanguageSwitchSaysWhatFollowsAfterARestart)
{
    struct Case {
        const char* language;  // configured value: 1031 German, 2057 English
        bool told;
    } cases[] = {{"2057", true}, {"2057", false}, {"1031", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Replaced for each case; it captures c by reference, and the loop's c lives until the
        // send below has run.
        window->Hooks().settingsDialog = [this, &c]() {
            config_->SetValue(ORVCFG_APPLICATIONLANGUAGE, c.language);
            return ZAF_DIALOG_OK;
        };
        OrvMessageWindow::ClearRecorded();
        Send(ORV_CMD_SETTINGS);
        bool told = false;
        for (const OrvMessageRecord& r : OrvMessageWindow::Recorded())
            if (r.text == OrvQString(OrvText(413)) && r.title == OrvQString(OrvText(401))) told = true;
        EXPECT_EQ(told, c.told);
        // Any value other than 1031 in these cases means English, so the expected identifier is
        // 1031 or 2057.
        EXPECT_EQ(OrvLanguage()->GetLanguageID(), std::string(c.language) == "1031" ? 1031 : 2057);
    }
}

}  // namespace
