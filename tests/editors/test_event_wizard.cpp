// The event wizard driven as a user would: page sets by category, typing,
// dates, persons, files, validation on finish, and the rule that text the
// user leaves alone goes back as it came.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvQtText.h"
#include "base/OrvText.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "views/editors/OrvEventWizard.h"
#include "views/editors/OrvEventWizardPages.h"

namespace {

// Types text as key presses, also characters without a key of their own.
void Type(QWidget* widget, const QString& text)
{
    // Walks the text in UTF-16 units. A high surrogate followed by another unit is sent together
    // with it as one two-unit key text, so an emoji arrives as a single character. Each press has
    // a matching release, and the key code 0 means only the text carries the character.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
        QApplication::sendEvent(widget, &release);
        i += n;
    }
}

// Name and key are given the same value.
OrvAddress Person(int id, const char* name, const char* city)
{
    OrvAddress a;
    a.portalId = id;
    a.name = a.key = name;
    a.city = city;
    return a;
}

class EventWizardTest : public ::testing::Test {
protected:
    // Sets up two scenes and client state 1, the unrestricted case; the restricted test sets 0 and
    // restores 1. choosePerson records each requested kind and returns id 500 plus the number of
    // requests so far, so the first call gives 501 and the second 502. The city is the UTF-8 bytes
    // of "Köln".
    void SetUp() override
    {
        OrvCalendarConfig* config = OrvCalendarConfig::Get();
        OrvEventSceneList scenes;
        scenes.Add(new OrvEventSceneElement(7, "salsa", true));
        scenes.Add(new OrvEventSceneElement(9, "tango", false));
        config->SetEventSceneList(scenes);
        config->SetClientState(1);
        OrvMessageWindow::ClearRecorded();
        services.choosePerson = [this](int kind, int, OrvAddress& out) {
            askedKinds.push_back(kind);
            out = Person(500 + static_cast<int>(askedKinds.size()), "Tanzhaus West", "K\xC3\xB6ln");
            return true;
        };
    }

    // A valid event of the category, or an empty one for 0.
    std::unique_ptr<OrvVEVENT> Event(int category)
    {
        // For a non-zero category, fills title, scene 7, the category, location 11 "Stadtpark",
        // one organizer 12 and a same-day 19:00 to 23:30 time, which is what validation in the
        // finish tests accepts.
        auto e = std::make_unique<OrvVEVENT>();
        if (!category) return e;
        e->summary = "Salsa im Park";
        e->scenes.Append(7, "salsa");
        e->categories.Append(category, "");
        e->locationRecord.id = 11;
        e->locationRecord.name = "Stadtpark";
        OrvPerson organizer;
        organizer.id = 12;
        organizer.name = "Tanzschule";
        e->organizers.push_back(organizer);
        e->dtStart = OrvCalTime(2027, 5, 14, 19, 0, 0);
        e->dtEnd = OrvCalTime(2027, 5, 14, 23, 30, 0);
        return e;
    }

    // Opens in series edit mode. Prepare builds the pages and must run before any page or the
    // working copy is read.
    std::unique_ptr<OrvEventWizard> Open(OrvCalendarComponent* event, int opening = ORV_OPEN_EDIT)
    {
        auto wizard = std::make_unique<OrvEventWizard>(event, nullptr, ORV_EDIT_SERIES, opening, services);
        wizard->Prepare();
        return wizard;
    }

    // Gives the caption id of each page's kind, in page order, so a page set can be compared
    // without its widgets.
    std::vector<int> Captions(const OrvEventWizard& wizard)
    {
        std::vector<int> out;
        for (int i = 0; i < wizard.PageCount(); ++i)
            out.push_back(OrvEventPageCaption(static_cast<OrvEventWizardPage*>(wizard.Pages().Page(i))->Kind()));
        return out;
    }

    // Returns the first page whose dynamic type is Page, or null if there is none.
    template <class Page>
    Page* PageOf(OrvEventWizard& wizard)
    {
        for (int i = 0; i < wizard.PageCount(); ++i)
            if (auto* p = dynamic_cast<Page*>(wizard.Pages().Page(i))) return p;
        return nullptr;
    }

