/*
 * Runs a modal screen that either copies one dish of a cycle menu to other days of the cycle or
 * sets its consumption percentages over a range of days. CriaCopiaPratoCiclo stores the dish and
 * cycle in shared variables, then builds and shows the screen, whose handlers read them. The day
 * fields are checked against cdsCopiaPrato, which loadDays fills from the server. The copy button
 * acts on the open page, through copyDish or setConsumption; both check the input, ask for
 * confirmation, reload the days, send one call and check the answer. The closed screen stays alive
 * in g_last until the next opening, LiberaCopiaPratoCiclo or module unload.
 */
#include "cli_pla10120.h"
#include "ui_cli_pla10120.h"

#include "core/layouts.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "platform/services/busy.h"
#include "platform/widgets/controls.h"
#include "platform/services/cycledays.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/net/netconnection.h"
#include "platform/widgets/search.h"

#include <QCoreApplication>
#include <QPalette>
#include <QStyle>

namespace pla {

namespace cli_pla10120 {
// The first nine variables hold the arguments of the latest CriaCopiaPratoCiclo call; the last two
// are filled while a command runs. They are shared by the whole module, so only one screen can
// work with them at a time.
QString stCdPratOrig;
QString stCopCdFlAux;
QString stCopTipPrat;
QString stNmPrat;
QString stCodCardCicl;
QString stCodServPadr;
// Goes to the server only with the percentages, as their source day; the dish copy does not send
// it.
QString stNrCiclo;
int inNrSeqPrat = 0;
double doPercCons = 0;
// The ticked weekdays in the form the server call takes, built by BuscaDiaCiclo.
QString stIdDiaPrato;
// Upper end of the range when both day fields are empty. Each command sets it from the reloaded
// days before dayRange reads it.
int intUltimoDiaCiclo = 0;
} // namespace cli_pla10120

using namespace cli_pla10120;

// Does not own the screen: g_last does, and the screen's destructor sets this back to null.
TfrmCopiaPratoCiclo *frmCopiaPratoCiclo = nullptr;

namespace {

const QString kServerCopiaPrato = QStringLiteral("PLA10100.rdmCicloCard");

// The last screen outlives its modal run so that the editor can read how it ended. At the
// module's unload it goes with the module; after the application object is gone (process
// exit) there is no widget system left to destroy it in, so it is left to the process.
struct LastScreen {
    std::unique_ptr<TfrmCopiaPratoCiclo> form;
    // This body runs before the member's own destructor, so releasing the pointer here leaves that
    // destructor nothing to delete.
    ~LastScreen()
    {
        if (!QCoreApplication::instance())
            (void)form.release();
    }
};
LastScreen g_last;

// Window colour for an edit the user may type into, button face for one that follows the
// general percentage.
void setEditColour(QWidget *w, bool editable)
{
    // Only the Base role changes, and its colour comes from the application's default palette
    // rather than the widget's own, so switching back and forth does not depend on what was set
    // before.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QPalette().color(editable ? QPalette::Base : QPalette::Button));
    w->setPalette(p);
}

void setupPercentEdit(fsm::TNumberEdit *e)
{
    e->setDecimals(2);
    e->setDisplayFormat(fsm::PercentFormat);
    e->setThousandsSeparator(false);
}

} // namespace

TfrmCopiaPratoCiclo::TfrmCopiaPratoCiclo(QWidget *parent)
    : fsm::TfrmFiltroPadrao(parent), ui(std::make_unique<Ui::TfrmCopiaPratoCiclo>())
{
    ui->setupUi(contentArea());
    setObjectName(QStringLiteral("frmCopiaPratoCiclo"));
    setWindowTitle(QStringLiteral("Cópia de Pratos e Comensais (Ciclo)"));
    loadMessages(QStringLiteral("cli_pla10120"));
    setScreenCode(QStringLiteral("PLA010120"));
    setHelpContext(12300120);

    // The three lists run from Sunday to Saturday. Keep them in step: one weekday number, 1 to 7,
    // picks the day box, the exception box and the percentage edit.
    m_dayBoxes = {ui->chbDiaDomingo, ui->chbDiaSegunda, ui->chbDiaTerca, ui->chbDiaQuarta, ui->chbDiaQuinta, ui->chbDiaSexta, ui->chbDiaSabado};
    m_excBoxes = {ui->chbExcDom, ui->chbExcSeg, ui->chbExcTer, ui->chbExcQua, ui->chbExcQui, ui->chbExcSex, ui->chbExcSab};
    m_percentEdits = {ui->nedPercentConsDom, ui->nedPercentConsSeg, ui->nedPercentConsTer, ui->nedPercentConsQua,
                      ui->nedPercentConsQui, ui->nedPercentConsSex, ui->nedPercentConsSab};

    // of the base's buttons only Cancel stays; the copy command takes Confirm's place
    for (QToolButton *b : {sbtConfirma, btfSaveOpc, btfLoadOpc}) {
        b->setEnabled(false);
        b->setVisible(false);
    }
    sbtImportExport = new fsm::TButtonFlat(panBotoes);
    sbtImportExport->setObjectName(QStringLiteral("sbtImportExport"));
    sbtImportExport->setText(QStringLiteral("Copiar"));
    sbtImportExport->setToolTip(QStringLiteral("Copiar"));
    sbtImportExport->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    sbtImportExport->setIconSize(QSize(16, 16));
    sbtImportExport->setToolButtonStyle(sbtCancel->toolButtonStyle());
    addToButtonPanel(sbtImportExport);

    // Opened in FormCreate and closed in FormClose; both commands send their call over it, while
    // loadDays uses a ServerRef of its own.
    netCopiaPrato = new fsm::TNetConnection(this, QStringLiteral("netCopiaPrato"));
    PreparaConexao(*netCopiaPrato, kServerCopiaPrato);

    fsm::SetupCycleDays(cdsCopiaPrato);
    cdsCopiaPrato.fieldDef(QLatin1String(fsm::kNrDiaSemCiclo)).displayWidth = 20;
    dtsCopiaPrato = new fsm::DataSource(this, &cdsCopiaPrato);
    dtsCopiaPrato->setObjectName(QStringLiteral("dtsCopiaPrato"));

    ui->edtCicloInicial->setMaxLength(fsm::kCycleDayLength);
    ui->edtCicloFinal->setMaxLength(fsm::kCycleDayLength);
    ui->edtCicloInicial->setDigitsOnly(true);
    ui->edtCicloFinal->setDigitsOnly(true);
    // All four searches share one data source, so a pick is read back from the current row of
    // cdsCopiaPrato, whichever button was used.
    const struct { fsm::TBtnPesquisa *button; fsm::TEditPlus *edit; } searches[] = {
        {ui->btpDiaCicloInicial, ui->edtCicloInicial}, {ui->btpCicloFinal, ui->edtCicloFinal},
        {ui->btpPesqIniCiclo, ui->edtIniCiclo}, {ui->btpPesqFimCiclo, ui->edtFimCiclo}};
    for (const auto &s : searches) {
        s.button->setEdit(s.edit);
        s.button->setTitle(QStringLiteral("Nº do Ciclo"));
        s.button->setToolTip(QStringLiteral("Pesquisar"));
        s.button->setDataSource(dtsCopiaPrato);
    }
    ui->btpDiaCicloInicial->afterSearch = [this] { btpDiaCicloInicialAfterPesq(); };
    ui->btpCicloFinal->afterSearch = [this] { btpCicloFinalAfterPesq(); };
    ui->btpPesqIniCiclo->afterSearch = [this] { btpPesqIniCicloAfterPesq(); };
    ui->btpPesqFimCiclo->afterSearch = [this] { btpPesqFimCicloAfterPesq(); };

    setupPercentEdit(ui->nedPercentCons);
    fsm::setInfoBackground(ui->nedPercentCons);
    // The weekday edits start locked and grey, the same state chbExcClick gives a weekday whose
    // exception box is not ticked.
    for (fsm::TNumberEdit *e : m_percentEdits) {
        setupPercentEdit(e);
        e->setEnabled(false);
        setEditColour(e, false);
    }

    // a changed day makes its weekday stale until the field is checked again
    const struct { fsm::TEditPlus *day; fsm::TEditPlus *weekday; } pairs[] = {
        {ui->edtCicloInicial, ui->edtDiaCicloInicial}, {ui->edtCicloFinal, ui->edtDiaCicloFinal},
        {ui->edtIniCiclo, ui->edtDiaIniCiclo}, {ui->edtFimCiclo, ui->edtDiaFimCiclo}};
    for (const auto &p : pairs) {
        fsm::TEditPlus *weekday = p.weekday;
        fsm::connectEvent(p.day, &fsm::TEditPlus::changed, weekday, [weekday] { weekday->clear(); });
    }
    fsm::connectEvent(ui->edtCicloInicial, &fsm::TEditPlus::exited, this, &TfrmCopiaPratoCiclo::edtCicloInicialExit);
    fsm::connectEvent(ui->edtCicloFinal, &fsm::TEditPlus::exited, this, &TfrmCopiaPratoCiclo::edtCicloFinalExit);
    fsm::connectEvent(ui->edtIniCiclo, &fsm::TEditPlus::exited, this, &TfrmCopiaPratoCiclo::edtIniCicloExit);
    fsm::connectEvent(ui->edtFimCiclo, &fsm::TEditPlus::exited, this, &TfrmCopiaPratoCiclo::edtFimCicloExit);
    fsm::connectEvent(ui->chbDiaTodos, &fsm::TCheckBox::changed, this, &TfrmCopiaPratoCiclo::chbDiaTodosClick);
    // The weekday number is captured by value, so each box passes its own number and not the
    // loop's final one.
    for (int wd = 1; wd <= 7; ++wd)
        fsm::connectEvent(excBox(wd), &fsm::TCheckBox::changed, this, [this, wd] { chbExcClick(wd); });
    fsm::connectEvent(ui->nedPercentCons, &fsm::TNumberEdit::exited, this, &TfrmCopiaPratoCiclo::nedPercentConsExit);
    fsm::connectEvent(sbtImportExport, &QToolButton::clicked, this, &TfrmCopiaPratoCiclo::sbtImportExportClick);

    // textChanged also fires for text set by code, so the target labels follow typing, a
    // normalised day and a day picked from the search alike.
    for (fsm::TEditPlus *e : {ui->edtCicloInicial, ui->edtCicloFinal, ui->edtIniCiclo, ui->edtFimCiclo})
        fsm::connectEvent(e, &QLineEdit::textChanged, this, [this](const QString &) { MostraDestino(); });

    // The page in front decides what the copy button does, so a newly opened screen is set to
    // change percentages until the user turns to "Pratos".
    ui->pgcCopiaPrato->setActivePage(ui->tshComensais);
    ui->edtIniCiclo->setFocus(Qt::OtherFocusReason);
}

void TfrmCopiaPratoCiclo::MostraDestino()
{
    // A last day below the first is passed on as 0. With 5 and 9 the text is made for 5 and 9;
    // with 5 and 3, as happens while the user is still typing, for 5 and 0.
    auto destino = [this](fsm::TEditPlus *ini, fsm::TEditPlus *fin) {
        const int first = fsm::CycleDayNumber(ini->text()), last = fsm::CycleDayNumber(fin->text());
        return TextoDestino(*this, stCodCardCicl, stCodServPadr, first, last >= first ? last : 0);
    };
    ui->lblDestinoPratos->setText(destino(ui->edtCicloInicial, ui->edtCicloFinal));
    ui->lblDestinoComensais->setText(destino(ui->edtIniCiclo, ui->edtFimCiclo));
}

TfrmCopiaPratoCiclo::~TfrmCopiaPratoCiclo()
{
    // The comparison keeps a screen that is being destroyed from clearing the pointer when it
    // already names another one.
    if (frmCopiaPratoCiclo == this)
        frmCopiaPratoCiclo = nullptr;
}

void TfrmCopiaPratoCiclo::FormCreate()
{
    fsm::TfrmFiltroPadrao::FormCreate();
    netCopiaPrato->Open();
    for (fsm::TCheckBox *b : m_dayBoxes)
        b->setEnabled(false);
    // Goes false on Cancel, or when a command's answer has passed CheckResultServ; the caller can
    // read it after the modal run.
    boEmAberto = true;
    // the general percentage starts at the dish's own, and so do the weekdays
    ui->nedPercentCons->setValue(doPercCons);
    // Must follow the setValue above, because it copies the general percentage into the weekdays.
    // Run earlier, it would hand them the value from before the dish's own was set.
    VerifExcecoes();
    if (!cdsCopiaPrato.active())
        loadDays();
}

void TfrmCopiaPratoCiclo::FormActivate()
{
    fsm::TfrmFiltroPadrao::FormActivate();
    ui->edtNmPrato->setText(stNmPrat);
    // the percentages set on "Comensais" are the dish's: its name heads the page
    ui->lblPratoComensais->setText(Msg(QStringLiteral("Prato_Comensais")).arg(stNmPrat));
    MostraDestino();
    // Later activations, such as the return from a message box, must not pull the focus away from
    // the field the user was in.
    if (isFirstActivation())
        ui->edtIniCiclo->setFocus(Qt::OtherFocusReason);
}

void TfrmCopiaPratoCiclo::FormClose()
{
    fsm::TfrmFiltroPadrao::FormClose();
    if (netCopiaPrato->Connected())
        netCopiaPrato->Close();
}

void TfrmCopiaPratoCiclo::sbtCancelClick()
{
    fsm::TfrmFiltroPadrao::sbtCancelClick();
    boEmAberto = false;
}

// Replaces the content of cdsCopiaPrato with the days of the current cycle and pattern. The inner
// block ends the server reference before the answer is loaded.
void TfrmCopiaPratoCiclo::loadDays()
{
    QJsonValue answer;
    {
        ServerRef ref;
        using L = fsm::layout::GetNrCardCiclo;
        answer = ref.call(QLatin1String(fsm::kGetNrCardCiclo),
                          fsm::layout::params<L>({{L::Cycle, stCodCardCicl}, {L::Pattern, stCodServPadr}}));
    }
    fsm::LoadCycleDays(cdsCopiaPrato, answer);
}

// Reads the current row of cdsCopiaPrato, so the caller must have located the day, or let the
// search select it, beforehand.
QString TfrmCopiaPratoCiclo::weekdayShort() const
{
    return fsm::CycleWeekdayShort(cdsCopiaPrato.value(QLatin1String(fsm::kNrDiaSemCiclo)));
}

// ---- day fields

void TfrmCopiaPratoCiclo::firstDayExit(fsm::TEditPlus *first, fsm::TEditPlus *firstDay)
{
    if (ignoresFieldExit())
        return;
    const QString day = fsm::NormalizeCycleDay(first->text());
    first->setText(day);
    if (day.isEmpty())
        return;
    if (!fsm::LocateCycleDay(cdsCopiaPrato, day))
        failOn(first, QStringLiteral("Ini_N_Exist"));
    firstDay->setText(weekdayShort());
}

// The last day is only demanded once a first day is given. With the first field empty the method
// stops after normalising the text, and checkRange judges the pair when the command runs.
void TfrmCopiaPratoCiclo::lastDayExit(fsm::TEditPlus *first, fsm::TEditPlus *last, fsm::TEditPlus *lastDay)
{
    if (ignoresFieldExit())
        return;
    const QString day = fsm::NormalizeCycleDay(last->text());
    last->setText(day);
    if (first->text().isEmpty())
        return;
    if (day.isEmpty())
        failOn(nullptr, QStringLiteral("Fin_N_Inf"));
    if (!fsm::LocateCycleDay(cdsCopiaPrato, day))
        failOn(last, QStringLiteral("Fin_N_Exist"));
    lastDay->setText(weekdayShort());
}

// The day goes in before its weekday, since the day field's change handler empties the weekday
// field.
void TfrmCopiaPratoCiclo::dayChosen(fsm::TEditPlus *field, fsm::TEditPlus *dayField)
{
    field->setText(cdsCopiaPrato.asString(QLatin1String(fsm::kNrCardCiclo)));
    dayField->setText(weekdayShort());
}

void TfrmCopiaPratoCiclo::edtCicloInicialExit() { firstDayExit(ui->edtCicloInicial, ui->edtDiaCicloInicial); }
void TfrmCopiaPratoCiclo::edtCicloFinalExit() { lastDayExit(ui->edtCicloInicial, ui->edtCicloFinal, ui->edtDiaCicloFinal); }
void TfrmCopiaPratoCiclo::edtIniCicloExit() { firstDayExit(ui->edtIniCiclo, ui->edtDiaIniCiclo); }
void TfrmCopiaPratoCiclo::edtFimCicloExit() { lastDayExit(ui->edtIniCiclo, ui->edtFimCiclo, ui->edtDiaFimCiclo); }
void TfrmCopiaPratoCiclo::btpDiaCicloInicialAfterPesq() { dayChosen(ui->edtCicloInicial, ui->edtDiaCicloInicial); }
void TfrmCopiaPratoCiclo::btpCicloFinalAfterPesq() { dayChosen(ui->edtCicloFinal, ui->edtDiaCicloFinal); }
void TfrmCopiaPratoCiclo::btpPesqIniCicloAfterPesq() { dayChosen(ui->edtIniCiclo, ui->edtDiaIniCiclo); }
void TfrmCopiaPratoCiclo::btpPesqFimCicloAfterPesq() { dayChosen(ui->edtFimCiclo, ui->edtDiaFimCiclo); }

// Both fields empty: the whole cycle, nothing to check.
void TfrmCopiaPratoCiclo::checkRange(fsm::TEditPlus *first, fsm::TEditPlus *last)
{
    // Both fields must be empty to pass here; when just one is filled, both still go through the
    // checks below.
    if (first->text().trimmed().isEmpty() && last->text().trimmed().isEmpty())
        return;
    if (!fsm::CheckCycleDay(first, cdsCopiaPrato))
        failOn(first, QStringLiteral("Ini_N_Exist"));
    if (!fsm::CheckCycleDay(last, cdsCopiaPrato))
        failOn(last, QStringLiteral("Fin_N_Exist"));
    if (first->text() > last->text())
        failOn(first, QStringLiteral("Ini_Maior"));
}

// Call after checkRange and after intUltimoDiaCiclo is set. It looks only at the first field to
// recognise the whole cycle, relying on checkRange for the second. In a cycle whose last day is
// 28, empty fields give 1 to 28.
void TfrmCopiaPratoCiclo::dayRange(fsm::TEditPlus *first, fsm::TEditPlus *last, int &from, int &to) const
{
    if (first->text().trimmed().isEmpty()) {
        from = 1;
        to = intUltimoDiaCiclo;
    } else {
        from = fsm::CycleDayNumber(first->text());
        to = fsm::CycleDayNumber(last->text());
    }
}

// ---- weekdays of "Pratos"

void TfrmCopiaPratoCiclo::chbDiaTodosClick()
{
    // Ticking "all" clears and locks the single days. Unticking it unlocks them but leaves them
    // clear, so the user has to choose at least one before Vd_Periodo lets the copy go on.
    const bool all = ui->chbDiaTodos->isChecked();
    for (fsm::TCheckBox *b : m_dayBoxes) {
        if (all)
            b->setChecked(false);
        b->setEnabled(!all);
    }
}

void TfrmCopiaPratoCiclo::Vd_Periodo(bool required)
{
    Q_UNUSED(required);
    checkRange(ui->edtCicloInicial, ui->edtCicloFinal);
    if (ui->chbDiaTodos->isChecked())
        return;
    for (fsm::TCheckBox *b : m_dayBoxes)
        if (b->isChecked())
            return;
    failOn(nullptr, QStringLiteral("Dia_Inform"));
}

// Puts an underscore before each ticked weekday number, in rising order: boxes 2 and 4 give
// "_2_4". The text is emptied first so that days from an earlier attempt do not pile up.
void TfrmCopiaPratoCiclo::BuscaDiaCiclo()
{
    if (ui->chbDiaTodos->isChecked())
        return;
    stIdDiaPrato.clear();
    for (int wd = 1; wd <= 7; ++wd)
        if (dayBox(wd)->isChecked())
            stIdDiaPrato += QLatin1Char('_') + QString::number(wd);
}

// ---- weekday exceptions of "Comensais"

void TfrmCopiaPratoCiclo::chbExcClick(int weekday)
{
    // Ticking the box unlocks the weekday's edit with the general percentage still in it as a
    // starting value. Unticking locks it, and VerifExcecoes puts the general value back over
    // whatever was typed.
    const bool own = excBox(weekday)->isChecked();
    percentEdit(weekday)->setEnabled(own);
    setEditColour(percentEdit(weekday), own);
    VerifExcecoes();
}

// Weekdays with a ticked exception keep their own value. With 80 in general and an exception of 60
// on weekday 3, changing the general value to 90 gives 90 on the other six days and leaves 60 on
// day 3.
void TfrmCopiaPratoCiclo::VerifExcecoes()
{
    for (int wd : {2, 3, 4, 5, 6, 7, 1})
        if (!excBox(wd)->isChecked())
            percentEdit(wd)->setValue(ui->nedPercentCons->value());
}

void TfrmCopiaPratoCiclo::nedPercentConsExit()
{
    if (ignoresFieldExit())
        return;
    VerifExcecoes();
}

// The general percentage must be above zero even when all seven weekdays have their own. The
// weekdays are then tested from Monday to Sunday, which decides the field named first when several
// are wrong.
void TfrmCopiaPratoCiclo::Vd_PercentCons()
{
    if (!(ui->nedPercentCons->value() > 0))
        failOn(ui->nedPercentCons, QStringLiteral("PERC_CONS_ZERO"));
    for (int wd : {2, 3, 4, 5, 6, 7, 1})
        if (!(percentEdit(wd)->value() > 0))
            failOn(percentEdit(wd), QStringLiteral("PERC_CONS_ZERO"));
}

// ---- the command

void TfrmCopiaPratoCiclo::sbtImportExportClick()
{
    if (ui->pgcCopiaPrato->activePage() == ui->tshPratos)
        copyDish();
    else
        setConsumption();
}

void TfrmCopiaPratoCiclo::copyDish()
{
    // No result is tested, so a failed check stops the copy only because failOn does not come
    // back. The checks come before the question, so the user confirms only input that passed.
    Vd_Periodo(true);
    const QString todos = ui->chbDiaTodos->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    if (todos == QLatin1String("N"))
        BuscaDiaCiclo();
    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Copia"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    // Reloaded after the confirmation, so the end of a whole-cycle range comes from the days the
    // server has now, not from those read when the screen opened.
    loadDays();
    intUltimoDiaCiclo = fsm::CycleLastDay(cdsCopiaPrato);
    const QString sobrepor = ui->chbSobreporCard->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    int first = 0, last = 0;
    dayRange(ui->edtCicloInicial, ui->edtCicloFinal, first, last);

    QJsonValue answer;
    {
        fsm::BusyAvi busy(0);
        ServerRef ref(*netCopiaPrato);
        using L = fsm::layout::SetCopiaPrato;
        // The percentage sent is the one the screen was opened with; values typed on "Comensais"
        // play no part in the dish copy.
        answer = ref.call(QStringLiteral("SetCopiaPrato"),
                          fsm::layout::params<L>({{L::Dish, stCdPratOrig}, {L::DishBranch, stCopCdFlAux},
                                                  {L::Cycle, stCodCardCicl}, {L::Pattern, stCodServPadr},
                                                  {L::DishType, stCopTipPrat}, {L::Overwrite, sobrepor},
                                                  {L::Sequence, inNrSeqPrat}, {L::FirstDay, first}, {L::LastDay, last},
                                                  {L::AllWeekdays, todos}, {L::Weekdays, stIdDiaPrato},
                                                  {L::Percent, doPercCons}}));
    }
    // the indicator is off before the server's answer is shown, refusal or success
    fsm::CheckResultServ(answer, true, 0);
    // Comes after the answer's check, so a refusal that leaves by exception keeps boEmAberto true.
    boEmAberto = false;
    fsm::MessageDlg(Msg(QStringLiteral("Copia_Real")), fsm::MsgKind::Information, fsm::mbOK);
}

void TfrmCopiaPratoCiclo::setConsumption()
{
    checkRange(ui->edtIniCiclo, ui->edtFimCiclo);
    // Repeated here because the click may arrive before the general field has reported its exit.
    // Otherwise the weekdays could be checked and sent with the previous general value.
    VerifExcecoes();
    Vd_PercentCons();
    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Perc_Cons"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    loadDays();
    intUltimoDiaCiclo = fsm::CycleLastDay(cdsCopiaPrato);
    int first = 0, last = 0;
    dayRange(ui->edtIniCiclo, ui->edtFimCiclo, first, last);
    // element 0 stays empty: 1 = Sunday … 7 = Saturday
    QVariantList percentages{QVariant()};
    // Appending in weekday order makes the index equal the weekday number, eight elements in all
    // with the empty one in front.
    for (int wd = 1; wd <= 7; ++wd)
        percentages.append(percentEdit(wd)->value());

    QJsonValue answer;
    {
        fsm::BusyAvi busy(0);
        ServerRef ref(*netCopiaPrato);
        using L = fsm::layout::setPercConsPrato;
        // The pattern and the dish type are each sent under two names; both entries of a pair must
        // carry the same value.
        answer = ref.call(QStringLiteral("setPercConsPrato"),
                          fsm::layout::params<L>({{L::Cycle, stCodCardCicl}, {L::Pattern, stCodServPadr},
                                                  {L::DishType, stCopTipPrat}, {L::Percents, QVariant(percentages)},
                                                  {L::Dish, stCdPratOrig}, {L::DishBranch, stCopCdFlAux},
                                                  {L::PatternAgain, stCodServPadr}, {L::DishTypeAgain, stCopTipPrat},
                                                  {L::SourceDay, stNrCiclo}, {L::FirstDay, first}, {L::LastDay, last},
                                                  {L::Sequence, inNrSeqPrat}}));
    }
    // the indicator is off before the server's answer is shown, refusal or success
    fsm::CheckResultServ(answer, true, 0);
    boEmAberto = false;
    fsm::MessageDlg(Msg(QStringLiteral("Percent_Cons_Copiado")), fsm::MsgKind::Information, fsm::mbOK);
}

// ---- opener

void CriaCopiaPratoCiclo(const QString &cdPrato, const QString &cdFilAux, const QString &cdTipoPrat,
                         const QString &nmPrato, const QString &cdCardCiclo, const QString &cdServPadr,
                         const QString &nrCiclo, int nrSeqPrat, double percCons)
{
    // Stored before the screen is built, because its create and activate handlers, and loadDays,
    // read these variables.
    stCdPratOrig = cdPrato;
    stCopCdFlAux = cdFilAux;
    stCopTipPrat = cdTipoPrat;
    stNmPrat = nmPrato;
    stCodCardCicl = cdCardCiclo;
    stCodServPadr = cdServPadr;
    stNrCiclo = nrCiclo;
    inNrSeqPrat = nrSeqPrat;
    doPercCons = percCons;

    // Destroys the previous screen before the new one is built. With the assignment alone, both
    // would exist for a moment, sharing the same variables.
    g_last.form.reset();
    g_last.form = std::make_unique<TfrmCopiaPratoCiclo>();
    frmCopiaPratoCiclo = g_last.form.get();
    MostraCicloNoTitulo(*frmCopiaPratoCiclo, cdCardCiclo, cdServPadr);
    frmCopiaPratoCiclo->ensureCreated();
    fsm::Dialogs::instance().showModal(*frmCopiaPratoCiclo);
}

// Call it once the result of the last run has been read and no run is active, since it destroys
// the screen and sets frmCopiaPratoCiclo to null. With no screen kept it does nothing.
void LiberaCopiaPratoCiclo()
{
    g_last.form.reset();
}

} // namespace pla
