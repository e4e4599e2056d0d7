// The cycle tools opened from the editor: each is a modal screen of its own unit; the
// editor reloads afterwards when the tool changed the cycle's menus on the server, after
// asking what to do with the unsaved edits the reload would drop.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "cost/cli_pla10118.h"
#include "dayimport/cli_pla10119.h"
#include "dishcopy/cli_pla10120.h"
#include "maintenance/cli_pla10112.h"
#include "maintenance/cli_pla10113.h"
#include "maintenance/cli_pla10115.h"
#include "nutrition/cli_pla10121.h"
#include "platform/services/errors.h"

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
    fsm::connectEvent(ui->sbtDelCard, &QToolButton::clicked, this, &TfrmCicloCard::sbtDelCardClick);
    fsm::connectEvent(mnuDelCard, &QAction::triggered, this, &TfrmCicloCard::sbtDelCardClick);
    fsm::connectEvent(ui->spbImportacao, &QToolButton::clicked, this, &TfrmCicloCard::spbImportacaoClick);
    // the menu item runs the same import as its button
    fsm::connectEvent(mnuImpCard, &QAction::triggered, this, &TfrmCicloCard::spbImportacaoClick);
    fsm::connectEvent(ui->sbtAutomatico, &QToolButton::clicked, this, &TfrmCicloCard::sbtAutomaticoClick);
    fsm::connectEvent(ui->sbtCopiaPrato, &QToolButton::clicked, this, &TfrmCicloCard::sbtCopiaPratoClick);
    fsm::connectEvent(mnuCopiaPrato, &QAction::triggered, this, &TfrmCicloCard::sbtCopiaPratoClick);
    fsm::connectEvent(ui->sbtCustoPrato, &QToolButton::clicked, this, &TfrmCicloCard::sbtCustoPratoClick);
    fsm::connectEvent(mnuAnaliseCusto, &QAction::triggered, this, &TfrmCicloCard::sbtCustoPratoClick);
    fsm::connectEvent(ui->sbtImportaCardapio, &QToolButton::clicked, this, &TfrmCicloCard::sbtImportaCardapioClick);
    fsm::connectEvent(ImportaodoCardpiododiaparaociclo1, &QAction::triggered, this,
                      &TfrmCicloCard::sbtImportaCardapioClick);
    fsm::connectEvent(mnuMetaNutri, &QAction::triggered, this, &TfrmCicloCard::mnuMetaNutriClick);
}

void TfrmCicloCard::sbtDelCardClick()
{
    if (!ui->sbtDelCard->isEnabled() || !excluirCardPeriodo())
        return;
    if (!askToSave(true))
        return;  // the reload after the tool would drop the unsaved edits
    CriaDelCardCiclo(stCdCardCiclo, stCdPadCiclo);
    Refresh();
}

void TfrmCicloCard::spbImportacaoClick()
{
    if (!ui->spbImportacao->isEnabled() || !importarCardDia())
        return;
    if (!askToSave(true))
        return;
    CriaImpCardCiclo(stCdCardCiclo, stCdPadCiclo, inActiveRow() + 1);
    Refresh();
}

void TfrmCicloCard::sbtAutomaticoClick()
{
    CriaAtuaCard(stCdCardCiclo, stCdPadCiclo);
}

// Copies the current cell's dish to other cycle days: the editor saves first, so that the
// server copies from the saved state, and reloads afterwards.
void TfrmCicloCard::sbtCopiaPratoClick()
{
    if (!ui->sbtCopiaPrato->isEnabled())
        return;
    const Cell cell = resolveCurrent();
    if (cell.index == -1)
        return;  // offered only on a cell that holds a dish
    stCopCdPrato = cell.parts[0];
    stCopCdFilAux = cell.parts[3];
    stCopNmPrato = cell.parts[1];
    doCopPercCons = PercentValue(cell.parts[2]);
    const QString tipo = cell.type.mid(3, 2);
    const int seq = GetSeqPrat(cell.type.left(3).toInt());
    UpdCacheOnSrv();  // a refused save ends the command here
    const QString dia = cell.day.left(3);
    CriaCopiaPratoCiclo(stCopCdPrato, stCopCdFilAux, tipo, stCopNmPrato, stCdCardCiclo, stCdPadCiclo, dia, seq,
                        doCopPercCons);
    if (frmCopiaPratoCiclo && !frmCopiaPratoCiclo->emAberto())
        setSaveCommands(false);
    LiberaCopiaPratoCiclo();
    Refresh();
    repaint();
}

void TfrmCicloCard::sbtCustoPratoClick()
{
    const QString filAux = cdsCompCardCache.active() && !cdsCompCardCache.isEmpty()
                               ? cdsCompCardCache.asString(QStringLiteral("CDFILAUXPRAT"))
                               : QString();
    CriaAnaliseCusto(filAux, stCdCardCiclo, stCdPadCiclo, stCdFiliCust, stNmFiliCust);
}

// The day-menu import writes into this editor's cycle and pattern, whatever the elaboration
// screen holds now.
void TfrmCicloCard::sbtImportaCardapioClick()
{
    if (!askToSave(true))
        return;
    CriaImportaCardapio(stCdCardCiclo, stCdPadCiclo);
    Refresh();
    repaint();
}

// The nutrition targets change no menu: nothing to save first, nothing to reload after but
// the target the day-nutrients line marks against.
void TfrmCicloCard::mnuMetaNutriClick()
{
    CriaMetaNutri(stCdPadCiclo);
    if (nutritionLineOn())
        CarregaNutrientes();
}

} // namespace pla
