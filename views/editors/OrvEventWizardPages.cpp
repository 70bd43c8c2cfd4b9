/*
 * Builds the widgets for each page of an event wizard and for the sub-windows of its Start page.
 * Every editor reads from and writes straight into the wizard's working copy through
 * wizard_->Work(). Each Reload() sets a loading_ flag while it refills its widgets, so the change
 * signals this causes are not stored back. Edits that other parts must react to, such as times,
 * recurrence, scene, category, room, user category and file slots, are reported to the wizard with
 * OrvSendEvent, and many editors then reload to show what the working copy holds afterwards.
 * OrvCreateEventWizardPage picks the page class for a page kind. The Start page stacks a fixed
 * main sub-window above sub-windows that depend on the category and are rebuilt.
 */
#include "views/editors/OrvEventWizardPages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/editors/OrvEventRRuleDialog.h"

namespace {

// Short helper that turns a numbered text from OrvText into a QString for Qt widgets.
QString T(int number)
{
    return OrvQString(OrvText(number));
}

// kFieldWidth is the fixed width of combo boxes and short fields; price boxes use half of it.
constexpr int kFieldWidth = 250;
// kWideField is the upper width of the title and slogan fields, and the fixed width of the cost
// text and the comment box.
constexpr int kWideField = 650;
// Width of the Start page's sub-windows where the screen has room.
constexpr int kSubWinWidth = 790;

// Creates a button captioned with a numbered text, with an icon only when an image name is given.
// Turning off autoDefault keeps a focused button from becoming the dialog default, so Enter does
// not press it.
QPushButton* Button(int text, const char* image, QWidget* parent)
{
    auto* b = new QPushButton(T(text), parent);
    if (image) b->setIcon(OrvIcon(image));
    b->setAutoDefault(false);
    return b;
}

// Builds an address of up to three lines: street, then zip and city joined by one space, then
// country. Empty parts are dropped. With zip "12345" and no city the middle line is "12345"; with
// no zip and city "X" it is "X", with no leading space.
QString AddressBlock(const OrvAddress& a)
{
    QStringList lines;
    if (!a.street.empty()) lines << OrvQString(a.street);
    QString town = OrvQString(a.zip);
    if (!a.city.empty()) town += (town.isEmpty() ? QString() : QStringLiteral(" ")) + OrvQString(a.city);
    if (!town.isEmpty()) lines << town;
    if (!a.country.empty()) lines << OrvQString(a.country);
    return lines.join(QLatin1Char('\n'));
}

// Price input with two decimals and a range of 0 to 999999.99, shown with a space and text 433 as
// suffix, at half the normal field width.
QDoubleSpinBox* PriceBox(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(2);
    box->setRange(0, 999999.99);
    box->setSuffix(QLatin1Char(' ') + T(433));
    box->setFixedWidth(kFieldWidth / 2);
    return box;
}

}  // namespace

// --- description field ---------------------------------------------------------------

class OrvDescriptionEdit : public QPlainTextEdit {
public:
    // Each text change runs Check, which either accepts the text or rolls it back.
    OrvDescriptionEdit(OrvEventWizard* wizard, QWidget* parent) : QPlainTextEdit(parent), wizard_(wizard)
    {
        connect(this, &QPlainTextEdit::textChanged, this, [this]() { Check(); });
    }
    // loading_ stays set while the text is replaced, so the textChanged that setPlainText fires is
    // not checked or stored. good_ becomes the text that later refusals fall back to.
    void Load()
    {
        loading_ = true;
        setPlainText(OrvQString(wizard_->Work().description));
        good_ = toPlainText();
        loading_ = false;
    }

private:
    // Accepts the text into good_ and into the working copy's description. In restricted mode,
    // text over 600 characters is refused instead and the last accepted text is put back.
    void Check()
    {
        if (loading_) return;
        QString text = toPlainText();
        bool tooLong = wizard_->Restricted() && text.size() > 600;
        if (tooLong) {
            // Refuse the input: back to the last accepted text.
            int position = std::min<int>(textCursor().position(), good_.size());
            // The restore fires textChanged itself; loading_ keeps that from running Check again.
            loading_ = true;
            setPlainText(good_);
            QTextCursor cursor = textCursor();
            // The position is clamped to good_'s length because the refused text was longer.
            // Typing at position 601 with a 600-character good_ puts the cursor back at 600.
            cursor.setPosition(position);
            setTextCursor(cursor);
            loading_ = false;
            return;
        }
        good_ = text;
        wizard_->Work().description = OrvUtf8(text);
    }
    // The wizard whose working copy receives the text.
    OrvEventWizard* wizard_;
    // Last text that passed the length check.
    QString good_;
    bool loading_ = false;
};

// --- time fields ------------------------------------------------------------------------

// --- time field --------------------------------------------------------------------------

OrvTimeField::OrvTimeField(QWidget* parent) : QLineEdit(parent)
{
    // Accepts up to two digits, optionally followed by a colon and up to two more digits, or three
    // to four digits without a colon. "9:5", "930" and "0930" are allowed, and so are partial
    // entries while typing.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}(:\\d{0,2})?|\\d{3,4}")),
                                                 this));
    setPlaceholderText(QStringLiteral("--:--"));
    // Five characters are enough for the "HH:mm" form that Finish writes back.
    setMaxLength(5);
    // The width fits "00:00" in the current font, plus 24 pixels.
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 24);
    // textEdited fires only for user typing, not for setText, so the rewrites in setTime and
    // Finish do not come back through Edited.
    connect(this, &QLineEdit::textEdited, this, &OrvTimeField::Edited);
    connect(this, &QLineEdit::editingFinished, this, &OrvTimeField::Finish);
}

