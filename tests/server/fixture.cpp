/*
 * Gives each server test its own database and a fixed data set whose results can be worked out by
 * hand. Constructing a TestDatabase prepares an empty place, either a temporary directory for
 * SQLite or a new PostgreSQL schema, and builds the URL that leads to it. The test connects
 * through that URL, and load then inserts the rows inside one transaction. The tables must exist
 * before load runs, as it only inserts. The TestDatabase has to outlive the connections to it,
 * because its destruction removes the data.
 */
#include "fixture.h"

#include "server/session.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <stdexcept>

using namespace fsm::server;

namespace fixture {

// Read from the environment at each call, so the variable must keep its value until the last
// PostgreSQL TestDatabase is destroyed: the destructor connects through it again.
QString pgBaseUrl() { return qEnvironmentVariable("FSM_TEST_PG"); }

// The function-local static is initialised on the first call, even with several threads calling,
// so the hashing cost is paid once per process however many databases are loaded.
QString passwordHash()
{
    static const QString h = hashPassword(kPassword);
    return h;
}

static std::atomic<int> g_schemaCounter{0};

TestDatabase::TestDatabase(bool postgres) : m_pg(postgres)
{
    // The SQLite file lives inside m_dir, whose own destructor deletes the directory, so this
    // branch needs no explicit cleanup and leaves m_schema empty.
    if (!postgres) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_url = QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("test.sqlite"));
        return;
    }
    // The process id keeps parallel test processes apart and the counter keeps databases within
    // one process apart: process 4711 gets t4711_1, then t4711_2. The leading letter matters
    // because an unquoted PostgreSQL identifier cannot begin with a digit.
    m_schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_schemaCounter);
    {
        Db admin(QStringLiteral("fixture-admin-%1").arg(m_schema), pgBaseUrl());
        // Process ids are reused, so a run that ended without its destructor may have left a
        // schema of this name; dropping it first lets CREATE SCHEMA succeed.
        admin.execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        admin.execScript(QStringLiteral("CREATE SCHEMA %1").arg(m_schema));
    }
    QUrl u(pgBaseUrl());
    // Starting from the existing query keeps parameters already in the base URL, since setQuery
    // replaces the whole query. The added option sets search_path when a session starts, so
    // unqualified table names resolve to this schema.
    QUrlQuery q(u);
    q.addQueryItem(QStringLiteral("options"), QStringLiteral("-csearch_path=%1").arg(m_schema));
    u.setQuery(q);
    m_url = u.toString();
}

TestDatabase::~TestDatabase()
{
    if (m_pg) {
        // A destructor is noexcept by default, so an exception escaping here would terminate the
        // test run. If the drop fails, the schema simply stays behind.
        try {
            Db admin(QStringLiteral("fixture-drop-%1").arg(m_schema), pgBaseUrl());
            admin.execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        } catch (...) {
        }
    }
}

