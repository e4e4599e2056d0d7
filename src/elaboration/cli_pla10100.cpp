/*
 * Runs the screen that gathers cycle, pattern, cost branch, cost type and reference date, and has
 * the server generate the menu from cycle and pattern. The code fields share one path: a change
 * blanks what depends on the code, leaving the field runs its Vd_ check, and the check looks the
 * code up and fills in the name. The search buttons use the same data sets, loading the full list
 * before a search and copying the chosen row after it. Calls on netElabCiclo hold a counted
 * reference through ConnectServer, and confirming repeats the checks before the server is asked.
 */
#include "cli_pla10100.h"
#include "ui_cli_pla10100.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "nutrition/cli_pla10121.h"

#include "core/fielddefs.h"
#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/services/costtypes.h"
#include "platform/services/errors.h"
#include "platform/services/routines.h"

#include <QKeyEvent>
#include <QScopeGuard>

namespace pla {

namespace {

const QString kServerCicloCard = QStringLiteral("Pla10100.rdmCicloCard");
const QString kServerCustProd = QStringLiteral("Cus00000.rdmCustProd");


} // namespace

// Only builds and wires the screen; connecting and the first look-ups wait for FormCreate and
// FormActivate.
TfrmElabCiclo::TfrmElabCiclo(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmElabCiclo>())
{
    ui->setupUi(contentArea());  // the screen takes the form's name, frmElabCiclo
    setWindowTitle(QStringLiteral("Elaboração do Ciclo"));
    // The message table is loaded before the tool button below asks Msg for its caption and hint.
    loadMessages(QStringLiteral("cli_pla10100"));
    setScreenCode(QStringLiteral("PLA10100"));
    setHelpContext(12300100);


    ui->medCdCiclo->setEditMask(QStringLiteral("9999;0; "));
    ui->medPadServ->setEditMask(QStringLiteral("ccccc;0; "));
    ui->medCdFiliCust->setEditMask(QStringLiteral(">aaaa;0; "));
    for (QWidget *w : {static_cast<QWidget *>(ui->medCdCiclo), static_cast<QWidget *>(ui->medPadServ),
                       static_cast<QWidget *>(ui->depRefer), static_cast<QWidget *>(ui->cbbTipoCust)})
        fsm::setInfoBackground(w);
    // With no free typing the current index identifies the choice, which TipoCusto depends on.
    ui->cbbTipoCust->setEditable(false);

    sbtMetaNutri = new QToolButton(this);
    sbtMetaNutri->setObjectName(QStringLiteral("sbtMetaNutri"));
    sbtMetaNutri->setText(Msg(QStringLiteral("MetaNutri")));
    sbtMetaNutri->setToolTip(Msg(QStringLiteral("MetaNutri_Dica")));
    sbtMetaNutri->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addToMenuPanel(sbtMetaNutri);
    fsm::connectEvent(sbtMetaNutri, &QToolButton::clicked, this, &TfrmElabCiclo::sbtMetaNutriClick);

    netElabCiclo = new fsm::TNetConnection(this, QStringLiteral("netElabCiclo"));
    // Sets the server name and the hook that copies host and port from the context; the connection
    // itself is made later, by ConnectServer.
    PreparaConexao(*netElabCiclo, kServerCicloCard);
    netCustProd = new fsm::TNetConnection(this, QStringLiteral("netCustProd"));
    PreparaConexao(*netCustProd, kServerCustProd);

    qryCiclo = new fsm::TADOIBQuery(this, QStringLiteral("qryCiclo"));
    // One statement serves both uses: a code with a null flag finds that one cycle, while a null
    // code with flag 'T' lists them all. openCiclo sets the pair.
    qryCiclo->SQL = (QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO\n"
                                    "FROM  CARDCICLO\n"
                                    "WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T'))\n"
                                    "ORDER BY CDCARDCICLO"));
    qryCiclo->dataSet().setFields({fsm::textField(QStringLiteral("CDCARDCICLO"), 5).label(QStringLiteral("Código")),
                                   fsm::textField(QStringLiteral("NMCARDCICLO"), 40).label(QStringLiteral("Nome"))});
    // Copies the text to each dialect, so it has to follow the assignment of SQL.
    qryCiclo->SQL_ORACLE = qryCiclo->SQL_MSSQL = qryCiclo->SQL_IB = qryCiclo->SQL;
    qryFiliCust = new fsm::TADOIBQuery(this, QStringLiteral("qryFiliCust"));
    qryFiliCust->SQL = (QStringLiteral("SELECT CDFILIAL, NMFILIAL\n"
                                       "  FROM FILIAL\n"
                                       " WHERE ((CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T'))\n"
                                       " ORDER BY CDFILIAL"));
    qryFiliCust->SQL_ORACLE = qryFiliCust->SQL_MSSQL = qryFiliCust->SQL_IB = qryFiliCust->SQL;
    qryFiliCust->dataSet().setFields({fsm::textField(QStringLiteral("CDFILIAL"), 4).label(QStringLiteral("Código")).required(),
                                      fsm::textField(QStringLiteral("NMFILIAL"), 30).label(QStringLiteral("Nome"))});

