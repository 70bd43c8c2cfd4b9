/*
 * Creates and edits calendar events through the event wizard and publishes them to a web portal.
 * Each entry point checks its context and runs the wizard. On confirmation it stores the event in
 * the context's calendar, rebuilds occurrences and notifies listeners, then uploads the event.
 * Only after a successful upload does it transfer the event's changed images and downloads. The
 * OrvEventEditContext carries every collaborator, and each of its optional hooks, when set,
 * replaces the default dialog, wizard run, upload or login. Editing a repeating event first asks
 * whether to change only the chosen date or the whole series.
 */
#include "views/editors/OrvEventEditing.h"

#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvQtText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <memory>
#include <sstream>

#include "app/OrvCalendarConfig.h"
#include "base/OrvImageData.h"
#include "base/OrvText.h"
#include "model/OrvCalReader.h"
#include "platform/qt/OrvMessageWindow.h"
#include "portal/OrvWebServiceJoomla.h"
#include "views/OrvSharedDate.h"
#include "views/editors/OrvEventRRuleDialog.h"

namespace {

bool Repeats(const OrvCalendarComponent* event)
{
    // A null event counts as not repeating; for a non-null event the rrule pointer is dereferenced
    // unchecked, so it must be set.
    return event && event->rrule->frequency != ORV_FREQ_NONE && event->rrule->frequency != ORV_FREQ_ONCE;
}

int Ask(const OrvEventEditContext& c, int command, const std::string& summary, int& value)
{
    // Without the hook a modal dialog under c.parent is shown, and its Value is copied into value
    // even when the dialog was cancelled.
    if (c.askRepeating) return c.askRepeating(command, summary, value);
    OrvRepeatingEventDialog dialog(command, summary, c.parent);
    int result = dialog.Control();
    value = dialog.Value();
    return result;
}

int Run(const OrvEventEditContext& c, OrvEventWizard& wizard)
{
    return c.runWizard ? c.runWizard(wizard) : wizard.Control();
}

bool ScenesConfigured(const OrvEventEditContext& c)
{
    // With no scene configured the user sees a message and the new and edit entry points return -1
    // before opening any wizard.
    OrvEventSceneList* scenes = OrvCalendarConfig::Get()->GetEventSceneList();
    if (scenes && scenes->Count() > 0) return true;
    OrvMessageWindow::Show(c.parent, OrvQString(OrvText(401)),
                           OrvQString(OrvText(427)));
    return false;
}

void Changed(const OrvEventEditContext& c)
{
    // Occurrences are rebuilt before the broadcast so listeners already see the new dates.
    c.calendar->RebuildOccurrences();
    if (c.broadcastChange) c.broadcastChange();
}

// Rooms of a location from its portal record's "params" lines.
std::vector<std::string> RoomsOf(const json::Object& person)
{
    std::vector<std::string> rooms;
    const json::String& params = person["params"];
    std::istringstream lines(params.Value());
    std::string line;
    std::vector<std::pair<std::string, std::string>> found;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each line is split at its first '=', so "ROOM01=Hall" gives ("ROOM01", "Hall"), and a
        // line without '=' becomes a key with an empty value.
        found.emplace_back(line.substr(0, line.find('=')),
                           line.find('=') == std::string::npos ? "" : line.substr(line.find('=') + 1));
    }
    // Keys are looked up in order ROOM01, ROOM02 and so on, and the scan stops at the first
    // missing number. ROOM01 plus ROOM03 yields only ROOM01's room, while a repeated key adds each
    // of its values.
    for (int n = 1; n <= 99; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "ROOM%02d", n);
        bool any = false;
        for (const auto& f : found)
            if (f.first == key) {
                rooms.push_back(f.second);
                any = true;
            }
        if (!any) break;
    }
    return rooms;
}

