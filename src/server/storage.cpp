/*
 * Gives each thread its own connection to SQLite or PostgreSQL and runs statements, transactions,
 * bulk inserts and long reads on it. Storage::db() finds the thread's Db in a thread-local map or
 * opens one, and Db::query() lends out cached statements that come back when their Query is
 * destroyed. A write transaction starts in begin(), which on SQLite first waits for the file's
 * turn in a process-wide queue; commit() and rollback() pass the turn on. BulkInsert and Rows go
 * around QtSql to the sqlite3 or libpq handle of the same connection, so their work belongs to its
 * open transaction. BulkInsert::finish() has to come before the commit, or rows still buffered for
 * PostgreSQL are not sent.
 */
#include "storage.h"
#include "json.h"

#include <QScopeGuard>
#include <QStringEncoder>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <charconv>
#include <condition_variable>
#include <set>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <mutex>
#include <unordered_map>

namespace fsm::server {

namespace {

// Storage ids count up and are not reused, so an entry left in some thread's map by a destroyed
// Storage cannot be mistaken for a newer one's.
std::atomic<quint64> g_nextStorageId{1};
std::atomic<quint64> g_nextConnection{1};
// One hook for all connections of the process; g_hookMutex guards setting and copying it.
std::function<void()> g_beforeCommit;
std::mutex g_hookMutex;

// Both Storage and Db call this while being constructed, so an unknown address fails before a
// connection is tried. The prefixes are compared case-sensitively.
Dialect dialectOf(const QString &url)
{
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://")))
        return Dialect::PostgreSQL;
    if (url.startsWith(QLatin1String("sqlite:")))
        return Dialect::SQLite;
    throw DbError("endereço de banco de dados não reconhecido (use sqlite:<arquivo> ou postgresql://…)");
}

DbError errorOf(const QString &what, const QSqlError &e)
{
    DbError err((what + QStringLiteral(": ") + e.text()).toStdString());
    const QString code = e.nativeErrorCode();
    // The first code is PostgreSQL's SQLSTATE for a duplicate key; the other two are SQLite's
    // extended codes for UNIQUE and PRIMARY KEY, which stepFailed() tests by name. The message
    // text is the fallback when the driver gives no such code. begin() depends on this flag to
    // recognise a repeated call.
    err.uniqueViolation = code == QLatin1String("23505") || code == QLatin1String("2067")
        || code == QLatin1String("1555") || e.text().contains(QLatin1String("UNIQUE constraint"));
    return err;
}

// This thread's connections, by storage id. Destroyed at thread exit, in the thread.
struct ThreadConnections {
    std::unordered_map<quint64, std::unique_ptr<Db>> byStorage;
};
thread_local ThreadConnections t_connections;

} // namespace

// SQLite lets one writer in at a time and wakes waiting writers by polling with growing
// sleeps, so a long series of short write transactions (the monthly update commits per
// branch service) takes the lock again before a waiting one-cell save wakes up: the save
// waited seconds, and would have hit the busy timeout behind a longer update. The writers of
// one file in this process therefore take turns, first come first served: a save that
// arrives during the update goes in at the update's next commit.
class WriteTurns {
public:
    // False when the turn did not come within the wait (the turn is then given up).
    bool take(std::chrono::milliseconds wait)
    {
        // A ticket queue: each caller draws a number and waits until m_serving reaches it. The
        // holder's number stays in m_serving until give(), so a take() that returned true needs
        // exactly one give().
        std::unique_lock<std::mutex> l(m_mutex);
        const quint64 mine = m_next++;
        if (m_ready.wait_for(l, wait, [&] { return m_serving == mine; }))
            return true;
        if (m_serving == mine)
            return true;
        // A ticket given up must be left on record, or the queue would stop for good when
        // m_serving reached it. Example: A holds 0, B waits with 1, C with 2. B times out and 1
        // goes into the set; A's give() moves to 1, erases it, moves on to 2, and C enters.
        m_abandoned.insert(mine);
        return false;
    }
    void give()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_serving;
        while (m_abandoned.erase(m_serving))
            ++m_serving;
        // Each waiter waits for its own number, so all are woken; waking just one could pick a
        // thread whose number has not come.
        m_ready.notify_all();
    }
private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    quint64 m_next = 0, m_serving = 0;
    std::set<quint64> m_abandoned;
};

