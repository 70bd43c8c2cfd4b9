/*
 * Implements the event wizard. Prepare sends the wizard a load command that copies the event into
 * the working copy, then builds the Start page and the page set for the first category. Pages edit
 * the working copy and flush their controls when they get the store command. StoreInto writes the
 * working copy back into an event (prices as texts, persons as records, dates as start and end
 * values) and returns the event's Validate result. A category change rebuilds every page after
 * Start, and a text snapshot taken after preparing lets cancel detect changes.
 */
#include "views/editors/OrvEventWizard.h"

#include <QDateTime>
#include <QShowEvent>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "model/OrvCalReader.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/editors/OrvEventWizardPages.h"

namespace {

// Prices are texts with two decimals and a point, whatever the locale.
std::string PriceText(double value)
{
    char buffer[64];
    // With "%.2f", 3.5 becomes "3.50"; under a locale whose decimal separator is a comma, snprintf
    // would give "3,50", which the loop below turns back into "3.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

// Numeric value of a price text as the standard reading takes it: leading
// number, nothing gives 0; a decimal comma is read like a point.
double PriceValue(const std::string& text)
{
    // Works on a copy so the caller's text keeps its comma; for example "12,5" becomes "12.5" and
    // reads as 12.5.
    std::string copy = text;
    for (char& c : copy)
        if (c == ',') c = '.';
    // strtod honours the locale's decimal point; read the C form ourselves.
    double whole = 0, fraction = 0, scale = 1;
    const char* p = copy.c_str();
    while (*p == ' ') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    while (*p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            // Each fractional digit is worth a tenth of the one before: "-3.25" adds 0.2 and then
            // 0.05 to 3, and the sign is applied last, giving -3.25.
            scale /= 10;
            fraction += (*p++ - '0') * scale;
        }
    }
    double value = whole + fraction;
    return negative ? -value : value;
}

QDate DateOf(const ZafUTimeData& t)
{
    // A zero year counts as not set and gives an invalid QDate, which the pages and StoreInto
    // treat as an empty date.
    return t.Year() ? QDate(t.Year(), t.Month(), t.Day()) : QDate();
}

// A value without a time of day (not set, or a whole day) has no time.
QTime TimeOf(const OrvCalTime& t)
{
    return t.Year() && !t.dateOnly ? QTime(t.Hour(), t.Minute()) : QTime();
}

OrvCalTime TimeFrom(const QDate& date, const QTime& time)
{
    // An invalid date yields a default OrvCalTime, so an empty publish date stores as not set
    // whatever its time holds.
    if (!date.isValid()) return OrvCalTime();
    // A date with no time is stored at midnight.
    QTime t = time.isValid() ? time : QTime(0, 0);
    return OrvCalTime(date.year(), date.month(), date.day(), t.hour(), t.minute(), 0);
}

}  // namespace

int OrvEventWorkingCopy::FirstCategory() const
{
    // Returns 0 when no category is set; the page set and the end date rule both take 0 as "no
    // category".
    return categories.Count() ? categories.Item(0)->id : 0;
}

// --- page sets ---------------------------------------------------------------------

std::vector<OrvEventPageKind> OrvEventWizardPageSet(int c)
{
    using K = OrvEventPageKind;
    // The category id alone picks the page list and its order; for example, ids 301, 302 and 308
    // are the only ones with DJs and Guests pages.
    if (c >= 101 && c <= 103)
        return {K::Time, K::Location, K::Costs, K::Organizer, K::Comment, K::Flyer, K::Images, K::Downloads, K::User,
                K::End};
    if (c == 201)
        return {K::Time, K::Location, K::Costs, K::Program, K::Organizer, K::Teacher, K::Comment, K::Flyer,
                K::Images, K::Downloads, K::User, K::End};
    if ((c >= 202 && c <= 204) || (c >= 303 && c <= 307))
        return {K::Time, K::Location, K::Costs, K::Organizer, K::Program, K::Comment, K::Flyer, K::Images,
                K::Downloads, K::User, K::End};
    if (c == 301 || c == 302 || c == 308)
        return {K::Time, K::Location, K::Costs, K::Organizer, K::DJs, K::Guests, K::Program, K::Comment, K::Flyer,
                K::Images, K::Downloads, K::User, K::End};
    // Any other id, including 0, gives no pages, so the wizard then shows only its Start page.
    return {};
}

