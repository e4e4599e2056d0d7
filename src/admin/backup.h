#pragma once
// Copies and checks of the database. SQLite: an online copy through SQLite's backup API
// (consistent while servers write, the copy checked before it takes its name) and its way
// back; PostgreSQL: the pg_dump and pg_restore commands for this database. The check: the
// file's own integrity and the tables' references on SQLite, the references (rows without
// parent, constraints in place) on PostgreSQL, and the schema's version on both.

#include <QString>
#include <QStringList>

namespace fsm::server {
class Db;
}

namespace fsm::admin {

// The SQLite file of a "sqlite:<file>" URL ("" for another URL).
QString sqliteFile(const QString &databaseUrl);

// Copies the SQLite database to target (which must not exist yet). "" on success, else why.
QString backupSqlite(const QString &databaseUrl, const QString &target);
// Puts a copy made by backupSqlite back in place of the database, once the copy checks out.
QString restoreSqlite(const QString &databaseUrl, const QString &source);
// The pg_dump / pg_restore commands for a PostgreSQL URL (no password: libpq reads
// PGPASSWORD or ~/.pgpass).
QString postgresBackupInstructions(const QString &databaseUrl, const QString &target);

struct CheckResult {
    QStringList problems; // one line each; empty when the database is sound
    QStringList notes;    // what was checked
};
CheckResult checkDatabase(server::Db &db);
// The integrity of a SQLite file on its own (PRAGMA integrity_check and foreign_key_check).
CheckResult checkSqliteFile(const QString &file);

} // namespace fsm::admin
