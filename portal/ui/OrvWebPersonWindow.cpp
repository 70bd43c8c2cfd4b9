/*
 * Builds the tabbed window that edits one portal person and saves it. The window holds an
 * OrvPersonRecord filled from the given row, plus that row's params text, from which the rooms are
 * read. Each page fills its widgets from that record and registers them with its tracker_. On
 * Save, every page stores into a copy of the record through the tracker's WriteBack; the copy is
 * checked, sent with PersonSave, and replaces the record only on success. Pictures are sent
 * afterwards by the image page, since they need the person's id, and finished reports that id, or
 * 0 on Cancel.
 */
#include "portal/ui/OrvWebPersonWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

QString Caption(int number) { return OrvQString(OrvText(number)); }

// Largest side of a person's picture on the portal.
constexpr int kPictureBox = 500;
// Quality from 0 to 100 given to QImageWriter when a large picture is scaled down.
constexpr int kPictureQuality = 75;

// Reads a member of a JSON object as a JSON string and returns its value.
std::string Member(const json::Object& person, const char* member)
{
    const json::String& value = person[member];
    return value.Value();
}

// Prefers the portal's own configuration and falls back to the global one, giving an empty string
// when neither exists; an empty cache directory turns off picture scaling in Saved.
std::string CacheDirectory(OrvWebServiceJoomla& portal)
{
    OrvCalendarConfig* config = portal.Config();
    if (!config) config = OrvCalendarConfig::Get();
    return config ? config->GetCacheDirectory() : std::string();
}

} // namespace

// --- multi-line text ---------------------------------------------------------------------

OrvPersonTextEdit::OrvPersonTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void OrvPersonTextEdit::SetUtf8(const std::string& text) { setPlainText(OrvQString(text)); }

std::string OrvPersonTextEdit::Utf8() const { return OrvUtf8(toPlainText()); }

// --- category group ----------------------------------------------------------------------

OrvPersonCategoryGroup::OrvPersonCategoryGroup(int fixedCategory, QWidget* parent)
    : QWidget(parent), fixed_(fixedCategory)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < OrvPersonCategoryCount; ++i) {
        const OrvPersonCategoryRow& row = OrvPersonCategories()[i];
        boxes_[i] = new QCheckBox(Caption(row.textNumber), this);
        // The dialog's own category is checked and disabled, so the user cannot remove it and
        // Selected always includes it.
        if (row.number == fixed_) {
            boxes_[i]->setChecked(true);
            boxes_[i]->setEnabled(false);
        }
        layout->addWidget(boxes_[i]);
    }
    layout->addStretch(1);
}

void OrvPersonCategoryGroup::SetSelection(const json::Array& table)
{
    for (int i = 0; i < OrvPersonCategoryCount; ++i) {
        const OrvPersonCategoryRow& row = OrvPersonCategories()[i];
        // Each box starts from whether it is the fixed category and is turned on when any entry's
        // perscat equals its record name; boxes with no match are unchecked.
        bool selected = row.number == fixed_;
        for (const json::UnknownElement& element : table) {
            const json::Object& entry = element;
            if (Member(entry, "perscat") == row.recordName) selected = true;
        }
        boxes_[i]->setChecked(selected);
    }
}

std::vector<std::string> OrvPersonCategoryGroup::Selected() const
{
    std::vector<std::string> names;
    for (int i = 0; i < OrvPersonCategoryCount; ++i)
        if (boxes_[i]->isChecked()) names.push_back(OrvPersonCategories()[i].recordName);
    return names;
}

// --- pages -------------------------------------------------------------------------------

OrvWebPersonPage::OrvWebPersonPage(OrvWebPersonWindow* window) : QWidget(window), window_(window) {}

// Creates a line edit owned by the page, already showing value.
OrvLineEdit* OrvWebPersonPage::Field(const std::string& value)
{
    auto* field = new OrvLineEdit(this);
    field->SetUtf8(value);
    return field;
}

void OrvWebPersonPage::Take(OrvLineEdit* field, std::string& target) const
{
    // Leaves the writing of the field's UTF-8 text into target to tracker_.WriteBack.
    tracker_.WriteBack(field, [&]() { target = field->Utf8(); });
}

