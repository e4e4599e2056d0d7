#pragma once
// The server's database access: one connection per worker thread (SQLite in WAL mode or
// PostgreSQL, both through QtSql), prepared statements with bound values, transactions
// and bulk inserts. SQLite/PostgreSQL differences stay in this layer.
//
//   Db &db = storage.db();                      // this thread's connection
//   Transaction tx(db);                         // BEGIN (IMMEDIATE on SQLite); rolls back unless committed
//   auto q = db.query("SELECT NMPRATO FROM PRATO WHERE CDPRATO = ?", {code});
//   while (q.next()) name = q.text(0);
//   int n = db.exec("DELETE FROM CARDAPIO WHERE CDFILIAL = ?", {branch});  // rows affected
//   BulkInsert bi(db, "CARDAPIO", {"CDFILIAL", "CDSERVFILI", ...});       // COPY on PostgreSQL
//   bi.add({...}); bi.finish();
//   tx.commit();
//
// Every failure throws DbError; the RPC dispatcher turns it into an internal error.

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace fsm::server {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    bool uniqueViolation = false;   // a key that already exists
};

enum class Dialect { SQLite, PostgreSQL };

// A write transaction of a call whose key (the client's Idempotency-Key) an earlier attempt
// of the same call already committed under: the call is not run again.
class CallAlreadyApplied : public std::runtime_error {
public:
    CallAlreadyApplied() : std::runtime_error("a chamada já foi gravada por uma tentativa anterior") {}
};

class Db;
class WriteTurns;

// A statement taken from the connection's cache, bound and executed. Movable, not copyable;
// hands the statement back to the cache when it goes away.
class Query {
public:
    Query(Query &&o) noexcept : m_db(o.m_db), m_q(o.m_q), m_owned(std::move(o.m_owned)) { o.m_q = nullptr; o.m_db = nullptr; }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    ~Query();

    bool next() { return m_q->next(); }
    QVariant value(int i) const { return m_q->value(i); }
    bool isNull(int i) const { return m_q->isNull(i); }
    QString text(int i) const { return m_q->value(i).toString(); }
    qint64 integer(int i) const { return m_q->value(i).toLongLong(); }
    double real(int i) const { return m_q->value(i).toDouble(); }
    QDate date(int i) const;
    QDateTime dateTime(int i) const;
    int rowsAffected() const { return m_q->numRowsAffected(); }
    QSqlQuery &raw() { return *m_q; }

private:
    friend class Db;
    Query(Db *db, QSqlQuery *q, std::unique_ptr<QSqlQuery> owned) : m_db(db), m_q(q), m_owned(std::move(owned)) {}
    Db *m_db;
    QSqlQuery *m_q;
    std::unique_ptr<QSqlQuery> m_owned;   // set when the cached statement was busy
};

class Db {
public:
    Db(const QString &connectionName, const QString &url);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    Dialect dialect() const { return m_dialect; }
    bool isPostgres() const { return m_dialect == Dialect::PostgreSQL; }
    QSqlDatabase &handle() { return m_db; }

    // Prepares (once per connection and text), binds the values in order and executes.
    Query query(const QString &sql, const QVariantList &values = {});
    int exec(const QString &sql, const QVariantList &values = {});   // rows affected
    // The first column of the first row, or a null value.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    void execScript(const QString &sql);   // unprepared, no values: schema statements only

    // A timestamp as this database stores it: TIMESTAMP on PostgreSQL, ISO text to the
    // second on SQLite (so texts compare in time order).
    QVariant timestamp(const QDateTime &dt) const;
    QVariant now() const { return timestamp(QDateTime::currentDateTime()); }

    void begin();      // BEGIN IMMEDIATE on SQLite so writers queue on the busy timeout
    void beginRead();  // one consistent snapshot for several reads (REPEATABLE READ on PostgreSQL)
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_inTx; }
    // How many write transactions (and writes outside one) this connection has begun: a call
    // that failed without raising it wrote nothing and may run again.
    quint64 writesBegun() const { return m_writesBegun; }

    // Next number of a named counter (the update-log list numbers), inside the caller's
    // transaction. Concurrent callers, in this process or another, each get their own.
    qint64 nextNumber(const QString &counter);

    // The key of the call this connection runs (empty: none). Every write transaction begun
    // under a key first records (key, its ordinal in the call) in CHAMADA; a second attempt
    // of the call, on any server, meets the first one's rows there and throws
    // CallAlreadyApplied instead of writing again.
    void setCallKey(const QString &key, const QString &operatorCode);
    const QString &callKey() const { return m_callKey; }

    // Called just before every COMMIT; tests use it to stop a process in the middle.
    static void setBeforeCommitHook(std::function<void()> hook);

