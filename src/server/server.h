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
#include <atomic>
#include <memory>

namespace fsm::server {

// Bounds of one request body.
struct RpcLimits {
    int maxBatch = 50;                  // calls in a batch; beyond it the whole batch is refused
    qint64 maxAnswer = 64ll << 20;      // bytes of a request's answer (a batch's answers together)
};

// Where a request came from, as the HTTP layer knows it.
struct RequestOrigin {
    QString clientAddress;                        // for the login throttle
    const std::atomic<bool> *clientGone = nullptr;   // set when the client's socket closed
    // The client's key of this request (Idempotency-Key): sent again with the same key, a
    // call that wrote is not run a second time, on this server or another one on the database.
    QString callKey;
};

// What the HTTP endpoint hands a whole request to: the application server (or, to measure
// the HTTP layer alone, a benchmark's echo).
class RpcHandler {
public:
    virtual ~RpcHandler() = default;
    virtual QByteArray handleRpc(const QString &serverName, const QByteArray &body, const QString &bearerToken,
                                 const QString &acceptLanguage, const RequestOrigin &origin) = 0;
    virtual bool healthy() = 0;
};

class Server : public RpcHandler {
public:
    // Opens the database and brings its schema up to date (migrations).
    explicit Server(const QString &databaseUrl);
    ~Server();

    Storage &storage() { return *m_storage; }
    MethodTable &methods() { return m_methods; }
    void setLimits(const RpcLimits &l) { m_limits = l; }
    const RpcLimits &limits() const { return m_limits; }

    // One POST /rpc/<serverName> body (a request or a batch). Answers the response body;
    // empty when nothing is to be answered (notifications only).
    QByteArray handleRpc(const QString &serverName, const QByteArray &body, const QString &bearerToken,
                         const QString &acceptLanguage = {}, const RequestOrigin &origin = {}) override;

    // One call in process, for tests of the client side: the result, or RpcFault.
    QJsonValue dispatch(const QString &serverName, const QString &method, const QJsonArray &params,
                        const QString &token = {}, const QLocale &locale = QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Logs in and answers the session token (RpcFault -32001 on a wrong password).
    QString login(const QString &operatorCode, const QString &password);

    bool healthy() override;     // the database answers

private:
    struct Request;
    // One request of the body; *budget is what is left of the answer's bytes.
    QByteArray handleOne(const Request &r, const QByteArray &raw, const QJsonValue &request, qint64 *budget);
    Reply call(const QString &serverName, const QString &method, const QJsonArray &params, const QString &token,
               const QLocale &locale, const QString &clientAddress = {}, bool inBatch = false,
               const QString &callKey = {});
    // The answer a first attempt of the call gave, when it wrote and got to record it.
    Reply earlierAnswer(Db &db, const QString &method, const QString &callKey, const QString &operatorCode);

    std::unique_ptr<Storage> m_storage;
    MethodTable m_methods;
    RpcLimits m_limits;
};

QLocale localeFromAcceptLanguage(const QString &header);

} // namespace fsm::server
