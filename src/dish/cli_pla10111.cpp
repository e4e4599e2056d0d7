/*
 * Lets the user pick a dish and a consumption percentage in a modal dialog, and shows what the
 * dish costs in its standard recipe and in that of the cost branch. CriaDadosPrato points the
 * file's P pointers at the caller's variables, hands over the cell's present entry and the dish
 * list, and runs the dialog. cdsPrato drives the rest: its current row gives the cost shown, the
 * key for the recipe requests and the result. Recipes are fetched from the server when first
 * needed and kept until the dish key differs. Confirming runs the checks, and closing then writes
 * the result through the pointers.
 */
#include "cli_pla10111.h"
#include "ui_cli_pla10111.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "frame/modulecontext.h"
#include "core/fielddefs.h"
#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/datasource.h"
#include "platform/widgets/datasetmodel.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/widgets/pictures.h"
#include "platform/services/routines.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace pla {

// Set by the constructor; the destructor clears it only if it still points to the form being
// destroyed.
TfrmDadosPrato *frmDadosPrato = nullptr;
// True from construction to the first FormActivate, so that the list is placed on the cell's dish
// once and later activations leave the user's position alone.
bool boPrimVez = false;
// These five point at the caller's variables and are valid only while CriaDadosPrato runs. Outside
// it they are null, so the handlers test each one before writing.
QString *PstCdPrato = nullptr;
QString *PstNmPrato = nullptr;
QString *PstCdFilaux = nullptr;
bool *PboConfirma = nullptr;
double *PdoPercentCons = nullptr;

namespace {

const QString kCusto3 = QStringLiteral("#,##0.000");
const QString kCusto5 = QStringLiteral("#,##0.00000");
constexpr double kPercentMax = 999.99;   // the largest consumption percentage the server stores

// The picture of a dish whose recipe has a product without cost: a gold coin with a "$",
// struck through in red; an image with an alpha channel, transparent around the coin.
QPixmap desenhaCustoZero()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(150, 105, 10), 1.0));
    p.setBrush(QColor(245, 190, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = QApplication::font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(110, 70, 0));
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("$"));
    p.setPen(QPen(QColor(210, 30, 30), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 3.5));
    // The painter must let go of the image before it is converted, and before the image goes out
    // of scope.
    p.end();
    return QPixmap::fromImage(img);
}

// Draws a "$" cell: the cell is cleared, and the picture is drawn in it, centred, where
// CUSTOZERO is 0.
void desenhaCustoZeroCelula(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                            const QPixmap &pic)
{
    // The option arrives const, so a copy is stripped of text and icon. The style then paints just
    // the background and the selection, and the number 0 does not show under the picture.
    QStyleOptionViewItem opt = option;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *w = opt.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    const QVariant v = index.data(fsm::DataSetModel::FieldValueRole);
    // The null test is needed because a null variant also converts to 0.0; without it a dish with
    // no value would get the coin.
    if (v.isNull() || v.toDouble() != 0.0)
        return;
    const QRect r = opt.rect;
    // Centres the picture: in a cell starting at x 100 and 30 wide, a picture 16 wide is drawn at
    // 100 + (30 - 16) / 2 = 107.
    painter->drawPixmap(QPoint(r.x() + (r.width() - pic.width()) / 2, r.y() + (r.height() - pic.height()) / 2), pic);
}


// Connects a signal to a handler that takes none of its arguments, through the guard.
template <typename Sender, typename Signal>
void liga(Sender *sender, Signal signal, TfrmDadosPrato *form, void (TfrmDadosPrato::*handler)())
{
    // The generic lambda accepts whatever arguments the signal carries and drops them, so one
    // helper serves text, index and click signals alike.
    fsm::connectEvent(sender, signal, form, [form, handler](auto &&...) { (form->*handler)(); });
}

// Turns the percentage text of a cell into a number. Blank or unreadable text counts as 100, the
// full consumption, while a readable 0 is returned as it is and is stopped later by
// sbtConfirmaClick.
double percentualDaCelula(const QString &texto)
{
    if (texto.trimmed().isEmpty())
        return 100.0;
    bool ok = false;
    const double v = fsm::FloatMaskOut(texto, &ok);
    return ok ? v : 100.0;
}

} // namespace

