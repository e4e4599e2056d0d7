/*
 * Answers JSON-RPC 2.0 bodies, single or in batches, by running registered handlers against the
 * database. handleRpc() parses the body and passes each element to handleOne(), which checks its
 * shape and hands it to call(); call() resolves the session, runs the handler and cleans up the
 * connection. Failures inside call() are turned into RpcFault after a rollback, and handleOne()
 * makes error objects of them. A batch shares one answer budget, and a call key lets a repeated
 * write be recognised and given its kept answer instead of running twice. dispatch() and login()
 * enter directly at call().
 */
#include "server.h"
#include "json.h"
#include "methods.h"
#include "migrations.h"
#include "session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>
#include <cstdio>

namespace fsm::server {

namespace {

// The id goes back as the client wrote it (raw JSON text: a number keeps every digit).
QByteArray errorResponse(const QByteArray &id, int code, const QString &message)
{
    JsonWriter w;
    w.beginObject();
    w.key("jsonrpc"); w.string(QStringLiteral("2.0"));
    w.key("error");
    w.beginObject();
    w.key("code"); w.integer(code);
    w.key("message"); w.string(message);
    w.endObject();
    // No id is known when the request could not be read that far; JSON-RPC asks for null in that
    // case.
    w.key("id"); w.raw(id.isEmpty() ? QByteArray("null") : id);
    w.endObject();
    return w.take();
}

// A raw answer is spliced in as bytes, so a large packet is never parsed into a QJson tree on its
// way out.
QByteArray resultResponse(const QByteArray &id, const Reply &r)
{
    JsonWriter w(r.isRaw() ? r.rawBytes().size() + 64 : 256);
    w.beginObject();
    w.key("jsonrpc"); w.string(QStringLiteral("2.0"));
    w.key("result");
    if (r.isRaw()) w.raw(r.rawBytes()); else w.value(r.value());
    w.key("id"); w.raw(id);
    w.endObject();
    return w.take();
}

// One decimal is shown only when the size is not a whole number of MiB: 8388608 gives "8", 1572864
// gives "1.5".
QString mib(qint64 bytes) { return QString::number(double(bytes) / double(1 << 20), 'f', bytes % (1 << 20) ? 1 : 0); }

void logError(const QString &where, const char *what)
{
    std::fprintf(stderr, "fsm-server: %s: %s\n", where.toLocal8Bit().constData(), what);
}

} // namespace

QLocale localeFromAcceptLanguage(const QString &header)
{
    // "pt-BR,pt;q=0.9,en;q=0.8": the first tag wins.
    const QString first = header.section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0).trimmed();
    // Quality weights are ignored. An empty header, "*" and, further down, a tag Qt does not know
    // (which it turns into the C locale) all end as Brazilian Portuguese.
    if (first.isEmpty() || first == QLatin1String("*"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    QLocale l(QString(first).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (l.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

Server::Server(const QString &databaseUrl) : m_storage(std::make_unique<Storage>(databaseUrl))
{
    // The schema must be current before a handler can query it. A failing migration throws out of
    // the constructor, so no server exists on a half-updated schema.
    runMigrations(m_storage->db());
    registerAllMethods(m_methods);
}

Server::~Server() = default;

// Has a side effect that call() builds on: when the probe throws, this thread's connection is
// closed, so the next use opens a new one.
bool Server::healthy()
{
    try {
        return m_storage->db().scalar(QStringLiteral("SELECT 1")).toInt() == 1;
    } catch (const std::exception &) {
        m_storage->closeThisThread();   // reconnect on the next call
        return false;
    }
}

// A call's key: what a client may choose freely, and no more than the column holds.
static bool validCallKey(const QString &key)
{
    if (key.size() < 16 || key.size() > 60)
        return false;
    for (const QChar c : key)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

// Answers kept for a call sent again are this large at most; a larger one is not kept (the
// second attempt is then told the change was made, without its answer).
static constexpr qsizetype kMaxKeptAnswer = 1 << 20;
// Twenty looks with a pause before each but the first: 19 * 100 ms, so a repeated call waits about
// 1.9 s at most, plus the queries.
static constexpr int kAnswerWaits = 20, kAnswerWaitMs = 100;

// Serves a call whose key was already recorded by an earlier attempt. The rollback drops whatever
// this attempt had begun; then the stored answer is polled for and returned as raw JSON. When none
// turns up, the caller gets an error saying the change was already written, because running the
// handler again could apply it twice.
Reply Server::earlierAnswer(Db &db, const QString &method, const QString &callKey, const QString &operatorCode)
{
    db.rollback();
    logError(method, "chamada repetida: já gravada por uma tentativa anterior, que não é executada de novo");
    // The first attempt keeps its answer just after its last commit, which this one waited
    // for: give it a moment to be written.
    for (int wait = 0; wait < kAnswerWaits; ++wait) {
        if (wait > 0)
            QThread::msleep(kAnswerWaitMs);
        auto q = db.query(
            QStringLiteral("SELECT CDOPERADOR, DSRESPOSTA FROM CHAMADA WHERE DSCHAMADA = ? AND NRTRANSACAO = 1"),
            {callKey});
        // No row, or a row recorded for another operator, ends the wait at once: the stored answer
        // goes only to the operator who made the first call.
        if (!q.next() || q.text(0) != operatorCode)
            break;
        // A null means the answer is not stored yet or was too large to keep. The two look the
        // same here, so both use up the full wait.
        if (!q.isNull(1))
            return Reply::raw(q.value(1).toString().toUtf8());
    }
    throw RpcFault(
        rpccode::InternalError,
        QStringLiteral("%1 já foi gravada por uma tentativa anterior desta chamada, que não chegou a responder. "
                       "Confira os dados antes de repetir a operação.")
            .arg(method));
}

// Runs one method and returns its reply, or throws RpcFault. The loop makes at most two attempts;
// a second happens only when the connection could not be opened, or was lost before the handler
// began a write. Each attempt builds a fresh context, so session fields from the first don't carry
// over.
Reply Server::call(const QString &serverName, const QString &method, const QJsonArray &params, const QString &token,
                   const QLocale &locale, const QString &clientAddress, bool inBatch, const QString &callKey)
{
    // Looked up before the session, so an unknown method is reported as such even without a valid
    // token.
    const MethodEntry *m = m_methods.find(serverName, method);
    if (!m)
        throw RpcFault(rpccode::MethodNotFound, QStringLiteral("Método não encontrado: %1.%2").arg(serverName, method));
    const QString where = serverName + QLatin1Char('.') + method;
    // A connection the database dropped (a restart, a failover) is opened again and the call
    // run once more, but only while the call has written nothing: a write whose commit may
    // have landed is never run twice.
    for (int attempt = 0;; ++attempt) {
        CallContext ctx{*m_storage, serverName, method, {}, {}, false, {}, locale, clientAddress, inBatch};
        Db *dbp = nullptr;
        try {
            // Nothing has run yet when opening the connection fails, so trying again is harmless
            // for keyed and writing calls alike.
            dbp = &m_storage->db();
        } catch (const std::exception &e) {
            logError(where, e.what());
            if (attempt == 0)
                continue;
            throw RpcFault(rpccode::InternalError, QStringLiteral("Banco de dados indisponível. Tente novamente."));
        }
        Db &db = *dbp;
        // The counter is compared with this value later to tell whether this attempt began a
        // write, which decides both keeping the answer and repeating the call.
        const quint64 writesBefore = db.writesBegun();
        try {
            if (m->needsSession) {
                const auto s = findSession(db, token);
                if (!s)
                    throw RpcFault(rpccode::NotAuthenticated, QStringLiteral("Sessão inválida ou expirada. Entre novamente no sistema."));
                ctx.operatorCode = s->operatorCode;
                ctx.operatorBranch = s->branch;
                ctx.operatorRestricted = s->restricted;
                ctx.tokenHash = s->tokenHash;
            }
            // Only calls under a session carry a key: a login sent again opens one more session.
            const bool keyed = m->needsSession && !callKey.isEmpty();
            if (keyed)
                db.setCallKey(callKey, ctx.operatorCode);
            // The connection serves later calls too, so the key must come off on every way out,
            // exceptions included. The guard runs while the try block unwinds, before a catch body
            // can reach healthy() and close the connection.
            const auto unkey = qScopeGuard([&] { db.setCallKey({}, {}); });
            Reply r = m->handler(ctx, params);
            // A transaction the handler left open would swallow the next call's work on this
            // connection, so it is undone and logged. The reply still goes out.
            if (db.inTransaction()) {
                db.rollback();
                logError(where, "transação não concluída pelo método; desfeita");
            }
            if (keyed && db.writesBegun() != writesBefore) {
                // The key comes off first, so that storing the answer is not itself taken for a
                // write of the keyed call.
                db.setCallKey({}, {});
                const QByteArray answer = r.bytes();
                try {
                    if (answer.size() <= kMaxKeptAnswer)
                        db.exec(
                            QStringLiteral("UPDATE CHAMADA SET DSRESPOSTA = ? WHERE DSCHAMADA = ? AND NRTRANSACAO = 1"),
                            {QString::fromUtf8(answer), callKey});
                } catch (const DbError &e) {
                    logError(where, e.what()); // answered all the same; a second attempt is told it wrote
                }
            }
            return r;
        } catch (const CallAlreadyApplied &) {
            return earlierAnswer(db, method, callKey, ctx.operatorCode);
        } catch (const RpcFault &) {
            // Already in its final form: only the rollback is added, and code and message reach
            // handleOne() unchanged.
            db.rollback();
            throw;
        } catch (const CallCancelled &e) {
            db.rollback();
            logError(where, e.what());
            throw RpcFault(rpccode::InternalError, QStringLiteral("Chamada interrompida: o cliente desconectou."));
        } catch (const AnswerTooLarge &) {
            db.rollback();
            // The text names the limit for the whole request, although in a batch the budget that
            // ran out may have been smaller because of earlier answers.
            throw RpcFault(rpccode::InternalError,
                           QStringLiteral("A resposta de %1 passa do limite de %2 MiB por requisição; peça menos dados por chamada.")
                               .arg(method, mib(m_limits.maxAnswer)));
        } catch (const DbError &e) {
            db.rollback();
            logError(where, e.what());
            // Read before healthy(), which may close the connection that db refers to.
            const bool wrote = db.writesBegun() != writesBefore;
            // Tells a failed statement from a lost connection. After a constraint violation, for
            // instance, the probe still succeeds, and the call ends with the general database
            // error below without a second attempt.
            if (!healthy()) {   // the connection is gone (healthy() dropped it)
                if (attempt == 0 && !wrote) {
                    logError(where, "conexão com o banco de dados reaberta; chamada repetida");
                    continue;
                }
                // With the connection lost in the middle of a write, the server cannot know
                // whether the commit landed, so the user is told to check instead of simply to try
                // again.
                if (wrote)
                    throw RpcFault(rpccode::InternalError,
                                   QStringLiteral("A conexão com o banco de dados caiu durante %1: a alteração pode ter sido "
                                                  "gravada ou não. Confira os dados antes de repetir a operação.").arg(method));
                throw RpcFault(rpccode::InternalError, QStringLiteral("Banco de dados indisponível. Tente novamente."));
            }
            throw RpcFault(rpccode::InternalError, QStringLiteral("Erro no banco de dados ao executar %1.").arg(method));
        } catch (const std::exception &e) {
            // Must stay the last catch: RpcFault, CallCancelled and AnswerTooLarge derive from
            // std::runtime_error and would be caught here if it came earlier.
            db.rollback();
            logError(where, e.what());
            throw RpcFault(rpccode::InternalError, QStringLiteral("Erro interno do servidor ao executar %1.").arg(method));
        }
    }
}

// What the elements of one HTTP request share; handleRpc() fills it once and, for a batch, changes
// only inBatch and the call key.
struct Server::Request {
    QString serverName;
    QString token;
    QLocale locale;
    RequestOrigin origin;
    bool inBatch = false;
    QString callKey; // of this call: the request's, with the call's place in a batch
};

// Returns the response bytes, or nothing for a well-formed notification. raw is the element's own
// JSON text, needed for the id, and request the same element parsed. budget is what the whole
// request may still send.
QByteArray Server::handleOne(const Request &req, const QByteArray &raw, const QJsonValue &request, qint64 *budget)
{
    if (!request.isObject())
        return errorResponse({}, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
    const QJsonObject o = request.toObject();
    // Presence decides, not the value: "id": null still gets an answer, while a request without
    // the member is a notification.
    const bool hasId = o.contains(QStringLiteral("id"));
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (hasId && !(id.isString() || id.isDouble() || id.isNull()))
        return errorResponse({}, rpccode::InvalidRequest, QStringLiteral("Identificador da requisição inválido."));
    const QByteArray rawId = hasId ? rawMember(raw, QStringLiteral("id")) : QByteArray();
    const QJsonValue method = o.value(QStringLiteral("method"));
    const QJsonValue params = o.value(QStringLiteral("params"));
    // Absent params pass and later become an empty list. An object passes as well, since JSON-RPC
    // allows it, and is refused inside the try as invalid parameters. A malformed request is
    // answered even without an id, with null in its place.
    if (o.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !method.isString()
        || !(params.isUndefined() || params.isArray() || params.isObject()))
        return errorResponse(rawId, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
    try {
        if (params.isObject())
            throw RpcFault(rpccode::InvalidParams, QStringLiteral("Os parâmetros devem ser posicionais (uma lista)."));
        // The handler sees what the batch has left, not the full limit, and the scope ends with
        // the try block, so nothing lingers on the thread.
        CallBoundsScope bounds({req.origin.clientGone, *budget});
        Reply r = call(req.serverName, method.toString(), params.toArray(), req.token, req.locale,
                       req.origin.clientAddress, req.inBatch, req.callKey);
        if (!hasId)
            return {};
        QByteArray out = resultResponse(rawId, r);
        // Measured again on the finished response, because a reply built as a plain value need not
        // have met checkCallBounds(), and the envelope counts too. With 100 bytes left, an answer
        // of 60 leaves 40 for the next element; error responses are not charged.
        if (out.size() > *budget)
            throw RpcFault(rpccode::InternalError,
                           QStringLiteral("A resposta de %1 passa do limite de %2 MiB por requisição; peça menos dados por chamada.")
                               .arg(method.toString(), mib(m_limits.maxAnswer)));
        *budget -= out.size();
        return out;
    } catch (const RpcFault &f) {
        return hasId ? errorResponse(rawId, f.code, f.message()) : QByteArray();
    }
}

// Empty bytes mean there is nothing to send: a notification, a batch made only of notifications,
// or a client that left during a batch.
QByteArray Server::handleRpc(const QString &serverName, const QByteArray &body, const QString &bearerToken,
                             const QString &acceptLanguage, const RequestOrigin &origin)
{
    Request req{serverName, bearerToken, localeFromAcceptLanguage(acceptLanguage), origin, false, origin.callKey};
    if (!origin.callKey.isEmpty() && !validCallKey(origin.callKey))
        return errorResponse(
            {}, rpccode::InvalidRequest,
            QStringLiteral("Idempotency-Key inválida: use de 16 a 60 letras sem acento, dígitos, '-' ou '_'."));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // QJsonDocument takes only an object or a list at the top, so a body such as 42 fails here
    // though it is valid JSON. The second parse picks the right error code.
    if (err.error != QJsonParseError::NoError || doc.isNull()) {
        if (!parseJsonValue(body).isUndefined())   // valid JSON, but neither a request nor a batch
            return errorResponse({}, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
        return errorResponse({}, rpccode::ParseError, QStringLiteral("JSON inválido: %1.").arg(err.errorString()));
    }
    qint64 budget = m_limits.maxAnswer;
    if (doc.isObject())
        return handleOne(req, body, doc.object(), &budget);
    const QJsonArray batch = doc.array();
    if (batch.isEmpty())
        return errorResponse({}, rpccode::InvalidRequest, QStringLiteral("Lote de requisições vazio."));
    if (batch.size() > m_limits.maxBatch)
        return errorResponse({}, rpccode::InvalidRequest,
                             QStringLiteral("Lote de %1 requisições: o limite é %2 por lote.").arg(batch.size()).arg(m_limits.maxBatch));
    // Matches batch by position, so element i keeps its original text for the id.
    const QList<QByteArray> raws = rawArrayElements(body);
    req.inBatch = true;
    QByteArray out("[");
    bool any = false;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        // A client that went away gets no more of its batch run.
        if (origin.clientGone && origin.clientGone->load()) {
            logError(serverName, qPrintable(QStringLiteral("cliente desconectou; %1 de %2 chamadas do lote não executadas")
                                                .arg(batch.size() - i).arg(batch.size())));
            return {};
        }
        // Element 2 under key K runs as "K.2", so each element is recognised by itself when the
        // batch is sent again in the same order. validCallKey() refuses a dot, so a client's own
        // key cannot equal one of these.
        if (!origin.callKey.isEmpty())
            req.callKey = origin.callKey + QLatin1Char('.') + QString::number(i);
        const QByteArray one = handleOne(req, i < raws.size() ? raws.at(i) : QByteArray(), batch.at(i), &budget);
        if (one.isEmpty())
            continue;
        if (any) out.append(',');
        out.append(one);
        any = true;
    }
    // JSON-RPC wants no answer at all here, not an empty list.
    if (!any)
        return {};
    out.append(']');
    return out;
}

// Skips the JSON envelope: a fault reaches the caller as RpcFault, and a raw reply is parsed into
// a value.
QJsonValue Server::dispatch(const QString &serverName, const QString &method, const QJsonArray &params,
                            const QString &token, const QLocale &locale)
{
    return call(serverName, method, params, token, locale).value();
}

// Gives an empty string when the answer carries no token, so the caller has to test for that;
// faults pass through as exceptions.
QString Server::login(const QString &operatorCode, const QString &password)
{
    const QJsonValue v = dispatch(kSession, QStringLiteral("Login"), QJsonArray{operatorCode, password});
    return v.toObject().value(QStringLiteral("token")).toString();
}

} // namespace fsm::server