private:
    friend class Query;
    friend class BulkInsert;
    friend class Rows;
    void giveBack(QSqlQuery *q);
    QSqlDatabase m_db;
    QString m_name;
    Dialect m_dialect;
    bool m_inTx = false;
    bool m_txWrites = false;
    quint64 m_writesBegun = 0;
    WriteTurns *m_turns = nullptr;   // SQLite: this file's writers of the process, in turn
    bool m_hasTurn = false;
    QString m_callKey, m_callOperator;
    int m_callTransactions = 0;
    void takeTurn();
    void giveTurn() noexcept;
    struct Cached { std::unique_ptr<QSqlQuery> q; bool busy = false; };
    std::unordered_map<QString, Cached> m_cache;
};

// The rows of a read statement for a loop over many rows (a whole cycle menu), through the
// database's own interface on the connection's handle, the texts as the database's UTF-8
// bytes, no QVariant per value: on SQLite stepped statement by statement, on PostgreSQL the
// whole result through libpq. Values read as Query reads them (a value of an unexpected kind
// goes the way QtSql would give it). Binds texts, whole numbers and nulls.
//
//   Rows r(db, "SELECT NRCARDCICLO, NMPRATO FROM ... WHERE CDCARDCICLO = ?", {cycle});
//   while (r.next()) w.string(r.utf8(1).data(), r.utf8(1).size());
class Rows {
public:
    Rows(Db &db, const QString &sql, const QVariantList &values = {});
    ~Rows();
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    bool next();
    bool isNull(int i) const;
    bool isText(int i) const;   // a text value (on SQLite: of storage class TEXT)
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    // The text as UTF-8 bytes, valid until the next row or the next utf8() of the column.
    QByteArrayView utf8(int i);

private:
    QVariant qtValue(int i) const;   // the value as QtSql gives it
    Db &m_db;
    sqlite3_stmt *m_stmt = nullptr;        // SQLite
    pg_result *m_result = nullptr;         // PostgreSQL
    int m_row = -1, m_rowCount = 0;
    std::vector<QByteArray> m_scratch;     // per column, for texts that are not bytes of the database
};

// Rolls back on scope exit unless committed.
class Transaction {
public:
    enum Mode { Write, Read };
    explicit Transaction(Db &db, Mode mode = Write) : m_db(db) { mode == Write ? m_db.begin() : m_db.beginRead(); }
    ~Transaction() { if (!m_done) m_db.rollback(); }
    void commit() { m_db.commit(); m_done = true; }
    void rollback() { m_db.rollback(); m_done = true; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
private:
    Db &m_db;
    bool m_done = false;
};

// Many rows into one table inside the caller's transaction: one prepared INSERT through
// SQLite's own interface (bound and stepped per row, no QtSql in between) on SQLite, COPY
// FROM STDIN through libpq on PostgreSQL (rows are sent by finish()).
//
//   bi.add({branch, service, date, ...});                 // a row of values, by their types
//   bi.text(branchUtf8).text(serviceUtf8).integer(n).real(p).null().endRow();   // value by value
//
// The value-by-value form takes no QVariant per value: a loop over many rows encodes each
// repeated value once (encoded() gives a date's or timestamp's text for this database).
class BulkInsert {
public:
    BulkInsert(Db &db, const QString &table, const QStringList &columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;
    void add(const QVariantList &row);
    BulkInsert &text(QByteArrayView utf8);
    BulkInsert &integer(qint64 v);
    BulkInsert &real(double v);
    BulkInsert &null();
    BulkInsert &value(const QVariant &v);   // by its type, as add() takes it
    void endRow();                          // every column given, in order
    // The text a date, a timestamp (as Db::timestamp gives it) or another value is written as.
    static QByteArray encoded(const QVariant &v);
    void finish();
    qint64 count() const { return m_count; }
private:
    void flushCopy();
    void nextColumn();
    [[noreturn]] void dropRow();
    [[noreturn]] void stepFailed(int rc);
    Db &m_db;
    QString m_table;
    QStringList m_columns;
    QByteArray m_copy;
    sqlite3_stmt *m_stmt = nullptr;          // SQLite
    int m_column = 0;                        // values given in the current row
    qsizetype m_rowStart = 0;                // where the current row begins in m_copy
    qint64 m_count = 0;
    bool m_finished = false;
};

// Opens one connection per thread on demand. Thread-safe; the Storage must outlive
// every thread that used it, or those threads must have ended.
class Storage {
public:
    explicit Storage(const QString &url);   // "sqlite:/path/file.sqlite" | "postgresql://user@host:port/db"
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    Db &db();                     // this thread's connection, opened on first use
    const QString &url() const { return m_url; }
    Dialect dialect() const { return m_dialect; }
    void closeThisThread();       // drops this thread's connection

private:
    QString m_url;
    Dialect m_dialect;
    quint64 m_id;
};

} // namespace fsm::server
