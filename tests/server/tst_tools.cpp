// The server methods of the cycle tools on a small fixture whose numbers are worked out
// by hand below: maintenance (delete, import, the branches' monthly update and its log),
// cost analysis, day-menu import and dish copy. Runs on SQLite, and on PostgreSQL too
// when FSM_TEST_PG names a database.

#include <server/migrations.h>
#include <server/rpc.h>
#include <server/server.h>
#include <server/session.h>
#include <server/storage.h>
#include <core/layouts.h>
#include <core/packet.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace fsm::server;
using Lists = fsm::layout::GetPratos;   // the four lists GetPratos answers

namespace {

// Plain text behind the one hash that initTestCase() makes and loadFixture() stores for both
// operators, TESTE and RESTRITO. Logins in this suite pass this constant, so the hash and the
// logins stay in step when it changes.
const QString kPassword = QStringLiteral("senha-de-teste");
// The name goes into DROP SCHEMA and CREATE SCHEMA by text substitution, and into the connection
// options of pgUrl(), because an identifier cannot be bound as a parameter. It must stay a plain
// lower-case word that needs no quotes, or the two uses would stop naming the same schema.
const QString kPgSchema = QStringLiteral("tst_tools");
const QDate kRef(2026, 7, 1);

// Builds the connection text for the PostgreSQL leg from the environment variable, or gives an
// empty string when it is unset, which initTestCase_data() takes as "no such leg". The schema is
// selected in the connection options, so the server code under test can name its tables without a
// schema prefix and still land in this suite's own schema.
QString pgUrl()
{
    const QString base = qEnvironmentVariable("FSM_TEST_PG");
    if (base.isEmpty())
        return {};
    // The option is joined with & when the base already has a query part and with ? when it has
    // none. The equals sign inside the option's value is written as %3D, because it belongs to the
    // value and not to the query's own name=value syntax.
    return base + (base.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
           + QStringLiteral("options=-csearch_path%3D") + kPgSchema;
}

// A fresh, empty schema for the PostgreSQL leg (other suites use other schemas).
void resetPgSchema(const QString &base)
{
    // Host, port, user, password and path are taken from the base text one by one. Query options
    // of the base are not carried over to this administrative connection.
    const QUrl u(base);
    {
        // The connection has its own name, so it does not replace the default connection or one
        // opened by the server. The surrounding block ends the lifetime of db and q before
        // removeDatabase() below: Qt warns that a connection is still in use when handles to it
        // are alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tst_tools_admin"));
        db.setHostName(u.host());
        // QUrl gives -1 when the text names no port. The driver's default port is then left alone.
        if (u.port() > 0)
            db.setPort(u.port());
        db.setUserName(u.userName());
        db.setPassword(u.password());
        // The path of the URL starts with a slash that is not part of the database name, so the
        // first character is dropped.
        db.setDatabaseName(u.path().mid(1));
        // QVERIFY2 ends the current function with a bare return on failure, which is why this
        // helper returns void and is not written as a function with a result.
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // DROP SCHEMA ... CASCADE reports each dropped object as a notice. Raising the level keeps
        // the test output readable; the result is not checked, because nothing depends on it.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        // CASCADE takes along whatever tables, functions and triggers the last test left, such as
        // the failing trigger of setCriaCardCicloFailureNamesBranch(). IF EXISTS covers the first
        // run on a database.
        QVERIFY2(q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kPgSchema)), qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("CREATE SCHEMA %1").arg(kPgSchema)), qPrintable(q.lastError().text()));
        db.close();
    }
    // Must come after the block above, when no QSqlDatabase or QSqlQuery refers to the connection.
    // The name is then free for the next call, which comes before each test of the PostgreSQL leg.
    QSqlDatabase::removeDatabase(QStringLiteral("tst_tools_admin"));
}

// Turns the JSON form of a packet into its rows, whose cells the tests then read by position. A
// null value, which data() gives for a failed call, is handed on as an empty object, so callers
// compare the number of rows before they index into them.
QList<fsm::Row> rowsOf(const QJsonValue &packet)
{
    return fsm::Packet::fromJson(packet.toObject()).rows;
}

} // namespace

// Each test gets a new database. init() creates the server, fills it with the fixture and logs in;
// the test calls methods through dispatch(), as a client session would, and then reads the tables
// with direct SQL through cells(), datedMenu() and count(), so an answer and its effect are
// checked separately. Refusal tests compare dump() before and after. The whole set is repeated for
// each database named in initTestCase_data(). Expected numbers come from the fixture, so a changed
// fixture row shifts expectations in many tests.
class TstTools : public QObject {
    Q_OBJECT

public:
    // Expected answers hold Portuguese weekday abbreviations such as Seg, Qui and Sex. The default
    // locale belongs to the whole process, so it is set here, before any server exists, and the
    // machine's own settings cannot influence the comparisons.
    TstTools() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    // maintenance
    void delCardCiclo();
    void delCardCicloRefusals_data();
    void delCardCicloRefusals();
    void impCardCicloAddsOnlyToFreeCells();
    void impCardCicloReplaceEmptiesTargetDays();
    void impCardCicloMatchesDishTypesByCode();
    void impCardCicloAnswers_data();
    void impCardCicloAnswers();
    void impCardCicloSourceWithoutDays();
    void toolsWriteCellsAtTheirColumnSequence_data();
    void toolsWriteCellsAtTheirColumnSequence();
    void ambiguousDishTypeIsRefused_data();
    void ambiguousDishTypeIsRefused();
    void dayStampsFromTheirDishRows();
    void repairMigrations();
    void databaseRefusesOrphans_data();
    void databaseRefusesOrphans();
    void setCriaCardCicloUpdatesAndLogs();
    void setCriaCardCicloKeepsExistingWithN();
    void setCriaCardCicloBranchListForms_data();
    void setCriaCardCicloBranchListForms();
    void setCriaCardCicloRefusals_data();
    void setCriaCardCicloRefusals();
    void setCriaCardCicloFailureNamesBranch();
    void deletaListaOnlyByItsMakerOrAnUnrestrictedOperator();
    // cost analysis
    void analiseCusto_data();
    void analiseCusto();
    void custoCicloIsSumOfDays_data();
    void custoCicloIsSumOfDays();
    void materiaPrato();
    void materiaProdutoPrato();
    void custoZero();
    void recordedZeroIsNoCost_data();
    void recordedZeroIsNoCost();
    void custoPratoCicloSumsToTheAnalysis_data();
    void custoPratoCicloSumsToTheAnalysis();
    void custoPratoCicloMarksWhatLacksACost();
    void pratoSemReceita();
    void cotacaoDesatualizada();
    void costRefusals_data();
    void costRefusals();
    void restrictedOperatorStaysInBranch();
    // day-menu import
    void cardapioDataAndCycleDays();
    void getPratosLists();
    void setCopiaCardapioAdd();
    void setCopiaCardapioReplace();
    void setCopiaCardapioSubstitutesDishType();
    void setCopiaCardapioRefusals();
    // dish copy
    void setCopiaPrato_data();
    void setCopiaPrato();
    void setCopiaPratoRefusals_data();
    void setCopiaPratoRefusals();
    void setCopiaPratoWithoutPercentage();
    void setPercConsPrato();
    void setPercConsPratoRefusals();

private:
    // Called by init() after the server exists and before the login, since the operators are part
    // of the fixture.
    void loadFixture();
    // Arranges or changes state behind the server's back. The values are bound to the question
    // marks of the statement in order.
    void exec(const QString &sql, const QVariantList &v = {});
    // For text without bound values, such as the trigger and function definitions, whose bodies
    // contain semicolons of their own.
    void execScript(const QString &sql) { m_server->storage().db().execScript(sql); }
    // Gives the raw answer. The maintenance methods (DelCardCiclo, ImpCardCiclo, SetCriaCardCiclo,
    // DeletaLista) answer with a plain string, and the cost, day-menu and dish-copy methods with
    // an envelope of ok and data or error. Use this one for the first group and data() or
    // failure() for the second.
    QJsonValue call(const QString &method, const QJsonArray &params);
    QJsonValue data(const QString &method, const QJsonArray &params);   // a successful envelope's data
    QString failure(const QString &method, const QJsonArray &params);   // a failed envelope's error
    int count(const QString &sql, const QVariantList &v = {});
    // The cells of (cycle, pattern) as "day/order/type/dish/percent" texts, in order.
    QStringList cells(const QString &cycle = QStringLiteral("00009"), const QString &pattern = QStringLiteral("00001"));
    // The dated menu of one service on one date, as "column/type/dish/percent" texts in column
    // order.
    QStringList datedMenu(const QString &branch, const QString &service, const QDate &d);
    QString dump();   // everything the tools may change, to show that a refusal changed nothing
    // Rows of COMPCARDCICLO that are not in the row the editor addresses their cell by (the
    // sequence and order of a column of the pattern's configuration with their dish type),
    // and cells holding more than one row.
    QStringList unreachableRows();

    // Database of the current test. For SQLite it is a new file name each time; for PostgreSQL it
    // stays the same and the schema behind it is emptied.
    QString m_url;
    // Declared before m_server, so it is destroyed after it: members go in reverse order, and the
    // database file inside the directory is closed before the directory is removed.
    QTemporaryDir m_dir;
    // Made once in initTestCase() and reused by each fixture, so the password is not hashed again
    // for every test row.
    QString m_hash;
    std::unique_ptr<Server> m_server;
    // Session passed by call(). init() logs in TESTE anew for each test, so a test may put another
    // operator's session here without affecting the next one.
    QString m_token;
    // Number in the SQLite file names. It only grows, so the extra databases of
    // dayStampsFromTheirDishRows() and repairMigrations() cannot meet a file that an earlier test
    // made.
    int m_run = 0;
};

// Global data table: Qt Test runs each test function, with each of its own data rows, once for
// every row here. A test that needs to know the database reads the url with QFETCH_GLOBAL.
void TstTools::initTestCase_data()
{
    QTest::addColumn<QString>("url");
    // This row carries no url; it tells init() to make up a new SQLite file name for each test.
    QTest::newRow("sqlite") << QString();
    // The row is added only when the environment names a database, so without one the suite runs
    // on SQLite alone and reports no skipped tests.
    if (!pgUrl().isEmpty())
        QTest::newRow("postgresql") << pgUrl();
}

void TstTools::initTestCase()
{
    // The directory holds each SQLite database of the run. Checking it here stops the run at once,
    // where otherwise each test would fail on its own with an error about opening a file.
    QVERIFY(m_dir.isValid());
    m_hash = hashPassword(kPassword);
}

// Runs before every data row of every test, so a test may delete or rewrite anything in the
// database. The order is fixed: an empty schema, then the server on it, then the fixture, then the
// login that needs the fixture's operators.
void TstTools::init()
{
    QFETCH_GLOBAL(QString, url);
    if (url.isEmpty()) {
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("t%1.sqlite").arg(++m_run));
    } else {
        // Takes the environment's own text, not the url with the search path, because at this
        // moment the schema may not exist yet or is about to be dropped.
        resetPgSchema(qEnvironmentVariable("FSM_TEST_PG"));
        m_url = url;
    }
    // Constructing the server also brings the empty database to the current schema: loadFixture()
    // inserts into its tables right afterwards without calling runMigrations().
    m_server = std::make_unique<Server>(m_url);
    loadFixture();
    m_token = m_server->login(QStringLiteral("TESTE"), kPassword);
    // A refused login would otherwise show up later, as odd answers from every method the test
    // calls.
    QVERIFY(!m_token.isEmpty());
}

// Also runs after a failed test. It closes the server's database before the next init() drops the
// PostgreSQL schema. Tests that have already reset the server themselves lose nothing, since
// resetting an empty pointer does nothing.
void TstTools::cleanup()
{
    m_server.reset();
}

// A statement the database refuses leaves here as a DbError. databaseRefusesOrphans() catches it;
// elsewhere a statement is expected to succeed.
void TstTools::exec(const QString &sql, const QVariantList &v)
{
    m_server->storage().db().exec(sql, v);
}

