/*
 * Draws a calendar as a grid of day cells, each a widget that stacks one flat button per event
 * date shown on that day beneath a strip with the date and a "+n" marker for dates that do not
 * fit. OrvCalendarTable owns the optional navigation header, the optional row of day names and the
 * cells. It reads its current date from a shared date object it listens to, or from its own copy
 * when unbound, and each date change runs LayoutDates, which either re-dates and rebuilds every
 * cell or only moves the day selection. Clicks and keys on cells and entries call back into the
 * table, which keeps at most one selected entry, broadcasts selection notices and sends edit, new
 * and delete commands to its target. A view-mode change deletes all cells and builds the grid anew
 * for the mode's cell count.
 */
#include "views/OrvCalendarTable.h"

#include <QAction>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "model/OrvCalendar.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/OrvViewSupport.h"

namespace {

// Allocated once per process, the first time a table is made.
struct TableColours {
    QColor selectedEntry{186, 196, 204};
    QColor noCategory = OrvFrameworkColour(7);
};
const TableColours& Colours()
{
    // A function-local static is built on the first call; the table's constructor calls Colours()
    // so that this happens when the first table is made.
    static const TableColours colours;
    return colours;
}

QString Text(int number)
{
    // Converts a numbered text from the language library into a QString; every caption and menu
    // text in this file goes through here.
    return OrvQString(OrvText(number));
}

// Width of an image in the widget's pixels: a high-density image counts
// its device-independent size.
int ImageWidth(const QPixmap& image)
{
    return qRound(image.deviceIndependentSize().width());
}

// Texts of the table's own questions.
constexpr int TEXT_MORE_ENTRIES = 332;

// Caption colour of a day header whose day lies outside the current month.
const QColor kDimmedText(150, 150, 150);

// The title as it fits: whole, with month names cut to three letters and a
// point ("Dez. 2026"), the first of two months alone, or elided.
QString FitTitle(const QFontMetrics& metrics, const QString& title, int room)
{
    // Each fallback is tried only when the one before is too wide. With month names, "Dezember
    // 2026" becomes "Dez. 2026": a word longer than four characters that starts with a letter is
    // cut to three letters and a point, so "2026" and a four-letter "März" stay whole.
    if (metrics.horizontalAdvance(title) <= room) return title;
    QString shortTitle;
    const QStringList words = title.split(QLatin1Char(' '));
    for (const QString& word : words) {
        if (!shortTitle.isEmpty()) shortTitle += QLatin1Char(' ');
        const bool name = word.size() > 4 && word.at(0).isLetter();
        shortTitle += name ? word.left(3) + QLatin1Char('.') : word;
    }
    if (metrics.horizontalAdvance(shortTitle) <= room) return shortTitle;
    // Of two months the first one, whole, rather than both cut.
    const QString first = shortTitle.section(QString::fromUtf8(" \u2013 "), 0, 0);
    if (metrics.horizontalAdvance(first) <= room) return first;
    return metrics.elidedText(shortTitle, Qt::ElideRight, room);
}

QString MonthYear(const ZafUTimeData& date)
{
    const int month = date.Month();
    // A month outside 1..12 gives an empty month name, so only the year is left, after a leading
    // space.
    return (month >= 1 && month <= 12 ? Text(5 + month) : QString()) + QLatin1Char(' ') + QString::number(date.Year());
}

QColor CategoryColour(OrvCalendarConfig* config, int category)
{
    // The fallback colour is used when there is no config, the category is 0, the config has no
    // such row, the row's id is 0 or the row carries no colour.
    if (config && category) {
        const OrvCategoryRow* row = config->GetCategoryRow(category);
        if (row && row->id != 0 && row->HasColour()) return QColor(row->red, row->green, row->blue);
    }
    return Colours().noCategory;
}

}  // namespace

// ---------------------------------------------------------------------------
// OrvFlatButton

OrvFlatButton::OrvFlatButton(QWidget* parent) : QAbstractButton(parent)
{
    // Starts with the palette's button colour; SetBackground later replaces it with a category,
    // selection or day-header colour.
    background_ = palette().color(QPalette::Button);
    setFocusPolicy(Qt::NoFocus);
}

void OrvFlatButton::SetBackground(const QColor& colour)
{
    // Comparing first skips a repaint when the colour is unchanged, which is the common case when
    // entries are reused on a rebuild.
    if (background_ == colour) return;
    background_ = colour;
    update();
}

void OrvFlatButton::SetTextColour(const QColor& colour)
{
    textColour_ = colour;
    update();
}

void OrvFlatButton::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void OrvFlatButton::SetElided(bool elided)
{
    elided_ = elided;
    update();
}

int OrvFlatButton::TextRoom() const
{
    // Mirrors the margins paintEvent uses: one pixel after a left image or two pixels without one,
    // and the right image plus five pixels. A 100-pixel button with a 16-pixel left image and a
    // 12-pixel right image leaves 100 - 17 - 17 = 66 pixels for text.
    int room = width() - (left_.isNull() ? 2 : ImageWidth(left_) + 1);
    if (!right_.isNull()) room -= ImageWidth(right_) + 5;
    return std::max(0, room);
}

QString OrvFlatButton::ShownText() const
{
    if (!elided_) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRoom());
}

void OrvFlatButton::SetLeftImage(const QPixmap& image)
{
    left_ = image;
    update();
}

void OrvFlatButton::SetRightImage(const QPixmap& image)
{
    right_ = image;
    update();
}

QSize OrvFlatButton::sizeHint() const
{
    QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // A null image measures 0 wide, so the hint is the text width plus 6 pixels plus any images,
    // and at least 16 pixels high.
    return QSize(text.width() + 6 + ImageWidth(left_) + ImageWidth(right_), std::max(text.height(), 16));
}

void OrvFlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect area = rect();
    // The background is filled over the whole button first, so the images and text are drawn on
    // top of it.
    painter.fillRect(area, background_);
    if (!left_.isNull()) {
        painter.drawPixmap(0, 0, left_);
        area.setLeft(ImageWidth(left_) + 1);
    } else {
        area.setLeft(2);
    }
    if (!right_.isNull()) {
        painter.drawPixmap(width() - ImageWidth(right_), 0, right_);
        area.setRight(width() - ImageWidth(right_) - 5);
    }
    // A disabled button ignores textColour_ and takes the palette's disabled text colour.
    painter.setPen(isEnabled() ? textColour_ : palette().color(QPalette::Disabled, QPalette::Text));
    // ShownText is virtual in effect here: an entry shortens its caption its own way, while a
    // plain flat button elides only when SetElided(true) was called.
    painter.drawText(area, int(alignment_ | Qt::TextSingleLine), ShownText());
}

// ---------------------------------------------------------------------------
// OrvCalendarTableEvent

OrvCalendarTableEvent::OrvCalendarTableEvent(OrvCalendarTableDay* cell, OrvDayItem item)
    : OrvFlatButton(cell), cell_(cell)
{
    setObjectName("OrvCalendarTableEvent");
    OrvSetClassID(this, classID);
    SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection colour is copied per entry; normal_ is set by SetItem from the entry's first
    // category.
    selectedColour_ = Colours().selectedEntry;
    SetElided(true);
    SetItem(std::move(item));
}

void OrvCalendarTableEvent::SetItem(OrvDayItem item)
{
    // The caption only when its parts changed: building it is most of the
    // cost of an entry that shows the same date again.
    const bool sameCaption = !text().isEmpty() && item.start == item_.start && item.allDay == item_.allDay &&
                             item.summary == item_.summary;
    // sameCaption is computed against the old item before it is replaced; an empty text() forces
    // the caption to be built on an entry's first SetItem.
    item_ = std::move(item);
    OrvCalendarTable* table = cell_->Table();
    normal_ = CategoryColour(table->Config(), item_.firstCategory);
    SetBackground(selected_ ? selectedColour_ : normal_);
    const char* publish = OrvPublishStateImage(item_.publishState);
    // The image names are compared as pointers, so the table's image cache is asked only when the
    // publish state maps to a different name.
    if (publish != publishImage_) {
        publishImage_ = publish;
        SetLeftImage(table->EntryImage(publish));
    }
    // A null name makes EntryImage return a null pixmap, which removes the right image and gives
    // its room back to the caption.
    const char* highlight = item_.hasHighlightEntry ? ORV_IMAGE_HIGHLIGHT : nullptr;
    if (highlight != highlightImage_) {
        highlightImage_ = highlight;
        SetRightImage(table->EntryImage(highlight));
    }
    if (sameCaption) return;
    setText(OrvQString(OrvEntryCaption(item_.start, item_.summary, item_.allDay)));
    // The whole caption, however narrow the cell.
    setToolTip(text());
}

QString OrvCalendarTableEvent::ShownText() const
{
    const QFontMetrics metrics = fontMetrics();
    const int room = TextRoom();
    const QString caption = text();
    if (metrics.horizontalAdvance(caption) <= room) return caption;
    const QString summary = OrvQString(item_.summary.c_str());
    // Assumes the caption ends with the summary, so what comes before it is the time part. For
    // "09:30 Meeting" with summary "Meeting" the time is "09:30 "; a caption without a time part
    // gives an empty time.
    const QString time = caption.left(caption.size() - summary.size());   // "%H:%M "
    const int timeWidth = metrics.horizontalAdvance(time);
    // The time only with room for a few letters of the title beside it.
    if (room - timeWidth >= metrics.horizontalAdvance(QStringLiteral("Abcd\u2026")))
        return time + metrics.elidedText(summary, Qt::ElideRight, room - timeWidth);
    // Without room for the time and a few letters, only the summary is elided; an empty summary
    // falls back to eliding the whole caption.
    return metrics.elidedText(summary.isEmpty() ? caption : summary, Qt::ElideRight, room);
}

void OrvCalendarTableEvent::SetSelected(bool selected)
{
    // The flag is kept so that a later SetItem, when the entry is reused, picks the selection
    // colour again instead of the category colour.
    selected_ = selected;
    SetBackground(selected ? selectedColour_ : normal_);
}

void OrvCalendarTableEvent::mousePressEvent(QMouseEvent* event)
{
    // Only a left click selects, but any button gives the table keyboard focus, so the arrow,
    // Return and Delete keys then act on this table.
    if (event->button() == Qt::LeftButton) cell_->Table()->SelectEntry(this);
    cell_->Table()->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void OrvCalendarTableEvent::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    OrvCalendarTable* table = cell_->Table();
    table->SelectEntry(this);
    // The command carries the entry's event date; the target finds the event from it.
    table->SendCommand(OrvEvent(ORV_CMD_EDIT_EVENT, 0, item_.date));
    event->accept();
}