OrvWebPersonPage_Contact::OrvWebPersonPage_Contact(OrvWebPersonWindow* window) : OrvWebPersonPage(window)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Attributes 1001 to 1014 in the order of the person table.
    for (int number = 1001; number <= 1014; ++number) {
        // Numbers without a known attribute are skipped, so the form can have fewer than fourteen
        // rows.
        const OrvPersonAttributeRow* row = OrvPersonAttribute(number);
        if (!row) continue;
        auto* field = new OrvLineEdit(this);
        fields_.emplace_back(row->member, field);
        form->addRow(Caption(row->number == 1001 ? 191 : row->textNumber), field);
    }
    layout->addLayout(form);
    // The category group fixes the window's own category as always checked.
    categories_ = new OrvPersonCategoryGroup(window->Category(), this);
    layout->addWidget(categories_);
    layout->addStretch(1);
}

OrvLineEdit* OrvWebPersonPage_Contact::FieldOf(const std::string& member) const
{
    // Linear search by member name; null when no contact field shows that member.
    for (const auto& f : fields_)
        if (f.first == member) return f.second;
    return nullptr;
}

namespace {

// Maps a member name to the matching string of the record through pointers to members; an unknown
// name gives null, so callers skip fields that have no string in the record.
std::string* RecordText(OrvPersonRecord& r, const std::string& member)
{
    struct {
        const char* name;
        std::string OrvPersonRecord::*value;
    } const members[] = {
        {"fullname", &OrvPersonRecord::fullname}, {"firstname", &OrvPersonRecord::firstname},
        {"lastname", &OrvPersonRecord::lastname}, {"nickname", &OrvPersonRecord::nickname},
        {"title", &OrvPersonRecord::title},       {"street", &OrvPersonRecord::street},
        {"zip", &OrvPersonRecord::zip},           {"city", &OrvPersonRecord::city},
        {"country", &OrvPersonRecord::country},   {"email", &OrvPersonRecord::email},
        {"phone", &OrvPersonRecord::phone},       {"mobil", &OrvPersonRecord::mobil},
        {"url", &OrvPersonRecord::url},           {"longitude", &OrvPersonRecord::longitude},
        {"latitude", &OrvPersonRecord::latitude}, {"text", &OrvPersonRecord::text},
    };
    for (const auto& m : members)
        if (member == m.name) return &(r.*(m.value));
    return nullptr;
}

} // namespace

void OrvWebPersonPage_Contact::Fill()
{
    OrvPersonRecord& record = window_->Record();
    for (const auto& f : fields_) {
        // A field whose member has no record string keeps its empty text but is still tracked.
        if (std::string* value = RecordText(record, f.first)) f.second->SetUtf8(*value);
        tracker_.Track(f.second);
    }
    // A new person has id 0, so no categories are queried; if the query fails, the boxes keep
    // their state as built.
    if (record.id != 0) {
        json::Array table;
        if (window_->Portal().PersonGetCategories(record.id, table) == 0) categories_->SetSelection(table);
    }
}

void OrvWebPersonPage_Contact::Store(OrvPersonRecord& record)
{
    for (const auto& f : fields_)
        if (std::string* value = RecordText(record, f.first)) Take(f.second, *value);
    // Categories are taken straight from the boxes, not through the tracker.
    record.categories = categories_->Selected();
}

OrvWebPersonPage_Geo::OrvWebPersonPage_Geo(OrvWebPersonWindow* window) : OrvWebPersonPage(window)
{
    auto* form = new QFormLayout(this);
    longitude_ = new OrvLineEdit(this);
    latitude_ = new OrvLineEdit(this);
    assign_ = new QCheckBox(Caption(265), this);
    form->addRow(Caption(212), longitude_);
    form->addRow(Caption(213), latitude_);
    form->addRow(QString(), assign_);
}

void OrvWebPersonPage_Geo::Fill()
{
    const OrvPersonRecord& record = window_->Record();
    longitude_->SetUtf8(record.longitude);
    latitude_->SetUtf8(record.latitude);
    // coordassign 2 shows as checked and any other value as unchecked; Store writes back 2 or 0.
    assign_->setChecked(record.coordassign == 2);
    tracker_.Track(longitude_);
    tracker_.Track(latitude_);
    tracker_.Track(assign_);
}

