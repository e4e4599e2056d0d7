/*
 * Sends each remote call as an HTTP POST with a JSON-RPC body and turns the answer into a value or
 * an exception. open() checks the address and prepares the client, exchange() sends the request
 * and repeats it after passing failures, and the two read functions judge the status, the error
 * and the identifier of what came back. Login and logout run over short-lived transports of their
 * own; login fills the shared context, from which later calls take their token.
 */
#include "platform/net/transport_http.h"

#include "platform/services/context.h"
#include "core/envelope.h"
#include "core/rpc.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <httplib.h>

namespace fsm {

namespace {

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString where(const QString &host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// A call that failed on the way (the server went away, the balancer found no server for
// it) is sent again, with the same key, after a short pause: three attempts in all.
constexpr int kCallAttempts = 3;
// One pause for each gap between attempts: 150 ms after the first, 600 ms after the second.
// Raising kCallAttempts needs another entry here, or the index runs past the end.
constexpr unsigned long kRetryPauseMs[] = {150, 600};

// httplib takes seconds and microseconds apart: 2500 ms becomes 2 s and 500000 µs. The member
// pointer selects which of the client's timeouts is set.
void setTimeout(httplib::Client &c, void (httplib::Client::*set)(time_t, time_t), int ms)
{
    (c.*set)(ms / 1000, (ms % 1000) * 1000);
}

} // namespace

struct HttpTransport::Impl {
    // Null until an open() succeeds and again after close(); exchange() refuses to call while it
    // is null.
    std::unique_ptr<httplib::Client> client;
};

HttpTransport::HttpTransport(int connectTimeoutMs, int callTimeoutMs)
    : d(std::make_unique<Impl>()), m_connectTimeoutMs(connectTimeoutMs), m_callTimeoutMs(callTimeoutMs)
{
}

// Defined here because destroying the Impl needs its complete type.
HttpTransport::~HttpTransport() = default;

void HttpTransport::open(const QString &host, int port)
{
    // WebURL is a host name or address, or a URL with its scheme ("https://cozinha.example")
    QString h = host.trimmed();
    // A bare host name means plain http. With a scheme in front, the scheme is lower-cased and the
    // slashes at the end are dropped.
    QString scheme = QStringLiteral("http");
    if (h.contains(QLatin1String("://"))) {
        scheme = h.section(QLatin1String("://"), 0, 0).toLower();
        h = h.section(QLatin1String("://"), 1);
        while (h.endsWith(QLatin1Char('/')))
            h.chop(1);
    }
    // A slash still present means a path, which is refused because exchange() builds the path
    // itself. Without a scheme nothing was trimmed, so "srv/" is refused too.
    if (h.isEmpty() || h.contains(QLatin1Char('/')) || port <= 0 || port > 65535
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw failure(QStringLiteral("Endereço do servidor inválido: \"%1:%2\".").arg(host).arg(port));
    m_host = h;
    m_port = port;
    // A positive timeout given to the constructor wins over the context's. The result is stored
    // back, so opening this object again keeps the same limits, and exchange() compares against
    // the call limit in force.
    const int connectMs = m_connectTimeoutMs > 0 ? m_connectTimeoutMs : context().ConnectTimeoutMs;
    const int callMs = m_callTimeoutMs > 0 ? m_callTimeoutMs : context().CallTimeoutMs;
    m_connectTimeoutMs = connectMs;
    m_callTimeoutMs = callMs;
    // The socket itself opens on the first call and stays open (keep-alive) until close().
    auto c = std::make_unique<httplib::Client>(QStringLiteral("%1://%2:%3").arg(scheme, h).arg(port).toStdString());
    if (!c->is_valid())
        throw failure(QStringLiteral("Endereço do servidor inválido: \"%1:%2\".").arg(host).arg(port));
    if (scheme == QLatin1String("https")) {
        // A certificate that fails this check comes back from the first call as an SSL error,
        // which exchange() reports without repeating. The context's CA file, when set, is what the
        // server's certificate is checked against.
        c->enable_server_certificate_verification(true);
        const QString ca = context().TlsCaFile;
        if (!ca.isEmpty())
            c->set_ca_cert_path(ca.toStdString());
    }
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    setTimeout(*c, &httplib::Client::set_connection_timeout, connectMs);
    setTimeout(*c, &httplib::Client::set_read_timeout, callMs);
    setTimeout(*c, &httplib::Client::set_write_timeout, callMs);
    // Stored only once fully configured, so an exception above leaves the previous client in
    // place.
    d->client = std::move(c);
}

void HttpTransport::close()
{
    if (d->client)
        d->client->stop();
    d->client.reset();
}

QJsonValue HttpTransport::call(const QString &serverName, const QString &method, const QJsonArray &params)
{
    const Answer a = exchange(serverName, method, params);
    return readRpcAnswer(a.body, a.status, a.id, method, a.at);
}

RpcResult HttpTransport::callRaw(const QString &serverName, const QString &method, const QJsonArray &params)
{
    const Answer a = exchange(serverName, method, params);
    return readRpcResult(a.body, a.status, a.id, method, a.at);
}

// Leaves the loop either with an answer, whatever it says, or with an exception. The JSON-RPC
// content is judged by the read functions, not here.
HttpTransport::Answer HttpTransport::exchange(const QString &serverName, const QString &method, const QJsonArray &params)
{
    if (!d->client)
        throw failure(QStringLiteral("A conexão com o servidor não está aberta: a chamada %1 não foi feita.").arg(method));

    // Drawn once per call and shared by its attempts, so the answer to any of them matches when
    // the identifier is compared.
    const qint64 id = m_nextId++;
    RpcRequest request;
    request.method = method;
    request.params = params;
    request.id = id;
    const QByteArray body = request.toJsonBytes();
    // Encoding keeps a slash or space in the name from changing the path; dots stay, so
    // Pla10100.rdmCicloCard goes out unchanged.
    const std::string path = "/rpc/" + QUrl::toPercentEncoding(serverName, ".").toStdString();

    httplib::Headers headers;
    // With m_ownToken set, m_token counts even when empty, and then no Authorization header is
    // sent. Otherwise the context is read on each call, so a new login takes effect without
    // reopening the connection.
    const QString token = m_ownToken ? m_token : context().SessionToken;
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    headers.emplace("Accept-Language", acceptLanguage().toStdString());
    headers.emplace("Accept", "application/json");

    // Every attempt of this call carries one key: a server that finds the key among the
    // writes already made (by any server on the database) answers what the first attempt
    // answered instead of writing twice, so a call whose answer was lost can be sent again.
    headers.emplace("Idempotency-Key", newCallKey().toStdString());

    const QString at = where(m_host, m_port);
    for (int attempt = 0;; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        httplib::Result res = d->client->Post(path, headers, body.constData(), size_t(body.size()), "application/json");
        // Filled only by failures worth another attempt; the other branches throw or return at
        // once.
        QString failed; // the text of a failure that another attempt may get past
        if (!res) {
            const httplib::Error e = res.error();
            if (e == httplib::Error::SSLConnection || e == httplib::Error::SSLServerVerification
                || e == httplib::Error::SSLLoadingCerts)
                throw failure(
                    QStringLiteral(
                        "Não foi possível estabelecer uma conexão segura com o servidor %1 (certificado recusado).")
                        .arg(at));
            // httplib reports Read both for a timeout and for a dropped connection, so the elapsed
            // time tells them apart. With a limit of 30000 ms, an error at 29950 ms or later is a
            // timeout and ends the call; an earlier one counts as an interruption and is sent
            // again. The 50 ms absorb small timing differences.
            if (e == httplib::Error::Read && clock.elapsed() + 50 >= m_callTimeoutMs)
                throw failure(
                    QStringLiteral("O servidor %1 não respondeu em %2 segundos (chamada %3).")
                        .arg(at,
                             context().locale.toString(m_callTimeoutMs / 1000.0, 'f', m_callTimeoutMs % 1000 ? 1 : 0),
                             method));
            // Not repeated, as each further attempt could cost the full connection timeout again;
            // a connection that fails sooner, below, is.
            if (e == httplib::Error::ConnectionTimeout)
                throw failure(QStringLiteral("Não foi possível conectar ao servidor %1.").arg(at));
            if (e == httplib::Error::Connection)
                failed = QStringLiteral("Não foi possível conectar ao servidor %1.").arg(at);
            else if (e == httplib::Error::Read || e == httplib::Error::Write)
                failed = QStringLiteral("A conexão com o servidor %1 foi interrompida durante a chamada %2.")
                             .arg(at, method);
            else
                throw failure(QStringLiteral("Falha na comunicação com o servidor %1 (chamada %2: %3).")
                                  .arg(at, method, QString::fromStdString(httplib::to_string(e))));
        } else if (balancerGaveUp(res->status, res->body)) {
            failed = QStringLiteral("O servidor %1 recusou a chamada %2 (HTTP %3).").arg(at, method).arg(res->status);
        } else {
            // Other statuses, such as 401 or 500, are returned as well, since their body may hold
            // a JSON-RPC error with a better text.
            return Answer{QByteArray::fromStdString(res->body), res->status, id, at};
        }
        // Attempts count from 0, so the third one (attempt 2) throws the text of its own failure
        // and never reaches the pause table.
        if (attempt + 1 >= kCallAttempts)
            throw failure(failed);
        // a balancer takes a moment to see that a server went away
        QThread::msleep(kRetryPauseMs[attempt]);
    }
}

bool balancerGaveUp(int httpStatus, const std::string &body)
{
    // Only these gateway statuses can mean that no server took the call. A 503 with an HTML page
    // answers true, while a 503 with a well-formed JSON-RPC body answers false and goes to the
    // caller.
    if (httpStatus != 502 && httpStatus != 503 && httpStatus != 504)
        return false;
    // the application server's own 503 (busy) is a JSON-RPC answer: shown, not repeated
    try {
        // Parsed only to see whether it throws; the result is dropped.
        RpcResponse::fromJsonBytes(QByteArray::fromStdString(body));
        return false;
    } catch (const RpcFormatError &) {
        return true;
    }
}

QString newCallKey()
{
    // Four 32-bit words give 16 bytes, hence a key of 32 hex digits. The system generator makes a
    // repeat between calls or clients practically impossible, which matters because an equal key
    // would be taken for the same call.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString acceptLanguage()
{
    // "pt-BR": QLocale::bcp47Name() drops the territory of a language's main country
    return context().locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The order of the checks decides which message the user sees: the server's own error first, then
// the HTTP status, then a malformed body, and last an identifier that is not the one sent.
QJsonValue readRpcAnswer(const QByteArray &body, int httpStatus, qint64 id, const QString &method, const QString &at)
{
    RpcResponse answer;
    bool isRpc = true;
    try {
        answer = RpcResponse::fromJsonBytes(body);
    } catch (const RpcFormatError &) {
        // Not raised yet: under a status other than 200, that status explains more than the
        // unreadable body.
        isRpc = false;
    }
    // a JSON-RPC error counts whatever the HTTP status (401 for a session that expired)
    if (isRpc && answer.isError) {
        QString msg = answer.message.trimmed();
        if (msg.isEmpty())
            msg = QStringLiteral("O servidor recusou a chamada %1 (código %2).").arg(method).arg(answer.code);
        throw RpcError(answer.code, msg);
    }
    if (httpStatus != 200)
        throw failure(QStringLiteral("O servidor %1 recusou a chamada %2 (HTTP %3).").arg(at, method).arg(httpStatus));
    if (!isRpc)
        throw failure(QStringLiteral("Resposta inválida do servidor %1 para a chamada %2.").arg(at, method));
    // A missing or non-integer identifier reads as -1 here.
    if (answer.id.toInteger(-1) != id)
        throw failure(QStringLiteral("Resposta inválida do servidor %1 para a chamada %2 (identificador trocado).").arg(at, method));
    return answer.result;
}

RpcResult readRpcResult(const QByteArray &body, int httpStatus, qint64 id, const QString &method, const QString &at)
{
    // Any other status ends in an exception, so the byte reader is tried only for 200. When it
    // gives nothing, the body is parsed again from the start below, which also raises the error if
    // there is one.
    if (httpStatus == 200) {
        if (std::optional<RpcResult> r = RpcResult::fromResponseBytes(body, id))
            return std::move(*r);
    }
    // an error answer, or a form the byte reader leaves to the JSON-value road
    return RpcResult(readRpcAnswer(body, httpStatus, id, method, at));
}

void sessionLogin(const QString &host, int port, const QString &operador, const QString &password)
{
    HttpTransport t;
    // Logging in must not carry the token of an earlier session from the context.
    t.setToken(QString());
    t.open(host, port);
    QJsonValue r = t.call(QStringLiteral("Session"), QStringLiteral("Login"), QJsonArray{operador, password});
    t.close();
    // The answer may come bare or inside a result envelope; a refusal in the envelope is raised
    // with the server's text.
    if (ResultEnvelope::isEnvelope(r)) {
        const ResultEnvelope e = ResultEnvelope::fromJson(r);
        if (!e.ok)
            throw std::runtime_error(e.error.toStdString());
        r = e.data;
    }
    const QJsonObject o = r.toObject();
    const QString token = o.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        throw failure(QStringLiteral("Resposta inválida do servidor %1 ao entrar no sistema.").arg(where(host, port)));
    // The context is written only after a token has arrived, so a failed login leaves the earlier
    // session's data untouched.
    Context &c = context();
    c.WebURL = host;
    c.WebPort = port;
    c.SessionToken = token;
    // Falls back to the name typed when the server sends none.
    c.Operador = o.value(QStringLiteral("Operador")).toString(operador);
    c.NmOperador = o.value(QStringLiteral("NMOPERADOR")).toString(o.value(QStringLiteral("NmOperador")).toString());
    c.FiliProc = o.value(QStringLiteral("FiliProc")).toString();
    const QJsonValue mf = o.value(QStringLiteral("ModuFili"));
    // Accepts a JSON boolean or the text "S" in either case; any other text counts as false.
    c.ModuFili = mf.isBool() ? mf.toBool() : (mf.toString().compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0);
}

void sessionLogout()
{
    Context &c = context();
    if (c.SessionToken.isEmpty())
        return;
    try {
        // The 0 takes the connect timeout from the context, and the same value also limits the
        // wait for the answer, so leaving is not held up for a full call timeout.
        HttpTransport t(0, c.ConnectTimeoutMs);
        t.setToken(c.SessionToken);
        t.open(c.WebURL, c.WebPort);
        t.call(QStringLiteral("Session"), QStringLiteral("Logout"), QJsonArray{});
        t.close();
    } catch (...) {
        // the session expires on the server by itself
    }
    // Reached even when the server could not be told, so later calls stop sending the token.
    c.SessionToken.clear();
}

} // namespace fsm
