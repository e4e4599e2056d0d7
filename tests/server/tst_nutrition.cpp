// The nutrition methods on a small fixture whose figures are worked out by hand below, and
// one day of the demo data summed by hand from its recipe lines. Runs on SQLite, and on
// PostgreSQL too when FSM_TEST_PG names a database.

#include "fixture.h"

#include <server/demodata.h>
#include <server/rpc.h>
#include <server/server.h>
#include <server/storage.h>
#include <core/layouts.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <memory>

using namespace fsm::server;

namespace {

// A packet's rows by field name.
QList<QVariantMap> maps(const QJsonValue &packet)
{
    // An absent or non-object packet turns into an empty object here, so a failed call gives an
    // empty list instead of a crash.
    QList<QVariantMap> out;
    const QJsonObject p = packet.toObject();
    const QJsonArray fields = p.value(QStringLiteral("fields")).toArray();
    for (const QJsonValue &r : p.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray row = r.toArray();
        QVariantMap m;
        // Rows carry values only and the names come from the field list, so position i in a row
        // belongs to field i. A row shorter than the field list gives invalid variants for the
        // rest, which later read as 0 or as an empty string.
        for (int i = 0; i < fields.size(); ++i)
            m.insert(fields.at(i).toObject().value(QStringLiteral("name")).toString(), row.at(i).toVariant());
        out << m;
    }
    return out;
}

// The order of the seven names fixes the order of the figures in the expected lists of the tests;
// move a name here and those lists must move with it.
const char *const kValues[] = {"VRENERGIA", "VRPROTEINA", "VRCARBOIDRATO", "VRGORDURA", "VRGORDSAT", "VRFIBRA", "VRSODIO"};

// A null or missing column reads as 0, so a sum cannot tell "unknown" from "none". The tests
// therefore compare IDCOMPLETO beside the figures.
QList<double> values(const QVariantMap &r)
{
    QList<double> out;
    for (const char *c : kValues)
        out << r.value(QString::fromLatin1(c)).toDouble();
    return out;
}

// The difference is absolute, not relative: sums such as 180 + 360 + 1.5 are built from decimal
// fractions that doubles hold only approximately. Lists of different length never match, which
// also keeps b[i] in range.
bool near(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (qAbs(a[i] - b[i]) > 1e-9)
            return false;
    return true;
}

// Text for failure messages. Twelve significant digits show small deviations that the default six
// would round away.
QString show(const QList<double> &v)
{
    QStringList out;
    for (double x : v)
        out << QString::number(x, 'g', 12);
    return out.join(QLatin1Char(' '));
}

} // namespace

// One object runs the whole suite against one kind of database. QtTest calls init() and cleanup()
// around each test function and each data row, so every case starts from a new database and may
// change profiles freely without disturbing the next one.
class TstNutrition : public QObject {
    Q_OBJECT

public:
    explicit TstNutrition(bool pg) : m_pg(pg) {}

private slots:
    // QtTest finds the private slots by name: init and cleanup are its hooks, and a slot ending in
    // _data supplies the rows for the slot of the same name without the suffix. Renaming one of
    // such a pair cuts the link.
    void init();
    void cleanup();

    void dishValuesFromTheRecipe_data();
    void dishValuesFromTheRecipe();
    void daysAreDishesTimesPercentage();
    void rangeFigure();
    void dishesOfTheDays();
    void productsWithoutValuesAreListed();
    void targetMarksExactlyTheDaysOutside_data();
    void targetMarksExactlyTheDaysOutside();
    void profilesAreSavedAndRead();
    void profileRefusals_data();
    void profileRefusals();
    void restrictedOperatorNeitherEditsNorLeavesHisBranch();
    void handWorkedDemoDay();

private:
    void load();
    void exec(const char *sql, const QVariantList &v) { m_server->storage().db().exec(QString::fromUtf8(sql), v); }
    QJsonValue call(const QString &method, const QJsonArray &params);
    // Used where the answer is a packet of rows; failure() is its counterpart for calls that must
    // be refused.
    QList<QVariantMap> rows(const QString &method, const QJsonArray &params);
    QString failure(const QString &method, const QJsonArray &params);
    void setTarget(const QJsonArray &ranges);

    bool m_pg;
    // Declared before the server because members are destroyed in reverse order: the server must
    // go before the database it was opened on.
    std::unique_ptr<fixture::TestDatabase> m_tdb;
    std::unique_ptr<Server> m_server;
    // Session sent with each call(). A test changes the acting operator by logging in again and
    // replacing this value.
    QString m_token;
};

void TstNutrition::init()
{
    // The database comes first, since the server is opened on its address.
    m_tdb = std::make_unique<fixture::TestDatabase>(m_pg);
    m_server = std::make_unique<Server>(m_tdb->url());
    // The demo test fills the database from the demo data and logs in as one of its operators, so
    // it gets neither the fixture's rows nor its session.
    if (QByteArray(QTest::currentTestFunction()) == "handWorkedDemoDay")
        return;
    // The login needs the operator row and its password hash, so the rows must be in before it.
    load();
    m_token = m_server->login(QStringLiteral("TESTE"), fixture::kPassword);
    QVERIFY(!m_token.isEmpty());
}

void TstNutrition::cleanup()
{
    // The server is missing if init() stopped before creating it. Otherwise this thread's use of
    // the storage ends first, then the server goes, then the database, the reverse of init().
    if (m_server)
        m_server->storage().closeThisThread();
    m_server.reset();
    m_tdb.reset();
}