// The fixture. Cycle 00009 has 7 days, day 001 on a Monday; pattern 00001 has the columns
// 1 PP, 2 GU, 3 SA. Dishes 0000000001 FRANGO GRELHADO (0.150 kg of chicken), 0000000002
// ARROZ BRANCO (0.080 kg of rice; branch 0001 has a local recipe of 0.100 kg), 0000000003
// SALADA VERDE (0.050 kg of lettuce, without cost, and 0.020 kg of tomato), 0000000004
// PUDIM (no recipe). Unit costs of branch 0001, cost type 1, on 2026-07-01: chicken 12.00
// (10.00 before June, 20.00 from August), rice 4.00, tomato 5.00, lettuce none.
//   FRANGO 0.15 x 12 = 1.80; ARROZ (local) 0.10 x 4 = 0.40; SALADA 0.05 x 0 + 0.02 x 5 = 0.10.
// Cycle menu of 00009/00001:
//   day 001: PP FRANGO 100 %, GU ARROZ (no percentage: 100 %), SA SALADA 50 %  -> 1.80 + 0.40 + 0.05 = 2.25
//   day 002: PP FRANGO 80 %                                               -> 1.44
//   day 004: GU ARROZ 100 %, SA SALADA 100 %                              -> 0.50
//   days 003, 005, 006, 007 empty                                         -> 0
void TstTools::loadFixture()
{
    Db &db = m_server->storage().db();
    // One transaction holds the whole fixture, up to the commit at the end. The tables refer to
    // each other with foreign keys, so the inserts run from parents to children: branches before
    // services, cycles and patterns before their pairs, pairs before days, days and dishes before
    // cells. Keep that order when adding rows.
    Transaction tx(db);
    // The statements are written once per table and reused with different values. They and the
    // names hold accented letters, so the statement text is read as UTF-8.
    auto ins = [&](const char *sql, const QVariantList &v) { db.exec(QString::fromUtf8(sql), v); };
    // Branch 0001 has the costs, the local recipe and two services; 0002 has a released month and
    // the November menus; 0003 follows no cycle. The refusal tests use 0009 and 0077 as unknown
    // branches, so those codes must stay free.
    const char *filial = "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)";
    ins(filial, {"0001", "COZINHA CENTRAL"});
    ins(filial, {"0002", "FILIAL NORTE"});
    ins(filial, {"0003", "FILIAL SUL"});
    // Service 00002 exists in branch 0001 only. The tests for an unknown service rely on
    // 0002/00002 and 0003/00002 being absent here, and setCriaCardCicloFailureNamesBranch() adds
    // the second one for itself.
    const char *servico = "INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES (?, ?, ?)";
    ins(servico, {"0001", "00001", "ALMOÇO"});
    ins(servico, {"0001", "00002", "JANTAR"});
    ins(servico, {"0002", "00001", "ALMOÇO"});
    ins(servico, {"0003", "00001", "ALMOÇO"});
    // With IDMODUFILI S the operator is held to the branch in CDFILIAL; with N the branch is only
    // a default. The same request can therefore be accepted from TESTE and refused for RESTRITO.
    const char *oper = "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDMODUFILI, DSSENHAHASH) VALUES (?, ?, ?, ?, ?)";
    ins(oper, {"TESTE", "OPERADOR DE TESTE", "0001", "N", m_hash});
    ins(oper, {"RESTRITO", "OPERADOR DA FILIAL 0002", "0002", "S", m_hash});
    // The two cycles have different lengths, 7 and 3 days. Ranges that are valid in one run past
    // the end of the other, and the monthly update repeats each with its own period.
    const char *ciclo = "INSERT INTO CARDCICLO (CDCARDCICLO, NMCARDCICLO, NRDIASCICLO, NRDIASEMINI) VALUES (?, ?, ?, ?)";
    ins(ciclo, {"00009", "CICLO DE TESTE", 7, 2});
    ins(ciclo, {"00008", "CICLO CURTO", 3, 1});
    const char *padr = "INSERT INTO SERVPADR (CDSERVPADR, NMSERVPADR) VALUES (?, ?)";
    ins(padr, {"00001", "ALMOÇO PADRÃO"});
    ins(padr, {"00002", "DIETA"});
    // The pair 00009/00002 is left out although both codes exist. The refusals for a pattern that
    // a cycle is not planned for depend on this gap, and impCardCicloSourceWithoutDays() fills it
    // for its own purpose.
    const char *cp = "INSERT INTO CICLOSERVPADR (CDCARDCICLO, CDSERVPADR) VALUES (?, ?)";
    ins(cp, {"00009", "00001"});
    ins(cp, {"00008", "00001"});
    ins(cp, {"00008", "00002"});
    const char *tipo = "INSERT INTO TIPOPRAT (CDTIPOPRAT, NMTIPOPRAT) VALUES (?, ?)";
    ins(tipo, {"PP", "PRATO PRINCIPAL"});
    ins(tipo, {"GU", "GUARNIÇÃO"});
    ins(tipo, {"SA", "SALADA"});
    ins(tipo, {"SO", "SOBREMESA"});
    // PP and SA appear in both patterns but at different columns: SA is column 3 in 00001 and
    // column 1 in 00002. GU exists only in 00001 and SO only in 00002, so a copy between the
    // patterns has dishes that must move and dishes that have nowhere to go. Sequence and order
    // are equal in each row.
    const char *cnf = "INSERT INTO CNFCICLO (CDSERVPADR, NRSEQCNFCICLO, NRORDCNFCICLO, CDTIPOPRAT) VALUES (?, ?, ?, ?)";
    ins(cnf, {"00001", 1, 1, "PP"});
    ins(cnf, {"00001", 2, 2, "GU"});
    ins(cnf, {"00001", 3, 3, "SA"});
    ins(cnf, {"00002", 1, 1, "SA"});
    ins(cnf, {"00002", 2, 2, "PP"});
    ins(cnf, {"00002", 3, 3, "SO"});
    const char *dia = "INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO) VALUES (?, ?, ?, ?)";
    // Weekday numbers run from 1 for Sunday to 7 for Saturday. Index i belongs to cycle day i + 1,
    // so day 001 is 2 (Monday), day 006 is 7 (Saturday) and day 007 is 1 (Sunday).
    const int wd9[] = {2, 3, 4, 5, 6, 7, 1};
    // The code is "00" followed by one digit, which gives three characters only for days 1 to 9. A
    // longer cycle in the fixture would need real padding.
    for (int i = 0; i < 7; ++i)
        ins(dia, {"00009", "00001", QStringLiteral("00%1").arg(i + 1), wd9[i]});
    // Both patterns of cycle 00008 get the same three days, with weekday numbers 1 to 3.
    for (const char *p : {"00001", "00002"})
        for (int i = 0; i < 3; ++i)
            ins(dia, {"00008", p, QStringLiteral("00%1").arg(i + 1), i + 1});
    // All dishes belong to the dish tree of branch 0001, also when another branch serves them. The
    // level "3" is the one recordedZeroIsNoCost() asks GetPratoCusto for. cells() shows just the
    // last digit of a dish code, so new dishes need a last digit of their own.
    const char *prato = "INSERT INTO PRATO (CDFILAUXPRAT, CDPRATO, NMPRATO, CDNVPRATO, IDRECEITA) VALUES (?, ?, ?, ?, ?)";
    ins(prato, {"0001", "0000000001", "FRANGO GRELHADO", "3", "S"});
    ins(prato, {"0001", "0000000002", "ARROZ BRANCO", "3", "S"});
    ins(prato, {"0001", "0000000003", "SALADA VERDE", "3", "S"});
    ins(prato, {"0001", "0000000004", "PUDIM", "3", "N"});
    // The CDARVPROD codes sort chicken, rice, lettuce, tomato. The expected lists of products
    // without cost name these codes and follow that order.
    const char *prod = "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDPROD) VALUES (?, ?, ?, ?)";
    ins(prod, {"0000000101", "01.001", "PEITO DE FRANGO", "KG"});
    ins(prod, {"0000000102", "01.002", "ARROZ", "KG"});
    ins(prod, {"0000000103", "02.001", "ALFACE", "KG"});
    ins(prod, {"0000000104", "02.002", "TOMATE", "KG"});
    // Quantities per person at 100 %. SALADA has two lines, one with a cost and one without, which
    // makes it the dish that tells "partly costed" from "costed" and "no recipe".
    const char *rec = "INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE, SGUNIDRECE) VALUES (?, ?, ?, ?, ?)";
    ins(rec, {"0001", "0000000001", "0000000101", 0.150, "KG"});
    ins(rec, {"0001", "0000000002", "0000000102", 0.080, "KG"});
    ins(rec, {"0001", "0000000003", "0000000103", 0.050, "KG"});
    ins(rec, {"0001", "0000000003", "0000000104", 0.020, "KG"});
    // The local recipe takes the place of the standard one for costs of branch 0001, and is not
    // added to it: 0.100 kg x 4.00 = 0.40, where the standard recipe would give 0.32 and both
    // together 0.72.
    ins("INSERT INTO RECEFILI (CDFILIAL, CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE, SGUNIDRECE) VALUES (?, ?, ?, ?, ?, ?)",
        {"0001", "0001", "0000000002", "0000000102", 0.100, "KG"});
    // Cost type 1 reads the unit costs in CUSTOPROD. Types 6, 44 and 48 read the quotations in
    // COTACAO, each choosing among the valid ones in its own way. Number 99 stays free for the
    // refusal tests.
    const char *tc = "INSERT INTO TIPOCUSTO (NRTIPOCUSTO, NMTIPOCUSTO, NRORDEM) VALUES (?, ?, ?)";
    ins(tc, {1, "Custo Médio", 1});
    ins(tc, {6, "Cotação Vigente", 2});
    ins(tc, {44, "Cotação Média", 3});
    ins(tc, {48, "Menor Cotação", 4});
    // These rows have a start date and no end: one holds until the next start. Chicken has a row
    // before, one in force on and one after the reference date, so picking the first row would
    // give 10.00 and the last 20.00, both visibly different from the right 12.00.
    const char *custo = "INSERT INTO CUSTOPROD (CDFILIAL, CDPRODUTO, NRTIPOCUSTO, DTINICUSTO, VRCUSTOUNIT) VALUES (?, ?, ?, ?, ?)";
    ins(custo, {"0001", "0000000101", 1, QDate(2026, 1, 1), 10.0});
    ins(custo, {"0001", "0000000101", 1, QDate(2026, 6, 1), 12.0});
    ins(custo, {"0001", "0000000101", 1, QDate(2026, 8, 1), 20.0});
    ins(custo, {"0001", "0000000102", 1, QDate(2026, 1, 1), 4.0});
    ins(custo, {"0001", "0000000104", 1, QDate(2026, 1, 1), 5.0});
    // Quotations on 2026-07-01: chicken 13.00 and 15.00 valid (11.00 ended in June), rice
    // only an ended one (3.50 until 2026-06-10), tomato 6.00 open-ended, lettuce none.
    const char *cot = "INSERT INTO COTACAO (CDFILIAL, CDPRODUTO, DTCUSTOSUP, DTFINCUSTSUP, VRCUSTOSUP) VALUES (?, ?, ?, ?, ?)";
    ins(cot, {"0001", "0000000101", QDate(2026, 6, 1), QDate(2026, 6, 30), 11.0});
    ins(cot, {"0001", "0000000101", QDate(2026, 6, 15), QDate(2026, 7, 31), 13.0});
    ins(cot, {"0001", "0000000101", QDate(2026, 6, 20), QDate(2026, 7, 15), 15.0});
    ins(cot, {"0001", "0000000102", QDate(2026, 5, 1), QDate(2026, 6, 10), 3.5});
    // A null variant that keeps the date type is bound as SQL NULL, and the missing end date means
    // the quotation is still valid.
    ins(cot, {"0001", "0000000104", QDate(2026, 6, 1), QVariant(QMetaType::fromType<QDate>()), 6.0});
    // No percentage at all, which is not the same as 100 in the table. It is costed like 100 %,
    // but copies must keep it empty, and cells() shows it as a dash so that the difference is
    // visible.
    const QVariant noPct(QMetaType::fromType<double>());
    // In each row the sequence and the order are those of the column with the same dish type in
    // CNFCICLO. unreachableRows() must find nothing in the fixture, so a new cell has to follow
    // the same rule.
    const char *comp = "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                       "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    ins(comp, {"00009", "00001", "001", 1, 1, "PP", "0001", "0000000001", 100.0});
    ins(comp, {"00009", "00001", "001", 2, 2, "GU", "0001", "0000000002", noPct});
    ins(comp, {"00009", "00001", "001", 3, 3, "SA", "0001", "0000000003", 50.0});
    ins(comp, {"00009", "00001", "002", 1, 1, "PP", "0001", "0000000001", 80.0});
    ins(comp, {"00009", "00001", "004", 2, 2, "GU", "0001", "0000000002", 100.0});
    ins(comp, {"00009", "00001", "004", 3, 3, "SA", "0001", "0000000003", 100.0});
    // 00008/00001: day 001 PP FRANGO, SA SALADA; day 002 GU ARROZ 90 %; day 003 empty.
    ins(comp, {"00008", "00001", "001", 1, 1, "PP", "0001", "0000000001", 100.0});
    ins(comp, {"00008", "00001", "001", 3, 3, "SA", "0001", "0000000003", 100.0});
    ins(comp, {"00008", "00001", "002", 2, 2, "GU", "0001", "0000000002", 90.0});
    // 00008/00002 (columns 1 SA, 2 PP, 3 SO): day 001 SA SALADA 70 %, PP FRANGO 60 %; day 002 SO PUDIM.
    ins(comp, {"00008", "00002", "001", 1, 1, "SA", "0001", "0000000003", 70.0});
    ins(comp, {"00008", "00002", "001", 2, 2, "PP", "0001", "0000000001", 60.0});
    ins(comp, {"00008", "00002", "002", 3, 3, "SO", "0001", "0000000004", 100.0});
    // Services following a cycle with pattern 00001: 0001/00001 cycle 00009 from Monday
    // 2027-01-04; 0001/00002 cycle 00008 from 2027-02-10; 0002/00001 cycle 00009, whose
    // February 2027 is released. Branch 0003 follows nothing.
    const char *fsc = "INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) VALUES (?, ?, ?, ?, ?)";
    ins(fsc, {"0001", "00001", "00009", "00001", QDate(2027, 1, 4)});
    ins(fsc, {"0001", "00002", "00008", "00001", QDate(2027, 2, 10)});
    ins(fsc, {"0002", "00001", "00009", "00001", QDate(2027, 1, 4)});
    // A release is recorded for a month by its first day. It covers branch 0002's February 2027
    // only, so its March can still be updated.
    ins("INSERT INTO CARDAPIOLIB (CDFILIAL, CDSERVFILI, DTMESCARD) VALUES (?, ?, ?)", {"0002", "00001", QDate(2027, 2, 1)});
    // Dated menus: 0001/00001 already has 2027-02-01 (to be replaced) and 2027-02-03 (a
    // date whose cycle day is empty); 0002/00001 has 2027-02-05 (released) and three
    // November dates for the day-menu import.
    const char *card = "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, "
                       "VRPECONSCARDAPIO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    ins(card, {"0001", "00001", QDate(2027, 2, 1), 1, "SO", "0001", "0000000004", 100.0});
    ins(card, {"0001", "00001", QDate(2027, 2, 1), 5, "SO", "0001", "0000000004", 100.0});
    ins(card, {"0001", "00001", QDate(2027, 2, 3), 1, "SO", "0001", "0000000004", 100.0});
    ins(card, {"0002", "00001", QDate(2027, 2, 5), 1, "SO", "0001", "0000000004", 100.0});
    // The three November dates hold three, two and one dishes, and 4 November has none. As an
    // import into days 001 to 004 they give full, partial and skipped days.
    ins(card, {"0002", "00001", QDate(2026, 11, 2), 1, "PP", "0001", "0000000001", 100.0});
    ins(card, {"0002", "00001", QDate(2026, 11, 2), 2, "GU", "0001", "0000000002", 100.0});
    ins(card, {"0002", "00001", QDate(2026, 11, 2), 3, "SA", "0001", "0000000003", 100.0});
    ins(card, {"0002", "00001", QDate(2026, 11, 3), 1, "PP", "0001", "0000000001", 75.0});
    ins(card, {"0002", "00001", QDate(2026, 11, 3), 3, "SA", "0001", "0000000003", 100.0});
    ins(card, {"0002", "00001", QDate(2026, 11, 5), 2, "GU", "0001", "0000000002", 100.0});
    // Makes the fixture visible to the login and to the methods under test.
    tx.commit();
}

// Sends one request under the session in m_token and returns the answer unjudged. A fault thrown
// by dispatch() becomes a text, so the comparison in the test fails with the code and message in
// view. data() reads such a text as a failed call and failure() as no error.
QJsonValue TstTools::call(const QString &method, const QJsonArray &params)
{
    try {
        return m_server->dispatch(kCicloCard, method, params, m_token);
    } catch (const RpcFault &f) {   // shows up as a wrong answer in the comparison
        return QStringLiteral("RpcFault %1: %2").arg(f.code).arg(f.message());
    }
}

// Opens the envelope of a method that should succeed. If ok is false or absent, the error goes to
// the test log and a null value comes back, which converts to an empty array, an empty object or
// 0; the warning tells why the following comparison went wrong.
QJsonValue TstTools::data(const QString &method, const QJsonArray &params)
{
    const QJsonObject o = call(method, params).toObject();
    if (!o.value(QStringLiteral("ok")).toBool())
        qWarning("%s: %s", qPrintable(method), qPrintable(o.value(QStringLiteral("error")).toString()));
    return o.value(QStringLiteral("ok")).toBool() ? o.value(QStringLiteral("data")) : QJsonValue();
}

// The counterpart of data() for calls that should be refused. An answer without an ok field counts
// as success because of the default true, so it gives an empty text and cannot match an expected
// message.
QString TstTools::failure(const QString &method, const QJsonArray &params)
{
    const QJsonObject o = call(method, params).toObject();
    if (o.value(QStringLiteral("ok")).toBool(true))
        return QString();
    return o.value(QStringLiteral("error")).toString();
}

// Reads the first value of the result as an integer. Mostly that is a COUNT(*), but
// toolsWriteCellsAtTheirColumnSequence() also fetches a sequence number with it.
int TstTools::count(const QString &sql, const QVariantList &v)
{
    return m_server->storage().db().scalar(sql, v).toInt();
}

// One text per cell, so a whole cycle can be compared in one statement and a failure shows the
// cell that differs. "001/2/GU/2/-" is day 001, column 2, type GU, dish ending in 2, without a
// percentage. The sequence number is used for sorting but not shown; unreachableRows() is the
// check for that.
QStringList TstTools::cells(const QString &cycle, const QString &pattern)
{
    QStringList out;
    auto q = m_server->storage().db().query(
        QStringLiteral("SELECT NRCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO "
                       "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? ORDER BY NRCARDCICLO, NRORDCNFCICLO, NRSEQCARDCICLO"),
        {cycle, pattern});
    while (q.next())
        out << QStringLiteral("%1/%2/%3/%4/%5").arg(q.text(0)).arg(q.integer(1)).arg(q.text(2), q.text(3).right(1),
                                                                                   q.isNull(4) ? QStringLiteral("-") : QString::number(q.real(4)));
    return out;
}

// Works like cells() for the dated menus, whose column number is NRORDCNFMES. "5/SO/4/100" is
// column 5, type SO, the dish ending in 4, at 100 %.
QStringList TstTools::datedMenu(const QString &branch, const QString &service, const QDate &d)
{
    QStringList out;
    auto q = m_server->storage().db().query(
        QStringLiteral("SELECT NRORDCNFMES, CDTIPOPRAT, CDPRATO, VRPECONSCARDAPIO FROM CARDAPIO "
                       "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTCARDAPIO = ? ORDER BY NRORDCNFMES"),
        {branch, service, d});
    while (q.next())
        out << QStringLiteral("%1/%2/%3/%4").arg(q.integer(0)).arg(q.text(1), q.text(2).right(1),
                                                                   q.isNull(3) ? QStringLiteral("-") : QString::number(q.real(3)));
    return out;
}

// Joins the state into one text, so that one comparison before and after a call proves that it
// changed nothing. It covers the cells of 00009/00001 and 00008/00001, every dated menu, the
// number of log rows and the number of stamped days. A test that writes to 00008/00002 has to add
// those cells itself.
QString TstTools::dump()
{
    QStringList out = cells() + cells(QStringLiteral("00008"), QStringLiteral("00001"));
    auto q = m_server->storage().db().query(QStringLiteral(
        "SELECT CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDPRATO, VRPECONSCARDAPIO FROM CARDAPIO "
        "ORDER BY CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES"));
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(q.text(0), q.text(1), q.date(2).toString(Qt::ISODate))
                   .arg(q.integer(3)).arg(q.text(4)).arg(q.real(5));
    out << QString::number(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO")));
    // The fixture leaves CDOPERADOR empty on every day. A call that stamps a day without touching
    // its dishes therefore still changes the text.
    out << QString::number(count(QStringLiteral("SELECT COUNT(*) FROM CARDADIA WHERE CDOPERADOR IS NOT NULL")));
    return out.join(QLatin1Char('\n'));
}

// A row is listed for either of two reasons: no column of its pattern has the same sequence, order
// and dish type together, or its cell, meaning the same cycle, pattern, day and order, holds more
// than one row. An empty list means each dish is where the editor will look for it. It covers all
// cycles and patterns.
QStringList TstTools::unreachableRows()
{
    QStringList out;
    auto q = m_server->storage().db().query(QStringLiteral(
        "SELECT C.CDCARDCICLO, C.CDSERVPADR, C.NRCARDCICLO, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT FROM COMPCARDCICLO C "
        "WHERE NOT EXISTS (SELECT 1 FROM CNFCICLO F WHERE F.CDSERVPADR = C.CDSERVPADR AND F.NRSEQCNFCICLO = C.NRSEQCARDCICLO "
        "AND F.NRORDCNFCICLO = C.NRORDCNFCICLO AND F.CDTIPOPRAT = C.CDTIPOPRAT) "
        "OR (SELECT COUNT(*) FROM COMPCARDCICLO D WHERE D.CDCARDCICLO = C.CDCARDCICLO AND D.CDSERVPADR = C.CDSERVPADR "
        "AND D.NRCARDCICLO = C.NRCARDCICLO AND D.NRORDCNFCICLO = C.NRORDCNFCICLO) > 1 "
        "ORDER BY 1, 2, 3, 4"));
    while (q.next())
        out << QStringLiteral("%1/%2/%3 seq %4 ord %5 %6").arg(q.text(0), q.text(1), q.text(2)).arg(q.integer(3)).arg(q.integer(4))
                   .arg(q.text(5));
    return out;
}

// ---- maintenance ------------------------------------------------------------------------

void TstTools::delCardCiclo()
{
    // Removes the dishes of days 001 to 002 and keeps the days themselves. The answer is a plain
    // OK, not an envelope.
    QCOMPARE(call(QStringLiteral("DelCardCiclo"), {"00009", "00001", 1, 2}).toString(), QStringLiteral("OK"));
    QCOMPARE(cells(), (QStringList{"004/2/GU/2/100", "004/3/SA/3/100"}));
    // the deleted days record who changed them; the others do not
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00009' AND CDOPERADOR = 'TESTE'")), 2);
    // Day 003 lies just past the range. Its empty stamp shows that the range ends with day 002,
    // which the list of cells cannot show because day 003 has no dishes anyway.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00009' AND NRCARDCICLO = '003' "
                                  "AND CDOPERADOR IS NULL")), 1);
    // a one-day range; the cycle code is padded with zeros, the pattern code only trimmed
    QCOMPARE(call(QStringLiteral("DelCardCiclo"), {"9", " 00001 ", 4, 4}).toString(), QStringLiteral("OK"));
    // Days 001 and 002 were emptied by the first call and day 004 by this one, so nothing is left.
    // It also shows that an equal first and last day is a valid range and that "9" was read as
    // cycle 00009.
    QVERIFY(cells().isEmpty());
    QCOMPARE(cells(QStringLiteral("00008"), QStringLiteral("00001")).size(), 3);   // another cycle untouched
}

