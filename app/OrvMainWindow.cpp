/*
 * Runs the program's main window: it owns the plug-in host, the calendar document and the portal
 * client, builds menus, tool bar, status line and top area on first show, and dispatches every
 * OrvEvent command in Event. Portal commands that arrive while a request is running are posted
 * again until it has ended. Local edits go through UploadChange: each is recorded in localChanges_
 * and written to disk before the portal is asked, and removed only when the upload succeeds;
 * downloads and imports put these pending events back over the portal's copies. New events whose
 * upload got no answer stay in uncertain_ until a download of the user's own calendar tells their
 * portal ids.
 */
#include "OrvMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>
#include <QHeaderView>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "OrvAboutDialog.h"
#include "OrvCalendarConfig.h"
#include "OrvLanguageLib.h"
#include "OrvPluginHost.h"
#include "base/OrvDatabase.h"
#include "base/OrvText.h"
#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvPortalSession.h"
#include "portal/ui/OrvHTTPClientWindow.h"
#include "portal/ui/OrvLoginDialog.h"
#include "views/OrvCalendarTable.h"
#include "views/OrvSharedDate.h"
#include "views/editors/OrvEventRRuleDialog.h"
#include "views/editors/OrvCalQuery.h"
#include "views/editors/OrvCalendarManager.h"
#include "views/editors/OrvConfigDialog.h"
#include "views/editors/OrvEventEditing.h"
#include "views/editors/OrvPortalDialogs.h"
#include "portal/OrvImportNormaliser.h"
#include "portal/ui/OrvImportRegisterWindow.h"
#include "portal/ui/OrvWebPersonDialog.h"

namespace {
// Set by the constructor and cleared by the destructor only while it still points at that window;
// Instance returns it.
OrvMainWindow* mainWindow = nullptr;

// Text numbers of the main window's own messages.
constexpr int TEXT_LEFT_AREA = 302;
constexpr int TEXT_BOTTOM_AREA = 303;
constexpr int TEXT_CONNECTED = 304;
constexpr int TEXT_LOGGED_IN = 305;
constexpr int TEXT_NOT_LOGGED_IN = 306;
constexpr int TEXT_EVENT_DATES = 307;
constexpr int TEXT_DOWNLOAD_FAILED = 308;
constexpr int TEXT_ICS_FILES = 309;
constexpr int TEXT_UPLOAD_FAILED = 310;
constexpr int TEXT_DELETE_FAILED = 311;
constexpr int TEXT_SETUP_TITLE = 314;
constexpr int TEXT_SETUP_QUESTION = 315;
constexpr int TEXT_SETUP_KEPT = 316;
constexpr int TEXT_SETUP_NOT_ANNOUNCED = 317;
constexpr int TEXT_SETUP_UNTRUSTED = 318;
constexpr int TEXT_SETUP_CHANGED = 319;
constexpr int TEXT_SETUP_DECLINED = 320;
constexpr int TEXT_SETUP_START_FAILED = 321;
constexpr int TEXT_LOGIN_FAILED = 312;
constexpr int TEXT_UNREACHABLE = 340;
constexpr int TEXT_TIMEOUT = 341;
constexpr int TEXT_INCOMPLETE = 342;
constexpr int TEXT_TOO_LARGE = 343;
constexpr int TEXT_CANCELLED = 344;
constexpr int TEXT_STORAGE = 345;
constexpr int TEXT_PORTAL_SAYS = 346;
constexpr int TEXT_KEPT_LOCALLY = 347;
constexpr int TEXT_STATUS_UNREACHABLE = 348;
constexpr int TEXT_STATUS_PENDING = 349;
constexpr int TEXT_ONE_EVENT_DATE = 411;
constexpr int TEXT_ONE_PENDING = 412;
constexpr int TEXT_LANGUAGE_AFTER_RESTART = 413;
constexpr int TEXT_STARTUP_UNREACHABLE = 350;
constexpr int TEXT_LOCAL_KEPT_OVER_PORTAL = 351;
constexpr int TEXT_CHANGES_UPLOADED = 352;
constexpr int TEXT_COMMAND_FAILED = 353;
constexpr int TEXT_QUESTION = 363;
constexpr int TEXT_CONFIRM_DELETE = 364;
constexpr int TEXT_NO_IMPORT_PROFILE = 334;
constexpr int TEXT_EXPORT_TITLE = 335;
constexpr int TEXT_IMPORT_TITLE = 336;

QString Text(int number) { return OrvQString(OrvText(number)); }

// "%s" and "%d" texts of the language library, filled in.
QString TextWith(int number, const QString& value)
{
    QString text = Text(number);
    // Only one kind of placeholder is filled, "%s" before "%d", and every occurrence of it takes
    // the same value.
    if (text.contains(QLatin1String("%s"))) return text.replace(QLatin1String("%s"), value);
    if (text.contains(QLatin1String("%d"))) return text.replace(QLatin1String("%d"), value);
    return text;
}

// A download that is read into the calendar without emptying it brings the
// portal's copy of events the calendar already holds; the copy replaces the
// older one (same UID and replaced date) instead of showing the event twice.
// Events the portal did not send stay as they are. The older copies are
// taken out and handed back: the occurrences still point at them until the
// caller rebuilds.
// A change the portal has not confirmed is never replaced: the portal's
// copy gives way instead (counted in keptLocal).
std::vector<std::unique_ptr<OrvCalendarComponent>> DetachSupersededEvents(OrvCalendar& calendar, int firstNewBlock,
                                                                          const OrvLocalChanges& local,
                                                                          int& keptLocal)
{
    // Every detached event is owned by this vector; the caller frees it only after rebuilding the
    // occurrences.
    std::vector<std::unique_ptr<OrvCalendarComponent>> superseded;
    std::vector<OrvCalendarComponent*> fresh, older;
    // Blocks from firstNewBlock on came from the load just made; events without UID are skipped,
    // so they neither replace nor get replaced.
    for (int i = 0; i < calendar.components.Count(); ++i) {
        OrvCalendarComponent* block = calendar.Component(i);
        if (!block->IsA(ORV_VCALENDAR)) continue;
        for (OrvElement* e = block->children.First(); e; e = e->Next()) {
            auto* event = static_cast<OrvCalendarComponent*>(e);
            if (!event->IsA(ORV_VEVENT) || event->uid.empty()) continue;
            (i >= firstNewBlock ? fresh : older).push_back(event);
        }
    }
    OrvEventIndex index;
    // Only the older events are indexed, so two fresh events of one identity do not replace each
    // other.
    for (OrvCalendarComponent* old : older) index.Add(old);
    for (OrvCalendarComponent* newer : fresh) {
        bool keep = true;
        for (OrvCalendarComponent* old : index.Find(*newer)) {
            // When any partner is pending locally the fresh copy gives way, yet partners that are
            // not pending are still detached.
            if (local.Contains(*old)) {
                keep = false;
            } else {
                OrvDetachEvent(calendar, old);
                superseded.emplace_back(old);
                // Taken out of the index so that a later fresh event does not detach it a second
                // time.
                index.Remove(old);
            }
        }
        if (!keep) {
            OrvDetachEvent(calendar, newer);
            superseded.emplace_back(newer);
            // Counted once per fresh copy dropped, however many pending partners it had.
            ++keptLocal;
        }
    }
    return superseded;
}

bool Repeats(const OrvCalendarComponent* event) { return event && event->rrule->frequency != 0 && event->rrule->frequency != 7; }

// The portal client in the role the document's publishing needs.
// The UID line of an event's text.
std::string UIDOfText(const std::string& text)
{
    // The event's own lines come before those of its children.
    size_t at = text.find("\nUID:");
    // Example: text holding "\nUID:abc\r\n" gives "abc"; the carriage return is dropped below.
    if (at == std::string::npos) return std::string();
    ++at;
    const size_t end = text.find('\n', at);
    // at now points at the 'U', so skipping four characters drops "UID:".
    std::string uid = text.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    if (!uid.empty() && uid.back() == '\r') uid.pop_back();
    return uid;
}

// The hook PublishAll calls for each event: it logs in through the window, refuses new events
// whose UID is held back, and reports each failed upload to the window's callback.
class MainUploader : public OrvEventUploader {
public:
    MainUploader(OrvMainWindow* window, std::set<std::string> holdBack,
                 std::function<void(const std::string&, bool)> failed)
        : window_(window), holdBack_(std::move(holdBack)), failed_(std::move(failed))
    {
    }
    int LoginIfNeeded() override { return window_->EnsureLogin(); }
    int UploadEvent(const char* componentName, const std::string& text, int& eventId) override
    {
        const std::string uid = UIDOfText(text);
        // An event counts as new when its text has no portal id line or the id is 0.
        const bool newEvent = text.find("X-ORV-EVENTID:0\n") != std::string::npos ||
                              text.find("X-ORV-EVENTID:") == std::string::npos;
        // Perhaps on the portal already, and its id not known yet.
        if (newEvent && holdBack_.count(uid)) return -1;
        // A held-back event has returned -1 before this point without reaching the failure
        // callback.
        const int result = window_->Portal()->UploadEvent(componentName, text, eventId);
        if (result != 0) failed_(uid, newEvent);
        return result;
    }

private:
    OrvMainWindow* window_;
    std::set<std::string> holdBack_;
    std::function<void(const std::string&, bool)> failed_;
};
}  // namespace

