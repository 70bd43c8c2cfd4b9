/*
 * Builds a wizard dialog that keeps its pages in a node list and shows one at a time in the page
 * area, with a selector of one button per page on the left. Selector buttons and the navigation
 * buttons send commands back to the wizard's Event, which moves between pages through ShowPage.
 * After each change Update enables the buttons and sends ORV_WIZ_UPDATE to the selector and every
 * page. Initialise must run once before pages appear; showEvent and Control both call it, and
 * AddPage and RemovePagesAfter send refreshes only after it. The window is sized once, on its
 * first show, so that every page fits.
 */
#include "views/editors/OrvWizard.h"

#include <algorithm>

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"

namespace {
// Left bar width and header height of the layout record.
constexpr int kLeftBarWidth = 170;
constexpr int kHeaderHeight = 100;
// Left edges of the selector entries: outer pages and the pages under them.
constexpr int kOuterIndent = 10;
// Also sets the selector's width: 30 + 180 = 210, enough for an indented 180-wide button.
constexpr int kInnerIndent = 30;
}  // namespace

// --- page -----------------------------------------------------------------

OrvWizardPage::OrvWizardPage(QWidget* parent) : QWidget(parent)
{
    OrvSetClassID(this, classID);
    setAutoFillBackground(true);
}

// Like every Event here, it returns the event's type when it takes the event and 0 when it leaves
// it unhandled.
int OrvWizardPage::Event(const OrvEvent& event)
{
    // Pages take the update and refresh; derived pages add their own.
    return event.type == ORV_WIZ_UPDATE || event.type == ORV_WIZ_REFRESH ? event.type : 0;
}

// --- selector --------------------------------------------------------------

OrvWizardPageSelectorButton::OrvWizardPageSelectorButton(int index, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), index_(index)
{
    OrvSetClassID(this, classID);
    setFlat(true);
    // Without this, a focused entry could become the dialog's default button and Enter would jump
    // to that page.
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(180);
    // A tool button centres its content whatever the style sheet says; a
    // push button honours text-align, so entries line up on the left.
    setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 2px 4px; }"
                                 "QPushButton:hover { background: palette(midlight); }"));
}

// The name is kept so ImageName can report it; bold marks the page now shown.
void OrvWizardPageSelectorButton::SetImage(const QString& name, bool current)
{
    imageName_ = name;
    setIcon(OrvIcon(name.toLatin1().constData()));
    QFont f = font();
    f.setBold(current);
    setFont(f);
}

OrvWizardPageSelector::OrvWizardPageSelector(OrvWizard* wizard) : QWidget(wizard), wizard_(wizard)
{
    OrvSetClassID(this, classID);
    setFixedWidth(kInnerIndent + 180);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(4);
    // Rebuild inserts each row before this stretch, so the entries stay packed at the top.
    layout->addStretch(1);
}

OrvWizardPageSelectorButton* OrvWizardPageSelector::Button(int index) const
{
    // An index out of range gives null instead of reading past the vector.
    return index >= 0 && index < ButtonCount() ? buttons_[index] : nullptr;
}

void OrvWizardPageSelector::Rebuild()
{
    // Rebuild starts from no buttons, so it can run again after pages are added or removed.
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    auto* box = static_cast<QVBoxLayout*>(layout());
    const OrvWizardPageList& pages = wizard_->Pages();
    for (int i = 0; i < pages.Count(); ++i) {
        OrvWizardPage* page = pages.Page(i);
        auto* button = new OrvWizardPageSelectorButton(i, OrvQString(page->Caption()), this);
        // Level-1 pages stand indented under the outer entries.
        auto* row = new QHBoxLayout;
        // A level of 1 gives a left margin of 30; any other level, including 2, gives 10.
        row->setContentsMargins(page->Level() == 1 ? kInnerIndent : kOuterIndent, 0, 0, 0);
        row->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addStretch(1);
        box->insertLayout(box->count() - 1, row);
        // The last page shows the end image and the rest the normal one, none in bold;
        // UpdateImages then sets each page's actual state.
        button->SetImage(i == pages.Count() - 1 ? QStringLiteral("01WIZPAGE_END") : QStringLiteral("01WIZPAGE_NORMAL"),
                         false);
        // Each entry sends ORV_WIZ_GOTO with its own index to the wizard.
        OrvConnectCommand(button, wizard_, OrvEvent(ORV_WIZ_GOTO, i));
        buttons_.push_back(button);
    }
}

