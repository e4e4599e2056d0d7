#pragma once
// The fsm-server program itself as a child process: on a free loopback port, over a new
// demo database in a temporary folder, with the demo operator's password from the
// environment. start() waits until the server answers /health; going out of scope stops
// it (terminate, then kill). Tests that use it link PkgConfig::HTTPLIB and depend on the
// fsm-server target; the program is looked for in FSM_BIN_DIR or beside the test.
//
//   fsm::test::ServerProcess server(QStringLiteral("e2e-Senha"), QStringLiteral("e2e.sqlite"));
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   loginToServer(demoClientSettings(server));   // support/hostclient.h

#include <httplib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fsm::test {

// A loopback port nobody listens on at the moment: bound for an instant, then closed;
// 0 when none could be had.
inline int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class ServerProcess {
public:
    ServerProcess(const QString &password, const QString &databaseFile = QStringLiteral("fsm.sqlite"))
        : m_password(password), m_database(QStringLiteral("sqlite:") + m_dir.filePath(databaseFile))
    {
    }
    // On a database of the caller's (a PostgreSQL URL); an empty one gets the demo data.
    struct Url { QString url; };
    ServerProcess(const QString &password, Url database) : m_password(password), m_database(database.url) {}
    ~ServerProcess() { stop(); }
    // Without --demo: the server opens the database as it is (a customer's, made by fsm-admin).
    void setDemo(bool demo) { m_demo = demo; }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Options the server gets after --listen, --database and --demo.
    void setExtraArguments(const QStringList &args) { m_extra = args; }

    // Starts the server, on another port when the one chosen was taken meanwhile (three
    // tries); true once it answers. error() tells why it did not.
    bool start()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!launch())
                return false;
            if (waitUntilUp())
                return true;
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_error = QStringLiteral("fsm-server did not start");
        return false;
    }

    // The two halves of start(), for several servers starting at once: the process on a port
    // free at the moment, then the wait for its /health.
    bool launch()
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder for the database");
            return false;
        }
        const QString bin = qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath());
        m_port = freeLoopbackPort();
        if (m_port <= 0) {
            m_error = QStringLiteral("no free loopback port");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FSM_DEMO_PASSWORD"), m_password);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(bin + QStringLiteral("/fsm-server"),
                        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                    QStringLiteral("--database"), m_database}
                            + (m_demo ? QStringList{QStringLiteral("--demo")} : QStringList()) + m_extra);
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        return true;
    }

    bool waitUntilUp()
    {
        httplib::Client probe("127.0.0.1", m_port);
        probe.set_connection_timeout(0, 200000);
        for (int i = 0; i < 600 && m_process.state() == QProcess::Running; ++i) {
            auto r = probe.Get("/health");
            if (r && r->status == 200)
                return true;
            QTest::qWait(100);
        }
        m_error = QStringLiteral("fsm-server did not answer on port %1").arg(m_port);
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString password() const { return m_password; }
    QString databaseUrl() const { return m_database; }   // "sqlite:<file>", or the URL given
    QString error() const { return m_error; }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QString m_password;
    QString m_database;
    QProcess m_process;
    int m_port = 0;
    bool m_demo = true;
    QString m_error;
    QStringList m_extra;
};

} // namespace fsm::test
