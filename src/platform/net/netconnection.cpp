/*
 * Carries the calls made through an AppServerProxy to the transport of its TNetConnection,
 * converting the arguments to JSON on the way. The connection must be opened first: opening builds
 * a transport from the installed factory, and a call on a closed connection raises before anything
 * is sent. Calls are synchronous, and their errors reach the caller unchanged.
 */
#include "platform/net/netconnection.h"

#include "core/rpc.h"
#include "platform/services/busy.h"
#include "platform/services/errors.h"

#include "platform/net/transport_http.h"

#include <QDate>
#include <QCursor>
#include <QGuiApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace fsm {

namespace {

TNetConnection::TransportFactory &factory()
{
    // A function-local static is built on first use, so a factory can be installed as early as
    // during static initialisation.
    static TNetConnection::TransportFactory f;
    return f;
}

} // namespace

QJsonValue toJsonArg(const QVariant &v)
{
    return rpcArgument(v);
}

QJsonValue AppServerProxy::call(const QString &method, const QVariantList &args)
{
    return m_conn.invoke(method, rpcArguments(args));
}

RpcResult AppServerProxy::callRaw(const QString &method, const QVariantList &args)
{
    return m_conn.invokeRaw(method, rpcArguments(args));
}

Packet CheckResultPacket(const RpcResult &answer, qsizetype i)
{
    // No packet here means only that the bytes did not give one; the value road below then
    // decides, and shows a refusal.
    if (std::optional<Packet> p = answer.envelopePacket(i))
        return std::move(*p);
    return Packet::fromJson(CheckResultServ(answer.at(i), true, 0).toObject());
}

TNetConnection::TNetConnection(QObject *parent, const QString &name)
    : QObject(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
}

TNetConnection::~TNetConnection()
{
    // Closes the transport directly, so no signal leaves a half-destroyed object; an exception
    // escaping a destructor would end the program.
    if (m_transport) {
        try {
            m_transport->close();
        } catch (...) {
        }
    }
}

void TNetConnection::setConnected(bool on)
{
    if (on == m_connected)
        return;
    if (on) {
        // Must run before Host and Port are read below, since it may set them.
        if (BeforeConnect)
            BeforeConnect(*this);
        std::unique_ptr<RpcTransport> t = factory() ? factory()() : std::make_unique<HttpTransport>();
        t->open(Host, Port);  // a failure leaves the connection closed
        m_transport = std::move(t);
        m_connected = true;
    } else {
        // The state is already closed when close() runs, so an exception from it cannot leave the
        // connection marked open.
        std::unique_ptr<RpcTransport> t = std::move(m_transport);
        m_connected = false;
        if (t)
            t->close();
    }
    emit connectedChanged(m_connected);
}

void TNetConnection::setTransportFactory(TransportFactory f)
{
    // Read at each connect: connections already open keep their transport.
    factory() = std::move(f);
}

TNetConnection::TransportFactory TNetConnection::transportFactory()
{
    return factory();
}

void TNetConnection::checkOpen(const QString &method) const
{
    if (!m_connected || !m_transport)
        throw std::runtime_error(QStringLiteral("A conexão com o servidor (%1) não está aberta: a chamada %2 não foi feita.")
                                     .arg(ServerName, method).toStdString());
}

QJsonValue TNetConnection::invoke(const QString &method, const QJsonArray &params)
{
    checkOpen(method);
    // The call blocks the screen: the busy cursor shows it until the answer arrives.
    BusyCursor busy;
    // A failed call leaves the connection open; the transport reconnects on the next call.
    return m_transport->call(ServerName, method, params);
}

RpcResult TNetConnection::invokeRaw(const QString &method, const QJsonArray &params)
{
    checkOpen(method);
    BusyCursor busy;
    return m_transport->callRaw(ServerName, method, params);
}

} // namespace fsm