// The fixture, with the values the tests work out by hand:
//  branches 0001, 0002; operators OPA (branch 0001, every branch) and OPB (0002, restricted)
//  cycle 00010 "CICLO TESTE" 7 days, day 001 on Monday (2), patterns P0001 (3 dish types) and
//  P0002 (no configuration); cycle 00011 3 days from Sunday, pattern P0001 only.
//  configuration of P0001: seq 1 order 2 FE "FEIJÃO"; seq 2 order 1 AR "ARROZ"; seq 3 order 3 SO "SOBREMESA"
//  days of 00010/P0001: 001..007 (weekdays 2..7, 1); of 00011/P0001: none yet
//  menu 00010/P0001: day 001 AR=ARROZ BRANCO 100, FE=FEIJÃO CARIOCA 50.5; day 002 SO=PUDIM null
//  dishes (tree 0001): 0101000001 ARROZ BRANCO, 0201000001 FEIJÃO CARIOCA, 0901000001 PUDIM DE LEITE
//    (no recipe), and 01 ARROZES (level 1), 0101 ARROZES (level 2)
//  products 0000000001 ARROZ (KG), 0000000002 OLEO (L), 0000000003 FEIJAO (KG, no cost anywhere)
//  recipes: ARROZ BRANCO = 0.1 ARROZ + 0.01 OLEO; FEIJÃO CARIOCA = 0.08 FEIJAO + 0.005 OLEO
//  local recipe of 0002: ARROZ BRANCO = 0.2 ARROZ
//  costs, type 1, branch 0001: ARROZ 5.00 from 2026-01-01, 6.00 from 2026-06-01, 9.00 from 2027-01-01;
//    OLEO 10.00 from 2026-01-01; branch 0002: ARROZ 4.00 from 2026-01-01
//  quotations, branch 0001, ARROZ: 3.00 2026-01-01..2026-11-30, 7.00 2026-11-01..2026-12-31, 5.00 2026-12-10..open
void load(Db &db)
{
    const QString h = passwordHash();
    Transaction tx(db);
    // Most statements name no columns, so their values must follow the table's column order and
    // count; a schema change to such a table has to be matched here.
    auto ins = [&](const char *sql, const QVariantList &v) { db.exec(QString::fromUtf8(sql), v); };
    // A null that still carries the double type, for binding to a numeric column.
    const QVariant nullReal = QVariant(QMetaType::fromType<double>());
    ins("INSERT INTO FILIAL VALUES (?, ?)", {"0001", "COZINHA CENTRAL"});
    ins("INSERT INTO FILIAL VALUES (?, ?)", {"0002", "HOSPITAL"});
    ins("INSERT INTO SERVICO VALUES (?, ?, ?)", {"0001", "00001", QString::fromUtf8("ALMOÇO")});
    ins("INSERT INTO OPERADOR VALUES (?, ?, ?, ?, ?)", {"OPA", "OPERADOR A", "0001", "N", h});
    ins("INSERT INTO OPERADOR VALUES (?, ?, ?, ?, ?)", {"OPB", "OPERADOR B", "0002", "S", h});
    ins("INSERT INTO CARDCICLO VALUES (?, ?, ?, ?)", {"00010", "CICLO TESTE", 7, 2});
    ins("INSERT INTO CARDCICLO VALUES (?, ?, ?, ?)", {"00011", "CICLO CURTO", 3, 1});
    ins("INSERT INTO SERVPADR VALUES (?, ?)", {"P0001", QString::fromUtf8("ALMOÇO")});
    ins("INSERT INTO SERVPADR VALUES (?, ?)", {"P0002", "CEIA"});
    ins("INSERT INTO CICLOSERVPADR VALUES (?, ?)", {"00010", "P0001"});
    ins("INSERT INTO CICLOSERVPADR VALUES (?, ?)", {"00010", "P0002"});
    ins("INSERT INTO CICLOSERVPADR VALUES (?, ?)", {"00011", "P0001"});
    ins("INSERT INTO TIPOPRAT VALUES (?, ?)", {"AR", "ARROZ"});
    ins("INSERT INTO TIPOPRAT VALUES (?, ?)", {"FE", QString::fromUtf8("FEIJÃO")});
    ins("INSERT INTO TIPOPRAT VALUES (?, ?)", {"SO", "SOBREMESA"});
    // Sequence and order differ on purpose of the data: by sequence the types run FE, AR, SO, by
    // order AR, FE, SO, so sorting on the wrong column shows.
    ins("INSERT INTO CNFCICLO VALUES (?, ?, ?, ?)", {"P0001", 1, 2, "FE"});
    ins("INSERT INTO CNFCICLO VALUES (?, ?, ?, ?)", {"P0001", 2, 1, "AR"});
    ins("INSERT INTO CNFCICLO VALUES (?, ?, ?, ?)", {"P0001", 3, 3, "SO"});
    // Day numbers are zero-padded to three digits, and d % 7 + 1 wraps the weekday: d = 1 gives 2,
    // d = 6 gives 7, d = 7 gives 1.
    for (int d = 1; d <= 7; ++d)
        ins("INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR) VALUES (?, ?, ?, ?, ?)",
            {"00010", "P0001", QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), d % 7 + 1, "OPA"});
    ins("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)", {"0001", "01", "ARROZES", "1", "N", QVariant(), QVariant()});
    ins("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)", {"0001", "0101", "ARROZES", "2", "N", QVariant(), QVariant()});
    ins("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
        {"0001", "0101000001", "ARROZ BRANCO", "3", "S", "SEG01", db.timestamp(QDateTime(QDate(2026, 3, 2), QTime(10, 30)))});
    ins("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
        {"0001", "0201000001", QString::fromUtf8("FEIJÃO CARIOCA"), "3", "S", "SEG02", QVariant()});
    ins("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)", {"0001", "0901000001", "PUDIM DE LEITE", "3", "N", QVariant(), QVariant()});
    ins("INSERT INTO PRODUTO VALUES (?, ?, ?, ?)", {"0000000001", "010100000001", "ARROZ", "KG"});
    ins("INSERT INTO PRODUTO VALUES (?, ?, ?, ?)", {"0000000002", "040100000001", "OLEO", "L"});
    ins("INSERT INTO PRODUTO VALUES (?, ?, ?, ?)", {"0000000003", "010100000002", "FEIJAO", "KG"});
    ins("INSERT INTO RECEITA VALUES (?, ?, ?, ?, ?)", {"0001", "0101000001", "0000000001", 0.1, "KG"});
    ins("INSERT INTO RECEITA VALUES (?, ?, ?, ?, ?)", {"0001", "0101000001", "0000000002", 0.01, "L"});
    ins("INSERT INTO RECEITA VALUES (?, ?, ?, ?, ?)", {"0001", "0201000001", "0000000003", 0.08, "KG"});
    ins("INSERT INTO RECEITA VALUES (?, ?, ?, ?, ?)", {"0001", "0201000001", "0000000002", 0.005, "L"});
    // This recipe has no OLEO row, so it differs from the general one in ingredients as well as
    // quantity. At ARROZ 4.00 it comes to 0.2 × 4 = 0.80; the general recipe at 6.00 and 10.00
    // comes to 0.1 × 6 + 0.01 × 10 = 0.70.
    ins("INSERT INTO RECEFILI VALUES (?, ?, ?, ?, ?, ?)", {"0002", "0001", "0101000001", "0000000001", 0.2, "KG"});
    ins("INSERT INTO TIPOCUSTO VALUES (?, ?, ?)", {1, QString::fromUtf8("Custo Médio"), 1});
    ins("INSERT INTO TIPOCUSTO VALUES (?, ?, ?)", {2, QString::fromUtf8("Último Custo"), 2});
    ins("INSERT INTO TIPOCUSTO VALUES (?, ?, ?)", {6, QString::fromUtf8("Cotação Vigente"), 3});
    ins("INSERT INTO TIPOCUSTO VALUES (?, ?, ?)", {44, QString::fromUtf8("Cotação Média"), 4});
    ins("INSERT INTO TIPOCUSTO VALUES (?, ?, ?)", {48, QString::fromUtf8("Menor Cotação"), 5});
    ins("INSERT INTO CUSTOPROD VALUES (?, ?, ?, ?, ?)", {"0001", "0000000001", 1, QDate(2026, 1, 1), 5.0});
    ins("INSERT INTO CUSTOPROD VALUES (?, ?, ?, ?, ?)", {"0001", "0000000001", 1, QDate(2026, 6, 1), 6.0});
    ins("INSERT INTO CUSTOPROD VALUES (?, ?, ?, ?, ?)", {"0001", "0000000001", 1, QDate(2027, 1, 1), 9.0});
    ins("INSERT INTO CUSTOPROD VALUES (?, ?, ?, ?, ?)", {"0001", "0000000002", 1, QDate(2026, 1, 1), 10.0});
    ins("INSERT INTO CUSTOPROD VALUES (?, ?, ?, ?, ?)", {"0002", "0000000001", 1, QDate(2026, 1, 1), 4.0});
    // The periods overlap in pairs: 2026-11-15 falls in A and B (3.00 and 7.00, mean 5.00, lowest
    // 3.00), and 2026-12-15 in B and C (7.00 and 5.00, mean 6.00, lowest 5.00).
    ins("INSERT INTO COTACAO VALUES (?, ?, ?, ?, ?, ?)", {"0001", "0000000001", QDate(2026, 1, 1), QDate(2026, 11, 30), 3.0, "A"});
    ins("INSERT INTO COTACAO VALUES (?, ?, ?, ?, ?, ?)", {"0001", "0000000001", QDate(2026, 11, 1), QDate(2026, 12, 31), 7.0, "B"});
    ins("INSERT INTO COTACAO VALUES (?, ?, ?, ?, ?, ?)", {"0001", "0000000001", QDate(2026, 12, 10), QVariant(QMetaType::fromType<QDate>()), 5.0, "C"});
    const char *menu = "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                       "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Sequence, order and dish type in each menu row repeat a CNFCICLO row of P0001, so a change
    // there must be made here too.
    ins(menu, {"00010", "P0001", "001", 2, 1, "AR", "0001", "0101000001", 100.0, "OPA"});
    ins(menu, {"00010", "P0001", "001", 1, 2, "FE", "0001", "0201000001", 50.5, "OPA"});
    ins(menu, {"00010", "P0001", "002", 3, 3, "SO", "0001", "0901000001", nullReal, "OPA"});
    // Must stay last: the rows become permanent together, and leaving the function earlier skips
    // this commit.
    tx.commit();
}

} // namespace fixture
