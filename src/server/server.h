#pragma once
// The application server without its socket: storage, schema, method table and the
// JSON-RPC 2.0 processing of one request body. The HTTP endpoint (httpserver.h) and
// in-process test transports both go through handleRpc/dispatch.

#include "rpc.h"
#include "storage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QLocale>
#include <QString>
#include <memory>

namespace fsm::server {

class Server {
public:
    // Opens the database and brings its schema up to date (migrations).
    explicit Server(const QString &databaseUrl);
    ~Server();

    Storage &storage() { return *m_storage; }
    MethodTable &methods() { return m_methods; }

    // One POST /rpc/<serverName> body (a request or a batch). Answers the response body;
    // empty when nothing is to be answered (notifications only).
    QByteArray handleRpc(const QString &serverName, const QByteArray &body, const QString &bearerToken,
                         const QString &acceptLanguage = {});

    // One call in process, for tests of the client side: the result, or RpcFault.
    QJsonValue dispatch(const QString &serverName, const QString &method, const QJsonArray &params,
                        const QString &token = {}, const QLocale &locale = QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Logs in and answers the session token (RpcFault -32001 on a wrong password).
    QString login(const QString &operatorCode, const QString &password);

    bool healthy();     // the database answers

private:
    QByteArray handleOne(const QString &serverName, const QJsonValue &request, const QString &token,
                         const QLocale &locale);
    Reply call(const QString &serverName, const QString &method, const QJsonArray &params,
               const QString &token, const QLocale &locale);

    std::unique_ptr<Storage> m_storage;
    MethodTable m_methods;
};

QLocale localeFromAcceptLanguage(const QString &header);

} // namespace fsm::server