std::string NewUID()
{
    // The static counter separates UIDs made within the same millisecond by one process, and the
    // process id separates concurrent processes.
    static unsigned counter = 0;
    ZafUTimeData now = ZafUTimeData::Now();
    char uid[96];
    std::snprintf(uid, sizeof uid, "orv-%04d%02d%02d%02d%02d%02d%03d-%u-%d@orvcalendar", now.Year(), now.Month(),
                  now.Day(), now.Hour(), now.Minute(), now.Second(), now.Milliseconds(), ++counter,
                  static_cast<int>(QCoreApplication::applicationPid()));
    return uid;
}

int Upload(const OrvEventEditContext& c, OrvCalendarComponent* event)
{
    // The upload hook, when set, replaces the portal upload; both return 0 on success.
    return c.upload ? c.upload(event) : OrvUploadEvent(c, event);
}

// Adds an event below the calendar's first calendar block, creating one for
// an empty calendar so that the new event is not lost; gives it a UID.
void AddToCalendar(OrvCalendar& calendar, OrvCalendarComponent* event)
{
    // An event that already has a UID keeps it.
    if (event->uid.empty()) event->uid = NewUID();
    calendar.AdoptEvent(event);
}

}  // namespace

OrvEventWizardServices OrvPortalWizardServices(const OrvEventEditContext& c)
{
    // The choosers and confirm are always passed through, but the portal services stay empty when
    // the context has no portal.
    OrvEventWizardServices s;
    s.choosePerson = c.choosePerson;
    s.chooseFile = c.chooseFile;
    s.confirm = c.confirm;
    if (!c.portal) return s;
    OrvWebServiceJoomla* portal = c.portal;
    auto login = c.ensureLogin;
    // The lambdas capture the portal pointer, so the portal must outlive the returned services;
    // each request first runs the login hook if present.
    s.readPerson = [portal, login](int id, OrvAddress& person) {
        if (login) login();
        return portal->PersonReadAddress(id, "", person) == 0;
    };
    s.locationRooms = [portal, login](int id) {
        if (login) login();
        json::Object person;
        // A failed portal read yields an empty room list rather than an error.
        if (portal->PersonRead(id, "", person) != 0) return std::vector<std::string>();
        return RoomsOf(person);
    };
    s.fetchFile = [portal, login](int eventId, const std::string& name, std::string& path) {
        if (login) login();
        return portal->EventGetFile(eventId, name.c_str(), path) == 0;
    };
    return s;
}

int OrvUploadEvent(const OrvEventEditContext& c, OrvCalendarComponent* event)
{
    // Returns -1 without portal or event, otherwise the portal's status, where 0 means success.
    if (!c.portal || !event) return -1;
    const std::string text = OrvComponentText(*event);
    if (c.ensureLogin) c.ensureLogin();
    int id = 0;
    int result = c.portal->UploadEvent(event->name.c_str(), text, id);
    // The portal id is kept only on success with a nonzero id, because file transfer skips events
    // whose eventId is 0.
    if (result == 0 && id != 0) event->eventId = id;
    return result;
}

std::string OrvTransferName(const std::string& name, const std::string& source)
{
    // Only the file name is searched for the last dot, so directory dots are ignored. Name
    // "poster" with source "/tmp/a.b.jpg" gives "poster.jpg", and a source without a dot gives
    // "poster".
    std::string file = QFileInfo(QString::fromStdString(source)).fileName().toStdString();
    std::size_t dot = file.rfind('.');
    return name + (dot == std::string::npos ? std::string() : file.substr(dot));
}