// Each row breaks one condition of the range or the codes and keeps the rest valid, so the text
// shows which check answered. For example, 1 to 8 is in order but runs past the 7 days of the
// cycle.
void TstTools::delCardCicloRefusals_data()
{
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("answer");
    QTest::newRow("inverted") << QJsonArray{"00009", "00001", 4, 2} << "Ciclo inicial deve ser menor que o ciclo final.";
    QTest::newRow("past the cycle") << QJsonArray{"00009", "00001", 1, 8} << "Ciclo final não existe.";
    QTest::newRow("day zero") << QJsonArray{"00009", "00001", 0, 3} << "Ciclo inicial não existe.";
    QTest::newRow("unknown cycle") << QJsonArray{"00077", "00001", 1, 2} << "Ciclo 00077 não cadastrado.";
    // Pattern 00002 exists and cycle 00009 exists, but no CICLOSERVPADR row joins them. The
    // message is therefore about the pair, and differs from the one for an unknown cycle.
    QTest::newRow("pattern not planned") << QJsonArray{"00009", "00002", 1, 2}
                                         << "Padrão de ciclo 00002 não cadastrado para o ciclo 00009.";
}

void TstTools::delCardCicloRefusals()
{
    QFETCH(QJsonArray, params);
    QFETCH(QString, answer);
    // Taken before the call, so a refusal that had already deleted dishes or stamped a day would
    // show up in the second dump.
    const QString before = dump();
    QCOMPARE(call(QStringLiteral("DelCardCiclo"), params).toString(), answer);
    QCOMPARE(dump(), before);
}

// The arguments are source cycle and pattern, target cycle and pattern, first and last source day
// as text, first target day as a number, and the mode. The source days keep their distances: day
// 001 goes to day 003, so day 002 goes to day 004. Mode A fills free cells and leaves occupied
// ones alone, dish and percentage included.
void TstTools::impCardCicloAddsOnlyToFreeCells()
{
    // 00008/00001 days 001-002 onto 00009/00001 from day 003: day 003 is free and gets
    // FRANGO and SALADA; on day 004 the GU cell already holds ARROZ 100 %, so it stays.
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), {"00008", "00001", "00009", "00001", "001", "002", 3, "A"}).toString(),
             QStringLiteral("OK"));
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/100", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/80",
                                   "003/1/PP/1/100", "003/3/SA/3/100", "004/2/GU/2/100", "004/3/SA/3/100"}));
    // Only the two written rows of day 003 carry the operator and the time.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = '00009' AND NRCARDCICLO = '003' "
                                  "AND CDOPERADOR = 'TESTE' AND DTULTATU IS NOT NULL")), 2);
}

// Mode S clears the target days before it writes, so dishes without a counterpart in the source
// disappear too. That is the difference from the day-menu import in setCopiaCardapioReplace(),
// where such cells keep their dish.
void TstTools::impCardCicloReplaceEmptiesTargetDays()
{
    // "S": day 004 loses its SALADA and gets ARROZ at 90 % in place of 100 %.
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), {"00008", "00001", "00009", "00001", "001", "002", 3, "S"}).toString(),
             QStringLiteral("OK"));
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/100", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/80",
                                   "003/1/PP/1/100", "003/3/SA/3/100", "004/2/GU/2/90"}));
    // within one cycle the target days may overlap the source days: the source is read first
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), {"00009", "00001", "00009", "00001", "001", "002", 2, "S"}).toString(),
             QStringLiteral("OK"));
    // Source days 001 and 002 go to days 002 and 003. Day 003 gets FRANGO at 80 %, which day 002
    // held before the call. Reading each day only when its turn came would have copied the new
    // content of day 002, and day 003 would have ended up with the three dishes of day 001.
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/100", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/100", "002/2/GU/2/-",
                                   "002/3/SA/3/50", "003/1/PP/1/80", "004/2/GU/2/90"}));
}

void TstTools::impCardCicloMatchesDishTypesByCode()
{
    // 00008/00002 has SA in column 1 and PP in column 2; in 00009/00001 they are columns 3
    // and 1. Its SO dish has no column in the target and is left out.
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), {"00008", "00002", "00009", "00001", "001", "002", 5, "A"}).toString(),
             QStringLiteral("OK"));
    const QStringList c = cells();
    // The six cells of the fixture are on days 001 to 004 and sort first, so everything from index
    // 6 on was added by this import. PP moved from column 2 to 1 and SA from 1 to 3, each with its
    // own percentage.
    QCOMPARE(c.mid(6), (QStringList{"005/1/PP/1/60", "005/3/SA/3/70"}));
    QCOMPARE(c.size(), 8);
}

// Covers the answers other than OK. Two of them are short codes, PerOri_Maior and N_Insert, and
// the others are sentences; they come back as plain strings alike. Each case must leave the
// database as it was.
void TstTools::impCardCicloAnswers_data()
{
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("answer");
    // Three source days starting at target day 6 would need days 6, 7 and 8, and cycle 00009 ends
    // at 7. The whole import is refused, not cut to the days that fit.
    QTest::newRow("target past its last day") << QJsonArray{"00008", "00001", "00009", "00001", "001", "003", 6, "A"} << "PerOri_Maior";
    // Cycle 00008 has three days, so source day 004 does not exist. This gives the same code as a
    // target that is too short.
    QTest::newRow("source past its last day") << QJsonArray{"00008", "00001", "00009", "00001", "002", "004", 1, "A"} << "PerOri_Maior";
    // The only dish on that source day is PUDIM of type SO, and pattern 00001 has no SO column.
    QTest::newRow("nothing compatible") << QJsonArray{"00008", "00002", "00009", "00001", "002", "002", 5, "A"} << "N_Insert";
    // "S" would empty day 001 first; with nothing landing the target stays as it was
    QTest::newRow("nothing lands, replace") << QJsonArray{"00008", "00002", "00009", "00001", "002", "002", 1, "S"} << "N_Insert";
    // The one source dish is GU, and the GU cell of day 001 is taken. This is told apart from
    // N_Insert, because here the dish has a column and mode S would have placed it.
    QTest::newRow("all cells occupied") << QJsonArray{"00008", "00001", "00009", "00001", "002", "002", 1, "A"}
        << "Todas as células dos dias de destino que receberiam pratos da origem já têm prato: nada foi importado. "
           "Para substituir os pratos, use Sobrepor.";
    QTest::newRow("inverted") << QJsonArray{"00008", "00001", "00009", "00001", "003", "001", 1, "A"}
                              << "Ciclo inicial deve ser menor que o ciclo final.";
    QTest::newRow("unknown source") << QJsonArray{"00077", "00001", "00009", "00001", "001", "001", 1, "A"}
                                    << "Ciclo 00077 não cadastrado.";
    QTest::newRow("bad mode") << QJsonArray{"00008", "00001", "00009", "00001", "001", "001", 1, "X"}
                              << "Modo de importação inválido: use A (acrescentar) ou S (sobrepor).";
}

void TstTools::impCardCicloSourceWithoutDays()
{
    // 00009 planned for 00002 too, its days not made yet
    exec(QStringLiteral("INSERT INTO CICLOSERVPADR (CDCARDCICLO, CDSERVPADR) VALUES ('00009', '00002')"));
    const QString before = dump();
    // The pair now exists, so the check for an unplanned pattern passes. The call has to notice by
    // itself that the pair has no rows in CARDADIA, and its answer differs from PerOri_Maior.
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), {"00009", "00002", "00009", "00001", "001", "001", 3, "A"}).toString(),
             QStringLiteral("O ciclo de origem 00009 não tem dias no padrão de ciclo 00002: não há cardápio para importar."));
    QCOMPARE(dump(), before);
}

void TstTools::impCardCicloAnswers()
{
    QFETCH(QJsonArray, params);
    QFETCH(QString, answer);
    const QString before = dump();
    QCOMPARE(call(QStringLiteral("ImpCardCiclo"), params).toString(), answer);
    QCOMPARE(dump(), before);
}

// Every tool writes a dish into the row the editor addresses its cell by: NRSEQCARDCICLO is
// the column's NRSEQCNFCICLO. Numbering after the day's highest sequence put the salad of
// day 002 (which holds only PP at sequence 1) at sequence 2, where the editor looks for GU.
void TstTools::toolsWriteCellsAtTheirColumnSequence_data()
{
    // Data functions run before init(), when there is no server for the row. For that reason the
    // day-menu cases carry the words "dates" and "subs" as placeholders, and the test puts the
    // lists of GetPratos in their place once it runs.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("params");   // "dates" / "subs": the GetPratos lists of November
    QTest::addColumn<QStringList>("written");   // cells with the operator's stamp afterwards
    // The mode is appended per row. Each row first makes a copy of this constant array, because
    // the << operator would otherwise change the shared one.
    const QJsonArray dayImport{"0002", "00001", "00009", "00001", "dates", "subs"};
    // Source day 001 has FRANGO and SALADA. On day 002 the PP cell is taken, so only the salad is
    // written, at the third column although it is just the second dish of the day.
    QTest::newRow("ImpCardCiclo A, into a day with a dish") << "ImpCardCiclo"
        << QJsonArray{"00008", "00001", "00009", "00001", "001", "001", 2, "A"} << QStringList{"002/3/SA/3/100"};
    QTest::newRow("ImpCardCiclo A, into empty days") << "ImpCardCiclo"
        << QJsonArray{"00008", "00001", "00009", "00001", "001", "002", 6, "A"}
        << QStringList{"006/1/PP/1/100", "006/3/SA/3/100", "007/2/GU/2/90"};
    QTest::newRow("ImpCardCiclo S") << "ImpCardCiclo" << QJsonArray{"00008", "00001", "00009", "00001", "001", "002", 1, "S"}
        << QStringList{"001/1/PP/1/100", "001/3/SA/3/100", "002/2/GU/2/90"};
    QTest::newRow("ImpCardCiclo S, another pattern") << "ImpCardCiclo"
        << QJsonArray{"00008", "00002", "00009", "00001", "001", "001", 2, "S"} << QStringList{"002/1/PP/1/60", "002/3/SA/3/70"};
    QTest::newRow("SetCopiaCardapio a") << "SetCopiaCardapio" << (QJsonArray(dayImport) << "a") << QStringList{"002/3/SA/3/100"};
    // Six cells are written for the dates 2, 3 and 5 November. They land on days 001, 002 and 004,
    // because a date keeps its distance from the first one. The salad of day 004 is absent here,
    // since the menu of the 5th has no salad to write.
    QTest::newRow("SetCopiaCardapio s") << "SetCopiaCardapio" << (QJsonArray(dayImport) << "s")
        << QStringList{"001/1/PP/1/100", "001/2/GU/2/100", "001/3/SA/3/100", "002/1/PP/1/75", "002/3/SA/3/100", "004/2/GU/2/100"};
    // The arguments are dish, dish branch, cycle, pattern, type, overwrite, column, first day,
    // last day, all weekdays, weekday list and percentage. Day 001 already has a salad, so with N
    // just days 002 and 003 are written.
    QTest::newRow("SetCopiaPrato N") << "SetCopiaPrato"
        << QJsonArray{"0000000003", "0001", "00009", "00001", "SA", "N", 3, 1, 3, "S", "", 40.0}
        << QStringList{"002/3/SA/3/40", "003/3/SA/3/40"};
    // With overwrite S the four GU cells all end up with PUDIM, whether they were taken (days 001
    // and 004) or free (days 002 and 003).
    QTest::newRow("SetCopiaPrato S") << "SetCopiaPrato"
        << QJsonArray{"0000000004", "0001", "00009", "00001", "GU", "S", 2, 1, 4, "S", "", 100.0}
        << QStringList{"001/2/GU/4/100", "002/2/GU/4/100", "003/2/GU/4/100", "004/2/GU/4/100"};
}

void TstTools::toolsWriteCellsAtTheirColumnSequence()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, params);
    QFETCH(QStringList, written);
    // Checks the fixture itself. If a fixture row were misplaced, the check after the call would
    // blame the tool for it.
    QVERIFY(unreachableRows().isEmpty());
    if (method == QLatin1String("SetCopiaCardapio")) {
        const QJsonArray lists = data(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}).toArray();
        // The positions come from the layout definitions shared with the server, not from numbers
        // counted here, so the placeholders are replaced at the places the method reads.
        params[fsm::layout::SetCopiaCardapio::Dates] = lists[Lists::Dates];
        params[fsm::layout::SetCopiaCardapio::Substitutions] = lists[Lists::Substitutions];
    }
    const QJsonValue answer = call(method, params);
    // The methods in this table answer in two forms, a plain OK or an envelope, and both are
    // accepted. On failure the whole answer is printed as compact JSON; it is wrapped in an array
    // because a JSON document needs an array or object at the top.
    QVERIFY2(answer.isString() ? answer.toString() == QLatin1String("OK") : answer.toObject().value(QStringLiteral("ok")).toBool(),
             qPrintable(QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact)));
    QCOMPARE(unreachableRows(), QStringList());
    QStringList stamped;
    // Fixture rows have no operator, so a filter on TESTE picks out exactly what the tool wrote,
    // including cells whose old dish was replaced.
    auto q = m_server->storage().db().query(QStringLiteral(
        "SELECT NRCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO "
        "WHERE CDCARDCICLO = '00009' AND CDSERVPADR = '00001' AND CDOPERADOR = 'TESTE' ORDER BY NRCARDCICLO, NRORDCNFCICLO"));
    while (q.next())
        stamped << QStringLiteral("%1/%2/%3/%4/%5").arg(q.text(0)).arg(q.integer(1)).arg(q.text(2), q.text(3).right(1))
                       .arg(q.real(4));
    QCOMPARE(stamped, written);

    // The editor takes the written cells as its own: it deletes one and saves.
    fsm::Packet delta;
    // The eleven names fix the order of the values in the "old" array further down. A field added
    // or moved here has to be added or moved there too, or the values would be read under the
    // wrong names.
    for (const char *f : {"CDCARDCICLO", "CDPADCICLO", "NRCARDCICLO", "NMTIPOPRAT", "NRSEQCARDCICLO", "NRORDCNFCICLO",
                          "CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO", "VRPECONSCARDCICLO", "NMPRATO"})
        delta.addField(QString::fromUtf8(f), fsm::FieldType::String);
    // The first written cell serves as the example to delete. "002/3/SA/3/100" gives day 002,
    // order 3 and type SA.
    const QStringList w = written.first().split(QLatin1Char('/'));
    const int ord = w[1].toInt();
    const QString day = w[0];
    // Dish and percentage are read back from the table, so the old values sent in the delta match
    // the stored row.
    auto r = m_server->storage().db().query(QStringLiteral(
        "SELECT NRSEQCARDCICLO, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE CDCARDCICLO = '00009' "
        "AND CDSERVPADR = '00001' AND NRCARDCICLO = ? AND NRORDCNFCICLO = ?"), {day, ord});
    QVERIFY(r.next());
    // the sequence the editor's GetSeqPrat gives for the column
    const int seq = count(QStringLiteral("SELECT NRSEQCNFCICLO FROM CNFCICLO WHERE CDSERVPADR = '00001' AND NRORDCNFCICLO = ?"), {ord});
    // One deletion that names the row by its old values. The two empty texts stand at the places
    // of the descriptive names, NMTIPOPRAT and NMPRATO.
    const QJsonObject old{{"op", "delete"},
                          {"old", QJsonArray{"00009", "00001", day, "", double(seq), double(ord), w[2], r.text(1), r.text(2),
                                             r.isNull(3) ? QJsonValue() : QJsonValue(r.real(3)), ""}}};
    QJsonObject deltaJson = delta.toJson();
    deltaJson.insert(QStringLiteral("changes"), QJsonArray{old});
    // UpdateCache answers with an empty text when it accepts the changes, and any other text makes
    // the comparison fail. The count that follows proves that the row was really deleted.
    QCOMPARE(call(QStringLiteral("UpdateCache"), {"TESTE", deltaJson}).toString(), QString());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = '00009' AND CDSERVPADR = '00001' "
                                  "AND NRCARDCICLO = ? AND NRORDCNFCICLO = ?"), {day, ord}), 0);
}

