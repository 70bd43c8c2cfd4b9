// The six menus: titles, access keys, entries rebuilt on every opening from
// the current lists, and the commands the entries send.
#include <QAction>
#include <QMenuBar>
#include <QSet>

#include "AppGuiFixture.h"
#include "OrvMainMenus.h"
#include "OrvMainWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"

namespace {

// Keeps every event it receives and returns its type. One instance is the window target and one
// the calendar view, so tests can tell which one a command reached.
class Recorder : public QObject, public OrvEventHandler {
public:
    int Event(const OrvEvent& event) override
    {
        events.push_back(event);
        return event.type;
    }
    std::vector<OrvEvent> events;
};

// Captions of a menu's entries without the shortcut shown after a tab;
// separators as "-", submenus as ">" caption.
QStringList Captions(const QMenu* menu)
{
    // "Export\tCtrl+E" gives "Export", a separator gives "-", and a submenu titled "Kategorie"
    // gives ">Kategorie".
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) captions << QStringLiteral("-");
        else if (action->menu()) captions << QStringLiteral(">") + action->text();
        else captions << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return captions;
}

// The shortcut an entry shows after its caption ("" for none).
QString ShownShortcut(const QAction* action)
{
    // section(…, 1) returns everything after the first tab: "Exit\tCtrl+Q" gives "Ctrl+Q". Without
    // a tab the result is an empty QString.
    return action->text().contains(QLatin1Char('\t')) ? action->text().section(QLatin1Char('\t'), 1) : QString();
}

QString T(int number) { return OrvQString(OrvText(number)); }

QMenu* Submenu(QMenu* menu, int index) { return menu->actions().value(index)->menu(); }

class MenuTest : public AppGuiFixture {
protected:
    void SetUp() override
    {
        AppGuiFixture::SetUp();
        // The lambdas read the fixture members at call time. Changes to categories, profiles or
        // queries after SetUp therefore show on the next rebuild, which
        // EntriesAreBuiltAnewOnEveryOpening relies on.
        sources.target = &window;
        sources.calendarView = [this]() { return &view; };
        sources.categories = [this]() { return categories; };
        sources.importProfiles = [this]() { return profiles; };
        sources.queries = [this]() { return queries; };
        // The returned menus are compared by index with the bar's actions below, so they come back
        // in bar order.
        menus = OrvAddMainMenus(&bar, &sources);
    }

    QMenuBar bar;
    Recorder window;
    Recorder view;
    OrvMenuSources sources;
    // The "&" in "Party & Show" checks that list names are escaped, not read as access keys.
    std::vector<OrvMenuListEntry> categories{{QStringLiteral("Workshop"), 2}, {QStringLiteral("Party & Show"), 6}};
    std::vector<OrvMenuListEntry> profiles{{QStringLiteral("Salsa-Import"), 1}};
    // Empty unless a test fills it before rebuilding, as DateCalendarExtrasAndHelpEntries does.
    std::vector<OrvMenuListEntry> queries;
    std::vector<OrvPullDownItem*> menus;
};

TEST_F(MenuTest, SixMenusWithTitlesAndAccessKeys)
{
    // Each menu its own key: Kalender and Hilfe cannot have the T and E of
    // Termin and Extras, so they take their first letters.
    const struct {
        int title;
        char key;
    } expected[] = {{58, 'D'}, {62, 'B'}, {67, 'T'}, {25, 'K'}, {69, 'E'}, {70, 'H'}};
    ASSERT_EQ(menus.size(), 6u);
    ASSERT_EQ(bar.actions().size(), 6);
    for (size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menus[i]->TitleNumber(), expected[i].title);
        EXPECT_EQ(menus[i]->AccessKey(), expected[i].key);
        EXPECT_EQ(bar.actions()[static_cast<int>(i)]->menu(), menus[i]);
        // The shown title must equal the translated text with its key marked by OrvMenuTitle.
        EXPECT_EQ(menus[i]->title(), OrvMenuTitle(T(expected[i].title), expected[i].key));
        // Until it first opens, a menu holds the placeholder only.
        EXPECT_EQ(Captions(menus[i]), QStringList{QStringLiteral("x")});
    }
    EXPECT_EQ(menus[0]->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(menus[3]->title(), QStringLiteral("&Kalender"));
    EXPECT_EQ(menus[5]->title(), QStringLiteral("&Hilfe"));
}

TEST_F(MenuTest, AccessKeysStayUniqueInEveryLanguage)
{
    // For each language the library is bound and installed and the keys are assigned again. Each
    // key must be non-zero, unused by the other menus, and a letter of that menu's own title.
    for (int language : {1031, 2057}) {
        SCOPED_TRACE(language);
        auto* library = new OrvLanguageLib(OrvLanguageLibraryPath(language));
        ASSERT_EQ(library->Bind(), 0);
        OrvInstallLanguage(library);
        ASSERT_EQ(OrvLanguage()->GetLanguageID(), language);
        OrvAssignAccessKeys(menus);
        QSet<char> keys;
        for (OrvPullDownItem* menu : menus) {
            ASSERT_NE(menu->AccessKey(), 0) << menu->title().toStdString();
            EXPECT_FALSE(keys.contains(menu->AccessKey())) << menu->title().toStdString();
            keys.insert(menu->AccessKey());
            // The key is marked in the title the bar shows.
            EXPECT_TRUE(menu->title().contains(QLatin1Char('&'))) << menu->title().toStdString();
            EXPECT_TRUE(T(menu->TitleNumber()).contains(QLatin1Char(menu->AccessKey()), Qt::CaseInsensitive));
        }
    }
    // Restores the configured language, so the texts from the second library do not stay
    // installed.
    OrvLoadLanguage();
}

