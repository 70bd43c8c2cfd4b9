// The settings dialog driven as a user would: opening the pages from the
// tree, typing, ticking, choosing from the list dialogs, OK and cancel,
// checked against the configuration file (a file of each test's own) and,
// for the user's categories and persons, the local portal service.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sstream>

#include "DialogTestSupport.h"
#include "PortalMethodsSupport.h"
#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/editors/OrvConfigDialog.h"

#include "tests/support/OrvTestInput.h"

namespace {

// Looks up a text number through OrvText and turns it into a QString, so expectations compare
// against the same lookup the dialog uses for its labels and titles.
QString T(int number) { return OrvQString(OrvText(number)); }

// Pool "Latin" is stored as the first pool (identifier 1) but has the
// identifier 17 on the portal, whose pool 1 is "Swing".
const char* const kPortalConfig =
    R"({"pools":[{"id":"17","name":"Latin","scenes":[{"id":"2","name":"salsa"},{"id":"3","name":"bachata"}]},)"
    R"({"id":"1","name":"Swing","scenes":[{"id":"5","name":"swing"}]},)"
    R"({"id":"2","name":"Standard","scenes":[{"id":"4","name":"tango"}]}],)"
    R"("user_categories":["Stammtisch","Schnupperabend"]})";

// The starting configuration of every SettingsDialog test. Pools and scenes are stored as
// name;flag, with Latin and salsa flagged. Defaults are id;name. An import profile is
// name;scene;category;person1 id;person1 name;person2 id;person2 name, the layout the import tests
// read back.
const char* const kConfigFile =
    "[DEFAULT]\n"
    "CheckForUpdatesOnStart=1\n"
    "ApplicationLanguage=1031\n"
    "Username=alt\n"
    "Password=geheim\n"
    "RememberPassword=1\n"
    "Blocked=0\n"
    "[HOST]\n"
    "Host=portal.invalid\n"
    "[CATEGORIES]\n"
    "1=301\n"
    "2=201\n"
    "[POOLS]\n"
    "1=Latin;1\n"
    "2=Standard;0\n"
    "[SCENES]\n"
    "1=salsa;1\n"
    "2=tango;0\n"
    "[DEFAULTS]\n"
    "1=7;Tanzhaus Mitte\n"
    "2=4;Tanzschule Rhythmus\n"
    "[ICALIMPORTS]\n"
    "1=Salsa Club;salsa;301;7;Tanzhaus Mitte;4;Tanzschule Rhythmus\n";

// Reads the JSON text into a fresh object and returns it. Both fixtures use it to build the portal
// configuration handed to the sandbox.
json::Object Parse(const char* text)
{
    json::Object object;
    std::istringstream in(text);
    json::Reader::Read(object, in);
    return object;
}

// The configuration in a directory of its own for one test; the lists the
// configuration object keeps are read from it afresh.
class ConfigSandbox {
public:
    // previous_ is taken in the initializer list, before the directory is switched. The switch
    // comes before DropLists, so the emptied lists are written into this sandbox's file and not
    // the previous directory's. WriteFile then replaces that file with the given text, and the
    // portal configuration is set last because DropLists clears it.
    explicit ConfigSandbox(const std::string& text, const json::Object& portalConfig)
        : dir_(pmtest::MakeTempDir()), previous_(Config().Directory())
    {
        Config().File().SetDirectory(dir_);
        DropLists();
        pmtest::WriteFile(Path(), text);
        Config().SetPortalConfig(portalConfig);
    }
    // Undoes the constructor in reverse order. The lists are dropped while the directory still
    // points here, so their writes land in the sandbox. Only then is the previous directory
    // restored and the temporary tree removed.
    ~ConfigSandbox()
    {
        DropLists();
        Config().File().SetDirectory(previous_);
        pmtest::RemoveTree(dir_);
    }
    // Every sandbox and test works on this one configuration object, which is why the sandbox must
    // redirect its directory and drop its lists.
    static OrvCalendarConfig& Config() { return *OrvCalendarConfig::Get(); }
    std::string Path() const { return dir_ + "/OrvCalendar.cfg"; }
    // The whole file as bytes. Tests compare it before and after to prove that nothing was
    // written, or that exactly one key changed.
    std::string Text() const { return pmtest::ReadFile(Path()); }
    // A value as a fresh reader of the file sees it.
    std::string Value(const char* section, const char* key) const
    {
        OrvConfig file(dir_);
        return file.Read(section, key, "<none>");
    }

private:
    // Writing a list drops the kept copy (into this sandbox's file, which
    // is written afresh afterwards).
    static void DropLists()
    {
        // Setting each list to an empty one makes the configuration read the sandbox file afresh
        // on next use. The portal configuration is emptied too, so none leaks from one test into
        // the next.
        OrvCalendarConfig& c = Config();
        c.SetEventCategoryList(OrvEventCategoryList());
        c.SetEventPoolList(OrvEventPoolList());
        c.SetEventSceneList(OrvEventSceneList());
        c.SetICalImportList(OrvICalImportList());
        c.SetPortalConfig(json::Object());
    }
    // The temporary directory made for this sandbox. It is removed with everything in it when the
    // sandbox ends.
    std::string dir_;
    // The directory the configuration pointed to before, restored by the destructor.
    std::string previous_;
};

using orvinput::Click;
using orvinput::Toggle;
using orvinput::TypeText;

// Searches all descendants of the dialog, since findChildren is recursive, and returns the first
// one of type W whose objectName matches. It returns nullptr when none matches.
template <class W>
W* Named(QDialog* d, const char* name)
{
    for (W* w : d->findChildren<W*>())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

// The toggle buttons of a selection dialog: text -> enabled.
std::map<QString, bool> Offered(QDialog* d)
{
    // Keyed by the box's text, so two boxes of the same text collapse into one entry, and the
    // later one found wins.
    std::map<QString, bool> offered;
    for (QCheckBox* box : d->findChildren<QCheckBox*>()) offered[box->text()] = box->isEnabled();
    return offered;
}

// Ticks the named toggle buttons of a selection dialog and confirms it.
void Tick(QDialog* d, const QStringList& names)
{
    // Toggle flips a box, so a name that is already ticked would end unticked; the selection
    // dialogs open with nothing ticked. A failed ASSERT returns from this void helper without
    // clicking OK.
    for (QCheckBox* box : d->findChildren<QCheckBox*>())
        if (names.contains(box->text())) Toggle(box);
    QPushButton* ok = Named<QPushButton>(d, "ok");
    ASSERT_NE(ok, nullptr);
    Click(ok);
}

// Fixture without the portal service: the starting file is kConfigFile and the portal
// configuration is parsed from kPortalConfig.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the recorded message windows first, so checks on Recorded() see only this test's
        // messages.
        OrvMessageWindow::ClearRecorded();
        sandbox_ = std::make_unique<ConfigSandbox>(kConfigFile, Parse(kPortalConfig));
    }
    // The guard is made from the dialog's pointer and goes first. The dialog goes before the
    // sandbox, so anything it does while ending still finds the sandbox directory in place.
    void TearDown() override
    {
        guard_.reset();
        dialog_.reset();
        sandbox_.reset();
    }

