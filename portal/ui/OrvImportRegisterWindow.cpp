/*
 * Lists the calendar's addresses in an editable table and sends those not yet on the portal as
 * person records. Row n mirrors item n of calendar_.addresses: a state icon chosen from portalId,
 * then cells for name, street, country, zip and city, then a save button. Edits are written back
 * into the address through FieldOf and re-enable or disable that row's button. filling_ keeps the
 * cellChanged signals raised while the code fills cells from counting as edits. SaveRow and
 * SaveAll go through Send, which stores the id returned by PersonSave, so a saved row then shows
 * as published.
 */
#include "portal/ui/OrvImportRegisterWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "model/OrvCalendar.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvPersonRecord.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// These state names serve both as icon names and as the value kept under kStateRole. They are
// chosen only by whether portalId is non-zero.
constexpr const char* kPublished = "PUBLISHSTATE_PUBLISHED";
constexpr const char* kStopped = "PUBLISHSTATE_STOPPED";
constexpr int kStateRole = Qt::UserRole + 1;

QString Caption(int number) { return OrvQString(OrvText(number)); }

// Cells are edited in fields that refuse what the code page cannot hold.
class OrvImportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return new OrvLineEdit(parent);
    }
};

// Returns null for the state and save columns, so callers must check. FillRow dereferences the
// result for every column from COL_NAME to COL_CITY, which relies on each column in that range
// having a field.
std::string* FieldOf(OrvAddress& a, int column)
{
    switch (column) {
    case OrvImportTable::COL_NAME: return &a.name;
    case OrvImportTable::COL_STREET: return &a.street;
    case OrvImportTable::COL_COUNTRY: return &a.country;
    case OrvImportTable::COL_ZIP: return &a.zip;
    case OrvImportTable::COL_CITY: return &a.city;
    default: return nullptr;
    }
}

// A complete address has a name, a zip and a city; street and country are not required.
bool Complete(const OrvAddress& a) { return !a.name.empty() && !a.zip.empty() && !a.city.empty(); }

} // namespace

