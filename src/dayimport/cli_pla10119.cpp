/*
 * Copies the menu of a range of calendar dates into a menu cycle, starting at a cycle day the user
 * picks. The fields are checked in a chain: branch, service, dates, then the first cycle day, from
 * which the last one follows by the length of the date range. Leaving the cycle group loads the
 * dates, dishes and dish-type substitutions, and the arguments used are kept so that the
 * confirmation can tell whether the lists still match the fields. Changing a field empties those
 * that depend on it, so code that fills a field sets its description afterwards. The checks count
 * on failOn not returning.
 */
#include "cli_pla10119.h"

#include "core/fielddefs.h"
#include "core/layouts.h"
#include "core/rpc.h"
#include "core/weekdays.h"
#include "ui_cli_pla10119.h"

#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "platform/services/busy.h"
#include "platform/widgets/controls.h"
#include "platform/services/context.h"
#include "platform/services/cycledays.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbgrid.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/net/netconnection.h"
#include "platform/net/query.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>
#include <QScopeGuard>
#include <optional>

namespace pla {

// Points to the open form without owning it. CriaImportaCardapio sets it and the form's destructor
// clears it.
TfrmImportacaoCardapio *frmImportacaoCardapio = nullptr;

namespace {

const QString kServerCicloCard = QStringLiteral("Pla10100.rdmCicloCard");

const QString kCdFilial = QStringLiteral("CDFILIAL");
const QString kNmFilial = QStringLiteral("NMFILIAL");
const QString kCdServFili = QStringLiteral("CDSERVFILI");
const QString kNmServico = QStringLiteral("NMSERVICO");
const QString kDiaSemana = QStringLiteral("DIASEMANA");
const QString kDtCardapio = QStringLiteral("DTCARDAPIO");
const QString kNmTipoPrat = QStringLiteral("NMTIPOPRAT");
const QString kCdTipoPrat = QStringLiteral("CDTIPOPRAT");
const QString kNrOrdCnfMes = QStringLiteral("NRORDCNFMES");
const QString kCdTipoPratCar = QStringLiteral("CDTIPOPRATCAR");
const QString kNmPratoCar = QStringLiteral("NMPRATOCAR");
const QString kNrCardCiclo = QLatin1String(fsm::kNrCardCiclo);
const QString kNrDiaSemCiclo = QLatin1String(fsm::kNrDiaSemCiclo);


// Stops a dataset operation from within its hook by throwing, with no message shown here. Where
// the user needs a reason, as in cdsSubsTipoPratoBeforePost, the message comes before the throw.
[[noreturn]] void silentAbort()
{
    throw fsm::EAbort();
}

// The menu column as the substitution table holds it: the number without decimals ("3").
QString columnText(const fsm::DataSet &ds)
{
    const fsm::Value v = ds.value(kNrOrdCnfMes);
    if (v.isNull())
        return {};
    // The same field is text in cdsSubsTipoPrato and a number in cdsAuxSubsTipoPrato. Bringing
    // both to one text form is what lets cdsSubsTipoPratoBeforePost compare them.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed();
    // The 'g' format drops trailing zeros, so 3.0 becomes "3" and equals the text held by the
    // substitution table.
    return QString::number(v.toDouble(), 'g', 15);
}

// Fixed-length codes and names come padded with blanks; the blanks are no part of the value.
QString fixedText(const fsm::DataSet &ds, const QString &name)
{
    // Only blanks at the end go: "AB  " becomes "AB", while a leading blank stays. A value made of
    // blanks ends up empty.
    QString s = ds.asString(name);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

} // namespace

// Builds the widgets, field lists, grids and search buttons; opening the lists and the connection
// is left to FormCreate. The handlers are connected near the end, so the initial values set above
// do not run them.
TfrmImportacaoCardapio::TfrmImportacaoCardapio(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmImportacaoCardapio>())
{
    setObjectName(QStringLiteral("frmImportacaoCardapio"));
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Importação do Cardápio do Dia para o Ciclo"));
    loadMessages(QStringLiteral("cli_pla10119"));
    setScreenCode(QStringLiteral("PLA10119"));
    setHelpContext(12300119);


    ui->edtOrigemFilial->setMaxLength(4);
    ui->edtCdServicoOrigem->setMaxLength(5);
    ui->edtIniCiclo->setMaxLength(3);
    for (fsm::TEditPlus *e : {ui->edtOrigemFilial, ui->edtCdServicoOrigem, ui->edtIniCiclo})
        e->setDigitsOnly(true);
    for (QWidget *w : {static_cast<QWidget *>(ui->edtOrigemFilial), static_cast<QWidget *>(ui->edtCdServicoOrigem),
                       static_cast<QWidget *>(ui->edtIniCiclo)})
        fsm::setInfoBackground(w);
    ui->dteIniCardapio->setWeekdayNames(fsm::weekdayNames());
    ui->dteFinCardapio->setWeekdayNames(fsm::weekdayNames());
    // Adding is the mode offered first; sbtConfirmaClick sends "s" when rdbSobrepor is checked and
    // "a" otherwise.
    ui->rdbAcrescentar->setChecked(true);
    // The last cycle day is worked out from the first one and the dates, so there is nothing to
    // search for.
    ui->btpFinCiclo->setEnabled(false);

    netImportaCardapio = new fsm::TNetConnection(this, QStringLiteral("netImportaCardapio"));
    PreparaConexao(*netImportaCardapio, kServerCicloCard);

    qryServicoOrigem = new fsm::TADOIBQuery(this, QStringLiteral("qryServicoOrigem"));
    // One statement serves two uses. With P_TCDSERVFILI equal to T it lists the services of the
    // branch for the search button; with another value it returns just the service whose code was
    // given.
    qryServicoOrigem->setSQL({QStringLiteral("SELECT CDSERVFILI, NMSERVICO"), QStringLiteral(" FROM SERVICO"),
                              QStringLiteral("WHERE (CDFILIAL = :P_CDFILIAL)"),
                              QStringLiteral("  AND ((CDSERVFILI = :P_CDSERVFILI) OR (:P_TCDSERVFILI = 'T'))"),
                              QStringLiteral("ORDER BY "), QStringLiteral("  CDSERVFILI ")});
    // The statement uses no syntax particular to one database, so the three variants share its
    // text.
    qryServicoOrigem->SQL_ORACLE = qryServicoOrigem->SQL_MSSQL = qryServicoOrigem->SQL_IB = qryServicoOrigem->SQL;
    qryServicoOrigem->dataSet().setFields({fsm::textField(kCdServFili, 5).label(QStringLiteral("Código")),
                                           fsm::textField(kNmServico, 20).label(QStringLiteral("Nome"))});
    dtsServicoOrigem = new fsm::DataSource(this, &qryServicoOrigem->dataSet());
    dtsServicoOrigem->setObjectName(QStringLiteral("dtsServicoOrigem"));

    cdsDataCard.setFields({fsm::textField(kDiaSemana, 1), fsm::fieldDef(kDtCardapio, fsm::FieldType::DateTime)});
    for (fsm::DataSet *ds : {&cdsIniCiclo, &cdsVdFinCiclo})
        ds->setFields({fsm::textField(kNrCardCiclo, 3).label(QStringLiteral("Ciclo")).width(5),
                       fsm::textField(kNrDiaSemCiclo, 3).label(QStringLiteral("Dia ")).width(5)});
    // The hidden fields matter too: the whole table goes back to the server as the dates to copy
    // when the user confirms.
    cdsDatas.setFields({fsm::fieldDef(kDtCardapio, fsm::FieldType::DateTime).hidden(),
                        fsm::textField(QStringLiteral("DIASEMCARD"), 3).hidden(), fsm::textField(kNrCardCiclo, 3).hidden(),
                        fsm::textField(kNrDiaSemCiclo, 3).hidden(), fsm::textField(QStringLiteral("DIACICLO"), 20).label(QStringLiteral("Nº do Ciclo")),
                        fsm::textField(QStringLiteral("DIACARDAPIO"), 20).label(QStringLiteral("Dia do Cardápio"))});
    cdsPratoCardapio.setFields({fsm::fieldDef(kDtCardapio, fsm::FieldType::DateTime).hidden(),
                                fsm::textField(kNmTipoPrat, 15).label(QStringLiteral("Tipo Prato")),
                                fsm::textField(QStringLiteral("NMPRATO"), 40).label(QStringLiteral("Prato"))});
    // The first two fields describe the dish type of the cycle; NRORDCNFMES, CDTIPOPRATCAR and
    // NMPRATOCAR together name the menu type chosen for it and are written as a set.
    cdsSubsTipoPrato.setFields({fsm::textField(kNmTipoPrat, 15).label(QStringLiteral("Tipo de Prato do Ciclo")),
                                fsm::textField(kCdTipoPrat, 2).hidden(),
                                fsm::fieldDef(kNrOrdCnfMes, fsm::FieldType::FixedString, 2).hidden(),
                                fsm::fieldDef(kCdTipoPratCar, fsm::FieldType::FixedString, 2).hidden(),
                                fsm::numberField(QStringLiteral("NRSEQCNFCICLO")).hidden(),
                                fsm::fieldDef(kNmPratoCar, fsm::FieldType::FixedString, 15).label(QStringLiteral("Tipo de Prato do Cardápio"))});
    cdsAuxSubsTipoPrato.setFields({fsm::textField(kNmTipoPrat, 15).label(QStringLiteral("Tipo de Prato")), fsm::textField(kCdTipoPrat, 2).hidden(),
                                   fsm::numberField(kNrOrdCnfMes).label(QStringLiteral("Coluna"))});

    dtsIniCiclo = new fsm::DataSource(this, &cdsIniCiclo);
    dtsIniCiclo->setObjectName(QStringLiteral("dtsIniCiclo"));
    dtsDatas = new fsm::DataSource(this, &cdsDatas);
    dtsDatas->setObjectName(QStringLiteral("dtsDatas"));
    dtsPratoCardapio = new fsm::DataSource(this, &cdsPratoCardapio);
    dtsPratoCardapio->setObjectName(QStringLiteral("dtsPratoCardapio"));
    dtsSubsTipoPrato = new fsm::DataSource(this, &cdsSubsTipoPrato);
    dtsSubsTipoPrato->setObjectName(QStringLiteral("dtsSubsTipoPrato"));
    dtsAuxSubsTipoPrato = new fsm::DataSource(this, &cdsAuxSubsTipoPrato);
    dtsAuxSubsTipoPrato->setObjectName(QStringLiteral("dtsAuxSubsTipoPrato"));

    ui->dbgDiaCardCiclo->setDataSource(dtsDatas);
    auto coluna = [](const QString &name, int width, bool readOnly = false) {
        fsm::GridColumn c;
        c.field = name;
        c.width = width;
        c.readOnly = readOnly;
        return c;
    };
    ui->dbgDiaCardCiclo->setColumns(QList<fsm::GridColumn>{coluna(QStringLiteral("DIACARDAPIO"), 18),
                                                       coluna(QStringLiteral("DIACICLO"), 12)});
    ui->dbgDiaCardCiclo->setReadOnly(true);
    ui->dbgDiaCardCiclo->setRowSelect(true);
    ui->dbgTipoPrato->setDataSource(dtsPratoCardapio);
    ui->dbgTipoPrato->setColumns(QList<fsm::GridColumn>{coluna(kNmTipoPrat, 15), coluna(QStringLiteral("NMPRATO"), 24)});
    ui->dbgTipoPrato->setReadOnly(true);
    ui->dbgTipoPrato->setRowSelect(true);
    ui->dbgSelecionaTipoPrato->setDataSource(dtsSubsTipoPrato);
    // The cycle's dish type is fixed, and just the menu type beside it can be changed.
    ui->dbgSelecionaTipoPrato->setColumns(QList<fsm::GridColumn>{coluna(kNmTipoPrat, 15, true), coluna(kNmPratoCar, 15)});
    for (fsm::TDBGrid *g : {ui->dbgDiaCardCiclo, ui->dbgTipoPrato, ui->dbgSelecionaTipoPrato}) {
        g->fitColumns();
        g->horizontalHeader()->setStretchLastSection(true);
    }

    ui->btpOrigemFilial->setEdit(ui->edtOrigemFilial);
    ui->btpOrigemFilial->setTitle(QStringLiteral("Filial"));
    // A search runs in two steps: the hook before it opens the list to choose from, and the hook
    // after it copies the chosen row into the fields. The branch button has no data source yet,
    // because that comes from m_contexto, in FormCreate or right before the search.
    ui->btpOrigemFilial->beforeSearch = [this] { btpOrigemFilialBeforePesq(); };
    ui->btpOrigemFilial->afterSearch = [this] { btpOrigemFilialAfterPesq(); };
    ui->btpServicoOrigem->setEdit(ui->edtCdServicoOrigem);
    ui->btpServicoOrigem->setTitle(QStringLiteral("Serviço"));
    ui->btpServicoOrigem->setEmptyText(QStringLiteral("Não há serviço cadastrado"));
    ui->btpServicoOrigem->setDataSource(dtsServicoOrigem);
    ui->btpServicoOrigem->beforeSearch = [this] { btpServicoOrigemBeforePesq(); };
    ui->btpServicoOrigem->afterSearch = [this] { btpServicoOrigemAfterPesq(); };
    ui->btpIniCiclo->setEdit(ui->edtIniCiclo);
    ui->btpIniCiclo->setTitle(QStringLiteral("Ciclo Inicial"));
    ui->btpIniCiclo->setDataSource(dtsIniCiclo);
    ui->btpIniCiclo->beforeSearch = [this] { btpIniCicloBeforePesq(); };
    ui->btpIniCiclo->afterSearch = [this] { btpIniCicloAfterPesq(); };
    for (fsm::TBtnPesquisa *b : {ui->btpOrigemFilial, ui->btpServicoOrigem, ui->btpIniCiclo})
        b->setToolTip(QStringLiteral("Pesquisar"));

    // the lists only ever show what the server delivered; the substitution table is edited
    // in place, row by row
    cdsDatas.beforeInsert = cdsDatas.beforeEdit = [](fsm::DataSet &) { silentAbort(); };
    cdsPratoCardapio.beforeInsert = cdsPratoCardapio.beforeEdit = [](fsm::DataSet &) { silentAbort(); };
    // Rows may be edited but not added: there is one for each substitution the server delivered.
    // The check before the post keeps typed values to known menu types.
    cdsSubsTipoPrato.beforeInsert = [](fsm::DataSet &) { silentAbort(); };
    cdsSubsTipoPrato.beforePost = [this](fsm::DataSet &) { cdsSubsTipoPratoBeforePost(); };
    cdsDatas.afterScroll = [this](fsm::DataSet &) { cdsDatasAfterScroll(); };

    fsm::connectEvent(ui->edtOrigemFilial, &fsm::TEditPlus::changed, this, &TfrmImportacaoCardapio::edtOrigemFilialChange);
    fsm::connectEvent(ui->edtOrigemFilial, &fsm::TEditPlus::exited, this, &TfrmImportacaoCardapio::edtOrigemFilialExit);
    fsm::connectEvent(ui->edtCdServicoOrigem, &fsm::TEditPlus::changed, this, &TfrmImportacaoCardapio::edtCdServicoOrigemChange);
    fsm::connectEvent(ui->edtCdServicoOrigem, &fsm::TEditPlus::exited, this, &TfrmImportacaoCardapio::edtCdServicoOrigemExit);
    fsm::connectEvent(ui->dteIniCardapio, &fsm::TDateEditPlus::changed, this, &TfrmImportacaoCardapio::dteIniCardapioChange);
    fsm::connectEvent(ui->dteFinCardapio, &fsm::TDateEditPlus::changed, this, &TfrmImportacaoCardapio::dteFinCardapioChange);
    fsm::connectEvent(ui->dteIniCardapio, &fsm::TDateEditPlus::exited, this, &TfrmImportacaoCardapio::dteIniCardapioExit);
    fsm::connectEvent(ui->dteFinCardapio, &fsm::TDateEditPlus::exited, this, &TfrmImportacaoCardapio::dteFinCardapioExit);
    // QLineEdit emits textChanged for setText as well, so days filled in by the code refresh the
    // destination text just as typing does.
    for (QLineEdit *e : {static_cast<QLineEdit *>(ui->edtIniCiclo), ui->edtFinCiclo})
        fsm::connectEvent(e, &QLineEdit::textChanged, this, [this](const QString &) { MostraDestino(); });
    fsm::connectEvent(ui->edtIniCiclo, &fsm::TEditPlus::changed, this, &TfrmImportacaoCardapio::edtIniCicloChange);
    fsm::connectEvent(ui->edtIniCiclo, &fsm::TEditPlus::exited, this, &TfrmImportacaoCardapio::edtIniCicloExit);
    fsm::connectEvent(ui->grbPerCiclo, &fsm::TGroupBox::exited, this, &TfrmImportacaoCardapio::grbPerCicloExit);
    fsm::connectEvent(ui->Panel1, &fsm::TGroupBox::entered, this, &TfrmImportacaoCardapio::Panel1Enter);
    fsm::connectEvent(dtsSubsTipoPrato, &fsm::DataSource::stateChanged, this,
                      &TfrmImportacaoCardapio::dtsSubsTipoPratoStateChange);
    fsm::connectEvent(ui->dbgSelecionaTipoPrato, &fsm::TDBGrid::editButtonClick, this,
                      &TfrmImportacaoCardapio::dbgSelecionaTipoPratoEditButtonClick);
    // Run once by hand, so that the button in the menu type column is there before the first
    // change of state.
    dtsSubsTipoPratoStateChange();
}

TfrmImportacaoCardapio::~TfrmImportacaoCardapio()
{
    // The comparison keeps a form from clearing the pointer when it already belongs to another
    // one.
    if (frmImportacaoCardapio == this)
        frmImportacaoCardapio = nullptr;
    // The datasets outlive the form's widgets (they are destroyed after ui) and tell their
    // data sources they closed: no handler of this screen may hear it.
    for (fsm::DataSource *d : findChildren<fsm::DataSource *>())
        d->disconnect(this);
}

// ---- life cycle

void TfrmImportacaoCardapio::FormCreate()
{
    fsm::TfrmRotiGeral::FormCreate();
    CriaListas();
    // Opened here on its own because CriaListas does not reset the menu types.
    cdsAuxSubsTipoPrato.open();
    if (m_contexto.isOpen())
        ui->btpOrigemFilial->setDataSource(m_contexto.dtsFiliCust());
    // the screen's connection lives outside the shared count, from here to the close
    netImportaCardapio->setConnected(true);
}

void TfrmImportacaoCardapio::FormActivate()
{
    fsm::TfrmRotiGeral::FormActivate();
    const auto &c = fsm::context();
    // In this mode the branch is given by the context: it is filled in, its name looked up, and
    // the field and its button are locked. The name is written last, since setting the code runs
    // edtOrigemFilialChange, which clears it.
    if (c.ModuFili) {
        fsm::TADOIBQuery &qry = m_contexto.qryFiliCust();
        ui->edtOrigemFilial->setText(c.FiliProc);
        qry.Close();
        qry.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(ui->edtOrigemFilial->text());
        qry.ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QString());
        qry.Open();
        ui->edtOrigemFilial->setEnabled(false);
        ui->btpOrigemFilial->setEnabled(false);
        ui->edtNmFilialOrigem->setText(qry.FieldByName(kNmFilial).AsString());
    }
    ShowDiaSemana();
}

void TfrmImportacaoCardapio::FormClose()
{
    // Ends what FormCreate opened, before the base class closes the form.
    netImportaCardapio->setConnected(false);
    fsm::TfrmRotiGeral::FormClose();
}

// ---- helpers

bool TfrmImportacaoCardapio::campoVazio(const QLineEdit *e) const
{
    return fsm::EmptyString(e->text());
}

// The single path to the server for this screen. The answer goes through CheckResultServ before it
// is returned, so callers work with a checked result. The indicator is meant for long calls; the
// others show just the busy cursor.
QJsonValue TfrmImportacaoCardapio::chama(const QString &method, const QVariantList &args, bool indicador)
{
    QJsonValue answer;
    {
        fsm::BusyCursor busy;
        // Built only on request; being optional, it goes away with the cursor at the closing
        // brace, also when the call throws.
        std::optional<fsm::BusyAvi> avi;
        if (indicador)
            avi.emplace();
        ServerRef ref(*netImportaCardapio);
        answer = ref.call(method, args);
    }
    // an error of the server is shown with the screen free again
    return fsm::CheckResultServ(answer, true, 0);
}

void TfrmImportacaoCardapio::ShowDiaSemana()
{
    ui->edtIniDiaCard->setText(fsm::NomeSemana(ui->dteIniCardapio->date()).left(3));
    ui->edtFinDiaCard->setText(fsm::NomeSemana(ui->dteFinCardapio->date()).left(3));
}

// Closes and reopens the three lists that belong to one period, so that rows of an earlier choice
// do not linger.
void TfrmImportacaoCardapio::CriaListas()
{
    for (fsm::DataSet *ds : {&cdsDatas, &cdsPratoCardapio, &cdsSubsTipoPrato}) {
        ds->close();
        ds->open();
    }
}

// ---- source branch

void TfrmImportacaoCardapio::Vd_Filial(bool required)
{
    auto refocus = focusOnFailure(ui->edtOrigemFilial);
    // An empty branch is an error just when required; on a plain exit from the field it is left
    // alone.
    if (campoVazio(ui->edtOrigemFilial) && required)
        failOn(ui->edtOrigemFilial, QStringLiteral("FILI_DEVE_INF"));
    // Brought to the four characters of the code before the lookup, since the query compares with
    // the stored form.
    ui->edtOrigemFilial->setText(fsm::Ajusta(ui->edtOrigemFilial->text(), 4));
    if (campoVazio(ui->edtOrigemFilial))
        return;
    fsm::TADOIBQuery &qry = m_contexto.qryFiliCust();
    // This query is shared with the search button, which leaves it listing the branches. Closing
    // it and setting both parameters again is therefore needed before a lookup of one code.
    qry.Close();
    qry.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(ui->edtOrigemFilial->text());
    qry.ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QString());
    qry.Open();
    if (qry.IsEmpty())
        failOn(ui->edtOrigemFilial, QStringLiteral("FILI_NAO_CAD"));
    ui->edtNmFilialOrigem->setText(qry.FieldByName(kNmFilial).AsString());
}