// ---------------------------------------------------------------------------
// Top area

OrvMainTopArea::OrvMainTopArea(const OrvPaneSources* sources, QWidget* parent) : QWidget(parent)
{
    OrvSetClassID(this, classID);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(5);
    scroller_ = new QScrollArea(splitter_);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(true);
    // The pane sits in a scroll area so it can be taller than the window; horizontal scrolling is
    // off, so the area's minimum width must fit the pane.
    access_ = new OrvAccessPane(sources);
    scroller_->setWidget(access_);
    // Wide enough for the pane and a scroll bar beside it.
    scroller_->setMinimumWidth(qMax(access_->minimumWidth(), access_->minimumSizeHint().width()) +
                               scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    scroller_->setMinimumHeight(60);
    work_ = new OrvWorkPane(sources, splitter_);
    splitter_->addWidget(scroller_);
    splitter_->addWidget(work_);
    // Only the work pane takes extra width when the window grows.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // position_ remembers the width of the left pane for when it is shown again.
    position_ = scroller_->minimumWidth();
    splitter_->setSizes({position_, 1000});
    layout->addWidget(splitter_);
}

int OrvMainTopArea::Event(const OrvEvent& event)
{
    if (event.type != ORV_CMD_TOGGLE_LEFT) return 0;
    if (leftShown_) {
        // The width at the moment of hiding becomes the one restored; value keeps the last one
        // when sizes is empty.
        position_ = splitter_->sizes().value(0, position_);
        scroller_->hide();
        splitter_->handle(1)->hide();
    } else {
        scroller_->show();
        splitter_->handle(1)->show();
        const QList<int> sizes = splitter_->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Example: when the two sizes add up to 1000 and position_ is 250, the panes get 250 and
        // 750; the right one never drops below 1.
        splitter_->setSizes({position_, qMax(total - position_, 1)});
    }
    leftShown_ = !leftShown_;
    // The event type is returned as a sign the toggle was handled; other events return 0.
    return event.type;
}

// ---------------------------------------------------------------------------
// Bottom area

QSize OrvMainBottomArea::minimumSizeHint() const
{
    int table = 0;
    for (const QTableView* view : findChildren<QTableView*>()) {
        // Each table needs its frame, minimumRows rows, a visible header and, unless always off, a
        // horizontal scroll bar; the tallest table decides.
        int height = 2 * view->frameWidth() + minimumRows * view->verticalHeader()->defaultSectionSize();
        if (!view->horizontalHeader()->isHidden()) height += view->horizontalHeader()->sizeHint().height();
        if (view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            height += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        table = qMax(table, height);
    }
    // With no table yet, an estimate from the font is used: three rows of a 16-pixel line would
    // give 3 × 24 = 72.
    if (table == 0) table = minimumRows * (fontMetrics().height() + 8);
    // The tab bar's preferred height is added to the tables' height.
    return QSize(200, table + Bar()->sizeHint().height());
}

// ---------------------------------------------------------------------------
// Main window

OrvMainWindow* OrvMainWindow::Instance() { return mainWindow; }

OrvMainWindow::OrvMainWindow(QWidget* parent)
    : QMainWindow(parent),
      plugins_(new OrvPluginHost),
      calendar_(new OrvCalendar),
      portal_(new OrvWebServiceJoomla),
      date_(OrvSharedDate::Instance())
{
    OrvSetClassID(this, classID);
    mainWindow = this;
    // The request log goes to the run's local database.
    portal_->SetDatabaseHandle(static_cast<sqlite3*>(OrvGetDatabase().ConnectionHandle()));
    portal_->SetMessageHook([this](const char* title, const char* text) {
        // Reply bodies arrive as UTF-8 or plain ASCII.
        OrvMessageWindow::Show(this, QString::fromUtf8(title), QString::fromUtf8(text));
    });
    feedback_ = std::make_unique<OrvPortalFeedback>(
        this,
        [this](const QString& action) {
            if (!status_) return;
            // The status text before the request is kept so it comes back when the request ends
            // without a change of reachability.
            statusBeforeRequest_ = status_->text();
            status_->setText(action);
        },
        [this]() {
            // The connection state follows what the request met.
            const OrvTransportFailure failure = portal_->LastFailure();
            // Anything but Unreachable or Timeout, a refusal or a cancel included, counts as an
            // answer.
            const bool answered = failure != OrvTransportFailure::Unreachable && failure != OrvTransportFailure::Timeout;
            if (!answered) loggedIn_ = false;  // the next command logs in again
            if (answered != reachable_) {
                reachable_ = answered;
                // A change of reachability rewrites the whole status line instead of restoring the
                // old text.
                UpdateStatus();
            } else if (status_) {
                status_->setText(statusBeforeRequest_);
            }
        });
    portal_->SetRequestWatcher(feedback_->Watcher());

    // Geometry and title from the layout "OrvCalendar".
    QMap<QString, QString> layout;
    // Without an installed layout storage the defaults apply: 1180 by 780, at least 640 by 420.
    if (OrvLayoutStorage* storage = OrvLayoutStorage::Installed()) layout = storage->Layout(QStringLiteral("OrvCalendar"));
    setWindowTitle(layout.value(QStringLiteral("title"), QStringLiteral("OrvCalendar")));
    resize(layout.value(QStringLiteral("width"), QStringLiteral("1180")).toInt(),
           layout.value(QStringLiteral("height"), QStringLiteral("780")).toInt());
    setMinimumSize(layout.value(QStringLiteral("minimumWidth"), QStringLiteral("640")).toInt(),
                   layout.value(QStringLiteral("minimumHeight"), QStringLiteral("420")).toInt());

    menuSources_.target = this;
    // The menus call these each time they open, so they see the current configuration and queries.
    menuSources_.calendarView = [this]() { return CalendarView(); };
    menuSources_.categories = [this]() { return CategoryEntries(); };
    menuSources_.importProfiles = [this]() { return ImportProfileEntries(); };
    menuSources_.queries = [this]() { return QueryEntries(true); };

    paneSources_.mainWindow = this;
    paneSources_.calendar = calendar_;
    paneSources_.date = date_;
    paneSources_.config = nullptr;
    // The pane asks the portal only when logged in, otherwise it gets the last list fetched; the
    // menus always ask, which gives an empty list while logged out.
    paneSources_.fetchQueries = [this]() { return QueryEntries(loggedIn_); };
    paneSources_.loadedCalendar = [this]() { return loadedCalendar_; };

    frame_ = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frame_);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(frame_);
}

OrvMainWindow::~OrvMainWindow()
{
    // The request watcher is cleared first, so no request callback reaches this window while it is
    // taken apart.
    portal_->SetRequestWatcher(OrvRequestWatcher());
    // Views that follow the portal client's log or the document go first.
    if (requestLog_) requestLog_->Detach();
    // Deleting the central frame deletes both areas, the splitter and the request log with them;
    // the pointers are then cleared.
    delete takeCentralWidget();
    topArea_ = nullptr;
    bottomArea_ = nullptr;
    mainSplitter_ = nullptr;
    requestLog_ = nullptr;
    delete portal_;
    delete calendar_;
    delete plugins_;
    if (mainWindow == this) mainWindow = nullptr;
}

OrvCalendarConfig* OrvMainWindow::Config() const { return OrvCalendarConfig::Get(); }

void OrvMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Initialization waits for the first show; the flag keeps later shows from running it again.
    if (!initialized_) Initialize();
}

void OrvMainWindow::Initialize()
{
    if (initialized_) return;
    initialized_ = true;
    // 1. The language library, and Qt's own texts in its language.
    OrvLoadLanguage();
    // The language comes first because every text below, menu titles included, is read through it.
    InstallQtTranslations();
    // 2. The calendar horizon.
    calendar_->horizon = Config()->GetHorizon();
    // 3. Colours and fonts.
    CreateColoursAndFonts();
    // 4. Menus, tool bar, status bar, top area.
    menus_ = OrvAddMainMenus(menuBar(), &menuSources_);
    CreateToolBar();
    CreateShortcuts();
    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);
    // TopArea creates the area on first use; its panes read the calendar and the date through
    // paneSources_.
    frame_->layout()->addWidget(TopArea());
    // The calendar of the last run, with the changes the portal has not
    // confirmed, shows before the portal is asked.
    LoadLocalCalendar();
    UpdateStatus();
    // The month table takes the keys from the start.
    if (auto* table = qobject_cast<QWidget*>(CalendarView())) table->setFocus(Qt::OtherFocusReason);
    // 5. Login, then the plug-ins.
    OrvPostEvent(this, OrvEvent(ORV_CMD_LOGIN_SEQUENCE));
    // Posted rather than run here, the login sequence first and the plug-ins after it.
    OrvPostEvent(this, OrvEvent(ORV_CMD_LOAD_PLUGINS));
}