int OrvEventPageCaption(OrvEventPageKind kind)
{
    // One entry per page kind, in the enum's declaration order; the cast below indexes this array
    // directly, so every kind needs an entry here.
    static const int captions[] = {145, 136, 51, 139, 151, 152, 153, 168, 206, 54, 205, 200, 241, 240, 53};
    return captions[static_cast<int>(kind)];
}

// --- persons between the event and the editor ---

namespace {

OrvAddress AddressOf(const OrvPerson& p, const char* type)
{
    OrvAddress a;
    // The portal id and the name are copied, and the key is set to the name; type records which
    // list the address belongs to.
    a.portalId = static_cast<int>(p.id);
    a.name = p.name;
    a.key = a.name;
    a.street = p.street;
    a.city = p.city;
    a.zip = p.zip;
    a.country = p.country;
    a.phone = p.phone;
    a.url = p.url;
    a.email = p.email;
    a.room01 = p.room01;
    a.type = type;
    return a;
}

bool SameAddress(const OrvAddress& a, const OrvAddress& b)
{
    // Compares every field that AddressOf fills except key and type, so a change to any of them
    // counts as an edit.
    return a.portalId == b.portalId && a.name == b.name && a.street == b.street && a.city == b.city &&
           a.zip == b.zip && a.country == b.country && a.phone == b.phone && a.url == b.url && a.email == b.email &&
           a.room01 == b.room01;
}

// The person to store: the original when the editor left it as loaded.
OrvPerson PersonToStore(const OrvAddress& edited, const OrvPerson* original, const char* type)
{
    // The loaded record is kept when the address built from it again equals the edited one, so an
    // untouched person is stored as it was loaded rather than rebuilt from the address.
    if (original && SameAddress(edited, AddressOf(*original, type))) return *original;
    return edited.Person();
}

std::vector<OrvPerson> PersonsToStore(const std::vector<OrvAddress>& edited, const std::vector<OrvPerson>& original,
                                      const char* type)
{
    std::vector<OrvPerson> out;
    // Edited and loaded persons are matched by position: after a removal, later entries meet a
    // different original, fail the comparison and are stored from their edited address; entries
    // beyond the originals have none.
    for (std::size_t i = 0; i < edited.size(); ++i)
        out.push_back(PersonToStore(edited[i], i < original.size() ? &original[i] : nullptr, type));
    return out;
}

void LoadRows(const OrvCalTableList& from, std::vector<std::pair<std::string, std::string>>& to)
{
    to.clear();
    for (int i = 0; i < from.Count(); ++i) {
        std::pair<std::string, std::string> row;
        row.first = from.Row(i)->col1;
        row.second = from.Row(i)->col2;
        to.push_back(row);
    }
}

void StoreRows(const std::vector<std::pair<std::string, std::string>>& from, OrvCalTableList& to)
{
    // The target list is emptied first, so it ends up holding exactly the working rows, in order.
    to.Destroy();
    for (const auto& row : from) to.Add(new OrvCalTableElement(row.first, row.second));
}

}  // namespace

// --- wizard --------------------------------------------------------------------

OrvEventWizard::OrvEventWizard(OrvCalendarComponent* event, OrvEventDate* occurrence, int editMode,
                               int openingCommand, const OrvEventWizardServices& services, QWidget* parent)
    : OrvWizard(parent), event_(event), occurrence_(occurrence), editMode_(editMode), opening_(openingCommand),
      services_(services)
{
    setWindowTitle(OrvQString(OrvText(154)));
    setModal(true);
    // A null event is replaced by an empty one that the destructor deletes unless TakeEvent has
    // handed it over.
    if (!event_) {
        event_ = new OrvVEVENT;
        ownsEvent_ = true;
    }
}

OrvEventWizard::~OrvEventWizard()
{
    if (ownsEvent_) delete event_;
}

