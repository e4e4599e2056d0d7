// Small-call throughput of several fsm-server processes on one PostgreSQL database behind
// HAProxy (deploy/haproxy-cluster.cfg), as `./dev cluster` runs them: GetServPadr with 16 and
// 64 concurrent keep-alive clients, through the balancer in front of one, two and three
// servers, and straight to one server without the balancer (servers:0). Every process runs on
// this machine: the figures show what the balancer costs and how the servers share the
// work, not what separate machines would give.
// Needs FSM_TEST_PG (postgresql://user@host:port/db; ./dev bench starts a throw-away one)
// and haproxy; without them it says so and measures nothing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// main starts the cluster, publishes it through g_cluster, runs the benchmarks and tears
// everything down. start() brings up the servers first, since their ports go into each haproxy
// configuration, then the balancers, and logs in last. The benchmark threads only read the ports
// and the token, so these must be complete before g_cluster is set. stop() works on whatever
// start() had reached, which is why it also runs after a failed start.
const QString kPassword = QStringLiteral("senha-do-benchmark");
constexpr int kServers = 3;

// Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads back.
// The socket is closed before returning so that the child process can bind the port itself; 0
// comes back if either call fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Polls /health until it gives 200. Each try is followed by a 100 ms pause, so a port that refuses
// at once is given up after about 60 s (600 x 0.1 s).
bool answers(int port)
{
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(0, 200000);
    for (int i = 0; i < 600; ++i) {
        auto r = probe.Get("/health");
        if (r && r->status == 200)
            return true;
        QThread::msleep(100);
    }
    return false;
}

std::string request(const QString &method, const QJsonArray &params)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Takes the samples by value because it sorts them. With 200 samples and p = 99 the index is 200 *
// 99 / 100 = 198, the second largest; p = 100 would give 200, which min() pulls back to 199. No
// samples give 0.
double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// Three servers on a schema of their own, and a balancer in front of the first one, the first
// two and all three.
struct Cluster {
    QString error, schema, base;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> servers, balancers;
    // serverPorts[i] belongs to servers[i]; balancerPorts[n - 1] is the balancer in front of the
    // first n servers, the index BM_SmallCall relies on.
    std::vector<int> serverPorts, balancerPorts;
    std::string token;

