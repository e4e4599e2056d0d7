/*
 * Answers every question about the current cycle by reading frmElabCiclo at the moment of the
 * call, so nothing is cached here and two calls in a row can differ if the screen changed or
 * closed between them. With no screen open the getters fall back to an empty string, zero, an
 * invalid date or a null pointer. The branch query is the exception: it goes through elab(), which
 * throws.
 */
#include "modulecontext.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"

#include "platform/services/errors.h"

namespace pla {

namespace {

TfrmElabCiclo &elab()
{
    if (!frmElabCiclo)
        throw fsm::UserError(QStringLiteral("A tela de elaboração do ciclo não está aberta."));
    return *frmElabCiclo;
}

} // namespace

bool ModuleContext::isOpen() const
{
    return frmElabCiclo != nullptr;
}

QString ModuleContext::cdCiclo() const
{
    return frmElabCiclo ? frmElabCiclo->cdCiclo() : QString();
}

QString ModuleContext::nmCiclo() const
{
    return frmElabCiclo ? frmElabCiclo->nmCiclo() : QString();
}

QString ModuleContext::cdPadrao() const
{
    return frmElabCiclo ? frmElabCiclo->cdPadrao() : QString();
}

QString ModuleContext::nmPadrao() const
{
    return frmElabCiclo ? frmElabCiclo->nmPadrao() : QString();
}

QString ModuleContext::cdFiliCust() const
{
    return frmElabCiclo ? frmElabCiclo->cdFiliCust() : QString();
}

QString ModuleContext::nmFiliCust() const
{
    return frmElabCiclo ? frmElabCiclo->nmFiliCust() : QString();
}

int ModuleContext::tipoCusto() const
{
    // The 0 given with no screen open is an ordinary int, so only isOpen() tells that case apart
    // for certain.
    return frmElabCiclo ? frmElabCiclo->TipoCusto() : 0;
}

QString ModuleContext::nmTipoCusto() const
{
    return frmElabCiclo ? frmElabCiclo->nmTipoCusto() : QString();
}

QDate ModuleContext::dtRefer() const
{
    return frmElabCiclo ? frmElabCiclo->dtRefer() : QDate();
}

QString ModuleContext::dtReferText() const
{
    return frmElabCiclo ? frmElabCiclo->dtReferText() : QString();
}

fsm::TNetConnection *ModuleContext::connection() const
{
    return frmElabCiclo ? frmElabCiclo->netElabCiclo : nullptr;
}

fsm::TADOIBQuery &ModuleContext::qryFiliCust() const
{
    // A reference cannot be null, so a missing screen has to surface as an exception here, while
    // dtsFiliCust() returns null in the same state.
    return *elab().qryFiliCust;
}

fsm::DataSource *ModuleContext::dtsFiliCust() const
{
    return frmElabCiclo ? frmElabCiclo->dtsFiliCust : nullptr;
}

QString ModuleContext::Msg(const QString &key) const
{
    return frmElabCiclo ? frmElabCiclo->Msg(key) : QString();
}

} // namespace pla
