// The cycle-menu editor: the cell-entry list and its lookup, the load from the server,
// the three views and their cell keys, what every cell shows, and reloading.

#include "editorfixture.h"

#include "editor/stlpratos.h"
#include "platform/errors.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>

using namespace edtest;
using pla::TfrmCicloCard;
using pla::TValorArray;
using G = fsm::TNewDecisionGrid;

class TestCicloCard : public QObject {
    Q_OBJECT
private slots:
    void init() { fsm::test::dialogs().reset(); }

    // --- the cell-entry list --------------------------------------------------------

    void lookup_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("parts");
        const QStringList list{"00100101SALADA%%0000000012%%ALFACE||12,5??0001",
                               "00100101SALADA VERDE%%0000000013%%RÚCULA||??0001",
                               "001Sum%%%%||??",
                               "00200303SOBREMESA%%0000000031%%PUDIM||80??0002"};
        QTest::newRow("found") << list << "00200303SOBREMESA" << 3
                               << QStringList{"0000000031", "PUDIM", "80", "0002"};
        // " VERDE" sorts before "%%"
        QTest::newRow("empty percentage") << list << "00100101SALADA VERDE" << 0
                                          << QStringList{"0000000013", "RÚCULA", "", "0001"};
        QTest::newRow("totals line") << list << "001Sum" << 2 << QStringList{"", "", "", ""};
        QTest::newRow("no entry") << list << "00300101SALADA" << -1 << QStringList{"x", "x", "x", "x"};
        QTest::newRow("empty list") << QStringList() << "001Sum" << -1 << QStringList{"x", "x", "x", "x"};
    }
    void lookup()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, key);
        QFETCH(int, index);
        QFETCH(QStringList, parts);
        pla::SortStlPratos(list);
        TValorArray got{"x", "x", "x", "x"};
        QCOMPARE(pla::LocalizaStlPratos(list, key, got), index);
        QCOMPARE(QStringList(got.begin(), got.end()), parts);
    }

    // A key that is the beginning of another label of the same day may find that label's
    // entry: the search by halving answers the first equal prefix it meets.
    void lookupOfAPrefixKey()
    {
        QStringList list{"00100101SALADA VERDE%%0000000013%%RÚCULA||??0001"};
        TValorArray got;
        QCOMPARE(pla::LocalizaStlPratos(list, "00100101SALADA", got), 0);
        QCOMPARE(got[1], QString("RÚCULA"));
        list.prepend("00100101SALAD%%1%%X||??0001");  // now an exact entry exists before it
        pla::SortStlPratos(list);
        QVERIFY(pla::LocalizaStlPratos(list, "00100101SALAD", got) >= 0);
    }

    void ordinalOrder()
    {
        QStringList list{"001b", "001B", "001a", "001Sum", "0019", "001Ç"};
        pla::SortStlPratos(list);
        QCOMPARE(list, QStringList({"0019", "001B", "001Sum", "001a", "001b", "001Ç"}));
    }

    void cellText_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("percentage") << "K%%12%%ARROZ BRANCO||12,5??0001" << "12,50%  ARROZ BRANCO";
        QTest::newRow("no percentage") << "K%%12%%ARROZ BRANCO||??0001" << "100,00%  ARROZ BRANCO";
        QTest::newRow("whole number") << "K%%12%%FEIJÃO||80??0001" << "80,00%  FEIJÃO";
        QTest::newRow("no entry") << QString() << " ";
    }
    void cellText()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        const QStringList list = entry.isEmpty() ? QStringList() : QStringList{entry};
        QCOMPARE(pla::CellText(list, "K"), text);
    }

    // --- loading --------------------------------------------------------------------

    void loadFillsEveryDataSetAndTheList()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        const auto calls = fx.server.callsOf("GetCardapio");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].params, QJsonArray({"00001", "00001"}));
        QCOMPARE(fx.server.openNow(), 0);  // the reference was released
        QCOMPARE(ed.stCdCardCiclo, QString("00001"));
        QCOMPARE(ed.stCdPadCiclo, QString("00001"));
        QCOMPARE(ed.windowTitle(), QString("CICLO VERÃO - ALMOÇO"));
        QCOMPARE(ed.inTipoCusto, 2);
        QCOMPARE(ed.inVisual, 2);
        QCOMPARE(ed.stCdFiliCust, QString("0001"));
        QCOMPARE(ed.stNmFiliCust, QString("MATRIZ"));
        QVERIFY(!ed.RefreshCardMens);

        QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QCOMPARE(ed.cdsCompCardCache.indexName(), QString("Ordena"));
        ed.cdsCompCardCache.first();
        QCOMPARE(ed.cdsCompCardCache.asString("NMPRATO"), QString("ALFACE"));  // day and order
        QCOMPARE(ed.cdsCnfCaMes.recordCount(), 3);
        QCOMPARE(ed.cdsCardaDia.recordCount(), 3);
        QVERIFY(ed.cdsCardaDia.fieldIndex("CDSERVPADR") >= 0);
        QVERIFY(ed.cdsCardaDia.fieldIndex("CDPADCICLO") >= 0);
        QCOMPARE(ed.cdsDecision.recordCount(), 9);
        QCOMPARE(ed.cdsDecision.indexName(), QString("DECISIONINDEX"));
        QCOMPARE(ed.cdsCompCardTemp.recordCount(), 3);

        QCOMPARE(ed.StlPratos, QStringList({
                                   "00100101SALADA%%0000000012%%ALFACE||12,5??0001",
                                   "00100202PRATO PRINCIPAL%%0000000020%%ARROZ BRANCO||??0001",
                                   "001Sum%%%%||??",
                                   "00200303SOBREMESA%%0000000031%%PUDIM||80??0002",
                                   "002Sum%%%%||??",
                                   "003Sum%%%%||??",
                               }));
        // the pivot: days on the rows, dish types on the columns, a total line after each
        QCOMPARE(ed.degCardapio->dataRowCount(), 4);
        QCOMPARE(ed.degCardapio->dataColCount(), 4);
        QCOMPARE(ed.degCardapio->Cells(-1, 0), QString("0012"));
        QCOMPARE(ed.degCardapio->Cells(1, -1), QString("00202PRATO PRINCIPAL"));
        // commands after the load: the current cell (001, SALADA) holds a dish
        QVERIFY(ed.sbtAlterar->isEnabled());
        QVERIFY(!ed.sbtIncluir->isEnabled());
        QVERIFY(ed.sbtCopiaPrato->isEnabled());
        QVERIFY(!ed.sbtConfirmar->isEnabled());
    }

    void failedEnvelopeStopsTheLoadButSetsTheCaption()
    {
        Fixture fx;
        QJsonArray a = cardapioAnswer();
        a[7] = FakeServer::error("Falha ao ler o cardápio.");
        TfrmCicloCard &ed = fx.open(a);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{"Falha ao ler o cardápio."});
        QCOMPARE(ed.windowTitle(), QString("CICLO VERÃO - ALMOÇO"));
        QVERIFY(!ed.RefreshCardMens);
        QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);  // loaded before the failure
        QCOMPARE(fx.server.openNow(), 0);
    }

    void serverListReplacesTheLocalOne()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetStlPratos", QJsonArray{"002Sum%%%%||??\n00100101SALADA%%9%%X||1??0001", QJsonValue()});
        ed.MontaStlPratos(false);
        QCOMPARE(fx.server.lastCall("GetStlPratos")->params, QJsonArray({"00001", "00001", "Sum"}));
        QCOMPARE(ed.StlPratos, QStringList({"00100101SALADA%%9%%X||1??0001", "002Sum%%%%||??"}));
        fx.server.answer("GetStlPratos", QJsonArray{"&Ciclo inexistente.", QJsonValue()});
        QVERIFY(!fsm::runEvent([&] { ed.MontaStlPratos(false); }));
        QCOMPARE(fsm::test::dialogs().lastText(), QString("Ciclo inexistente."));
        QCOMPARE(fx.server.openNow(), 0);
    }

    void activationAloneDoesNotReload()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.activate();
        ed.activate();
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 1);
        // a pending edit is lost by a reload a tool asks for
        ed.stCopCdPrato = "0000000012";
        fx.server.answer("GetCardapio", cardapioAnswer());
        ed.RefreshCardMens = true;
        ed.activate();
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);
        QVERIFY(ed.stCopCdPrato.isEmpty());
        QCOMPARE(ed.doCopPercCons, 100.0);
    }

    void secondEditorKeepsItsCycle()
    {
        Fixture fx;
        TfrmCicloCard &first = fx.open();
        fx.elab->medCdCiclo->setText("00002");
        fx.elab->medPadServ->setText("00003");
        fx.elab->cbbTipoCust->setCurrentIndex(2);
        TfrmCicloCard &second = fx.open(cardapioAnswer(defaultDishes(), "00002", "00003"));
        QCOMPARE(second.stCdCardCiclo, QString("00002"));
        QCOMPARE(second.inTipoCusto, 6);
        fx.server.answer("GetCardapio", cardapioAnswer());
        first.RefreshCardMens = true;
        first.activate();
        QCOMPARE(fx.server.lastCall("GetCardapio")->params, QJsonArray({"00001", "00001"}));
        QCOMPARE(first.stCdCardCiclo, QString("00001"));
        QCOMPARE(first.inTipoCusto, 6);  // the cost type follows the elaboration screen
    }

    // --- the views and their cell keys ---------------------------------------------

    void calcIndex_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QPoint>("dia");
        QTest::addColumn<QPoint>("tipo");
        // view 2: days on the rows, dish types on the columns
        QTest::newRow("v2 first") << 2 << 0 << 0 << "00100101SALADA" << QPoint(-1, 0) << QPoint(0, -1);
        QTest::newRow("v2 inner") << 2 << 2 << 1 << "00200303SOBREMESA" << QPoint(-1, 1) << QPoint(2, -1);
        QTest::newRow("v2 dish-type total") << 2 << 3 << 2 << "003Sum" << QPoint(-1, 2) << QPoint(3, -1);
        QTest::newRow("v2 day total") << 2 << 1 << 3 << "Sum00202PRATO PRINCIPAL" << QPoint(-1, 3) << QPoint(1, -1);
        // view 1: dish types on the rows, days on the columns
        QTest::newRow("v1 inner") << 1 << 1 << 2 << "00200303SOBREMESA" << QPoint(1, -1) << QPoint(-1, 2);
        QTest::newRow("v1 dish-type total") << 1 << 0 << 3 << "001Sum" << QPoint(0, -1) << QPoint(-1, 3);
        QTest::newRow("v1 day total") << 1 << 3 << 0 << "Sum00101SALADA" << QPoint(3, -1) << QPoint(-1, 0);
        // view 0: day outer, dish type inner on the rows; m = 3 + 1, block = 3 * 4 + 1
        QTest::newRow("v0 first") << 0 << 0 << 0 << "00100101SALADA" << QPoint(-2, 0) << QPoint(-1, 0);
        QTest::newRow("v0 day 1 total") << 0 << 0 << 3 << "001Sum" << QPoint(-2, 0) << QPoint(-1, 3);
        QTest::newRow("v0 day 2 second") << 0 << 0 << 5 << "00200202PRATO PRINCIPAL" << QPoint(-2, 4) << QPoint(-1, 5);
        QTest::newRow("v0 day 3 last") << 0 << 0 << 10 << "00300303SOBREMESA" << QPoint(-2, 8) << QPoint(-1, 10);
        QTest::newRow("v0 day total") << 0 << 0 << 12 << "Sum" << QPoint(-2, 12) << QPoint(-1, 12);
    }
    void calcIndex()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, key);
        QFETCH(QPoint, dia);
        QFETCH(QPoint, tipo);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        pla::TCellCoords at;
        QCOMPARE(ed.CalcIndex(c, r, &at), key);
        QCOMPARE(at[0], dia);
        QCOMPARE(at[1], tipo);
        QCOMPARE(ed.CalcIndex(c, r), key);
    }

    void viewSwitchKeepsTheKeys()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        auto keysOf = [&](int view) {
            ed.MudaVisual(view);
            QSet<QString> keys;
            for (int c = 0; c < ed.degCardapio->dataColCount(); ++c)
                for (int r = 0; r < ed.degCardapio->dataRowCount(); ++r)
                    if (ed.degCardapio->cellKinds(c, r) & G::dsValue)
                        keys.insert(ed.CalcIndex(c, r));
            return keys;
        };
        const QSet<QString> v2 = keysOf(2);
        QCOMPARE(v2.size(), 9);
        QVERIFY(v2.contains("00300202PRATO PRINCIPAL"));
        QCOMPARE(keysOf(1), v2);
        QCOMPARE(keysOf(0), v2);
        QCOMPARE(keysOf(2), v2);
    }

    void cellVisibleOnlyOnCellsOfTheCycle_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<bool>("visible");
        QTest::newRow("v2 cell") << 2 << 2 << 2 << true;
        QTest::newRow("v2 dish-type total") << 2 << 3 << 0 << true;
        QTest::newRow("v2 day total") << 2 << 0 << 3 << false;
        QTest::newRow("v1 cell") << 1 << 2 << 2 << true;
        QTest::newRow("v1 day total") << 1 << 3 << 1 << false;
        QTest::newRow("v0 cell") << 0 << 0 << 11 << true;
        QTest::newRow("v0 day total") << 0 << 0 << 12 << false;
    }
    void cellVisibleOnlyOnCellsOfTheCycle()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(bool, visible);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        ed.degCardapio->GotoCell(c, r);
        QCOMPARE(ed.inActiveCol(), c);
        QCOMPARE(ed.inActiveRow(), r);
        QCOMPARE(ed.CellVisible(), visible);
    }

    // --- what the cells show ----------------------------------------------------------

    void drawnTexts_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("text");
        QTest::newRow("dish") << 2 << 0 << 0 << "12,50%  ALFACE";
        QTest::newRow("dish without percentage") << 2 << 1 << 0 << "100,00%  ARROZ BRANCO";
        QTest::newRow("empty cell") << 2 << 0 << 2 << " ";
        QTest::newRow("dish-type total cell") << 2 << 3 << 1 << " Comensais";
        QTest::newRow("day total cell") << 2 << 1 << 3 << " Comensais";
        QTest::newRow("day label") << 2 << -1 << 0 << "001 - Seg";
        QTest::newRow("dish-type label") << 2 << 1 << -1 << "PRATO PRINCIPAL";
        QTest::newRow("dish-type total label") << 2 << 3 << -1 << " Comensais";
        QTest::newRow("day label in columns") << 1 << 2 << -1 << "003 - Qua";
        QTest::newRow("dish-type label in rows") << 1 << -1 << 2 << "SOBREMESA";
        QTest::newRow("nested day label") << 0 << -2 << 4 << "002 - Ter";
        QTest::newRow("nested day label inside its day") << 0 << -2 << 5 << "";
        QTest::newRow("view 0 value") << 0 << 0 << 6 << "80,00%  PUDIM";
    }
    void drawnTexts()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, text);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        QString got;
        connect(ed.degCardapio, &G::drawCell, this,
                [&](int cc, int rr, QString &t, QFont &, QColor &, QColor &, G::DrawStates) {
                    if (cc == c && rr == r)
                        got = t;  // the editor's hook ran first (connected first)
                });
        ed.degCardapio->viewport()->repaint();
        QCOMPARE(got, text);
    }

    void dayLabelWithoutWeekdayKeepsItsText()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QString text = "001X";
        QFont font;
        QColor fill, fontColor = Qt::red;
        ed.degCardapioDecisionDrawCell(-1, 0, text, font, fill, fontColor, G::dsRowLabel);
        QCOMPARE(text, QString("001X"));
        QCOMPARE(fontColor, fsm::TSysColors::WindowText());
        text = "0011";
        ed.degCardapioDecisionDrawCell(-1, 0, text, font, fill, fontColor, G::dsRowLabel);
        QCOMPARE(text, QString("001 - Dom"));
    }

    void screenshotsOfTheThreeViews()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        for (int v : {2, 1, 0}) {
            ed.MudaVisual(v);
            ed.grab().save(QStringLiteral("/tmp/editor_view%1.png").arg(v + 1));
        }
    }
};

FSM_TEST_MAIN(TestCicloCard)
#include "tst_cli_pla10101.moc"
