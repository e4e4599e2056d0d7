#pragma once
// The HTTP transport: JSON-RPC 2.0 over one keep-alive HTTP/1.1 connection that lives while
// the TNetConnection is connected, POST /rpc/<ServerName>, with the session's bearer token
// and the user's locale; and the login that opens the session for the host. A call whose
// connection broke, was refused, or that a balancer could not place is sent again under the
// same Idempotency-Key (the server never runs a keyed call that wrote a second time).

#include "platform/net/netconnection.h"

#include <QString>
#include <memory>
#include <string>

namespace fsm {

class HttpTransport : public RpcTransport {
public:
    // Timeouts in milliseconds; 0 takes the context's ConnectTimeoutMs / CallTimeoutMs.
    explicit HttpTransport(int connectTimeoutMs = 0, int callTimeoutMs = 0);
    ~HttpTransport() override;

    void open(const QString &host, int port) override;
    void close() override;
    QJsonValue call(const QString &serverName, const QString &method, const QJsonArray &params) override;
    RpcResult callRaw(const QString &serverName, const QString &method, const QJsonArray &params) override;

    // Sends the given token instead of the context's (login, logout).
    void setToken(const QString &token) { m_token = token; m_ownToken = true; }

private:
    // One call's answer as it came: the body, the HTTP status, the request's id, the server.
    struct Answer {
        QByteArray body;
        int status = 0;
        qint64 id = 0;
        QString at;
    };
    // Sends the call (again on a broken connection), throws what call() throws on the way.
    Answer exchange(const QString &serverName, const QString &method, const QJsonArray &params);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_host;
    int m_port = 0;
    int m_connectTimeoutMs = 0;
    int m_callTimeoutMs = 0;
    QString m_token;
    bool m_ownToken = false;
    qint64 m_nextId = 1;
};

// The Accept-Language value of the context's locale ("pt-BR").
QString acceptLanguage();
// A new call key (Idempotency-Key): 32 random hexadecimal digits.
QString newCallKey();
// An HTTP answer that is not the application server's: a balancer's 502/503/504 page (the
// server it chose went away, or none is up). The call may be sent again.
bool balancerGaveUp(int httpStatus, const std::string &body);
// The result of a JSON-RPC answer body, or the error it carries: RpcError for a JSON-RPC
// error, std::runtime_error (Portuguese, naming the server `at` and the method) for an HTTP
// error status, a body that is no JSON-RPC response or an answer to another request id.
QJsonValue readRpcAnswer(const QByteArray &body, int httpStatus, qint64 id, const QString &method, const QString &at);
// The same for a big answer: the result kept as the body's bytes with the packets of its
// result envelopes read from them; raises exactly what readRpcAnswer raises.
RpcResult readRpcResult(const QByteArray &body, int httpStatus, qint64 id, const QString &method, const QString &at);

// Calls Session.Login on host:port and fills the context: SessionToken, Operador, NmOperador,
// FiliProc, ModuFili, WebURL and WebPort. Throws RpcError (refused login) or
// std::runtime_error (server unreachable, malformed answer) with a Portuguese text.
void sessionLogin(const QString &host, int port, const QString &operador, const QString &password);
// Ends the context's session on its server (a failure is ignored) and clears the token.
void sessionLogout();

} // namespace fsm