TfrmDadosPrato::TfrmDadosPrato(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmDadosPrato>())
{
    ui->setupUi(contentArea());
    setObjectName(QStringLiteral("frmDadosPrato"));
    loadMessages(QStringLiteral("cli_pla10111"));
    setScreenCode(QStringLiteral("PLA10111"));
    setHelpContext(12300115);
    frmDadosPrato = this;
    boPrimVez = true;
    inTicks = 0;

    // The fields come before the grids and the name text, which bind to them by field name.
    defineFields();
    imgCustZero = desenhaCustoZero();
    dtsPrato = new fsm::DataSource(this, &cdsPrato);
    dtsReceita = new fsm::DataSource(this, &cdsReceita);
    dtsReceFili = new fsm::DataSource(this, &cdsReceFili);
    {
        fsm::GridColumn codigo, nome, custo, zero;
        codigo.field = QStringLiteral("CDPRATO");
        nome.field = QStringLiteral("NMPRATO");
        custo.field = QStringLiteral("CUSTOTOT");
        zero.field = QStringLiteral("CUSTOZERO");
        codigo.width = 13;
        nome.width = 40;
        custo.width = 14;
        custo.titleAlign = Qt::AlignRight | Qt::AlignVCenter;
        zero.width = 3;
        zero.align = zero.titleAlign = Qt::AlignCenter;
        ui->dbgPrato->setDataSource(dtsPrato);
        ui->dbgPrato->setColumns({codigo, nome, custo, zero});
        ui->dbgPrato->setReadOnly(true);
        ui->dbgPrato->setRowSelect(true);
        ui->dbgPrato->fitColumns();
        // Section 1 is the name column, by its place in the setColumns list above; it takes the
        // width the others leave. Reordering the columns means changing this number too.
        ui->dbgPrato->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        // Looked up once the columns are set, and captured by value. The hook answers false for
        // the other columns, which leaves their drawing to the grid.
        const int colZero = ui->dbgPrato->columnOf(QStringLiteral("CUSTOZERO"));
        ui->dbgPrato->drawColumnCell = [this, colZero](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) {
            if (i.column() != colZero)
                return false;
            desenhaCustoZeroCelula(p, o, i, imgCustZero);
            return true;
        };
    }
    // The standard and the local recipe grid get identical columns; this works because
    // defineFields gives both datasets the same fields.
    for (auto [grade, fonte] : {std::pair{ui->dbgReceita, dtsReceita}, std::pair{ui->dbgReceLocal, dtsReceFili}}) {
        grade->setDataSource(fonte);
        QList<fsm::GridColumn> cols;
        for (auto [campo, largura] : {std::pair{"CDARVPROD", 16}, {"NMPRODUTO", 30}, {"QTDERECE", 12},
                                      {"SGUNIDPROD", 4}, {"CUSTOUNIT", 12}, {"CUSTOTOT", 12}}) {
            fsm::GridColumn c;
            c.field = QString::fromLatin1(campo);
            c.width = largura;
            cols.append(c);
        }
        grade->setColumns(cols);
        grade->setReadOnly(true);
        grade->setRowSelect(true);
        grade->fitColumns();
        grade->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    }
    ui->dbtNmPrato->setDataSource(dtsPrato);
    ui->dbtNmPrato->setDataField(QStringLiteral("NMPRATO"));
    ui->dbnPadrao->setDataSource(dtsPrato);
    ui->dbnPadrao->setHints({QStringLiteral("Primeiro prato"), QStringLiteral("Prato anterior"),
                             QStringLiteral("Próximo prato"), QStringLiteral("Último prato")});

    tmrPesquisa = new QTimer(this);
    tmrPesquisa->setObjectName(QStringLiteral("tmrPesquisa"));
    // One tick is 10 ms; tmrPesquisaTimer counts the ticks to wait for a pause in the typing.
    tmrPesquisa->setInterval(10);
    liga(tmrPesquisa, &QTimer::timeout, this, &TfrmDadosPrato::tmrPesquisaTimer);

    ui->sbtLimpa->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    ui->medCdFilialLoc->setEditMask(QStringLiteral("9999;0; "));
    ui->nedPercentCons->setValue(100.0);
    ui->nedCustoReceita->setReadOnly(true);
    fsm::setInfoBackground(ui->nedCustoReceita);
    for (QLineEdit *e : {ui->edtCdFilialCusto, ui->edtNmFilial, static_cast<QLineEdit *>(ui->medCdFilialLoc), ui->edtNmFilialLoc})
        fsm::setInfoBackground(e);

    liga(ui->edtNmPrato, &QLineEdit::textChanged, this, &TfrmDadosPrato::edtNmPratoChange);
    fsm::connectEvent(ui->edtNmPrato, &fsm::TEditPlus::keyDown, this, &TfrmDadosPrato::edtNmPratoKeyDown);
    liga(ui->sbtLimpa, &QToolButton::clicked, this, &TfrmDadosPrato::sbtLimpaClick);
    liga(ui->pgcPadrao, &QTabWidget::currentChanged, this, &TfrmDadosPrato::pgcPadraoChange);
    liga(ui->pgcReceita, &QTabWidget::currentChanged, this, &TfrmDadosPrato::pgcReceitaChange);
    liga(ui->dbnPadrao, &fsm::TDBNavigator::clicked, this, &TfrmDadosPrato::dbnPadraoClick);
    // A double click on a dish confirms at once, through the same checks as the button.
    liga(ui->dbgPrato, &QAbstractItemView::doubleClicked, this, &TfrmDadosPrato::sbtConfirmaClick);
    cdsPrato.afterScroll = [this](fsm::DataSet &) { cdsPratoAfterScroll(); };
    resize(780, 560);  // room for the dish names and the costs side by side
}