OrvImportTable::OrvImportTable(OrvCalendar& calendar, OrvWebServiceJoomla& portal, QWidget* parent)
    : QTableWidget(0, COL_COUNT, parent), calendar_(calendar), portal_(portal)
{
    setHorizontalHeaderLabels({QString(), Caption(39), Caption(156), Caption(158), Caption(157), Caption(51),
                               QString()});
    setItemDelegate(new OrvImportDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setSectionResizeMode(COL_STATE, QHeaderView::ResizeToContents);
    // cellChanged also fires for setItem calls made by the code, which is why Edited returns early
    // while filling_ is set.
    connect(this, &QTableWidget::cellChanged, this, [this](int row, int column) { Edited(row, column); });
    Reload();
}

void OrvImportTable::Reload()
{
    // filling_ stays set for the whole rebuild, including each FillRow call.
    filling_ = true;
    clearContents();
    setRowCount(calendar_.addresses.Count());
    QStringList headers;
    for (int row = 0; row < rowCount(); ++row) {
        headers << QString::number(row + 1) + QLatin1Char(' ');
        auto* button = new QPushButton(OrvQString(OrvText(402)), this);
        setCellWidget(row, COL_SAVE, button);
        // The row is found at click time by scanning for this button rather than captured, which
        // keeps the lookup tied to the current table.
        connect(button, &QPushButton::clicked, this, [this, button]() {
            for (int r = 0; r < rowCount(); ++r)
                if (cellWidget(r, COL_SAVE) == button) SaveRow(r);
        });
        FillRow(row);
        const OrvAddress* a = Address(row);
        // A "location" address needs name, zip and city before its button is enabled; any other
        // type needs only a name. Edited re-evaluates the button with Complete for every type.
        const bool enabled = a->type == "location" ? Complete(*a) : !a->name.empty();
        button->setEnabled(enabled);
    }
    setVerticalHeaderLabels(headers);
    filling_ = false;
}

void OrvImportTable::FillRow(int row)
{
    // The previous flag is restored rather than cleared, so a FillRow call inside Reload does not
    // end Reload's suppression early.
    const bool wasFilling = filling_;
    filling_ = true;
    OrvAddress* a = Address(row);
    const char* state = a->portalId != 0 ? kPublished : kStopped;
    auto* stateItem = new QTableWidgetItem;
    stateItem->setIcon(OrvIcon(state));
    stateItem->setData(kStateRole, QString::fromLatin1(state));
    stateItem->setFlags(Qt::ItemIsEnabled);
    setItem(row, COL_STATE, stateItem);
    for (int column = COL_NAME; column <= COL_CITY; ++column) {
        std::string text = *FieldOf(*a, column);
        // An empty country is displayed as "D" while the address itself stays empty; SaveRow takes
        // the shown value when it sends.
        if (column == COL_COUNTRY && text.empty()) text = "D";
        setItem(row, column, new QTableWidgetItem(OrvQString(text)));
    }
    filling_ = wasFilling;
}

OrvAddress* OrvImportTable::Address(int row) const
{
    // An out-of-range row gives null.
    return row >= 0 && row < calendar_.addresses.Count() ? calendar_.addresses.Item(row) : nullptr;
}

QPushButton* OrvImportTable::SaveButton(int row) const { return qobject_cast<QPushButton*>(cellWidget(row, COL_SAVE)); }

QString OrvImportTable::StateName(int row) const
{
    const QTableWidgetItem* it = item(row, COL_STATE);
    return it ? it->data(kStateRole).toString() : QString();
}

void OrvImportTable::Edited(int row, int column)
{
    if (filling_) return;
    OrvAddress* a = Address(row);
    const QTableWidgetItem* it = item(row, column);
    if (!a || !it) return;
    // Only the name, street, country, zip and city columns write back, and the text is stored as
    // UTF-8.
    if (std::string* field = FieldOf(*a, column)) *field = OrvUtf8(it->text());
    if (QPushButton* button = SaveButton(row)) button->setEnabled(Complete(*a));
}

int OrvImportTable::Send(OrvAddress& a)
{
    const std::string record = OrvAddressRecordText(a.portalId, a.name, a.street,
                                                    a.zip, a.city, a.country);
    int id = 0;
    // The address type is sent as the portal category; PersonSave leaves out an empty category.
    const int result = portal_.PersonSave(a.type.c_str(), record, id);
    if (result == 0 && id != 0) a.portalId = id;
    // A success without an id counts as failure: a return of 0 with id 0 becomes -1, and portalId
    // keeps its old value.
    return result == 0 && id == 0 ? -1 : result;
}

int OrvImportTable::SaveRow(int row)
{
    OrvAddress* a = Address(row);
    // Returns 100 without sending anything when the row has no address, is already on the portal,
    // or has no name.
    if (!a || a->portalId != 0 || a->name.empty()) return 100;
    if (a->country.empty()) {
        const QTableWidgetItem* shown = item(row, COL_COUNTRY);
        // The country comes from the cell if it has text, and "D" otherwise.
        a->country = shown && !shown->text().isEmpty() ? OrvUtf8(shown->text()) : std::string("D");
    }
    const int result = Send(*a);
    // After success, FillRow shows the published state and the row's current values.
    if (result == 0) FillRow(row);
    return result;
}

int OrvImportTable::SaveAll()
{
    int refused = 0;
    // Rows are skipped under the same rule as SaveRow, but no default country is filled in here.
    for (int i = 0; i < calendar_.addresses.Count(); ++i) {
        OrvAddress* a = calendar_.addresses.Item(i);
        if (a->portalId != 0 || a->name.empty()) continue;
        // One refusal does not stop the others.
        if (Send(*a) != 0) ++refused;
    }
    // The full rebuild shows the new states and buttons; the return value counts the failed sends.
    Reload();
    return refused;
}

// ---------------------------------------------------------------------------

OrvImportRegisterWindow::OrvImportRegisterWindow(OrvCalendar& calendar, OrvWebServiceJoomla& portal, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    saveAll_ = new QPushButton(OrvQString(OrvText(403)), this);
    header->addWidget(saveAll_);
    header->addStretch(1);
    layout->addLayout(header);
    table_ = new OrvImportTable(calendar, portal, this);
    layout->addWidget(table_, 1);
    connect(saveAll_, &QPushButton::clicked, this, [this]() { table_->SaveAll(); });
}

// The title is built from language text on each call.
QString OrvImportRegisterWindow::Title() const { return OrvQString(OrvText(432)); }

void OrvImportRegisterWindow::Reload() { table_->Reload(); }