// Services are looked up under a branch, so a service chosen for the old one loses its meaning and
// goes together with both names.
void TfrmImportacaoCardapio::edtOrigemFilialChange()
{
    ui->edtNmFilialOrigem->clear();
    ui->edtCdServicoOrigem->clear();
    ui->edtNmServico->clear();
}

// Leaving the field checks what was typed but does not demand a value; that is left to the later
// steps, which call Vd_Filial with true.
void TfrmImportacaoCardapio::edtOrigemFilialExit()
{
    if (ignoresFieldExit())
        return;
    Vd_Filial(false);
}

void TfrmImportacaoCardapio::btpOrigemFilialBeforePesq()
{
    fsm::TADOIBQuery &qry = m_contexto.qryFiliCust();
    ui->btpOrigemFilial->setDataSource(m_contexto.dtsFiliCust());
    qry.Close();
    qry.ParamByName(QStringLiteral("P_CDFILIAL")).Clear();
    // T asks for the list of branches, so the code parameter is cleared; Vd_Filial sets both the
    // other way round.
    qry.ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QStringLiteral("T"));
    qry.Open();
}

void TfrmImportacaoCardapio::btpOrigemFilialAfterPesq()
{
    const fsm::TADOIBQuery &qry = m_contexto.qryFiliCust();
    const QString nome = qry.FieldByName(kNmFilial).AsString();
    ui->edtOrigemFilial->setText(qry.FieldByName(kCdFilial).AsString());   // clears the name
    ui->edtNmFilialOrigem->setText(nome);
}

