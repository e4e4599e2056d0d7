#include "platform/net/transport_inprocess.h"

#include "platform/services/context.h"
#include "core/rpc.h"
#include "platform/net/transport_http.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace fsm {

void InProcessTransport::open(const QString &, int)
{
    if (!m_dispatch && !m_body)
        throw std::runtime_error("Servidor interno não configurado.");
    m_open = true;
}

void InProcessTransport::checkOpen(const QString &method) const
{
    if (!m_open)
        throw std::runtime_error(QStringLiteral("A conexão com o servidor não está aberta: a chamada %1 não foi feita.")
                                     .arg(method).toStdString());
}

QByteArray InProcessTransport::exchange(const QString &serverName, const QString &method, const QJsonArray &params,
                                        qint64 &id)
{
    RpcRequest request;
    request.method = method;
    request.params = params;
    request.id = id = m_nextId++;
    return m_body(serverName, request.toJsonBytes(), context().SessionToken, acceptLanguage());
}

RpcResult InProcessTransport::callRaw(const QString &serverName, const QString &method, const QJsonArray &params)
{
    if (!m_body)
        return RpcTransport::callRaw(serverName, method, params);
    checkOpen(method);
    qint64 id = 0;
    const QByteArray answer = exchange(serverName, method, params, id);
    return readRpcResult(answer, 200, id, method, QStringLiteral("interno"));
}

QJsonValue InProcessTransport::call(const QString &serverName, const QString &method, const QJsonArray &params)
{
    checkOpen(method);
    if (m_body) {
        qint64 id = 0;
        const QByteArray answer = exchange(serverName, method, params, id);
        return readRpcAnswer(answer, 200, id, method, QStringLiteral("interno"));
    }
    // Arguments travel through their wire form, as over a socket, so nothing is shared by reference.
    const QJsonArray wire = QJsonDocument::fromJson(QJsonDocument(params).toJson(QJsonDocument::Compact)).array();
    return m_dispatch(serverName, method, wire);
}

TNetConnection::TransportFactory InProcessTransport::factory(Dispatch dispatch)
{
    return [dispatch = std::move(dispatch)] { return std::make_unique<InProcessTransport>(dispatch); };
}

TNetConnection::TransportFactory InProcessTransport::wireFactory(BodyHandler handler)
{
    return [handler = std::move(handler)] { return std::make_unique<InProcessTransport>(handler); };
}

} // namespace fsm
