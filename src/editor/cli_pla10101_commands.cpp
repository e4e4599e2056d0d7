// The editor's grid keyboard and commands: availability for the current cell, delete,
// the dish clipboard, dish entry through the dish dialog, and Find.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "dish/cli_pla10111.h"
#include "dish/cli_pla10117.h"
#include "core/layouts.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/messages.h"
#include "platform/widgets/pictures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolButton>

namespace pla {

namespace {

// Day label of the total line. The key handler compares it with the day of the cell an arrow key
// would reach, while dish entry knows the same line by a key starting with "Su".
const QString kSum = QStringLiteral("Sum");

// A changed row and a freshly appended one both count as open until they are posted or cancelled;
// putDish relies on this to tell whether a failed row still needs cancelling.
bool isEditing(const fsm::DataSet &ds)
{
    return ds.state() == fsm::DataSet::State::Edit || ds.state() == fsm::DataSet::State::Insert;
}

} // namespace

// Turns a grid position into labels and dish: coords[0] points at the day label, coords[1] at the
// dish-type label. The parts are dish code, name, percentage text and the CDFILAUX code. The index
// is a position in StlPratos, -1 for an empty cell, and is stale as soon as that list is sorted or
// loses an entry.
TfrmCicloCard::Cell TfrmCicloCard::resolve(int c, int r) const
{
    Cell cell;
    cell.key = CalcIndex(c, r, &cell.coords);
    cell.day = ui->degCardapio->Cells(cell.coords[0].x(), cell.coords[0].y());
    cell.type = ui->degCardapio->Cells(cell.coords[1].x(), cell.coords[1].y());
    cell.index = LocalizaPrato(cell.key, cell.parts);
    return cell;
}

void TfrmCicloCard::setSaveCommands(bool enabled)
{
    if (enabled)
        ui->stbCicloCard->clearMessage();  // what the last save wrote is no longer the whole story
    sbtConfirmar->setEnabled(enabled);
    sbtCancelar->setEnabled(enabled);
    mnuConfirmar->setEnabled(enabled);
    mnuCancelar->setEnabled(enabled);
}

// Tests run from the most specific key to the least: entry, view chooser, undo, block, single
// cell, then cursor movement. Setting consume keeps the key from the grid's own handling; a return
// without it lets the grid act as usual.
void TfrmCicloCard::degCardapioKeyDown(QKeyEvent *e, bool &consume)
{
    const int key = e->key();
    // Enter on the numeric keypad arrives with KeypadModifier set; without the mask it would fail
    // the NoModifier comparison below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F9) && mods == Qt::NoModifier) {
        consume = true;
        degCardapioDblClick();
        return;
    }
    // Ctrl+Shift+V is the view chooser's shortcut; when the key reaches the grid before the
    // shortcut fired, the grid opens the chooser itself instead of pasting
    if (key == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        consume = true;
        if (mnuChangeView->isEnabled())
            mnuChangeView->trigger();
        return;
    }
    // undo and redo, when the keys reach the grid before the window's shortcuts
    if (mods == Qt::ControlModifier && (key == Qt::Key_Z || key == Qt::Key_Y)) {
        consume = true;
        (key == Qt::Key_Z ? mnuDesfazer : mnuRefazer)->trigger();
        return;
    }
    // copy, cut and paste take Ctrl alone: with Shift or Alt the key is some other command
    const bool ctrl = mods == Qt::ControlModifier;
    // a block of cells: the commands work on all of it
    if (ui->degCardapio->hasBlock()) {
        // Only delete, copy, cut and paste act on the block. Other keys, such as the arrows, go on
        // to the single-cell code below even while a block is selected.
        if (key == Qt::Key_Delete || (ctrl && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V))) {
            consume = true;
            if (key == Qt::Key_Delete)
                ExcluiBloco();
            else if (key == Qt::Key_V)
                ColaBloco();
            else
                CopiaBloco(key == Qt::Key_X);
            return;
        }
    }
    Cell cell = resolveCurrent();
    if (!CellVisible())
        return;
    // The dish-type total stands for no single dish, so delete and the clipboard keys end here,
    // while arrow keys still reach the movement check at the end.
    if (cell.type == TotalCaption()
        && (key == Qt::Key_Delete || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X)) {
        consume = true;
        return;
    }
    if (key == Qt::Key_Delete) {
        consume = true;
        if (excluirPrato()) {
            // stMsgExcl picks the question that sbtExcluirClick asks about the current cell; a
            // paste over a dish uses the same route with CONF_SUBS.
            stMsgExcl = QStringLiteral("CONF_EXCL");
            if (sbtExcluir->isEnabled())
                sbtExcluirClick();
        }
        return;
    }
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_X)) {
        consume = true;
        // The dish is kept twice: in the stCop fields, which a single paste in this editor reads,
        // and on the system clipboard as a 1 by 1 block for other editors and spreadsheets. Both
        // are filled before a cut asks its question, so answering No still leaves the dish copied.
        if (cell.index != -1) {
            stCopCdPrato = cell.parts[0];
            stCopCdFilAux = cell.parts[3];
            stCopNmPrato = cell.parts[1];
            doCopPercCons = PercentValue(cell.parts[2]);
            putOnClipboard(QRect(inActiveCol(), inActiveRow(), 1, 1));
            if (key == Qt::Key_X) {
                // This step is opened before sbtExcluirClick opens its own, so the removal runs
                // inside the step named after the cut.
                StepScope step(*this, Msg(QStringLiteral("step_cut")).arg(cell.parts[1], cellNameOf(cell)));
                if (excluirPrato()) {
                    stMsgExcl = QStringLiteral("CONF_EXCL");
                    sbtExcluirClick();
                }
                return;
            }
        }
        if (key == Qt::Key_C)
            ui->degCardapio->viewport()->update();
        return;
    }
    if (ctrl && key == Qt::Key_V) {
        consume = true;
        // a block, a dish of another editor, or text from elsewhere on the clipboard
        if (const QMimeData *m = QApplication::clipboard()->mimeData()) {
            const bool own = m->hasFormat(kMimeBloco);
            // A single copied dish is recognised by its text: one name has neither tab nor line
            // break, while a block two cells wide always has a tab and one two cells high a line
            // break.
            const bool single = own && m->text().count(QLatin1Char('\n')) == 0 && !m->text().contains(QLatin1Char('\t'));
            // Own data goes to ColaBloco unless it is a single dish and the stCop fields are
            // filled; with those fields empty, the dish came from another editor and must be read
            // from the clipboard. Foreign text goes there too when it is not blank. What remains
            // is pasted from the stCop fields.
            if ((own && !(single && !stCopCdPrato.isEmpty())) || (!own && !m->text().trimmed().isEmpty())) {
                ColaBloco();
                return;
            }
        }
        auto redraw = qScopeGuard([this] { ui->degCardapio->viewport()->update(); });
        if (stCopCdPrato.isEmpty())
            return;
        ui->degCardapio->viewport()->repaint();
        cell = resolveCurrent();
        // An empty target needs the right to insert, a filled one the right to change.
        if (cell.index == -1 ? !incluirPrato() : !alterarPrato())
            return;
        QString nome = stCopNmPrato;
        // The scope covers both the removal of the old dish and the insertion of the new one.
        StepScope step(*this, Msg(QStringLiteral("step_paste")).arg(stCopNmPrato, cellNameOf(cell)));
        if (cell.index != -1) {
            if (cell.parts[0] == stCopCdPrato && cell.parts[3] == stCopCdFilAux)
                nome = cell.parts[1];  // the same dish keeps the cell's own name
            stMsgExcl = QStringLiteral("CONF_SUBS");
            sbtExcluirClick();
            // sbtExcluirClick falls back to CONF_EXCL only when this is empty; left set, the next
            // delete from the button would ask the replacement question.
            stMsgExcl.clear();
            // After a No the old dish is still in its cell, so inserting now would give that cell
            // two entries.
            if (!boExclConf)
                return;
        }
        InsereCardapio(stCopCdPrato, nome, doCopPercCons, cell.coords, cell.key, stCopCdFilAux);
        setSaveCommands(true);
        return;
    }
    // the cursor does not move onto the day total line, whichever axis the days lie on
    int dc = 0, dr = 0;
    switch (key) {
    case Qt::Key_Up: dr = -1; break;
    case Qt::Key_Down: dr = 1; break;
    case Qt::Key_PageUp: case Qt::Key_PageDown: break;
    case Qt::Key_Left: dc = -1; break;
    case Qt::Key_Right: dc = 1; break;
    case Qt::Key_Home: case Qt::Key_End: break;
    default:
        return;
    }
    // Looks one cell ahead: Down on row 4 resolves row 5, and if its day label is "Sum" the key is
    // swallowed and the cursor stays on row 4.
    const Cell target = resolve(inActiveCol() + dc, inActiveRow() + dr);
    if (target.day == kSum)
        consume = true;
}

