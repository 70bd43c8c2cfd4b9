// The calendar manager driven as a user would, against the local portal
// service: choosing, editing and adding queries, OK and cancel, reopening.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "PortalMethodsSupport.h"
#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "views/editors/OrvCalQuery.h"
#include "views/editors/OrvCalendarManager.h"
#include "views/editors/OrvPortalDialogs.h"

#include "tests/support/OrvTestInput.h"

namespace {

using orvinput::TypeText;

// Each test starts from the local portal's demo queries: "Salsa in Berlin" with id 1 and "Annas
// Termine" with id 2, as the expectations below show.
class CalendarManager : public pmtest::PortalFixture {
protected:
    // Fills the calendar configuration the manager's page reads: the portal's own configuration
    // plus two pools and two scenes, so the pool and scene boxes offer Latin and Standard, salsa
    // and tango.
    void SetUp() override
    {
        // The base SetUp goes first because the calls below use client_.
        pmtest::PortalFixture::SetUp();
        OrvCalendarConfig* config = OrvCalendarConfig::Get();
        json::Object portalConfig;
        // A fatal failure here ends SetUp, and gtest then does not run the test body.
        ASSERT_EQ(client_->Service().ApplicationGetConfig(portalConfig), 0);
        config->SetPortalConfig(portalConfig);
        OrvEventPoolList pools;
        pools.Add(new OrvEventPoolElement(1, "Latin", true));
        pools.Add(new OrvEventPoolElement(2, "Standard", false));
        config->SetEventPoolList(pools);
        OrvEventSceneList scenes;
        scenes.Add(new OrvEventSceneElement(2, "salsa", true));
        scenes.Add(new OrvEventSceneElement(4, "tango", false));
        config->SetEventSceneList(scenes);
    }

    // A fresh manager over the list fetched from the portal, shown.
    std::unique_ptr<OrvCalendarManager> Open()
    {
        // Every call fetches again, so unsent changes in the process-wide list are replaced by
        // what the portal holds.
        OrvCalQueryList& list = OrvGetCalQueryList(client_->Service());
        auto manager = std::make_unique<OrvCalendarManager>(list, &client_->Service(), 0);
        // The manager is shown so that clicks at item rectangles reach real, laid-out widgets.
        manager->show();
        return manager;
    }

