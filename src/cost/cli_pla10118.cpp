/*
 * Shows, in a modal read-only form, the costs a server computes for a range of days of one cycle.
 * CriaAnaliseCusto stores the cycle in the globals and opens the form; FormCreate connects, loads
 * the cycle's days and sets m_ready, without which no page is fetched. Leaving the header or
 * changing page leads to BuscaDadosAba, which checks the range and fetches the active page's lists
 * unless a stored FetchKey shows they are loaded. On the dish page, the current day narrows the
 * dishes and the current dish chooses the products. Chart and report use the loaded lists.
 */
#include "cli_pla10118.h"
#include "ui_cli_pla10118.h"

#include "core/fielddefs.h"
#include "core/layouts.h"
#include "frame/modulecontext.h"
#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/widgets/controls.h"
#include "platform/services/cycledays.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/net/netconnection.h"
#include "platform/widgets/pictures.h"
#include "platform/net/query.h"
#include "platform/services/routines.h"
#include "platform/report/report.h"
#include "platform/widgets/barchart.h"
#include "platform/widgets/search.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <functional>

namespace pla {

// CriaAnaliseCusto fills these five texts before it constructs the form; FormCreate and costRange
// read them afterwards. Being globals, they serve one analysis at a time.
QString stCdFilAuxPrato;
QString stCodCiclo;
QString stCodPadCiclo;
QString stFiliCusto;
QString stNmFiliCusto;
// Set in FormCreate from the editor's context and sent with each fetch of costs, so it must be
// known before the first BuscaDadosAba.
int intTipoCusto = 0;
// Stays 0 until FormCreate has loaded the day list. diaFinal uses it when no range is typed, and
// BuscaDadosAba stops while it is below 1.
int intUltimoDiaCiclo = 0;
TfrmAnaliseCusto *frmAnaliseCusto = nullptr;

namespace {

const QString kServerAnaliseCusto = QStringLiteral("PLA10100.rdmCicloCard");
const QString kQtdeFormat = QStringLiteral("#,###,##0.00000");


// The cost types whose costs come from supplier quotations: only they can be out of date.
bool usaCotacao(int tipoCusto)
{
    return tipoCusto == 6 || tipoCusto == 44 || tipoCusto == 48;
}

// Counts a scope: the dataset events it causes are the caller's to follow up.
auto counting(int &n)
{
    // Counting instead of setting a flag lets scopes nest. The caller must keep the returned guard
    // in a named variable, otherwise the count drops again at once; n must outlive the guard. The
    // guard also counts down when a fetch throws.
    ++n;
    return qScopeGuard([&n] { --n; });
}

} // namespace

// Builds the parts that need no server: widgets, fields, grids, menus and event connections. The
// connection is prepared here but opened in FormCreate, and m_ready is set there too, so events
// raised in between fetch nothing.
TfrmAnaliseCusto::TfrmAnaliseCusto(QWidget *parent)
    : fsm::TfrmPadrao(parent), ui(std::make_unique<Ui::TfrmAnaliseCusto>())
{
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Análise de Custos"));
    loadMessages(QStringLiteral("cli_pla10118"));
    setScreenCode(QStringLiteral("PLA10118"));
    setHelpContext(12300118);
    setObjectName(QStringLiteral("frmAnaliseCusto"));


    // A read-only screen: none of the base's commands applies, closing is the window's own
    // (and Esc).
    for (QToolButton *b : {sbtConfirmar, sbtCancelar, sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar,
                           sbtAjuda, sbtFechar})
        b->hide();
    for (QToolButton *b : {sbtAjuda, sbtFechar})
        b->setEnabled(false);
    mnuIncluir->setVisible(false);
    mnuExcluir->setVisible(false);
    // A disabled QAction is triggered neither from a menu nor by a shortcut, so these commands
    // cannot be reached by another way than the hidden buttons.
    for (QAction *a : {mnuConfirmar, mnuCancelar, mnuAlterar, mnuProcurar})
        a->setEnabled(false);

    addToMenuPanel(ui->panDadosCusto);
    // From here on the pages of the designed form are reached through pgcPadrao: BuscaDadosAba and
    // MontaRelatorio compare its active page with the ui pages.
    adoptPages(ui->pgcAnalise);
    addToNavigatorPanel(ui->lblCustoCiclo);
    addToNavigatorPanel(ui->dbeCustoPerCapita);
    ui->lblCustoCiclo->setContentsMargins(12, 0, 4, 0);
    // Tab runs from the branch to the first day, the last day and then the pages. The last step
    // leaves the header, which is what starts a fetch through headerFocusChanged.
    setTabOrder(ui->edtCdFilial, ui->edtCdIniCiclo);
    setTabOrder(ui->edtCdIniCiclo, ui->edtCdFinCiclo);
    setTabOrder(ui->edtCdFinCiclo, pgcPadrao);

    // header
    // the cost branch may be typed over: its text is the branch of every fetch
    ui->edtCdFilial->setEditMask(QStringLiteral(">aaaa;0; "));
    ui->edtCdFilial->setMaxLength(4);
    // The background takes the window's colour, so these boxes look like labels. That is
    // appearance only; it does not make them read-only.
    for (QLineEdit *e : {static_cast<QLineEdit *>(ui->edtCdFilial), ui->edtNmFilial, ui->edtTipoCusto, ui->edtNmCicloIni, ui->edtNmFinCiclo}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        e->setPalette(p);
    }
    ui->dteDataReferencia->setShowWeekday(true);
    for (fsm::TEditPlus *e : {ui->edtCdIniCiclo, ui->edtCdFinCiclo}) {
        e->setMaxLength(fsm::kCycleDayLength);
        e->setDigitsOnly(true);
    }

    // The fields come before the data sources and grids below, because the grids choose their
    // columns by field name.
    defineFields();
    defineNutritionFields();
    // Both search buttons share this one source, and their handlers take the chosen day from the
    // current row of cdsPeriodoCiclo.
    dtsPeriodoCiclo = new fsm::DataSource(this, &cdsPeriodoCiclo);
    dtsPeriodoCiclo->setObjectName(QStringLiteral("dtsPeriodoCiclo"));
    ui->btpCicloIni->setEdit(ui->edtCdIniCiclo);
    ui->btpFinCiclo->setEdit(ui->edtCdFinCiclo);
    for (fsm::TBtnPesquisa *b : {ui->btpCicloIni, ui->btpFinCiclo}) {
        b->setTitle(QStringLiteral("Nº do Ciclo"));
        b->setToolTip(QStringLiteral("Pesquisar"));
        b->setDataSource(dtsPeriodoCiclo);
    }
    ui->btpCicloIni->afterSearch = [this] { btpCicloIniAfterPesq(); };
    ui->btpFinCiclo->afterSearch = [this] { btpFinCicloAfterPesq(); };

    setupGrids();
    setupNutritionGrids();

    // Imprimir: the preview at a click (and Ctrl+P), the PDF and the chart's PNG in its menu
    rpdAnalise = new fsm::TReportDesigner(this);
    rpdAnalise->setObjectName(QStringLiteral("rpdAnalise"));
    mnuVisualizar = new QAction(Msg(QStringLiteral("Rel_Visualizar")), this);
    mnuVisualizar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuVisualizar->setShortcutContext(Qt::WindowShortcut);
    mnuGravaPdf = new QAction(Msg(QStringLiteral("Rel_GravarPdf")), this);
    mnuGravaGrafico = new QAction(Msg(QStringLiteral("Grafico_Gravar")), this);
    // A window shortcut works through the widgets its action belongs to. Adding the action to the
    // form itself makes Ctrl+P work without the print menu being open.
    addAction(mnuVisualizar);
    auto *menuImprimir = new QMenu(sbtImprimir);
    menuImprimir->addActions({mnuVisualizar, mnuGravaPdf, mnuGravaGrafico});
    sbtImprimir->setMenu(menuImprimir);
    // This mode keeps the button's own click apart from the arrow, which alone opens the menu.
    sbtImprimir->setPopupMode(QToolButton::MenuButtonPopup);
    sbtImprimir->setToolTip(Msg(QStringLiteral("Rel_Visualizar")));
    fsm::connectEvent(mnuVisualizar, &QAction::triggered, this, &TfrmAnaliseCusto::sbtImprimirClick);
    fsm::connectEvent(mnuGravaPdf, &QAction::triggered, this, &TfrmAnaliseCusto::mnuGravaPdfClick);
    fsm::connectEvent(mnuGravaGrafico, &QAction::triggered, this, &TfrmAnaliseCusto::mnuGravaGraficoClick);

    // the day costs' chart beside their table
    ui->grfCustoDia->setTitle(Msg(QStringLiteral("Grafico_Titulo")));
    ui->grfCustoDia->setAverageLabel(Msg(QStringLiteral("Grafico_Media")));
    ui->grfCustoDia->setEmptyText(Msg(QStringLiteral("Grafico_Vazio")));
    ui->grfCustoDia->setSaveText(Msg(QStringLiteral("Grafico_Gravar")));
    // The factors share out extra space 2 to 3: of 500 more pixels the first pane gets 200 and the
    // second 300.
    ui->splAnalise->setStretchFactor(0, 2);
    ui->splAnalise->setStretchFactor(1, 3);
    fsm::connectEvent(ui->grfCustoDia, &fsm::TBarChart::barClicked, this, &TfrmAnaliseCusto::grfCustoDiaBarClick);
    // The chart's own save request and the menu action end in the same handler, so the handler has
    // to check for itself that there are bars.
    fsm::connectEvent(ui->grfCustoDia, &fsm::TBarChart::saveRequested, this, &TfrmAnaliseCusto::mnuGravaGraficoClick);

    // Typing in a day field clears its weekday, and leaving the field checks the day and writes
    // the weekday again.
    fsm::connectEvent(ui->edtCdIniCiclo, &fsm::TEditPlus::changed, this, &TfrmAnaliseCusto::edtCdIniCicloChange);
    fsm::connectEvent(ui->edtCdFinCiclo, &fsm::TEditPlus::changed, this, &TfrmAnaliseCusto::edtCdFinCicloChange);
    fsm::connectEvent(ui->edtCdIniCiclo, &fsm::TEditPlus::exited, this, &TfrmAnaliseCusto::edtCdIniCicloExit);
    fsm::connectEvent(ui->edtCdFinCiclo, &fsm::TEditPlus::exited, this, &TfrmAnaliseCusto::edtCdFinCicloExit);
    fsm::connectEvent(ui->grbCiclo, &fsm::TGroupBox::exited, this, &TfrmAnaliseCusto::grbCicloExit);
    // after the group's own connection, so that leaving both runs the range check first
    fsm::connectEvent(qApp, &QApplication::focusChanged, this, &TfrmAnaliseCusto::headerFocusChanged);
    fsm::connectEvent(pgcPadrao, &fsm::TPageControl::changed, this, &TfrmAnaliseCusto::pgcPadraoChange);

    netAnaliseCusto = new fsm::TNetConnection(this, QStringLiteral("netAnaliseCusto"));
    PreparaConexao(*netAnaliseCusto, kServerAnaliseCusto);

    resize(900, 600);
}

TfrmAnaliseCusto::~TfrmAnaliseCusto()
{
    // the children die after this object: none of their signals may reach it any more
    QObject::disconnect(qApp, nullptr, this, nullptr);
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // These handlers capture this and reach into ui. They are cleared so that a dataset moving
    // while the members are destroyed cannot call back into a form that is half gone.
    cdsAnaliseCusto.afterScroll = nullptr;
    cdsMateriaPrato.afterScroll = nullptr;
    cdsNutriDia.afterScroll = nullptr;
    if (netAnaliseCusto && netAnaliseCusto->Connected()) {
        // An exception leaving a destructor ends the program, so a failure to close the connection
        // is swallowed here.
        try {
            netAnaliseCusto->Close();
        } catch (...) {
        }
    }
    // The global is cleared only while it still points to this form; if another form has taken its
    // place, that pointer stays.
    if (frmAnaliseCusto == this)
        frmAnaliseCusto = nullptr;
}

// Fixes the columns of the cost lists before any data arrives, and installs the handlers that
// refuse changes and follow the current row. A label, width or format belongs here; which columns
// a grid shows is decided in setupGrids.
void TfrmAnaliseCusto::defineFields()
{
    using fsm::FieldType;
    const QString custo = fsm::CostFormat;

    cdsPeriodoCiclo.setFields({fsm::textField(QStringLiteral("NRCARDCICLO"), 20).label(QStringLiteral("Nº do Ciclo")).width(10),
                               fsm::numberField(QStringLiteral("NRDIASEMCICLO")).label(QStringLiteral("Dia da Semana"))});
    fsm::SetupCycleDays(cdsPeriodoCiclo);   // the fields above stay; the weekday shows as its name

    // DIACICLO is hidden but needed: filtraDia reads it to narrow the dish list. NRCARDCICLO is
    // the day the user sees, and it also labels the chart's bars.
    cdsAnaliseCusto.setFields({fsm::numberField(QStringLiteral("DIACICLO")).hidden(),
                               fsm::numberField(QStringLiteral("CUSTOTOTAL")).label(QStringLiteral("Custo Total")).format(custo),
                               fsm::numberField(QStringLiteral("CUSTO")).label(QStringLiteral("Custo Total")).format(custo).hidden(),
                               fsm::textField(QStringLiteral("NRCARDCICLO"), 3).label(QStringLiteral("Nº do Ciclo")).width(10)});
    cdsCustoCiclo.setFields({fsm::numberField(QStringLiteral("CUSTOTOTAL")).label(QStringLiteral("Custo do Ciclo")).format(custo)});

    // NRCARDCICLO is a number here but a text in cdsAnaliseCusto, which is why filtraDia compares
    // with the day's number and not with its code.
    cdsMateriaPrato.setFields({fsm::textField(QStringLiteral("CDPRATO"), 10),
                               fsm::textField(QStringLiteral("NMPRATO"), 40).label(QStringLiteral("Prato")),
                               fsm::numberField(QStringLiteral("CUSTOTOT")).label(QStringLiteral("Custo Prato")).format(custo),
                               fsm::numberField(QStringLiteral("OCORRENCIA")).label(QStringLiteral("Ocorr.")).format(QStringLiteral("0")),
                               fsm::numberField(QStringLiteral("NRCARDCICLO")).hidden()});

    cdsMateriaProduto.setFields({fsm::textField(QStringLiteral("CDPRATO"), 10), fsm::textField(QStringLiteral("CDFILAUXPRAT"), 4),
                                 fsm::textField(QStringLiteral("CDPRODUTO"), 10), fsm::textField(QStringLiteral("CDARVPROD"), 20),
                                 fsm::textField(QStringLiteral("NMPRODUTO"), 50).label(QStringLiteral("Nome do Produto")),
                                 fsm::textField(QStringLiteral("SGUNIDPROD"), 10).label(QStringLiteral("UN")).width(4),
                                 fsm::textField(QStringLiteral("SGUNIDRECE"), 10),
                                 fsm::numberField(QStringLiteral("QTDERECE")).label(QStringLiteral("Qtde. Bruta")).format(kQtdeFormat),
                                 fsm::fieldDef(QStringLiteral("TIPO"), FieldType::FixedString, 1),
                                 fsm::numberField(QStringLiteral("CUSTOUNIT")).label(QStringLiteral("Custo Unit.")).format(custo),
                                 fsm::numberField(QStringLiteral("CUSTOTOT")).label(QStringLiteral("Custo Total")).format(custo)});

    QList<fsm::FieldDef> zero{fsm::textField(QStringLiteral("NRCARDCICLO"), 9).label(QStringLiteral("Nº do Ciclo")).width(10),
                              fsm::textField(QStringLiteral("CDARVPROD"), 20).label(QStringLiteral("Código")).width(15),
                              fsm::textField(QStringLiteral("CDPRODUTO"), 10).hidden(),
                              fsm::textField(QStringLiteral("NMPRODUTO"), 50).label(QStringLiteral("Nome do Produto")),
                              fsm::numberField(QStringLiteral("CUSTOPROD")).hidden(),
                              fsm::numberField(QStringLiteral("QTDEBRUTA")).label(QStringLiteral("Qtde. Bruta")).format(kQtdeFormat)};
    for (fsm::FieldDef &f : zero)
        f.readOnly = true;
    cdsCustoZero.setFields(zero);

    QList<fsm::FieldDef> semReceita{fsm::textField(QStringLiteral("NRCARDCICLO"), 3).label(QStringLiteral("Nº do Ciclo")).width(10),
                                    fsm::textField(QStringLiteral("CDTIPOPRAT"), 2).hidden(),
                                    fsm::textField(QStringLiteral("NMTIPOPRAT"), 40).label(QStringLiteral("Tipo de Prato")).width(20),
                                    fsm::textField(QStringLiteral("CDFILAUXPRAT"), 4).hidden(),
                                    fsm::textField(QStringLiteral("CDPRATO"), 10).label(QStringLiteral("Código")).width(14),
                                    fsm::textField(QStringLiteral("NMPRATO"), 40).label(QStringLiteral("Prato"))};
    for (fsm::FieldDef &f : semReceita)
        f.readOnly = true;
    cdsPratoSemReceita.setFields(semReceita);

    cdsCotacaoDesatualizada.setFields(
        {fsm::textField(QStringLiteral("NRCARDCICLO"), 9).label(QStringLiteral("Nº do Ciclo")).width(10),
         fsm::textField(QStringLiteral("CDARVPROD"), 20).label(QStringLiteral("Código")).width(15),
         fsm::textField(QStringLiteral("CDPRODUTO"), 10).hidden(),
         fsm::textField(QStringLiteral("NMPRODUTO"), 50).label(QStringLiteral("Nome do Produto")),
         fsm::numberField(QStringLiteral("QTDEBRUTA")).label(QStringLiteral("Qtde. Bruta")).format(kQtdeFormat),
         fsm::numberField(QStringLiteral("CUSTOPROD")).label(QStringLiteral("Custo Unit.")).format(custo),
         fsm::fieldDef(QStringLiteral("DTCUSTOSUP"), fsm::FieldType::DateTime).label(QStringLiteral("Período de")).width(14),
         fsm::fieldDef(QStringLiteral("DTFINCUSTSUP"), fsm::FieldType::DateTime).label(QStringLiteral("Período Até")).width(14)});

    // The lists only show what the server computed: a new or changed row is refused.
    for (fsm::DataSet *ds : {&cdsAnaliseCusto, &cdsCustoZero, &cdsPratoSemReceita, &cdsCotacaoDesatualizada,
                             &cdsMateriaPrato, &cdsMateriaProduto}) {
        // The handler runs before the row changes, and the Abort in cdsNoChange stops the insert
        // there; edits are refused the same way.
        ds->beforeInsert = [this](fsm::DataSet &) { cdsNoChange(); };
        ds->beforeEdit = [this](fsm::DataSet &) { cdsNoChange(); };
    }
    cdsAnaliseCusto.afterScroll = [this](fsm::DataSet &ds) {
        // The chart is marked at once, even while a load is running. The follow-up below can fetch
        // and throw, so it goes through runEvent and decides for itself whether to act.
        ui->grfCustoDia->setCurrent(ds.recNo());   // the chart shows the table's day
        fsm::runEvent([this] { cdsAnaliseCustoAfterScroll(); });
    };
    cdsMateriaPrato.afterScroll = [this](fsm::DataSet &) {
        fsm::runEvent([this] { cdsMateriaPratoAfterScroll(); });
    };
}

// Ties each dataset to a data source and each source to its widgets. The base's dtsPadrao is
// pointed at the day list, so dbtNome shows the day that is current there.
void TfrmAnaliseCusto::setupGrids()
{
    dtsPadrao->setDataSet(&cdsAnaliseCusto);
    dbtNome->setDataField(QStringLiteral("NRCARDCICLO"));
    dtsCustoCiclo = new fsm::DataSource(this, &cdsCustoCiclo);
    dtsCustoCiclo->setObjectName(QStringLiteral("dtsCustoCiclo"));
    dtsMateriaPrato = new fsm::DataSource(this, &cdsMateriaPrato);
    dtsMateriaPrato->setObjectName(QStringLiteral("dtsMateriaPrato"));
    dtsMateriaProduto = new fsm::DataSource(this, &cdsMateriaProduto);
    dtsMateriaProduto->setObjectName(QStringLiteral("dtsMateriaProduto"));
    dtsCustoZero = new fsm::DataSource(this, &cdsCustoZero);
    dtsCustoZero->setObjectName(QStringLiteral("dtsCustoZero"));
    dtsPratoSemReceita = new fsm::DataSource(this, &cdsPratoSemReceita);
    dtsPratoSemReceita->setObjectName(QStringLiteral("dtsPratoSemReceita"));
    dtsCotacaoDesatualizada = new fsm::DataSource(this, &cdsCotacaoDesatualizada);
    dtsCotacaoDesatualizada->setObjectName(QStringLiteral("dtsCotacaoDesatualizada"));

    ui->dbeCustoPerCapita->setDataSource(dtsCustoCiclo);
    ui->dbeCustoPerCapita->setDataField(QStringLiteral("CUSTOTOTAL"));
    ui->DBNavigator1->setDataSource(dtsMateriaPrato);
    ui->dbtNmPrato->setDataSource(dtsMateriaPrato);
    ui->dbtNmPrato->setDataField(QStringLiteral("NMPRATO"));
    QFont bold = ui->dbtNmPrato->font();
    bold.setBold(true);
    ui->dbtNmPrato->setFont(bold);

    auto grid = [](fsm::TDBGrid *g, fsm::DataSource *s, const QStringList &columns) {
        g->setDataSource(s);
        g->setColumns(columns);
        // nothing here is edited: no cell editor opens (the datasets refuse changes as well)
        g->setReadOnly(true);
        g->setRowSelect(true);
        g->fitColumns();
    };
    grid(ui->dbgPadrao, dtsPadrao, {QStringLiteral("NRCARDCICLO"), QStringLiteral("CUSTOTOTAL")});
    grid(ui->dbgMateriaPrato, dtsMateriaPrato,
         {QStringLiteral("NMPRATO"), QStringLiteral("OCORRENCIA"), QStringLiteral("CUSTOTOT")});
    grid(ui->dbgMateriaProdutoPrato, dtsMateriaProduto,
         {QStringLiteral("NMPRODUTO"), QStringLiteral("SGUNIDPROD"), QStringLiteral("QTDERECE"),
          QStringLiteral("CUSTOUNIT"), QStringLiteral("CUSTOTOT")});
    grid(ui->dbgProdutoCustoZero, dtsCustoZero,
         {QStringLiteral("NRCARDCICLO"), QStringLiteral("CDARVPROD"), QStringLiteral("NMPRODUTO"),
          QStringLiteral("QTDEBRUTA")});
    grid(ui->dbgPratoSemReceita, dtsPratoSemReceita,
         {QStringLiteral("NRCARDCICLO"), QStringLiteral("NMTIPOPRAT"), QStringLiteral("CDPRATO"), QStringLiteral("NMPRATO")});
    grid(ui->dbgCotacaoDesatualizada, dtsCotacaoDesatualizada,
         {QStringLiteral("NRCARDCICLO"), QStringLiteral("CDARVPROD"), QStringLiteral("NMPRODUTO"),
          QStringLiteral("QTDEBRUTA"), QStringLiteral("CUSTOPROD"), QStringLiteral("DTCUSTOSUP"),
          QStringLiteral("DTFINCUSTSUP")});
    // the codes in their picture ("01.02.01.000001") and the day costs want a little more room
    for (fsm::TDBGrid *g : {ui->dbgProdutoCustoZero, ui->dbgCotacaoDesatualizada}) {
        // The helper above has already fitted the columns, so after a new width fitColumns has to
        // run again for it to count.
        g->column(g->columnOf(QStringLiteral("CDARVPROD"))).width = 18;
        g->fitColumns();
    }
    ui->dbgPadrao->column(ui->dbgPadrao->columnOf(QStringLiteral("CUSTOTOTAL"))).width = 16;
    ui->dbgPadrao->fitColumns();
    // the names take the room left, the numbers stay beside them
    for (fsm::TDBGrid *g : {ui->dbgMateriaPrato, ui->dbgMateriaProdutoPrato, ui->dbgProdutoCustoZero, ui->dbgPratoSemReceita,
                            ui->dbgCotacaoDesatualizada}) {
        // The two dish grids stretch NMPRATO and the three product grids NMPRODUTO. The name must
        // be among the columns given to the grid above, or columnOf has nothing to find.
        const bool prato = g == ui->dbgMateriaPrato || g == ui->dbgPratoSemReceita;
        const int name = g->columnOf(prato ? QStringLiteral("NMPRATO") : QStringLiteral("NMPRODUTO"));
        g->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    }
}

// ---------------------------------------------------------------- creation and closing

void TfrmAnaliseCusto::FormCreate()
{
    // The order matters: the editor's context must be open, then come the connection, the header
    // texts, the cost type and the day list, and m_ready last. An exception on the way leaves
    // m_ready false, and the events that test it then do nothing.
    fsm::TfrmPadrao::FormCreate();
    if (!m_contexto.isOpen())
        throw fsm::UserError(QStringLiteral("A tela de elaboração do ciclo não está aberta."));

    netAnaliseCusto->Open();

    // Without a cost branch in the context, the branch is looked up from FiliProc. If the query
    // finds no row, the code alone is shown and the name stays empty. Otherwise the texts come
    // from the globals that CriaAnaliseCusto filled.
    if (fsm::EmptyString(m_contexto.cdFiliCust())) {
        fsm::TADOIBQuery *qry = &m_contexto.qryFiliCust();
        qry->Close();
        qry->ParamByName(QStringLiteral("P_CDFILIAL")).setValue(fsm::context().FiliProc);
        qry->ParamByName(QStringLiteral("P_TCDFILIAL")).Clear();
        qry->Open();
        if (!qry->IsEmpty()) {
            ui->edtCdFilial->setText(qry->FieldByName(QStringLiteral("CDFILIAL")).AsString());
            ui->edtNmFilial->setText(qry->FieldByName(QStringLiteral("NMFILIAL")).AsString());
        } else {
            ui->edtCdFilial->setText(fsm::Ajusta(fsm::context().FiliProc, 4));
        }
    } else {
        ui->edtCdFilial->setText(stFiliCusto);
        ui->edtNmFilial->setText(stNmFiliCusto);
    }

    ui->dteDataReferencia->setText(m_contexto.dtReferText());
    ui->edtTipoCusto->setText(m_contexto.nmTipoCusto());

    intTipoCusto = m_contexto.tipoCusto();
    // The page of outdated quotations is open only for cost types that use quotations: type 6
    // enables it, type 5 does not.
    pgcPadrao->setPageEnabled(ui->tshCotacaoDesatualizada, usaCotacao(intTipoCusto));

    if (!cdsPeriodoCiclo.active()) {
        QJsonValue answer;
        {
            // The inner braces end the busy indicator and the server reference as soon as the
            // answer is there, before the day list is filled from it.
            fsm::BusyAvi avi(6, Msg(QStringLiteral("get_dias")));
            ServerRef ref;
            using L = fsm::layout::GetNrCardCiclo;
            answer = ref.call(QLatin1String(fsm::kGetNrCardCiclo),
                              fsm::layout::params<L>({{L::Cycle, stCodCiclo}, {L::Pattern, stCodPadCiclo}}));
        }
        fsm::LoadCycleDays(cdsPeriodoCiclo, answer);
        intUltimoDiaCiclo = fsm::CycleLastDay(cdsPeriodoCiclo);
    }
    // Must be set before the call below, because BuscaDadosAba returns at once while it is false.
    m_ready = true;

    BuscaDadosAba();
}

void TfrmAnaliseCusto::FormClose()
{
    fsm::TfrmPadrao::FormClose();
    // The connection is closed with the form. The destructor asks Connected again, so a form
    // destroyed without closing is covered and a closed one is not closed twice.
    if (netAnaliseCusto->Connected())
        netAnaliseCusto->Close();
}

void TfrmAnaliseCusto::FormKeyDown(QKeyEvent *e, bool &consume)
{
    // Only a plain Esc closes the form. With a modifier, such as Shift+Esc, the key goes on to the
    // base like any other.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        consume = true;
        Close();
        return;
    }
    fsm::TfrmPadrao::FormKeyDown(e, consume);
}

