/*
 * Keeps a table of rows in memory with a cursor, a one-row edit buffer and a log of what changed
 * since the content was loaded or last merged. Impl holds the shared state: recs stores the
 * records, and view lists the visible ones as indexes into recs, derived by rebuildView() when
 * order, filter or content changes as a whole. append(), insert() and edit() open the buffer,
 * setValue() writes to it, post() stores it and repairs view in place, and cancel() drops it.
 * Cursor moves and locate() go through checkBrowseMode() first, so a pending edit is posted before
 * the cursor leaves it. delta() turns the log into changes, mergeChangeLog() accepts them as the
 * new original and cancelUpdates() goes back to the old one. Observers are told positions in view,
 * never record ids.
 */
#include "dataset.h"

#include "filter.h"
#include "numberformat.h"
#include "valueaccess.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace fsm {

namespace {

// Gap left between the seq of neighbouring records, so a row can be inserted between two others
// without touching them. Each insert before the same record halves the gap: 1024, 512, 256 and so
// on down to 2, so ten fit and the eleventh makes seqBefore() renumber.
constexpr qint64 kSeqStep = 1024;

// One stored record. Its index in Impl::recs is its id, which view, editRec and insertBefore hold,
// so records may change index only in compact(), whose map translates the ids, or when the whole
// content is replaced.
struct Rec {
    Row values;
    qint64 seq = 0;     // natural (insertion) order
    int orig = -1;      // position in the original content; -1 for a new row
    bool alive = true;
    // True while the values differ from original[orig]. Kept only for rows with orig >= 0; a new
    // row is reported whole as an insert.
    bool modified = false;
};

// One field of the order in force, resolved from its name to a position in the field list. It is
// stale once the fields change, which is why rebuildView() resolves the keys again.
struct SortKey {
    int field;
    bool desc;
    bool ci;
};

// An index as it was defined: field names separated by ';' and the options that apply to all of
// them. The names are kept unresolved, so an index can be added before the fields exist.
struct IndexDef {
    QString name;
    QString fields;
    int options = 0;
};

// The variant type a field's values have in storage. loadPacket() compares it with each incoming
// value and converts only those that differ.
int expectedTypeId(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::FixedString: return QMetaType::QString;
    case FieldType::Integer: return QMetaType::LongLong;
    case FieldType::Float: return QMetaType::Double;
    case FieldType::Boolean: return QMetaType::Bool;
    case FieldType::Date: return QMetaType::QDate;
    case FieldType::DateTime: return QMetaType::QDateTime;
    }
    // Reached for a value outside the enumerators; placed after the switch instead of in a default
    // so the compiler can still warn about an unhandled field type.
    return QMetaType::UnknownType;
}

// Splits "A; B;;" into "A" and "B": blanks around a name and empty parts are dropped.
QStringList splitFieldNames(const QString &fields)
{
    QStringList out;
    for (const QString &part : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The text of a value when neither a hook nor a display format applies. The type of the value
// itself picks the form, so a list kept in a field of another type still shows as a list. Null
// gives an empty text.
QString defaultText(const Value &v, FieldType t, const QLocale &locale)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        // midnight shows as the date alone
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::Double: {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0,3 in the Brazilian
        // locale. Without the group separator, 1234.5 shows as 1234,5.
        QLocale loc = locale;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(v.toDouble(), 'g', 15);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QVariantList:
        return v.toStringList().join(QLatin1Char(','));
    default:
        return v.toString();
    }
    Q_UNUSED(t);
}

} // namespace

// Everything behind the public interface. Ids are indexes into recs, positions are indexes into
// view, and the two must not be mixed: after a sort, position 0 may well be id 7.
struct DataSet::Impl {
    std::vector<Rec> recs;           // storage; deleted rows stay dead until compaction
    // While true, walking recs by index already gives natural order and the sorts by seq are
    // skipped. seqBefore() clears it, because the new record is stored last but belongs earlier.
    bool storageSorted = true;       // storage order equals natural order
    qint64 nextSeq = 0;
    // Indexed by Rec::orig. Rows stay here after their record is edited or deleted, since delta(),
    // oldValue() and cancelUpdates() read them.
    std::vector<Row> original;       // content as loaded or last merged
    std::vector<int> deletedOrig;    // original positions deleted, in order of deletion
    // Live new rows only: deleting one takes it off the count again, and nothing of it reaches
    // delta().
    int insertedCount = 0;
    int modifiedCount = 0;

    std::vector<int> view;           // record ids in visible order
    // Empty means natural order. Filled by rebuildView() from the index name or the index field
    // names.
    std::vector<SortKey> keys;
    std::vector<IndexDef> indexes;

    std::unique_ptr<FilterExpr> filter;
    bool filterCi = false;
    QLocale locale{QLocale::Portuguese, QLocale::Brazil};

    Row buffer;                      // the record being edited or inserted
    // The record under edit, -1 when browsing or inserting. It is an id, so post() finds the
    // record even if its position has changed.
    int editRec = -1;
    int insertBefore = -1;           // record id the inserted row goes before; -1 = at the end

    std::vector<Observer *> observers;
    // Nesting depth of disableControls(); notifications to observers flow only at 0.
    int disabled = 0;

    // Hooks are kept by field name because positions change when fields do. hookByField is the
    // same by position, rebuilt by fieldsChanged(), so drawing a cell needs no search by name.
    std::vector<std::pair<QString, std::function<QString(const Value &)>>> hooks;
    std::vector<std::function<QString(const Value &)>> hookByField;