    // A fresh configuration file (the old sandbox ends first).
    void Renew(const std::string& text)
    {
        // Same release order as TearDown, so the old dialog is gone before the file under it is
        // replaced.
        guard_.reset();
        dialog_.reset();
        sandbox_.reset();
        sandbox_ = std::make_unique<ConfigSandbox>(text, Parse(kPortalConfig));
    }

    // Each call replaces the kept dialog with a new one on the given service. With nullptr, the
    // pages that need the portal get none. The dialog is shown, and a ModalGuard for it is kept
    // until teardown or the next Open.
    OrvConfigDialog& Open(OrvWebServiceJoomla* portal = nullptr)
    {
        dialog_ = std::make_unique<OrvConfigDialog>(portal);
        dialog_->show();
        guard_ = std::make_unique<dlgtest::ModalGuard>(dialog_.get());
        return *dialog_;
    }

    // Double click on the tree entry of the page, as the user opens it.
    template <class P>
    P* Show(int pageID)
    {
        // Every top-level item whose Qt::UserRole data equals pageID gets a click and then a
        // double click at its centre. The loop does not stop at the first match.
        QTreeWidget* tree = dialog_->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toInt() != pageID) continue;
            const QPoint at = tree->visualItemRect(item).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        }
        // nullptr when no tree item carries the ID, when no page is current, or when the current
        // page is not a P.
        return dynamic_cast<P*>(dialog_->CurrentPage());
    }

    std::unique_ptr<ConfigSandbox> sandbox_;
    std::unique_ptr<OrvConfigDialog> dialog_;
    std::unique_ptr<dlgtest::ModalGuard> guard_;
};

// treeText and headerText are text numbers passed through T; id is the page ID; className is the
// name the page's meta-object reports.
struct PageCase {
    int treeText;
    int id;
    const char* className;
    int headerText;
};

TEST_F(SettingsDialog, EveryPageOpensFromTheTreeInOrderWithItsHeader)
{
    // Listed in tree order: entry i must be the tree's item i, which the loop checks against each
    // item's text.
    const PageCase pages[] = {
        {22, ORV_PAGE_LOGIN, "OrvConfigPage_Login", 44},
        {23, ORV_PAGE_UPDATE, "OrvConfigPage_Update", 47},
        {122, ORV_PAGE_LANGUAGE, "OrvConfigPage_Language", 122},
        {233, ORV_PAGE_POOLS, "OrvConfigPage_Pools", 233},
        {171, ORV_PAGE_SCENES, "OrvConfigPage_Scenes", 171},
        {126, ORV_PAGE_CATEGORIES, "OrvConfigPage_Categories", 126},
        {219, ORV_PAGE_DEFAULTS, "OrvConfigPage_Defaults", 219},
        {239, ORV_PAGE_USER_CATEGORIES, "OrvConfigPage_UserCategories", 239},
        {59, ORV_PAGE_ICAL_IMPORT, "OrvConfigPage_ICalImport", 59},
    };
    OrvConfigDialog& d = Open();
    EXPECT_EQ(d.windowTitle(), T(48));
    // Nine entries, matching the nine rows of the table above and the index 8 at which the loop
    // starts.
    ASSERT_EQ(d.Tree()->topLevelItemCount(), 9);
    // Backwards, so that none is the page shown at first.
    for (int i = 8; i >= 0; --i) {
        const PageCase& c = pages[i];
        SCOPED_TRACE(c.className);
        EXPECT_EQ(d.Tree()->topLevelItem(i)->text(0), T(c.treeText));
        OrvConfigPage* page = Show<OrvConfigPage>(c.id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->PageID(), c.id);
        EXPECT_STREQ(page->metaObject()->className(), c.className);
        EXPECT_TRUE(page->isVisible());
        auto* header = page->findChild<OrvConfigPageHeader*>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), T(c.headerText));
        // Every page header is expected to have the same fixed height.
        EXPECT_EQ(header->height(), 26);
        // Exactly one page is visible after each switch: the one just opened.
        for (OrvConfigPage* other : d.findChildren<OrvConfigPage*>())
            if (other != page) EXPECT_FALSE(other->isVisible()) << other->metaObject()->className();
    }
    // Pages are built once and reused. If reopening a page built a new one, more than nine would
    // be found here.
    EXPECT_EQ(d.findChildren<OrvConfigPage*>().size(), 9) << "a page shown again is the one made before";
}

TEST_F(SettingsDialog, TextTypedOnAPageSurvivesSwitchingPages)
{
    Open();
    auto* login = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
    ASSERT_NE(login, nullptr);
    // clear() then keyClicks, so the field holds exactly "neu" rather than "neu" appended to the
    // stored "alt".
    login->UserField()->clear();
    QTest::keyClicks(login->UserField(), "neu");
    ASSERT_NE(Show<OrvConfigPage_Language>(ORV_PAGE_LANGUAGE), nullptr);
    auto* again = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
    // The same object comes back, which is why the typed text is still there.
    EXPECT_EQ(again, login);
    EXPECT_EQ(again->UserField()->text(), "neu");
    Click(dialog_->OkButton());
    EXPECT_EQ(sandbox_->Value("DEFAULT", "Username"), "neu") << "a page left before OK is applied too";
}

TEST_F(SettingsDialog, OkWithOneChangeRewritesOnlyThatKey)
{
    // Captured before the dialog opens, as the exact bytes every other key must keep.
    const std::string before = sandbox_->Text();
    OrvConfigDialog& d = Open();
    // Every page opened and left as it was.
    for (int id : {ORV_PAGE_LANGUAGE, ORV_PAGE_POOLS, ORV_PAGE_SCENES, ORV_PAGE_CATEGORIES, ORV_PAGE_DEFAULTS,
                   ORV_PAGE_USER_CATEGORIES, ORV_PAGE_ICAL_IMPORT, ORV_PAGE_LOGIN})
        ASSERT_NE(Show<OrvConfigPage>(id), nullptr);
    auto* update = Show<OrvConfigPage_Update>(ORV_PAGE_UPDATE);
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->CheckBox()->isChecked());
    Toggle(update->CheckBox());
    Click(d.OkButton());
    EXPECT_EQ(d.result(), ZAF_DIALOG_OK);
    // The expected file is the original with only that substring replaced. Any reordering,
    // reformatting or rewriting of another key makes the byte comparison fail.
    std::string expected = before;
    const std::string key = "CheckForUpdatesOnStart=1";
    expected.replace(expected.find(key), key.size(), "CheckForUpdatesOnStart=0");
    EXPECT_EQ(sandbox_->Text(), expected);
    // An OK that succeeds shows no message window.
    EXPECT_TRUE(OrvMessageWindow::Recorded().empty());
}

