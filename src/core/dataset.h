#pragma once
// DataSet: the client dataset. Typed fields, rows, a cursor, named indexes, Locate,
// filters, editing states with events, and a change log that yields a delta.

#include "packet.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fsm {

class FilterExpr;  // parsed filter (filter.h)

// Thrown when an operation is not allowed in the dataset's state or a name is unknown.
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    enum IndexOption { Ascending = 0, Descending = 1, IndexCaseInsensitive = 2 };

    // Something that must follow the dataset (grid models, navigators, data-bound texts).
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void dataSetReset(DataSet &) {}            // content, filter, order or fields changed
        virtual void dataSetRowChanged(DataSet &, int) {}  // values of the row at that visible position
        virtual void dataSetScrolled(DataSet &) {}         // cursor moved
        virtual void dataSetStateChanged(DataSet &) {}
        // A row appeared at / vanished from that visible position (by default a reset).
        virtual void dataSetRowInserted(DataSet &ds, int) { dataSetReset(ds); }
        virtual void dataSetRowRemoved(DataSet &ds, int) { dataSetReset(ds); }
        // The dataset is being destroyed: forget it (do not call removeObserver).
        virtual void dataSetDestroyed(DataSet &) {}
    };

    explicit DataSet(QString name = {});
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    QString name() const { return m_name; }

    // --- structure
    void setFields(const QList<FieldDef> &fields);  // closes and clears
    const QList<FieldDef> &fields() const { return m_fields; }
    FieldDef &fieldDef(const QString &name);        // throws DataSetError when unknown
    int fieldIndex(const QString &name) const;      // case-insensitive; -1 when unknown
    int fieldCount() const { return int(m_fields.size()); }
    // A hook that replaces a field's display text (the value and the row position are given).
    void setGetText(const QString &field, std::function<QString(const Value &)> hook);

    // --- content
    // Loads a packet whole: fields the dataset already defines keep their presentation
    // (label, format, …), the others are added; rows replace the content; the change log
    // is emptied; the cursor goes to the first row; the dataset becomes active.
    void loadPacket(const Packet &p);
    void open();          // active with no rows, from the defined fields
    void close();         // inactive, rows and change log dropped
    void emptyDataSet();  // no rows, log emptied, stays active
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    Packet data() const;   // the whole current content (rows in the current order, unfiltered)
    Packet delta() const;  // the change log as a delta (fields + changes)

    // --- cursor (positions are over the visible rows: order and filter applied)
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return m_cursor; }   // 0-based; -1 when empty
    void setRecNo(int pos);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();

    // --- field values of the current row (in Edit/Insert: of the record being edited)
    Value value(const QString &field) const;
    Value value(int fieldIndex) const;
    void setValue(const QString &field, const Value &v);  // needs Edit or Insert
    QString asString(const QString &field) const;
    qint64 asInteger(const QString &field) const;
    double asFloat(const QString &field) const;
    QDate asDate(const QString &field) const;
    bool isNull(const QString &field) const;
    QString displayText(const QString &field) const;      // get-text hook or display format
    // Values of a visible row without moving the cursor.
    Value valueAt(int pos, int fieldIndex) const;
    QString displayTextAt(int pos, int fieldIndex) const;

    // --- editing
    void append();   // new record at the end
    void insert();   // new record before the current one
    void edit();
    void post();
    void cancel();
    void remove();   // Delete of the current row
    void checkBrowseMode();  // posts a pending edit

    // --- indexes
    void addIndex(const QString &name, const QString &fields, int options = Ascending);
    void setIndexName(const QString &name);        // "" = natural (insertion) order
    void setIndexFieldNames(const QString &fields); // "A;B", ascending
    QString indexName() const { return m_indexName; }
    QString indexFieldNames() const { return m_indexFieldNames; }

    // --- locate: fields "A;B", values in that order; moves the cursor when found
    bool locate(const QString &fields, const QVariantList &values, int options = NoOptions);
    // Same search without moving the cursor: the visible position or -1.
    int find(const QString &fields, const QVariantList &values, int options = NoOptions) const;

    // --- filter
    // Parses at once; a text that does not parse throws DataSetError naming the expression
    // and leaves the previous filter in force.
    void setFilter(const QString &expr);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);
    void setLocale(const QLocale &locale);  // date texts in filters; pt-BR by default

    // --- change log
    int changeCount() const;
    void mergeChangeLog();   // the current content becomes the original
    void cancelUpdates();    // back to the content as loaded or last merged (rows and order)

    // --- events; a before-event aborts the operation by throwing
    std::function<void(DataSet &)> beforeInsert, afterInsert, beforeEdit, afterEdit,
        beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete,
        onNewRecord, beforeScroll, afterScroll, onStateChange;

    void addObserver(Observer *o);
    void removeObserver(Observer *o);
    // Batch changes without notifying observers/afterScroll until the last endUpdate
    // (then one reset is sent).
    void disableControls();
    void enableControls();

    // --- extras for grid models and bulk readers
    const Row &rowAt(int pos) const;          // values of a visible row (no copy)
    const Row &currentRow() const;            // the edited record in Edit/Insert
    Value oldValue(const QString &field) const; // value as loaded or last merged (null for a new row)
    bool controlsDisabled() const;

private:
    struct Impl;
    // helpers
    void requireActive() const;
    void requireBrowseOrEdit() const;
    int fieldOrThrow(const QString &name) const;
    void setState(State s);
    void rebuildView(bool keepCurrent);
    void placeCursor(int pos, bool fireScroll);
    void moveTo(int pos);
    void notifyReset();
    void notifyRow(int pos);
    void notifyInserted(int pos);
    void notifyRemoved(int pos);
    void notifyScrolled();
    void reparseFilter();
    void fieldsChanged();
    QString m_name;
    QList<FieldDef> m_fields;
    State m_state = State::Inactive;
    int m_cursor = -1;
    bool m_bof = true, m_eof = true;
    QString m_indexName, m_indexFieldNames, m_filterText;
    bool m_filtered = false;
    std::unique_ptr<Impl> d;
};

} // namespace fsm