// Refreshes the commands for the current cell. The arguments are unused, so the dataset handlers
// call it with empty ones after a change. A cell without a day leaves every command as it was.
void TfrmCicloCard::degCardapioKeyUp(int, Qt::KeyboardModifiers)
{
    const Cell cell = resolveCurrent();
    if (cell.day.isEmpty())
        return;
    if (!CellVisible()) {
        for (QAbstractButton *b : {sbtAlterar, sbtIncluir, sbtExcluir})
            b->setEnabled(false);
        ui->spbImportacao->setEnabled(false);
        ui->sbtCopiaPrato->setEnabled(false);
    } else if (cell.type == TotalCaption()) {
        sbtAlterar->setEnabled(!cell.parts[2].isEmpty() && alterarPrato());
        sbtIncluir->setEnabled(cell.parts[2].isEmpty() && incluirPrato());
        sbtExcluir->setEnabled(false);
        ui->spbImportacao->setEnabled(false);
        ui->sbtCopiaPrato->setEnabled(false);
    } else {
        // A name counts from its second character on: a lone blank gives an empty rest, so the
        // cell is treated as empty, with insert offered and change and delete switched off.
        const bool temPrato = !cell.parts[1].mid(1).isEmpty();
        sbtAlterar->setEnabled(temPrato && alterarPrato());
        sbtIncluir->setEnabled(!temPrato && incluirPrato());
        sbtExcluir->setEnabled(temPrato && excluirPrato());
        ui->spbImportacao->setEnabled(importarCardDia());
        ui->sbtCopiaPrato->setEnabled(temPrato);
    }
    ui->sbtDelCard->setEnabled(excluirCardPeriodo());
    // Menu entries copy the state of their buttons, so these lines must stay after all the
    // branches that set the buttons.
    mnuAlterar->setEnabled(sbtAlterar->isEnabled());
    mnuIncluir->setEnabled(sbtIncluir->isEnabled());
    mnuExcluir->setEnabled(sbtExcluir->isEnabled());
    mnuCopiaPrato->setEnabled(ui->sbtCopiaPrato->isEnabled());
    mnuDelCard->setEnabled(ui->sbtDelCard->isEnabled());
    mnuImpCard->setEnabled(ui->spbImportacao->isEnabled());
}