    // The order of two records under the keys, with seq as the last resort. Since two distinct
    // live records never tie, std::sort gives one definite result and lower_bound in post() finds
    // one definite place. A descending key reverses only its own comparison: rows with equal keys
    // stay in insertion order.
    bool less(const QList<FieldDef> &fields, int a, int b) const
    {
        const Rec &ra = recs[size_t(a)];
        const Rec &rb = recs[size_t(b)];
        for (const SortKey &k : keys) {
            const Value &va = ra.values[k.field];
            const Value &vb = rb.values[k.field];
            int c;
            const QString *ta = detail::textOf(va);
            const QString *tb = ta ? detail::textOf(vb) : nullptr;
            if (ta && tb) {
                // texts of a column loaded from a packet often share their string
                if (ta->constData() == tb->constData() && ta->size() == tb->size())
                    continue;
                c = ta->compare(*tb, k.ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            } else if (detail::typeIdOf(va) == QMetaType::Double && detail::typeIdOf(vb) == QMetaType::Double
                       && !detail::isNullValue(va) && !detail::isNullValue(vb)) {
                // Both types were checked just above, so the doubles are read straight from the
                // variant's storage without a conversion per comparison.
                const double x = *static_cast<const double *>(va.data_ptr().storage());
                const double y = *static_cast<const double *>(vb.data_ptr().storage());
                c = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                // Nulls, mixed types and the remaining field types take the general comparison.
                c = compareValues(va, vb, fields[k.field].type, k.ci);
            }
            if (c != 0)
                return k.desc ? c > 0 : c < 0;
        }
        return ra.seq < rb.seq;
    }

    bool filterOn(bool filtered) const { return filtered && filter; }

    // Appends a record and returns its id. The vector may reallocate, so a reference to a Rec
    // taken before this call must not be used after it.
    int addRec(Row values, qint64 seq, int orig)
    {
        Rec r;
        r.values = std::move(values);
        r.seq = seq;
        r.orig = orig;
        recs.push_back(std::move(r));
        return int(recs.size()) - 1;
    }

    // Seq for a row placed just before record `before` in natural order.
    qint64 seqBefore(int before)
    {
        // Finds the nearest live record below the target and returns the midpoint: between 1024
        // and 2048 that is 1536. Dead records are passed over, so their places are free again. The
        // scan costs one pass over the storage for each insert.
        qint64 target = recs[size_t(before)].seq;
        qint64 prev = std::numeric_limits<qint64>::min();
        for (const Rec &r : recs)
            if (r.alive && r.seq < target && r.seq > prev)
                prev = r.seq;
        // The target is the first record. Pretending a predecessor two steps below makes the
        // midpoint one step below: before seq 0 the new row gets -1024.
        if (prev == std::numeric_limits<qint64>::min())
            prev = target - 2 * kSeqStep;
        // With prev 5 and target 6 the midpoint would be 5 again, a duplicate. After renumber()
        // neighbours are a full step apart, so the second call finds room.
        if (target - prev < 2) {
            renumber();
            return seqBefore(before);
        }
        storageSorted = false;
        return prev + (target - prev) / 2;
    }

    // Spreads the live records evenly again, 0, 1024, 2048 and so on, without changing their
    // relative order. Ids and view stay valid because no record moves in storage.
    void renumber()
    {
        std::vector<int> ids;
        ids.reserve(recs.size());
        for (int i = 0; i < int(recs.size()); ++i)
            if (recs[size_t(i)].alive)
                ids.push_back(i);
        std::sort(ids.begin(), ids.end(), [this](int a, int b) { return recs[size_t(a)].seq < recs[size_t(b)].seq; });
        qint64 s = 0;
        for (int id : ids) {
            recs[size_t(id)].seq = s;
            s += kSeqStep;
        }
        nextSeq = s;
    }

    // Drops dead records and puts storage in natural order; returns old id -> new id.
    std::vector<int> compact()
    {
        std::vector<int> ids;
        ids.reserve(recs.size());
        for (int i = 0; i < int(recs.size()); ++i)
            if (recs[size_t(i)].alive)
                ids.push_back(i);
        if (!storageSorted)
            std::sort(ids.begin(), ids.end(), [this](int a, int b) { return recs[size_t(a)].seq < recs[size_t(b)].seq; });
        // Dead records map to -1. With ids 0, 1, 2 and 1 dead, the map is {0, -1, 1}. The caller
        // must run every id it still holds through it.
        std::vector<int> map(recs.size(), -1);
        std::vector<Rec> out;
        out.reserve(ids.size());
        for (int id : ids) {
            map[size_t(id)] = int(out.size());
            out.push_back(std::move(recs[size_t(id)]));
        }
        recs = std::move(out);
        storageSorted = true;
        return map;
    }

    // Only the log's own lists and counts. The records' orig and modified must be brought in line
    // by the caller, or changeCount() and delta() would disagree.
    void resetLog()
    {
        deletedOrig.clear();
        insertedCount = 0;
        modifiedCount = 0;
    }

    // The content becomes the original: every live record is an original row.
    void makeOriginal()
    {
        // Storage must be without dead records and in natural order on entry, because index i
        // becomes both the original position and the rank in seq. loadPacket() fills it afresh;
        // mergeChangeLog() calls compact() first.
        original.clear();
        original.reserve(recs.size());
        qint64 s = 0;
        for (int i = 0; i < int(recs.size()); ++i) {
            Rec &r = recs[size_t(i)];
            r.orig = i;
            r.modified = false;
            r.seq = s;
            s += kSeqStep;
            original.push_back(r.values);
        }
        nextSeq = s;
        resetLog();
    }
};

DataSet::DataSet(QString name)
    : m_name(std::move(name)), d(std::make_unique<Impl>())
{
}

DataSet::~DataSet()
{
    // Views that outlive their dataset (a data source destroyed after it) must let go of it.
    const auto observers = d->observers;
    // The list is emptied before anyone is told and the loop runs over a copy, so an observer that
    // calls removeObserver() from its callback does not disturb the iteration.
    d->observers.clear();
    for (Observer *o : observers)
        o->dataSetDestroyed(*this);
}

// --- helpers

void DataSet::requireActive() const
{
    if (m_state == State::Inactive)
        throw DataSetError(QStringLiteral("O conjunto de dados \"%1\" está fechado.").arg(m_name).toStdString());
}

// Throws unless a record is being edited or inserted; browsing is refused too, as there is no
// buffer to write to.
void DataSet::requireBrowseOrEdit() const
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DataSetError(QStringLiteral("O conjunto de dados \"%1\" não está em edição.").arg(m_name).toStdString());
}

int DataSet::fieldOrThrow(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("Campo \"%1\" não encontrado em \"%2\".").arg(name, m_name).toStdString());
    return i;
}

// The new state is in place before anyone hears of it, and setting the same state again is silent.
// onStateChange fires even while controls are disabled; observers do not.
void DataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (onStateChange)
        onStateChange(*this);
    if (d->disabled == 0)
        for (Observer *o : std::vector<Observer *>(d->observers))
            o->dataSetStateChanged(*this);
}

// Tells observers to read everything again. The loop, like the others below, runs over a copy so
// that the list may change during a callback.
void DataSet::notifyReset()
{
    if (d->disabled > 0)
        return;
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetReset(*this);
}

void DataSet::notifyRow(int pos)
{
    if (d->disabled > 0 || pos < 0)
        return;
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetRowChanged(*this, pos);
}

void DataSet::notifyInserted(int pos)
{
    if (d->disabled > 0)
        return;
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetRowInserted(*this, pos);
}

void DataSet::notifyRemoved(int pos)
{
    if (d->disabled > 0)
        return;
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetRowRemoved(*this, pos);
}

// Unlike onStateChange, the afterScroll hook is held back while controls are disabled;
// enableControls() makes up for it with a single call.
void DataSet::notifyScrolled()
{
    if (d->disabled > 0)
        return;
    if (afterScroll)
        afterScroll(*this);
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetScrolled(*this);
}

// Must run after each change of m_fields, or hooks would answer for the wrong column. A hook whose
// field is absent stays in the list and takes effect once a field of that name arrives.
void DataSet::fieldsChanged()
{
    d->hookByField.assign(size_t(m_fields.size()), {});
    for (const auto &h : d->hooks) {
        const int i = fieldIndex(h.first);
        if (i >= 0)
            d->hookByField[size_t(i)] = h.second;
    }
}