namespace {
WriteTurns &writeTurnsOf(const QString &file)
{
    static std::mutex mutex;
    // Entries are not removed, and the unique_ptr keeps each object in place when the map grows,
    // so a Db may hold the bare pointer for its whole life.
    static std::unordered_map<QString, std::unique_ptr<WriteTurns>> byFile;
    std::lock_guard<std::mutex> l(mutex);
    auto &t = byFile[file];
    if (!t)
        t = std::make_unique<WriteTurns>();
    return *t;
}
// Used twice: as the longest wait for a turn within the process, and as SQLite's own busy timeout,
// which covers writers in other processes.
constexpr int kBusyTimeoutMs = 15000;
} // namespace

// ---- Query ---------------------------------------------------------------------------

Query::~Query()
{
    // A moved-from Query has a null m_q and gives nothing back. An owned statement was not put in
    // the cache and is deleted by its unique_ptr.
    if (m_q && !m_owned && m_db)
        m_db->giveBack(m_q);
}

QDate Query::date(int i) const { return toDate(m_q->value(i)); }
QDateTime Query::dateTime(int i) const { return toDateTime(m_q->value(i)); }

// ---- Db ------------------------------------------------------------------------------

Db::Db(const QString &connectionName, const QString &url)
    : m_name(connectionName), m_dialect(dialectOf(url))
{
    if (m_dialect == Dialect::SQLite) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // Drops the seven characters of "sqlite:", so "sqlite:/data/a.db" opens "/data/a.db". The
        // same text is the key of the write queue.
        m_db.setDatabaseName(url.mid(7));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        m_turns = &writeTurnsOf(url.mid(7));
    } else {
        const QUrl u(url);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(u.host());
        // QUrl gives -1 when the address names no port; the driver's default then stands.
        if (u.port() > 0)
            m_db.setPort(u.port());
        m_db.setUserName(u.userName());
        m_db.setPassword(u.password());
        // The path begins with a slash that is not part of the name: "/menu" opens the database
        // "menu".
        m_db.setDatabaseName(u.path().mid(1));
        QStringList opts;
        // The address's query part becomes driver options: "?a=1&b=2" is passed as "a=1;b=2".
        for (const auto &item : QUrlQuery(u).queryItems(QUrl::FullyDecoded))
            opts << item.first + QLatin1Char('=') + item.second;
        if (!opts.isEmpty())
            m_db.setConnectOptions(opts.join(QLatin1Char(';')));
    }
    if (!m_db.open()) {
        const DbError e = errorOf(QStringLiteral("não foi possível abrir o banco de dados"), m_db.lastError());
        // Qt wants no QSqlDatabase copy left when a connection name is removed, so the member is
        // emptied first. The error was copied before that, since it comes from the same object.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw e;
    }
    if (m_dialect == Dialect::SQLite) {
        execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
        execScript(QStringLiteral("PRAGMA synchronous=FULL"));
        execScript(QStringLiteral("PRAGMA busy_timeout=%1").arg(kBusyTimeoutMs));
        // A negative size is in KiB, so this allows about 32 MB of page cache for each connection.
        execScript(QStringLiteral("PRAGMA cache_size=-32000"));
        // SQLite checks the tables' references only when each connection asks for it.
        execScript(QStringLiteral("PRAGMA foreign_keys=ON"));
    } else {
        execScript(QStringLiteral("SET client_min_messages TO WARNING"));
    }
}

// The order matters: the open transaction is rolled back while the connection still works, cached
// statements go before the connection they were prepared on, and the name is removed after the
// last handle is gone. giveTurn() does nothing if rollback() has already passed the turn on.
Db::~Db()
{
    if (m_inTx)
        rollback();
    giveTurn();
    m_cache.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Looks the statement up by its exact text. An idle cached one is reused, a new text is prepared
// and cached, and a text whose cached statement is still being read gets a second, uncached
// statement owned by the returned Query.
Query Db::query(const QString &sql, const QVariantList &values)
{
    QSqlQuery *q = nullptr;
    std::unique_ptr<QSqlQuery> owned;
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.busy) {
        q = it->second.q.get();
        it->second.busy = true;
    } else {
        auto fresh = std::make_unique<QSqlQuery>(m_db);
        // Forward-only on SQLite (rows are read as they come). Not on PostgreSQL: there the
        // driver reads forward-only results row by row and drops the unread rest as soon as
        // another statement runs on the connection, which would silently cut a loop short
        // that looks something up for each row.
        fresh->setForwardOnly(m_dialect == Dialect::SQLite);
        if (!fresh->prepare(sql))
            throw errorOf(QStringLiteral("erro ao preparar comando"), fresh->lastError());
        if (it == m_cache.end()) {
            // Statements are constant texts; a text built per call (a list of markers) must
            // not grow the cache for ever.
            if (m_cache.size() >= 512) {
                // Only idle statements are thrown out: a live Query still points at each busy one.
                // The cache can therefore stay above 512 while that many are in use.
                for (auto c = m_cache.begin(); c != m_cache.end();)
                    c = c->second.busy ? std::next(c) : m_cache.erase(c);
            }
            q = fresh.get();
            m_cache.emplace(sql, Cached{std::move(fresh), true});
        } else {
            owned = std::move(fresh);   // the cached one is in use by an enclosing loop
            q = owned.get();
        }
    }
    // Inside a transaction begin() has already counted the write. Any text not starting with
    // SELECT counts, so a read written another way merely makes the call look as if it had
    // written.
    if (!m_inTx && !sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        ++m_writesBegun;
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec()) {
        // The error is copied before finish() resets the statement. No Query exists yet to hand
        // the statement back, so that is done here.
        const QSqlError e = q->lastError();
        q->finish();
        if (!owned)
            giveBack(q);
        throw errorOf(QStringLiteral("erro no banco de dados"), e);
    }
    return Query(this, q, std::move(owned));
}

