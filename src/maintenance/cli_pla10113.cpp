/*
 * Copies a range of menu days from a chosen source cycle and pattern into the target that
 * CriaImpCardCiclo stores on the form. The source fields build on one another: the pattern is
 * looked up within the cycle, and the days within both, so a change in an earlier field drops what
 * was loaded for the later ones. The loaded days sit in cdsNrCardCiclo, which the two searches,
 * the checks on the day fields and the confirmation share. The confirmation repeats the checks in
 * that order, asks the user, and then makes one server call whose text answer decides between
 * success and error.
 */
#include "cli_pla10113.h"
#include "ui_cli_pla10113.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "core/fielddefs.h"
#include "platform/services/busy.h"
#include "platform/widgets/controls.h"
#include "platform/services/cycledays.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/net/query.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

#include <QJsonObject>
#include <QScopeGuard>

namespace pla {

// Points at the form while CriaImpCardCiclo has it open; that function's unique_ptr owns the form,
// so this must not be deleted.
TfrmImpCardCiclo *frmImpCardCiclo = nullptr;

namespace {


// The same names serve as SQL columns, dataset fields and lookup keys, so a renamed column has to
// change in the query text as well.
const QString kCdCardCiclo = QStringLiteral("CDCARDCICLO");
const QString kNmCardCiclo = QStringLiteral("NMCARDCICLO");
const QString kCdPadCiclo = QStringLiteral("CDPADCICLO");
const QString kNmPadCiclo = QStringLiteral("NMPADCICLO");

} // namespace

TfrmImpCardCiclo::TfrmImpCardCiclo(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmImpCardCiclo>())
{
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Importar Ciclo do Período"));
    loadMessages(QStringLiteral("cli_pla10113"));
    setScreenCode(QStringLiteral("PLA10113"));
    setHelpContext(12300103);


    ui->medCdCiclo->setEditMask(QStringLiteral("9999;0; "));
    ui->medPadServ->setEditMask(QStringLiteral("ccccc;0; "));
    ui->edtNrCardCicloIni->setMaxLength(3);
    ui->edtNrCardCicloFin->setMaxLength(3);
    ui->edtNrCardCicloIni->setText(QStringLiteral("001"));
    for (QWidget *w : {static_cast<QWidget *>(ui->medCdCiclo), static_cast<QWidget *>(ui->medPadServ),
                       static_cast<QWidget *>(ui->edtNrCardCicloIni)})
        fsm::setInfoBackground(w);
    ui->rbtAcrescentar->setChecked(true);

    qryCiclo = new fsm::TADOIBQuery(this, QStringLiteral("qryCiclo"));
    // One query does two jobs: with P_TCDCARDCICLO set to 'T' the OR holds for each row and lists
    // the cycles; with it null only the row whose code equals P_CDCARDCICLO remains.
    qryCiclo->setSQL({QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO"), QStringLiteral("FROM  CARDCICLO"),
                      QStringLiteral("WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T'))"),
                      QStringLiteral("ORDER BY CDCARDCICLO")});
    qryCiclo->SQL_ORACLE = qryCiclo->SQL_MSSQL = qryCiclo->SQL_IB = qryCiclo->SQL;
    qryCiclo->dataSet().setFields({fsm::textField(kCdCardCiclo, 5).label(QStringLiteral("Código")),
                                   fsm::textField(kNmCardCiclo, 40).label(QStringLiteral("Nome"))});
    cdsServPadr.setFields({fsm::textField(kCdPadCiclo, 5).label(QStringLiteral("Código")), fsm::textField(kNmPadCiclo, 40).label(QStringLiteral("Nome"))});
    fsm::SetupCycleDays(cdsNrCardCiclo);

    dtsCiclo = new fsm::DataSource(this, &qryCiclo->dataSet());
    dtsCiclo->setObjectName(QStringLiteral("dtsCiclo"));
    dtsServPadr = new fsm::DataSource(this, &cdsServPadr);
    dtsServPadr->setObjectName(QStringLiteral("dtsServPadr"));
    dtsNrCardCiclo = new fsm::DataSource(this, &cdsNrCardCiclo);
    dtsNrCardCiclo->setObjectName(QStringLiteral("dtsNrCardCiclo"));

    ui->btpCiclo->setEdit(ui->medCdCiclo);
    ui->btpCiclo->setTitle(QStringLiteral("Ciclo"));
    ui->btpCiclo->setEmptyText(QStringLiteral("Não há ciclo cadastrado."));
    ui->btpCiclo->setDataSource(dtsCiclo);
    // The list is filled just before the search shows it, and the chosen row is copied from the
    // same dataset afterwards.
    ui->btpCiclo->beforeSearch = [this] { btpCicloBeforePesq(); };
    ui->btpCiclo->afterSearch = [this] { btpCicloAfterPesq(); };
    ui->btpServico->setEdit(ui->medPadServ);
    ui->btpServico->setTitle(QStringLiteral("Padrão de Ciclo"));
    ui->btpServico->setEmptyText(QStringLiteral("Não há padrão de serviço cadastrado."));
    ui->btpServico->setDataSource(dtsServPadr);
    ui->btpServico->beforeSearch = [this] { btpServicoBeforePesq(); };
    ui->btpServico->afterSearch = [this] { btpServicoAfterPesq(); };
    ui->BtnPesquisa1->setEdit(ui->edtNrCardCicloIni);
    ui->BtnPesquisa2->setEdit(ui->edtNrCardCicloFin);
    for (fsm::TBtnPesquisa *b : {ui->BtnPesquisa1, ui->BtnPesquisa2}) {
        b->setTitle(QStringLiteral("Nº do Ciclo"));
        b->setDataSource(dtsNrCardCiclo);
        // a click on a search button does not enter the group: the list is loaded here too
        b->beforeSearch = [this] { CarregaDias(); };
    }
    for (fsm::TBtnPesquisa *b : {ui->btpCiclo, ui->btpServico, ui->BtnPesquisa1, ui->BtnPesquisa2})
        b->setToolTip(QStringLiteral("Pesquisar"));
    ui->BtnPesquisa1->afterSearch = [this] { btpNrCicloIniAfterPesq(); };
    ui->BtnPesquisa2->afterSearch = [this] { btpNrCicloFinAfterPesq(); };

    fsm::connectEvent(ui->medCdCiclo, &fsm::TMaskEdit::changed, this, &TfrmImpCardCiclo::medCdCicloChange);
    fsm::connectEvent(ui->medCdCiclo, &fsm::TMaskEdit::exited, this, &TfrmImpCardCiclo::medCdCicloExit);
    fsm::connectEvent(ui->medPadServ, &fsm::TMaskEdit::changed, this, &TfrmImpCardCiclo::medPadServChange);
    fsm::connectEvent(ui->medPadServ, &fsm::TMaskEdit::exited, this, &TfrmImpCardCiclo::medPadServExit);
    fsm::connectEvent(ui->grbCiclo, &fsm::TGroupBox::entered, this, &TfrmImpCardCiclo::grbCicloEnter);
    fsm::connectEvent(ui->edtNrCardCicloIni, &fsm::TEditPlus::exited, this, &TfrmImpCardCiclo::edtNrCardCicloIniExit);
    fsm::connectEvent(ui->edtNrCardCicloFin, &fsm::TEditPlus::exited, this, &TfrmImpCardCiclo::edtNrCardCicloFinExit);
    // textChanged also fires on setText, so the target label follows normalised days and search
    // picks too. The "001" set above comes before this connection, which is why CriaImpCardCiclo
    // draws the label for the first time itself.
    for (fsm::TEditPlus *e : {ui->edtNrCardCicloIni, ui->edtNrCardCicloFin})
        fsm::connectEvent(e, &QLineEdit::textChanged, this, [this](const QString &) { MostraDestino(); });
}

void TfrmImpCardCiclo::MostraDestino()
{
    // the source's days land from the editor's day on, as many as the range holds
    const int ini = fsm::CycleDayNumber(ui->edtNrCardCicloIni->text());
    const int fin = fsm::CycleDayNumber(ui->edtNrCardCicloFin->text());
    // Source days 003 to 005 with target day 10 give 10 + (5 - 3) = 12, so days 10 to 12 receive.
    // An unfinished or reversed range gives 0, meaning no last day yet.
    const int last = ini > 0 && fin >= ini ? inNrCicloDest + (fin - ini) : 0;
    ui->lblDestino->setText(TextoDestino(*this, stCdCicloDest, stCdPadDest, inNrCicloDest, last));
}

TfrmImpCardCiclo::~TfrmImpCardCiclo()
{
    // Clears the global only while it still refers to this form, so that destroying an older form
    // can't blank the pointer to a newer one.
    if (frmImpCardCiclo == this)
        frmImpCardCiclo = nullptr;
}

// ---- source cycle and pattern

void TfrmImpCardCiclo::Vd_Ciclo(bool required)
{
    // Kept in a named variable so that it covers the whole method, including the exits through
    // failOnText.
    auto refocus = focusOnFailure(ui->medCdCiclo);
    // A blank code passes when the user merely leaves the field; the confirmation and the pattern
    // search ask for it with required set.
    if (fsm::EmptyString(ui->medCdCiclo->text())) {
        if (required)
            failOnText(ui->medCdCiclo, m_contexto.Msg(QStringLiteral("Ciclo_INF")));
        return;
    }
    // the same form as the editor's code, so that the overlap check compares like with like
    ui->medCdCiclo->setText(fsm::Ajusta(ui->medCdCiclo->text(), 5));
    qryCiclo->Close();
    qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).setValue(ui->medCdCiclo->text());
    // The cycle search leaves 'T' in this parameter. Without clearing it the query would return
    // all cycles, and an unknown code would pass the IsEmpty test.
    qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
    qryCiclo->Open();
    if (qryCiclo->IsEmpty())
        failOnText(ui->medCdCiclo, m_contexto.Msg(QStringLiteral("Ciclo_NAO_CAD")));
    ui->edtNmCiclo->setText(qryCiclo->FieldByName(kNmCardCiclo).AsString());
}

