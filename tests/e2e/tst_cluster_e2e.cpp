// Several fsm-server processes on one PostgreSQL database behind HAProxy, as a site that
// outgrew one machine runs them: three servers started at once on an empty database (one
// loads the demo data, the others find it), the balancer of deploy/haproxy-cluster.cfg in
// front, checking their /health. A session opened on one server serves calls on the others
// and ends on all of them; wrong passwords counted by different servers hold the operator
// back; two saves of one cell through different servers (the second is told, the first
// stays); one server stopped with SIGTERM while clients keep calling and saving (their calls
// go on through the others, no save is lost or made twice). Skipped, saying why, without a
// PostgreSQL database (FSM_TEST_PG) or haproxy.

#include "support/serverprocess.h"
#include "support/testmain.h"

#include "platform/net/transport_http.h"
#include "platform/services/context.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kCicloCard = QStringLiteral("Pla10100.rdmCicloCard");

// The balancer, on a free loopback port, in front of the given servers (s1, s2, s3).
class Balancer {
public:
    ~Balancer() { stop(); }
    bool start(const std::vector<int> &serverPorts)
    {
        QFile in(qEnvironmentVariable("FSM_SOURCE_DIR") + QStringLiteral("/deploy/haproxy-cluster.cfg"));
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("deploy/haproxy-cluster.cfg: ") + in.errorString();
            return false;
        }
        QString cfg = QString::fromUtf8(in.readAll());
        m_port = fsm::test::freeLoopbackPort();
        cfg.replace(QLatin1String("@FRONT@"), QString::number(m_port));
        for (size_t i = 0; i < serverPorts.size(); ++i)
            cfg.replace(QStringLiteral("@S%1@").arg(i + 1), QString::number(serverPorts[i]));
        QFile out(m_dir.filePath(QStringLiteral("haproxy.cfg")));
        if (!out.open(QIODevice::WriteOnly) || out.write(cfg.toUtf8()) < 0) {
            m_error = QStringLiteral("haproxy.cfg not written");
            return false;
        }
        out.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("haproxy"), {QStringLiteral("-db"), QStringLiteral("-f"), out.fileName()});
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        httplib::Client probe("127.0.0.1", m_port);
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            auto r = probe.Get("/health");
            if (r && r->status == 200)
                return true;
            QTest::qWait(100);
        }
        m_error = QStringLiteral("haproxy did not answer on port %1").arg(m_port);
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// One JSON-RPC call through the balancer, sent to the server it names (the balancer's
// X-Fsm-Servidor rule); the answer and the server that gave it.
struct Answer {
    QJsonObject body;
    QString servedBy;
    QJsonValue result() const { return body.value(QStringLiteral("result")); }
    QString errorText() const
    {
        return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    }
};

// The editor cache's fields, in its order, and one cell of it as the database holds it.
const QStringList kCacheFields = {"CDCARDCICLO",    "CDPADCICLO",        "NRCARDCICLO", "NMTIPOPRAT",
                                  "NRSEQCARDCICLO", "NRORDCNFCICLO",     "CDTIPOPRAT",  "CDFILAUXPRAT",
                                  "CDPRATO",        "VRPECONSCARDCICLO", "NMPRATO"};
struct Cell {
    QString day;
    int seq = 0, order = 0;
    QString type, filAux, dish;
    QJsonArray row(double percent) const
    {
        return QJsonArray{QStringLiteral("00001"),
                          QStringLiteral("00001"),
                          day,
                          QStringLiteral("label"),
                          seq,
                          order,
                          type,
                          filAux,
                          dish,
                          percent,
                          QStringLiteral("nome")};
    }
};

// The save of one cell's percentage, from one value to another, as the editor sends it.
QJsonArray saveOf(const Cell &c, double from, double to)
{
    QJsonArray fields;
    for (const QString &f : kCacheFields)
        fields.append(QJsonObject{{"name", f}, {"type", "string"}, {"size", 0}});
    const QJsonObject change{{"op", "modify"}, {"old", c.row(from)}, {"row", c.row(to)}};
    return QJsonArray{QStringLiteral("DIETISTA"), QJsonObject{{"fields", fields}, {"changes", QJsonArray{change}}}};
}

} // namespace

class TestClusterE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionServesEveryServer();
    void wrongPasswordsCountedByEveryServer();
    void conflictingSavesThroughDifferentServers();
    void serverStoppedWhileClientsCall();