// Reads "h:m" forms, one or two digits as an hour with minute 0, or three or four digits whose
// last two are minutes. "930" gives 09:30, "9:" gives 09:00, and "1275" fails because minute 75
// makes the QTime invalid. Empty text returns a null QTime with ok true, meaning "no time".
QTime OrvTimeField::Parse(const QString& text, bool* ok)
{
    *ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty()) return QTime();
    // hour starts at -1, so a path that never sets it builds an invalid QTime.
    int hour = -1, minute = 0;
    const int colon = t.indexOf(QLatin1Char(':'));
    bool okHour = false, okMinute = true;
    if (colon >= 0) {
        // For ":30" the part before the colon is empty, so toInt fails and okHour stays false.
        hour = t.left(colon).toInt(&okHour);
        const QString m = t.mid(colon + 1);
        if (!m.isEmpty()) minute = m.toInt(&okMinute);
    } else if (t.size() <= 2) {
        hour = t.toInt(&okHour);
    } else {
        hour = t.left(t.size() - 2).toInt(&okHour);
        minute = t.right(2).toInt(&okMinute);
    }
    const QTime time(hour, minute);
    *ok = okHour && okMinute && time.isValid();
    return *ok ? time : QTime();
}

void OrvTimeField::setTime(const QTime& time)
{
    // Seconds and milliseconds are dropped, so only hour and minute are held and compared.
    const QTime t = time.isValid() ? QTime(time.hour(), time.minute()) : QTime();
    const QString text = t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
    // An unchanged valid time does nothing. An unchanged null time is skipped only when the text
    // is already empty, so leftover typing such as "9:" is still cleared.
    if (t == time_ && (t.isValid() || QLineEdit::text().isEmpty())) return;
    time_ = t;
    if (QLineEdit::text() != text) QLineEdit::setText(text);
    // Fires even for programmatic changes. Callers such as OrvTimeFields::Reload rely on their own
    // loading_ flag to ignore it.
    emit timeChanged(time_);
}

void OrvTimeField::Edited(const QString& text)
{
    // While typing only a complete time (or an emptied field) counts, so
    // the text is not rewritten under the cursor.
    const QString t = text.trimmed();
    // A time is complete when a colon has exactly two minute digits after it, or there are four
    // digits without a colon. "9:3" and "930" wait for Finish; "9:30" and "0930" are taken at
    // once.
    const bool complete = t.isEmpty() || (t.contains(QLatin1Char(':')) && t.section(QLatin1Char(':'), 1).size() == 2) ||
                          (!t.contains(QLatin1Char(':')) && t.size() == 4);
    if (!complete) return;
    bool ok = false;
    const QTime parsed = Parse(t, &ok);
    // Nothing is emitted for unparsable text or for the same time again, so typing "09:30" over
    // 09:30 stays quiet.
    if (!ok || parsed == time_) return;
    time_ = parsed;
    emit timeChanged(time_);
}

// Runs on editingFinished and again on focus out. Normalises the text to "HH:mm", for example
// "930" to "09:30". Text that cannot be parsed is replaced by the held time, or cleared when no
// time is held.
void OrvTimeField::Finish()
{
    bool ok = false;
    const QTime parsed = Parse(QLineEdit::text(), &ok);
    // Text that is no time gives way to the time the field holds.
    const QTime keep = ok ? parsed : time_;
    QLineEdit::setText(keep.isValid() ? keep.toString(QStringLiteral("HH:mm")) : QString());
    // Emits only when the held time really changes, including a change between no time and a set
    // time.
    if (keep != time_ || (keep.isValid() != time_.isValid())) {
        time_ = keep;
        emit timeChanged(time_);
    }
}

// The base handler runs first. If editingFinished already ran Finish, this second call finds the
// same time and emits nothing.
void OrvTimeField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Finish();
}

// --- time fields --------------------------------------------------------------------------

