/*
 * Builds the recurrence editor, its wording of a rule, and the one-date-or-whole-series question.
 * The dialog keeps its own copy of the rule and gives it to a frequency group and a span group.
 * The frequency group creates a daily, weekly or monthly panel the first time that frequency is
 * picked. Shown() clears a fresh rule and has the frequency group write into it, then the span
 * group. Every checkable, spin, combo and date control is connected to UpdateSummary, which words
 * that rule through OrvRRuleSummary. When the pages cannot show the whole incoming rule, OK
 * returns it unchanged unless the controls now differ from what they gave at open.
 */
#include "views/editors/OrvEventRRuleDialog.h"

#include <functional>

#include <QAbstractButton>
#include <QToolButton>
#include <QButtonGroup>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/OrvLanguageLib.h"
#include "platform/OrvEvent.h"
#include "platform/qt/OrvQtText.h"

namespace {

QString T(int number)
{
    return OrvQString(OrvText(number));
}

QSpinBox* IntervalSpin(const OrvRRule& rule, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(1, 255);
    // Out-of-range intervals are pulled into the spin box's range: 0 or a negative interval shows
    // 1, and 300 shows 255.
    spin->setValue(rule.interval > 0 ? std::min(rule.interval, 255) : 1);
    return spin;
}

// The interval's unit: its singular and plural text and the word for
// "every" that goes with the singular (German nouns differ by gender).
struct IntervalUnit {
    int every, singular, plural;
};
constexpr IntervalUnit kDays{416, 419, 420}, kWeeks{417, 421, 422}, kMonths{416, 423, 424};

// "Jeden [1] Tag" / "Alle [2] Tage", following the spin box.
void FollowInterval(QSpinBox* spin, const std::function<void(const QString&)>& setLead, QLabel* unitLabel,
                    IntervalUnit unit)
{
    auto update = [=](int value) {
        // Text 418 is the lead for any count above one and is shared by all units; only the
        // singular lead differs per unit.
        setLead(T(value == 1 ? unit.every : 418));
        unitLabel->setText(T(value == 1 ? unit.singular : unit.plural));
    };
    QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), unitLabel, update);
    // Called once by hand so the labels match the starting value before any change is signalled.
    update(spin->value());
}

QHBoxLayout* IntervalRow(QSpinBox* spin, IntervalUnit unit, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* lead = new QLabel(parent);
    auto* unitLabel = new QLabel(parent);
    // The lead text goes to a plain label here; the daily panel instead passes a setter that
    // writes it onto its radio button.
    FollowInterval(spin, [lead](const QString& text) { lead->setText(text); }, unitLabel, unit);
    row->addWidget(lead);
    row->addWidget(spin);
    row->addWidget(unitLabel);
    row->addStretch(1);
    return row;
}

bool UntilSet(const OrvCalTime& until)
{
    // Dates before 2000 count as not set.
    return until.Year() >= 2000;
}

// True when the pages can show every part of the rule, so that what they
// write means the same.
bool PagesShowWhole(const OrvRRule& r)
{
    // None of these parts has a control on any page, so a rule holding one can only be kept whole,
    // never edited.
    if (!r.bySecond.empty() || !r.byMinute.empty() || !r.byHour.empty() || !r.byYearDay.empty() ||
        !r.byWeekNo.empty() || !r.bySetPos.empty())
        return false;
    // Months are chosen on the monthly page only.
    if (!r.byMonth.empty() && r.frequency != ORV_FREQ_MONTHLY) return false;
    // No control writes a week start, so only the default or Monday survives a round trip.
    if (r.weekStart != 0 && r.weekStart != ORV_MO) return false;
    // The span group always writes an end date at 12:00:00, so an end at any other time, say
    // 23:59, would shift on OK.
    if (UntilSet(r.until) && (r.until.Hour() != 12 || r.until.Minute() != 0 || r.until.Second() != 0)) return false;
    switch (r.frequency) {
    case ORV_FREQ_NONE:
        return true;
    case ORV_FREQ_DAILY:
        // The daily page offers only every-N-days or Monday to Friday; any other weekday list has
        // no place there.
        return r.byMonthDay.empty() && (r.byDay.empty() || r.IsWorkdays());
    case ORV_FREQ_WEEKLY:
        return r.byMonthDay.empty() &&
               std::all_of(r.byDay.begin(), r.byDay.end(), [](const OrvRRule::DayEntry& d) { return d.first == 0; });
    case ORV_FREQ_MONTHLY:
        // The monthly page holds either one week-number-and-weekday choice or the month-day
        // buttons, never both at once.
        return r.byDay.size() <= 1 && (r.byDay.empty() || r.byMonthDay.empty());
    case ORV_FREQ_YEARLY:
        // Yearly has no panel, so only a plain yearly rule comes back unchanged.
        return r.byDay.empty() && r.byMonthDay.empty();
    default:
        return false;
    }
}

}  // namespace