TEST_F(SettingsDialog, CancelOrEscapeAfterEditingEveryPageWritesNothing)
{
    // Both passes run in one test, each with a new dialog. Each pass takes its own "before", so
    // the second pass also proves the first wrote nothing.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        const std::string before = sandbox_->Text();
        OrvConfigDialog& d = Open();
        auto* login = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
        QTest::keyClicks(login->UserField(), "x");
        Toggle(login->RememberBox());
        Toggle(Show<OrvConfigPage_Update>(ORV_PAGE_UPDATE)->CheckBox());
        auto* language = Show<OrvConfigPage_Language>(ORV_PAGE_LANGUAGE);
        language->Box()->setCurrentIndex(language->Box()->findData(OrvLanguageEnglishUK));
        // The first row of each list page is deleted, so each of those pages is modified before
        // the dialog is closed.
        for (int id : {ORV_PAGE_POOLS, ORV_PAGE_SCENES, ORV_PAGE_CATEGORIES, ORV_PAGE_ICAL_IMPORT}) {
            auto* list = Show<OrvConfigListPage>(id);
            ASSERT_NE(list, nullptr);
            list->Table()->setCurrentCell(0, 0);
            Click(list->DeleteButton());
            EXPECT_TRUE(list->Modified());
        }
        // Clears default person 1, so the defaults page is changed as well.
        Click(Show<OrvConfigPage_Defaults>(ORV_PAGE_DEFAULTS)->Chooser(1)->ClearButton());
        if (escape) QTest::keyClick(&d, Qt::Key_Escape);
        else Click(d.CancelButton());
        EXPECT_FALSE(d.isVisible());
        // Escape and Cancel both end with ZAF_DIALOG_CLOSE.
        EXPECT_EQ(d.result(), ZAF_DIALOG_CLOSE);
        EXPECT_EQ(sandbox_->Text(), before);
        // The configuration object still holds the file's 2 pools and 1 import profile. Cancel
        // leaves both the kept lists and the bytes on disk unchanged.
        EXPECT_EQ(ConfigSandbox::Config().GetEventPoolList()->Count(), 2);
        EXPECT_EQ(ConfigSandbox::Config().GetICalImportList()->Count(), 1);
    }
}

// storedPassword and storedRemember are the Password and RememberPassword values expected on disk
// after OK.
struct LoginCase {
    const char* name;
    bool remember;
    const char* password;      // typed
    const char* storedPassword;
    const char* storedRemember;
};

TEST_F(SettingsDialog, LoginPageStoresNameAndThePasswordOnlyWhenRemembered)
{
    const LoginCase cases[] = {
        {"remembered", true, "neu123", "neu123", "1"},
        {"not remembered", false, "neu123", "", "0"},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from kConfigFile again. Otherwise the second case would find "maria"
        // and the first case's password already stored.
        Renew(kConfigFile);
        OrvConfigDialog& d = Open();
        auto* login = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->UserField()->text(), "alt");
        EXPECT_EQ(login->PasswordField()->text(), "geheim");
        EXPECT_EQ(login->PasswordField()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(login->RememberBox()->isChecked());
        login->UserField()->clear();
        QTest::keyClicks(login->UserField(), "maria");
        login->PasswordField()->clear();
        QTest::keyClicks(login->PasswordField(), c.password);
        if (!c.remember) Toggle(login->RememberBox());
        Click(d.OkButton());
        EXPECT_EQ(sandbox_->Value("DEFAULT", "Username"), "maria");
        EXPECT_EQ(sandbox_->Value("DEFAULT", "Password"), c.storedPassword);
        EXPECT_EQ(sandbox_->Value("DEFAULT", "RememberPassword"), c.storedRemember);
        // OK on the login page must leave a key of the same section that the page does not show
        // untouched.
        EXPECT_EQ(sandbox_->Value("DEFAULT", "Blocked"), "0") << "not the page's key";
    }
}

TEST_F(SettingsDialog, TypedAndPastedTextIsStoredAsUtf8)
{
    OrvConfigDialog& d = Open();
    auto* login = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
    login->UserField()->clear();
    // The text includes characters outside Latin-1, which a byte-wise or Latin-1 path would not
    // keep.
    TypeText(login->UserField(), QString::fromUtf8("Zoë€☃ Şahin"));
    EXPECT_EQ(login->UserField()->text(), QString::fromUtf8("Zoë€☃ Şahin"));
    // The pasted part includes a character outside the Basic Multilingual Plane, which a QString
    // holds as two UTF-16 code units.
    QApplication::clipboard()->setText(QString::fromUtf8(" Ä☃B 💃"));
    login->UserField()->setFocus();
    // end(false) moves the cursor to the end without selecting, so the paste appends instead of
    // replacing the text.
    login->UserField()->end(false);
    QTest::keyClick(login->UserField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(login->UserField()->text(), QString::fromUtf8("Zoë€☃ Şahin Ä☃B 💃"));
    Click(d.OkButton());
    // The file value is compared with a UTF-8 std::string literal, so the stored bytes must be
    // UTF-8.
    EXPECT_EQ(sandbox_->Value("DEFAULT", "Username"), "Zoë€☃ Şahin Ä☃B 💃");
}

// stored is the raw ApplicationLanguage value written into the file; shown is the language ID the
// combo box is expected to preselect.
struct LanguageCase {
    const char* stored;
    int shown;
};

TEST_F(SettingsDialog, OneClickOnTheListShowsThePage)
{
    OrvConfigDialog& d = Open();
    // show() is called again on an already shown dialog; the page switch below must happen on a
    // single click.
    d.show();
    auto* tree = d.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(d.CurrentPage()->PageID(), ORV_PAGE_LOGIN);
    // Item 2 is the language page, in the tree order that
    // EveryPageOpensFromTheTreeInOrderWithItsHeader checks.
    QTreeWidgetItem* language = tree->topLevelItem(2);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(language).center());
    ASSERT_NE(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.CurrentPage()->PageID(), ORV_PAGE_LANGUAGE);
    // The arrow keys move through the pages as well.
    QTest::keyClick(tree, Qt::Key_Down);
    // Down from item 2 reaches item 3, the pools page.
    EXPECT_EQ(d.CurrentPage()->PageID(), ORV_PAGE_POOLS);
}

TEST_F(SettingsDialog, LanguagePagePreselectsTheStoredLanguageAndStoresTheChosenOne)
{
    // The value "1" is expected to resolve to German when the system language is German, and to
    // English UK otherwise, the only other entry.
    const int system = OrvSystemLanguageID() == OrvLanguageGerman ? OrvLanguageGerman : OrvLanguageEnglishUK;
    const LanguageCase cases[] = {
        {"1031", OrvLanguageGerman}, {"2057", OrvLanguageEnglishUK}, {"1033", OrvLanguageEnglishUK}, {"1", system}};
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string text = kConfigFile;
        // 24 is the length of "ApplicationLanguage=1031": 20 characters of key and "=", plus 4
        // digits.
        text.replace(text.find("ApplicationLanguage=1031"), 24, std::string("ApplicationLanguage=") + c.stored);
        Renew(text);
        OrvConfigDialog& d = Open();
        auto* page = Show<OrvConfigPage_Language>(ORV_PAGE_LANGUAGE);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->Box()->count(), 2);
        EXPECT_EQ(page->Box()->itemText(0), T(124));
        EXPECT_EQ(page->Box()->itemData(0).toInt(), OrvLanguageGerman);
        EXPECT_EQ(page->Box()->itemText(1), T(125));
        EXPECT_EQ(page->Box()->itemData(1).toInt(), OrvLanguageEnglishUK);
        EXPECT_EQ(page->Box()->currentData().toInt(), c.shown);
        // Left alone, a chosen value stays; the system's language (1)
        // becomes the one shown; choosing the other one stores it.
        Click(d.OkButton());
        EXPECT_EQ(sandbox_->Value("DEFAULT", "ApplicationLanguage"),
                  std::string(c.stored) == "1" ? std::to_string(system) : std::string(c.stored));
        // A second dialog on the file just written. It picks whichever language was not shown, so
        // every case proves a real change is stored.
        Open();
        page = Show<OrvConfigPage_Language>(ORV_PAGE_LANGUAGE);
        const int other = c.shown == OrvLanguageGerman ? OrvLanguageEnglishUK : OrvLanguageGerman;
        page->Box()->setCurrentIndex(page->Box()->findData(other));
        Click(dialog_->OkButton());
        EXPECT_EQ(sandbox_->Value("DEFAULT", "ApplicationLanguage"), std::to_string(other));
    }
}

