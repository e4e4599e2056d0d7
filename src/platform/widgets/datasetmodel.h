#pragma once
// DataSetModel: the table model of a DataSet for the dbg… grids. Columns by field name
// with their labels, display formats and get-text hooks; the dataset's cursor is the
// model's current row in both directions (cursorMoved / moveCursor); edits and inserts go
// through the dataset, so its before-events may refuse them (an abort refuses silently).
// A record being inserted shows as an extra last row until it is posted or cancelled.

#include "core/dataset.h"

#include "platform/widgets/datasource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

namespace fsm {


struct GridColumn {
    QString field;
    QString title;              // empty: the field's label (its name when it has none)
    int width = 0;              // characters; 0: from the field's display width or size
    bool readOnly = false;
    bool visible = true;
    Qt::Alignment align = {};   // empty: right for numbers, left otherwise
    Qt::Alignment titleAlign = {};
    QString displayFormat;      // empty: the field's
    bool ellipsis = false;      // the cell shows an ellipsis button (TDBGrid::editButtonClick)
    // Replaces the text of a cell: (value, row) → text.
    std::function<QString(const Value &, int)> getText;
};

class DataSetModel : public QAbstractTableModel, private DataSet::Observer {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return m_ds; }
    void setDataSource(DataSource *s);   // follows the source's dataset
    DataSource *dataSource() const { return m_source; }

    // Columns: by field name; none set means every visible field of the dataset.
    void setColumns(const QStringList &fields);
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const { return m_columns.isEmpty() ? autoColumns() : m_columns; }
    GridColumn &column(int col);          // makes the columns explicit first
    int columnOf(const QString &field) const;   // -1 when no column shows it
    int fieldIndexOf(int col) const;            // the dataset field of a column, or -1
    void setEllipsisColumn(int col, bool on = true);

    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    // When true (the default) a cell edit is posted at once; otherwise the row stays in
    // edit mode until the cursor leaves it.
    void setAutoPost(bool on) { m_autoPost = on; }

    int currentRow() const;               // the dataset's cursor, -1 when empty
    bool moveCursor(int row);             // false when the dataset refused (a pending post failed)
    // Starts a new record at the end (append) through the dataset; false when refused.
    bool appendRecord();

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    static constexpr int FieldValueRole = Qt::UserRole + 1;   // the raw value of the cell

signals:
    void cursorMoved(int row);

private:
    void dataSetReset(DataSet &) override;
    void dataSetRowChanged(DataSet &, int) override;
    void dataSetScrolled(DataSet &) override;
    void dataSetStateChanged(DataSet &) override;
    void dataSetRowInserted(DataSet &, int) override;
    void dataSetRowRemoved(DataSet &, int) override;
    void dataSetDestroyed(DataSet &) override;
    QList<GridColumn> autoColumns() const;
    const GridColumn *col(int c) const;
    QString cellText(int row, int c) const;
    Value cellValue(int row, int c) const;
    void resync();

    DataSet *m_ds = nullptr;
    QPointer<DataSource> m_source;
    QList<GridColumn> m_columns;
    mutable QList<GridColumn> m_autoCache;
    int m_count = 0;          // rows of the dataset the views know about
    bool m_phantom = false;   // the inserted record is shown as the last row
    bool m_readOnly = false;
    bool m_autoPost = true;
};

} // namespace fsm
