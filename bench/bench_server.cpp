// fsm-server end to end over loopback HTTP on the large data set (a 364-day cycle with 60
// dish types, 3,000 dishes, 500 branches):
//   GetCardapio of the whole cycle, against the sqlite3 command-line tool reading the same
//   rows with -json (the ratio is reported as a counter);
//   UpdateCache of a 1,000-row delta;
//   a small call's round trip with 1 and 16 concurrent clients (req/s, mean, p99), beside
//   the same request answered by an echo on the same HTTP layer (the ratio is printed);
//   a one-cell save's wait while the monthly update writes the 500 branches' month.
// With FSM_TEST_PG (postgresql://user@host:port/db) the data set goes into a schema of its
// own on that server, dropped at the end, and the sqlite3 comparison is left out.

#include "core/layouts.h"
#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"
#include "server/session.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace fsm::server;

namespace {

const char *const kPassword = "senha-do-benchmark";

// The same four row sets GetCardapio answers, as the sqlite3 tool reads them.
const char *const kCliSql = R"(
SELECT C.CDSERVPADR, C.CDSERVPADR AS CDPADCICLO, C.NRSEQCNFCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, T.NMTIPOPRAT FROM CNFCICLO C LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT WHERE C.CDSERVPADR = '00001' ORDER BY C.NRORDCNFCICLO;
SELECT CDCARDCICLO, CDSERVPADR AS CDPADCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR FROM CARDADIA WHERE CDCARDCICLO = '00001' AND CDSERVPADR = '00001' ORDER BY NRCARDCICLO;
SELECT C.CDCARDCICLO, C.CDSERVPADR AS CDPADCICLO, C.NRCARDCICLO, printf('%03d', C.NRORDCNFCICLO) || C.CDTIPOPRAT || T.NMTIPOPRAT AS NMTIPOPRAT, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, C.CDFILAUXPRAT, C.CDPRATO, C.VRPECONSCARDCICLO, P.NMPRATO FROM COMPCARDCICLO C LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO WHERE C.CDCARDCICLO = '00001' AND C.CDSERVPADR = '00001' ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO;
SELECT D.NRCARDCICLO || D.NRDIASEMCICLO AS NRCICLO, printf('%03d', C.NRORDCNFCICLO) || C.CDTIPOPRAT || T.NMTIPOPRAT AS NMTIPOPRAT, (SELECT COUNT(*) FROM COMPCARDCICLO M WHERE M.CDCARDCICLO = D.CDCARDCICLO AND M.CDSERVPADR = D.CDSERVPADR AND M.NRCARDCICLO = D.NRCARDCICLO AND M.NRSEQCARDCICLO = C.NRSEQCNFCICLO) AS VALORES FROM CARDADIA D JOIN CNFCICLO C ON C.CDSERVPADR = D.CDSERVPADR LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT WHERE D.CDCARDCICLO = '00001' AND D.CDSERVPADR = '00001' ORDER BY 1, 2;
)";

// Answers each request with its own body: the HTTP layer's share of a call.
struct EchoHandler : RpcHandler {
    QByteArray handleRpc(const QString &, const QByteArray &body, const QString &, const QString &, const RequestOrigin &) override
    {
        return QByteArray(body.constData(), body.size());
    }
    bool healthy() override { return true; }
};