// finish() ends the read cursor, so an abandoned loop does not keep its snapshot open on SQLite.
// The search goes by pointer because a Query does not carry its text.
void Db::giveBack(QSqlQuery *q)
{
    q->finish();
    for (auto &[sql, c] : m_cache) {
        if (c.q.get() == q) { c.busy = false; return; }
    }
}

int Db::exec(const QString &sql, const QVariantList &values)
{
    Query q = query(sql, values);
    return q.rowsAffected();
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    Query q = query(sql, values);
    // No row gives an invalid QVariant, which reads as null, 0 or an empty text.
    return q.next() ? q.value(0) : QVariant();
}

void Db::execScript(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw errorOf(QStringLiteral("erro no banco de dados"), q.lastError());
}

QVariant Db::timestamp(const QDateTime &dt) const
{
    // An invalid time becomes a null text, which is bound as NULL.
    if (!dt.isValid())
        return QVariant(QMetaType::fromType<QString>());
    if (m_dialect == Dialect::PostgreSQL)
        return dt;
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Does nothing on PostgreSQL, where m_turns is null, or when this connection already has the turn,
// so one giveTurn() always suffices.
void Db::takeTurn()
{
    if (!m_turns || m_hasTurn)
        return;
    if (!m_turns->take(std::chrono::milliseconds(kBusyTimeoutMs)))
        throw DbError("banco de dados ocupado: outra gravação não terminou a tempo");
    m_hasTurn = true;
}

void Db::giveTurn() noexcept
{
    if (!m_hasTurn)
        return;
    m_hasTurn = false;
    m_turns->give();
}

void Db::begin()
{
    if (m_inTx)
        throw DbError("transação já iniciada nesta conexão");
    // The turn comes before BEGIN IMMEDIATE, so writers of this process wait in the queue and not
    // in SQLite's polling. If BEGIN fails, the turn is handed on at once, or the other writers
    // would time out behind it.
    takeTurn();
    try {
        execScript(m_dialect == Dialect::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } catch (...) {
        giveTurn();
        throw;
    }
    // Set before the CHAMADA insert, because rollback() returns without doing anything while
    // m_inTx is false.
    m_inTx = true;
    m_txWrites = true;
    ++m_writesBegun;
    if (m_callKey.isEmpty())
        return;
    try {
        // The row is part of the transaction it announces, so it remains only if the work is
        // committed. Example: a call commits (K, 1) and its answer is lost; the repeat calls
        // setCallKey(), counts from 1 again, meets (K, 1) and stops. Had the first attempt rolled
        // back, the row would be gone and the repeat would run.
        exec(QStringLiteral("INSERT INTO CHAMADA (DSCHAMADA, NRTRANSACAO, CDOPERADOR, DTCHAMADA) VALUES (?, ?, ?, ?)"),
             {m_callKey, ++m_callTransactions, m_callOperator, now()});
    } catch (const DbError &e) {
        rollback();
        if (e.uniqueViolation)
            throw CallAlreadyApplied();
        throw;
    }
}

void Db::setCallKey(const QString &key, const QString &operatorCode)
{
    m_callKey = key;
    m_callOperator = operatorCode;
    // Each attempt numbers its transactions from 1, so a repeat meets the same pairs only if it
    // begins its write transactions in the same order.
    m_callTransactions = 0;
}

// Takes no turn, records no call key and does not raise writesBegun(). On SQLite the plain BEGIN
// fixes the snapshot at the first read, not here.
void Db::beginRead()
{
    if (m_inTx)
        throw DbError("transação já iniciada nesta conexão");
    execScript(m_dialect == Dialect::SQLite ? QStringLiteral("BEGIN")
                                            : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    m_inTx = true;
    m_txWrites = false;
}

void Db::commit()
{
    {
        // The hook is copied under the lock and called after releasing it, so it may itself call
        // setBeforeCommitHook() without a deadlock. Read transactions skip it.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> l(g_hookMutex);
            hook = g_beforeCommit;
        }
        if (hook && m_txWrites)
            hook();
    }
    // Release the cached statements' read cursors before the commit.
    for (auto &[sql, c] : m_cache)
        if (!c.busy) c.q->finish();
    // Passes the turn on whether COMMIT succeeds or throws. After a failure rollback() has already
    // done so, and the second call finds m_hasTurn false.
    const auto turn = qScopeGuard([this] { giveTurn(); });
    try {
        execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();   // a COMMIT that failed leaves the transaction open on SQLite
        throw;
    }
    m_inTx = false;
}

void Db::rollback() noexcept
{
    if (!m_inTx)
        return;
    // Cleared first, so a later call, such as the one from Transaction's destructor, returns at
    // once. The result of ROLLBACK is ignored: the method is noexcept, and SQLite may already have
    // ended the transaction itself after some errors.
    m_inTx = false;
    for (auto &[sql, c] : m_cache)
        if (!c.busy) c.q->finish();
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
    giveTurn();
}

qint64 Db::nextNumber(const QString &counter)
{
    // One statement: two first uses at once on PostgreSQL would otherwise both insert.
    exec(QStringLiteral("INSERT INTO SEQUENCIA (NMSEQUENCIA, NRVALOR) VALUES (?, 1) "
                        "ON CONFLICT (NMSEQUENCIA) DO UPDATE SET NRVALOR = SEQUENCIA.NRVALOR + 1"),
         {counter});
    // The row changed by the statement above stays locked until the transaction ends, so no other
    // caller can move the number between the two statements. A new counter gives 1, then 2. If the
    // caller rolls back, its number is given out again.
    return scalar(QStringLiteral("SELECT NRVALOR FROM SEQUENCIA WHERE NMSEQUENCIA = ?"), {counter}).toLongLong();
}

void Db::setBeforeCommitHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> l(g_hookMutex);
    g_beforeCommit = std::move(hook);
}

// ---- BulkInsert ------------------------------------------------------------------------

namespace {

// The connection's own handle, as the driver registers it ("sqlite3*"; "PGconn*" or, by
// libpq's struct name, "pg_conn*").
template <typename T>
T *nativeHandle(QSqlDatabase &db, std::initializer_list<const char *> names)
{
    const QVariant h = db.driver()->handle();
    const char *type = h.typeName();
    // data() is untyped, so the type name must match before the cast. It points at the stored
    // handle, not at the connection, hence the extra level of pointer.
    for (const char *n : names)
        if (type && qstrcmp(type, n) == 0)
            return *static_cast<T *const *>(h.data());
    throw DbError(std::string("conexão sem acesso à interface do banco de dados: ") + (type ? type : "?"));
}

// In COPY's text format a tab ends a column, a newline ends a row and a backslash starts an
// escape, so these must not appear bare in a value. A text consisting of \N comes out as \\N and
// is therefore not read as NULL.
void appendCopyText(QByteArray &out, QByteArrayView s)
{
    for (char c : s) {
        switch (c) {
        case '\\': out.append("\\\\", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        default: out.append(c);
        }
    }
}

} // namespace

namespace {

// A statement prepared through SQLite's own interface on the QtSql connection's handle.
sqlite3_stmt *prepareOnHandle(QSqlDatabase &db, const QByteArray &sql)
{
    // The statement returned belongs to the caller, who must finalize it before the connection
    // closes.
    sqlite3 *conn = nativeHandle<sqlite3>(db, {"sqlite3*"});
    if (!conn)
        throw DbError("erro no banco de dados: conexão fechada");
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        const DbError e((QStringLiteral("erro ao preparar comando: ") + QString::fromUtf8(sqlite3_errmsg(conn))).toStdString());
        sqlite3_finalize(stmt);
        throw e;
    }
    return stmt;
}

} // namespace

BulkInsert::BulkInsert(Db &db, const QString &table, const QStringList &columns)
    : m_db(db), m_table(table), m_columns(columns)
{
    // Rows written outside a transaction count as a write of their own, as in Db::query(); inside
    // one, begin() has counted already.
    if (!m_db.m_inTx)
        ++m_db.m_writesBegun;
    if (m_db.isPostgres())
        return;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // With columns A and B this gives "INSERT INTO T (A, B) VALUES (?, ?)", prepared once and
    // stepped for each row. PostgreSQL returned above: its COPY command is built when rows are
    // sent.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                               .toUtf8();
    m_stmt = prepareOnHandle(m_db.handle(), sql);
}

// Sends nothing: on PostgreSQL, rows still in m_copy are dropped unless finish() was called.
BulkInsert::~BulkInsert()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// Runs before every value. It refuses one value too many, notes where a row begins and writes the
// tab between COPY columns. After the increment m_column is the 1-based marker number that
// SQLite's bind functions expect.
void BulkInsert::nextColumn()
{
    if (m_column >= m_columns.size())
        dropRow();
    if (m_column == 0)
        m_rowStart = m_copy.size();
    else if (!m_stmt)
        m_copy.append('\t');
    ++m_column;
}

// A row with more or fewer values than columns is not written.
void BulkInsert::dropRow()
{
    // Cuts the buffer back to whole rows. With two columns and "1⇥a⏎" already complete, m_rowStart
    // is 4; a third value in the next row cuts m_copy back to those 4 bytes. On SQLite the buffer
    // is empty, and the next row binds every marker anew.
    m_copy.truncate(m_rowStart);
    m_column = 0;
    throw DbError("número de valores diferente do número de colunas");
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, and COPY text is appended to the buffer, so the
// caller's bytes need not outlive the call.
BulkInsert &BulkInsert::text(QByteArrayView utf8)
{
    nextColumn();
    if (m_stmt)
        sqlite3_bind_text(m_stmt, m_column, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    else
        appendCopyText(m_copy, utf8);
    return *this;
}

BulkInsert &BulkInsert::integer(qint64 v)
{
    nextColumn();
    if (m_stmt) {
        sqlite3_bind_int64(m_stmt, m_column, v);
    } else {
        // Enough for any qint64, the longest being 20 characters with its sign.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_copy.append(buf, r.ptr - buf);
    }
    return *this;
}

BulkInsert &BulkInsert::real(double v)
{
    nextColumn();
    if (m_stmt) {
        sqlite3_bind_double(m_stmt, m_column, v);
    } else {
        char buf[40];
        // to_chars without a format writes the shortest text that reads back as the same double:
        // 0.1 is sent as "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_copy.append(buf, r.ptr - buf);
    }
    return *this;
}

// The marker goes straight into the buffer, since appendCopyText() would double its backslash and
// make it an ordinary text.
BulkInsert &BulkInsert::null()
{
    nextColumn();
    if (m_stmt)
        sqlite3_bind_null(m_stmt, m_column);
    else
        m_copy.append("\\N", 2);
    return *this;
}

QByteArray BulkInsert::encoded(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    // a timestamp as Db::timestamp gives it on PostgreSQL (on SQLite it is already a text)
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    default: return v.toString().toUtf8();
    }
}

BulkInsert &BulkInsert::value(const QVariant &v)
{
    // Tested before the type, since a null QString or number still has a type and would be written
    // as an empty text or 0.
    if (v.isNull())
        return null();
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return real(v.toDouble());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return integer(v.toLongLong());
    default:
        return text(encoded(v));
    }
}

void BulkInsert::add(const QVariantList &row)
{
    // Checked before the first value, so a row of the wrong length leaves nothing half bound or
    // half buffered.
    if (row.size() != m_columns.size())
        throw DbError("número de valores diferente do número de colunas");
    for (const QVariant &v : row)
        value(v);
    endRow();
}

void BulkInsert::stepFailed(int rc)
{
    sqlite3 *conn = sqlite3_db_handle(m_stmt);
    // The message is copied before the reset, as the text belongs to the connection and later
    // calls may replace it.
    const QString text = QString::fromUtf8(sqlite3_errmsg(conn));
    sqlite3_reset(m_stmt);
    DbError e((QStringLiteral("erro no banco de dados: ") + text).toStdString());
    e.uniqueViolation = rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE;
    throw e;
}

void BulkInsert::endRow()
{
    if (m_column != m_columns.size())
        dropRow();
    m_column = 0;
    ++m_count;
    if (m_stmt) {
        const int rc = sqlite3_step(m_stmt);
        // An INSERT without results ends with SQLITE_DONE. The extended code is asked for because
        // the plain one says only that some constraint failed, not that it was a duplicate key.
        if (rc != SQLITE_DONE)
            stepFailed(sqlite3_extended_errcode(sqlite3_db_handle(m_stmt)));
        // Makes the statement ready for the next row; without it the next bind calls would be
        // refused.
        sqlite3_reset(m_stmt);
        return;
    }
    m_copy.append('\n');
    // Past 8 MiB (8 << 20 = 8388608 bytes) the batch is sent early to bound memory. This happens
    // only between rows, so a COPY never carries part of one, and an error in a row may surface
    // here or as late as finish().
    if (m_copy.size() > (8 << 20))
        flushCopy();
}

// Runs one complete COPY: start it, send the buffer, end it, then read results until libpq has
// none left. The connection takes no other command until that last null result, which is why the
// duplicate-key branch also drains before it throws.
void BulkInsert::flushCopy()
{
    if (m_copy.isEmpty())
        return;
    PGconn *conn = nativeHandle<PGconn>(m_db.handle(), {"PGconn*", "pg_conn*"});
    const QByteArray cmd = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", "))).toUtf8();
    PGresult *r = PQexec(conn, cmd.constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        DbError e((QStringLiteral("erro ao iniciar COPY: ") + QString::fromUtf8(PQerrorMessage(conn))).toStdString());
        PQclear(r);
        throw e;
    }
    PQclear(r);
    bool ok = PQputCopyData(conn, m_copy.constData(), int(m_copy.size())) == 1;
    // A non-null message tells the server to abandon the COPY, so a failed send does not store
    // part of the batch.
    ok = PQputCopyEnd(conn, ok ? nullptr : "falha no envio") == 1 && ok;
    QString error;
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            error = QString::fromUtf8(PQresultErrorMessage(r));
            if (const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE)) {
                if (qstrcmp(state, "23505") == 0) {
                    PQclear(r);
                    while ((r = PQgetResult(conn)) != nullptr) PQclear(r);
                    DbError e(("chave duplicada: " + error).toStdString());
                    // Marked as errorOf() marks it, so callers can tell a duplicate key whichever
                    // way the row was written. PostgreSQL then refuses further statements until
                    // the transaction is rolled back.
                    e.uniqueViolation = true;
                    throw e;
                }
            }
        }
        PQclear(r);
    }
    m_copy.clear();
    if (!ok)
        throw DbError((QStringLiteral("erro no COPY: ") + error).toStdString());
}

