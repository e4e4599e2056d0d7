// The cycle tools on the large data set (500 branches, a 364-day cycle of 60 dish types):
// - SetCriaCardCiclo for every branch and the next month of 31 days, as rows per second, against the
//   database's own bulk path for the same rows on the same connection, table, references and
//   commits (a transaction per branch service): SQLite's C interface (prepare, bind, step,
//   reset) and PostgreSQL's COPY (when FSM_TEST_PG names a database); beside them the QtSql
//   prepared insert in one transaction (the update's path before it bound through the C
//   interface) and, on PostgreSQL, COPY into the same table without its references;
// - GetAnaliseCusto + GetCustoCiclo over the whole cycle against one SELECT that reads the
//   cycle's recipe lines with their unit costs;
// - GetNutriDia + GetNutriCiclo over the whole cycle against the two cost methods of the
//   same range, in the same run;
// - the peak resident memory of a real fsm-server process during the 500-branch update.
// After the runs it prints the ratios the goals are about.

#include <server/demodata.h>
#include <server/rpc.h>
#include <server/server.h>
#include <server/storage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace fsm::server;

namespace {

// The demo data is loaded with this password, and both the in-process login in site() and the HTTP
// login in BM_ServerPeakMemory present it again.
const QString kPassword = QStringLiteral("senha-do-benchmark");
// A fixed name, so resetPgSchema() finds and drops the tables an earlier run left behind. It is
// put unquoted into SQL and into the connection URL, so it must stay a plain lower-case
// identifier.
const QString kPgSchema = QStringLiteral("bench_tools");

// The directory is made on the first call and deleted, with the SQLite file in it, when the static
// is destroyed at exit.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The first month of 31 days from next month on, so that every run writes the same
// 500 x 31 x 60 rows whatever the day it runs (the update takes only months to come).
QDate nextMonth()
{
    // Only the year and month of this date are used. On 15 January it gives 15 February, the start
    // becomes 1 February, and the loop moves on to 1 March, the first month with 31 days. No two
    // shorter months follow each other, so the loop steps at most once.
    const QDate t = QDate::currentDate().addMonths(1);
    QDate m(t.year(), t.month(), 1);
    while (m.daysInMonth() != 31)
        m = m.addMonths(1);
    return m;
}

// Builds the branch list in the form SetCriaCardCiclo is given it here: four digits padded with
// zeros and an underscore on both sides of every code, as in _0001_0002_ and so on up to _0500_.
QString allBranches()
{
    QString s = QStringLiteral("_");
    for (int i = 1; i <= 500; ++i)
        s += QStringLiteral("%1_").arg(i, 4, 10, QLatin1Char('0'));
    return s;
}

QString pgUrl()
{
    // An empty result means no PostgreSQL leg: main registers those benchmarks only when this
    // function returns a URL.
    const QString base = qEnvironmentVariable("FSM_TEST_PG");
    if (base.isEmpty())
        return {};
    // The schema is chosen through a connection option, so the server's unqualified table names
    // resolve to it with no change to its SQL. The equals sign inside the option's value is
    // written %3D to keep it apart from the one that ends the parameter's name. A base with no
    // query gets ?options=-csearch_path%3Dbench_tools; one that already has a query gets the same
    // after an ampersand.
    return base + (base.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
           + QStringLiteral("options=-csearch_path%3D") + kPgSchema;
}

// Must run before the Server of the PostgreSQL site is made, since the search path in its URL
// names the schema created here.
void resetPgSchema()
{
    const QUrl u(qEnvironmentVariable("FSM_TEST_PG"));
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase() is called; Qt expects no open query or copy of the connection at that
        // point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        db.setHostName(u.host());
        // QUrl::port() is -1 when the URL names no port; the driver then keeps its own default.
        if (u.port() > 0) db.setPort(u.port());
        db.setUserName(u.userName());
        db.setPassword(u.password());
        // The path of the URL starts with a slash, so /db becomes db.
        db.setDatabaseName(u.path().mid(1));
        if (!db.open())
            qFatal("PostgreSQL: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // Keeps the notices about objects dropped by CASCADE out of the benchmark's output.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kPgSchema));
        q.exec(QStringLiteral("CREATE SCHEMA %1").arg(kPgSchema));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
}

// One database with the large set, its in-process server and a session.
struct Site {
    QString url;
    std::unique_ptr<Server> server;
    QString token;
    // Filled once by monthRowsOf() and not changed afterwards; benchmarks hold references into it
    // while they delete and rewrite the table.
    std::vector<QVariantList> rows;   // the month's rows as the update wrote them, for the plain insert
};

// Builds a database on the first call for it and returns the same one afterwards. The benchmarks
// call it ahead of their timed loop, so loading the data is not measured. References to a Site
// stay valid when the other one is added, because std::map does not move its elements.
Site &site(bool pg)
{
    static std::map<bool, Site> sites;
    auto it = sites.find(pg);
    if (it != sites.end())
        return it->second;
    Site &s = sites[pg];
    if (pg) {
        resetPgSchema();
        s.url = pgUrl();
    } else {
        s.url = QStringLiteral("sqlite:") + tempDir().filePath(QStringLiteral("large.sqlite"));
    }
    s.server = std::make_unique<Server>(s.url);
    const auto t0 = std::chrono::steady_clock::now();
    DemoOptions o;
    o.size = DemoSize::Large;
    o.password = kPassword;
    loadDemoData(s.server->storage().db(), o);
    std::fprintf(stderr, "large set loaded on %s in %.1f s\n", pg ? "PostgreSQL" : "SQLite",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // The session token goes with each in-process dispatch, so those calls run under a logged-in
    // user just as the HTTP ones do.
    s.token = s.server->login(QStringLiteral("DIETISTA"), kPassword);
    return s;
}

// Empties the month in a transaction of its own, committed before the function returns, so the
// write that follows starts with none of these rows. Both bounds are inclusive: for 1 March the
// second is 1 April less one day, 31 March.
int deleteMonth(Db &db)
{
    const QDate m = nextMonth();
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("DELETE FROM CARDAPIO WHERE DTCARDAPIO >= ? AND DTCARDAPIO <= ?"),
                          {m, m.addMonths(1).addDays(-1)});
    tx.commit();
    return n;
}

// Uses the same inclusive bounds as deleteMonth(), so a count taken after a delete and a write
// covers just what was written.
qint64 monthRows(Db &db)
{
    const QDate m = nextMonth();
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE DTCARDAPIO >= ? AND DTCARDAPIO <= ?"),
                     {m, m.addMonths(1).addDays(-1)}).toLongLong();
}

// Keys join a kind and a database, such as update_sqlite or native_pg_bare. The update, plain and
// native entries are rows per second; cost, nutri and select are seconds per iteration;
// peak_rss_mb is in megabytes. main prints a ratio only when both of its keys exist, so a
// benchmark left out by a filter just drops its line.
std::map<std::string, double> g_rate;   // rows per second / seconds, by benchmark name

// Runs the update through the server's dispatch in this process, so no HTTP is in the measured
// time. It writes the month but does not clear it first; callers that need an empty month call
// deleteMonth() before.
void updateMonth(Site &s)
{
    const QString answer = s.server->dispatch(kCicloCard, QStringLiteral("SetCriaCardCiclo"),
                                              {allBranches(), "00001", nextMonth().toString(Qt::ISODate), "DIETISTA", "S"},
                                              s.token).toString();
    // An answer of more than 10 characters is taken as an error text and ends the run, so a failed
    // update cannot be reported as a rate.
    if (answer.size() > 10)
        qFatal("SetCriaCardCiclo: %s", qPrintable(answer));
}

// Deleting the old month and counting the new rows happen while the benchmark's timer is paused. A
// second clock runs around the update alone, because main needs the rate after the runs, outside
// the library's own report.
void BM_SetCriaCardCiclo(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    Db &db = s.server->storage().db();
    qint64 rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        deleteMonth(db);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        updateMonth(s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        rows += monthRows(db);
        state.ResumeTiming();
    }
    // The total is divided by the iterations, so two runs of 930,000 rows (500 x 31 x 60) show
    // 930,000 here, while the rate below is taken from the whole sum.
    state.counters["rows"] = double(rows) / double(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    g_rate[pg ? "update_pg" : "update_sqlite"] = double(rows) / seconds;
}

// The rows the update writes, read back once, so the plain insert writes exactly them.
std::vector<QVariantList> &monthRowsOf(Site &s)
{
    // The rows are kept after the first read, which also means that later calls work while the
    // month is empty in the table.
    if (!s.rows.empty())
        return s.rows;
    Db &db = s.server->storage().db();
    // When the update's benchmark was filtered out the month is still empty, so the update is run
    // here to produce the rows. Callers must therefore fetch them before deleting the month or
    // starting a clock.
    if (monthRows(db) == 0)
        updateMonth(s);
    const QDate m = nextMonth();
    // The column order is shared with the INSERT and COPY statements, and the code below picks
    // columns by position: 2 is the date, 3 the integer order, 7 the percentage, 9 the timestamp.
    // The sort puts the rows of one branch service next to each other, which serviceRowsOf() needs
    // to split them into transactions.
    auto q = db.query(QStringLiteral("SELECT CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, "
                                     "VRPECONSCARDAPIO, CDOPERADOR, DTULTATU FROM CARDAPIO WHERE DTCARDAPIO >= ? AND DTCARDAPIO <= ? "
                                     "ORDER BY CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES"),
                      {m, m.addMonths(1).addDays(-1)});
    while (q.next()) {
        QVariantList r;
        r.reserve(10);
        for (int i = 0; i < 10; ++i)
            r << q.value(i);
        // Replaces the raw value with the date as the query object reads it, since the writers
        // below rely on toDate() for this column.
        r[2] = q.date(2);
        s.rows.push_back(std::move(r));
    }
    return s.rows;
}

// Used by both SQLite writers, through QtSql and through the C interface. PostgreSQL numbers its
// placeholders, so plainInsertPg() carries its own text with the same columns.
const char *const kInsert = "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, "
                            "CDPRATO, VRPECONSCARDAPIO, CDOPERADOR, DTULTATU) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// SQLite: one transaction, one prepared statement bound and executed per row.
void plainInsertSqlite(Db &db, const std::vector<QVariantList> &rows)
{
    // Made on the server's own connection, so the inserts fall inside the transaction that
    // db.begin() opens on it.
    QSqlQuery q(db.handle());
    db.begin();
    if (!q.prepare(QString::fromUtf8(kInsert)))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    for (const QVariantList &r : rows) {
        for (int i = 0; i < 10; ++i)
            q.bindValue(i, r.at(i));
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
    }
    // Releases the statement first, so that nothing is still active on the connection when the
    // commit runs.
    q.finish();
    db.commit();
}

// PostgreSQL: one transaction, one server-side prepared statement executed per row (libpq).
void plainInsertPg(Db &db, const std::vector<QVariantList> &rows)
{
    // The driver returns its connection pointer wrapped in a QVariant, whose data() is the address
    // of that pointer; hence the cast to a pointer to a pointer and the dereference. The variant
    // is kept in a variable so the address stays valid while it is read.
    const QVariant h = db.handle().driver()->handle();
    PGconn *conn = *static_cast<PGconn *const *>(h.data());
    db.begin();
    // No parameter types are given, so the server infers them from the columns and every value can
    // be sent as text.
    PGresult *r = PQprepare(conn, "bench_plain",
                            "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, "
                            "CDPRATO, VRPECONSCARDAPIO, CDOPERADOR, DTULTATU) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                            10, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        qFatal("prepare: %s", PQerrorMessage(conn));
    PQclear(r);
    // These buffers own the bytes that the values array points to, so they must outlive the
    // PQexecPrepared() call. A null column sets only its pointer; the text left from the row
    // before is then not looked at.
    QByteArray text[10];
    const char *values[10];
    for (const QVariantList &row : rows) {
        for (int i = 0; i < 10; ++i) {
            const QVariant &v = row.at(i);
            if (v.isNull()) { values[i] = nullptr; continue; }
            // Date and timestamp get a fixed ISO-like form, which does not depend on locale. Other
            // columns go as their plain text.
            text[i] = i == 2 ? v.toDate().toString(Qt::ISODate).toUtf8()
                    : i == 9 ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
                             : v.toString().toUtf8();
            values[i] = text[i].constData();
        }
        // With no lengths or formats given, libpq reads each value as zero-terminated text and
        // takes a null pointer as SQL NULL.
        r = PQexecPrepared(conn, "bench_plain", 10, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            qFatal("insert: %s", PQerrorMessage(conn));
        PQclear(r);
    }
    // A prepared statement outlives the transaction on its connection, and preparing the same name
    // again would fail, so it is dropped before the next call.
    r = PQexec(conn, "DEALLOCATE bench_plain");
    PQclear(r);
    db.commit();
}

// The rows are fetched before the loop, because deleteMonth() removes them from the table at the
// start of each iteration. The last iteration leaves the month written again.
void BM_PlainInsert(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    Db &db = s.server->storage().db();
    const std::vector<QVariantList> &rows = monthRowsOf(s);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        deleteMonth(db);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        pg ? plainInsertPg(db, rows) : plainInsertSqlite(db, rows);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["rows"] = double(rows.size());
    state.counters["rows_per_s"] = benchmark::Counter(double(rows.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    g_rate[pg ? "plain_pg" : "plain_sqlite"] = double(rows.size()) * double(state.iterations()) / seconds;
}

// The month's rows as the database's own bulk interface takes them, encoded before the clock
// starts: per branch service (the update's transaction), each row's ten values as text
// (null for a missing percentage), as the update writes them.
struct ServiceRows {
    // rows and isNull run in parallel: entry r of one belongs to entry r of the other.
    std::vector<std::array<QByteArray, 10>> rows;
    // Needed because a null encodes to an empty byte array, which could not be told apart from an
    // empty text.
    std::vector<std::array<bool, 10>> isNull;
    QByteArray copyText;   // the same rows in COPY's text form
};

std::vector<ServiceRows> &serviceRowsOf(Site &s)
{
    // The encoded rows are kept per database for the whole run, so the COPY with references and
    // the one without use the same bytes.
    static std::map<bool, std::vector<ServiceRows>> byLeg;
    const bool pg = s.server->storage().db().isPostgres();
    std::vector<ServiceRows> &out = byLeg[pg];
    if (!out.empty())
        return out;
    QString last;
    for (const QVariantList &r : monthRowsOf(s)) {
        // The separator keeps pairs apart that would otherwise join to the same text: 1 and 23
        // give 1|23, while 12 and 3 give 12|3.
        const QString key = r.at(0).toString() + QLatin1Char('|') + r.at(1).toString();
        // A new group starts wherever the key changes, so keys a|1, a|1, a|2 give two groups of
        // two rows and one row. This is right only because monthRowsOf() sorts by these two
        // columns.
        if (key != last || out.empty()) {
            out.emplace_back();
            last = key;
        }
        ServiceRows &sr = out.back();
        std::array<QByteArray, 10> v;
        std::array<bool, 10> n{};
        for (int i = 0; i < 10; ++i) {
            n[size_t(i)] = r.at(i).isNull();
            // A timestamp that the driver returned as a date-time is formatted; one that came back
            // as text is taken as it stands.
            v[size_t(i)] = i == 2 ? r.at(i).toDate().toString(Qt::ISODate).toUtf8()
                         : i == 9 && r.at(i).metaType().id() == QMetaType::QDateTime
                             ? r.at(i).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
                             : r.at(i).toString().toUtf8();
            // A tab goes before each column but the first, so ten values get nine tabs, and the
            // newline after the loop ends the row.
            if (i)
                sr.copyText.append('\t');
            // COPY's text form writes a null as \N; an empty field would be read as an empty
            // string.
            sr.copyText.append(n[size_t(i)] ? QByteArray("\\N") : v[size_t(i)]);
        }
        sr.copyText.append('\n');
        // The array is moved away here, so it has to come after copyText was built from it.
        sr.rows.push_back(std::move(v));
        sr.isNull.push_back(n);
    }
    return out;
}

// SQLite's own interface on the server's connection (WAL, synchronous=FULL, the table's
// references checked): one prepared INSERT bound and stepped per row, a transaction per
// branch service as the update commits.
void cApiInsertSqlite(Db &db, const std::vector<ServiceRows> &services)
{
    // The connection pointer is copied out within this one expression, while the temporary variant
    // that holds it still exists.
    sqlite3 *conn = *static_cast<sqlite3 *const *>(db.handle().driver()->handle().data());
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(conn, kInsert, -1, &st, nullptr) != SQLITE_OK)
        qFatal("prepare: %s", sqlite3_errmsg(conn));
    // integer and real columns bound as such, as the update binds them
    for (const ServiceRows &sr : services) {
        // IMMEDIATE takes SQLite's write lock at the start of the transaction instead of at the
        // first insert.
        if (sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("begin: %s", sqlite3_errmsg(conn));
        for (size_t r = 0; r < sr.rows.size(); ++r) {
            const auto &v = sr.rows[r];
            for (int i = 0; i < 10; ++i) {
                // SQLite numbers parameters from 1 and the arrays from 0, hence i + 1.
                // SQLITE_STATIC tells SQLite not to copy the text, which holds because the bytes
                // belong to the services vector and outlive the step.
                if (sr.isNull[r][size_t(i)])
                    sqlite3_bind_null(st, i + 1);
                else if (i == 3)
                    sqlite3_bind_int64(st, i + 1, v[3].toLongLong());
                else if (i == 7)
                    sqlite3_bind_double(st, i + 1, v[7].toDouble());
                else
                    sqlite3_bind_text(st, i + 1, v[size_t(i)].constData(), int(v[size_t(i)].size()), SQLITE_STATIC);
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("insert: %s", sqlite3_errmsg(conn));
            // A stepped statement must be reset before it can be bound again. The old bindings
            // survive the reset, but each of the ten is set anew for the next row.
            sqlite3_reset(st);
        }
        if (sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("commit: %s", sqlite3_errmsg(conn));
    }
    // An unfinalized statement would keep the server's connection from closing later.
    sqlite3_finalize(st);
}

// PostgreSQL: COPY of each branch service's rows, a transaction per service, into `table`.
void copyPg(Db &db, const std::vector<ServiceRows> &services, const char *table)
{
    PGconn *conn = *static_cast<PGconn *const *>(db.handle().driver()->handle().data());
    const QByteArray cmd = QByteArray("COPY ") + table + " (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES, CDTIPOPRAT, "
                           "CDFILAUXPRAT, CDPRATO, VRPECONSCARDAPIO, CDOPERADOR, DTULTATU) FROM STDIN";
    // Runs one command and ends the process unless it gives the expected status: a plain command
    // ends with COMMAND_OK, while COPY FROM STDIN answers COPY_IN and then waits for data.
    auto run = [&](const char *sql, ExecStatusType want) {
        PGresult *r = PQexec(conn, sql);
        if (PQresultStatus(r) != want)
            qFatal("%s: %s", sql, PQerrorMessage(conn));
        PQclear(r);
    };
    for (const ServiceRows &sr : services) {
        run("BEGIN", PGRES_COMMAND_OK);
        run(cmd.constData(), PGRES_COPY_IN);
        // The null second argument of PQputCopyEnd() ends the copy normally; a message there would
        // make the server abort it.
        if (PQputCopyData(conn, sr.copyText.constData(), int(sr.copyText.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1)
            qFatal("COPY: %s", PQerrorMessage(conn));
        // Errors in the copied rows show up only in these results, and libpq accepts no further
        // command on the connection until PQgetResult() has returned null.
        while (PGresult *r = PQgetResult(conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                qFatal("COPY: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
        run("COMMIT", PGRES_COMMAND_OK);
    }
}

// The database's own bulk path for the same rows: SQLite's C interface, PostgreSQL's COPY;
// `bare` copies into a table like CARDAPIO with its key but without its references (what
// the references cost PostgreSQL).
void BM_NativeBulk(benchmark::State &state, bool pg, bool bare)
{
    Site &s = site(pg);
    Db &db = s.server->storage().db();
    // Fetching and encoding come before the loop and its clock. This may itself run the update
    // when the month is still empty.
    const std::vector<ServiceRows> &services = serviceRowsOf(s);
    qint64 rows = 0;
    for (const ServiceRows &sr : services)
        rows += qint64(sr.rows.size());
    // This statement and the TRUNCATE below are PostgreSQL syntax, so bare may be true only
    // together with pg, as main registers it. LIKE does not copy foreign keys.
    if (bare)
        db.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS CARDAPIOSEMREF (LIKE CARDAPIO INCLUDING DEFAULTS INCLUDING INDEXES)"));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (bare)
            db.execScript(QStringLiteral("TRUNCATE CARDAPIOSEMREF"));
        else
            deleteMonth(db);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (pg)
            copyPg(db, services, bare ? "CARDAPIOSEMREF" : "CARDAPIO");
        else
            cApiInsertSqlite(db, services);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Compares the table's count with the rows handed in, so an incomplete write cannot pass as a
    // fast one. The bare case writes to another table and leaves CARDAPIO alone, so the check does
    // not apply to it.
    if (!bare && monthRows(db) != rows)
        qFatal("the bulk insert did not write the month's rows");
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    // The suffix gives the table without references a key of its own, native_pg_bare, so it does
    // not overwrite the rate of the real table.
    g_rate[std::string(pg ? "native_pg" : "native_sqlite") + (bare ? "_bare" : "")] = double(rows) * double(state.iterations()) / seconds;
}

// ---- cost analysis --------------------------------------------------------------------------

QJsonArray costArgs()
{
    // Both cost methods get the same arguments, covering days 1 to 364; the check for 364 rows in
    // BM_AnaliseCustoCiclo depends on that range.
    return {"0001", "", "00001", 1, 364, "00001", QDate::currentDate().toString(Qt::ISODate), 1};
}

void BM_AnaliseCustoCiclo(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const QJsonValue days = s.server->dispatch(kCicloCard, QStringLiteral("GetAnaliseCusto"), costArgs(), s.token);
        const QJsonValue total = s.server->dispatch(kCicloCard, QStringLiteral("GetCustoCiclo"), costArgs(), s.token);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A short or failed answer would look fast, so it ends the run. The check stands after the
        // manual clock was read and does not count in the printed ratio.
        if (days.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray().size() != 364)
            qFatal("GetAnaliseCusto did not answer 364 days");
        benchmark::DoNotOptimize(total);
    }
    // Stored as seconds per iteration: five iterations that take 2.0 s together give 0.4, which
    // main prints as 400.0 ms.
    g_rate[pg ? "cost_pg" : "cost_sqlite"] = seconds / double(state.iterations());
}

// The editor's two calls when it opens the large cycle with the day-cost line on: the
// cycle (GetCardapio) and its dish costs (GetCustoPratoCiclo), timed side by side.
void BM_CustoPratoCiclo(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    // The two calls are summed separately and shown as counters only; nothing goes into g_rate, so
    // main prints no ratio for them.
    double cardapio = 0, custos = 0;
    const QJsonArray args{"0001", "00001", "00001", QDate::currentDate().toString(Qt::ISODate), 1, QJsonArray()};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const QJsonValue cycle = s.server->dispatch(kCicloCard, QStringLiteral("GetCardapio"), QJsonArray{"00001", "00001"}, s.token);
        cardapio += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        const QJsonValue dishes = s.server->dispatch(kCicloCard, QStringLiteral("GetCustoPratoCiclo"), args, s.token);
        custos += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (dishes.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray().isEmpty())
            qFatal("GetCustoPratoCiclo answered no dish");
        benchmark::DoNotOptimize(cycle);
    }
    state.counters["GetCardapio_ms"] = cardapio * 1000 / double(state.iterations());
    state.counters["GetCustoPratoCiclo_ms"] = custos * 1000 / double(state.iterations());
}

// The nutrition of the same range: each day's values and the range's figure.
void BM_NutriCiclo(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    // The same day range, 1 to 364, as costArgs(), so that the ratio to the cost methods compares
    // equal work.
    const QJsonArray args{"0001", "00001", "00001", 1, 364};
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const QJsonValue days = s.server->dispatch(kCicloCard, QStringLiteral("GetNutriDia"), args, s.token);
        const QJsonValue total = s.server->dispatch(kCicloCard, QStringLiteral("GetNutriCiclo"), args, s.token);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (days.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray().size() != 364)
            qFatal("GetNutriDia did not answer 364 days");
        benchmark::DoNotOptimize(total);
    }
    g_rate[pg ? "nutri_pg" : "nutri_sqlite"] = seconds / double(state.iterations());
}

// One SELECT of the cycle's recipe lines (the cost branch's local recipe where the dish has
// one) with the unit cost in force, every value read.
void BM_CostSelect(benchmark::State &state, bool pg)
{
    Site &s = site(pg);
    Db &db = s.server->storage().db();
    const QDate ref = QDate::currentDate();
    // The UNION gives each dish either the branch's own recipe lines or, when NOT EXISTS finds
    // none, the general ones, but not both. The cost subquery takes for each product the latest
    // start date not after the reference day: with costs from 1 January and 1 March, 10 February
    // uses January's. The LEFT JOIN keeps lines whose product has no cost.
    const QString sql = QStringLiteral(
        "SELECT C.NRCARDCICLO, C.VRPECONSCARDCICLO, R.CDPRODUTO, R.QTDERECE, K.VRCUSTOUNIT "
        "FROM COMPCARDCICLO C JOIN ("
        "  SELECT L.CDFILAUXPRAT, L.CDPRATO, L.CDPRODUTO, L.QTDERECE FROM RECEFILI L WHERE L.CDFILIAL = ? "
        "  UNION ALL SELECT S.CDFILAUXPRAT, S.CDPRATO, S.CDPRODUTO, S.QTDERECE FROM RECEITA S WHERE NOT EXISTS ("
        "    SELECT 1 FROM RECEFILI X WHERE X.CDFILIAL = ? AND X.CDFILAUXPRAT = S.CDFILAUXPRAT AND X.CDPRATO = S.CDPRATO)"
        ") R ON R.CDFILAUXPRAT = C.CDFILAUXPRAT AND R.CDPRATO = C.CDPRATO "
        "LEFT JOIN (SELECT P.CDPRODUTO, P.VRCUSTOUNIT FROM CUSTOPROD P JOIN ("
        "    SELECT CDPRODUTO, MAX(DTINICUSTO) AS DTINI FROM CUSTOPROD WHERE CDFILIAL = ? AND NRTIPOCUSTO = ? AND DTINICUSTO <= ? "
        "    GROUP BY CDPRODUTO) M ON M.CDPRODUTO = P.CDPRODUTO AND M.DTINI = P.DTINICUSTO "
        "  WHERE P.CDFILIAL = ? AND P.NRTIPOCUSTO = ?) K ON K.CDPRODUTO = R.CDPRODUTO "
        "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? AND C.NRCARDCICLO >= ? AND C.NRCARDCICLO <= ?");
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Eleven values in the order of the placeholders: the branch twice for the recipes, then
        // branch, cost type and date, branch and type again, and last the cycle, the pattern and
        // the day range. The days are texts of three digits, whose text order matches the order of
        // the numbers.
        auto q = db.query(sql, {"0001", "0001", "0001", 1, ref, "0001", 1, "00001", "00001", "001", "364"});
        double sum = 0;
        qint64 n = 0;
        while (q.next()) {
            // Quantity times unit cost times the percentage, with a null percentage counted as
            // 100: 0.5 at a cost of 8 gives 4, and 2 at 50 percent. The text lengths are added
            // only so that those columns are read too, so the sum is not a cost to report.
            sum += q.real(3) * q.real(4) * (q.isNull(1) ? 100.0 : q.real(1)) / 100.0 + q.text(0).size() + q.text(2).size();
            ++n;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(sum);
        state.counters["lines"] = double(n);
    }
    g_rate[pg ? "select_pg" : "select_sqlite"] = seconds / double(state.iterations());
}

// ---- the server's memory during the 500-branch update ---------------------------------------

qint64 statusKb(qint64 pid, const char *key)
{
    // Reads Linux's process status file, where a line such as "VmRSS:   12345 kB" yields 12345.
    // The result is -1 when the file cannot be opened, as after the process has ended, or when the
    // key is not in it.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}
// The resident memory at this moment, which can fall again, unlike the peak read through VmHWM.
qint64 currentRssKb(qint64 pid) { return statusKb(pid, "VmRSS:"); }

void BM_ServerPeakMemory(benchmark::State &state)
{
    Site &s = site(false);
    // The month is cleared through the in-process server, so the child process, which opens the
    // same database file, has all of its rows to write.
    deleteMonth(s.server->storage().db());
    // VmHWM is the highest resident size since the process started and does not go down, so one
    // reading after the update catches a peak that has already passed.
    auto peakRssKb = [](qint64 pid) { return statusKb(pid, "VmHWM:"); };
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/fsm-server");
    int port = 0;
    {   // a free loopback port
        // The port field stays zero, so the kernel picks a free port and getsockname() reads back
        // which one. The socket is closed again before the child starts, because the child has to
        // listen on that port itself.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        ::close(fd);
    }
    for (auto _ : state) {
        QProcess server;
        server.setProgram(exe);
        server.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--database"), s.url});
        // The child's error output appears in this program's, so a failed start can be seen.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        if (!server.waitForStarted())
            qFatal("cannot start %s", qPrintable(exe));
        httplib::Client c("127.0.0.1", port);
        // The update answers only once all branches are written, so the read timeout is raised to
        // ten minutes.
        c.set_read_timeout(600, 0);
        // Waits for the server to accept connections: up to 100 tries with 50 ms between them,
        // about 5 s of sleep. Any HTTP answer ends the wait, whatever its status.
        for (int i = 0; i < 100 && !c.Get("/health"); ++i)
            QThread::msleep(50);
        auto post = [&](const char *path, const QJsonObject &body, const std::string &token) {
            httplib::Headers h;
            if (!token.empty())
                h.emplace("Authorization", "Bearer " + token);
            const QByteArray b = QJsonDocument(body).toJson(QJsonDocument::Compact);
            auto r = c.Post(path, h, b.toStdString(), "application/json");
            if (!r)
                qFatal("HTTP call failed");
            // Returns only the result member. An error reply has none and gives an undefined
            // value, which the isString() check after the update then catches.
            return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(QStringLiteral("result"));
        };
        const QJsonValue login = post("/rpc/Session", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "Login"},
                                                       {"params", QJsonArray{"DIETISTA", kPassword}}}, {});
        const std::string token = login.toObject().value(QStringLiteral("token")).toString().toStdString();
        // Taken after the login, so it includes what starting up and opening the session needed,
        // but nothing of the update.
        const qint64 before = peakRssKb(server.processId());
        const QJsonValue answer = post("/rpc/Pla10100.rdmCicloCard",
                                       {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "SetCriaCardCiclo"},
                                        {"params", QJsonArray{allBranches(), "00001", nextMonth().toString(Qt::ISODate), "DIETISTA", "S"}}},
                                       token);
        if (!answer.isString() || answer.toString().size() > 10)
            qFatal("SetCriaCardCiclo over HTTP failed");
        // Both figures must be read before terminate(), since the status file disappears with the
        // process.
        const qint64 peak = peakRssKb(server.processId());
        const qint64 after = currentRssKb(server.processId());
        server.terminate();
        server.waitForFinished(10000);
        state.counters["rss_before_MB"] = double(before) / 1024.0;
        state.counters["peak_rss_MB"] = double(peak) / 1024.0;
        state.counters["rss_after_MB"] = double(after) / 1024.0;
        g_rate["peak_rss_mb"] = double(peak) / 1024.0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Besides the check, this first call creates the directory ahead of the sites map. Statics are
    // destroyed in reverse order, so the servers and their database connections go before the
    // directory is deleted.
    if (!tempDir().isValid())
        return 1;
    std::vector<bool> legs{false};
    if (!pgUrl().isEmpty())
        legs.push_back(true);
    // Benchmarks run in the order they are registered here. The update comes first in each leg and
    // leaves the month filled, which the insert benchmarks then read back as their rows.
    for (bool pg : legs) {
        const char *db = pg ? "postgresql" : "sqlite";
        benchmark::RegisterBenchmark((std::string("SetCriaCardCiclo_500_branches/") + db).c_str(), BM_SetCriaCardCiclo, pg)
            ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("PlainPreparedInsert_same_rows/") + db).c_str(), BM_PlainInsert, pg)
            ->Iterations(pg ? 1 : 2)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string(pg ? "Copy_same_rows_per_service/" : "CApiInsert_same_rows_per_service/") + db).c_str(),
                                     BM_NativeBulk, pg, false)
            ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (pg)
            benchmark::RegisterBenchmark("Copy_same_rows_per_service_table_without_references/postgresql", BM_NativeBulk, pg, true)
                ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("GetAnaliseCusto+GetCustoCiclo_364_days/") + db).c_str(), BM_AnaliseCustoCiclo, pg)
            ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("GetNutriDia+GetNutriCiclo_364_days/") + db).c_str(), BM_NutriCiclo, pg)
            ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("OneSelect_recipe_lines_with_costs/") + db).c_str(), BM_CostSelect, pg)
            ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("GetCardapio_and_GetCustoPratoCiclo/") + db).c_str(), BM_CustoPratoCiclo, pg)
            ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("ServerPeakMemory_500_branch_update/sqlite", BM_ServerPeakMemory)
        ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // These names are the key suffixes used in g_rate, so the second is pg and not the postgresql
    // of the benchmark names.
    for (const char *db : {"sqlite", "pg"}) {
        const std::string d(db);
        if (g_rate.count("update_" + d) && g_rate.count("plain_" + d))
            std::printf("%s: SetCriaCardCiclo %.0f rows/s, QtSql prepared insert (one transaction) %.0f rows/s: %.2f of it\n",
                        db, g_rate["update_" + d], g_rate["plain_" + d], g_rate["update_" + d] / g_rate["plain_" + d]);
        const std::string native = d == "pg" ? "COPY" : "C-API insert";
        if (g_rate.count("update_" + d) && g_rate.count("native_" + d))
            std::printf("%s: SetCriaCardCiclo %.0f rows/s, %s of the same rows %.0f rows/s: %.2f of the native rate (goal >= 0.5)\n",
                        db, g_rate["update_" + d], native.c_str(), g_rate["native_" + d], g_rate["update_" + d] / g_rate["native_" + d]);
        // The cost of the references is the difference between the two times for the same rows:
        // 930,000 rows at 100,000 and at 150,000 rows per second take 9.3 s and 6.2 s, so 3.1 s.
        if (g_rate.count("native_" + d + "_bare"))
            std::printf("%s: COPY into the same table without its references %.0f rows/s (the references cost %.1f s of the month)\n",
                        db, g_rate["native_" + d + "_bare"],
                        double(monthRowsOf(site(true)).size()) * (1 / g_rate["native_" + d] - 1 / g_rate["native_" + d + "_bare"]));
        if (g_rate.count("cost_" + d) && g_rate.count("select_" + d))
            std::printf("%s: GetAnaliseCusto+GetCustoCiclo %.1f ms, one SELECT %.1f ms: %.2fx (goal < 5x)\n", db,
                        g_rate["cost_" + d] * 1000, g_rate["select_" + d] * 1000, g_rate["cost_" + d] / g_rate["select_" + d]);
        // Both figures are seconds per iteration, so a quotient above 1 means the nutrition
        // methods took longer than the cost methods.
        if (g_rate.count("cost_" + d) && g_rate.count("nutri_" + d))
            std::printf("%s: GetNutriDia+GetNutriCiclo %.1f ms, cost methods %.1f ms: %.2fx (goal within 2x)\n", db,
                        g_rate["nutri_" + d] * 1000, g_rate["cost_" + d] * 1000, g_rate["nutri_" + d] / g_rate["cost_" + d]);
    }
    if (g_rate.count("peak_rss_mb"))
        std::printf("fsm-server peak resident memory during the 500-branch update: %.0f MB (goal < 200 MB)\n", g_rate["peak_rss_mb"]);
    return 0;
}
