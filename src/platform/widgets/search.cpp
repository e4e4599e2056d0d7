/*
 * Lets the user pick rows of a dataset from a filterable modal list. Pesquisar and PesquisaLista
 * go through runList, which turns away an inactive or empty dataset, shows a TfrmPesquisa and
 * reads the answer back. The dialog copies the display texts into its own model and tags each row
 * with its dataset position, so filtering just hides rows and the answer stays a position.
 * Pesquisar moves the dataset there, while PesquisaLista joins the key values of the checked rows.
 * TBtnPesquisa runs the single-row search from a button.
 */
#include "platform/widgets/search.h"

#include "core/dataset.h"
#include "platform/widgets/datasource.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace fsm {

namespace {

// Item data role for a row's dataset position. It is set on column 0 alone, so lookups of the
// position must read that column.
constexpr int PosRole = Qt::UserRole + 1;

QString titleOf(const QString &titleAndEmpty)
{
    return titleAndEmpty.section(QLatin1Char('|'), 0, 0);
}

// Takes everything after the first '|', so further bars stay in the message: "Clientes|Nenhum
// cliente" gives "Nenhum cliente". Without that part the fallback is used, then the general text.
QString emptyOf(const QString &titleAndEmpty, const QString &fallback = {})
{
    const QString e = titleAndEmpty.section(QLatin1Char('|'), 1);
    if (!e.isEmpty())
        return e;
    return fallback.isEmpty() ? QStringLiteral("Não há registros para pesquisar.") : fallback;
}

bool usableList(const DataSet *ds)
{
    return ds && ds->active() && !ds->isEmpty();
}

// The active modal dialog comes first, so a search started from a dialog opens on top of it and
// not behind it.
QWidget *dialogParent()
{
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

} // namespace

// ---------------------------------------------------------------- TfrmPesquisa

TfrmPesquisa::TfrmPesquisa(const DataSet &ds, const QString &title, bool multiSelect, QWidget *parent)
    : QDialog(parent), m_model(new QStandardItemModel(this)), m_multi(multiSelect)
{
    setObjectName(QStringLiteral("frmPesquisa"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pesquisa") : QStringLiteral("Pesquisa - %1").arg(title));

    edtPesquisa = new QLineEdit(this);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setPlaceholderText(QStringLiteral("Digite para filtrar a lista"));
    edtPesquisa->setClearButtonEnabled(true);
    edtPesquisa->installEventFilter(this);

    grdPesquisa = new QTableView(this);
    grdPesquisa->setObjectName(QStringLiteral("grdPesquisa"));
    grdPesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One current row even with multiSelect: several rows are chosen by their check boxes, not by
    // the grid's selection.
    grdPesquisa->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPesquisa->setAlternatingRowColors(true);
    grdPesquisa->verticalHeader()->hide();
    grdPesquisa->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    grdPesquisa->horizontalHeader()->setStretchLastSection(true);
    grdPesquisa->horizontalHeader()->setHighlightSections(false);
    grdPesquisa->installEventFilter(this);

    // columns: the visible fields with their labels
    QList<int> fields;
    QStringList headers;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const FieldDef &f = ds.fields().at(i);
        if (!f.visible)
            continue;
        fields.append(i);
        headers.append(f.label.isEmpty() ? f.name : f.label);
    }
    m_model->setColumnCount(int(fields.size()));
    m_model->setHorizontalHeaderLabels(headers);
    // An inactive dataset still gets its columns and headers, but no rows are read from it.
    const int rows = ds.active() ? ds.recordCount() : 0;
    m_model->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < fields.size(); ++c) {
            const FieldDef &f = ds.fields().at(fields.at(c));
            auto *item = new QStandardItem(ds.displayTextAt(r, fields.at(c)));
            // Numeric fields align right only when their text looks like a number or is empty. One
            // whose display text starts with a letter stays left-aligned.
            const QString shown = item->text();
            if ((f.type == FieldType::Integer || f.type == FieldType::Float)
                && (shown.isEmpty() || shown.at(0).isDigit() || shown.at(0) == QLatin1Char('-')))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 0) {
                item->setData(r, PosRole);
                if (m_multi) {
                    item->setCheckable(true);
                    item->setCheckState(Qt::Unchecked);
                }
            }
            m_model->setItem(r, c, item);
        }
    }
    // The view meets the model once it is full (10,000 rows open in a moment).
    grdPesquisa->setModel(m_model);
    const int cw = fontMetrics().averageCharWidth();
    int total = 0;
    for (int c = 0; c < fields.size(); ++c) {
        const FieldDef &f = ds.fields().at(fields.at(c));
        // Width in characters: the display width, else the field size, else 12, kept between 4 and
        // 50 so that a long text field can't fill the dialog.
        const int chars = qBound(4, f.displayWidth > 0 ? f.displayWidth : (f.size > 0 ? f.size : 12), 50);
        // With an average character width of 7, a field of 20 characters takes 140 + 16 = 156
        // pixels, or 180 in the check box column, unless its header is wider.
        const int px = qMax(chars * cw, fontMetrics().horizontalAdvance(headers.at(c))) + 16 + (m_multi && c == 0 ? 24 : 0);
        grdPesquisa->setColumnWidth(c, px);
        total += px;
    }

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblQuantidade"));
    auto *ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Confirmar"), this);
    ok->setObjectName(QStringLiteral("btnConfirmar"));
    // Without autoDefault, Enter doesn't press a button by itself. It reaches choose() through
    // eventFilter and keyPressEvent instead.
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TfrmPesquisa::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    auto *lbl = new QLabel(QStringLiteral("&Localizar:"), this);
    lbl->setBuddy(edtPesquisa);
    top->addWidget(lbl);
    top->addWidget(edtPesquisa, 1);
    auto *bottom = new QHBoxLayout;
    if (m_multi) {
        auto *all = new QPushButton(QStringLiteral("Marcar todos"), this);
        all->setObjectName(QStringLiteral("btnMarcarTodos"));
        auto *none = new QPushButton(QStringLiteral("Desmarcar todos"), this);
        none->setObjectName(QStringLiteral("btnDesmarcarTodos"));
        for (QPushButton *b : {all, none})
            b->setAutoDefault(false);
        connect(all, &QPushButton::clicked, this, [this] { setAllChecked(true); });
        connect(none, &QPushButton::clicked, this, [this] { setAllChecked(false); });
        bottom->addWidget(all);
        bottom->addWidget(none);
    }
    bottom->addWidget(m_count, 1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(grdPesquisa, 1);
    lay->addLayout(bottom);

    connect(edtPesquisa, &QLineEdit::textChanged, this, &TfrmPesquisa::setFilterText);
    // A double click confirms a single choice at once. In a multiple choice it toggles the row's
    // check box and leaves the dialog open.
    connect(grdPesquisa, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        if (m_multi) {
            if (QStandardItem *it = m_model->item(idx.row(), 0))
                it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        } else {
            choose();
        }
    });
    resize(qBound(360, total + 40, 900), 420);
    // The dataset's own row becomes current before the first filter pass. That pass hides nothing
    // and keeps this row; it falls back to the first row when there is no current one.
    setCurrentDataSetRow(ds.active() ? ds.recNo() : -1);
    // The edit is empty too, so this call goes straight to the filtering and fills in the count
    // label, which must already exist.
    setFilterText(QString());
    edtPesquisa->setFocus();
}

