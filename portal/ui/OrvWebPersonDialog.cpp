/*
 * Runs the person dialog, whose single body layout holds either an OrvWebPersonTable listing the
 * portal's persons of one category or an OrvWebPersonWindow editing one of them. The row of New,
 * Edit, optional OK and Close buttons is shown only beside the list. EditRow and NewPerson drop
 * the list and place an editor. The editor's finished signal calls ShowList, which drops the
 * editor and builds a fresh list, selecting the saved id. In choose mode, OK copies the selected
 * row into choice_ and ends the dialog; ChosenPerson later writes that copy into an OrvAddress,
 * and OrvChoosePerson wraps construction, preselection, running and copying.
 */
#include "portal/ui/OrvWebPersonDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "model/OrvCalendar.h"
#include "platform/OrvEvent.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvPersonRecord.h"
#include "portal/OrvWebServiceJoomla.h"
#include "portal/ui/OrvWebPersonTable.h"
#include "portal/ui/OrvWebPersonWindow.h"

namespace {
// Turns the language text with the given number into a QString caption.
QString Caption(int number) { return OrvQString(OrvText(number)); }
} // namespace

OrvWebPersonDialog::OrvWebPersonDialog(OrvWebServiceJoomla& portal, int category, bool chooseMode, QWidget* parent)
    : QDialog(parent), portal_(portal), category_(category), chooseMode_(chooseMode)
{
    const OrvPersonCategoryRow* row = OrvPersonCategory(category);
    // The category's caption is added after a colon only when OrvPersonCategory knows the number;
    // otherwise the title is the general caption alone.
    setWindowTitle(Caption(275) + (row ? QStringLiteral(": ") + Caption(row->textNumber) : QString()));
    setModal(true);
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    layout->addLayout(body_, 1);

    listButtons_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(listButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    new_ = new QPushButton(Caption(276), listButtons_);
    edit_ = new QPushButton(Caption(62), listButtons_);
    buttons->addWidget(new_);
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    // Only choose mode gets an OK button; otherwise ok_ stays null, which UpdateButtons checks
    // before using it.
    if (chooseMode_) {
        ok_ = new QPushButton(Caption(49), listButtons_);
        ok_->setDefault(true);
        buttons->addWidget(ok_);
        connect(ok_, &QPushButton::clicked, this, [this]() { Accept(); });
    }
    close_ = new QPushButton(Caption(56), listButtons_);
    buttons->addWidget(close_);
    layout->addWidget(listButtons_);
    connect(new_, &QPushButton::clicked, this, [this]() { NewPerson(); });
    // Edit acts on the list's current row and does nothing while no row is selected or no list
    // exists.
    connect(edit_, &QPushButton::clicked, this, [this]() {
        if (list_ && list_->CurrentRow() >= 0) EditRow(list_->CurrentRow());
    });
    // Close ends the dialog with ZAF_DIALOG_CLOSE, which OrvChoosePerson treats as no choice.
    connect(close_, &QPushButton::clicked, this, [this]() { done(ZAF_DIALOG_CLOSE); });

    // The first list is built here, so List() is already set when OrvChoosePerson preselects a row
    // before running the dialog.
    ShowList();
}

// Old parts are hidden at once but deleted through deleteLater, because ShowList runs from the
// editor's own finished signal, and deleting the sender inside that signal would destroy it under
// the running slot.
void OrvWebPersonDialog::ShowList(int selectID)
{
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    // A new table queries the portal again, so a person just saved shows with its stored values.
    list_ = new OrvWebPersonTable(portal_, category_, this);
    Place(list_);
    connect(list_, &OrvWebPersonTable::rowChosen, this, [this](int n) { EditRow(n); });
    connect(list_, &OrvWebPersonTable::currentRowChanged, this, [this](int) { UpdateButtons(); });
    // Selection changes are watched as well as current-row changes, because CurrentRow also
    // requires selected items; either change can flip the buttons.
    connect(list_->Table(), &QTableWidget::itemSelectionChanged, this, [this]() { UpdateButtons(); });
    // selectID 0 selects nothing; an id not in the list gives -1 from RowOfId, and SelectRow then
    // clears the selection.
    if (selectID != 0) list_->SelectRow(list_->RowOfId(selectID));
    listButtons_->show();
    UpdateButtons();
}

void OrvWebPersonDialog::EditRow(int n)
{
    // Ignores a missing list and any row outside 0 to RowCount()-1.
    if (!list_ || n < 0 || n >= list_->RowCount()) return;
    // The row is copied out before the list is scheduled for deletion; the editor reads this local
    // copy only inside its constructor.
    const json::Object person = list_->Row(n);
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
    editor_ = new OrvWebPersonWindow(portal_, category_, &person, this);
    Place(editor_);
    connect(editor_, &OrvWebPersonWindow::finished, this, [this](int savedID) { ShowList(savedID); });
    listButtons_->hide();
}

// Works like EditRow but passes no person, so the editor takes no values from a row.
void OrvWebPersonDialog::NewPerson()
{
    if (list_) {
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
    editor_ = new OrvWebPersonWindow(portal_, category_, nullptr, this);
    Place(editor_);
    connect(editor_, &OrvWebPersonWindow::finished, this, [this](int savedID) { ShowList(savedID); });
    listButtons_->hide();
}

void OrvWebPersonDialog::Place(QWidget* part)
{
    body_->addWidget(part);
    // A child added to a shown dialog would appear only from the event
    // loop; until then its buttons take no click. Show and lay it out now.
    if (isVisible()) {
        part->show();
        layout()->activate();
    }
}

void OrvWebPersonDialog::UpdateButtons()
{
    // Edit and OK need a selected row; while the editor is shown, list_ is null and both stay
    // disabled.
    const bool selected = list_ && list_->CurrentRow() >= 0;
    edit_->setEnabled(selected);
    if (ok_) ok_->setEnabled(selected);
}

void OrvWebPersonDialog::Accept()
{
    // Without a selected row OK does nothing and the dialog stays open.
    if (!list_ || list_->CurrentRow() < 0) return;
    const int n = list_->CurrentRow();
    choice_.id = OrvWebServiceJoomla::IntegerOf(list_->Row(n)["id"]);
    choice_.fullname = list_->Text(n, "fullname");
    choice_.street = list_->Text(n, "street");
    choice_.country = list_->Text(n, "country");
    choice_.zip = list_->Text(n, "zip");
    choice_.city = list_->Text(n, "city");
    choice_.url = list_->Text(n, "url");
    choice_.phone = list_->Text(n, "phone");
    choice_.email = list_->Text(n, "email");
    chosen_ = true;
    done(ZAF_DIALOG_OK);
}

void OrvWebPersonDialog::ChosenPerson(OrvAddress& person) const
{
    // Leaves person untouched when OK was never accepted.
    if (!chosen_) return;
    // A different person: nothing of the previous one (its room, its key)
    // may stay with it.
    const bool same = person.portalId == choice_.id && choice_.id != 0;
    if (!same) {
        person.key.clear();
        person.further.clear();
        person.room01.clear();
    }
    person.portalId = choice_.id;
    person.name = choice_.fullname;
    person.street = choice_.street;
    person.country = choice_.country;
    person.zip = choice_.zip;
    person.city = choice_.city;
    person.url = choice_.url;
    person.phone = choice_.phone;
    person.email = choice_.email;
    // type is set only for a known category; otherwise person.type keeps its previous value.
    const OrvPersonCategoryRow* row = OrvPersonCategory(category_);
    if (row) person.type = row->recordName;
}

bool OrvChoosePerson(QWidget* parent, OrvWebServiceJoomla& portal, int kind, int category, OrvAddress& person,
                     const std::function<int(OrvWebPersonDialog&)>& run)
{
    (void)category;
    // An unknown kind returns false before any dialog is built.
    if (!OrvPersonCategory(kind)) return false;
    OrvWebPersonDialog dialog(portal, kind, true, parent);
    if (OrvWebPersonTable* list = dialog.List()) {
        // Preselects the person already linked to the portal; portalId 0, or an id missing from
        // the list, leaves nothing selected.
        int row = person.portalId != 0 ? list->RowOfId(person.portalId) : -1;
        if (row >= 0) list->SelectRow(row);
    }
    // run replaces exec, and its return value is judged the same way as exec's result.
    const int result = run ? run(dialog) : dialog.exec();
    // Both the OK result and the chosen flag are needed, so a hook returning ZAF_DIALOG_OK without
    // an accepted row still gives false.
    if (result != ZAF_DIALOG_OK || !dialog.Chosen()) return false;
    dialog.ChosenPerson(person);
    return true;
}

bool OrvChoosePerson(QWidget* parent, OrvWebServiceJoomla& portal, int kind, int category, OrvAddress& person)
{
    // Runs the dialog with exec through the hooked version.
    return OrvChoosePerson(parent, portal, kind, category, person, nullptr);
}