void BulkInsert::finish()
{
    if (m_finished)
        return;
    // Set before sending, so a second call does nothing, even after a failed one.
    m_finished = true;
    if (m_db.isPostgres())
        flushCopy();
}

// ---- Storage ---------------------------------------------------------------------------

Storage::Storage(const QString &url) : m_url(url), m_dialect(dialectOf(url)), m_id(g_nextStorageId++) {}

// Reaches only the calling thread's connection; those of other threads close when their threads
// end.
Storage::~Storage()
{
    closeThisThread();
}

// Needs no lock, since the map belongs to the calling thread. The reference stays good until
// closeThisThread() or the end of the thread, and must not be passed to another thread.
Db &Storage::db()
{
    auto &map = t_connections.byStorage;
    auto it = map.find(m_id);
    if (it != map.end())
        return *it->second;
    // QtSql's connection names are shared by the whole process, so the name carries a counter
    // beside the storage id, such as "fsm-1-7".
    const QString name = QStringLiteral("fsm-%1-%2").arg(m_id).arg(g_nextConnection++);
    auto db = std::make_unique<Db>(name, m_url);
    Db &ref = *db;
    // Reached only once the connection is open; if Db throws, the map is unchanged and the next
    // call tries again.
    map.emplace(m_id, std::move(db));
    return ref;
}