    OrvEventWizardServices services;
    std::vector<int> askedKinds;
};

// Categories 0, 1 and the unknown 999 give only the start page, with the forward button disabled.
// Other known categories give 11 to 14 pages. Caption 168 appears only for 201 and caption 152
// only for 308, and 53 closes every multi-page set.
TEST_F(EventWizardTest, PageSetFollowsTheFirstCategory)
{
    struct Case {
        int category;
        int pages;
        bool teacher, djs;
    } cases[] = {
        {0, 1, false, false},   {1, 1, false, false},   {101, 11, false, false}, {103, 11, false, false},
        {201, 13, true, false}, {202, 12, false, false}, {305, 12, false, false}, {308, 14, false, true},
        {999, 1, false, false},
    };
    for (const Case& c : cases) {
        auto event = Event(c.category);
        auto wizard = Open(event.get());
        std::vector<int> captions = Captions(*wizard);
        EXPECT_EQ(wizard->PageCount(), c.pages) << c.category;
        EXPECT_EQ(captions.front(), 145) << c.category;
        // Comparing the count with 1 means a caption shown twice fails just as a missing one does.
        EXPECT_EQ(std::count(captions.begin(), captions.end(), 168) == 1, c.teacher) << c.category;
        EXPECT_EQ(std::count(captions.begin(), captions.end(), 152) == 1, c.djs) << c.category;
        EXPECT_EQ(wizard->ForwardButton()->isEnabled(), c.pages > 1) << c.category;
        if (c.pages > 1) EXPECT_EQ(captions.back(), 53) << c.category;
    }
}

TEST_F(EventWizardTest, CategoryChangeOnStartReplacesThePagesAndKeepsEnteredValues)
{
    auto event = Event(101);
    auto wizard = Open(event.get());
    ASSERT_EQ(wizard->PageCount(), 11);
    OrvWPSW_Main* main = wizard->StartPage()->Main();
    main->Title()->selectAll();
    QTest::keyClicks(main->Title(), "Salsa-Nacht");
    int index = main->Categories()->findData(308);
    ASSERT_GE(index, 0);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // signal is emitted by hand to run the wizard's category handling.
    main->Categories()->setCurrentIndex(index);
    emit main->Categories()->activated(index);
    QCoreApplication::processEvents();
    // Going from 101 to 308 raises the page count from 11 to 14. The typed title survives in both
    // the working copy and the field, and the wizard stays on the start page.
    EXPECT_EQ(wizard->PageCount(), 14);
    EXPECT_EQ(wizard->Work().FirstCategory(), 308);
    EXPECT_EQ(wizard->Work().title, "Salsa-Nacht");
    EXPECT_EQ(wizard->StartPage()->Main()->Title()->text(), QStringLiteral("Salsa-Nacht"));
    EXPECT_EQ(wizard->CurrentPage(), wizard->StartPage());
}

TEST_F(EventWizardTest, PersonsOfTheTeacherPageAreStoredAsGuests)
{
    auto event = Event(201);
    auto wizard = Open(event.get());
    auto* teacher = [&]() -> OrvWizardPage_Person* {
        for (int i = 0; i < wizard->PageCount(); ++i)
            if (auto* p = dynamic_cast<OrvWizardPage_Person*>(wizard->Pages().Page(i)))
                if (p->Kind() == OrvEventPageKind::Teacher) return p;
        return nullptr;
    }();
    ASSERT_NE(teacher, nullptr);
    // Each Add asks choosePerson for a guest, giving rows 501 and 502. Delete stays disabled until
    // a row is selected. Removing row 0 leaves 502, which Store writes into the event's guests.
    QTest::mouseClick(teacher->AddButton(), Qt::LeftButton);
    QTest::mouseClick(teacher->AddButton(), Qt::LeftButton);
    EXPECT_EQ(teacher->Table()->rowCount(), 2);
    EXPECT_EQ(askedKinds, (std::vector<int>{ORV_PERSON_GUEST, ORV_PERSON_GUEST}));
    EXPECT_FALSE(teacher->DeleteButton()->isEnabled());
    teacher->Table()->selectRow(0);
    EXPECT_TRUE(teacher->DeleteButton()->isEnabled());
    QTest::mouseClick(teacher->DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->Store(), 0);
    ASSERT_EQ(event->Extra().guests.size(), 1u);
    EXPECT_EQ(event->Extra().guests[0].id, 502u);
    // The UTF-8 literal here matches the bytes passed as city in SetUp.
    EXPECT_EQ(event->Extra().guests[0].city, "Köln");
}