// --- boxes -----------------------------------------------------------------

OrvEventWeekDayNoBox::OrvEventWeekDayNoBox(QWidget* parent) : QComboBox(parent)
{
    // Values pair by position with the texts below: 0 for every week, 1 to 5 for first to fifth,
    // -1 for last.
    const int values[] = {0, 1, 2, 3, 4, 5, -1};
    const int texts[] = {29, 86, 87, 88, 89, 90, 91};
    for (int i = 0; i < 7; ++i) addItem(T(texts[i]), values[i]);
}

int OrvEventWeekDayNoBox::Value() const
{
    return currentData().toInt();
}

void OrvEventWeekDayNoBox::SetValue(int value)
{
    int index = findData(value);
    // A value missing from the list falls back to the first entry, value 0.
    setCurrentIndex(index >= 0 ? index : 0);
}

OrvEventWeekDayBox::OrvEventWeekDayBox(QWidget* parent) : QComboBox(parent)
{
    // Data 1 to 7 uses texts 107 to 113; data 10 is a separate entry after them.
    for (int day = 1; day <= 7; ++day) addItem(T(106 + day), day);
    addItem(T(114), 10);
}

int OrvEventWeekDayBox::Value() const
{
    return currentData().toInt();
}

void OrvEventWeekDayBox::SetValue(int value)
{
    int index = findData(value);
    // An unknown weekday falls back to 7 rather than to the first entry.
    setCurrentIndex(index >= 0 ? index : findData(7));
}

// --- day list --------------------------------------------------------------

OrvDayButton::OrvDayButton(int value, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), value_(value)
{
    setCheckable(true);
    // Not auto-default, so pressing Enter while a day button has focus does not also trigger the
    // dialog's default button.
    setAutoDefault(false);
    setFlat(true);
    // A pressed button shows the framework's light background.
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid #b0b0b0; }"
                                 "QPushButton:checked { background: #ffffff; font-weight: bold; }"));
}

OrvDaylistObject::OrvDaylistObject(Form form, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    // Weekdays give seven buttons, one row; month days give 31 buttons.
    int count = form == Weekdays ? 7 : 31;
    for (int i = 0; i < count; ++i) {
        int value = i + 1;
        QString caption = form == Weekdays ? T(115 + i) : QString::number(value);
        auto* button = new OrvDayButton(value, caption, this);
        // Seven per row: day 31 (i = 30) lands in row 4, column 2.
        grid->addWidget(button, i / 7, i % 7);
        buttons_.push_back(button);
    }
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
}

void OrvDaylistObject::Press(const std::vector<int>& values)
{
    // A button is checked only if its value is listed; all others are unchecked, so the call
    // replaces rather than adds.
    for (OrvDayButton* b : buttons_)
        b->setChecked(std::find(values.begin(), values.end(), b->Value()) != values.end());
}

std::vector<int> OrvDaylistObject::Pressed() const
{
    std::vector<int> out;
    // Values come out in button order, 1 upward, whatever order they were pressed in.
    for (OrvDayButton* b : buttons_)
        if (b->isChecked()) out.push_back(b->Value());
    return out;
}

OrvDayButton* OrvDaylistObject::Button(int value) const
{
    for (OrvDayButton* b : buttons_)
        if (b->Value() == value) return b;
    // Null when no button carries the value, e.g. 8 on the weekday list.
    return nullptr;
}

// --- panels ----------------------------------------------------------------