void OrvCalendarTableEvent::contextMenuEvent(QContextMenuEvent* event)
{
    OrvCalendarTable* table = cell_->Table();
    // The entry is selected before the menu opens, so the menu's commands and the selection notice
    // refer to the same date.
    table->SelectEntry(this);
    table->OpenContextMenu(cell_, this, event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------------------
// OrvCalendarTableDayHeader

OrvCalendarTableDayHeader::OrvCalendarTableDayHeader(OrvCalendarTableDay* cell) : QWidget(cell)
{
    OrvSetClassID(this, classID);
    button_ = new OrvFlatButton(this);
    button_->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Both header buttons use a 10-pixel font; the marker uses the bold variant of it.
    QFont small = font();
    small.setPixelSize(10);
    button_->setFont(small);
    // A click on the date makes this cell's day the current one without re-dating the cells.
    connect(button_, &QAbstractButton::clicked, this, [cell]() { cell->Table()->ChooseDay(cell); });
    more_ = new OrvFlatButton(this);
    more_->setObjectName(QStringLiteral("OrvCalendarTableMore"));
    more_->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = small;
    bold.setBold(true);
    more_->setFont(bold);
    more_->hide();
    // The marker opens the day in the day view, where the dates that did not fit have room.
    connect(more_, &QAbstractButton::clicked, this, [cell]() { cell->Table()->OpenDay(cell); });
}

void OrvCalendarTableDayHeader::SetColour(const QColor& colour)
{
    button_->SetBackground(colour);
    more_->SetBackground(colour);
}

void OrvCalendarTableDayHeader::SetHiddenCount(int count)
{
    // A negative count is treated as zero, which hides the marker.
    count = std::max(count, 0);
    // Every rebuild and resize tells the count; mostly it stays.
    if (count == hiddenCount_) return;
    hiddenCount_ = count;
    if (count == 0) {
        more_->hide();
        more_->setText(QString());
        markerWidth_ = 0;
    } else {
        more_->setText(QStringLiteral("+%1").arg(count));
        // The count is put in place of the "%d" in the numbered text.
        more_->setToolTip(Text(TEXT_MORE_ENTRIES).replace(QLatin1String("%d"), QString::number(count)));
        more_->show();
        // The marker is as wide as its text plus 8 pixels; resizeEvent is called directly so the
        // date button gives up that width at once, without waiting for a real resize.
        markerWidth_ = more_->fontMetrics().horizontalAdvance(more_->text()) + 8;
    }
    resizeEvent(nullptr);
}

void OrvCalendarTableDayHeader::resizeEvent(QResizeEvent*)
{
    // The marker takes the right end; the date keeps the rest.
    const int marker = markerWidth_;
    button_->setGeometry(0, 0, std::max(0, width() - marker), height());
    // With no hidden dates the marker width is 0, so the date button takes the whole strip.
    more_->setGeometry(width() - marker, 0, marker, height());
}

// ---------------------------------------------------------------------------
// OrvCalendarTableDay

OrvCalendarTableDay::OrvCalendarTableDay(OrvCalendarTable* table) : QWidget(table), table_(table)
{
    OrvSetClassID(this, classID);
    header_ = new OrvCalendarTableDayHeader(this);
    // Starts with the workday colour until the first Recolour sets the colour for the cell's date.
    colour_ = OrvQColor(OrvCellColour(OrvCellState::Workday));
}

OrvCalendarTableDay::~OrvCalendarTableDay()
{
    // Any entry of this cell that is the table's selection is reported gone, so the table never
    // keeps a pointer to a deleted entry.
    for (OrvCalendarTableEvent* entry : entries_)
        if (table_->SelectedEntry() == entry) table_->EntryGone(entry);
}

void OrvCalendarTableDay::SetDate(const ZafUTimeData& date)
{
    // Dates in the table are kept at noon; commands and comparisons in this file pass noon dates
    // too.
    date_ = OrvNoon(date);
}

void OrvCalendarTableDay::SetSelected(bool selected)
{
    selected_ = selected;
    Recolour();
}

bool OrvCalendarTableDay::InCurrentMonth() const
{
    return OrvInCurrentMonth(date_, table_->CurrentDate());
}

OrvCellState OrvCalendarTableDay::State() const
{
    // The table decides which cell is the current one.
    return OrvTableCellState(date_, selected_ ? date_ : ZafUTimeData(), ZafUTimeData::Now());
}

void OrvCalendarTableDay::Recolour()
{
    OrvCellState state = State();
    colour_ = OrvQColor(OrvCellColour(state));
    header_->SetColour(OrvQColor(OrvDayHeaderColour(state)));
    // Days outside the current month get a grey caption, for example the leading and trailing days
    // of a month grid.
    header_->Button()->SetTextColour(InCurrentMonth() ? QColor(Qt::black) : kDimmedText);
    update();
}

QRect OrvCalendarTableDay::ClientRect() const
{
    // The area below the date strip; its height never goes below zero, even in a cell shorter than
    // the strip.
    return QRect(0, OrvCalendarTableDayHeader::stripHeight, width(), std::max(0, height() - OrvCalendarTableDayHeader::stripHeight));
}

void OrvCalendarTableDay::DropSelection()
{
    OrvCalendarTableEvent* selected = table_->SelectedEntry();
    if (!selected) return;
    for (OrvCalendarTableEvent* entry : entries_) {
        if (entry != selected) continue;
        // EntryGone is told before the entry is deselected, so the table's notice uses no event
        // date, which may already be gone.
        table_->EntryGone(entry);
        entry->SetSelected(false);
        return;
    }
}

void OrvCalendarTableDay::RebuildEntries()
{
    // The selection does not outlive a rebuild: the document may have made
    // its event dates anew, and a new date can take the old one's address.
    DropSelection();
    // Only the dates are fetched here; entries are made or updated for the dates that fit, and the
    // rest are counted by the header marker.
    dates_ = OrvShownDayDates(table_->Calendar(), date_, table_->Config());
    const int step = OrvCalendarTableEvent::entryHeight + 1;
    const size_t wanted = std::min(dates_.size(), static_cast<size_t>(Fitting(step)));
    // Entries left over wait hidden for a later rebuild. Not deleted: a
    // command sent from an entry's own menu may be what rebuilds the cell.
    while (entries_.size() > wanted) {
        OrvCalendarTableEvent* entry = entries_.back();
        entries_.pop_back();
        entry->hide();
        spare_.push_back(entry);
    }
    // Kept entries are updated in place and in order; SetItem skips the caption work for an entry
    // that shows the same date again.
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->SetItem(OrvDayItemOf(dates_[i]));
    StackEntries(step);
}

int OrvCalendarTableDay::Fitting(int step) const
{
    // The first entry starts one pixel below the date strip. The count is the number of entries
    // whose whole height fits: with, say, a 16-pixel strip, 14-pixel entries, a step of 15 and a
    // cell 60 high, the room is 60 - 14 - 17 = 29 and 29 / 15 + 1 = 2 entries fit.
    const int first = ClientRect().top() + 1;
    const int room = height() - OrvCalendarTableEvent::entryHeight - first;
    return room < 0 ? 0 : room / step + 1;
}

void OrvCalendarTableDay::StackEntries(int step)
{
    // Entries are made only for the dates that fit (and kept once made): a
    // day of hundreds of dates must not make hundreds of hidden widgets.
    const size_t wanted = std::min(dates_.size(), static_cast<size_t>(Fitting(step)));
    while (entries_.size() < wanted) {
        OrvDayItem item = OrvDayItemOf(dates_[entries_.size()]);
        OrvCalendarTableEvent* entry;
        if (spare_.empty()) {
            // A new entry is made only when no spare entry is left over from an earlier rebuild.
            entry = new OrvCalendarTableEvent(this, std::move(item));
        } else {
            entry = spare_.back();
            spare_.pop_back();
            entry->SetItem(std::move(item));
        }
        entries_.push_back(entry);
    }
    QRect client = ClientRect();
    int y = client.top() + 1;
    // Starts with the dates that have no entry at all; entries that do not fit are added below.
    int hidden = static_cast<int>(dates_.size() - entries_.size());
    const int entryWidth = std::max(0, width() - 2);
    for (OrvCalendarTableEvent* entry : entries_) {
        // Placed before it is shown: a widget shown without a size of its
        // own first takes its size hint, which measures the caption.
        const QRect place(1, y, entryWidth, OrvCalendarTableEvent::entryHeight);
        if (entry->geometry() != place) entry->setGeometry(place);
        // An entry that would stick out below the cell is left out and
        // counted by the day header's marker instead.
        const bool fits = y + OrvCalendarTableEvent::entryHeight <= height();
        // setVisible is called only when the visibility changes, which avoids needless show and
        // hide events on every resize.
        if (entry->isHidden() == fits) entry->setVisible(fits);
        if (!fits) ++hidden;
        y += step;
    }
    hidden_ = hidden;
    // The header gets the total of dates without an entry and entries left hidden.
    header_->SetHiddenCount(hidden);
}

int OrvCalendarTableDay::Event(const OrvEvent& event)
{
    switch (event.type) {
    case ORV_CMD_REBUILD:
        // The entries are rebuilt before recolouring, so both the cell and its header show the
        // current state after a rebuild.
        RebuildEntries();
        Recolour();
        // A non-zero return tells the sender the command was handled; unknown commands return 0.
        return event.type;
    case ORV_CMD_DAY_CHOSEN:
        // The day caption is taken from the cell's own date; the event's value is not read here.
        header_->Button()->setText(QString::fromStdString(OrvDayCaption(date_)));
        return event.type;
    default:
        return 0;
    }
}

void OrvCalendarTableDay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) table_->ChooseDay(this);
    table_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void OrvCalendarTableDay::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    OrvNewEventRequest request{date_, 0};
    // The request lives on the stack and is passed by pointer, so it is valid only while the
    // command is being sent.
    table_->SendCommand(OrvEvent(ORV_CMD_NEW_EVENT, 0, &request));
    event->accept();
}