    // No query stands behind this data set; GetServPadr fills it from the server's answer.
    cdsServPadr.setFields({fsm::textField(QStringLiteral("CDPADCICLO"), 5).label(QStringLiteral("Código")).width(5),
                           fsm::textField(QStringLiteral("NMPADCICLO"), 40).label(QStringLiteral("Nome")).width(40)});

    // These sources show the very data sets the checks use. A check can leave a single row behind,
    // which is why the before-search hooks load the list again.
    dtsCiclo = new fsm::DataSource(this, &qryCiclo->dataSet());
    dtsCiclo->setObjectName(QStringLiteral("dtsCiclo"));
    dtsServPadr = new fsm::DataSource(this, &cdsServPadr);
    dtsServPadr->setObjectName(QStringLiteral("dtsServPadr"));
    dtsFiliCust = new fsm::DataSource(this, &qryFiliCust->dataSet());
    dtsFiliCust->setObjectName(QStringLiteral("dtsFiliCust"));
    ui->btpCiclo->setEdit(ui->medCdCiclo);
    ui->btpCiclo->setTitle(QStringLiteral("Ciclo"));
    ui->btpCiclo->setEmptyText(QStringLiteral("Não há ciclo cadastrado."));
    ui->btpCiclo->setDataSource(dtsCiclo);
    ui->btpServico->setEdit(ui->medPadServ);
    ui->btpServico->setTitle(QStringLiteral("Padrão de Ciclo"));
    ui->btpServico->setEmptyText(QStringLiteral("Não há padrão de ciclo cadastrado."));
    ui->btpServico->setDataSource(dtsServPadr);
    ui->btnPesqFiliCust->setEdit(ui->medCdFiliCust);
    ui->btnPesqFiliCust->setTitle(QStringLiteral("Filial"));
    ui->btnPesqFiliCust->setDataSource(dtsFiliCust);
    // The search buttons know nothing of the screen's rules: the first hook supplies the rows, the
    // second takes the chosen one over into the fields.
    ui->btpCiclo->beforeSearch = [this] { btpCicloBeforeSearch(); };
    ui->btpCiclo->afterSearch = [this] { btpCicloAfterSearch(); };
    ui->btpServico->beforeSearch = [this] { btpServicoBeforeSearch(); };
    ui->btpServico->afterSearch = [this] { btpServicoAfterSearch(); };
    ui->btnPesqFiliCust->beforeSearch = [this] { btnPesqFiliCustBeforeSearch(); };
    ui->btnPesqFiliCust->afterSearch = [this] { btnPesqFiliCustAfterSearch(); };