// A dish-type match with two columns of the type in a pattern is refused, and nothing changes.
// Pattern 00002 gets a second SA column in place of SO.
void TstTools::ambiguousDishTypeIsRefused_data()
{
    // A dish type can lead to its column only when the pattern has it once. The rows cover both
    // sides of an import, the dish copy without a column, and two cases where no such lookup is
    // needed and the call goes through.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("refusal");   // empty: accepted
    // Only the beginning of the message, with the type, the pattern and the two columns. The test
    // compares with startsWith, so the advice after it may change freely.
    const QString twice = QStringLiteral("O tipo de prato SA aparece mais de uma vez na configuração do padrão de ciclo 00002 "
                                         "(colunas 1 e 3)");
    QTest::newRow("ImpCardCiclo, target has SA twice") << "ImpCardCiclo"
        << QJsonArray{"00008", "00001", "00008", "00002", "001", "001", 3, "A"} << twice;
    QTest::newRow("ImpCardCiclo, source has SA twice") << "ImpCardCiclo"
        << QJsonArray{"00008", "00002", "00009", "00001", "001", "001", 3, "A"} << twice;
    // Column 0 means that the caller named none, so the type alone would have to decide between
    // columns 1 and 3.
    QTest::newRow("SetCopiaPrato, no column named") << "SetCopiaPrato"
        << QJsonArray{"0000000003", "0001", "00008", "00002", "SA", "S", 0, 1, 3, "S", "", 100.0} << twice;
    // The same call with column 3 named has just one possible target and is accepted.
    QTest::newRow("SetCopiaPrato, its column named") << "SetCopiaPrato"
        << QJsonArray{"0000000003", "0001", "00008", "00002", "SA", "S", 3, 1, 3, "S", "", 100.0} << QString();
    // Source and target share one pattern, so each column corresponds to itself and a type that
    // appears twice does no harm.
    QTest::newRow("ImpCardCiclo within the pattern") << "ImpCardCiclo"
        << QJsonArray{"00008", "00002", "00008", "00002", "001", "001", 3, "A"} << QString();
}

void TstTools::ambiguousDishTypeIsRefused()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, params);
    QFETCH(QString, refusal);
    exec(QStringLiteral("UPDATE CNFCICLO SET CDTIPOPRAT = 'SA' WHERE CDSERVPADR = '00002' AND NRORDCNFCICLO = 3"));
    // The existing PUDIM cell in column 3 is changed together with the column. Otherwise it would
    // hold a type its column no longer has, and the final unreachableRows() check would report it
    // in the accepted cases.
    exec(QStringLiteral("UPDATE COMPCARDCICLO SET CDTIPOPRAT = 'SA', CDPRATO = '0000000003' WHERE CDSERVPADR = '00002' "
                        "AND NRORDCNFCICLO = 3"));
    // 00008/00002 is the target in most rows and dump() leaves it out, so its cells are added to
    // both snapshots.
    const QString before = dump() + cells(QStringLiteral("00008"), QStringLiteral("00002")).join(QLatin1Char('\n'));
    const QJsonValue answer = call(method, params);
    // Brings the two answer forms to one text: the string itself, or the error of the envelope,
    // which is empty when a dish copy succeeds.
    const QString text = answer.isString() ? answer.toString() : answer.toObject().value(QStringLiteral("error")).toString();
    const QString after = dump() + cells(QStringLiteral("00008"), QStringLiteral("00002")).join(QLatin1Char('\n'));
    if (refusal.isEmpty()) {
        QVERIFY2(text.isEmpty() || text == QLatin1String("OK"), qPrintable(text));
        // An accepted call must also have done something. Otherwise a method that silently skipped
        // the doubtful type would pass.
        QVERIFY(after != before);
        QCOMPARE(unreachableRows(), QStringList());
    } else {
        QVERIFY2(text.startsWith(refusal), qPrintable(text));
        QCOMPARE(after, before);
    }
}

// Days of a database written before the editor's saves stamped them take the newest stamp
// of their dish rows; a day stamped later than its dishes keeps its own.
void TstTools::dayStampsFromTheirDishRows()
{
    QFETCH_GLOBAL(QString, url);
    // This test builds an older database of its own. The server that init() made is closed first,
    // so it holds nothing open when the PostgreSQL schema is dropped again.
    m_server.reset();
    if (url.isEmpty())
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("stamps%1.sqlite").arg(++m_run));
    else
        resetPgSchema(qEnvironmentVariable("FSM_TEST_PG"));
    // The storage is opened without a server, so the test itself decides which schema version the
    // database stops at.
    Storage storage(m_url);
    Db &db = storage.db();
    // Stops one version before the newest, because the step under test is the last migration. Once
    // another migration follows it, this has to name the version before the stamping step, or that
    // step would run here on empty tables.
    runMigrations(db, latestSchemaVersion() - 1);
    const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0));
    {
        Transaction tx(db);
        // These inserts list no columns, so the values follow the column order of the tables at
        // this older version. Parents come before children, as in loadFixture().
        for (const char *sql : {"INSERT INTO SERVPADR VALUES ('00001', 'ALMOCO')", "INSERT INTO CARDCICLO VALUES ('00009', 'C', 7, 2)",
                                "INSERT INTO CICLOSERVPADR VALUES ('00009', '00001')",
                                "INSERT INTO TIPOPRAT VALUES ('PP', 'PRATO PRINCIPAL')", "INSERT INTO TIPOPRAT VALUES ('SA', 'SALADA')",
                                "INSERT INTO CNFCICLO VALUES ('00001', 1, 1, 'PP')", "INSERT INTO CNFCICLO VALUES ('00001', 2, 2, 'SA')",
                                "INSERT INTO PRATO (CDFILAUXPRAT, CDPRATO, NMPRATO, CDNVPRATO) VALUES ('0001', '0000000001', 'A', '3')"})
            db.execScript(QString::fromUtf8(sql));
        // day 001: never stamped; 002: stamped after its dishes; 003: no dish
        const QString dia = QStringLiteral("INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR, "
                                           "DTULTATU) VALUES ('00009', '00001', ?, 2, ?, ?)");
        // The day has the operator who created it but no time, which is what the migration looks
        // for. The null is bound with the string type.
        db.exec(dia, {"001", "CRIADOR", QVariant(QMetaType::fromType<QString>())});
        // Five days after t0, thus 6 December at 08:00, later than the dish of that day. Replacing
        // this stamp by the dish's would move it back in time.
        db.exec(dia, {"002", "DEPOIS", db.timestamp(t0.addDays(5))});
        db.exec(dia, {"003", "CRIADOR", QVariant(QMetaType::fromType<QString>())});
        const QString comp = QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                                            "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, CDOPERADOR, DTULTATU) "
                                            "VALUES ('00009', '00001', ?, ?, ?, ?, '0001', '0000000001', ?, ?)");
        db.exec(comp, {"001", 1, 1, "PP", "ANA", db.timestamp(t0)});
        // One hour after ANA's row, so BIA is the newest writer of day 001. Operator and time have
        // to come from the same row: ANA with 09:00 or BIA with 08:00 would both be wrong.
        db.exec(comp, {"001", 2, 2, "SA", "BIA", db.timestamp(t0.addSecs(3600))});
        db.exec(comp, {"002", 1, 1, "PP", "ANA", db.timestamp(t0)});
        tx.commit();
    }
    // Runs the remaining step on the rows just inserted.
    runMigrations(db);
    QStringList days;
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, CDOPERADOR, DTULTATU FROM CARDADIA ORDER BY NRCARDCICLO"));
    while (q.next())
        days << q.text(0) + " " + q.text(1) + " " + (q.isNull(2) ? QStringLiteral("-") : q.dateTime(2).toString("dd HH:mm"));
    // Day 001 takes BIA and 09:00, day 002 keeps its own later stamp, and day 003, without dishes
    // to take one from, keeps its creator and stays without a time.
    QCOMPARE(days, (QStringList{"001 BIA 01 09:00", "002 DEPOIS 06 08:00", "003 CRIADOR -"}));
}

// A database written by the earlier server: the repair puts each cycle-menu row into its
// column's sequence and sets aside the rows it cannot place, with the reason; rows whose
// reference is missing are set aside before the references are declared.
void TstTools::repairMigrations()
{
    QFETCH_GLOBAL(QString, url);
    m_server.reset();
    if (url.isEmpty())
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("repair%1.sqlite").arg(++m_run));
    else
        resetPgSchema(qEnvironmentVariable("FSM_TEST_PG"));
    Storage storage(m_url);
    Db &db = storage.db();
    // Version 1 has no foreign keys and no check of the sequences, so the faulty rows below can be
    // inserted at all.
    runMigrations(db, 1);
    {
        Transaction tx(db);
        for (const char *sql : {"INSERT INTO SERVPADR VALUES ('00001', 'ALMOCO')", "INSERT INTO CARDCICLO VALUES ('00009', 'C', 7, 2)",
                                "INSERT INTO CICLOSERVPADR VALUES ('00009', '00001')",
                                "INSERT INTO TIPOPRAT VALUES ('PP', 'PRATO PRINCIPAL')", "INSERT INTO TIPOPRAT VALUES ('GU', 'GUARNICAO')",
                                "INSERT INTO TIPOPRAT VALUES ('SA', 'SALADA')", "INSERT INTO TIPOPRAT VALUES ('SO', 'SOBREMESA')",
                                "INSERT INTO CNFCICLO VALUES ('00001', 1, 1, 'PP')", "INSERT INTO CNFCICLO VALUES ('00001', 2, 2, 'GU')",
                                "INSERT INTO CNFCICLO VALUES ('00001', 3, 3, 'SA')",
                                "INSERT INTO PRATO (CDFILAUXPRAT, CDPRATO, NMPRATO, CDNVPRATO) VALUES ('0001', '0000000001', 'A', '3')",
                                "INSERT INTO PRATO (CDFILAUXPRAT, CDPRATO, NMPRATO, CDNVPRATO) VALUES ('0001', '0000000002', 'B', '3')"})
            db.execScript(QString::fromUtf8(sql));
        // The three days get the weekday numbers 2, 3 and 4. The cells inserted afterwards need no
        // more than these days.
        for (int d = 1; d <= 3; ++d)
            db.exec(QStringLiteral("INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO) VALUES ('00009', '00001', ?, ?)"),
                    {QStringLiteral("00%1").arg(d), d + 1});
        const QString comp = QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                                            "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO) VALUES ('00009', '00001', ?, ?, ?, ?, '0001', ?)");
        // day 001: SA and PP each at the other's sequence
        db.exec(comp, {"001", 1, 3, "SA", "0000000001"});
        db.exec(comp, {"001", 3, 1, "PP", "0000000002"});
        // day 002: GU in place; a second GU dish numbered after it; SA after that
        db.exec(comp, {"002", 2, 2, "GU", "0000000001"});
        db.exec(comp, {"002", 3, 2, "GU", "0000000002"});
        db.exec(comp, {"002", 4, 3, "SA", "0000000002"});
        // day 003: a dish type the pattern no longer has
        db.exec(comp, {"003", 1, 4, "SO", "0000000001"});
        // a recipe line of a product that is gone, and one whose product is there
        db.execScript(QStringLiteral("INSERT INTO PRODUTO VALUES ('0000000101', '01', 'FRANGO', 'KG')"));
        // Possible only while no reference to PRODUTO is declared. The valid line after it shows
        // that the repair removes single lines and not the whole recipe of the dish.
        db.execScript(QStringLiteral("INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE) VALUES "
                                     "('0001', '0000000001', '0000000999', 0.1)"));
        db.execScript(QStringLiteral("INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE) VALUES "
                                     "('0001', '0000000001', '0000000101', 0.2)"));
        tx.commit();
    }
    runMigrations(db);
    // Confirms that all steps ran, also those that declare the references, which would fail if an
    // orphan were still in its table.
    QCOMPARE(schemaVersion(db), latestSchemaVersion());
    QStringList rows;
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDPRATO FROM COMPCARDCICLO "
                                         "ORDER BY NRCARDCICLO, NRSEQCARDCICLO"));
        while (q.next())
            rows << QStringLiteral("%1 %2/%3 %4 %5").arg(q.text(0)).arg(q.integer(1)).arg(q.integer(2)).arg(q.text(3), q.text(4).right(1));
    }
    // Day 001 has its two rows exchanged, with each dish still under its own type. On day 002 the
    // dish with the lower sequence kept the GU cell, and day 003 has nothing left.
    QCOMPARE(rows, (QStringList{"001 1/1 PP 2", "001 3/3 SA 1", "002 2/2 GU 1", "002 3/3 SA 2"}));
    QStringList aside;
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRSEQCARDCICLO, CDTIPOPRAT, CDPRATO, DSMOTIVO FROM COMPCARDCICLOAFAST "
                                         "WHERE DTAFASTADO IS NOT NULL ORDER BY NRCARDCICLO"));
        while (q.next())
            aside << QStringLiteral("%1 %2 %3 %4: %5").arg(q.text(0)).arg(q.integer(1)).arg(q.text(2), q.text(3).right(1), q.text(4));
    }
    // The sequence shown is the one the row had before the repair, 3 and 1. Nothing is lost: the
    // row sits in COMPCARDCICLOAFAST with its dish, a time and a sentence that tells a person why
    // it was removed.
    QCOMPARE(aside, (QStringList{"002 3 GU 2: A célula do dia 002, coluna 2 (GU) já tem outro prato.",
                                 "003 1 SO 1: O tipo de prato SO não está na configuração do padrão 00001."}));
    // the references are declared: the orphan recipe line is set aside with the reason
    QCOMPARE(db.scalar(QStringLiteral("SELECT CDPRODUTO FROM RECEITA")).toString(), QStringLiteral("0000000101"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RECEITA")).toInt(), 1);
    // The quantity is kept along with the product code, so the recipe line could be entered again
    // by hand once the product exists.
    auto q = db.query(QStringLiteral("SELECT CDPRODUTO, QTDERECE, DSMOTIVO FROM RECEITAAFAST WHERE DTAFASTADO IS NOT NULL"));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("0000000999"));
    QCOMPARE(q.real(1), 0.1);
    QCOMPARE(q.text(2), QStringLiteral("Sem referência: o produto não existe (PRODUTO CDPRODUTO)."));
    QVERIFY(!q.next());
}

// The tables' references hold in the database itself, whatever writes to it.
void TstTools::databaseRefusesOrphans_data()
{
    // Each statement is valid except for one reference, so only that reference can be the cause of
    // the refusal. The second column names the table whose rows are counted before and after.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::newRow("recipe line of an unknown product")
        << "INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE) VALUES ('0001', '0000000004', '0000000999', 0.1)"
        << "RECEITA";
    QTest::newRow("recipe line of an unknown dish")
        << "INSERT INTO RECEITA (CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE) VALUES ('0001', '0000000999', '0000000101', 0.1)"
        << "RECEITA";
    QTest::newRow("local recipe of an unknown branch")
        << "INSERT INTO RECEFILI (CDFILIAL, CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE) VALUES ('0009', '0001', '0000000001', "
           "'0000000101', 0.1)" << "RECEFILI";
    // Day 003 is empty in the fixture, so the insert cannot fail for a cell that is already taken.
    QTest::newRow("cell of an unknown dish")
        << "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, "
           "CDFILAUXPRAT, CDPRATO) VALUES ('00009', '00001', '003', 1, 1, 'PP', '0001', '0000000999')" << "COMPCARDCICLO";
    // The dish exists and the cycle exists, but cycle 00009 ends at day 007.
    QTest::newRow("cell of a day the cycle lacks")
        << "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, "
           "CDFILAUXPRAT, CDPRATO) VALUES ('00009', '00001', '008', 1, 1, 'PP', '0001', '0000000001')" << "COMPCARDCICLO";
    QTest::newRow("day of a pattern the cycle is not planned for")
        << "INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO) VALUES ('00009', '00002', '001', 2)"
        << "CARDADIA";
    QTest::newRow("service of an unknown branch")
        << "INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('0009', '00001', 'ALMOÇO')" << "SERVICO";
    QTest::newRow("configuration of an unknown dish type")
        << "INSERT INTO CNFCICLO (CDSERVPADR, NRSEQCNFCICLO, NRORDCNFCICLO, CDTIPOPRAT) VALUES ('00001', 4, 4, 'ZZ')" << "CNFCICLO";
    QTest::newRow("cost of an unknown product")
        << "INSERT INTO CUSTOPROD (CDFILIAL, CDPRODUTO, NRTIPOCUSTO, DTINICUSTO, VRCUSTOUNIT) VALUES ('0001', '0000000999', 1, "
           "'2026-01-01', 1)" << "CUSTOPROD";
    QTest::newRow("dated menu of an unknown service")
        << "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO) VALUES "
           "('0003', '00002', '2027-03-01', 1, 'PP', '0001', '0000000001')" << "CARDAPIO";
    QTest::newRow("branch service on a pattern its cycle lacks")
        << "INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) VALUES ('0003', '00001', "
           "'00009', '00002', '2027-01-04')" << "FILISERVCICLO";
    // The opposite direction: removing a parent that is still in use. FRANGO stands in a recipe,
    // in cycle cells and in dated menus, and the delete must neither pass nor take those rows
    // along.
    QTest::newRow("deleting a dish the cycle menu holds") << "DELETE FROM PRATO WHERE CDPRATO = '0000000001'" << "PRATO";
    QTest::newRow("deleting a product of a recipe") << "DELETE FROM PRODUTO WHERE CDPRODUTO = '0000000101'" << "PRODUTO";
}

