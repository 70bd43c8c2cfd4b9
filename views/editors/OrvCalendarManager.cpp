/*
 * Runs a modal dialog for editing a list of calendar queries. A tree holds one root folder item
 * with one child item per query, and a tab area holds a General page that edits whichever query is
 * current. Choosing a tree item sends ORV_CM_SELECT to the manager, which sends ORV_CM_LOAD with
 * the query to every page. On OK the manager copies the current query into a scratch query and
 * sends ORV_CM_STORE, so the page writes only the fields the user changed; it then copies the
 * scratch back, takes each query's name from its tree item, removes deleted queries, renumbers ids
 * and writes the list to the portal. The page's name field and in-place editing in the tree keep
 * each other's text in step through the item the page is bound to.
 */
#include "views/editors/OrvCalendarManager.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"
#include "views/editors/OrvCalQuery.h"
#include "views/editors/OrvPortalDialogs.h"

namespace {
// Every caption and label below goes through this lookup, so the dialog follows the application's
// current language.
QString Text(int number) { return OrvQString(OrvText(number)); }
// Each tree item stores its classID under this role beside its item type, so an item's kind can be
// read from its data.
constexpr int ItemClassRole = Qt::UserRole + 1;
}  // namespace

// ---------------------------------------------------------------------------
// Tree items

OrvCMDirectoryItem::OrvCMDirectoryItem(QTreeWidget* tree) : QTreeWidgetItem(tree, QTreeWidgetItem::UserType)
{
    setText(0, Text(235));
    setData(0, ItemClassRole, classID);
    // The root shows an expand arrow even when the list has no queries.
    setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Starts with the closed-folder icon; the folder icon changes when the root becomes current or
    // stops being current.
    Selected(false);
}

void OrvCMDirectoryItem::Selected(bool on)
{
    const QPixmap image = OrvBitmap(on ? "DIROPEN" : "DIRCLOSE");
    // When the bitmap cannot be loaded, the item keeps whatever icon it had.
    if (!image.isNull()) setIcon(0, QIcon(image));
}

// The item type differs from the root's (UserType + 1 against UserType), and id_ is the query id
// that Show, ItemOf and Ok use to find the query in the list.
OrvCMCalendarItem::OrvCMCalendarItem(QTreeWidgetItem* parent, const QString& caption, int queryID)
    : QTreeWidgetItem(parent, QTreeWidgetItem::UserType + 1), id_(queryID)
{
    setText(0, caption);
    setData(0, ItemClassRole, classID);
    // Renamed in place (F2), like any list of named things.
    setFlags(flags() | Qt::ItemIsEditable);
}

// ---------------------------------------------------------------------------
// Boxes

OrvCalQueryTypeBox::OrvCalQueryTypeBox(QWidget* parent) : QComboBox(parent)
{
    // Each entry's data is the query type it stands for (3, then 2); SetValue with any other type
    // finds no entry and leaves none chosen.
    addItem(Text(226), 3);
    addItem(Text(45), 2);
}

// Store treats -1 as "keep the query's own type", because it writes the type only when Value is
// above 0.
int OrvCalQueryTypeBox::Value() const { return currentIndex() < 0 ? -1 : currentData().toInt(); }

void OrvCalQueryTypeBox::SetValue(int type) { setCurrentIndex(findData(type)); }

OrvCalNameBox::OrvCalNameBox(bool scenes, QWidget* parent) : QComboBox(parent), scenes_(scenes)
{
    setEditable(false);
    Fill();
}

// Rebuilds the entries from the configured pool or scene list and then chooses the entry that was
// chosen before the rebuild.
void OrvCalNameBox::Fill()
{
    // clear() drops the current entry, so its name is read first and chosen again at the end.
    const std::string chosen = Name();
    clear();
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    if (scenes_) {
        OrvEventSceneList* list = config->GetEventSceneList();
        // The data is the identifier that the configuration returns for the name; SetName and Name
        // treat 0 as no identifier.
        for (int i = 0; i < list->Count(); ++i)
            addItem(OrvQString(list->Item(i)->name), config->GetSceneID(list->Item(i)->name.c_str()));
    } else {
        OrvEventPoolList* list = config->GetEventPoolList();
        for (int i = 0; i < list->Count(); ++i)
            addItem(OrvQString(list->Item(i)->name), config->GetPoolID(list->Item(i)->name.c_str()));
    }
    SetName(chosen);
}