    fsm::connectEvent(ui->medCdCiclo, &fsm::TMaskEdit::changed, this, &TfrmElabCiclo::medCdCicloChange);
    fsm::connectEvent(ui->medCdCiclo, &fsm::TMaskEdit::exited, this, &TfrmElabCiclo::medCdCicloExit);
    fsm::connectEvent(ui->medPadServ, &fsm::TMaskEdit::changed, this, &TfrmElabCiclo::medPadServChange);
    fsm::connectEvent(ui->medPadServ, &fsm::TMaskEdit::exited, this, &TfrmElabCiclo::medPadServExit);
    fsm::connectEvent(ui->medCdFiliCust, &fsm::TMaskEdit::changed, this, &TfrmElabCiclo::medCdFiliCustChange);
    fsm::connectEvent(ui->medCdFiliCust, &fsm::TMaskEdit::exited, this, &TfrmElabCiclo::medCdFiliCustExit);
    // the key-press handler must set drop synchronously, so it is connected directly
    connect(ui->medCdFiliCust, &fsm::TMaskEdit::keyPressed, this, &TfrmElabCiclo::medCdFiliCustKeyPress);
    fsm::connectEvent(ui->depRefer, &fsm::TDateEditPlus::exited, this, &TfrmElabCiclo::depReferExit);
    ui->depRefer->setDate(QDate::currentDate());
}

void TfrmElabCiclo::FormCreate()
{
    fsm::TfrmRotiGeral::FormCreate();
    // The counts start from nothing, so this must come before the first ConnectServer below.
    stlConexoes.clear();
    boPrimAtiv = true;
    vrGeracao = QVariantList{QString(), QString()};
    fsm::ActiveShowAvi();
    // The guard takes the waiting display down on every way out, a failed connect included.
    fsm::runEvent([this] {
        auto aviOff = qScopeGuard([] { fsm::DeactiveShowAvi(); });
        // This extra reference keeps the count from reaching zero between calls: a ServerRef then
        // moves it from 1 to 2 and back to 1, and the connection stays up. Without it a lone call
        // goes from 0 to 1 to 0, connecting and disconnecting each time.
        if (fsm::context().KeepConnected)
            ConnectServer(netElabCiclo, true);  // held for the screen's whole life
    });
    // In this mode the branch is fixed to the context's FiliProc, so field and search button are
    // locked. The code is written before the name because medCdFiliCustChange blanks the name; an
    // unknown branch still shows its code, with no name.
    if (fsm::context().ModuFili) {
        fsm::runEvent([this] {
            openFiliCust(fsm::context().FiliProc);
            const fsm::DataSet &d = qryFiliCust->dataSet();
            if (!d.isEmpty()) {
                ui->medCdFiliCust->setText(d.asString(QStringLiteral("CDFILIAL")));
                ui->edtNmFiliCust->setText(d.asString(QStringLiteral("NMFILIAL")));
            } else {
                ui->medCdFiliCust->setText(fsm::Ajusta(fsm::context().FiliProc, 4));
            }
        });
        ui->medCdFiliCust->setEnabled(false);
        ui->btnPesqFiliCust->setEnabled(false);
    }
}

// The globals are cleared only when they refer to this instance, so destroying another one does
// not unregister the screen in use. The body must stay in this file, where the Ui class is
// complete and its unique_ptr can delete it.
TfrmElabCiclo::~TfrmElabCiclo()
{
    if (frmElabCiclo == this) {
        frmElabCiclo = nullptr;
        boElabCriado = false;
    }
}

int TfrmElabCiclo::TipoCusto() const
{
    // The number is derived from the position in the list, so the combo box must keep the order
    // ListaTipoCusto delivered. With nothing chosen the index passed is -1.
    return fsm::NumeroTipoCusto(ui->cbbTipoCust->currentIndex());
}