void TstTools::databaseRefusesOrphans()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    // A table name cannot be a bound value, so it is put into the text. It comes from the data
    // table above.
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
    const int before = count(rows);
    QString error;
    // The refusal is expected as an exception. If none comes, error stays empty and the check for
    // the words "foreign key" fails with the statement in its message.
    try {
        exec(sql);
    } catch (const DbError &e) {
        error = QString::fromUtf8(e.what());
    }
    // refused for the reference, not for some other fault of the statement
    QVERIFY2(error.contains(QLatin1String("foreign key"), Qt::CaseInsensitive), qPrintable(sql + QLatin1String(": ") + error));
    QCOMPARE(count(rows), before);
}

// February 2027 for pattern 00001 (the month starts on a Monday):
// - 0001/00001 follows 00009 from Monday 2027-01-04, so 1 February is day 001 again and
//   each week runs days 001-007. Days 001 (3 dishes), 002 (1) and 004 (2) are written on
//   4 dates each: 24 rows; the 16 dates on days 003, 005, 006, 007 (empty) keep what they
//   have and are logged.
// - 0001/00002 follows 00008 from 2027-02-10: dates 1-9 are logged; from the 10th the days
//   run 001, 002, 003, ...: 7 dates of day 001 (2 dishes), 6 of day 002 (1), and the 6
//   dates of the empty day 003 are logged: 20 rows.
// - 0002/00001: February released, 28 dates logged. 0003: no service follows the pattern.
// 60 log rows in all.
void TstTools::setCriaCardCicloUpdatesAndLogs()
{
    const QString answer = call(QStringLiteral("SetCriaCardCiclo"), {"_0001_0002_0003_", "00001", "2027-02-01", "TESTE", "S"}).toString();
    // The answer has three forms: a ten-digit log number when something was logged, an empty text
    // when everything was updated without remarks, and the error's text when nothing could be
    // done. Testing the length and the positive number tells the first from the other two.
    QCOMPARE(answer.size(), 10);
    QVERIFY(answer.toLongLong() > 0);
    // Four weeks with 3 + 1 + 2 dishes each. Only stamped rows count, so the old menu kept on 3
    // February is left out.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001' AND CDSERVFILI = '00001' "
                                  "AND CDOPERADOR = 'TESTE'")), 24);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001' AND CDSERVFILI = '00002'")), 20);
    // 1 February replaced whole (its old column 5 is gone); columns follow the pattern's
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 1)), (QStringList{"1/PP/1/100", "2/GU/2/-", "3/SA/3/50"}));
    // The 9th is eight days after the 1st, so it is day 002 again. The old menu of the 1st had a
    // column 5 that does not come back on any other date.
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 9)), (QStringList{"1/PP/1/80"}));
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 3)), (QStringList{"1/SO/4/100"}));   // empty cycle day: kept
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 25)), (QStringList{"2/GU/2/100", "3/SA/3/100"}));
    QCOMPARE(datedMenu("0001", "00002", QDate(2027, 2, 9)), QStringList());
    QCOMPARE(datedMenu("0001", "00002", QDate(2027, 2, 10)), (QStringList{"1/PP/1/100", "3/SA/3/100"}));
    // 28 February is 18 days after the start on the 10th, a multiple of 3, thus day 001. The 26th
    // is 16 days after it, remainder 1, thus day 002.
    QCOMPARE(datedMenu("0001", "00002", QDate(2027, 2, 28)), (QStringList{"1/PP/1/100", "3/SA/3/100"}));
    QCOMPARE(datedMenu("0001", "00002", QDate(2027, 2, 26)), (QStringList{"2/GU/2/90"}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0002'")), 7);   // released: as it was

    // 16 empty days for 0001/00001, 9 + 6 for 0001/00002, 28 for 0002 and 1 for 0003 make 60.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ?"), {answer}), 60);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDFILIAL = '0002' "
                                  "AND CDSERVFILI = '00001' AND DSLOG LIKE '%liberado%'"), {answer}), 28);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDFILIAL = '0001' "
                                  "AND CDSERVFILI = '00002' AND DTCARDAPIO < ?"), {answer, QDate(2027, 2, 10)}), 9);
    // A branch where no service follows the pattern gets one row without service and date, so the
    // user sees that it was looked at.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDFILIAL = '0003' "
                                  "AND CDSERVFILI IS NULL AND DTCARDAPIO IS NULL"), {answer}), 1);
    // what the update-log report reads: the log with branch and service names, in order
    {
        // The join to SERVICO is a left join because of the row of branch 0003 that has no
        // service; an inner join would drop it from the report.
        auto q = m_server->storage().db().query(QStringLiteral(
            "SELECT L.NRSEQLOG, L.CDFILIAL, F.NMFILIAL, L.CDSERVFILI, S.NMSERVICO, L.DTCARDAPIO, L.DSLOG "
            "FROM LOGATUCICLO L JOIN FILIAL F ON F.CDFILIAL = L.CDFILIAL "
            "LEFT JOIN SERVICO S ON S.CDFILIAL = L.CDFILIAL AND S.CDSERVFILI = L.CDSERVFILI "
            "WHERE L.NRLISTA = ? ORDER BY L.NRSEQLOG"), {answer});
        QVERIFY(q.next());
        // Numbering starts at 1 in each log and follows the order of the work. The first remark is
        // about 3 February, the first date whose cycle day is empty.
        QCOMPARE(q.integer(0), 1);
        QCOMPARE(q.text(2), QStringLiteral("COZINHA CENTRAL"));
        QCOMPARE(q.text(4), QStringLiteral("ALMOÇO"));
        QCOMPARE(q.date(5), QDate(2027, 2, 3));
        QVERIFY(q.text(6).contains(QStringLiteral("003")));
    }
    QCOMPARE(call(QStringLiteral("DeletaLista"), {answer}).toString(), QStringLiteral("OK"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO")), 0);

    // Nothing to log answers empty: 00008 gets a dish on day 003, 0001/00002 follows it
    // from 2027-01-01 and 0001/00001 follows nothing. 1 March 2027 is 59 days later, day
    // 003; the 31 dates run 003, 001, 002, ...: 11 x 1 + 10 x 2 + 10 x 1 = 41 rows.
    exec(QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                        "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO) VALUES ('00008', '00001', '003', 1, 1, 'PP', "
                        "'0001', '0000000004', 100)"));
    exec(QStringLiteral("UPDATE FILISERVCICLO SET DTINICICLO = ? WHERE CDFILIAL = '0001' AND CDSERVFILI = '00002'"),
         {QDate(2027, 1, 1)});
    exec(QStringLiteral("DELETE FROM FILISERVCICLO WHERE CDFILIAL = '0001' AND CDSERVFILI = '00001'"));
    // The 15th stands for the whole of March, and the operator in small letters is accepted as the
    // session's TESTE. With no gap, no release and no kept date there is nothing to log, so the
    // answer is empty.
    QCOMPARE(call(QStringLiteral("SetCriaCardCiclo"), {"0001", "00001", "2027-03-15", "teste", "S"}).toString(), QString());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001' AND CDSERVFILI = '00002' "
                                  "AND DTCARDAPIO >= ?"), {QDate(2027, 3, 1)}), 41);
    QCOMPARE(datedMenu("0001", "00002", QDate(2027, 3, 1)), (QStringList{"1/PP/4/100"}));
    // what the update screen then says it wrote: one branch, the month's 31 dates, 41 dishes
    QCOMPARE(data(QStringLiteral("GetResumoAtuCard"), {"0001", "00001", "2027-03-15"}).toObject(),
             QJsonObject({{QStringLiteral("filiais"), 1}, {QStringLiteral("datas"), 31}, {QStringLiteral("pratos"), 41}}));
    QCOMPARE(data(QStringLiteral("GetResumoAtuCard"), {"0001", "00001", "2027-04-01"}).toObject(),
             QJsonObject({{QStringLiteral("filiais"), 0}, {QStringLiteral("datas"), 0}, {QStringLiteral("pratos"), 0}}));
    // each log has its own number
    const QString second = call(QStringLiteral("SetCriaCardCiclo"), {"_0002_", "00001", "2027-03-01", "TESTE", "S"}).toString();
    QCOMPARE(second.size(), 10);
    // The first log has been deleted by now, yet its number is not handed out again.
    QVERIFY(second != answer);
}

// With N a date that already has any dish is left exactly as it is, not filled up column by
// column. 1 February keeps both SO dishes and gains nothing, while 8 February, the same cycle day
// without an old menu, gets all three.
void TstTools::setCriaCardCicloKeepsExistingWithN()
{
    const QString answer = call(QStringLiteral("SetCriaCardCiclo"), {"0001", "00001", "2027-02-01", "TESTE", "N"}).toString();
    QCOMPARE(answer.size(), 10);
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 1)), (QStringList{"1/SO/4/100", "5/SO/4/100"}));
    QCOMPARE(datedMenu("0001", "00001", QDate(2027, 2, 8)), (QStringList{"1/PP/1/100", "2/GU/2/-", "3/SA/3/50"}));
    // The date that was kept is mentioned in the log once, so the user learns why it was not
    // updated.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND DTCARDAPIO = ? AND CDFILIAL = '0001' "
                                  "AND CDSERVFILI = '00001'"), {answer, QDate(2027, 2, 1)}), 1);
}

// The branch list reaches the server in several notations: codes between underscores, a single
// code, quoted codes with commas, semicolons with blanks, and T for all branches. The expected
// lists name only what the plain fixture would update; the test adds 0003.
void TstTools::setCriaCardCicloBranchListForms_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("updated");   // branches whose February got rows
    QTest::newRow("all, underscores") << "_0001_0002_0003_" << QStringList{"0001"};
    QTest::newRow("own branch alone") << "0002" << QStringList();
    QTest::newRow("list search text") << "'0001','0003'" << QStringList{"0001"};
    QTest::newRow("semicolons and blanks") << " 0003; 0001 " << QStringList{"0001"};
    QTest::newRow("T") << "T" << QStringList{"0001"};
}

void TstTools::setCriaCardCicloBranchListForms()
{
    QFETCH(QString, list);
    QFETCH(QStringList, updated);
    // Branch 0002 is released; give 0003 a service so every listed branch shows in the log.
    exec(QStringLiteral("INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) "
                        "VALUES ('0003', '00001', '00009', '00001', ?)"), {QDate(2027, 1, 4)});
    // The row's list is completed here because 0003 gets its service only in this test. The
    // condition reads the same text the server gets, so a new notation needs just its data row.
    if (list == QLatin1String("T") || list.contains(QLatin1String("0003")))
        updated << QStringLiteral("0003");
    const QString answer = call(QStringLiteral("SetCriaCardCiclo"), {list, "00001", "2027-02-01", "TESTE", "S"}).toString();
    QCOMPARE(answer.size(), 10);
    QStringList got;
    // Rows stamped by TESTE can only come from this update. Branch 0002 must not appear even when
    // listed, because its month is released.
    auto q = m_server->storage().db().query(QStringLiteral(
        "SELECT DISTINCT CDFILIAL FROM CARDAPIO WHERE DTCARDAPIO >= ? AND CDOPERADOR = 'TESTE' ORDER BY CDFILIAL"),
        {QDate(2027, 2, 1)});
    while (q.next())
        got << q.text(0);
    // The query returns the branches sorted, so the expected list is sorted too.
    updated.sort();
    QCOMPARE(got, updated);
    const bool has0002 = list == QLatin1String("T") || list.contains(QLatin1String("0002"));
    // All 28 dates of a released February are logged when 0002 was recognised in the list, and
    // none when it was not listed. This shows that the branch was read although it received no
    // rows.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDFILIAL = '0002'"), {answer}),
             has0002 ? 28 : 0);
}

void TstTools::setCriaCardCicloRefusals_data()
{
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("answer");
    // The operator is sent as an argument but must be that of the session, so an update cannot be
    // stamped with someone else's name.
    QTest::newRow("other operator") << QJsonArray{"0001", "00001", "2027-02-01", "OUTRO", "S"}
                                    << "O operador informado (OUTRO) não é o operador da sessão (TESTE).";
    // One unknown code refuses the whole list: branch 0001 before it is not updated either.
    QTest::newRow("unknown branch") << QJsonArray{"_0001_0009_", "00001", "2027-02-01", "TESTE", "S"} << "Filial 0009 não cadastrada.";
    QTest::newRow("no branch") << QJsonArray{"", "00001", "2027-02-01", "TESTE", "S"} << "Filial deve ser informada.";
    QTest::newRow("unknown pattern") << QJsonArray{"0001", "00077", "2027-02-01", "TESTE", "S"} << "Padrão de ciclo 00077 não cadastrado.";
    // The month is taken from the clock when the tests run, so the row stays a test of the current
    // month at any time. Only later months may be updated.
    QTest::newRow("current month") << QJsonArray{"0001", "00001", QDate::currentDate().toString(Qt::ISODate), "TESTE", "S"}
                                   << "Mês do cardápio para atualização deve ser maior que o mês atual.";
    QTest::newRow("bad flag") << QJsonArray{"0001", "00001", "2027-02-01", "TESTE", "X"}
                              << "Indicador de substituição inválido: use S (substituir o cardápio do dia) ou N (manter).";
}

void TstTools::setCriaCardCicloRefusals()
{
    QFETCH(QJsonArray, params);
    QFETCH(QString, answer);
    const QString before = dump();
    QCOMPARE(call(QStringLiteral("SetCriaCardCiclo"), params).toString(), answer);
    QCOMPARE(dump(), before);
    // an operator restricted to branch 0002 cannot update branch 0001
    const QString restricted = m_server->login(QStringLiteral("RESTRITO"), kPassword);
    const QString r = m_server->dispatch(kCicloCard, QStringLiteral("SetCriaCardCiclo"),
                                         {"_0001_0002_", "00001", "2027-02-01", "RESTRITO", "S"}, restricted).toString();
    QCOMPARE(r, QStringLiteral("O operador RESTRITO só pode atualizar o cardápio da filial 0002."));
    QCOMPARE(dump(), before);
}

void TstTools::setCriaCardCicloFailureNamesBranch()
{
    // Branch 0003 has two services on the pattern; its first fails on its 15th of February,
    // after some of its rows went in. That service and the one after it are left as they
    // were, the services of 0001 before them are updated and keep their 31 restriction rows
    // (16 + 15, see above), and the answer is a log that says all of it.
    exec(QStringLiteral("INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('0003', '00002', 'JANTAR')"));
    // Both services start with cycle day 001 on 1 February. The 15th is day 001 again and has
    // dishes, so the trigger below is sure to meet an insert, after rows of the two weeks before
    // it went in.
    for (const char *service : {"00001", "00002"})
        exec(QStringLiteral("INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) "
                            "VALUES ('0003', ?, '00009', '00001', ?)"), {QString::fromLatin1(service), QDate(2027, 1, 4)});
    // The two databases need different trigger texts: PostgreSQL calls a function that raises, and
    // SQLite raises within the trigger. Both reject the row before it is inserted and carry the
    // words "falha simulada", which must show up in the log.
    if (m_server->storage().db().isPostgres()) {
        execScript(QStringLiteral("CREATE FUNCTION tst_falha() RETURNS trigger AS $$ BEGIN "
                            "IF NEW.CDFILIAL = '0003' AND NEW.DTCARDAPIO = DATE '2027-02-15' THEN RAISE EXCEPTION 'falha simulada'; END IF; "
                            "RETURN NEW; END $$ LANGUAGE plpgsql"));
        execScript(QStringLiteral("CREATE TRIGGER tst_falha BEFORE INSERT ON CARDAPIO FOR EACH ROW EXECUTE FUNCTION tst_falha()"));
    } else {
        execScript(QStringLiteral("CREATE TRIGGER tst_falha BEFORE INSERT ON CARDAPIO WHEN NEW.CDFILIAL = '0003' "
                            "AND NEW.DTCARDAPIO = '2027-02-15' BEGIN SELECT RAISE(ABORT, 'falha simulada'); END"));
    }
    const QString answer = call(QStringLiteral("SetCriaCardCiclo"), {"_0001_0003_", "00001", "2027-02-01", "TESTE", "S"}).toString();
    QCOMPARE(answer.size(), 10);
    QVERIFY2(answer.toLongLong() > 0, qPrintable(answer));
    // Zero rows means that the first two weeks of the failed service were taken back, and that the
    // service after it was not started.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0003'")), 0);
    // 24 rows for service 00001 and 20 for 00002, as in a run without a failure. The work of one
    // service is therefore kept on its own and does not depend on the services after it.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001' AND CDOPERADOR = 'TESTE'")), 44);

    // 31 dated restrictions of branch 0001 and one undated row for each of the four services.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ?"), {answer}), 35);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDFILIAL = '0001' "
                                  "AND DTCARDAPIO IS NOT NULL"), {answer}), 31);
    // the failed service's own restrictions went with its rows
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE CDFILIAL = '0003' AND DTCARDAPIO IS NOT NULL")), 0);
    // The map sorts by its key, so the comparison of the keys below does not depend on the order
    // in which the log was written.
    QMap<QString, QString> undated;   // branch/service -> text
    auto q = m_server->storage().db().query(QStringLiteral(
        "SELECT CDFILIAL, CDSERVFILI, DSLOG FROM LOGATUCICLO WHERE NRLISTA = ? AND DTCARDAPIO IS NULL ORDER BY NRSEQLOG"), {answer});
    while (q.next())
        undated.insert(q.text(0) + QLatin1Char('/') + q.text(1), q.text(2));
    QCOMPARE(undated.keys(), (QStringList{"0001/00001", "0001/00002", "0003/00001", "0003/00002"}));
    const QString failed = undated.value(QStringLiteral("0003/00001"));
    // The row of the failed service carries the database's own message and says that it was not
    // updated.
    QVERIFY2(failed.contains(QStringLiteral("falha simulada")) && failed.contains(QStringLiteral("não foram atualizados")),
             qPrintable(failed));
    const QString after = undated.value(QStringLiteral("0003/00002"));
    // The service that was not reached names the one that stopped the run, so the user knows where
    // to start again.
    QVERIFY2(after.contains(QStringLiteral("não atualizado")) && after.contains(QStringLiteral("filial 0003, serviço 00001")),
             qPrintable(after));
    for (const char *done : {"0001/00001", "0001/00002"})
        QCOMPARE(undated.value(QString::fromLatin1(done)), QStringLiteral("Cardápio do mês 02/2027 atualizado."));

    // When the first service fails nothing has changed and the answer is the error's text.
    execScript(QStringLiteral("DELETE FROM LOGATUCICLO"));
    const QString before = dump();
    const QString first = call(QStringLiteral("SetCriaCardCiclo"), {"_0003_", "00001", "2027-02-01", "TESTE", "S"}).toString();
    // A text that is not ten characters long cannot be taken for a log number. With no service
    // updated before the failure there is nothing a log would have to report.
    QVERIFY2(first.size() != 10 && first.contains(QStringLiteral("filial 0003")) && first.contains(QStringLiteral("falha simulada")),
             qPrintable(first));
    QCOMPARE(dump(), before);
}