OrvEventFreqDaily::OrvEventFreqDaily(const OrvRRule& rule, QWidget* parent) : OrvEventFreqPanel(parent)
{
    everyN_ = new QRadioButton(T(29), this);
    weekdays_ = new QRadioButton(T(30), this);
    interval_ = IntervalSpin(rule, this);
    unit_ = new QLabel(this);
    // The changing lead text goes on the radio button itself, so the option label reads as one
    // phrase with the spin box and unit.
    FollowInterval(interval_, [this](const QString& text) { everyN_->setText(text); }, unit_, kDays);
    auto* group = new QButtonGroup(this);
    group->addButton(everyN_);
    group->addButton(weekdays_);
    auto* layout = new QVBoxLayout(this);
    auto* first = new QHBoxLayout;
    first->addWidget(everyN_);
    first->addWidget(interval_);
    first->addWidget(unit_);
    first->addStretch(1);
    layout->addLayout(first);
    layout->addWidget(weekdays_);
    layout->addStretch(1);
    // A workday rule is the more specific reading, so it wins.
    if (rule.IsWorkdays()) weekdays_->setChecked(true);
    else everyN_->setChecked(true);
    // Only one toggle is needed: in the exclusive group, toggling either button toggles this one
    // too.
    connect(everyN_, &QRadioButton::toggled, this, [this]() { Enable(); });
    Enable();
}

void OrvEventFreqDaily::Enable()
{
    interval_->setEnabled(everyN_->isChecked());
    unit_->setEnabled(everyN_->isChecked());
}

void OrvEventFreqDaily::Write(OrvRRule& rule) const
{
    // Each branch writes only its own field; the rule is expected to come in cleared, since the
    // weekday branch appends to byDay.
    if (everyN_->isChecked()) {
        rule.interval = interval_->value();
    } else {
        // Appends ORV_MO through ORV_FR with week number 0; the interval is left as the incoming
        // rule had it.
        for (int day = ORV_MO; day <= ORV_FR; ++day) rule.byDay.emplace_back(0, day);
    }
}

OrvEventFreqWeekly::OrvEventFreqWeekly(const OrvRRule& rule, QWidget* parent, const QDate& start)
    : OrvEventFreqPanel(parent)
{
    interval_ = IntervalSpin(rule, this);
    days_ = new OrvDaylistObject(OrvDaylistObject::Weekdays, this);
    std::vector<int> pressed;
    // Week numbers are dropped here; only the weekday of each entry is pressed.
    for (const auto& entry : rule.byDay) pressed.push_back(entry.second);
    // A rule with no weekdays gets the start date's weekday pressed; QDate numbers Monday 1 to
    // Sunday 7, matching the button values.
    if (pressed.empty() && start.isValid()) pressed.push_back(start.dayOfWeek());
    days_->Press(pressed);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(IntervalRow(interval_, kWeeks, this));
    layout->addWidget(new QLabel(T(92), this));
    layout->addWidget(days_);
    layout->addStretch(1);
}

void OrvEventFreqWeekly::Write(OrvRRule& rule) const
{
    rule.interval = interval_->value();
    // Pressed() returns the days in ascending order, so byDay is written Monday first.
    for (int day : days_->Pressed()) rule.byDay.emplace_back(0, day);
}

OrvEventFreqMonthly::OrvEventFreqMonthly(const OrvRRule& rule, QWidget* parent) : OrvEventFreqPanel(parent)
{
    interval_ = IntervalSpin(rule, this);
    optionA_ = new QRadioButton(this);
    optionB_ = new QRadioButton(this);
    auto* group = new QButtonGroup(this);
    group->addButton(optionA_);
    group->addButton(optionB_);
    weekNo_ = new OrvEventWeekDayNoBox(this);
    weekday_ = new OrvEventWeekDayBox(this);
    days_ = new OrvDaylistObject(OrvDaylistObject::MonthDays, this);
    // Only the first byDay entry is shown; with none, the boxes default to every week (0) and
    // weekday 7.
    if (!rule.byDay.empty()) {
        weekNo_->SetValue(rule.byDay.front().first);
        weekday_->SetValue(rule.byDay.front().second);
    } else {
        weekNo_->SetValue(0);
        weekday_->SetValue(7);
    }
    days_->Press(rule.byMonthDay);
    // Option B is chosen only when the rule has month days and no weekday entry.
    if (rule.byMonthDay.empty() || !rule.byDay.empty()) optionA_->setChecked(true);
    else optionB_->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(IntervalRow(interval_, kMonths, this));
    auto* a = new QHBoxLayout;
    a->addWidget(optionA_);
    a->addWidget(weekNo_);
    a->addWidget(weekday_);
    a->addStretch(1);
    layout->addLayout(a);
    auto* b = new QHBoxLayout;
    b->addWidget(optionB_, 0, Qt::AlignTop);
    b->addWidget(days_, 1);
    layout->addLayout(b);
    // Courses that run only in some months (a term, a season).
    auto* monthsRow = new QHBoxLayout;
    monthsRow->addWidget(new QLabel(T(460), this));
    for (int m = 1; m <= 12; ++m) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        // The button shows the first three characters of the month text, with the full text as
        // tooltip.
        button->setText(T(5 + m).left(3));
        button->setToolTip(T(5 + m));
        button->setChecked(std::find(rule.byMonth.begin(), rule.byMonth.end(), m) != rule.byMonth.end());
        months_[m - 1] = button;
        monthsRow->addWidget(button);
    }
    monthsRow->addStretch(1);
    layout->addLayout(monthsRow);
    connect(optionA_, &QRadioButton::toggled, this, [this]() { Enable(); });
    Enable();
}

