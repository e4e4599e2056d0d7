// A screen lookup of one cycle code (the elaboration screen's qryCiclo), three ways: from
// the client's local copy of the reference tables, through the application server (the
// lookup by name, under the session), and the direct read of the server's database file the
// client did before; beside them one small remote call (GetServPadr of one pattern) with the
// same connect-call-release pattern, the yardstick of the server's lookup.
//
// The server runs in this process on a SQLite file with the demo data, over loopback HTTP.

#include "core/envelope.h"
#include "platform/services/context.h"
#include "platform/net/localcache.h"
#include "platform/net/lookups.h"
#include "platform/net/netconnection.h"
#include "platform/net/query.h"
#include "support/realserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStandardPaths>
#include <memory>

namespace {

std::unique_ptr<fsm::test::RealServer> g_server;

const QString kCycleSql = QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO\nFROM  CARDCICLO\n"
                                         "WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T'))\n"
                                         "ORDER BY CDCARDCICLO");

void oneCycle(fsm::TADOIBQuery &q)
{
    q.SQL = kCycleSql;
    q.ParamByName(QStringLiteral("P_CDCARDCICLO")).setValue(QStringLiteral("00002"));
    q.ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
}

void BM_LookupFromLocalCopy(benchmark::State &state)
{
    fsm::context().AtualizaLocalCache({QStringLiteral("CARDCICLO")});
    fsm::TADOIBQuery qry(nullptr, QStringLiteral("qryCiclo"));
    oneCycle(qry);
    for (auto _ : state) {
        qry.Close();
        qry.Open();
        benchmark::DoNotOptimize(qry.dataSet().recordCount());
    }
    if (qry.IsEmpty())
        state.SkipWithError("the copy did not answer the cycle");
}
BENCHMARK(BM_LookupFromLocalCopy)->Unit(benchmark::kMicrosecond);

void BM_LookupThroughServer(benchmark::State &state)
{
    auto &source = static_cast<fsm::ServerLookups &>(fsm::LookupSource::instance());
    fsm::TADOIBQuery qry(nullptr, QStringLiteral("qryCiclo"));
    oneCycle(qry);
    const QVariantMap values = qry.boundValues();
    for (auto _ : state) {
        qry.Close();
        qry.dataSet().loadPacket(source.fetchRemote(qry.ServerName, qry.objectName(), values));
        benchmark::DoNotOptimize(qry.dataSet().recordCount());
    }
    if (qry.IsEmpty())
        state.SkipWithError("the server did not answer the cycle");
}
BENCHMARK(BM_LookupThroughServer)->Unit(benchmark::kMicrosecond);

// What the client did before: its own read-only connection on the server's database file.
void BM_LookupDirectRead(benchmark::State &state)
{
    const QString name = QStringLiteral("bench-direct");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(g_server->app().storage().url().mid(7));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        fsm::TADOIBQuery qry;
        QStringList names;
        const QString sql = fsm::TADOIBQuery::positionalSql(kCycleSql, &names);
        for (auto _ : state) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(sql);
            q.bindValue(0, QStringLiteral("00002"));
            q.bindValue(1, QVariant(QMetaType::fromType<QString>()));
            q.exec();
            qry.dataSet().loadPacket(fsm::sqlPacket(q));
            benchmark::DoNotOptimize(qry.dataSet().recordCount());
        }
        if (qry.IsEmpty())
            state.SkipWithError("the database did not answer the cycle");
    }
    QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_LookupDirectRead)->Unit(benchmark::kMicrosecond);

// A small call as the screens make it: connect, call, release.
void BM_SmallCall(benchmark::State &state)
{
    for (auto _ : state) {
        fsm::TNetConnection conn(nullptr, QStringLiteral("netElabCiclo"));
        conn.ServerName = fsm::TADOIBQuery::kDefaultServerName;
        conn.Host = fsm::context().WebURL;
        conn.Port = fsm::context().WebPort;
        conn.Open();
        const QJsonValue r = conn.AppServer().call(QStringLiteral("GetServPadr"), {QStringLiteral("00001"), QStringLiteral("00001")});
        conn.Close();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SmallCall)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);   // the copy goes to the test cache folder
    g_server = std::make_unique<fsm::test::RealServer>(QStringLiteral("bench-lookups-Senha"));
    if (!g_server->ok()) {
        std::fprintf(stderr, "the server did not start: %s\n", qPrintable(g_server->error()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fsm::TADOIBQuery::closeConnection();
    g_server.reset();
    return 0;
}
