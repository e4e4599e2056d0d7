#include "cli_pla10113.h"
#include "ui_cli_pla10113.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "core/fielddefs.h"
#include "platform/busy.h"
#include "platform/controls.h"
#include "platform/cycledays.h"
#include "platform/dialogs.h"
#include "platform/edits.h"
#include "platform/errors.h"
#include "platform/query.h"
#include "platform/routines.h"
#include "platform/search.h"

#include <QJsonObject>
#include <QScopeGuard>

namespace pla {

TfrmImpCardCiclo *frmImpCardCiclo = nullptr;

namespace {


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

    medCdCiclo = ui->medCdCiclo;
    btpCiclo = ui->btpCiclo;
    edtNmCiclo = ui->edtNmCiclo;
    medPadServ = ui->medPadServ;
    btpServico = ui->btpServico;
    edtNmServico = ui->edtNmServico;
    grbCiclo = ui->grbCiclo;
    edtNrCardCicloIni = ui->edtNrCardCicloIni;
    edtNrCardCicloFin = ui->edtNrCardCicloFin;
    BtnPesquisa1 = ui->BtnPesquisa1;
    BtnPesquisa2 = ui->BtnPesquisa2;
    rbtAcrescentar = ui->rbtAcrescentar;
    rbtSobrepor = ui->rbtSobrepor;

    medCdCiclo->setEditMask(QStringLiteral("9999;0; "));
    medPadServ->setEditMask(QStringLiteral("ccccc;0; "));
    edtNrCardCicloIni->setMaxLength(3);
    edtNrCardCicloFin->setMaxLength(3);
    edtNrCardCicloIni->setText(QStringLiteral("001"));
    for (QWidget *w : {static_cast<QWidget *>(medCdCiclo), static_cast<QWidget *>(medPadServ),
                       static_cast<QWidget *>(edtNrCardCicloIni)})
        fsm::setInfoBackground(w);
    rbtAcrescentar->setChecked(true);

    qryCiclo = new fsm::TADOIBQuery(this, QStringLiteral("qryCiclo"));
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

    btpCiclo->setEdit(medCdCiclo);
    btpCiclo->setTitle(QStringLiteral("Ciclo"));
    btpCiclo->setEmptyText(QStringLiteral("Não há ciclo cadastrado."));
    btpCiclo->setDataSource(dtsCiclo);
    btpCiclo->beforeSearch = [this] { btpCicloBeforePesq(); };
    btpCiclo->afterSearch = [this] { btpCicloAfterPesq(); };
    btpServico->setEdit(medPadServ);
    btpServico->setTitle(QStringLiteral("Padrão de Ciclo"));
    btpServico->setEmptyText(QStringLiteral("Não há padrão de serviço cadastrado."));
    btpServico->setDataSource(dtsServPadr);
    btpServico->beforeSearch = [this] { btpServicoBeforePesq(); };
    btpServico->afterSearch = [this] { btpServicoAfterPesq(); };
    BtnPesquisa1->setEdit(edtNrCardCicloIni);
    BtnPesquisa2->setEdit(edtNrCardCicloFin);
    for (fsm::TBtnPesquisa *b : {BtnPesquisa1, BtnPesquisa2}) {
        b->setTitle(QStringLiteral("Nº do Ciclo"));
        b->setDataSource(dtsNrCardCiclo);
        // a click on a search button does not enter the group: the list is loaded here too
        b->beforeSearch = [this] { CarregaDias(); };
    }
    for (fsm::TBtnPesquisa *b : {btpCiclo, btpServico, BtnPesquisa1, BtnPesquisa2})
        b->setToolTip(QStringLiteral("Pesquisar"));
    BtnPesquisa1->afterSearch = [this] { btpNrCicloIniAfterPesq(); };
    BtnPesquisa2->afterSearch = [this] { btpNrCicloFinAfterPesq(); };

