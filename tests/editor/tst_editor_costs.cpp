// The editor's day-cost line and cost marks over the fake server: the day sums worked out
// by hand from the dish costs the server gives, before and after unsaved edits; the marks
// on exactly the dishes whose cost is not whole; the dishes entered later fetched in one
// further call; the line's choice kept in the settings.

#include "editorfixture.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>

using namespace edtest;
using pla::TfrmCicloCard;

namespace {

const QString kSettingsKey = QStringLiteral("opcoes/DIETISTA/PLA10101/CustoDoDia");

fsm::TNewDecisionGrid *grid(TfrmCicloCard &ed) { return ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")); }

struct Cost {
    QString fil, cd;
    double perPerson;
    QString receita;   // "S" or "N"
    QString semCusto;
};

QJsonValue costsAnswer(const QList<Cost> &costs)
{
    Packet p;
    p.addField("CDFILAUXPRAT", FieldType::String, 4);
    p.addField("CDPRATO", FieldType::String, 10);
    p.addField("CUSTO", FieldType::Float);
    p.addField("IDRECEITA", FieldType::FixedString, 1);
    p.addField("PRODSEMCUSTO", FieldType::String);
    for (const Cost &c : costs)
        p.rows.append(Row{c.fil, c.cd, c.perPerson, c.receita, c.semCusto});
    return FakeServer::ok(p);
}

// ALFACE 2,00 whole; ARROZ BRANCO 0,80 with SAL and ÓLEO without cost; PUDIM without recipe.
QList<Cost> cycleCosts()
{
    return {{"0001", "0000000012", 2.0, "S", ""},
            {"0001", "0000000020", 0.8, "S", "SAL\nÓLEO"},
            {"0002", "0000000031", 0.0, "N", ""}};
}

QString dayLineText(TfrmCicloCard &ed, int line)
{
    return grid(ed)->extraText(0, line);
}

} // namespace

class TestEditorCosts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        fsm::test::dialogs().reset();
        QSettings().setValue(kSettingsKey, true);
    }
    void cleanup() { QSettings().remove(kSettingsKey); }

    // Day 001: ALFACE at 12,5 % and ARROZ BRANCO without a percentage (100 %); day 002:
    // PUDIM at 80 %, no recipe; day 003 empty.
    void dayCostsFollowUnsavedEdits()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer(cycleCosts()));
        TfrmCicloCard &ed = fx.open();
        const auto calls = fx.server.callsOf("GetCustoPratoCiclo");
        QCOMPARE(calls.size(), 1);   // one call for the whole cycle
        QCOMPARE(calls[0].params, QJsonArray({"0001", "00001", "00001", "2026-12-18", 2, QJsonArray()}));
        QCOMPARE(fx.server.openNow(), 0);
        // 2,00 x 12,5 % + 0,80 x 100 % = 0,25 + 0,80
        QCOMPARE(ed.CustoDia("001"), 1.05);
        QCOMPARE(ed.CustoDia("002"), 0.0);
        QCOMPARE(ed.CustoDia("003"), 0.0);
        QCOMPARE(dayLineText(ed, 0), QString("1,05000"));
        QCOMPARE(dayLineText(ed, 3), QString());   // the day dimension's total line
        QCOMPARE(ed.findChild<QLabel *>("lblCustoMedio")->text(), QString("Custo médio do dia: 0,35000"));

        // an unsaved delete: day 001 keeps ARROZ BRANCO only
        goTo(ed, 0, 0);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::keyClick(grid(ed), Qt::Key_Delete);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
        QCOMPARE(dayLineText(ed, 0), QString("0,80000"));
        QCOMPARE(ed.findChild<QLabel *>("lblCustoMedio")->text(), QString("Custo médio do dia: 0,26667"));
        // an unsaved paste: ARROZ BRANCO into day 003 at the copied 100 %
        goTo(ed, 1, 0);
        QTest::keyClick(grid(ed), Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 1, 2);
        QTest::keyClick(grid(ed), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ed.CustoDia("003"), 0.8);
        QCOMPARE(ed.CustoMedioDia(), 1.6 / 3);
        // nothing more was asked of the server: the sums are the editor's
        QCOMPARE(fx.server.callsOf("GetCustoPratoCiclo").size(), 1);
    }

    void marksOnDishesWithoutWholeCost_data()
    {
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("note");
        QTest::newRow("whole cost") << 0 << 0 << QString();
        QTest::newRow("products without cost") << 1 << 0 << QString("Produtos sem custo em 18/12/2026: SAL, ÓLEO.");
        QTest::newRow("no recipe") << 2 << 1 << QString("Prato sem receita: não entra no custo do dia.");
        QTest::newRow("empty cell") << 0 << 2 << QString();
        QTest::newRow("dish-type total") << 3 << 0 << QString();
    }
    void marksOnDishesWithoutWholeCost()
    {
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, note);
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer(cycleCosts()));
        TfrmCicloCard &ed = fx.open();
        QCOMPARE(grid(ed)->valueNote(c, r), note);
    }

    void dayLineNamesTheDishesWithoutWholeCost()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer(cycleCosts()));
        TfrmCicloCard &ed = fx.open();
        QString note;
        grid(ed)->extraText(0, 0, &note);
        QCOMPARE(note, QString("Custo incompleto, pratos sem receita ou com produtos sem custo: ARROZ BRANCO."));
        grid(ed)->extraText(0, 1, &note);
        QCOMPARE(note, QString("Custo incompleto, pratos sem receita ou com produtos sem custo: PUDIM."));
        grid(ed)->extraText(0, 2, &note);
        QCOMPARE(note, QString());
        fsm::test::keepShot(ed, QStringLiteral("editor_cost_line"));
    }

    // The cycle's answer lacks PUDIM (as a dish entered after the load would be): it is
    // asked for by itself, once, and day 002 follows.
    void aDishTheCostsLackIsFetchedOnce()
    {
        Fixture fx;
        QList<Cost> costs = cycleCosts();
        const Cost pudim{"0002", "0000000031", 1.1, "S", ""};
        costs.removeLast();
        fx.server.answer("GetCustoPratoCiclo", costsAnswer(costs));
        fx.server.answer("GetCustoPratoCiclo", costsAnswer({pudim}));
        TfrmCicloCard &ed = fx.open();
        QTRY_COMPARE(fx.server.callsOf("GetCustoPratoCiclo").size(), 2);
        QCOMPARE(fx.server.callsOf("GetCustoPratoCiclo")[1].params,
                 QJsonArray({"0001", "", "", "2026-12-18", 2, QJsonArray{QJsonValue(QJsonArray{"0002", "0000000031"})}}));
        QCOMPARE(ed.CustoDia("002"), 1.1 * 0.8);
        grid(ed)->viewport()->repaint();
        QTest::qWait(20);
        QCOMPARE(fx.server.callsOf("GetCustoPratoCiclo").size(), 2);
        QCOMPARE(fx.server.openNow(), 0);
    }

    void aRefusedCostCallLeavesTheCycleLoaded()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", FakeServer::error("Tipo de custo 2 não cadastrado."));
        TfrmCicloCard &ed = fx.open();
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{"Tipo de custo 2 não cadastrado."});
        QVERIFY(grid(ed)->extraLines().isEmpty());
        QVERIFY(!ed.custos().loaded());
        QCOMPARE(grid(ed)->valueNote(1, 0), QString());
        // the commands follow the current cell (001, SALADA holds a dish) as after any load
        QVERIFY(ed.sbtAlterar->isEnabled());
        QVERIFY(!ed.sbtIncluir->isEnabled());
        QVERIFY(ed.findChild<QToolButton *>("sbtCopiaPrato")->isEnabled());
        QCOMPARE(ed.StlPratos.size(), 6);
    }

    void lineOffAsksNothingAndTheChoiceIsKept()
    {
        QSettings().setValue(kSettingsKey, false);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QVERIFY(fx.server.callsOf("GetCustoPratoCiclo").isEmpty());
        QVERIFY(grid(ed)->extraLines().isEmpty());
        QVERIFY(!ed.mnuCustoDia->isChecked());
        QCOMPARE(grid(ed)->valueNote(1, 0), QString());

        fx.server.answer("GetCustoPratoCiclo", costsAnswer(cycleCosts()));
        ed.mnuCustoDia->trigger();
        QCOMPARE(fx.server.callsOf("GetCustoPratoCiclo").size(), 1);
        QCOMPARE(grid(ed)->extraLines().size(), 1);
        QCOMPARE(QSettings().value(kSettingsKey).toBool(), true);
        QCOMPARE(grid(ed)->extraLines().at(0)->caption(), QString("Custo do Dia"));

        ed.mnuCustoDia->trigger();
        QVERIFY(grid(ed)->extraLines().isEmpty());
        QVERIFY(!ed.findChild<QLabel *>("lblCustoMedio")->isVisible());
        QCOMPARE(QSettings().value(kSettingsKey).toBool(), false);
        QCOMPARE(grid(ed)->valueNote(1, 0), QString());
    }
};

FSM_TEST_MAIN(TestEditorCosts)
#include "tst_editor_costs.moc"