OrvTimeFields::OrvTimeFields(OrvEventWizard* wizard, QWidget* parent) : QWidget(parent), wizard_(wizard)
{
    // Start and end each get a date edit and a time field on one row, followed by a frequency
    // combo.
    auto* form = new QFormLayout(this);
    startDate_ = new QDateEdit(this);
    endDate_ = new QDateEdit(this);
    for (QDateEdit* d : {startDate_, endDate_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    startTime_ = new OrvTimeField(this);
    endTime_ = new OrvTimeField(this);
    auto row = [this](QDateEdit* d, OrvTimeField* t) {
        auto* h = new QHBoxLayout;
        h->addWidget(d);
        h->addWidget(t);
        h->addStretch(1);
        return h;
    };
    form->addRow(T(27), row(startDate_, startTime_));
    form->addRow(T(53), row(endDate_, endTime_));
    frequency_ = new QComboBox(this);
    // values[i] is stored as item data for texts[i]. Reload finds the entry by that value, so the
    // two arrays must stay in the same order and length.
    const int values[] = {7, 3, 4, 5, 6, 8};
    const int texts[] = {74, 75, 76, 77, 78, 80};
    for (int i = 0; i < 6; ++i) frequency_->addItem(T(texts[i]), values[i]);
    frequency_->setFixedWidth(kFieldWidth);
    form->addRow(T(28), frequency_);

    // Start widgets report Changed(true) and end widgets Changed(false), so the wizard learns
    // which side the user moved.
    connect(startDate_, &QDateEdit::dateChanged, this, [this]() { Changed(true); });
    connect(startTime_, &OrvTimeField::timeChanged, this, [this]() { Changed(true); });
    connect(endDate_, &QDateEdit::dateChanged, this, [this]() { Changed(false); });
    connect(endTime_, &OrvTimeField::timeChanged, this, [this]() { Changed(false); });
    // activated fires only for a user choice, not for setCurrentIndex in Reload, so showing a
    // frequency never opens the rule dialog.
    connect(frequency_, &QComboBox::activated, this, [this]() { FrequencyChosen(); });
    Reload();
}

// A missing start date is shown as today, and a missing end date as the shown start date. These
// defaults reach the working copy only when Changed later copies the widgets. loading_ blocks the
// dateChanged and timeChanged this method causes.
void OrvTimeFields::Reload()
{
    loading_ = true;
    OrvEventWorkingCopy& w = wizard_->Work();
    startDate_->setDate(w.startDate.isValid() ? w.startDate : QDate::currentDate());
    startTime_->setTime(w.startTime);
    endDate_->setDate(w.endDate.isValid() ? w.endDate : startDate_->date());
    endTime_->setTime(w.endTime);
    // Whether the end date may be edited is decided by the wizard, not by these fields.
    endDate_->setEnabled(wizard_->EndDateEditable());
    // A simple rule shows its frequency; any other the user-defined entry.
    int shown = w.rule.SimpleFrequency();
    // No rule at all repeats as little as the "no recurrence" entry says;
    // an empty box would look unset. Showing it writes nothing.
    if (shown == ORV_FREQ_NONE) shown = ORV_FREQ_ONCE;
    // If no entry carries the value, findData gives -1 and the combo shows no selection.
    frequency_->setCurrentIndex(frequency_->findData(shown));
    // When only one occurrence is edited, the recurrence cannot be changed here.
    frequency_->setEnabled(wizard_->EditMode() != ORV_EDIT_OCCURRENCE);
    loading_ = false;
}

// Copies all four widgets into the working copy, not only the side that changed. It then notifies
// the wizard and reloads, so whatever the wizard's handler did to the working copy becomes
// visible.
void OrvTimeFields::Changed(bool start)
{
    if (loading_) return;
    OrvEventWorkingCopy& w = wizard_->Work();
    w.startDate = startDate_->date();
    w.startTime = startTime_->time();
    w.endDate = endDate_->date();
    w.endTime = endTime_->time();
    OrvSendEvent(wizard_, OrvEvent(start ? ORV_EWIZ_START_CHANGED : ORV_EWIZ_END_CHANGED));
    Reload();
}

// The user-defined entry opens the rule dialog, seeded with the current rule and start date. On
// cancel the rule stays as it was, but the event is still sent with the custom value. Any other
// entry resets the rule to that plain frequency. Reload then shows the entry matching the
// resulting rule.
void OrvTimeFields::FrequencyChosen()
{
    if (loading_) return;
    OrvEventWorkingCopy& w = wizard_->Work();
    int value = frequency_->currentData().toInt();
    if (value == ORV_FREQ_CUSTOM) {
        OrvEventRRuleDialog dialog(w.rule, this, w.startDate);
        if (dialog.Control() == ZAF_DIALOG_OK) w.rule = dialog.Rule();
    } else {
        w.rule.Clear();
        w.rule.frequency = value;
    }
    OrvSendEvent(wizard_, OrvEvent(ORV_EWIZ_RECURRENCE, value));
    Reload();
}

// --- person fields ------------------------------------------------------------------------

OrvPersonFields::OrvPersonFields(OrvEventWizard* wizard, bool location, QWidget* parent)
    : QWidget(parent), wizard_(wizard), location_(location)
{
    auto* layout = new QHBoxLayout(this);
    auto* text = new QVBoxLayout;
    name_ = new QLabel(this);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    address_ = new QLabel(this);
    // Plain text format shows names and addresses literally, even when they contain markup
    // characters.
    name_->setTextFormat(Qt::PlainText);
    address_->setTextFormat(Qt::PlainText);
    text->addWidget(name_);
    text->addWidget(address_);
    if (location_) {
        auto* rooms = new QHBoxLayout;
        rooms->addWidget(new QLabel(T(194), this));
        rooms_ = new QComboBox(this);
        rooms_->setFixedWidth(kFieldWidth);
        rooms->addWidget(rooms_);
        rooms->addStretch(1);
        text->addLayout(rooms);
        // A room choice writes room01 of the location and tells the wizard. activated is not fired
        // when Reload rebuilds the list.
        connect(rooms_, &QComboBox::activated, this, [this]() {
            if (loading_) return;
            wizard_->Work().location.room01 = OrvUtf8(rooms_->currentText());
            OrvSendEvent(wizard_, OrvEvent(ORV_EWIZ_ROOM));
        });
    }
    text->addStretch(1);
    layout->addLayout(text, 1);
    auto* buttons = new QVBoxLayout;
    new_ = Button(129, "ico32_new", this);
    edit_ = Button(62, "ico32_edit", this);
    // Captioned "delete", not "edit": the two buttons must be told apart
    // without their images.
    delete_ = Button(43, "ico32_delete", this);
    buttons->addWidget(new_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(new_, &QPushButton::clicked, this, [this]() { Choose(false); });
    connect(edit_, &QPushButton::clicked, this, [this]() {
        // The organizer's edit button has no action of its own.
        if (location_) Choose(true);
    });
    connect(delete_, &QPushButton::clicked, this, [this]() { Clear(); });
    Reload();
}

void OrvPersonFields::Reload()
{
    loading_ = true;
    OrvEventWorkingCopy& w = wizard_->Work();
    // Location mode always shows the location. Organizer mode shows the first organizer, or
    // nothing when the list is empty.
    const OrvAddress* person = location_ ? &w.location : (w.organizers.empty() ? nullptr : &w.organizers.front());
    name_->setText(person ? OrvQString(person->name) : QString());
    address_->setText(person ? AddressBlock(*person) : QString());
    // For the location, edit and delete need a nonzero portalId. For the organizer, they need at
    // least one organizer.
    bool enabled = location_ ? w.location.portalId != 0 : person != nullptr;
    edit_->setEnabled(enabled);
    delete_->setEnabled(enabled);
    // The room list is rebuilt on each reload from the locationRooms service, but only when the
    // location has a portal id and the service is set.
    if (rooms_) {
        rooms_->clear();
        if (w.location.portalId && wizard_->Services().locationRooms)
            for (const std::string& room : wizard_->Services().locationRooms(w.location.portalId))
                rooms_->addItem(OrvQString(room));
        int index = rooms_->findText(OrvQString(w.location.room01));
        // A stored room missing from the list is appended so it stays visible. An empty room01
        // that is not found leaves index -1, meaning no selection.
        if (index < 0 && !w.location.room01.empty()) {
            rooms_->addItem(OrvQString(w.location.room01));
            index = rooms_->count() - 1;
        }
        rooms_->setCurrentIndex(index);
    }
    loading_ = false;
}

// Asks the choosePerson service for a person of the matching kind and category. The choice is
// prefilled only when replacing a location. A false return or an unset service changes nothing.
// The type string is set here, whatever the service returned.
void OrvPersonFields::Choose(bool replace)
{
    const OrvEventWizardServices& s = wizard_->Services();
    if (!s.choosePerson) return;
    OrvEventWorkingCopy& w = wizard_->Work();
    int kind = location_ ? ORV_PERSON_LOCATION : ORV_PERSON_ORGANIZER;
    OrvAddress chosen;
    if (replace && location_) chosen = w.location;
    if (!s.choosePerson(kind, w.FirstCategory(), chosen)) return;
    if (location_) {
        chosen.type = "location";
        w.location = chosen;
    } else {
        chosen.type = "organizer";
        // Organizer mode edits only the first organizer: it replaces that entry, or adds one when
        // the list is empty.
        if (w.organizers.empty()) w.organizers.push_back(chosen);
        else w.organizers.front() = chosen;
    }
    Reload();
}

// Clearing a location keeps an empty address that still has type "location". Clearing an organizer
// removes only the first entry, so the next one moves up and is shown.
void OrvPersonFields::Clear()
{
    OrvEventWorkingCopy& w = wizard_->Work();
    if (location_) {
        w.location = OrvAddress();
        w.location.type = "location";
    } else if (!w.organizers.empty()) {
        w.organizers.erase(w.organizers.begin());
    }
    Reload();
}

// --- cost fields ------------------------------------------------------------------------

OrvCostFields::OrvCostFields(OrvEventWizard* wizard, bool allPrices, bool unitsAndMinutes, QWidget* parent)
    : QWidget(parent), wizard_(wizard)
{
    auto* form = new QFormLayout(this);
    prices_[0] = PriceBox(this);
    free_ = new QCheckBox(T(140), this);
    auto* first = new QHBoxLayout;
    first->addWidget(prices_[0]);
    first->addWidget(free_);
    first->addStretch(1);
    form->addRow(T(139), first);
    if (allPrices) {
        prices_[1] = PriceBox(this);
        prices_[2] = PriceBox(this);
        form->addRow(T(209), prices_[1]);
        form->addRow(T(210), prices_[2]);
    }
    if (unitsAndMinutes) {
        units_ = new QSpinBox(this);
        minutes_ = new QSpinBox(this);
        // Both boxes range from 0 to 100000, so the casts to and from unsigned keep their values.
        for (QSpinBox* s : {units_, minutes_}) s->setRange(0, 100000);
        form->addRow(T(186), units_);
        form->addRow(T(187), minutes_);
    }
    // Any widget change writes every present widget into the working copy. The loading_ guard
    // keeps Reload's own setValue and setChecked calls from writing back.
    auto store = [this]() {
        if (loading_) return;
        OrvEventWorkingCopy& w = wizard_->Work();
        w.price1 = prices_[0]->value();
        if (prices_[1]) w.price2 = prices_[1]->value();
        if (prices_[2]) w.price3 = prices_[2]->value();
        w.free = free_->isChecked();
        if (units_) w.units = static_cast<unsigned>(units_->value());
        if (minutes_) w.minutes = static_cast<unsigned>(minutes_->value());
    };
    for (QDoubleSpinBox* p : prices_)
        if (p) connect(p, &QDoubleSpinBox::valueChanged, this, store);
    connect(free_, &QCheckBox::toggled, this, store);
    if (units_) connect(units_, &QSpinBox::valueChanged, this, store);
    if (minutes_) connect(minutes_, &QSpinBox::valueChanged, this, store);
    Reload();
}

// Fills the present widgets from the working copy under loading_, so the store lambda ignores the
// resulting signals.
void OrvCostFields::Reload()
{
    loading_ = true;
    OrvEventWorkingCopy& w = wizard_->Work();
    prices_[0]->setValue(w.price1);
    if (prices_[1]) prices_[1]->setValue(w.price2);
    if (prices_[2]) prices_[2]->setValue(w.price3);
    free_->setChecked(w.free);
    if (units_) units_->setValue(static_cast<int>(w.units));
    if (minutes_) minutes_->setValue(static_cast<int>(w.minutes));
    loading_ = false;
}

// --- row table ------------------------------------------------------------------------

OrvRowTable::OrvRowTable(Rows& rows, QWidget* parent) : QWidget(parent), rows_(rows)
{
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 2, this);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    add_ = Button(129, nullptr, this);
    delete_ = Button(43, nullptr, this);
    delete_->setEnabled(false);
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, [this]() {
        // Adds an empty pair at the end, then rebuilds the table so the new row appears.
        rows_.emplace_back();
        Reload();
    });
    connect(delete_, &QPushButton::clicked, this, [this]() {
        // Removes the current row when it is valid and selected, otherwise the last row. With
        // three rows and nothing selected, row index 2 is removed.
        if (rows_.empty()) return;
        int row = table_->currentRow();
        if (row < 0 || row >= static_cast<int>(rows_.size()) || table_->selectedItems().isEmpty())
            row = static_cast<int>(rows_.size()) - 1;
        rows_.erase(rows_.begin() + row);
        Reload();
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this]() { delete_->setEnabled(!table_->selectedItems().isEmpty()); });
    // setItem in Reload also fires itemChanged, hence the loading_ guard. Column 0 edits the
    // pair's first string and column 1 its second.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || item->row() >= static_cast<int>(rows_.size())) return;
        auto& cell = item->column() == 0 ? rows_[item->row()].first : rows_[item->row()].second;
        cell = OrvUtf8(item->text());
    });
    Reload();
}