// Fills cdsServPadr with what the server answers for the cycle now in the field. The validation
// passes a pattern code, the search passes "T" to get the list.
void TfrmImpCardCiclo::GetServPadr(const QString &padrao)
{
    // Set up before the call so that it runs on every way out, an exception included.
    auto aviOff = qScopeGuard([] { fsm::DeactiveShowAvi(); });
    QJsonValue answer;
    {
        // The inner block gives the server reference back before the answer is checked and loaded.
        ServerRef ref;
        using L = fsm::layout::GetServPadr;
        answer = ref.call(QStringLiteral("GetServPadr"),
                          fsm::layout::params<L>({{L::Pattern, padrao}, {L::Cycle, ui->medCdCiclo->text()}}));
    }
    const QJsonValue data = fsm::CheckResultServ(answer, true, 0);
    cdsServPadr.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

// Works like Vd_Ciclo, but the server looks the pattern up within the cycle field, so the cycle
// has to be validated first.
void TfrmImpCardCiclo::Vd_CdServPadr(bool required)
{
    auto refocus = focusOnFailure(ui->medPadServ);
    if (fsm::EmptyString(ui->medPadServ->text())) {
        if (required)
            failOnText(ui->medPadServ, m_contexto.Msg(QStringLiteral("SERV_INF")));
        return;
    }
    ui->medPadServ->setText(fsm::Ajusta(ui->medPadServ->text(), 5));
    GetServPadr(ui->medPadServ->text());
    // A dataset that didn't open, one without rows, and a row with a blank code all count as a
    // pattern that isn't registered.
    if (!cdsServPadr.active() || cdsServPadr.isEmpty() || cdsServPadr.asString(kCdPadCiclo).isEmpty())
        failOnText(ui->medPadServ, m_contexto.Msg(QStringLiteral("SERV_NAO_CAD")));
    ui->edtNmServico->setText(cdsServPadr.asString(kNmPadCiclo));
}

void TfrmImpCardCiclo::medCdCicloChange()
{
    // Closing the days marks them as stale, because CarregaDias loads only into a closed dataset.
    // The pattern goes as well, since it was chosen within the previous cycle.
    cdsNrCardCiclo.close();
    ui->edtNmCiclo->clear();
    ui->medPadServ->clear();
}

void TfrmImpCardCiclo::medCdCicloExit()
{
    if (ignoresFieldExit())
        return;
    Vd_Ciclo(false);
}

void TfrmImpCardCiclo::medPadServChange()
{
    // The days belong to the cycle and pattern together, so a new pattern makes them stale too.
    cdsNrCardCiclo.close();
    ui->edtNmServico->clear();
}

void TfrmImpCardCiclo::medPadServExit()
{
    if (ignoresFieldExit())
        return;
    Vd_CdServPadr(false);
}

void TfrmImpCardCiclo::btpCicloBeforePesq()
{
    qryCiclo->Close();
    // The counterpart of Vd_Ciclo: 'T' opens the full list, and the code parameter is cleared
    // because it no longer selects anything.
    qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).setValue(QStringLiteral("T"));
    qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).Clear();
    qryCiclo->Open();
}