void OrvMainWindow::CreateColoursAndFonts()
{
    const int values[][3] = {
        {247, 247, 247},                                   // grey
        {236, 233, 216}, {245, 245, 242},                  // pairs of the views
        {237, 237, 228}, {217, 197, 133},
        {186, 196, 204}, {223, 234, 244},
        {255, 231, 156}, {252, 231, 116}, {255, 171, 109}, {255, 195, 109}, {252, 116, 17},
    };
    colours_.clear();
    // colours_ is rebuilt from scratch, so a second call still leaves twelve entries.
    for (const auto& v : values) colours_.emplace_back(v[0], v[1], v[2]);
    fonts_ = {QFont(QStringLiteral("Helvetica"), 10), QFont(QStringLiteral("Helvetica"), 9)};
}

void OrvMainWindow::CreateToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("OrvCalendar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(16, 16));
    QAction* left = toolBar_->addAction(OrvIcon("LEFTAREA"), Text(TEXT_LEFT_AREA));
    QAction* bottom = toolBar_->addAction(OrvIcon("BOTTOMAREA"), Text(TEXT_BOTTOM_AREA));
    // Sent, not posted, so the toggle happens before the click returns.
    connect(left, &QAction::triggered, this, [this]() { OrvSendEvent(this, OrvEvent(ORV_CMD_TOGGLE_LEFT)); });
    connect(bottom, &QAction::triggered, this, [this]() { OrvSendEvent(this, OrvEvent(ORV_CMD_TOGGLE_BOTTOM)); });
}

void OrvMainWindow::CreateShortcuts()
{
    for (int command : {ORV_CMD_NEW_EVENT_MENU, ORV_CMD_EXPORT, ORV_CMD_IMPORT, ORV_CMD_DOWNLOAD_MY_CALENDAR, ORV_CMD_EXIT}) {
        auto* action = new QAction(this);
        action->setShortcut(OrvCommandShortcut(command));
        // WindowShortcut lets the keys act wherever the focus is inside the main window; the menus
        // only show them.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command]() {
            switch (command) {
            case ORV_CMD_IMPORT:
                // The key carries no profile id the way the menu entry does, so it goes through
                // ImportByKey.
                ImportByKey();
                break;
            case ORV_CMD_DOWNLOAD_MY_CALENDAR:
                // F5 fetches again what was fetched last.
                DownloadCalendar(lastQuery_, lastReplace_);
                break;
            default:
                // Other keys send their command without value or data; Ctrl+N therefore asks for a
                // new event with category 0 on the shared date.
                OrvSendEvent(this, OrvEvent(command));
            }
        });
        addAction(action);
        // Kept so that ShortcutAction can find a key's action by its command.
        shortcuts_.emplace_back(command, action);
    }
}

QAction* OrvMainWindow::ShortcutAction(int command) const
{
    for (const auto& [c, action] : shortcuts_)
        if (c == command) return action;
    return nullptr;
}

int OrvMainWindow::ImportByKey()
{
    // An import needs a profile; the key offers the profiles the menu lists.
    const std::vector<OrvMenuListEntry> profiles = ImportProfileEntries();
    if (profiles.empty()) {
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)), Text(TEXT_NO_IMPORT_PROFILE));
        return -1;
    }
    // A single profile is used without asking.
    if (profiles.size() == 1) return ImportWithProfile(profiles.front().value);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("OrvImportProfileMenu"));
    for (const OrvMenuListEntry& entry : profiles) {
        QString caption = entry.caption;
        // The profile id travels in the action's data and comes back from the chosen action.
        menu.addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")))->setData(entry.value);
    }
    QWidget* anchor = qobject_cast<QWidget*>(CalendarView());
    // The menu opens at the centre of the month table, or of the window when there is no table.
    const QPoint at = anchor ? anchor->mapToGlobal(anchor->rect().center()) : mapToGlobal(rect().center());
    QAction* chosen = menu.exec(at);
    // Closing the menu without a choice imports nothing and returns -1.
    return chosen ? ImportWithProfile(chosen->data().toInt()) : -1;
}

void OrvMainWindow::InstallQtTranslations()
{
    // Translators of an earlier call are removed first, so a language change does not stack them.
    for (QObject* old : qtTranslators_) {
        QCoreApplication::removeTranslator(static_cast<QTranslator*>(old));
        delete old;
    }
    qtTranslators_.clear();
    // Every language id but German gets English Qt texts.
    const QLocale locale(OrvLanguage()->GetLanguageID() == OrvLanguageGerman ? QLocale::German : QLocale::English);
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(this);
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), directory)) {
            QCoreApplication::installTranslator(translator);
            qtTranslators_.push_back(translator);
            break;   // "qt" only includes "qtbase" and the other modules
        }
        // A translator that did not load is freed and the next catalogue is tried.
        delete translator;
    }
}

QString OrvMainWindow::WithCalendarSuffix(const QString& path)
{
    // An empty path stays empty so a cancelled dialog still ends the export. Example: "plan" gives
    // "plan.ics", "plan." gives "plan.ics", "plan.ICS" stays.
    if (path.isEmpty() || path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)) return path;
    // A name ending in a point gets no second one.
    return path + (path.endsWith(QLatin1Char('.')) ? QStringLiteral("ics") : QStringLiteral(".ics"));
}

void OrvMainWindow::ShowLoadedCalendar(int calendar)
{
    loadedCalendar_ = calendar;
    if (topArea_) topArea_->AccessPane()->CalendarsGroup()->ShowLoaded(calendar);
}

void OrvMainWindow::UpdateStatus(const QString& text)
{
    if (!status_) return;
    QStringList parts;
    // An unreachable portal is named instead of a connected one; when neither applies the host is
    // left out.
    if (!reachable_) parts << TextWith(TEXT_STATUS_UNREACHABLE, QString::fromStdString(portal_->Host()));
    else if (portal_->IsConnected()) parts << TextWith(TEXT_CONNECTED, QString::fromStdString(portal_->Host()));
    parts << (loggedIn_ ? TextWith(TEXT_LOGGED_IN, OrvQString(portal_->UserName())) : Text(TEXT_NOT_LOGGED_IN));
    const int dates = calendar_->occurrences.Count();
    // One date and one pending change have texts of their own instead of filling in 1.
    parts << (dates == 1 ? Text(TEXT_ONE_EVENT_DATE) : TextWith(TEXT_EVENT_DATES, QString::number(dates)));
    if (localChanges_.Count() == 1) parts << Text(TEXT_ONE_PENDING);
    else if (!localChanges_.Empty()) parts << TextWith(TEXT_STATUS_PENDING, QString::number(localChanges_.Count()));
    if (!text.isEmpty()) parts << text;
    status_->setText(parts.join(QStringLiteral("   |   ")));
}

OrvMainTopArea* OrvMainWindow::TopArea()
{
    if (!topArea_) topArea_ = new OrvMainTopArea(&paneSources_, frame_);
    return topArea_;
}

OrvMainBottomArea* OrvMainWindow::BottomArea()
{
    if (!bottomArea_) {
        // Created hidden; ToggleBottomArea places it into a splitter when it is first shown.
        bottomArea_ = new OrvMainBottomArea(frame_);
        bottomArea_->hide();
        // The request log is the first page, shown at once.
        auto* page = new OrvRegisterWindow(OrvQString(OrvText(ORV_HTTP_CLIENT_TITLE_TEXT)), true);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // The log window follows portal_, which is why the destructor detaches it first.
        requestLog_ = new OrvHTTPClientWindow(portal_, page);
        pageLayout->addWidget(requestLog_);
        bottomArea_->AddRegisterWindow(page);
    }
    return bottomArea_;
}

QObject* OrvMainWindow::CalendarView()
{
    // Null until the top area exists; callers check before using the view.
    return topArea_ ? OrvFindChild(topArea_, ORV_ID_CALENDAR_VIEW) : nullptr;
}

