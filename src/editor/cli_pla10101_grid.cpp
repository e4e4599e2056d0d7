// The editor's pivot: its three views, how a grid cell becomes a cell key, the current
// cell, and what every cell shows.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"
#include "editor/cli_pla10114.h"

#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/routines.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QSettings>

namespace pla {

using Axis = fsm::TDecisionSource::Axis;

namespace {
// These numbers are the dimension ids passed to the decision source and also the indexes into
// TCellCoords, so both uses must change together.
constexpr int kDia = 0;   // the cycle-day dimension
constexpr int kTipo = 1;  // the dish-type dimension
} // namespace

void TfrmCicloCard::focusGrid()
{
    ui->degCardapio->setFocus(Qt::OtherFocusReason);
}

void TfrmCicloCard::MudaVisual(int view)
{
    // the cursor stays on the same day and dish type when the new layout has that cell
    const bool hadCell = ui->degCardapio->dataColCount() > 0 && ui->degCardapio->dataRowCount() > 0;
    // Read before the dimensions move: afterwards the same column and row stand for another cell.
    const QString current = hadCell ? CalcIndex(inActiveCol(), inActiveRow()) : QString();
    switch (view) {
    case 0:
        // Both go to position 0, so the one moved last ends up outside: days first, with the dish
        // types inside each day.
        desCardapio->moveDimension(kTipo, Axis::Rows, 0);
        desCardapio->moveDimension(kDia, Axis::Rows, 0);
        break;
    case 1:
        desCardapio->moveDimension(kTipo, Axis::Rows, 0);
        desCardapio->moveDimension(kDia, Axis::Columns, 0);
        break;
    default:
        desCardapio->moveDimension(kDia, Axis::Rows, 0);
        desCardapio->moveDimension(kTipo, Axis::Columns, 0);
        break;
    }
    // The widths are looked up by inVisual, not by the view argument, so the caller must set
    // inVisual first, as mnuChangeViewClick does.
    AplicaLarguras();
    if (current.isEmpty())
        return;
    // The key does not depend on the layout, so comparing keys finds the same day and type
    // wherever they now lie. If no cell matches, the cursor is not moved here.
    for (int r = 0; r < ui->degCardapio->dataRowCount(); ++r)
        for (int c = 0; c < ui->degCardapio->dataColCount(); ++c)
            if (CalcIndex(c, r) == current) {
                ui->degCardapio->GotoCell(c, r);
                return;
            }
}

// Builds a cell's key from its labels: the first three characters of the day label, then the whole
// type label. For each dimension it works out which label cell covers the data cell; coords, when
// given, receives those positions.
QString TfrmCicloCard::CalcIndex(int c, int r, TCellCoords *coords) const
{
    TCellCoords local;
    TCellCoords &at = coords ? *coords : local;
    const QList<int> &rows = desCardapio->dimensions(Axis::Rows);
    const QList<int> &cols = desCardapio->dimensions(Axis::Columns);
    const int R = int(rows.size()), C = int(cols.size());
    // the label line of a dimension at position p of an axis, for the data line x
    auto labelLine = [this](const QList<int> &axis, int n, int p, int d, int x) {
        int m = 1;
        for (int k = n - 1; k >= p + 1; --k)
            m = m * decCardapio.memberCount(axis[k]) + 1;
        const int block = decCardapio.memberCount(d) * m + 1;
        const int q = p < n - 1 ? x / block : 0;
        return q + ((x - q) / m) * m;
    };
    for (int d = 0; d < 2; ++d) {
        // Label cells have negative coordinates counted back from the data: with two row
        // dimensions the outer one is at column -2 and the inner at -1. A column dimension uses
        // negative rows in the same way.
        const int p = desCardapio->positionOf(d);
        if (desCardapio->axisOf(d) == Axis::Rows)
            at[d] = QPoint(p - R, labelLine(rows, R, p, d, r));
        else
            at[d] = QPoint(labelLine(cols, C, p, d, c), p - C);
    }
    return ui->degCardapio->Cells(at[kDia].x(), at[kDia].y()).left(3)
           + ui->degCardapio->Cells(at[kTipo].x(), at[kTipo].y());
}

// The grid's own col and row count the header lines, while CalcIndex expects 0 for the first data
// line. The result is negative when the current cell is in a header.
int TfrmCicloCard::inActiveCol() const { return ui->degCardapio->col() - ui->degCardapio->headerCols(); }
int TfrmCicloCard::inActiveRow() const { return ui->degCardapio->row() - ui->degCardapio->headerRows(); }

// False on the day dimension's total line, which is no cell of the cycle.
bool TfrmCicloCard::CellVisible() const
{
    // Gr and Gc include the header lines, NR and NC count data lines only, so the tests below
    // depend on the number of header lines in each view.
    const int Gr = ui->degCardapio->row(), Gc = ui->degCardapio->col();
    const int NR = ui->degCardapio->dataRowCount(), NC = ui->degCardapio->dataColCount();
    switch (inVisual) {
    case 0:
        return Gr != NR;
    case 1:
        // the grid has one header column here, so the last column (the day total) is
        // at Gc = NC
        return Gc < NC;
    case 2:
        return Gr <= NR;
    default:
        return true;
    }
}

void TfrmCicloCard::degCardapioDecisionDrawCell(int c, int r, QString &text, QFont &, QColor &,
                                                QColor &fontColor, fsm::TNewDecisionGrid::DrawStates kinds)
{
    using G = fsm::TNewDecisionGrid;
    if (kinds & G::dsValue) {
        text = CellText(StlPratos, CalcIndex(c, r));
    } else if (kinds & G::dsTotal) {
        text = msgPadrao.Msg(QStringLiteral("TotComens"));
    }
    // The day labels may stand on either axis, depending on the view, so the test asks the grid
    // which dimension the label line belongs to.
    const bool diaLabel = (desCardapio->axisOf(kDia) == Axis::Rows && (kinds & G::dsRowLabel)
                           && ui->degCardapio->dimensionAtLabelCol(c) == kDia)
                          || (desCardapio->axisOf(kDia) == Axis::Columns && (kinds & G::dsColLabel)
                              && ui->degCardapio->dimensionAtLabelRow(r) == kDia);
    if (diaLabel && !text.isEmpty()) {
        // The fourth character of the label is the weekday code: "0123" is drawn as "012 - " and
        // the first three letters of the name DiaSemana gives for "3".
        const QString dia = text.size() >= 4 ? fsm::DiaSemana(text.mid(3, 1)) : QString();
        if (dia.isEmpty())
            fontColor = fsm::TSysColors::WindowText();  // not a weekday: the raw label stays
        else
            text = text.left(3) + QStringLiteral(" - ") + dia.left(3);
    }
    const bool tipoLabel = (desCardapio->axisOf(kTipo) == Axis::Rows && (kinds & G::dsRowLabel)
                            && ui->degCardapio->dimensionAtLabelCol(c) == kTipo)
                           || (desCardapio->axisOf(kTipo) == Axis::Columns && (kinds & G::dsColLabel)
                               && ui->degCardapio->dimensionAtLabelRow(r) == kTipo);
    // Type labels are drawn without their first five characters. Totals are left out, as their
    // caption has no such prefix and would be cut.
    if (tipoLabel && !(kinds & G::dsTotal))
        text = text.mid(5);
}

void TfrmCicloCard::degCardapioClick() { degCardapioKeyUp(0, {}); }

void TfrmCicloCard::mnuChangeViewClick()
{
    auto dlg = std::make_unique<TfrmVisua>(nullptr);
    frmVisua = dlg.get();
    // Declared after dlg, so it runs first on the way out: frmVisua is null before the dialog is
    // destroyed, on an exception too.
    auto reset = qScopeGuard([] { frmVisua = nullptr; });
    dlg->setView(inVisual);
    if (fsm::Dialogs::instance().showModal(*dlg) == QDialog::Accepted) {
        inVisual = dlg->view();
        MudaVisual(inVisual);
        degCardapioKeyUp(0, {});  // the commands follow the cell the cursor is on
    }
}

// --- column widths

namespace {

QString widthsGroup(int view)
{
    // Each operator and view has its own group; view 0 is stored as visao1.
    return QStringLiteral("larguras/%1/PLA10101/visao%2").arg(fsm::context().Operador).arg(view + 1);
}

// A value column's name in the settings: the labels above it (the single value column of
// view 1 has none).
QString columnKey(const fsm::TNewDecisionGrid &g, int c)
{
    QStringList labels;
    // Goes from the outermost label row to the innermost, so two column dimensions give
    // "outer|inner".
    for (int k = -g.colDimCount(); k < 0; ++k)
        labels << g.Cells(c, k);
    return labels.isEmpty() ? QStringLiteral("VALORES") : labels.join(QLatin1Char('|'));
}

} // namespace

// Label columns are saved by position, value columns by the labels above them, so a value width
// stays with its column when others appear or go.
void TfrmCicloCard::GravaLarguras()
{
    const fsm::TNewDecisionGrid &g = *ui->degCardapio;
    QVariantList labels;
    for (int j = 0; j < g.headerCols(); ++j)
        labels << g.columnWidth(j);
    QVariantMap values;
    // Default widths are not stored; AplicaLarguras uses the default for a column without an
    // entry.
    for (int c = 0; c < g.dataColCount(); ++c)
        if (const int w = g.columnWidth(g.headerCols() + c); w != g.defaultColWidth)
            values.insert(columnKey(g, c), w);
    QSettings st;
    st.beginGroup(widthsGroup(inVisual));
    st.setValue(QStringLiteral("rotulos"), labels);
    // Replaces the whole map, so widths of columns not in the grid now are dropped.
    st.setValue(QStringLiteral("valores"), values);
}

void TfrmCicloCard::AplicaLarguras()
{
    fsm::TNewDecisionGrid &g = *ui->degCardapio;
    QSettings st;
    st.beginGroup(widthsGroup(inVisual));
    const QVariantList labels = st.value(QStringLiteral("rotulos")).toList();
    const QVariantMap values = st.value(QStringLiteral("valores")).toMap();
    // Label columns beyond the saved list get the standard label width, so a first use with
    // nothing saved works too.
    for (int j = 0; j < g.headerCols(); ++j)
        g.setColumnWidth(j, j < labels.size() ? labels.at(j).toInt() : g.labelColWidth);
    for (int c = 0; c < g.dataColCount(); ++c)
        g.setColumnWidth(g.headerCols() + c, values.value(columnKey(g, c), g.defaultColWidth).toInt());
}

void TfrmCicloCard::mnuAjustaJanelaClick()
{
    ui->degCardapio->fitValueColumnsToWindow();
    // Saved at once, since the next AplicaLarguras would otherwise bring back the old widths.
    GravaLarguras();
}

void TfrmCicloCard::mnuAjustaNomesClick()
{
    fsm::BusyCursor busy;
    ui->degCardapio->fitColumnsToText();
    GravaLarguras();
}

void TfrmCicloCard::mnuLargurasIniciaisClick()
{
    QSettings st;
    // Only the current view's group is removed; with nothing left to read, AplicaLarguras then
    // sets the defaults.
    st.remove(widthsGroup(inVisual));
    AplicaLarguras();
}

// --- who changed a day

void TfrmCicloCard::readDayStamps()
{
    // The new stamps are gathered apart so they can be compared with those of the previous read,
    // and replace them only at the end.
    QHash<QString, Alteracao> now;
    const int fDia = cdsCardaDia.fieldIndex(QStringLiteral("NRCARDCICLO")),
              fOp = cdsCardaDia.fieldIndex(QStringLiteral("CDOPERADOR")),
              fAt = cdsCardaDia.fieldIndex(QStringLiteral("DTULTATU"));
    for (int pos = 0; fDia >= 0 && pos < cdsCardaDia.recordCount(); ++pos) {
        Alteracao a;
        a.operador = fOp >= 0 ? cdsCardaDia.valueAt(pos, fOp).toString().trimmed() : QString();
        if (fAt >= 0) {
            const QVariant v = cdsCardaDia.valueAt(pos, fAt);
            // The stamp may come as a date-time or as ISO text; text that cannot be parsed gives
            // an invalid date-time, which later counts as no stamp.
            a.quando = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime()
                                                                 : QDateTime::fromString(v.toString(), Qt::ISODate);
        }
        now.insert(cdsCardaDia.valueAt(pos, fDia).toString(), a);
    }
    // after a reload: the days whose stamp moved, unless only this editor's saves moved it
    m_diasMudados.clear();
    // The first read has nothing to compare with, so it marks no day.
    if (m_stampsRead)
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const auto before = m_alteracoes.constFind(it.key());
            // A day not known before counts as moved only if it has a valid stamp; a known day, if
            // its stamp differs from the earlier one.
            const bool moved = before == m_alteracoes.cend() ? it->quando.isValid() : !(*before == *it);
            // Both conditions are needed: a day saved here whose stamp now names another operator
            // was changed by someone else afterwards, and is marked.
            const bool ours = m_diasGravados.contains(it.key()) && it->operador == fsm::context().Operador.trimmed();
            if (moved && !ours)
                m_diasMudados.insert(it.key());
        }
    m_alteracoes = std::move(now);
    // The list of saved days serves one comparison only; kept longer, it would hide later changes
    // made under the same operator name.
    m_diasGravados.clear();
    m_stampsRead = true;
}

