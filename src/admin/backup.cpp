/*
 * Copies, restores and verifies the server's SQLite database through sqlite3's backup interface;
 * for PostgreSQL it only composes the commands to run. Backup and restore both take the file from
 * the database URL, copy between two raw connections and use the same file check: backup on the
 * new copy before it gets its final name, restore on the source before the database is opened.
 * Both return an empty string on success and a message otherwise. The check of a live server
 * database adds schema version and table references, collecting failures as problems and the
 * checks made as notes.
 */
#include "backup.h"

#include "server/migrations.h"
#include "server/storage.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <sqlite3.h>

namespace fsm::admin {

namespace {

// A sqlite3 connection that closes itself.
struct Sqlite {
    // Stays null until open is called; sqlite3_close_v2 accepts null, so an unopened object can be
    // destroyed.
    sqlite3 *h = nullptr;
    ~Sqlite() { sqlite3_close_v2(h); }
    // Returns an empty string on success. SQLite can hand back a handle even when opening fails:
    // the message is read from it and the destructor closes it. Without a handle the text comes
    // from the result code. Call it once per object, since another call would overwrite the
    // handle.
    QString open(const QString &file, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &h, flags, nullptr);
        if (rc != SQLITE_OK)
            return QStringLiteral("não foi possível abrir %1: %2")
                .arg(file, QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc)));
        // Calls on this connection wait up to 15 seconds for a lock before they report
        // SQLITE_BUSY.
        sqlite3_busy_timeout(h, 15000);
        return {};
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(h)); }
};

// Runs a whole backup from one connection's main database to another's, waiting while
// the destination (or the source) is busy.
QString copyDatabase(Sqlite &from, Sqlite &to)
{
    // sqlite3 takes the destination first, the reverse of this function's parameters, and leaves
    // an init error on the destination's connection.
    sqlite3_backup *b = sqlite3_backup_init(to.h, "main", from.h, "main");
    if (!b)
        return to.error();
    int rc;
    int waits = 0;
    // -1 asks for all remaining pages in one step. Busy and locked are the results that can be
    // retried; any other ends the loop.
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // Gives up after 300 pauses of 100 ms, about 30 seconds, besides the time spent in the
        // connections' own busy timeout.
        if (++waits > 300)
            break;
        QThread::msleep(100);
    }
    // Needed on every path: it frees the backup object and rolls back an unfinished write to the
    // destination. rc keeps the last step's result for the message below.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        return QStringLiteral("a cópia não terminou: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    return {};
}

// One-column answers of a pragma on a raw connection.
QStringList pragmaRows(Sqlite &db, const char *sql, QString *error)
{
    // Each row becomes one string, its columns joined by ", ". *error is written only on failure,
    // and rows read before a failure are still returned, so callers have to look at both.
    QStringList out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.h, sql, -1, &st, nullptr) != SQLITE_OK) {
        *error = db.error();
        return out;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        out << cols.join(QStringLiteral(", "));
    }
    if (rc != SQLITE_DONE)
        *error = db.error();
    sqlite3_finalize(st);
    return out;
}

void sqliteChecks(Sqlite &db, CheckResult &r)
{
    QString error;
    const QStringList integrity = pragmaRows(db, "PRAGMA integrity_check", &error);
    if (!error.isEmpty())
        r.problems << QStringLiteral("PRAGMA integrity_check falhou: %1").arg(error);
    else if (integrity != QStringList{QStringLiteral("ok")})
        for (const QString &line : integrity)
            r.problems << QStringLiteral("integridade do arquivo: %1").arg(line);
    r.notes << QStringLiteral("PRAGMA integrity_check");
    error.clear();
    // rows: table, rowid, parent, index of the reference
    const QStringList fk = pragmaRows(db, "PRAGMA foreign_key_check", &error);
    if (!error.isEmpty())
        r.problems << QStringLiteral("PRAGMA foreign_key_check falhou: %1").arg(error);
    for (const QString &line : fk) {
        const QStringList c = line.split(QStringLiteral(", "));
        r.problems << QStringLiteral("linha sem referência: tabela %1, rowid %2, sem a linha de %3")
                          .arg(c.value(0), c.value(1), c.value(2));
    }
    r.notes << QStringLiteral("PRAGMA foreign_key_check");
}

// Keeps an error message short: of seven problems the first five are shown, followed by an
// ellipsis.
QString fileProblemsText(const CheckResult &c)
{
    return c.problems.mid(0, 5).join(QStringLiteral("; "))
           + (c.problems.size() > 5 ? QStringLiteral("; …") : QString());
}

} // namespace