void OrvCalNameBox::SetName(const std::string& name)
{
    // An empty name chooses no entry rather than falling back to the first one.
    if (name.empty()) {
        setCurrentIndex(-1);
        return;
    }
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    const int id = scenes_ ? config->GetSceneID(name.c_str()) : config->GetPoolID(name.c_str());
    // For example, a pool whose identifier is 7 selects the entry carrying data 7. An identifier
    // of 0 skips the data search and goes straight to the text search below.
    int index = id != 0 ? findData(id) : -1;
    // A name the portal configuration does not know is found by its text.
    if (index < 0) index = findText(OrvQString(name));
    setCurrentIndex(index);
}

std::string OrvCalNameBox::Name() const
{
    if (currentIndex() < 0) return std::string();
    const int id = currentData().toInt();
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    // The configuration's name for the identifier comes first; the shown text is used when the
    // identifier is 0 or the configuration returns no name.
    std::string name = id != 0 ? (scenes_ ? config->GetSceneName(id) : config->GetPoolName(id)) : "";
    if (name.empty()) name = OrvUtf8(currentText());
    return name;
}

void OrvCalNameBox::showEvent(QShowEvent* event)
{
    // The tracker compares the chosen entry's text, which refilling keeps.
    const QSignalBlocker block(this);
    Fill();
    QComboBox::showEvent(event);
}

// ---------------------------------------------------------------------------
// General page

OrvCMPageGeneral::OrvCMPageGeneral(OrvWebServiceJoomla* portal, QWidget* parent) : QWidget(parent), portal_(portal)
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Puts the label in column 0 and the field in column 1. With an extra widget, the field
    // stretches and the extra sits to its right in a nested row.
    auto addRow = [&](QLabel* label, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(label, row, 0);
        if (extra) {
            auto* line = new QHBoxLayout;
            line->addWidget(field, 1);
            line->addWidget(extra);
            grid->addLayout(line, row, 1);
        } else {
            grid->addWidget(field, row, 1);
        }
        ++row;
    };
    name_ = new OrvLineEdit(this);
    addRow(new QLabel(Text(227), this), name_);
    type_ = new OrvCalQueryTypeBox(this);
    addRow(new QLabel(Text(228), this), type_);
    userLabel_ = new QLabel(Text(45), this);
    user_ = new OrvLineEdit(this);
    user_->setReadOnly(true);
    userButton_ = new QPushButton(QStringLiteral("..."), this);
    addRow(userLabel_, user_, userButton_);
    poolLabel_ = new QLabel(Text(229), this);
    pool_ = new OrvCalPoolBox(this);
    addRow(poolLabel_, pool_);
    sceneLabel_ = new QLabel(Text(161), this);
    scene_ = new OrvCalSceneBox(this);
    addRow(sceneLabel_, scene_);
    categoriesLabel_ = new QLabel(Text(126), this);
    lesson_ = new QCheckBox(Text(230), this);
    workshop_ = new QCheckBox(Text(81), this);
    event_ = new QCheckBox(Text(135), this);
    auto* flags = new QHBoxLayout;
    flags->addWidget(lesson_);
    flags->addWidget(workshop_);
    flags->addWidget(event_);
    flags->addStretch(1);
    // The categories row holds a layout of three check boxes, not a single widget, so it is added
    // by hand.
    grid->addWidget(categoriesLabel_, row, 0);
    grid->addLayout(flags, row, 1);
    ++row;
    countryLabel_ = new QLabel(Text(158), this);
    country_ = new OrvLineEdit(this);
    country_->setMaximumWidth(60);
    addRow(countryLabel_, country_);
    zipLabel_ = new QLabel(Text(157), this);
    zip_ = new OrvLineEdit(this);
    addRow(zipLabel_, zip_);
    cityLabel_ = new QLabel(Text(51), this);
    city_ = new OrvLineEdit(this);
    addRow(cityLabel_, city_);
    // The stretch below the last row keeps the fields at the top of the page.
    grid->setRowStretch(row, 1);

    // textEdited fires only on typing, not on SetUtf8. The tree's itemChanged then reaches
    // ItemRenamed, which finds the same text and leaves the field alone, so the update does not
    // loop.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (boundItem_) boundItem_->setText(0, text);
    });
    // The type change goes through the event system, so Event calls TypeChanged.
    connect(type_, &QComboBox::currentIndexChanged, this,
            [this]() { OrvSendEvent(this, OrvEvent(ORV_CM_TYPE_CHANGED)); });
    OrvConnectCommand(userButton_, this, OrvEvent(ORV_CM_CHOOSE_USER));
    // Nothing to edit before a query is shown.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