TEST_F(SettingsDialog, PoolsOffersThePortalsPoolsAndKeepsOneFlag)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Pools>(ORV_PAGE_POOLS);
    ASSERT_NE(page, nullptr);
    QTableWidget* table = page->Table();
    // Two rows, from the two POOLS keys of kConfigFile.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), T(39));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), T(173));
    EXPECT_EQ(table->item(0, 0)->text(), "Latin");
    EXPECT_EQ(table->item(0, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(1, 1)->checkState(), Qt::Unchecked);

    std::map<QString, bool> offered;
    QString title;
    // The callback is registered before the click: the selection dialog opens inside Add. It
    // records the title and offers, then ticks Swing and confirms.
    dlgtest::OnNextModal([&](QDialog* s) {
        title = s->windowTitle();
        offered = Offered(s);
        Tick(s, {"Swing"});
    }, &d);
    Click(page->AddButton());
    EXPECT_EQ(title, T(232));
    // Those in the list are known by name: the stored pools carry their
    // position, not the portal's identifier.
    const std::map<QString, bool> expected = {{"Latin", false}, {"Swing", true}, {"Standard", false}};
    // Latin is disabled although its stored identifier 1 differs from its portal identifier 17.
    // Matching by identifier would instead have disabled Swing, whose portal identifier is 1.
    EXPECT_EQ(offered, expected);
    ASSERT_EQ(page->List().Count(), 3);
    EXPECT_EQ(page->List().Item(2)->name, "Swing");
    // The added pool takes its identifier from the portal's "1", not from its position 3.
    EXPECT_EQ(page->List().Item(2)->id, 1);

    // The flag of a second pool turns the first one off.
    table->item(1, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(table->item(0, 1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(1, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(sandbox_->Value("POOLS", "3"), "<none>") << "nothing is stored before OK";
    Click(d.OkButton());
    // Keys follow the row order: the two file rows, then the added pool. Each value is name;flag,
    // so only Standard, flagged in the table, stores 1.
    EXPECT_EQ(sandbox_->Value("POOLS", "1"), "Latin;0");
    EXPECT_EQ(sandbox_->Value("POOLS", "2"), "Standard;1");
    EXPECT_EQ(sandbox_->Value("POOLS", "3"), "Swing;0");
    // After OK the configuration object's pool list holds all three rows.
    EXPECT_EQ(ConfigSandbox::Config().GetEventPoolList()->Count(), 3);
}

TEST_F(SettingsDialog, SelectionDialogCancelledAddsNothing)
{
    OrvConfigDialog& d = Open();
    for (int id : {ORV_PAGE_POOLS, ORV_PAGE_SCENES, ORV_PAGE_CATEGORIES}) {
        auto* page = Show<OrvConfigListPage>(id);
        ASSERT_NE(page, nullptr);
        const int rows = page->Table()->rowCount();
        // Every enabled box is ticked, and then the dialog is closed without OK. The ticks alone
        // must add nothing.
        dlgtest::OnNextModal([](QDialog* s) {
            for (QCheckBox* box : s->findChildren<QCheckBox*>())
                if (box->isEnabled()) Toggle(box);
            s->done(ZAF_DIALOG_CLOSE);
        }, &d);
        Click(page->AddButton());
        EXPECT_EQ(page->Table()->rowCount(), rows);
        // The page is not modified, so OK below leaves the file bytes as they were.
        EXPECT_FALSE(page->Modified());
    }
    const std::string before = sandbox_->Text();
    Click(d.OkButton());
    EXPECT_EQ(sandbox_->Text(), before);
}

TEST_F(SettingsDialog, ScenesOffersEveryPoolsScenesAndStoresTheChosenOne)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Scenes>(ORV_PAGE_SCENES);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Table()->rowCount(), 2);
    EXPECT_EQ(page->Table()->item(0, 0)->text(), "salsa");
    EXPECT_EQ(page->Table()->item(0, 1)->checkState(), Qt::Checked);
    std::map<QString, bool> offered;
    dlgtest::OnNextModal([&](QDialog* s) {
        offered = Offered(s);
        // The offers come from all three portal pools: salsa and bachata from Latin, swing from
        // Swing and tango from Standard. The two already stored are disabled.
        Tick(s, {"bachata", "swing"});
    }, &d);
    Click(page->AddButton());
    const std::map<QString, bool> expected = {
        {"salsa", false}, {"bachata", true}, {"swing", true}, {"tango", false}};
    EXPECT_EQ(offered, expected);
    ASSERT_EQ(page->List().Count(), 4);
    // The added scenes take the portal's identifiers: 3 for bachata and 5 for swing.
    EXPECT_EQ(page->List().Item(2)->id, 3);
    EXPECT_EQ(page->List().Item(3)->id, 5);
    // Flagging row 3, swing, unflags salsa in row 0, so at most one scene carries the flag.
    page->Table()->item(3, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(page->Table()->item(0, 1)->checkState(), Qt::Unchecked);
    // Turning the only flag off leaves none.
    page->Table()->item(3, 1)->setCheckState(Qt::Unchecked);
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(page->List().Item(r)->flag);
    Click(d.OkButton());
    // Keys 1 to 4 follow row order, and none is flagged. Key 2 is tango, left unchecked here.
    EXPECT_EQ(sandbox_->Value("SCENES", "1"), "salsa;0");
    EXPECT_EQ(sandbox_->Value("SCENES", "3"), "bachata;0");
    EXPECT_EQ(sandbox_->Value("SCENES", "4"), "swing;0");
    OrvEventSceneList* scenes = ConfigSandbox::Config().GetEventSceneList();
    ASSERT_EQ(scenes->Count(), 4);
    EXPECT_EQ(scenes->Item(2)->id, 3) << "read back by name";
}

TEST_F(SettingsDialog, CategoriesOfferTheBuiltInTableWithoutTheFirstRow)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Categories>(ORV_PAGE_CATEGORIES);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Table()->rowCount(), 2);
    // Row 0 shows the text for category 301, the first CATEGORIES key of kConfigFile.
    EXPECT_EQ(page->Table()->item(0, 0)->text(), T(OrvCalendarConfig::CategoryTextNumber(301)));
    std::map<QString, bool> offered;
    const QString course = T(OrvCalendarConfig::CategoryTextNumber(101));
    dlgtest::OnNextModal([&](QDialog* s) {
        offered = Offered(s);
        Tick(s, {course});
    }, &d);
    Click(page->AddButton());
    // Fifteen offers, and category 1 is not among them. The two stored categories, 301 and 201,
    // are offered but disabled.
    EXPECT_EQ(offered.size(), 15u);
    EXPECT_EQ(offered.count(T(OrvCalendarConfig::CategoryTextNumber(1))), 0u);
    EXPECT_FALSE(offered[T(OrvCalendarConfig::CategoryTextNumber(301))]);
    EXPECT_FALSE(offered[T(OrvCalendarConfig::CategoryTextNumber(201))]);
    EXPECT_TRUE(offered[course]);
    ASSERT_EQ(page->List().Count(), 3);
    EXPECT_EQ(page->List().Item(2)->id, 101);
    EXPECT_EQ(page->List().Item(2)->textNumber, OrvCalendarConfig::CategoryTextNumber(101));
    // The new category's text number is derived from its ID through CategoryTextNumber, and it
    // starts unflagged.
    EXPECT_EQ(page->List().Item(2)->flag, 0);
    // The first row goes.
    page->Table()->setCurrentCell(0, 0);
    Click(page->DeleteButton());
    Click(d.OkButton());
    // With 301 deleted, the keys renumber from 1: 201, then 101. Key 3 is expected to read as
    // empty.
    EXPECT_EQ(sandbox_->Value("CATEGORIES", "1"), "201");
    EXPECT_EQ(sandbox_->Value("CATEGORIES", "2"), "101");
    EXPECT_EQ(sandbox_->Value("CATEGORIES", "3"), "");
}

struct DeleteCase {
    int page;
    const char* section;
    const char* first;    // key 1 after the first row went
    const char* second;   // key 2
};

TEST_F(SettingsDialog, DeleteRemovesTheCurrentRowOnly)
{
    // Pools, scenes and categories start with two rows, so key 1 becomes the former second row and
    // key 2 reads empty. The import list has a single row, so key 1 reads empty and key 2 was
    // never there.
    const DeleteCase cases[] = {
        {ORV_PAGE_POOLS, "POOLS", "Standard;0", ""},
        {ORV_PAGE_SCENES, "SCENES", "tango;0", ""},
        {ORV_PAGE_CATEGORIES, "CATEGORIES", "201", ""},
        {ORV_PAGE_ICAL_IMPORT, "ICALIMPORTS", "", "<none>"},
    };
    // All four pages are changed in one dialog and applied by a single OK.
    OrvConfigDialog& d = Open();
    for (const DeleteCase& c : cases) {
        auto* page = Show<OrvConfigListPage>(c.page);
        ASSERT_NE(page, nullptr);
        const int rows = page->Table()->rowCount();
        // The second row's text is taken before the delete, so the check below can confirm that it
        // moved up to row 0.
        const QString second = rows > 1 ? page->Table()->item(1, 0)->text() : QString();
        page->Table()->setCurrentCell(0, 0);
        Click(page->DeleteButton());
        EXPECT_EQ(page->Table()->rowCount(), rows - 1) << c.section;
        if (rows > 1) EXPECT_EQ(page->Table()->item(0, 0)->text(), second) << c.section;
    }
    Click(d.OkButton());
    for (const DeleteCase& c : cases) {
        EXPECT_EQ(sandbox_->Value(c.section, "1"), c.first) << c.section;
        EXPECT_EQ(sandbox_->Value(c.section, "2"), c.second) << c.section;
    }
}

TEST_F(SettingsDialog, EmptyListDisablesEditAndDelete)
{
    OrvConfigDialog& d = Open();
    for (int id : {ORV_PAGE_POOLS, ORV_PAGE_SCENES, ORV_PAGE_CATEGORIES, ORV_PAGE_ICAL_IMPORT}) {
        auto* page = Show<OrvConfigListPage>(id);
        ASSERT_NE(page, nullptr);
        SCOPED_TRACE(page->metaObject()->className());
        EXPECT_TRUE(page->EditButton()->isEnabled());
        // Each pass deletes row 0 until the table is empty, however many rows the page started
        // with.
        while (page->Table()->rowCount() > 0) {
            page->Table()->setCurrentCell(0, 0);
            Click(page->DeleteButton());
        }
        EXPECT_FALSE(page->EditButton()->isEnabled());
        EXPECT_FALSE(page->DeleteButton()->isEnabled());
        // Add stays enabled on an empty list, so the user can always refill it.
        EXPECT_TRUE(page->AddButton()->isEnabled());
    }
    Click(d.OkButton());
    for (const char* section : {"POOLS", "SCENES", "CATEGORIES", "ICALIMPORTS"})
        EXPECT_EQ(sandbox_->Value(section, "1"), "") << section;
    // Emptied lists are stored as well: the configuration object then holds no pools.
    EXPECT_EQ(ConfigSandbox::Config().GetEventPoolList()->Count(), 0);
}

// Import profiles without the portal: persons cannot be chosen.
TEST_F(SettingsDialog, ImportProfilesAreAddedEditedAndDeleted)
{
    // Opened without a portal service, so person choosing is unavailable in the profile dialog.
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_ICalImport>(ORV_PAGE_ICAL_IMPORT);
    ASSERT_NE(page, nullptr);
    QTableWidget* table = page->Table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "Salsa Club");
    EXPECT_EQ(table->item(0, 1)->text(), "salsa");
    EXPECT_EQ(table->item(0, 2)->text(), OrvQString(OrvCalendarConfig::CategoryName(301)));
    // The row header is the profile's number followed by a space.
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), "1 ");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), T(161));

    // Add: a name longer than 25 characters is cut.
    const int workshop = 201;
    // This callback checks that the new-profile dialog starts empty, then fills in name, scene and
    // category and confirms.
    dlgtest::OnNextModal([&](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), T(415));
        EXPECT_EQ(p->NameField()->text(), "");
        EXPECT_FALSE(p->Person(1)->ChooseButton()->isEnabled());
        TypeText(p->NameField(), QString::fromUtf8("Tango Marathon Hamburg Nord Süd"));
        p->SceneBox()->setCurrentIndex(p->SceneBox()->findText("tango"));
        p->CategoryBox()->setCurrentIndex(p->CategoryBox()->findData(workshop));
        Click(p->OkButton());
    }, &d);
    Click(page->AddButton());
    ASSERT_EQ(page->List().Count(), 2);
    const OrvICalImportElement* made = page->List().Item(1);
    // The new profile's identifier is 2, and its row header is "2 " to match.
    EXPECT_EQ(made->id, 2);
    // The name is cut to its first 25 characters: "Tango " (6), "Marathon " (15), "Hamburg " (23),
    // "No" (25).
    EXPECT_EQ(made->name, "Tango Marathon Hamburg No");
    EXPECT_EQ(made->sceneName, "tango");
    EXPECT_EQ(made->categoryID, workshop);
    EXPECT_EQ(table->verticalHeaderItem(1)->text(), "2 ");

    // Add with an empty name, and add cancelled: nothing.
    dlgtest::OnNextModal([](QDialog* dd) { Click(qobject_cast<OrvICalImportDialog*>(dd)->OkButton()); }, &d);
    Click(page->AddButton());
    dlgtest::OnNextModal([](QDialog* dd) {
        QTest::keyClicks(qobject_cast<OrvICalImportDialog*>(dd)->NameField(), "Abbruch");
        dd->done(ZAF_DIALOG_CLOSE);
    }, &d);
    Click(page->AddButton());
    EXPECT_EQ(page->List().Count(), 2);

    // Edit the first row: the dialog is filled from it; persons stay.
    table->setCurrentCell(0, 0);
    // Edit fills the dialog from the current row, including both person names stored in the file.
    dlgtest::OnNextModal([](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->NameField()->text(), "Salsa Club");
        EXPECT_EQ(p->SceneBox()->currentText(), "salsa");
        EXPECT_EQ(p->CategoryBox()->currentData().toInt(), 301);
        EXPECT_EQ(p->Person(1)->Field()->text(), "Tanzhaus Mitte");
        EXPECT_EQ(p->Person(2)->Field()->text(), "Tanzschule Rhythmus");
        QTest::keyClicks(p->NameField(), " Berlin");
        Click(p->OkButton());
    }, &d);
    Click(page->EditButton());
    EXPECT_EQ(page->List().Item(0)->name, "Salsa Club Berlin");
    // The edited profile keeps its identifier 1 and its second person's ID 4, which the dialog did
    // not change.
    EXPECT_EQ(page->List().Item(0)->id, 1);
    EXPECT_EQ(page->List().Item(0)->person2ID, 4);
    EXPECT_EQ(table->item(0, 0)->text(), "Salsa Club Berlin");

    // An edit that empties the name changes nothing.
    dlgtest::OnNextModal([](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        p->NameField()->clear();
        Click(p->OkButton());
    }, &d);
    Click(page->EditButton());
    EXPECT_EQ(page->List().Item(0)->name, "Salsa Club Berlin");

    Click(d.OkButton());
    // The edited profile is written back in the same seven-field layout, with its person fields
    // unchanged.
    EXPECT_EQ(sandbox_->Value("ICALIMPORTS", "1"), "Salsa Club Berlin;salsa;301;7;Tanzhaus Mitte;4;Tanzschule Rhythmus");
    OrvICalImportList* stored = ConfigSandbox::Config().GetICalImportList();
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_EQ(stored->Item(1)->name, "Tango Marathon Hamburg No");
    EXPECT_EQ(stored->Item(1)->sceneName, "tango");
    EXPECT_EQ(stored->Item(1)->categoryID, workshop);
}

