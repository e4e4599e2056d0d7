// The editor's creation, its datasets and the load of the cycle from the server.

#include "editor/cli_pla10101.h"
#include "platform/services/busy.h"
#include "ui_cli_pla10101.h"

#include "core/fielddefs.h"
#include "core/layouts.h"
#include "core/valueaccess.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/errors.h"
#include "platform/widgets/datasource.h"
#include "platform/widgets/painting.h"
#include "platform/services/forms.h"
#include "platform/services/routines.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <cstring>

namespace pla {

using fsm::DataSet;
using fsm::FieldDef;
using fsm::FieldType;

namespace {

// Row layout shared by cdsCompCardCache, cdsCompCardStlPratos and cdsCompCardTemp. The order of
// the fields counts as well as their names: FormActivate compares the loaded packet with this list
// position by position and passes the rows over as they are when both agree, else it rebuilds them
// field by field.
QList<FieldDef> cardCicloFields()
{
    return {fsm::textField("CDCARDCICLO", 5),       fsm::textField("CDPADCICLO", 5),
            fsm::textField("NRCARDCICLO", 3),       fsm::textField("NMTIPOPRAT", 46),
            fsm::numberField("NRSEQCARDCICLO"),     fsm::numberField("NRORDCNFCICLO"),
            fsm::textField("CDTIPOPRAT", 2),        fsm::textField("CDFILAUXPRAT", 4),
            fsm::textField("CDPRATO", 10),          fsm::numberField("VRPECONSCARDCICLO"),
            fsm::textField("NMPRATO", 40)};
}

} // namespace

// Builds the screen without reading any cycle data; the load waits for FormActivate. The steps
// depend on each other: messages before the captions looked up with Msg, field definitions before
// the data sources and the cube that use the datasets, and the grid's settings before the handlers
// are connected.
TfrmCicloCard::TfrmCicloCard(QWidget *parent)
    : fsm::TfrmPadraoSimples(parent), ui(std::make_unique<Ui::TfrmCicloCard>())
{
    setObjectName(QStringLiteral("frmCicloCard"));
    ui->setupUi(contentArea());
    loadMessages(QStringLiteral("cli_pla10101"));
    setScreenCode(QStringLiteral("PLA10101"));
    setHelpContext(12300101);


    // the tools: buttons in the menu panel, items in the maintenance menu after N1
    for (QToolButton *b : {ui->sbtDelCard, ui->spbImportacao, ui->sbtAutomatico, ui->sbtCopiaPrato, ui->sbtCustoPrato, ui->sbtImportaCardapio})
        addToMenuPanel(b);
    ui->panFerramentas->hide();
    // Makes one maintenance-menu command and returns it so that the caller can keep the pointer.
    // An empty key sequence, as for mnuDelCard, leaves the command without a shortcut.
    auto item = [this](const char *name, const QString &caption, const QKeySequence &key) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        addMenuItem(a);
        return a;
    };
    mnuDelCard = item("mnuDelCard", QStringLiteral("Excluir Cardápio do Ciclo no Período"), {});
    mnuImpCard = item("mnuImpCard", QStringLiteral("Impo&rtar Cardápio do Ciclo"), QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuCopiaPrato = item("mnuCopiaPrato", QStringLiteral("&Cópia de Prato"), QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuAnaliseCusto = item("mnuAnaliseCusto", QStringLiteral("&Análise de Custo"), QKeySequence(Qt::CTRL | Qt::Key_K));
    ImportaodoCardpiododiaparaociclo1 = item("ImportaodoCardpiododiaparaociclo1",
                                             QStringLiteral("&Importação do Cardápio do dia para o ciclo"),
                                             QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuMetaNutri = item("mnuMetaNutri", Msg(QStringLiteral("MetaNutri")), {});
    // after a save the server refused: the server's state with the unsaved edits put back
    mnuRecarregar = item("mnuRecarregar", QStringLiteral("Recarregar"), QKeySequence(Qt::Key_F5));
    // item() has already put the action where addMenuItem places new entries. It is taken out and
    // inserted again before mnuIncluir, so it changes place and is not listed twice.
    mnuManutencao->removeAction(mnuRecarregar);
    mnuManutencao->insertAction(mnuIncluir, mnuRecarregar);  // beside Confirm and Cancel
    // No cycle is loaded at this point, so these three commands start disabled.
    mnuDelCard->setEnabled(false);
    mnuImpCard->setEnabled(false);
    mnuCopiaPrato->setEnabled(false);

    // the grid's pop-up menu
    popCardapio = new QMenu(this);
    popCardapio->setObjectName(QStringLiteral("popCardapio"));
    mnuChangeView = popCardapio->addAction(QStringLiteral("Trocar Visualização"));
    mnuChangeView->setObjectName(QStringLiteral("mnuChangeView"));
    mnuChangeView->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    // With this context the shortcut works while the focus is in a widget that owns the action or
    // in one of its children. The pop-up menu is normally closed and has no focus, so the action
    // is also added to the form itself below; without that, Ctrl+Shift+V would do nothing in the
    // grid.
    mnuChangeView->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mnuChangeView);
    popCardapio->addSeparator();
    // The name serves twice, as the key of the caption in the loaded messages and as the object
    // name. Renaming an item here therefore needs the same change in the message text's key. The
    // first parameter is a reference, so the member pointer itself is set.
    auto popItem = [this](QAction *&a, const char *name) {
        a = popCardapio->addAction(Msg(QString::fromLatin1(name)));
        a->setObjectName(QString::fromLatin1(name));
    };
    popItem(mnuAjustaJanela, "mnuAjustaJanela");
    popItem(mnuAjustaNomes, "mnuAjustaNomes");
    popItem(mnuLargurasIniciais, "mnuLargurasIniciais");

    defineDataSets();
    dtsCompCardCache = new fsm::DataSource(this, &cdsCompCardCache);
    dtsCompCardCache->setObjectName(QStringLiteral("dtsCompCardCache"));
    dtsCardadia = new fsm::DataSource(this, &cdsCardaDia);
    dtsCardadia->setObjectName(QStringLiteral("dtsCardadia"));

    // the pivot: cycle days against dish types, counting the dishes of each cell
    decCardapio.setDataSet(&cdsDecision);
    decCardapio.addDimension(QStringLiteral("NRCICLO"), QStringLiteral("Nº do Ciclo"), QStringLiteral("Dia"));
    decCardapio.addDimension(QStringLiteral("NMTIPOPRAT"), QStringLiteral("Tipo de Prato"), QStringLiteral("Tipo de Prato"));
    decCardapio.setSummary(QStringLiteral("VALORES"), QStringLiteral("VALORES"), QStringLiteral("VALORES"),
                           fsm::TDecisionCube::SummaryKind::Count);
    desCardapio = new fsm::TDecisionSource(this);
    desCardapio->setObjectName(QStringLiteral("desCardapio"));
    desCardapio->setCube(&decCardapio);
    ui->degCardapio->setDecisionSource(desCardapio);

    // grid settings: only grid lines, the widths, heights and colours of the editor
    ui->degCardapio->defaultColWidth = 140;
    ui->degCardapio->labelColWidth = 75;
    ui->degCardapio->defaultRowHeight = 18;
    ui->degCardapio->captionColor = fsm::TSysColors::ActiveCaption();
    ui->degCardapio->captionFontColor = fsm::TSysColors::CaptionText();
    ui->degCardapio->valueColor = fsm::TSysColors::InfoBk();
    ui->degCardapio->valueFontColor = fsm::TSysColors::MenuText();
    ui->degCardapio->valueFont = QApplication::font("QMenu");
    ui->degCardapio->labelColor = fsm::TSysColors::BtnFace();
    ui->degCardapio->totalColor = fsm::TSysColors::Window();
    ui->degCardapio->gridLineColor = fsm::TSysColors::ActiveCaption();
    ui->degCardapio->gridLineWidth = 1;
    // The settings above are plain field assignments, so they are applied together here. A new
    // setting belongs before this call.
    ui->degCardapio->applySettings();

    connectHandlers();
    connectTools();
    connectUndo();
    setupCostLine();
    setupNutritionLine();
    setupPrint();
}

// Members are destroyed in reverse order of declaration, so ui goes before the datasets. A state
// change raised while a dataset is torn down would then run a handler on a form that is half gone,
// which is why the handlers are cut first.
TfrmCicloCard::~TfrmCicloCard()
{
    detachStateHandlers();
}

// Puts the editor back to "nothing open": the empty cycle code makes FormActivate take the cycle
// from m_contexto, and RefreshCardMens makes the first activation load it.
void TfrmCicloCard::FormCreate()
{
    fsm::TfrmPadraoSimples::FormCreate();
    stCdCardCiclo.clear();
    stCdPadCiclo.clear();
    RefreshCardMens = true;
    boFechaPelaElab = false;
    boFechando = false;
    StlPratos.clear();
    if (m_contexto.isOpen()) {
        if (!fsm::EmptyString(m_contexto.cdFiliCust()))
            stCdFiliCust = m_contexto.cdFiliCust();
        stNmFiliCust = m_contexto.nmFiliCust();
    }
    if (cdsDecision.indexName() != QLatin1String("DECISIONINDEX"))
        cdsDecision.setIndexName(QStringLiteral("DECISIONINDEX"));
    m_created = true;
}

void TfrmCicloCard::defineDataSets()
{
    for (DataSet *ds : {&cdsCompCardCache, &cdsCompCardStlPratos, &cdsCompCardTemp})
        ds->setFields(cardCicloFields());
    // The day is text, so this order is right only because days are written with three digits:
    // "002" sorts before "010", while "2" would sort after "10". Within a day the rows follow
    // NRORDCNFCICLO.
    cdsCompCardCache.addIndex(QStringLiteral("Ordena"), QStringLiteral("NRCARDCICLO;NRORDCNFCICLO"));
    cdsCompCardCache.setIndexName(QStringLiteral("Ordena"));
    cdsCompCardCache.setFilterCaseInsensitive(true);
    cdsCompCardTemp.addIndex(QStringLiteral("cdsCompCardStlIndex"), QStringLiteral("NRCARDCICLO;NRORDCNFCICLO"));
    cdsCompCardTemp.setIndexName(QStringLiteral("cdsCompCardStlIndex"));

    // This dataset and cdsCardaDia below are declared with different fields (CDPADCICLO here,
    // CDSERVPADR there), yet FormActivate fills both from the same days packet. A change to that
    // packet concerns both lists.
    cdsCardadiaStlPratos.setFields({fsm::textField("CDCARDCICLO", 5), fsm::textField("CDPADCICLO", 5),
                                    fsm::textField("NRCARDCICLO", 3), fsm::textField("CDOPERADOR", 12),
                                    fsm::numberField("NRDIASEMCICLO")});
    cdsCardaDia.setFields({fsm::textField("CDCARDCICLO", 5), fsm::textField("CDSERVPADR", 5),
                           fsm::textField("NRCARDCICLO", 3), fsm::numberField("NRDIASEMCICLO"),
                           fsm::textField("CDOPERADOR", 12)});
    cdsDecision.setFields({fsm::textField("NRCICLO", 4).label("Nº do Ciclo"),
                           fsm::textField("NMTIPOPRAT", 46).label("Tipo de Prato"),
                           fsm::numberField("VALORES")});
    cdsDecision.addIndex(QStringLiteral("DECISIONINDEX"), QStringLiteral("NRCICLO;NMTIPOPRAT"),
                         DataSet::IndexCaseInsensitive);
    cdsDecision.setIndexName(QStringLiteral("DECISIONINDEX"));

    cdsPrato.setFields({fsm::textField("CDPRATO", 10).label("Código"), fsm::textField("NMPRATO", 40).label("Nome"),
                        fsm::textField("CDNVPRATO", 1), fsm::textField("CDFILAUXPRAT", 4).label("Árvore"),
                        fsm::fieldDef("IDRECEITA", fsm::FieldType::FixedString, 1).label("Receita"), fsm::numberField("CUSTOTOT").label("Custo"),
                        fsm::textField("CDSEGMER", 5), fsm::textField("NMPRATOUP", 40),
                        fsm::numberField("CUSTOZERO").label("$"),
                        fsm::fieldDef("DTULTATURECE", fsm::FieldType::DateTime).label("Atualizado em")});
    // These fields stay in the rows for the code to read but are marked as not visible.
    for (const char *hidden : {"CDNVPRATO", "CDSEGMER", "NMPRATOUP"})
        cdsPrato.fieldDef(QString::fromLatin1(hidden)).visible = false;
    cdsPrato.fieldDef(QStringLiteral("CUSTOTOT")).displayFormat = QStringLiteral("#,##0.000");
    // The branch is part of the key, so two rows with the same dish code and different
    // CDFILAUXPRAT stay distinct in the index.
    cdsPrato.addIndex(QStringLiteral("cdsPratoIndex1"), QStringLiteral("CDPRATO;CDFILAUXPRAT"));
    cdsPrato.setIndexName(QStringLiteral("cdsPratoIndex1"));
}

void TfrmCicloCard::connectHandlers()
{
    using G = fsm::TNewDecisionGrid;
    fsm::connectEvent(ui->degCardapio, &G::drawCell, this, &TfrmCicloCard::degCardapioDecisionDrawCell);
    fsm::connectEvent(ui->degCardapio, &G::keyDown, this, &TfrmCicloCard::degCardapioKeyDown);
    // The event is taken apart because degCardapioKeyUp receives a key and modifiers. That lets
    // FormActivate call it with key 0 after a load, when no key event exists.
    fsm::connectEvent(ui->degCardapio, &G::keyUp, this,
                      [this](QKeyEvent *e) { degCardapioKeyUp(e->key(), e->modifiers()); });
    fsm::connectEvent(ui->degCardapio, &G::clicked, this, &TfrmCicloCard::degCardapioClick);
    fsm::connectEvent(ui->degCardapio, &G::doubleClicked, this, &TfrmCicloCard::degCardapioDblClick);
    // For a scrolling widget this signal gives the point in viewport coordinates, so it must be
    // mapped through the viewport. Mapping it through the grid itself would shift the menu by the
    // frame and any margins.
    fsm::connectEvent(ui->degCardapio, &QWidget::customContextMenuRequested, this,
                      [this](const QPoint &p) { popCardapio->popup(ui->degCardapio->viewport()->mapToGlobal(p)); });
    fsm::connectEvent(mnuChangeView, &QAction::triggered, this, &TfrmCicloCard::mnuChangeViewClick);
    fsm::connectEvent(mnuRecarregar, &QAction::triggered, this, &TfrmCicloCard::mnuRecarregarClick);
    fsm::connectEvent(mnuAjustaJanela, &QAction::triggered, this, &TfrmCicloCard::mnuAjustaJanelaClick);
    fsm::connectEvent(mnuAjustaNomes, &QAction::triggered, this, &TfrmCicloCard::mnuAjustaNomesClick);
    fsm::connectEvent(mnuLargurasIniciais, &QAction::triggered, this, &TfrmCicloCard::mnuLargurasIniciaisClick);
    // The index of the resized column is dropped because GravaLarguras stores the widths of the
    // whole view.
    fsm::connectEvent(ui->degCardapio, &G::columnResized, this, [this](int) { GravaLarguras(); });
    fsm::connectEvent(ui->degCardapio, &G::dragStarted, this, &TfrmCicloCard::degCardapioStartDrag);
    fsm::connectEvent(ui->degCardapio, &G::dropQuery, this, &TfrmCicloCard::degCardapioDropQuery);
    fsm::connectEvent(ui->degCardapio, &G::dropped, this, &TfrmCicloCard::degCardapioDropped);
    fsm::connectEvent(ui->degCardapio, &G::labelNote, this, &TfrmCicloCard::degCardapioLabelNote);

    // the dataset events; before-events stay unguarded so they can abort an operation
    cdsCompCardCache.onNewRecord = [this](DataSet &) { cdsCompCardCacheNewRecord(); };
    // When this runs the row is already deleted and nothing is left to abort, so the handler is
    // guarded: its failure is dealt with in runEvent and does not travel back into the delete.
    cdsCompCardCache.afterDelete = [this](DataSet &) { fsm::runEvent([this] { cdsCompCardCacheAfterDelete(); }); };
    // The connections are kept so that detachStateHandlers can cut exactly these and leave others
    // on the same sources alone.
    m_stateHandlers << fsm::connectEvent(dtsCompCardCache, &fsm::DataSource::stateChanged, this,
                                         &TfrmCicloCard::dtsCompCardCacheStateChange)
                    << fsm::connectEvent(dtsCardadia, &fsm::DataSource::stateChanged, this,
                                         &TfrmCicloCard::dtsCardadiaStateChange);
}

// Closing the datasets must not refresh the commands any more.
void TfrmCicloCard::detachStateHandlers()
{
    for (const auto &c : std::as_const(m_stateHandlers))
        QObject::disconnect(c);
    m_stateHandlers.clear();
    // This handler is a function held by the dataset and not a signal connection, so the loop
    // above does not reach it.
    cdsCompCardCache.afterDelete = nullptr;
    // Null as receiver disconnects everything listening to this signal of dtsPadrao, including
    // connections that were not recorded in m_stateHandlers. The source may be absent, hence the
    // test.
    if (dtsPadrao)
        QObject::disconnect(dtsPadrao, &fsm::DataSource::stateChanged, nullptr, nullptr);
}

QString TfrmCicloCard::TotalCaption() const { return ui->degCardapio->totalCaption(); }

void TfrmCicloCard::loadEnvelope(DataSet &ds, const fsm::RpcResult &answer, int i)
{
    ds.loadPacket(fsm::CheckResultPacket(answer, i));
}

// The load: on the first activation and whenever a tool asked for it (RefreshCardMens).
void TfrmCicloCard::FormActivate()
{
    if (boFechaPelaElab || !RefreshCardMens || m_loading)
        return;
    // setting the window state may activate the editor again while it loads
    m_loading = true;
    auto loading = qScopeGuard([this] { m_loading = false; });
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (scr && scr->size() == QSize(640, 480))
        fsm::showMaximizedWindow(this);
    else
        fsm::showNormalWindow(this);
    // the user sees the window before the call: the window just shown, or the part a tool's
    // dialog uncovered (whose expose the event loop has not delivered yet)
    repaint();
    RefreshCardMens = false;
    if (stCdCardCiclo.isEmpty() && m_contexto.isOpen()) {
        stCdCardCiclo = m_contexto.cdCiclo();
        stCdPadCiclo = m_contexto.cdPadrao();
        stNmCardCiclo = m_contexto.nmCiclo();
        stNmPadCiclo = m_contexto.nmPadrao();
    }
    using L = fsm::layout::GetCardapio;
    fsm::RpcResult A;   // the big answer: its packets read straight from its bytes
    {
        ServerRef ref;
        A = ref.callRaw(QStringLiteral("GetCardapio"),
                        fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo}}));
    }
    inVisual = 2;
    inTipoCusto = m_contexto.tipoCusto();
    stCopCdPrato.clear();
    stCopNmPrato.clear();
    stCopCdFilAux.clear();
    doCopPercCons = 100;
    clearOwnClipboard();

    // the working copy of the cycle menu, in day and dish-type order; the cache takes the
    // same packet below, read once
    const fsm::Packet cardapio = fsm::CheckResultPacket(A, L::Cells);
    cdsCompCardTemp.loadPacket(cardapio);
    // (the datasets keep their indexes through a load: no second sort)
    // When the two have the same fields, the copy for the cell-entry list would be the working
    // copy's rows as they stand: the list reads them there, and the copy is left closed as the
    // list leaves it, with the fields the load would have given it.
    const bool sameFields = [this] {
        const QList<FieldDef> &from = cdsCompCardTemp.fields(), &to = cdsCompCardStlPratos.fields();
        bool same = from.size() == to.size();
        for (qsizetype i = 0; same && i < to.size(); ++i)
            same = from.at(i).name == to.at(i).name;
        return same;
    }();
    if (!sameFields) {
        // field by field for every field the two have in common
        fsm::Packet copy;
        copy.fields = cdsCompCardStlPratos.fields();
        std::vector<int> from;
        for (const FieldDef &f : copy.fields)
            from.push_back(cdsCompCardTemp.fieldIndex(f.name));
        const int n = cdsCompCardTemp.recordCount();
        copy.rows.reserve(n);
        for (int pos = 0; pos < n; ++pos) {
            fsm::Row row;
            row.reserve(int(from.size()));
            for (int fi : from)
                row.append(fi >= 0 ? cdsCompCardTemp.valueAt(pos, fi) : QVariant());
            copy.rows.append(std::move(row));
        }
        cdsCompCardStlPratos.loadPacket(copy);
    }
    try {
        loadEnvelope(cdsCardadiaStlPratos, A, L::Days);
    } catch (...) {
        if (sameFields)   // a refused call leaves the copy loaded, as it was before the call
            cdsCompCardStlPratos.loadPacket(cdsCompCardTemp.data());
        throw;
    }
    const fsm::Packet dias = cdsCardadiaStlPratos.data();
    if (sameFields) {
        for (const FieldDef &f : cdsCompCardTemp.fields()) {
            FieldDef &to = cdsCompCardStlPratos.fieldDef(f.name);
            to.type = f.type;
            to.size = f.size;
        }
        montaStlPratos(true, cdsCompCardTemp);
    } else {
        MontaStlPratos(true);
    }

    desCardapio->setGrandTotals(false);
    desCardapio->setSubtotals(1, false);

    bool loaded = false;
    {
        auto finally = qScopeGuard([this] {
            setWindowTitle(fsm::AllTrim(stNmCardCiclo) + QStringLiteral(" - ") + fsm::AllTrim(stNmPadCiclo));
            RefreshCardMens = false;
            // Confirm and Cancel follow the change log the load left (none when the cache
            // was replaced), not the state before it
            setSaveCommands(cdsCompCardCache.changeCount() != 0);
            clearHistory();
        });
        cdsCompCardCache.loadPacket(cardapio);
        loadEnvelope(cdsCnfCaMes, A, L::Config);
        cdsCardaDia.loadPacket(dias);
        readDayStamps();
        loadEnvelope(cdsDecision, A, L::Pivot);
        decCardapio.refresh();
        loaded = true;
    }
    if (loaded) {
        MudaVisual(inVisual);
        // a line's call the server refuses says so and leaves the cycle loaded and its commands set
        fsm::runEvent([this] { CarregaCustos(); });
        fsm::runEvent([this] { CarregaNutrientes(); });
        // the new grid and whatever else the load changed, painted now, once
        ui->degCardapio->viewport()->update();
        fsm::paintPending(this);
        degCardapioKeyUp(0, {});
    }
}