void TfrmCicloCard::degCardapioLabelNote(int c, int r, QString &note, bool &marked)
{
    const fsm::TNewDecisionGrid &g = *ui->degCardapio;
    // Exactly one coordinate is negative on a label cell, so the corner, where both are, gets no
    // note.
    const bool dia = (c < 0 && r >= 0 && g.dimensionAtLabelCol(c) == kDia) || (r < 0 && c >= 0 && g.dimensionAtLabelRow(r) == kDia);
    if (!dia)
        return;
    const QString day = g.Cells(c, r).left(3);
    const auto it = m_alteracoes.constFind(day);
    if (day.isEmpty() || it == m_alteracoes.cend())
        return;
    if (it->quando.isValid())
        note = Msg(QStringLiteral("dia_alterado"))
                   .arg(it->operador.isEmpty() ? Msg(QStringLiteral("dia_sem_operador")) : it->operador,
                        fsm::context().locale.toString(it->quando, QStringLiteral("dd/MM/yyyy HH:mm")));
    // The mark does not depend on a valid stamp, so the second text may stand alone; the line
    // break is added only after a first one.
    marked = m_diasMudados.contains(day);
    if (marked)
        note += (note.isEmpty() ? QString() : QStringLiteral("\n")) + Msg(QStringLiteral("dia_mudou"));
}

} // namespace pla