TEST_F(EventWizardTest, StartAndEndStayInOrder)
{
    enum Field { StartDate, StartTime, EndDate, EndTime };
    struct Case {
        int category;
        QDate startDate;
        QTime start;
        QDate endDate;
        QTime end;
        Field changed;
        QDate newDate;
        QTime newTime;
        QDate expectStartDate;
        QTime expectStart;
        QDate expectEndDate;
        QTime expectEnd;
    } cases[] = {
        // An end before the start on the same day moves the start.
        {101, {2027, 5, 14}, {20, 0}, {2027, 5, 14}, {23, 0}, EndTime, {}, {18, 0},
         {2027, 5, 14}, {18, 0}, {2027, 5, 14}, {18, 0}},
        // A start after the end moves the end.
        {101, {2027, 5, 14}, {19, 0}, {2027, 5, 14}, {23, 30}, StartTime, {}, {23, 45},
         {2027, 5, 14}, {23, 45}, {2027, 5, 14}, {23, 45}},
        // On different days nothing moves.
        {101, {2027, 5, 14}, {20, 0}, {2027, 5, 15}, {4, 0}, EndTime, {}, {2, 0},
         {2027, 5, 14}, {20, 0}, {2027, 5, 15}, {2, 0}},
        // Without an editable end date the end date follows the start.
        {1, {2027, 5, 14}, {10, 0}, {2027, 5, 14}, {12, 0}, StartDate, {2027, 6, 2}, {},
         {2027, 6, 2}, {10, 0}, {2027, 6, 2}, {12, 0}},
    };
    // The working copy is set directly, and Reload copies it into the fields. Then one field
    // changes through its setter; the expectations show that a setter call alone triggers the
    // ordering rules.
    for (const Case& c : cases) {
        auto event = Event(c.category);
        auto wizard = Open(event.get());
        OrvTimeFields* f = wizard->StartPage()->Time()->Fields();
        // Only category 1 has no editable end date.
        EXPECT_EQ(f->EndDate()->isEnabled(), c.category != 1);
        OrvEventWorkingCopy& w = wizard->Work();
        w.startDate = c.startDate;
        w.startTime = c.start;
        w.endDate = c.endDate;
        w.endTime = c.end;
        f->Reload();
        switch (c.changed) {
        case StartDate: f->StartDate()->setDate(c.newDate); break;
        case StartTime: f->StartTime()->setTime(c.newTime); break;
        case EndDate: f->EndDate()->setDate(c.newDate); break;
        case EndTime: f->EndTime()->setTime(c.newTime); break;
        }
        EXPECT_EQ(w.startDate, c.expectStartDate) << c.category << " " << c.changed;
        EXPECT_EQ(w.startTime, c.expectStart) << c.category << " " << c.changed;
        EXPECT_EQ(w.endDate, c.expectEndDate) << c.category << " " << c.changed;
        EXPECT_EQ(w.endTime, c.expectEnd) << c.category << " " << c.changed;
        // The fields show the moved values.
        EXPECT_EQ(f->StartTime()->time(), c.expectStart);
        EXPECT_EQ(f->EndDate()->date(), c.expectEndDate);
    }
}