void TfrmCicloCard::MontaStlPratos(bool local)
{
    montaStlPratos(local, cdsCompCardStlPratos);
}

void TfrmCicloCard::montaStlPratos(bool local, const DataSet &rows)
{
    fsm::BusyCursor busy;
    QStringList R{QString(), QString()};
    QStringList before;   // emptied now, its entries freed after the new list is built
    before.swap(StlPratos);
    if (local) {
        QString failure;
        if (!buildStlPratos(StlPratos, failure, rows, before))
            R[0] = QStringLiteral("&") + failure;
    } else {
        ServerRef ref;
        using L = fsm::layout::GetStlPratos;
        const QJsonArray a = ref.call(QStringLiteral("GetStlPratos"),
                                      fsm::layout::params<L>({{L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo},
                                                              {L::TotalCaption, TotalCaption()}}))
                                 .toArray();
        R[0] = a.at(L::List).toString();   // empty when the answer has no list
    }
    const QString text = R.value(0);
    if (text.startsWith(QLatin1Char('&'))) {
        StlPratos.clear();
        fsm::MensErro(text.mid(1), true);
    }
    if (!local) {
        StlPratos = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &e : StlPratos)
            if (e.endsWith(QLatin1Char('\r')))
                e.chop(1);
    }
    SortStlPratos(StlPratos);
}