void TstTools::deletaListaOnlyByItsMakerOrAnUnrestrictedOperator()
{
    // Branch 0002's February is released, so each update of it leaves a log of 28 rows:
    // one made by TESTE, two by RESTRITO (restricted to 0002).
    const QString restricted = m_server->login(QStringLiteral("RESTRITO"), kPassword);
    // Sends a request in the second session, while call() keeps using the session of TESTE. Both
    // are open at the same time.
    auto asRestricted = [&](const QString &method, const QJsonArray &params) {
        return m_server->dispatch(kCicloCard, method, params, restricted).toString();
    };
    const QString mine = call(QStringLiteral("SetCriaCardCiclo"), {"0002", "00001", "2027-02-01", "TESTE", "S"}).toString();
    const QString his = asRestricted(QStringLiteral("SetCriaCardCiclo"), {"0002", "00001", "2027-02-01", "RESTRITO", "S"});
    // A second log of RESTRITO, left for TESTE to delete further down, while he deletes the first
    // himself.
    const QString his2 = asRestricted(QStringLiteral("SetCriaCardCiclo"), {"0002", "00001", "2027-02-01", "RESTRITO", "S"});
    QCOMPARE(mine.size(), 10);
    QCOMPARE(his.size(), 10);
    QCOMPARE(his2.size(), 10);
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ?");
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDOPERADOR = 'RESTRITO'"), {his}), 28);

    // the restricted operator cannot discard another operator's log, nor one without its maker
    const QString refused = asRestricted(QStringLiteral("DeletaLista"), {mine});
    QVERIFY2(refused.contains(mine) && refused.contains(QStringLiteral("outro operador")), qPrintable(refused));
    QCOMPARE(count(rows, {mine}), 28);
    // A log row without an operator has no known maker. It must count as somebody else's for a
    // restricted operator, and not as free for everyone.
    exec(QStringLiteral("UPDATE LOGATUCICLO SET CDOPERADOR = NULL WHERE NRLISTA = ?"), {mine});
    QVERIFY(asRestricted(QStringLiteral("DeletaLista"), {mine}) != QLatin1String("OK"));
    QCOMPARE(count(rows, {mine}), 28);
    // his own he can; an operator not restricted to a branch discards any
    QCOMPARE(asRestricted(QStringLiteral("DeletaLista"), {his}), QStringLiteral("OK"));
    QCOMPARE(count(rows, {his}), 0);
    // TESTE is not tied to a branch and so may delete the log of another operator, and also the
    // one whose maker was removed.
    QCOMPARE(call(QStringLiteral("DeletaLista"), {his2}).toString(), QStringLiteral("OK"));
    QCOMPARE(call(QStringLiteral("DeletaLista"), {mine}).toString(), QStringLiteral("OK"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO")), 0);
}

// ---- cost analysis ---------------------------------------------------------------------------

void TstTools::analiseCusto_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("costType");
    QTest::addColumn<QList<double>>("days");   // costs of days 001 ... 007
    QTest::newRow("cost type 1") << "0001" << 1 << QList<double>{2.25, 1.44, 0, 0.50, 0, 0, 0};
    // An empty cost branch is replaced by the branch of the session's operator, which is 0001 for
    // TESTE. The figures are thus the same as in the row before.
    QTest::newRow("empty branch is the operator's") << "" << 1 << QList<double>{2.25, 1.44, 0, 0.50, 0, 0, 0};
    // quotations on 2026-07-01: chicken 13 and 15 valid, rice none, tomato 6
    //   44 (average 14): FRANGO 2.10, ARROZ 0, SALADA 0.12 -> 2.10 + 0.06; 1.68; 0.12
    QTest::newRow("average quotation") << "0001" << 44 << QList<double>{2.16, 1.68, 0, 0.12, 0, 0, 0};
    //   48 (lowest 13): FRANGO 1.95 -> 1.95 + 0.06; 1.56
    QTest::newRow("lowest quotation") << "0001" << 48 << QList<double>{2.01, 1.56, 0, 0.12, 0, 0, 0};
    //   6 (the valid one that started last, 15): FRANGO 2.25
    QTest::newRow("current quotation") << "0001" << 6 << QList<double>{2.31, 1.80, 0, 0.12, 0, 0, 0};
    // branch 0002 has no cost and no local recipe
    QTest::newRow("branch without costs") << "0002" << 1 << QList<double>{0, 0, 0, 0, 0, 0, 0};
}

void TstTools::analiseCusto()
{
    QFETCH(QString, branch);
    QFETCH(int, costType);
    QFETCH(QList<double>, days);
    // The arguments are cost branch, dish branch, cycle, first day, last day, pattern, reference
    // date and cost type. The order differs between the cost methods, so it has to be checked for
    // each one.
    const QList<fsm::Row> rows = rowsOf(data(QStringLiteral("GetAnaliseCusto"),
                                             {branch, "0001", "00009", 1, 7, "00001", "2026-07-01", costType}));
    QCOMPARE(rows.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(rows[i].at(0).toDouble(), double(i + 1));                      // DIACICLO
        // The difference is compared with a fixed limit because several expected days are exactly
        // 0, where a limit relative to the value would allow no deviation at all.
        QVERIFY2(qAbs(rows[i].at(1).toDouble() - days[i]) < 1e-9,              // CUSTOTOTAL
                 qPrintable(QStringLiteral("day %1: %2").arg(i + 1).arg(rows[i].at(1).toDouble())));
        QCOMPARE(rows[i].at(3).toString(), QStringLiteral("00%1").arg(i + 1));   // NRCARDCICLO
    }
}

void TstTools::custoCicloIsSumOfDays_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("total");
    // 2.25 + 1.44 + 0.50 = 4.19. Days 2 to 4 leave out the first amount and give 1.94; the empty
    // day 3 between them adds nothing.
    QTest::newRow("whole cycle") << 1 << 7 << 4.19;
    QTest::newRow("days 2 to 4") << 2 << 4 << 1.94;
    QTest::newRow("one day") << 4 << 4 << 0.50;
    QTest::newRow("empty days") << 5 << 7 << 0.0;
}

void TstTools::custoCicloIsSumOfDays()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, total);
    // One argument list serves both methods, so the total and the day list are asked for exactly
    // the same range. Both bounds belong to it, which gives last - first + 1 rows.
    const QJsonArray args{"0001", "", "00009", first, last, "00001", "2026-07-01", 1};
    const QList<fsm::Row> cycle = rowsOf(data(QStringLiteral("GetCustoCiclo"), args));
    QCOMPARE(cycle.size(), 1);
    QVERIFY2(qAbs(cycle[0].at(0).toDouble() - total) < 1e-9, qPrintable(QString::number(cycle[0].at(0).toDouble())));
    QCOMPARE(rowsOf(data(QStringLiteral("GetAnaliseCusto"), args)).size(), last - first + 1);
}

void TstTools::materiaPrato()
{
    // branch, cycle, pattern, reference date, first day, last day, cost type
    const QList<fsm::Row> rows = rowsOf(data(QStringLiteral("GetMateriaPrato"), {"0001", "00009", "00001", "2026-07-01", 1, 7, 1}));
    QStringList got;
    for (const fsm::Row &r : rows)   // NRCARDCICLO CDPRATO CUSTOTOT OCORRENCIA
        got << QStringLiteral("%1 %2 %3 %4").arg(r.at(4).toDouble()).arg(r.at(0).toString().right(1))
                   .arg(r.at(2).toDouble(), 0, 'f', 4).arg(r.at(3).toDouble());
    // The dish costs are for a full portion: SALADA shows 0.1000 on day 001 although it is served
    // at 50 % there, and FRANGO 1.8000 on day 002 at 80 %. The last number counts how often the
    // dish occurs in the range asked for.
    QCOMPARE(got, (QStringList{"1 1 1.8000 2", "1 2 0.4000 2", "1 3 0.1000 2", "2 1 1.8000 2", "4 2 0.4000 2", "4 3 0.1000 2"}));
    QCOMPARE(rows[0].at(1).toString(), QStringLiteral("FRANGO GRELHADO"));
    // in days 2 to 4 FRANGO is served once
    const QList<fsm::Row> part = rowsOf(data(QStringLiteral("GetMateriaPrato"), {"0001", "00009", "00001", "2026-07-01", 2, 4, 1}));
    QCOMPARE(part.size(), 3);
    // The count depends on the range and not on the whole cycle: FRANGO's serving on day 001 lies
    // outside days 2 to 4.
    QCOMPARE(part[0].at(3).toDouble(), 1.0);
}

void TstTools::materiaProdutoPrato()
{
    // branch, cost type, reference date, dish, dish-tree branch
    QList<fsm::Row> rows = rowsOf(data(QStringLiteral("GetMateriaProdutoPrato"), {"0001", 1, "2026-07-01", "0000000002", "0001"}));
    QCOMPARE(rows.size(), 1);   // the local recipe of the cost branch
    QCOMPARE(rows[0].at(2).toString(), QStringLiteral("0000000102"));
    QCOMPARE(rows[0].at(7).toDouble(), 0.10);
    // L marks a line of the branch's local recipe and P, further down, one of the standard recipe.
    // Quantity 0.10 with L and 0.08 with P must go together.
    QCOMPARE(rows[0].at(8).toString(), QStringLiteral("L"));
    QCOMPARE(rows[0].at(9).toDouble(), 4.0);
    QVERIFY(qAbs(rows[0].at(10).toDouble() - 0.40) < 1e-9);
    rows = rowsOf(data(QStringLiteral("GetMateriaProdutoPrato"), {"0002", 1, "2026-07-01", "0000000002", ""}));
    QCOMPARE(rows.size(), 1);   // no local recipe in 0002: the standard one, without cost
    QCOMPARE(rows[0].at(7).toDouble(), 0.08);
    QCOMPARE(rows[0].at(8).toString(), QStringLiteral("P"));
    QCOMPARE(rows[0].at(10).toDouble(), 0.0);
    rows = rowsOf(data(QStringLiteral("GetMateriaProdutoPrato"), {"0001", 1, "2026-07-01", "0000000003", "0001"}));
    // The list shows a product without cost with a cost of 0 and does not leave it out. The dish's
    // cost is the sum of its lines: 0.00 for lettuce and 0.10 for tomato.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].at(4).toString(), QStringLiteral("ALFACE"));
    QCOMPARE(rows[0].at(10).toDouble(), 0.0);
    QCOMPARE(rows[1].at(4).toString(), QStringLiteral("TOMATE"));
    QVERIFY(qAbs(rows[1].at(10).toDouble() - 0.10) < 1e-9);
    // a day without dishes asks with an empty dish: no rows
    QVERIFY(rowsOf(data(QStringLiteral("GetMateriaProdutoPrato"), {"0001", 1, "2026-07-01", "", ""})).isEmpty());
    // An empty dish gives an empty list, but a code that does not exist is an error, so a mistyped
    // code is not taken for a dish without recipe.
    QCOMPARE(failure(QStringLiteral("GetMateriaProdutoPrato"), {"0001", 1, "2026-07-01", "0000000099", "0001"}),
             QStringLiteral("Prato 0000000099 não cadastrado."));
}

void TstTools::custoZero()
{
    // branch, first day, last day, reference date, pattern, cost type, cycle
    auto texts = [](const QList<fsm::Row> &rows) {
        QStringList out;
        for (const fsm::Row &r : rows)   // NRCARDCICLO CDARVPROD QTDEBRUTA
            out << QStringLiteral("%1 %2 %3").arg(r.at(0).toString(), r.at(1).toString()).arg(r.at(5).toDouble(), 0, 'f', 4);
        return out;
    };
    // cost type 1: only lettuce has no cost; SALADA is at 50 % on day 001
    QCOMPARE(texts(rowsOf(data(QStringLiteral("GetCustoZero"), {"0001", 1, 7, "2026-07-01", "00001", 1, "00009"}))),
             (QStringList{"001 02.001 0.0250", "004 02.001 0.0500"}));
    // average quotation: rice (only an ended quotation) has none either
    QCOMPARE(texts(rowsOf(data(QStringLiteral("GetCustoZero"), {"0001", 1, 7, "2026-07-01", "00001", 44, "00009"}))),
             (QStringList{"001 01.002 0.1000", "001 02.001 0.0250", "004 01.002 0.1000", "004 02.001 0.0500"}));
    // These days hold FRANGO only, and its one product has a cost.
    QVERIFY(rowsOf(data(QStringLiteral("GetCustoZero"), {"0001", 2, 3, "2026-07-01", "00001", 1, "00009"})).isEmpty());
}

// A recorded 0,00, a unit cost or a quotation, is no cost: the product is listed among those
// without cost, counts nothing in the day's cost, and its dish carries the mark of the dish
// list (CUSTOZERO 0). Day 001 of 00009 holds FRANGO, ARROZ (local) and SALADA at 50 %; the
// unit costs added (branch 0001) are (product, start, value) rows of cost type 1, the
// quotations (product, from, to, value).
void TstTools::recordedZeroIsNoCost_data()
{
    // Each row adds unit costs or quotations to the fixture and states the three things that must
    // agree on them: the cost of day 001, the products listed without cost, and the mark of SALADA
    // in the dish list.
    QTest::addColumn<int>("costType");
    QTest::addColumn<QList<QVariantList>>("costs");
    QTest::addColumn<QList<QVariantList>>("quotes");
    QTest::addColumn<double>("day1");
    QTest::addColumn<QStringList>("uncosted");   // product-tree codes GetCustoZero lists on day 001
    QTest::addColumn<bool>("saladaCosted");      // SALADA's standard recipe fully costed (GetPratoCusto)
    const QString alface = QStringLiteral("0000000103"), tomate = QStringLiteral("0000000104");
    const QVariant open(QMetaType::fromType<QDate>());
    using Rows = QList<QVariantList>;
    QTest::newRow("nothing added") << 1 << Rows{} << Rows{} << 2.25 << QStringList{"02.001"} << false;
    // SALADA = 0.05 lettuce + 0.02 tomato; at 50 % on day 001
    QTest::newRow("0,00 in force") << 1 << Rows{{tomate, QDate(2026, 6, 1), 0.0}} << Rows{} << 2.20
                                   << QStringList{"02.001", "02.002"} << false;
    // The row in force is chosen by date first and only then judged. Dropping the zero rows before
    // that choice would bring back the 2.00 of January and give 2.30.
    QTest::newRow("0,00 in force, a cost before it does not come back")
        << 1 << Rows{{alface, QDate(2026, 1, 1), 2.0}, {alface, QDate(2026, 6, 1), 0.0}} << Rows{} << 2.25
        << QStringList{"02.001"} << false;
    // The salad costs 0.05 x 2 + 0.02 x 5 = 0.20, half of it on day 001, so 1.80 + 0.40 + 0.10 =
    // 2.30. An older zero does no harm once a real cost has replaced it.
    QTest::newRow("0,00 replaced by a cost") << 1 << Rows{{alface, QDate(2026, 1, 1), 0.0}, {alface, QDate(2026, 6, 1), 2.0}}
                                             << Rows{} << 2.30 << QStringList{} << true;
    QTest::newRow("0,00 not yet in force") << 1 << Rows{{tomate, QDate(2026, 8, 1), 0.0}} << Rows{} << 2.25
                                           << QStringList{"02.001"} << false;
    // Only exactly nothing is treated as missing. A cost of 0.001 takes lettuce off the list even
    // though it changes the day by just 0.000025.
    QTest::newRow("a small cost is a cost") << 1 << Rows{{alface, QDate(2026, 6, 1), 0.001}} << Rows{} << 2.25 + 0.5 * 0.05 * 0.001
                                            << QStringList{} << true;
    // quotations on 2026-07-01, cost type 44: chicken 14 (average), rice none, tomato 6, lettuce none
    QTest::newRow("average leaves a 0,00 quotation out")
        << 44 << Rows{} << Rows{{tomate, QDate(2026, 6, 20), open, 0.0}} << 2.16 << QStringList{"01.002", "02.001"} << false;
    // The zero would win as the lowest quotation and bring the day to 1.95.
    QTest::newRow("lowest leaves a 0,00 quotation out")
        << 48 << Rows{} << Rows{{tomate, QDate(2026, 6, 20), open, 0.0}} << 2.01 << QStringList{"01.002", "02.001"} << false;
    // The zero started later than the 6.00 and would win as the latest one, which would give 2.25.
    QTest::newRow("current leaves a later 0,00 quotation out")
        << 6 << Rows{} << Rows{{tomate, QDate(2026, 6, 20), open, 0.0}} << 2.31 << QStringList{"01.002", "02.001"} << false;
    QTest::newRow("only a 0,00 quotation valid")
        << 44 << Rows{} << Rows{{alface, QDate(2026, 6, 20), open, 0.0}} << 2.16 << QStringList{"01.002", "02.001"} << false;
    // The salad costs 0.05 x 2 + 0.02 x 6 = 0.22. Half of that is 0.11 where it was 0.06, so the
    // day rises by 0.05.
    QTest::newRow("a quoted lettuce") << 44 << Rows{} << Rows{{alface, QDate(2026, 6, 20), open, 2.0}, {alface, QDate(2026, 6, 21), open, 0.0}}
                                      << 2.16 + 0.05 << QStringList{"01.002"} << true;
}

