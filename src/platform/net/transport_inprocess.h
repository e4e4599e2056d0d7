#pragma once
// The in-process transport: calls go straight to the server's code, with no socket in
// between. Two forms: a dispatch function (serverName, method, params) → result, or the
// server's request-body handler, which takes the JSON-RPC request as bytes (with the
// session token and the locale, as the HTTP endpoint passes them) and answers the response
// body, read exactly as an HTTP answer is.

#include "platform/net/netconnection.h"

#include <QByteArray>
#include <functional>

namespace fsm {

class InProcessTransport : public RpcTransport {
public:
    // (serverName, method, params) -> result; throws RpcError for a refused call.
    using Dispatch = std::function<QJsonValue(const QString &, const QString &, const QJsonArray &)>;
    // (serverName, request body, bearer token, Accept-Language) -> response body.
    using BodyHandler = std::function<QByteArray(const QString &, const QByteArray &, const QString &, const QString &)>;

    explicit InProcessTransport(Dispatch dispatch) : m_dispatch(std::move(dispatch)) {}
    explicit InProcessTransport(BodyHandler handler) : m_body(std::move(handler)) {}

    void open(const QString &host, int port) override;
    void close() override { m_open = false; }
    QJsonValue call(const QString &serverName, const QString &method, const QJsonArray &params) override;
    // The request-body form reads the answer's bytes as they came; the dispatch form answers
    // its value.
    RpcResult callRaw(const QString &serverName, const QString &method, const QJsonArray &params) override;

    // Factories for TNetConnection::setTransportFactory.
    static TNetConnection::TransportFactory factory(Dispatch dispatch);
    static TNetConnection::TransportFactory wireFactory(BodyHandler handler);

private:
    void checkOpen(const QString &method) const;
    QByteArray exchange(const QString &serverName, const QString &method, const QJsonArray &params, qint64 &id);

    Dispatch m_dispatch;
    BodyHandler m_body;
    bool m_open = false;
    qint64 m_nextId = 1;
};

} // namespace fsm