// An empty scene would leave an empty field in the stored profile.
TEST_F(SettingsDialog, NewImportProfileStartsOnTheDefaultScene)
{
    // The dialog's scene box is expected to preselect salsa, the scene flagged in kConfigFile.
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_ICalImport>(ORV_PAGE_ICAL_IMPORT);
    QString scene;
    dlgtest::OnNextModal([&scene](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        ASSERT_NE(p, nullptr);
        scene = p->SceneBox()->currentText();
        QTest::keyClicks(p->NameField(), "Neu");
        // Category 302 is chosen by its data value only, so the profile's category comes from the
        // item data.
        p->CategoryBox()->setCurrentIndex(p->CategoryBox()->findData(302));
        Click(p->OkButton());
    }, &d);
    Click(page->AddButton());
    EXPECT_EQ(scene, "salsa") << "the flagged scene";
    Click(d.OkButton());
    OrvICalImportList* stored = ConfigSandbox::Config().GetICalImportList();
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_EQ(stored->Item(1)->sceneName, "salsa");
    EXPECT_EQ(stored->Item(1)->categoryID, 302);
}

// The profile is stored as fields separated by ";": a name holding one
// would shift every field after it when read back.
TEST_F(SettingsDialog, ImportProfileNameWithTheFieldSeparatorIsRefused)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_ICalImport>(ORV_PAGE_ICAL_IMPORT);
    bool stayedOpen = false;
    // The first OK with a ";" in the name must leave the dialog open and record a message. The
    // second OK, with the separator removed, is accepted.
    dlgtest::OnNextModal([&](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        ASSERT_NE(p, nullptr);
        QTest::keyClicks(p->NameField(), "Salsa;Berlin");
        p->SceneBox()->setCurrentIndex(0);
        Click(p->OkButton());
        // Read right after the refused OK, while the callback still runs inside the open dialog.
        stayedOpen = p->isVisible();
        EXPECT_FALSE(OrvMessageWindow::Recorded().empty()) << "the user is told why";
        p->NameField()->clear();
        QTest::keyClicks(p->NameField(), "Salsa Berlin");
        Click(p->OkButton());
    }, &d);
    Click(page->AddButton());
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(page->List().Count(), 2);
    EXPECT_EQ(page->List().Item(1)->name, "Salsa Berlin");
}