void OrvCalendarTableDay::contextMenuEvent(QContextMenuEvent* event)
{
    table_->OpenContextMenu(this, nullptr, event->globalPos());
    event->accept();
}

void OrvCalendarTableDay::resizeEvent(QResizeEvent*)
{
    header_->setGeometry(0, 0, width(), OrvCalendarTableDayHeader::stripHeight);
    // Only restacks: placement, visibility and the hidden count follow the new size, and entries
    // are made for dates that now fit, without fetching the dates again.
    StackEntries(OrvCalendarTableEvent::entryHeight + 3);
}

void OrvCalendarTableDay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
}

// ---------------------------------------------------------------------------
// OrvCalendarTableHeader

namespace {
// Indexed by mode minus one; these are text numbers for the mode buttons' captions.
constexpr int kModeText[4] = {5, 4, 3, 2};   // modes 1..4: month, four weeks, week, day
constexpr int kHeaderButtonHeight = 24;
}  // namespace

OrvCalendarTableHeader::OrvCalendarTableHeader(OrvCalendarTable* table) : QWidget(table), table_(table)
{
    OrvSetClassID(this, classID);
    auto makeButton = [this](int command) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Navigation buttons call the table's Event directly, not SendCommand, so the table
        // handles back, today and forward itself.
        connect(button, &QToolButton::clicked, this, [this, command]() { table_->Event(OrvEvent(command)); });
        return button;
    };
    back_ = makeButton(ORV_CMD_BACK);
    QPixmap left = OrvViewImage(ORV_IMAGE_ARROW_LEFT);
    // When the view image is missing, Qt's own arrow is drawn instead.
    if (left.isNull()) back_->setArrowType(Qt::LeftArrow);
    else back_->setIcon(left);
    today_ = makeButton(ORV_CMD_TODAY);
    today_->setText(Text(18));
    forward_ = makeButton(ORV_CMD_FORWARD);
    QPixmap right = OrvViewImage(ORV_IMAGE_ARROW_RIGHT);
    if (right.isNull()) forward_->setArrowType(Qt::RightArrow);
    else forward_->setIcon(right);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("OrvCalendarTableTitle"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int mode = 1; mode <= 4; ++mode) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(Text(kModeText[mode - 1]));
        // The clicked button is checked before the table rebuilds its grid; BuildGrid checks it
        // again through ShowMode.
        connect(button, &QToolButton::clicked, this, [this, mode]() {
            ShowMode(mode);
            table_->Event(OrvEvent(ORV_CMD_VIEW_MODE, mode));
        });
        modes_[mode - 1] = button;
    }
}

QToolButton* OrvCalendarTableHeader::ModeButton(int mode) const
{
    // Modes outside 1..4 give no button.
    return (mode >= 1 && mode <= 4) ? modes_[mode - 1] : nullptr;
}

void OrvCalendarTableHeader::ShowMode(int mode)
{
    // At most one button is checked; a mode outside 1..4 leaves all of them unchecked.
    for (int m = 1; m <= 4; ++m) modes_[m - 1]->setChecked(m == mode);
}

void OrvCalendarTableHeader::SetTitle(const QString& title)
{
    // The full title is kept so each resize can fit it again from the original rather than from an
    // already shortened text.
    titleText_ = title;
    title_->setToolTip(title);
    resizeEvent(nullptr);
}