// Rebuilds every item from rows_, so edits made through the table and additions or deletions all
// show the same list. Header labels read "1 ", "2 " and so on, with a trailing space.
void OrvRowTable::Reload()
{
    loading_ = true;
    table_->setRowCount(static_cast<int>(rows_.size()));
    QStringList numbers;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%ld ", static_cast<long>(i + 1));
        numbers << QString::fromLatin1(number);
        table_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(OrvQString(rows_[i].first)));
        table_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(OrvQString(rows_[i].second)));
    }
    table_->setVerticalHeaderLabels(numbers);
    // Delete is enabled only while a row is selected.
    delete_->setEnabled(!table_->selectedItems().isEmpty());
    loading_ = false;
}

// --- file slots ------------------------------------------------------------------------

OrvFileSlot::OrvFileSlot(OrvEventWizard* wizard, bool download, const char* kind, int number, QWidget* parent)
    : QWidget(parent), wizard_(wizard), download_(download)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%02d", kind, number);
    name_ = name;
    auto* layout = new QHBoxLayout(this);
    preview_ = new QLabel(this);
    // Download previews are a single 24-pixel line for the file name; image previews are 120
    // pixels high for a scaled picture.
    preview_->setFixedSize(160, download ? 24 : 120);
    preview_->setFrameStyle(QFrame::Box);
    preview_->setAlignment(Qt::AlignCenter);
    layout->addWidget(preview_);
    auto* right = new QVBoxLayout;
    text_ = new OrvLineEdit(this);
    text_->setFixedWidth(kFieldWidth);
    right->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    choose_ = Button(129, "DIROPEN", this);
    clear_ = Button(43, nullptr, this);
    buttons->addWidget(choose_);
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    right->addLayout(buttons);
    right->addStretch(1);
    layout->addLayout(right, 1);
    // The wizard's chooseFile service is preferred and gets true for image slots. Without it, a
    // file dialog opens with an image filter for images and no filter for downloads. An empty
    // path, as on cancel, changes nothing.
    connect(choose_, &QPushButton::clicked, this, [this]() {
        std::string path;
        if (wizard_->Services().chooseFile) {
            path = wizard_->Services().chooseFile(!download_);
        } else {
            QString filter = download_ ? QString() : QStringLiteral("Bilder (*.jpg *.tif *.png *.bmp)");
            path = QFileDialog::getOpenFileName(this, QString(), QString(), filter).toStdString();
        }
        if (!path.empty()) SetFile(path);
    });
    connect(clear_, &QPushButton::clicked, this, [this]() { ClearFile(); });
    // Caption edits are stored only when the slot already has an element. Before a file is chosen
    // the caption stays in the field, and SetFile copies it.
    connect(text_, &QLineEdit::textEdited, this, [this]() {
        if (OrvCalImageElement* e = Element()) {
            e->text = text_->Utf8();
            e->changed = 1;
        }
    });
}