void Storage::closeThisThread()
{
    // Destroys the Db, which rolls back an open transaction. Queries, Rows and BulkInserts on it
    // must be gone by then.
    t_connections.byStorage.erase(m_id);
}

// ---- Rows ------------------------------------------------------------------------------

namespace {

// PostgreSQL's type numbers (pg_type.oid) of the columns Rows reads.
enum : unsigned { kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25, kFloat4Oid = 700,
                  kFloat8Oid = 701, kBpcharOid = 1042, kVarcharOid = 1043, kNumericOid = 1700 };

// "?" markers as $1, $2, … (none inside quoted texts or names).
QByteArray numberedMarkers(const QByteArray &sql)
{
    QByteArray out;
    out.reserve(sql.size() + 16);
    // The quote character of the text or name being passed over, 0 outside one. "A = ? AND B = '?'
    // AND C = ?" becomes "A = $1 AND B = '?' AND C = $2". A doubled quote inside a text closes and
    // reopens it, so the state stays right.
    char quote = 0;
    int n = 0;
    for (const char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out.append('$').append(QByteArray::number(++n));
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace

Rows::Rows(Db &db, const QString &sql, const QVariantList &values) : m_db(db)
{
    // Checked for both databases before anything runs, so a double, boolean or date is refused
    // alike on each. A null of any type is accepted.
    for (const QVariant &v : values) {
        switch (v.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::QString: break;
        default:
            if (!v.isNull())
                throw DbError(std::string("valor de tipo não aceito nesta leitura: ") + v.typeName());
        }
    }
    if (m_db.isPostgres()) {
        PGconn *conn = nativeHandle<PGconn>(m_db.m_db, {"PGconn*", "pg_conn*"});
        if (!conn)
            throw DbError("erro no banco de dados: conexão fechada");
        std::vector<QByteArray> texts;
        // Pointers into texts, which must therefore live until PQexecParams() returns; a null
        // pointer is sent as NULL, distinct from an empty text.
        std::vector<const char *> params;
        texts.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            texts.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            params.push_back(v.isNull() ? nullptr : texts.back().constData());
        }
        // Untyped texts, as QtSql sends its values: the database gives each its column's type.
        m_result = PQexecParams(conn, numberedMarkers(sql.toUtf8()).constData(), int(params.size()), nullptr,
                                params.data(), nullptr, nullptr, 0);
        if (PQresultStatus(m_result) != PGRES_TUPLES_OK) {
            const DbError e((QStringLiteral("erro no banco de dados: ") + QString::fromUtf8(PQerrorMessage(conn))).toStdString());
            // The destructor does not run when a constructor throws, so each failing path here
            // frees the result or statement itself.
            PQclear(m_result);
            m_result = nullptr;
            throw e;
        }
        m_rowCount = PQntuples(m_result);
        m_scratch.resize(size_t(PQnfields(m_result)));
        // Column types are checked once, before the first row, so an unsupported column fails even
        // when the result is empty.
        for (int c = 0; c < PQnfields(m_result); ++c) {
            switch (PQftype(m_result, c)) {
            case kBoolOid: case kInt8Oid: case kInt2Oid: case kInt4Oid: case kTextOid: case kFloat4Oid: case kFloat8Oid:
            case kBpcharOid: case kVarcharOid: case kNumericOid: break;
            default:
                PQclear(m_result);
                m_result = nullptr;
                throw DbError("coluna de tipo não aceito nesta leitura");
            }
        }
        return;
    }
    // Nothing is read yet: on SQLite the statement runs as next() steps it, so an error can also
    // come in the middle of the loop.
    m_stmt = prepareOnHandle(m_db.m_db, sql.toUtf8());
    sqlite3 *conn = sqlite3_db_handle(m_stmt);
    m_scratch.resize(size_t(sqlite3_column_count(m_stmt)));
    // Bound as QtSql binds them.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else if (v.metaType().id() == QMetaType::QString) {
            const QByteArray t = v.toString().toUtf8();
            // Copied by SQLite, because t is gone at the end of this branch.
            rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
        }
        if (rc != SQLITE_OK) {
            const DbError e((QStringLiteral("erro no banco de dados: ") + QString::fromUtf8(sqlite3_errmsg(conn))).toStdString());
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw e;
        }
    }
}

