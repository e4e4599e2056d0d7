#pragma once
// TDBGrid: a table view over a DataSource through its own DataSetModel. The current row is
// the dataset's cursor both ways; a column may show an ellipsis button (editButtonClick);
// the module's key events are signals; a draw hook may paint a cell itself.

#include "platform/widgets/controlevents.h"

#include "platform/widgets/datasetmodel.h"

#include <QTableView>
#include <functional>

namespace fsm {

class DataSource;

class TDBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool rowSelect READ rowSelect WRITE setRowSelect)
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *s);
    DataSource *dataSource() const { return m_model->dataSource(); }
    DataSetModel *gridModel() const { return m_model; }
    void setColumns(const QStringList &fields) { m_model->setColumns(fields); }
    void setColumns(const QList<GridColumn> &columns) { m_model->setColumns(columns); }
    GridColumn &column(int c) { return m_model->column(c); }
    int columnOf(const QString &field) const { return m_model->columnOf(field); }
    // Shows the ellipsis button in the column (Ctrl+Enter or a click on it runs editButtonClick).
    void setEllipsisColumn(int col, bool on = true) { m_model->setEllipsisColumn(col, on); }

    bool isReadOnly() const { return m_model->isReadOnly(); }
    void setReadOnly(bool on);
    bool rowSelect() const { return selectionBehavior() == QAbstractItemView::SelectRows; }
    void setRowSelect(bool on);
    void fitColumns();   // widths from the columns' character widths

    // Paints a cell instead of the default; answers true when it did.
    std::function<bool(QPainter *, const QStyleOptionViewItem &, const QModelIndex &)> drawColumnCell;

signals:
    void editButtonClick();
    FSM_FOCUS_KEY_SIGNALS

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followCursor(int row);
    DataSetModel *m_model;
    bool m_syncing = false;
    friend class DBGridDelegate;
};

// The column of a grid that shows a field (the module's IndiceCol); -1 when none does.
int IndiceCol(const TDBGrid *grid, const QString &field);

} // namespace fsm
