/*
 * Shows the portal's persons as a read-only, single-selection table with a text filter field above
 * each column. OrvPersonTable keeps the rows as a JSON array, fills the QTableWidget from it in
 * the same order, and reports double clicks and current-row changes as signals, so a table row
 * index is also an array index. A header click or Return in a filter calls Requery with the column
 * and sort order. OrvWebPersonTable answers Requery by asking the portal for the category's
 * persons, filtered and sorted by that column; its constructor loads the first list sorted by full
 * name.
 */
#include "portal/ui/OrvWebPersonTable.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// Each column gives the JSON member it shows, the number of its caption text and its width in
// average character widths. For example, fullname at 18 with a 7-pixel average width becomes 126
// pixels.
const OrvPersonColumn kColumns[OrvPersonColumnCount] = {
    {"fullname", 39, 18}, {"street", 156, 18}, {"zip", 157, 10},
    {"city", 51, 18},     {"country", 158, 8}, {"url", 138, 18},
};

} // namespace

const OrvPersonColumn* OrvPersonColumns() { return kColumns; }

OrvPersonTable::OrvPersonTable(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(0);
    table_ = new QTableWidget(0, OrvPersonColumnCount, this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Column and filter widths scale with the font's average character width, so the filters stay
    // over their columns at any font size.
    const int cell = QFontMetrics(font()).averageCharWidth();
    // The leading space covers the row-number header plus four characters, so the first filter
    // starts over the first column.
    filterRow->addSpacing(table_->verticalHeader()->sizeHint().width() + 4 * cell);
    QStringList labels;
    for (int c = 0; c < OrvPersonColumnCount; ++c) {
        labels << OrvQString(OrvText(kColumns[c].textNumber));
        table_->setColumnWidth(c, kColumns[c].width * cell);
        filters_[c] = new OrvLineEdit(this);
        filters_[c]->setFixedWidth(kColumns[c].width * cell);
        filterRow->addWidget(filters_[c]);
        // Return in a filter sorts by that column, keeping descending order only when this same
        // column is already sorted descending.
        connect(filters_[c], &QLineEdit::returnPressed, this, [this, c]() {
            Requery(c, sortColumn_ == c && descending_);
        });
    }
    filterRow->addStretch(1);
    table_->setHorizontalHeaderLabels(labels);
    table_->horizontalHeader()->setSectionsClickable(true);
    layout->addLayout(filterRow);
    layout->addWidget(table_, 1);

    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A second click on the same column turns the order round.
        descending_ = sortColumn_ == column ? !descending_ : false;
        sortColumn_ = column;
        table_->horizontalHeader()->setSortIndicatorShown(true);
        table_->horizontalHeader()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
        Requery(column, descending_);
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { emit rowChosen(row); });
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { emit currentRowChanged(row); });
}

int OrvPersonTable::RowCount() const { return static_cast<int>(rows_.Size()); }

const json::Object& OrvPersonTable::Row(int n) const
{
    const json::Array& rows = rows_;
    return rows[static_cast<size_t>(n < 0 ? rows.Size() : n)];
}

std::string OrvPersonTable::Text(int n, const char* member) const
{
    const json::Object& row = Row(n);
    const json::String& value = row[member];
    return value.Value();
}

int OrvPersonTable::RowOfId(int id) const
{
    // Linear search comparing each row's id through IntegerOf; the first match wins, and -1 means
    // none.
    for (int n = 0; n < RowCount(); ++n)
        if (OrvWebServiceJoomla::IntegerOf(Row(n)["id"]) == id) return n;
    return -1;
}

int OrvPersonTable::CurrentRow() const
{
    const int row = table_->currentRow();
    // A current cell alone is not enough: the row must also be selected and lie within the stored
    // rows; otherwise the result is -1.
    return row >= 0 && row < RowCount() && !table_->selectedItems().isEmpty() ? row : -1;
}

void OrvPersonTable::SelectRow(int n)
{
    // An out-of-range n, such as -1 from RowOfId, clears the selection instead.
    if (n < 0 || n >= RowCount()) {
        table_->clearSelection();
        return;
    }
    // The current cell is set before selecting, so CurrentRow sees both a current row and a
    // selected item.
    table_->setCurrentCell(n, 0);
    table_->selectRow(n);
}

void OrvPersonTable::SetRows(int result, const json::Array& table)
{
    // Any nonzero result empties the list rather than keeping the previous rows.
    rows_ = result == 0 ? table : json::Array();
    Fill();
}

void OrvPersonTable::Fill()
{
    // clearContents keeps the header labels; the row count is then reset to the array size.
    table_->clearContents();
    table_->setRowCount(RowCount());
    QStringList headers;
    for (int n = 0; n < RowCount(); ++n) {
        // Row headers count from 1, each followed by a space.
        headers << QString::number(n + 1) + QLatin1Char(' ');
        for (int c = 0; c < OrvPersonColumnCount; ++c)
            table_->setItem(n, c, new QTableWidgetItem(QString::fromStdString(Text(n, kColumns[c].member))));
    }
    table_->setVerticalHeaderLabels(headers);
}

// ---------------------------------------------------------------------------

OrvWebPersonTable::OrvWebPersonTable(OrvWebServiceJoomla& portal, int category, QWidget* parent)
    : OrvPersonTable(parent), portal_(portal), category_(category)
{
    json::Array table;
    // The first list uses an empty filter and full-name ascending order.
    lastResult_ = portal_.PersonGetList(category_, "fullname", "", "ASC", table);
    SetRows(lastResult_, table);
}

void OrvWebPersonTable::Requery(int column, bool descending)
{
    // The filter of the column that triggered the query is sent, and the portal sorts by that same
    // member.
    const std::string value = FilterField(column)->Utf8();
    json::Array table;
    // The filter goes out URL-encoded, as UTF-8, like every other value.
    const std::string encoded = OrvFormEncode(value.c_str());
    lastResult_ = portal_.PersonGetList(category_, OrvPersonColumns()[column].member, encoded.c_str(),
                                        descending ? "desc" : "asc", table);
    SetRows(lastResult_, table);
}