TfrmDadosPrato::~TfrmDadosPrato()
{
    // Removed first, so that a scroll during destruction cannot reach the handler, which uses the
    // form's widgets.
    cdsPrato.afterScroll = nullptr;
    if (frmDadosPrato == this)
        frmDadosPrato = nullptr;
}

void TfrmDadosPrato::defineFields()
{
    // Some hidden fields still do work: the search filters on NMPRATOUP. CUSTOZERO is shown as the
    // coin, not as a number.
    QList<fsm::FieldDef> pratos{
        fsm::textField("CDPRATO", 10).label("Código"),
        fsm::textField("NMPRATO", 40).label("Nome"),
        fsm::textField("CDNVPRATO", 1).hidden(),
        fsm::textField("CDFILAUXPRAT", 4).label("Árvore"),
        fsm::fieldDef("IDRECEITA", fsm::FieldType::FixedString, 1).label("Receita"),
        fsm::numberField("CUSTOTOT").label("Custo com base na Receita Padrão").format(kCusto3),
        fsm::textField("CDSEGMER", 5).hidden(),
        fsm::textField("NMPRATOUP", 40).hidden(),
        fsm::fieldDef("DTULTATURECE", fsm::FieldType::DateTime).label("Atualizado em").format("dd/MM/yyyy HH:mm"),
        fsm::numberField("CUSTOZERO").label("$"),
    };
    cdsPrato.setFields(pratos);
    fsm::DBPictObj(cdsPrato, QStringLiteral("CDPRATO"), fsm::PictKind::Prato);
    // Orders the list by code and then by CDFILAUXPRAT, so that equal codes from different trees
    // stand next to each other.
    cdsPrato.addIndex(QStringLiteral("cdsPratoIndex1"), QStringLiteral("CDPRATO;CDFILAUXPRAT"));
    cdsPrato.setIndexName(QStringLiteral("cdsPratoIndex1"));

    QList<fsm::FieldDef> receita{
        fsm::textField("CDPRATO", 10).hidden(),
        fsm::textField("CDFILAUXPRAT", 4).hidden(),
        fsm::textField("CDARVPROD", 20).label("Produto"),
        fsm::textField("CDPRODUTO", 10).hidden(),
        fsm::textField("NMPRODUTO", 50).label("Nome do Produto"),
        fsm::textField("SGUNIDPROD", 10).label("UN"),
        fsm::textField("SGUNIDRECE", 10).label("UN"),
        fsm::numberField("QTDERECE").label("Quantidade").format("#,###,##0.00000"),
        fsm::fieldDef("TIPO", fsm::FieldType::FixedString, 1).hidden(),
        fsm::numberField("CUSTOUNIT").label("Custo Unit.").format(kCusto5),
        fsm::numberField("CUSTOTOT").label("Custo Total").format(kCusto5),
    };
    // One layout for both recipes lets receitaAtiva return either dataset and the callers treat
    // them alike.
    for (fsm::DataSet *ds : {&cdsReceita, &cdsReceFili}) {
        ds->setFields(receita);
        fsm::DBPictObj(*ds, QStringLiteral("CDARVPROD"), fsm::PictKind::Produto);
    }
}

