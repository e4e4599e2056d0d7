#pragma once
// The schema as numbered migrations, run at start, one transaction each; the version
// reached is kept in SCHEMA_VERSION.

#include <QList>
#include <QString>

namespace fsm::server {

class Db;

int schemaVersion(Db &db);        // 0 for an empty database
int latestSchemaVersion();
// Brings the schema up to date (or, for tests of a migration, up to version upTo); throws DbError.
void runMigrations(Db &db, int upTo = -1);

// The references between the tables as the schema declares them, each with its rows whose
// parent is missing (none in a sound database) and, on PostgreSQL, whether its constraint
// is there and checked (SQLite: PRAGMA foreign_key_check says it).
struct ReferenceCheck {
    QString table, columns, parent, what;
    qint64 orphans = 0;
    bool declared = true;
};
QList<ReferenceCheck> checkReferences(Db &db);

// Held while a server brings the schema up to date or loads the demo data, so that several
// servers starting at once on one PostgreSQL database take turns (a session advisory lock,
// dropped with the connection should the server die; nothing to hold on SQLite, whose
// writers queue on the file). Nests.
class StartLock {
public:
    explicit StartLock(Db &db);
    ~StartLock();
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

private:
    Db &m_db;
};

} // namespace fsm::server