// Values per 100 g (KG), per 100 ml (L) or per unit (UN):
//   101 PEITO DE FRANGO KG  120 kcal, 22 g protein, 0 carbohydrate, 3 fat, 1 saturated, 0 fibre, 50 mg sodium
//   102 ARROZ KG            360, 7, 79, 0.5, 0.1, 1.5, 2
//   103 ALFACE KG           no values
//   104 TOMATE KG           15, 1, 3, 0.2, 0, 1.2, sodium unknown
//   105 OVO UN              70, 6, 1, 5, 1.5, 0, 70 (per egg)
//   106 LEITE L             60, 3, 5, 3, 2, 0, 50
// Dishes per person:
//   1 FRANGO GRELHADO 0.150 kg chicken            -> 180, 33, 0, 4.5, 1.5, 0, 75
//   2 ARROZ BRANCO 0.080 kg rice                  -> 288, 5.6, 63.2, 0.4, 0.08, 1.2, 1.6
//     (branch 0001's local recipe: 0.100 kg      -> 360, 7, 79, 0.5, 0.1, 1.5, 2)
//   3 SALADA VERDE 0.050 kg lettuce, 0.020 tomato -> 3, 0.2, 0.6, 0.04, 0, 0.24, 0: incomplete
//   4 PUDIM without a recipe                      -> incomplete
//   5 OMELETE 2 eggs, 0.050 l milk                -> 170, 13.5, 4.5, 11.5, 4, 0, 165
// Cycle 00009 (7 days), pattern 00001 (PP, GU, SA), branch 0001:
//   001 FRANGO 100 %, ARROZ (null: 100 %), SALADA 50 % -> 541.5, 40.1, 79.3, 5.02, 1.6, 1.62, 77; incomplete
//   002 FRANGO 80 %                                   -> 144, 26.4, 0, 3.6, 1.2, 0, 60
//   003 OMELETE 100 %, ARROZ 100 %                    -> 530, 20.5, 83.5, 12, 4.1, 1.5, 167
//   004 ARROZ 100 %, SALADA 100 %                     -> 363, 7.2, 79.6, 0.54, 0.1, 1.74, 2; incomplete
//   005 PUDIM 100 %                                   -> 0; incomplete
//   006, 007 empty                                    -> 0
// The pattern's target (profile 00001): energy 500 to 600 kcal, protein at least 20 g.
void TstNutrition::load()
{
    Db &db = m_server->storage().db();
    // The whole fixture goes in as one unit that is committed on the last line. Rows are inserted
    // after the rows they refer to, so branches precede operators, and dishes and products precede
    // recipes.
    Transaction tx(db);
    exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)", {"0001", "COZINHA CENTRAL"});
    exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)", {"0002", "FILIAL NORTE"});
    const char *oper = "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDMODUFILI, DSSENHAHASH) VALUES (?, ?, ?, ?, ?)";
    // The two operators differ in home branch and in IDMODUFILI. With "N", TESTE of branch 0001
    // can also ask for branch 0002; with "S", RESTRITO is held to branch 0002.
    exec(oper, {"TESTE", "OPERADOR DE TESTE", "0001", "N", fixture::passwordHash()});
    exec(oper, {"RESTRITO", "OPERADOR DA FILIAL 0002", "0002", "S", fixture::passwordHash()});
    exec("INSERT INTO CARDCICLO (CDCARDCICLO, NMCARDCICLO, NRDIASCICLO, NRDIASEMINI) VALUES (?, ?, ?, ?)",
         {"00009", "CICLO DE TESTE", 7, 2});
    exec("INSERT INTO SERVPADR (CDSERVPADR, NMSERVPADR) VALUES (?, ?)", {"00001", "ALMOÇO PADRÃO"});
    exec("INSERT INTO SERVPADR (CDSERVPADR, NMSERVPADR) VALUES (?, ?)", {"00002", "JANTAR"});
    exec("INSERT INTO CICLOSERVPADR (CDCARDCICLO, CDSERVPADR) VALUES (?, ?)", {"00009", "00001"});
    const char *tipo = "INSERT INTO TIPOPRAT (CDTIPOPRAT, NMTIPOPRAT) VALUES (?, ?)";
    exec(tipo, {"PP", "PRATO PRINCIPAL"});
    exec(tipo, {"GU", "GUARNIÇÃO"});
    exec(tipo, {"SA", "SALADA"});
    const char *cnf = "INSERT INTO CNFCICLO (CDSERVPADR, NRSEQCNFCICLO, NRORDCNFCICLO, CDTIPOPRAT) VALUES (?, ?, ?, ?)";
    exec(cnf, {"00001", 1, 1, "PP"});
    exec(cnf, {"00001", 2, 2, "GU"});
    exec(cnf, {"00001", 3, 3, "SA"});
    // Days 001 to 007 get weekday numbers 2, 3, 4, 5, 6, 7, 1: i = 0 gives 1 % 7 + 1 = 2, and i =
    // 6 gives 7 % 7 + 1 = 1. The first agrees with the cycle's NRDIASEMINI of 2.
    for (int i = 0; i < 7; ++i)
        exec("INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO) VALUES (?, ?, ?, ?)",
             {"00009", "00001", QStringLiteral("00%1").arg(i + 1), (i + 1) % 7 + 1});
    const char *prato = "INSERT INTO PRATO (CDFILAUXPRAT, CDPRATO, NMPRATO, CDNVPRATO, IDRECEITA) VALUES (?, ?, ?, ?, ?)";
    exec(prato, {"0001", "0000000001", "FRANGO GRELHADO", "3", "S"});
    exec(prato, {"0001", "0000000002", "ARROZ BRANCO", "3", "S"});
    exec(prato, {"0001", "0000000003", "SALADA VERDE", "3", "S"});
    exec(prato, {"0001", "0000000004", "PUDIM", "3", "N"});
    exec(prato, {"0001", "0000000005", "OMELETE", "3", "S"});
    const char *prod = "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDPROD) VALUES (?, ?, ?, ?)";
    exec(prod, {"0000000101", "01.001", "PEITO DE FRANGO", "KG"});
    exec(prod, {"0000000102", "01.002", "ARROZ", "KG"});
    exec(prod, {"0000000103", "02.001", "ALFACE", "KG"});
    exec(prod, {"0000000104", "02.002", "TOMATE", "KG"});
    exec(prod, {"0000000105", "03.001", "OVO", "UN"});
    exec(prod, {"0000000106", "03.002", "LEITE", "L"});
    // A null that still has the type double, bound as SQL NULL. It is not the same as 0.0: a zero
    // is a known value and leaves a dish complete, a null does not.
    const QVariant unknown(QMetaType::fromType<double>());
    const char *nut = "INSERT INTO NUTRIPROD (CDPRODUTO, VRENERGIA, VRPROTEINA, VRCARBOIDRATO, VRGORDURA, VRGORDSAT, VRFIBRA, "
                      "VRSODIO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    // Two kinds of gap are set up here. Product 103 has no row at all and so lacks all seven
    // values, while 104 has a row that lacks sodium alone.
    exec(nut, {"0000000101", 120.0, 22.0, 0.0, 3.0, 1.0, 0.0, 50.0});
    exec(nut, {"0000000102", 360.0, 7.0, 79.0, 0.5, 0.1, 1.5, 2.0});
    exec(nut, {"0000000104", 15.0, 1.0, 3.0, 0.2, 0.0, 1.2, unknown});
    exec(nut, {"0000000105", 70.0, 6.0, 1.0, 5.0, 1.5, 0.0, 70.0});
    exec(nut, {"0000000106", 60.0, 3.0, 5.0, 3.0, 2.0, 0.0, 50.0});
    const char *rec = "INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE, SGUNIDRECE) VALUES (?, ?, ?, ?, ?)";
    // Quantities are per person in the recipe's unit. Values count per 100 g or 100 ml, so kg and
    // l are multiplied by 10: 0.150 x 10 x 120 = 180 kcal. Units are taken as they are: 2 eggs x
    // 70 = 140, and with the milk's 0.050 x 10 x 60 = 30 the omelette has 170.
    exec(rec, {"0001", "0000000001", "0000000101", 0.150, "KG"});
    exec(rec, {"0001", "0000000002", "0000000102", 0.080, "KG"});
    exec(rec, {"0001", "0000000003", "0000000103", 0.050, "KG"});
    exec(rec, {"0001", "0000000003", "0000000104", 0.020, "KG"});
    exec(rec, {"0001", "0000000005", "0000000105", 2.0, "UN"});
    exec(rec, {"0001", "0000000005", "0000000106", 0.050, "L"});
    // Only branch 0001 has its own rice quantity. The same dish thus gives 0.100 x 10 x 360 = 360
    // kcal there and 288 from the standard 0.080 kg elsewhere, which shows which recipe was used.
    exec("INSERT INTO RECEFILI (CDFILIAL, CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE, SGUNIDRECE) VALUES (?, ?, ?, ?, ?, ?)",
         {"0001", "0001", "0000000002", "0000000102", 0.100, "KG"});
    // An empty percentage counts as 100, so day 001's rice must add its full 360 kcal and not 0.
    const QVariant noPct(QMetaType::fromType<double>());
    const char *comp = "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                       "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    exec(comp, {"00009", "00001", "001", 1, 1, "PP", "0001", "0000000001", 100.0});
    exec(comp, {"00009", "00001", "001", 2, 2, "GU", "0001", "0000000002", noPct});
    exec(comp, {"00009", "00001", "001", 3, 3, "SA", "0001", "0000000003", 50.0});
    exec(comp, {"00009", "00001", "002", 1, 1, "PP", "0001", "0000000001", 80.0});
    exec(comp, {"00009", "00001", "003", 1, 1, "PP", "0001", "0000000005", 100.0});
    exec(comp, {"00009", "00001", "003", 2, 2, "GU", "0001", "0000000002", 100.0});
    // Day 004 has no main dish, so its sequence begins at 2. Days 006 and 007 get no rows at all,
    // although they exist in CARDADIA.
    exec(comp, {"00009", "00001", "004", 2, 2, "GU", "0001", "0000000002", 100.0});
    exec(comp, {"00009", "00001", "004", 3, 3, "SA", "0001", "0000000003", 100.0});
    exec(comp, {"00009", "00001", "005", 1, 1, "PP", "0001", "0000000004", 100.0});
    exec("INSERT INTO PERFNUTRI (CDPERFNUTRI, NMPERFNUTRI) VALUES (?, ?)", {"00001", "ALMOÇO"});
    const char *faixa = "INSERT INTO PERFNUTRIFAIXA (CDPERFNUTRI, CDNUTRIENTE, VRMINIMO, VRMAXIMO) VALUES (?, ?, ?, ?)";
    exec(faixa, {"00001", "ENERGIA", 500.0, 600.0});
    // A null limit leaves that side open: protein has a minimum of 20 and no maximum.
    exec(faixa, {"00001", "PROTEINA", 20.0, unknown});
    // A profile acts on a pattern through this link only; without it no day of pattern 00001 would
    // be marked as outside.
    exec("INSERT INTO PERFNUTRIPADR (CDSERVPADR, CDPERFNUTRI) VALUES (?, ?)", {"00001", "00001"});
    tx.commit();
}