// Both callers run degCardapioKeyUp next, which sets insert, change and delete again from the
// current cell; the values given here last only when that cell has no day. Save and cancel are not
// touched there, so this decides them.
static void stateCommands(TfrmCicloCard &f, const fsm::DataSet &concerned)
{
    const bool editing = isEditing(concerned);
    // Either change log is enough: a pending change in one dataset keeps save and cancel available
    // when the event comes from the other.
    const bool changes = f.cdsCardaDia.changeCount() != 0 || f.cdsCompCardCache.changeCount() != 0;
    f.sbtIncluir->setEnabled(!editing && f.incluirPrato());
    f.sbtAlterar->setEnabled(!editing && f.alterarPrato());
    f.sbtExcluir->setEnabled(!editing && f.excluirPrato());
    f.sbtCancelar->setEnabled(editing || changes);
    f.sbtConfirmar->setEnabled(editing || changes);
    f.mnuIncluir->setEnabled(f.sbtIncluir->isEnabled());
    f.mnuAlterar->setEnabled(f.sbtAlterar->isEnabled());
    f.mnuExcluir->setEnabled(f.sbtExcluir->isEnabled());
    f.mnuCancelar->setEnabled(f.sbtCancelar->isEnabled());
    f.mnuConfirmar->setEnabled(f.sbtConfirmar->isEnabled());
}

