// What is typed is what is stored: texts of every script typed into the
// event wizard reach the portal's database byte for byte, come back with
// the download and show in the month table; saving again changes nothing.
// Against the local portal service.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <sqlite3.h>

#include "OrvMainWindow.h"
#include "PortalAppFixture.h"
#include "app/OrvLanguageLib.h"
#include "model/OrvCalendar.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvQtText.h"
#include "tests/support/OrvTestInput.h"
#include "views/OrvCalendarTable.h"
#include "views/editors/OrvEventWizard.h"
#include "views/editors/OrvEventWizardPages.h"

namespace {

// One case per script: each text is UTF-8 bytes, passed through QString::fromUtf8 on the way in
// and compared as raw bytes with the model and the portal's database on the way out; script only
// labels the trace.
struct Texts {
    const char* script;
    const char* title;
    const char* cost;
    const char* other;  // slogan, description and programme row
};

// Titles carry a number so each case finds its own event again.
const Texts kTexts[] = {
    {"German", "Stra\xC3\x9F" "enfest 1", "inkl. Getr\xC3\xA4nk 5 \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen"},
    {"Polish", "DJ \xC5\x81ukasz 2", "wst\xC4\x99p wolny", "Krak\xC3\xB3w \xC5\xBB\xC3\xB3\xC5\x82w"},
    {"Turkish", "\xC5\x9E" "ahin 3", "\xC3\xBC" "cretsiz", "\xC4\xB0stanbul \xC4\x9F\xC4\xB1"},
    {"Czech", "Dvo\xC5\x99\xC3\xA1k 4", "vstup zdarma", "P\xC5\x99\xC3\xAD\xC5\xA1t\xC4\x9B"},
    {"Greek", "\xCE\x9A\xCE\xBF\xCF\x81\xCF\x8C\xCF\x82 5", "\xCE\xB4\xCF\x89\xCF\x81\xCE\xB5\xCE\xAC\xCE\xBD", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
    {"Cyrillic", "\xD0\xA2\xD0\xB0\xD0\xBD\xD0\xB3\xD0\xBE 6", "\xD0\xB1\xD0\xB5\xD1\x81\xD0\xBF\xD0\xBB\xD0\xB0\xD1\x82\xD0\xBD\xD0\xBE", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
    {"Japanese", "\xE6\x9D\xB1\xE4\xBA\xAC 7", "\xE7\x84\xA1\xE6\x96\x99", "\xE3\x82\xB5\xE3\x83\xAB\xE3\x82\xB5"},
    {"emoji", "Salsa \xF0\x9F\x92\x83 8", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 frei",
     "1\xEF\xB8\x8F\xE2\x83\xA3 Runde \xF0\x9F\x8E\xB6"},
};

// Removes line folding: a CR LF followed by a space or tab is dropped together with that blank, so
// a text split across a fold is found by a plain search again. For example, "SUMMARY:ab\r\n cd"
// becomes "SUMMARY:abcd", while a bare "\r\n" stays.
std::string Unfolded(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i + 2 bound keeps the look-ahead inside the string, so a fold in the last three
        // bytes is left as it is.
        if (text[i] == '\r' && i + 2 < text.size() && text[i + 1] == '\n' && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
            // Together with the loop's ++i this skips all three bytes, CR, LF and the blank.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Each test gets a logged-in main window with the demo calendar against the local portal;
// questions are answered yes and messages are recorded instead of shown.
class UnicodeTextTest : public PortalAppFixture {
protected:
    void SetUp() override
    {
        PrepareWithPortal("", "CheckForUpdatesOnStart=0\n", std::string(), true);
        // Later steps need the portal, so a fatal failure there ends the set-up.
        if (HasFatalFailure()) return;
        OrvMessageWindow::SetTestMode(true);
        // Progress feedback without delay; TearDown sets it back to 400 so later tests see the
        // usual value.
        OrvPortalFeedback::SetProgressDelay(0);
        window = StartWithDemoCalendar();
        // The window may be missing after a failure, and the hooks below need it.
        if (HasFailure()) return;
        // Every confirmation is answered yes, so no question blocks the run.
        window->Hooks().confirm = [](const QString&, const QString&) { return true; };
        OrvEventSceneList scenes;
        scenes.Add(new OrvEventSceneElement(7, "salsa", true));
        config_->SetEventSceneList(scenes);
        // Messages from the start-up are dropped, so the test's check that nothing was recorded
        // sees only its own.
        OrvMessageWindow::ClearRecorded();
    }
    void TearDown() override
    {
        // The window goes first, before the fixture tears down what it was started against.
        window.reset();
        OrvPortalFeedback::SetProgressDelay(400);
        PortalAppFixture::TearDown();
    }

    // Exact match on the summary; returns the first such event or nullptr. The number in every
    // title keeps the match unique.
    OrvCalendarComponent* Named(const std::string& summary) const
    {
        for (OrvCalendarComponent* event : window->Calendar()->events)
            if (event->summary == summary) return event;
        return nullptr;
    }
    // Compares event pointers, so it must be given an event of the current calendar; the test
    // looks both up again after each step.
    OrvEventDate* FirstDateOf(const OrvCalendarComponent* event) const
    {
        OrvEventDateList& list = window->Calendar()->occurrences;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Item(i)->event == event) return list.Item(i);
        return nullptr;
    }
    // What the portal's database holds for an event: its title column and
    // the calendar text it serves.
    std::pair<std::string, std::string> Stored(int eventId) const
    {
        sqlite3* db = nullptr;
        std::pair<std::string, std::string> row;
        // On a failed open the handle is still closed, and the empty pair makes the caller's
        // comparisons fail.
        if (sqlite3_open_v2(dir_.File("portal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return row;
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT summary, body FROM events WHERE id = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, eventId);
        // No row for the id leaves both strings empty.
        if (sqlite3_step(st) == SQLITE_ROW) {
            row.first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The body is unfolded so that the searches for typed texts do not miss one split by a
            // fold.
            row.second = Unfolded(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return row;
    }

    std::unique_ptr<OrvMainWindow> window;
};

// Types the texts into every free text field of the wizard and finishes.
std::function<int(OrvEventWizard&)> TypeAll(const Texts& t)
{
    // Captures t by copy; its members point into kTexts, which outlives every call.
    return [t](OrvEventWizard& wizard) {
        wizard.show();
        // Clearing first keeps the demo text from staying in front of what is typed.
        auto retype = [](QWidget* field, const char* text) {
            if (auto* line = qobject_cast<QLineEdit*>(field)) line->clear();
            if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->clear();
            field->setFocus();
            orvinput::TypeText(field, QString::fromUtf8(text));
        };
        retype(wizard.StartPage()->Main()->Title(), t.title);
        // Slogan and description both get the same text, as the later checks expect.
        retype(wizard.StartPage()->Main()->Slogan(), t.other);
        retype(wizard.StartPage()->Description()->Text(), t.other);
        auto* costs = wizard.findChild<OrvWizardPage_Costs*>();
        // Without a costs page no cost is typed, and the cost checks fail.
        if (costs) retype(costs->CostText(), t.cost);
        if (auto* programme = wizard.findChild<OrvWizardPage_Program*>()) {
            QTest::mouseClick(programme->Table()->AddButton(), Qt::LeftButton);
            QTableWidget* table = programme->Table()->Table();
            // Only if Add really added a row is the last row filled: column 0 gets a time, column
            // 1 the text.
            const int row = table->rowCount() - 1;
            if (row >= 0) {
                table->item(row, 0)->setText(QStringLiteral("20:00"));
                table->item(row, 1)->setText(QString::fromUtf8(t.other));
            }
        }
        QTest::mouseClick(wizard.FinishButton(), Qt::LeftButton);
        // Maps the dialog's result onto the codes the window's hook expects.
        return wizard.result() == QDialog::Accepted ? ZAF_DIALOG_OK : ZAF_DIALOG_CLOSE;
    };
}

// The cases are chained: each one edits the event the one before renamed, starting with "Salsa
// Night" from the demo data, so a failed ASSERT stops all later scripts.
TEST_F(UnicodeTextTest, TypedTextsReachThePortalAndComeBackUnchanged)
{
    if (HasFatalFailure()) return;
    std::string previous = "Salsa Night";
    for (const Texts& t : kTexts) {
        SCOPED_TRACE(t.script);
        OrvCalendarComponent* event = Named(previous);
        ASSERT_NE(event, nullptr);
        OrvEventDate* date = FirstDateOf(event);
        ASSERT_NE(date, nullptr);
        window->Hooks().runWizard = TypeAll(t);
        // The runWizard hook set just above does the typing when the wizard opens.
        window->Event(OrvEvent(10108, 0, date));
        EXPECT_TRUE(OrvMessageWindow::Recorded().empty())
            << OrvMessageWindow::Recorded().back().text.toStdString();
        EXPECT_TRUE(window->LocalChanges().Empty()) << "the portal did not take the change";

        // Stored in the model as typed.
        event = Named(t.title);
        ASSERT_NE(event, nullptr) << "the title was not stored as typed";
        EXPECT_EQ(event->slogan.get(), t.other);
        EXPECT_EQ(event->description, t.other);
        EXPECT_EQ(event->cost.text, t.cost);
        ASSERT_GE(event->Extra().programme.Count(), 1);
        // The wizard appended the row, so it is the last one.
        EXPECT_EQ(event->Extra().programme.Row(event->Extra().programme.Count() - 1)->col2, t.other);

        // Uploaded: the portal's database holds the same bytes.
        const int id = event->eventId;
        ASSERT_NE(id, 0);
        const auto [summary, body] = Stored(id);
        EXPECT_EQ(summary, t.title);
        EXPECT_NE(body.find(t.cost), std::string::npos) << body;
        EXPECT_NE(body.find(t.other), std::string::npos) << body;

        // Downloaded and shown.
        window->Event(OrvEvent(10204));
        event = Named(t.title);
        ASSERT_NE(event, nullptr) << "the download changed the title";
        EXPECT_EQ(event->cost.text, t.cost);
        EXPECT_EQ(event->description, t.other);
        date = FirstDateOf(event);
        ASSERT_NE(date, nullptr);
        auto* table = qobject_cast<OrvCalendarTable*>(window->CalendarView());
        ASSERT_NE(table, nullptr);
        // Showing the event's date, then processing events, lets the table rebuild before CellOf
        // looks for that day.
        window->Date()->Set(date->start);
        QApplication::processEvents();
        bool shown = false;
        // A null cell (day not in the table) leaves shown false.
        if (OrvCalendarTableDay* cell = table->CellOf(date->start))
            for (OrvCalendarTableEvent* entry : cell->Entries())
                if (entry->Caption().contains(QString::fromUtf8(t.title)) &&
                    entry->toolTip().contains(QString::fromUtf8(t.title)))
                    shown = true;
        EXPECT_TRUE(shown) << "the month table does not show the title";

        // A second save without a change changes nothing, anywhere.
        window->Hooks().runWizard = [](OrvEventWizard& wizard) {
            wizard.show();
            QTest::mouseClick(wizard.FinishButton(), Qt::LeftButton);
            return wizard.result() == QDialog::Accepted ? ZAF_DIALOG_OK : ZAF_DIALOG_CLOSE;
        };
        window->Event(OrvEvent(10108, 0, date));
        event = Named(t.title);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->cost.text, t.cost);
        EXPECT_EQ(event->slogan.get(), t.other);
        const std::string after = Stored(id).second;
        EXPECT_NE(after.find(t.cost), std::string::npos);
        // The summary line is found only because Stored unfolded the body.
        EXPECT_NE(after.find(std::string("SUMMARY:") + t.title), std::string::npos);
        EXPECT_EQ(after.find("\xC3\x83"), std::string::npos) << "double-encoded text on the portal";
        // The next case looks the event up under this title.
        previous = t.title;
    }
}

}  // namespace