TEST_F(EventWizardTest, ValidationFailureKeepsTheWizardOpenWithItsMessage)
{
    struct Case {
        const char* title;
        int scene;
        int expectedText;
    } cases[] = {{"S", 7, 248}, {"Salsa", 0, 243}};
    // Title "S" fails with text 248, and an empty scene list with 243. Each time exactly one
    // "Fehler" message is recorded and the wizard stays visible.
    for (const Case& c : cases) {
        auto event = Event(101);
        auto wizard = Open(event.get());
        // The working copy is changed directly, with no typing into widgets.
        wizard->Work().title = c.title;
        if (!c.scene) wizard->Work().scenes.Destroy();
        wizard->show();
        OrvMessageWindow::ClearRecorded();
        QTest::mouseClick(wizard->FinishButton(), Qt::LeftButton);
        EXPECT_TRUE(wizard->isVisible()) << c.title;
        ASSERT_EQ(OrvMessageWindow::Recorded().size(), 1u) << c.title;
        EXPECT_EQ(OrvMessageWindow::Recorded()[0].title, QStringLiteral("Fehler"));
        EXPECT_EQ(OrvMessageWindow::Recorded()[0].text, OrvQString(OrvText(c.expectedText)));
        // The event already holds the working values.
        EXPECT_EQ(event->summary, c.title);
        wizard->hide();
    }
}

TEST_F(EventWizardTest, FinishStoresTheWorkingCopy)
{
    auto event = Event(308);
    event->cost.perUnit = "8";
    event->rrule.Edit().Parse("FREQ=WEEKLY;BYDAY=FR;");
    auto wizard = Open(event.get());
    OrvCostFields* cost = wizard->StartPage()->Cost()->Fields();
    EXPECT_DOUBLE_EQ(cost->Price(1)->value(), 8.0);
    // Under the German locale the spin box reads "12,5" as 12.5. Tab ends the editing so the value
    // is taken before Free is clicked.
    cost->Price(1)->setLocale(QLocale(QLocale::German));
    cost->Price(1)->selectAll();
    QTest::keyClicks(cost->Price(1), "12,5");
    QTest::keyClick(cost->Price(1), Qt::Key_Tab);
    QTest::mouseClick(cost->Free(), Qt::LeftButton);
    wizard->show();
    QTest::mouseClick(wizard->FinishButton(), Qt::LeftButton);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // Prices are stored with two decimals and a point: 12.5 becomes "12.50", and the unset advance
    // price becomes "0.00".
    EXPECT_EQ(event->cost.perUnit, "12.50");
    EXPECT_EQ(event->cost.vvk, "0.00");
    EXPECT_TRUE(event->cost.free);
    EXPECT_EQ(event->publish.state, static_cast<unsigned>(ORV_PUBLISH_PUBLISHED));
    // Times, rule, category and location that the user left alone come back exactly as they went
    // in.
    EXPECT_EQ(event->dtStart.Text(), "20270514T190000");
    EXPECT_EQ(event->dtEnd.Text(), "20270514T233000");
    EXPECT_EQ(event->rrule->frequency, ORV_FREQ_WEEKLY);
    EXPECT_EQ(event->categories.Item(0)->id, 308);
    EXPECT_EQ(event->locationRecord.name, "Stadtpark");
}

TEST_F(EventWizardTest, TextTheWindowCodePageCannotHoldSurvivesUnlessEdited)
{
    auto event = Event(101);
    event->summary = "Salsa \xE2\x80\x93 Open Air";          // en dash
    event->description = "Bring \xF0\x9F\x91\x9F and smile";  // emoji
    event->slogan = "Caf\xC3\xA9 \xE2\x80\x9Cmusic\xE2\x80\x9D";
    event->Extra().programme.Add(new OrvCalTableElement("20:00 \xE2\x86\x92 Kurs", "Anf\xC3\xA4nger"));
    auto wizard = Open(event.get());
    // The user edits only the slogan.
    OrvLineEdit* slogan = wizard->StartPage()->Main()->Slogan();
    // Focus and a full selection make the typed text replace the whole slogan.
    slogan->setFocus();
    slogan->selectAll();
    Type(slogan, QString::fromUtf8("Café Latino"));
    ASSERT_EQ(wizard->Store(), 0);
    // Unedited fields, including the programme table, keep their original UTF-8 bytes even where
    // the characters have no place in a legacy code page. Only the edited slogan is rebuilt from
    // the widget, with é as C3 A9.
    EXPECT_EQ(event->summary, "Salsa \xE2\x80\x93 Open Air");
    EXPECT_EQ(event->description, "Bring \xF0\x9F\x91\x9F and smile");
    EXPECT_EQ(event->Extra().programme.Row(0)->col1, "20:00 \xE2\x86\x92 Kurs");
    EXPECT_EQ(event->slogan, "Caf\xC3\xA9 Latino");
    EXPECT_EQ(event->locationRecord.name, "Stadtpark");
}