// ---- source service

void TfrmImportacaoCardapio::Vd_CdServico(bool required)
{
    // its messages inform and let the caller go on with what the field then holds
    if (campoVazio(ui->edtCdServicoOrigem)) {
        // Unlike the branch check, an empty service brings at most a message and the method
        // returns normally, so callers cannot take a service for granted afterwards.
        if (required) {
            focusField(ui->edtCdServicoOrigem);
            fsm::MensErro(Msg(QStringLiteral("SERV_INF_DEVE")), false);
        }
        return;
    }
    ui->edtCdServicoOrigem->setText(fsm::Ajusta(ui->edtCdServicoOrigem->text(), 5));
    qryServicoOrigem->Close();
    qryServicoOrigem->ParamByName(QStringLiteral("P_CDFILIAL")).setValue(ui->edtOrigemFilial->text());
    qryServicoOrigem->ParamByName(QStringLiteral("P_CDSERVFILI")).setValue(ui->edtCdServicoOrigem->text());
    // The query tests this parameter for T alone; X makes that test fail and leaves the comparison
    // with the code to decide.
    qryServicoOrigem->ParamByName(QStringLiteral("P_TCDSERVFILI")).setValue(QStringLiteral("X"));
    qryServicoOrigem->Open();
    if (qryServicoOrigem->IsEmpty()) {
        focusField(ui->edtCdServicoOrigem);
        fsm::MensErro(Msg(QStringLiteral("SERV_NAO_CAD")), false);
    }
    // A code that was not found keeps its place in the field, but with an empty name beside it.
    ui->edtNmServico->setText(qryServicoOrigem->IsEmpty() ? QString() : qryServicoOrigem->FieldByName(kNmServico).AsString());
}