TfrmPesquisa::~TfrmPesquisa() = default;

// Hides the rows that don't match and updates the count. Text set by code is first put into the
// edit, so the edit and the list always agree.
void TfrmPesquisa::setFilterText(const QString &text)
{
    if (edtPesquisa->text() != text) {
        edtPesquisa->setText(text);   // comes back here through textChanged
        return;
    }
    const QString t = text.trimmed();
    const bool firstOnly = property("firstColumnOnly").toBool();
    int firstShown = -1;
    int shown = 0;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        bool match = t.isEmpty();
        // With firstColumnOnly the text must start the first column; otherwise it may stand
        // anywhere in any column. "10" finds the code "1001" either way, but "0210" only in the
        // second. Case is ignored.
        for (int c = 0; !match && c < (firstOnly ? 1 : m_model->columnCount()); ++c) {
            const QString cell = m_model->item(r, c)->text();
            match = firstOnly ? cell.startsWith(t, Qt::CaseInsensitive) : cell.contains(t, Qt::CaseInsensitive);
        }
        if (grdPesquisa->isRowHidden(r) == match)   // only the rows that change: 10,000 rows stay quick
            grdPesquisa->setRowHidden(r, !match);
        if (match) {
            ++shown;
            if (firstShown < 0)
                firstShown = r;
        }
    }
    // The current row stays while it is visible. Once hidden, it gives way to the first match, or
    // to none, so Enter can't confirm a row that is out of view.
    const int cur = grdPesquisa->currentIndex().row();
    if (cur < 0 || grdPesquisa->isRowHidden(cur)) {
        if (firstShown >= 0)
            grdPesquisa->setCurrentIndex(m_model->index(firstShown, 0));
        else
            grdPesquisa->setCurrentIndex(QModelIndex());
    }
    m_count->setText(shown == 1 ? QStringLiteral("1 registro") : QStringLiteral("%1 registros").arg(shown));
}