void OrvEventFreqMonthly::Enable()
{
    bool a = optionA_->isChecked();
    weekNo_->setEnabled(a);
    weekday_->setEnabled(a);
    days_->setEnabled(!a);
}

void OrvEventFreqMonthly::Write(OrvRRule& rule) const
{
    rule.interval = interval_->value();
    if (optionA_->isChecked()) {
        // Exactly one byDay entry, possibly weekday 10 or week number -1; the month-day buttons
        // are ignored in this branch.
        rule.byDay.emplace_back(static_cast<int16_t>(weekNo_->Value()), weekday_->Value());
    } else {
        for (int day : days_->Pressed()) rule.byMonthDay.push_back(day);
    }
    // No month pressed writes no byMonth, meaning every month.
    for (int m = 1; m <= 12; ++m)
        if (months_[m - 1]->isChecked()) rule.byMonth.push_back(m);
}

// --- groups ----------------------------------------------------------------

OrvEventFrequenceGroup::OrvEventFrequenceGroup(OrvRRule& rule, QWidget* parent, const QDate& start)
    : QWidget(parent), rule_(rule), start_(start), original_(rule)
{
    // A rule with no frequency opens on the weekly page; original_ was copied in the initializer
    // list before this change.
    if (rule.frequency == ORV_FREQ_NONE) rule.frequency = ORV_FREQ_WEEKLY;
    box_ = new QComboBox(this);
    box_->addItem(T(75), ORV_FREQ_DAILY);
    box_->addItem(T(76), ORV_FREQ_WEEKLY);
    box_->addItem(T(77), ORV_FREQ_MONTHLY);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(T(31), this));
    top->addWidget(box_);
    top->addStretch(1);
    layout->addLayout(top);
    panelLayout_ = new QVBoxLayout;
    layout->addLayout(panelLayout_, 1);
    // Yearly or any other frequency has no entry, so the index is -1 and the box shows no
    // selection.
    int index = box_->findData(rule.frequency);
    // Yearly, once or a rule the dialog cannot show: no panel until the
    // user picks a frequency.
    box_->setCurrentIndex(index);
    Show(rule.frequency);
    // Connected after the initial index is set, so the constructor's own selection does not run
    // Show a second time.
    connect(box_, &QComboBox::currentIndexChanged, this, [this]() { Show(box_->currentData().toInt()); });
}

OrvEventFreqPanel* OrvEventFrequenceGroup::Panel(int frequency)
{
    auto it = panels_.find(frequency);
    // Panels are cached per frequency, so switching away and back returns the same panel with the
    // user's entries.
    if (it != panels_.end()) return it->second;
    OrvEventFreqPanel* panel = nullptr;
    switch (frequency) {
    // Each panel is built from the rule as it stood when the group was made, even if the user
    // opens it later.
    case ORV_FREQ_DAILY: panel = new OrvEventFreqDaily(rule_, this); break;
    case ORV_FREQ_WEEKLY: panel = new OrvEventFreqWeekly(rule_, this, start_); break;
    case ORV_FREQ_MONTHLY: panel = new OrvEventFreqMonthly(rule_, this); break;
    default: return nullptr;
    }
    // Hidden until Show adds it, so a new panel never flashes outside the layout.
    panel->hide();
    panels_[frequency] = panel;
    // The dialog connects its summary to the new panel's controls through this signal.
    emit PanelCreated(panel);
    return panel;
}