void TfrmImportacaoCardapio::edtCdServicoOrigemChange()
{
    ui->edtNmServico->clear();
}

void TfrmImportacaoCardapio::edtCdServicoOrigemExit()
{
    if (ignoresFieldExit())
        return;
    Vd_CdServico(false);
}

void TfrmImportacaoCardapio::btpServicoOrigemBeforePesq()
{
    qryServicoOrigem->Close();
    qryServicoOrigem->ParamByName(QStringLiteral("P_CDFILIAL")).setValue(ui->edtOrigemFilial->text());
    // The value of this parameter has no effect here, because the T in the next one makes the
    // condition true for every service of the branch.
    qryServicoOrigem->ParamByName(QStringLiteral("P_CDSERVFILI")).setValue(QStringLiteral("T"));
    qryServicoOrigem->ParamByName(QStringLiteral("P_TCDSERVFILI")).setValue(QStringLiteral("T"));
    qryServicoOrigem->Open();
}

void TfrmImportacaoCardapio::btpServicoOrigemAfterPesq()
{
    // Setting the code runs edtCdServicoOrigemChange, which clears the name, so the name is kept
    // aside and written last.
    const QString nome = qryServicoOrigem->FieldByName(kNmServico).AsString();
    ui->edtCdServicoOrigem->setText(qryServicoOrigem->FieldByName(kCdServFili).AsString());
    ui->edtNmServico->setText(nome);
}