void OrvWebPersonPage_Geo::Store(OrvPersonRecord& record)
{
    Take(longitude_, record.longitude);
    Take(latitude_, record.latitude);
    tracker_.WriteBack(assign_, [&]() { record.coordassign = assign_->isChecked() ? 2 : 0; });
}

OrvWebPersonPage_Text::OrvWebPersonPage_Text(OrvWebPersonWindow* window) : OrvWebPersonPage(window)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Caption(242), this));
    text_ = new OrvPersonTextEdit(this);
    layout->addWidget(text_, 1);
}

void OrvWebPersonPage_Text::Fill()
{
    text_->SetUtf8(window_->Record().text);
    tracker_.Track(text_);
}

void OrvWebPersonPage_Text::Store(OrvPersonRecord& record)
{
    tracker_.WriteBack(text_, [&]() { record.text = text_->Utf8(); });
}

OrvWebPersonPage_Room::OrvWebPersonPage_Room(OrvWebPersonWindow* window) : OrvWebPersonPage(window)
{
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < OrvPersonRoomCount; ++i) {
        toggles_[i] = new QToolButton(this);
        toggles_[i]->setCheckable(true);
        toggles_[i]->setText(QString::number(i + 1));
        names_[i] = new OrvLineEdit(this);
        grid->addWidget(toggles_[i], i, 0);
        grid->addWidget(names_[i], i, 1);
        QLineEdit* name = names_[i];
        // A room's name field is enabled only while its toggle is on.
        connect(toggles_[i], &QToolButton::toggled, name, &QWidget::setEnabled);
    }
    grid->setRowStretch(OrvPersonRoomCount, 1);
}

void OrvWebPersonPage_Room::Fill()
{
    OrvPersonRecord& record = window_->Record();
    for (int i = 0; i < OrvPersonRoomCount; ++i) {
        names_[i]->SetUtf8(record.rooms[i].name);
        toggles_[i]->setChecked(record.rooms[i].enabled);
        // Enabled is set directly as well, because setChecked emits toggled only when the state
        // changes, and an unchecked toggle would otherwise leave its name field enabled.
        names_[i]->setEnabled(record.rooms[i].enabled);
        tracker_.Track(names_[i]);
    }
}

void OrvWebPersonPage_Room::Store(OrvPersonRecord& record)
{
    // hasRooms is set on every store from this page, which exists only for category 1.
    record.hasRooms = true;
    for (int i = 0; i < OrvPersonRoomCount; ++i) {
        // Toggle states are always written; only the names go through Take.
        record.rooms[i].enabled = toggles_[i]->isChecked();
        Take(names_[i], record.rooms[i].name);
    }
}

// --- pictures ----------------------------------------------------------------------------

OrvWebImageFrame::OrvWebImageFrame(const char* name, int textNumber, QWidget* parent)
    : QWidget(parent), name_(name)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Caption(textNumber), this));
    picture_ = new QLabel(this);
    // Pictures are shown scaled into a fixed 160 by 160 box.
    picture_->setFixedSize(160, 160);
    picture_->setFrameShape(QFrame::Box);
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_);
    choose_ = new QPushButton(Caption(289), this);
    clear_ = new QPushButton(Caption(130), this);
    layout->addWidget(choose_);
    layout->addWidget(clear_);
    layout->addStretch(1);
    connect(choose_, &QPushButton::clicked, this, [this]() {
        std::string file;
        // chooser_ replaces the file dialog when it is set; an empty result from either keeps the
        // current picture.
        if (chooser_) {
            file = chooser_();
        } else {
            const QString chosen = QFileDialog::getOpenFileName(this, Caption(289), QString(),
                                                                QStringLiteral("*.jpg;*.tif;*.png;*.bmp"));
            file = chosen.toStdString();
        }
        if (!file.empty()) SetFile(file);
    });
    connect(clear_, &QPushButton::clicked, this, [this]() { Clear(); });
    ShowPicture();
}

void OrvWebImageFrame::Show(const std::string& file)
{
    // Unlike SetFile, this does not mark a change; it is used for pictures that are already on the
    // portal.
    file_ = file;
    ShowPicture();
}

void OrvWebImageFrame::SetFile(const std::string& file)
{
    file_ = file;
    changed_ = true;
    ShowPicture();
}

void OrvWebImageFrame::Clear()
{
    // Clearing an empty frame is not a change.
    if (file_.empty()) return;
    file_.clear();
    changed_ = true;
    ShowPicture();
}