    fsm::connectEvent(medCdCiclo, &fsm::TMaskEdit::changed, this, &TfrmImpCardCiclo::medCdCicloChange);
    fsm::connectEvent(medCdCiclo, &fsm::TMaskEdit::exited, this, &TfrmImpCardCiclo::medCdCicloExit);
    fsm::connectEvent(medPadServ, &fsm::TMaskEdit::changed, this, &TfrmImpCardCiclo::medPadServChange);
    fsm::connectEvent(medPadServ, &fsm::TMaskEdit::exited, this, &TfrmImpCardCiclo::medPadServExit);
    fsm::connectEvent(grbCiclo, &fsm::TGroupBox::entered, this, &TfrmImpCardCiclo::grbCicloEnter);
    fsm::connectEvent(edtNrCardCicloIni, &fsm::TEditPlus::exited, this, &TfrmImpCardCiclo::edtNrCardCicloIniExit);
    fsm::connectEvent(edtNrCardCicloFin, &fsm::TEditPlus::exited, this, &TfrmImpCardCiclo::edtNrCardCicloFinExit);
}

TfrmImpCardCiclo::~TfrmImpCardCiclo()
{
    if (frmImpCardCiclo == this)
        frmImpCardCiclo = nullptr;
}

// ---- source cycle and pattern

void TfrmImpCardCiclo::Vd_Ciclo(bool required)
{
    auto refocus = focusOnFailure(medCdCiclo);
    if (fsm::EmptyString(medCdCiclo->text())) {
        if (required)
            failOnText(medCdCiclo, m_contexto.Msg(QStringLiteral("Ciclo_INF")));
        return;
    }
    // the same form as the editor's code, so that the overlap check compares like with like
    medCdCiclo->setText(fsm::Ajusta(medCdCiclo->text(), 5));
    qryCiclo->Close();
    qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).setValue(medCdCiclo->text());
    qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
    qryCiclo->Open();
    if (qryCiclo->IsEmpty())
        failOnText(medCdCiclo, m_contexto.Msg(QStringLiteral("Ciclo_NAO_CAD")));
    edtNmCiclo->setText(qryCiclo->FieldByName(kNmCardCiclo).AsString());
}

void TfrmImpCardCiclo::GetServPadr(const QString &padrao)
{
    auto aviOff = qScopeGuard([] { fsm::DeactiveShowAvi(); });
    QJsonValue answer;
    {
        ServerRef ref;
        using L = fsm::layout::GetServPadr;
        answer = ref.call(QStringLiteral("GetServPadr"),
                          fsm::layout::params<L>({{L::Pattern, padrao}, {L::Cycle, medCdCiclo->text()}}));
    }
    const QJsonValue data = fsm::CheckResultServ(answer, true, 0);
    cdsServPadr.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

void TfrmImpCardCiclo::Vd_CdServPadr(bool required)
{
    auto refocus = focusOnFailure(medPadServ);
    if (fsm::EmptyString(medPadServ->text())) {
        if (required)
            failOnText(medPadServ, m_contexto.Msg(QStringLiteral("SERV_INF")));
        return;
    }
    medPadServ->setText(fsm::Ajusta(medPadServ->text(), 5));
    GetServPadr(medPadServ->text());
    if (!cdsServPadr.active() || cdsServPadr.isEmpty() || cdsServPadr.asString(kCdPadCiclo).isEmpty())
        failOnText(medPadServ, m_contexto.Msg(QStringLiteral("SERV_NAO_CAD")));
    edtNmServico->setText(cdsServPadr.asString(kNmPadCiclo));
}

void TfrmImpCardCiclo::medCdCicloChange()
{
    cdsNrCardCiclo.close();
    edtNmCiclo->clear();
    medPadServ->clear();
}

void TfrmImpCardCiclo::medCdCicloExit()
{
    if (ignoresFieldExit())
        return;
    Vd_Ciclo(false);
}

void TfrmImpCardCiclo::medPadServChange()
{
    cdsNrCardCiclo.close();
    edtNmServico->clear();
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
    qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).setValue(QStringLiteral("T"));
    qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).Clear();
    qryCiclo->Open();
}

void TfrmImpCardCiclo::btpCicloAfterPesq()
{
    medCdCiclo->setText(qryCiclo->FieldByName(kCdCardCiclo).AsString());
    edtNmCiclo->setText(qryCiclo->FieldByName(kNmCardCiclo).AsString());
}

void TfrmImpCardCiclo::btpServicoBeforePesq()
{
    Vd_Ciclo(true);
    GetServPadr(QStringLiteral("T"));
}

void TfrmImpCardCiclo::btpServicoAfterPesq()
{
    medPadServ->setText(cdsServPadr.asString(kCdPadCiclo));
    edtNmServico->setText(cdsServPadr.asString(kNmPadCiclo));
}

// ---- source days

void TfrmImpCardCiclo::CarregaDias()
{
    if (cdsNrCardCiclo.active())
        return;
    QJsonValue answer;
    {
        ServerRef ref;
        using L = fsm::layout::GetNrCardCiclo;
        answer = ref.call(QLatin1String(fsm::kGetNrCardCiclo),
                          fsm::layout::params<L>({{L::Cycle, medCdCiclo->text()}, {L::Pattern, medPadServ->text()}}));
    }
    fsm::LoadCycleDays(cdsNrCardCiclo, answer);
}