TEST_F(SettingsDialog, EntryPointRunsTheDialogModally)
{
    struct RunCase {
        bool ok;
        const char* typed;
        int result;
        const char* username;
    };
    for (const RunCase& c :
         {RunCase{true, "modal", ZAF_DIALOG_OK, "modal"}, RunCase{false, "nie", ZAF_DIALOG_CLOSE, "modal"}}) {
        // A local guard for this pass, since OrvRunSettingsDialog makes and runs its own dialog.
        dlgtest::ModalGuard guard;
        dlgtest::OnNextModal([&c](QDialog* dd) {
            auto* d = qobject_cast<OrvConfigDialog*>(dd);
            ASSERT_NE(d, nullptr);
            auto* login = dynamic_cast<OrvConfigPage_Login*>(d->CurrentPage());
            ASSERT_NE(login, nullptr) << "the login page is shown first";
            login->UserField()->clear();
            QTest::keyClicks(login->UserField(), c.typed);
            Click(c.ok ? d->OkButton() : d->CancelButton());
        });
        // The entry point returns the dialog's result, ZAF_DIALOG_OK or ZAF_DIALOG_CLOSE, and
        // writes the file only on OK.
        EXPECT_EQ(OrvRunSettingsDialog(nullptr, nullptr), c.result);
        EXPECT_EQ(sandbox_->Value("DEFAULT", "Username"), c.username);
    }
}

// --- pages that need the portal ------------------------------------------------

class SettingsWithPortal : public pmtest::PortalFixture {
public:
    // Set in the constructor, so it is in place before the base fixture's SetUp runs.
    SettingsWithPortal() { testFaults_ = true; }  // some of its tests switch the service's faults

protected:
    void SetUp() override
    {
        pmtest::PortalFixture::SetUp();
        OrvMessageWindow::ClearRecorded();
        json::Object portalConfig;
        // The portal configuration is fetched from the running service instead of kPortalConfig.
        // The sandbox then matches the service the dialog talks to, and a non-zero result stops
        // the test.
        ASSERT_EQ(client_->Service().ApplicationGetConfig(portalConfig), 0);
        sandbox_ = std::make_unique<ConfigSandbox>(kConfigFile, portalConfig);
    }
    void TearDown() override
    {
        // The dialog and sandbox go before the base fixture's teardown, while the service they use
        // still exists.
        guard_.reset();
        dialog_.reset();
        sandbox_.reset();
        pmtest::PortalFixture::TearDown();
    }
    OrvConfigDialog& Open()
    {
        // Every dialog here gets the fixture's service, unlike the first fixture's default of
        // none.
        dialog_ = std::make_unique<OrvConfigDialog>(&client_->Service());
        dialog_->show();
        guard_ = std::make_unique<dlgtest::ModalGuard>(dialog_.get());
        return *dialog_;
    }
    template <class P>
    P* Show(int pageID)
    {
        // Switches pages by sending ORV_CFG_SHOW_PAGE to the dialog instead of clicking the tree.
        OrvSendEvent(dialog_.get(), OrvEvent(ORV_CFG_SHOW_PAGE, pageID));
        return dynamic_cast<P*>(dialog_->CurrentPage());
    }
    // The user categories the portal holds now.
    std::vector<std::string> PortalCategories()
    {
        json::Object config;
        std::vector<std::string> names;
        // An empty list when the service call fails. Every element of "user_categories" is read as
        // a JSON string.
        if (client_->Service().ApplicationGetConfig(config) != 0) return names;
        const json::Array& list = config["user_categories"];
        for (size_t i = 0; i < list.Size(); ++i) names.push_back(static_cast<const json::String&>(list[i]).Value());
        return names;
    }
    // Picks the entry of that text in a person chooser's list dialog.
    static void PickPerson(QDialog* d, const QString& name, QStringList* shown = nullptr)
    {
        // Goes through every entry, recording each one's text when shown is given, and makes the
        // entry with the matching text current before clicking OK.
        auto* list = d->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            if (shown) shown->append(list->item(i)->text());
            if (list->item(i)->text() == name) list->setCurrentRow(i);
        }
        QPushButton* ok = Named<QPushButton>(d, "ok");
        ASSERT_NE(ok, nullptr);
        Click(ok);
    }

    std::unique_ptr<ConfigSandbox> sandbox_;
    std::unique_ptr<OrvConfigDialog> dialog_;
    std::unique_ptr<dlgtest::ModalGuard> guard_;
};

