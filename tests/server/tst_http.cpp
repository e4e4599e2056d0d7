// The server over real HTTP on loopback, the fsm-server process itself (options, start,
// clean stop), and a server killed in the middle of a save.

#include "fixture.h"

#include "server/httpserver.h"
#include "server/server.h"
#include "server/storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fsm::server;

namespace {

QString binDir() { return qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath()); }

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

std::string rpcBody(const QString &method, const QJsonArray &params, int id = 1)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", id}})
        .toJson(QJsonDocument::Compact).toStdString();
}

// Everything UpdateCache could change.
QString menuSnapshot(Db &db)
{
    QStringList out;
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRSEQCARDCICLO, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO ORDER BY 1, 2"));
    while (q.next())
        out << q.text(0) + '|' + q.text(1) + '|' + q.text(2) + '|' + (q.isNull(3) ? QString("<null>") : q.text(3));
    return out.join('\n');
}

// An in-process server on a free loopback port, stopped by the destructor.
struct RunningServer {
    explicit RunningServer(const QString &url, qint64 bodyLimit = 32ll << 20)
        : server(url)
    {
        HttpOptions o;
        o.port = 0;
        o.threads = 4;
        o.bodyLimit = bodyLimit;
        http = std::make_unique<HttpServer>(server, o);
        if (!http->bind())
            qFatal("bind failed");
        thread = std::thread([this] { http->run(); });
    }
    ~RunningServer()
    {
        http->stop();
        thread.join();
        server.storage().closeThisThread();
    }
    Server server;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
};

} // namespace

class TstHttp : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TestDatabase> m_tdb;
    std::unique_ptr<RunningServer> m_run;

    std::unique_ptr<httplib::Client> client()
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_run->http->port());
        c->set_keep_alive(true);
        c->set_read_timeout(10, 0);
        return c;
    }

    QJsonValue post(httplib::Client &c, const std::string &body, const QString &token = {}, int *status = nullptr,
                    const char *object = "Pla10100.rdmCicloCard")
    {
        httplib::Headers h;
        if (!token.isEmpty())
            h.emplace("Authorization", "Bearer " + token.toStdString());
        auto r = c.Post((std::string("/rpc/") + object).c_str(), h, body, "application/json");
        if (!r) {
            qWarning() << "no HTTP answer";
            return {};
        }
        if (status) *status = r->status;
        if (r->body.empty()) return QJsonValue(QJsonValue::Undefined);
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r->body));
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }

    QString login(httplib::Client &c)
    {
        const QJsonObject r = post(c, rpcBody("Login", {"OPA", fixture::kPassword}), {}, nullptr, "Session").toObject();
        return r.value("result").toObject().value("token").toString();
    }