// A parsed filter is tied to the field list, the locale and the case setting, so it is parsed
// again when one of them changes. Without fields there is nothing to resolve names against, and
// the text just waits in m_filterText.
void DataSet::reparseFilter()
{
    if (m_filterText.trimmed().isEmpty() || m_fields.isEmpty()) {
        d->filter.reset();
        return;
    }
    d->filter = FilterExpr::parse(m_filterText, m_fields, d->locale, d->filterCi);
}

namespace {

// Turns an index's names into keys and throws on an unknown field. The setters also call it only
// for that check, before they change anything.
std::vector<SortKey> resolveKeys(const DataSet &ds, const QString &fields, int options)
{
    std::vector<SortKey> keys;
    for (const QString &f : splitFieldNames(fields)) {
        const int i = ds.fieldIndex(f);
        if (i < 0)
            throw DataSetError(QStringLiteral("Campo \"%1\" do índice não encontrado em \"%2\".").arg(f, ds.name()).toStdString());
        // The options belong to the index as a whole: a descending index on "A;B" has both fields
        // descending.
        keys.push_back({i, (options & DataSet::Descending) != 0, (options & DataSet::IndexCaseInsensitive) != 0});
    }
    return keys;
}

} // namespace

// Derives view from the live records: resolves the order, filters, sorts and places the cursor. It
// notifies nobody; callers follow it with notifyReset().
void DataSet::rebuildView(bool keepCurrent)
{
    // The current record is remembered by id, since its position means nothing in the new order.
    const int curId = keepCurrent && m_cursor >= 0 && m_cursor < int(d->view.size()) ? d->view[size_t(m_cursor)] : -1;

    // the order in force
    d->keys.clear();
    if (!m_fields.isEmpty()) {
        // A named index comes before index field names. The two setters clear each other's text,
        // so at most one is set through them.
        if (!m_indexName.isEmpty()) {
            for (const IndexDef &ix : d->indexes)
                if (ix.name.compare(m_indexName, Qt::CaseInsensitive) == 0)
                    d->keys = resolveKeys(*this, ix.fields, ix.options);
        } else if (!m_indexFieldNames.isEmpty()) {
            d->keys = resolveKeys(*this, m_indexFieldNames, Ascending);
        }
    }

    auto &view = d->view;
    view.clear();
    view.reserve(d->recs.size());
    const bool useFilter = d->filterOn(m_filtered);
    const int n = int(d->recs.size());
    if (useFilter) {
        // Each row's values and their texts lie apart from the row list: the rows a few places
        // ahead are asked for while this one is evaluated.
        constexpr int kAhead = 64;
        const auto &recs = d->recs;
        const FilterExpr &filter = *d->filter;
        for (int i = 0; i < n; ++i) {
            // Values are asked for 64 rows ahead and texts 32 ahead. At i = 100 that is the values
            // of row 164 and the texts of row 132, whose values were already asked for at i = 68.
            if (i + kAhead < n)
                filter.prefetchValue(recs[size_t(i + kAhead)].values);
            if (i + kAhead / 2 < n)
                filter.prefetchText(recs[size_t(i + kAhead / 2)].values);
            const Rec &r = recs[size_t(i)];
            if (r.alive && filter.matches(r.values))
                view.push_back(i);
        }
    } else {
        for (int i = 0; i < n; ++i)
            if (d->recs[size_t(i)].alive)
                view.push_back(i);
    }
    if (!d->keys.empty()) {
        // rows often arrive in the index's order already (the server sorts them): checking
        // costs one comparison per row, sorting some twenty
        const auto less = [this](int a, int b) { return d->less(m_fields, a, b); };
        if (!std::is_sorted(view.begin(), view.end(), less))
            std::sort(view.begin(), view.end(), less);
    } else if (!d->storageSorted) {
        std::sort(view.begin(), view.end(), [this](int a, int b) { return d->recs[size_t(a)].seq < d->recs[size_t(b)].seq; });
    }

    m_cursor = view.empty() ? -1 : 0;
    // If the filter now hides the remembered record, the cursor stays on the first row.
    if (curId >= 0) {
        const auto it = std::find(view.begin(), view.end(), curId);
        if (it != view.end())
            m_cursor = int(it - view.begin());
    }
    m_bof = true;
    m_eof = view.empty();
}

void DataSet::placeCursor(int pos, bool fireScroll)
{
    const int n = int(d->view.size());
    const int old = m_cursor;
    m_cursor = n == 0 ? -1 : std::clamp(pos, 0, n - 1);
    m_bof = m_eof = n == 0;
    if (fireScroll && m_cursor != old)
        notifyScrolled();
}

void DataSet::moveTo(int pos)
{
    requireActive();
    // Posting can add, move or hide rows, so the row count is read only after it. If post()
    // throws, the cursor does not move.
    checkBrowseMode();
    const int n = int(d->view.size());
    if (n == 0) {
        m_cursor = -1;
        m_bof = m_eof = true;
        return;
    }
    // A position out of range goes to the nearest end: 10 in a view of 3 rows becomes 2.
    pos = std::clamp(pos, 0, n - 1);
    if (pos != m_cursor) {
        // Runs while the cursor is still on the old row; an exception thrown here leaves it there.
        if (beforeScroll)
            beforeScroll(*this);
        m_cursor = pos;
        m_bof = m_eof = false;
        notifyScrolled();
    }
    // Also covers a move to the row the cursor is already on. first() and last() therefore set
    // their own flag after this call.
    m_bof = m_eof = false;
}

// --- structure

void DataSet::setFields(const QList<FieldDef> &fields)
{
    // Closing comes first because the stored rows are laid out by the old field list; their
    // content and a pending edit are dropped.
    close();
    m_fields = fields;
    fieldsChanged();
    // The parsed filter refers to old fields. Its text is kept and parsed again by open() or
    // loadPacket().
    d->filter.reset();
}

FieldDef &DataSet::fieldDef(const QString &name)
{
    // The reference points into m_fields and must not be kept across setFields() or loadPacket(),
    // which replace the list. Changes made through it notify nobody.
    return m_fields[fieldOrThrow(name)];
}