void OrvMainWindow::ToggleBottomArea()
{
    if (mainSplitter_) {
        // Remember the position, detach both panes, drop the splitter.
        bottomArea_->rememberedHeight = mainSplitter_->sizes().value(1);
        topArea_->setParent(frame_);
        bottomArea_->hide();
        bottomArea_->setParent(frame_);
        // Both panes were moved to frame_ above, so deleting the splitter frees only the splitter.
        delete mainSplitter_;
        mainSplitter_ = nullptr;
        frame_->layout()->addWidget(topArea_);
        topArea_->show();
        return;
    }
    OrvMainBottomArea* bottom = BottomArea();
    // The top area leaves the frame's layout and moves into the new vertical splitter, above the
    // bottom area.
    frame_->layout()->removeWidget(TopArea());
    mainSplitter_ = new QSplitter(Qt::Vertical, frame_);
    mainSplitter_->setHandleWidth(6);
    mainSplitter_->setChildrenCollapsible(false);
    mainSplitter_->addWidget(topArea_);
    mainSplitter_->addWidget(bottom);
    bottom->show();
    topArea_->show();
    frame_->layout()->addWidget(mainSplitter_);
    // The splitter scales sizes that do not add up to its room; give it
    // exactly its room so that the remembered height comes back unchanged.
    const int total = qMax(frame_->height() - mainSplitter_->handleWidth(), 200);
    // Example: a frame 800 high with a 6-pixel handle gives total 794; the first time, the lower
    // pane gets 198 or its minimum height, whichever is larger, and the upper 596.
    const int lower = qMax(bottom->rememberedHeight > 0 ? bottom->rememberedHeight : total / 4,
                           bottom->minimumSizeHint().height());
    mainSplitter_->setSizes({qMax(total - lower, 1), lower});
}

void OrvMainWindow::ShowBottomArea()
{
    if (!mainSplitter_) ToggleBottomArea();
}

void OrvMainWindow::BroadcastChange()
{
    // Every view rebuilds, then the status line shows the new number of dates.
    OrvBroadcastEvent(OrvEvent(ORV_CMD_REBUILD));
    UpdateStatus();
}

// --- menu lists ------------------------------------------------------------

std::vector<OrvMenuListEntry> OrvMainWindow::CategoryEntries() const
{
    std::vector<OrvMenuListEntry> entries;
    OrvEventCategoryList* list = Config()->GetEventCategoryList();
    for (int i = 0; i < list->Count(); ++i) {
        const OrvEventCategoryElement* category = list->Item(i);
        if (category->id == 1) continue;
        entries.push_back({OrvQString(OrvCalendarConfig::CategoryName(category->id)), category->id, nullptr});
    }
    return entries;
}

std::vector<OrvMenuListEntry> OrvMainWindow::ImportProfileEntries() const
{
    std::vector<OrvMenuListEntry> entries;
    OrvICalImportList* list = Config()->GetICalImportList();
    for (int i = 0; i < list->Count(); ++i) {
        OrvICalImportElement* profile = list->Item(i);
        // A profile without a name, a scene or a category is offered neither in the menu nor by
        // the key.
        if (profile->name.empty() || profile->sceneName.empty() || profile->categoryID == 0) continue;
        entries.push_back({OrvQString(profile->name), profile->id, profile});
    }
    return entries;
}

std::vector<OrvMenuListEntry> OrvMainWindow::QueryEntries(bool fetch)
{
    if (fetch) return FetchQueries();
    std::vector<OrvMenuListEntry> entries;
    // The list of the last snapshot, each entry's data pointing at its query.
    for (OrvMainQuery* q : queries_) entries.push_back({OrvQString(q->name), q->id, q});
    return entries;
}

std::vector<OrvMenuListEntry> OrvMainWindow::FetchQueries()
{
    if (!loggedIn_) return {};
    // User 0: the logged-in user's own queries; the process keeps one list,
    // which the calendar manager edits too.
    OrvGetCalQueryList(*portal_);
    return SnapshotQueries();
}

std::vector<OrvMenuListEntry> OrvMainWindow::SnapshotQueries()
{
    // queries_ is cleared, but earlier queries stay in queryStore_, so pointers handed out in menu
    // data or kept as lastQuery_ stay valid.
    queries_.clear();
    const OrvCalQueryList& list = OrvCalQueries();
    for (int i = 0; i < list.Count(); ++i) {
        auto query = std::make_unique<OrvMainQuery>();
        query->id = list.Item(i)->id;
        query->name = list.Item(i)->name;
        query->query = list.Item(i)->ToCalendarQuery();
        queries_.push_back(query.get());
        queryStore_.push_back(std::move(query));
    }
    std::vector<OrvMenuListEntry> entries;
    for (OrvMainQuery* q : queries_) entries.push_back({OrvQString(q->name), q->id, q});
    return entries;
}

// --- portal ----------------------------------------------------------------

int OrvMainWindow::LoginSequence()
{
    OrvLoginSequenceHooks hooks;
    hooks.dispatchPending = []() { OrvDispatchPendingEvents(); };
    hooks.loginDialog = [this](bool blocked, bool& registerAsked) {
        if (hooks_.loginDialog) {
            const int result = hooks_.loginDialog(blocked, registerAsked);
            // A hook replaces the dialog, but the login state is set the same way.
            loggedIn_ = result == ZAF_DIALOG_OK;
            return result;
        }
        // The dialog says whether registration was asked for; a hook sets that flag itself.
        OrvLoginDialog dialog(*portal_, *Config(), blocked, this);
        const int result = dialog.Control();
        registerAsked = dialog.RegisterAsked();
        loggedIn_ = result == ZAF_DIALOG_OK;
        return result;
    };
    // The sequence checks for updates only after a login.
    hooks.updateCheck = [this]() {
        // Set here because the check runs inside the sequence, before its result sets loggedIn_.
        loggedIn_ = true;
        return CheckForUpdates();
    };
    hooks.post = [this](int event) {
        // The start-up download is marked so that Event treats it as part of the start: failures
        // go to the status line and the portal's calendar replaces the last run's.
        OrvPostEvent(this, OrvEvent(event, event == ORV_CMD_DOWNLOAD_MY_CALENDAR ? StartupDownload : 0));
    };
    const int result = OrvRunLoginSequence(*portal_, *Config(), hooks);
    // 0: logged in and the download posted; 100 after a login only when an
    // accepted update is ending the program.
    loggedIn_ = result == 0 || (result == 100 && !setup_.path.empty());
    UpdateStatus();
    if (result == -1) {
        // The calendar of the last run stays; the user learns why nothing
        // came from the portal, without a login dialog.
        reachable_ = false;
        // reachable_ is cleared so the status line names the host as unreachable.
        UpdateStatus(Text(TEXT_UNREACHABLE));
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)), Text(TEXT_STARTUP_UNREACHABLE));
        return result;
    }
    // Pending changes go up only after a wholly successful sequence.
    if (result == 0) UploadLocalChanges();
    // The calendars group shows the queries of the user now logged in.
    if (loggedIn_ && topArea_ && topArea_->AccessPane()->CalendarsGroup()->IsExpanded())
        topArea_->AccessPane()->CalendarsGroup()->SetExpanded(true);
    return result;
}

int OrvMainWindow::EnsureLogin()
{
    // No request when connected and logged in; otherwise a fresh login, whose success also sends
    // the pending changes.
    if (portal_->IsConnected() && loggedIn_) return 0;
    const int result = portal_->Login();
    loggedIn_ = result == 0;
    UpdateStatus();
    // A new login takes up what could not go to the portal before.
    if (loggedIn_) UploadLocalChanges();
    return result;
}

// --- changes the portal has not confirmed ----------------------------------

void OrvMainWindow::SaveLocalChanges()
{
    if (localChanges_.Save(*calendar_) != 0)
        OrvMessageWindow::Show(this, OrvQString(OrvText(400)), Text(TEXT_STORAGE));
}

void OrvMainWindow::LoadLocalCalendar()
{
    std::error_code error;
    // A missing file leaves the calendar empty; Restore may still add the pending events.
    if (std::filesystem::exists(CalendarFileName, error)) calendar_->Load(CalendarFileName);
    // A restore rebuilds the occurrences itself.
    const bool restored = localChanges_.Restore(*calendar_) > 0;
    // The last run may have sent them without learning their portal ids.
    for (OrvCalendarComponent* event : localChanges_.Events(*calendar_))
        if (event->eventId == 0 && !event->uid.empty()) uncertain_.insert(event->uid);
    // Without a restore the loaded calendar still needs its occurrences.
    if (!restored) calendar_->RebuildOccurrences();
    date_->Notify();
    BroadcastChange();
}

std::vector<std::unique_ptr<OrvCalendarComponent>> OrvMainWindow::TakeLocalChanges()
{
    std::vector<std::unique_ptr<OrvCalendarComponent>> taken;
    for (OrvCalendarComponent* event : localChanges_.Events(*calendar_)) {
        // The detached events are owned by the returned vector; occurrences are rebuilt before the
        // caller can drop them.
        OrvDetachEvent(*calendar_, event);
        taken.emplace_back(event);
    }
    if (!taken.empty()) calendar_->RebuildOccurrences();
    return taken;
}