TEST_F(MenuTest, EntriesShowTheStandardShortcuts)
{
    // Rebuild fills the entries a menu otherwise builds only when it opens.
    for (OrvPullDownItem* menu : menus) menu->Rebuild();
    const struct {
        QAction* action;
        QKeySequence key;
    } cases[] = {
        {menus[0]->actions()[5], QKeySequence(Qt::CTRL | Qt::Key_E)},   // export
        {menus[0]->actions()[7], QKeySequence(Qt::CTRL | Qt::Key_Q)},   // exit
        {menus[2]->actions()[0], QKeySequence(Qt::CTRL | Qt::Key_N)},   // new event
    };
    // The expectation uses the native text of the key sequence, so it matches however the platform
    // spells the shortcut.
    for (const auto& c : cases)
        EXPECT_EQ(ShownShortcut(c.action), c.key.toString(QKeySequence::NativeText)) << c.action->text().toStdString();
    // Entries without a standard key show none.
    EXPECT_TRUE(ShownShortcut(menus[0]->actions()[0]).isEmpty());
    EXPECT_TRUE(ShownShortcut(menus[4]->actions()[0]).isEmpty());
}

TEST(MenuTitle, MarksTheFirstOccurrenceOfTheKey)
{
    // 'T' is absent from "Kalender", so nothing is marked. 'E' marks the lowercase 'e' of "Hilfe",
    // since the match ignores case. A literal "&" is doubled, giving "&Rock && Roll".
    const struct {
        const char* title;
        char key;
        const char* marked;
    } cases[] = {
        {"Datei", 'D', "&Datei"},   {"Kalender", 'T', "Kalender"},  {"Hilfe", 'E', "Hilf&e"},
        {"Extras", 'E', "&Extras"}, {"Rock & Roll", 'R', "&Rock && Roll"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvMenuTitle(QString::fromLatin1(c.title), c.key), QString::fromLatin1(c.marked)) << c.title;
}

TEST_F(MenuTest, FileMenuEntriesAndTheirCommands)
{
    menus[0]->Rebuild();
    // Categories sit at index 2 and import profiles at index 3; the exit entry comes last, after a
    // separator.
    const QStringList expected = {T(221), QStringLiteral("-"), QStringLiteral(">") + T(42), QStringLiteral(">") + T(59),
                                  T(282), T(60), QStringLiteral("-"), T(61)};
    EXPECT_EQ(Captions(menus[0]), expected);
    // Ampersands of list names are shown, not taken for access keys.
    EXPECT_EQ(Captions(Submenu(menus[0], 2)), (QStringList{QStringLiteral("Workshop"), QStringLiteral("Party && Show")}));
    EXPECT_EQ(Captions(Submenu(menus[0], 3)), QStringList{QStringLiteral("Salsa-Import")});

    // Each trigger must send exactly one command to the window. List entries pass their list id as
    // value: "Party & Show", at index 1, sends 6 and "Salsa-Import" sends 1.
    const struct {
        QAction* action;
        int command;
        intptr_t value;
    } triggers[] = {
        {menus[0]->actions()[0], 10156, 0},
        {Submenu(menus[0], 2)->actions()[1], 10107, 6},
        {Submenu(menus[0], 3)->actions()[0], 10104, 1},
        {menus[0]->actions()[4], 10166, 0},
        {menus[0]->actions()[5], 10105, 0},
        {menus[0]->actions()[7], 10106, 0},
    };
    for (const auto& t : triggers) {
        window.events.clear();
        t.action->trigger();
        ASSERT_EQ(window.events.size(), 1u) << t.command;
        EXPECT_EQ(window.events[0].type, t.command);
        EXPECT_EQ(window.events[0].value, t.value);
    }
    // No file menu command may reach the calendar view.
    EXPECT_TRUE(view.events.empty());
}

TEST_F(MenuTest, EntriesAreBuiltAnewOnEveryOpening)
{
    // A second rebuild must replace the entries, not append: still 8 entries and 2 categories.
    menus[0]->Rebuild();
    menus[0]->Rebuild();
    EXPECT_EQ(menus[0]->actions().size(), 8) << "entries of the first opening stayed";
    EXPECT_EQ(Submenu(menus[0], 2)->actions().size(), 2);
    // A list that changed between two openings shows its current state.
    categories.push_back({QStringLiteral("Festival"), 11});
    profiles.clear();
    // Emitting aboutToShow rebuilds as opening would. Festival then ends the category list, the
    // cleared profiles give an empty submenu, and the placeholder "x" is gone.
    emit menus[0]->aboutToShow();
    EXPECT_EQ(Captions(Submenu(menus[0], 2)).size(), 3);
    EXPECT_EQ(Captions(Submenu(menus[0], 2)).last(), QStringLiteral("Festival"));
    EXPECT_TRUE(Submenu(menus[0], 3)->actions().isEmpty());
    EXPECT_FALSE(Captions(menus[0]).contains(QStringLiteral("x")));
}

TEST_F(MenuTest, ViewModesGoToTheMonthTable)
{
    menus[1]->Rebuild();
    QMenu* modes = Submenu(menus[1], 0);
    ASSERT_NE(modes, nullptr);
    // The four view modes all send command 10124 to the view, with values 4, 3, 2, 1 in menu
    // order; the window receives nothing.
    EXPECT_EQ(Captions(modes), (QStringList{T(63), T(64), T(73), T(65)}));
    const intptr_t values[] = {4, 3, 2, 1};
    for (int i = 0; i < 4; ++i) modes->actions()[i]->trigger();
    ASSERT_EQ(view.events.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.events[i].type, 10124);
        EXPECT_EQ(view.events[i].value, values[i]);
    }
    EXPECT_TRUE(window.events.empty());
}