void OrvWizardPageSelector::UpdateImages()
{
    const OrvWizardPageList& pages = wizard_->Pages();
    // Bounded by both counts, so a selector out of step with the page list never indexes past
    // either.
    for (int i = 0; i < ButtonCount() && i < pages.Count(); ++i) {
        OrvWizardPage* page = pages.Page(i);
        bool current = page == wizard_->CurrentPage();
        // The current page wins over visited, and visited wins over end: a visited last page shows
        // the visited image.
        QString name = current            ? QStringLiteral("01WIZPAGE_CURRENT")
                       : page->Visited()  ? QStringLiteral("01WIZPAGE_VISITED")
                       : i == pages.Count() - 1 ? QStringLiteral("01WIZPAGE_END")
                                                : QStringLiteral("01WIZPAGE_NORMAL");
        buttons_[i]->SetImage(name, current);
    }
}

int OrvWizardPageSelector::Event(const OrvEvent& event)
{
    if (event.type == ORV_WIZ_REFRESH) {
        Rebuild();
        UpdateImages();
        return event.type;
    }
    if (event.type == ORV_WIZ_UPDATE) {
        // An update rebuilds only when the number of buttons no longer matches the number of
        // pages; a refresh always rebuilds.
        if (ButtonCount() != wizard_->PageCount()) Rebuild();
        UpdateImages();
        return event.type;
    }
    return 0;
}

// --- wizard ----------------------------------------------------------------

OrvWizard::OrvWizard(QWidget* parent, bool extraButton) : QDialog(parent)
{
    OrvSetClassID(this, classID);
    setWindowTitle(QString());
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    selector_ = new OrvWizardPageSelector(this);

    auto* header = new QWidget(this);
    header->setMinimumHeight(kHeaderHeight);
    auto* headerLayout = new QVBoxLayout(header);
    headline_ = new QLabel(header);
    QFont bold = headline_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    headline_->setFont(bold);
    description_ = new QTextEdit(header);
    description_->setReadOnly(true);
    description_->setFrameStyle(QFrame::NoFrame);
    // Room for three lines: a page's help text is never cut mid-line.
    description_->setFixedHeight(3 * description_->fontMetrics().lineSpacing() +
                                 2 * static_cast<int>(description_->document()->documentMargin()) + 2);
    headerLayout->addWidget(headline_);
    headerLayout->addWidget(description_);

    pageArea_ = new QWidget(this);
    pageLayout_ = new QVBoxLayout(pageArea_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);

    cancel_ = new QPushButton(OrvQString(OrvText(56)), this);
    back_ = new QPushButton(QStringLiteral("<< ") + OrvQString(OrvText(100)), this);
    forward_ = new QPushButton(OrvQString(OrvText(101)) + QStringLiteral(" >>"), this);
    // Without the flag, extra_ stays null and the loops below skip it.
    if (extraButton) extra_ = new QPushButton(OrvQString(OrvText(142)), this);
    finish_ = new QPushButton(OrvQString(OrvText(143)), this);
    for (QPushButton* b : {cancel_, back_, forward_, extra_, finish_})
        if (b) b->setAutoDefault(false);
    OrvConnectCommand(cancel_, this, OrvEvent(ORV_WIZ_CANCEL));
    OrvConnectCommand(back_, this, OrvEvent(ORV_WIZ_BACK));
    OrvConnectCommand(forward_, this, OrvEvent(ORV_WIZ_FORWARD));
    if (extra_) OrvConnectCommand(extra_, this, OrvEvent(ORV_WIZ_EXTRA));
    OrvConnectCommand(finish_, this, OrvEvent(ORV_WIZ_FINISH));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {cancel_, back_, forward_, extra_, finish_})
        if (b) buttons->addWidget(b);

    auto* right = new QVBoxLayout;
    right->addWidget(header);
    right->addWidget(pageArea_, 1);
    right->addLayout(buttons);
    auto* all = new QHBoxLayout(this);
    all->addWidget(selector_);
    all->addLayout(right, 1);
    // The wizard is sized once when it opens (OpeningSize); pages shown
    // later must not make it grow step by step.
    all->setSizeConstraint(QLayout::SetNoConstraint);
    // A first guess only; showEvent replaces it with OpeningSize on the first show.
    resize(760, 560);
}