// Returns the event type when handled and 0 otherwise; a load or store without a data pointer is
// ignored.
int OrvCMPageGeneral::Event(const OrvEvent& event)
{
    switch (event.type) {
    case ORV_CM_LOAD:
        if (event.data) Load(*static_cast<const OrvCalQuery*>(event.data));
        return event.type;
    case ORV_CM_STORE:
        if (event.data) Store(*static_cast<OrvCalQuery*>(event.data));
        return event.type;
    case ORV_CM_TYPE_CHANGED:
        TypeChanged();
        return event.type;
    case ORV_CM_CHOOSE_USER:
        ChooseUser();
        return event.type;
    default:
        return 0;
    }
}

void OrvCMPageGeneral::Load(const OrvCalQuery& query)
{
    // 1. The name field renames the tree item that carries the query's id.
    boundItem_ = nullptr;
    // The page finds its dialog by class id; the dynamic_cast returns null when no manager
    // encloses it.
    if (auto* manager = dynamic_cast<OrvCalendarManager*>(OrvFindParent(this, OrvCalendarManager::classID)))
        boundItem_ = manager->ItemOf(query.id);
    name_->setEnabled(true);
    // A name given in the tree before is the one shown.
    name_->SetUtf8(boundItem_ ? OrvUtf8(boundItem_->text(0)) : query.name);
    {
        // Blocked so that setting the type does not send ORV_CM_TYPE_CHANGED before the other
        // fields hold this query's values.
        const QSignalBlocker block(type_);
        type_->setEnabled(true);
        type_->SetValue(query.type);
    }
    user_->SetUtf8(query.user);
    userID_ = query.userid;
    // This second copy is the baseline that lets Store notice a user chosen through the dialog
    // even when the shown name is unchanged.
    loadedUserID_ = query.userid;
    // Each box is refilled before its name is set, so the entries match the current configuration.
    pool_->Fill();
    pool_->SetName(query.pool);
    scene_->Fill();
    scene_->SetName(query.scenes);
    country_->SetUtf8(query.country);
    zip_->SetUtf8(query.zip);
    city_->SetUtf8(query.city);
    lesson_->setChecked(query.lesson);
    workshop_->setChecked(query.workshop);
    event_->setChecked(query.event);
    // Everything is enabled first because TypeChanged returns early while the type box is
    // disabled; it then disables the group that the type does not use.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
    TypeChanged();
    // Tracking starts after every field holds the loaded values, so the loading itself is not
    // counted as the user's change.
    for (QWidget* w : std::initializer_list<QWidget*>{name_, type_, user_, pool_, scene_, lesson_, workshop_, event_,
                                                      country_, zip_, city_})
        tracker_.Track(w);
    // Until this flag is set, Store writes nothing.
    loaded_ = true;
}