QSize OrvCalendarTableHeader::minimumSizeHint() const
{
    // Adds the margins, the two arrow buttons, the today and mode captions each with the widest
    // 21-pixel margin, and a sample title.
    int width = 8 + 2 * kHeaderButtonHeight + today_->fontMetrics().horizontalAdvance(today_->text()) + 21;
    for (QToolButton* button : modes_) width += button->fontMetrics().horizontalAdvance(button->text()) + 21;
    width += title_->fontMetrics().horizontalAdvance(QStringLiteral("Mai 2026"));
    return QSize(width, kHeaderButtonHeight);
}

void OrvCalendarTableHeader::resizeEvent(QResizeEvent*)
{
    // The buttons are as wide as their captions plus 21 pixels; in a narrow
    // table they give up part of that margin before the title is cut.
    const QFontMetrics titleMetrics = title_->fontMetrics();
    // Room for at least a short month and year ("Dez. 2026").
    const int wanted = titleMetrics.horizontalAdvance(QStringLiteral("Mmm. 2026"));
    int margin = 21;
    // Tries margins from 21 down and keeps the first one that leaves the wanted title room; if
    // none does, the margin ends at 8.
    for (; margin > 8; --margin) {
        int used = 4 + 2 * kHeaderButtonHeight + today_->fontMetrics().horizontalAdvance(today_->text()) + margin + 16;
        for (QToolButton* button : modes_) used += button->fontMetrics().horizontalAdvance(button->text()) + margin;
        if (width() - used >= wanted) break;
    }
    // The buttons are centred vertically when the header is taller than a button.
    int y = std::max(0, (height() - kHeaderButtonHeight) / 2);
    int x = 4;
    back_->setGeometry(x, y, kHeaderButtonHeight, kHeaderButtonHeight);
    x += kHeaderButtonHeight;
    int todayWidth = today_->fontMetrics().horizontalAdvance(today_->text()) + margin;
    today_->setGeometry(x, y, todayWidth, kHeaderButtonHeight);
    x += todayWidth;
    forward_->setGeometry(x, y, kHeaderButtonHeight, kHeaderButtonHeight);
    // From the right edge leftwards: day, week, four weeks, month.
    int right = width() - 4;
    for (int mode = 4; mode >= 1; --mode) {
        QToolButton* button = modes_[mode - 1];
        int w = button->fontMetrics().horizontalAdvance(button->text()) + margin;
        right -= w;
        button->setGeometry(right, y, w, kHeaderButtonHeight);
    }
    // The title between the navigation and the modes, shortened when short
    // of room.
    x += kHeaderButtonHeight + 8;
    // The title's room never goes below zero; FitTitle then elides it to nothing rather than
    // overlapping the buttons.
    const int room = std::max(0, right - 8 - x);
    title_->setGeometry(x, y, room, kHeaderButtonHeight);
    title_->setText(FitTitle(titleMetrics, titleText_, room));
}

// ---------------------------------------------------------------------------
// OrvCalendarTableDayNames

OrvCalendarTableDayNames::OrvCalendarTableDayNames(OrvCalendarTable* table) : QWidget(table)
{
    OrvSetClassID(this, classID);
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setText(Text(115 + i));
        labels_.push_back(label);
    }
}

void OrvCalendarTableDayNames::Arrange(int mode, const ZafUTimeData& current)
{
    // The day view shows a single column, so only the first label is used and it is renamed after
    // the current day.
    columns_ = OrvGridColumns(mode);
    if (mode == ORV_VIEW_DAY) {
        // Shifts the week so Monday becomes 0: a day-of-week value of 1 becomes 0, and 0 becomes
        // 6.
        int weekday = (current.DayOfWeek() + 6) % 7;   // Monday = 0
        labels_[0]->setText(Text(115 + weekday));
    } else {
        labels_[0]->setText(Text(115));
    }
    // Labels past the mode's column count are hidden rather than deleted, so a later mode can show
    // them again.
    for (int i = 0; i < 7; ++i) labels_[i]->setVisible(i < columns_);
    resizeEvent(nullptr);
}

QStringList OrvCalendarTableDayNames::Names() const
{
    QStringList names;
    // Returns only the visible labels' texts, in column order.
    for (int i = 0; i < columns_ && i < 7; ++i) names << labels_[i]->text();
    return names;
}

void OrvCalendarTableDayNames::resizeEvent(QResizeEvent*)
{
    // The day names are always a child of the table, whose grid-line setting decides the column
    // widths.
    auto* table = static_cast<OrvCalendarTable*>(parentWidget());
    for (int i = 0; i < columns_ && i < 7; ++i) {
        // Uses the same grid rectangle function as the cells, so each label sits over its column
        // of cells.
        OrvRect r = OrvGridCellRect(1, columns_, table->GridLines(), width(), height() + 2, i);
        labels_[i]->setGeometry(r.x, 0, r.width, height());
    }
}

// ---------------------------------------------------------------------------
// OrvCalendarTable

OrvCalendarTable::OrvCalendarTable(QWidget* parent) : QWidget(parent)
{
    OrvSetClassID(this, classID);
    Colours();
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The table starts bound to the process-wide shared date and follows its changes until
    // BindDate binds another one.
    date_ = OrvSharedDate::Instance();
    date_->AddListener(this);
    BuildGrid();
}

OrvCalendarTable::~OrvCalendarTable()
{
    if (date_) date_->RemoveListener(this);
    // Cells going with the table must not report a selection to it.
    selectedEntry_ = nullptr;
    cells_.clear();
    // Also the cells of an earlier mode still waiting for their deletion.
    for (OrvCalendarTableDay* cell : findChildren<OrvCalendarTableDay*>(Qt::FindDirectChildrenOnly)) delete cell;
}

void OrvCalendarTable::SetCalendar(OrvCalendar* calendar)
{
    calendar_ = calendar;
    // Every shown cell fetches its dates again from the new calendar.
    for (OrvCalendarTableDay* cell : cells_) cell->Event(OrvEvent(ORV_CMD_REBUILD));
}

void OrvCalendarTable::BindDate(OrvSharedDate* date)
{
    if (date_ == date) return;
    if (date_) {
        // The old shared date's value is kept as the table's own date, so unbinding with a null
        // pointer keeps showing the same day.
        ownDate_ = date_->Get();
        date_->RemoveListener(this);
    }
    date_ = date;
    if (date_) date_->AddListener(this);
    // Laid out at once, since the newly bound date may differ from the one shown.
    LayoutDates();
}

