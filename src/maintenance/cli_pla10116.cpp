/*
 * Reads the LOGATUCICLO rows of one list number, shows them in a grid and, when there are some,
 * goes straight on to the report preview. CriaLogCardCiclo builds the form, hands it the number
 * and shows it modally; the first activation then loads the rows through AbreLog. The number must
 * be in stNrLista before that activation, because the query parameter, the report subtitle and the
 * count label are taken from it.
 */
#include "cli_pla10116.h"
#include "ui_cli_pla10116.h"

#include "core/fielddefs.h"
#include "platform/services/busy.h"
#include "platform/widgets/datasource.h"
#include "platform/widgets/dbgrid.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/net/query.h"
#include "platform/report/report.h"

#include <QLabel>
#include <QScopeGuard>

namespace pla {

TfrmLogAtuCiclo *frmLogAtuCiclo = nullptr;

namespace {

const QString kPNrLista = QStringLiteral("P_NRLISTA");


// The menu date as the user reads it, whether the database gives a date or its ISO text.
QString dateText(const fsm::Value &v)
{
    if (v.isNull())
        return {};
    QDate d = v.toDate();
    // Text such as 2024-03-05T00:00:00 is cut to its first ten characters and shows as 05/03/2024;
    // text that is no ISO date shows unchanged.
    if (!d.isValid())
        d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : v.toString();
}

} // namespace

TfrmLogAtuCiclo::TfrmLogAtuCiclo(QWidget *parent)
    : fsm::TfrmDadosGerRel(parent), ui(std::make_unique<Ui::TfrmLogAtuCiclo>())
{
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Log Atualização Ciclo de Cardápio"));
    setScreenCode(QStringLiteral("PLA10116"));
    setHelpContext(12300123);

    qryLogAtuCiclo = new fsm::TADOIBQuery(this, QStringLiteral("qryLogAtuCiclo"));
    // The left join keeps log rows whose CDFILIAL has no match in FILIAL; they show with a blank
    // name.
    qryLogAtuCiclo->setSQL({QStringLiteral("SELECT L.NRSEQLOG, L.CDFILIAL, F.NMFILIAL, L.CDSERVFILI, L.DTCARDAPIO, L.DSLOG"),
                            QStringLiteral("FROM LOGATUCICLO L"),
                            QStringLiteral("LEFT JOIN FILIAL F ON F.CDFILIAL = L.CDFILIAL"),
                            QStringLiteral("WHERE L.NRLISTA = :P_NRLISTA"),
                            QStringLiteral("ORDER BY L.NRSEQLOG")});
    // The three database variants share this one text, so a change to the SQL above reaches them
    // too.
    qryLogAtuCiclo->SQL_ORACLE = qryLogAtuCiclo->SQL_MSSQL = qryLogAtuCiclo->SQL_IB = qryLogAtuCiclo->SQL;
    fsm::DataSet &rows = qryLogAtuCiclo->dataSet();
    rows.setFields({fsm::fieldDef(QStringLiteral("NRSEQLOG"), fsm::FieldType::Integer).label(QStringLiteral("Seq.")).width(5).hidden(),
                    fsm::textField(QStringLiteral("CDFILIAL"), 4).label(QStringLiteral("Filial")).width(6),
                    fsm::textField(QStringLiteral("NMFILIAL"), 30).label(QStringLiteral("Nome")).width(24),
                    fsm::textField(QStringLiteral("CDSERVFILI"), 5).label(QStringLiteral("Serviço")).width(7),
                    fsm::fieldDef(QStringLiteral("DTCARDAPIO"), fsm::FieldType::Date).label(QStringLiteral("Data")).width(12),
                    fsm::textField(QStringLiteral("DSLOG"), 255).label(QStringLiteral("Ocorrência")).width(60)});
    rows.setGetText(QStringLiteral("DTCARDAPIO"), &dateText);

    fsm::ReportDefinition def;
    def.code = QStringLiteral("PLA10x");
    def.title = QStringLiteral("Log Atualização Ciclo de Cardápio");
    def.landscape = true;
    rpddPadrao->setDefinition(def);
    lblCodRel->setText(def.code);
    ui->dbgLog->setReadOnly(true);
    ui->dbgLog->setRowSelect(true);
}

TfrmLogAtuCiclo::~TfrmLogAtuCiclo()
{
    // Clears the global only while it still points here, so the pointer to a newer form survives.
    if (frmLogAtuCiclo == this)
        frmLogAtuCiclo = nullptr;
}

void TfrmLogAtuCiclo::FormCreate()
{
    fsm::TfrmDadosGerRel::FormCreate();
    boPrimAtiv = true;
}

void TfrmLogAtuCiclo::rpddPadraoBeforeGetQueryParams()
{
    if (qryLogAtuCiclo->ExistParam(kPNrLista))
        qryLogAtuCiclo->ParamByName(kPNrLista).setValue(stNrLista);
}

void TfrmLogAtuCiclo::AbreLog()
{
    fsm::BusyCursor busy;
    // Closed first so that Open runs the statement again with the parameter set in between.
    qryLogAtuCiclo->Close();
    rpddPadraoBeforeGetQueryParams();
    qryLogAtuCiclo->Open();
    dtsPadrao->setDataSet(&qryLogAtuCiclo->dataSet());
    ui->dbgLog->setDataSource(dtsPadrao);
    ui->dbgLog->fitColumns();
    rpddPadrao->definition().subtitle = QStringLiteral("Lista %1").arg(stNrLista);
    ui->lblLista->setText(QStringLiteral("Lista %1: %2 ocorrência(s)").arg(stNrLista).arg(qryLogAtuCiclo->dataSet().recordCount()));
}

void TfrmLogAtuCiclo::FormActivate()
{
    fsm::TfrmDadosGerRel::FormActivate();
    // Paints the window now, before the load that follows keeps the event loop waiting.
    repaint();
    if (!boPrimAtiv)
        return;
    // The flag falls before the load, so a later activation, even during the preview or after a
    // failed load, does not open the log again.
    boPrimAtiv = false;
    AbreLog();
    fsm::DataSet *ds = dtsPadrao->dataSet();
    // An empty log skips the preview and leaves the screen showing a count of 0.
    if (ds && ds->active() && !ds->isEmpty()) {
        auto aviOff = qScopeGuard([] { fsm::DeactiveShowAvi(); });
        Preview();
    }
}

void CriaLogCardCiclo(const QString &stNrLista)
{
    // Declared outside the block so the form outlives the busy cursor, which ends before the modal
    // loop starts.
    std::unique_ptr<TfrmLogAtuCiclo> form;
    {
        fsm::BusyCursor busy;
        form = std::make_unique<TfrmLogAtuCiclo>();
        frmLogAtuCiclo = form.get();
        form->ensureCreated();
        form->stNrLista = stNrLista;
    }
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