void OrvCMPageGeneral::Store(OrvCalQuery& query) const
{
    // Before any Load, or after Unload, the query passed in keeps all its fields.
    if (!loaded_) return;
    // Only what the user changed: a "my" query keeps its type, a pool or
    // scene that is not configured here keeps its name.
    tracker_.WriteBack(name_, [&]() { query.name = name_->Utf8(); });
    tracker_.WriteBack(type_, [&]() {
        // A type with no entry gives -1, so such a query keeps its stored type.
        if (type_->Value() > 0) query.type = type_->Value();
    });
    // Name and number are written as a pair, when the text changed or the chooser set a different
    // number.
    if (tracker_.Changed(user_) || userID_ != loadedUserID_) {
        query.user = user_->Utf8();
        query.userid = userID_;
    }
    tracker_.WriteBack(pool_, [&]() { query.pool = pool_->Name(); });
    tracker_.WriteBack(scene_, [&]() { query.scenes = scene_->Name(); });
    tracker_.WriteBack(lesson_, [&]() { query.lesson = lesson_->isChecked(); });
    tracker_.WriteBack(workshop_, [&]() { query.workshop = workshop_->isChecked(); });
    tracker_.WriteBack(event_, [&]() { query.event = event_->isChecked(); });
    tracker_.WriteBack(country_, [&]() { query.country = country_->Utf8(); });
    tracker_.WriteBack(zip_, [&]() { query.zip = zip_->Utf8(); });
    tracker_.WriteBack(city_, [&]() { query.city = city_->Utf8(); });
}

void OrvCMPageGeneral::Unload()
{
    // The type, pool and scene boxes keep their entries and are only disabled; the next Load sets
    // them again.
    boundItem_ = nullptr;
    loaded_ = false;
    userID_ = loadedUserID_ = 0;
    for (OrvLineEdit* f : {name_, user_, country_, zip_, city_}) f->clear();
    for (QCheckBox* b : {lesson_, workshop_, event_}) b->setChecked(false);
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

void OrvCMPageGeneral::ItemRenamed(QTreeWidgetItem* item)
{
    // Only a rename of the bound item reaches the field, and an equal name is not set again.
    if (!item || item != boundItem_) return;
    const std::string name = OrvUtf8(item->text(0));
    if (name_->Utf8() != name) name_->SetUtf8(name);
}

void OrvCMPageGeneral::TypeChanged()
{
    // A disabled type box means no query is loaded, so the enabled state of the fields is left
    // alone.
    if (!type_->isEnabled()) return;
    // Example: type 2 enables the user row and disables pool, scene, categories and location; type
    // 3, or no entry (-1), does the reverse.
    const bool user = type_->Value() == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{userLabel_, user_, userButton_}) w->setEnabled(user);
    for (QWidget* w : std::initializer_list<QWidget*>{poolLabel_, pool_, sceneLabel_, scene_, categoriesLabel_, lesson_,
                                                      workshop_, event_, countryLabel_, country_, zipLabel_, zip_,
                                                      cityLabel_, city_})
        w->setEnabled(!user);
}

void OrvCMPageGeneral::ChooseUser()
{
    OrvSelectUserDialog dialog(portal_, this);
    // A cancelled chooser leaves both the shown user and userID_ unchanged.
    if (dialog.Control() != ZAF_DIALOG_OK) return;
    user_->SetUtf8(dialog.SelectedName());
    userID_ = dialog.SelectedID();
}

// ---------------------------------------------------------------------------
// Manager