Rows::~Rows()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    if (m_result)
        PQclear(m_result);
}

bool Rows::next()
{
    // m_row starts at -1, so the first call moves to row 0. With 3 rows the calls give true for 0,
    // 1 and 2, then false. The getters may be used only after a true.
    if (m_result)
        return ++m_row < m_rowCount;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DbError((QStringLiteral("erro no banco de dados: ")
                   + QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)))).toStdString());
}

// What Qt's driver makes of a column. SQLite: blobs as bytes, whole numbers as qlonglong,
// reals as double, null as a null text, texts as QString. PostgreSQL: by the column's type,
// whole numbers, reals (with PostgreSQL's names of the infinities), booleans and texts.
QVariant Rows::qtValue(int i) const
{
    if (m_result) {
        if (PQgetisnull(m_result, m_row, i))
            return QVariant(QMetaType::fromType<QString>());
        const char *v = PQgetvalue(m_result, m_row, i);
        switch (PQftype(m_result, i)) {
        // Results were requested in text format, where a boolean arrives as "t" or "f".
        case kBoolOid: return QVariant(v[0] == 't');
        case kInt2Oid: case kInt4Oid: return QString::fromLatin1(v).toInt();
        case kInt8Oid: return QString::fromLatin1(v).toLongLong();
        case kFloat4Oid: case kFloat8Oid: case kNumericOid:
            if (qstrcmp(v, "Infinity") == 0) return qInf();
            if (qstrcmp(v, "-Infinity") == 0) return -qInf();
            if (qstrcmp(v, "NaN") == 0) return qQNaN();
            return QString::fromLatin1(v).toDouble();
        default: return QString::fromUtf8(v, PQgetlength(m_result, m_row, i));
        }
    }
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, i);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        // The text is fetched first, as this may convert it to UTF-16 and so change its length.
        // The length is then in bytes: 6 bytes are 3 QChars.
        const auto *t = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, i));
        return QString(t, sqlite3_column_bytes16(m_stmt, i) / qsizetype(sizeof(QChar)));
    }
    }
}