OrvCalendarComponent* OrvEventWizard::TakeEvent()
{
    // After this the destructor no longer deletes the event, and the caller becomes responsible
    // for it.
    ownsEvent_ = false;
    return event_;
}

void OrvEventWizard::SetPresetScene(int id, const std::string& name)
{
    presetSceneId_ = id;
    presetSceneName_ = name;
}

bool OrvEventWizard::Restricted() const
{
    // Client state 0 is the restricted case.
    return OrvCalendarConfig::Get()->GetClientState() == 0;
}

bool OrvEventWizard::EndDateEditable() const
{
    const OrvCategoryRow* row = OrvCalendarConfig::Get()->GetCategoryRow(work_.FirstCategory());
    // Needs a configured row for the first category with a nonzero id and an endDate value of 2;
    // with no category or no row, the end date follows the start date.
    return row && row->id != 0 && row->endDate == 2;
}

void OrvEventWizard::Prepare()
{
    // The guard makes Prepare safe to call again, as Control does on every run.
    if (prepared_) return;
    prepared_ = true;
    // The load command must come before AddPageSet, because the page set depends on the categories
    // that LoadWorkingCopy reads.
    OrvSendEvent(this, OrvEvent(ORV_EWIZ_LOAD));
    start_ = new OrvWizardPage_Start(this);
    AddPage(start_);
    AddPageSet();
    Initialise();
    // The snapshot is taken after the pages are set up, so HasChanges compares against the wizard
    // as first shown.
    openedText_ = WorkingText();
}

std::string OrvEventWizard::WorkingText()
{
    // Writing into a clone leaves the edited event untouched; the Validate result of StoreInto is
    // ignored here, and a failed clone gives an empty text.
    std::unique_ptr<OrvCalendarComponent> copy(event_->Clone());
    if (!copy) return std::string();
    StoreInto(*copy);
    return OrvComponentText(*copy, OrvWriteMode::Local);
}

bool OrvEventWizard::HasChanges()
{
    // Before Prepare there is no snapshot, so there are no changes.
    return prepared_ && WorkingText() != openedText_;
}

bool OrvEventWizard::ConfirmCancel()
{
    if (!HasChanges()) return true;
    const QString title = OrvQString(OrvText(363));
    const QString text = OrvQString(OrvText(365));
    // The confirm hook replaces the question box when set; cancelling goes ahead on true.
    if (services_.confirm) return services_.confirm(title, text);
    return OrvMessageWindow::Ask(this, title, text);
}

bool OrvEventWizard::EndBeforeStart() const
{
    if (!work_.startDate.isValid() || !work_.endDate.isValid()) return false;
    // Without both times only the days count.
    if (!work_.startTime.isValid() || !work_.endTime.isValid()) return work_.endDate < work_.startDate;
    return QDateTime(work_.endDate, work_.endTime) < QDateTime(work_.startDate, work_.startTime);
}

int OrvEventWizard::Control()
{
    Prepare();
    return OrvWizard::Control();
}

void OrvEventWizard::AddPageSet()
{
    // Each call adds pages, so the category handler removes the old set before calling this again.
    for (OrvEventPageKind kind : OrvEventWizardPageSet(work_.FirstCategory()))
        AddPage(OrvCreateEventWizardPage(this, kind));
}