private:
    Answer rpc(const QString &server, const QString &object, const QString &method, const QJsonArray &params,
               const QString &token = {});
    QString login(const QString &server);
    std::vector<Cell> cells(int n, int firstDay);
    double percentOf(const Cell &c);
    bool exec(const QString &sql, const QVariantList &values = {});

    QString m_password = QStringLiteral("cl-Senha-%1").arg(QCoreApplication::applicationPid());
    QString m_schema;
    std::vector<std::unique_ptr<fsm::test::ServerProcess>> m_servers;
    std::unique_ptr<Balancer> m_balancer;
    bool m_ready = false;
};

void TestClusterE2E::initTestCase()
{
    const QString pg = qEnvironmentVariable("FSM_TEST_PG");
    if (pg.isEmpty())
        QSKIP("FSM_TEST_PG is not set (no PostgreSQL database): the cluster test is skipped.");
    if (QStandardPaths::findExecutable(QStringLiteral("haproxy")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("haproxy"), {QStringLiteral("/usr/sbin")}).isEmpty())
        QSKIP("haproxy is not installed (./dev deps installs it): the cluster test is skipped.");

    m_schema = QStringLiteral("cl%1").arg(QCoreApplication::applicationPid());
    const QUrl u(pg);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("cluster"));
    db.setHostName(u.host());
    db.setPort(u.port(5432));
    db.setUserName(u.userName());
    db.setPassword(u.password());
    db.setDatabaseName(u.path().mid(1));
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    QVERIFY(exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema)));
    QVERIFY(exec(QStringLiteral("CREATE SCHEMA %1").arg(m_schema)));
    QVERIFY(exec(QStringLiteral("SET search_path TO %1").arg(m_schema)));
    QUrl url(pg);
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("options"), QStringLiteral("-csearch_path=%1").arg(m_schema));
    url.setQuery(q);

    // All three at once on the empty schema: they take turns at the schema and the demo data.
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<fsm::test::ServerProcess>(m_password, fsm::test::ServerProcess::Url{url.toString()});
        // a few workers each: the suites running beside this one share the database server
        s->setExtraArguments({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("--keep-alive"), QStringLiteral("300"), QStringLiteral("--threads"),
                              QStringLiteral("6")});
        QVERIFY2(s->launch(), qPrintable(s->error()));
        m_servers.push_back(std::move(s));
    }
    for (auto &s : m_servers) {
        QVERIFY2(s->waitUntilUp(), qPrintable(s->error()));
        ports.push_back(s->port());
    }
    QSqlQuery count(db);
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM OPERADOR WHERE CDOPERADOR = 'DIETISTA'")) && count.next());
    QCOMPARE(count.value(0).toInt(), 1); // loaded once

    m_balancer = std::make_unique<Balancer>();
    QVERIFY2(m_balancer->start(ports), qPrintable(m_balancer->error()));
    // each server has passed its health check once
    for (const QString &s : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")})
        QTRY_COMPARE_WITH_TIMEOUT(rpc(s, QStringLiteral("Session"), QStringLiteral("Logout"), {}).servedBy, s, 10000);
    m_ready = true;
}

void TestClusterE2E::cleanupTestCase()
{
    fsm::sessionLogout();
    m_balancer.reset();
    m_servers.clear();
    if (!m_schema.isEmpty())
        exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
    QSqlDatabase::removeDatabase(QStringLiteral("cluster"));
}

bool TestClusterE2E::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cluster")));
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql); // PostgreSQL prepares no schema statements
    } else {
        q.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        ok = q.exec();
    }
    if (!ok) {
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}

Answer TestClusterE2E::rpc(const QString &server, const QString &object, const QString &method,
                           const QJsonArray &params, const QString &token)
{
    httplib::Client c("127.0.0.1", m_balancer->port());
    c.set_read_timeout(30, 0);
    httplib::Headers h{{"X-Fsm-Servidor", server.toStdString()}};
    if (!token.isEmpty())
        h.emplace("Authorization", "Bearer " + token.toStdString());
    const QByteArray body =
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}})
            .toJson(QJsonDocument::Compact);
    auto r = c.Post(("/rpc/" + object).toStdString(), h, body.constData(), size_t(body.size()), "application/json");
    Answer a;
    if (!r)
        return a;
    a.body = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    a.servedBy = QString::fromStdString(r->get_header_value("X-Fsm-Servidor"));
    return a;
}

QString TestClusterE2E::login(const QString &server)
{
    const Answer a =
        rpc(server, QStringLiteral("Session"), QStringLiteral("Login"), {QStringLiteral("DIETISTA"), m_password});
    if (a.servedBy != server)
        return {};
    return a.result().toObject().value(QStringLiteral("token")).toString();
}

