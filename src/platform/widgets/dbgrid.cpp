/*
 * Shows a dataset as a table and keeps the view's current row and the dataset's cursor together. A
 * move in the dataset reaches followCursor() through the model's cursorMoved signal, and a move in
 * the view goes out from currentChanged() through moveCursor(); m_syncing stops the first from
 * setting off the second. The delegate paints the cells and the ellipsis button and turns a press
 * on it into editButtonClick(), while fitColumns() leaves room for that button.
 */
#include "platform/widgets/dbgrid.h"

#include "platform/widgets/controlevents.h"
#include "platform/widgets/datasource.h"
#include "platform/services/errors.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace fsm {

namespace {
constexpr int kButtonWidth = 18;
}

class DBGridDelegate : public QStyledItemDelegate {
public:
    explicit DBGridDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    static QRect buttonRect(const QRect &cell)
    {
        // QRect::right() is the last pixel inside: a cell from 0 to 99 gives a button from 82 to
        // 98, one pixel in from the right, as it is from top and bottom.
        return QRect(cell.right() - kButtonWidth + 1, cell.top() + 1, kButtonWidth - 1, cell.height() - 2);
    }
    bool hasButton(const QModelIndex &index) const
    {
        const auto cols = m_grid->gridModel()->columns();
        return index.column() < cols.size() && cols.at(index.column()).ellipsis
            && index.row() == m_grid->gridModel()->currentRow();
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A true answer means the hook has painted the whole cell, so neither the default text nor
        // the button is added.
        if (m_grid->drawColumnCell && m_grid->drawColumnCell(p, option, index))
            return;
        QStyledItemDelegate::paint(p, option, index);
        if (hasButton(index)) {
            QStyleOptionButton b;
            b.rect = buttonRect(option.rect);
            b.text = QStringLiteral("…");
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            m_grid->style()->drawControl(QStyle::CE_PushButton, &b, p, m_grid);
        }
    }
    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (e->type() == QEvent::MouseButtonPress && hasButton(index)) {
            auto *m = static_cast<QMouseEvent *>(e);
            // The same rectangle as in paint(), so the press area is what is seen. Returning true
            // keeps the press from the default handling.
            if (buttonRect(option.rect).contains(m->position().toPoint())) {
                emit m_grid->editButtonClick();
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(e, model, option, index);
    }
private:
    TDBGrid *m_grid;
};

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    connect(m_model, &DataSetModel::cursorMoved, this, &TDBGrid::followCursor);
    // A reset may bring other columns and drops the view's current index, so widths and row are
    // both set again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        fitColumns();
        followCursor(m_model->currentRow());
    });
}

void TDBGrid::setDataSource(DataSource *s)
{
    m_model->setDataSource(s);
    fitColumns();
    followCursor(m_model->currentRow());
}

void TDBGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::setRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TDBGrid::fitColumns()
{
    const DataSet *ds = m_model->dataSet();
    const auto cols = m_model->columns();
    const int cw = fontMetrics().averageCharWidth();
    for (int c = 0; c < cols.size(); ++c) {
        int chars = cols.at(c).width;
        // The column's own width wins, then the field's display width, then its size, then 12.
        // Without a dataset or a matching field the title alone decides.
        if (chars <= 0 && ds) {
            const int fi = ds->fieldIndex(cols.at(c).field);
            if (fi >= 0) {
                const FieldDef &f = ds->fields().at(fi);
                chars = f.displayWidth > 0 ? f.displayWidth : (f.size > 0 ? f.size : 12);
            }
        }
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        // At 7 pixels a character, a field of 80 is cut to 60 and takes 60 * 7 + 14 = 434 pixels,
        // or 452 with the button; a wider title takes over.
        const int px = qMax(qMin(chars, 60) * cw, fontMetrics().horizontalAdvance(title)) + 14
            + (cols.at(c).ellipsis ? kButtonWidth : 0);
        setColumnWidth(c, px);
        setColumnHidden(c, !cols.at(c).visible);
    }
}

void TDBGrid::followCursor(int row)
{
    if (m_syncing || row < 0 || row >= m_model->rowCount())
        return;
    m_syncing = true;
    const int col = qMax(0, currentIndex().column());
    const QModelIndex idx = m_model->index(row, col);
    if (currentIndex().row() != row)
        setCurrentIndex(idx);
    scrollTo(idx);
    m_syncing = false;
}

// Moves inside a row, and those followCursor() makes itself, do not touch the dataset. When a move
// is refused the way back is queued, so that the view finishes its own change first.
void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid() || current.row() == previous.row())
        return;
    // The view's row moves the dataset; a refused move (a pending edit that does not post)
    // takes the view back to where the dataset stands.
    if (!m_model->moveCursor(current.row()))
        QMetaObject::invokeMethod(this, [this] { followCursor(m_model->currentRow()); }, Qt::QueuedConnection);
    // The ellipsis button is drawn in the current row alone, so the row left and the row entered
    // both need painting.
    viewport()->update();
}

void TDBGrid::keyPressEvent(QKeyEvent *e)
{
    if (dispatchKeyEvents(this, e))
        return;
    const QModelIndex cur = currentIndex();
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ControlModifier)
        && cur.isValid() && m_model->columns().value(cur.column()).ellipsis) {
        emit editButtonClick();
        return;
    }
    // With a cell editor open, Escape is left to the base class; otherwise it cancels the
    // dataset's pending change, and in Browse it goes on as a plain key.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_model->dataSet()
        && m_model->dataSet()->state() != DataSet::State::Browse && state() != EditingState) {
        runEvent([this] { m_model->dataSet()->cancel(); });
        return;
    }
    QTableView::keyPressEvent(e);
}

void TDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    emitEntered(this, e);
}

void TDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    // The focus going into a cell editor of the grid does not leave it.
    if (isAncestorOf(QApplication::focusWidget()))
        return;
    emitExited(this, e);
}

int IndiceCol(const TDBGrid *grid, const QString &field)
{
    return grid ? grid->columnOf(field) : -1;
}

} // namespace fsm