void OrvWebImageFrame::ShowPicture()
{
    QPixmap pixmap;
    if (!file_.empty()) pixmap.load(QString::fromStdString(file_));
    // A file that cannot be loaded shows an empty box, while Clear stays enabled as long as a path
    // is set.
    if (pixmap.isNull()) {
        picture_->clear();
    } else {
        picture_->setPixmap(pixmap.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    clear_->setEnabled(!file_.empty());
}

OrvWebPersonPage_Image::OrvWebPersonPage_Image(OrvWebPersonWindow* window) : OrvWebPersonPage(window)
{
    auto* layout = new QHBoxLayout(this);
    // Each frame's name becomes the base of its file name on the portal, with the local file's
    // suffix added.
    frames_[0] = new OrvWebImageFrame("logo", 286, this);
    frames_[1] = new OrvWebImageFrame("portrait", 287, this);
    frames_[2] = new OrvWebImageFrame("img", 288, this);
    for (OrvWebImageFrame* frame : frames_) layout->addWidget(frame);
    layout->addStretch(1);
}

void OrvWebPersonPage_Image::Fill()
{
    const int id = window_->Record().id;
    // A new person has no pictures on the portal yet.
    if (id == 0) return;
    for (OrvWebImageFrame* frame : frames_) {
        std::string path;
        // Without a file on the portal the path stays empty and the frame
        // shows nothing.
        window_->Portal().PersonGetFile(id, frame->Name().c_str(), path);
        if (path.empty()) continue;
        frame->Show(path);
        // Keeps the portal's file name so that Saved can delete it when the picture is cleared or
        // replaced by another type.
        frame->SetPortalFile(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    }
}

void OrvWebPersonPage_Image::Saved(int personID)
{
    // failures_ counts the frames whose upload or delete failed in this call; with id 0 nothing is
    // sent.
    failures_ = 0;
    if (personID == 0) return;
    OrvWebServiceJoomla& portal = window_->Portal();
    const std::string cache = CacheDirectory(portal);
    for (OrvWebImageFrame* frame : frames_) {
        // Unchanged frames are skipped, so a save without picture edits sends nothing.
        if (!frame->Changed()) continue;
        int result;
        std::string portalName;
        if (!frame->File().empty()) {
            const QFileInfo info(QString::fromStdString(frame->File()));
            const QString suffix = info.suffix();
            // Example: photo.JPG chosen in the portrait frame goes up as portrait.JPG, and a file
            // without a suffix goes up as portrait.
            portalName = frame->Name() + (suffix.isEmpty() ? std::string() : "." + suffix.toStdString());
            std::string send = frame->File();
            QImageReader reader(info.filePath());
            reader.setAutoTransform(true);
            QImage picture = reader.read();
            // Only pictures larger than kPictureBox on a side are scaled, and only when a cache
            // directory exists; for example, 2000 by 1000 becomes 500 by 250. If there is no cache
            // directory, or the read or write fails, the original file is sent.
            if (!picture.isNull() && (picture.width() > kPictureBox || picture.height() > kPictureBox) &&
                !cache.empty()) {
                const QImage scaled =
                    picture.scaled(kPictureBox, kPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QDir().mkpath(QString::fromStdString(cache));
                const QString target = QString::fromStdString(cache + "/" + portalName);
                QImageWriter writer(target);
                writer.setQuality(kPictureQuality);
                if (writer.write(scaled)) send = target.toStdString();
            }
            result = portal.PersonSetFile(portalName.c_str(), personID, send.c_str());
            // A picture of another type stays on the portal under its old
            // name and would be found before the new one.
            if (result == 0 && !frame->PortalFile().empty() && frame->PortalFile() != portalName)
                portal.PersonDelFile(personID, frame->PortalFile().c_str());
        } else {
            // The portal keeps the file under its full name ("logo.png").
            const std::string name = frame->PortalFile().empty() ? frame->Name() : frame->PortalFile();
            result = portal.PersonDelFile(personID, name.c_str());
        }
        // On success the frame counts as saved and keeps the new portal name, which is empty after
        // a delete; on failure changed_ stays set, so the next save tries again.
        if (result == 0) {
            frame->MarkUnchanged();
            frame->SetPortalFile(portalName);
        } else {
            ++failures_;
        }
    }
}

// --- editing window ----------------------------------------------------------------------

OrvWebPersonWindow::OrvWebPersonWindow(OrvWebServiceJoomla& portal, int category, const json::Object* person,
                                       QWidget* parent)
    : QWidget(parent), portal_(portal), category_(category)
{
    // Without a person, the record keeps its defaults and params_ stays empty.
    if (person) {
        const json::Object& p = *person;
        record_.id = OrvWebServiceJoomla::IntegerOf(p["id"]);
        for (const char* member : {"fullname", "firstname", "lastname", "nickname", "title", "street", "zip", "city",
                                   "country", "email", "phone", "mobil", "url", "longitude", "latitude", "text"})
            *RecordText(record_, member) = Member(p, member);
        record_.coordassign = OrvWebServiceJoomla::IntegerOf(p["coordassign"]);
        params_ = Member(p, "params");
    }
    // Rooms are read from params_ together with text 194 for every person, including a new one.
    record_.ReadRooms(params_, OrvText(194));

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    contact_ = new OrvWebPersonPage_Contact(this);
    geo_ = new OrvWebPersonPage_Geo(this);
    image_ = new OrvWebPersonPage_Image(this);
    text_ = new OrvWebPersonPage_Text(this);
    tabs_->addTab(contact_, Caption(277));
    tabs_->addTab(geo_, Caption(278));
    tabs_->addTab(image_, Caption(279));
    // pages_ sets the order of Fill, Store and Saved; the text page is added last, after the
    // optional room page, matching the tab order.
    pages_ = {contact_, geo_, image_};
    // Only places have rooms.
    if (category_ == 1) {
        room_ = new OrvWebPersonPage_Room(this);
        tabs_->addTab(room_, Caption(280));
        pages_.push_back(room_);
    }
    tabs_->addTab(text_, Caption(281));
    pages_.push_back(text_);
    layout->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(Caption(285), this);
    cancel_ = new QPushButton(Caption(56), this);
    save_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this]() { Save(); });
    connect(cancel_, &QPushButton::clicked, this, [this]() { Cancel(); });

    // Pages are filled only after all of them are built; they all read the shared record_.
    for (OrvWebPersonPage* page : pages_) page->Fill();
}

int OrvWebPersonWindow::Save()
{
    // Pages store into a copy, so a failed check or save leaves record_ as it was.
    OrvPersonRecord work = record_;
    for (OrvWebPersonPage* page : pages_) page->Store(work);
    const bool countryWasEmpty = work.country.empty();
    const std::vector<int> missing = work.CheckInput();
    // CheckInput can set an empty country, and the value it sets is shown in the country field.
    if (countryWasEmpty) {
        if (OrvLineEdit* country = contact_->FieldOf("country")) country->SetUtf8(work.country);
    }
    // Each missing input's text is listed under text 216, and 1 is returned without contacting the
    // portal.
    if (!missing.empty()) {
        std::string text = OrvText(216);
        for (int number : missing) text += std::string("\n") + OrvText(number);
        OrvMessageWindow::Show(this, OrvQString(OrvText(401)), OrvQString(text));
        return 1;
    }
    int savedID = 0;
    const int result = portal_.PersonSave("", work.Text(), savedID);
    if (result != 0) {
        // The record keeps the values the pages compare with: a field the
        // user sets back to its old value must send that value next time.
        // The input stays in the window, so the user can try again.
        const QString message = QString::fromUtf8(portal_.Message().c_str());
        OrvMessageWindow::Show(this, OrvQString(OrvText(400)),
                               message.isEmpty() ? Caption(290) : Caption(290) + QLatin1Char('\n') + message);
        return result;
    }
    // Only a successful save turns the copy into the record.
    record_ = work;
    // A new person's pictures go up under the id the portal gave it.
    const int personID = record_.id != 0 ? record_.id : savedID;
    // The image page uploads or deletes its changed pictures here; picture failures do not stop
    // finished.
    for (OrvWebPersonPage* page : pages_) page->Saved(personID);
    // The dialog answers finished with a fresh list that selects this id.
    emit finished(personID);
    return 0;
}

// Reports 0, so the new list selects nothing.
void OrvWebPersonWindow::Cancel() { emit finished(0); }