void OrvEventWizard::LoadWorkingCopy()
{
    OrvCalendarComponent& e = *event_;
    work_.title = e.summary;
    work_.slogan = e.slogan;
    work_.userCategory = e.userCategory;
    work_.description = e.description;
    work_.scenes.Destroy();
    work_.scenes.AppendCopies(e.scenes);
    work_.categories.Destroy();
    work_.categories.AppendCopies(e.categories);
    // The preset category applies only when the event brings none.
    if (work_.categories.Count() == 0 && presetCategory_)
        work_.categories.Append(presetCategory_, OrvCalendarConfig::CategoryName(presetCategory_));
    work_.images.CopyFrom(e.Extra().images);
    work_.downloads.CopyFrom(e.Extra().downloads);
    LoadRows(e.Extra().programme, work_.programme);
    LoadRows(e.Extra().costTable, work_.costTable);

    work_.price1 = PriceValue(e.cost.perUnit);
    work_.price2 = PriceValue(e.cost.vvk);
    work_.price3 = PriceValue(e.cost.ak);
    work_.costText = e.cost.text;
    work_.free = e.cost.free;
    work_.useTable = e.cost.useTable;
    work_.units = e.cost.units;
    work_.minutes = e.cost.minutes;

    work_.originalLocation = e.locationRecord;
    work_.location = AddressOf(e.locationRecord, "location");
    work_.originalOrganizers = e.organizers;
    work_.originalDjs = e.Extra().djs;
    work_.originalGuests = e.Extra().guests;
    work_.organizers.clear();
    work_.djs.clear();
    work_.guests.clear();
    for (const OrvPerson& p : e.organizers) work_.organizers.push_back(AddressOf(p, "organizer"));
    for (const OrvPerson& p : e.Extra().djs) work_.djs.push_back(AddressOf(p, "dj"));
    for (const OrvPerson& p : e.Extra().guests) work_.guests.push_back(AddressOf(p, "guest"));

    // A new event counts as fresh only when it is opened with the create command, has no
    // occurrence and has no start yet.
    bool fresh = opening_ == ORV_OPEN_CREATE && !occurrence_ && !e.dtStart.IsSet();
    if (fresh) {
        // Both dates take the preset date when its year is set, otherwise today.
        work_.startDate = work_.endDate = DateOf(presetDate_.Year() ? presetDate_ : ZafUTimeData::Now());
        // Nobody chose a time yet: the fields stay empty.
        work_.startTime = work_.endTime = QTime();
        if (work_.scenes.Count() == 0 && presetSceneId_) work_.scenes.Append(presetSceneId_, presetSceneName_);
    } else {
        work_.startDate = DateOf(e.dtStart);
        work_.startTime = TimeOf(e.dtStart);
        work_.endDate = e.dtEnd.IsSet() ? DateOf(e.dtEnd) : work_.startDate;
        // A whole-day end names the day after the last one.
        if (e.dtEnd.IsSet() && e.dtEnd.dateOnly && work_.endDate > work_.startDate)
            work_.endDate = work_.endDate.addDays(-1);
        work_.endTime = e.dtEnd.IsSet() ? TimeOf(e.dtEnd) : QTime();
    }
    work_.publishUpDate = DateOf(e.publish.publishUp);
    work_.publishUpTime = TimeOf(e.publish.publishUp);
    work_.publishDownDate = DateOf(e.publish.publishDown);
    work_.publishDownTime = TimeOf(e.publish.publishDown);
    work_.rule = e.rrule;
    // Runs last, so the default location replaces the one just loaded and the default organizer is
    // appended after any loaded organizers.
    if (fresh) ApplyNewEventDefaults();
}

void OrvEventWizard::ApplyNewEventDefaults()
{
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    for (int entry = 1; entry <= 2; ++entry) {
        int id = 0;
        std::string name;
        // Entry 1 is the default location and entry 2 the default organizer; either is skipped
        // when the configuration returns nonzero or an id of 0.
        if (config->GetDefault(entry, id, name) != 0 || id == 0) continue;
        OrvAddress person;
        // Nothing is applied when the readPerson hook is unset or cannot read the record.
        if (!services_.readPerson || !services_.readPerson(id, person)) continue;
        if (entry == 1) {
            person.type = "location";
            work_.location = person;
        } else {
            person.type = "organizer";
            work_.organizers.push_back(person);
        }
    }
}

void OrvEventWizard::KeepTimesConsistent(bool startChanged)
{
    auto minutes = [](const QTime& t) { return t.hour() * 60 + t.minute(); };
    // When the end date is not editable, the date that did not change is forced to match the one
    // that did.
    bool fixedEnd = !EndDateEditable();
    // A time that is not set is neither earlier nor later than another.
    const bool bothTimes = work_.startTime.isValid() && work_.endTime.isValid();
    if (startChanged) {
        if (fixedEnd) work_.endDate = work_.startDate;
        // For example, on one day with start 20:00 and end 18:00, a changed start moves the end to
        // 20:00, while a changed end would move the start to 18:00.
        if (bothTimes && work_.startDate == work_.endDate && minutes(work_.endTime) < minutes(work_.startTime))
            work_.endTime = work_.startTime;
    } else {
        if (fixedEnd) work_.startDate = work_.endDate;
        if (bothTimes && work_.startDate == work_.endDate && minutes(work_.endTime) < minutes(work_.startTime))
            work_.startTime = work_.endTime;
    }
}