QStringList TfrmCicloCard::GetStlPratosCli()
{
    QStringList R{QString(), QString()};
    QStringList L;
    QString failure;
    R[0] = buildStlPratos(L, failure, cdsCompCardStlPratos) ? L.join(QLatin1Char('\n')) : QStringLiteral("&") + failure;
    return R;
}

// The entries of the local datasets, in their order: one per cycle-menu row (of rows, the
// copy cdsCompCardStlPratos or the working copy it would copy), then one totals-line entry
// per day. Both copies for the list are closed afterwards.
bool TfrmCicloCard::buildStlPratos(QStringList &L, QString &failure, const DataSet &c, const QStringList &before)
{
    try {
        L.clear();
        const int fDia = c.fieldIndex(QStringLiteral("NRCARDCICLO")), fTipo = c.fieldIndex(QStringLiteral("NMTIPOPRAT")),
                  fCd = c.fieldIndex(QStringLiteral("CDPRATO")), fNm = c.fieldIndex(QStringLiteral("NMPRATO")),
                  fPerc = c.fieldIndex(QStringLiteral("VRPECONSCARDCICLO")), fFil = c.fieldIndex(QStringLiteral("CDFILAUXPRAT"));
        const int n = c.recordCount();
        L.reserve(n + cdsCardadiaStlPratos.recordCount());
        // the values read in place from each row, texts as views: one allocation per entry
        static const QVariant none;
        auto at = [](const fsm::Row &r, int f) -> const QVariant & {
            return f >= 0 && f < r.size() ? r[f] : none;
        };
        auto text = [](const QVariant &v, QString &held) -> QStringView {
            if (const QString *t = fsm::detail::textOf(v))
                return *t;
            held = v.toString();
            return held;
        };
        // a cycle's percentages are few: each one's text is made once
        QHash<quint64, QString> percents;
        auto percent = [&percents](const QVariant &v, QString &held) -> QStringView {
            if (fsm::detail::typeIdOf(v) != QMetaType::Double || fsm::detail::isNullValue(v)) {
                held = PercentText(v);
                return held;
            }
            const double x = *static_cast<const double *>(v.constData());
            quint64 bits;
            std::memcpy(&bits, &x, sizeof bits);
            auto it = percents.constFind(bits);
            if (it == percents.constEnd())
                it = percents.insert(bits, PercentText(v));
            return *it;
        };
        QString hDia, hTipo, hCd, hNm, hPerc, hFil;
        // a reload mostly brings the entries of the list it replaces, in the same order: an
        // entry found unchanged there is taken again instead of made and the old one freed
        qsizetype j = 0;
        for (int pos = 0; pos < n; ++pos) {
            const fsm::Row &r = c.rowAt(pos);
            const QStringView dia = text(at(r, fDia), hDia), tipo = text(at(r, fTipo), hTipo),
                              cd = text(at(r, fCd), hCd), nm = text(at(r, fNm), hNm),
                              perc = percent(at(r, fPerc), hPerc), fil = text(at(r, fFil), hFil);
            int cmp = -1;
            while (j < before.size() && (cmp = CompareStlEntry(before.at(j), dia, tipo, cd, nm, perc, fil)) < 0)
                ++j;
            if (cmp == 0 && j < before.size())
                L.append(before.at(j++));
            else
                L.append(StlEntry(dia, tipo, cd, nm, perc, fil));
        }
        cdsCompCardStlPratos.close();
        const QString total = TotalCaption();
        const int fDiaDia = cdsCardadiaStlPratos.fieldIndex(QStringLiteral("NRCARDCICLO"));
        for (int pos = 0; pos < cdsCardadiaStlPratos.recordCount(); ++pos)
            L.append(StlTotalEntry(cdsCardadiaStlPratos.valueAt(pos, fDiaDia).toString(), total));
        cdsCardadiaStlPratos.close();
        return true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        L.clear();
        return false;
    }
}

// Searches the list in memory, so the answer reflects StlPratos as it stands now, unsaved edits
// included, and is of use only after MontaStlPratos has filled it.
int TfrmCicloCard::LocalizaPrato(const QString &key, TValorArray &parts) const
{
    return LocalizaStlPratos(StlPratos, key, parts);
}

} // namespace pla
