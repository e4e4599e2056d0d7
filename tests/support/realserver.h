#pragma once
// A real application server on loopback with the demo data, in this process: the server on
// a temporary SQLite file, its HTTP endpoint on a free port served by a thread, and (unless
// asked not to) the demo operator logged in. Going out of scope stops it and clears the
// session from the context. The client's queries then go to it through the platform's lookup
// source (with the local copy in the user's cache folder). Tests that use it link
// fsmserverlib and Qt6::Sql.
//
//   fsm::test::RealServer real(QStringLiteral("senha-de-teste"));
//   QVERIFY2(real.ok(), qPrintable(real.error()));
//   real.value("SELECT COUNT(*) FROM CARDADIA")   // read straight from the server's file

#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"

#include "platform/services/context.h"
#include "platform/net/lookups.h"
#include "platform/net/query.h"
#include "platform/net/transport_http.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <thread>

namespace fsm::test {

class RealServer {
public:
    struct Options {
        bool login = true;            // log the demo operator in (sessionLogin)
        bool clientDatabase = true;   // the client's lookups go to this server (the platform's own lookup source)
    };

    explicit RealServer(const QString &password) : RealServer(password, Options()) {}
    RealServer(const QString &password, Options options) : m_password(password), m_options(options)
    {
        const QString file = m_dir.filePath(QStringLiteral("fsm.sqlite"));
        m_app = std::make_unique<fsm::server::Server>(QStringLiteral("sqlite:") + file);
        fsm::server::DemoOptions demo;
        demo.password = password;
        fsm::server::loadDemoData(m_app->storage().db(), demo);
        fsm::server::HttpOptions http;
        http.port = 0;
        http.threads = 2;
        m_endpoint = std::make_unique<fsm::server::HttpServer>(*m_app, http);
        m_bound = m_endpoint->bind();
        if (!m_bound)
            return;
        m_serving = std::thread([this] { m_endpoint->run(); });
        if (options.login)
            fsm::sessionLogin(QStringLiteral("127.0.0.1"), m_endpoint->port(), QStringLiteral("DIETISTA"), password);
        if (options.clientDatabase) {
            fsm::LookupSource::install(nullptr);
            // the client's local copy lives and goes with this server's folder
            m_oldCache = qgetenv("XDG_CACHE_HOME");
            qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        }
        m_check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fsmtest-realserver-check"));
        m_check.setDatabaseName(file);
        m_check.open();
    }
    ~RealServer()
    {
        m_check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fsmtest-realserver-check"));
        if (m_options.clientDatabase) {
            fsm::TADOIBQuery::closeConnection();
            m_oldCache.isEmpty() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", m_oldCache);
        }
        if (m_bound) {
            m_endpoint->stop();
            m_serving.join();
        }
        fsm::context().SessionToken.clear();
        fsm::context().WebPort = 8088;
        m_app->storage().closeThisThread();
    }
    RealServer(const RealServer &) = delete;
    RealServer &operator=(const RealServer &) = delete;

    bool ok() const { return m_bound && m_check.isOpen(); }
    QString error() const { return m_endpoint->error(); }
    int port() const { return m_endpoint->port(); }
    QString password() const { return m_password; }
    fsm::server::Server &app() { return *m_app; }

    // The rows of a query on the server's database (read here, outside the server).
    QList<QVariantList> rows(const QString &sql, const QVariantList &params = {}) const
    {
        QSqlQuery q(m_check);
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        QList<QVariantList> out;
        if (!q.exec())
            return out;
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            out << r;
        }
        return out;
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) const
    {
        const auto r = rows(sql, params);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }

private:
    QTemporaryDir m_dir;
    QString m_password;
    Options m_options;
    std::unique_ptr<fsm::server::Server> m_app;
    std::unique_ptr<fsm::server::HttpServer> m_endpoint;
    std::thread m_serving;
    bool m_bound = false;
    QSqlDatabase m_check;
    QByteArray m_oldCache;
};

} // namespace fsm::test