int TfrmPesquisa::visibleCount() const
{
    int n = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!grdPesquisa->isRowHidden(r))
            ++n;
    return n;
}

// Answers the dataset position of the current row, or -1 when there is none or the filter hides
// it.
int TfrmPesquisa::chosenRow() const
{
    const QModelIndex idx = grdPesquisa->currentIndex();
    if (!idx.isValid() || grdPesquisa->isRowHidden(idx.row()))
        return -1;
    return m_model->item(idx.row(), 0)->data(PosRole).toInt();
}

// Uses the dataset position directly as the model row, which holds because the constructor fills
// the rows in dataset order. Sorting the model would break this and setChecked. Positions out of
// range, such as -1, are ignored.
void TfrmPesquisa::setCurrentDataSetRow(int pos)
{
    if (pos >= 0 && pos < m_model->rowCount()) {
        grdPesquisa->setCurrentIndex(m_model->index(pos, 0));
        grdPesquisa->scrollTo(m_model->index(pos, 0), QAbstractItemView::PositionAtCenter);
    }
}

// Rows the filter hides are included: a row checked under one filter still counts after the text
// changes. Positions come out in list order, not in the order of checking.
QList<int> TfrmPesquisa::checkedRows() const
{
    QList<int> out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->item(r, 0)->checkState() == Qt::Checked)
            out.append(m_model->item(r, 0)->data(PosRole).toInt());
    return out;
}