OrvWizard::~OrvWizard()
{
    // The pages are children of the page area and go with it; the nodes
    // only refer to them.
}

void OrvWizard::AddPage(OrvWizardPage* page)
{
    // A null page is ignored. Otherwise the page lives in the page area, hidden until ShowPage
    // puts it into the layout.
    if (!page) return;
    page->wizard_ = this;
    page->setParent(pageArea_);
    page->hide();
    pages_.Add(new OrvWizardPageNode(page));
    // Before Initialise nothing is sent; Initialise refreshes the selector itself.
    if (initialised_) {
        OrvSendEvent(page, OrvEvent(ORV_WIZ_REFRESH));
        OrvSendEvent(selector_, OrvEvent(ORV_WIZ_REFRESH));
        Update();
    }
}

void OrvWizard::RemovePagesAfter(int index)
{
    // Removes from the end until index + 1 pages remain: with 5 pages and index 1, pages 4, 3 and
    // 2 go. An index of -1 removes all of them.
    while (pages_.Count() > index + 1) {
        auto* node = static_cast<OrvWizardPageNode*>(pages_.Last());
        OrvWizardPage* page = node->page;
        pages_.Subtract(node);
        delete node;
        // Clearing current_ keeps a deleted page from being used; CurrentIndex then returns -1 and
        // Update disables back and forward.
        if (page == current_) current_ = nullptr;
        pageLayout_->removeWidget(page);
        delete page;
    }
    if (initialised_) {
        OrvSendEvent(selector_, OrvEvent(ORV_WIZ_REFRESH));
        Update();
    }
}

int OrvWizard::CurrentIndex() const
{
    // A linear search; -1 means no page is shown.
    for (int i = 0; i < pages_.Count(); ++i)
        if (pages_.Page(i) == current_) return i;
    return -1;
}

void OrvWizard::Initialise()
{
    // Guarded so that showEvent and Control may both call it.
    if (initialised_) return;
    initialised_ = true;
    OrvSendEvent(selector_, OrvEvent(ORV_WIZ_REFRESH));
    if (pages_.Count() > 0) ShowPage(0);
    else Update();
}

QSize OrvWizard::OpeningSize() const
{
    QSize need(0, 0);
    // Width and height are maxima taken separately, so they may come from different pages.
    for (int i = 0; i < pages_.Count(); ++i) need = need.expandedTo(pages_.Page(i)->FullSizeHint());
    // The frame around the page area (selector, header, buttons, margins)
    // is what the whole layout asks for beyond the page area.
    layout()->activate();
    const QSize whole = layout()->sizeHint();
    const QSize area = pageArea_->sizeHint();
    // For example, a layout hint of 700x500 with a page-area hint of 400x300 and a need of 500x350
    // gives 800x550. The max keeps at least the layout's own hint.
    QSize size(std::max(whole.width(), whole.width() - area.width() + need.width()),
               std::max(whole.height(), whole.height() - area.height() + need.height()));
    // screen() may be null; the size is then left unbounded.
    if (const QScreen* s = screen()) {
        // Room for the window frame the window system adds.
        const QSize avail = s->availableGeometry().size() - QSize(16, 40);
        size = size.boundedTo(avail);
    }
    return size;
}