void TfrmCicloCard::dtsCardadiaStateChange()
{
    // State changes that arrive before m_created is set are ignored, so no command is touched that
    // early.
    if (!m_created)
        return;
    stateCommands(*this, cdsCardaDia);
    degCardapioKeyUp(0, {});
}

// applyPlacements also calls this directly once its batch is done and the cache's controls are
// enabled again.
void TfrmCicloCard::dtsCompCardCacheStateChange()
{
    stateCommands(*this, cdsCompCardCache);
    degCardapioKeyUp(0, {});
}

// Supplies the two codes that putDish does not set itself on the row it appends.
void TfrmCicloCard::cdsCompCardCacheNewRecord()
{
    cdsCompCardCache.setValue(QStringLiteral("CDCARDCICLO"), stCdCardCiclo);
    cdsCompCardCache.setValue(QStringLiteral("CDPADCICLO"), stCdPadCiclo);
}

void TfrmCicloCard::cdsCompCardCacheAfterDelete() { degCardapioKeyUp(0, {}); }

// The cache row of a cell: day, the dish type's sequence number and its order number.
bool TfrmCicloCard::locateCacheRow(const Cell &cell)
{
    // A type label is order number, type code, then name: "00207Soup" gives order 2 from its first
    // three characters and type code "07" from the next two. The day is likewise the first three
    // characters of its label.
    return locateCacheRow(cell.day.left(3), cell.type.left(3).toInt());
}

// On success the cache stands on the found row, which is what lets removeDish and changeDish
// remove or edit it straight afterwards. The lookup of the sequence number also moves the current
// row of cdsCnfCaMes.
bool TfrmCicloCard::locateCacheRow(const QString &day, int order)
{
    return cdsCompCardCache.locate(QStringLiteral("NRCARDCICLO;NRSEQCARDCICLO;NRORDCNFCICLO"),
                                   {day, double(GetSeqPrat(order)), double(order)});
}

QString TfrmCicloCard::cellNameOf(const Cell &cell) const { return cellName(cell.day.left(3), cell.type); }

// Neither asks nor checks rights; that is left to the callers. The list and the cache are searched
// separately, so a dish found in only one of them is still removed from there.
void TfrmCicloCard::removeDish(const QString &day, const QString &type)
{
    TValorArray parts;
    const int i = LocalizaPrato(day + type, parts);
    // The list entry goes first because cdsCompCardCacheAfterDelete resolves the current cell
    // again and should already find it empty.
    if (i >= 0)
        StlPratos.removeAt(i);
    if (locateCacheRow(day, type.left(3).toInt()))
        cdsCompCardCache.remove();
}

void TfrmCicloCard::changeDish(const QString &day, const QString &type, const QString &cdPrato,
                               const QString &nmPrato, double percCons, const QString &cdFilAux, bool keepName)
{
    const QString key = day + type;
    TValorArray parts;
    const int i = LocalizaPrato(key, parts);
    if (i < 0)
        return;
    // Replaced in place without a new sort, since the key stays the same. With keepName the list
    // holds on to the name shown in the cell, whereas the cache row below takes nmPrato.
    StlPratos[i] = StlEntry(key, cdPrato, keepName ? parts[1] : nmPrato, PercentText(percCons), cdFilAux);
    if (!cdFilAux.isEmpty() && !cdPrato.isEmpty() && locateCacheRow(day, type.left(3).toInt())) {
        cdsCompCardCache.edit();
        cdsCompCardCache.setValue(QStringLiteral("CDPRATO"), cdPrato);
        cdsCompCardCache.setValue(QStringLiteral("CDFILAUXPRAT"), cdFilAux);
        cdsCompCardCache.setValue(QStringLiteral("NMPRATO"), nmPrato);
        cdsCompCardCache.setValue(QStringLiteral("VRPECONSCARDCICLO"), percCons);
        cdsCompCardCache.post();
    }
}

