#pragma once
// A real fsm-server on loopback with the demo data, for the tools' tests that check what the
// server did with what the screen sent. The client's lookup database is the server's file,
// as in the demo; the demo operator is logged in.

#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"

#include "platform/context.h"
#include "platform/query.h"
#include "platform/transport_http.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <thread>

namespace mainttest {

class RealServer {
public:
    RealServer()
    {
        const QString file = m_dir.filePath(QStringLiteral("fsm.sqlite"));
        m_app = std::make_unique<fsm::server::Server>(QStringLiteral("sqlite:") + file);
        fsm::server::DemoOptions demo;
        demo.password = QStringLiteral("senha-de-teste-manutencao");
        fsm::server::loadDemoData(m_app->storage().db(), demo);
        fsm::server::HttpOptions options;
        options.port = 0;
        options.threads = 2;
        m_endpoint = std::make_unique<fsm::server::HttpServer>(*m_app, options);
        m_bound = m_endpoint->bind();
        if (!m_bound)
            return;
        m_serving = std::thread([this] { m_endpoint->run(); });
        fsm::sessionLogin(QStringLiteral("127.0.0.1"), m_endpoint->port(), QStringLiteral("DIETISTA"), demo.password);
        fsm::context().DatabaseUrl = QStringLiteral("sqlite:") + file;
        fsm::TADOIBQuery::closeConnection();
        m_check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mainttest-check"));
        m_check.setDatabaseName(file);
        m_check.open();
    }
    ~RealServer()
    {
        m_check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("mainttest-check"));
        fsm::TADOIBQuery::closeConnection();
        if (m_bound) {
            m_endpoint->stop();
            m_serving.join();
        }
        fsm::context().SessionToken.clear();
        fsm::context().WebPort = 8088;
        m_app->storage().closeThisThread();
    }
    bool ok() const { return m_bound && m_check.isOpen(); }
    QString error() const { return m_endpoint->error(); }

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
    std::unique_ptr<fsm::server::Server> m_app;
    std::unique_ptr<fsm::server::HttpServer> m_endpoint;
    std::thread m_serving;
    bool m_bound = false;
    QSqlDatabase m_check;
};

} // namespace mainttest