// The large data set in a temporary SQLite file (or a PostgreSQL schema) and a server on a
// free loopback port.
struct Bench {
    Bench()
    {
        pgBase = qEnvironmentVariable("FSM_TEST_PG");
        QString url;
        if (pgBase.isEmpty()) {
            dbPath = dir.filePath(QStringLiteral("large.sqlite"));
            url = QStringLiteral("sqlite:") + dbPath;
        } else {
            schema = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
            {
                Db admin(QStringLiteral("bench-admin"), pgBase);
                admin.execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(schema));
            }
            QUrl u(pgBase);
            QUrlQuery q(u);
            q.addQueryItem(QStringLiteral("options"), QStringLiteral("-csearch_path=%1").arg(schema));
            u.setQuery(q);
            url = u.toString();
        }
        server = std::make_unique<Server>(url);
        DemoOptions o;
        o.size = DemoSize::Large;
        o.password = QString::fromLatin1(kPassword);
        o.today = QDate(2026, 12, 18);
        loadDemoData(server->storage().db(), o);
        HttpOptions h;
        h.port = 0;
        h.threads = 24;
        http = std::make_unique<HttpServer>(*server, h);
        if (!http->bind())
            std::abort();
        thread = std::thread([this] { http->run(); });
        echoHttp = std::make_unique<HttpServer>(echo, h);
        if (!echoHttp->bind())
            std::abort();
        echoThread = std::thread([this] { echoHttp->run(); });
        token = server->login(QStringLiteral("DIETISTA"), QString::fromLatin1(kPassword)).toStdString();
    }
    ~Bench()
    {
        http->stop();
        thread.join();
        echoHttp->stop();
        echoThread.join();
        if (!schema.isEmpty()) {
            server->storage().closeThisThread();
            server.reset();
            try {
                Db admin(QStringLiteral("bench-drop"), pgBase);
                admin.execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
            } catch (...) {
            }
        }
    }
    bool postgres() const { return !schema.isEmpty(); }
    std::unique_ptr<httplib::Client> client() const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", http->port());
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);   // as the client's transport does; without it each call waits ~40 ms for an ACK
        c->set_read_timeout(60, 0);
        return c;
    }
    std::string call(httplib::Client &c, const std::string &body) const
    {
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", {{"Authorization", "Bearer " + token}}, body, "application/json");
        if (!r || r->status != 200)
            std::abort();
        return r->body;
    }

    QTemporaryDir dir;
    QString dbPath, pgBase, schema;
    std::unique_ptr<Server> server;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    EchoHandler echo;
    std::unique_ptr<HttpServer> echoHttp;   // the same HTTP layer answering each body with itself
    std::thread echoThread;
    std::string token;
};

// Made before timing anything and torn down in main while Qt is still up, so that the
// PostgreSQL schema is dropped.
std::unique_ptr<Bench> g_bench;

Bench &bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

std::string request(const QString &method, const QJsonArray &params)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}})
        .toJson(QJsonDocument::Compact).toStdString();
}