// ---------------------------------------------------------------- the cycle range

void TfrmAnaliseCusto::showDay(QLineEdit *weekday)
{
    // Reads the current row of the day list, so the caller must first have put the list on the day
    // in question.
    weekday->setText(fsm::CycleWeekdayShort(cdsPeriodoCiclo.value(QLatin1String(fsm::kNrDiaSemCiclo))));
}

// An empty field passes, since a range may be left out. For a filled one, showDay reads the
// current row of cdsPeriodoCiclo and so relies on CheckCycleDay having left the list on that day.
// failOn is relied on not to return, so an unknown day gets no weekday.
void TfrmAnaliseCusto::checkDay(fsm::TEditPlus *field, QLineEdit *weekday)
{
    if (fsm::EmptyString(field->text()))
        return;
    if (!fsm::CheckCycleDay(field, cdsPeriodoCiclo))
        failOn(field, QStringLiteral("Ciclo_N_Exist"));
    showDay(weekday);
}

// Clears the weekday as soon as the code changes, so that the name of the former day never stands
// beside a new code.
void TfrmAnaliseCusto::edtCdIniCicloChange()
{
    ui->edtNmCicloIni->clear();
}

void TfrmAnaliseCusto::edtCdFinCicloChange()
{
    ui->edtNmFinCiclo->clear();
}