QJsonValue TstNutrition::call(const QString &method, const QJsonArray &params)
{
    // A fault becomes a plain string. Read as an object, a string is empty, so callers find
    // neither "ok" nor data and their checks fail. Other exceptions pass through to QtTest.
    try {
        return m_server->dispatch(kCicloCard, method, params, m_token);
    } catch (const RpcFault &f) {
        return QStringLiteral("RpcFault %1: %2").arg(f.code).arg(f.message());
    }
}

QList<QVariantMap> TstNutrition::rows(const QString &method, const QJsonArray &params)
{
    const QJsonObject o = call(method, params).toObject();
    // A refusal also ends in an empty list. The warning puts the server's message in the log, so
    // that a wrong row count can be told from a refused call.
    if (!o.value(QStringLiteral("ok")).toBool())
        qWarning("%s: %s", qPrintable(method), qPrintable(o.value(QStringLiteral("error")).toString()));
    return maps(o.value(QStringLiteral("data")));
}

QString TstNutrition::failure(const QString &method, const QJsonArray &params)
{
    const QJsonObject o = call(method, params).toObject();
    // The default of true matters: an answer without "ok", such as a fault caught in call(), gives
    // an empty string and so cannot pass for an expected refusal text.
    return o.value(QStringLiteral("ok")).toBool(true) ? QString() : o.value(QStringLiteral("error")).toString();
}

