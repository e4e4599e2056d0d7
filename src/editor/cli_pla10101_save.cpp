// Saving the editor's cache to the server, undoing unsaved edits, reloading with them kept,
// and closing the editor.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"
#include "platform/services/busy.h"

#include "core/layouts.h"
#include "core/weekdays.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/services/messages.h"
#include "platform/services/routines.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMap>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace pla {

namespace {

QString answerText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The cells a delta changes: a dish replaced in a cell is one change for the planner, though
// the log holds its removal and its insertion.
int changedCells(const fsm::Packet &delta)
{
    const int fDia = delta.fieldIndex(QStringLiteral("NRCARDCICLO")), fOrd = delta.fieldIndex(QStringLiteral("NRORDCNFCICLO"));
    QSet<QString> cells;
    for (const fsm::Change &ch : delta.changes) {
        const fsm::Row &r = ch.op == fsm::Change::Delete ? ch.old : ch.row;
        cells.insert(r.value(fDia).toString() + QLatin1Char('|') + r.value(fOrd).toString());
    }
    return int(cells.size());
}

} // namespace

// Sends the cache's change log in one call; an answer of more than 10 characters is the
// server's error: it is shown, and the change log and the edits on the grid stay.
QString TfrmCicloCard::UpdCacheOnSrv()
{
    if (cdsCompCardCache.changeCount() == 0) {
        setSaveCommands(false);
        return {};
    }
    QString result;
    const fsm::Packet changes = cdsCompCardCache.delta();
    {
        fsm::BusyCursor busy;
        const QJsonObject delta = changes.toJson();
        ServerRef ref;
        using L = fsm::layout::UpdateCache;
        result = answerText(ref.call(QStringLiteral("UpdateCache"),
                                     fsm::layout::params<L>({{L::Operator, fsm::context().Operador},
                                                             {L::Delta, QVariant::fromValue(delta)}})));
    }
    if (result.size() > 10)
        fsm::MensErro(result, true);
    const int saved = changedCells(changes);
    // the days this save changed: their new stamps on the server are this editor's own
    const int fDia = changes.fieldIndex(QStringLiteral("NRCARDCICLO"));
    for (const fsm::Change &ch : changes.changes)
        m_diasGravados.insert((ch.op == fsm::Change::Delete ? ch.old : ch.row).value(fDia).toString());
    cdsCompCardCache.mergeChangeLog();
    setSaveCommands(false);
    clearHistory();
    ui->stbCicloCard->showMessage(saved == 1 ? Msg(QStringLiteral("saved_one"))
                                         : Msg(QStringLiteral("saved_many")).arg(saved));
    return result;
}

void TfrmCicloCard::sbtConfirmarClick()
{
    fsm::TfrmPadraoSimples::sbtConfirmarClick();
    if (fsm::TNetConnection *net = m_contexto.connection()) {
        net->setConnected(false);
        net->setConnected(true);
    }
    UpdCacheOnSrv();
}