// Takes the cell's entry by position: 0 is the dish code, 1 its name, 2 the percentage text and 3
// the dish's CDFILAUXPRAT. An empty code means a cell without a dish, which starts at 100 percent.
// It has to run before the dialog is shown, because the first FormActivate looks for the codes
// stored here.
void TfrmDadosPrato::setCellEntry(const DishCellEntry &entry)
{
    if (!entry[0].isEmpty()) {
        stCdPratoIni = entry[0];
        stCdFilAuxIni = entry[3];
        // Setting a different text raises textChanged, which starts the search timer through
        // edtNmPratoChange. The timer is therefore stopped after this line; stopping it before
        // would let the list be filtered by the old name.
        ui->edtNmPrato->setText(entry[1]);
        // the cell's dish name is shown, not searched for
        tmrPesquisa->stop();
        inTicks = 0;
        ui->nedPercentCons->setValue(percentualDaCelula(entry[2]));
    } else {
        stCdPratoIni.clear();
        stCdFilAuxIni.clear();
        ui->nedPercentCons->setValue(100.0);
    }
}

// The first activation places the list on the cell's dish; each activation, the first included,
// refreshes the cost branch and the cost.
void TfrmDadosPrato::FormActivate()
{
    fsm::TfrmRotiGeral::FormActivate();
    update();
    if (boPrimVez) {
        boPrimVez = false;
        fsm::BusyAvi avi(0, {});
        // With a filter on, the locate calls below could miss a dish that is in the list but
        // filtered out.
        cdsPrato.setFiltered(false);
        if (!stCdPratoIni.isEmpty()) {
            // the cell's own dish tree first: the same code may exist in another tree
            if (stCdFilAuxIni.isEmpty()
                || !cdsPrato.locate(QStringLiteral("CDPRATO;CDFILAUXPRAT"), {stCdPratoIni, stCdFilAuxIni},
                                    fsm::DataSet::CaseInsensitive))
                cdsPrato.locate(QStringLiteral("CDPRATO"), {stCdPratoIni}, fsm::DataSet::CaseInsensitive);
        }
        // the cell's dish name is selected, so that typing starts a new search
        ui->edtNmPrato->setFocus();
        ui->edtNmPrato->selectAll();
    }
    ui->edtCdFilialCusto->setText(m_contexto.cdFiliCust().trimmed());
    ui->edtNmFilial->setText(m_contexto.nmFiliCust().trimmed());
    AtualizaCusto();
}

// Shows CUSTOTOT of the current dish, or 0 when there is none, as after a search that matches
// nothing.
void TfrmDadosPrato::AtualizaCusto()
{
    const bool temPrato = cdsPrato.active() && !cdsPrato.isEmpty();
    ui->nedCustoReceita->setValue(temPrato ? cdsPrato.asFloat(QStringLiteral("CUSTOTOT")) : 0.0);
}

// Each change of the text sets the count back to zero and restarts the timer, so the search waits
// for the typing to pause.
void TfrmDadosPrato::edtNmPratoChange()
{
    inTicks = 0;
    tmrPesquisa->start();
}