// n cells of cycle 00001, pattern 00001 from the day given on, one a day.
std::vector<Cell> TestClusterE2E::cells(int n, int firstDay)
{
    std::vector<Cell> out;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cluster")));
    q.prepare(
        QStringLiteral("SELECT NRCARDCICLO, MIN(NRSEQCARDCICLO) FROM COMPCARDCICLO WHERE CDCARDCICLO = '00001' "
                       "AND CDSERVPADR = '00001' AND NRCARDCICLO >= ? GROUP BY NRCARDCICLO ORDER BY NRCARDCICLO"));
    q.bindValue(0, QStringLiteral("%1").arg(firstDay, 3, 10, QLatin1Char('0')));
    if (!q.exec())
        return out;
    while (q.next() && int(out.size()) < n) {
        QSqlQuery r(QSqlDatabase::database(QStringLiteral("cluster")));
        r.prepare(QStringLiteral(
            "SELECT NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO FROM COMPCARDCICLO WHERE CDCARDCICLO = '00001' "
            "AND CDSERVPADR = '00001' AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?"));
        r.bindValue(0, q.value(0));
        r.bindValue(1, q.value(1));
        if (r.exec() && r.next())
            out.push_back(Cell{q.value(0).toString(), q.value(1).toInt(), r.value(0).toInt(), r.value(1).toString(),
                               r.value(2).toString(), r.value(3).toString()});
    }
    return out;
}

double TestClusterE2E::percentOf(const Cell &c)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cluster")));
    q.prepare(QStringLiteral(
        "SELECT VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE CDCARDCICLO = '00001' AND CDSERVPADR = '00001' "
        "AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?"));
    q.bindValue(0, c.day);
    q.bindValue(1, c.seq);
    return q.exec() && q.next() ? q.value(0).toDouble() : -1;
}

// Opened on s1, the session serves calls on s2 and s3; ended on s2, it is gone on s3 too.
void TestClusterE2E::sessionServesEveryServer()
{
    const QString token = login(QStringLiteral("s1"));
    QCOMPARE(token.size(), 64);
    for (const QString &s : {QStringLiteral("s2"), QStringLiteral("s3")}) {
        const Answer a =
            rpc(s, kCicloCard, QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00001")}, token);
        QCOMPARE(a.servedBy, s);
        QVERIFY2(a.body.contains(QStringLiteral("result")), qPrintable(a.errorText()));
    }
    QCOMPARE(
        rpc(QStringLiteral("s2"), QStringLiteral("Session"), QStringLiteral("Logout"), {}, token).result().toString(),
        QStringLiteral("OK"));
    const Answer after = rpc(QStringLiteral("s3"), kCicloCard, QStringLiteral("GetServPadr"),
                             {QStringLiteral("T"), QStringLiteral("00001")}, token);
    QCOMPARE(after.servedBy, QStringLiteral("s3"));
    QCOMPARE(after.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), -32001);
}