double sqlite3Once(const QString &dbPath, qint64 *bytes)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), dbPath});
    p.waitForStarted();
    p.write(kCliSql);
    p.closeWriteChannel();
    qint64 n = 0;
    while (p.waitForReadyRead(30000) || p.bytesAvailable())
        n += p.readAll().size();
    p.waitForFinished();
    if (bytes) *bytes = n;
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_GetCardapio_Http(benchmark::State &state)
{
    Bench &b = bench();
    auto c = b.client();
    const std::string body = request(QStringLiteral("GetCardapio"), {"00001", "00001"});
    std::vector<double> times;
    size_t bytes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bytes = b.call(*c, body).size();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["answer_MB"] = double(bytes) / 1e6;
    state.counters["median_ms"] = median(times) * 1e3;
    if (b.postgres())
        return;
    // The command-line tool reads the same rows now, on the same machine and load.
    std::vector<double> cli;
    for (int i = 0; i < 5; ++i)
        cli.push_back(sqlite3Once(b.dbPath, nullptr));
    state.counters["sqlite3_json_ms"] = median(cli) * 1e3;
    state.counters["ratio_to_sqlite3"] = median(times) / median(cli);
}
BENCHMARK(BM_GetCardapio_Http)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same answer without the socket: what the method itself costs.
void BM_GetCardapio_InProcess(benchmark::State &state)
{
    Bench &b = bench();
    const QByteArray body = QByteArray::fromStdString(request(QStringLiteral("GetCardapio"), {"00001", "00001"}));
    const QString token = QString::fromStdString(b.token);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.server->handleRpc(kCicloCard, body, token));
}
BENCHMARK(BM_GetCardapio_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Sqlite3Cli_Json(benchmark::State &state)
{
    Bench &b = bench();
    if (b.postgres()) {
        state.SkipWithError("SQLite only");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state)
        sqlite3Once(b.dbPath, &bytes);
    state.counters["output_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Sqlite3Cli_Json)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The editor's cache columns, as a delta's field list.
QJsonArray cacheFields()
{
    QJsonArray fields;
    for (const char *f : {"CDCARDCICLO", "CDPADCICLO", "NRCARDCICLO", "NMTIPOPRAT", "NRSEQCARDCICLO", "NRORDCNFCICLO",
                          "CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO", "VRPECONSCARDCICLO", "NMPRATO"})
        fields.append(QJsonObject{{"name", f}});
    return fields;
}

// The large cycle's menu rows as GetCardapio answers them now.
QJsonArray cycleMenuRows(Bench &b, auto &client)
{
    const QJsonObject card = QJsonDocument::fromJson(QByteArray::fromStdString(
        b.call(client, request(QStringLiteral("GetCardapio"), {"00001", "00001"})))).object();
    return card.value("result").toArray()[fsm::layout::GetCardapio::Cells].toObject().value("data").toObject()
        .value("rows").toArray();
}

// 1,000 changes in one delta: 334 percentage changes, 333 dishes removed and put back.
void BM_UpdateCache_1000(benchmark::State &state)
{
    Bench &b = bench();
    auto c = b.client();
    const QJsonArray fields = cacheFields();
    // The current rows of the first cells.
    const QJsonArray rows = cycleMenuRows(b, *c);
    bool toggled = false;
    auto makeDelta = [&](bool forward) {
        QJsonArray changes;
        for (int i = 0; i < 667; ++i) {
            QJsonArray row = rows[i].toArray();
            if (i < 334) {
                QJsonArray old = row, now = row;
                const double pct = row[9].toDouble();
                old.replace(9, forward ? pct : pct - 1);
                now.replace(9, forward ? pct - 1 : pct);
                changes.append(QJsonObject{{"op", "modify"}, {"old", old}, {"row", now}});
            } else {
                changes.append(QJsonObject{{"op", "delete"}, {"old", row}});
                changes.append(QJsonObject{{"op", "insert"}, {"row", row}});
            }
        }
        return request(QStringLiteral("UpdateCache"), {"DIETISTA", QJsonObject{{"fields", fields}, {"changes", changes}}});
    };
    const std::string forward = makeDelta(true), back = makeDelta(false);
    for (auto _ : state) {
        const std::string r = b.call(*c, toggled ? back : forward);
        if (r.find("\"result\":\"\"") == std::string::npos) {
            state.SkipWithError(r.substr(0, 200).c_str());
            break;
        }
        toggled = !toggled;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UpdateCache_1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A one-cell save while the monthly update writes every branch's month (500 branch services,
// one commit each): how long the planner waits for it. A save every 50 ms on its own
// connection, for as long as the update runs.
void BM_OneCellSaveDuringMonthlyUpdate(benchmark::State &state)
{
    Bench &b = bench();
    auto c = b.client();
    const QJsonArray fields = cacheFields();
    const QJsonArray cell = cycleMenuRows(b, *c)[0].toArray();
    const double pct = cell[9].toDouble();
    auto save = [&](bool forward) {
        QJsonArray old = cell, now = cell;
        old.replace(9, forward ? pct : pct - 1);
        now.replace(9, forward ? pct - 1 : pct);
        QJsonArray changes{QJsonObject{{"op", "modify"}, {"old", old}, {"row", now}}};
        return request(QStringLiteral("UpdateCache"), {"DIETISTA", QJsonObject{{"fields", fields}, {"changes", changes}}});
    };
    const std::string forward = save(true), back = save(false);
    const QDate today = QDate::currentDate();
    const std::string update = request(QStringLiteral("SetCriaCardCiclo"),
                                       {"T", "00001", QDate(today.year(), today.month(), 1).addMonths(2).toString(Qt::ISODate),
                                        "DIETISTA", "S"});
    std::vector<double> waits;
    double updateSeconds = 0;
    bool toggled = false;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::string answer;
        QElapsedTimer whole;
        whole.start();
        std::thread updater([&] {
            auto u = b.client();
            u->set_read_timeout(600, 0);
            answer = b.call(*u, update);
            done = true;
        });
        while (!done) {
            QElapsedTimer t;
            t.start();
            const std::string r = b.call(*c, toggled ? back : forward);
            if (done)
                break;   // the last save may have come after the update: not counted
            if (r.find("\"result\":\"\"") == std::string::npos) {
                state.SkipWithError(r.substr(0, 200).c_str());
                break;
            }
            toggled = !toggled;
            waits.push_back(double(t.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        updater.join();
        updateSeconds = double(whole.nsecsElapsed()) / 1e9;
        if (answer.find("\"result\"") == std::string::npos)
            state.SkipWithError(answer.substr(0, 200).c_str());
    }
    if (waits.empty())
        return;
    std::sort(waits.begin(), waits.end());
    state.counters["saves"] = double(waits.size());
    state.counters["save_median_ms"] = waits[waits.size() / 2];
    state.counters["save_p99_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    state.counters["save_max_ms"] = waits.back();
    state.counters["update_s"] = updateSeconds;
}
BENCHMARK(BM_OneCellSaveDuringMonthlyUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every call's latency of the last run of each benchmark, all its threads together.
std::mutex g_latMutex;
std::map<std::string, std::vector<double>> g_latencies;   // "small/16" -> µs
double g_inProcessUs = 0, g_sessionUs = 0;                // the last runs' means

// The same request to `port` from each thread, kept alive: req/s, mean and p99 latency.
void callsOf(benchmark::State &state, const char *what, int port)
{
    Bench &b = bench();
    const std::string key = std::string(what) + "/" + std::to_string(state.threads());
    if (state.thread_index() == 0) {
        std::lock_guard<std::mutex> l(g_latMutex);
        g_latencies[key].clear();
    }
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    const std::string body = request(QStringLiteral("GetServPadr"), {"00001", "00001"});
    const httplib::Headers headers{{"Authorization", "Bearer " + b.token}};
    std::vector<double> lat;
    lat.reserve(100000);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", headers, body, "application/json");
        if (!r || r->status != 200)
            std::abort();
        lat.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    double sum = 0;
    for (double v : lat)
        sum += v;
    std::vector<double> sorted = lat;
    std::sort(sorted.begin(), sorted.end());
    state.counters["mean_us"] = benchmark::Counter(sum / double(lat.size()), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)],
                                                  benchmark::Counter::kAvgThreads);
    state.counters["req_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::lock_guard<std::mutex> l(g_latMutex);
    auto &all = g_latencies[key];
    all.insert(all.end(), lat.begin(), lat.end());
}

// The HTTP layer alone: the same request to the same endpoint code answered with its own body.
void BM_HttpEcho(benchmark::State &state) { callsOf(state, "echo", bench().echoHttp->port()); }
BENCHMARK(BM_HttpEcho)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

void BM_SmallCall(benchmark::State &state) { callsOf(state, "small", bench().http->port()); }
BENCHMARK(BM_SmallCall)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

// The small call's work in the server alone, without the HTTP layer (one thread).
void BM_SmallCall_InProcess(benchmark::State &state)
{
    Bench &b = bench();
    const QByteArray body = QByteArray::fromStdString(request(QStringLiteral("GetServPadr"), {"00001", "00001"}));
    const QString token = QString::fromStdString(b.token);
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.server->handleRpc(kCicloCard, body, token));
    g_inProcessUs = double(t.nsecsElapsed()) / 1e3 / double(state.iterations());
}
BENCHMARK(BM_SmallCall_InProcess)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The first of the small call's two statements alone: the session's check against the
// sessions table, which every call under a session makes.
void BM_SessionCheck(benchmark::State &state)
{
    Bench &b = bench();
    Db &db = b.server->storage().db();
    const QString token = QString::fromStdString(b.token);
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        if (!findSession(db, token))
            std::abort();
    g_sessionUs = double(t.nsecsElapsed()) / 1e3 / double(state.iterations());
}
BENCHMARK(BM_SessionCheck)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// One statement's round trip to the database on the bench thread's own connection: a small
// call under a session makes two (the session's check and the method's query), which on
// PostgreSQL over TCP sets the floor under its latency.
void BM_DbRoundTrip(benchmark::State &state)
{
    Db &db = bench().server->storage().db();
    for (auto _ : state) {
        auto q = db.query(QStringLiteral("SELECT 1"), {});
        benchmark::DoNotOptimize(q.next());
    }
}
BENCHMARK(BM_DbRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// The small call beside the echo, clients for clients, from the runs above.
void printSmallCallRatios()
{
    auto stats = [](std::vector<double> v, double *mean, double *p99) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v)
            sum += x;
        *mean = sum / double(v.size());
        *p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    };
    for (const char *n : {"1", "16"}) {
        const auto s = g_latencies.find(std::string("small/") + n), e = g_latencies.find(std::string("echo/") + n);
        if (s == g_latencies.end() || e == g_latencies.end() || s->second.empty() || e->second.empty())
            continue;
        double sm, sp, em, ep;
        stats(s->second, &sm, &sp);
        stats(e->second, &em, &ep);
        std::printf("%s client(s): small call mean %.0f us (p99 %.0f), HTTP echo mean %.0f us (p99 %.0f): %.2fx the echo (goal <= 1.5x)\n",
                    n, sm, sp, em, ep, sm / em);
        // what the call adds to the echo, against the call's own work measured in process
        if (std::string(n) == "1" && g_inProcessUs > 0 && g_sessionUs > 0)
            std::printf("1 client: the call adds %.0f us to the echo; its work in process takes %.0f us, of which the session's "
                        "check %.0f us; the echo plus that work is %.2fx the echo, and %.2fx without the session's check\n",
                        sm - em, g_inProcessUs, g_sessionUs, (em + g_inProcessUs) / em, (em + g_inProcessUs - g_sessionUs) / em);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench();   // build the data set before timing anything
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSmallCallRatios();
    g_bench.reset();
    return 0;
}