void TfrmCicloCard::sbtCancelarClick()
{
    fsm::TfrmPadraoSimples::sbtCancelarClick();
    if (fsm::MessageDlg(Msg(QStringLiteral("undochanges")), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;
    undoChanges();
}

void TfrmCicloCard::undoChanges()
{
    cdsCompCardCache.cancelUpdates();
    clearHistory();
    MontaStlPratos(false);
    setSaveCommands(false);
    ui->degCardapio->viewport()->update();
    repaint();
}

bool TfrmCicloCard::askToSave(bool discard)
{
    if (cdsCompCardCache.changeCount() == 0)
        return true;
    switch (fsm::ShowMsg(msgPadrao, QStringLiteral("save_changes"), fsm::MsgKind::Confirmation, fsm::mbYesNoCancel)) {
    case fsm::mrYes:
        UpdCacheOnSrv();  // a refused or failed save ends the running event here
        return true;
    case fsm::mrNo:
        if (discard)
            undoChanges();
        return true;
    default:
        return false;
    }
}

// --- reloading with the unsaved edits kept

namespace {

// What a cell holds in a row of the cache's fields: its dish, branch and percentage.
struct Holding {
    QString cdPrato, cdFilAux, nmPrato;
    QVariant perc;
};
using Slot = std::optional<Holding>;  // empty: the cell holds no dish

bool sameDish(const Slot &a, const Slot &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->cdPrato != b->cdPrato || a->cdFilAux != b->cdFilAux)
        return false;
    const bool nullA = a->perc.isNull(), nullB = b->perc.isNull();
    if (nullA || nullB)
        return nullA && nullB;
    return std::abs(a->perc.toDouble() - b->perc.toDouble()) < 1e-7;
}

} // namespace

void TfrmCicloCard::mnuRecarregarClick()
{
    const fsm::Packet pendentes = cdsCompCardCache.delta();
    Refresh();
    if (pendentes.changes.isEmpty())
        return;
    const QStringList perdidas = ReaplicaAlteracoes(pendentes);
    if (!perdidas.isEmpty())
        fsm::MessageDlg(Msg(QStringLiteral("reload_conflicts")) + QStringLiteral("\n\n") + perdidas.join(QLatin1Char('\n')),
                        fsm::MsgKind::Warning);
}

QStringList TfrmCicloCard::ReaplicaAlteracoes(const fsm::Packet &pendentes)
{
    const int fDia = pendentes.fieldIndex(QStringLiteral("NRCARDCICLO")),
              fTipo = pendentes.fieldIndex(QStringLiteral("NMTIPOPRAT")),
              fOrd = pendentes.fieldIndex(QStringLiteral("NRORDCNFCICLO")),
              fSeq = pendentes.fieldIndex(QStringLiteral("NRSEQCARDCICLO")),
              fCd = pendentes.fieldIndex(QStringLiteral("CDPRATO")), fNm = pendentes.fieldIndex(QStringLiteral("NMPRATO")),
              fFil = pendentes.fieldIndex(QStringLiteral("CDFILAUXPRAT")),
              fPerc = pendentes.fieldIndex(QStringLiteral("VRPECONSCARDCICLO"));
    if (fDia < 0 || fTipo < 0 || fOrd < 0 || fSeq < 0 || fCd < 0 || fFil < 0 || fPerc < 0)
        return {};
    auto holding = [&](const fsm::Row &r) {
        return Holding{r.at(fCd).toString(), r.at(fFil).toString(), fNm >= 0 ? r.at(fNm).toString() : QString(),
                       r.at(fPerc)};
    };
    // each changed cell once, as it was loaded and as the planner left it; a paste over a
    // dish is a delete and an insert of the same cell
    struct Pending {
        QString day, type;
        int seq = 0;
        Slot before, after;
    };
    QMap<QString, Pending> cells;  // in day and dish-type order
    auto cellOf = [&](const fsm::Row &r) -> Pending & {
        const QString day = r.at(fDia).toString();
        const int order = int(r.at(fOrd).toDouble());
        Pending &p = cells[day + QString::number(order).rightJustified(3, QLatin1Char('0'))];
        p.day = day;
        p.type = r.at(fTipo).toString();
        p.seq = int(r.at(fSeq).toDouble());
        return p;
    };
    for (const fsm::Change &ch : pendentes.changes) {
        switch (ch.op) {
        case fsm::Change::Delete: cellOf(ch.old).before = holding(ch.old); break;
        case fsm::Change::Modify: {
            Pending &p = cellOf(ch.old);
            p.before = holding(ch.old);
            p.after = holding(ch.row);
            break;
        }
        case fsm::Change::Insert: cellOf(ch.row).after = holding(ch.row); break;
        }
    }

    QStringList perdidas;
    for (const Pending &p : std::as_const(cells)) {
        if (sameDish(p.before, p.after))
            continue;  // nothing left to put back
        const int order = p.type.left(3).toInt();
        // the cell must still be a cell of the cycle: its day and its dish type, under the
        // label the grid shows now (the dish type's name may have changed meanwhile)
        QString type;
        const int fTipoPivot = cdsDecision.fieldIndex(QStringLiteral("NMTIPOPRAT"));
        for (int pos = 0; type.isEmpty() && fTipoPivot >= 0 && pos < cdsDecision.recordCount(); ++pos) {
            const QString label = cdsDecision.valueAt(pos, fTipoPivot).toString();
            if (label.left(3) == p.type.left(3))
                type = label;
        }
        const bool existe = !type.isEmpty() && cdsCardaDia.find(QStringLiteral("NRCARDCICLO"), {p.day}) >= 0
                            && GetSeqPrat(order) == p.seq;
        if (!existe)
            type = p.type;
        Slot agora;
        if (existe && locateCacheRow(p.day, order)) {
            agora = Holding{cdsCompCardCache.asString(QStringLiteral("CDPRATO")),
                            cdsCompCardCache.asString(QStringLiteral("CDFILAUXPRAT")),
                            cdsCompCardCache.asString(QStringLiteral("NMPRATO")),
                            cdsCompCardCache.value(QStringLiteral("VRPECONSCARDCICLO"))};
        }
        if (existe && sameDish(agora, p.after))
            continue;  // the server already holds what the planner wanted
        if (!existe || !sameDish(agora, p.before)) {
            perdidas << cellName(p.day, type);  // another user changed the cell meanwhile
            continue;
        }
        const double perc = p.after && !p.after->perc.isNull() ? p.after->perc.toDouble() : 100;
        if (!p.after)
            removeDish(p.day, type);
        else if (!agora)
            putDish(p.day, type, p.after->cdPrato, p.after->nmPrato, perc, p.after->cdFilAux);
        else
            changeDish(p.day, type, p.after->cdPrato, p.after->nmPrato, perc, p.after->cdFilAux, false);
    }
    dtsCompCardCacheStateChange();
    ui->degCardapio->viewport()->update();
    return perdidas;
}

QString TfrmCicloCard::cellName(const QString &day, const QString &type) const
{
    const int pos = cdsCardaDia.find(QStringLiteral("NRCARDCICLO"), {day});
    const int weekday = pos >= 0 ? int(cdsCardaDia.valueAt(pos, cdsCardaDia.fieldIndex(QStringLiteral("NRDIASEMCICLO"))).toDouble())
                                 : 0;
    return fsm::cycleCellName(day, weekday, type.mid(5));
}

void TfrmCicloCard::FormKeyDown(QKeyEvent *e, bool &consume)
{
    fsm::TfrmPadraoSimples::FormKeyDown(e, consume);
    if (consume)
        return;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && sbtConfirmar->isEnabled()) {
        consume = true;
        sbtConfirmar->click();
    }
}