TEST_F(EventWizardTest, DescriptionTakesEveryCharacter)
{
    auto event = Event(101);
    auto wizard = Open(event.get());
    QPlainTextEdit* description = wizard->StartPage()->Description()->Text();
    description->setFocus();
    const QString typed = QString::fromUtf8("Tanz \xE2\x80\x93 Abend mit \xC5\x81ukasz \xF0\x9F\x92\x83");
    // The last character is a surrogate pair, sent as one key by Type. The working copy holds the
    // UTF-8 form of everything typed.
    Type(description, typed);
    EXPECT_EQ(description->toPlainText(), typed);
    EXPECT_EQ(wizard->Work().description, typed.toStdString());
}

TEST_F(EventWizardTest, RestrictedLoginLimitsDescriptionAndLocksSlogan)
{
    // Client state 0 disables the slogan and caps the description at 600 characters. A
    // 600-character text set programmatically is kept, while two more typed keys are dropped in
    // both the widget and the working copy.
    OrvCalendarConfig::Get()->SetClientState(0);
    auto event = Event(101);
    auto wizard = Open(event.get());
    EXPECT_FALSE(wizard->StartPage()->Main()->Slogan()->isEnabled());
    QPlainTextEdit* description = wizard->StartPage()->Description()->Text();
    description->setPlainText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(wizard->Work().description.size(), 600u);
    description->moveCursor(QTextCursor::End);
    QTest::keyClicks(description, "yz");
    EXPECT_EQ(description->toPlainText().size(), 600);
    EXPECT_EQ(wizard->Work().description.size(), 600u);
    // The shared configuration goes back to state 1 for later tests.
    OrvCalendarConfig::Get()->SetClientState(1);
}