void TstTools::recordedZeroIsNoCost()
{
    QFETCH(int, costType);
    QFETCH(QList<QVariantList>, costs);
    QFETCH(QList<QVariantList>, quotes);
    QFETCH(double, day1);
    QFETCH(QStringList, uncosted);
    QFETCH(bool, saladaCosted);
    // The lists in the data rows hold the bound values in the order of the question marks. Unit
    // costs are entered for type 1 only.
    for (const QVariantList &c : costs)
        exec(QStringLiteral("INSERT INTO CUSTOPROD (CDFILIAL, CDPRODUTO, NRTIPOCUSTO, DTINICUSTO, VRCUSTOUNIT) VALUES ('0001', ?, 1, ?, ?)"), c);
    for (const QVariantList &c : quotes)
        exec(QStringLiteral("INSERT INTO COTACAO (CDFILIAL, CDPRODUTO, DTCUSTOSUP, DTFINCUSTSUP, VRCUSTOSUP) VALUES ('0001', ?, ?, ?, ?)"), c);

    const QList<fsm::Row> days = rowsOf(data(QStringLiteral("GetAnaliseCusto"),
                                             {"0001", "0001", "00009", 1, 1, "00001", "2026-07-01", costType}));
    QCOMPARE(days.size(), 1);
    QVERIFY2(qAbs(days[0].at(1).toDouble() - day1) < 1e-9, qPrintable(QString::number(days[0].at(1).toDouble(), 'g', 12)));
    QStringList listed;
    for (const fsm::Row &r : rowsOf(data(QStringLiteral("GetCustoZero"), {"0001", 1, 1, "2026-07-01", "00001", costType, "00009"})))
        listed << r.at(1).toString();
    QCOMPARE(listed, uncosted);
    bool found = false;
    for (const fsm::Row &r : rowsOf(data(QStringLiteral("GetPratoCusto"), {"3", costType, "2026-07-01", "0001"}))) {
        // The method lists all dishes of the level, and only SALADA is of interest here.
        if (r.at(0).toString() != QLatin1String("0000000003"))
            continue;
        found = true;
        QCOMPARE(r.at(8).toInt(), saladaCosted ? 1 : 0);   // CUSTOZERO
    }
    // Without this the test would also pass if SALADA were absent from the list, since the
    // comparison in the loop would not run at all.
    QVERIFY(found);
}

// The editor sums its day costs from the dish costs: the sums must be the analysis's days.
void TstTools::custoPratoCicloSumsToTheAnalysis_data()
{
    QTest::addColumn<int>("costType");
    QTest::newRow("cost type 1") << 1;
    QTest::newRow("average quotation") << 44;
    QTest::newRow("lowest quotation") << 48;
    QTest::newRow("current quotation") << 6;
}

void TstTools::custoPratoCicloSumsToTheAnalysis()
{
    QFETCH(int, costType);
    QHash<QString, double> dish;   // "branch|dish" -> cost per person
    // With an empty dish list the method takes the dishes from the cycle and pattern given. The
    // key joins the dish branch and the dish code, since both together identify a dish.
    for (const fsm::Row &r : rowsOf(data(QStringLiteral("GetCustoPratoCiclo"),
                                         {"0001", "00009", "00001", "2026-07-01", costType, QJsonArray{}})))
        dish.insert(r.at(0).toString() + QLatin1Char('|') + r.at(1).toString(), r.at(2).toDouble());
    QCOMPARE(dish.size(), 3);   // FRANGO, ARROZ, SALADA: each once, however often it is served
    QMap<QString, double> days;
    Db &db = m_server->storage().db();
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO "
                                     "WHERE CDCARDCICLO = '00009' AND CDSERVPADR = '00001'"));
    // Does what the editor does: cost of a full portion times the percentage, with a missing
    // percentage taken as 100. For day 001 under type 1 this is 1.80 + 0.40 + 0.10 x 0.5 = 2.25.
    while (q.next())
        days[q.text(0)] += dish.value(q.text(1) + QLatin1Char('|') + q.text(2)) * (q.isNull(3) ? 100.0 : q.real(3)) / 100.0;
    const QList<fsm::Row> analysis = rowsOf(data(QStringLiteral("GetAnaliseCusto"),
                                                 {"0001", "", "00009", 1, 7, "00001", "2026-07-01", costType}));
    // Days without dishes are not in the map. value() gives 0 for them, which is also the amount
    // the analysis shows.
    for (const fsm::Row &r : analysis)
        QVERIFY2(qAbs(days.value(r.at(3).toString()) - r.at(1).toDouble()) < 1e-9, qPrintable(r.at(3).toString()));
}

void TstTools::custoPratoCicloMarksWhatLacksACost()
{
    // the listed dishes only: SALADA lacks lettuce's cost, PUDIM has no recipe, FRANGO is whole
    const QJsonArray listed{QJsonArray{"0001", "0000000003"}, QJsonArray{"1", "4"}, QJsonArray{"0001", "0000000001"}};
    QStringList got;
    for (const fsm::Row &r : rowsOf(data(QStringLiteral("GetCustoPratoCiclo"), {"0001", "", "", "2026-07-01", 1, listed})))
        got << QStringLiteral("%1 %2 %3 [%4]").arg(r.at(1).toString().right(1)).arg(r.at(2).toDouble(), 0, 'f', 4)
                   .arg(r.at(3).toString(), r.at(4).toString());
    // The answer follows the order of the request. S or N tells whether the dish has a recipe, and
    // the last field names its products without cost. That separates PUDIM, which costs 0 for want
    // of a recipe, from a salad that is only partly costed.
    QCOMPARE(got, (QStringList{"3 0.1000 S [ALFACE]", "4 0.0000 N []", "1 1.8000 S []"}));
    // under the average quotation rice has none either: ARROZ (the branch's local recipe) says so
    const QList<fsm::Row> rice = rowsOf(data(QStringLiteral("GetCustoPratoCiclo"),
                                             {"0001", "", "", "2026-07-01", 44, QJsonArray{QJsonValue(QJsonArray{"0001", "0000000002"})}}));
    QCOMPARE(rice.size(), 1);
    QCOMPARE(rice[0].at(4).toString(), QStringLiteral("ARROZ"));
    // a dish that is no pair is a fault of the call
    QVERIFY(call(QStringLiteral("GetCustoPratoCiclo"), {"0001", "", "", "2026-07-01", 1, QJsonArray{"0001"}})
                .toString().startsWith(QStringLiteral("RpcFault -32602")));
}

void TstTools::pratoSemReceita()
{
    // branch, first day, last day, reference date, pattern, cost type, cycle
    auto listed = [&](const QString &branch, const QString &pattern, const QString &cycle) {
        QStringList out;
        for (const fsm::Row &r : rowsOf(data(QStringLiteral("GetPratoSemReceita"), {branch, 1, 3, "2026-07-01", pattern, 1, cycle}))) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char('/'));
        }
        return out;
    };
    // 00008/00002: day 001 SALADA and FRANGO, day 002 PUDIM, which has no recipe
    QCOMPARE(listed("0001", "00002", "00008"), (QStringList{"002/SO/SOBREMESA/0001/0000000004/PUDIM"}));
    QCOMPARE(listed("0001", "00001", "00008"), QStringList{});
    // a local recipe counts for its own branch only
    exec(QStringLiteral("INSERT INTO RECEFILI (CDFILIAL, CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE, SGUNIDRECE) "
                        "VALUES ('0002', '0001', '0000000004', '0000000104', 0.01, 'KG')"));
    QCOMPARE(listed("0002", "00002", "00008"), QStringList{});
    QCOMPARE(listed("0001", "00002", "00008"), (QStringList{"002/SO/SOBREMESA/0001/0000000004/PUDIM"}));
    QCOMPARE(failure(QStringLiteral("GetPratoSemReceita"), {"0001", 1, 4, "2026-07-01", "00002", 1, "00008"}),
             QStringLiteral("Ciclo final 4 não existe."));
}

void TstTools::cotacaoDesatualizada()
{
    // branch, cycle, first day, last day, reference date, cost type, pattern
    QList<fsm::Row> rows = rowsOf(data(QStringLiteral("GetCotacaoDesatualizada"), {"0001", "00009", 1, 7, "2026-07-01", 44, "00001"}));
    // Only products whose quotations have all ended are listed. Chicken and tomato have valid
    // ones, and lettuce, which was never quoted, has nothing that could be out of date.
    QCOMPARE(rows.size(), 2);   // rice, on days 001 and 004
    QCOMPARE(rows[0].at(0).toString(), QStringLiteral("001"));
    QCOMPARE(rows[1].at(0).toString(), QStringLiteral("004"));
    QCOMPARE(rows[0].at(2).toString(), QStringLiteral("0000000102"));
    QCOMPARE(rows[0].at(5).toDouble(), 3.5);
    QCOMPARE(rows[0].at(6).toDateTime().date(), QDate(2026, 5, 1));
    QCOMPARE(rows[0].at(7).toDateTime().date(), QDate(2026, 6, 10));
    // on 2026-08-05 every chicken quotation has ended too (the last ended on 2026-07-31)
    rows = rowsOf(data(QStringLiteral("GetCotacaoDesatualizada"), {"0001", "00009", 1, 2, "2026-08-05", 6, "00001"}));
    QStringList got;
    for (const fsm::Row &r : rows)
        got << r.at(0).toString() + QLatin1Char(' ') + r.at(3).toString() + QLatin1Char(' ') + r.at(7).toDateTime().date().toString(Qt::ISODate);
    QCOMPARE(got, (QStringList{"001 PEITO DE FRANGO 2026-07-31", "001 ARROZ 2026-06-10", "002 PEITO DE FRANGO 2026-07-31"}));
    // cost types without quotations list nothing
    QVERIFY(rowsOf(data(QStringLiteral("GetCotacaoDesatualizada"), {"0001", "00009", 1, 7, "2026-07-01", 1, "00001"})).isEmpty());
}

// The same checks as for the maintenance tools, but the errors come in an envelope, and the text
// for a day past the cycle names the number. Each row uses another method, and the argument order
// changes with it.
void TstTools::costRefusals_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("error");
    QTest::newRow("inverted") << "GetAnaliseCusto" << QJsonArray{"0001", "", "00009", 5, 3, "00001", "2026-07-01", 1}
                              << "Ciclo inicial deve ser menor que o ciclo final.";
    QTest::newRow("past the cycle") << "GetCustoCiclo" << QJsonArray{"0001", "", "00009", 1, 8, "00001", "2026-07-01", 1}
                                    << "Ciclo final 8 não existe.";
    QTest::newRow("unknown cycle") << "GetMateriaPrato" << QJsonArray{"0001", "00077", "00001", "2026-07-01", 1, 2, 1}
                                   << "Ciclo 00077 não cadastrado.";
    QTest::newRow("unknown cost type") << "GetCustoZero" << QJsonArray{"0001", 1, 7, "2026-07-01", "00001", 99, "00009"}
                                       << "Tipo de custo 99 não cadastrado.";
    QTest::newRow("unknown branch") << "GetCotacaoDesatualizada" << QJsonArray{"0077", "00009", 1, 7, "2026-07-01", 6, "00001"}
                                    << "Filial 0077 não cadastrada.";
    // This row names a pattern, so the pair is checked even though the dish list is empty. The
    // next one leaves cycle and pattern empty and must still be refused for its cost type.
    QTest::newRow("dish costs, unknown pattern") << "GetCustoPratoCiclo" << QJsonArray{"0001", "00009", "00002", "2026-07-01", 1, QJsonArray{}}
                                                 << "Padrão de ciclo 00002 não cadastrado para o ciclo 00009.";
    QTest::newRow("dish costs, unknown cost type") << "GetCustoPratoCiclo" << QJsonArray{"0001", "", "", "2026-07-01", 99, QJsonArray{}}
                                                   << "Tipo de custo 99 não cadastrado.";
}

void TstTools::costRefusals()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, params);
    QFETCH(QString, error);
    QCOMPARE(failure(method, params), error);
}

void TstTools::restrictedOperatorStaysInBranch()
{
    // RESTRITO works on branch 0002 only: its costs and its dated menus, nobody else's.
    m_token = m_server->login(QStringLiteral("RESTRITO"), kPassword);
    const QString refusal = QStringLiteral("O operador RESTRITO só pode trabalhar com a filial 0002.");
    QCOMPARE(failure(QStringLiteral("GetAnaliseCusto"), {"0001", "", "00009", 1, 7, "00001", "2026-07-01", 1}), refusal);
    QCOMPARE(failure(QStringLiteral("GetMateriaProdutoPrato"), {"0001", 1, "2026-07-01", "0000000002", "0001"}), refusal);
    QCOMPARE(failure(QStringLiteral("getCardapioData"), {"0001", "00001", "2027-02-01", "2027-02-28"}), refusal);
    // The allowed branch comes first in the list. The refusal shows that every code is checked,
    // not only the first.
    QCOMPARE(failure(QStringLiteral("GetResumoAtuCard"), {"_0002_0001_", "00001", "2027-02-01"}), refusal);
    // an empty cost branch is the operator's own: branch 0002, without costs
    const QList<fsm::Row> days = rowsOf(data(QStringLiteral("GetAnaliseCusto"), {"", "", "00009", 1, 7, "00001", "2026-07-01", 1}));
    QCOMPARE(days.size(), 7);
    // 0 instead of 2.25 proves that the empty branch became 0002 and not the 0001 that has the
    // costs.
    QCOMPARE(days[0].at(1).toDouble(), 0.0);
    QCOMPARE(rowsOf(data(QStringLiteral("getCardapioData"), {"0002", "00001", "2026-11-01", "2026-11-30"})).size(), 3);
}

// ---- day-menu import -------------------------------------------------------------------------

void TstTools::cardapioDataAndCycleDays()
{
    QList<fsm::Row> rows = rowsOf(data(QStringLiteral("getCardapioData"), {"0002", "00001", "2026-11-01", "2026-11-30"}));
    // One row per date, not per dish: the six dishes of November make three rows.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].at(0).toString(), QStringLiteral("2"));   // Monday
    QCOMPARE(rows[0].at(1).toDateTime().date(), QDate(2026, 11, 2));
    QCOMPARE(rows[2].at(0).toString(), QStringLiteral("5"));   // Thursday
    // An empty service is treated as "nothing chosen yet" and gives an empty list, while an
    // unknown service is refused.
    QVERIFY(rowsOf(data(QStringLiteral("getCardapioData"), {"0002", "", "2026-11-01", "2026-11-30"})).isEmpty());
    QCOMPARE(failure(QStringLiteral("getCardapioData"), {"0002", "00001", "2026-11-10", "2026-11-05"}),
             QStringLiteral("Data inicial maior que data final."));
    QCOMPARE(failure(QStringLiteral("getCardapioData"), {"0009", "00001", "2026-11-01", "2026-11-30"}),
             QStringLiteral("Filial 0009 não cadastrada."));
    QCOMPARE(failure(QStringLiteral("getCardapioData"), {"0002", "00002", "2026-11-01", "2026-11-30"}),
             QStringLiteral("Serviço 00002 não cadastrado na filial 0002."));

    // Finds the cycle day that falls on a weekday: 2 is Monday and gives day 001. Sunday, number
    // 1, comes last in this cycle and gives day 007.
    rows = rowsOf(data(QStringLiteral("GetIniCiclo"), {"00009", "00001", 2}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].at(0).toString(), QStringLiteral("001"));
    QCOMPARE(rows[0].at(1).toString(), QStringLiteral("Seg"));
    rows = rowsOf(data(QStringLiteral("GetIniCiclo"), {"00009", "00001", 1}));
    QCOMPARE(rows[0].at(0).toString(), QStringLiteral("007"));
    QCOMPARE(failure(QStringLiteral("GetIniCiclo"), {"00009", "00001", 8}),
             QStringLiteral("Dia da semana 8 inválido (1 = domingo ... 7 = sábado)."));

    // Looks up one cycle day by number and gives its code and weekday. A day past the end gives an
    // empty list here, where the range checks of other methods answer with an error.
    rows = rowsOf(data(QStringLiteral("GetVdFinCiclo"), {"00009", 5.0, "00001"}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].at(0).toString(), QStringLiteral("005"));
    QCOMPARE(rows[0].at(1).toString(), QStringLiteral("Sex"));
    QVERIFY(rowsOf(data(QStringLiteral("GetVdFinCiclo"), {"00009", 8.0, "00001"})).isEmpty());
}

