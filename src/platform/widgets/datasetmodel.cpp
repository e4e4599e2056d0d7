/*
 * Presents a dataset to Qt views as a table and passes the views' edits back to it. The model
 * registers as the dataset's observer and keeps its own row count, insert flag and automatic
 * columns, which are refreshed only inside a model reset so that views never see them change
 * unannounced. Reads resolve a column to a field by name and then ask the dataset. Writes run
 * inside runEvent, and their effect on the views arrives through the dataset's notifications, not
 * from the writing method.
 */
#include "platform/widgets/datasetmodel.h"

#include "platform/services/context.h"
#include "platform/widgets/datasource.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/services/routines.h"

namespace fsm {

namespace {

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Float;
}

// A number field shown as a name by its get-text hook (a weekday) reads as text.
bool looksNumeric(const QString &t)
{
    // Only the first character counts: "-3" and an empty text pass as numbers, "Monday" does not.
    return t.isEmpty() || t.at(0).isDigit() || t.at(0) == QLatin1Char('-');
}

// A text typed into a cell as a value of the field's type.
Value fromText(const QVariant &v, const FieldDef &f)
{
    // Only strings need parsing; a value that is already typed is just coerced to the field's
    // type.
    if (v.metaType().id() != QMetaType::QString)
        return coerce(v, f.type);
    const QString t = v.toString();
    // Blank text clears a number, date or boolean to null, while text fields keep the blanks as
    // typed.
    if (t.trimmed().isEmpty() && f.type != FieldType::String && f.type != FieldType::FixedString)
        return Value();
    switch (f.type) {
    case FieldType::Integer: return Value(qint64(FloatMaskOut(t)));
    case FieldType::Float: return Value(FloatMaskOut(t));
    // The pattern must stay the same as the one data() uses for dates under EditRole, or an
    // unchanged cell would not read back; text that does not match gives an invalid date.
    case FieldType::Date: return Value(QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy")));
    case FieldType::DateTime: return Value(QDateTime::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    // The word true matches in any letter case, S only as a capital; other text is false.
    case FieldType::Boolean: return Value(t == QLatin1String("S") || t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    default:
        // A mask starting with > stores capitals: "abc" becomes "ABC".
        return Value(f.editMask.startsWith(QLatin1Char('>')) ? t.toUpper() : t);
    }
}

} // namespace

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent)
{
}

DataSetModel::~DataSetModel()
{
    // The dataset may outlive the model, so it must stop notifying it here. dataSetDestroyed()
    // nulls the pointer in the opposite case.
    if (m_ds)
        m_ds->removeObserver(this);
}

void DataSetModel::setDataSource(DataSource *s)
{
    // Without this, a change in the previous source would still replace the dataset of the new
    // one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = s;
    // The handler asks the source again at each change, so the model follows it to another dataset
    // or to none.
    if (s)
        connect(s, &DataSource::dataSetChanged, this, [this] { setDataSet(m_source ? m_source->dataSet() : nullptr); });
    setDataSet(s ? s->dataSet() : nullptr);
}

void DataSetModel::setDataSet(DataSet *ds)
{
    // Setting the same dataset again does nothing: no reset, and the views keep their selection.
    if (ds == m_ds)
        return;
    beginResetModel();
    if (m_ds)
        m_ds->removeObserver(this);
    m_ds = ds;
    if (m_ds)
        m_ds->addObserver(this);
    resync();
    endResetModel();
}

// Call it only between beginResetModel() and endResetModel(), as its callers do, because it
// changes the row count and possibly the columns.
void DataSetModel::resync()
{
    m_count = m_ds && m_ds->active() ? m_ds->recordCount() : 0;
    m_phantom = m_ds && m_ds->state() == DataSet::State::Insert;
    m_autoCache = autoColumns();
}

QList<GridColumn> DataSetModel::autoColumns() const
{
    QList<GridColumn> out;
    if (!m_ds)
        return out;
    for (const FieldDef &f : m_ds->fields()) {
        if (!f.visible)
            continue;
        // Only the field name is set; title, alignment and format stay empty and fall back to the
        // field's own when shown.
        GridColumn c;
        c.field = f.name;
        out.append(c);
    }
    return out;
}

void DataSetModel::setColumns(const QStringList &fields)
{
    QList<GridColumn> cols;
    for (const QString &f : fields) {
        GridColumn c;
        c.field = f;
        cols.append(c);
    }
    setColumns(cols);
}

// An empty list brings back the automatic columns. Names are not checked: a column with an unknown
// field shows empty cells.
void DataSetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    resync();
    endResetModel();
}

GridColumn &DataSetModel::column(int c)
{
    // The first call copies the automatic columns, which from then on no longer follow the
    // dataset's fields. The index is not checked, and changes made through the reference emit no
    // signal.
    if (m_columns.isEmpty())
        m_columns = m_autoCache;
    return m_columns[c];
}

// The pointer leads into the column list, so use it before the columns change; an index out of
// range gives null.
const GridColumn *DataSetModel::col(int c) const
{
    const QList<GridColumn> &cols = m_columns.isEmpty() ? m_autoCache : m_columns;
    return c >= 0 && c < cols.size() ? &cols.at(c) : nullptr;
}

int DataSetModel::columnOf(const QString &field) const
{
    const QList<GridColumn> &cols = m_columns.isEmpty() ? m_autoCache : m_columns;
    for (int i = 0; i < cols.size(); ++i)
        if (cols.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSetModel::fieldIndexOf(int c) const
{
    const GridColumn *gc = col(c);
    return gc && m_ds ? m_ds->fieldIndex(gc->field) : -1;
}

void DataSetModel::setEllipsisColumn(int c, bool on)
{
    // column() does not check its index, so the range is checked here.
    if (c < 0 || c >= columnCount())
        return;
    column(c).ellipsis = on;
    emit dataChanged(index(0, c), index(qMax(0, rowCount() - 1), c));
}

int DataSetModel::currentRow() const
{
    if (!m_ds || !m_ds->active())
        return -1;
    if (m_ds->state() == DataSet::State::Insert)
        return m_count;  // the phantom row
    return m_ds->recNo();
}

bool DataSetModel::moveCursor(int row)
{
    if (!m_ds || !m_ds->active())
        return false;
    // Staying on the same row succeeds without touching the dataset. It is also the only way the
    // row being inserted is accepted, since the next test rejects row m_count.
    if (row == currentRow())
        return true;
    if (row < 0 || row >= m_count)
        return false;
    // Finishing without a refusal is not enough: the cursor must really stand on the requested
    // row.
    return runEvent([&] { m_ds->setRecNo(row); }) && m_ds->recNo() == row;
}

bool DataSetModel::appendRecord()
{
    if (!m_ds || !m_ds->active() || m_readOnly)
        return false;
    return runEvent([&] { m_ds->append(); }) && m_ds->state() == DataSet::State::Insert;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // With 3 records and an insert under way there are 4 rows, 0 to 3, the last being the new
    // record. A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : m_count + (m_phantom ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int((m_columns.isEmpty() ? m_autoCache : m_columns).size());
}

Value DataSetModel::cellValue(int row, int c) const
{
    const int fi = fieldIndexOf(c);
    if (fi < 0)
        return {};
    // The record being inserted has no stored position yet, so its value comes from the dataset's
    // current record.
    if (m_phantom && row == m_count)
        return m_ds->value(fi);
    return m_ds->valueAt(row, fi);
}

QString DataSetModel::cellText(int row, int c) const
{
    const GridColumn *gc = col(c);
    const int fi = fieldIndexOf(c);
    if (!gc || fi < 0)
        return {};
    const Value v = cellValue(row, c);
    // The hook wins over both formats and also receives null values.
    if (gc->getText)
        return gc->getText(v, row);
    // The column's format applies to numbers, dates and date-times; nulls and other types go on to
    // the dataset's own text below.
    if (!gc->displayFormat.isEmpty() && !v.isNull()) {
        const FieldDef &f = m_ds->fields().at(fi);
        if (isNumeric(f.type))
            return formatFloat(v.toDouble(), gc->displayFormat, context().locale);
        if (f.type == FieldType::Date)
            return context().locale.toString(v.toDate(), gc->displayFormat);
        if (f.type == FieldType::DateTime)
            return context().locale.toString(v.toDateTime(), gc->displayFormat);
    }
    if (m_phantom && row == m_count)
        return m_ds->displayText(gc->field);
    return m_ds->displayTextAt(row, fi);
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // The bounds test rejects indexes that a view still holds from before the rows shrank.
    if (!index.isValid() || !m_ds || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    // The editor gets the plain value, without the column's display format or get-text hook, so
    // the text of a hook is not written back as data.
    case Qt::EditRole: {
        const Value v = cellValue(index.row(), index.column());
        const int fi = fieldIndexOf(index.column());
        if (fi >= 0 && m_ds->fields().at(fi).type == FieldType::Float && !v.isNull())
            return context().locale.toString(v.toDouble(), 'f', -1);
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        // A null still answers a string, so a delegate that picks its editor by value type offers
        // a text editor.
        return v.isNull() ? QVariant(QString()) : v.toString();
    }
    case FieldValueRole:
        return cellValue(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const GridColumn *gc = col(index.column());
        const int fi = fieldIndexOf(index.column());
        if (gc && gc->align)
            return int(gc->align | Qt::AlignVCenter);
        // The displayed text is tested too, so a number shown as a name aligns left like other
        // text.
        if (fi >= 0 && isNumeric(m_ds->fields().at(fi).type) && looksNumeric(cellText(index.row(), index.column())))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        // The mark depends on the cursor, so dataSetScrolled() has the whole header repainted.
        if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
            return section == currentRow() ? QStringLiteral("▶") : QString();
        return {};
    }
    const GridColumn *gc = col(section);
    if (!gc)
        return {};
    if (role == Qt::DisplayRole) {
        if (!gc->title.isEmpty())
            return gc->title;
        const int fi = fieldIndexOf(section);
        // A column whose field the dataset lacks, or one without a dataset, is headed by its field
        // name.
        if (fi < 0)
            return gc->field;
        const FieldDef &f = m_ds->fields().at(fi);
        return f.label.isEmpty() ? f.name : f.label;
    }
    if (role == Qt::TextAlignmentRole && gc->titleAlign)
        return int(gc->titleAlign | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const GridColumn *gc = col(index.column());
    const int fi = fieldIndexOf(index.column());
    // A field index of 0 or more implies that a dataset is set, so m_ds needs no test of its own.
    if (!m_readOnly && gc && !gc->readOnly && fi >= 0 && !m_ds->fields().at(fi).readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int fi = fieldIndexOf(index.column());
    // A copy, not a reference, so it stays valid even if an event handler changes the field list.
    const FieldDef f = m_ds->fields().at(fi);
    const int row = index.row();
    return runEvent([&] {
        // The new record is already current and open for input; a stored row must first become the
        // current one and enter edit mode.
        if (!(m_phantom && row == m_count)) {
            if (m_ds->recNo() != row)
                m_ds->setRecNo(row);
            // A row already being edited goes on with the same edit when a second cell is changed.
            if (m_ds->state() == DataSet::State::Browse)
                m_ds->edit();   // its before-edit may refuse
        }
        m_ds->setValue(f.name, fromText(value, f));
        // With auto-post on, this also posts a new record after its first cell is set.
        if (m_autoPost)
            m_ds->post();       // its before-post may refuse: the row stays in edit mode
    });
}

bool DataSetModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // The requested position is ignored because new records go to the end, one at a time.
    Q_UNUSED(row);
    if (parent.isValid() || count != 1)
        return false;
    return appendRecord();
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count != 1 || m_readOnly || !m_ds || row < 0 || row >= rowCount())
        return false;
    return runEvent([&] {
        // The new record is not stored yet, so it is cancelled, not deleted.
        if (m_phantom && row == m_count) {
            m_ds->cancel();
            return;
        }
        // remove() takes no position and acts on the current record, so the cursor goes there
        // first.
        m_ds->setRecNo(row);
        m_ds->remove();
    });
}

// --- dataset notifications

void DataSetModel::dataSetReset(DataSet &)
{
    beginResetModel();
    resync();
    endResetModel();
    // A reset clears the views' current index, so the cursor is announced after it to let them
    // restore it.
    emit cursorMoved(currentRow());
}

void DataSetModel::dataSetRowChanged(DataSet &, int pos)
{
    // Positions beyond the known rows are ignored, and without columns the last column would be
    // -1.
    if (pos < 0 || pos >= m_count || columnCount() == 0)
        return;
    emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
}

void DataSetModel::dataSetScrolled(DataSet &)
{
    // an empty list has no row header to repaint (and the range 0..0 would name a row it lacks)
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit cursorMoved(currentRow());
}

// Rows appearing and vanishing reset the model: the dataset has already changed when it
// tells, so the views cannot be shown the rows as they were before the change.
void DataSetModel::dataSetStateChanged(DataSet &ds)
{
    const bool inserting = ds.state() == DataSet::State::Insert;
    // Resets when an insert starts or ends, or when the dataset closes with rows still shown. With
    // 5 records, starting an insert makes 6 rows and posting or cancelling it resets again; going
    // from browsing to editing does neither.
    if (inserting != m_phantom || (!ds.active() && m_count > 0)) {
        beginResetModel();
        resync();
        endResetModel();
        emit cursorMoved(currentRow());
        return;
    }
    // An edit that was cancelled or refused shows the row's stored values again.
    if (ds.state() == DataSet::State::Browse && ds.recNo() >= 0 && ds.recNo() < m_count && columnCount() > 0)
        emit dataChanged(index(ds.recNo(), 0), index(ds.recNo(), columnCount() - 1));
}

void DataSetModel::dataSetRowInserted(DataSet &ds, int)
{
    // The position is not used, since the whole model is reset.
    dataSetReset(ds);
}

void DataSetModel::dataSetRowRemoved(DataSet &ds, int)
{
    dataSetReset(ds);
}

void DataSetModel::dataSetDestroyed(DataSet &)
{
    beginResetModel();
    // The observer is not removed, because the dataset is going away; the null pointer also keeps
    // the destructor from reaching it. Explicit columns stay, with no cells to show.
    m_ds = nullptr;
    m_count = 0;
    m_phantom = false;
    m_autoCache.clear();
    endResetModel();
}

} // namespace fsm