int OrvMainWindow::PutBackLocalChanges(std::vector<std::unique_ptr<OrvCalendarComponent>>& taken)
{
    int replaced = 0;
    std::vector<std::unique_ptr<OrvCalendarComponent>> portalCopies;
    OrvEventIndex index(*calendar_);
    for (auto& event : taken) {
        // Example: a pending event with portal id 12 takes out the downloaded event 12 and any
        // id-less copy of its identity; a pending event without id takes out every copy of its
        // identity.
        const std::vector<OrvCalendarComponent*> copies = index.Take(*event);
        for (OrvCalendarComponent* copy : copies) {
            OrvDetachEvent(*calendar_, copy);
            portalCopies.emplace_back(copy);
        }
        // Counted once for each pending event that replaced something, not for each copy.
        if (!copies.empty()) ++replaced;
        // Indexed after its copies are taken, so a later pending event of the same identity
        // replaces this one.
        index.Add(event.get());
        OrvAdoptEvent(*calendar_, event.release());
    }
    taken.clear();
    // portalCopies is freed on return, after this rebuild.
    calendar_->RebuildOccurrences();
    return replaced;
}

void OrvMainWindow::NoteUploadFailure(const std::string& uid, bool newEvent)
{
    // A refusal is an answer; anything else may have stored the event.
    if (newEvent && !uid.empty() && portal_->LastFailure() != OrvTransportFailure::None) uncertain_.insert(uid);
}

bool OrvMainWindow::ResolveUncertain(const std::vector<OrvCalendarComponent*>& events)
{
    std::vector<OrvCalendarComponent*> open;
    for (OrvCalendarComponent* event : events)
        if (IsUncertain(event)) open.push_back(event);
    // Nothing to settle, so no request is made.
    if (open.empty()) return true;
    // The check file has a name of its own, so the calendar file on disk is not overwritten.
    const std::string file = std::string(CalendarFileName) + ".check";
    // A null query asks for the user's own calendar; a failed download leaves every event
    // uncertain and returns false.
    if (portal_->GetCalendarFile(nullptr, file) != 0) return false;
    OrvCalendar own;
    own.Load(file);
    std::error_code error;
    // The side file is removed once read; a failed removal is ignored.
    std::filesystem::remove(file, error);
    // The portal's id of each identity (the last one, as the list goes).
    std::unordered_map<std::string, int> portalIds;
    for (OrvCalendarComponent* stored : OrvCalendarEvents(own))
        if (stored->eventId != 0) portalIds[OrvLocalChanges::Key(*stored)] = stored->eventId;
    for (OrvCalendarComponent* event : open) {
        const auto found = portalIds.find(OrvLocalChanges::Key(*event));
        // An identity the portal lacks keeps id 0 and is uploaded as new next time.
        if (found != portalIds.end()) event->eventId = found->second;
        // Found or not: the portal's answer settles it.
        uncertain_.erase(event->uid);
    }
    return true;
}

int OrvMainWindow::UploadChange(OrvCalendarComponent* event, bool report)
{
    if (!event) return -1;
    // Kept before the portal is asked: a failure, or the end of the
    // program, loses nothing.
    localChanges_.Add(*event);
    // Marked stopped so the saved file holds it unpublished until the portal takes it.
    event->publish.state = ORV_PUBLISH_STOPPED;
    SaveLocalChanges();
    int result = EnsureLogin();
    // The login may have taken it up already.
    if (result == 0 && !localChanges_.Contains(*event)) return 0;
    // A failed check of uncertain events counts as a failure, so an event the portal may hold
    // already is not sent again.
    if (result == 0 && !ResolveUncertain({event})) result = -1;
    if (result == 0) {
        event->publish.state = ORV_PUBLISH_PUBLISHED;
        const std::string text = OrvComponentText(*event);
        int eventID = 0;
        // The state is set before OrvComponentText builds the text that is sent.
        result = portal_->UploadEvent(event->name.c_str(), text, eventID);
        if (result == 0) {
            // An upload that returns no id leaves the known id in place.
            if (eventID != 0) event->eventId = eventID;
            localChanges_.Remove(*event);
        } else {
            event->publish.state = ORV_PUBLISH_STOPPED;
            // Only an event without portal id can become uncertain.
            NoteUploadFailure(event->uid, event->eventId == 0);
        }
    }
    // Saved in both outcomes: success drops the event from the file, failure keeps it with its
    // stopped state.
    SaveLocalChanges();
    // With report false the caller reports the failure itself.
    if (result != 0 && report) ReportFailure(TEXT_UPLOAD_FAILED, result, true);
    if (result == 0) UpdateStatus();
    return result;
}

void OrvMainWindow::UploadLocalChanges()
{
    // The flag keeps a nested call, for example through a login during the loop, from starting a
    // second pass.
    if (uploadingChanges_ || localChanges_.Empty()) return;
    uploadingChanges_ = true;
    int uploaded = 0;
    // The list is taken before the loop, since Remove changes the key set it was built from.
    const std::vector<OrvCalendarComponent*> events = localChanges_.Events(*calendar_);
    // Its result is not needed: events it cannot settle stay uncertain and are skipped below.
    ResolveUncertain(events);
    for (OrvCalendarComponent* event : events) {
        if (IsUncertain(event)) continue;  // waits until the portal can be asked
        event->publish.state = ORV_PUBLISH_PUBLISHED;
        const std::string text = OrvComponentText(*event);
        int eventID = 0;
        if (portal_->UploadEvent(event->name.c_str(), text, eventID) == 0) {
            if (eventID != 0) event->eventId = eventID;
            localChanges_.Remove(*event);
            ++uploaded;
        } else {
            event->publish.state = ORV_PUBLISH_STOPPED;
            NoteUploadFailure(event->uid, event->eventId == 0);
            // Without an answer the rest would wait in vain.
            if (portal_->LastFailure() != OrvTransportFailure::None) break;
        }
    }
    uploadingChanges_ = false;
    SaveLocalChanges();
    if (uploaded) {
        BroadcastChange();
        UpdateStatus(TextWith(TEXT_CHANGES_UPLOADED, QString::number(uploaded)));
    }
}

// --- messages --------------------------------------------------------------

QString OrvMainWindow::FailureReason(int result) const
{
    // A transport failure names its kind; only when there was none does the portal's own message
    // count.
    switch (portal_->LastFailure()) {
    case OrvTransportFailure::Unreachable: return Text(TEXT_UNREACHABLE);
    case OrvTransportFailure::Timeout: return Text(TEXT_TIMEOUT);
    case OrvTransportFailure::Incomplete: return Text(TEXT_INCOMPLETE);
    case OrvTransportFailure::TooLarge: return Text(TEXT_TOO_LARGE);
    case OrvTransportFailure::Cancelled: return Text(TEXT_CANCELLED);
    case OrvTransportFailure::Storage: return Text(TEXT_STORAGE);
    case OrvTransportFailure::None: break;
    }
    // The portal answered and refused: its own words.
    if (result != 0 && !portal_->Message().empty())
        return TextWith(TEXT_PORTAL_SAYS, QString::fromUtf8(portal_->Message().c_str()));
    // Empty when the portal gave no message, so ReportFailure adds no line for it.
    return QString();
}

