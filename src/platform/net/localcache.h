#pragma once
// The client's local copy of the small reference tables the lookups read (cycles, patterns,
// branches, services): a SQLite file in the user's cache folder, one per server and
// operator, filled and refreshed from the server's LookupCache answers, and read by the
// queries whose tables it holds.
//
//   LocalCache cache(LocalCache::fileFor("srv", 8088, "DIETISTA"));
//   cache.merge("CARDCICLO", answerData);          // LookupCache's envelope data
//   std::optional<Packet> p = cache.answer(sql, values);   // nullopt: a table is not in the copy

#include "core/packet.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <optional>

class QSqlQuery;

namespace fsm {

class LocalCache {
public:
    explicit LocalCache(const QString &file);   // throws UserError when the file cannot be opened
    ~LocalCache();
    LocalCache(const LocalCache &) = delete;
    LocalCache &operator=(const LocalCache &) = delete;

    // <cache folder>/lookups/<host>_<port>_<operator>.sqlite
    static QString fileFor(const QString &host, int port, const QString &operador);

    QString file() const { return m_file; }
    // The stamp of the table's last refresh; empty when the copy has never held it.
    QString stamp(const QString &table) const;
    // Applies one LookupCache answer ({"stamp","full","rows","deleted"}) in one transaction.
    void merge(const QString &table, const QJsonObject &answer);
    // Runs a read-only SELECT (":NAME" markers, values by upper-case name) on the copy;
    // nullopt when the statement reads a table the copy does not hold.
    std::optional<Packet> answer(const QString &sql, const QVariantMap &values);

private:
    QString m_file;
    QString m_writer, m_reader;   // connection names
};

// The rows of an executed query as a packet (field names upper-cased, types from the
// driver or, where it has none, from the first non-null value).
Packet sqlPacket(QSqlQuery &q);

} // namespace fsm