// Drops the seven characters of "sqlite:", so "sqlite:/srv/a.db" gives "/srv/a.db". An empty
// result tells callers that the address is not for SQLite.
QString sqliteFile(const QString &databaseUrl)
{
    return databaseUrl.startsWith(QLatin1String("sqlite:")) ? databaseUrl.mid(7) : QString();
}

// Opens read-only without the create flag, so a missing file is reported as a problem instead of
// being created.
CheckResult checkSqliteFile(const QString &file)
{
    CheckResult r;
    Sqlite db;
    if (const QString why = db.open(file, SQLITE_OPEN_READONLY); !why.isEmpty()) {
        r.problems << why;
        return r;
    }
    sqliteChecks(db, r);
    QString error;
    // MAX yields one row even for an empty table, so this tests whether SCHEMA_VERSION can be
    // queried, not which version it holds.
    if (pragmaRows(db, "SELECT MAX(NRVERSAO) FROM SCHEMA_VERSION", &error).isEmpty() || !error.isEmpty())
        r.problems << QStringLiteral("o arquivo não é um banco de dados do servidor (sem SCHEMA_VERSION)");
    return r;
}

QString backupSqlite(const QString &databaseUrl, const QString &target)
{
    const QString file = sqliteFile(databaseUrl);
    if (file.isEmpty())
        return QStringLiteral("a cópia pela API de backup é só para SQLite");
    if (!QFileInfo::exists(file))
        return QStringLiteral("o banco de dados %1 não existe").arg(file);
    if (QFileInfo::exists(target))
        return QStringLiteral("%1 já existe; a cópia não substitui um arquivo").arg(target);
    // the copy is made under a temporary name beside the target and takes its name once checked
    const QString partial = target + QStringLiteral(".parcial");
    // Clears what an interrupted run may have left under this name.
    QFile::remove(partial);
    {
        // The enclosing block closes both connections before the copy is checked and renamed.
        Sqlite from, to;
        // read-write though it only reads: the last connection to close takes the database's
        // write-ahead log and index files away, where a read-only one would leave them behind
        // (owned by whoever ran the copy, which the server's user then could not write)
        if (QString why = from.open(file, SQLITE_OPEN_READWRITE); !why.isEmpty())
            return why;
        if (QString why = to.open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !why.isEmpty())
            return why;
        if (QString why = copyDatabase(from, to); !why.isEmpty()) {
            QFile::remove(partial);
            return why;
        }
        // the copy is one file: no write-ahead log beside it
        QString error;
        // The journal mode is stored in the database file, so a source in write-ahead mode passes
        // it on to the copy.
        pragmaRows(to, "PRAGMA journal_mode=DELETE", &error);
    }
    const CheckResult c = checkSqliteFile(partial);
    if (!c.problems.isEmpty()) {
        QFile::remove(partial);
        return QStringLiteral("a cópia não passou na verificação: %1").arg(fileProblemsText(c));
    }
    // QFile::rename does not overwrite, so a target that appeared since the first test is kept and
    // the copy is dropped.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return QStringLiteral("não foi possível dar o nome %1 à cópia").arg(target);
    }
    return {};
}

// Replaces the whole content of the database with the copy's. The source is checked in full first,
// so a damaged one leaves the database untouched.
QString restoreSqlite(const QString &databaseUrl, const QString &source)
{
    const QString file = sqliteFile(databaseUrl);
    if (file.isEmpty())
        return QStringLiteral("a restauração pela API de backup é só para SQLite");
    if (!QFileInfo::exists(source))
        return QStringLiteral("a cópia %1 não existe").arg(source);
    const CheckResult c = checkSqliteFile(source);
    if (!c.problems.isEmpty())
        return QStringLiteral("a cópia %1 não passou na verificação, nada foi restaurado: %2")
            .arg(source, fileProblemsText(c));
    Sqlite from, to;
    if (QString why = from.open(source, SQLITE_OPEN_READONLY); !why.isEmpty())
        return why;
    // through SQLite, so the database's write-ahead log and its readers stay consistent
    if (QString why = to.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !why.isEmpty())
        return why;
    return copyDatabase(from, to);
}