ZafUTimeData OrvCalendarTable::CurrentDate() const
{
    return date_ ? date_->Get() : ownDate_;
}

OrvCalendarConfig* OrvCalendarTable::Config() const
{
    // Without a config of its own, the table uses the application-wide config.
    return config_ ? config_ : OrvCalendarConfig::Get();
}

int OrvCalendarTable::SendCommand(const OrvEvent& event)
{
    // Commands go to the set target while it still exists, otherwise to the event parent found for
    // the table.
    QObject* target = target_ ? target_.data() : OrvEventParent(this);
    return OrvSendEvent(target, event);
}

int OrvCalendarTable::Broadcast(const OrvEvent& event)
{
    // The main window passes a selection notice on to every window; only
    // without one does the table reach the windows itself.
    if (int handled = SendCommand(event)) return handled;
    OrvBroadcastEvent(event);
    return event.type;
}

void OrvCalendarTable::SetViewMode(int mode)
{
    Event(OrvEvent(ORV_CMD_VIEW_MODE, mode));
}

void OrvCalendarTable::SetGridLines(bool gridLines)
{
    gridLines_ = gridLines;
    LayoutGrid();
}

void OrvCalendarTable::SetHeaderHeight(int height)
{
    // A negative height counts as zero, which removes the header; a positive one creates it when
    // missing.
    headerHeight_ = std::max(0, height);
    if (!headerHeight_ && header_) {
        delete header_;
        header_ = nullptr;
    } else if (headerHeight_ && !header_) {
        header_ = new OrvCalendarTableHeader(this);
        header_->ShowMode(mode_);
        header_->show();
    }
    LayoutGrid();
}

void OrvCalendarTable::SetDayNamesHeight(int height)
{
    // Same pattern as the header: zero removes the day names, a positive height creates them and
    // arranges them for the current mode and date.
    dayNamesHeight_ = std::max(0, height);
    if (!dayNamesHeight_ && dayNames_) {
        delete dayNames_;
        dayNames_ = nullptr;
    } else if (dayNamesHeight_ && !dayNames_) {
        dayNames_ = new OrvCalendarTableDayNames(this);
        dayNames_->Arrange(mode_, CurrentDate());
        dayNames_->show();
    }
    LayoutGrid();
}

OrvCalendarTableDay* OrvCalendarTable::Cell(int index) const
{
    // An index outside the cells gives a null pointer.
    return (index >= 0 && index < CellCount()) ? cells_[index] : nullptr;
}

OrvCalendarTableDay* OrvCalendarTable::CellOf(const ZafUTimeData& day) const
{
    for (OrvCalendarTableDay* cell : cells_)
        if (OrvSameDay(cell->Date(), day)) return cell;
    return nullptr;
}

void OrvCalendarTable::BuildGrid()
{
    if (headerHeight_ && !header_) header_ = new OrvCalendarTableHeader(this);
    if (dayNamesHeight_ && !dayNames_) dayNames_ = new OrvCalendarTableDayNames(this);
    // The cell count comes from the mode; each cell is a child widget and stays hidden until the
    // loop below.
    for (int i = 0; i < OrvGridCells(mode_); ++i) cells_.push_back(new OrvCalendarTableDay(this));
    if (header_) header_->ShowMode(mode_);
    // Forces LayoutDates to date and rebuild every new cell, not only to move the selection.
    redate_ = 3;
    LayoutDates();
    LayoutGrid();
    // Shown once dated and placed: a cell then makes its entries while it
    // is still hidden, and they are shown with it instead of one by one.
    for (OrvCalendarTableDay* cell : cells_) cell->show();
}

void OrvCalendarTable::DestroyCells()
{
    for (OrvCalendarTableDay* cell : cells_) {
        for (OrvCalendarTableEvent* entry : cell->Entries())
            if (selectedEntry_ == entry) EntryGone(entry);
        cell->hide();
        // Deleted later, not now: a mode change can start from a click on a cell's own marker
        // button, whose signal is still running inside that cell.
        cell->deleteLater();
    }
    cells_.clear();
}

void OrvCalendarTable::LayoutDates()
{
    ZafUTimeData current = CurrentDate();
    // Cells and days are paired by index; with fewer days than cells, the extra cells keep their
    // old dates.
    std::vector<ZafUTimeData> days = OrvTableDays(mode_, current);
    for (size_t i = 0; i < cells_.size() && i < days.size(); ++i) {
        OrvCalendarTableDay* cell = cells_[i];
        // A value of 3 re-dates, rebuilds and recolours each cell; any other value only moves the
        // selection below.
        if (redate_ == 3) {
            cell->SetDate(days[i]);
            cell->RebuildEntries();
            cell->Recolour();
            cell->Event(OrvEvent(ORV_CMD_DAY_CHOSEN, OrvTimeValue(days[i]), cell));
        }
        // SetSelected recolours every cell, so the cell that loses the selection and the one that
        // gains it both change.
        cell->SetSelected(OrvSameDay(cell->Date(), current));
    }
    // Reset so that the next date change re-dates the cells unless a caller lowers the flag again.
    redate_ = 3;
    if (dayNames_) dayNames_->Arrange(mode_, current);
    UpdateTitle();
}

void OrvCalendarTable::UpdateTitle()
{
    // Without a header there is no title to set; without cells there is no first or last day to
    // compare.
    if (!header_ || cells_.empty()) return;
    const ZafUTimeData current = CurrentDate();
    QString title = MonthYear(current);
    // Four weeks or a week across a month's end name both months.
    if (mode_ == ORV_VIEW_FOURWEEKS || mode_ == ORV_VIEW_WEEK) {
        const ZafUTimeData first = cells_.front()->Date(), last = cells_.back()->Date();
        // For a week running from the end of one month into the next, the title names both months'
        // month-year parts joined by an en dash.
        if (!OrvInCurrentMonth(first, last)) title = MonthYear(first) + QString::fromUtf8(" \u2013 ") + MonthYear(last);
    }
    header_->SetTitle(title);
}