OrvCalendarManager::OrvCalendarManager(OrvCalQueryList& list, OrvWebServiceJoomla* portal, int userID,
                                       QWidget* parent)
    : QDialog(parent), list_(list), portal_(portal), userID_(userID)
{
    // The class id lets OrvFindParent on the General page locate this dialog.
    OrvSetClassID(this, classID);
    setWindowTitle(Text(221).remove(QStringLiteral("...")));
    setModal(true);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    root_ = new OrvCMDirectoryItem(tree_);
    // One child per query, in list order, with the stored name as caption.
    for (int i = 0; i < list_.Count(); ++i) {
        OrvCalQuery* q = list_.Item(i);
        new OrvCMCalendarItem(root_, OrvQString(q->name), q->id);
    }
    root_->setExpanded(true);

    open_ = new QPushButton(Text(223), this);
    new_ = new QPushButton(Text(224), this);
    delete_ = new QPushButton(Text(43), this);
    rename_ = new QPushButton(Text(236), this);
    // Opening has no function (the calendar menu opens a query); deleting
    // and renaming need a chosen query.
    open_->setEnabled(false);
    delete_->setEnabled(false);
    rename_->setEnabled(false);
    // The buttons send commands through the event system, and Event dispatches them.
    OrvConnectCommand(new_, this, OrvEvent(ORV_CM_NEW));
    OrvConnectCommand(delete_, this, OrvEvent(ORV_CM_DELETE));
    OrvConnectCommand(rename_, this, OrvEvent(ORV_CM_RENAME));

    notebook_ = new QTabWidget(this);
    general_ = new OrvCMPageGeneral(portal_, notebook_);
    notebook_->addTab(general_, Text(25));

    ok_ = new QPushButton(Text(49), this);
    cancel_ = new QPushButton(Text(56), this);
    ok_->setDefault(true);
    OrvConnectCommand(ok_, this, OrvEvent(ORV_CM_STORE));
    // Cancel returns without Ok, so no changes are written back and no deleted query is removed.
    connect(cancel_, &QPushButton::clicked, this, [this]() { done(ZAF_DIALOG_CLOSE); });

    // Swaps the folder icon as the root gains or loses focus, loads the query only when a calendar
    // item becomes current, and then updates the buttons.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (before == root_) root_->Selected(false);
        if (now == root_) root_->Selected(true);
        if (auto* item = dynamic_cast<OrvCMCalendarItem*>(now))
            OrvSendEvent(this, OrvEvent(ORV_CM_SELECT, item->QueryID()));
        UpdateButtons();
    });
    // itemChanged also fires for the setText done by the name field; only the item of the query
    // being shown is passed on.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        auto* calendar = dynamic_cast<OrvCMCalendarItem*>(item);
        if (!calendar) return;
        if (calendar->QueryID() == current_) general_->ItemRenamed(item);
    });

    auto* left = new QVBoxLayout;
    left->addWidget(tree_, 1);
    auto* commands = new QGridLayout;
    commands->addWidget(open_, 0, 0);
    commands->addWidget(new_, 0, 1);
    commands->addWidget(delete_, 1, 0);
    commands->addWidget(rename_, 1, 1);
    left->addLayout(commands);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addWidget(notebook_, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(640, 420);
}

// Runs the modal loop and returns the code given to done().
int OrvCalendarManager::Control() { return exec(); }

OrvCMCalendarItem* OrvCalendarManager::ItemOf(int queryID) const
{
    // The iterator visits the whole tree depth first, and the first item with the id is returned.
    QTreeWidgetItemIterator it(tree_);
    for (; *it; ++it)
        if (auto* item = dynamic_cast<OrvCMCalendarItem*>(*it))
            if (item->QueryID() == queryID) return item;
    return nullptr;
}

int OrvCalendarManager::Event(const OrvEvent& event)
{
    switch (event.type) {
    case ORV_CM_NEW:
        NewQuery();
        return event.type;
    case ORV_CM_SELECT:
        Show(event.value);
        return event.type;
    case ORV_CM_STORE:
        Ok();
        return event.type;
    case ORV_CM_DELETE:
        DeleteQuery();
        return event.type;
    case ORV_CM_RENAME:
        RenameQuery();
        return event.type;
    // Open is consumed with no action.
    case ORV_CM_OPEN:
        return event.type;
    default:
        return 0;
    }
}

void OrvCalendarManager::SendToPages(const OrvEvent& event)
{
    // Every tab page receives the same event.
    for (int i = 0; i < notebook_->count(); ++i) OrvSendEvent(notebook_->widget(i), event);
}