TEST_F(EventWizardTest, FileSlotsSetAndClearTheirElements)
{
    auto event = Event(101);
    auto* old = new OrvCalImageElement;
    old->name = "image_02";
    old->url = "/nonexistent/picture.jpg";
    event->Extra().images.Add(old);
    int fetched = 0;
    // Counts requests for image_02 and reports that no copy was found, so the old element keeps
    // its unreachable URL.
    services.fetchFile = [&fetched](int, const std::string& name, std::string&) {
        // The portal has no copy either.
        fetched += name == "image_02";
        return false;
    };
    event->eventId = 4711;
    auto wizard = Open(event.get());
    auto* flyer = [&]() -> OrvWizardPage_Files* {
        for (int i = 0; i < wizard->PageCount(); ++i)
            if (auto* p = dynamic_cast<OrvWizardPage_Files*>(wizard->Pages().Page(i)))
                if (p->Kind() == OrvEventPageKind::Flyer) return p;
        return nullptr;
    }();
    ASSERT_NE(flyer, nullptr);
    ASSERT_EQ(flyer->Slots().size(), 1u);
    OrvFileSlot* slot = flyer->Slots()[0];
    // The flyer page has a single slot, named flyer_01.
    EXPECT_EQ(slot->Name(), "flyer_01");
    QTemporaryDir dir;
    const std::string picture = (dir.path() + "/flyer.png").toStdString();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    // The caption is set before the file, and the element created by SetFile carries it. changed
    // is 1 because the file is local and new, and the element is appended after the old image, at
    // index 1.
    slot->TextField()->SetUtf8("Plakat");
    slot->SetFile(picture);
    EXPECT_FALSE(slot->Preview()->pixmap().isNull());
    ASSERT_EQ(wizard->Work().images.Count(), 2);
    OrvCalImageElement* e = wizard->Work().images.Element(1);
    EXPECT_EQ(e->name, "flyer_01");
    EXPECT_EQ(e->url, picture);
    EXPECT_EQ(e->changed, 1);
    EXPECT_EQ(e->text, "Plakat");

    // The image page's second slot finds the old element; its file is not
    // local, so the portal is asked for it.
    auto* images = [&]() -> OrvWizardPage_Files* {
        for (int i = 0; i < wizard->PageCount(); ++i)
            if (auto* p = dynamic_cast<OrvWizardPage_Files*>(wizard->Pages().Page(i)))
                if (p->Kind() == OrvEventPageKind::Images) return p;
        return nullptr;
    }();
    ASSERT_NE(images, nullptr);
    // Reloading the image page looks for image_02's file, does not find it locally and asks
    // fetchFile exactly once. Clearing the second slot removes the element and records its name in
    // clearedImages, so after Store only flyer_01 is left.
    images->Reload();
    EXPECT_EQ(fetched, 1);
    images->Slots()[1]->ClearFile();
    EXPECT_EQ(wizard->Work().images.Count(), 1);
    EXPECT_EQ(wizard->Work().clearedImages, std::vector<std::string>{"image_02"});
    ASSERT_EQ(wizard->Store(), 0);
    ASSERT_EQ(event->Extra().images.Count(), 1);
    EXPECT_EQ(event->Extra().images.Element(0)->name, "flyer_01");
}

TEST_F(EventWizardTest, NewEventStartsOnThePresetDateWithDefaults)
{
    // Defaults 31 and 32 are resolved through readPerson, which names them by id. Both are reset
    // at the end because the configuration is shared.
    OrvCalendarConfig::Get()->SetDefault(1, 31, "Stadthalle");
    OrvCalendarConfig::Get()->SetDefault(2, 32, "Kulturverein");
    services.readPerson = [](int id, OrvAddress& out) {
        out = Person(id, id == 31 ? "Stadthalle" : "Kulturverein", "Bonn");
        return true;
    };
    OrvEventWizard wizard(nullptr, nullptr, ORV_EDIT_NEW, ORV_OPEN_CREATE, services);
    wizard.SetPresetDate(ZafUTimeData(2027, 3, 1, 0, 0, 0));
    wizard.SetPresetCategory(101);
    wizard.SetPresetScene(7, "salsa");
    wizard.Prepare();
    // The preset midnight date becomes both start and end date, and category 101 gives the 11-page
    // set.
    EXPECT_EQ(wizard.Work().startDate, QDate(2027, 3, 1));
    EXPECT_EQ(wizard.Work().endDate, QDate(2027, 3, 1));
    EXPECT_EQ(wizard.PageCount(), 11);
    EXPECT_EQ(wizard.Work().location.portalId, 31);
    ASSERT_EQ(wizard.Work().organizers.size(), 1u);
    EXPECT_EQ(wizard.Work().organizers[0].portalId, 32);
    EXPECT_EQ(wizard.StartPage()->Location()->Fields()->NameLabel()->text(), QStringLiteral("Stadthalle"));
    wizard.Work().title = "Neu";
    ASSERT_EQ(wizard.Store(), 0);
    // TakeEvent hands the new event to the caller, which owns and deletes it.
    std::unique_ptr<OrvCalendarComponent> made(wizard.TakeEvent());
    EXPECT_EQ(made->summary, "Neu");
    EXPECT_EQ(made->scenes.Item(0)->id, 7);
    OrvCalendarConfig::Get()->SetDefault(1, 0, "");
    OrvCalendarConfig::Get()->SetDefault(2, 0, "");
}