// ---- menu period

void TfrmImportacaoCardapio::dteIniCardapioChange()
{
    // the last date is entered after the first, and the cycle days follow from both
    ui->dteFinCardapio->clear();
    // Emptying the first cycle day also runs edtIniCicloChange, which closes the lists loaded for
    // the old period.
    ui->edtIniCiclo->clear();
    ui->edtNmIniCiclo->clear();
    ui->edtFinCiclo->clear();
    ui->edtNmFinCiclo->clear();
    ShowDiaSemana();
}

void TfrmImportacaoCardapio::dteFinCardapioChange()
{
    // The cycle days stay as they are here. sbtConfirmaClick works out the last day again and
    // compares the list arguments, so a changed end date is noticed there.
    ShowDiaSemana();
}

void TfrmImportacaoCardapio::dteIniCardapioExit()
{
    if (ignoresFieldExit())
        return;
    ui->dteIniCardapio->CheckValidDate();
}

void TfrmImportacaoCardapio::dteFinCardapioExit()
{
    if (ignoresFieldExit())
        return;
    ui->dteFinCardapio->CheckValidDate();
}

// Checks the period and loads its menu into cdsDataCard, from which GetIniCiclo takes the weekday.
// Both dates are demanded whatever the argument says. Since it asks the server, the branch and
// service should have been checked and padded before.
void TfrmImportacaoCardapio::Vd_DataCard(bool required)
{
    Q_UNUSED(required);
    const QDate ini = ui->dteIniCardapio->date();
    const QDate fin = ui->dteFinCardapio->date();
    if (!ini.isValid())
        failOn(ui->dteIniCardapio, QStringLiteral("Data_Vazia"));
    if (!fin.isValid())
        failOn(ui->dteFinCardapio, QStringLiteral("Data_Vazia"));
    if (fsm::PriDiaMes(ini) != fsm::PriDiaMes(fin))
        failOn(ui->dteIniCardapio, QStringLiteral("MES_CARD"));
    // Reached only by two dates of one month: from the 10th to the 5th of March stops here, while
    // dates of different months have stopped at the check above.
    if (fin < ini)
        failOn(ui->dteIniCardapio, QStringLiteral("Data_Maior"));
    using L = fsm::layout::getCardapioData;
    const QJsonValue data = chama(QStringLiteral("getCardapioData"),
                                  fsm::layout::params<L>({{L::Branch, ui->edtOrigemFilial->text()},
                                                          {L::Service, ui->edtCdServicoOrigem->text()},
                                                          {L::From, ini}, {L::To, fin}}));
    cdsDataCard.loadPacket(fsm::Packet::fromJson(data.toObject()));
    // With ModuFili set the branch field is disabled and cannot take the focus, so the service
    // field gets it instead.
    if (cdsDataCard.isEmpty())
        failOn(fsm::context().ModuFili ? static_cast<QWidget *>(ui->edtCdServicoOrigem)
                                       : static_cast<QWidget *>(ui->edtOrigemFilial),
               QStringLiteral("SEM_CARD"));
}