bool Rows::isNull(int i) const
{
    if (m_result)
        return PQgetisnull(m_result, m_row, i);
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

bool Rows::isText(int i) const
{
    // On PostgreSQL every value that is not null counts, numbers included, since all of them
    // arrive as text.
    if (m_result)
        return !PQgetisnull(m_result, m_row, i);
    return sqlite3_column_type(m_stmt, i) == SQLITE_TEXT;
}

// Whole numbers are read directly, without a QVariant. Anything else, such as a null (0) or a text
// "42" (42), goes through qtValue().
qint64 Rows::integer(int i) const
{
    if (m_result) {
        const unsigned t = PQftype(m_result, i);
        if ((t == kInt4Oid || t == kInt8Oid || t == kInt2Oid) && !PQgetisnull(m_result, m_row, i)) {
            const char *v = PQgetvalue(m_result, m_row, i);
            qint64 n = 0;
            const auto r = std::from_chars(v, v + PQgetlength(m_result, m_row, i), n);
            // Accepts the number only if it fit and the entire value was used up.
            if (r.ec == std::errc() && r.ptr == v + PQgetlength(m_result, m_row, i))
                return n;
        }
    } else if (sqlite3_column_type(m_stmt, i) == SQLITE_INTEGER) {
        return sqlite3_column_int64(m_stmt, i);
    }
    return qtValue(i).toLongLong();
}

double Rows::real(int i) const
{
    if (!m_result) {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, i);
        // SQLite types each value, not the column, so a computed column may give a whole number in
        // one row and a real in the next.
        case SQLITE_INTEGER: return double(sqlite3_column_int64(m_stmt, i));
        default: break;
        }
    }
    return qtValue(i).toDouble();
}