// Downloads and images live in separate lists of the working copy; the download list is used
// through its OrvCalImageList base.
OrvCalImageList& OrvFileSlot::List() const
{
    OrvEventWorkingCopy& w = wizard_->Work();
    return download_ ? static_cast<OrvCalImageList&>(w.downloads) : w.images;
}

// Linear search by slot name; null means the slot is empty.
OrvCalImageElement* OrvFileSlot::Element() const
{
    OrvCalImageList& list = List();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Element(i)->name == name_) return list.Element(i);
    return nullptr;
}

// Shows the caption, enables clear only for a filled slot, and builds the preview. When the stored
// url is empty or not a local file, fetchFile is asked to supply a path, but only for an event
// with a nonzero id. Downloads show the file name; images show a scaled picture, or the file name
// when it cannot be loaded.
void OrvFileSlot::Reload()
{
    OrvCalImageElement* e = Element();
    text_->SetUtf8(e ? e->text : std::string());
    clear_->setEnabled(e != nullptr);
    preview_->clear();
    if (!e) return;
    std::string path = e->url;
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) {
        path.clear();
        int eventId = wizard_->Event()->eventId;
        if (eventId && wizard_->Services().fetchFile) wizard_->Services().fetchFile(eventId, name_, path);
    }
    if (path.empty()) return;
    if (download_) {
        preview_->setText(QFileInfo(QString::fromStdString(path)).fileName());
        return;
    }
    QPixmap picture(QString::fromStdString(path));
    if (!picture.isNull()) preview_->setPixmap(picture.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else preview_->setText(QFileInfo(QString::fromStdString(path)).fileName());
}

// Creates the slot's element on first use, then records the new path. It marks the element
// changed, clears its comment, copies the current caption, notifies the wizard and reloads the
// preview.
void OrvFileSlot::SetFile(const std::string& path)
{
    OrvCalImageElement* e = Element();
    if (!e) {
        e = List().NewElement();
        e->name = name_;
        List().Add(e);
    }
    e->url = path;
    e->changed = 1;
    e->comment.clear();
    e->text = text_->Utf8();
    OrvSendEvent(wizard_, OrvEvent(download_ ? ORV_EWIZ_DOWNLOAD_SLOT : ORV_EWIZ_IMAGE_SLOT));
    Reload();
}

// Removes and deletes the slot's element and records its name in the matching cleared list.
// Clearing an empty slot records nothing.
void OrvFileSlot::ClearFile()
{
    if (OrvCalImageElement* e = Element()) {
        List().Subtract(e);
        delete e;
        // The caller deletes the portal's copy of a cleared file.
        auto& cleared = download_ ? wizard_->Work().clearedDownloads : wizard_->Work().clearedImages;
        cleared.push_back(name_);
    }
    Reload();
}

// --- sub-windows ------------------------------------------------------------------------

OrvWizardPageSubWin::OrvWizardPageSubWin(int classId, const QString& heading, QWidget* parent) : QWidget(parent)
{
    OrvSetClassID(this, classId);
    // No minimum of its own: on a small screen the wide fields give way
    // before anything is pushed out of sight (the Start page asks for the
    // full width where there is room).
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading, this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
    }
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    body_ = new QVBoxLayout;
    layout->addLayout(body_);
}

