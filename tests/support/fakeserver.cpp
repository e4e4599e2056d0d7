/*
 * Stands in for a remote server in tests by installing a transport factory that routes connections
 * to this object instead of a socket. A test queues one-shot replies or registers handlers, and a
 * transport must be opened before its calls reach dispatch. There each call is recorded and then
 * answered from the queue, the method's handler or the catch-all, in that order. Transports hold a
 * pointer back to the server and check it before use, since either side may be destroyed first.
 */
#include "fakeserver.h"

#include <QJsonDocument>
#include <QTest>

namespace fsm::test {

FakeServer::FakeServer()
{
    fsm::TNetConnection::setTransportFactory([this] { return std::make_unique<FakeTransport>(*this); });
}

FakeServer::~FakeServer()
{
    // Transports still alive are told before the server's members go away, because their own
    // destructors would otherwise call back into it.
    for (FakeTransport *t : std::as_const(m_transports))
        t->serverGone();
    // The installed factory captures this, so it must not outlive the object.
    fsm::TNetConnection::setTransportFactory({});
}

void FakeServer::answer(const QString &method, const QJsonValue &result)
{
    Scripted s;
    s.result = result;
    m_script[method].enqueue(s);
}

void FakeServer::fail(const QString &method, int code, const QString &message)
{
    Scripted s;
    s.kind = Scripted::Rpc;
    s.code = code;
    s.text = message;
    m_script[method].enqueue(s);
}

void FakeServer::failTransport(const QString &method, const QString &text)
{
    Scripted s;
    s.kind = Scripted::Transport;
    s.text = text;
    m_script[method].enqueue(s);
}

void FakeServer::on(const QString &method, Handler handler)
{
    m_handlers.insert(method, std::move(handler));
}

void FakeServer::onAny(Handler handler)
{
    m_any = std::move(handler);
}

void FakeServer::failOpen(const QString &text)
{
    m_openFailure = text;
}

QStringList FakeServer::methods() const
{
    QStringList out;
    for (const Call &c : m_calls)
        out << c.method;
    return out;
}

QList<FakeServer::Call> FakeServer::callsOf(const QString &method) const
{
    QList<Call> out;
    for (const Call &c : m_calls)
        if (c.method == method)
            out << c;
    return out;
}

std::optional<FakeServer::Call> FakeServer::lastCall(const QString &method) const
{
    // Walks backwards so the newest matching call wins.
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        if (it->method == method)
            return *it;
    return std::nullopt;
}

int FakeServer::pending() const
{
    int n = 0;
    // Counts only unconsumed queued replies; handlers don't count, and a drained queue left in the
    // map adds 0.
    for (const auto &q : m_script)
        n += int(q.size());
    return n;
}

void FakeServer::reset()
{
    // m_transports is left alone, so transports already attached stay connected.
    m_calls.clear();
    m_script.clear();
    m_handlers.clear();
    m_any = {};
    m_openFailure.clear();
    m_opens = m_closes = 0;
}

void FakeServer::opened(const QString &host, int port)
{
    // The failure is used up by one attempt: it is cleared before the throw, so the next open
    // succeeds and only that one is counted.
    if (!m_openFailure.isEmpty()) {
        const QString text = m_openFailure;
        m_openFailure.clear();
        throw std::runtime_error(text.toStdString());
    }
    ++m_opens;
}

QJsonValue FakeServer::dispatch(const QString &server, const QString &method, const QJsonArray &params,
                                const QString &host, int port)
{
    // the params go through their wire form, as over a socket
    const QJsonArray wire = QJsonDocument::fromJson(QJsonDocument(params).toJson(QJsonDocument::Compact)).array();
    const Call call{server, method, wire, host, port};
    // Recorded before any reply is chosen, so calls that end in an exception also show up in the
    // history.
    m_calls.append(call);
    // Queued replies are used in order. After answer("A", 1) and fail("A", 5, "x"), the first call
    // returns 1, the second throws RpcError 5, and a third falls through to the handlers.
    auto it = m_script.find(method);
    if (it != m_script.end() && !it->isEmpty()) {
        const Scripted s = it->dequeue();
        switch (s.kind) {
        case Scripted::Result: return s.result;
        case Scripted::Rpc: throw fsm::RpcError(s.code, s.text);
        case Scripted::Transport: throw std::runtime_error(s.text.toStdString());
        }
    }
    if (const auto h = m_handlers.find(method); h != m_handlers.end())
        return (*h)(call);
    if (m_any)
        return m_any(call);
    const QByteArray msg = QStringLiteral("FakeServer: chamada sem roteiro: %1.%2").arg(server, method).toUtf8();
    qCritical().noquote() << msg;
    // qFail marks the test as failed but returns here, so the throw below is still needed to end
    // the call.
    QTest::qFail(msg.constData(), __FILE__, __LINE__);
    throw fsm::RpcError(-32601, QStringLiteral("Método %1 sem roteiro no servidor de teste.").arg(method));
}

FakeTransport::~FakeTransport()
{
    if (m_server) {
        if (m_open)
            m_server->closed();
        m_server->detach(this);
    }
}

void FakeTransport::open(const QString &host, int port)
{
    if (!m_server)
        throw std::runtime_error("FakeTransport: o servidor de teste já foi encerrado");
    // May throw; m_open then stays unset on a new transport, so its destructor reports no close.
    m_server->opened(host, port);
    m_host = host;
    m_port = port;
    m_open = true;
}

void FakeTransport::close()
{
    if (m_open && m_server)
        m_server->closed();
    // Clearing the flag keeps a repeated close, or the destructor, from reporting the same
    // connection twice.
    m_open = false;
}

QJsonValue FakeTransport::call(const QString &serverName, const QString &method, const QJsonArray &params)
{
    if (!m_open)
        throw std::runtime_error("FakeTransport: chamada com a conexão fechada");
    if (!m_server)
        throw std::runtime_error("FakeTransport: o servidor de teste já foi encerrado");
    return m_server->dispatch(serverName, method, params, m_host, m_port);
}

} // namespace fsm::test