int DataSet::fieldIndex(const QString &name) const
{
    // The exact pass also decides between two names that differ only in case. -1 when neither pass
    // finds the name.
    const qsizetype n = m_fields.size();
    for (qsizetype i = 0; i < n; ++i)  // names are mostly written as defined
        if (m_fields[i].name == name)
            return int(i);
    for (qsizetype i = 0; i < n; ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void DataSet::setGetText(const QString &field, std::function<QString(const Value &)> hook)
{
    bool replaced = false;
    for (auto &h : d->hooks)
        if (h.first.compare(field, Qt::CaseInsensitive) == 0) {
            // Passing an empty function turns the hook off: the entry stays, but displayText()
            // finds it empty and falls back to the normal format.
            h.second = hook;
            replaced = true;
        }
    if (!replaced)
        d->hooks.emplace_back(field, hook);
    fieldsChanged();
    notifyReset();
}

// --- content

void DataSet::loadPacket(const Packet &p)
{
    // a pending edit is dropped with the content it belonged to
    d->buffer.clear();
    d->editRec = -1;
    d->insertBefore = -1;

    // fields: known ones keep their presentation and take the wire's type and size
    QList<FieldDef> fields = m_fields;
    // map[i] is the dataset's position for the packet's column i. With fields A, B and a packet B,
    // C, field C is appended and the map is {1, 2}.
    std::vector<int> map(size_t(p.fields.size()));
    // True only while the packet's columns match the dataset's one for one in the same order, so
    // that a row can be taken as it is.
    bool identity = fields.isEmpty() || fields.size() == p.fields.size();
    if (fields.isEmpty()) {
        fields = p.fields;
        for (int i = 0; i < int(map.size()); ++i)
            map[size_t(i)] = i;
    } else {
        for (int i = 0; i < p.fields.size(); ++i) {
            const FieldDef &pf = p.fields[i];
            int j = -1;
            for (int k = 0; k < fields.size(); ++k)
                if (fields[k].name.compare(pf.name, Qt::CaseInsensitive) == 0) {
                    j = k;
                    break;
                }
            if (j < 0) {
                // A column the dataset does not know is added at the end; a dataset field the
                // packet lacks stays and is null in each row.
                fields.append(pf);
                j = int(fields.size()) - 1;
            } else {
                fields[j].type = pf.type;
                fields[j].size = pf.size;
            }
            map[size_t(i)] = j;
            if (j != i)
                identity = false;
        }
        if (fields.size() != p.fields.size())
            identity = false;
    }
    m_fields = fields;
    fieldsChanged();

    std::vector<int> expected(size_t(m_fields.size()));
    for (int i = 0; i < m_fields.size(); ++i)
        expected[size_t(i)] = expectedTypeId(m_fields[i].type);

    d->recs.clear();
    d->recs.reserve(size_t(p.rows.size()));
    const int nf = int(m_fields.size());
    for (const Row &src : p.rows) {
        Row row;
        if (identity && src.size() == nf) {
            row = src;  // shared, detached only when a value needs converting
        } else {
            row.reserve(nf);
            for (int k = 0; k < nf; ++k)
                row.append(Value());
            // A source row shorter than the field list leaves its missing columns null.
            for (int i = 0; i < int(map.size()) && i < src.size(); ++i)
                row[map[size_t(i)]] = src[i];
        }
        for (int k = 0; k < nf; ++k) {
            const Value &v = row.at(k);
            const int id = detail::typeIdOf(v);
            if (id == QMetaType::UnknownType)
                continue;
            if (v.data_ptr().is_null) {
                row[k] = Value();  // one form of null everywhere
                continue;
            }
            // Lists pass unconverted whatever the field's type; for other types that differ,
            // coerce() converts or the load is refused with the field's name.
            if (id != expected[size_t(k)] && id != QMetaType::QVariantList) {
                try {
                    row[k] = coerce(v, m_fields[k].type);
                } catch (const std::exception &e) {
                    throw DataSetError(QStringLiteral("Campo \"%1\" de \"%2\": %3")
                                           .arg(m_fields[k].name, m_name, QString::fromStdString(e.what()))
                                           .toStdString());
                }
            }
        }
        // The zeros for seq and orig are placeholders: makeOriginal() numbers all the records once
        // they are stored.
        d->addRec(std::move(row), 0, 0);
    }
    d->storageSorted = true;
    d->makeOriginal();

    // A filter that does not fit the new fields does not stop the load. It is dropped, the rows
    // are shown unfiltered, and the error is thrown at the very end, once observers have seen the
    // new content.
    QString filterError;
    try {
        reparseFilter();
    } catch (const DataSetError &e) {
        filterError = QString::fromStdString(e.what());
        d->filter.reset();
        m_filterText.clear();
    }
    // The state is set by hand here, not by setState(), so that view is rebuilt before the state
    // hooks run and they find the new rows.
    const bool stateChanges = m_state != State::Browse;
    m_state = State::Browse;
    rebuildView(false);
    if (stateChanges) {
        if (onStateChange)
            onStateChange(*this);
        if (d->disabled == 0)
            for (Observer *o : std::vector<Observer *>(d->observers))
                o->dataSetStateChanged(*this);
    }
    notifyReset();
    notifyScrolled();
    if (!filterError.isEmpty())
        throw DataSetError(filterError.toStdString());
}

void DataSet::open()
{
    // Opens with the defined fields and no rows. An already open dataset is left as it is, rows
    // included.
    if (active())
        return;
    d->recs.clear();
    d->original.clear();
    d->resetLog();
    d->storageSorted = true;
    d->nextSeq = 0;
    // A filter that cannot be parsed is forgotten and the error passed on before the state
    // changes, so the dataset stays closed and a second open() succeeds.
    try {
        reparseFilter();
    } catch (const DataSetError &) {
        d->filter.reset();
        m_filterText.clear();
        throw;
    }
    setState(State::Browse);
    rebuildView(false);
    notifyReset();
}

// A pending edit is dropped, not posted, and the change log goes with the rows. Fields, indexes,
// hooks and the filter's text stay for the next open.
void DataSet::close()
{
    if (!active())
        return;
    d->buffer.clear();
    d->editRec = -1;
    d->recs.clear();
    d->original.clear();
    d->view.clear();
    d->resetLog();
    m_cursor = -1;
    m_bof = m_eof = true;
    setState(State::Inactive);
    notifyReset();
}

void DataSet::emptyDataSet()
{
    requireActive();
    // Nothing is logged as deleted: rows and originals go together, so delta() is empty
    // afterwards. To have rows reported as deletes, they must go through remove().
    d->buffer.clear();
    d->editRec = -1;
    d->recs.clear();
    d->original.clear();
    d->resetLog();
    d->storageSorted = true;
    d->nextSeq = 0;
    setState(State::Browse);
    rebuildView(false);
    notifyReset();
    notifyScrolled();
}

Packet DataSet::data() const
{
    Packet p;
    p.fields = m_fields;
    // Without a filter, view already holds every live row in the order in force. With one, the
    // hidden rows are added by the pass below: the packet carries the whole content, filtered or
    // not. An unposted buffer is not part of it.
    if (!d->filterOn(m_filtered)) {
        p.rows.reserve(qsizetype(d->view.size()));
        for (int id : d->view)
            p.rows.append(d->recs[size_t(id)].values);
        return p;
    }
    std::vector<int> ids;
    ids.reserve(d->recs.size());
    for (int i = 0; i < int(d->recs.size()); ++i)
        if (d->recs[size_t(i)].alive)
            ids.push_back(i);
    if (!d->keys.empty())
        std::sort(ids.begin(), ids.end(), [this](int a, int b) { return d->less(m_fields, a, b); });
    else if (!d->storageSorted)
        std::sort(ids.begin(), ids.end(), [this](int a, int b) { return d->recs[size_t(a)].seq < d->recs[size_t(b)].seq; });
    p.rows.reserve(qsizetype(ids.size()));
    for (int id : ids)
        p.rows.append(d->recs[size_t(id)].values);
    return p;
}

Packet DataSet::delta() const
{
    Packet p;
    p.fields = m_fields;
    p.changes.reserve(changeCount());
    // Deletes come first, in the order they were made, then modifications, then inserts in natural
    // order. Applied in that order, a key freed by a delete is available when an insert uses it
    // again.
    for (int o : d->deletedOrig) {
        Change c;
        c.op = Change::Delete;
        c.old = d->original[size_t(o)];
        p.changes.append(std::move(c));
    }
    std::vector<int> inserted;
    for (int i = 0; i < int(d->recs.size()); ++i) {
        const Rec &r = d->recs[size_t(i)];
        if (!r.alive)
            continue;
        if (r.orig < 0) {
            inserted.push_back(i);
        } else if (r.modified) {
            // Carries both the original and the present values, so several posts on one row make a
            // single change.
            Change c;
            c.op = Change::Modify;
            c.old = d->original[size_t(r.orig)];
            c.row = r.values;
            p.changes.append(std::move(c));
        }
    }
    if (!d->storageSorted)
        std::sort(inserted.begin(), inserted.end(), [this](int a, int b) { return d->recs[size_t(a)].seq < d->recs[size_t(b)].seq; });
    for (int id : inserted) {
        Change c;
        c.op = Change::Insert;
        c.row = d->recs[size_t(id)].values;
        p.changes.append(std::move(c));
    }
    return p;
}

// --- cursor

int DataSet::recordCount() const
{
    return int(d->view.size());
}

void DataSet::setRecNo(int pos)
{
    moveTo(pos);
}

void DataSet::first()
{
    moveTo(0);
    // Set after the move, because moveTo() clears both flags.
    m_bof = true;
    m_eof = d->view.empty();
}

void DataSet::last()
{
    // For an empty view this passes -1, which moveTo() handles before clamping.
    moveTo(int(d->view.size()) - 1);
    m_eof = true;
    m_bof = d->view.empty();
}

void DataSet::next()
{
    requireActive();
    checkBrowseMode();
    if (m_cursor + 1 < int(d->view.size())) {
        moveTo(m_cursor + 1);
    } else {
        checkBrowseMode();
        // The end is reached only by trying to pass the last row: with 3 rows and the cursor on 2,
        // next() leaves it on 2 and sets m_eof. A loop that runs until then visits the last row
        // too.
        m_eof = true;
    }
}

void DataSet::prior()
{
    requireActive();
    checkBrowseMode();
    // The mirror of next(): m_bof is set when already on the first row, and the cursor stays.
    if (m_cursor > 0) {
        moveTo(m_cursor - 1);
    } else {
        checkBrowseMode();
        m_bof = true;
    }
}

// --- values

const Row &DataSet::currentRow() const
{
    static const Row empty;
    // During an edit or insert, readers see the buffer, so value() returns what setValue() has
    // just written.
    if (m_state == State::Edit || m_state == State::Insert)
        return d->buffer;
    if (m_cursor < 0 || m_cursor >= int(d->view.size()))
        return empty;
    return d->recs[size_t(d->view[size_t(m_cursor)])].values;
}

const Row &DataSet::rowAt(int pos) const
{
    static const Row empty;
    if (pos < 0 || pos >= int(d->view.size()))
        return empty;
    // The row under edit shows its unposted values. A row being inserted has no position in view
    // until post(), so rowAt() cannot reach it.
    if (pos == m_cursor && m_state == State::Edit)
        return d->buffer;
    return d->recs[size_t(d->view[size_t(pos)])].values;
}

Value DataSet::value(int fieldIndex) const
{
    requireActive();
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        throw DataSetError(QStringLiteral("Campo %1 fora dos limites de \"%2\".").arg(fieldIndex).arg(m_name).toStdString());
    const Row &r = currentRow();
    // With no current row the row is empty and each field reads as null; only a bad field index
    // throws.
    return fieldIndex < r.size() ? r[fieldIndex] : Value();
}

Value DataSet::value(const QString &field) const
{
    return value(fieldOrThrow(field));
}

Value DataSet::oldValue(const QString &field) const
{
    const int fi = fieldOrThrow(field);
    requireActive();
    // The value as loaded or last merged, not as it was before the present edit: a row posted
    // twice still answers with the original. New rows have none and give null.
    if (m_state == State::Insert || m_cursor < 0)
        return {};
    const Rec &r = d->recs[size_t(d->view[size_t(m_cursor)])];
    if (r.orig < 0)
        return {};
    return d->original[size_t(r.orig)].value(fi);
}

void DataSet::setValue(const QString &field, const Value &v)
{
    const int fi = fieldOrThrow(field);
    requireBrowseOrEdit();
    Value c;
    try {
        // Converted before the buffer is touched, so a refused value leaves the record as it was.
        c = coerce(v, m_fields[fi].type);
    } catch (const std::exception &e) {
        throw DataSetError(QStringLiteral("Campo \"%1\": %2").arg(m_fields[fi].label.isEmpty() ? m_fields[fi].name : m_fields[fi].label,
                                                                  QString::fromStdString(e.what()))
                               .toStdString());
    }
    while (d->buffer.size() < m_fields.size())
        d->buffer.append(Value());
    d->buffer[fi] = c;
    // An inserted row has no position yet, so only an edit can be announced.
    if (m_state == State::Edit)
        notifyRow(m_cursor);
}

QString DataSet::asString(const QString &field) const
{
    const int fi = fieldOrThrow(field);
    // Plain text for code to use: display formats and hooks do not apply here, as they do in
    // displayText().
    return defaultText(value(fi), m_fields[fi].type, d->locale);
}

qint64 DataSet::asInteger(const QString &field) const
{
    const Value v = value(field);
    if (v.isNull())
        return 0;
    // Rounded to the nearest integer: 2.6 gives 3. Null gives 0, so ask isNull() where the
    // difference matters.
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double DataSet::asFloat(const QString &field) const
{
    const Value v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDate DataSet::asDate(const QString &field) const
{
    const Value v = value(field);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.isNull())
        return {};
    // Other types, such as a text, are converted if they can be; otherwise the answer is an
    // invalid date, not an exception.
    try {
        return coerce(v, FieldType::Date).toDate();
    } catch (const std::exception &) {
        return {};
    }
}

bool DataSet::isNull(const QString &field) const
{
    return value(field).isNull();
}

static QString formatValue(const Value &v, const FieldDef &f, const QLocale &locale)
{
    if (v.isNull())
        return {};
    // The display format reaches numbers and dates only; a text or boolean falls through to the
    // default form even when a format is set.
    if (!f.displayFormat.isEmpty()) {
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::Int:
            return formatFloat(v.toDouble(), f.displayFormat, locale);
        case QMetaType::QDate:
            return locale.toString(v.toDate(), f.displayFormat);
        case QMetaType::QDateTime:
            return locale.toString(v.toDateTime(), f.displayFormat);
        default:
            break;
        }
    }
    return defaultText(v, f.type, locale);
}

QString DataSet::displayText(const QString &field) const
{
    const int fi = fieldOrThrow(field);
    const Value v = value(fi);
    // A hook replaces the formatting altogether and also receives nulls, so it must handle them.
    if (size_t(fi) < d->hookByField.size() && d->hookByField[size_t(fi)])
        return d->hookByField[size_t(fi)](v);
    return formatValue(v, m_fields[fi], d->locale);
}

Value DataSet::valueAt(int pos, int fieldIndex) const
{
    const Row &r = rowAt(pos);
    return fieldIndex >= 0 && fieldIndex < r.size() ? r[fieldIndex] : Value();
}

QString DataSet::displayTextAt(int pos, int fieldIndex) const
{
    // Made for views asking by position: a bad field gives an empty text instead of throwing, and
    // a position outside view counts as null.
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        return {};
    const Value v = valueAt(pos, fieldIndex);
    if (size_t(fieldIndex) < d->hookByField.size() && d->hookByField[size_t(fieldIndex)])
        return d->hookByField[size_t(fieldIndex)](v);
    return formatValue(v, m_fields[fieldIndex], d->locale);
}

// --- editing

void DataSet::append()
{
    requireActive();
    checkBrowseMode();
    // Runs before the buffer and state change, so an exception here leaves the dataset browsing.
    if (beforeInsert)
        beforeInsert(*this);
    d->buffer.clear();
    d->buffer.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        d->buffer.append(Value());
    // Nothing enters recs or view before post(); the cursor stays where it was, and cancel() has
    // nothing to undo in them.
    d->editRec = -1;
    d->insertBefore = -1;
    setState(State::Insert);
    // The state is already Insert, so the handler can fill defaults with setValue(). If it throws,
    // the half-made row is dropped and the dataset browses again.
    try {
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        d->buffer.clear();
        setState(State::Browse);
        throw;
    }
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::insert()
{
    requireActive();
    checkBrowseMode();
    // Remembered by id before append(), which resets insertBefore; the assignment therefore has to
    // come after that call.
    const int before = m_cursor >= 0 && m_cursor < int(d->view.size()) ? d->view[size_t(m_cursor)] : -1;
    append();
    d->insertBefore = before;
}

void DataSet::edit()
{
    requireActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    // With no row to edit, editing begins a new one.
    if (d->view.empty()) {
        append();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    d->editRec = d->view[size_t(m_cursor)];
    // The edit works on this copy; the stored record stays unchanged until post().
    d->buffer = d->recs[size_t(d->editRec)].values;
    setState(State::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // Runs before the required fields are checked, so the handler may still fill them. An
    // exception here or in the check leaves the edit open with its buffer.
    if (beforePost)
        beforePost(*this);
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldDef &f = m_fields[i];
        if (f.required && (i >= d->buffer.size() || d->buffer[i].isNull()))
            throw DataSetError(QStringLiteral("O campo \"%1\" deve ser informado.")
                                   .arg(f.label.isEmpty() ? f.name : f.label)
                                   .toStdString());
    }
    auto &view = d->view;
    const bool useFilter = d->filterOn(m_filtered);
    // Finds where a record belongs by binary search. The view must be in order and must not
    // contain the record yet, which is why an edited row is erased before it is placed again.
    auto placeOf = [this, &view](int id) {
        if (!d->keys.empty())
            return int(std::lower_bound(view.begin(), view.end(), id,
                                        [this](int a, int b) { return d->less(m_fields, a, b); })
                       - view.begin());
        return int(std::lower_bound(view.begin(), view.end(), id,
                                    [this](int a, int b) { return d->recs[size_t(a)].seq < d->recs[size_t(b)].seq; })
                   - view.begin());
    };

    const bool wasInsert = m_state == State::Insert;
    int changedPos = -1, removedPos = -1, insertedPos = -1;
    if (wasInsert) {
        qint64 seq;
        // If the record it was to go before is gone, the row goes to the end.
        if (d->insertBefore >= 0 && d->recs[size_t(d->insertBefore)].alive) {
            seq = d->seqBefore(d->insertBefore);
        } else {
            seq = d->nextSeq;
            d->nextSeq += kSeqStep;
        }
        const int id = d->addRec(d->buffer, seq, -1);
        ++d->insertedCount;
        // A new row the filter rejects is stored and counted as a change but stays invisible: the
        // cursor does not move and no row notification is sent.
        if (!useFilter || d->filter->matches(d->recs[size_t(id)].values)) {
            insertedPos = placeOf(id);
            view.insert(view.begin() + insertedPos, id);
            m_cursor = insertedPos;
        }
    } else {
        const int id = d->editRec;
        Rec &r = d->recs[size_t(id)];
        r.values = d->buffer;
        if (r.orig >= 0) {
            // Compared with the original, not with the last post: changing a value and then
            // changing it back takes the row out of the log. The count moves only when the flag
            // flips.
            const bool mod = r.values != d->original[size_t(r.orig)];
            if (mod != r.modified) {
                d->modifiedCount += mod ? 1 : -1;
                r.modified = mod;
            }
        }
        // The edited row is normally under the cursor; the search covers a cursor that has moved
        // away from it.
        int pos = m_cursor >= 0 && m_cursor < int(view.size()) && view[size_t(m_cursor)] == id
                      ? m_cursor
                      : int(std::find(view.begin(), view.end(), id) - view.begin());
        const bool stays = !useFilter || d->filter->matches(r.values);
        // The row can stay if it still sorts between its neighbours. In 10, 20, 30, changing 20 to
        // 25 stays at 1; changing it to 35 erases it, and placeOf() on 10, 30 gives 2. Without
        // keys an edit never moves a row, as seq does not change.
        const bool inPlace = stays && pos < int(view.size())
            && (d->keys.empty()
                || ((pos == 0 || d->less(m_fields, view[size_t(pos - 1)], id))
                    && (pos + 1 >= int(view.size()) || d->less(m_fields, id, view[size_t(pos + 1)]))));
        if (inPlace) {
            changedPos = pos;
        } else if (pos < int(view.size())) {
            view.erase(view.begin() + pos);
            if (stays) {
                const int np = placeOf(id);
                view.insert(view.begin() + np, id);
                m_cursor = np;
                if (np == pos)
                    changedPos = pos;
            } else {
                removedPos = pos;
                // The filter now hides the row; the cursor keeps its position and so lands on the
                // next row, or on the new last one.
                m_cursor = view.empty() ? -1 : std::min(pos, int(view.size()) - 1);
            }
        }
    }
    // The edit ends before anyone is notified, so hooks and observers read the stored row and may
    // start another edit.
    d->buffer.clear();
    d->editRec = -1;
    d->insertBefore = -1;
    m_bof = m_eof = view.empty();
    setState(State::Browse);
    // At most one row notification goes out. An edited row that moved is not described by a single
    // position, so it is reported as a reset.
    if (insertedPos >= 0)
        notifyInserted(insertedPos);
    else if (changedPos >= 0)
        notifyRow(changedPos);
    else if (removedPos >= 0)
        notifyRemoved(removedPos);
    else if (!wasInsert)
        notifyReset();
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    const bool wasEdit = m_state == State::Edit;
    d->buffer.clear();
    d->editRec = -1;
    d->insertBefore = -1;
    setState(State::Browse);
    // The row shows its stored values again. A cancelled insert was never in view, so there is no
    // row to refresh.
    if (wasEdit)
        notifyRow(m_cursor);
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::remove()
{
    requireActive();
    // An unposted row exists only in the buffer, so cancelling removes it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Unposted changes to a row about to go are dropped, not posted, so the required fields cannot
    // block the delete.
    if (m_state == State::Edit)
        cancel();
    if (d->view.empty())
        throw DataSetError(QStringLiteral("Não há registro para excluir em \"%1\".").arg(m_name).toStdString());
    if (beforeDelete)
        beforeDelete(*this);
    const int pos = m_cursor;
    const int id = d->view[size_t(pos)];
    Rec &r = d->recs[size_t(id)];
    // The record stays in recs as a dead entry, since erasing it would shift the ids of the
    // records after it.
    r.alive = false;
    // An original row moves from the modified count to the deleted list, so delta() sends one
    // delete with its original values. A new row simply leaves the count.
    if (r.orig >= 0) {
        if (r.modified)
            --d->modifiedCount;
        d->deletedOrig.push_back(r.orig);
    } else {
        --d->insertedCount;
    }
    r.values = Row();
    d->view.erase(d->view.begin() + pos);
    // The cursor falls on the row that followed, or on the new last one: deleting position 2 of 3
    // leaves it on 1.
    m_cursor = d->view.empty() ? -1 : std::min(pos, int(d->view.size()) - 1);
    m_bof = m_eof = d->view.empty();
    notifyRemoved(pos);
    if (afterDelete)
        afterDelete(*this);
    notifyScrolled();
}

void DataSet::checkBrowseMode()
{
    // An exception from post() passes through, so the caller stops before it moves, sorts or
    // filters and the edit stays open.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

// --- indexes

void DataSet::addIndex(const QString &name, const QString &fields, int options)
{
    for (IndexDef &ix : d->indexes)
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0) {
            // Defining a name again replaces the index; if it is the one in use, the rows are
            // sorted anew at once with the current record kept.
            ix.fields = fields;
            ix.options = options;
            if (active() && ix.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                rebuildView(true);
                notifyReset();
            }
            return;
        }
    d->indexes.push_back({name, fields, options});
}

void DataSet::setIndexName(const QString &name)
{
    // Everything is checked before anything changes, so an unknown index leaves the old order in
    // force. An empty name returns to natural order.
    if (!name.isEmpty()) {
        const IndexDef *found = nullptr;
        for (const IndexDef &ix : d->indexes)
            if (ix.name.compare(name, Qt::CaseInsensitive) == 0)
                found = &ix;
        if (!found)
            throw DataSetError(QStringLiteral("Índice \"%1\" não encontrado em \"%2\".").arg(name, m_name).toStdString());
        if (!m_fields.isEmpty())
            resolveKeys(*this, found->fields, found->options);  // unknown fields throw here
    }
    if (active())
        checkBrowseMode();
    m_indexName = name;
    m_indexFieldNames.clear();
    if (active()) {
        rebuildView(true);
        notifyReset();
    }
}

void DataSet::setIndexFieldNames(const QString &fields)
{
    // Checked first for the same reason as in setIndexName(). Without fields the text is only
    // stored, and rebuildView() resolves it later.
    if (!m_fields.isEmpty())
        resolveKeys(*this, fields, Ascending);
    if (active())
        checkBrowseMode();
    m_indexFieldNames = fields;
    m_indexName.clear();
    if (active()) {
        rebuildView(true);
        notifyReset();
    }
}

// --- locate

int DataSet::find(const QString &fields, const QVariantList &values, int options) const
{
    // Searches the visible rows only and does not move the cursor. It compares stored values, so
    // unposted changes are not seen. The answer is a position in view, or -1.
    if (!active())
        return -1;
    const QStringList names = splitFieldNames(fields);
    if (names.isEmpty() || names.size() != values.size())
        throw DataSetError(QStringLiteral("Pesquisa em \"%1\": %2 campos para %3 valores.")
                               .arg(m_name)
                               .arg(names.size())
                               .arg(values.size())
                               .toStdString());
    const bool ci = options & CaseInsensitive;
    const bool partial = options & PartialKey;
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    struct Key {
        int field;
        FieldType type;
        Value value;
        bool text;
    };
    std::vector<Key> keys;
    for (int i = 0; i < names.size(); ++i) {
        const int fi = fieldOrThrow(names[i]);
        Key k{fi, m_fields[fi].type, {}, false};
        k.text = k.type == FieldType::String || k.type == FieldType::FixedString;
        try {
            k.value = coerce(values[i], k.type);
        } catch (const std::exception &) {
            return -1;  // a value the field cannot hold matches nothing
        }
        keys.push_back(std::move(k));
    }
    const auto &view = d->view;

    // the order in force leads with the same fields: binary search
    bool sorted = !partial && d->keys.size() >= keys.size();
    // The searched fields must be the leading keys in the same order: under an index on "A;B", A
    // or "A;B" qualifies but B alone does not. A text key must also have been sorted with the same
    // case rule, or the halving could step over the match.
    for (size_t i = 0; sorted && i < keys.size(); ++i)
        sorted = d->keys[i].field == keys[i].field && (!keys[i].text || d->keys[i].ci == ci);
    if (sorted) {
        auto cmpRow = [&](int id) {
            const Row &r = d->recs[size_t(id)].values;
            for (size_t i = 0; i < keys.size(); ++i) {
                int c = compareValues(r[keys[i].field], keys[i].value, keys[i].type, ci);
                // In a descending order larger values come first, so the sign is turned to keep
                // the rows running from below to above the key.
                if (c != 0)
                    return d->keys[i].desc ? -c : c;
            }
            return 0;
        };
        // The searched value lives in keys, so the 0 is only a filler argument. Among equal rows
        // lower_bound gives the first, the same one a scan would find.
        const auto it = std::lower_bound(view.begin(), view.end(), 0,
                                         [&](int id, int) { return cmpRow(id) < 0; });
        if (it != view.end() && cmpRow(*it) == 0)
            return int(it - view.begin());
        return -1;
    }

    const int n = int(view.size());
    bool plainText = !ci;
    // One key that is not a text, or has none, sends the search to the general loop below.
    for (const Key &k : keys)
        plainText = plainText && !partial && k.text && detail::textOf(k.value);
    if (plainText) {
        // the common case: whole texts, case as typed
        for (int pos = 0; pos < n; ++pos) {
            const Row &r = d->recs[size_t(view[size_t(pos)])].values;
            bool match = true;
            for (const Key &k : keys) {
                const QString *s = detail::textOf(r[k.field]);
                if (!s || *s != *detail::textOf(k.value)) {
                    match = false;
                    break;
                }
            }
            if (match)
                return pos;
        }
        return -1;
    }
    for (int pos = 0; pos < n; ++pos) {
        const Row &r = d->recs[size_t(view[size_t(pos)])].values;
        bool match = true;
        for (const Key &k : keys) {
            const Value &v = r[k.field];
            // A partial search matches by prefix, so "Sil" finds "Silva". It applies to text
            // fields only; others, and a null key value, are compared whole.
            if (partial && k.text && !detail::isNullValue(k.value)) {
                const QString *s = detail::textOf(v);
                if (!s || !s->startsWith(*detail::textOf(k.value), cs)) {
                    match = false;
                    break;
                }
            } else if (compareValues(v, k.value, k.type, ci) != 0) {
                match = false;
                break;
            }
        }
        if (match)
            return pos;
    }
    return -1;
}

bool DataSet::locate(const QString &fields, const QVariantList &values, int options)
{
    requireActive();
    // Posted before the search, because a post can move rows and make a found position wrong. When
    // nothing matches, the cursor stays but the edit has been posted.
    checkBrowseMode();
    const int pos = find(fields, values, options);
    if (pos < 0)
        return false;
    moveTo(pos);
    return true;
}

// --- filter

void DataSet::setFilter(const QString &expr)
{
    // Parsed before anything else, so a faulty expression throws with the old filter and any
    // pending edit intact. Without fields only the text is kept, for open() or loadPacket() to
    // parse.
    std::unique_ptr<FilterExpr> parsed;
    if (!expr.trimmed().isEmpty() && !m_fields.isEmpty())
        parsed = FilterExpr::parse(expr, m_fields, d->locale, d->filterCi);  // throws; nothing changed
    if (active())
        checkBrowseMode();
    m_filterText = expr;
    d->filter = std::move(parsed);
    // While filtering is off the new expression is only held ready; setFiltered(true) puts it to
    // work.
    if (active() && m_filtered) {
        rebuildView(false);
        notifyReset();
        notifyScrolled();
    }
}

void DataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (active())
        checkBrowseMode();
    m_filtered = on;
    if (active()) {
        // The cursor goes to the first row on switching, whether or not the current record is
        // still visible.
        rebuildView(false);
        notifyReset();
        notifyScrolled();
    }
}

void DataSet::setFilterCaseInsensitive(bool on)
{
    if (on == d->filterCi)
        return;
    d->filterCi = on;
    // The case rule is built into the parsed expression, so changing the flag alone would have no
    // effect.
    reparseFilter();
    if (active() && m_filtered) {
        rebuildView(false);
        notifyReset();
        notifyScrolled();
    }
}

void DataSet::setLocale(const QLocale &locale)
{
    d->locale = locale;
    // The expression was parsed under the old locale and has to be read again.
    reparseFilter();
    if (active() && m_filtered) {
        rebuildView(false);
        notifyReset();
    }
}

// --- change log

int DataSet::changeCount() const
{
    // Kept up by post() and remove(), so asking costs no scan. A pending edit counts only once
    // posted.
    return int(d->deletedOrig.size()) + d->insertedCount + d->modifiedCount;
}

void DataSet::mergeChangeLog()
{
    if (!active())
        return;
    // compact() changes the ids, so each one still held is translated before use: with map {0, -1,
    // 1}, a view of {2, 0} becomes {1, 0}. Visible rows and their order stay the same, so
    // observers are not notified, and an open edit survives.
    const std::vector<int> map = d->compact();
    for (int &id : d->view)
        id = map[size_t(id)];
    if (d->editRec >= 0)
        d->editRec = map[size_t(d->editRec)];
    if (d->insertBefore >= 0)
        d->insertBefore = map[size_t(d->insertBefore)];
    // Needs the compacted storage from above, as it takes each record's index as its original
    // position.
    d->makeOriginal();
}

void DataSet::cancelUpdates()
{
    if (!active())
        return;
    if (m_state == State::Edit || m_state == State::Insert) {
        // The pending edit is thrown away without the beforeCancel and afterCancel hooks, which
        // belong to cancel().
        d->buffer.clear();
        d->editRec = -1;
        d->insertBefore = -1;
        setState(State::Browse);
    }
    d->recs.clear();
    d->recs.reserve(d->original.size());
    // Rebuilds the records from the originals: deleted rows return to their old places, edits are
    // undone and new rows vanish. Row 3 gets id 3, orig 3 and seq 3072, the numbering
    // makeOriginal() gives.
    for (int i = 0; i < int(d->original.size()); ++i)
        d->addRec(d->original[size_t(i)], qint64(i) * kSeqStep, i);
    d->nextSeq = qint64(d->original.size()) * kSeqStep;
    d->storageSorted = true;
    d->resetLog();
    rebuildView(false);
    notifyReset();
    notifyScrolled();
}

// --- observers

void DataSet::addObserver(Observer *o)
{
    // Null and an observer already listed are ignored, so none is notified twice.
    if (o && std::find(d->observers.begin(), d->observers.end(), o) == d->observers.end())
        d->observers.push_back(o);
}

void DataSet::removeObserver(Observer *o)
{
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), o), d->observers.end());
}

void DataSet::disableControls()
{
    // Calls nest, and each needs its enableControls(); otherwise observers stay silent for good.
    ++d->disabled;
}

void DataSet::enableControls()
{
    // A call without a matching disableControls() is ignored, so the depth cannot go below zero.
    if (d->disabled == 0)
        return;
    if (--d->disabled > 0)
        return;
    // One reset and one scroll stand in for everything held back since controls were disabled.
    // State changes are not repeated, so an observer that depends on them must read the state on
    // reset.
    notifyReset();
    for (Observer *o : std::vector<Observer *>(d->observers))
        o->dataSetScrolled(*this);
    if (afterScroll && active())
        afterScroll(*this);
}

bool DataSet::controlsDisabled() const
{
    return d->disabled > 0;
}

} // namespace fsm