void OrvEventFrequenceGroup::Show(int frequency)
{
    // The panel taken out is kept with its entries for a later return.
    if (visible_) {
        panelLayout_->removeWidget(visible_);
        visible_->hide();
    }
    // Null for frequencies without a panel, leaving the area empty.
    visible_ = Panel(frequency);
    if (visible_) {
        panelLayout_->addWidget(visible_);
        visible_->show();
    }
}

void OrvEventFrequenceGroup::Write(OrvRRule& rule) const
{
    if (!visible_) {
        // Nothing chosen for a rule the dialog cannot show: keep its
        // recurrence as it was.
        OrvRRule kept = original_;
        kept.count = 0;
        kept.until.Clear();
        // Count and until are not copied here; Shown calls the span group right after, and it
        // writes those.
        rule.frequency = kept.frequency;
        rule.interval = kept.interval;
        rule.byDay = kept.byDay;
        rule.byMonthDay = kept.byMonthDay;
        rule.byMonth = kept.byMonth;
        rule.byYearDay = kept.byYearDay;
        rule.byWeekNo = kept.byWeekNo;
        rule.byHour = kept.byHour;
        rule.byMinute = kept.byMinute;
        rule.weekStart = kept.weekStart;
        return;
    }
    // The frequency comes from the combo box data, then the panel appends its lists into the
    // cleared rule.
    rule.frequency = box_->currentData().toInt();
    visible_->Write(rule);
}

OrvEventSpanGroup::OrvEventSpanGroup(const OrvRRule& rule, QWidget* parent) : QWidget(parent)
{
    noEnd_ = new QRadioButton(T(32), this);
    afterCount_ = new QRadioButton(T(33), this);
    untilDate_ = new QRadioButton(T(34), this);
    auto* group = new QButtonGroup(this);
    group->addButton(noEnd_);
    group->addButton(afterCount_);
    group->addButton(untilDate_);
    count_ = new QSpinBox(this);
    count_->setRange(1, 255);
    // A count of 0 or less shows 1; above 255 is cut to 255.
    count_->setValue(rule.count > 0 ? std::min(rule.count, 255) : 1);
    countLabel_ = new QLabel(this);
    // Text 435 for a count of one, 425 for more.
    auto countText = [this](int value) { countLabel_->setText(T(value == 1 ? 435 : 425)); };
    connect(count_, qOverload<int>(&QSpinBox::valueChanged), countLabel_, countText);
    countText(count_->value());
    until_ = new QDateEdit(this);
    until_->setCalendarPopup(true);
    until_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    if (UntilSet(rule.until)) until_->setDate(QDate(rule.until.Year(), rule.until.Month(), rule.until.Day()));
    else until_->setDate(QDate::currentDate());

    // A count wins over an end date if the rule has both.
    if (rule.count != 0) afterCount_->setChecked(true);
    else if (UntilSet(rule.until)) untilDate_->setChecked(true);
    else noEnd_->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(noEnd_);
    auto* second = new QHBoxLayout;
    second->addWidget(afterCount_);
    second->addWidget(count_);
    second->addWidget(countLabel_);
    second->addStretch(1);
    layout->addLayout(second);
    auto* third = new QHBoxLayout;
    third->addWidget(untilDate_);
    third->addWidget(until_);
    third->addStretch(1);
    layout->addLayout(third);
    // The group signal covers all three buttons, so one connection keeps both inputs in step.
    connect(group, &QButtonGroup::buttonToggled, this, [this]() { Enable(); });
    Enable();
}

void OrvEventSpanGroup::Enable()
{
    count_->setEnabled(afterCount_->isChecked());
    countLabel_->setEnabled(afterCount_->isChecked());
    until_->setEnabled(untilDate_->isChecked());
}

void OrvEventSpanGroup::Write(OrvRRule& rule) const
{
    // The no-end option writes nothing, leaving count and until as the cleared rule had them.
    if (afterCount_->isChecked()) {
        rule.count = count_->value();
    } else if (untilDate_->isChecked()) {
        QDate d = until_->date();
        // Always noon, matching the time PagesShowWhole accepts.
        rule.until.Set(d.year(), d.month(), d.day(), 12, 0, 0, 0);
    }
}

// --- dialog ----------------------------------------------------------------