void TfrmDadosPrato::tmrPesquisaTimer()
{
    ++inTicks;
    // Ticks 1 to 10 only count; the 11th searches, about 110 ms after the last change. A key
    // pressed at tick 8 starts again from 0, so fast typing causes one search instead of one per
    // letter.
    if (inTicks <= 10)
        return;
    const QString texto = ui->edtNmPrato->text();
    try {
        // An empty text shows the whole list again. Otherwise the trailing percent sign makes it a
        // search by beginning: ARR finds names that start with ARR, not those that contain it.
        if (texto.isEmpty()) {
            cdsPrato.setFiltered(false);
        } else {
            // the typed text is a value of the expression, never a part of it
            cdsPrato.setFilter(QStringLiteral(" (NMPRATOUP LIKE ") + fsm::quotedFilterText(texto + QLatin1Char('%'))
                               + QStringLiteral(")"));
            cdsPrato.setFiltered(true);
        }
    } catch (const std::exception &) {
        // a text the filter cannot take leaves the list as it was
    }
    // Reached after a failed filter too, so the timer stops either way and runs again only with
    // the next change of the text.
    inTicks = 0;
    tmrPesquisa->stop();
    // Filtering can change the current dish or leave none, so the cost is read again.
    AtualizaCusto();
}

// Lets the arrow keys walk the dish list while the focus stays in the search field. The key is
// consumed only when it moves the list; in other cases it goes on as usual.
void TfrmDadosPrato::edtNmPratoKeyDown(QKeyEvent *e, bool &consume)
{
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down)
        return;
    if (cdsPrato.isEmpty() || ui->pgcPadrao->currentWidget() != ui->tshPesquisa)
        return;
    if (e->key() == Qt::Key_Up)
        cdsPrato.prior();
    else
        cdsPrato.next();
    consume = true;
}

void TfrmDadosPrato::sbtLimpaClick()
{
    // Clearing raises textChanged, so the full list returns through the search timer and not here.
    if (ui->pgcPadrao->currentWidget() == ui->tshPesquisa)
        ui->edtNmPrato->clear();
}

bool TfrmDadosPrato::receitaLocalAtiva() const
{
    return ui->pgcReceita->currentWidget() == ui->tshReceFili;
}

fsm::DataSet &TfrmDadosPrato::receitaAtiva()
{
    return receitaLocalAtiva() ? cdsReceFili : cdsReceita;
}

// Entering the recipe page starts at the standard recipe and opens the local page only when there
// is a cost branch. Leaving it closes the standard recipe, so the next entry asks the server
// again.
void TfrmDadosPrato::pgcPadraoChange()
{
    if (ui->pgcPadrao->currentWidget() == ui->tshReceita) {
            const bool temFilial = !fsm::EmptyString(m_contexto.cdFiliCust().trimmed());
        ui->pgcReceita->setPageEnabled(ui->tshReceFili, temFilial);
        ui->medCdFilialLoc->setText(temFilial ? m_contexto.cdFiliCust().trimmed() : QString());
        ui->edtNmFilialLoc->setText(temFilial ? m_contexto.nmFiliCust().trimmed() : QString());
        {
            // Without the blocker, going back from the local page would run pgcReceitaChange as
            // well; the load is left to the single GaranteReceita call below.
            const QSignalBlocker quieto(ui->pgcReceita);
            ui->pgcReceita->setCurrentWidget(ui->tshRecePadr);
        }
        GaranteReceita();
        ui->dbgReceita->setFocus();
        AtualizaCusto();
    } else if (cdsReceita.active()) {
        cdsReceita.close();
    }
}

void TfrmDadosPrato::pgcReceitaChange()
{
    GaranteReceita();
}

void TfrmDadosPrato::dbnPadraoClick()
{
    // Moving with the navigator on the recipe page changes the dish under the recipe, which must
    // follow. On the search page no recipe is visible and no request is made.
    if (ui->pgcPadrao->currentWidget() == ui->tshReceita)
        GaranteReceita();
    AtualizaCusto();
}

// Updates the cost alone. Asking for the recipe here would send a request to the server for each
// row passed while scrolling.
void TfrmDadosPrato::cdsPratoAfterScroll()
{
    AtualizaCusto();
}