int OrvEventWizard::ValidationMessage(int result)
{
    switch (result) {
    case -127: return 243;
    case -128: return 244;
    case -129: return 245;
    case -130: return 246;
    case -131: return 247;
    case -132: return 248;
    // Results without a mapping show no message, so Finish leaves the wizard open without saying
    // why.
    default: return 0;
    }
}

int OrvEventWizard::Store()
{
    return StoreInto(*event_);
}

int OrvEventWizard::StoreInto(OrvCalendarComponent& e)
{
    // Every page first flushes its controls into the working copy, so the values written below are
    // the ones on screen.
    for (int i = 0; i < Pages().Count(); ++i) OrvSendEvent(Pages().Page(i), OrvEvent(ORV_EWIZ_STORE));
    e.summary = work_.title;
    e.slogan = work_.slogan;
    e.userCategory = work_.userCategory;
    // Copies, so that a second finish after a failed validation still
    // finds the working lists.
    e.Extra().images.CopyFrom(work_.images);
    e.Extra().downloads.CopyFrom(work_.downloads);
    StoreRows(work_.programme, e.Extra().programme);
    e.locationRecord = PersonToStore(work_.location, &work_.originalLocation, "location");
    e.organizers = PersonsToStore(work_.organizers, work_.originalOrganizers, "organizer");
    e.Extra().djs = PersonsToStore(work_.djs, work_.originalDjs, "dj");
    e.Extra().guests = PersonsToStore(work_.guests, work_.originalGuests, "guest");

    OrvCost cost;
    cost.perUnit = PriceText(work_.price1);
    cost.vvk = PriceText(work_.price2);
    cost.ak = PriceText(work_.price3);
    cost.free = work_.free;
    cost.useTable = work_.useTable;
    cost.text = work_.costText;
    cost.units = work_.units;
    cost.minutes = work_.minutes;
    // All three prices are written as texts with two decimals and a point, which PriceValue reads
    // back to the same number.
    e.SetCost(0, cost);

    StoreRows(work_.costTable, e.Extra().costTable);
    e.scenes.Destroy();
    e.scenes.AppendCopies(work_.scenes);
    e.categories.Destroy();
    e.categories.AppendCopies(work_.categories);

    // The zone or whole day the times were written in stays with them. A
    // start without a time is a whole day; an end without a time on the
    // start's day is no end of its own, on a later day it ends that whole
    // day (a whole-day end names the day after).
    if (work_.startTime.isValid()) {
        // SetKeepingForm writes the new date and time while keeping the value's form.
        e.dtStart.SetKeepingForm(TimeFrom(work_.startDate, work_.startTime));
    } else {
        e.dtStart.Clear();
        // The value is cleared before a plain midnight value is assigned, and it is marked
        // date-only only when a start date exists.
        e.dtStart = TimeFrom(work_.startDate, QTime(0, 0));
        e.dtStart.dateOnly = work_.startDate.isValid();
    }
    if (work_.endTime.isValid()) {
        e.dtEnd.SetKeepingForm(TimeFrom(work_.endDate, work_.endTime));
    } else if (!work_.endDate.isValid() || work_.endDate <= work_.startDate) {
        // With no end time, an end date on or before the start day, or an empty one, leaves the
        // event without an end.
        e.dtEnd.Clear();
    } else {
        const bool wholeDays = e.dtStart.dateOnly;
        e.dtEnd.Clear();
        // For a whole-day start from the 10th ending on the 12th, the end is stored as the 13th
        // date-only; with a timed start, the end is stored at midnight of the 12th.
        e.dtEnd = TimeFrom(wholeDays ? work_.endDate.addDays(1) : work_.endDate, QTime(0, 0));
        e.dtEnd.dateOnly = wholeDays;
    }
    // Every store marks the event as published, whatever its state was on loading.
    e.publish.state = ORV_PUBLISH_PUBLISHED;
    e.publish.publishUp = TimeFrom(work_.publishUpDate, work_.publishUpTime);
    e.publish.publishDown = TimeFrom(work_.publishDownDate, work_.publishDownTime);
    e.rrule = work_.rule;
    e.description = work_.description;
    return e.Validate();
}