void TfrmImpCardCiclo::grbCicloEnter()
{
    if (ignoresFieldExit())
        return;
    CarregaDias();
}

void TfrmImpCardCiclo::edtNrCardCicloIniExit()
{
    edtNrCardCicloIni->setText(fsm::NormalizeCycleDay(edtNrCardCicloIni->text()));
}

void TfrmImpCardCiclo::edtNrCardCicloFinExit()
{
    if (ignoresFieldExit() || fsm::EmptyString(edtNrCardCicloFin->text()))
        return;
    if (!fsm::CheckCycleDay(edtNrCardCicloFin, cdsNrCardCiclo))
        failOn(edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
}

void TfrmImpCardCiclo::btpNrCicloIniAfterPesq()
{
    edtNrCardCicloIni->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

void TfrmImpCardCiclo::btpNrCicloFinAfterPesq()
{
    edtNrCardCicloFin->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

// ---- confirmation

void TfrmImpCardCiclo::sbtConfirmaClick()
{
    Vd_Ciclo(true);
    Vd_CdServPadr(true);
    CarregaDias();

    if (fsm::EmptyString(edtNrCardCicloIni->text()))
        failOn(edtNrCardCicloIni, QStringLiteral("Ciclo_Ini_Inf"));
    if (!fsm::CheckCycleDay(edtNrCardCicloIni, cdsNrCardCiclo))
        failOn(edtNrCardCicloIni, QStringLiteral("Ini_N_Exist"));
    if (fsm::EmptyString(edtNrCardCicloFin->text())) {
        edtNrCardCicloFin->setText(edtNrCardCicloIni->text());   // one day
    } else {
        if (!fsm::CheckCycleDay(edtNrCardCicloFin, cdsNrCardCiclo))
            failOn(edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
        if (fsm::CycleDayNumber(edtNrCardCicloFin->text()) < fsm::CycleDayNumber(edtNrCardCicloIni->text()))
            failOn(edtNrCardCicloIni, QStringLiteral("Fin_M_Ini"));
    }
    const QString first = edtNrCardCicloIni->text();
    const QString last = edtNrCardCicloFin->text();
    const QString mode = rbtAcrescentar->isChecked() ? QStringLiteral("A") : QStringLiteral("S");

    if (medCdCiclo->text() == stCdCicloDest && medPadServ->text() == stCdPadDest
        && fsm::CycleDayNumber(first) <= inNrCicloDest && inNrCicloDest <= fsm::CycleDayNumber(last))
        failOn(edtNrCardCicloIni, QStringLiteral("Mesmo_Per"));

    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Imp"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    QString result;
    {
        ServerRef ref;
        using L = fsm::layout::ImpCardCiclo;
        result = ref.call(QStringLiteral("ImpCardCiclo"),
                          fsm::layout::params<L>({{L::SourceCycle, medCdCiclo->text()},
                                                  {L::SourcePattern, medPadServ->text()},
                                                  {L::TargetCycle, stCdCicloDest}, {L::TargetPattern, stCdPadDest},
                                                  {L::SourceFirst, first}, {L::SourceLast, last},
                                                  {L::TargetFirst, inNrCicloDest}, {L::Mode, mode}}))
                     .toString();
    }
    if (result == QLatin1String("OK")) {
        fsm::MessageDlg(Msg(QStringLiteral("OK")), fsm::MsgKind::Information, fsm::mbOK);
        setConfirmed();
        return;
    }
    if (result == QLatin1String("PerOri_Maior") || result == QLatin1String("N_Insert"))
        fsm::MensErro(Msg(result));
    // an empty answer is no success: the screen must not pass it off as one
    fsm::MensErro(result.isEmpty() ? Msg(QStringLiteral("Sem_Resposta")) : result);
}

void CriaImpCardCiclo(const QString &stCdCicloDest, const QString &stCdPadDest, int inNrCicloDest)
{
    auto form = std::make_unique<TfrmImpCardCiclo>();
    frmImpCardCiclo = form.get();
    form->ensureCreated();
    form->stCdCicloDest = stCdCicloDest;
    form->stCdPadDest = stCdPadDest;
    form->inNrCicloDest = inNrCicloDest;
    MostraCicloNoTitulo(*form, stCdCicloDest, stCdPadDest);
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