// This and the getters below return what the fields hold at the moment, checked or not.
// AbreCardCiclo compares cycle and pattern with those of the open editors, so it relies on the
// checks having run first.
QString TfrmElabCiclo::cdCiclo() const
{
    return ui->medCdCiclo->text();
}

QString TfrmElabCiclo::nmCiclo() const
{
    return ui->edtNmCiclo->text();
}

QString TfrmElabCiclo::cdPadrao() const
{
    return ui->medPadServ->text();
}

QString TfrmElabCiclo::nmPadrao() const
{
    return ui->edtNmServico->text();
}

QString TfrmElabCiclo::cdFiliCust() const
{
    return ui->medCdFiliCust->text();
}

QString TfrmElabCiclo::nmFiliCust() const
{
    return ui->edtNmFiliCust->text();
}

QString TfrmElabCiclo::nmTipoCusto() const
{
    return ui->cbbTipoCust->currentText();
}

QDate TfrmElabCiclo::dtRefer() const
{
    return ui->depRefer->date();
}

QString TfrmElabCiclo::dtReferText() const
{
    return ui->depRefer->text();
}

// Keeps the count as text, one line per connection object name. Two opens take netElabCiclo=0 to 1
// and 2; the first release goes back to 1 and leaves it connected, the second reaches 0 and
// disconnects.
void TfrmElabCiclo::ConnectServer(fsm::TNetConnection *net, bool open)
{
    const QString name = net->objectName();
    const QString prefix = name + QLatin1Char('=');
    int line = -1;
    for (int i = 0; i < stlConexoes.size(); ++i) {
        // The prefix includes the equals sign, so a name that merely begins with another one does
        // not match.
        if (stlConexoes.at(i).startsWith(prefix, Qt::CaseInsensitive)) {
            line = i;
            break;
        }
    }
    if (line < 0) {
        stlConexoes.append(prefix + QLatin1Char('0'));
        line = int(stlConexoes.size()) - 1;
    }
    const QString value = stlConexoes.at(line).mid(prefix.size());
    const int count = value.toInt();
    if (open) {
        // a connection dropped under a held reference is connected again as well
        if (value == QLatin1String("0") || !net->Connected())
            net->setConnected(true);
        stlConexoes[line] = prefix + QString::number(count + 1);
    } else {
        // A surplus release stays at 0 instead of going negative, which would make a later open
        // miscount.
        const int now = qMax(0, count - 1);
        stlConexoes[line] = prefix + QString::number(now);
        if (now == 0)
            net->setConnected(false);
    }
}

// A null code opens the full list for a search, any other value the one cycle for a check. Both
// parameters are set each time, since a 'T' left from a search would make every code look
// registered.
void TfrmElabCiclo::openCiclo(const QVariant &code)
{
    qryCiclo->Close();
    if (code.isNull()) {
        qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).Clear();
        qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).setValue(QStringLiteral("T"));
    } else {
        qryCiclo->ParamByName(QStringLiteral("P_CDCARDCICLO")).setValue(code.toString());
        qryCiclo->ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
    }
    qryCiclo->Open();
}

void TfrmElabCiclo::openFiliCust(const QVariant &code)
{
    qryFiliCust->Close();
    if (code.isNull()) {
        qryFiliCust->ParamByName(QStringLiteral("P_CDFILIAL")).Clear();
        qryFiliCust->ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QStringLiteral("T"));
    } else {
        qryFiliCust->ParamByName(QStringLiteral("P_CDFILIAL")).setValue(code.toString());
        // Replaces a 'T' left by an earlier search; otherwise a check would find rows for any
        // code.
        qryFiliCust->ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QString());
    }
    qryFiliCust->Open();
}