void TfrmImpCardCiclo::btpCicloAfterPesq()
{
    ui->medCdCiclo->setText(qryCiclo->FieldByName(kCdCardCiclo).AsString());
    ui->edtNmCiclo->setText(qryCiclo->FieldByName(kNmCardCiclo).AsString());
}

void TfrmImpCardCiclo::btpServicoBeforePesq()
{
    // Patterns are listed per cycle, so the search needs a valid cycle before it can ask the
    // server.
    Vd_Ciclo(true);
    GetServPadr(QStringLiteral("T"));
}

void TfrmImpCardCiclo::btpServicoAfterPesq()
{
    ui->medPadServ->setText(cdsServPadr.asString(kCdPadCiclo));
    ui->edtNmServico->setText(cdsServPadr.asString(kNmPadCiclo));
}

// ---- source days

void TfrmImpCardCiclo::CarregaDias()
{
    // An open dataset serves as the cache: entering the group, both day searches and the
    // confirmation can all call this, and the server is asked again only after a change of cycle
    // or pattern has closed it.
    if (cdsNrCardCiclo.active())
        return;
    QJsonValue answer;
    {
        ServerRef ref;
        using L = fsm::layout::GetNrCardCiclo;
        answer = ref.call(QLatin1String(fsm::kGetNrCardCiclo),
                          fsm::layout::params<L>({{L::Cycle, ui->medCdCiclo->text()}, {L::Pattern, ui->medPadServ->text()}}));
    }
    fsm::LoadCycleDays(cdsNrCardCiclo, answer);
}