// Runs nothing. Parts absent from the address are left out of the commands, and its password is
// not carried into the text.
QString postgresBackupInstructions(const QString &databaseUrl, const QString &target)
{
    const QUrl u(databaseUrl);
    QStringList conn;
    if (!u.host().isEmpty())
        conn << QStringLiteral("--host=%1").arg(u.host());
    if (u.port() > 0)
        conn << QStringLiteral("--port=%1").arg(u.port());
    if (!u.userName().isEmpty())
        conn << QStringLiteral("--username=%1").arg(u.userName());
    // The path starts with a slash: "/fsm" gives "fsm".
    const QString dbName = u.path().mid(1);
    QString schema;
    static const QRegularExpression searchPath(QStringLiteral("search_path=([A-Za-z0-9_]+)"));
    // The value has to be decoded first, as its equals sign may be percent-encoded:
    // "-csearch_path%3Dloja" gives "loja". The match stops at a comma, so only the first schema of
    // a list is taken.
    if (const auto m = searchPath.match(QUrlQuery(u).queryItemValue(QStringLiteral("options"), QUrl::FullyDecoded));
        m.hasMatch())
        schema = m.captured(1);
    const QString file =
        target.isEmpty() ? QStringLiteral("fsm-%1.dump").arg(QDate::currentDate().toString(Qt::ISODate)) : target;
    const QString c = conn.join(QLatin1Char(' '));
    QString s;
    s += QStringLiteral(
        "Nada foi copiado: no PostgreSQL a cópia é feita pelo pg_dump, consistente mesmo com os servidores em uso.\n");
    // One arg call with all four values, so a percent sign inside a value is not taken for a
    // placeholder.
    s += QStringLiteral("Copiar:\n  pg_dump --format=custom %1%2 --file=%3 %4\n")
             .arg(c, schema.isEmpty() ? QString() : QStringLiteral(" --schema=") + schema, file, dbName);
    s += QStringLiteral("Restaurar num banco novo e vazio (servidores parados):\n  createdb %1 fsm_restaurado\n"
                        "  pg_restore --no-owner --exit-on-error %1 --dbname=fsm_restaurado %2\n")
             .arg(c, file);
    s += QStringLiteral("A senha vem de PGPASSWORD ou de ~/.pgpass, nunca da linha de comando. Depois de restaurar:\n"
                        "  fsm-admin check --database <endereço do banco restaurado>\n");
    return s;
}

CheckResult checkDatabase(server::Db &db)
{
    CheckResult r;
    const int version = server::schemaVersion(db), latest = server::latestSchemaVersion();
    if (version < latest)
        r.problems << QStringLiteral("o esquema está na versão %1 de %2: o servidor o atualiza ao iniciar")
                          .arg(version)
                          .arg(latest);
    else if (version > latest)
        r.problems << QStringLiteral("o esquema está na versão %1, mais nova que a deste programa (%2)")
                          .arg(version)
                          .arg(latest);
    r.notes << QStringLiteral("versão do esquema %1").arg(version);
    // Version 0 ends the check here, before the file and reference checks.
    if (version == 0)
        return r;
    if (!db.isPostgres()) {
        // sqliteChecks needs a raw sqlite3 handle, so the same file is opened a second time,
        // read-only.
        Sqlite raw;
        if (const QString why = raw.open(db.handle().databaseName(), SQLITE_OPEN_READONLY); !why.isEmpty())
            r.problems << why;
        else
            sqliteChecks(raw, r);
    }
    // Only reads happen under this transaction, so it ends in a rollback.
    server::Transaction tx(db, server::Transaction::Read);
    for (const server::ReferenceCheck &c : server::checkReferences(db)) {
        if (c.orphans > 0)
            r.problems << QStringLiteral("%1: %2 linha(s) sem referência em %3 (%4): %5")
                              .arg(c.table)
                              .arg(c.orphans)
                              .arg(c.parent, c.columns, c.what);
        // Independent of the orphan count, so one entry can add two problems. With an empty
        // parent, the table field is reported as the constraint's name.
        if (!c.declared && c.parent.isEmpty())
            r.problems << QStringLiteral("a restrição %1 não foi verificada no banco (NOT VALID)").arg(c.table);
        else if (!c.declared)
            r.problems << QStringLiteral("%1: a referência a %2 (%3) não está declarada ou não foi verificada no banco")
                              .arg(c.table, c.parent, c.columns);
    }
    r.notes << QStringLiteral("referências entre as tabelas (linhas sem a linha de que dependem%1)")
                   .arg(db.isPostgres() ? QStringLiteral(", restrições declaradas e verificadas") : QString());
    tx.rollback();
    return r;
}

} // namespace fsm::admin