QSize OrvCalendarTable::minimumSizeHint() const
{
    // At least one row is counted; each row needs the date strip plus two pixels, and the width
    // falls back to 30 pixels per weekday without a header.
    const int rows = std::max(1, OrvGridRows(mode_));
    const int header = header_ ? std::max(headerHeight_, 0) : 0;
    const int width = header_ ? header_->minimumSizeHint().width() : 7 * 30;
    return QSize(width, header + (dayNames_ ? dayNamesHeight_ : 0) +
                            rows * (OrvCalendarTableDayHeader::stripHeight + 2) + 1);
}

void OrvCalendarTable::MoveTo(const ZafUTimeData& day)
{
    // Clears the entry selection before moving, so no entry stays selected while the selected day
    // changes.
    SelectEntry(nullptr);
    // A day the grid shows only moves the selection, as a click does;
    // another day lays the grid out anew around it. In the month view a key
    // that leaves the month (PageDown, an arrow past its end) brings that
    // month's grid, so the grid stays with the month its title names.
    const ZafUTimeData current = CurrentDate();
    const bool otherMonth =
        mode_ == ORV_VIEW_MONTH && (day.Month() != current.Month() || day.Year() != current.Year());
    if (CellOf(day) && !otherMonth) Event(OrvEvent(ORV_CMD_DAY_CHOSEN, OrvTimeValue(OrvNoon(day)), this));
    else Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(OrvNoon(day))));
}

void OrvCalendarTable::keyPressEvent(QKeyEvent* event)
{
    static const struct {
        int key;
        OrvTableKey move;
    } moves[] = {
        {Qt::Key_Left, OrvTableKey::Left},     {Qt::Key_Right, OrvTableKey::Right},
        {Qt::Key_Up, OrvTableKey::Up},         {Qt::Key_Down, OrvTableKey::Down},
        {Qt::Key_PageUp, OrvTableKey::PageUp}, {Qt::Key_PageDown, OrvTableKey::PageDown},
        {Qt::Key_Home, OrvTableKey::Home},
    };
    // Keys with Control, Alt or Meta go to the base class, so shortcuts pass on to the parent
    // widgets.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (const auto& m : moves) {
        if (event->key() != m.key) continue;
        // The target day is computed from the mode, the current date and the key; the current time
        // is passed along as well.
        MoveTo(OrvTableKeyTarget(mode_, CurrentDate(), m.move, ZafUTimeData::Now()));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return edits the selected entry, or with no selected entry asks for a new event on the
        // current day.
        if (selectedEntry_) {
            SendCommand(OrvEvent(ORV_CMD_EDIT_EVENT, 0, selectedEntry_->EventDate()));
        } else {
            // The request is built on the stack and is valid only while the command is sent.
            OrvNewEventRequest request{OrvNoon(CurrentDate()), 0};
            SendCommand(OrvEvent(ORV_CMD_NEW_EVENT, 0, &request));
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        // The delete command asks before anything goes (the series
        // question, or whether the whole event is to go).
        if (selectedEntry_) SendCommand(OrvEvent(ORV_CMD_DELETE_EVENT, 0, selectedEntry_->EventDate()));
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OrvCalendarTable::LayoutGrid()
{
    int y = 0;
    if (header_) {
        // The header and the day names take fixed heights from the top; the cells share what is
        // left.
        header_->setGeometry(0, 0, width(), headerHeight_);
        y += headerHeight_;
    }
    if (dayNames_) {
        dayNames_->setGeometry(0, y, width(), dayNamesHeight_);
        y += dayNamesHeight_;
    }
    int rows = OrvGridRows(mode_), columns = OrvGridColumns(mode_);
    for (int i = 0; i < CellCount(); ++i) {
        // Each cell's rectangle is computed within the area below the header and day names, then
        // shifted down by y.
        OrvRect r = OrvGridCellRect(rows, columns, gridLines_, width(), std::max(0, height() - y), i);
        cells_[i]->setGeometry(r.x, y + r.y, r.width, r.height);
    }
}

void OrvCalendarTable::resizeEvent(QResizeEvent*)
{
    // Only placement changes on a resize; the cells then restack their entries in their own
    // resizeEvent.
    LayoutGrid();
}

void OrvCalendarTable::DateChanged(OrvSharedDate*)
{
    // Runs for every change of the bound shared date, including changes this table makes through
    // ApplyDate.
    LayoutDates();
}

void OrvCalendarTable::ApplyDate(const ZafUTimeData& date)
{
    if (date_) {
        date_->Set(date);   // notifies this table too
    } else {
        // Without a shared date, the table stores and lays out the date itself, since no notice
        // will come.
        ownDate_ = date;
        LayoutDates();
    }
}

int OrvCalendarTable::Event(const OrvEvent& event)
{
    switch (event.type) {
    case ORV_CMD_SET_DATE:
        // A value of 0 is ignored, so an empty date cannot clear the current one.
        if (event.value != 0) ApplyDate(OrvNoon(OrvDateFromTimeValue(event.value)));
        return event.type;
    case ORV_CMD_FORWARD:
        // Forward and back go through SET_DATE, so the new date reaches the shared date and every
        // listener of it.
        Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(OrvTableForward(mode_, CurrentDate()))));
        return event.type;
    case ORV_CMD_BACK:
        Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(OrvTableBack(mode_, CurrentDate()))));
        return event.type;
    case ORV_CMD_TODAY:
        Event(OrvEvent(ORV_CMD_SET_DATE, OrvTimeValue(OrvNoon(ZafUTimeData::Now()))));
        return event.type;
    case ORV_CMD_VIEW_MODE: {
        int mode = static_cast<int>(event.value);
        // A mode for which the grid has no cells is ignored and the grid is kept.
        if (OrvGridCells(mode) == 0) return event.type;   // not a mode of the table
        mode_ = mode;
        DestroyCells();
        BuildGrid();
        return event.type;
    }
    case ORV_CMD_REBUILD:
        for (OrvCalendarTableDay* cell : cells_) cell->Event(event);
        return event.type;
    case ORV_CMD_DAY_CHOSEN:
        if (event.value == 0) return event.type;
        // Only the selection moves; the cells keep their dates and entries.
        redate_ = 2;
        ApplyDate(OrvNoon(OrvDateFromTimeValue(event.value)));
        redate_ = 3;
        return event.type;
    default:
        return 0;
    }
}