// Scenes and categories come from the calendar configuration. Each item keeps its id as data, so
// Reload can select by id.
OrvWPSW_Main::OrvWPSW_Main(OrvEventWizard* wizard, QWidget* parent)
    : OrvWizardPageSubWin(10071, QString(), parent), wizard_(wizard)
{
    auto* form = new QFormLayout;
    scenes_ = new QComboBox(this);
    categories_ = new QComboBox(this);
    scenes_->setFixedWidth(kFieldWidth);
    categories_->setFixedWidth(kFieldWidth);
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    if (OrvEventSceneList* scenes = config->GetEventSceneList())
        for (int i = 0; i < scenes->Count(); ++i) scenes_->addItem(OrvQString(scenes->Item(i)->name), scenes->Item(i)->id);
    if (OrvEventCategoryList* categories = config->GetEventCategoryList())
        for (int i = 0; i < categories->Count(); ++i)
            categories_->addItem(T(categories->Item(i)->textNumber), categories->Item(i)->id);
    title_ = new OrvLineEdit(this);
    slogan_ = new OrvLineEdit(this);
    // Title and slogan may shrink to kFieldWidth and grow to kWideField.
    for (QLineEdit* field : {static_cast<QLineEdit*>(title_), static_cast<QLineEdit*>(slogan_)}) {
        field->setMinimumWidth(kFieldWidth);
        field->setMaximumWidth(kWideField);
    }
    form->addRow(T(161), scenes_);
    form->addRow(T(52), categories_);
    form->addRow(T(50), title_);
    sloganLabel_ = new QLabel(T(220), this);
    form->addRow(sloganLabel_, slogan_);
    Body()->addLayout(form);

    // A scene choice is only reported with its id. This handler does not write it into the working
    // copy.
    connect(scenes_, &QComboBox::activated, this, [this]() {
        if (!loading_) OrvSendEvent(wizard_, OrvEvent(ORV_EWIZ_SCENE, scenes_->currentData().toInt()));
    });
    connect(categories_, &QComboBox::activated, this, [this]() {
        if (loading_) return;
        int id = categories_->currentData().toInt();
        // Rebuilding the pages replaces sub-windows; let this signal end first.
        QMetaObject::invokeMethod(
            wizard_, [w = wizard_, id]() { OrvSendEvent(w, OrvEvent(ORV_EWIZ_CATEGORY, id)); }, Qt::QueuedConnection);
    });
    // Title and slogan are written to the working copy on every keystroke.
    connect(title_, &QLineEdit::textEdited, this, [this]() { wizard_->Work().title = title_->Utf8(); });
    connect(slogan_, &QLineEdit::textEdited, this, [this]() { wizard_->Work().slogan = slogan_->Utf8(); });
    Reload();
}

// Selects the first scene of the working copy, or none, and the first category. In restricted mode
// the slogan and its label are disabled.
void OrvWPSW_Main::Reload()
{
    loading_ = true;
    OrvEventWorkingCopy& w = wizard_->Work();
    scenes_->setCurrentIndex(w.scenes.Count() ? scenes_->findData(w.scenes.Item(0)->id) : -1);
    scenes_->setEnabled(wizard_->EditMode() != ORV_EDIT_OCCURRENCE);
    categories_->setCurrentIndex(categories_->findData(w.FirstCategory()));
    title_->SetUtf8(w.title);
    slogan_->SetUtf8(w.slogan);
    bool restricted = wizard_->Restricted();
    slogan_->setEnabled(!restricted);
    sloganLabel_->setEnabled(!restricted);
    loading_ = false;
}

// Start page sub-window wrapping the same time fields as the Time page.
OrvWPSW_Time::OrvWPSW_Time(OrvEventWizard* wizard, QWidget* parent) : OrvWizardPageSubWin(10072, T(136), parent)
{
    fields_ = new OrvTimeFields(wizard, this);
    Body()->addWidget(fields_);
}

// Start page sub-window showing the event location.
OrvWPSW_Location::OrvWPSW_Location(OrvEventWizard* wizard, QWidget* parent)
    : OrvWizardPageSubWin(10073, T(51), parent)
{
    fields_ = new OrvPersonFields(wizard, true, this);
    Body()->addWidget(fields_);
}

// Shows only the first price. Units and minutes appear only when the first category id is between
// 101 and 103, and this is decided at construction, which is why the Start page rebuilds after a
// category change.
OrvWPSW_Cost::OrvWPSW_Cost(OrvEventWizard* wizard, QWidget* parent) : OrvWizardPageSubWin(10074, T(139), parent)
{
    int c = wizard->Work().FirstCategory();
    fields_ = new OrvCostFields(wizard, false, c >= 101 && c <= 103, this);
    Body()->addWidget(fields_);
}

// Start page sub-window showing the first organizer.
OrvWPSW_Organizer::OrvWPSW_Organizer(OrvEventWizard* wizard, QWidget* parent)
    : OrvWizardPageSubWin(10075, T(151), parent)
{
    fields_ = new OrvPersonFields(wizard, false, this);
    Body()->addWidget(fields_);
}

// Description box of fixed height 100, bound to the working copy's description through
// OrvDescriptionEdit.
OrvWPSW_Description::OrvWPSW_Description(OrvEventWizard* wizard, QWidget* parent)
    : OrvWizardPageSubWin(10076, T(54), parent)
{
    text_ = new OrvDescriptionEdit(wizard, this);
    text_->setFixedHeight(100);
    Body()->addWidget(text_);
    Reload();
}

void OrvWPSW_Description::Reload()
{
    text_->Load();
}

QPlainTextEdit* OrvWPSW_Description::Text() const
{
    return text_;
}

// --- pages ------------------------------------------------------------------------------

OrvWizardPage_Start::OrvWizardPage_Start(OrvEventWizard* wizard) : OrvEventWizardPage(wizard, OrvEventPageKind::Start)
{
    SetHeadline(OrvText(404));
    SetDescription(OrvText(405));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll_);
    column_ = new QVBoxLayout(inner);
    scroll_->setWidget(inner);
    outer->addWidget(scroll_);
    main_ = new OrvWPSW_Main(wizard, inner);
    column_->addWidget(main_);
    Rebuild();
}

