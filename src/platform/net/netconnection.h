#pragma once
// TNetConnection: the connection component. call() sends one JSON-RPC 2.0 request with
// positional params to the remote object named by ServerName, through a transport.

#include "core/wirereader.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace fsm {

// What actually carries a call. Implementations: HTTP keep-alive (HttpTransport),
// in-process dispatch (InProcessTransport), and the recording fake for tests (FakeTransport).
class RpcTransport {
public:
    virtual ~RpcTransport() = default;
    virtual void open(const QString &host, int port) = 0;   // may throw
    virtual void close() = 0;
    // Answers the JSON-RPC result; throws RpcError for a JSON-RPC error answer and
    // std::runtime_error (Portuguese text) for a dead server, a timeout or a malformed answer.
    virtual QJsonValue call(const QString &serverName, const QString &method, const QJsonArray &params) = 0;
    // The same call, its result kept as the answer's bytes with the packets of its result
    // envelopes read straight from them (a big answer); raises exactly what call() raises.
    // A transport without bytes of its own (the in-process dispatch, the tests' fake) answers
    // the value it has, whose packets are then read from the values as before.
    virtual RpcResult callRaw(const QString &serverName, const QString &method, const QJsonArray &params)
    {
        return RpcResult(call(serverName, method, params));
    }
};

class RpcError : public std::runtime_error {
public:
    RpcError(int code, const QString &message)
        : std::runtime_error(message.toStdString()), code(code) {}
    int code;
};

class TNetConnection;

// The server interface of a connection: AppServer().call("GetCardapio", {...}).
class AppServerProxy {
public:
    explicit AppServerProxy(TNetConnection &c) : m_conn(c) {}
    // Arguments: QString, int/qint64, double, bool, QDate/QDateTime (sent as ISO text),
    // QVariantList (JSON array), QJsonValue/QJsonObject (as is), null QVariant (null).
    QJsonValue call(const QString &method, const QVariantList &args = {});
    // The same call for a big answer: its packets read straight from the answer's bytes
    // (CheckResultPacket takes them out).
    RpcResult callRaw(const QString &method, const QVariantList &args = {});
private:
    TNetConnection &m_conn;
};

class TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject *parent = nullptr, const QString &name = {});
    ~TNetConnection() override;

    QString ServerName;
    // Kept as the module sets it. A synchronous call has no other way to report a failure,
    // so a failed connect or call always raises at its call site, whatever the flag says:
    // std::runtime_error with a Portuguese text, or RpcError for a refused call; the
    // platform's guard shows it. After a failed call the connection stays connected and the
    // next call opens a new socket.
    bool ThrowException = false;
    // Runs just before each connect (the module sets host and port from WebURL/WebPort).
    std::function<void(TNetConnection &)> BeforeConnect;
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 8088;

    bool Connected() const { return m_connected; }
    void setConnected(bool on);  // connecting runs BeforeConnect, then opens the transport
    void Open() { setConnected(true); }
    void Close() { setConnected(false); }
    AppServerProxy AppServer() { return AppServerProxy(*this); }

    // The transport used by every connection created afterwards (tests install a fake or
    // an in-process one); by default the HTTP transport with the context's session token.
    using TransportFactory = std::function<std::unique_ptr<RpcTransport>()>;
    static void setTransportFactory(TransportFactory f);  // empty restores HTTP
    static TransportFactory transportFactory();

    QJsonValue invoke(const QString &method, const QJsonArray &params);
    RpcResult invokeRaw(const QString &method, const QJsonArray &params);

signals:
    void connectedChanged(bool connected);

private:
    void checkOpen(const QString &method) const;
    bool m_connected = false;
    std::unique_ptr<RpcTransport> m_transport;
};

QJsonValue toJsonArg(const QVariant &v);

// The packet of element i of an answer, a result envelope: what
// Packet::fromJson(CheckResultServ(answer.at(i)).toObject()) gives (the server's refusal
// shown and EAbort), the packet read straight from the answer's bytes when it can be.
Packet CheckResultPacket(const RpcResult &answer, qsizetype i);

} // namespace fsm