void TstTools::getPratosLists()
{
    // branch, pattern, cycle, first date, last date, first day, last day, service
    const QJsonArray lists = data(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}).toArray();
    QCOMPARE(lists.size(), 4);
    const QList<fsm::Row> dates = rowsOf(lists[Lists::Dates]);
    // Only dates with a menu are listed. The 4th has none, but it still counts in the distance,
    // which is why the 5th belongs to day 004 and not to day 003.
    QCOMPARE(dates.size(), 3);
    QCOMPARE(dates[1].at(0).toDateTime().date(), QDate(2026, 11, 3));
    QCOMPARE(dates[1].at(2).toString(), QStringLiteral("002"));
    QCOMPARE(dates[2].at(2).toString(), QStringLiteral("004"));   // the 5th is the first date + 3 days
    QCOMPARE(dates[2].at(1).toString(), QStringLiteral("Qui"));
    QCOMPARE(dates[2].at(3).toString(), QStringLiteral("Qui"));
    // Three dishes on the 2nd, two on the 3rd and one on the 5th.
    QCOMPARE(rowsOf(lists[Lists::Dishes]).size(), 6);
    const QList<fsm::Row> subs = rowsOf(lists[Lists::Substitutions]);   // NMTIPOPRAT CDTIPOPRAT NRORDCNFMES CDTIPOPRATCAR NRSEQCNFCICLO NMPRATOCAR
    // One row per column of the cycle's pattern, already filled with the menu column of the same
    // type, so that sending the list back unchanged copies each type to itself.
    QCOMPARE(subs.size(), 3);
    QCOMPARE(subs[1].at(1).toString(), QStringLiteral("GU"));
    QCOMPARE(subs[1].at(2).toString(), QStringLiteral("2"));
    QCOMPARE(subs[1].at(3).toString(), QStringLiteral("GU"));
    QCOMPARE(subs[1].at(5).toString(), QStringLiteral("GUARNIÇÃO"));
    const QList<fsm::Row> menuTypes = rowsOf(lists[Lists::MenuTypes]);
    QCOMPARE(menuTypes.size(), 3);
    QCOMPARE(menuTypes[2].at(1).toString(), QStringLiteral("SA"));
    QCOMPARE(menuTypes[2].at(2).toDouble(), 3.0);
    // The range 5 to 8 passes the end of the cycle although it starts on an existing day. The next
    // call starts at day 9, past the end, and gets another message.
    QCOMPARE(failure(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 5, 8, "00001"}),
             QStringLiteral("Intervalo de datas maior que a quantidade de dias do ciclo."));
    QCOMPARE(failure(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 9, 12, "00001"}),
             QStringLiteral("Ciclo inicial informado não existe."));
    QCOMPARE(failure(QStringLiteral("GetPratos"), {"0002", "00002", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}),
             QStringLiteral("Padrão de ciclo 00002 não cadastrado para o ciclo 00009."));
}

void TstTools::setCopiaCardapioAdd()
{
    const QJsonArray lists = data(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}).toArray();
    // days 001 and 004 are full where the menu has dishes; day 002 only lacks its salad
    QCOMPARE(data(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00009", "00001", lists[Lists::Dates], lists[Lists::Substitutions], "a"}).toInt(), 1);
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/100", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/80", "002/3/SA/3/100",
                                   "004/2/GU/2/100", "004/3/SA/3/100"}));
}

void TstTools::setCopiaCardapioReplace()
{
    const QJsonArray lists = data(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}).toArray();
    // Six dishes are written, one for each dish in the three menus. Day 001's rice gains an
    // explicit 100 where it had no percentage, and FRANGO on day 002 goes from 80 to 75.
    QCOMPARE(data(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00009", "00001", lists[Lists::Dates], lists[Lists::Substitutions], "s"}).toInt(), 6);
    // cells the menu has nothing for (day 004's salad) keep their dish
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/100", "001/2/GU/2/100", "001/3/SA/3/100", "002/1/PP/1/75", "002/3/SA/3/100",
                                   "004/2/GU/2/100", "004/3/SA/3/100"}));
    // The stamp is on the six written cells only. The salad of day 004 has none, so it was kept
    // and not written again.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = '00009' AND CDOPERADOR = 'TESTE'")), 6);
}

void TstTools::setCopiaCardapioSubstitutesDishType()
{
    // The 5th of November to day 003, its GU column feeding the cycle's SA column only.
    fsm::Packet dates;
    dates.addField(QStringLiteral("DTCARDAPIO"), fsm::FieldType::DateTime);
    dates.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::String, 3);
    dates.rows << fsm::Row{QDateTime(QDate(2026, 11, 5), QTime(0, 0)), QStringLiteral("003")};
    fsm::Packet subs;
    for (const char *f : {"NMTIPOPRAT", "CDTIPOPRAT", "NRORDCNFMES", "CDTIPOPRATCAR", "NRSEQCNFCICLO", "NMPRATOCAR"})
        subs.addField(QString::fromUtf8(f), fsm::FieldType::String);
    // The rows for PP and GU have no menu type chosen, so these columns receive nothing. The SA
    // row takes GU from menu column 2; the number is a text and may carry a trailing blank.
    subs.rows << fsm::Row{"PRATO PRINCIPAL", "PP", "", "", 1.0, ""} << fsm::Row{"GUARNIÇÃO", "GU", "", "", 2.0, ""}
              << fsm::Row{"SALADA", "SA", "2 ", "GU", 3.0, "GUARNIÇÃO"};
    QCOMPARE(data(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00009", "00001", dates.toJson(), subs.toJson(), "a"}).toInt(), 1);
    // The rice stands in the salad column under the cycle's type SA, not under its own menu type
    // GU.
    QVERIFY(cells().contains(QStringLiteral("003/3/SA/2/100")));
    QCOMPARE(cells().size(), 7);
}

void TstTools::setCopiaCardapioRefusals()
{
    const QJsonArray lists = data(QStringLiteral("GetPratos"), {"0002", "00001", "00009", "2026-11-02", "2026-11-05", 1, 4, "00001"}).toArray();
    const QString before = dump();
    QJsonObject noChoice = lists[Lists::Substitutions].toObject();
    QJsonArray rows = noChoice.value(QStringLiteral("rows")).toArray();
    // JSON arrays are copied when taken out of their container, so each changed row has to be put
    // back into rows, and rows into the packet. Position 3 is CDTIPOPRATCAR, the chosen menu type.
    for (int i = 0; i < rows.size(); ++i) {
        QJsonArray r = rows[i].toArray();
        r[3] = QString();
        rows[i] = r;
    }
    noChoice.insert(QStringLiteral("rows"), rows);
    QCOMPARE(failure(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00009", "00001", lists[Lists::Dates], noChoice, "s"}),
             QStringLiteral("Pelo menos um tipo de prato do cardápio deve ser informado."));
    QCOMPARE(failure(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00009", "00001", lists[Lists::Dates], lists[Lists::Substitutions], "x"}),
             QStringLiteral("Modo de importação inválido: use a (acrescentar) ou s (sobrepor)."));
    QCOMPARE(failure(QStringLiteral("SetCopiaCardapio"), {"0002", "00001", "00077", "00001", lists[Lists::Dates], lists[Lists::Substitutions], "a"}),
             QStringLiteral("Ciclo 00077 não cadastrado."));
    QCOMPARE(dump(), before);
}

// ---- dish copy ------------------------------------------------------------------------------

void TstTools::setCopiaPrato_data()
{
    // dish, type, overwrite, first, last, all weekdays, weekday list, percentage -> cells of the
    // dish's column afterwards. Cycle 00009: day 001 Monday ... 006 Saturday, 007 Sunday.
    QTest::addColumn<QString>("dish");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("overwrite");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("weekdays");
    QTest::addColumn<int>("added");
    QTest::addColumn<QStringList>("column");
    // Days 001 and 002 have a PP dish already and overwrite is N, so five of the seven days are
    // written, at 35 %.
    QTest::newRow("all days, free cells") << "0000000001" << "PP" << "N" << 1 << 7 << "S" << "" << 5
        << QStringList{"001/1/PP/1/100", "002/1/PP/1/80", "003/1/PP/1/35", "004/1/PP/1/35", "005/1/PP/1/35", "006/1/PP/1/35", "007/1/PP/1/35"};
    // The list has an underscore before each weekday number: 2 is Monday and 4 Wednesday. That
    // selects days 001 and 003, and 001 is taken.
    QTest::newRow("Monday and Wednesday") << "0000000001" << "PP" << "N" << 1 << 7 << "N" << "_2_4" << 1
        << QStringList{"001/1/PP/1/100", "002/1/PP/1/80", "003/1/PP/1/35"};
    // Sunday is weekday 1 but day 007, and Saturday is weekday 7 but day 006. Taking the numbers
    // for cycle days would write day 007 alone.
    QTest::newRow("Sunday and Saturday in 5-7") << "0000000001" << "PP" << "S" << 5 << 7 << "N" << "_1_7" << 2
        << QStringList{"001/1/PP/1/100", "002/1/PP/1/80", "006/1/PP/1/35", "007/1/PP/1/35"};
    QTest::newRow("overwrite occupied") << "0000000004" << "PP" << "S" << 1 << 2 << "S" << "" << 2
        << QStringList{"001/1/PP/4/35", "002/1/PP/4/35"};
    // Writing nothing is a success with 0, not an error.
    QTest::newRow("skip occupied") << "0000000004" << "PP" << "N" << 1 << 2 << "S" << "" << 0
        << QStringList{"001/1/PP/1/100", "002/1/PP/1/80"};
    // the weekday list is ignored when all weekdays are chosen
    QTest::newRow("all weekdays wins") << "0000000003" << "SA" << "N" << 1 << 3 << "S" << "_5" << 2
        << QStringList{"001/3/SA/3/50", "002/3/SA/3/35", "003/3/SA/3/35", "004/3/SA/3/100"};
}

void TstTools::setCopiaPrato()
{
    QFETCH(QString, dish);
    QFETCH(QString, type);
    QFETCH(QString, overwrite);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, all);
    QFETCH(QString, weekdays);
    QFETCH(int, added);
    QFETCH(QStringList, column);
    // Column 1 is passed in all rows, also for SALADA, whose type stands in column 3; its expected
    // cells are in column 3 all the same.
    QCOMPARE(data(QStringLiteral("SetCopiaPrato"),
                  {dish, "0001", "00009", "00001", type, overwrite, 1, first, last, all, weekdays, 35.0}).toInt(), added);
    QStringList got;
    // Keeps the cells whose third part is the dish's type, so the other columns do not have to be
    // repeated in each data row.
    for (const QString &c : cells())
        if (c.section(QLatin1Char('/'), 2, 2) == type)
            got << c;
    QCOMPARE(got, column);
}

void TstTools::setCopiaPratoRefusals_data()
{
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("error");
    // Builds an argument list that would be accepted but for the values a row changes. The column
    // is 1 and the percentage 100.
    const auto p = [](QJsonValue first, QJsonValue last, QString all, QString list, QString dish = QStringLiteral("0000000001")) {
        return QJsonArray{dish, "0001", "00009", "00001", "PP", "S", 1, first, last, all, list, 100.0};
    };
    QTest::newRow("inverted") << p(5, 3, "S", "") << "Ciclo Inicial deve ser menor que ciclo final.";
    QTest::newRow("past the cycle") << p(1, 8, "S", "") << "Ciclo final inválido.";
    // With "all weekdays" set to N a list is required. An empty one must not be read as every day
    // or as no day.
    QTest::newRow("no weekday") << p(1, 7, "N", "") << "Selecione ao menos um dia da semana (lista de dias inválida: \"\").";
    QTest::newRow("weekday 8") << p(1, 7, "N", "_8") << "Selecione ao menos um dia da semana (lista de dias inválida: \"_8\").";
    QTest::newRow("trailing underscore") << p(1, 7, "N", "_1_") << "Selecione ao menos um dia da semana (lista de dias inválida: \"_1_\").";
    QTest::newRow("unknown dish") << p(1, 7, "S", "", "0000000099") << "Prato 0000000099 não cadastrado.";
    QJsonArray negative = p(1, 7, "S", "");
    // Position 11 is the percentage. Both bounds are tested from outside, -5 and 1000; zero is not
    // among them because it has a meaning of its own, see setCopiaPratoWithoutPercentage().
    negative[11] = -5.0;
    QTest::newRow("negative percentage") << negative << "Percentual de consumo deve estar entre 0,01 e 999,99.";
    QJsonArray above = p(1, 7, "S", "");
    above[11] = 1000.0;
    QTest::newRow("percentage above 999,99") << above << "Percentual de consumo deve estar entre 0,01 e 999,99.";
}

void TstTools::setCopiaPratoRefusals()
{
    QFETCH(QJsonArray, params);
    QFETCH(QString, error);
    // Overwrite is S in each row, so a check made too late would leave replaced dishes and be
    // noticed here.
    const QString before = dump();
    QCOMPARE(failure(QStringLiteral("SetCopiaPrato"), params), error);
    QCOMPARE(dump(), before);
}

void TstTools::setCopiaPratoWithoutPercentage()
{
    // ARROZ on day 001 has no percentage; the editor sends 0 and the copies keep none.
    QCOMPARE(data(QStringLiteral("SetCopiaPrato"),
                  {"0000000002", "0001", "00009", "00001", "GU", "N", 2, 1, 3, "S", "", 0.0}).toInt(), 2);
    // Days 002 and 003 get the rice with an empty percentage, shown as a dash. A stored 0 would
    // make the dish cost nothing, whereas an empty one counts as 100 %.
    QCOMPARE(cells().mid(0, 6), (QStringList{"001/1/PP/1/100", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/80",
                                             "002/2/GU/2/-", "003/2/GU/2/-"}));
}

void TstTools::setPercConsPrato()
{
    // FRANGO in PP on day 001 (Monday: element 2) and day 002 (Tuesday: element 3); the
    // other dishes keep their percentages.
    const QJsonArray percents{QJsonValue::Null, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0};
    // The answer counts the changed cells. Within days 1 to 7 just the cells holding this dish in
    // this type are changed.
    QCOMPARE(data(QStringLiteral("setPercConsPrato"),
                  {"00009", "00001", "PP", percents, "0000000001", "0001", "00001", "PP", "001", 1, 7, 1}).toInt(), 2);
    QCOMPARE(cells(), (QStringList{"001/1/PP/1/20", "001/2/GU/2/-", "001/3/SA/3/50", "002/1/PP/1/30",
                                   "004/2/GU/2/100", "004/3/SA/3/100"}));
    // only the range: SALADA on days 2-4 is on day 004 (Thursday: element 5)
    QCOMPARE(data(QStringLiteral("setPercConsPrato"),
                  {"00009", "00001", "SA", percents, "0000000003", "0001", "00001", "SA", "004", 2, 4, 2}).toInt(), 1);
    QVERIFY(cells().contains(QStringLiteral("004/3/SA/3/50")));
    // The salad of day 001 lies before the range. As a Monday it would have gone to 20, so the
    // unchanged 50 shows that the range was respected.
    QVERIFY(cells().contains(QStringLiteral("001/3/SA/3/50")));
}

void TstTools::setPercConsPratoRefusals()
{
    const QString before = dump();
    // A 0 is refused here, unlike in the dish copy. It stands at element 1, and the message names
    // that weekday as Domingo.
    const QJsonArray zeroSunday{QJsonValue::Null, 0.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0};
    QCOMPARE(failure(QStringLiteral("setPercConsPrato"),
                     {"00009", "00001", "PP", zeroSunday, "0000000001", "0001", "00001", "PP", "001", 1, 7, 1}),
             QStringLiteral("Percentual de consumo de Domingo deve estar entre 0,01 e 999,99."));
    // Only half a hundredth above the limit, and in the last element. The value must be checked
    // before it is rounded or cut to two decimals, and the check must reach Saturday.
    const QJsonArray aboveSaturday{QJsonValue::Null, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 999.995};
    QCOMPARE(failure(QStringLiteral("setPercConsPrato"),
                     {"00009", "00001", "PP", aboveSaturday, "0000000001", "0001", "00001", "PP", "001", 1, 7, 1}),
             QStringLiteral("Percentual de consumo de Sábado deve estar entre 0,01 e 999,99."));
    // Two elements cannot cover indexes 1 to 7. The list is refused as a whole, without a guess
    // which weekdays were meant.
    QCOMPARE(failure(QStringLiteral("setPercConsPrato"),
                     {"00009", "00001", "PP", QJsonArray{10.0, 20.0}, "0000000001", "0001", "00001", "PP", "001", 1, 7, 1}),
             QStringLiteral("Lista de percentuais por dia da semana inválida: esperados os elementos 1 a 7."));
    QCOMPARE(failure(QStringLiteral("setPercConsPrato"),
                     {"00009", "00001", "PP", QJsonArray{QJsonValue::Null, 1, 1, 1, 1, 1, 1, 1}, "0000000001", "0001", "00001",
                      "PP", "001", 3, 1, 1}),
             QStringLiteral("Ciclo Inicial deve ser menor que ciclo final."));
    QCOMPARE(dump(), before);
}

// Creates the main function with a core application and no window system, so the suite also runs
// on a machine without a display. The include after it is needed because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstTools)
#include "tst_tools.moc"