// deleteLater instead of delete lets a sub-window whose code may still be running finish before it
// is destroyed. New sub-windows are created in a fixed order below main_, which then reloads.
void OrvWizardPage_Start::Rebuild()
{
    // Main keeps its boxes; the others depend on the category.
    for (QWidget* w : std::initializer_list<QWidget*>{time_, location_, cost_, organizer_, description_})
        if (w) {
            column_->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
    QWidget* inner = main_->parentWidget();
    time_ = new OrvWPSW_Time(EventWizard(), inner);
    location_ = new OrvWPSW_Location(EventWizard(), inner);
    cost_ = new OrvWPSW_Cost(EventWizard(), inner);
    organizer_ = new OrvWPSW_Organizer(EventWizard(), inner);
    description_ = new OrvWPSW_Description(EventWizard(), inner);
    for (QWidget* w : std::initializer_list<QWidget*>{time_, location_, cost_, organizer_, description_})
        column_->addWidget(w);
    main_->Reload();
}

// Width is at least kSubWinWidth plus the column's side margins, plus the scroll frame on both
// sides. With 9-pixel margins and no frame that makes at least 808 pixels.
QSize OrvWizardPage_Start::FullSizeHint() const
{
    const int frame = 2 * scroll_->frameWidth();
    const QMargins m = column_->contentsMargins();
    QSize size = scroll_->widget()->sizeHint();
    size.setWidth(std::max(size.width(), kSubWinWidth + m.left() + m.right()));
    return size + QSize(frame, frame);
}

// Reloads the main sub-window and every category-dependent sub-window from the working copy.
void OrvWizardPage_Start::Reload()
{
    for (OrvWizardPageSubWin* w :
         std::initializer_list<OrvWizardPageSubWin*>{main_, time_, location_, cost_, organizer_, description_})
        if (w) w->Reload();
}

// Time page: the same time fields as the Start page, on a page of their own.
OrvWizardPage_Time::OrvWizardPage_Time(OrvEventWizard* wizard) : OrvEventWizardPage(wizard, OrvEventPageKind::Time)
{
    SetHeadline(OrvText(136));
    auto* layout = new QVBoxLayout(this);
    fields_ = new OrvTimeFields(wizard, this);
    layout->addWidget(fields_);
    layout->addStretch(1);
}

// The "..." button clicks the fields' new button, so it takes the same path as pressing that
// button.
OrvWizardPage_Location::OrvWizardPage_Location(OrvEventWizard* wizard)
    : OrvEventWizardPage(wizard, OrvEventPageKind::Location)
{
    SetHeadline(OrvText(51));
    auto* layout = new QVBoxLayout(this);
    fields_ = new OrvPersonFields(wizard, true, this);
    layout->addWidget(fields_);
    auto* choose = new QPushButton(QStringLiteral("..."), this);
    choose->setAutoDefault(false);
    layout->addWidget(choose, 0, Qt::AlignLeft);
    connect(choose, &QPushButton::clicked, this, [this]() { QMetaObject::invokeMethod(fields_->NewButton(), "click"); });
    layout->addStretch(1);
}

// Unlike the Start page, this shows all three prices, plus a free cost text and a table of cost
// rows.
OrvWizardPage_Costs::OrvWizardPage_Costs(OrvEventWizard* wizard) : OrvEventWizardPage(wizard, OrvEventPageKind::Costs)
{
    SetHeadline(OrvText(139));
    auto* layout = new QVBoxLayout(this);
    int c = wizard->Work().FirstCategory();
    fields_ = new OrvCostFields(wizard, true, c >= 101 && c <= 103, this);
    layout->addWidget(fields_);
    text_ = new OrvLineEdit(this);
    text_->setFixedWidth(kWideField);
    layout->addWidget(text_);
    table_ = new OrvRowTable(wizard->Work().costTable, this);
    layout->addWidget(table_, 1);
    connect(text_, &QLineEdit::textEdited, this, [this]() { Work().costText = text_->Utf8(); });
}

void OrvWizardPage_Costs::Reload()
{
    fields_->Reload();
    text_->SetUtf8(Work().costText);
    table_->Reload();
}

// Lists persons by name and city in a read-only table. Add asks choosePerson for the page's person
// kind; delete removes the current row.
OrvWizardPage_Person::OrvWizardPage_Person(OrvEventWizard* wizard, OrvEventPageKind kind)
    : OrvEventWizardPage(wizard, kind)
{
    SetHeadline(OrvText(OrvEventPageCaption(kind)));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 2, this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setHorizontalHeaderLabels({T(50), T(406)});
    layout->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    add_ = Button(129, "ico32_new", this);
    edit_ = Button(62, "ico32_edit", this);
    delete_ = Button(43, "ico32_delete", this);
    edit_->setEnabled(false);
    delete_->setEnabled(false);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, [this]() {
        const OrvEventWizardServices& s = EventWizard()->Services();
        OrvAddress chosen;
        if (!s.choosePerson || !s.choosePerson(PersonKind(), Work().FirstCategory(), chosen)) return;
        Persons().push_back(chosen);
        Reload();
    });
    connect(delete_, &QPushButton::clicked, this, [this]() {
        int row = table_->currentRow();
        if (row < 0 || row >= static_cast<int>(Persons().size())) return;
        Persons().erase(Persons().begin() + row);
        Reload();
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this]() {
        bool selected = !table_->selectedItems().isEmpty();
        edit_->setEnabled(selected);
        delete_->setEnabled(selected);
    });
}

// Organizer and DJ pages use their own lists; every other person page uses guests.
std::vector<OrvAddress>& OrvWizardPage_Person::Persons() const
{
    switch (Kind()) {
    case OrvEventPageKind::Organizer: return Work().organizers;
    case OrvEventPageKind::DJs: return Work().djs;
    default: return Work().guests;  // Guests and Teacher share the list
    }
}