TEST_F(SettingsWithPortal, UserCategoriesAreEditedAndReachThePortalOnOk)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_UserCategories>(ORV_PAGE_USER_CATEGORIES);
    ASSERT_NE(page, nullptr);
    // Three rows, from the service's user categories, which the test expects in the order
    // Stammtisch, Schnupperabend, Special.
    ASSERT_EQ(page->Table()->rowCount(), 3);
    EXPECT_EQ(page->Table()->item(0, 0)->text(), "Stammtisch");

    dlgtest::OnNextModal([](QDialog* dd) {
        auto* c = qobject_cast<OrvUserCategorieDialog*>(dd);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Field()->text(), "");
        // A double quote and a non-Latin character in the name, which must reach the portal
        // unchanged.
        TypeText(c->Field(), QString::fromUtf8("Übungs\"abend☃"));
        Click(c->OkButton());
    }, &d);
    Click(page->AddButton());
    ASSERT_EQ(page->List().Count(), 4);
    // The added category gets identifier 4, after the three existing rows.
    EXPECT_EQ(page->List().Item(3)->id, 4);
    EXPECT_EQ(page->List().Item(3)->name, "Übungs\"abend☃");

    page->Table()->setCurrentCell(1, 0);
    dlgtest::OnNextModal([](QDialog* dd) {
        auto* c = qobject_cast<OrvUserCategorieDialog*>(dd);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Field()->text(), "Schnupperabend");
        QTest::keyClicks(c->Field(), " Mitte");
        Click(c->OkButton());
    }, &d);
    Click(page->EditButton());
    // An emptied name leaves the row as it was.
    page->Table()->setCurrentCell(0, 0);
    dlgtest::OnNextModal([](QDialog* dd) {
        auto* c = qobject_cast<OrvUserCategorieDialog*>(dd);
        c->Field()->clear();
        Click(c->OkButton());
    }, &d);
    Click(page->EditButton());
    EXPECT_EQ(page->List().Item(0)->name, "Stammtisch");
    // Edits stay in the page until OK: the service still holds three categories.
    EXPECT_EQ(PortalCategories().size(), 3u) << "nothing sent before OK";

    Click(d.OkButton());
    EXPECT_EQ(d.result(), ZAF_DIALOG_OK);
    // ApplyResult 0 is the page's success result; a refusal leaves it non-zero.
    EXPECT_EQ(page->ApplyResult(), 0);
    // The service's list in row order: the edited second name, the untouched third, and the added
    // fourth.
    const std::vector<std::string> expected = {"Stammtisch", "Schnupperabend Mitte", "Special",
                                               "Übungs\"abend☃"};
    EXPECT_EQ(PortalCategories(), expected);
    OrvUserCategoryList* own = ConfigSandbox::Config().GetUserCategoryList();
    ASSERT_EQ(own->Count(), 4);
    EXPECT_EQ(own->Item(1)->name, "Schnupperabend Mitte");
}

TEST_F(SettingsWithPortal, UserCategoriesRefusedByThePortalAreKeptAndTheUserIsTold)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_UserCategories>(ORV_PAGE_USER_CATEGORIES);
    ASSERT_NE(page, nullptr);
    // Row 2 is Special; the page is left with two categories.
    page->Table()->setCurrentCell(2, 0);
    Click(page->DeleteButton());
    // A change on another page, so the test can see that a refusal also holds back other pages'
    // changes.
    Toggle(Show<OrvConfigPage_Update>(ORV_PAGE_UPDATE)->CheckBox());
    // Returns to the categories page, so the check below shows that the dialog stays there after
    // the refusal.
    Show<OrvConfigPage>(ORV_PAGE_USER_CATEGORIES);
    const std::string before = sandbox_->Text();
    // The service is set to refuse the next category update, so OK fails on this page.
    ASSERT_TRUE(server_->SetFault("retcode=-5:V001_User_SetCategories"));
    Click(d.OkButton());
    EXPECT_NE(page->ApplyResult(), 0);
    EXPECT_TRUE(d.isVisible()) << "the edited list is not thrown away";
    EXPECT_EQ(d.CurrentPage(), page);
    // The refused OK writes nothing to the file, including the update setting toggled on the other
    // page.
    EXPECT_EQ(sandbox_->Text(), before) << "nothing else is stored either";
    ASSERT_FALSE(OrvMessageWindow::Recorded().empty());
    EXPECT_EQ(OrvMessageWindow::Recorded().back().title, OrvQString(OrvText(400)));
    EXPECT_EQ(page->List().Count(), 2);
    // The page keeps its two rows while the configuration object keeps its three, so the user can
    // retry or cancel.
    EXPECT_EQ(ConfigSandbox::Config().GetUserCategoryList()->Count(), 3) << "the configuration keeps its list";

    // Once the portal takes it, OK closes.
    ASSERT_TRUE(server_->SetFault("none"));
    // With the fault removed, the same OK succeeds: the dialog closes and the held-back update
    // setting is written too.
    Click(d.OkButton());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), ZAF_DIALOG_OK);
    EXPECT_EQ(PortalCategories(), (std::vector<std::string>{"Stammtisch", "Schnupperabend"}));
    EXPECT_EQ(sandbox_->Value("DEFAULT", "CheckForUpdatesOnStart"), "0");
}

TEST_F(SettingsWithPortal, CancelAfterARefusedOkStoresNothing)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_UserCategories>(ORV_PAGE_USER_CATEGORIES);
    page->Table()->setCurrentCell(0, 0);
    Click(page->DeleteButton());
    auto* login = Show<OrvConfigPage_Login>(ORV_PAGE_LOGIN);
    QTest::keyClicks(login->UserField(), "2");
    // Taken before OK. The refused OK followed by Cancel must leave these bytes, including the
    // typed user name, unwritten.
    const std::string before = sandbox_->Text();
    ASSERT_TRUE(server_->SetFault("retcode=-5:V001_User_SetCategories"));
    Click(d.OkButton());
    ASSERT_TRUE(d.isVisible());
    Click(d.CancelButton());
    EXPECT_EQ(d.result(), ZAF_DIALOG_CLOSE);
    EXPECT_EQ(sandbox_->Text(), before);
    EXPECT_EQ(ConfigSandbox::Config().GetUserCategoryList()->Count(), 3);
}

