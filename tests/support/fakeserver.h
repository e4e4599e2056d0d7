#pragma once
// The recording fake server of the tests: every call a TNetConnection makes is recorded
// (server name, method, params, in order) and answered from a script per method (answers
// in order), from a handler, or fails the test when nothing was scripted. While it lives,
// every TNetConnection connects to it.
//
//   fsm::test::FakeServer server;
//   server.answer("GetServPadr", FakeServer::ok(packet));
//   … run the screen …
//   QCOMPARE(server.methods(), QStringList({"GetServPadr"}));
//
// Connections that outlive it fail their calls instead of touching a gone server.

#include "core/envelope.h"
#include "core/packet.h"
#include "platform/net/netconnection.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace fsm::test {

class FakeServer {
public:
    struct Call {
        QString server;
        QString method;
        QJsonArray params;
        QString host;
        int port = 0;
    };
    using Handler = std::function<QJsonValue(const Call &)>;

    FakeServer();   // installs itself as the transport of every new connection
    ~FakeServer();  // restores the HTTP transport
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    // --- script (method names as written)
    void answer(const QString &method, const QJsonValue &result);     // next answer of the method
    void fail(const QString &method, int code, const QString &message); // next call raises RpcError
    void failTransport(const QString &method, const QString &text);    // next call raises runtime_error
    void on(const QString &method, Handler handler);                   // answers every call not scripted otherwise
    void onAny(Handler handler);                                        // the last resort for any method
    void failOpen(const QString &text);  // the next connect fails with that text

    // --- record
    const QList<Call> &calls() const { return m_calls; }
    QStringList methods() const;
    QList<Call> callsOf(const QString &method) const;
    std::optional<Call> lastCall(const QString &method) const;
    int opens() const { return m_opens; }
    int closes() const { return m_closes; }
    int openNow() const { return m_opens - m_closes; }
    int pending() const;  // scripted answers not yet taken
    void reset();

    // --- answers
    static QJsonValue ok(const QJsonValue &data) { return fsm::ResultEnvelope::success(data).toJson(); }
    static QJsonValue ok(const fsm::Packet &packet) { return ok(QJsonValue(packet.toJson())); }
    static QJsonValue error(const QString &text) { return fsm::ResultEnvelope::failure(text).toJson(); }

    // used by the transport
    void opened(const QString &host, int port);
    void closed() { ++m_closes; }
    void attach(class FakeTransport *t) { m_transports.insert(t); }
    void detach(class FakeTransport *t) { m_transports.remove(t); }
    QJsonValue dispatch(const QString &server, const QString &method, const QJsonArray &params,
                        const QString &host, int port);

private:
    struct Scripted {
        enum Kind { Result, Rpc, Transport } kind = Result;
        QJsonValue result;
        int code = 0;
        QString text;
    };
    QList<Call> m_calls;
    QHash<QString, QQueue<Scripted>> m_script;
    QHash<QString, Handler> m_handlers;
    Handler m_any;
    QString m_openFailure;
    QSet<class FakeTransport *> m_transports;
    int m_opens = 0;
    int m_closes = 0;
};

// The transport that carries a connection's calls to a FakeServer.
class FakeTransport : public fsm::RpcTransport {
public:
    explicit FakeTransport(FakeServer &server) : m_server(&server) { server.attach(this); }
    ~FakeTransport() override;
    void serverGone() { m_server = nullptr; }
    void open(const QString &host, int port) override;
    void close() override;
    QJsonValue call(const QString &serverName, const QString &method, const QJsonArray &params) override;
private:
    FakeServer *m_server;
    QString m_host;
    int m_port = 0;
    bool m_open = false;
};

} // namespace fsm::test