// Maps the page kind to the person kind passed to choosePerson, with the same fallback to guests
// as Persons().
int OrvWizardPage_Person::PersonKind() const
{
    switch (Kind()) {
    case OrvEventPageKind::Organizer: return ORV_PERSON_ORGANIZER;
    case OrvEventPageKind::DJs: return ORV_PERSON_DJ;
    default: return ORV_PERSON_GUEST;
    }
}

// Rebuilds all rows from the list; edit and delete follow whether a row is still selected.
void OrvWizardPage_Person::Reload()
{
    const std::vector<OrvAddress>& persons = Persons();
    table_->setRowCount(static_cast<int>(persons.size()));
    for (std::size_t i = 0; i < persons.size(); ++i) {
        table_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(OrvQString(persons[i].name)));
        table_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(OrvQString(persons[i].city)));
    }
    bool selected = !table_->selectedItems().isEmpty();
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
}

// Programme page: a row table over the working copy's programme pairs.
OrvWizardPage_Program::OrvWizardPage_Program(OrvEventWizard* wizard)
    : OrvEventWizardPage(wizard, OrvEventPageKind::Program)
{
    SetHeadline(OrvText(206));
    auto* layout = new QVBoxLayout(this);
    table_ = new OrvRowTable(wizard->Work().programme, this);
    layout->addWidget(table_);
}

// Uses OrvDescriptionEdit, so this box edits the working copy's description, with the same
// 600-character limit in restricted mode.
OrvWizardPage_Comment::OrvWizardPage_Comment(OrvEventWizard* wizard)
    : OrvEventWizardPage(wizard, OrvEventPageKind::Comment)
{
    SetHeadline(OrvText(54));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(T(54), this));
    text_ = new OrvDescriptionEdit(wizard, this);
    text_->setFixedSize(kWideField, 160);
    layout->addWidget(text_);
    layout->addStretch(1);
}

void OrvWizardPage_Comment::Reload()
{
    text_->Load();
}

QPlainTextEdit* OrvWizardPage_Comment::Text() const
{
    return text_;
}

// The flyer page has one slot and the image and download pages have three, named from kind and
// number, such as "download_03".
OrvWizardPage_Files::OrvWizardPage_Files(OrvEventWizard* wizard, OrvEventPageKind kind)
    : OrvEventWizardPage(wizard, kind)
{
    SetHeadline(OrvText(OrvEventPageCaption(kind)));
    auto* layout = new QVBoxLayout(this);
    bool download = kind == OrvEventPageKind::Downloads;
    const char* slotKind = kind == OrvEventPageKind::Flyer ? "flyer" : download ? "download" : "image";
    int count = kind == OrvEventPageKind::Flyer ? 1 : 3;
    for (int n = 1; n <= count; ++n) {
        auto* slot = new OrvFileSlot(wizard, download, slotKind, n, this);
        slots_.push_back(slot);
        layout->addWidget(slot);
    }
    layout->addStretch(1);
}

// Each slot reloads its caption and preview from the working copy.
void OrvWizardPage_Files::Reload()
{
    for (OrvFileSlot* slot : slots_) slot->Reload();
}

// Choosing an entry stores its text, not its id, as the user category and tells the wizard.
OrvWizardPage_User::OrvWizardPage_User(OrvEventWizard* wizard) : OrvEventWizardPage(wizard, OrvEventPageKind::User)
{
    SetHeadline(OrvText(240));
    auto* layout = new QFormLayout(this);
    box_ = new QComboBox(this);
    box_->setFixedWidth(kFieldWidth);
    layout->addRow(T(238), box_);
    connect(box_, &QComboBox::activated, this, [this]() {
        if (loading_) return;
        Work().userCategory = box_->currentIndex() >= 0 ? OrvUtf8(box_->currentText()) : std::string();
        OrvSendEvent(EventWizard(), OrvEvent(ORV_EWIZ_USER_CATEGORY));
    });
}

// Refills the combo from the configuration on each reload, so it shows the current list. The entry
// is selected by matching the stored text.
void OrvWizardPage_User::Reload()
{
    loading_ = true;
    box_->clear();
    if (OrvUserCategoryList* list = OrvCalendarConfig::Get()->GetUserCategoryList())
        for (int i = 0; i < list->Count(); ++i) box_->addItem(OrvQString(list->Item(i)->name), list->Item(i)->id);
    box_->setCurrentIndex(box_->findText(OrvQString(Work().userCategory)));
    loading_ = false;
}

// Closing page: it only sets a headline.
OrvWizardPage_End::OrvWizardPage_End(OrvEventWizard* wizard) : OrvEventWizardPage(wizard, OrvEventPageKind::End)
{
    SetHeadline(OrvText(53));
}

// Guests and Teacher share the person page, and Flyer, Images and Downloads share the files page.
// A kind not listed in the switch returns null.
OrvEventWizardPage* OrvCreateEventWizardPage(OrvEventWizard* wizard, OrvEventPageKind kind)
{
    using K = OrvEventPageKind;
    switch (kind) {
    case K::Start: return new OrvWizardPage_Start(wizard);
    case K::Time: return new OrvWizardPage_Time(wizard);
    case K::Location: return new OrvWizardPage_Location(wizard);
    case K::Costs: return new OrvWizardPage_Costs(wizard);
    case K::Organizer:
    case K::DJs:
    case K::Guests:
    case K::Teacher: return new OrvWizardPage_Person(wizard, kind);
    case K::Program: return new OrvWizardPage_Program(wizard);
    case K::Comment: return new OrvWizardPage_Comment(wizard);
    case K::Flyer:
    case K::Images:
    case K::Downloads: return new OrvWizardPage_Files(wizard, kind);
    case K::User: return new OrvWizardPage_User(wizard);
    case K::End: return new OrvWizardPage_End(wizard);
    }
    return nullptr;
}