// ---- cycle period

void TfrmImportacaoCardapio::GetIniCiclo()
{
    // Read from the current row of cdsDataCard, so Vd_DataCard must have run for the present
    // dates. Text that is no number would give 0.
    const int weekday = cdsDataCard.asString(kDiaSemana).toInt();
    using L = fsm::layout::GetIniCiclo;
    const QJsonValue data = chama(QStringLiteral("GetIniCiclo"),
                                  fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo},
                                                          {L::Weekday, weekday}}));
    cdsIniCiclo.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

void TfrmImportacaoCardapio::GetVdFinCiclo()
{
    // The cycle period is as long as the date period: starting on cycle day 3 with dates from the
    // 10th to the 14th gives 3 + 4 = 7 as the last day.
    const double last = double(fsm::CycleDayNumber(ui->edtIniCiclo->text()))
                        + double(ui->dteIniCardapio->date().daysTo(ui->dteFinCardapio->date()));
    using L = fsm::layout::GetVdFinCiclo;
    const QJsonValue data = chama(QStringLiteral("GetVdFinCiclo"),
                                  fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::DayNumber, last},
                                                          {L::Pattern, stCdPadCiclo}}));
    // An empty answer means that the cycle has no such last day. Callers test for it before they
    // show or use the result.
    cdsVdFinCiclo.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

void TfrmImportacaoCardapio::MostraFinCiclo()
{
    ui->edtFinCiclo->setText(cdsVdFinCiclo.asString(kNrCardCiclo));
    ui->edtNmFinCiclo->setText(cdsVdFinCiclo.asString(kNrDiaSemCiclo));
}

void TfrmImportacaoCardapio::MostraDestino()
{
    const int first = fsm::CycleDayNumber(ui->edtIniCiclo->text()), last = fsm::CycleDayNumber(ui->edtFinCiclo->text());
    // A last day before the first is passed on as 0: days 5 and 9 give 5 and 9, but 5 and 3 give 5
    // and 0. That happens while one of the fields has been changed and the other not yet.
    ui->lblDestino->setText(TextoDestino(*this, stCdCardCiclo, stCdPadCiclo, first, last >= first ? last : 0));
}

void TfrmImportacaoCardapio::edtIniCicloChange()
{
    // The lists belong to the old first day. Closed, they are no longer active, and
    // sbtConfirmaClick then counts no substitutions and refuses to go on.
    for (fsm::DataSet *ds : {&cdsDatas, &cdsPratoCardapio, &cdsSubsTipoPrato})
        ds->close();
    ui->edtNmIniCiclo->clear();
    ui->edtFinCiclo->clear();
    ui->edtNmFinCiclo->clear();
}

void TfrmImportacaoCardapio::edtIniCicloExit()
{
    if (ignoresFieldExit() || campoVazio(ui->edtIniCiclo))
        return;
    // a failure empties the field, and with it the lists, as typing does
    auto clearOnFailure = qScopeGuard([this] { ui->edtIniCiclo->clear(); });
    // The order matters: the service is looked up under the branch, the dates under both, and the
    // first cycle days need the weekday that the dates bring.
    Vd_Filial(true);
    Vd_CdServico(true);
    Vd_DataCard(false);
    GetIniCiclo();
    // Done before the weekday is written, because a text changed by the normalizing runs
    // edtIniCicloChange, which clears the fields beside it.
    ui->edtIniCiclo->setText(fsm::NormalizeCycleDay(ui->edtIniCiclo->text()));
    // A successful search also makes the found row current, and the weekday is read from that row.
    if (!fsm::LocateCycleDay(cdsIniCiclo, ui->edtIniCiclo->text()))
        failOn(ui->edtIniCiclo, QStringLiteral("Ini_N_Exist"));
    ui->edtNmIniCiclo->setText(cdsIniCiclo.asString(kNrDiaSemCiclo));
    GetVdFinCiclo();
    // A missing last day is no failure at this point; the last-day field just stays empty.
    // Panel1Enter and sbtConfirmaClick report it.
    if (!cdsVdFinCiclo.isEmpty())
        MostraFinCiclo();
    // Past this point every check has succeeded, and the day typed may stay in the field.
    clearOnFailure.dismiss();
}

void TfrmImportacaoCardapio::btpIniCicloBeforePesq()
{
    // The list of first days depends on branch, service and dates, so these are checked before it
    // is offered. A failed check leaves the method before the list is loaded.
    Vd_Filial(true);
    Vd_CdServico(true);
    Vd_DataCard(false);
    CriaListas();
    GetIniCiclo();
}

void TfrmImportacaoCardapio::btpIniCicloAfterPesq()
{
    // Both values are read before the field is set, since the change handler empties the weekday
    // field.
    const QString dia = cdsIniCiclo.asString(kNrCardCiclo);
    const QString semana = cdsIniCiclo.asString(kNrDiaSemCiclo);
    ui->edtIniCiclo->setText(dia);   // clears the weekday and the last day
    ui->edtNmIniCiclo->setText(semana);
    GetVdFinCiclo();
    // Here a missing last day is an error at once, unlike on leaving the field by hand.
    if (cdsVdFinCiclo.isEmpty())
        failOn(ui->dteIniCardapio, QStringLiteral("CICLO_INV"));
    MostraFinCiclo();
}