// Loads the recipe on the visible tab unless it already belongs to the current dish. Both key
// parts must match: going from a dish to one with the same code but another CDFILAUXPRAT loads
// again. An empty recipe has no row to compare, so it is asked for each time.
void TfrmDadosPrato::GaranteReceita()
{
    fsm::DataSet &ds = receitaAtiva();
    const bool temPrato = cdsPrato.active() && !cdsPrato.isEmpty();
    const bool mesma = temPrato && ds.active() && !ds.isEmpty()
        && ds.asString(QStringLiteral("CDPRATO")) == cdsPrato.asString(QStringLiteral("CDPRATO"))
        && ds.asString(QStringLiteral("CDFILAUXPRAT")) == cdsPrato.asString(QStringLiteral("CDFILAUXPRAT"));
    if (!mesma)
        CarregaReceita(receitaLocalAtiva());
}

void TfrmDadosPrato::CarregaReceita(bool local)
{
    fsm::DataSet &ds = local ? cdsReceFili : cdsReceita;
    if (!cdsPrato.active() || cdsPrato.isEmpty()) {
        // no dish, no recipe to ask for
        ds.close();
        ds.open();
        return;
    }
    QJsonValue resposta;
    {
        // off again before a refusal of the server is shown
        fsm::BusyAvi avi(6, msgPadrao.Msg(QStringLiteral("get_receitas")));
        ServerRef ref;
        using L = fsm::layout::GetReceitaCusto;   // the local recipe's method takes the same list
        resposta = ref.call(local ? QStringLiteral("GetReceFiliCusto") : QStringLiteral("GetReceitaCusto"),
                            fsm::layout::params<L>({{L::CostType, m_contexto.tipoCusto()}, {L::Reference, m_contexto.dtRefer()},
                                                    {L::Dish, cdsPrato.asString(QStringLiteral("CDPRATO"))},
                                                    {L::DishBranch, cdsPrato.asString(QStringLiteral("CDFILAUXPRAT"))},
                                                    {L::CostBranch, m_contexto.cdFiliCust().trimmed()}}));
    }
    // The dataset is filled only after the answer has been checked. If the check raises, the old
    // lines stay, and since their key differs from the new dish, the next GaranteReceita asks
    // again.
    const QJsonValue data = fsm::CheckResultServ(resposta, true, 0);
    ds.loadPacket(fsm::Packet::fromJson(data.toObject()));
}

// Checks the choice and marks the form as confirmed; the result itself is written in FormClose.
// The checks count on MensErro with true not returning, as no return follows them.
void TfrmDadosPrato::sbtConfirmaClick()
{
    const bool temPrato = cdsPrato.active() && !cdsPrato.isEmpty();
    // An empty list passes through here without a recipe check and is refused in FormClose.
    if (temPrato) {
        // The check concerns the standard recipe of the dish on which the list stands,
        // whichever recipe tab was looked at last.
        const bool mesma = cdsReceita.active() && !cdsReceita.isEmpty()
            && cdsReceita.asString(QStringLiteral("CDPRATO")) == cdsPrato.asString(QStringLiteral("CDPRATO"))
            && cdsReceita.asString(QStringLiteral("CDFILAUXPRAT")) == cdsPrato.asString(QStringLiteral("CDFILAUXPRAT"));
        // The recipe page may never have been opened, or may have been left and its data closed,
        // so the standard recipe is fetched here when it is not that of the current dish.
        if (!mesma)
            CarregaReceita(false);
        if (!cdsReceita.active() || cdsReceita.isEmpty())
            fsm::MensErro(msgPadrao.Msg(QStringLiteral("Prato_RecPadrao")), true);
    }
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negatives.
    if (!(ui->nedPercentCons->value() > 0.0)) {
        ui->nedPercentCons->setFocus();
        fsm::MensErro(msgPadrao.Msg(QStringLiteral("PERCENT_CONS_ZERO")), true);
    }
    // the server keeps percentages up to 999,99 and refuses the whole save above that
    if (ui->nedPercentCons->value() > kPercentMax) {
        ui->nedPercentCons->setFocus();
        fsm::MensErro(msgPadrao.Msg(QStringLiteral("PERCENT_CONS_MAIOR")), true);
    }
    if (PboConfirma)
        *PboConfirma = true;
    // FormClose reads this mark through isConfirmed; without it the closing counts as a cancel.
    setConfirmed();
}