int OrvFitImageForUpload(const std::string& source, const std::string& target, int* width, int* height)
{
    OrvImageData image(source);
    if (!image.LoadImage() || !image.HasImage()) return -1;
    int w = image.ImageWidth(), h = image.ImageHeight();
    if (w <= 0 || h <= 0) return -1;
    // Returning 100 means the image already fits and target is not written, so the caller uploads
    // the source itself.
    if (w <= 650 && h <= 650) {
        if (width) *width = w;
        if (height) *height = h;
        return 100;
    }
    // The smaller ratio keeps the aspect ratio. For 1300x975 the factor is min(0.5, 0.667) = 0.5,
    // giving 650x487 after truncation.
    double factor = std::min(650.0 / w, 650.0 / h);
    int nw = static_cast<int>(w * factor), nh = static_cast<int>(h * factor);
    if (image.Resize(nw, nh, ORV_RESAMPLE_SMOOTH) != 0) return -1;
    if (image.Save(target, 75) != 0) return -1;
    if (width) *width = nw;
    if (height) *height = nh;
    return 0;
}

int OrvTransferEventFiles(const OrvEventEditContext& c, OrvCalendarComponent* event,
                          const std::vector<std::string>& clearedImages,
                          const std::vector<std::string>& clearedDownloads)
{
    // Without portal or portal id nothing is sent, and 0 is returned as "no failures".
    if (!c.portal || !event || event->eventId == 0) return 0;
    if (c.ensureLogin) c.ensureLogin();
    int failures = 0;
    std::string cache = OrvCalendarConfig::Get()->GetCacheDirectory();
    // The cache directory holds scaled copies of images before upload.
    QDir().mkpath(QString::fromStdString(cache));
    auto transfer = [&](OrvCalImageList& list, bool scale) {
        for (int i = 0; i < list.Count(); ++i) {
            OrvCalImageElement* e = list.Element(i);
            // Only elements flagged changed are sent; an empty url marks a removed file, which is
            // deleted on the portal.
            if (!e->changed) continue;
            int result;
            if (e->url.empty()) {
                result = c.portal->EventDelFile(event->eventId, e->name.c_str());
            } else {
                std::string name = OrvTransferName(e->name, e->url);
                std::string file = e->url;
                if (scale) {
                    std::string copy = cache + "/" + name;
                    // A fit of 0 uploads the scaled copy, 100 uploads the original, and a negative
                    // value counts a failure and skips the element with its changed flag still
                    // set.
                    int fit = OrvFitImageForUpload(e->url, copy);
                    if (fit == 0) file = copy;
                    else if (fit < 0) {
                        ++failures;
                        continue;
                    }
                }
                result = c.portal->EventSetFile(name.c_str(), event->eventId, file.c_str());
            }
            // Clearing the flag only on success leaves failed files marked for a later transfer.
            if (result == 0) e->changed = 0;
            else ++failures;
        }
    };
    // Images are scaled to fit before upload; downloads are sent unchanged.
    transfer(event->Extra().images, true);
    transfer(event->Extra().downloads, false);
    // Files the wizard cleared are deleted on the portal as well, and each failed delete counts.
    for (const std::string& name : clearedImages)
        if (c.portal->EventDelFile(event->eventId, name.c_str()) != 0) ++failures;
    for (const std::string& name : clearedDownloads)
        if (c.portal->EventDelFile(event->eventId, name.c_str()) != 0) ++failures;
    // The result is the number of failed portal operations, not a status code.
    return failures;
}

int OrvNewEvent(const OrvEventEditContext& c, const ZafUTimeData& day, int category)
{
    if (!c.calendar || !ScenesConfigured(c)) return -1;
    OrvEventWizard wizard(nullptr, nullptr, ORV_EDIT_NEW, ORV_OPEN_CREATE, OrvPortalWizardServices(c), c.parent);
    // A day with Year 0 means no date was given, so the shared date is used.
    wizard.SetPresetDate(day.Year() ? day : OrvSharedDate::Instance()->Get());
    if (category) wizard.SetPresetCategory(category);
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    if (int scene = config->GetDefaultSceneID()) wizard.SetPresetScene(scene, config->GetSceneName(scene));
    wizard.Prepare();
    if (Run(c, wizard) != ZAF_DIALOG_OK) return -1;
    // The wizard gives up the event here, and AddToCalendar hands it on to the calendar.
    OrvCalendarComponent* event = wizard.TakeEvent();
    AddToCalendar(*c.calendar, event);
    Changed(c);
    // The event stays in the calendar even when the upload fails, and the function still returns
    // 0.
    if (Upload(c, event) == 0) {
        OrvTransferEventFiles(c, event, wizard.Work().clearedImages, wizard.Work().clearedDownloads);
        Changed(c);
    }
    return 0;
}