void TfrmImportacaoCardapio::VdCicloInformado()
{
    // Judges by the last answer of GetVdFinCiclo and does not ask the server again.
    if (cdsVdFinCiclo.isEmpty())
        failOn(ui->dteIniCardapio, QStringLiteral("CICLO_INV"));
}

void TfrmImportacaoCardapio::grbPerCicloExit()
{
    if (ignoresFieldExit())
        return;
    // An incomplete cycle period loads nothing and says nothing; the user may be leaving the group
    // to correct another field.
    if (cdsVdFinCiclo.isEmpty() || fsm::CycleDayNumber(ui->edtIniCiclo->text()) <= 0
        || fsm::CycleDayNumber(ui->edtFinCiclo->text()) <= 0)
        return;
    // Taken once, so that the arguments remembered below are exactly those the server was asked
    // with.
    const QVariantList args = argsListas();
    const QJsonValue data = chama(QStringLiteral("GetPratos"), args);
    using L = fsm::layout::GetPratos;
    const QJsonArray packets = data.toArray();
    // The packets are picked by position, so a shorter answer is refused before any of the lists
    // is touched.
    if (packets.size() < L::AnswerSize)
        throw fsm::UserError(QStringLiteral("Resposta inválida do servidor ao buscar os pratos do cardápio."));
    // the dishes first, so that the first date's scroll finds them
    cdsPratoCardapio.loadPacket(fsm::Packet::fromJson(packets.at(L::Dishes).toObject()));
    cdsSubsTipoPrato.loadPacket(fsm::Packet::fromJson(packets.at(L::Substitutions).toObject()));
    cdsAuxSubsTipoPrato.loadPacket(fsm::Packet::fromJson(packets.at(L::MenuTypes).toObject()));
    cdsDatas.loadPacket(fsm::Packet::fromJson(packets.at(L::Dates).toObject()));
    // Remembered after the four loads; an exception on the way leaves the earlier arguments in
    // place.
    m_argsListas = fsm::rpcArguments(args);
    // Called directly so that the dish filter matches the current date whatever scrolls the
    // loading caused, also when there are no dates.
    cdsDatasAfterScroll();
}

// Gathers every field the lists are asked with. sbtConfirmaClick compares this set with the
// remembered one, so a new input to the lists must be added here or a change in it goes unnoticed.
QVariantList TfrmImportacaoCardapio::argsListas() const
{
    using L = fsm::layout::GetPratos;
    return fsm::layout::params<L>({{L::Branch, ui->edtOrigemFilial->text()}, {L::Pattern, stCdPadCiclo},
                                   {L::Cycle, stCdCardCiclo}, {L::From, ui->dteIniCardapio->date()},
                                   {L::To, ui->dteFinCardapio->date()},
                                   {L::FirstDay, fsm::CycleDayNumber(ui->edtIniCiclo->text())},
                                   {L::LastDay, fsm::CycleDayNumber(ui->edtFinCiclo->text())},
                                   {L::Service, ui->edtCdServicoOrigem->text()}});
}

void TfrmImportacaoCardapio::Panel1Enter()
{
    if (ignoresFieldExit())
        return;
    // Repeats the chain before the user works in this panel, this time demanding a branch and a
    // last cycle day. The service check may only show its message and go on.
    Vd_Filial(true);
    Vd_CdServico(true);
    Vd_DataCard(false);
    VdCicloInformado();
}

void TfrmImportacaoCardapio::cdsDatasAfterScroll()
{
    if (!cdsPratoCardapio.active())
        return;
    // The filter is switched off while its text changes and on again at the end, so the list is
    // refiltered once with the complete condition.
    cdsPratoCardapio.setFiltered(false);
    if (!cdsDatas.active() || cdsDatas.isEmpty()) {
        // Without a current date the condition still stands; leaving the filter off would show the
        // dishes of the whole period.
        cdsPratoCardapio.setFilter(QStringLiteral("DTCARDAPIO = ''"));
    } else {
        // The date field has the same type in both tables, so the text taken from one serves as
        // the value to compare in the other.
        QString date = cdsDatas.asString(kDtCardapio);
        date.replace(QLatin1Char('\''), QStringLiteral("''"));
        cdsPratoCardapio.setFilter(QStringLiteral("DTCARDAPIO = '") + date + QLatin1Char('\''));
    }
    cdsPratoCardapio.setFiltered(true);
}

// ---- dish-type substitution

void TfrmImportacaoCardapio::dtsSubsTipoPratoStateChange()
{
    const int col = fsm::IndiceCol(ui->dbgSelecionaTipoPrato, kNmPratoCar);
    // This runs on every change of state of the table; the test avoids setting the button again
    // once it is there.
    if (col >= 0 && !ui->dbgSelecionaTipoPrato->column(col).ellipsis)
        ui->dbgSelecionaTipoPrato->setEllipsisColumn(col, true);
}

void TfrmImportacaoCardapio::dbgSelecionaTipoPratoEditButtonClick()
{
    if (!cdsSubsTipoPrato.active() || cdsSubsTipoPrato.isEmpty())
        return;
    if (!fsm::Pesquisar(dtsAuxSubsTipoPrato, Msg(QStringLiteral("TIPO_PRATO")), false, true))
        return;
    // A row the user is already typing in stays in its edit; starting one is needed only from the
    // browse state.
    if (cdsSubsTipoPrato.state() == fsm::DataSet::State::Browse)
        cdsSubsTipoPrato.edit();
    // The three values are set before the post, because cdsSubsTipoPratoBeforePost accepts a row
    // only when code, column and name agree with one and the same menu type.
    cdsSubsTipoPrato.setValue(kNrOrdCnfMes, columnText(cdsAuxSubsTipoPrato));
    cdsSubsTipoPrato.setValue(kCdTipoPratCar, cdsAuxSubsTipoPrato.asString(kCdTipoPrat));
    cdsSubsTipoPrato.setValue(kNmPratoCar, cdsAuxSubsTipoPrato.asString(kNmTipoPrat));
    cdsSubsTipoPrato.post();
}