// Unsaved edits are never dropped without a question: Sim saves and lets the editor close
// only when the save went through, Não discards them, Cancelar keeps the editor open.
void TfrmCicloCard::FormCloseQuery(bool &canClose)
{
    fsm::TfrmPadraoSimples::FormCloseQuery(canClose);
    if (canClose)
        canClose = askToSave(false);
}

// Closing brings the elaboration screen back, unless that screen is the one closing the
// editor; what was not saved by then is dropped.
void TfrmCicloCard::FormClose()
{
    boFechando = true;
    try {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        detachStateHandlers();
        fsm::DataSet *sets[] = {&cdsCompCardCache, &cdsCompCardStlPratos, &cdsCompCardTemp, &cdsCardadiaStlPratos,
                                &cdsCardaDia, &cdsCnfCaMes, &cdsDecision, &cdsPrato};
        for (int i = int(std::size(sets)) - 1; i >= 0; --i) {
            fsm::DataSet &ds = *sets[i];
            if (ds.state() == fsm::DataSet::State::Insert || ds.state() == fsm::DataSet::State::Edit)
                ds.cancel();
            if (ds.state() == fsm::DataSet::State::Browse)
                ds.close();
        }
        decCardapio.close();
        desCardapio->refresh();
        StlPratos.clear();
    } catch (const std::exception &e) {
        fsm::ShowDetailError(Msg(QStringLiteral("close_error")), QString::fromUtf8(e.what()));
        throw;
    }
    fsm::TfrmPadraoSimples::FormClose();
    if (!boFechaPelaElab && frmElabCiclo)
        fsm::showNormalWindow(frmElabCiclo);
}

} // namespace pla
