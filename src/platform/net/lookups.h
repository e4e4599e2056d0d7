#pragma once
// Where the queries (TADOIBQuery) get their rows. The platform's source asks the local copy
// of the reference tables first and, when the copy does not hold the tables or has no row
// for the values, the application server, which runs the screen's statement by the query's
// name under the user's session. AtualizaLocalCache refreshes the copy through it.
// Tests install a source of their own.

#include "core/packet.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace fsm {

class TADOIBQuery;
class LocalCache;

class LookupSource {
public:
    virtual ~LookupSource() = default;
    // The rows of the query for its bound values (by upper-case parameter name); throws
    // UserError with the server's or the database's text.
    virtual Packet fetch(const TADOIBQuery &query, const QVariantMap &values) = 0;
    // Brings the local copy of the named tables up to date (the tables the server does
    // not copy are skipped: their lookups are read live).
    virtual void refresh(const QStringList &tables) = 0;
    // Lets go of open files (the next lookup opens them again).
    virtual void release() {}

    static LookupSource &instance();
    static void install(std::unique_ptr<LookupSource> source);   // empty restores the platform's
};

// The platform's source: the copy of the server and operator of the context, then the server.
class ServerLookups : public LookupSource {
public:
    ServerLookups();
    ~ServerLookups() override;
    Packet fetch(const TADOIBQuery &query, const QVariantMap &values) override;
    void refresh(const QStringList &tables) override;
    void release() override;

    // The lookup through the server only (the copy left aside).
    Packet fetchRemote(const QString &serverName, const QString &name, const QVariantMap &values);
    // The copy of the context's server and operator; null before a login.
    LocalCache *cache();

private:
    std::unique_ptr<LocalCache> m_cache;
};

} // namespace fsm