void TfrmPesquisa::setChecked(int pos, bool on)
{
    if (pos >= 0 && pos < m_model->rowCount())
        m_model->item(pos, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Hidden rows keep the mark they had, so marks can be built up over several filters.
void TfrmPesquisa::setAllChecked(bool on)
{
    // Only the rows the filter shows, so "Fil" + "Marcar todos" checks what is in view.
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!grdPesquisa->isRowHidden(r))
            m_model->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A multiple choice may be confirmed with nothing checked, which PesquisaLista answers as an empty
// result. A single choice needs a visible current row; without one the dialog stays open.
void TfrmPesquisa::choose()
{
    if (m_multi || chosenRow() >= 0)
        accept();
}

// Steps by delta until it meets a visible row: Down from row 5 with 6 and 7 hidden lands on 8. If
// the steps leave the table first, the current row doesn't change.
void TfrmPesquisa::moveCurrent(int delta)
{
    int r = grdPesquisa->currentIndex().row();
    const int n = m_model->rowCount();
    for (int i = r + delta; i >= 0 && i < n; i += delta) {
        if (!grdPesquisa->isRowHidden(i)) {
            grdPesquisa->setCurrentIndex(m_model->index(i, 0));
            return;
        }
    }
}

// Watches the filter edit and the grid. The arrow and page keys move the list while the focus
// stays in the edit, so the user can type and choose without leaving it.
bool TfrmPesquisa::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (o == edtPesquisa) {
            switch (k->key()) {
            case Qt::Key_Up: moveCurrent(-1); return true;
            case Qt::Key_Down: moveCurrent(1); return true;
            case Qt::Key_PageUp: moveCurrent(-10); return true;
            case Qt::Key_PageDown: moveCurrent(10); return true;
            case Qt::Key_Space:
                // Space toggles the current row only while the filter is empty; after that it is
                // an ordinary character, needed to search for texts of several words.
                if (m_multi && edtPesquisa->text().isEmpty()) {
                    if (QStandardItem *it = m_model->item(grdPesquisa->currentIndex().row(), 0))
                        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                    return true;
                }
                break;
            default:
                break;
            }
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            choose();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmPesquisa::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Typing anywhere in the dialog goes into the filter.
    if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        edtPesquisa->setFocus();
        // insert() adds the character at the cursor and fires textChanged, which filters the list.
        // Ctrl and Alt combinations are left to QDialog.
        edtPesquisa->insert(e->text());
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- functions

namespace {

// Shows the list; answers the dialog's result and the chosen dataset positions.
bool runList(DataSet &ds, const QString &titleAndEmpty, bool multi, bool firstOnly, bool allChecked,
             bool showEmpty, int *chosen, QList<int> *checked)
{
    if (!usableList(&ds)) {
        if (showEmpty)
            MessageDlg(emptyOf(titleAndEmpty), MsgKind::Information, mbOK);
        return false;
    }
    ds.checkBrowseMode();
    TfrmPesquisa dlg(ds, titleOf(titleAndEmpty), multi, dialogParent());
    // Set after the constructor has run its own filter pass. That pass has an empty text, which
    // matches every row whatever this property says.
    dlg.setProperty("firstColumnOnly", firstOnly);
    // No row is hidden yet, so this checks the whole list, although setAllChecked works on visible
    // rows.
    if (allChecked)
        dlg.setAllChecked(true);
    if (Dialogs::instance().showModal(dlg) != QDialog::Accepted)
        return false;
    // An accepted dialog without a usable row counts as no choice, so Pesquisar never passes -1 to
    // setRecNo.
    if (chosen) {
        *chosen = dlg.chosenRow();
        if (*chosen < 0)
            return false;
    }
    if (checked)
        *checked = dlg.checkedRows();
    return true;
}

} // namespace

bool Pesquisar(DataSet &ds, const QString &titleAndEmpty, bool firstColumnOnly, bool showEmpty)
{
    int pos = -1;
    if (!runList(ds, titleAndEmpty, false, firstColumnOnly, false, showEmpty, &pos, nullptr))
        return false;
    ds.setRecNo(pos);
    return true;
}

bool Pesquisar(DataSource *source, const QString &titleAndEmpty, bool firstColumnOnly, bool showEmpty)
{
    // A missing source or dataset is treated like an empty list: the same message, shown under the
    // same showEmpty condition.
    DataSet *ds = source ? source->dataSet() : nullptr;
    if (!ds) {
        if (showEmpty)
            MessageDlg(emptyOf(titleAndEmpty), MsgKind::Information, mbOK);
        return false;
    }
    return Pesquisar(*ds, titleAndEmpty, firstColumnOnly, showEmpty);
}

bool PesquisaLista(DataSet &ds, const QString &keyField, const QString &titleAndEmpty, bool allChecked,
                   QString &result)
{
    const int fi = ds.fieldIndex(keyField);
    // An inactive dataset gets past this test with fi at -1, but runList then shows the empty
    // message and returns false before fi is used.
    if (fi < 0 && ds.active())
        throw UserError(QStringLiteral("Campo %1 não encontrado na lista.").arg(keyField));
    QList<int> rows;
    if (!runList(ds, titleAndEmpty, true, false, allChecked, true, nullptr, &rows))
        return false;
    // Confirming with nothing checked clears the result and returns true; cancelling returns false
    // and leaves the caller's result as it was.
    if (rows.isEmpty()) {
        result.clear();
        return true;
    }
    // Each key has a '_' on both sides: "01" and "07" give "_01_07_". A search for "_01_" then
    // matches a whole key and not part of a longer one.
    QString out = QStringLiteral("_");
    for (int pos : rows)
        out += ds.valueAt(pos, fi).toString().trimmed() + QLatin1Char('_');
    result = out;
    return true;
}

bool PesquisaLista(DataSource *source, const QString &keyField, const QString &titleAndEmpty, bool allChecked,
                   QString &result)
{
    DataSet *ds = source ? source->dataSet() : nullptr;
    if (!ds) {
        MessageDlg(emptyOf(titleAndEmpty), MsgKind::Information, mbOK);
        return false;
    }
    return PesquisaLista(*ds, keyField, titleAndEmpty, allChecked, result);
}

// ---------------------------------------------------------------- TBtnPesquisa

TBtnPesquisa::TBtnPesquisa(QWidget *parent) : TButtonFlat(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setToolTip(QStringLiteral("Pesquisar"));
    connect(this, &QToolButton::clicked, this, [this] { runEvent([this] { Execute(); }); });
}

// Runs beforeSearch, the list, then afterSearch or the filling of the linked edit. The searched
// signal goes out last, also after a cancelled or empty search.
bool TBtnPesquisa::Execute()
{
    if (beforeSearch)
        beforeSearch();
    // Read after beforeSearch, so that handler can still change the source or its dataset for this
    // search.
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const QString titleAndEmpty = m_empty.isEmpty() ? m_title : m_title + QLatin1Char('|') + m_empty;
    bool chosen = false;
    if (ds)
        chosen = Pesquisar(*ds, titleAndEmpty, false, true);
    else
        MessageDlg(emptyOf(titleAndEmpty), MsgKind::Information, mbOK);
    if (chosen) {
        // An afterSearch handler replaces the automatic filling. Without one, a linked QLineEdit
        // gets the first visible field of the chosen record, the same field as the list's first
        // column.
        if (afterSearch) {
            afterSearch();
        } else if (auto *e = qobject_cast<QLineEdit *>(m_edit.data())) {
            for (const FieldDef &f : ds->fields())
                if (f.visible) {
                    e->setText(ds->asString(f.name));
                    break;
                }
        }
        // The linked widget gets the focus after a choice even when it is not a QLineEdit or
        // afterSearch did the filling.
        if (m_edit)
            m_edit->setFocus();
    }
    emit searched(chosen);
    return chosen;
}

} // namespace fsm