TEST_F(SettingsWithPortal, CancelSendsNoCategories)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_UserCategories>(ORV_PAGE_USER_CATEGORIES);
    page->Table()->setCurrentCell(0, 0);
    Click(page->DeleteButton());
    Click(d.CancelButton());
    // The deletion was never sent: the service still holds three categories.
    EXPECT_EQ(PortalCategories().size(), 3u);
}

TEST_F(SettingsWithPortal, DefaultPersonsAreChosenFromThePortalAndCleared)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Defaults>(ORV_PAGE_DEFAULTS);
    ASSERT_NE(page, nullptr);
    // Both choosers start from the DEFAULTS keys: ID 7 with its name for the first, the stored
    // name for the second.
    EXPECT_EQ(page->Chooser(1)->Field()->text(), "Tanzhaus Mitte");
    EXPECT_EQ(page->Chooser(1)->ID(), 7);
    EXPECT_EQ(page->Chooser(2)->Field()->text(), "Tanzschule Rhythmus");
    EXPECT_TRUE(page->Chooser(1)->ChooseButton()->isEnabled());

    QStringList locations;
    // Picks Salsa Club Hafen and records every name the first chooser offered.
    dlgtest::OnNextModal([&](QDialog* dd) { PickPerson(dd, "Salsa Club Hafen", &locations); }, &d);
    Click(page->Chooser(1)->ChooseButton());
    EXPECT_TRUE(locations.contains("Tanzhaus Mitte"));
    EXPECT_TRUE(locations.contains(QString::fromUtf8("Kulturzentrum Süd")));
    EXPECT_FALSE(locations.contains("Tanzschule Rhythmus")) << "only persons of the first kind";
    EXPECT_EQ(page->Chooser(1)->Field()->text(), "Salsa Club Hafen");
    const int club = page->Chooser(1)->ID();
    // The chosen person's ID comes from the portal and must be positive.
    EXPECT_GT(club, 0);

    // Cancelled: nothing changes.
    dlgtest::OnNextModal([](QDialog* dd) { dd->done(ZAF_DIALOG_CLOSE); }, &d);
    Click(page->Chooser(1)->ChooseButton());
    EXPECT_EQ(page->Chooser(1)->ID(), club);

    // Clearing the second chooser empties its name; its ID is stored as 0, giving "0;".
    Click(page->Chooser(2)->ClearButton());
    EXPECT_EQ(page->Chooser(2)->Field()->text(), "");
    Click(d.OkButton());
    EXPECT_EQ(sandbox_->Value("DEFAULTS", "1"), std::to_string(club) + ";Salsa Club Hafen");
    EXPECT_EQ(sandbox_->Value("DEFAULTS", "2"), "0;");
}

TEST_F(SettingsWithPortal, PersonListThePortalRefusesIsReportedAndChangesNothing)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Defaults>(ORV_PAGE_DEFAULTS);
    // The service is set to refuse the person list, so Choose opens no list and returns false.
    ASSERT_TRUE(server_->SetFault("retcode=-4:V001_Person_GetList"));
    EXPECT_FALSE(page->Chooser(1)->Choose());
    // Exactly one message is recorded for the refusal, and the chooser keeps its ID and name.
    ASSERT_EQ(OrvMessageWindow::Recorded().size(), 1u);
    EXPECT_EQ(OrvMessageWindow::Recorded()[0].title, OrvQString(OrvText(400)));
    EXPECT_EQ(page->Chooser(1)->ID(), 7);
    EXPECT_EQ(page->Chooser(1)->Field()->text(), "Tanzhaus Mitte");
    const std::string before = sandbox_->Text();
    Click(d.OkButton());
    // A failed choice counts as no change, so OK leaves the file bytes as they were.
    EXPECT_EQ(sandbox_->Text(), before);
}

// Another person of the same name is a change too.
TEST_F(SettingsWithPortal, DefaultPersonOfTheSameNameButAnotherIdIsStored)
{
    std::string text = kConfigFile;
    // 18 is the length of "1=7;Tanzhaus Mitte": 4 characters of "1=7;" plus the 14 of the name.
    text.replace(text.find("1=7;Tanzhaus Mitte"), 18, "1=999;Tanzhaus Mitte");
    // Copied before the reset, because the old sandbox's destructor empties the configuration's
    // portal configuration.
    const json::Object portalConfig = ConfigSandbox::Config().PortalConfig();
    sandbox_.reset();
    sandbox_ = std::make_unique<ConfigSandbox>(text, portalConfig);
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_Defaults>(ORV_PAGE_DEFAULTS);
    EXPECT_EQ(page->Chooser(1)->ID(), 999);
    dlgtest::OnNextModal([](QDialog* dd) { PickPerson(dd, "Tanzhaus Mitte"); }, &d);
    Click(page->Chooser(1)->ChooseButton());
    const int id = page->Chooser(1)->ID();
    ASSERT_GT(id, 0);
    // The same name picked again brings the portal's ID, not 999. Only the ID changes, and it must
    // still be stored.
    ASSERT_NE(id, 999);
    Click(d.OkButton());
    EXPECT_EQ(sandbox_->Value("DEFAULTS", "1"), std::to_string(id) + ";Tanzhaus Mitte");
}

TEST_F(SettingsWithPortal, ImportProfileTakesPersonsOfBothKinds)
{
    OrvConfigDialog& d = Open();
    auto* page = Show<OrvConfigPage_ICalImport>(ORV_PAGE_ICAL_IMPORT);
    ASSERT_NE(page, nullptr);
    page->Table()->setCurrentCell(0, 0);
    QStringList organizers;
    dlgtest::OnNextModal([&](QDialog* dd) {
        auto* p = qobject_cast<OrvICalImportDialog*>(dd);
        ASSERT_NE(p, nullptr);
        // A second callback, set up inside the profile dialog for the person list that the second
        // person's choose button opens from it.
        dlgtest::OnNextModal([&](QDialog* list) { PickPerson(list, "Latin Events Nord", &organizers); }, p);
        Click(p->Person(2)->ChooseButton());
        // Clearing the first person sets its ID to 0 and its name to empty, as the checks below
        // expect.
        Click(p->Person(1)->ClearButton());
        Click(p->OkButton());
    }, &d);
    Click(page->EditButton());
    // The second person's list offers organizers such as Tanzschule Rhythmus but not the location
    // Tanzhaus Mitte, so the two persons draw on different kinds.
    EXPECT_TRUE(organizers.contains("Tanzschule Rhythmus"));
    EXPECT_FALSE(organizers.contains("Tanzhaus Mitte"));
    const OrvICalImportElement* p = page->List().Item(0);
    EXPECT_EQ(p->person1ID, 0);
    EXPECT_EQ(p->person1Name, "");
    EXPECT_EQ(p->person2Name, "Latin Events Nord");
    EXPECT_GT(p->person2ID, 0);
    Click(d.OkButton());
    // The cleared first person is stored as "0;" with an empty name, followed by the picked
    // organizer's ID and name.
    EXPECT_EQ(sandbox_->Value("ICALIMPORTS", "1"),
              "Salsa Club;salsa;301;0;;" + std::to_string(p->person2ID) + ";Latin Events Nord");
}

}  // namespace
