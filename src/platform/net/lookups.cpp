/*
 * Rows for a query are sought first in an SQLite copy on disk and, when that gives none, from the
 * application server, over a connection opened for that one piece of work. The copy is picked by
 * the context's server address and operator, so a change of either reopens it. A refresh sends the
 * server the stamp of each named table and merges what comes back. An installed source takes the
 * place of this whole path.
 */
#include "platform/net/lookups.h"

#include "platform/services/context.h"
#include "core/envelope.h"
#include "platform/services/errors.h"
#include "platform/net/localcache.h"
#include "platform/net/netconnection.h"
#include "platform/net/query.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QScopeGuard>

namespace fsm {

namespace {

std::unique_ptr<LookupSource> &installed()
{
    static std::unique_ptr<LookupSource> source;
    return source;
}

ServerLookups &platformSource()
{
    static ServerLookups source;
    return source;
}

// A lookup takes a connection of its own for its calls and lets it go on every path, so
// nothing stays connected between the user's actions.
template <typename Work>
auto withServer(const QString &serverName, Work work)
{
    TNetConnection conn(nullptr, QStringLiteral("netLookup"));
    conn.ServerName = serverName;
    conn.BeforeConnect = [](TNetConnection &c) {
        c.Host = context().WebURL;
        c.Port = context().WebPort;
    };
    conn.Open();
    // Runs before conn is destroyed, also while an exception from work() unwinds. An exception
    // leaving the guard would end the program, so Close() is silenced here.
    const auto close = qScopeGuard([&] {
        try {
            conn.Close();
        } catch (...) {
        }
    });
    return work(conn);
}

} // namespace

LookupSource &LookupSource::instance()
{
    if (installed())
        return *installed();
    return platformSource();
}

void LookupSource::install(std::unique_ptr<LookupSource> source)
{
    installed() = std::move(source);
}

ServerLookups::ServerLookups() = default;
ServerLookups::~ServerLookups() = default;

void ServerLookups::release()
{
    m_cache.reset();
}

LocalCache *ServerLookups::cache()
{
    const Context &c = context();
    // Without an operator and a token there is no copy: fetch() goes straight to the server and
    // refresh() does nothing.
    if (c.Operador.isEmpty() || c.SessionToken.isEmpty())
        return nullptr;
    const QString file = LocalCache::fileFor(c.WebURL, c.WebPort, c.Operador);
    if (!m_cache || m_cache->file() != file) {
        // Dropped before the new file is opened, so if the constructor throws, m_cache is empty
        // rather than still holding another operator's rows.
        m_cache.reset();
        m_cache = std::make_unique<LocalCache>(file);
        // the copy's connections go before Qt Sql's own state does
        static bool routine = [] {
            qAddPostRoutine([] { platformSource().release(); });
            return true;
        }();
        Q_UNUSED(routine);
    }
    return m_cache.get();
}

Packet ServerLookups::fetchRemote(const QString &serverName, const QString &name, const QVariantMap &values)
{
    const QJsonValue answer = withServer(serverName, [&](TNetConnection &conn) {
        return conn.AppServer().call(QStringLiteral("Lookup"), {name, values});
    });
    const ResultEnvelope e = ResultEnvelope::fromJson(answer);
    // A refusal inside the envelope and a malformed packet both become UserError; exceptions from
    // connecting or calling pass through unchanged.
    if (!e.ok)
        throw UserError(e.error);
    try {
        return Packet::fromJson(e.data.toObject());
    } catch (const std::exception &x) {
        throw UserError(QStringLiteral("Resposta inválida do servidor para a consulta %1: %2").arg(name, QString::fromUtf8(x.what())));
    }
}

Packet ServerLookups::fetch(const TADOIBQuery &query, const QVariantMap &values)
{
    // A code the copy lacks may have been added after the last refresh: the server decides.
    if (LocalCache *copy = cache()) {
        std::optional<Packet> rows;
        try {
            // A statement the copy fails to run counts like a table it does not hold: rows stays
            // empty and the server is asked.
            rows = copy->answer(query.SQL, values);
        } catch (const UserError &) {
        }
        if (rows && !rows->rows.isEmpty())
            return *rows;
    }
    return fetchRemote(query.ServerName, query.objectName(), values);
}

void ServerLookups::refresh(const QStringList &tables)
{
    LocalCache *copy = cache();
    if (!copy || tables.isEmpty())
        return;
    withServer(TADOIBQuery::kDefaultServerName, [&](TNetConnection &conn) {
        for (const QString &table : tables) {
            // The stamp is empty for a table never held. Each table is merged as its answer
            // arrives, so if a later call throws, the earlier ones stay refreshed.
            const QJsonValue answer = conn.AppServer().call(QStringLiteral("LookupCache"), {table, copy->stamp(table)});
            const ResultEnvelope e = ResultEnvelope::fromJson(answer);
            if (e.ok)   // a table the server does not copy is read live
                copy->merge(table, e.data.toObject());
        }
        return 0;
    });
}

} // namespace fsm