    bool start()
    {
        base = qEnvironmentVariable("FSM_TEST_PG");
        if (base.isEmpty())
            return fail(QStringLiteral("FSM_TEST_PG is not set (no PostgreSQL database)"));
        if (QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty())
            return fail(QStringLiteral("haproxy is not installed"));
        // The process id keeps simultaneous runs apart (process 4321 uses bc4321), and the DROP
        // clears what an earlier run under the same id may have left. While schema is empty,
        // stop() leaves the database alone.
        schema = QStringLiteral("bc%1").arg(QCoreApplication::applicationPid());
        if (!admin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema))
            || !admin(QStringLiteral("CREATE SCHEMA %1").arg(schema)))
            return false;
        QUrl url(base);
        QUrlQuery q(url);
        q.addQueryItem(QStringLiteral("options"), QStringLiteral("-csearch_path=%1").arg(schema));
        url.setQuery(q);
        const QString bin = qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FSM_DEMO_PASSWORD"), kPassword);
        for (int i = 0; i < kServers; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const int port = freePort();
            p->start(bin + QStringLiteral("/fsm-server"),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                      QStringLiteral("--database"), url.toString(), QStringLiteral("--demo"),
                      QStringLiteral("--threads"), QStringLiteral("16"), QStringLiteral("--keep-alive"),
                      QStringLiteral("300"), QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")});
            // Each server must answer before the next is launched. One that fails is not yet in
            // servers: p goes out of scope and QProcess's destructor kills it, so stop() does not
            // see it.
            if (!p->waitForStarted(10000) || !answers(port))
                return fail(QStringLiteral("fsm-server %1 did not start").arg(i + 1));
            servers.push_back(std::move(p));
            serverPorts.push_back(port);
        }
        QFile in(QStringLiteral(FSM_SOURCE_DIR "/deploy/haproxy-cluster.cfg"));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("deploy/haproxy-cluster.cfg: ") + in.errorString());
        const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        for (int n = 1; n <= kServers; ++n) {
            const int port = freePort();
            QStringList cfg;
            for (QString l : lines) {
                // For n = 1 the lines holding " s2 " or " s3 " are dropped, for n = 3 none. The
                // spaces keep longer words that merely contain s2.
                bool other = false; // a line of a server beyond the first n
                for (int k = n + 1; k <= kServers; ++k)
                    other = other || l.contains(QStringLiteral(" s%1 ").arg(k));
                if (other)
                    continue;
                l.replace(QLatin1String("@FRONT@"), QString::number(port));
                for (int k = 1; k <= kServers; ++k)
                    l.replace(QStringLiteral("@S%1@").arg(k), QString::number(serverPorts[size_t(k - 1)]));
                cfg << l;
            }
            QFile out(dir.filePath(QStringLiteral("haproxy-%1.cfg").arg(n)));
            if (!out.open(QIODevice::WriteOnly) || out.write(cfg.join(QLatin1Char('\n')).toUtf8()) < 0)
                return fail(QStringLiteral("haproxy configuration not written"));
            out.close();
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            // -db keeps haproxy in the foreground, so the QProcess child is haproxy itself and
            // terminate() in stop() reaches it.
            p->start(QStringLiteral("haproxy"), {QStringLiteral("-db"), QStringLiteral("-f"), out.fileName()});
            if (!p->waitForStarted(10000) || !answers(port))
                return fail(QStringLiteral("haproxy for %1 servers did not start").arg(n));
            balancers.push_back(std::move(p));
            balancerPorts.push_back(port);
        }
        // One login through the widest balancer serves all runs. The token is later sent to every
        // port, servers:0 included, so a session opened on one server has to be valid on the
        // others as well.
        httplib::Client c("127.0.0.1", balancerPorts.back());
        auto r = c.Post("/rpc/Session", request(QStringLiteral("Login"), {QStringLiteral("DIETISTA"), kPassword}),
                        "application/json");
        if (!r || r->status != 200)
            return fail(QStringLiteral("login failed"));
        token = QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                    .object()
                    .value("result")
                    .toObject()
                    .value("token")
                    .toString()
                    .toStdString();
        return !token.empty() || fail(QStringLiteral("login answered no token"));
    }

    // Balancers go before the servers they forward to, and the servers before the schema, so that
    // none of them is still using its tables when it is dropped. A process that has not ended 15 s
    // after terminate() is killed.
    void stop()
    {
        for (auto *group : {&balancers, &servers})
            for (auto &p : *group) {
                p->terminate();
                if (!p->waitForFinished(15000))
                    p->kill();
                p->waitForFinished(5000);
            }
        if (!schema.isEmpty())
            admin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    }

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    bool admin(const QString &sql)
    {
        bool ok = false;
        {
            // db and the query must be gone before removeDatabase, which warns about a connection
            // still in use; the inner block ends their life in time. The URL's path /db loses its
            // slash to become the database name.
            const QUrl u(base);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
            db.setHostName(u.host());
            db.setPort(u.port(5432));
            db.setUserName(u.userName());
            db.setPassword(u.password());
            db.setDatabaseName(u.path().mid(1));
            ok = db.open() && QSqlQuery(db).exec(sql);
            if (!ok)
                error = db.lastError().text();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
        return ok;
    }
};

Cluster *g_cluster = nullptr;

// servers: 0 straight to the first server, 1..3 through the balancer in front of that many.
void BM_SmallCall(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int port = n == 0 ? g_cluster->serverPorts[0] : g_cluster->balancerPorts[size_t(n - 1)];
    // The function runs in each of the 16 or 64 threads, so every thread has its own connection
    // and latency list and needs no lock.
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(60, 0);
    const std::string body = request(QStringLiteral("GetServPadr"), {"00001", "00001"});
    const httplib::Headers auth{{"Authorization", "Bearer " + g_cluster->token}};
    std::vector<double> lat;
    lat.reserve(200000);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", auth, body, "application/json");
        if (!r || r->status != 200) {
            state.SkipWithError("call failed");
            break;
        }
        lat.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    // Each thread reports its own p99 and kAvgThreads divides their sum by the thread count: a
    // mean of per-thread percentiles, not the percentile of all calls. req_per_s divides the
    // iterations of all threads by wall time, because of UseRealTime.
    state.counters["p99_us"] = benchmark::Counter(percentile(lat, 99), benchmark::Counter::kAvgThreads);
    state.counters["req_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallCall)
    ->ArgName("servers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Threads(16)
    ->Threads(64)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Cluster cluster;
    if (!cluster.start()) {
        std::printf("bench_cluster: %s: nothing measured.\n", qPrintable(cluster.error));
        cluster.stop();
        // The exit code stays 0, so a machine without PostgreSQL or haproxy does not count as a
        // failure.
        return 0;
    }
    g_cluster = &cluster;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cluster.stop();
    return 0;
}