// Three wrong passwords, each on another server: the pair waits, and the next try, the
// right password on the first server, is refused without a password check.
void TestClusterE2E::wrongPasswordsCountedByEveryServer()
{
    const QStringList servers{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    for (const QString &s : servers) {
        const Answer a = rpc(s, QStringLiteral("Session"), QStringLiteral("Login"),
                             {QStringLiteral("NUTRI0002"), QStringLiteral("errada")});
        QCOMPARE(a.errorText(), QStringLiteral("Operador ou senha inválidos."));
    }
    const Answer held = rpc(QStringLiteral("s1"), QStringLiteral("Session"), QStringLiteral("Login"),
                            {QStringLiteral("NUTRI0002"), m_password});
    QVERIFY2(held.errorText().startsWith(QStringLiteral("Muitas tentativas")), qPrintable(held.errorText()));
    QVERIFY(exec(QStringLiteral("DELETE FROM LOGINTENTATIVA")));
}

// Two planners hold the same cell; the first saves through s1, the second through s3: the
// second is told which cell another user changed, and the first one's change stays. Saved
// again from the value now there, the second goes in.
void TestClusterE2E::conflictingSavesThroughDifferentServers()
{
    const std::vector<Cell> one = cells(1, 20);
    QCOMPARE(one.size(), size_t(1));
    const Cell &c = one.front();
    QVERIFY(exec(
        QStringLiteral(
            "UPDATE COMPCARDCICLO SET VRPECONSCARDCICLO = 100 WHERE CDCARDCICLO = '00001' AND CDSERVPADR = '00001' "
            "AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?"),
        {c.day, c.seq}));
    const QString a = login(QStringLiteral("s1")), b = login(QStringLiteral("s3"));
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    const Answer first = rpc(QStringLiteral("s1"), kCicloCard, QStringLiteral("UpdateCache"), saveOf(c, 100, 30), a);
    QCOMPARE(first.result(), QJsonValue(QString()));
    const Answer second = rpc(QStringLiteral("s3"), kCicloCard, QStringLiteral("UpdateCache"), saveOf(c, 100, 40), b);
    QCOMPARE(second.servedBy, QStringLiteral("s3"));
    const QString told = second.result().toString();
    QVERIFY2(told.size() > 10 && told.contains(c.day), qPrintable(told + second.errorText()));
    QCOMPARE(percentOf(c), 30.0);

    QCOMPARE(rpc(QStringLiteral("s3"), kCicloCard, QStringLiteral("UpdateCache"), saveOf(c, 30, 40), b).result(),
             QJsonValue(QString()));
    QCOMPARE(percentOf(c), 40.0);
}

// Clients of the platform's own transport keep reading and saving through the balancer
// while s2 is stopped with SIGTERM: s2 answers what it has begun and stops; every call
// goes through (the balancer places new connections elsewhere, the client sends a call
// whose connection broke again, under its key). Each client toggles its own cell between
// two values, each save stating the value it replaces: a save lost or made twice would be
// refused at the next one, and the end value tells the number of saves made.
void TestClusterE2E::serverStoppedWhileClientsCall()
{
    constexpr int kClients = 12;
    const std::vector<Cell> own = cells(kClients, 1);
    QCOMPARE(int(own.size()), kClients);
    for (const Cell &c : own)
        QVERIFY(exec(QStringLiteral("UPDATE COMPCARDCICLO SET VRPECONSCARDCICLO = 10 WHERE CDCARDCICLO = '00001' "
                                    "AND CDSERVPADR = '00001' AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?"),
                     {c.day, c.seq}));
    try {
        fsm::sessionLogin(QStringLiteral("127.0.0.1"), m_balancer->port(), QStringLiteral("DIETISTA"), m_password);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }

    std::atomic<bool> stop{false};
    std::vector<int> saves(kClients, 0), reads(kClients, 0);
    std::vector<QString> failures(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            fsm::HttpTransport t(2000, 30000);
            try {
                t.open(QStringLiteral("127.0.0.1"), m_balancer->port());
                double value = 10;
                while (!stop.load()) {
                    const QJsonValue padr = t.call(kCicloCard, QStringLiteral("GetServPadr"),
                                                   {QStringLiteral("T"), QStringLiteral("00001")});
                    if (!padr.isObject() && !padr.isArray())
                        throw std::runtime_error("GetServPadr answered no data");
                    ++reads[size_t(i)];
                    const double next = value == 10 ? 20 : 10;
                    const QString r =
                        t.call(kCicloCard, QStringLiteral("UpdateCache"), saveOf(own[size_t(i)], value, next))
                            .toString();
                    if (!r.isEmpty())
                        throw std::runtime_error(r.toStdString());
                    value = next;
                    ++saves[size_t(i)];
                }
            } catch (const std::exception &e) {
                failures[size_t(i)] = QString::fromUtf8(e.what());
            }
            t.close();
        });
    }
    QTest::qWait(1000);
    fsm::test::ServerProcess &s2 = *m_servers[1];
    s2.process().terminate();
    const bool ended = s2.process().waitForFinished(15000);
    QTest::qWait(1500);
    stop = true;
    for (auto &t : clients)
        t.join();
    QVERIFY(ended);
    QCOMPARE(s2.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(s2.process().exitCode(), 0);
    for (int i = 0; i < kClients; ++i) {
        QVERIFY2(failures[size_t(i)].isEmpty(),
                 qPrintable(QStringLiteral("client %1: %2").arg(i).arg(failures[size_t(i)])));
        QVERIFY(saves[size_t(i)] > 5 && reads[size_t(i)] > 5);
        QCOMPARE(percentOf(own[size_t(i)]), saves[size_t(i)] % 2 ? 20.0 : 10.0);
    }
    const Answer gone = rpc(QStringLiteral("s2"), kCicloCard, QStringLiteral("GetServPadr"),
                            {QStringLiteral("T"), QStringLiteral("00001")}, fsm::context().SessionToken);
    QVERIFY2(gone.servedBy != QLatin1String("s2"), "the balancer still sends calls to the stopped server");
}

FSM_TEST_MAIN(TestClusterE2E)
#include "tst_cluster_e2e.moc"