void OrvCalendarManager::Show(int id)
{
    OrvCalQuery* query = list_.FindID(id);
    // An id that is not in the list leaves both the pages and current_ unchanged.
    if (!query) return;
    SendToPages(OrvEvent(ORV_CM_LOAD, 0, query));
    current_ = id;
}

void OrvCalendarManager::NewQuery()
{
    auto* query = new OrvCalQuery;
    query->name = OrvText(224);
    list_.Append(query);
    // The item takes the id that the query has after Append.
    auto* item = new OrvCMCalendarItem(root_, OrvQString(query->name), query->id);
    root_->setExpanded(true);
    SendToPages(OrvEvent(ORV_CM_LOAD, 0, query));
    current_ = query->id;
    // Selecting the item shows the query once more, which changes nothing.
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(item);
}

void OrvCalendarManager::UpdateButtons()
{
    // The root is not a calendar item, so choosing it disables delete and rename.
    const bool chosen = dynamic_cast<OrvCMCalendarItem*>(tree_->currentItem()) != nullptr;
    delete_->setEnabled(chosen);
    rename_->setEnabled(chosen);
}

void OrvCalendarManager::DeleteQuery()
{
    auto* item = dynamic_cast<OrvCMCalendarItem*>(tree_->currentItem());
    if (!item) return;
    const int id = item->QueryID();
    const QString question = OrvFillText(Text(375), {item->text(0)});
    // The question fills the item's caption into the text; a refusal changes nothing.
    if (!OrvMessageWindow::Ask(this, Text(43), question)) return;
    // The query stays in the list until Ok, so Cancel keeps it.
    deleted_.push_back(id);
    // The page is unbound before the item it points at is destroyed.
    if (id == current_) {
        general_->Unload();
        current_ = 0;
    }
    // Taking the item out may make a neighbour current, which shows it.
    delete item;
    // Deleting the item also removes it from the tree.
    UpdateButtons();
}

void OrvCalendarManager::RenameQuery()
{
    // The new name arrives through itemChanged once the inline editor closes.
    if (auto* item = dynamic_cast<OrvCMCalendarItem*>(tree_->currentItem())) tree_->editItem(item, 0);
}

void OrvCalendarManager::Ok()
{
    // current_ 0 means no query is being shown.
    OrvCalQuery* current = current_ ? list_.FindID(current_) : nullptr;
    if (current) {
        // The page writes only the fields the user changed.
        OrvCalQuery scratch;
        // Fields that Store leaves alone keep the current query's values. For example, if only the
        // city was edited, the scratch gets the new city and everything else copies back
        // unchanged.
        scratch.CopyFieldsFrom(*current);
        SendToPages(OrvEvent(ORV_CM_STORE, 0, &scratch));
        current->CopyFieldsFrom(scratch);
    }
    // The tree holds the names: a query renamed there, or in the name field
    // while it was shown, keeps its new name when another one is shown.
    QTreeWidgetItemIterator it(tree_);
    for (; *it; ++it)
        if (auto* item = dynamic_cast<OrvCMCalendarItem*>(*it))
            if (OrvCalQuery* q = list_.FindID(item->QueryID())) q->name = OrvUtf8(item->text(0));
    if (!deleted_.empty()) {
        for (int id : deleted_)
            if (OrvCalQuery* q = list_.FindID(id)) delete list_.Subtract(q);
        // Ids stay the position in the list, so a later new query gets an
        // id of its own.
        for (int i = 0; i < list_.Count(); ++i) list_.Item(i)->id = i + 1;
        deleted_.clear();
    }
    // Without a portal, the list is changed only in memory.
    if (portal_) OrvWriteCalQueryList(*portal_, list_, userID_);
    done(ZAF_DIALOG_OK);
}

int OrvRunCalendarManager(QWidget* parent, OrvWebServiceJoomla& portal, int userID)
{
    // The manager edits the list returned here in place.
    OrvCalQueryList& list = OrvGetCalQueryList(portal, userID);
    OrvCalendarManager manager(list, &portal, userID, parent);
    return manager.Control();
}