void OrvMainWindow::ReportFailure(int actionText, int result, bool kept)
{
    QString text = Text(actionText);
    const QString reason = FailureReason(result);
    if (!reason.isEmpty()) text += QStringLiteral("\n") + reason;
    if (kept) text += QStringLiteral("\n") + Text(TEXT_KEPT_LOCALLY);
    // The status line takes the same text on one line; the message window keeps the breaks.
    QString line = text;
    UpdateStatus(line.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Start-up steps show the failure only in the status line.
    if (userCommand_) OrvMessageWindow::Show(this, OrvQString(OrvText(400)), text);
}

bool OrvMainWindow::Confirm(const QString& text)
{
    if (hooks_.confirm) return hooks_.confirm(Text(TEXT_QUESTION), text);
    return OrvMessageWindow::Ask(this, Text(TEXT_QUESTION), text);
}

bool OrvMainWindow::IsPortalCommand(int command)
{
    // Commands that may reach the portal; while a request is running, Event posts them again
    // instead of running them.
    switch (command) {
    case ORV_CMD_LOGIN_SEQUENCE:
    case ORV_CMD_IMPORT:
    case ORV_CMD_NEW_EVENT:
    case ORV_CMD_EDIT_EVENT:
    case ORV_CMD_DELETE_EVENT:
    case ORV_CMD_HIGHLIGHT:
    case ORV_CMD_ASSIGN_USER:
    case ORV_CMD_SETTINGS:
    case ORV_CMD_EMPTY_WIZARD:
    case ORV_CMD_CALENDAR_MANAGER:
    case ORV_CMD_REGISTER:
    case ORV_CMD_SUPRAREGIONAL:
    case ORV_CMD_UPLOAD_ALL:
    case ORV_CMD_SOCIAL_PUBLISH:
    case ORV_CMD_UPLOAD_EVENT:
    case ORV_CMD_SHOW_LOG:
    case ORV_CMD_DOWNLOAD_MY_CALENDAR:
    case ORV_CMD_CHECK_UPDATE:
    case ORV_CMD_DOWNLOAD_ALL:
    case ORV_CMD_DOWNLOAD_QUERY:
        return true;
    default:
        return false;
    }
}

int OrvMainWindow::DownloadCalendar(const OrvMainQuery* query, bool replace)
{
    // Remembered even when the download fails, so F5 retries the same request.
    lastQuery_ = query;
    lastReplace_ = replace;
    const int login = EnsureLogin();
    // A login refused with an answer does not stop the download; only a transport failure does.
    if (login != 0 && portal_->LastFailure() != OrvTransportFailure::None) {
        ReportFailure(TEXT_DOWNLOAD_FAILED, login);
        // The calendar loaded before is still the one shown.
        ShowLoadedCalendar(loadedCalendar_);
        return login;
    }
    const int result = portal_->GetCalendarFile(query ? &query->query : nullptr, CalendarFileName);
    if (result != 0) {
        ReportFailure(TEXT_DOWNLOAD_FAILED, result);
        ShowLoadedCalendar(loadedCalendar_);
        return result;
    }
    // Merged into what was there, the user's own calendar is no longer the
    // whole content of a query's download.
    if (replace || loadedCalendar_ <= 0) ShowLoadedCalendar(query ? query->id : 0);
    else ShowLoadedCalendar(-1);
    // keptLocal counts pending events that outlived the portal's copy, by either path below.
    int keptLocal = 0;
    std::vector<std::unique_ptr<OrvCalendarComponent>> taken;
    if (replace) {
        // Changes the portal has not confirmed outlive the emptying.
        taken = TakeLocalChanges();
        calendar_->Clear();
    }
    // Blocks before this count are the old ones; the load appends the downloaded blocks after
    // them.
    const int blocksBefore = calendar_->components.Count();
    calendar_->Load(CalendarFileName);
    std::vector<std::unique_ptr<OrvCalendarComponent>> superseded;
    // A merge keeps pending changes over the portal's copies; a replace puts the taken changes
    // back over them.
    if (!replace) superseded = DetachSupersededEvents(*calendar_, blocksBefore, localChanges_, keptLocal);
    else keptLocal = PutBackLocalChanges(taken);
    calendar_->RebuildOccurrences();
    superseded.clear();  // no occurrence points at them any more
    SaveLocalChanges();
    // A replace rebuilds every view; a merge only notifies the followers of the shared date before
    // the common broadcast.
    if (replace) OrvBroadcastEvent(OrvEvent(ORV_CMD_REBUILD));
    else date_->Notify();
    BroadcastChange();
    if (keptLocal > 0) {
        const QString text = TextWith(TEXT_LOCAL_KEPT_OVER_PORTAL, QString::number(keptLocal));
        UpdateStatus(text);
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)), text);
    }
    // Success even when local changes were kept; the message says so.
    return 0;
}

int OrvMainWindow::CheckForUpdates()
{
    OrvUpdateHooks hooks;
    hooks.renewLogin = [this]() { return EnsureLogin(); };
    hooks.showDialog = [this](const std::string& version, const std::string& history, int& state,
                              std::string& path) {
        if (hooks_.updateDialog) return hooks_.updateDialog(version, history, state, path);
        return OrvRunUpdateDialog(this, *portal_, version, history, state, path);
    };
    // The end is posted so that the update dialog can return before the window closes.
    hooks.endProgram = [this]() { OrvPostEvent(this, OrvEvent(ORV_NOTICE_CLOSE)); };
    // setup_ receives the setup to run; LoginSequence reads its path to tell an ending update from
    // a failure.
    return OrvUpdateCheck(*portal_, hooks, setup_);
}

void OrvMainWindow::FinishUpdate()
{
    // "%s" places filled in order.
    auto fill = [](int number, const QStringList& values) {
        QString text = Text(number);
        for (const QString& v : values) {
            // Example: "%s (%s bytes)" with the values "a.bin" and "10" gives "a.bin (10 bytes)";
            // values beyond the last "%s" are ignored.
            int at = text.indexOf(QLatin1String("%s"));
            if (at < 0) break;
            text.replace(at, 2, v);
        }
        return text;
    };
    OrvSetupHooks hooks;
    hooks.confirm = [this, fill](const std::string& name, uint64_t size, const std::string& sha256) {
        if (hooks_.confirmSetup) return hooks_.confirmSetup(name, size, sha256);
        if (OrvMessageWindow::TestMode()) return false;  // nothing may block a test run
        const QString text = fill(TEXT_SETUP_QUESTION, {QString::fromStdString(name), QString::number(size),
                                                        QString::fromStdString(sha256)});
        // No is the default button, so Enter does not start the setup.
        return QMessageBox::question(nullptr, Text(TEXT_SETUP_TITLE), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    hooks.tell = [fill](const std::string& path, OrvSetupVerdict why) {
        // A verdict not listed falls back to the not-announced text.
        int reason = TEXT_SETUP_NOT_ANNOUNCED;
        switch (why) {
        case ORV_SETUP_UNTRUSTED: reason = TEXT_SETUP_UNTRUSTED; break;
        case ORV_SETUP_CHANGED: reason = TEXT_SETUP_CHANGED; break;
        case ORV_SETUP_DECLINED: reason = TEXT_SETUP_DECLINED; break;
        case ORV_SETUP_START_FAILED: reason = TEXT_SETUP_START_FAILED; break;
        default: break;
        }
        OrvMessageWindow::Show(nullptr, OrvQString(OrvText(401)),
                               fill(TEXT_SETUP_KEPT, {QString::fromStdString(path), Text(reason)}));
    };
    OrvFinishUpdate(setup_, hooks);
}

// --- commands --------------------------------------------------------------

OrvEventEditContext OrvMainWindow::EditContext()
{
    OrvEventEditContext context;
    context.parent = this;
    context.calendar = calendar_;
    context.portal = portal_;
    // Editors reach the portal and this window only through these callbacks, so the hooks in
    // hooks_ can stand in for the dialogs.
    context.ensureLogin = [this]() { return EnsureLogin(); };
    context.broadcastChange = [this]() { BroadcastChange(); };
    context.askRepeating = hooks_.askRepeating;
    context.runWizard = hooks_.runWizard;
    // Every saved edit goes through UploadChange and is therefore kept locally first.
    context.upload = [this](OrvCalendarComponent* event) { return UploadChange(event); };
    context.confirm = hooks_.confirm;
    context.choosePerson = [this](int kind, int category, OrvAddress& person) {
        if (hooks_.choosePerson) return hooks_.choosePerson(kind, category, person);
        EnsureLogin();
        return OrvChoosePerson(this, *portal_, kind, category, person);
    };
    return context;
}

int OrvMainWindow::NewOrEditEvent(const OrvEvent& event)
{
    // With no scenes configured the editor is not opened; a notice is shown instead.
    if (Config()->GetEventSceneList()->Count() == 0) {
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)),
                               OrvQString(OrvText(427)));
        return -1;
    }
    const OrvEventEditContext context = EditContext();
    // Editing gets the occurrence itself in the event's data.
    if (event.type == ORV_CMD_EDIT_EVENT) return OrvEditEventDate(context, static_cast<OrvEventDate*>(event.data));
    // From a day of the month table the request names the day and the
    // category; from the menus only the category comes, in the value.
    const auto* request = static_cast<const OrvNewEventRequest*>(event.data);
    return OrvNewEvent(context, request ? request->date : date_->Get(),
                       request && request->category ? request->category : static_cast<int>(event.value));
}

int OrvMainWindow::EmptyWizard()
{
    return OrvOpenEmptyWizard(EditContext());
}

int OrvMainWindow::Settings()
{
    const int result = hooks_.settingsDialog ? hooks_.settingsDialog() : OrvRunSettingsDialog(this, portal_);
    // A cancelled dialog changes nothing and reloads nothing.
    if (result != ZAF_DIALOG_OK) return result;
    // The language, the categories and the scenes may have changed.
    const int languageBefore = OrvLanguage()->GetLanguageID();
    // Called directly, so the reload is done before the language is compared below.
    Event(OrvEvent(ORV_CMD_RELOAD_LANGUAGE));
    BroadcastChange();
    // Panes built at the start keep their texts; say so instead of leaving
    // a window in two languages unexplained.
    if (OrvLanguage()->GetLanguageID() != languageBefore)
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)), OrvQString(OrvText(TEXT_LANGUAGE_AFTER_RESTART)));
    return result;
}