QString Rows::text(int i) const
{
    // Saves the QVariant for SQLite texts; a null comes out of qtValue() as an empty text.
    if (!m_result && sqlite3_column_type(m_stmt, i) == SQLITE_TEXT) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, i));
    }
    return qtValue(i).toString();
}

QByteArrayView Rows::utf8(int i)
{
    if (m_result) {
        switch (PQftype(m_result, i)) {
        case kTextOid: case kVarcharOid: case kBpcharOid: {
            if (PQgetisnull(m_result, m_row, i))
                return {};
            const char *v = PQgetvalue(m_result, m_row, i);
            const int n = PQgetlength(m_result, m_row, i);
            // ASCII as it stands; other bytes the way QtSql decodes them (a stray byte of a
            // database without an encoding becomes a replacement character).
            bool ascii = true;
            for (int k = 0; k < n && ascii; ++k)
                ascii = static_cast<unsigned char>(v[k]) < 0x80;
            // The view points into the result itself, with no copy. One byte of 0x80 or above
            // sends the whole value through qtValue() and the scratch buffer.
            if (ascii)
                return QByteArrayView(v, n);
            break;
        }
        default:
            break;
        }
    } else {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_TEXT: {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            return QByteArrayView(t, sqlite3_column_bytes(m_stmt, i));
        }
        case SQLITE_NULL:
            return {};
        default:
            break;
        }
    }
    if (size_t(i) >= m_scratch.size())
        m_scratch.resize(size_t(i) + 1);
    // Into the column's own buffer, so a long loop allocates once per column.
    const QString s = qtValue(i).toString();
    QByteArray &b = m_scratch[size_t(i)];
    // Room for the worst case: a UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair
    // needs 4 for its two units. "é" reserves 3 bytes, uses 2, and is cut to 2 below.
    b.resize(s.size() * 3);
    QStringEncoder enc(QStringEncoder::Utf8);
    char *end = enc.appendToBuffer(b.data(), s);
    b.truncate(end - b.data());
    return QByteArrayView(b);
}

} // namespace fsm::server