void OrvEventWizard::Finish()
{
    // The pages are flushed first so that the end-before-start check sees the values on screen.
    for (int i = 0; i < Pages().Count(); ++i) OrvSendEvent(Pages().Page(i), OrvEvent(ORV_EWIZ_STORE));
    if (EndBeforeStart()) {
        // Nothing is stored; the user sees the fields to correct.
        for (int i = 0; i < Pages().Count(); ++i)
            if (auto* page = dynamic_cast<OrvEventWizardPage*>(Pages().Page(i));
                page && page->Kind() == OrvEventPageKind::Time)
                ShowPage(i);
        // The wizard stays open, showing the last Time page found.
        OrvMessageWindow::Show(this, OrvQString(OrvText(400)), OrvQString(OrvText(366)));
        return;
    }
    // Store writes the working copy into the event and returns its Validate result; only 0 and 1
    // close the wizard as accepted.
    int result = Store();
    if (result == 0 || result == 1) {
        done(QDialog::Accepted);
        return;
    }
    if (int text = ValidationMessage(result))
        OrvMessageWindow::Show(this, OrvQString(OrvText(400)), OrvQString(OrvText(text)));
}

int OrvEventWizard::Event(const OrvEvent& event)
{
    switch (event.type) {
    case ORV_EWIZ_LOAD:
        LoadWorkingCopy();
        return event.type;
    case ORV_EWIZ_CATEGORY: {
        // The id replaces all categories; 0 leaves none, which gives the empty page set.
        int id = static_cast<int>(event.value);
        work_.categories.Destroy();
        if (id) work_.categories.Append(id, OrvCalendarConfig::CategoryName(id));
        // Every page after the Start page is removed before the new set is added, and all pages
        // then reload from the working copy.
        RemovePagesAfter(0);
        AddPageSet();
        for (int i = 0; i < Pages().Count(); ++i) OrvSendEvent(Pages().Page(i), OrvEvent(ORV_WIZ_REFRESH));
        if (start_) start_->Rebuild();
        return event.type;
    }
    case ORV_EWIZ_SCENE: {
        int id = static_cast<int>(event.value);
        work_.scenes.Destroy();
        // The scene id replaces all scenes, and its name comes from the configuration.
        if (id) work_.scenes.Append(id, OrvCalendarConfig::Get()->GetSceneName(id));
        return event.type;
    }
    case ORV_EWIZ_START_CHANGED:
    case ORV_EWIZ_END_CHANGED:
        KeepTimesConsistent(event.type == ORV_EWIZ_START_CHANGED);
        return event.type;
    case ORV_EWIZ_STORE:
        // The store command is forwarded to every page in order.
        for (int i = 0; i < Pages().Count(); ++i) OrvSendEvent(Pages().Page(i), event);
        return event.type;
    default:
        return OrvWizard::Event(event);
    }
}

// --- page base ----------------------------------------------------------------------

OrvEventWizardPage::OrvEventWizardPage(OrvEventWizard* wizard, OrvEventPageKind kind)
    : OrvWizardPage(nullptr), wizard_(wizard), kind_(kind)
{
    SetCaption(OrvText(OrvEventPageCaption(kind)));
    // Start and End pages get level 2 and all other pages level 1.
    SetLevel(kind == OrvEventPageKind::Start || kind == OrvEventPageKind::End ? 2 : 1);
}

int OrvEventWizardPage::Event(const OrvEvent& event)
{
    // A refresh reloads the controls before the base class handles the event.
    if (event.type == ORV_WIZ_REFRESH) Reload();
    return OrvWizardPage::Event(event);
}

void OrvEventWizardPage::showEvent(QShowEvent* event)
{
    // Other pages may have changed the working copy meanwhile.
    Reload();
    OrvWizardPage::showEvent(event);
}