void TstNutrition::setTarget(const QJsonArray &ranges)
{
    // Saves profile 00001 again under its old name and pattern, so only the ranges change. A
    // failed comparison leaves this helper but not the calling test, which carries on though it is
    // already recorded as failed.
    QCOMPARE(call(QStringLiteral("SetPerfNutri"), {"TESTE", "00001", "ALMOÇO", ranges, QJsonArray{"00001"}})
                 .toObject().value(QStringLiteral("ok")).toBool(), true);
}

void TstNutrition::dishValuesFromTheRecipe_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("dish");
    QTest::addColumn<QList<double>>("expected");
    // "S" when every value of every product is known, otherwise "N". The next column tells the
    // recipe used: "P" standard, "L" the branch's own, "N" none.
    QTest::addColumn<QString>("complete");
    QTest::addColumn<QString>("recipe");
    QTest::newRow("kilograms") << "0001" << "1" << QList<double>{180, 33, 0, 4.5, 1.5, 0, 75} << "S" << "P";
    QTest::newRow("the cost branch's local recipe") << "0001" << "2" << QList<double>{360, 7, 79, 0.5, 0.1, 1.5, 2} << "S" << "L";
    QTest::newRow("standard recipe elsewhere") << "0002" << "2" << QList<double>{288, 5.6, 63.2, 0.4, 0.08, 1.2, 1.6} << "S" << "P";
    // TESTE's home is branch 0001, so an empty branch must give the local recipe's 360 kcal, not
    // the standard 288.
    QTest::newRow("empty branch is the operator's") << "" << "2" << QList<double>{360, 7, 79, 0.5, 0.1, 1.5, 2} << "S" << "L";
    QTest::newRow("units and litres") << "0001" << "5" << QList<double>{170, 13.5, 4.5, 11.5, 4, 0, 165} << "S" << "P";
    // The known part is still summed. Lettuce adds nothing and tomato gives 0.020 x 10 x 15 = 3
    // kcal; its unknown sodium counts as 0, and "N" warns that the figures fall short.
    QTest::newRow("a product without values") << "0001" << "3" << QList<double>{3, 0.2, 0.6, 0.04, 0, 0.24, 0} << "N" << "P";
    QTest::newRow("no recipe") << "0001" << "4" << QList<double>{0, 0, 0, 0, 0, 0, 0} << "N" << "N";
}

void TstNutrition::dishValuesFromTheRecipe()
{
    QFETCH(QString, branch);
    QFETCH(QString, dish);
    QFETCH(QList<double>, expected);
    QFETCH(QString, complete);
    QFETCH(QString, recipe);
    // The dish is asked for by its short code, "1", while the table holds "0000000001", so the
    // call also covers the filling up with zeros. The last parameter is the branch that the dish
    // is registered under.
    const QList<QVariantMap> one = rows(QStringLiteral("GetNutriPrato"), {branch, dish, "0001"});
    // Must come before any use of one[0], which would be out of range on an empty answer.
    QCOMPARE(one.size(), 1);
    QVERIFY2(near(values(one[0]), expected), qPrintable(show(values(one[0]))));
    QCOMPARE(one[0].value("IDCOMPLETO").toString(), complete);
    QCOMPARE(one[0].value("IDRECEITA").toString(), recipe);
    // the list of every dish gives the same row
    bool found = false;
    // Empty dish parameters ask for the whole list. The flag stays false both when the dish is
    // absent and when its figures differ.
    for (const QVariantMap &r : rows(QStringLiteral("GetNutriPrato"), {branch, "", ""}))
        if (r.value("CDPRATO").toString() == one[0].value("CDPRATO").toString())
            found = near(values(r), expected);
    QVERIFY(found);
}

void TstNutrition::daysAreDishesTimesPercentage()
{
    // Parameters are branch, cycle, pattern, first day and last day, both ends included. Days
    // without dishes must be answered too, so seven rows are expected though only five days have
    // any.
    const QList<QVariantMap> days = rows(QStringLiteral("GetNutriDia"), {"0001", "00009", "00001", 1, 7});
    QCOMPARE(days.size(), 7);
    // Day 001's energy is 180 + 360 + 0.5 x 3 = 541.5, and its protein 33 + 7 + 0.5 x 0.2 = 40.1.
    const QList<QList<double>> expected = {
        {541.5, 40.1, 79.3, 5.02, 1.6, 1.62, 77}, {144, 26.4, 0, 3.6, 1.2, 0, 60}, {530, 20.5, 83.5, 12, 4.1, 1.5, 167},
        {363, 7.2, 79.6, 0.54, 0.1, 1.74, 2},     {0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0}};
    // Days 005 to 007 all have zeros, but only 005 is incomplete: it has a dish without a recipe,
    // while an empty day has nothing unknown.
    const QStringList complete{"N", "S", "S", "N", "N", "S", "S"};
    // A dish without a recipe still counts, so day 005 has one.
    const QList<int> dishes{3, 1, 2, 2, 1, 0, 0};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(days[i].value("DIACICLO").toDouble(), double(i + 1));
        QCOMPARE(days[i].value("NRCARDCICLO").toString(), QStringLiteral("00%1").arg(i + 1));
        QVERIFY2(near(values(days[i]), expected[i]), qPrintable(QStringLiteral("day %1: %2").arg(i + 1).arg(show(values(days[i])))));
        QCOMPARE(days[i].value("IDCOMPLETO").toString(), complete[i]);
        QCOMPARE(days[i].value("NRPRATOS").toInt(), dishes[i]);
    }
    // without its local recipe (branch 0002) day 001's rice is the standard 0.080 kg
    const QList<QVariantMap> other = rows(QStringLiteral("GetNutriDia"), {"0002", "00009", "00001", 1, 1});
    QCOMPARE(other.size(), 1);
    // Chicken 180 + rice 288 + half the salad 1.5 = 469.5, which is 72 kcal below the same day in
    // branch 0001.
    QVERIFY(qAbs(other[0].value("VRENERGIA").toDouble() - 469.5) < 1e-9);
}