int OrvMainWindow::CalendarManager()
{
    EnsureLogin();
    const int result = hooks_.calendarManager ? hooks_.calendarManager() : OrvRunCalendarManager(this, *portal_);
    // The manager may have changed the list; the access pane shows it anew.
    SnapshotQueries();
    // Re-expanding an open group makes it show the new snapshot.
    if (topArea_ && topArea_->AccessPane()->CalendarsGroup()->IsExpanded())
        topArea_->AccessPane()->CalendarsGroup()->SetExpanded(true);
    return result;
}

void OrvMainWindow::ShowImportTable()
{
    OrvMainBottomArea* bottom = BottomArea();
    if (!importPage_) {
        // The table and its page are made once and reused by later imports.
        importTable_ = new OrvImportRegisterWindow(*calendar_, *portal_);
        importPage_ = new OrvRegisterWindow(importTable_->Title(), true);
        auto* pageLayout = new QVBoxLayout(importPage_);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        importTable_->setParent(importPage_);
        pageLayout->addWidget(importTable_);
        bottom->AddRegisterWindow(importPage_);
    } else {
        // A new import: the rows of the addresses now in the calendar.
        importTable_->Reload();
        // When another page is in front, the import page is brought forward.
        if (bottom->Shown() != importPage_) bottom->Event(OrvEvent(ORV_CMD_CHOOSE_REGISTER, 0, importPage_));
    }
    // The bottom area is shown only if hidden; a shown one stays as it is.
    ShowBottomArea();
}

int OrvMainWindow::DeleteEventDate(OrvEventDate* date)
{
    if (!date || !date->event) return -1;
    OrvCalendarComponent* event = date->event;
    // A non-repeating event is deleted as a whole without the repeating question.
    int choice = ORV_REPEAT_ALL;
    if (Repeats(event)) {
        int value = 0;
        int answer;
        if (hooks_.askRepeating) {
            answer = hooks_.askRepeating(ORV_CMD_DELETE_EVENT, event->summary, value);
        } else {
            OrvRepeatingEventDialog dialog(ORV_CMD_DELETE_EVENT, event->summary, this);
            answer = dialog.Control();
            value = dialog.Value();
        }
        // Cancelling the repeating question cancels the delete.
        if (answer != ZAF_DIALOG_OK) return -1;
        choice = value;
    }
    // The repeating-event dialog asked already about one date; what takes
    // the whole event is asked once more.
    if (choice != ORV_REPEAT_ONLY_THIS &&
        !Confirm(TextWith(TEXT_CONFIRM_DELETE, QString::fromUtf8(event->summary.c_str()))))
        return -1;
    if (choice == ORV_REPEAT_ONLY_THIS) {
        // The series keeps its other dates; a failed upload keeps the
        // exception date here until the portal takes it.
        OrvCalendar::AddExceptionDate(event, *date);
        calendar_->RebuildOccurrences();
        BroadcastChange();
        UploadChange(event);
    } else {
        // An event without portal id exists only here and is deleted without asking the portal.
        if (event->eventId != 0) {
            int result = EnsureLogin();
            if (result == 0) result = portal_->DeleteEvent(event->eventId);
            if (result != 0) {
                // The event stays, so that nothing is gone that the portal
                // still shows.
                ReportFailure(TEXT_DELETE_FAILED, result);
                return -1;
            }
        }
        // Its key leaves the pending set, so the status count and later saves no longer include
        // it.
        localChanges_.Remove(*event);
        OrvDetachEvent(*calendar_, event);
        // The occurrences refer to the event; rebuild before it goes.
        calendar_->RebuildOccurrences();
        // The calendar owned the event; detached, it is freed here.
        delete event;
        SaveLocalChanges();
    }
    calendar_->RebuildOccurrences();
    BroadcastChange();
    return 0;
}

int OrvMainWindow::ImportWithProfile(int profileID)
{
    OrvICalImportElement* profile = Config()->GetICalImport(profileID);
    if (!profile) return -1;
    QString path;
    if (hooks_.chooseFile) path = hooks_.chooseFile(false);
    else path = QFileDialog::getOpenFileName(this, Text(TEXT_IMPORT_TITLE), QString(),
                                             Text(TEXT_ICS_FILES) + QStringLiteral(" (*.ics)"));
    if (path.isEmpty()) return -1;
    const QByteArray local = path.toLocal8Bit();
    if (local.size() > 256) return -1;
    // Pending changes are taken out before Clear and put back after the file is read, over any
    // imported copies of them.
    std::vector<std::unique_ptr<OrvCalendarComponent>> taken = TakeLocalChanges();
    ShowLoadedCalendar(-1);
    calendar_->Clear();
    // The address book is emptied as well, so the import table sees only the addresses of the
    // file.
    calendar_->addresses.Destroy();
    calendar_->Load(local.toStdString());
    // Changes the portal has not confirmed stay in the calendar.
    if (!taken.empty()) PutBackLocalChanges(taken);
    // Scenes, categories, places and organizers of the profile; places the
    // portal does not know become address book entries for the import table.
    EnsureLogin();
    OrvPortalAddressSource source(*portal_);
    OrvNormaliseImport(*calendar_, *profile, source);
    calendar_->RebuildOccurrences();
    BroadcastChange();
    date_->Notify();
    // Posted so the import table opens after this command has returned, with the profile id as
    // value.
    OrvPostEvent(this, OrvEvent(ORV_CMD_SHOW_IMPORT_TABLE, profileID));
    return 0;
}