void OrvWizard::showEvent(QShowEvent* event)
{
    Initialise();
    if (!sized_) {
        sized_ = true;
        const QSize size = OpeningSize();
        // Bounding the minimum by the opening size keeps the minimum from exceeding the size set
        // here.
        setMinimumSize(layout()->minimumSize().boundedTo(size));
        resize(size);
    }
    QDialog::showEvent(event);
}

void OrvWizard::ShowPage(int index)
{
    OrvWizardPage* target = pages_.Page(index);
    if (!target) return;
    // Showing the page already shown only refreshes its texts and the buttons; it is not marked
    // visited.
    if (current_ && current_ != target) {
        // Taking a page out of the window marks it visited; it stays alive.
        current_->hide();
        pageLayout_->removeWidget(current_);
        current_->SetVisited(true);
    }
    current_ = target;
    pageLayout_->addWidget(target);
    target->show();
    headline_->setText(OrvQString(target->Headline()));
    description_->setPlainText(OrvQString(target->Description()));
    Update();
}

void OrvWizard::Update()
{
    int index = CurrentIndex();
    // Forward is off on the last page and back on the first; both are off when no page is shown.
    forward_->setEnabled(index >= 0 && index < pages_.Count() - 1);
    back_->setEnabled(index > 0);
    bool complete = true;
    // Finish needs every page complete; with no pages it is enabled.
    for (int i = 0; i < pages_.Count(); ++i)
        if (!pages_.Page(i)->IsComplete()) complete = false;
    finish_->setEnabled(complete);
    OrvSendEvent(selector_, OrvEvent(ORV_WIZ_UPDATE));
    for (int i = 0; i < pages_.Count(); ++i) OrvSendEvent(pages_.Page(i), OrvEvent(ORV_WIZ_UPDATE));
}

void OrvWizard::Finish()
{
    // Control maps Accepted to ZAF_DIALOG_OK.
    done(QDialog::Accepted);
}

void OrvWizard::reject()
{
    // When ConfirmCancel refuses, the dialog stays open.
    if (ConfirmCancel()) QDialog::reject();
}

int OrvWizard::Control()
{
    // Initialising before exec lets the page be set before the dialog shows; the call in showEvent
    // then does nothing.
    Initialise();
    return exec() == QDialog::Accepted ? ZAF_DIALOG_OK : ZAF_DIALOG_CLOSE;
}

int OrvWizard::Event(const OrvEvent& event)
{
    int index = CurrentIndex();
    switch (event.type) {
    case ORV_WIZ_FORWARD:
        // At the last page forward does nothing, yet the event still counts as taken.
        if (index >= 0 && index + 1 < pages_.Count()) ShowPage(index + 1);
        return event.type;
    case ORV_WIZ_BACK:
        if (index > 0) ShowPage(index - 1);
        return event.type;
    case ORV_WIZ_GOTO:
        // ShowPage ignores an index for which the list gives no page.
        ShowPage(static_cast<int>(event.value));
        return event.type;
    case ORV_WIZ_UPDATE:
        Update();
        return event.type;
    case ORV_WIZ_REFRESH:
        // A refresh is passed on to the selector and the pages; it does not run Update.
        OrvSendEvent(selector_, event);
        for (int i = 0; i < pages_.Count(); ++i) OrvSendEvent(pages_.Page(i), event);
        return event.type;
    case ORV_WIZ_FINISH:
        Finish();
        return event.type;
    case ORV_WIZ_CANCEL:
        // Cancel goes through reject so that ConfirmCancel is asked here as well.
        reject();
        return event.type;
    // ORV_WIZ_EXTRA also lands here and returns 0.
    default:
        return 0;
    }
}