void OrvCalendarTable::ChooseDay(OrvCalendarTableDay* cell)
{
    SelectEntry(nullptr);
    // The table itself is passed as the event's pointer.
    Event(OrvEvent(ORV_CMD_DAY_CHOSEN, OrvTimeValue(OrvNoon(cell->Date())), this));
}

void OrvCalendarTable::OpenDay(OrvCalendarTableDay* cell)
{
    if (!cell) return;
    const ZafUTimeData day = OrvNoon(cell->Date());
    SelectEntry(nullptr);
    // The date is set before the mode change, so BuildGrid lays out the new grid around the chosen
    // day.
    ApplyDate(day);
    if (mode_ != ORV_VIEW_DAY) {
        Event(OrvEvent(ORV_CMD_VIEW_MODE, ORV_VIEW_DAY));
        if (header_) header_->ShowMode(ORV_VIEW_DAY);
    }
}

void OrvCalendarTable::SelectEntry(OrvCalendarTableEvent* entry)
{
    // Selecting the entry that is already selected does nothing and sends no notice.
    if (selectedEntry_ == entry) return;
    if (OrvCalendarTableEvent* previous = selectedEntry_) {
        // Cleared before the old entry is deselected and announced, so handlers of the notice see
        // no selection yet.
        selectedEntry_ = nullptr;
        previous->SetSelected(false);
        // A value of 2 announces that the old entry is no longer selected, and 1 that the new one
        // is.
        Broadcast(OrvEvent(ORV_CMD_ENTRY_SELECTED, 2, previous->EventDate()));
    }
    if (entry) {
        selectedEntry_ = entry;
        entry->SetSelected(true);
        Broadcast(OrvEvent(ORV_CMD_ENTRY_SELECTED, 1, entry->EventDate()));
    }
}

QPixmap OrvCalendarTable::EntryImage(const char* name)
{
    // A null name gives a null pixmap, which removes the image from the entry.
    if (!name) return QPixmap();
    for (const auto& [known, image] : entryImages_)
        if (known == name) return image;
    // An unknown name is loaded once and kept for the table's lifetime, so entries that share an
    // image do not load it again.
    entryImages_.emplace_back(name, OrvViewImage(name));
    return entryImages_.back().second;
}

void OrvCalendarTable::EntryGone(OrvCalendarTableEvent* entry)
{
    // Only the selected entry is reported; any other entry going needs no notice.
    if (selectedEntry_ != entry) return;
    selectedEntry_ = nullptr;
    // The event date may already be gone with the document's rebuild.
    Broadcast(OrvEvent(ORV_CMD_ENTRY_SELECTED, 2, nullptr));
}

void OrvCalendarTable::FillContextMenu(QMenu* menu, OrvCalendarTableDay* cell, OrvCalendarTableEvent* entry)
{
    // Actions run after the menu closes, possibly after commands that change the view; the guarded
    // pointer keeps them from calling into a deleted table.
    QPointer<OrvCalendarTable> self(this);
    auto send = [self](const OrvEvent& event) {
        if (self) self->SendCommand(event);
    };
    auto addEntryCommand = [&](int text, int command, int checked) {
        QAction* action = menu->addAction(Text(text));
        // A negative checked value leaves the action plain; 0 or 1 makes it a checkbox showing the
        // entry's current state.
        if (checked >= 0) {
            action->setCheckable(true);
            action->setChecked(checked != 0);
        }
        // The event date is captured as a pointer when the menu is filled, so the action sends the
        // date the entry had then.
        OrvEventDate* date = entry->EventDate();
        connect(action, &QAction::triggered, this, [send, command, date]() { send(OrvEvent(command, 0, date)); });
    };
    if (entry) {
        const OrvDayItem& item = entry->Item();
        addEntryCommand(41, ORV_CMD_EDIT_EVENT, -1);
        addEntryCommand(218, ORV_CMD_HIGHLIGHT, item.highlightLevel != 0);
        addEntryCommand(254, ORV_CMD_SUPRAREGIONAL, item.supraRegional);
        addEntryCommand(269, ORV_CMD_SOCIAL_PUBLISH, -1);
        addEntryCommand(237, ORV_CMD_ASSIGN_USER, -1);
        menu->addSeparator();
    }
    // A menu opened outside any cell offers new events on the current day.
    ZafUTimeData day = cell ? cell->Date() : CurrentDate();
    if (OrvCalendarConfig* config = Config()) {
        OrvEventCategoryList* categories = config->GetEventCategoryList();
        for (int i = 0; categories && i < categories->Count(); ++i) {
            OrvEventCategoryElement* category = categories->Item(i);
            // The category with id 1 gets no menu action.
            if (category->id == 1) continue;
            // A category's name comes from its text number when it has one, otherwise from the
            // config's name for its id.
            const char* name = category->textNumber ? OrvText(category->textNumber)
                                                    : OrvCalendarConfig::CategoryName(category->id);
            QAction* action = menu->addAction(Text(42) + "  " + OrvQString(name));
            int id = category->id;
            connect(action, &QAction::triggered, this, [send, day, id]() {
                // The request is made only when the action fires and lives only while its command
                // is sent.
                OrvNewEventRequest request{OrvNoon(day), id};
                send(OrvEvent(ORV_CMD_NEW_EVENT, id, &request));
            });
        }
    }
    if (entry) {
        menu->addSeparator();
        // The delete action is added last, set apart from the other commands by a separator.
        addEntryCommand(43, ORV_CMD_DELETE_EVENT, -1);
    }
}

void OrvCalendarTable::OpenContextMenu(OrvCalendarTableDay* cell, OrvCalendarTableEvent* entry,
                                       const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setObjectName("OrvCalendarTableMenu");
    FillContextMenu(&menu, cell, entry);
    // exec runs the menu modally and returns after it closes; the menu lives on the stack and goes
    // when the method returns.
    menu.exec(globalPos);
}
