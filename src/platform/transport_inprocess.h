#pragma once
// The in-process transport: calls go straight to a dispatch function (the server's method
// table in tests and tools), with no socket in between.

#include "netconnection.h"

#include <functional>

namespace fsm {

class InProcessTransport : public RpcTransport {
public:
    // (serverName, method, params) -> result; throws RpcError for a refused call.
    using Dispatch = std::function<QJsonValue(const QString &, const QString &, const QJsonArray &)>;
    explicit InProcessTransport(Dispatch dispatch) : m_dispatch(std::move(dispatch)) {}

    void open(const QString &host, int port) override;
    void close() override { m_open = false; }
    QJsonValue call(const QString &serverName, const QString &method, const QJsonArray &params) override;

    // A factory for TNetConnection::setTransportFactory.
    static TNetConnection::TransportFactory factory(Dispatch dispatch);

private:
    Dispatch m_dispatch;
    bool m_open = false;
};

} // namespace fsm
