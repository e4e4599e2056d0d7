// Saving the editor's cache to the server, undoing unsaved edits and closing the editor.

#include "editor/cli_pla10101.h"
#include "platform/busy.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/context.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/forms.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QToolButton>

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
    {
        fsm::BusyCursor busy;
        const QJsonObject delta = cdsCompCardCache.delta().toJson();
        ServerRef ref;
        result = answerText(ref.call(QStringLiteral("UpdateCache"),
                                     {fsm::context().Operador, QVariant::fromValue(delta)}));
    }
    if (result.size() > 10)
        fsm::MensErro(result, true);
    cdsCompCardCache.mergeChangeLog();
    setSaveCommands(false);
    return result;
}

void TfrmCicloCard::sbtConfirmarClick()
{
    fsm::TfrmPadraoSimples::sbtConfirmarClick();
    if (frmElabCiclo && frmElabCiclo->netElabCiclo) {
        frmElabCiclo->netElabCiclo->setConnected(false);
        frmElabCiclo->netElabCiclo->setConnected(true);
    }
    UpdCacheOnSrv();
}

void TfrmCicloCard::sbtCancelarClick()
{
    fsm::TfrmPadraoSimples::sbtCancelarClick();
    if (fsm::MessageDlg(Msg(QStringLiteral("undochanges")), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;
    cdsCompCardCache.cancelUpdates();
    MontaStlPratos(false);
    setSaveCommands(false);
    degCardapio->viewport()->update();
    repaint();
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

// Closing discards unsaved edits without asking and brings the elaboration screen back,
// unless that screen is the one closing the editor.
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