int OrvOpenEmptyWizard(const OrvEventEditContext& c)
{
    // Lets the user look through the pages; the event is thrown away.
    OrvEventWizard wizard(nullptr, nullptr, ORV_EDIT_NEW, ORV_OPEN_CREATE, OrvPortalWizardServices(c), c.parent);
    wizard.SetPresetDate(OrvSharedDate::Instance()->Get());
    wizard.Prepare();
    return Run(c, wizard);
}

int OrvEditEventDate(const OrvEventEditContext& c, OrvEventDate* date)
{
    if (!c.calendar || !date || !date->event || !ScenesConfigured(c)) return -1;
    OrvCalendarComponent* series = date->event;
    // A non-repeating event is always edited as a whole.
    int choice = ORV_REPEAT_ALL;
    if (Repeats(series)) {
        int value = 0;
        // Cancelling the scope question returns -1 with nothing changed.
        if (Ask(c, ORV_OPEN_EDIT, series->summary, value) != ZAF_DIALOG_OK) return -1;
        choice = value;
    }
    if (choice == ORV_REPEAT_ONLY_THIS) {
        // A detached copy for this date, without recurrence and portal id.
        std::unique_ptr<OrvEventDate> copy(date->Copy());
        if (!copy) return -1;
        // The unique_ptr frees the copied event if the wizard is cancelled before it reaches the
        // calendar.
        std::unique_ptr<OrvCalendarComponent> single(copy->event);
        // The copy takes the chosen occurrence's own start and end instead of the series' first
        // dates.
        single->dtStart.SetKeepingForm(date->start);
        single->dtEnd.SetKeepingForm(date->end);
        // A new event of its own: the portal keys events by id, this
        // computer by UID, and the series keeps both of its own.
        single->eventId = 0;
        single->uid = NewUID();
        single->DropRecurrence();   // the series' rules and further dates stay with it
        single->recurrenceId.Reset();
        OrvEventWizard wizard(single.get(), date, ORV_EDIT_OCCURRENCE, ORV_OPEN_EDIT, OrvPortalWizardServices(c),
                              c.parent);
        wizard.Prepare();
        if (Run(c, wizard) != ZAF_DIALOG_OK) return -1;
        // The exception date is added only after confirmation, so a cancel leaves the series
        // untouched.
        OrvCalendar::AddExceptionDate(series, *date);
        OrvCalendarComponent* event = single.release();
        AddToCalendar(*c.calendar, event);
        Changed(c);
        // The series is uploaded again so the portal gets its new exception date; that result is
        // ignored.
        Upload(c, series);
        if (Upload(c, event) == 0)
            OrvTransferEventFiles(c, event, wizard.Work().clearedImages, wizard.Work().clearedDownloads);
        Changed(c);
        return 0;
    }
    // The wizard edits the series in place, so nothing new is added to the calendar.
    OrvEventWizard wizard(series, date, ORV_EDIT_SERIES, ORV_OPEN_EDIT, OrvPortalWizardServices(c), c.parent);
    wizard.Prepare();
    if (Run(c, wizard) != ZAF_DIALOG_OK) return -1;
    std::vector<std::string> clearedImages = wizard.Work().clearedImages;
    std::vector<std::string> clearedDownloads = wizard.Work().clearedDownloads;
    Changed(c);
    if (Upload(c, series) == 0) OrvTransferEventFiles(c, series, clearedImages, clearedDownloads);
    Changed(c);
    return 0;
}