    // The queries on the portal now.
    OrvCalQueryList& OnPortal()
    {
        // Because the list is process-wide, this fetch also refreshes the list an open manager was
        // built on.
        OrvCalQueryList& list = OrvGetCalQueryList(client_->Service());
        return list;
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Selects by clicking the centre of the query's tree item in the viewport, so the selection
    // runs through the same mouse handling as a user's click.
    static void Select(OrvCalendarManager& m, int id)
    {
        OrvCMCalendarItem* item = m.ItemOf(id);
        // A failed ASSERT in this void helper ends only the helper, not the calling test.
        ASSERT_NE(item, nullptr);
        QRect r = m.Tree()->visualItemRect(item);
        QTest::mouseClick(m.Tree()->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// Before anything is chosen, CurrentID is 0, only New is enabled and the page's name field is
// disabled. The root carries OrvText(235) read as Latin-1.
TEST_F(CalendarManager, TreeShowsTheQueriesAndTheInactiveButtons)
{
    auto m = Open();
    EXPECT_EQ(m->RootItem()->text(0), QString::fromLatin1(OrvText(235)));
    EXPECT_TRUE(m->RootItem()->isExpanded());
    ASSERT_EQ(m->RootItem()->childCount(), 2);
    EXPECT_EQ(m->RootItem()->child(0)->text(0), "Salsa in Berlin");
    EXPECT_EQ(m->RootItem()->child(1)->text(0), "Annas Termine");
    EXPECT_FALSE(m->OpenButton()->isEnabled());
    EXPECT_FALSE(m->DeleteButton()->isEnabled());
    EXPECT_FALSE(m->RenameButton()->isEnabled());
    EXPECT_TRUE(m->NewButton()->isEnabled());
    EXPECT_EQ(m->CurrentID(), 0);
    EXPECT_FALSE(m->GeneralPage()->NameField()->isEnabled()) << "nothing to edit before a query is chosen";
}

// The type decides which controls are enabled: type 3 enables pool, scene, kinds and place and
// disables the user controls, while type 2 does the opposite.
TEST_F(CalendarManager, ChoosingAQueryShowsItAndTheTypeRuleEnablesItsControls)
{
    auto m = Open();
    OrvCMPageGeneral* page = m->GeneralPage();
    Select(*m, 1);
    EXPECT_EQ(m->CurrentID(), 1);
    EXPECT_EQ(page->NameField()->text(), "Salsa in Berlin");
    EXPECT_EQ(page->TypeBox()->Value(), 3);
    EXPECT_EQ(page->PoolBox()->currentText(), "Latin");
    EXPECT_EQ(page->SceneBox()->currentText(), "salsa");
    EXPECT_TRUE(page->LessonBox()->isChecked());
    EXPECT_FALSE(page->WorkshopBox()->isChecked());
    EXPECT_TRUE(page->EventBox()->isChecked());
    EXPECT_EQ(page->CountryField()->text(), "D");
    EXPECT_EQ(page->CityField()->text(), "Berlin");
    // Selection: the place and kind controls, not the user.
    EXPECT_TRUE(page->PoolBox()->isEnabled());
    EXPECT_TRUE(page->CityField()->isEnabled());
    EXPECT_FALSE(page->UserField()->isEnabled());
    EXPECT_FALSE(page->UserButton()->isEnabled());

    Select(*m, 2);
    EXPECT_EQ(m->CurrentID(), 2);
    EXPECT_EQ(page->TypeBox()->Value(), 2);
    EXPECT_EQ(page->UserField()->text(), "Anna Beispiel");
    EXPECT_NE(page->UserID(), 0);
    EXPECT_TRUE(page->UserButton()->isEnabled());
    EXPECT_FALSE(page->PoolBox()->isEnabled());
    EXPECT_FALSE(page->LessonBox()->isEnabled());
    EXPECT_FALSE(page->ZipField()->isEnabled());

    // Changing the type switches the controls at once.
    page->TypeBox()->setCurrentIndex(page->TypeBox()->findData(3));
    EXPECT_TRUE(page->PoolBox()->isEnabled());
    EXPECT_FALSE(page->UserButton()->isEnabled());

    // An id that is not in the list changes nothing.
    OrvSendEvent(m.get(), OrvEvent(ORV_CM_SELECT, 77));
    EXPECT_EQ(m->CurrentID(), 2);
}

// Typing in the name field renames the tree item on each keystroke, while the query in the list
// changes only when OK writes it.
TEST_F(CalendarManager, TypingRenamesTheTreeItemAtOnceAndTheQueryOnlyOnOk)
{
    auto m = Open();
    Select(*m, 1);
    OrvLineEdit* name = m->GeneralPage()->NameField();
    name->clear();
    // TypeText is used where the text holds characters beyond ASCII; QTest::keyClicks is used only
    // with ASCII text.
    TypeText(name, QString::fromUtf8("Salsa Köln"));
    EXPECT_EQ(m->ItemOf(1)->text(0), QString::fromUtf8("Salsa Köln"));
    EXPECT_EQ(OrvCalQueries().FindID(1)->name, "Salsa in Berlin") << "the query changes only on OK";
    // Every character is taken, also those beyond Latin-1.
    TypeText(name, QString::fromUtf8(" € Łódź 東京 💃"));
    EXPECT_EQ(name->text(), QString::fromUtf8("Salsa Köln € Łódź 東京 💃"));

    QTest::keyClicks(m->GeneralPage()->ZipField(), "50667");
    Click(m->GeneralPage()->WorkshopBox());
    // OK takes the page's values into the query and writes the whole list to the portal.
    Click(m->OkButton());
    EXPECT_EQ(m->result(), ZAF_DIALOG_OK);

    // Fetching again shows what the portal stored, not just the local list.
    OrvCalQueryList& portal = OnPortal();
    ASSERT_EQ(portal.Count(), 2);
    const OrvCalQuery* q = portal.Item(0);
    EXPECT_EQ(q->name, "Salsa Köln € Łódź 東京 💃");
    EXPECT_EQ(q->zip, "50667");
    EXPECT_TRUE(q->workshop);
    EXPECT_TRUE(q->lesson) << "fields not touched keep their values";
    EXPECT_EQ(q->pool, "Latin");
    EXPECT_EQ(q->scenes, "salsa");
    EXPECT_EQ(portal.Item(1)->name, "Annas Termine");
}

// Cancel closes with ZAF_DIALOG_CLOSE and leaves both the local list and the portal untouched.
TEST_F(CalendarManager, CancelWritesNothingAndKeepsTheList)
{
    auto m = Open();
    Select(*m, 1);
    QTest::keyClicks(m->GeneralPage()->CityField(), "-Mitte");
    Click(m->CancelButton());
    EXPECT_EQ(m->result(), ZAF_DIALOG_CLOSE);
    EXPECT_EQ(OrvCalQueries().FindID(1)->city, "Berlin");
    EXPECT_EQ(OnPortal().Item(0)->city, "Berlin");
}

// New appends to the process-wide list at once, with the next id, type 3 and the name
// OrvText(224), and makes it the chosen query; its pool box starts with no entry.
TEST_F(CalendarManager, NewQueryIsAppendedShownAndWrittenOnOk)
{
    auto m = Open();
    Click(m->NewButton());
    ASSERT_EQ(OrvCalQueries().Count(), 3);
    const OrvCalQuery* made = OrvCalQueries().Item(2);
    EXPECT_EQ(made->id, 3);
    EXPECT_EQ(made->type, 3);
    EXPECT_EQ(made->name, OrvText(224));
    EXPECT_EQ(m->CurrentID(), 3);
    ASSERT_NE(m->ItemOf(3), nullptr);
    EXPECT_EQ(m->ItemOf(3)->parent(), m->RootItem());
    OrvCMPageGeneral* page = m->GeneralPage();
    EXPECT_EQ(page->NameField()->text(), QString::fromLatin1(OrvText(224)));
    EXPECT_EQ(page->PoolBox()->currentIndex(), -1);

    page->NameField()->clear();
    QTest::keyClicks(page->NameField(), "Tango");
    page->PoolBox()->setCurrentIndex(page->PoolBox()->findText("Standard"));
    page->SceneBox()->setCurrentIndex(page->SceneBox()->findText("tango"));
    Click(page->LessonBox());
    QTest::keyClicks(page->CityField(), "Hamburg");
    Click(m->OkButton());

    // Reopening reads the list from the portal again.
    auto again = Open();
    ASSERT_EQ(OrvCalQueries().Count(), 3);
    const OrvCalQuery* q = OrvCalQueries().Item(2);
    EXPECT_EQ(q->id, 3);
    EXPECT_EQ(q->name, "Tango");
    EXPECT_EQ(q->pool, "Standard");
    EXPECT_EQ(q->scenes, "tango");
    EXPECT_TRUE(q->lesson);
    EXPECT_FALSE(q->event);
    EXPECT_EQ(q->city, "Hamburg");
    EXPECT_EQ(again->RootItem()->childCount(), 3);
}

// The appended query outlives Cancel in the local list, and only the next fetch replaces it.
TEST_F(CalendarManager, NewQueryStaysAfterCancelUntilTheNextFetch)
{
    auto m = Open();
    Click(m->NewButton());
    Click(m->CancelButton());
    EXPECT_EQ(OrvCalQueries().Count(), 3);
    OrvGetCalQueryList(client_->Service());
    EXPECT_EQ(OrvCalQueries().Count(), 2) << "the portal never got it";
}

// OK with nothing chosen still sends the list, and the portal then holds the same JSON as before.
TEST_F(CalendarManager, OkWithoutAChosenQueryWritesTheListUnchanged)
{
    auto m = Open();
    const std::string before = OrvCalQueries().JSON();
    // Only log rows after this point count, so a write made during setup cannot satisfy the check.
    const size_t rows = client_->Log().size();
    Click(m->OkButton());
    EXPECT_EQ(m->result(), ZAF_DIALOG_OK);
    bool sent = false;
    // The call's name may appear in a row's task or in its message.
    for (const pmtest::LogRow& row : client_->LogFrom(rows)) sent = sent || row.task.find("UserSetBackendQueries") != std::string::npos || row.message.find("UserSetBackendQueries") != std::string::npos;
    EXPECT_TRUE(sent) << "OK writes the list";
    EXPECT_EQ(OnPortal().JSON(), before);
}

// Type 1 has no entry in the type box, and this pool is unknown to the configuration; editing only
// the name must keep both as they were.
TEST_F(CalendarManager, QueryOfTypeMyKeepsItsTypeWhenOnlyTheNameChanges)
{
    OrvCalQueryList& list = OrvGetCalQueryList(client_->Service());
    list.Item(0)->type = 1;
    list.Item(0)->pool = "Unbekannt";   // a pool the configuration does not hold
    // The changed query goes to the portal first, so that Open fetches it.
    ASSERT_EQ(OrvWriteCalQueryList(client_->Service(), list), 0);
    auto m = Open();
    Select(*m, 1);
    EXPECT_EQ(m->GeneralPage()->TypeBox()->Value(), -1) << "the box offers no \"my\"";
    EXPECT_TRUE(m->GeneralPage()->PoolBox()->isEnabled());
    QTest::keyClicks(m->GeneralPage()->NameField(), "!");
    Click(m->OkButton());
    const OrvCalQuery* q = OnPortal().Item(0);
    EXPECT_EQ(q->type, 1);
    EXPECT_EQ(q->pool, "Unbekannt");
    EXPECT_EQ(q->name, "Salsa in Berlin!");
}

// The user button opens a modal selection dialog; OnNextModal registers the code that acts inside
// it while it runs.
TEST_F(CalendarManager, UserIsChosenInTheSelectionDialog)
{
    auto m = Open();
    Select(*m, 1);
    OrvCMPageGeneral* page = m->GeneralPage();
    page->TypeBox()->setCurrentIndex(page->TypeBox()->findData(2));
    ASSERT_TRUE(page->UserButton()->isEnabled());
    int chosenRows = 0;
    dlgtest::OnNextModal([&chosenRows](QDialog* d) {
        auto* dialog = qobject_cast<OrvSelectUserDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        OrvUserTable* table = dialog->Table();
        chosenRows = table->rowCount();
        // The row whose second column reads "anna" becomes current before OK is clicked.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == "anna") table->setCurrentCell(r, 0);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(page->UserButton());
    // The dialog listed at least two users.
    EXPECT_GE(chosenRows, 2);
    EXPECT_EQ(page->UserField()->text(), "Anna Beispiel");
    const int anna = page->UserID();
    EXPECT_NE(anna, 0);

    // Cancel in the selection dialog changes nothing.
    dlgtest::OnNextModal([](QDialog* d) { d->done(ZAF_DIALOG_CLOSE); });
    Click(page->UserButton());
    EXPECT_EQ(page->UserID(), anna);

    Click(m->OkButton());
    const OrvCalQuery* q = OnPortal().Item(0);
    EXPECT_EQ(q->type, 2);
    EXPECT_EQ(q->userid, anna);
    EXPECT_EQ(q->user, "Anna Beispiel");
}

// OrvRunCalendarManager fetches the list and runs the manager modally; after OK the portal holds
// the edit. The handler acts inside that modal run.
TEST_F(CalendarManager, EntryPointFetchesRunsAndWrites)
{
    dlgtest::OnNextModal([](QDialog* d) {
        auto* m = qobject_cast<OrvCalendarManager*>(d);
        // A failed ASSERT here returns from the handler only.
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->RootItem()->childCount(), 2);
        QRect r = m->Tree()->visualItemRect(m->ItemOf(2));
        QTest::mouseClick(m->Tree()->viewport(), Qt::LeftButton, {}, r.center());
        m->GeneralPage()->NameField()->clear();
        QTest::keyClicks(m->GeneralPage()->NameField(), "Anna");
        QTest::mouseClick(m->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(OrvRunCalendarManager(nullptr, client_->Service(), 0), ZAF_DIALOG_OK);
    EXPECT_EQ(OnPortal().Item(1)->name, "Anna");
}

// Delete asks once. A yes removes the item from the tree and the page, but the list itself changes
// only when OK writes it, and Cancel leaves the portal as it was.
TEST_F(CalendarManager, DeleteAsksFirstAndTakesTheQueryOutOnOk)
{
    struct Case {
        bool yes;
        bool ok;                  // OK, or else Cancel
        int portalCount;          // queries on the portal afterwards
        const char* first;        // the first one's name there
    } cases[] = {
        {true, true, 1, "Annas Termine"},
        {false, true, 2, "Salsa in Berlin"},
        {true, false, 2, "Salsa in Berlin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.yes ? "yes, " : "no, ") + (c.ok ? "OK" : "Cancel"));
        auto m = Open();
        EXPECT_FALSE(m->DeleteButton()->isEnabled());
        Select(*m, 1);
        ASSERT_TRUE(m->DeleteButton()->isEnabled());
        // The message window answers with this value instead of waiting; it is reset right after,
        // so later cases and tests do not inherit a yes.
        OrvMessageWindow::SetTestAnswer(c.yes);
        // Clearing the record makes the size check below count only this question.
        OrvMessageWindow::ClearRecorded();
        Click(m->DeleteButton());
        OrvMessageWindow::SetTestAnswer(false);
        ASSERT_EQ(OrvMessageWindow::Recorded().size(), 1u) << "the user is asked";
        EXPECT_EQ(m->ItemOf(1) == nullptr, c.yes);
        EXPECT_EQ(m->RootItem()->childCount(), c.yes ? 1 : 2);
        if (c.yes) {
            // The page no longer edits the deleted query.
            EXPECT_NE(m->CurrentID(), 1);
            EXPECT_NE(m->GeneralPage()->NameField()->text(), "Salsa in Berlin");
        }
        // Until OK or Cancel the list keeps it.
        EXPECT_EQ(OrvCalQueries().Count(), 2);
        Click(c.ok ? m->OkButton() : m->CancelButton());
        // After OK the list has been written and its ids renumbered from 1; after Cancel it still
        // holds both queries.
        EXPECT_EQ(OrvCalQueries().Count(), c.portalCount);
        if (c.portalCount == 1) {
            EXPECT_EQ(OrvCalQueries().Item(0)->id, 1) << "ids stay positions in the list";
            EXPECT_EQ(OrvCalQueries().JSON().find("Salsa in Berlin"), std::string::npos);
        }
        OrvCalQueryList& portal = OnPortal();
        ASSERT_EQ(portal.Count(), c.portalCount);
        EXPECT_EQ(portal.Item(0)->name, c.first);
        // Put the portal back for the next case.
        if (c.portalCount == 1) {
            auto* back = new OrvCalQuery;
            back->name = "Salsa in Berlin";
            back->pool = "Latin";
            back->scenes = "salsa";
            back->lesson = back->event = true;
            back->country = "D";
            back->city = "Berlin";
            portal.Add(back, portal.Item(0));
            ASSERT_EQ(OrvWriteCalQueryList(client_->Service(), portal), 0);
        }
    }
}

// After a delete the remaining item keeps id 2 in the tree, so New must pick an id not in use; on
// OK the portal gets the list in tree order.
TEST_F(CalendarManager, NewQueryAfterADeleteGetsAnIdOfItsOwn)
{
    auto m = Open();
    Select(*m, 1);
    OrvMessageWindow::SetTestAnswer(true);
    Click(m->DeleteButton());
    OrvMessageWindow::SetTestAnswer(false);
    Click(m->NewButton());
    const int made = m->CurrentID();
    EXPECT_NE(made, 2);
    ASSERT_NE(m->ItemOf(made), nullptr);
    EXPECT_EQ(m->ItemOf(2)->text(0), "Annas Termine");
    Click(m->OkButton());
    OrvCalQueryList& portal = OnPortal();
    ASSERT_EQ(portal.Count(), 2);
    EXPECT_EQ(portal.Item(0)->name, "Annas Termine");
    EXPECT_EQ(portal.Item(1)->name, OrvText(224));
}

// A name edited in the tree's in-place editor reaches the name field, and typing in the name field
// renames the tree item; neither changes the list before OK.
TEST_F(CalendarManager, RenamingInTheTreeAndTheNameFieldFollowEachOther)
{
    auto m = Open();
    Select(*m, 1);
    QTreeWidget* tree = m->Tree();
    // F2 edits the chosen item in place.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    // The tree's item editor, once one is open.
    auto openEditor = [tree]() -> QLineEdit* {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr) << "no editor opened";
    editor->selectAll();
    TypeText(editor, QString::fromUtf8("Salsa Köln☃"));
    // Return commits the editor's text to the item and, through it, to the name field.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(openEditor(), nullptr) << "Return closes the editor";
    EXPECT_EQ(m->ItemOf(1)->text(0), QString::fromUtf8("Salsa Köln☃"));
    EXPECT_EQ(m->GeneralPage()->NameField()->text(), QString::fromUtf8("Salsa Köln☃"));
    EXPECT_EQ(OrvCalQueries().FindID(1)->name, "Salsa in Berlin") << "the query changes only on OK";

    // The rename button opens the same editor; the name field renames the
    // item while typing.
    Select(*m, 2);
    ASSERT_TRUE(m->RenameButton()->isEnabled());
    Click(m->RenameButton());
    editor = openEditor();
    ASSERT_NE(editor, nullptr) << "no editor opened";
    EXPECT_EQ(editor->text(), "Annas Termine");
    // Escape discards the edit, so the item keeps its old name.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(openEditor(), nullptr) << "Escape closes the editor";
    EXPECT_EQ(m->ItemOf(2)->text(0), "Annas Termine");
    OrvLineEdit* name = m->GeneralPage()->NameField();
    name->setFocus();
    name->selectAll();
    TypeText(name, QStringLiteral("Anna"));
    EXPECT_EQ(m->ItemOf(2)->text(0), "Anna");

    Click(m->OkButton());
    OrvCalQueryList& portal = OnPortal();
    ASSERT_EQ(portal.Count(), 2);
    EXPECT_EQ(portal.Item(0)->name, "Salsa Köln☃");
    EXPECT_EQ(portal.Item(1)->name, "Anna");
    // The raw JSON must hold the name's UTF-8 bytes unescaped.
    EXPECT_NE(portal.JSON().find("\"name\":\"Salsa Köln☃\""), std::string::npos) << portal.JSON();
}

}  // namespace
