// The cycle tools opened from the editor: each is a modal screen of its own unit; the
// editor reloads afterwards when the tool changed the cycle's menus on the server.

#include "editor/cli_pla10101.h"

#include "maintenance/cli_pla10112.h"
#include "maintenance/cli_pla10113.h"
#include "maintenance/cli_pla10115.h"
#include "platform/errors.h"

#include <QAction>
#include <QToolButton>

namespace pla {

// Reloads the cycle from the server (unsaved edits and the dish clipboard are dropped).
void TfrmCicloCard::Refresh()
{
    RefreshCardMens = true;
    FormActivate();
}

void TfrmCicloCard::connectTools()
{
    fsm::connectEvent(sbtDelCard, &QToolButton::clicked, this, &TfrmCicloCard::sbtDelCardClick);
    fsm::connectEvent(mnuDelCard, &QAction::triggered, this, &TfrmCicloCard::sbtDelCardClick);
    fsm::connectEvent(spbImportacao, &QToolButton::clicked, this, &TfrmCicloCard::spbImportacaoClick);
    // the menu item runs the same import as its button
    fsm::connectEvent(mnuImpCard, &QAction::triggered, this, &TfrmCicloCard::spbImportacaoClick);
    fsm::connectEvent(sbtAutomatico, &QToolButton::clicked, this, &TfrmCicloCard::sbtAutomaticoClick);
}

void TfrmCicloCard::sbtDelCardClick()
{
    if (!sbtDelCard->isEnabled() || !excluirCardPeriodo())
        return;
    CriaDelCardCiclo(stCdCardCiclo, stCdPadCiclo);
    Refresh();
}

void TfrmCicloCard::spbImportacaoClick()
{
    if (!spbImportacao->isEnabled() || !importarCardDia())
        return;
    CriaImpCardCiclo(stCdCardCiclo, stCdPadCiclo, inActiveRow() + 1);
    Refresh();
}

void TfrmCicloCard::sbtAutomaticoClick()
{
    CriaAtuaCard(stCdCardCiclo, stCdPadCiclo);
}

} // namespace pla