OrvEventRRuleDialog::OrvEventRRuleDialog(const OrvRRule& rule, QWidget* parent, const QDate& start)
    : QDialog(parent), rule_(rule)
{
    setWindowTitle(T(35));
    auto* freqBox = new QGroupBox(T(36), this);
    // Gets rule_, not the parameter, because the group may set rule_'s frequency from 0 to weekly.
    frequency_ = new OrvEventFrequenceGroup(rule_, freqBox, start);
    (new QVBoxLayout(freqBox))->addWidget(frequency_);
    auto* spanBox = new QGroupBox(T(37), this);
    span_ = new OrvEventSpanGroup(rule_, spanBox);
    (new QVBoxLayout(spanBox))->addWidget(span_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(T(56), this);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, [this]() { Accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this]() { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    QFont italic = summary_->font();
    italic.setItalic(true);
    summary_->setFont(italic);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(freqBox, 1);
    layout->addWidget(spanBox);
    layout->addWidget(summary_);
    layout->addLayout(buttons);

    // Taken once all controls hold their starting values, so it is what OK would write if nothing
    // is touched.
    opened_ = Shown();
    // Uses the parameter, since rule_ may already have had its frequency changed by the frequency
    // group.
    partlyShown_ = !PagesShowWhole(rule);
    if (partlyShown_) {
        auto* note = new QLabel(T(459), this);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("partlyShown"));
        // Inserted before the last item, the button row, so the note sits between the summary and
        // the buttons.
        layout->insertWidget(layout->count() - 1, note);
    }
    Watch(this);
    // Panels created later are not children yet when Watch(this) runs, so each one is watched when
    // it appears.
    connect(frequency_, &OrvEventFrequenceGroup::PanelCreated, this, [this](QWidget* panel) { Watch(panel); });
    UpdateSummary();
}

void OrvEventRRuleDialog::Watch(QWidget* widget)
{
    // Unique connections: a panel is watched once however often it shows.
    for (QSpinBox* w : widget->findChildren<QSpinBox*>())
        connect(w, &QSpinBox::valueChanged, this, &OrvEventRRuleDialog::UpdateSummary, Qt::UniqueConnection);
    for (QComboBox* w : widget->findChildren<QComboBox*>())
        connect(w, &QComboBox::currentIndexChanged, this, &OrvEventRRuleDialog::UpdateSummary,
                Qt::UniqueConnection);
    // Only checkable buttons are watched; OK and Cancel are not checkable and do not trigger a
    // summary update.
    for (QAbstractButton* w : widget->findChildren<QAbstractButton*>())
        if (w->isCheckable())
            connect(w, &QAbstractButton::toggled, this, &OrvEventRRuleDialog::UpdateSummary, Qt::UniqueConnection);
    for (QDateEdit* w : widget->findChildren<QDateEdit*>())
        connect(w, &QDateEdit::dateChanged, this, &OrvEventRRuleDialog::UpdateSummary, Qt::UniqueConnection);
}

OrvRRule OrvEventRRuleDialog::Shown() const
{
    // The rule holds exactly what the dialog shows: cleared, then both
    // groups write their parts.
    OrvRRule result;
    // Needed because the panels append to byDay, byMonthDay and byMonth instead of assigning.
    result.Clear();
    frequency_->Write(result);
    span_->Write(result);
    return result;
}

void OrvEventRRuleDialog::UpdateSummary()
{
    const OrvRRule shown = Shown();
    // While a partly shown rule is untouched, the summary words the full incoming rule, not the
    // reduced one the controls give.
    summary_->setText(OrvRRuleSummary(partlyShown_ && shown == opened_ ? rule_ : shown));
}

void OrvEventRRuleDialog::Accept()
{
    // A rule the pages show only in part goes back whole unless the user
    // changed what they show.
    const OrvRRule shown = Shown();
    // Once any control changes, the shown rule replaces rule_, dropping the parts the pages could
    // not show.
    if (!(partlyShown_ && shown == opened_)) rule_ = shown;
    accept();
}

int OrvEventRRuleDialog::Control()
{
    // Any other result of exec, such as closing the window, counts as close.
    return exec() == QDialog::Accepted ? ZAF_DIALOG_OK : ZAF_DIALOG_CLOSE;
}

// --- summary ---------------------------------------------------------------

namespace {

// "a", "a und b", "a, b und c".
QString JoinedList(const QStringList& items)
{
    // Zero items give an empty string and one item is returned as is.
    if (items.size() < 2) return items.join(QString());
    // All but the last are joined with commas, then text 382 between the last two: {a, b, c} gives
    // "a, b", text 382, then "c".
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QLatin1Char(' ') + T(382) +
           QLatin1Char(' ') + items.back();
}

QString WeekdayName(int day)
{
    if (day >= 1 && day <= 7) return T(106 + day);
    if (day == 10) return T(114);
    // Values other than 1 to 7 and 10 give an empty name.
    return QString();
}

// "13." in German, "13th" in English.
QString DayOrdinal(int day)
{
    if (OrvLanguage()->GetLanguageID() == OrvLanguageGerman) return QString::number(day) + QLatin1Char('.');
    const int tens = day % 100, ones = day % 10;
    // 11 to 13 always take "th": 13 gives "13th", 22 gives "22nd", 111 gives "111th".
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return QString::number(day) + QLatin1String(suffix);
}

QString MonthNames(const std::vector<int>& months)
{
    QStringList names;
    for (int m : months) {
        const char* name = OrvLanguage()->GetMonthName(m);
        // Months with no name are skipped instead of leaving a gap in the list.
        if (name) names << OrvQString(name);
    }
    return JoinedList(names);
}

QString WeekNumberText(int number)
{
    if (number >= 1 && number <= 5) return T(391 + number);
    if (number == -1) return T(91);
    // Anything other than 1 to 5 and -1, including 0, gives no ordinal.
    return QString();  // every week: no ordinal
}

// Declared ahead because RepeatText falls back to it before its definition.
QString SimpleRepeatText(const OrvRRule& rule);

// The words for a rule; false in described when some part of it has none.
QString RepeatText(const OrvRRule& rule, bool& described)
{
    // Starts from whether the rule has only parts the words can cover; the branches below can only
    // clear the flag further.
    described = rule.bySecond.empty() && rule.byMinute.empty() && rule.byHour.empty() && rule.byYearDay.empty() &&
                rule.byWeekNo.empty() && rule.frequency >= ORV_FREQ_DAILY && rule.frequency <= ORV_FREQ_YEARLY;
    QString text;
    const int n = std::max(rule.interval, 1);
    // One plain weekday plus one positive month day, monthly every month: FR with 13 fills text
    // 455 with the weekday name and "13th".
    if (rule.frequency == ORV_FREQ_MONTHLY && n == 1 && rule.byDay.size() == 1 && rule.byDay.front().first == 0 &&
        rule.byMonthDay.size() == 1 && rule.byMonthDay.front() > 0 && rule.bySetPos.empty()) {
        // "Every Friday the 13th"
        text = OrvFillText(T(455), {WeekdayName(rule.byDay.front().second), DayOrdinal(rule.byMonthDay.front())});
    } else if (rule.frequency == ORV_FREQ_MONTHLY && n == 1 && rule.IsWorkdays() && rule.bySetPos.size() == 1 &&
               rule.byMonthDay.empty() &&
               (rule.bySetPos.front() == -1 || (rule.bySetPos.front() >= 1 && rule.bySetPos.front() <= 5))) {
        // "On the last weekday of the month"
        const int pos = rule.bySetPos.front();
        // Position -1 uses text 91; 1 to 5 use texts 86 to 90.
        text = OrvFillText(T(456), {T(pos == -1 ? 91 : 85 + pos)});
    } else {
        // Each of these combinations would be worded by SimpleRepeatText without the part that
        // makes it differ, so the caller gives the standard text instead.
        if (!rule.bySetPos.empty()) described = false;
        if (!rule.byDay.empty() && !rule.byMonthDay.empty()) described = false;
        if (rule.frequency == ORV_FREQ_MONTHLY && rule.byDay.size() > 1) described = false;
        if (rule.frequency == ORV_FREQ_YEARLY && (!rule.byDay.empty() || !rule.byMonthDay.empty())) described = false;
        text = SimpleRepeatText(rule);
    }
    // Months are added only to non-empty text, so an unworded frequency stays empty.
    if (!rule.byMonth.empty() && !text.isEmpty()) text += QLatin1Char(' ') + OrvFillText(T(457), {MonthNames(rule.byMonth)});
    return text;
}

QString SimpleRepeatText(const OrvRRule& rule)
{
    const int n = std::max(rule.interval, 1);
    switch (rule.frequency) {
    case ORV_FREQ_DAILY:
        if (rule.IsWorkdays()) return T(378);
        return n == 1 ? T(376) : OrvFillText(T(377), {QString::number(n)});
    case ORV_FREQ_WEEKLY: {
        const QString every = n == 1 ? T(379) : OrvFillText(T(380), {QString::number(n)});
        std::vector<int> days;
        // Days outside 1 to 7 are dropped, then sorted and deduplicated: entries 3, 1, 3 are named
        // as 1 and 3.
        for (const auto& entry : rule.byDay)
            if (entry.second >= 1 && entry.second <= 7) days.push_back(entry.second);
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        QStringList names;
        for (int d : days) names << WeekdayName(d);
        return names.isEmpty() ? every : OrvFillText(T(381), {every, JoinedList(names)});
    }
    case ORV_FREQ_MONTHLY: {
        if (!rule.byDay.empty()) {
            const auto& entry = rule.byDay.front();
            // Only the first entry is worded; week number 0 gives an empty ordinal.
            const QString ordinal = WeekNumberText(entry.first), day = WeekdayName(entry.second);
            const QString text = n == 1 ? OrvFillText(T(383), {ordinal, day})
                                        : OrvFillText(T(384), {ordinal, day, QString::number(n)});
            // Collapses the double space an empty ordinal leaves in the filled text.
            return text.simplified();
        }
        const QString every = n == 1 ? T(385) : OrvFillText(T(386), {QString::number(n)});
        if (rule.byMonthDay.empty()) return every;
        QStringList numbers;
        // Month days are listed in rule order, as stored.
        for (int d : rule.byMonthDay) numbers << QString::number(d);
        const QString days = OrvFillText(numbers.size() == 1 ? T(387) : T(388), {JoinedList(numbers)});
        return every + QLatin1Char(' ') + days;
    }
    case ORV_FREQ_YEARLY:
        return T(78);
    default:
        return QString();
    }
}

}  // namespace

QString OrvRRuleSummary(const OrvRRule& rule)
{
    // No frequency means no repetition, so no words at all.
    if (rule.frequency == ORV_FREQ_NONE) return QString();
    bool described = true;
    QString text = RepeatText(rule, described);
    if (!described)
        return OrvFillText(T(458), {QString::fromStdString(rule.WriteStandard(rule.until.IsSet() ? rule.until.Text() : std::string()))});
    if (text.isEmpty()) return text;
    // A count is worded in preference to an end date when both are present.
    if (rule.count > 0) {
        text += QStringLiteral(", ") + (rule.count == 1 ? T(390) : OrvFillText(T(389), {QString::number(rule.count)}));
    } else if (UntilSet(rule.until)) {
        const char* month = OrvLanguage()->GetMonthName(rule.until.Month());
        text += QStringLiteral(", ") + OrvFillText(T(391), {QString::number(rule.until.Day()),
                                                             OrvQString(month ? month : ""),
                                                             QString::number(rule.until.Year())});
    }
    return text;
}

OrvRepeatingEventDialog::OrvRepeatingEventDialog(int command, const std::string& summary, QWidget* parent)
    : QDialog(parent)
{
    // 10108 picks the edit texts; any other command gets the second set.
    bool edit = command == 10108;
    setWindowTitle(T(edit ? 97 : 93));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromUtf8(summary.c_str()), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // Plain text so the event summary is shown literally, not read as markup.
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    auto* explanation = new QLabel(T(94), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    first_ = new QPushButton(T(edit ? 98 : 95), this);
    second_ = new QPushButton(T(edit ? 99 : 96), this);
    cancel_ = new QPushButton(T(56), this);
    for (QPushButton* b : {first_, second_, cancel_}) {
        // No button becomes default, so Enter does not silently pick one of the answers.
        b->setAutoDefault(false);
        layout->addWidget(b);
    }
    connect(first_, &QPushButton::clicked, this, [this]() {
        // value_ stays 0 if the dialog is cancelled.
        value_ = ORV_REPEAT_ONLY_THIS;
        accept();
    });
    connect(second_, &QPushButton::clicked, this, [this]() {
        value_ = ORV_REPEAT_ALL;
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this]() { reject(); });
}

int OrvRepeatingEventDialog::Control()
{
    return exec() == QDialog::Accepted ? ZAF_DIALOG_OK : ZAF_DIALOG_CLOSE;
}