int OrvMainWindow::ExportCalendar()
{
    QString path;
    if (hooks_.chooseFile) {
        path = hooks_.chooseFile(true);
    } else {
        // Qt's own dialog rather than the desktop's, so that it speaks the
        // interface's language and adds the suffix itself as well.
        QFileDialog dialog(this, Text(TEXT_EXPORT_TITLE), QString(), Text(TEXT_ICS_FILES) + QStringLiteral(" (*.ics)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ics"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
    }
    // Applied to both paths, so a hook's answer also ends in ".ics".
    path = WithCalendarSuffix(path);
    if (path.isEmpty()) return -1;
    // Other programs read the file: RFC 5545, not the calendar file's own
    // dialect.
    return calendar_->Export(path.toLocal8Bit().toStdString());
}

int OrvMainWindow::ToggleHighlight(OrvEventDate* date)
{
    if (!date || !date->event) return -1;
    EnsureLogin();
    const int number = calendar_->OccurrenceNumber(date);
    // The level flips: a highlighted occurrence goes to 0, any other to 1.
    int level = calendar_->OccurrenceHighlight(date) ? 0 : 1;
    OrvCalendarComponent* event = date->event;
    const int result = portal_->EventSetHighlight(event->eventId, number, level);
    if (result != 0) {
        ReportFailure(TEXT_COMMAND_FAILED, result);
        return result;
    }
    // The local state follows only once the portal has accepted the change.
    calendar_->SetOccurrenceHighlight(event, number, level);
    BroadcastChange();
    return 0;
}

int OrvMainWindow::ToggleSupraRegional(OrvEventDate* date)
{
    if (!date || !date->event) return -1;
    EnsureLogin();
    OrvCalendarComponent* event = date->event;
    const int number = calendar_->OccurrenceNumber(date);
    // The portal gets the opposite of the current flag, and the flag flips only on success.
    const int result = portal_->EventSetValue(event->eventId, number, event->Extra().supraRegional ? "0" : "1");
    if (result != 0) {
        ReportFailure(TEXT_COMMAND_FAILED, result);
        return result;
    }
    event->Extra().supraRegional = event->Extra().supraRegional ? 0 : 1;
    BroadcastChange();
    return 0;
}

int OrvMainWindow::PublishSocial(OrvEventDate* date)
{
    if (!date || !date->event) return -1;
    EnsureLogin();
    // The occurrence is named by its number within the event.
    const int result = portal_->FacebookSetEvent(date->event->eventId, calendar_->OccurrenceNumber(date));
    if (result == 0) BroadcastChange();
    else ReportFailure(TEXT_COMMAND_FAILED, result);
    return result;
}

int OrvMainWindow::UploadOne(OrvCalendarComponent* event)
{
    if (!event) return -1;
    // Views and status are refreshed even after a failure, which UploadChange has already
    // reported.
    const int result = UploadChange(event);
    BroadcastChange();
    return result;
}

int OrvMainWindow::UploadAll()
{
    EnsureLogin();
    const std::vector<OrvCalendarComponent*> events = OrvCalendarEvents(*calendar_);
    ResolveUncertain(events);
    // UIDs the portal could not settle are held back, so a new event is not sent a second time.
    std::set<std::string> holdBack;
    for (OrvCalendarComponent* event : events)
        if (IsUncertain(event)) holdBack.insert(event->uid);
    // What publishing changes: events the portal does not have as they are
    // here, or not published. Sending the others again changes nothing, so
    // their failure loses nothing either.
    std::unordered_set<OrvCalendarComponent*> unchanged;
    // Taken before PublishAll, which may change each event's state.
    for (OrvCalendarComponent* event : events)
        if (event->eventId != 0 && event->publish.state == ORV_PUBLISH_PUBLISHED && !localChanges_.Contains(*event))
            unchanged.insert(event);
    MainUploader uploader(this, holdBack,
                          [this](const std::string& uid, bool newEvent) { NoteUploadFailure(uid, newEvent); });
    const int failed = calendar_->PublishAll(uploader);
    // What the portal did not take of a change stays as a change of this
    // computer; an unchanged event stays as the portal has it.
    for (OrvCalendarComponent* event : OrvCalendarEvents(*calendar_)) {
        // Example: a pending event published now leaves the set; an unchanged event that failed is
        // set back to published; any other event left unpublished becomes pending.
        if (event->publish.state == ORV_PUBLISH_PUBLISHED) localChanges_.Remove(*event);
        else if (unchanged.count(event)) event->publish.state = ORV_PUBLISH_PUBLISHED;
        else localChanges_.Add(*event);
    }
    SaveLocalChanges();
    date_->Notify();
    BroadcastChange();
    // The message adds that the events not taken are kept on this computer.
    if (failed) ReportFailure(TEXT_UPLOAD_FAILED, -1, true);
    return failed ? -1 : 0;
}

int OrvMainWindow::AssignToUser(OrvEventDate* date)
{
    if (!date || !date->event) return -1;
    EnsureLogin();
    int user = 0;
    if (hooks_.selectUser) {
        user = hooks_.selectUser();
    } else {
        OrvSelectUserDialog dialog(portal_, this);
        if (dialog.Control() != ZAF_DIALOG_OK) return -1;
        user = dialog.SelectedID();
    }
    // A user id of 0, from a hook or the dialog, assigns nothing.
    if (user == 0) return -1;
    const int result = portal_->EventSetUser(date->event->eventId, user);
    if (result != 0) {
        ReportFailure(TEXT_COMMAND_FAILED, result);
        return result;
    }
    calendar_->RebuildOccurrences();
    BroadcastChange();
    return 0;
}

int OrvMainWindow::About()
{
    OrvAboutDialog dialog(this);
    return hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.Control();
}

void OrvMainWindow::Closing()
{
    // Closing may be reached more than once; only the first call logs out.
    if (closing_) return;
    closing_ = true;
    if (portal_->IsConnected()) {
        // Logout only while connected, so closing offline sends no request.
        portal_->Logout();
        portal_->CloseHandles();
    }
    loggedIn_ = false;
}

void OrvMainWindow::closeEvent(QCloseEvent* event)
{
    // Run synchronously so the logout is done before Qt closes the window.
    Event(OrvEvent(ORV_NOTICE_WINDOW_CLOSING));
    QMainWindow::closeEvent(event);
}

int OrvMainWindow::Event(const OrvEvent& event)
{
    // Example: a download started while a login request runs is posted again and runs once the
    // queue reaches it after the request has ended.
    if (feedback_->Busy() && IsPortalCommand(event.type)) {
        // A request is running (the window repaints meanwhile); the command
        // follows once it has ended.
        OrvPostEvent(this, event);
        return event.type;
    }
    // Failures of commands the user started are told in a message window;
    // the start-up's own steps tell them in the status bar.
    const bool outerUserCommand = userCommand_;
    // Restores userCommand_ on every return path, so a nested command cannot change how the outer
    // one reports.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{userCommand_, outerUserCommand};
    // Start-up steps report to the status line only, other portal commands count as the user's,
    // and the rest keep the outer flag.
    if (event.type == ORV_CMD_LOGIN_SEQUENCE ||
        (event.type == ORV_CMD_DOWNLOAD_MY_CALENDAR && event.value == StartupDownload))
        userCommand_ = false;
    else if (IsPortalCommand(event.type))
        userCommand_ = true;
    // Only commands that carry an occurrence read this; for the others the data may be of any
    // type.
    auto* date = static_cast<OrvEventDate*>(event.data);
    switch (event.type) {
    case ORV_CMD_LOAD_PLUGINS:
        plugins_->Prepare();
        plugins_->Load();
        return event.type;
    case ORV_CMD_RELOAD_LANGUAGE:
        OrvLoadLanguage();
        InstallQtTranslations();
        // Other titles may claim other letters.
        OrvAssignAccessKeys(menus_);
        return event.type;
    case ORV_CMD_LOGIN_SEQUENCE:
        LoginSequence();
        return event.type;
    case ORV_CMD_IMPORT:
        ImportWithProfile(static_cast<int>(event.value));
        return event.type;
    case ORV_CMD_EXPORT:
        ExportCalendar();
        return event.type;
    case ORV_CMD_EXIT:
        // Posted, so the close happens after this command has returned.
        OrvPostEvent(this, OrvEvent(ORV_NOTICE_CLOSE));
        return event.type;
    case ORV_CMD_NEW_EVENT:
    case ORV_CMD_EDIT_EVENT:
        NewOrEditEvent(event);
        return event.type;
    case ORV_CMD_DELETE_EVENT:
        DeleteEventDate(date);
        return event.type;
    case ORV_CMD_HIGHLIGHT:
        ToggleHighlight(date);
        return event.type;
    case ORV_CMD_ENTRY_SELECTED:
        // Passed on to every view unchanged; the broadcast reaches this
        // window too, which must not pass it on again.
        if (broadcasting_) return 0;
        broadcasting_ = true;
        OrvBroadcastEvent(event);
        broadcasting_ = false;
        return event.type;
    case ORV_CMD_CATEGORY_FILTER:
        BroadcastChange();
        return event.type;
    case ORV_CMD_TOGGLE_BOTTOM:
        ToggleBottomArea();
        return event.type;
    case ORV_CMD_TOGGLE_LEFT:
        TopArea()->Event(event);
        return event.type;
    case ORV_CMD_ABOUT:
        About();
        return event.type;
    case ORV_CMD_TRANSFER:
        if (hooks_.transferDialog) hooks_.transferDialog();
        else OrvRunTransferDialog(this);
        return event.type;
    case ORV_CMD_ASSIGN_USER:
        AssignToUser(date);
        return event.type;
    case ORV_CMD_SETTINGS:
        Settings();
        return event.type;
    case ORV_CMD_EMPTY_WIZARD:
        EmptyWizard();
        return event.type;
    case ORV_CMD_CALENDAR_MANAGER:
        CalendarManager();
        return event.type;
    case ORV_CMD_SHOW_IMPORT_TABLE:
        ShowImportTable();
        return event.type;
    case ORV_CMD_REGISTER: {
        int result;
        if (hooks_.registerDialog) {
            result = hooks_.registerDialog();
        } else {
            OrvRegisterUserDialog dialog(*portal_, *Config(), this);
            result = dialog.Control();
        }
        // Registered but not yet cleared, or given up: the program ends.
        if (result != ZAF_DIALOG_OK) OrvPostEvent(this, OrvEvent(ORV_NOTICE_CLOSE));
        else OrvPostEvent(this, OrvEvent(ORV_CMD_LOGIN_SEQUENCE));
        return event.type;
    }
    case ORV_CMD_SUPRAREGIONAL:
        ToggleSupraRegional(date);
        return event.type;
    case ORV_CMD_UPLOAD_ALL:
        UploadAll();
        return event.type;
    case ORV_CMD_SOCIAL_PUBLISH:
        PublishSocial(date);
        return event.type;
    case ORV_CMD_UPLOAD_EVENT:
        // The command's data is an occurrence; its event is uploaded.
        UploadOne(date ? date->event : nullptr);
        return event.type;
    case ORV_CMD_SHOW_LOG:
        ShowBottomArea();
        EnsureLogin();
        return event.type;
    case ORV_CMD_DOWNLOAD_MY_CALENDAR:
        // At start-up the calendar shown is the last run's: the portal's
        // replaces it (changes it has not confirmed stay).
        DownloadCalendar(nullptr, event.value == StartupDownload);
        return event.type;
    case ORV_CMD_CHECK_UPDATE:
        CheckForUpdates();
        return event.type;
    case ORV_CMD_DOWNLOAD_ALL:
        // ORV_CMD_DOWNLOAD_MY_CALENDAR outside the start merges; this command and a query download
        // always replace.
        DownloadCalendar(nullptr, true);
        return event.type;
    case ORV_CMD_DOWNLOAD_QUERY:
        // The query pointer comes from the menu entry's data and stays valid, since queryStore_
        // keeps every snapshot.
        DownloadCalendar(static_cast<const OrvMainQuery*>(event.data), true);
        return event.type;
    case ORV_NOTICE_CLOSE:
        close();
        return event.type;
    case ORV_NOTICE_WINDOW_CLOSING:
        Closing();
        return event.type;
    case ORV_NOTICE_APPLICATION_ENDS:
        // At the application's end the setup that the update check left in setup_ is handed to
        // OrvFinishUpdate.
        FinishUpdate();
        return event.type;
    default:
        return 0;
    }
}