// Asks for the patterns of the cycle now in the field, so callers check the cycle first. The
// argument is one pattern code, or 'T' when the search wants the list.
void TfrmElabCiclo::GetServPadr(const QString &padrao)
{
    QJsonValue answer;
    {
        // The inner scope gives the connection reference back before the answer is examined, so an
        // error report does not hold it.
        ServerRef ref;
        using L = fsm::layout::GetServPadr;
        answer = ref.call(QStringLiteral("GetServPadr"),
                          fsm::layout::params<L>({{L::Pattern, padrao}, {L::Cycle, ui->medCdCiclo->text()}}));
    }
    // Loading comes last: if the check of the answer throws, the data set keeps its former rows.
    const QJsonValue data = fsm::CheckResultServ(answer, true, 0);
    cdsServPadr.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

// An empty field is an error only when required is set, which lets the user pass through it while
// still filling in the screen. The name is written after the look-up has succeeded and after the
// code, whose change handler blanks it.
void TfrmElabCiclo::Vd_Ciclo(bool required)
{
    auto refocus = focusOnFailure(ui->medCdCiclo);
    if (fsm::EmptyString(ui->medCdCiclo->text())) {
        if (required)
            failOn(ui->medCdCiclo, QStringLiteral("Ciclo_INF"));
        return;
    }
    ui->medCdCiclo->setText(fsm::Ajusta(ui->medCdCiclo->text(), 5));
    openCiclo(ui->medCdCiclo->text());
    if (qryCiclo->IsEmpty())
        failOn(ui->medCdCiclo, QStringLiteral("Ciclo_NAO_CAD"));
    ui->edtNmCiclo->setText(qryCiclo->dataSet().asString(QStringLiteral("NMCARDCICLO")));
}

// A pattern is looked up within a cycle, so a filled pattern makes the cycle compulsory even when
// required is false. An empty optional pattern returns before that, so leaving the field does not
// demand a cycle.
void TfrmElabCiclo::Vd_CdServPadr(bool required)
{
    auto refocus = focusOnFailure(ui->medPadServ);
    if (fsm::EmptyString(ui->medPadServ->text())) {
        if (required)
            failOn(ui->medPadServ, QStringLiteral("SERV_INF"));
        return;
    }
    ui->medPadServ->setText(fsm::Ajusta(ui->medPadServ->text(), 5));
    Vd_Ciclo(true);
    GetServPadr(ui->medPadServ->text());
    if (cdsServPadr.isEmpty())
        failOn(ui->medPadServ, QStringLiteral("SERV_NAO_CAD"));
    ui->edtNmServico->setText(cdsServPadr.asString(QStringLiteral("NMPADCICLO")));
}

// The branch is optional, so there is no required flag: a blank one passes even on confirm, and
// only a filled one has to exist.
void TfrmElabCiclo::Vd_FiliCust()
{
    auto refocus = focusOnFailure(ui->medCdFiliCust);
    ui->medCdFiliCust->setText(fsm::Ajusta(ui->medCdFiliCust->text(), 4));
    if (fsm::EmptyString(ui->medCdFiliCust->text()))
        return;
    openFiliCust(ui->medCdFiliCust->text());
    if (qryFiliCust->IsEmpty())
        failOn(ui->medCdFiliCust, QStringLiteral("FILI_NAO_CAD"));
    ui->edtNmFiliCust->setText(qryFiliCust->dataSet().asString(QStringLiteral("NMFILIAL")));
}

void TfrmElabCiclo::FormActivate()
{
    fsm::TfrmRotiGeral::FormActivate();
    // The rest is for the first activation only; coming back from another window must not reload
    // the cost types and reset the choice.
    if (!boPrimAtiv)
        return;
    if (fsm::context().Operador.isEmpty()) {
        // Cleared before the message and the close, either of which may activate the screen again.
        boPrimAtiv = false;
        fsm::MensErro(msgPadrao.Msg(QStringLiteral("No_Oper")), false);
        Close();
        return;
    }
    fsm::context().AtualizaLocalCache({QStringLiteral("CARDCICLO"), QStringLiteral("SERVPADR")});
    // Cleared before the server is contacted, so a failure is not repeated at each activation. The
    // cost list then stays empty and sbtConfirmaClick stops at its check.
    boPrimAtiv = false;
    fsm::ActiveShowAvi(0, msgPadrao.Msg(QStringLiteral("getdataserv")));
    // This connection serves only the list below, so it is opened and closed directly instead of
    // being counted, and the guard closes it after a failure too.
    auto done = qScopeGuard([this] {
        fsm::DeactiveShowAvi();
        if (netCustProd->Connected())
            netCustProd->setConnected(false);
    });
    if (!netCustProd->Connected())
        netCustProd->setConnected(true);
    const QStringList tipos = fsm::ListaTipoCusto(*netCustProd);
    ui->cbbTipoCust->clear();
    ui->cbbTipoCust->addItems(tipos);
    // An empty list leaves nothing selected; otherwise the first type is the default.
    ui->cbbTipoCust->setCurrentIndex(tipos.isEmpty() ? -1 : 0);
}

void TfrmElabCiclo::FormClose()
{
    // an editor the planner kept open (Cancelar, or a save that failed) stops the whole
    // close: this screen stays as it is, connections and all
    bool editoresFechados = true;
    {
        // The guard also runs when FechaEditores throws: the flag is still true then, so
        // connections and base class are closed down while the error travels on. Only a plain
        // refusal skips the work.
        auto ends = qScopeGuard([&] {
            if (!editoresFechados)
                return;
            // From here on RestauraElabCiclo no longer brings this screen back, even though the
            // pointer lives until the destructor.
            boElabCriado = false;
            // disconnected whatever the count says
            for (int i = 0; i < 3 && netElabCiclo->Connected(); ++i)
                netElabCiclo->setConnected(false);
            for (int i = 0; i < 3 && netCustProd->Connected(); ++i)
                netCustProd->setConnected(false);
            fsm::TfrmRotiGeral::FormClose();
        });
        try {
            editoresFechados = FechaEditores();
        } catch (const std::exception &) {
            fsm::ShowDetailError(msgPadrao.Msg(QStringLiteral("close_error")),
                                 fsm::exceptionText(std::current_exception()));
            // Thrown again after the report, so the caller learns of the failure; the guard's work
            // follows as the scope unwinds.
            throw;
        }
    }
    // Reached with the flag false only after a refusal, when nothing has been torn down; Abort
    // keeps the caller from going on with the close.
    if (!editoresFechados)
        fsm::Abort();
}

// Patterns are looked up per cycle, so a new cycle code makes the typed pattern stale as well as
// the name.
void TfrmElabCiclo::medCdCicloChange()
{
    ui->edtNmCiclo->clear();
    ui->medPadServ->clear();
}

void TfrmElabCiclo::medCdCicloExit()
{
    // Moving the focus back after a failed check can itself cause an exit; without this test the
    // check would run and complain again.
    if (isRefocusing())
        return;
    Vd_Ciclo(false);
}

void TfrmElabCiclo::medPadServChange()
{
    ui->edtNmServico->clear();
}

void TfrmElabCiclo::medPadServExit()
{
    if (isRefocusing())
        return;
    Vd_CdServPadr(false);
}

void TfrmElabCiclo::medCdFiliCustChange()
{
    ui->edtNmFiliCust->clear();
}

void TfrmElabCiclo::medCdFiliCustExit()
{
    if (isRefocusing())
        return;
    Vd_FiliCust();
}

// Lets Backspace and the digits 0 to 9 through and has the field discard the rest. Backspace is
// tested first because its text is not a digit.
void TfrmElabCiclo::medCdFiliCustKeyPress(QKeyEvent *e, bool &drop)
{
    const QString t = e->text();
    if (e->key() == Qt::Key_Backspace)
        return;
    if (t.size() == 1 && t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9'))
        return;
    drop = true;
}

void TfrmElabCiclo::depReferExit()
{
    if (isRefocusing())
        return;
    // Brings the focus back to the date if the check below fails.
    auto refocus = focusOnFailure(ui->depRefer);
    ui->depRefer->CheckValidDate();
}

void TfrmElabCiclo::btpCicloBeforeSearch()
{
    openCiclo(QVariant());
}

// The code goes in first: its change handler blanks the name and the pattern, so a name written
// earlier would be lost.
void TfrmElabCiclo::btpCicloAfterSearch()
{
    const fsm::DataSet &d = qryCiclo->dataSet();
    ui->medCdCiclo->setText(d.asString(QStringLiteral("CDCARDCICLO")));
    ui->edtNmCiclo->setText(d.asString(QStringLiteral("NMCARDCICLO")));
}

// Without a valid cycle the check fails here and no list is requested; 'T' then asks for the
// patterns of that cycle.
void TfrmElabCiclo::btpServicoBeforeSearch()
{
    Vd_Ciclo(true);
    GetServPadr(QStringLiteral("T"));
}

void TfrmElabCiclo::btpServicoAfterSearch()
{
    ui->medPadServ->setText(cdsServPadr.asString(QStringLiteral("CDPADCICLO")));
    ui->edtNmServico->setText(cdsServPadr.asString(QStringLiteral("NMPADCICLO")));
}

void TfrmElabCiclo::btnPesqFiliCustBeforeSearch()
{
    openFiliCust(QVariant());
}

void TfrmElabCiclo::btnPesqFiliCustAfterSearch()
{
    const fsm::DataSet &d = qryFiliCust->dataSet();
    ui->medCdFiliCust->setText(d.asString(QStringLiteral("CDFILIAL")));
    ui->edtNmFiliCust->setText(d.asString(QStringLiteral("NMFILIAL")));
}

// The checks run in order and the first failure ends the confirm, so the server gets only codes
// that were just looked up. They run again here because a field may still hold text its exit
// handler has not seen.
void TfrmElabCiclo::sbtConfirmaClick()
{
    Vd_Ciclo(true);
    Vd_CdServPadr(true);
    Vd_FiliCust();
    if (ui->cbbTipoCust->currentText().isEmpty())
        failOn(ui->cbbTipoCust, QStringLiteral("TipoCust"));
    QJsonValue answer;
    {
        // The reference is released at the end of this block, before messages are shown or the
        // editor opens.
        ServerRef ref;
        using L = fsm::layout::Gera_Cardapio;
        answer = ref.call(QStringLiteral("Gera_Cardapio"),
                          fsm::layout::params<L>({{L::Cycle, ui->medCdCiclo->text()}, {L::Pattern, ui->medPadServ->text()},
                                                  {L::Operator, fsm::context().Operador}}));
    }
    // anything but an array would otherwise read as success and open an editor on nothing
    if (!answer.isArray())
        fsm::MensErro(msgPadrao.Msg(QStringLiteral("ERRO")));
    // Kept in the member, so the last answer can still be read once this method has ended, even
    // one that carries an error.
    vrGeracao = answer.toArray().toVariantList();
    const QString e = vrGeracao.value(fsm::layout::Gera_Cardapio::Message).toString();
    if (!e.isEmpty()) {
        // The server's text is first tried as a key of the shared message table; if that has no
        // entry, the text itself is shown.
        const QString text = msgPadrao.Msg(e);
        fsm::MensErro(text.isEmpty() ? e : text);
    }
    // Brings forward an editor already open for the same cycle and pattern; otherwise this screen
    // is minimized and a new editor is created.
    AbreCardCiclo();
}

// The nutrition targets, with the pattern typed here brought forward.
void TfrmElabCiclo::sbtMetaNutriClick()
{
    // The pattern goes over as typed, unchecked and possibly empty.
    CriaMetaNutri(cdPadrao());
}

} // namespace pla