// Hands the result to the caller, and only after a confirmation. On a cancel the dish and
// percentage variables keep what they held, and just the confirmation flag is set to false.
void TfrmDadosPrato::FormClose()
{
    fsm::TfrmRotiGeral::FormClose();
    if (!isConfirmed()) {
        // closing the window is a Cancel
        if (PboConfirma)
            *PboConfirma = false;
        return;
    }
    // The current row is the result, so an empty list, such as one filtered down to nothing, has
    // none to give. The search page is brought forward for the user to choose again.
    if (cdsPrato.isEmpty()) {
        ui->pgcPadrao->setCurrentWidget(ui->tshPesquisa);
        fsm::MensErro(msgPadrao.Msg(QStringLiteral("Prat_Inv")), true);
    }
    if (PstCdPrato)
        *PstCdPrato = cdsPrato.asString(QStringLiteral("CDPRATO"));
    if (PstCdFilaux)
        *PstCdFilaux = cdsPrato.asString(QStringLiteral("CDFILAUXPRAT"));
    if (PstNmPrato)
        *PstNmPrato = cdsPrato.asString(QStringLiteral("NMPRATO"));
    if (PdoPercentCons)
        *PdoPercentCons = ui->nedPercentCons->value();
}

void TfrmDadosPrato::sbtCancelClick()
{
    if (PboConfirma)
        *PboConfirma = false;
    fsm::TfrmRotiGeral::sbtCancelClick();
}

void TfrmDadosPrato::FormKeyDown(QKeyEvent *e, bool &consume)
{
    // The base class goes first; a key it has consumed is not looked at again here.
    fsm::TfrmRotiGeral::FormKeyDown(e, consume);  // Enter confirms, Esc cancels
    if (consume)
        return;
    const int key = e->key();
    // The focus may be on a child of a grid instead of the grid itself, which is why isAncestorOf
    // is asked besides the direct comparison.
    QWidget *foco = focusWidget();
    if (key == Qt::Key_F12 && ui->pgcPadrao->currentWidget() == ui->tshPesquisa) {
        consume = true;
        ui->edtNmPrato->setFocus();
    } else if (key == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
        consume = true;
    } else if (key == Qt::Key_Delete && foco && (foco == ui->dbgPrato || foco == ui->dbgReceita
                                                 || ui->dbgPrato->isAncestorOf(foco) || ui->dbgReceita->isAncestorOf(foco))) {
        consume = true;
    }
}

// Runs the dialog and returns when it closes. The caller should read the dish and the percentage
// only if refConfirma came back true.
void CriaDadosPrato(const fsm::DataSet &pratos, const DishCellEntry &cellEntry, QString &refCdPrato,
                    QString &refNmPrato, QString &refCdFilAux, bool &refConfirma, double &refPercentCons)
{
    TfrmDadosPrato dlg(QApplication::activeWindow());
    PstCdPrato = &refCdPrato;
    PstNmPrato = &refNmPrato;
    PstCdFilaux = &refCdFilAux;
    PboConfirma = &refConfirma;
    PdoPercentCons = &refPercentCons;
    // Clears the pointers on every way out, exceptions included, so none is left aimed at a
    // caller's variable that has ceased to exist. Declared after dlg, it runs before the form is
    // destroyed.
    auto solta = qScopeGuard([] {
        PstCdPrato = PstNmPrato = PstCdFilaux = nullptr;
        PboConfirma = nullptr;
        PdoPercentCons = nullptr;
    });
    dlg.setCellEntry(cellEntry);
    // The dialog searches and moves in its own dataset, which leaves the caller's current row and
    // filter alone. The load must precede showModal, since the first activation looks for the
    // cell's dish in it.
    dlg.cdsPrato.loadPacket(pratos.data());
    fsm::Dialogs::instance().showModal(dlg);
}

} // namespace pla