void TfrmImportacaoCardapio::cdsSubsTipoPratoBeforePost()
{
    // The three fields have a fixed length and may carry padding, which would make equal values
    // differ. They are compared without it.
    const QString tipo = fixedText(cdsSubsTipoPrato, kCdTipoPratCar);
    const QString coluna = fixedText(cdsSubsTipoPrato, kNrOrdCnfMes);
    const QString nome = fixedText(cdsSubsTipoPrato, kNmPratoCar);
    fsm::DataSet &aux = cdsAuxSubsTipoPrato;
    if (aux.active()) {
        for (int i = 0, n = aux.recordCount(); i < n; ++i) {
            // The search moves the current row of the menu types and leaves it on the match;
            // nothing here puts it back.
            aux.setRecNo(i);
            if (aux.asString(kCdTipoPrat) == tipo && columnText(aux) == coluna && aux.asString(kNmTipoPrat) == nome) {
                // The values are written back from the list, so the row is posted with the list's
                // own text and not with the padded or typed one.
                cdsSubsTipoPrato.setValue(kNrOrdCnfMes, columnText(aux));
                cdsSubsTipoPrato.setValue(kCdTipoPratCar, aux.asString(kCdTipoPrat));
                cdsSubsTipoPrato.setValue(kNmPratoCar, aux.asString(kNmTipoPrat));
                return;
            }
        }
    }
    // No menu type fits, or the list is not open. The message is shown first, then the exception
    // stops the post.
    fsm::MensErro(Msg(QStringLiteral("Tipo_Prat_N_Exist")));
    throw fsm::EAbort();
}

// ---- confirmation

void TfrmImportacaoCardapio::sbtConfirmaClick()
{
    // Enter confirms from any field, so the branch may not have been through its own exit:
    // the full check pads and looks it up before the service is looked up under it
    Vd_Filial(true);
    // An empty service is let through here; a filled one is padded and looked up.
    Vd_CdServico(false);
    Vd_DataCard(false);

    if (campoVazio(ui->edtIniCiclo))
        failOn(ui->edtIniCiclo, QStringLiteral("CICLO_SEM"));
    ui->edtIniCiclo->setText(fsm::NormalizeCycleDay(ui->edtIniCiclo->text()));
    // Needs the row that Vd_DataCard has just loaded. The first cycle days are fetched again
    // because the dates may have changed since the field was left.
    GetIniCiclo();
    if (!fsm::LocateCycleDay(cdsIniCiclo, ui->edtIniCiclo->text()))
        failOn(ui->edtIniCiclo, QStringLiteral("Ini_N_Exist"));
    // setting the day again empties the lists; only the weekday beside it is refreshed here
    ui->edtNmIniCiclo->setText(cdsIniCiclo.asString(kNrDiaSemCiclo));
    GetVdFinCiclo();
    if (cdsVdFinCiclo.isEmpty())
        failOn(ui->dteIniCardapio, QStringLiteral("CICLO_INV"));
    MostraFinCiclo();
    // Lists loaded for another branch, service or period would import the wrong dates:
    // they are loaded again and the user reviews the substitution before confirming.
    if (cdsDatas.active() && fsm::rpcArguments(argsListas()) != m_argsListas) {
        // Reloading also remembers the new arguments, so the next confirmation finds them equal
        // and goes past this point unless a field changes again.
        grbPerCicloExit();
        failOn(ui->dbgSelecionaTipoPrato, QStringLiteral("Listas_Recarregadas"));
    }

    int semTipo = 0;
    int linhas = 0;
    if (cdsSubsTipoPrato.active()) {
        // Settles a row still being edited, so that the count below sees the values that will be
        // sent.
        cdsSubsTipoPrato.checkBrowseMode();
        linhas = cdsSubsTipoPrato.recordCount();
        const int tipo = cdsSubsTipoPrato.fieldIndex(kCdTipoPratCar);
        for (int i = 0; i < linhas; ++i)
            if (fsm::EmptyString(cdsSubsTipoPrato.valueAt(i, tipo).toString()))
                ++semTipo;
    }
    // Refused when no row has a menu type: 5 rows with 5 blanks stop here, 5 rows with 4 blanks go
    // on. Closed or empty lists give 0 == 0 and stop here as well.
    if (semTipo == linhas)
        failOn(ui->dbgSelecionaTipoPrato, QStringLiteral("TIPOPRAT_CARD"));

    const QString modo = ui->rdbSobrepor->isChecked() ? QStringLiteral("s") : QStringLiteral("a");
    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Conf_Imp"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    // the server copies every dish of the period in one go: the indicator shows meanwhile
    using L = fsm::layout::SetCopiaCardapio;
    // Both tables are sent whole, so rows without a menu type travel too. The message after the
    // call is reached only when chama returns without an exception.
    chama(QStringLiteral("SetCopiaCardapio"),
          fsm::layout::params<L>({{L::Branch, ui->edtOrigemFilial->text()}, {L::Service, ui->edtCdServicoOrigem->text()},
                                  {L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo},
                                  {L::Dates, cdsDatas.data().toJson()},
                                  {L::Substitutions, cdsSubsTipoPrato.data().toJson()}, {L::Mode, modo}}),
          true);
    fsm::MessageDlg(Msg(QStringLiteral("Imp_Real")), fsm::MsgKind::Information, fsm::mbOK);
}

// Opens the screen for one cycle and pattern and comes back when it is closed. The form is owned
// here and destroyed on return, which also resets the global pointer.
void CriaImportaCardapio(const QString &stCdCardCiclo, const QString &stCdPadCiclo)
{
    auto form = std::make_unique<TfrmImportacaoCardapio>();
    frmImportacaoCardapio = form.get();
    // Cycle and pattern are set before anything is shown or created, since the title, the
    // destination text and the server calls all read them.
    form->stCdCardCiclo = stCdCardCiclo;
    form->stCdPadCiclo = stCdPadCiclo;
    MostraCicloNoTitulo(*form, stCdCardCiclo, stCdPadCiclo);
    form->MostraDestino();
    form->ensureCreated();
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