// Works on the current cell and leaves the answer in boExclConf, which a paste reads to decide
// whether to go on.
void TfrmCicloCard::sbtExcluirClick()
{
    if (!excluirPrato())
        return;
    const Cell cell = resolveCurrent();
    if (cell.index == -1)
        return;
    if (stMsgExcl.isEmpty())
        stMsgExcl = QStringLiteral("CONF_EXCL");
    StepScope step(*this, Msg(QStringLiteral("step_delete")).arg(cell.parts[1], cellNameOf(cell)));
    if (fsm::ShowMsg(msgPadrao, stMsgExcl, fsm::MsgKind::Confirmation, fsm::mbYesNo) == fsm::mrYes) {
        setSaveCommands(true);
        repaint();
        removeDish(cell.day.left(3), cell.type);
        boExclConf = true;
        ui->degCardapio->viewport()->update();
    } else {
        repaint();
        boExclConf = false;
    }
}

// Takes the labels from the given coordinates, not from the cursor, and cuts the day to its three
// digits before handing over to putDish. An empty dish code inserts nothing.
void TfrmCicloCard::InsereCardapio(const QString &cdPrato, const QString &nmPrato, double percCons,
                                   const TCellCoords &cell, const QString &cellKey, const QString &cdFilAux)
{
    if (cdPrato.isEmpty())
        return;
    const QString day = ui->degCardapio->Cells(cell[0].x(), cell[0].y()).left(3);
    const QString type = ui->degCardapio->Cells(cell[1].x(), cell[1].y());
    Q_UNUSED(cellKey);  // the key of a cell is its day and dish-type labels' (CalcIndex)
    putDish(day, type, cdPrato, nmPrato, percCons, cdFilAux);
}

// Does not check whether the cell is taken: callers must have emptied it, or two list entries
// would share one key.
void TfrmCicloCard::putDish(const QString &day, const QString &type, const QString &cdPrato,
                            const QString &nmPrato, double percCons, const QString &cdFilAux)
{
    const QString cellKey = day + type;
    const QString perc = PercentText(percCons);
    StlPratos.append(StlEntry(cellKey, cdPrato, nmPrato, perc, cdFilAux));
    SortStlPratos(StlPratos);
    const int order = type.left(3).toInt();
    cdsCompCardCache.append();
    // a refused row leaves neither in the list nor in the cache: both tell the same story
    auto undo = qScopeGuard([&] {
        if (isEditing(cdsCompCardCache))
            cdsCompCardCache.cancel();
        TValorArray parts;
        // Searched by key because the sort has moved the new entry away from the end of the list.
        const int i = LocalizaStlPratos(StlPratos, cellKey, parts);
        if (i >= 0)
            StlPratos.removeAt(i);
    });
    cdsCompCardCache.setValue(QStringLiteral("NRCARDCICLO"), day);
    cdsCompCardCache.setValue(QStringLiteral("NMTIPOPRAT"), type);
    cdsCompCardCache.setValue(QStringLiteral("CDTIPOPRAT"), type.mid(3, 2));
    cdsCompCardCache.setValue(QStringLiteral("CDFILAUXPRAT"), cdFilAux);
    cdsCompCardCache.setValue(QStringLiteral("CDPRATO"), cdPrato);
    cdsCompCardCache.setValue(QStringLiteral("NMPRATO"), nmPrato);
    cdsCompCardCache.setValue(QStringLiteral("NRORDCNFCICLO"), double(order));
    cdsCompCardCache.setValue(QStringLiteral("NRSEQCARDCICLO"), double(GetSeqPrat(order)));
    // Read back from the text form, so the cache holds the same figure as the list entry.
    cdsCompCardCache.setValue(QStringLiteral("VRPECONSCARDCICLO"), PercentValue(perc));
    cdsCompCardCache.post();
    // Reached only when the post went through; an exception before this point runs the guard and
    // takes back both halves.
    undo.dismiss();
}

// Maps a dish type's order number to its sequence number in cdsCnfCaMes, or 0 when no row has that
// order.
int TfrmCicloCard::GetSeqPrat(double order)
{
    if (!cdsCnfCaMes.locate(QStringLiteral("NRORDCNFCICLO"), {order}))
        return 0;
    return int(cdsCnfCaMes.asInteger(QStringLiteral("NRSEQCNFCICLO")));
}