void TstNutrition::rangeFigure()
{
    const QList<QVariantMap> r = rows(QStringLiteral("GetNutriCiclo"), {"0001", "00009", "00001", 1, 7});
    QCOMPARE(r.size(), 1);
    // 541.5 + 144 + 530 + 363 = 1578.5. The average below divides by all seven days asked for, so
    // empty days lower it.
    QVERIFY(qAbs(r[0].value("VRENERGIATOT").toDouble() - 1578.5) < 1e-9);
    QVERIFY(qAbs(r[0].value("VRENERGIA").toDouble() - 1578.5 / 7) < 1e-9);
    QVERIFY(qAbs(r[0].value("VRSODIOTOT").toDouble() - 306) < 1e-9);
    QCOMPARE(r[0].value("NRDIAS").toInt(), 7);
    // Days 001, 004 and 005 are incomplete. Outside the target are 002, 004, 005, 006 and 007,
    // since a day of zeros falls below both minimums.
    QCOMPARE(r[0].value("NRDIASINCOMPLETOS").toInt(), 3);
    QCOMPARE(r[0].value("NRDIASFORA").toInt(), 5);
    const QList<QVariantMap> part = rows(QStringLiteral("GetNutriCiclo"), {"0001", "00009", "00001", 2, 3});
    // The figures cover only the days asked for: 144 + 530 = 674, with day 002 outside and day 003
    // within.
    QVERIFY(qAbs(part[0].value("VRENERGIATOT").toDouble() - 674) < 1e-9);
    QCOMPARE(part[0].value("NRDIASFORA").toInt(), 1);
}

void TstNutrition::dishesOfTheDays()
{
    const QList<QVariantMap> r = rows(QStringLiteral("GetNutriPratoDia"), {"0001", "00009", "00001", 1, 2});
    QStringList got;
    // Each row is put into one short text, so a single comparison checks its content and the order
    // of the rows. The day code "001" is read as a number and the dish code is cut to its last
    // digit.
    for (const QVariantMap &x : r)
        got << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(x.value("NRCARDCICLO").toDouble()).arg(x.value("CDTIPOPRAT").toString(),
                                                                                         x.value("CDPRATO").toString().right(1))
                   .arg(x.value("VRPECONS").toDouble()).arg(x.value("VRENERGIA").toDouble()).arg(x.value("IDCOMPLETO").toString());
    // each dish's share of its day, so a day's rows add up to the day
    QCOMPARE(got, (QStringList{"1 PP 1 100 180 S", "1 GU 2 100 360 S", "1 SA 3 50 1.5 N", "2 PP 1 80 144 S"}));
    QCOMPARE(r[0].value("NMPRATO").toString(), QStringLiteral("FRANGO GRELHADO"));
}

void TstNutrition::productsWithoutValuesAreListed()
{
    const QList<QVariantMap> r = rows(QStringLiteral("GetNutriSemValor"), {"0001", "00009", "00001", 1, 7});
    QStringList got;
    for (const QVariantMap &x : r)
        got << QStringLiteral("%1 %2 %3 %4 %5").arg(x.value("NRCARDCICLO").toString(), x.value("CDPRATO").toString().right(1),
                                                   x.value("NMPRODUTO").toString())
                   .arg(x.value("QTDEBRUTA").toDouble()).arg(x.value("DSFALTA").toString());
    // A dish without a recipe has one line with no product and quantity 0, which is where the two
    // spaces after "005 4" come from.
    QCOMPARE(got, (QStringList{"001 3 ALFACE 0.025 ENERGIA,PROTEINA,CARBOIDRATO,GORDURA,GORDSAT,FIBRA,SODIO", "001 3 TOMATE 0.01 SODIO",
                               "004 3 ALFACE 0.05 ENERGIA,PROTEINA,CARBOIDRATO,GORDURA,GORDSAT,FIBRA,SODIO", "004 3 TOMATE 0.02 SODIO",
                               "005 4  0 RECEITA"}));
    // All products of days 002 and 003 have every value, so nothing may be listed.
    QVERIFY(rows(QStringLiteral("GetNutriSemValor"), {"0001", "00009", "00001", 2, 3}).isEmpty());
}

void TstNutrition::targetMarksExactlyTheDaysOutside_data()
{
    QTest::addColumn<QJsonArray>("ranges");
    QTest::addColumn<QStringList>("outside");   // DSFORA of days 001 ... 007
    // Days 005, 006 and 007 have zero energy and protein, below the minimums of 500 and 20. Being
    // incomplete or empty does not exempt a day from the target.
    const QStringList emptyDays{"ENERGIA,PROTEINA", "ENERGIA,PROTEINA", "ENERGIA,PROTEINA"};
    QTest::newRow("the fixture's target")
        << QJsonArray{QJsonArray{"ENERGIA", 500, 600}, QJsonArray{"PROTEINA", 20, QJsonValue()}}
        << (QStringList{"", "ENERGIA", "", "ENERGIA,PROTEINA"} + emptyDays);
    QTest::newRow("a maximum just below day 001")
        << QJsonArray{QJsonValue(QJsonArray{"ENERGIA", QJsonValue(), 541.4})}
        << QStringList{"ENERGIA", "", "", "", "", "", ""};
    QTest::newRow("a maximum equal to day 001")
        << QJsonArray{QJsonValue(QJsonArray{"ENERGIA", QJsonValue(), 541.5})}
        << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("a minimum of sodium")
        << QJsonArray{QJsonValue(QJsonArray{"SODIO", 60, QJsonValue()})}
        << QStringList{"", "", "", "SODIO", "SODIO", "SODIO", "SODIO"};
    QTest::newRow("no ranges") << QJsonArray{} << QStringList{"", "", "", "", "", "", ""};
}

