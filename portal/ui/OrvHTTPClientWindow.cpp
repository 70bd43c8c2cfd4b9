/*
 * Shows the WEBSERVICE table of a portal client's SQLite database as a read-only two-column Qt
 * table of task and message. OrvHTTPClientTable subscribes to the client's log counter once it is
 * shown. Each counter change sets the model's row count to the counter value, and the model then
 * reads every row again by id, with row n coming from id n + 1, before the view selects and
 * scrolls to the last row. The model borrows the sqlite3 handle and owns one prepared statement,
 * which it finalizes whenever the database is set or the rows are read again. Detach, which the
 * destructor also calls, ends the subscription and clears the model's database.
 */
#include "portal/ui/OrvHTTPClientWindow.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <sqlite3.h>

#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include "platform/qt/OrvQtText.h"
#include "portal/OrvWebService.h"

namespace {
// The log stores the kinds of its rows in German; they are shown in the
// chosen language.
QString KindText(const QString& kind)
{
    // Only these three stored kinds are matched, literally; they are replaced by language texts,
    // and any other kind is shown as stored.
    if (kind == QLatin1String("Befehl")) return OrvQString(OrvText(408));
    if (kind == QLatin1String("Antwort")) return OrvQString(OrvText(409));
    if (kind == QLatin1String("Fehler")) return OrvQString(OrvText(400));
    return kind;
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    // A column index of -1 means ReadRows found no column of that name, so the cell stays empty; a
    // NULL value also gives an empty string.
    if (column < 0) return QString();
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return QString();
    const char* bytes = reinterpret_cast<const char*>(text);
    // Rows of earlier versions may hold Windows-1252 (user names in commands).
    QString value = OrvQString(OrvLegacyToUTF8(bytes));
    // Every stored message ends with CR LF; the table shows one line.
    while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r'))) value.chop(1);
    return value;
}
}  // namespace

OrvHTTPClientModel::OrvHTTPClientModel(QObject* parent) : QAbstractTableModel(parent) {}

OrvHTTPClientModel::~OrvHTTPClientModel() { SetDatabase(nullptr); }

void OrvHTTPClientModel::SetDatabase(sqlite3* db)
{
    // The statement belongs to the previous connection, so it is finalized before the handle
    // changes. The column indices are reset because they were found on that statement. A null db
    // is allowed and leaves the model with nothing to read.
    if (select_) sqlite3_finalize(static_cast<sqlite3_stmt*>(select_));
    select_ = nullptr;
    taskColumn_ = messageColumn_ = -1;
    db_ = db;
}

int OrvHTTPClientModel::MaxID()
{
    if (!db_) return 0;
    sqlite3_stmt* statement = nullptr;
    // On a failed prepare the statement pointer may still be set, so it is finalized before
    // returning 0.
    if (sqlite3_prepare_v2(db_, "SELECT MAX(id) FROM WEBSERVICE", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return 0;
    }
    int count = 0;
    // MAX(id) of an empty table is NULL, which sqlite3_column_int reads as 0. With ids 1, 2 and 5
    // the result is 5, so the view gets five rows and ids 3 and 4 show empty.
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count > 0 ? count : 0;
}

void OrvHTTPClientModel::Reload() { SetRowCount(MaxID()); }

void OrvHTTPClientModel::SetRowCount(int count)
{
    // The reset bracket makes attached views drop their old indexes before the vector is replaced;
    // a negative count gives no rows.
    beginResetModel();
    rows_.assign(count > 0 ? count : 0, Row());
    ReadRows();
    endResetModel();
}

void OrvHTTPClientModel::ReadRows()
{
    // With no database or no rows nothing is prepared, and any earlier statement is kept.
    if (!db_ || rows_.empty()) return;
    // The table is dropped and created again when the portal client starts;
    // a statement prepared before then refers to the old table.
    if (select_) sqlite3_finalize(static_cast<sqlite3_stmt*>(select_));
    select_ = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT * FROM WEBSERVICE WHERE id = ?", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return;
    }
    select_ = statement;
    taskColumn_ = messageColumn_ = -1;
    // SELECT * returns columns in table order, so task and message are found by name; a missing
    // column stays -1 and shows empty.
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const char* name = sqlite3_column_name(statement, c);
        if (name && std::string(name) == "task") taskColumn_ = c;
        if (name && std::string(name) == "message") messageColumn_ = c;
    }
    // Each id is queried with its own step after a reset and rebind; for a count of 3 that means
    // ids 1, 2 and 3. An id with no row turns its Row back into an empty one with found false.
    for (size_t n = 0; n < rows_.size(); ++n) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(n) + 1);
        Row& row = rows_[n];
        if (sqlite3_step(statement) == SQLITE_ROW) {
            row.task = ColumnText(statement, taskColumn_);
            row.message = ColumnText(statement, messageColumn_);
            row.found = true;
        } else {
            row = Row();
        }
    }
    // The statement is left reset rather than stopped mid-query while it waits for the next
    // reload.
    sqlite3_reset(statement);
}

int OrvHTTPClientModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OrvHTTPClientModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant OrvHTTPClientModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return QVariant();
    const Row& row = rows_[index.row()];
    // The tooltip repeats the display text so that long messages can be read in full; column 0
    // shows the translated kind.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? KindText(row.task) : row.message;
    return QVariant();
}

QVariant OrvHTTPClientModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    // Row labels count from 1 and end with a space, so section 0 reads "1 ". The horizontal labels
    // are fixed names, and the table hides that header.
    if (orientation == Qt::Vertical) return QString::number(section + 1) + QLatin1Char(' ');
    return section == 0 ? QStringLiteral("task") : QStringLiteral("message");
}

// --- table -----------------------------------------------------------------

OrvHTTPClientTable::OrvHTTPClientTable(QWidget* parent) : QTableView(parent), model_(new OrvHTTPClientModel(this))
{
    // The view is read-only with single whole-row selection, and each row is the font height plus
    // 4 pixels tall.
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setColumnWidth(0, 80);   // task narrow, message wide
}

OrvHTTPClientTable::~OrvHTTPClientTable() { Detach(); }

void OrvHTTPClientTable::SetService(OrvWebService* service)
{
    // Any old subscription ends first. Subscribing right away only when visible means a hidden
    // table waits for showEvent.
    Detach();
    service_ = service;
    if (isVisible()) Subscribe();
}

void OrvHTTPClientTable::Detach()
{
    // Unsubscribe runs only for a live subscription. Clearing the model's database finalizes its
    // statement, so nothing keeps using the client's handle.
    if (service_ && subscription_) service_->LogCounter().Unsubscribe(subscription_);
    subscription_ = 0;
    service_ = nullptr;
    model_->SetDatabase(nullptr);
}

void OrvHTTPClientTable::Subscribe()
{
    // The guard keeps showEvent, which runs on every show, from subscribing twice.
    if (!service_ || subscription_) return;
    subscription_ = service_->LogCounter().Subscribe([this](int value) { CounterChanged(value); });
    model_->SetDatabase(service_->DatabaseHandle());
    // Reload sizes the table from MAX(id), not from the counter, because no counter value has
    // arrived yet.
    model_->Reload();
    if (model_->rowCount() > 0) scrollToBottom();
}

void OrvHTTPClientTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    Subscribe();
}

void OrvHTTPClientTable::CounterChanged(int value)
{
    // The database may have been handed to the client after we subscribed.
    if (service_) model_->SetDatabase(service_->DatabaseHandle());
    // The counter value is taken as the highest id: a value of 12 gives rows for ids 1 through 12.
    model_->SetRowCount(value);
    const int last = model_->rowCount() - 1;
    // An empty log has no last row to select.
    if (last < 0) return;
    const QModelIndex index = model_->index(last, 0);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtBottom);
}

OrvHTTPClientWindow::OrvHTTPClientWindow(OrvWebService* service, QWidget* parent)
    : QWidget(parent), table_(new OrvHTTPClientTable(this))
{
    setWindowTitle(OrvQString(OrvText(ORV_HTTP_CLIENT_TITLE_TEXT)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    // SetService subscribes only if the window is already visible; otherwise the table's showEvent
    // does it later.
    table_->SetService(service);
}