void TfrmImpCardCiclo::grbCicloEnter()
{
    if (ignoresFieldExit())
        return;
    // Loads the days as the user enters the group, so that leaving the last-day field has a list
    // to check against.
    CarregaDias();
}

void TfrmImpCardCiclo::edtNrCardCicloIniExit()
{
    // Only brings the day into its normal form; whether it exists in the source is checked on
    // confirmation.
    ui->edtNrCardCicloIni->setText(fsm::NormalizeCycleDay(ui->edtNrCardCicloIni->text()));
}

void TfrmImpCardCiclo::edtNrCardCicloFinExit()
{
    // A blank last day is allowed here, as the confirmation takes it to mean a single day.
    if (ignoresFieldExit() || fsm::EmptyString(ui->edtNrCardCicloFin->text()))
        return;
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloFin, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
}

void TfrmImpCardCiclo::btpNrCicloIniAfterPesq()
{
    ui->edtNrCardCicloIni->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

void TfrmImpCardCiclo::btpNrCicloFinAfterPesq()
{
    ui->edtNrCardCicloFin->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

// ---- confirmation

void TfrmImpCardCiclo::sbtConfirmaClick()
{
    // The order matters: the pattern lookup sends the cycle, and the day list needs both. Each
    // check relies on the fail calls leaving the method, so nothing below runs on a rejected
    // field.
    Vd_Ciclo(true);
    Vd_CdServPadr(true);
    CarregaDias();
    // a source without days has nothing to import: say so rather than "first day missing"
    if (cdsNrCardCiclo.isEmpty())
        failOn(ui->medPadServ, QStringLiteral("Orig_Sem_Dias"));

    if (fsm::EmptyString(ui->edtNrCardCicloIni->text()))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Ciclo_Ini_Inf"));
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloIni, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Ini_N_Exist"));
    if (fsm::EmptyString(ui->edtNrCardCicloFin->text())) {
        ui->edtNrCardCicloFin->setText(ui->edtNrCardCicloIni->text());   // one day
    } else {
        if (!fsm::CheckCycleDay(ui->edtNrCardCicloFin, cdsNrCardCiclo))
            failOn(ui->edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
        // Compared as day numbers, so 005 to 003 is refused while 003 to 003 is a valid range of
        // one day.
        if (fsm::CycleDayNumber(ui->edtNrCardCicloFin->text()) < fsm::CycleDayNumber(ui->edtNrCardCicloIni->text()))
            failOn(ui->edtNrCardCicloIni, QStringLiteral("Fin_M_Ini"));
    }
    // Read only now, because a blank last day has just been filled from the first.
    const QString first = ui->edtNrCardCicloIni->text();
    const QString last = ui->edtNrCardCicloFin->text();
    // "A" adds to what the target days hold, "S" replaces it.
    const QString mode = ui->rbtAcrescentar->isChecked() ? QStringLiteral("A") : QStringLiteral("S");

    // Refuses an import whose first target day lies inside its own source range. Within one cycle
    // and pattern, source 003 to 007 with target day 5 stops here, while target day 8 goes on.
    if (ui->medCdCiclo->text() == stCdCicloDest && ui->medPadServ->text() == stCdPadDest
        && fsm::CycleDayNumber(first) <= inNrCicloDest && inNrCicloDest <= fsm::CycleDayNumber(last))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Mesmo_Per"));

    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Imp"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    QString result;
    {
        ServerRef ref;
        using L = fsm::layout::ImpCardCiclo;
        // Only the first target day is sent; the length of the range follows from the first and
        // last source days.
        result = ref.call(QStringLiteral("ImpCardCiclo"),
                          fsm::layout::params<L>({{L::SourceCycle, ui->medCdCiclo->text()},
                                                  {L::SourcePattern, ui->medPadServ->text()},
                                                  {L::TargetCycle, stCdCicloDest}, {L::TargetPattern, stCdPadDest},
                                                  {L::SourceFirst, first}, {L::SourceLast, last},
                                                  {L::TargetFirst, inNrCicloDest}, {L::Mode, mode}}))
                     .toString();
    }
    // Only this exact answer marks the screen as confirmed; any other text ends in an error
    // message.
    if (result == QLatin1String("OK")) {
        fsm::MessageDlg(Msg(QStringLiteral("OK")), fsm::MsgKind::Information, fsm::mbOK);
        setConfirmed();
        return;
    }
    // These two answers are keys into the screen's own messages; other texts are shown as the
    // server sent them. MensErro is relied on not to return, or a second error would follow.
    if (result == QLatin1String("PerOri_Maior") || result == QLatin1String("N_Insert"))
        fsm::MensErro(Msg(result));
    // an empty answer is no success: the screen must not pass it off as one
    fsm::MensErro(result.isEmpty() ? Msg(QStringLiteral("Sem_Resposta")) : result);
}

// Owns the form for the length of the modal call; its destructor then resets frmImpCardCiclo.
void CriaImpCardCiclo(const QString &stCdCicloDest, const QString &stCdPadDest, int inNrCicloDest)
{
    auto form = std::make_unique<TfrmImpCardCiclo>();
    frmImpCardCiclo = form.get();
    form->ensureCreated();
    form->stCdCicloDest = stCdCicloDest;
    form->stCdPadDest = stCdPadDest;
    form->inNrCicloDest = inNrCicloDest;
    MostraCicloNoTitulo(*form, stCdCicloDest, stCdPadDest);
    // Has to follow the three assignments above, since the label is built from them.
    form->MostraDestino();
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
