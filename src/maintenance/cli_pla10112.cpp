/*
 * Asks the server to delete a cycle's menu for a range of days that the user picks and confirms.
 * CriaDelCardCiclo stores the cycle and its pattern, then creates the form, whose FormCreate loads
 * the cycle's days into cdsNrCardCiclo. That one dataset feeds both search buttons and the checks
 * of the typed days. sbtConfirmaClick repeats the checks of the field exits, asks for confirmation
 * and only then calls the server.
 */
#include "cli_pla10112.h"
#include "ui_cli_pla10112.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "frame/modulecontext.h"
#include "frame/toolcaption.h"

#include "platform/widgets/controls.h"
#include "platform/services/cycledays.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

namespace pla {

TfrmExcluirCardCiclo *frmExcluirCardCiclo = nullptr;

TfrmExcluirCardCiclo::TfrmExcluirCardCiclo(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmExcluirCardCiclo>())
{
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Excluir Cardápio do Ciclo no Período"));
    loadMessages(QStringLiteral("cli_pla10112"));
    setScreenCode(QStringLiteral("PLA10112"));
    setHelpContext(12300103);

    for (fsm::TEditPlus *e : {ui->edtNrCardCicloIni, ui->edtNrCardCicloFin}) {
        // Days are typed with at most three digits, and both fields start at "001", a range of one
        // day.
        e->setMaxLength(3);
        e->setDigitsOnly(true);
        e->setText(QStringLiteral("001"));
        fsm::setInfoBackground(e);
    }

    fsm::SetupCycleDays(cdsNrCardCiclo);
    dtsNrCardCiclo = new fsm::DataSource(this, &cdsNrCardCiclo);
    dtsNrCardCiclo->setObjectName(QStringLiteral("dtsNrCardCiclo"));
    ui->BtnPesquisa1->setEdit(ui->edtNrCardCicloIni);
    ui->BtnPesquisa2->setEdit(ui->edtNrCardCicloFin);
    // Both buttons search the same dataset, so its current row belongs to whichever searched last;
    // the afterSearch handlers copy the day out into their own field.
    for (fsm::TBtnPesquisa *b : {ui->BtnPesquisa1, ui->BtnPesquisa2}) {
        b->setTitle(QStringLiteral("Nº do Ciclo"));
        b->setToolTip(QStringLiteral("Pesquisar"));
        b->setDataSource(dtsNrCardCiclo);
    }
    ui->BtnPesquisa1->afterSearch = [this] { btpNrCicloIniAfterPesq(); };
    ui->BtnPesquisa2->afterSearch = [this] { btpNrCicloFinAfterPesq(); };

    fsm::connectEvent(ui->edtNrCardCicloIni, &fsm::TEditPlus::exited, this, &TfrmExcluirCardCiclo::edtNrCardCicloIniExit);
    fsm::connectEvent(ui->edtNrCardCicloFin, &fsm::TEditPlus::exited, this, &TfrmExcluirCardCiclo::edtNrCardCicloFinExit);
}

TfrmExcluirCardCiclo::~TfrmExcluirCardCiclo()
{
    // Another form may have taken the global pointer by now, so it is cleared only while it still
    // points here.
    if (frmExcluirCardCiclo == this)
        frmExcluirCardCiclo = nullptr;
}

void TfrmExcluirCardCiclo::FormCreate()
{
    fsm::TfrmRotiGeral::FormCreate();
    // Does nothing more when the days are already loaded, or when the module context isn't open
    // for a server call.
    if (cdsNrCardCiclo.active() || !ModuleContext().isOpen())
        return;
    // the days of the editor's cycle: the elaboration screen may show another one by now
    QJsonValue answer;
    {
        // The inner block ends the life of ref before the answer is loaded into the dataset.
        ServerRef ref;
        using L = fsm::layout::GetNrCardCiclo;
        answer = ref.call(QLatin1String(fsm::kGetNrCardCiclo),
                          fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo}}));
    }
    fsm::LoadCycleDays(cdsNrCardCiclo, answer);
}

void TfrmExcluirCardCiclo::edtNrCardCicloIniExit()
{
    if (ignoresFieldExit())
        return;
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloIni, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Ini_N_Exist"));
}

void TfrmExcluirCardCiclo::edtNrCardCicloFinExit()
{
    if (ignoresFieldExit())
        return;
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloFin, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
}

void TfrmExcluirCardCiclo::btpNrCicloIniAfterPesq()
{
    ui->edtNrCardCicloIni->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

void TfrmExcluirCardCiclo::btpNrCicloFinAfterPesq()
{
    ui->edtNrCardCicloFin->setText(cdsNrCardCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
}

void TfrmExcluirCardCiclo::sbtConfirmaClick()
{
    // These steps rely on failOn leaving the method: no return follows it, and the server call
    // below needs both days filled in, known and in order.
    if (fsm::EmptyString(ui->edtNrCardCicloIni->text()))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Ciclo_Ini_Inf"));
    if (fsm::EmptyString(ui->edtNrCardCicloFin->text()))
        failOn(ui->edtNrCardCicloFin, QStringLiteral("Ciclo_Fin_Inf"));
    // Checked again because the exit handlers can return early through ignoresFieldExit, leaving a
    // typed day unchecked.
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloIni, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Ini_N_Exist"));
    if (!fsm::CheckCycleDay(ui->edtNrCardCicloFin, cdsNrCardCiclo))
        failOn(ui->edtNrCardCicloFin, QStringLiteral("Fin_N_Exist"));
    const int first = fsm::CycleDayNumber(ui->edtNrCardCicloIni->text());
    const int last = fsm::CycleDayNumber(ui->edtNrCardCicloFin->text());
    // Equal days pass and mean a single day: 5 to 5 goes on, 5 to 3 is refused.
    if (last < first)
        failOn(ui->edtNrCardCicloIni, QStringLiteral("Fin_M_Ini"));

    // An answer other than Yes ends here with nothing sent to the server.
    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Del"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    QString result;
    {
        ServerRef ref;
        using L = fsm::layout::DelCardCiclo;
        // Only a JSON text counts: toString gives an empty string for null, a number or an object,
        // which ends in the Sem_Resposta message below.
        result = ref.call(QStringLiteral("DelCardCiclo"),
                          fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo},
                                                  {L::FirstDay, first}, {L::LastDay, last}}))
                     .toString();
    }
    // Success is exactly the text OK; another non-empty text is shown to the user as the error.
    if (result == QLatin1String("OK")) {
        fsm::MessageDlg(Msg(QStringLiteral("OK")), fsm::MsgKind::Information, fsm::mbOK);
        setConfirmed();
        return;
    }
    // an empty answer is no success: the screen must not pass it off as one
    fsm::MensErro(result.isEmpty() ? Msg(QStringLiteral("Sem_Resposta")) : result);
}

void CriaDelCardCiclo(const QString &stCdCardCiclo, const QString &stCdPadCiclo)
{
    auto form = std::make_unique<TfrmExcluirCardCiclo>();
    // The form lives until this function returns; its destructor then resets the pointer.
    frmExcluirCardCiclo = form.get();
    // stored before the creation, which loads the cycle's days
    form->stCdCardCiclo = stCdCardCiclo;
    form->stCdPadCiclo = stCdPadCiclo;
    MostraCicloNoTitulo(*form, stCdCardCiclo, stCdPadCiclo);
    form->ensureCreated();
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
