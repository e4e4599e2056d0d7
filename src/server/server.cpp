#include "server.h"
#include "json.h"
#include "methods.h"
#include "migrations.h"
#include "session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace fsm::server {

namespace {

QByteArray errorResponse(const QJsonValue &id, int code, const QString &message)
{
    JsonWriter w;
    w.beginObject();
    w.key("jsonrpc"); w.string(QStringLiteral("2.0"));
    w.key("error");
    w.beginObject();
    w.key("code"); w.integer(code);
    w.key("message"); w.string(message);
    w.endObject();
    w.key("id"); w.value(id);
    w.endObject();
    return w.take();
}

QByteArray resultResponse(const QJsonValue &id, const Reply &r)
{
    JsonWriter w(r.isRaw() ? r.rawBytes().size() + 64 : 256);
    w.beginObject();
    w.key("jsonrpc"); w.string(QStringLiteral("2.0"));
    w.key("result");
    if (r.isRaw()) w.raw(r.rawBytes()); else w.value(r.value());
    w.key("id"); w.value(id);
    w.endObject();
    return w.take();
}

void logError(const QString &where, const char *what)
{
    std::fprintf(stderr, "fsm-server: %s: %s\n", where.toLocal8Bit().constData(), what);
}

} // namespace

QLocale localeFromAcceptLanguage(const QString &header)
{
    // "pt-BR,pt;q=0.9,en;q=0.8": the first tag wins.
    const QString first = header.section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0).trimmed();
    if (first.isEmpty() || first == QLatin1String("*"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    QLocale l(QString(first).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (l.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

Server::Server(const QString &databaseUrl) : m_storage(std::make_unique<Storage>(databaseUrl))
{
    runMigrations(m_storage->db());
    registerAllMethods(m_methods);
}

Server::~Server() = default;

bool Server::healthy()
{
    try {
        return m_storage->db().scalar(QStringLiteral("SELECT 1")).toInt() == 1;
    } catch (const std::exception &) {
        m_storage->closeThisThread();   // reconnect on the next call
        return false;
    }
}

Reply Server::call(const QString &serverName, const QString &method, const QJsonArray &params,
                   const QString &token, const QLocale &locale)
{
    const MethodEntry *m = m_methods.find(serverName, method);
    if (!m)
        throw RpcFault(rpccode::MethodNotFound, QStringLiteral("Método não encontrado: %1.%2").arg(serverName, method));
    CallContext ctx{*m_storage, serverName, method, {}, {}, false, {}, locale};
    Db *dbp = nullptr;
    try {
        dbp = &m_storage->db();
    } catch (const std::exception &e) {
        logError(serverName + QLatin1Char('.') + method, e.what());
        throw RpcFault(rpccode::InternalError, QStringLiteral("Banco de dados indisponível. Tente novamente."));
    }
    Db &db = *dbp;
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
        Reply r = m->handler(ctx, params);
        if (db.inTransaction()) {
            db.rollback();
            logError(serverName + QLatin1Char('.') + method, "transação não concluída pelo método; desfeita");
        }
        return r;
    } catch (const RpcFault &) {
        db.rollback();
        throw;
    } catch (const DbError &e) {
        db.rollback();
        logError(serverName + QLatin1Char('.') + method, e.what());
        if (!healthy())
            throw RpcFault(rpccode::InternalError, QStringLiteral("Banco de dados indisponível. Tente novamente."));
        throw RpcFault(rpccode::InternalError, QStringLiteral("Erro no banco de dados ao executar %1.").arg(method));
    } catch (const std::exception &e) {
        db.rollback();
        logError(serverName + QLatin1Char('.') + method, e.what());
        throw RpcFault(rpccode::InternalError, QStringLiteral("Erro interno do servidor ao executar %1.").arg(method));
    }
}

QByteArray Server::handleOne(const QString &serverName, const QJsonValue &request, const QString &token,
                             const QLocale &locale)
{
    if (!request.isObject())
        return errorResponse(QJsonValue::Null, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
    const QJsonObject o = request.toObject();
    const bool hasId = o.contains(QStringLiteral("id"));
    QJsonValue id = o.value(QStringLiteral("id"));
    if (hasId && !(id.isString() || id.isDouble() || id.isNull()))
        return errorResponse(QJsonValue::Null, rpccode::InvalidRequest, QStringLiteral("Identificador da requisição inválido."));
    const QJsonValue method = o.value(QStringLiteral("method"));
    const QJsonValue params = o.value(QStringLiteral("params"));
    if (o.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !method.isString()
        || !(params.isUndefined() || params.isArray() || params.isObject()))
        return errorResponse(hasId ? id : QJsonValue::Null, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
    try {
        if (params.isObject())
            throw RpcFault(rpccode::InvalidParams, QStringLiteral("Os parâmetros devem ser posicionais (uma lista)."));
        Reply r = call(serverName, method.toString(), params.toArray(), token, locale);
        return hasId ? resultResponse(id, r) : QByteArray();
    } catch (const RpcFault &f) {
        return hasId ? errorResponse(id, f.code, f.message()) : QByteArray();
    }
}

QByteArray Server::handleRpc(const QString &serverName, const QByteArray &body, const QString &bearerToken,
                             const QString &acceptLanguage)
{
    const QLocale locale = localeFromAcceptLanguage(acceptLanguage);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull()) {
        if (!parseJsonValue(body).isUndefined())   // valid JSON, but neither a request nor a batch
            return errorResponse(QJsonValue::Null, rpccode::InvalidRequest, QStringLiteral("Requisição inválida."));
        return errorResponse(QJsonValue::Null, rpccode::ParseError, QStringLiteral("JSON inválido: %1.").arg(err.errorString()));
    }
    if (doc.isObject())
        return handleOne(serverName, doc.object(), bearerToken, locale);
    const QJsonArray batch = doc.array();
    if (batch.isEmpty())
        return errorResponse(QJsonValue::Null, rpccode::InvalidRequest, QStringLiteral("Lote de requisições vazio."));
    QByteArray out("[");
    bool any = false;
    for (const QJsonValue &r : batch) {
        const QByteArray one = handleOne(serverName, r, bearerToken, locale);
        if (one.isEmpty())
            continue;
        if (any) out.append(',');
        out.append(one);
        any = true;
    }
    if (!any)
        return {};
    out.append(']');
    return out;
}

QJsonValue Server::dispatch(const QString &serverName, const QString &method, const QJsonArray &params,
                            const QString &token, const QLocale &locale)
{
    return call(serverName, method, params, token, locale).value();
}

QString Server::login(const QString &operatorCode, const QString &password)
{
    const QJsonValue v = dispatch(kSession, QStringLiteral("Login"), QJsonArray{operatorCode, password});
    return v.toObject().value(QStringLiteral("token")).toString();
}

} // namespace fsm::server