void TfrmCicloCard::sbtIncluirClick() { CriaDadosPrato_Ciclo(); }
void TfrmCicloCard::sbtAlterarClick() { CriaDadosPrato_Ciclo(); }
void TfrmCicloCard::degCardapioDblClick() { CriaDadosPrato_Ciclo(); }

// One path for entering and changing: the buttons, a double click, Enter and F9 all come here, and
// an index of -1 makes it an entry.
void TfrmCicloCard::CriaDadosPrato_Ciclo()
{
    if (!CellVisible())
        return;
    const Cell cell = resolveCurrent();
    if (cell.key.startsWith(QLatin1String("Su")))
        return;
    // The dish-type total line has no dish type to write to: nothing to open there.
    if (cell.type == TotalCaption())
        return;
    // The dialog works on these copies, so closing it unconfirmed leaves the cell untouched.
    QString cdPrato = cell.parts[0], nmPrato = cell.parts[1], cdFilAux = cell.parts[3];
    double percCons = PercentValue(cell.parts[2]);
    const QString oldCdPrato = cdPrato, oldCdFilAux = cdFilAux;
    bool confirmed = false;

    repaint();
    loadDishList();
    auto redraw = qScopeGuard([this] { ui->degCardapio->viewport()->update(); });
    CriaDadosPrato(cdsPrato, cell.parts, cdPrato, nmPrato, cdFilAux, confirmed, percCons);
    if (!confirmed)
        return;
    StepScope step(*this, Msg(cell.index == -1 ? QStringLiteral("step_entry") : QStringLiteral("step_change"))
                              .arg(nmPrato, cellNameOf(cell)));
    setSaveCommands(true);
    repaint();
    if (cell.index == -1) {
        if (!cdPrato.isEmpty())
            InsereCardapio(cdPrato, nmPrato, percCons, cell.coords, cell.key, cdFilAux);
        return;
    }
    // With the same dish and branch, say when only the percentage goes from 100 to 50, the cell
    // keeps its own name; another dish brings its name along.
    const bool mesmo = cdPrato == oldCdPrato && cdFilAux == oldCdFilAux;
    changeDish(cell.day.left(3), cell.type, cdPrato, nmPrato, percCons, cdFilAux, mesmo);
}

// The dish list with costs at the elaboration screen's reference date and cost branch.
void TfrmCicloCard::loadDishList()
{
    // Asks the server on every call. The dish dialog chooses from the result, and pasteText looks
    // up codes and names in it.
    ServerRef ref;
    using L = fsm::layout::GetPratoCusto;
    const QJsonValue a = ref.call(
        QStringLiteral("GetPratoCusto"),
        fsm::layout::params<L>({{L::Levels, QString::number(fsm::GetTtNiveis(fsm::PictKind::Prato))},
                                {L::CostType, inTipoCusto}, {L::Reference, m_contexto.dtRefer()},
                                {L::CostBranch, m_contexto.cdFiliCust()}}));
    const QJsonValue data = fsm::CheckResultServ(a, true, 0);
    cdsPrato.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

void TfrmCicloCard::sbtProcurarClick()
{
    SortStlPratos(StlPratos);
    auto dlg = std::make_unique<TfrmProcPrato>(nullptr);
    frmProcPrato = dlg.get();
    // Declared after dlg, so it runs first on leaving: the global pointer is null before the
    // dialog is destroyed.
    auto reset = qScopeGuard([] { frmProcPrato = nullptr; });
    dlg->GotoCell = [this](int c, int r) { ui->degCardapio->GotoCell(c, r); };
    // The last data column and row are left out: 8 columns and 6 rows offer columns 0 to 6 and
    // rows 0 to 4. Without column dimensions, just the first column is searched.
    const int C = ui->degCardapio->colDimCount() == 0 ? 1 : ui->degCardapio->dataColCount() - 1;
    const int R = ui->degCardapio->dataRowCount() - 1;
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r) {
            const Cell cell = resolve(c, r);
            // An empty cell is passed as a blank, so each position searched has an entry.
            dlg->AddCelula(c, r, cell.index == -1 ? QStringLiteral(" ") : cell.parts[1]);
        }
    fsm::Dialogs::instance().showModal(*dlg);
}

} // namespace pla