void TstNutrition::targetMarksExactlyTheDaysOutside()
{
    QFETCH(QJsonArray, ranges);
    QFETCH(QStringList, outside);
    // The target is stored before the days are read, because the marks are worked out against the
    // saved profile.
    setTarget(ranges);
    QStringList got;
    for (const QVariantMap &r : rows(QStringLiteral("GetNutriDia"), {"0001", "00009", "00001", 1, 7}))
        got << r.value("DSFORA").toString();
    QCOMPARE(got, outside);
    // The cycle's count must equal the number of days with a mark. A day outside on two nutrients
    // counts once.
    int marked = 0;
    for (const QString &o : outside)
        marked += o.isEmpty() ? 0 : 1;
    QCOMPARE(rows(QStringLiteral("GetNutriCiclo"), {"0001", "00009", "00001", 1, 7})[0].value("NRDIASFORA").toInt(), marked);
}

void TstNutrition::profilesAreSavedAndRead()
{
    // An empty profile code asks for a new profile. The name is sent with spaces around it to see
    // them trimmed, and sodium's minimum is an empty string, which must be stored as an open limit
    // just like null.
    const QJsonObject made = call(QStringLiteral("SetPerfNutri"),
                                  {"TESTE", "", " JANTAR LEVE ", QJsonArray{QJsonArray{"ENERGIA", 400, 550}, QJsonArray{"SODIO", "", 700}},
                                   QJsonArray{"00002"}}).toObject();
    QVERIFY(made.value(QStringLiteral("ok")).toBool());
    // Profile 00001 is in the fixture, so the new one gets 00002, and the answer's data is that
    // code.
    QCOMPARE(made.value(QStringLiteral("data")).toString(), QStringLiteral("00002"));
    const QJsonArray lists = call(QStringLiteral("GetPerfNutri"), {}).toObject().value(QStringLiteral("data")).toArray();
    // The answer is an array of packets whose positions come from the shared layout, so the size
    // is checked before the lists are taken by index.
    QCOMPARE(lists.size(), int(fsm::layout::GetPerfNutri::AnswerSize));
    const auto profiles = maps(lists[fsm::layout::GetPerfNutri::Profiles]);
    QCOMPARE(profiles.size(), 2);
    QCOMPARE(profiles[1].value("NMPERFNUTRI").toString(), QStringLiteral("JANTAR LEVE"));
    QStringList ranges;
    for (const auto &r : maps(lists[fsm::layout::GetPerfNutri::Ranges]))
        ranges << QStringLiteral("%1 %2 %3 %4").arg(r.value("CDPERFNUTRI").toString(), r.value("CDNUTRIENTE").toString(),
                                                   r.value("VRMINIMO").isNull() ? QStringLiteral("-") : r.value("VRMINIMO").toString(),
                                                   r.value("VRMAXIMO").isNull() ? QStringLiteral("-") : r.value("VRMAXIMO").toString());
    QCOMPARE(ranges, (QStringList{"00001 ENERGIA 500 600", "00001 PROTEINA 20 -", "00002 ENERGIA 400 550", "00002 SODIO - 700"}));
    QStringList patterns;
    for (const auto &r : maps(lists[fsm::layout::GetPerfNutri::Patterns]))
        patterns << r.value("CDSERVPADR").toString() + QLatin1Char('>') + r.value("CDPERFNUTRI").toString();
    QCOMPARE(patterns, (QStringList{"00001>00001", "00002>00002"}));
    // the pattern's target as the editor and the analysis read it
    const auto target = rows(QStringLiteral("GetMetaNutri"), {"00002"});
    // One row per range, energy and sodium, each with the profile's name.
    QCOMPARE(target.size(), 2);
    QCOMPARE(target[0].value("NMPERFNUTRI").toString(), QStringLiteral("JANTAR LEVE"));
    // saving again replaces the ranges and the patterns
    QVERIFY(call(QStringLiteral("SetPerfNutri"), {"TESTE", "00002", "JANTAR", QJsonArray{QJsonValue(QJsonArray{"FIBRA", 5, 9})}, QJsonArray{}})
                .toObject().value(QStringLiteral("ok")).toBool());
    // The second save passed an empty pattern list, so pattern 00002 has lost its target, although
    // the profile itself remains.
    QVERIFY(rows(QStringLiteral("GetMetaNutri"), {"00002"}).isEmpty());
    // Read straight from the table: the two earlier ranges are gone and the fibre range alone is
    // left.
    QCOMPARE(m_server->storage().db().scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00002'")).toInt(), 1);
    QCOMPARE(m_server->storage().db().scalar(QStringLiteral("SELECT CDOPERADOR FROM PERFNUTRI WHERE CDPERFNUTRI = '00002'")).toString(),
             QStringLiteral("TESTE"));
    // Deleting must take the ranges along, and a second delete finds no profile and is refused.
    QVERIFY(call(QStringLiteral("DelPerfNutri"), {"TESTE", "00002"}).toObject().value(QStringLiteral("ok")).toBool());
    QCOMPARE(m_server->storage().db().scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00002'")).toInt(), 0);
    QCOMPARE(failure(QStringLiteral("DelPerfNutri"), {"TESTE", "00002"}), QStringLiteral("Perfil 00002 não cadastrado."));
}

void TstNutrition::profileRefusals_data()
{
    // The parameters are those of SetPerfNutri: operator, profile code, name, ranges and patterns.
    // Each row breaks a single rule, so the expected message can come from that rule alone.
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("error");
    const QJsonArray energy{QJsonArray{"ENERGIA", 600, 800}};
    QTest::newRow("no name") << QJsonArray{"TESTE", "", "  ", energy, QJsonArray{}} << "Nome do perfil deve ser informado.";
    QTest::newRow("min above max") << QJsonArray{"TESTE", "", "X", QJsonArray{QJsonValue(QJsonArray{"FIBRA", 9, 5})}, QJsonArray{}}
                                   << "Faixa do nutriente FIBRA: o mínimo é maior que o máximo.";
    QTest::newRow("negative") << QJsonArray{"TESTE", "", "X", QJsonArray{QJsonValue(QJsonArray{"SODIO", -1, 5})}, QJsonArray{}}
                              << "Faixa do nutriente SODIO: os limites são números não negativos.";
    QTest::newRow("text bound") << QJsonArray{"TESTE", "", "X", QJsonArray{QJsonValue(QJsonArray{"SODIO", "muito", 5})}, QJsonArray{}}
                                << "Faixa do nutriente SODIO: os limites são números não negativos.";
    QTest::newRow("unknown nutrient") << QJsonArray{"TESTE", "", "X", QJsonArray{QJsonValue(QJsonArray{"VITAMINA", 1, 5})}, QJsonArray{}}
                                      << "Nutriente VITAMINA não cadastrado.";
    // A pattern follows at most one profile. The link is not moved silently; the message names the
    // profile that holds it.
    QTest::newRow("pattern of another profile") << QJsonArray{"TESTE", "", "X", energy, QJsonArray{"00001"}}
                                                << "O padrão de ciclo 00001 já segue o perfil 00001 - ALMOÇO; retire-o de lá primeiro.";
    QTest::newRow("unknown pattern") << QJsonArray{"TESTE", "", "X", energy, QJsonArray{"00077"}}
                                     << "Padrão de ciclo 00077 não cadastrado.";
    // A code that is given must exist already; only an empty code creates a profile.
    QTest::newRow("unknown profile") << QJsonArray{"TESTE", "00042", "X", energy, QJsonArray{}} << "Perfil 00042 não cadastrado.";
    QTest::newRow("another operator") << QJsonArray{"OUTRO", "", "X", energy, QJsonArray{}}
                                      << "O operador informado (OUTRO) não é o operador da sessão (TESTE).";
}

void TstNutrition::profileRefusals()
{
    QFETCH(QJsonArray, params);
    QFETCH(QString, error);
    Db &db = m_server->storage().db();
    // Packs three row counts into one number. The fixture has 1 profile, 2 ranges and 1 link,
    // hence 121; a profile left behind by a refused save would give 221. The counts stay below ten
    // here, so they do not run into each other.
    auto state = [&] {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRI")).toInt() * 100
               + db.scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIFAIXA")).toInt() * 10
               + db.scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIPADR")).toInt();
    };
    const int before = state();
    QCOMPARE(failure(QStringLiteral("SetPerfNutri"), params), error);
    QCOMPARE(state(), before);   // nothing written, not even the new profile's row
}

void TstNutrition::restrictedOperatorNeitherEditsNorLeavesHisBranch()
{
    // Takes the place of the session opened in init(), so every call below is made as RESTRITO.
    // The operator sent as a parameter has to match it, or the refusal would be about the session
    // instead.
    m_token = m_server->login(QStringLiteral("RESTRITO"), fixture::kPassword);
    const QString refusal = QStringLiteral("O operador RESTRITO trabalha só com a filial 0002 e não altera perfis de metas nutricionais.");
    QCOMPARE(failure(QStringLiteral("SetPerfNutri"), {"RESTRITO", "00001", "X", QJsonArray{}, QJsonArray{}}), refusal);
    QCOMPARE(failure(QStringLiteral("DelPerfNutri"), {"RESTRITO", "00001"}), refusal);
    QCOMPARE(call(QStringLiteral("GetPerfNutri"), {}).toObject().value(QStringLiteral("ok")).toBool(), true);   // he reads them
    QCOMPARE(failure(QStringLiteral("GetNutriDia"), {"0001", "00009", "00001", 1, 7}),
             QStringLiteral("O operador RESTRITO só pode trabalhar com a filial 0002."));
    QCOMPARE(failure(QStringLiteral("GetNutriPrato"), {"0001", "", ""}), QStringLiteral("O operador RESTRITO só pode trabalhar com a filial 0002."));
    // his own branch, through an empty one: the standard recipes
    const auto days = rows(QStringLiteral("GetNutriDia"), {"", "00009", "00001", 1, 1});
    QCOMPARE(days.size(), 1);
    // 469.5 shows that the empty branch became 0002: the local rice of branch 0001 would have
    // given 541.5.
    QVERIFY(qAbs(days[0].value("VRENERGIA").toDouble() - 469.5) < 1e-9);
    // The branch is accepted here and the range is what fails: the cycle has 7 days, so 9 is
    // beyond its end.
    QCOMPARE(failure(QStringLiteral("GetNutriSemValor"), {"", "00009", "00001", 3, 9}), QStringLiteral("Ciclo final 9 não existe."));
}

// Day 001 of the demo's cycle 00001, pattern 00001 (ALMOÇO PADRÃO), branch 0001, summed by
// hand from its recipe lines: kcal = quantity x (10 for kg and l, 1 for units) x value.
//   ARROZ BRANCO (local recipe of 0001) 100 %: rice 0.11969 x 3580 = 428.4902, onion 0.00866 x 390 = 3.3774,
//     garlic 0.0031 x 1130 = 3.503, soya oil 0.00575 x 8130 = 46.7475                      -> 482.1181
//   FEIJÃO BRANCO 100 %: beans 0.05133 x 3290 = 168.8757, onion 0.01056 x 390 = 4.1184, garlic 0.00309 x 1130
//     = 3.4917, oil 0.00662 x 8130 = 53.8206, salt 0, bay leaf 0.00033 x 3130 = 1.0329      -> 231.3393
//   FILÉ DE FRANGO À MILANESA 70 %: breast 0.15941 x 1190 = 189.6979, chicken 0.02801 x 2260 = 63.3026, onion
//     0.00954 x 390 = 3.7206, garlic 0.0031 x 1130 = 3.503, lime 0.00486 x 320 = 1.5552, oil 0.00554 x 8130
//     = 45.0402, salt 0: 306.8195 x 0.7                                                  -> 214.77365
//   COSTELA ASSADA 30 %: beef 0.02974 x 1690 = 50.2606, ribs 0.1911 x 3580 = 684.138, tomato 0.01726 x 150
//     = 2.589, onion 0.01056 x 390 = 4.1184, garlic 0.00287 x 1130 = 3.2431, oil 0.00561 x 8130 = 45.6093,
//     salt 0: 789.9584 x 0.3                                                             -> 236.98752
//   OMELETE DE LEGUMES 30 %: onion 0.00918 x 390 = 3.5802, courgette 0.0397 x 190 = 7.543, 2 eggs x 72 = 144,
//     oil 0.00682 x 8130 = 55.4466, salt 0: 210.5698 x 0.3                                 -> 63.17094
//   LEGUMES SALTEADOS 100 %: carrot 0.01367 x 340 = 4.6478, potato 0.13297 x 640 = 85.1008, milk 0.05572 x 600
//     = 33.432, butter 0.00517 x 7260 = 37.5342, salt 0                                   -> 160.7148
//   SALADA DE CENOURA RALADA 100 %: lettuce 0.02736 x 110 = 3.0096, tomato 0.02272 x 150 = 3.408, carrot
//     0.05505 x 340 = 18.717, cucumber 0.01789 x 100 = 1.789, olive oil 0.0034 x 8130 = 27.642, vinegar
//     0.00435 x 180 = 0.783, salt 0                                                       -> 55.3486
//   GOIABADA COM QUEIJO 100 %: milk 0.05396 x 600 = 32.376, condensed milk 0.0286 x 3130 = 89.518, mozzarella
//     0.02754 x 3300 = 90.882, 0.2698 eggs x 72 = 19.4256, sugar 0.01209 x 3870 = 46.7883, guava paste
//     0.01858 x 2690 = 49.9802                                                            -> 328.9701
//   SUCO DE LARANJA DA CASA 100 %: no recipe                                              -> incomplete
//   PÃO INTEGRAL 100 %: margarine 0.00901 x 5960 = 53.6996, 1 bread roll x 150 = 150        -> 203.6996
//   day 001                                                                               -> 1977.12261 kcal
void TstNutrition::handWorkedDemoDay()
{
    DemoOptions o;
    o.password = QStringLiteral("demo-senha-123");
    // A fixed date keeps the loaded data from depending on the day the test runs.
    o.today = QDate(2026, 12, 18);
    loadDemoData(m_server->storage().db(), o);
    // The operator exists only once the demo data is loaded, so the login cannot come earlier.
    m_token = m_server->login(QStringLiteral("DIETISTA"), o.password);
    const QList<QVariantMap> day = rows(QStringLiteral("GetNutriDia"), {"0001", "00001", "00001", 1, 1});
    QCOMPARE(day.size(), 1);
    // The tolerance is wider than in the fixture tests, as this total adds up dozens of products;
    // it is still finer than the last decimal of the hand-worked figure.
    QVERIFY2(qAbs(day[0].value("VRENERGIA").toDouble() - 1977.12261) < 1e-6, qPrintable(day[0].value("VRENERGIA").toString()));
    // The juice without a recipe is one of the ten; it adds no energy but makes the day
    // incomplete.
    QCOMPARE(day[0].value("NRPRATOS").toInt(), 10);
    QCOMPARE(day[0].value("IDCOMPLETO").toString(), QStringLiteral("N"));
    // Only the first name in the list is compared, so other nutrients may be outside the target as
    // well.
    QCOMPARE(day[0].value("DSFORA").toString().section(QLatin1Char(','), 0, 0), QStringLiteral("ENERGIA"));   // over 800 kcal
    const QList<QVariantMap> gaps = rows(QStringLiteral("GetNutriSemValor"), {"0001", "00001", "00001", 1, 1});
    // One gap for the whole day. Salt, with 0 kcal in several recipes, must not appear, because a
    // known zero is not a missing value.
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(gaps[0].value("NMPRATO").toString(), QStringLiteral("SUCO DE LARANJA DA CASA"));
    QCOMPARE(gaps[0].value("DSFALTA").toString(), QStringLiteral("RECEITA"));
    // the dishes' shares add up to the day
    double sum = 0;
    for (const QVariantMap &d : rows(QStringLiteral("GetNutriPratoDia"), {"0001", "00001", "00001", 1, 1}))
        sum += d.value("VRENERGIA").toDouble();
    QVERIFY(qAbs(sum - 1977.12261) < 1e-6);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Brazilian number format writes a decimal comma. The texts compared in the tests are built
    // with QString::arg and QString::number, which keep the point whatever the default locale is.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int status = 0;
    {
        // The block ends the SQLite suite object before the PostgreSQL one is made.
        TstNutrition sqlite(false);
        // qExec returns the number of failures. Joining the results by bits keeps the exit status
        // non-zero when either run fails, where a plain assignment would let the second run hide
        // the first.
        status |= QTest::qExec(&sqlite, argc, argv);
    }
    // Without a configured server the second run is left out with a note in the log and does not
    // count as a failure.
    if (!fixture::pgBaseUrl().isEmpty()) {
        TstNutrition pg(true);
        status |= QTest::qExec(&pg, argc, argv);
    } else {
        qInfo("FSM_TEST_PG is not set: the PostgreSQL leg of the nutrition suite is skipped.");
    }
    return status;
}

#include "tst_nutrition.moc"