TEST_F(MenuTest, DateCalendarExtrasAndHelpEntries)
{
    int anchor = 0;
    // Only the first query carries a data pointer, and its entry must hand that same pointer on as
    // the event's data.
    queries = {{QStringLiteral("Salsa in Berlin"), 1, &anchor}, {QStringLiteral("Annas Termine"), 2, nullptr}};
    for (OrvPullDownItem* menu : menus) menu->Rebuild();
    EXPECT_EQ(Captions(menus[2]), QStringList{T(68)});
    EXPECT_EQ(Captions(menus[3]), (QStringList{T(234), QStringLiteral("Salsa in Berlin"), QStringLiteral("Annas Termine")}));
    EXPECT_EQ(Captions(menus[4]), QStringList{T(48)});
    // The last help entry's caption is text 72 followed by "OrvCalendar".
    EXPECT_EQ(Captions(menus[5]), (QStringList{T(71), QStringLiteral("-"), T(72) + QStringLiteral("OrvCalendar")}));

    const struct {
        QAction* action;
        int command;
        intptr_t value;
        void* data;
    } triggers[] = {
        {menus[2]->actions()[0], 10107, 0, nullptr}, {menus[3]->actions()[0], 10204, 0, nullptr},
        {menus[3]->actions()[1], 10205, 1, &anchor}, {menus[4]->actions()[0], 10137, 0, nullptr},
        {menus[5]->actions()[0], 10203, 0, nullptr}, {menus[5]->actions()[2], 10136, 0, nullptr},
    };
    for (const auto& t : triggers) {
        window.events.clear();
        t.action->trigger();
        ASSERT_EQ(window.events.size(), 1u) << t.command;
        EXPECT_EQ(window.events[0].type, t.command);
        EXPECT_EQ(window.events[0].value, t.value);
        EXPECT_EQ(window.events[0].data, t.data);
    }
}

// The main window fills the lists from the configuration: no category 1,
// and no import profile that lacks a name, a scene or a category.
class MainWindowMenuTest : public AppGuiFixture {
protected:
    void SetUp() override
    {
        // Profiles 2 and 3 each lack a field the list requires, so only Salsa and Tango may
        // appear.
        Prepare(DefaultConfig() +
                "[ICALIMPORTS]\n"
                "1=Salsa;salsa;2;0;;0;\n"
                "2=Ohne Kategorie;salsa;0;0;;0;\n"
                "3=Nur ein Name\n"
                "4=Tango;tango;6;0;;0;\n");
        OpenStorageAndDatabase();
    }
};

TEST_F(MainWindowMenuTest, ListsComeFromTheConfiguration)
{
    OrvMainWindow window;
    // The hook closes any login dialog, so Initialize does not stop at it.
    window.Hooks().loginDialog = [](bool, bool&) { return ZAF_DIALOG_CLOSE; };
    window.Initialize();
    ASSERT_EQ(window.Menus().size(), 6u);
    OrvPullDownItem* file = window.Menus()[0];
    file->Rebuild();
    QStringList categories = Captions(Submenu(file, 2));
    OrvEventCategoryList* list = config_->GetEventCategoryList();
    // The expected count comes from the configuration's own category list minus id 1, so the test
    // holds whatever categories the default configuration has.
    int expectedCount = 0;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i)->id != 1) ++expectedCount;
    EXPECT_EQ(categories.size(), expectedCount);
    EXPECT_FALSE(categories.contains(OrvQString(OrvCalendarConfig::CategoryName(1))));
    EXPECT_EQ(Captions(Submenu(file, 3)), (QStringList{QStringLiteral("Salsa"), QStringLiteral("Tango")}));
    // The profile entry carries the profile's identifier.
    EXPECT_EQ(OrvCommandOf(Submenu(file, 3)->actions()[1]).value, 4);
    EXPECT_EQ(OrvCommandOf(Submenu(file, 3)->actions()[1]).type, 10104);
}

}  // namespace