TEST_F(EventWizardTest, OpensWithTheStartPageFittingAndKeepsItsSizeWhilePaging)
{
    // Two categories, because 308 brings the largest page set seen above.
    for (int category : {101, 308}) {
        auto event = Event(category);
        auto wizard = Open(event.get());
        wizard->show();
        QApplication::processEvents();
        QScrollArea* scroll = wizard->StartPage()->ScrollArea();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << category;
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << category;
        // The person buttons stand inside what the scroll area shows.
        QWidget* viewport = scroll->viewport();
        for (OrvPersonFields* fields :
             {wizard->StartPage()->Location()->Fields(), wizard->StartPage()->Organizer()->Fields()})
            EXPECT_NE(fields->DeleteButton()->text(), fields->EditButton()->text()) << "two buttons, one caption";
        for (OrvPersonFields* fields :
             {wizard->StartPage()->Location()->Fields(), wizard->StartPage()->Organizer()->Fields()})
            for (QPushButton* button : {fields->NewButton(), fields->EditButton(), fields->DeleteButton()}) {
                // Each button's rectangle is mapped into the viewport and must lie wholly inside
                // what the scroll area shows.
                const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
                EXPECT_TRUE(viewport->rect().contains(shown))
                    << category << " " << button->text().toStdString() << " at " << shown.x() << "," << shown.y();
            }
        // The help text above the page is not cut.
        QTextEdit* help = wizard->DescriptionField();
        // A maximum of 0 means the help text fits without scrolling.
        EXPECT_EQ(help->verticalScrollBar()->maximum(), 0) << category;

        const QSize opened = wizard->size();
        // Paging forward through every page must not grow or shrink the window from its opening
        // size.
        for (int i = 1; i < wizard->PageCount(); ++i) {
            QTest::mouseClick(wizard->ForwardButton(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(wizard->size(), opened) << category << " page " << i;
        }

        // On a small screen (800 wide) the wide fields give way: the page
        // scrolls up and down only, and no button is pushed out at the side.
        wizard->Event(OrvEvent(ORV_WIZ_GOTO, 0));
        wizard->resize(784, 560);
        QApplication::processEvents();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << category;
        for (OrvPersonFields* fields :
             {wizard->StartPage()->Location()->Fields(), wizard->StartPage()->Organizer()->Fields()})
            EXPECT_LE(fields->NewButton()->mapTo(viewport, QPoint(fields->NewButton()->width(), 0)).x(),
                      viewport->width()) << category;
        wizard->hide();
    }
}

TEST_F(EventWizardTest, TimesNobodyEnteredStayEmptyAndUnset)
{
    struct Case {
        const char* start;  // typed into the start time field; null: nothing
        const char* end;
        bool wholeDay;      // the stored start has no time of day
        const char* dtStart;
        bool endSet;
        const char* dtEnd;
    } cases[] = {
        {nullptr, nullptr, true, "20270301T000000", false, ""},
        {"20:00", nullptr, false, "20270301T200000", false, ""},
        {"20:00", "23:30", false, "20270301T200000", true, "20270301T233000"},
    };
    // Each case builds a new wizard on a midnight preset date. Untyped times must stay unset
    // through Store and through reopening.
    for (const Case& c : cases) {
        OrvEventWizard wizard(nullptr, nullptr, ORV_EDIT_NEW, ORV_OPEN_CREATE, services);
        wizard.SetPresetDate(ZafUTimeData(2027, 3, 1, 0, 0, 0));
        wizard.SetPresetCategory(101);
        wizard.SetPresetScene(7, "salsa");
        wizard.Prepare();
        // The start page and the time page each show their own fields for the same times, so both
        // must start empty, invalid and on ORV_FREQ_ONCE.
        for (OrvTimeFields* f : {wizard.StartPage()->Time()->Fields(), PageOf<OrvWizardPage_Time>(wizard)->Fields()}) {
            EXPECT_TRUE(f->StartTime()->text().isEmpty());
            EXPECT_TRUE(f->EndTime()->text().isEmpty());
            EXPECT_FALSE(f->StartTime()->time().isValid());
            // No rule yet: the box says so rather than showing nothing.
            EXPECT_EQ(f->Frequency()->currentData().toInt(), ORV_FREQ_ONCE);
        }
        OrvTimeFields* f = wizard.StartPage()->Time()->Fields();
        if (c.start) {
            f->StartTime()->setFocus();
            QTest::keyClicks(f->StartTime(), c.start);
            // Tab ends the editing, so the typed text is read as a time.
            QTest::keyClick(f->StartTime(), Qt::Key_Tab);
        }
        if (c.end) {
            f->EndTime()->setFocus();
            QTest::keyClicks(f->EndTime(), c.end);
            QTest::keyClick(f->EndTime(), Qt::Key_Tab);
        }
        // The other field is not filled in behind the user's back.
        EXPECT_EQ(f->EndTime()->text(), QString::fromLatin1(c.end ? c.end : "")) << c.dtStart;
        wizard.Work().title = "Neu";
        // Location and organizer are set directly, since no defaults are configured here.
        wizard.Work().location = Person(31, "Stadthalle", "Bonn");
        wizard.Work().organizers = {Person(32, "Kulturverein", "Bonn")};
        ASSERT_EQ(wizard.Store(), 0);
        std::unique_ptr<OrvCalendarComponent> made(wizard.TakeEvent());
        EXPECT_EQ(made->dtStart.Text(), c.dtStart);
        // Without a start time the stored start is date-only (T000000 with dateOnly set). With a
        // start but no end, dtEnd is left unset rather than copied.
        EXPECT_EQ(made->dtStart.dateOnly, c.wholeDay) << c.dtStart;
        EXPECT_EQ(made->dtEnd.IsSet(), c.endSet) << c.dtStart;
        if (c.endSet) EXPECT_EQ(made->dtEnd.Text(), c.dtEnd);

        // Opened again, what was not set is still empty.
        auto again = Open(made.get());
        OrvTimeFields* g = again->StartPage()->Time()->Fields();
        EXPECT_EQ(g->StartTime()->text(), QString::fromLatin1(c.start ? c.start : "")) << c.dtStart;
        EXPECT_EQ(g->EndTime()->text(), QString::fromLatin1(c.end ? c.end : "")) << c.dtStart;
        EXPECT_EQ(g->StartDate()->date(), QDate(2027, 3, 1));
    }
}

TEST(TimeField, ReadsWhatUsersTypeAndKeepsEmptyAsUnset)
{
    struct Case {
        const char* text;
        bool ok;
        QTime time;
    } cases[] = {
        {"", true, QTime()},       {"  ", true, QTime()},     {"9", true, QTime(9, 0)},
        {"19", true, QTime(19, 0)}, {"7:05", true, QTime(7, 5)}, {"19:30", true, QTime(19, 30)},
        {"1930", true, QTime(19, 30)}, {"930", true, QTime(9, 30)}, {"24:00", false, QTime()},
        {"19:75", false, QTime()}, {"x", false, QTime()},
    };
    // ok starts as the opposite of the expected value, which proves Parse always writes it. Empty
    // or blank text gives an invalid time with ok true, meaning unset rather than an error. One or
    // two digits are hours, and three or four digits read as hours and minutes ("930" is 9:30).
    // 24:00, minute 75 and letters fail.
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(OrvTimeField::Parse(QString::fromLatin1(c.text), &ok), c.time) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Emptying a field unsets its time; text that is no time gives way.
    OrvTimeField field;
    field.setTime(QTime(18, 0));
    std::vector<QTime> seen;
    QObject::connect(&field, &OrvTimeField::timeChanged, [&seen](const QTime& t) { seen.push_back(t); });
    field.setFocus();
    field.selectAll();
    // Deleting the whole selection unsets the time at once. Typing "7" emits nothing until Return,
    // which shows "07:00". The setTime made before connect is not recorded, so exactly two signals
    // are seen.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_FALSE(field.time().isValid());
    QTest::keyClicks(&field, "7");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), QStringLiteral("07:00"));
    EXPECT_EQ(seen, (std::vector<QTime>{QTime(), QTime(7, 0)}));
}

}  // namespace