void TfrmAnaliseCusto::edtCdIniCicloExit()
{
    if (ignoresFieldExit())
        return;
    checkDay(ui->edtCdIniCiclo, ui->edtNmCicloIni);
}

void TfrmAnaliseCusto::edtCdFinCicloExit()
{
    if (ignoresFieldExit())
        return;
    checkDay(ui->edtCdFinCiclo, ui->edtNmFinCiclo);
}

void TfrmAnaliseCusto::btpCicloIniAfterPesq()
{
    // Text first, weekday second: a change of the field clears the weekday, so the other order
    // could wipe out the name just written.
    ui->edtCdIniCiclo->setText(cdsPeriodoCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
    showDay(ui->edtNmCicloIni);
}

void TfrmAnaliseCusto::btpFinCicloAfterPesq()
{
    ui->edtCdFinCiclo->setText(cdsPeriodoCiclo.asString(QLatin1String(fsm::kNrCardCiclo)));
    showDay(ui->edtNmFinCiclo);
}

// Accepts both days empty, meaning the whole cycle, or both filled with the first not after the
// last. One day alone is refused at the field that is missing. BuscaDadosAba runs this before each
// fetch, which lets diaInicial and diaFinal count on the pair being complete. The parameter has no
// effect.
void TfrmAnaliseCusto::Vd_Ciclo(bool required)
{
    Q_UNUSED(required);
    const bool ini = !fsm::EmptyString(ui->edtCdIniCiclo->text());
    const bool fin = !fsm::EmptyString(ui->edtCdFinCiclo->text());
    if (!ini && fin)
        failOn(ui->edtCdIniCiclo, QStringLiteral("Ciclo_Ini_Deve"));
    if (ini && !fin)
        failOn(ui->edtCdFinCiclo, QStringLiteral("Ciclo_Fin_Deve"));
    if (!ini)
        return;
    // a field still being typed in (a click on a page does not leave it) is checked as
    // leaving it would, so that the comparison sees two days of the cycle
    checkDay(ui->edtCdIniCiclo, ui->edtNmCicloIni);
    checkDay(ui->edtCdFinCiclo, ui->edtNmFinCiclo);
    // This compares texts, which gives the order of the days for codes of equal length: "009"
    // comes before "010". Equal days pass, giving a range of one day.
    if (ui->edtCdIniCiclo->text() > ui->edtCdFinCiclo->text())
        failOn(ui->edtCdIniCiclo, QStringLiteral("Ciclo_Invalid"));
}

// The first day of the range as a number; without a typed range, day 1.
int TfrmAnaliseCusto::diaInicial() const
{
    return fsm::EmptyString(ui->edtCdIniCiclo->text()) ? 1 : fsm::CycleDayNumber(ui->edtCdIniCiclo->text());
}

// Asks the first field, not the last, whether a range was typed; Vd_Ciclo makes sure both are
// filled or both empty. With empty fields and a cycle of 35 days, the range is 1 to 35.
int TfrmAnaliseCusto::diaFinal() const
{
    return fsm::EmptyString(ui->edtCdIniCiclo->text()) ? intUltimoDiaCiclo : fsm::CycleDayNumber(ui->edtCdFinCiclo->text());
}

void TfrmAnaliseCusto::grbCicloExit()
{
    // Does nothing before FormCreate has finished, because the day list needed for the check is
    // not loaded until then.
    if (ignoresFieldExit() || !m_ready)
        return;
    // a check of the field left may have put the focus back into the group
    if (QWidget *f = QApplication::focusWidget(); f && ui->grbCiclo->isAncestorOf(f))
        return;
    Vd_Ciclo(false);
}

// Detects leaving the header as a whole: the focus must come from inside panDadosCusto and go to a
// widget of this window outside it. Moving from one header field to another does not count, so no
// fetch starts while the range is still being typed.
void TfrmAnaliseCusto::headerFocusChanged(QWidget *old, QWidget *now)
{
    if (!now || now->window() != window())
        return;   // another window taking the focus for a moment (a message) leaves nothing
    if (!old || !ui->panDadosCusto->isAncestorOf(old) || ui->panDadosCusto->isAncestorOf(now))
        return;
    panDadosCustoExit();
}

void TfrmAnaliseCusto::panDadosCustoExit()
{
    if (ignoresFieldExit() || !m_ready)
        return;
    // The range check runs first on the same focus change and may have put the focus back into the
    // header. Asking for the present focus avoids a fetch with a range that was just refused.
    if (QWidget *f = QApplication::focusWidget(); f && ui->panDadosCusto->isAncestorOf(f))
        return;
    BuscaDadosAba();
}

// A page is fetched when it is first shown and again after the range has changed; otherwise its
// stored key makes this call cheap.
void TfrmAnaliseCusto::pgcPadraoChange()
{
    if (!m_ready || isClosed())
        return;
    BuscaDadosAba();
}

// ---------------------------------------------------------------- fetches

TfrmAnaliseCusto::FetchKey TfrmAnaliseCusto::currentKey() const
{
    // Notes which branch and days a fetch covers. The page methods compare it with the key of
    // their last complete load and skip the server when they are equal. An input that can vary
    // while the form is open has to be part of the key, or its change would not lead to a new
    // fetch.
    FetchKey k;
    k.branch = ui->edtCdFilial->text();
    k.first = diaInicial();
    k.last = diaFinal();
    k.valid = true;
    return k;
}

// Each fetch needs a valid reference date. An empty or invalid one ends in MensErro, which is
// relied on not to return, so no caller goes on with a bad date.
QDate TfrmAnaliseCusto::referencia() const
{
    const QDate d = ui->dteDataReferencia->date();
    if (!d.isValid())
        fsm::MensErro(Msg(QStringLiteral("Refer_Inf")));
    return d;
}

// The way to the server for the cost lists: calls the method on netAnaliseCusto, checks the answer
// for a refusal and turns it into a packet. An answer that is not an object is reported with the
// method's name, and a malformed packet throws from fromJson.
fsm::Packet TfrmAnaliseCusto::fetchPacket(const QString &method, const QVariantList &args)
{
    QJsonValue answer;
    {
        ServerRef ref(*netAnaliseCusto);
        answer = ref.call(method, args);
    }
    // A refusal of the server travels as an error of its own: the guard of the running
    // event shows it once the busy indicator of the fetch is off.
    const QJsonValue data = fsm::CheckResultServ(answer, false, 0);
    if (!data.isObject())
        throw fsm::UserError(QStringLiteral("O servidor não devolveu os dados pedidos (%1).").arg(method));
    return fsm::Packet::fromJson(data.toObject());
}

// The packet is complete before loadPacket is called, so a failed call or a refusal leaves the
// dataset with the rows it had.
void TfrmAnaliseCusto::loadResult(fsm::DataSet &ds, const QString &method, const QVariantList &args)
{
    ds.loadPacket(fetchPacket(method, args));
}

void TfrmAnaliseCusto::cdsNoChange()
{
    fsm::Abort();
}

// The one entry to the fetches, called by FormCreate, by leaving the header and by a change of
// page. It checks the range and then loads only what the active page shows, so a new page needs
// its own branch here.
void TfrmAnaliseCusto::BuscaDadosAba()
{
    if (!m_ready)
        return;
    Vd_Ciclo(false);
    if (intUltimoDiaCiclo < 1)
        return;   // a cycle without days has nothing to cost

    // Runs on each way out from here, early returns and exceptions included, so the print menu
    // fits the page even after a failed fetch. A range refused above leaves the menu as it was.
    auto imprimir = qScopeGuard([this] { atualizaImprimir(); });
    QWidget *page = pgcPadrao->activePage();
    if (page == ui->tshFolhaDados) {
        // The bottom bar is shown on the two pages that work with the day list and hidden on the
        // others.
        panNavigator->show();
        buscaAnalise();
    } else if (page == ui->tshProdutoCustoZero) {
        panNavigator->hide();
        buscaCustoZero();
    } else if (page == ui->tshCotacaoDesatualizada) {
        panNavigator->hide();
        buscaCotacao();
    } else if (page == ui->tshNutrientes) {
        panNavigator->hide();
        buscaNutrientes();
    } else if (page == ui->tshFormulario) {
        panNavigator->show();
        // the day list on the bottom bar chooses the day; it must cover the same range
        buscaAnalise();
        // buscaAnalise disables the dish page when the range has no days, which can move the user
        // to another page. Both conditions are therefore tested again before any dish is asked
        // for.
        if (pgcPadrao->activePage() != ui->tshFormulario || cdsAnaliseCusto.isEmpty())
            return;
        buscaMateriaPrato();
    }
}

// The range the range methods cost: the editor's cycle, the branch and days of the fetch.
static fsm::layout::CostRange costRange(const QString &branch, int first, int last, const QDate &reference)
{
    // Combines the days and branch of the fetch with the globals of the open cycle. The range
    // methods all start from this, and toParams then arranges the values for the method called.
    fsm::layout::CostRange r;
    r.branch = branch;
    r.dishBranch = stCdFilAuxPrato;
    r.cycle = stCodCiclo;
    r.pattern = stCodPadCiclo;
    r.firstDay = first;
    r.lastDay = last;
    r.reference = reference;
    r.costType = intTipoCusto;
    return r;
}

// Loads the day costs and the cost of the whole cycle under one key. The key is cleared before the
// first load and stored after the second, so if either fails, the next call fetches both again.
void TfrmAnaliseCusto::buscaAnalise()
{
    const FetchKey key = currentKey();
    if (key == m_keyAnalise)
        return;
    // referencia can refuse the date with a message, so it is asked before the busy indicator
    // appears and before the old key is given up.
    const fsm::layout::CostRange range = costRange(key.branch, key.first, key.last, referencia());
    fsm::BusyAvi avi(6, Msg(QStringLiteral("get_custos")));
    m_keyAnalise = {};
    {
        // the day list's first row is followed below, once the whole step is done
        auto loading = counting(m_loadingAnalise);
        loadResult(cdsAnaliseCusto, QStringLiteral("GetAnaliseCusto"), range.toParams<fsm::layout::GetAnaliseCusto>());
    }
    // The bars are rebuilt here because the chart must match the rows just loaded: a click on a
    // bar uses its index as the row number.
    preencheGrafico();
    pgcPadrao->setPageEnabled(ui->tshFormulario, !cdsAnaliseCusto.isEmpty());
    loadResult(cdsCustoCiclo, QStringLiteral("GetCustoCiclo"), range.toParams<fsm::layout::GetCustoCiclo>());
    m_keyAnalise = key;
    // The dish list belongs to the former range. Forgetting its key makes buscaMateriaPrato fetch
    // it again when the dish page needs it.
    m_keyMateria = {};
}

// Loads two lists for one page, products without a cost and dishes without a recipe. They share
// one key, stored only after both have arrived, so a failure in the second repeats the first as
// well.
void TfrmAnaliseCusto::buscaCustoZero()
{
    const FetchKey key = currentKey();
    if (key == m_keyCustoZero)
        return;
    // Gives the code column its picture, in which codes read like "01.02.01.000001"; the dish
    // codes get theirs below.
    fsm::DBPictObj(cdsCustoZero, QStringLiteral("CDARVPROD"), fsm::PictKind::Produto);
    const QVariantList args = costRange(key.branch, key.first, key.last, referencia()).toParams<fsm::layout::GetCustoZero>();
    fsm::DBPictObj(cdsPratoSemReceita, QStringLiteral("CDPRATO"), fsm::PictKind::Prato);
    fsm::BusyAvi avi(6, Msg(QStringLiteral("get_custozero")));
    m_keyCustoZero = {};
    loadResult(cdsCustoZero, QStringLiteral("GetCustoZero"), args);
    // A second indicator with its own message opens while the first still exists; both end with
    // the method.
    fsm::BusyAvi semReceita(6, Msg(QStringLiteral("get_semreceita")));
    loadResult(cdsPratoSemReceita, QStringLiteral("GetPratoSemReceita"),
               costRange(key.branch, key.first, key.last, referencia()).toParams<fsm::layout::GetPratoSemReceita>());
    m_keyCustoZero = key;
}

void TfrmAnaliseCusto::buscaCotacao()
{
    const FetchKey key = currentKey();
    if (key == m_keyCotacao)
        return;
    fsm::DBPictObj(cdsCotacaoDesatualizada, QStringLiteral("CDARVPROD"), fsm::PictKind::Produto);
    const QVariantList args =
        costRange(key.branch, key.first, key.last, referencia()).toParams<fsm::layout::GetCotacaoDesatualizada>();
    fsm::BusyAvi avi(6, Msg(QStringLiteral("get_cotacao")));
    // Cleared before the load and stored after it, so a fetch that fails is tried again the next
    // time the page is shown.
    m_keyCotacao = {};
    loadResult(cdsCotacaoDesatualizada, QStringLiteral("GetCotacaoDesatualizada"), args);
    m_keyCotacao = key;
}

// The dishes of the range, narrowed to the day current in the day list, and the products
// of the dish current among them. The dish list is fetched once per range: another day
// only narrows it anew.
void TfrmAnaliseCusto::buscaMateriaPrato()
{
    // Takes the key of the day list rather than currentKey: the dishes must cover the range whose
    // days are listed, even if the header has been typed over since. Without a complete day list
    // the key is not valid and nothing is fetched.
    const FetchKey key = m_keyAnalise;
    if (!key.valid)
        return;
    if (!(key == m_keyMateria)) {
        const QVariantList args =
            costRange(key.branch, key.first, key.last, referencia()).toParams<fsm::layout::GetMateriaPrato>();
        fsm::BusyAvi avi(6, Msg(QStringLiteral("get_pratos")));
        // While this count is up, cdsMateriaPratoAfterScroll does nothing. Otherwise the load
        // would fetch the products of a first row that the filter below may hide again.
        auto loading = counting(m_loadingPratos);
        loadResult(cdsMateriaPrato, QStringLiteral("GetMateriaPrato"), args);
        m_keyMateria = key;
        // Forgets the last day so that filtraDia applies its filter to the new rows even if the
        // day is the same.
        m_diaFiltrado.clear();
    }
    // The filter decides which dish is current, so it has to run before the products are chosen.
    filtraDia();
    buscaProdutos();
}

void TfrmAnaliseCusto::filtraDia()
{
    // The dish list holds the day as a number, so DIACICLO is used where it is given. Where it is
    // null, the number is taken from the day's code: "007" becomes "7".
    QString dia = cdsAnaliseCusto.isNull(QStringLiteral("DIACICLO"))
        ? QString::number(fsm::CycleDayNumber(cdsAnaliseCusto.asString(QStringLiteral("NRCARDCICLO"))))
        : cdsAnaliseCusto.asString(QStringLiteral("DIACICLO"));
    if (dia == m_diaFiltrado && cdsMateriaPrato.filtered())
        return;
    // Switching the filter moves the current row, so the scroll handler is silenced here too;
    // buscaMateriaPrato fetches the products once afterwards.
    auto filtering = counting(m_loadingPratos);
    cdsMateriaPrato.setFiltered(false);
    // For day 7 the filter reads NRCARDCICLO ='7'. The expression is changed while filtering is
    // off and takes effect when it is switched on below.
    cdsMateriaPrato.setFilter(QStringLiteral("NRCARDCICLO ='") + dia.replace(QLatin1Char('\''), QStringLiteral("''"))
                              + QLatin1Char('\''));
    cdsMateriaPrato.setFiltered(true);
    m_diaFiltrado = dia;
}

// Fetches the products of the current dish unless they are the ones already loaded. With no dish
// in the list it goes on with an empty code, so that the products of the dish shown before are
// replaced instead of staying on the page.
void TfrmAnaliseCusto::buscaProdutos()
{
    const bool temPrato = cdsMateriaPrato.active() && !cdsMateriaPrato.isEmpty();
    const QString prato = temPrato ? cdsMateriaPrato.asString(QStringLiteral("CDPRATO")) : QString();
    // the dish's own dish-tree branch where the list gives it: two branches may use one code
    QString filAux = stCdFilAuxPrato;
    if (temPrato && cdsMateriaPrato.fieldIndex(QStringLiteral("CDFILAUXPRAT")) >= 0
        && !cdsMateriaPrato.asString(QStringLiteral("CDFILAUXPRAT")).isEmpty())
        filAux = cdsMateriaPrato.asString(QStringLiteral("CDFILAUXPRAT"));
    // The bar keeps the two codes apart: "1" with "23" and "12" with "3" would otherwise give the
    // same text.
    const QString which = filAux + QLatin1Char('|') + prato;
    if (m_produtosValid && which == m_pratoProdutos)
        return;
    using L = fsm::layout::GetMateriaProdutoPrato;
    const QVariantList args = fsm::layout::params<L>({{L::Branch, ui->edtCdFilial->text()}, {L::CostType, intTipoCusto},
                                                      {L::Reference, referencia()}, {L::Dish, prato},
                                                      {L::DishBranch, filAux}});
    fsm::BusyAvi avi(6, Msg(QStringLiteral("get_produtos")));
    // Dropped before the load and set after it, so a failed fetch is tried again for the same dish
    // instead of counting as loaded.
    m_produtosValid = false;
    loadResult(cdsMateriaProduto, QStringLiteral("GetMateriaProdutoPrato"), args);
    m_pratoProdutos = which;
    m_produtosValid = true;
}

void TfrmAnaliseCusto::cdsAnaliseCustoAfterScroll()
{
    // During a load the rows are changing and buscaAnalise has not finished, so a scroll must not
    // start the dish fetch. BuscaDadosAba does that once the day list is complete.
    if (!m_ready || m_loadingAnalise || isClosed())
        return;
    // the dish page follows the day while it is shown; shown later, it catches up
    if (pgcPadrao->activePage() != ui->tshFormulario || cdsAnaliseCusto.isEmpty())
        return;
    // For an unchanged range this only sets the filter anew and looks up the products; the dish
    // list is not fetched again.
    buscaMateriaPrato();
}

void TfrmAnaliseCusto::cdsMateriaPratoAfterScroll()
{
    // Also waits for a valid m_keyMateria: before the dish list has been loaded completely, its
    // current row says nothing about the range.
    if (!m_ready || m_loadingPratos || isClosed() || !m_keyMateria.valid)
        return;
    buscaProdutos();
}

// ---------------------------------------------------------------- chart and report

fsm::TBarChart *TfrmAnaliseCusto::grfCustoDia() const
{
    return ui->grfCustoDia;
}

// The short weekday of a day code, or an empty text when the cycle has no such day. It reads by
// position, unlike showDay, so it does not depend on the list's current row.
QString TfrmAnaliseCusto::diaSemana(const QString &dia) const
{
    const int pos = cdsPeriodoCiclo.find(QLatin1String(fsm::kNrCardCiclo), {dia});
    if (pos < 0)
        return {};
    return fsm::CycleWeekdayShort(cdsPeriodoCiclo.valueAt(pos, cdsPeriodoCiclo.fieldIndex(QLatin1String(fsm::kNrDiaSemCiclo))));
}

// One bar per day of the list, in its order, so that a bar's index is the day's row.
void TfrmAnaliseCusto::preencheGrafico()
{
    QList<fsm::ChartBar> bars;
    const int dia = cdsAnaliseCusto.fieldIndex(QStringLiteral("NRCARDCICLO"));
    const int custo = cdsAnaliseCusto.fieldIndex(QStringLiteral("CUSTOTOTAL"));
    // The active test is part of the loop condition, so a day list that was never loaded gives an
    // empty chart.
    for (int r = 0; cdsAnaliseCusto.active() && r < cdsAnaliseCusto.recordCount(); ++r) {
        const QString d = cdsAnaliseCusto.valueAt(r, dia).toString();
        bars.append({d, diaSemana(d), cdsAnaliseCusto.valueAt(r, custo).toDouble()});
    }
    ui->grfCustoDia->setBars(bars);
    // The bars are set before the current one, which is an index into them; -1 means that none is
    // current.
    ui->grfCustoDia->setCurrent(cdsAnaliseCusto.isEmpty() ? -1 : cdsAnaliseCusto.recNo());
}

// Moves the table and not just the chart: the scroll handler of the day list then marks the bar,
// so both stay on one day. An index outside the loaded rows is ignored.
void TfrmAnaliseCusto::grfCustoDiaBarClick(int index)
{
    if (index < 0 || index >= cdsAnaliseCusto.recordCount())
        return;
    cdsAnaliseCusto.setRecNo(index);
    ui->dbgPadrao->setFocus();
}

// Saving the chart is offered only on the page that shows it and only when it has bars.
// BuscaDadosAba calls this on its way out, after the rows may have changed.
void TfrmAnaliseCusto::atualizaImprimir()
{
    const bool dias = pgcPadrao->activePage() == ui->tshFolhaDados;
    mnuGravaGrafico->setEnabled(dias && !ui->grfCustoDia->bars().isEmpty());
}

// Builds the report anew from the active page and the rows already loaded; it fetches nothing. The
// designer is one object of the form, so each call replaces the former definition, and the
// returned reference is good only while the form lives.
fsm::TReportDesigner &TfrmAnaliseCusto::MontaRelatorio()
{
    // diaInicial and diaFinal give numbers; these lines turn them back into day codes for the
    // titles. Without a typed range they name the first and last day of the cycle.
    const QString de = fsm::NormalizeCycleDay(QString::number(diaInicial())), ate = fsm::NormalizeCycleDay(QString::number(diaFinal()));
    fsm::ReportDefinition def;
    def.code = screenCode();
    def.title = QStringLiteral("Análise de Custos");
    const QString filial = (ui->edtCdFilial->text() + QLatin1Char(' ') + ui->edtNmFilial->text()).trimmed();
    def.subtitle = Msg(QStringLiteral("Rel_Subtitulo"))
                       .arg(stCodCiclo, stCodPadCiclo, filial, ui->dteDataReferencia->text(), ui->edtTipoCusto->text());
    // the fields with their share of the line, in characters
    auto columns = [](std::initializer_list<std::pair<const char *, int>> fields) {
        QList<fsm::ReportColumn> out;
        for (const auto &[f, width] : fields)
            out.append(fsm::ReportColumn{QString::fromLatin1(f), {}, width, {}});
        return out;
    };
    // each page prints its own tables; a page without a branch here prints none
    QWidget *page = pgcPadrao->activePage();
    fsm::DataSource *rows = nullptr;
    if (page == ui->tshFolhaDados) {
        rows = dtsPadrao;
        // displayText gives the cycle's cost in the field's own format, as on the screen. If the
        // cost has not been loaded, the title gets an empty text.
        const QString ciclo = cdsCustoCiclo.active() && !cdsCustoCiclo.isEmpty()
            ? cdsCustoCiclo.displayText(QStringLiteral("CUSTOTOTAL")) : QString();
        def.rowsTitle = Msg(QStringLiteral("Rel_Dias")).arg(de, ate, ciclo);
        def.columns = columns({{"NRCARDCICLO", 12}, {"CUSTOTOTAL", 16}});
        if (!ui->grfCustoDia->bars().isEmpty()) {
            def.figure.heightMm = 85;
            fsm::TBarChart *chart = ui->grfCustoDia;
            // The function is stored and runs when the report is painted, so it holds a pointer to
            // the chart. The chart belongs to this form, which must therefore outlive the
            // painting.
            def.figure.paint = [chart](QPainter &p, const QRectF &r) { chart->paint(p, r, false); };
        }
    } else if (page == ui->tshFormulario) {
        rows = dtsMateriaPrato;
        const QString dia = cdsAnaliseCusto.active() && !cdsAnaliseCusto.isEmpty()
            ? cdsAnaliseCusto.asString(QStringLiteral("NRCARDCICLO")) : QString();
        def.rowsTitle = Msg(QStringLiteral("Rel_Pratos")).arg(dia, diaSemana(dia)).trimmed();
        def.columns = columns({{"NMPRATO", 50}, {"OCORRENCIA", 8}, {"CUSTOTOT", 14}});
        const QString prato = cdsMateriaPrato.active() && !cdsMateriaPrato.isEmpty()
            ? cdsMateriaPrato.asString(QStringLiteral("NMPRATO")) : QString();
        // The second table holds the products of the dish current in the list, not of each dish
        // printed above it; its title names that dish. The section keeps the address of a member
        // dataset, so it too depends on the form being alive.
        def.sections.append({Msg(QStringLiteral("Rel_Produtos")).arg(prato).trimmed(), &cdsMateriaProduto,
                             columns({{"NMPRODUTO", 50}, {"SGUNIDPROD", 5}, {"QTDERECE", 14}, {"CUSTOUNIT", 14}, {"CUSTOTOT", 14}})});
    } else if (page == ui->tshProdutoCustoZero) {
        rows = dtsCustoZero;
        def.rowsTitle = Msg(QStringLiteral("Rel_ProdutosSemCusto")).arg(de, ate);
        def.columns = columns({{"NRCARDCICLO", 12}, {"CDARVPROD", 18}, {"NMPRODUTO", 50}, {"QTDEBRUTA", 14}});
        // The page shows two lists, so the report has two tables: the products as its main rows
        // and the dishes as a section with its own title and columns.
        def.sections.append({Msg(QStringLiteral("Rel_PratosSemReceita")).arg(de, ate), &cdsPratoSemReceita,
                             columns({{"NRCARDCICLO", 12}, {"NMTIPOPRAT", 22}, {"CDPRATO", 15}, {"NMPRATO", 45}})});
    } else if (page == ui->tshNutrientes) {
        montaRelatorioNutri(def, rows, de, ate);
    } else if (page == ui->tshCotacaoDesatualizada) {
        rows = dtsCotacaoDesatualizada;
        def.landscape = true;   // seven columns, two of them dates
        def.rowsTitle = Msg(QStringLiteral("Rel_Cotacao")).arg(de, ate);
        def.columns = columns({{"NRCARDCICLO", 12}, {"CDARVPROD", 17}, {"NMPRODUTO", 34}, {"QTDEBRUTA", 12},
                               {"CUSTOPROD", 12}, {"DTCUSTOSUP", 12}, {"DTFINCUSTSUP", 12}});
    }
    rpdAnalise->setDefinition(def);
    rpdAnalise->setDataSource(rows);
    return *rpdAnalise;
}

void TfrmAnaliseCusto::sbtImprimirClick()
{
    MontaRelatorio().preview(this);
}

bool TfrmAnaliseCusto::GravaPdf(const QString &path)
{
    return MontaRelatorio().exportPdf(path);
}

bool TfrmAnaliseCusto::GravaGrafico(const QString &path)
{
    // The picture has a fixed size of 1200 by 600, whatever size the chart has on the screen.
    return ui->grfCustoDia->savePng(path, QSize(1200, 600));
}

// Asks where, writes there, and says where it went or that it could not.
static void gravaArquivo(TfrmAnaliseCusto &s, const QString &titulo, const QString &extensao, const QString &filtro,
                         const std::function<bool(const QString &)> &grava, const QString &falha, const QString &gravado)
{
    // The suggested name is the Rel_Arquivo text with the cycle's code in it, plus the extension.
    // An empty path means the user gave up, which ends quietly.
    const QString path = fsm::Dialogs::instance().saveFileName(
        titulo, s.Msg(QStringLiteral("Rel_Arquivo")).arg(stCodCiclo) + extensao, filtro);
    if (path.isEmpty())
        return;
    // The success message below stands without an else and relies on MensErro not returning. Both
    // texts take the path as their argument.
    if (!grava(path))
        fsm::MensErro(falha.arg(path));
    fsm::ShowInfo(gravado.arg(path));
}

void TfrmAnaliseCusto::mnuGravaPdfClick()
{
    gravaArquivo(*this, Msg(QStringLiteral("Rel_Dialogo")), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"),
                 [this](const QString &path) { return GravaPdf(path); }, Msg(QStringLiteral("Rel_Falha")),
                 Msg(QStringLiteral("Rel_Gravado")));
}

void TfrmAnaliseCusto::mnuGravaGraficoClick()
{
    // The chart can ask for this by itself, without the menu action that atualizaImprimir
    // disables, so an empty chart is turned away here as well.
    if (ui->grfCustoDia->bars().isEmpty())
        return;
    gravaArquivo(*this, Msg(QStringLiteral("Grafico_Dialogo")), QStringLiteral(".png"), QStringLiteral("PNG (*.png)"),
                 [this](const QString &path) { return GravaGrafico(path); }, Msg(QStringLiteral("Grafico_Falha")),
                 Msg(QStringLiteral("Grafico_Gravado")));
}

// ---------------------------------------------------------------- opener

void CriaAnaliseCusto(const QString &cdFilAuxPrato, const QString &cdCiclo, const QString &cdPadCiclo,
                      const QString &cdFiliCusto, const QString &nmFiliCusto)
{
    // The globals come first, since creating the form already fetches data with them. The form is
    // owned here and destroyed when this function ends; frmAnaliseCusto only points to it, and the
    // destructor clears that pointer.
    stCdFilAuxPrato = cdFilAuxPrato;
    stCodCiclo = cdCiclo;
    stCodPadCiclo = cdPadCiclo;
    stFiliCusto = cdFiliCusto;
    stNmFiliCusto = nmFiliCusto;
    auto form = std::make_unique<TfrmAnaliseCusto>();
    frmAnaliseCusto = form.get();
    MostraCicloNoTitulo(*form, cdCiclo, cdPadCiclo);
    form->ensureCreated();
    // without the cycle's days there is nothing to analyse; the failure has been shown
    if (!form->isReady())
        return;
    // Keeps the form alive until the user closes it, because the owning pointer lets it go only
    // after this call.
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