private slots:
    void initTestCase()
    {
        m_tdb = std::make_unique<fixture::TestDatabase>(false);
        m_run = std::make_unique<RunningServer>(m_tdb->url(), 1 << 20);
        fixture::load(m_run->server.storage().db());
    }

    void cleanupTestCase()
    {
        m_run.reset();
        m_tdb.reset();
    }

    void health()
    {
        auto c = client();
        auto r = c->Get("/health");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
    }

    void secondServerOnTheSamePortIsRefused()
    {
        // Two servers sharing a port would split the requests between their databases.
        fixture::TestDatabase other(false);
        Server s(other.url());
        HttpOptions o;
        o.port = m_run->http->port();
        o.threads = 1;
        HttpServer second(s, o);
        QVERIFY(!second.bind());
        QVERIFY(second.error().contains(QString::number(o.port)));
        auto r = client()->Get("/health");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        s.storage().closeThisThread();
    }

    void loginAndCallOnOneConnection()
    {
        auto c = client();
        const QString token = login(*c);
        QCOMPARE(token.size(), 64);
        int status = 0;
        const QJsonObject r = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 2), token, &status).toObject();
        QCOMPARE(status, 200);
        QCOMPARE(r.value("id").toInt(), 2);
        QCOMPARE(r.value("result").toObject().value("data").toObject().value("rows").toArray().size(), 7);
        // Same keep-alive connection, server name in other case.
        const QJsonObject r2 = post(*c, rpcBody("GetServPadr", {"T", "00010"}, 3), token, &status, "PLA10100.RDMCICLOCARD").toObject();
        QCOMPARE(r2.value("result").toObject().value("data").toObject().value("rows").toArray().size(), 2);
    }

    void callWithoutToken()
    {
        auto c = client();
        int status = 0;
        const QJsonObject r = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 4), {}, &status).toObject();
        QCOMPARE(status, 200);
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32001);
        QCOMPARE(r.value("id").toInt(), 4);
        const QJsonObject bad = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 5), QString(64, 'f')).toObject();
        QCOMPARE(bad.value("error").toObject().value("code").toInt(), -32001);
    }

    void malformedBody()
    {
        auto c = client();
        const QString token = login(*c);
        const QJsonObject r = post(*c, "{\"jsonrpc\": \"2.0\", \"method\": ", token).toObject();
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32700);
        QVERIFY(r.value("id").isNull());
    }

    void batchAndNotification()
    {
        auto c = client();
        const QString token = login(*c);
        const std::string batch = "[" + rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 10) + "," +
                                  rpcBody("GetServPadr", {"T"}, 11) + "]";
        const QJsonArray r = post(*c, batch, token).toArray();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].toObject().value("id").toInt(), 10);
        QVERIFY(r[0].toObject().contains("result"));
        QCOMPARE(r[1].toObject().value("error").toObject().value("code").toInt(), -32602);
        int status = 0;
        const QJsonValue none = post(*c, "{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":[\"T\",\"00010\"]}", token, &status);
        QCOMPARE(status, 204);
        QVERIFY(none.isUndefined());
    }

    void oversizedBody()
    {
        auto c = client();
        int status = 0;
        const std::string huge = rpcBody("GetServPadr", {QString(2 << 20, 'x'), "00010"});   // over the 1 MiB limit here
        const QJsonObject r = post(*c, huge, {}, &status).toObject();
        QCOMPARE(status, 413);
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32600);
        // The server still answers.
        auto c2 = client();
        auto h = c2->Get("/health");
        QVERIFY(h && h->status == 200);
    }

    void serverProcessOptions()
    {
        QProcess p;
        p.start(binDir() + "/fsm-server", {"--listen", "0.0.0.0:18999", "--database", "sqlite:/nonexistent/x.sqlite"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("--insecure"));
    }

    void serverProcessStartsWithDemoAndStopsCleanly()
    {
        QTemporaryDir dir;
        const int port = freePort();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FSM_DEMO_PASSWORD", "demo-senha-123");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binDir() + "/fsm-server", {"--listen", QString("127.0.0.1:%1").arg(port), "--database",
                                           "sqlite:" + dir.filePath("fsm.sqlite"), "--demo", "--threads", "4"});
        QVERIFY(p.waitForStarted());
        httplib::Client c("127.0.0.1", port);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            auto r = c.Get("/health");
            up = r && r->status == 200;
            if (!up) QThread::msleep(50);
        }
        QVERIFY(up);
        const QJsonObject login = QJsonDocument::fromJson(QByteArray::fromStdString(
            c.Post("/rpc/Session", rpcBody("Login", {"DIETISTA", "demo-senha-123"}), "application/json")->body)).object();
        const std::string token = login.value("result").toObject().value("token").toString().toStdString();
        QCOMPARE(token.size(), size_t(64));
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", {{"Authorization", "Bearer " + token}},
                        rpcBody("Gera_Cardapio", {"00001", "00004", "DIETISTA"}), "application/json");
        QVERIFY(r);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray()[0].toString(),
                 QString("NOT_CONFCARD"));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void serverProcessOverTls()
    {
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        const QString cert = dir.filePath("c.pem"), key = dir.filePath("k.pem");
        QCOMPARE(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                               "-days", "1", "-keyout", key, "-out", cert}), 0);
        const int port = freePort();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binDir() + "/fsm-server", {"--listen", QString("127.0.0.1:%1").arg(port), "--database",
                                           "sqlite:" + dir.filePath("fsm.sqlite"), "--tls-cert", cert, "--tls-key", key});
        QVERIFY(p.waitForStarted());
        httplib::SSLClient c("127.0.0.1", port);
        c.enable_server_certificate_verification(false);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            auto r = c.Get("/health");
            up = r && r->status == 200;
            if (!up) QThread::msleep(50);
        }
        QVERIFY(up);
        // Plain HTTP gets nothing from the TLS port.
        httplib::Client plain("127.0.0.1", port);
        plain.set_read_timeout(2, 0);
        auto r = plain.Get("/health");
        QVERIFY(!r || r->status != 200);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

    void killedInTheMiddleOfASave_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        if (!fixture::pgBaseUrl().isEmpty())
            QTest::newRow("postgresql") << true;
    }
    void killedInTheMiddleOfASave()
    {
        QFETCH(bool, postgres);
        fixture::TestDatabase tdb(postgres);
        QString before;
        {
            Server s(tdb.url());
            fixture::load(s.storage().db());
            before = menuSnapshot(s.storage().db());
            s.storage().closeThisThread();
        }
        QTemporaryDir dir;
        const QString marker = dir.filePath("marker");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(binDir() + "/fsm_server_killhelper", {tdb.url(), marker});
        QVERIFY(p.waitForStarted());
        bool reached = false;
        for (int i = 0; i < 400 && !reached; ++i) {
            reached = QFile::exists(marker);
            if (!reached) QThread::msleep(25);
        }
        QVERIFY2(reached, "the helper never reached the commit");
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        Server s(tdb.url());
        Db &db = s.storage().db();
        QCOMPARE(menuSnapshot(db), before);
        if (!postgres)
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        s.storage().closeThisThread();
        // The same save from a process left alone goes through: the check above saw a real change undone.
        QProcess live;
        live.setProcessChannelMode(QProcess::ForwardedChannels);
        live.start(binDir() + "/fsm_server_killhelper", {tdb.url(), "-"});
        QVERIFY(live.waitForFinished(20000));
        QCOMPARE(live.exitCode(), 0);
        QVERIFY(menuSnapshot(s.storage().db()) != before);
        s.storage().closeThisThread();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TstHttp t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_http.moc"
