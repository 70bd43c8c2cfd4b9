// The wizard framework driven through its buttons and the page selector.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/OrvQtEvent.h"
#include "views/editors/OrvWizard.h"

namespace {

// Counts the ORV_WIZ_UPDATE events the page receives. Every event, counted or not, still goes on
// to OrvWizardPage::Event, so the page otherwise behaves like a plain page.
class CountingPage : public OrvWizardPage {
public:
    using OrvWizardPage::OrvWizardPage;
    int Event(const OrvEvent& event) override
    {
        if (event.type == ORV_WIZ_UPDATE) ++updates;
        return OrvWizardPage::Event(event);
    }
    int updates = 0;
};

// Builds a wizard whose pages are captioned "Seite n" and headed "Kopf n", counting from 1.
// Initialise runs only after every page is added. When out is given, it receives the pages in the
// wizard's order.
std::unique_ptr<OrvWizard> MakeWizard(int pages, std::vector<CountingPage*>* out = nullptr)
{
    auto wizard = std::make_unique<OrvWizard>();
    for (int i = 0; i < pages; ++i) {
        auto* page = new CountingPage;
        page->SetCaption("Seite " + std::to_string(i + 1));
        page->SetHeadline("Kopf " + std::to_string(i + 1));
        wizard->AddPage(page);
        if (out) out->push_back(page);
    }
    wizard->Initialise();
    return wizard;
}

// Returns the image name of each selector button in order, so a test can compare every entry's
// state in one expectation.
std::vector<std::string> SelectorImages(const OrvWizard& wizard)
{
    std::vector<std::string> names;
    for (int i = 0; i < wizard.Selector()->ButtonCount(); ++i)
        names.push_back(wizard.Selector()->Button(i)->ImageName().toStdString());
    return names;
}

// With one page, the only entry is shown as current rather than as the end entry. The default
// constructor makes no extra button.
TEST(Wizard, SinglePageHasNoNavigationButFinishes)
{
    auto wizard = MakeWizard(1);
    EXPECT_FALSE(wizard->BackButton()->isEnabled());
    EXPECT_FALSE(wizard->ForwardButton()->isEnabled());
    EXPECT_TRUE(wizard->FinishButton()->isEnabled());
    EXPECT_EQ(wizard->ExtraButton(), nullptr);
    EXPECT_EQ(SelectorImages(*wizard), (std::vector<std::string>{"01WIZPAGE_CURRENT"}));
}

// Forward, forward, back ends on index 1. Pages 0 and 2 have been shown, so they read VISITED. The
// last page was never reached and keeps END. The headline follows the current page: index 1 gives
// "Kopf 2".
TEST(Wizard, ForwardTwiceBackOnceMarksVisitedPages)
{
    auto wizard = MakeWizard(4);
    EXPECT_EQ(SelectorImages(*wizard), (std::vector<std::string>{"01WIZPAGE_CURRENT", "01WIZPAGE_NORMAL",
                                                                 "01WIZPAGE_NORMAL", "01WIZPAGE_END"}));
    QTest::mouseClick(wizard->ForwardButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->ForwardButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->BackButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->CurrentIndex(), 1);
    EXPECT_EQ(SelectorImages(*wizard), (std::vector<std::string>{"01WIZPAGE_VISITED", "01WIZPAGE_CURRENT",
                                                                 "01WIZPAGE_VISITED", "01WIZPAGE_END"}));
    EXPECT_EQ(wizard->HeadlineLabel()->text().toStdString(), "Kopf 2");
    EXPECT_TRUE(wizard->BackButton()->isEnabled());
    EXPECT_TRUE(wizard->ForwardButton()->isEnabled());
}

// Clicking the last selector entry jumps straight from page 0 to page 2. Page 0 was shown first,
// so it counts as visited. Page 1 was skipped and does not.
TEST(Wizard, SelectorEntryOfLastPageShowsItAndDisablesForward)
{
    std::vector<CountingPage*> pages;
    auto wizard = MakeWizard(3, &pages);
    QTest::mouseClick(wizard->Selector()->Button(2), Qt::LeftButton);
    EXPECT_EQ(wizard->CurrentPage(), pages[2]);
    EXPECT_FALSE(wizard->ForwardButton()->isEnabled());
    EXPECT_TRUE(wizard->BackButton()->isEnabled());
    // Pages that are not shown stay alive and hidden.
    EXPECT_TRUE(pages[0]->isHidden());
    EXPECT_TRUE(pages[0]->Visited());
    EXPECT_FALSE(pages[1]->Visited());
    EXPECT_EQ(SelectorImages(*wizard).back(), "01WIZPAGE_CURRENT");
}

// Finish is enabled only when every page is complete. An incomplete last page disables it once an
// update is sent.
TEST(Wizard, FinishWaitsForEveryPageToBeComplete)
{
    std::vector<CountingPage*> pages;
    auto wizard = MakeWizard(3, &pages);
    pages[2]->SetComplete(false);
    OrvSendEvent(wizard.get(), OrvEvent(ORV_WIZ_UPDATE));
    EXPECT_FALSE(wizard->FinishButton()->isEnabled());
    pages[2]->SetComplete(true);
    // The count is taken before the click, so any increase comes from the page change and not from
    // the explicit update sent earlier.
    int before = pages[0]->updates;
    QTest::mouseClick(wizard->ForwardButton(), Qt::LeftButton);
    EXPECT_TRUE(wizard->FinishButton()->isEnabled());
    // Every change of page passes an update to all pages.
    EXPECT_GT(pages[0]->updates, before);
}

// Each case pairs a button getter, as a member-function pointer, with the result that Control must
// return after that button is clicked.
TEST(Wizard, ControlLoopResultFollowsTheButton)
{
    struct Case {
        const char* name;
        QPushButton* (OrvWizard::*button)() const;
        int result;
    } cases[] = {
        {"finish", &OrvWizard::FinishButton, ZAF_DIALOG_OK},
        {"cancel", &OrvWizard::CancelButton, ZAF_DIALOG_CLOSE},
    };
    for (const Case& c : cases) {
        auto wizard = MakeWizard(2);
        OrvWizard* w = wizard.get();
        // Control blocks in its own loop. The zero-delay timer fires only once that loop runs, so
        // the click lands while the wizard is waiting. The capture of c by reference holds because
        // Control returns within the same iteration.
        QTimer::singleShot(0, w, [w, &c]() { QTest::mouseClick((w->*c.button)(), Qt::LeftButton); });
        EXPECT_EQ(w->Control(), c.result) << c.name;
    }
}

TEST(Wizard, ExtraButtonOnlyWhenEnabledAndPagesAddedLaterAppear)
{
    // The second constructor argument set to true is what creates the extra button.
    OrvWizard wizard(nullptr, true);
    ASSERT_NE(wizard.ExtraButton(), nullptr);
    wizard.AddPage(new OrvWizardPage);
    wizard.Initialise();
    EXPECT_FALSE(wizard.ForwardButton()->isEnabled());
    // A page added after Initialise still gets a selector entry, and Forward becomes enabled
    // because a next page now exists.
    wizard.AddPage(new OrvWizardPage);
    EXPECT_EQ(wizard.Selector()->ButtonCount(), 2);
    EXPECT_TRUE(wizard.ForwardButton()->isEnabled());
}

// Leftmost column of a button's picture that differs from its background
// (the colour at the right end of its middle row); -1 when none does.
int LeftmostInk(QWidget* button)
{
    // Scans columns from the left, over the middle half of the rows only. For an image 40 pixels
    // high, that is rows 10 through 30.
    const QImage image = button->grab().toImage();
    const int y0 = image.height() / 4, y1 = image.height() * 3 / 4;
    // The background colour is sampled two pixels in from the right edge, on the middle row.
    const QRgb background = image.pixel(image.width() - 2, image.height() / 2);
    for (int x = 0; x < image.width(); ++x)
        for (int y = y0; y <= y1; ++y)
            if (image.pixel(x, y) != background) return x;
    return -1;
}

TEST(Wizard, SelectorEntriesStartLeftWithInnerPagesIndented)
{
    // Outer, two inner, outer: the layout of an event wizard's list.
    const int levels[] = {2, 1, 1, 2};
    auto wizard = std::make_unique<OrvWizard>();
    for (int level : levels) {
        auto* page = new OrvWizardPage;
        page->SetCaption("Zeit");
        page->SetLevel(level);
        wizard->AddPage(page);
    }
    // The wizard is shown and events are processed so the layout places the entries before x(),
    // y() and grab() read them.
    wizard->show();
    QApplication::processEvents();
    OrvWizardPageSelector* selector = wizard->Selector();
    // The first entry is at level 2. It anchors the offsets: level-1 entries must sit exactly 20
    // pixels to its right, and level-2 entries at 0.
    const int outer = selector->Button(0)->x();
    EXPECT_LE(outer, 12);
    for (int i = 0; i < 4; ++i) {
        OrvWizardPageSelectorButton* button = selector->Button(i);
        EXPECT_EQ(button->x() - outer, levels[i] == 1 ? 20 : 0) << i;
        // The caption starts at the entry's left edge, not in its middle.
        const int ink = LeftmostInk(button);
        EXPECT_GE(ink, 0) << i;
        EXPECT_LT(ink, 16) << i << " of width " << button->width();
        // Entries follow one another from the top.
        if (i > 0) EXPECT_GT(button->y(), selector->Button(i - 1)->y()) << i;
    }
}

}  // namespace
