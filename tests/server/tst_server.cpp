// The server's methods, sessions and JSON-RPC processing on a fresh database with the
// fixture; the whole suite runs on SQLite and again on PostgreSQL when FSM_TEST_PG is set.

#include "fixture.h"
#include "cyclemenu_answers.h"

#include "core/layouts.h"
#include "core/packet.h"

#include "server/costs.h"
#include "server/demodata.h"
#include "server/json.h"
#include "server/migrations.h"
#include "server/server.h"
#include "server/session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace fsm::server;
namespace layout = fsm::layout;

namespace {

// Both codes come first because the row constants further down are built from them, and constants
// of one file are initialised in the order they are written. The tests expect this cycle to start
// with seven days and three dishes: two on day 001, one on day 002.
const QString kCycle = QStringLiteral("00010");
const QString kPattern = QStringLiteral("P0001");

// The rows of a packet as maps by field name.
QList<QVariantMap> rowsOf(const QJsonValue &packet)
{
    // A packet keeps its field names once, in a header, and each row is a bare array, so names and
    // cells are paired by position. A value that is not an object gives an empty list instead of a
    // failure, and a cell past the end of a short row comes out as an invalid QVariant, so the
    // size and value checks in the tests are what catch a bad answer.
    QList<QVariantMap> out;
    const QJsonObject p = packet.toObject();
    const QJsonArray fields = p.value(QStringLiteral("fields")).toArray();
    for (const QJsonValue &r : p.value(QStringLiteral("rows")).toArray()) {
        QVariantMap m;
        const QJsonArray row = r.toArray();
        for (int i = 0; i < fields.size(); ++i)
            m.insert(fields.at(i).toObject().value(QStringLiteral("name")).toString(), row.at(i).toVariant());
        out.append(m);
    }
    return out;
}

QStringList fieldNames(const QJsonValue &packet)
{
    QStringList out;
    for (const QJsonValue &f : packet.toObject().value(QStringLiteral("fields")).toArray())
        out << f.toObject().value(QStringLiteral("name")).toString();
    return out;
}

// The data of an envelope that must have succeeded.
QJsonValue okData(const QJsonValue &envelope)
{
    const QJsonObject o = envelope.toObject();
    // A failed envelope is written to the log but does not fail the test here. The data returned
    // is then whatever the envelope holds, usually nothing, and the caller's check on names or row
    // counts fails with the logged reason beside it.
    if (!o.value(QStringLiteral("ok")).toBool())
        qWarning() << "envelope failed:" << o.value(QStringLiteral("error")).toString();
    return o.value(QStringLiteral("data"));
}

QString envelopeErrorText(const QJsonValue &envelope)
{
    const QJsonObject o = envelope.toObject();
    // An empty text means the envelope succeeded, so a test that looks for a word in the result
    // also fails when the call was wrongly accepted.
    return o.value(QStringLiteral("ok")).toBool() ? QString() : o.value(QStringLiteral("error")).toString();
}

// The editor cache's fields, in its order, and rows of it.
const QStringList kCacheFields = {"CDCARDCICLO", "CDPADCICLO", "NRCARDCICLO", "NMTIPOPRAT", "NRSEQCARDCICLO", "NRORDCNFCICLO",
                                  "CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO", "VRPECONSCARDCICLO", "NMPRATO"};

// Builds one row in the order of kCacheFields. withCell addresses it by index: 4 is the sequence,
// 5 the column order, 6 the dish type, 7 the dish tree, 8 the dish code and 9 the percentage. The
// texts "label" and "nome" are fillers. Saves with them are accepted against stored rows, so the
// two name columns play no part in matching a row.
QJsonArray cacheRow(const QString &day, int seq, int order, const QString &type, const QString &prato, const QJsonValue &pct,
                    const QString &cycle = kCycle)
{
    return QJsonArray{cycle, kPattern, day, QStringLiteral("label"), seq, order, type, QStringLiteral("0001"), prato, pct,
                      QStringLiteral("nome")};
}

QJsonObject delta(const QJsonArray &changes)
{
    // The header gives one type and size to all fields, numbers included, while the cells keep
    // their own JSON kinds. The server has to find columns by name, which is what
    // updateCacheNeedsTheColumns relies on when it takes one name out.
    QJsonArray fields;
    for (const QString &f : kCacheFields)
        fields.append(QJsonObject{{"name", f}, {"type", "string"}, {"size", 0}});
    return QJsonObject{{"fields", fields}, {"changes", changes}};
}

// The row is taken by value, so the shared constants such as kDay1Ar stay as they are and calls
// can be nested to change two cells at once.
QJsonArray withCell(QJsonArray row, int i, const QJsonValue &v)
{
    row.replace(i, v);
    return row;
}

// The three kinds of change differ in what they carry: an insert has the new row, a delete the old
// one, and a modify both. The old row must be what the client last read, because the server
// compares it with the stored one before it writes.
QJsonObject ins(const QJsonArray &row) { return {{"op", "insert"}, {"row", row}}; }
QJsonObject mod(const QJsonArray &old, const QJsonArray &row) { return {{"op", "modify"}, {"old", old}, {"row", row}}; }
QJsonObject del(const QJsonArray &old) { return {{"op", "delete"}, {"old", old}}; }

// The fixture's menu rows as they stand in the database.
const QJsonArray kDay1Ar = cacheRow("001", 2, 1, "AR", "0101000001", 100.0);
// Sequence and column order differ on purpose for these two dishes: FE has sequence 1 in column 2,
// and AR has sequence 2 in column 1. A mix-up of the two fields therefore shows in the results.
const QJsonArray kDay1Fe = cacheRow("001", 1, 2, "FE", "0201000001", 50.5);
// The null percentage is a stored state of its own. Tests expect it to come back as null, to be
// written as an empty text in the dish list and to match itself when this row is deleted.
const QJsonArray kDay2So = cacheRow("002", 3, 3, "SO", "0901000001", QJsonValue::Null);

} // namespace

// Holds the suite for one kind of database, and main makes one object per kind. Qt Test runs init
// before and cleanup after each test function and each of its data rows, so a test starts with its
// own database, server and session and may change them freely. The private slots are the tests,
// and a slot ending in _data fills the table for the one of the same name.
class TstServer : public QObject {
    Q_OBJECT
public:
    explicit TstServer(bool postgres) : m_pg(postgres)
    {
        // Both runs use the same class, so the object name is what tells the two instances apart.
        setObjectName(postgres ? QStringLiteral("TstServer_PostgreSQL") : QStringLiteral("TstServer_SQLite"));
    }

private:
    bool m_pg;
    // Declared before the server so that it is destroyed after it: the server must have let go of
    // its connections before the database file or schema is removed. init and cleanup keep the
    // same order by hand.
    std::unique_ptr<fixture::TestDatabase> m_tdb;
    std::unique_ptr<Server> m_server;
    // The session that call sends along. A test that logs in again, as after an expiry or as OPB,
    // replaces it and so changes the caller of the calls that follow.
    QString m_token;

    // Gives the connection of the calling thread, so a test thread that uses it works on its own
    // connection and must close it with closeThisThread before it ends.
    Db &db() { return m_server->storage().db(); }

    QJsonValue call(const QString &method, const QJsonArray &params, const QString &object = kCicloCard)
    {
        // Refusals come in two forms. A call with bad arguments or without a session throws
        // RpcFault, which passes straight through here, while a business refusal comes back as a
        // normal value, either a text or a failed envelope. Tests of the first kind use faultOf.
        return m_server->dispatch(object, method, params, m_token);
    }

    // The JSON-RPC error code of a call that must fail.
    int faultOf(const QString &method, const QJsonArray &params, const QString &token)
    {
        // Zero means the call went through, which cannot be mistaken for a fault because the codes
        // tested are negative. Exceptions of other kinds are not caught, so they end the test
        // instead of passing for a refusal. The token is a parameter so that missing, invented and
        // ended sessions can be tried.
        try {
            m_server->dispatch(kCicloCard, method, params, token);
        } catch (const RpcFault &f) {
            return f.code;
        }
        return 0;
    }

    // Everything a failed change could have touched.
    QString snapshot()
    {
        QStringList out;
        // Both statements sort by their leading key columns, since the same rows in another order
        // would otherwise give another text. The third menu row reads
        // 00010|P0001|002|3|3|SO|0001|0901000001|<null>| followed by its operator. The change
        // stamps are left out of both lists, so a test about them has to read DTULTATU itself.
        for (const char *sql : {"SELECT CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, "
                                "CDPRATO, VRPECONSCARDCICLO, CDOPERADOR FROM COMPCARDCICLO ORDER BY 1, 2, 3, 4",
                                "SELECT CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA ORDER BY 1, 2, 3"}) {
            auto q = db().query(QString::fromUtf8(sql));
            // The number of columns is taken from the result, because the two statements have
            // different widths and share this loop.
            const int n = q.raw().record().count();
            while (q.next()) {
                QStringList cols;
                // A null is written as a word of its own so that a change between null and an
                // empty text shows up in the comparison.
                for (int i = 0; i < n; ++i)
                    cols << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
                out << cols.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    // Reads the first value of the first row as an integer, so it also serves for a single stored
    // number such as NRFALHAS, not just for COUNT.
    int count(const QString &sql, const QVariantList &v = {}) { return db().scalar(sql, v).toInt(); }

    // This thread's database connection goes away under the server: closed on SQLite, its
    // backend terminated on PostgreSQL.
    void dropConnection()
    {
        // On SQLite closing the handle is enough: the server still believes it has a connection,
        // and its next statement fails.
        if (!m_pg) {
            db().handle().close();
            return;
        }
        // The process number has to be asked on the connection that is to die, before a second
        // connection is opened to end it. That second connection goes to the base URL and takes
        // its name from the number, so it does not clash with the server's own connections.
        const qint64 pid = db().scalar("SELECT pg_backend_pid()").toLongLong();
        Db admin(QStringLiteral("drop-%1").arg(pid), fixture::pgBaseUrl());
        // The second argument is a time in milliseconds: the call waits for up to 10 seconds until
        // the backend is really gone. Without the wait, the next statement of the test could still
        // reach the old backend and succeed.
        admin.scalar("SELECT pg_terminate_backend(?, 10000)", {pid});
    }

    QString updateCache(const QJsonArray &changes, const QString &op = QStringLiteral("OPA"))
    {
        // The answer is a plain text: empty when the save was made, otherwise the refusal in the
        // words the user sees. Tests compare it with QString() for success.
        return call(QStringLiteral("UpdateCache"), {op, delta(changes)}).toString();
    }

    // The odd cases of a cycle menu, for the answers pinned byte for byte (cyclemenu_answers.cpp): texts with
    // quotes, backslashes, control and non-ASCII characters, a dish without a name, a null and
    // fractional percentages, dish types that are no longer configured (one not in the
    // configuration at all, one whose column moved), days without operator or with a stamp.
    void loadOddCycleMenu()
    {
        // One transaction makes the whole set of odd rows appear together, and an exception on the
        // way leaves the fixture as it was.
        Transaction tx(db());
        db().exec("UPDATE TIPOPRAT SET NMTIPOPRAT = ? WHERE CDTIPOPRAT = 'FE'", {QString::fromUtf8("FEIJÃO \"PRETO\" \\ ½")});
        db().exec("INSERT INTO TIPOPRAT VALUES (?, ?)", {"SU", QString::fromUtf8("SUCO Çç")});
        db().exec("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)", {"0001", "0301000001", "", "3", "N", QVariant(), QVariant()});
        // The name mixes what a JSON writer has to escape (quotes, a backslash, a tab, the control
        // character 1) with a slash, which needs no escape, and a character outside the 16-bit
        // range, which takes two units in a QString.
        db().exec("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {"0001", "0401000001", QString::fromUtf8("TORTA \"DA VOVÓ\" C:\\ \U0001F370\tfria/\x01"), "3", "N", QVariant(), QVariant()});
        const char *menu = "INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                           "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // The percentages cover the ways a number can be written: 0.125 is exact in binary, 100.0
        // / 3.0 needs many digits, 1e-7 is small enough for an exponent, and 250.0 is a whole
        // number kept as a real.
        db().exec(menu, {kCycle, kPattern, "003", 2, 1, "AR", "0001", "0301000001", 0.125, "OPA"});
        // FE stands in column 2 in the fixture, so column 5 here plays the type whose column
        // moved, while the SU of the next row is not configured for the pattern at all. The
        // sequence runs against the column order too: sequence 1 sits in column 5 and sequence 2
        // in column 1.
        db().exec(menu, {kCycle, kPattern, "003", 1, 5, "FE", "0001", "0401000001", 100.0 / 3.0, "OPA"});
        db().exec(menu, {kCycle, kPattern, "003", 4, 4, "SU", "0001", "0401000001", 1e-7, "OPA"});
        db().exec(menu, {kCycle, kPattern, "007", 3, 3, "SO", "0001", "0101000001", 250.0, "OPA"});
        // Two and three dishes in one column of a day (columns that moved): the order among them.
        db().exec(menu, {kCycle, kPattern, "005", 3, 3, "SO", "0001", "0901000001", 10.0, "OPA"});
        // Inserted after the dish of sequence 3 although its own sequence is 1, so the order of
        // insertion and the order of sequence give different answers for day 005. Day 006 does the
        // same with sequences 4, 2 and 5.
        db().exec(menu, {kCycle, kPattern, "005", 1, 3, "FE", "0001", "0201000001", 20.0, "OPA"});
        db().exec(menu, {kCycle, kPattern, "006", 4, 2, "SU", "0001", "0401000001", 30.0, "OPA"});
        db().exec(menu, {kCycle, kPattern, "006", 2, 2, "AR", "0001", "0301000001", 40.0, "OPA"});
        db().exec(menu, {kCycle, kPattern, "006", 5, 2, "SO", "0001", "0101000001", 50.0, "OPA"});
        db().exec("UPDATE CARDADIA SET CDOPERADOR = NULL WHERE NRCARDCICLO = '002'");
        // The empty operator here and the null one on day 002 are two different cells in the
        // answer, and the pinned bytes hold the server to its way of writing each.
        db().exec("UPDATE CARDADIA SET CDOPERADOR = '' WHERE NRCARDCICLO = '003'");
        db().exec("UPDATE CARDADIA SET DTULTATU = ? WHERE NRCARDCICLO = '004'",
                  {db().timestamp(QDateTime(QDate(2026, 12, 18), QTime(10, 11, 12)))});
        tx.commit();
    }

private slots:
    void init()
    {
        // The old server goes before the old database is replaced, in case a test ended without
        // cleanup having let go of it.
        m_server.reset();
        m_tdb = std::make_unique<fixture::TestDatabase>(m_pg);
        m_server = std::make_unique<Server>(m_tdb->url());
        fixture::load(db());
        // The name is typed in lower case although the operator is OPA, so each test also depends
        // on logins ignoring case. A failed size check here keeps the test function from running
        // without a session.
        m_token = m_server->login(QStringLiteral("opa"), fixture::kPassword);
        QCOMPARE(m_token.size(), 64);
    }

    void cleanup()
    {
        // The server closes its connections first. In the other order the temporary file or the
        // schema would be removed while it is still in use.
        m_server.reset();
        m_tdb.reset();
    }

    // ---- schema and sessions ---------------------------------------------------------

    void migrationsAreIdempotent()
    {
        QCOMPARE(schemaVersion(db()), latestSchemaVersion());
        const QString before = snapshot();
        runMigrations(db());   // a second start changes nothing
        QCOMPARE(schemaVersion(db()), latestSchemaVersion());
        QCOMPARE(snapshot(), before);
        // The condition 1 = 0 returns no rows, so the count is 0 whatever the table holds. The
        // point is that the statement runs at all: a table that was not created throws DbError.
        for (const char *t : {"FILISERVCICLO", "CARDAPIO", "CARDAPIOLIB", "LOGATUCICLO", "COTACAO", "CUSTOPROD", "RECEFILI",
                              "SESSAO", "SEQUENCIA"})
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1 = 0").arg(QLatin1String(t))), 0);
    }

    void storageRoundTrip()
    {
        // Texts that COPY and SQL must carry unchanged, a null date and a real date.
        const QString nasty = QString::fromUtf8("a\tb\nc\\d 'e' \"f\" ção; DROP TABLE FILIAL; --");
        {
            Transaction tx(db());
            // The first row carries the text with tab, line break, backslash, quotes and
            // semicolon. The second has two kinds of null: an untyped one for the branch and a
            // null that knows it is a date.
            BulkInsert b(db(), "LOGATUCICLO", {"NRLISTA", "NRSEQLOG", "CDFILIAL", "DTCARDAPIO", "DSLOG"});
            b.add({"0000000001", 1, "0001", QDate(2026, 12, 18), nasty});
            b.add({"0000000001", 2, QVariant(), QVariant(QMetaType::fromType<QDate>()), QString("segunda")});
            b.finish();
            // Two rows were just written under this table's name, yet the first number is 1. The
            // counter keeps its own state and is not worked out from the rows present.
            QCOMPARE(db().nextNumber("LOGATUCICLO"), 1);
            QCOMPARE(db().nextNumber("LOGATUCICLO"), 2);
            tx.commit();
        }
        auto q = db().query("SELECT DSLOG, DTCARDAPIO, CDFILIAL FROM LOGATUCICLO ORDER BY NRSEQLOG");
        QVERIFY(q.next());
        QCOMPARE(q.text(0), nasty);
        QCOMPARE(q.date(1), QDate(2026, 12, 18));
        // The same statement again while the first is still being read.
        QCOMPARE(db().scalar("SELECT DSLOG, DTCARDAPIO, CDFILIAL FROM LOGATUCICLO ORDER BY NRSEQLOG").toString(), nasty);
        // The first query still stands on its first row after the same text was run again in
        // between, so the two must not share one prepared statement. Sharing it would reset this
        // reader or make it skip the second row.
        QVERIFY(q.next());
        QVERIFY(q.isNull(1) && q.isNull(2));
        QVERIFY(!q.next());
        // A duplicate key is told apart from other failures, and a rolled-back change is gone.
        {
            // This transaction is left without a commit, through the exception of the duplicate
            // key, so its destructor rolls it back. The DELETE that did succeed inside it must be
            // undone with it.
            Transaction tx(db());
            db().exec("DELETE FROM LOGATUCICLO WHERE NRSEQLOG = 2");
            try {
                db().exec("INSERT INTO FILIAL VALUES (?, ?)", {"0001", "OUTRA"});
                QFAIL("duplicate accepted");
            } catch (const DbError &e) {
                QVERIFY(e.uniqueViolation);
            }
        }
        // Two rows means the deleted one is back.
        QCOMPARE(count("SELECT COUNT(*) FROM LOGATUCICLO"), 2);
        try {
            db().exec("SELECT NADA FROM FILIAL");
            QFAIL("bad statement accepted");
        } catch (const DbError &e) {
            // An unknown column is an error of the statement, not of the data. The flag must stay
            // false here because callers read it as "this key is already taken".
            QVERIFY(!e.uniqueViolation);
        }
    }

    // The value-by-value form of the bulk insert (the monthly update's): each kind of value
    // arrives as given, a failed row names its reason, and nothing of the transaction stays.
    void bulkInsertValueByValue()
    {
        const QString nasty = QString::fromUtf8("a\tb\nc\\d\r'ç;");   // within the operator's 12 characters
        // The timestamp goes through the Db so that it has the form this kind of database stores.
        const QVariant stamp = db().timestamp(QDateTime(QDate(2026, 12, 18), QTime(10, 11, 12)));
        {
            Transaction tx(db());
            BulkInsert b(db(), "CARDAPIO", {"CDFILIAL", "CDSERVFILI", "DTCARDAPIO", "NRORDCNFMES", "CDTIPOPRAT", "CDFILAUXPRAT",
                                            "CDPRATO", "VRPECONSCARDAPIO", "CDOPERADOR", "DTULTATU"});
            // Date and stamp are encoded once and reused for both rows. Values passed through
            // text() go in as bytes, so anything that is not text has to be brought into the
            // database's form first.
            const QByteArray date = BulkInsert::encoded(QDate(2027, 2, 1)), ts = BulkInsert::encoded(stamp);
            // Values are given strictly in the order of the column list, and endRow closes the
            // row. The operator's text is 11 characters long but 12 bytes in UTF-8, because ç
            // takes two.
            b.text("0001").text("00001").text(date).integer(7).text("PP").text("0001").text("0101000001").real(12.5)
                .text(nasty.toUtf8()).text(ts).endRow();
            b.text("0001").text("00001").text(date).integer(8).text("GU").text("0001").text("0201000001").null()
                .null().text(ts).endRow();
            QVERIFY_THROWS_EXCEPTION(DbError, b.text("0001").endRow());   // a row short of values
            b.finish();
            // The short row refused just before is not counted, and the insert stays usable: the
            // two complete rows still go through with finish.
            QCOMPARE(b.count(), 2);
            tx.commit();
        }
        auto q = db().query("SELECT NRORDCNFMES, VRPECONSCARDAPIO, CDOPERADOR, DTCARDAPIO, DTULTATU FROM CARDAPIO "
                            "WHERE DTCARDAPIO = ? ORDER BY NRORDCNFMES", {QDate(2027, 2, 1)});
        QVERIFY(q.next());
        QCOMPARE(q.integer(0), 7);
        QCOMPARE(q.real(1), 12.5);
        QCOMPARE(q.text(2), nasty);
        QCOMPARE(q.date(3), QDate(2027, 2, 1));
        QCOMPARE(q.dateTime(4), QDateTime(QDate(2026, 12, 18), QTime(10, 11, 12)));
        QVERIFY(q.next());
        QVERIFY(q.isNull(1) && q.isNull(2));
        QVERIFY(!q.next());

        // a key already there, and a dish that does not exist (the table's reference)
        const QString before = snapshot();
        for (const char *dish : {"0101000001", "9999999999"}) {
            // The loop runs one failure of each kind. The first dish exists, so its bad row must
            // fail on the key, while the second dish does not exist and must fail on the
            // reference.
            const bool duplicate = qstrcmp(dish, "0101000001") == 0;
            try {
                Transaction tx(db());
                BulkInsert b(db(), "CARDAPIO", {"CDFILIAL", "CDSERVFILI", "DTCARDAPIO", "NRORDCNFMES", "CDTIPOPRAT",
                                                "CDFILAUXPRAT", "CDPRATO"});
                // A good row goes ahead of the bad one, so the batch fails as a whole and not on
                // its only row.
                b.add({"0001", "00001", QDate(2027, 2, 2), 1, "PP", "0001", "0101000001"});
                // For the duplicate this gives 2027-02-01 with order 7, the key committed above.
                // For the unknown dish it gives 2027-02-03 with order 1, a free key, so nothing
                // but the missing dish can be the reason.
                b.add({"0001", "00001", QDate(2027, 2, duplicate ? 1 : 3), duplicate ? 7 : 1, "PP", "0001", dish});
                b.finish();
                tx.commit();
                QFAIL("bad row accepted");
            } catch (const DbError &e) {
                QCOMPARE(e.uniqueViolation, duplicate);
            }
            QCOMPARE(snapshot(), before);
        }
    }

    void loginAnswersTheOperatorsContext()
    {
        // Login is called without a token, as there is no session yet. OPB is the operator tied to
        // one branch, 0002, and restrictedOperatorSeesOnlyHisBranch builds on that.
        const QJsonObject o = m_server->dispatch(kSession, "Login", {"OPB", fixture::kPassword}).toObject();
        QCOMPARE(o.value("Operador").toString(), QString("OPB"));
        QCOMPARE(o.value("FiliProc").toString(), QString("0002"));
        QCOMPARE(o.value("ModuFili").toBool(), true);
        QCOMPARE(o.value("NMOPERADOR").toString(), QString("OPERADOR B"));
        // Only the hash of the token is kept.
        const QString token = o.value("token").toString();
        QCOMPARE(count("SELECT COUNT(*) FROM SESSAO WHERE DSTOKENHASH = ?", {token}), 0);
        // The same count with the hash finds one row, which shows that the zero before it comes
        // from the token being stored in another form and not from the session being absent.
        QCOMPARE(count("SELECT COUNT(*) FROM SESSAO WHERE DSTOKENHASH = ?", {tokenHashOf(token)}), 1);
    }

    void loginRefusesWrongCredentials_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "OPA" << "senha-errada";
        QTest::newRow("unknown operator") << "NINGUEM" << fixture::kPassword;
        QTest::newRow("empty") << "" << "";
        // Text that would close a quoted literal must be treated as an ordinary, unknown name.
        QTest::newRow("sql in name") << "' OR '1'='1" << "' OR '1'='1";
    }
    void loginRefusesWrongCredentials()
    {
        QFETCH(QString, op);
        QFETCH(QString, password);
        try {
            m_server->dispatch(kSession, "Login", {op, password});
            QFAIL("login accepted");
        } catch (const RpcFault &f) {
            // A wrong password and an unknown operator give the same code, so the code does not
            // tell a caller which of the two was wrong.
            QCOMPARE(f.code, -32001);
        }
    }

    void callsNeedAValidSession_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        // This token has the right length of 64 characters but belongs to no session, so it passes
        // a check on its form and must fail on the lookup.
        QTest::newRow("unknown") << QString(64, QLatin1Char('a'));
        QTest::newRow("short") << QString("abc");
    }
    void callsNeedAValidSession()
    {
        QFETCH(QString, token);
        QCOMPARE(faultOf("GetServPadr", {"T", kCycle}, token), -32001);
        // The same call with the good token succeeds, which shows that the refusal came from the
        // token and not from the arguments.
        QCOMPARE(faultOf("GetServPadr", {"T", kCycle}, m_token), 0);
    }

    void expiredAndEndedSessionsAreRefused()
    {
        // The expiry is moved one second into the past in the table, so the test does not have to
        // wait for a session to run out.
        db().exec("UPDATE SESSAO SET DTEXPIRA = ?", {db().timestamp(QDateTime::currentDateTime().addSecs(-1))});
        QCOMPARE(faultOf("GetServPadr", {"T", kCycle}, m_token), -32001);
        m_token = m_server->login("OPA", fixture::kPassword);
        QCOMPARE(faultOf("GetServPadr", {"T", kCycle}, m_token), 0);
        QCOMPARE(call("Logout", {}, kSession).toString(), QString("OK"));
        // The token worked two lines earlier. After Logout it must be refused at once, long before
        // its own expiry.
        QCOMPARE(faultOf("GetServPadr", {"T", kCycle}, m_token), -32001);
    }

    // ---- JSON-RPC processing ---------------------------------------------------------

    void rpcErrors_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QJsonValue>("id");
        // The expected id is null wherever no id could be read from the request, and otherwise the
        // request's own id with its JSON type. The codes are those of JSON-RPC: -32700 for text
        // that does not parse, -32600 for something that is not a request, -32601 for an unknown
        // method or object and -32602 for bad arguments.
        QTest::newRow("malformed") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",") << -32700 << QJsonValue(QJsonValue::Null);
        QTest::newRow("scalar") << kCicloCard << QByteArray("42") << -32600 << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty batch") << kCicloCard << QByteArray("[]") << -32600 << QJsonValue(QJsonValue::Null);
        QTest::newRow("no version") << kCicloCard << QByteArray("{\"method\":\"GetServPadr\",\"params\":[],\"id\":1}") << -32600 << QJsonValue(1);
        QTest::newRow("method not text") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":5,\"id\":2}") << -32600 << QJsonValue(2);
        QTest::newRow("params not list") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":5,\"id\":3}") << -32600 << QJsonValue(3);
        // Parameters given by name are legal in JSON-RPC, so this request is well formed. The
        // server takes them by position, hence -32602, while the bare number of the row before is
        // no parameter list at all and gets -32600.
        QTest::newRow("named params") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":{\"a\":1},\"id\":4}") << -32602 << QJsonValue(4);
        QTest::newRow("unknown method") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"Apaga\",\"params\":[],\"id\":\"x\"}") << -32601 << QJsonValue("x");
        // Method names are matched with their case. Object names are not: batchesAndNotifications
        // writes the object in another case and is answered.
        QTest::newRow("case of method") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"getservpadr\",\"params\":[\"T\",\"00010\"],\"id\":5}") << -32601 << QJsonValue(5);
        QTest::newRow("unknown object") << "Pla10100.rdmOutro" << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":[\"T\",\"00010\"],\"id\":6}") << -32601 << QJsonValue(6);
        QTest::newRow("too few params") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":[\"T\"],\"id\":7}") << -32602 << QJsonValue(7);
        QTest::newRow("too many params") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"a\",\"b\",\"c\"],\"id\":8}") << -32602 << QJsonValue(8);
        QTest::newRow("text for integer") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetPratoCusto\",\"params\":[\"3\",\"um\",\"2026-12-18\",\"0001\"],\"id\":9}") << -32602 << QJsonValue(9);
        // A fraction is refused and not rounded, just as the text "um" is.
        QTest::newRow("fraction for integer") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetPratoCusto\",\"params\":[\"3\",1.5,\"2026-12-18\",\"0001\"],\"id\":10}") << -32602 << QJsonValue(10);
        // Integers past the 32 bits of the module's arguments are refused, never cut down to
        // what they would be modulo 2^32 (4294967297 -> 1).
        auto rpc = [](const char *method, const char *params) {
            return QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"") + method + "\",\"params\":" + params + ",\"id\":20}";
        };
        QTest::newRow("cost type past 32 bits") << kCicloCard << rpc("GetPratoCusto", "[\"3\",4294967297,\"2026-12-18\",\"0001\"]") << -32602 << QJsonValue(20);
        // Digits inside a text take another path to an integer than a JSON number does, so the
        // same limit is tried there too.
        QTest::newRow("text past 32 bits") << kCicloCard << rpc("GetPratoCusto", "[\"3\",\"4294967297\",\"2026-12-18\",\"0001\"]") << -32602 << QJsonValue(20);
        // Modulo 2^32 this negative number would also become 1, a real cost type, so cutting it
        // down would give a plausible but wrong answer.
        QTest::newRow("negative past 32 bits") << kCicloCard << rpc("GetReceitaCusto", "[-4294967295,\"2026-12-18\",\"0101000001\",\"0001\",\"0001\"]") << -32602 << QJsonValue(20);
        QTest::newRow("huge number") << kCicloCard << rpc("GetReceFiliCusto", "[1e300,\"2026-12-18\",\"0101000001\",\"0001\",\"0001\"]") << -32602 << QJsonValue(20);
        QTest::newRow("days past 32 bits, cost") << kCicloCard << rpc("GetAnaliseCusto", "[\"0001\",\"0001\",\"00010\",4294967297,4294967303,\"P0001\",\"2026-12-18\",1]") << -32602 << QJsonValue(20);
        // Cut down to 32 bits these would be days 1 and 2, and the call would delete real days.
        // The snapshot taken in rpcErrors covers this.
        QTest::newRow("days past 32 bits, delete") << kCicloCard << rpc("DelCardCiclo", "[\"00010\",\"P0001\",4294967297,4294967298]") << -32602 << QJsonValue(20);
        QTest::newRow("day past 32 bits, import") << kCicloCard << rpc("ImpCardCiclo", "[\"00010\",\"P0001\",\"00010\",\"P0001\",\"001\",\"001\",4294967298,\"A\"]") << -32602 << QJsonValue(20);
        QTest::newRow("weekday past 32 bits") << kCicloCard << rpc("GetIniCiclo", "[\"00010\",\"P0001\",4294967298]") << -32602 << QJsonValue(20);
        // The last two numbers would become days 1 and 3.
        QTest::newRow("days past 32 bits, dish copy") << kCicloCard << rpc("SetCopiaPrato", "[\"0101000001\",\"0001\",\"00010\",\"P0001\",\"AR\",\"S\",2,4294967297,4294967299,\"S\",\"\",100]") << -32602 << QJsonValue(20);
        QTest::newRow("bad date") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetPratoCusto\",\"params\":[\"3\",1,\"2026-02-30\",\"0001\"],\"id\":11}") << -32602 << QJsonValue(11);
        // The date is a real one, unlike 30 February in the row before, and is refused because it
        // lies outside the range the server accepts.
        QTest::newRow("date out of range") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetReceitaCusto\",\"params\":[1,\"9999-01-01\",\"0101000001\",\"0001\",\"0001\"],\"id\":12}") << -32602 << QJsonValue(12);
        QTest::newRow("object for text") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[{},\"P0001\"],\"id\":13}") << -32602 << QJsonValue(13);
        QTest::newRow("text for delta") << kCicloCard << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"UpdateCache\",\"params\":[\"OPA\",\"x\"],\"id\":14}") << -32602 << QJsonValue(14);
    }
    void rpcErrors()
    {
        QFETCH(QString, object);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QJsonValue, id);
        const QString before = snapshot();
        // The raw bytes go through handleRpc, because parsing, the shape of the request and the
        // placing of the id are under test here. dispatch would skip them.
        const QJsonObject r = QJsonDocument::fromJson(m_server->handleRpc(object, body, m_token)).object();
        QCOMPARE(r.value("jsonrpc").toString(), QString("2.0"));
        QCOMPARE(r.value("error").toObject().value("code").toInt(), code);
        QVERIFY(!r.value("error").toObject().value("message").toString().isEmpty());
        // An answer holds either a result or an error, so a result beside the error would be wrong
        // even with the right code.
        QVERIFY(!r.contains("result"));
        // Compares the JSON type as well as the value, so 1 does not match "1" and null does not
        // match a missing id.
        QCOMPARE(r.value("id"), id);
        QCOMPARE(snapshot(), before);
    }

    void batchesAndNotifications()
    {
        // Four entries: a normal call, a call without id (a notification), the number 7, which is
        // no request, and a call of an unknown method.
        const QByteArray body =
            "[{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"],\"id\":1},"
            " {\"jsonrpc\":\"2.0\",\"method\":\"Gera_Cardapio\",\"params\":[\"00011\",\"P0001\",\"OPA\"]},"
            " 7,"
            " {\"jsonrpc\":\"2.0\",\"method\":\"Nada\",\"params\":[],\"id\":3}]";
        const QJsonArray out = QJsonDocument::fromJson(m_server->handleRpc("pla10100.RDMCICLOCARD", body, m_token)).array();
        QCOMPARE(out.size(), 3);   // the notification gets no answer
        // Answers keep the order of the entries. With the notification left out, the bare 7 is at
        // index 1 with -32600 and the unknown method at index 2 with -32601.
        QCOMPARE(out[0].toObject().value("id").toInt(), 1);
        QCOMPARE(rowsOf(okData(out[0].toObject().value("result"))).size(), 7);
        QCOMPARE(out[1].toObject().value("error").toObject().value("code").toInt(), -32600);
        QCOMPARE(out[2].toObject().value("error").toObject().value("code").toInt(), -32601);
        // The notification did run: cycle 00011 now has its 3 days.
        QCOMPARE(count("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00011'"), 3);
        const QByteArray onlyNotes = "[{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"]}]";
        // When nothing in the batch wants an answer, the result is no bytes at all, not an empty
        // array.
        QVERIFY(m_server->handleRpc(kCicloCard, onlyNotes, m_token).isEmpty());
    }

    // ---- bounds of a request ---------------------------------------------------------

    void batchOverTheCapIsRefusedWhole()
    {
        // The first limit is the number of calls in a batch, here 3, and the second the bytes of
        // the answers, here 64 times 2^20.
        m_server->setLimits({3, 64ll << 20});
        auto note = [](const char *cycle) {
            return QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"Gera_Cardapio\",\"params\":[\"") + cycle + "\",\"P0001\",\"OPA\"]}";
        };
        // Three notifications and one call make four entries. Only one of them would be answered,
        // so this also checks that notifications count towards the limit.
        const QByteArray four = "[" + note("00011") + "," + note("00011") + "," + note("00011") + ","
                                + "{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"],\"id\":1}]";
        const QJsonDocument refused = QJsonDocument::fromJson(m_server->handleRpc(kCicloCard, four, m_token));
        // The refusal is one single error object. An array would mean that the entries were taken
        // up one by one.
        QVERIFY(refused.isObject());
        QCOMPARE(refused.object().value("error").toObject().value("code").toInt(), -32600);
        QVERIFY(refused.object().value("error").toObject().value("message").toString().contains("3"));
        QCOMPARE(count("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00011'"), 0);   // nothing of it ran
        // Exactly at the limit the batch runs. The second notification repeats the first, and the
        // three days counted at the end show that making the menu twice does not double them.
        const QByteArray three = "[" + note("00011") + "," + note("00011") + ","
                                 + "{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"],\"id\":1}]";
        const QJsonArray answered = QJsonDocument::fromJson(m_server->handleRpc(kCicloCard, three, m_token)).array();
        QCOMPARE(answered.size(), 1);
        QCOMPARE(rowsOf(okData(answered[0].toObject().value("result"))).size(), 7);
        QCOMPARE(count("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00011'"), 3);
    }

    void loginInsideABatchIsRefused()
    {
        const QByteArray body = "[{\"jsonrpc\":\"2.0\",\"method\":\"Login\",\"params\":[\"OPA\",\"" + fixture::kPassword.toUtf8() + "\"],\"id\":1},"
                                " {\"jsonrpc\":\"2.0\",\"method\":\"Logout\",\"params\":[],\"id\":2}]";
        // The counter of password checks is read before the batch, so the test can tell a login
        // refused at once from one refused after its password was hashed.
        const quint64 checks = passwordChecksMade();
        const QJsonArray out = QJsonDocument::fromJson(m_server->handleRpc(kSession, body, m_token)).array();
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].toObject().value("error").toObject().value("code").toInt(), -32600);
        QVERIFY(!out[0].toObject().contains("result"));
        QCOMPARE(out[1].toObject().value("result").toString(), QString("OK"));   // the rest of the batch runs
        QCOMPARE(passwordChecksMade(), checks);
        // Alone, the same login goes through.
        const QJsonObject alone = QJsonDocument::fromJson(m_server->handleRpc(
            kSession, "{\"jsonrpc\":\"2.0\",\"method\":\"Login\",\"params\":[\"OPA\",\"" + fixture::kPassword.toUtf8() + "\"],\"id\":3}", {})).object();
        // The session token passed here is empty, as it is for a user who has not logged in yet.
        QCOMPARE(alone.value("result").toObject().value("token").toString().size(), 64);
    }

    // Wrong passwords of one operator from one address: three are checked, then the pair waits
    // a growing delay during which no password is checked, not even the right one; another
    // address or another operator is not held back.
    void loginThrottledPerOperatorAndAddress()
    {
        auto loginFrom = [this](const QString &op, const QString &password, const QString &address) {
            const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", "Login"},
                                                              {"params", QJsonArray{op, password}}, {"id", 1}}).toJson();
            // The address is given apart from the body, as the HTTP layer would give it. Together
            // with the operator it forms the pair the delay is kept for.
            RequestOrigin origin;
            origin.clientAddress = address;
            const QJsonObject r = QJsonDocument::fromJson(m_server->handleRpc(kSession, body, {}, {}, origin)).object();
            // Turns the answer into one text: "token:64" for a login that went through, otherwise
            // the message of the error. Success and both kinds of refusal can then be compared in
            // one line.
            return r.contains("result") ? QStringLiteral("token:%1").arg(r.value("result").toObject().value("token").toString().size())
                                        : r.value("error").toObject().value("message").toString();
        };
        const QString wrong = QStringLiteral("Operador ou senha inválidos.");
        const QString a = QStringLiteral("192.0.2.10"), b = QStringLiteral("192.0.2.11");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loginFrom("OPA", "errada", a), wrong);
        const quint64 checks = passwordChecksMade();
        // The right password, sent while the pair is waiting, must get the message about the
        // delay. Accepting it would let a caller go on guessing without waiting.
        const QString held = loginFrom("OPA", fixture::kPassword, a);
        QVERIFY2(held.startsWith("Muitas tentativas") && held.contains("OPA") && held.contains("tente novamente em"), qPrintable(held));
        // Splitting at the first " em " and joining again gives the same message back, so the
        // whole text is compared, the waiting time included. The lower-case name must fall under
        // the same pair, or changing the case would get round the delay.
        QCOMPARE(loginFrom("opa", "errada", a), held.section(" em ", 0, 0) + " em " + held.section(" em ", 1));
        QCOMPARE(passwordChecksMade(), checks);   // refused without hashing anything
        {
            // Another server on the same database holds the pair back as well.
            Server other(m_tdb->url());
            // The second server has seen no failure itself. It can know of the delay only through
            // the LOGINTENTATIVA table, which both share.
            RequestOrigin origin;
            origin.clientAddress = a;
            const QByteArray body = "{\"jsonrpc\":\"2.0\",\"method\":\"Login\",\"params\":[\"OPA\",\"" + fixture::kPassword.toUtf8() + "\"],\"id\":1}";
            const QString there = QJsonDocument::fromJson(other.handleRpc(kSession, body, {}, {}, origin)).object()
                                      .value("error").toObject().value("message").toString();
            QVERIFY2(there.startsWith("Muitas tentativas"), qPrintable(there));
        }
        // The same operator from another address and another operator from the same address both
        // get in, so neither half of the pair is held back alone.
        QCOMPARE(loginFrom("OPA", fixture::kPassword, b), QString("token:64"));
        QCOMPARE(loginFrom("OPB", fixture::kPassword, a), QString("token:64"));
        // Takes the first word after " em ", which is the number of seconds. It may be 1 or 2,
        // depending on how much of the delay has already gone by.
        const int firstWait = held.section(" em ", 1).section(' ', 0, 0).toInt();
        QVERIFY(firstWait >= 1 && firstWait <= 2);

        // The delay over (moved into the past here), one more wrong password waits longer.
        auto endDelay = [this] { db().exec("UPDATE LOGINTENTATIVA SET DTLIBERA = ?", {db().timestamp(QDateTime::currentDateTime().addSecs(-1))}); };
        endDelay();
        // With the delay over, this password is checked again and found wrong, which counts as one
        // more failure and sets the next, longer delay.
        QCOMPARE(loginFrom("OPA", "errada", a), wrong);
        const QString longer = loginFrom("OPA", fixture::kPassword, a);
        QVERIFY2(longer.section(" em ", 1).section(' ', 0, 0).toInt() > firstWait, qPrintable(longer));
        // After it, the right password goes in and the count starts again.
        endDelay();
        QCOMPARE(loginFrom("OPA", fixture::kPassword, a), QString("token:64"));
        // A good login removes the pair's row, so old failures do not add to later ones.
        QCOMPARE(count("SELECT COUNT(*) FROM LOGINTENTATIVA WHERE CDOPERADOR = 'OPA' AND DSENDERECO = ?", {a}), 0);
        // After the reset a wrong password gets the ordinary message again, not one about waiting.
        QCOMPARE(loginFrom("OPA", "errada", a), wrong);
    }

    void loginDelayHasACap()
    {
        LoginThrottle t;
        // Failures are recorded directly, without going through a login, which spares 40 password
        // checks and goes past the delays that would stop the later ones.
        for (int i = 0; i < 40; ++i)
            recordLoginFailure(db(), "OPA", "192.0.2.20", t);
        const int wait = loginWait(db(), "OPA", "192.0.2.20");
        // The lower bound guards against a delay that grows until it overflows into something tiny
        // or negative. The result may lie a little under the maximum, because time passes between
        // the last failure and the question.
        QVERIFY2(wait > t.maxDelaySeconds / 2 && wait <= t.maxDelaySeconds, qPrintable(QString::number(wait)));
    }

    // Failures of one pair counted at once by several servers (threads with connections of
    // their own here) are all counted, and each number of a counter is given out once, its
    // first use included.
    void concurrentCountsAreNotLost()
    {
        constexpr int kThreads = 8;
        // Starts at -1, a number the counter does not give out, so a thread that failed before
        // asking is noticed. Each thread writes just its own element, so the vector needs no lock,
        // and it is read after the joins.
        std::vector<qint64> numbers(kThreads, -1);
        std::atomic<int> errors{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([this, i, &numbers, &errors] {
                try {
                    // Fetched inside the thread, which gives this thread a connection of its own.
                    // With a shared connection the writes would queue in one place and nothing
                    // would really compete.
                    Db &d = m_server->storage().db();
                    recordLoginFailure(d, "OPB", "192.0.2.30");
                    // The number is drawn within a transaction, so two threads that both find the
                    // counter unused have to be kept apart by the database.
                    Transaction tx(d);
                    numbers[size_t(i)] = d.nextNumber(QStringLiteral("TESTE"));
                    tx.commit();
                } catch (const std::exception &e) {
                    qWarning("%s", e.what());
                    // A failed check in a thread cannot end the test function, so failures are
                    // counted here and examined after the join.
                    ++errors;
                }
                // Stands outside the try, so the connection is closed after a failure too. It has
                // to be done by this thread, since connections belong to threads.
                m_server->storage().closeThisThread();
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(errors.load(), 0);
        QCOMPARE(count("SELECT NRFALHAS FROM LOGINTENTATIVA WHERE CDOPERADOR = 'OPB' AND DSENDERECO = '192.0.2.30'"),
                 kThreads);
        // The threads finish in no fixed order. Once sorted, eight different numbers without a gap
        // must read 1 to 8, so a repeated or skipped one shows at its place.
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < kThreads; ++i)
            QCOMPARE(numbers[size_t(i)], qint64(i + 1));
    }

    // A call sent again under its key (its answer was lost on the way, its server stopped) is
    // not run twice: the second attempt, on this server or another one on the database,
    // answers what the first one did. A new key is a new call: that save is refused, as one
    // over another user's change is.
    void keyedCallRunsOnce()
    {
        auto send = [this](Server &s, const QString &key, const QString &method, const QJsonArray &params) {
            const QByteArray body =
                QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 7}})
                    .toJson();
            RequestOrigin origin;
            origin.callKey = key;
            const QJsonObject r = QJsonDocument::fromJson(s.handleRpc(kCicloCard, body, m_token, {}, origin)).object();
            // A fault becomes a text that starts with "error: ", which keeps it apart from the two
            // normal answers of a save: an empty text for success and a refusal without that
            // prefix.
            return r.contains("result")
                       ? r.value("result")
                       : QJsonValue("error: " + r.value("error").toObject().value("message").toString());
        };
        // Changes the beans of day 001 from 50.5 to 60. The old value makes the test work: once 60
        // is stored, running the save again would be refused, because 50.5 is no longer there.
        const QJsonArray save{"OPA", delta({mod(kDay1Fe, withCell(kDay1Fe, 9, 60.0))})};
        const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
        QCOMPARE(send(*m_server, key, "UpdateCache", save), QJsonValue(QString()));
        // An empty answer here can only be the kept one. A second run would find 60 where the
        // change expects 50.5 and answer with a refusal.
        QCOMPARE(send(*m_server, key, "UpdateCache", save), QJsonValue(QString()));
        {
            Server other(m_tdb->url());
            // The other server answers from the CHAMADA table, so a client may repeat its call
            // after the first server has stopped.
            QCOMPARE(send(other, key, "UpdateCache", save), QJsonValue(QString()));
        }
        QCOMPARE(
            db().scalar("SELECT VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE NRCARDCICLO = '001' AND CDTIPOPRAT = 'FE'")
                .toDouble(),
            60.0);
        // Three attempts under one key leave one row.
        QCOMPARE(count("SELECT COUNT(*) FROM CHAMADA WHERE DSCHAMADA = ?", {key}), 1);

        // Under a new key the same save is run for real and meets its own earlier result. The
        // answer is the normal refusal that names the day, not a fault.
        const QString other = send(*m_server, "fedcba9876543210fedcba9876543210", "UpdateCache", save).toString();
        QVERIFY2(other.size() > 10 && other.contains("001") && !other.startsWith("error"), qPrintable(other));
        // a read keeps nothing; a key that is none is refused before anything runs
        const QString readKey = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        QVERIFY(!send(*m_server, readKey, "GetServPadr", {"T", kCycle}).toString().startsWith("error"));
        QCOMPARE(count("SELECT COUNT(*) FROM CHAMADA WHERE DSCHAMADA = ?", {readKey}), 0);
        // The key is checked for its form first, even for a read that would not have kept it.
        QVERIFY(send(*m_server, "curta", "GetServPadr", {"T", kCycle}).toString().startsWith("error: Idempotency-Key"));
    }

    // A second attempt that meets the first one's write before the first one kept its answer
    // waits for the answer; when none comes, it says the change was made and asks to check.
    void keyedCallWaitsForTheFirstAnswer()
    {
        auto send = [this](const QString &key) {
            const QByteArray body =
                QJsonDocument(
                    QJsonObject{{"jsonrpc", "2.0"},
                                {"method", "UpdateCache"},
                                {"params", QJsonArray{"OPA", delta({mod(kDay1Fe, withCell(kDay1Fe, 9, 70.0))})}},
                                {"id", 8}})
                    .toJson();
            // The change itself is valid: the stored value is still 50.5. If the server ran the
            // call instead of waiting, it would succeed and store 70, which the last check of the
            // test would catch.
            RequestOrigin origin;
            origin.callKey = key;
            return QJsonDocument::fromJson(m_server->handleRpc(kCicloCard, body, m_token, {}, origin)).object();
        };
        const QString pending = QStringLiteral("11111111111111111111111111111111");
        // Puts the table in the state of a first attempt that has written its change but not yet
        // kept its answer: the key is there and DSRESPOSTA is not filled.
        db().exec("INSERT INTO CHAMADA (DSCHAMADA, NRTRANSACAO, CDOPERADOR, DTCHAMADA) VALUES (?, 1, 'OPA', ?)",
                  {pending, db().now()});
        // Plays the first attempt finishing 300 milliseconds later. The stored answer is JSON
        // text, so two quotation marks stand for the empty text of a successful save.
        std::thread first([this, pending] {
            QThread::msleep(300);
            m_server->storage().db().exec("UPDATE CHAMADA SET DSRESPOSTA = ? WHERE DSCHAMADA = ?",
                                          {QStringLiteral("\"\""), pending});
            m_server->storage().closeThisThread();
        });
        const QJsonObject answered = send(pending);
        // Joined before the check, because a failed check returns from the function, and
        // destroying a thread that was not joined ends the program.
        first.join();
        QCOMPARE(answered.value("result"), QJsonValue(QString()));

        const QString lost = QStringLiteral("22222222222222222222222222222222");
        db().exec("INSERT INTO CHAMADA (DSCHAMADA, NRTRANSACAO, CDOPERADOR, DTCHAMADA) VALUES (?, 1, 'OPA', ?)",
                  {lost, db().now()});
        // Nobody fills in this answer, so the call comes back once the server's own waiting time
        // is over. It may neither repeat the save nor claim that it failed.
        const QString told = send(lost).value("error").toObject().value("message").toString();
        QVERIFY2(told.contains("já foi gravada") && told.contains("Confira os dados"), qPrintable(told));
        // neither attempt wrote the cell
        QCOMPARE(
            db().scalar("SELECT VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE NRCARDCICLO = '001' AND CDTIPOPRAT = 'FE'")
                .toDouble(),
            50.5);
    }

    // Answers count against one budget per request: the call that would pass it gets an error,
    // the calls before and after it are answered.
    void answerOverTheCapEndsThatCall()
    {
        const QByteArray small = "{\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"],\"id\":1}";
        const QByteArray big = "{\"jsonrpc\":\"2.0\",\"method\":\"GetCardapio\",\"params\":[\"00010\",\"P0001\"],\"id\":2}";
        // The size of a small answer is measured and not written down, so the test keeps working
        // when the answer's format changes.
        const qint64 smallSize = m_server->handleRpc(kCicloCard, small, m_token).size();
        const QByteArray bigAnswer = m_server->handleRpc(kCicloCard, big, m_token);
        QVERIFY2(QJsonDocument::fromJson(bigAnswer).object().contains("result"), bigAnswer.constData());
        // The budget covers two small answers with 100 bytes to spare. After the first one, the
        // large answer does not fit in what remains, but another small one does.
        const qint64 cap = 2 * smallSize + 100;
        // A precondition of the test: if the large answer fitted into the limit, the checks below
        // would say nothing about it.
        QVERIFY(bigAnswer.size() > cap);
        m_server->setLimits({50, cap});
        const QJsonArray out = QJsonDocument::fromJson(m_server->handleRpc(kCicloCard, "[" + small + "," + big + "," + small + "]", m_token)).array();
        QCOMPARE(out.size(), 3);
        QCOMPARE(rowsOf(okData(out[0].toObject().value("result"))).size(), 7);
        const QJsonObject e = out[1].toObject().value("error").toObject();
        QCOMPARE(e.value("code").toInt(), -32603);
        QVERIFY2(e.value("message").toString().contains("limite"), qPrintable(e.value("message").toString()));
        QCOMPARE(out[1].toObject().value("id").toInt(), 2);
        // The third call is answered although the second went over, so an answer that was refused
        // does not use up the budget.
        QCOMPARE(rowsOf(okData(out[2].toObject().value("result"))).size(), 7);
        // Alone too.
        QCOMPARE(QJsonDocument::fromJson(m_server->handleRpc(kCicloCard, big, m_token)).object().value("error").toObject().value("code").toInt(), -32603);
    }

    void idsKeepTheirExactText_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("method");
        // A double holds whole numbers exactly up to 2^53. Read as one, this id would come back
        // with other digits, and the client could not match the answer to its call.
        QTest::newRow("number past 2^53") << QByteArray("12345678901234567890") << QByteArray("GetNrCardCiclo");
        // The first whole number a double cannot hold: it would come back as 9007199254740992.
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << QByteArray("GetNrCardCiclo");
        QTest::newRow("negative past 2^53") << QByteArray("-9007199254740993") << QByteArray("GetNrCardCiclo");
        QTest::newRow("text of digits") << QByteArray("\"12345678901234567890\"") << QByteArray("GetNrCardCiclo");
        QTest::newRow("text with escapes") << QByteArray("\"a\\\"b\\u00e7\"") << QByteArray("GetNrCardCiclo");
        QTest::newRow("error answer") << QByteArray("12345678901234567891") << QByteArray("Inexistente");
    }
    void idsKeepTheirExactText()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, method);
        // The blank after the id checks that just the value is copied, without the space around
        // it.
        const QByteArray one = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":[\"00010\",\"P0001\"],\"id\": " + id + " }";
        const QByteArray other = "{\"id\":7,\"jsonrpc\":\"2.0\",\"method\":\"GetNrCardCiclo\",\"params\":[\"00010\",\"P0001\"]}";
        // Tried alone and as the second entry of a batch whose first entry has another id, 7, so
        // the exact text has to be found for the right request.
        for (const QByteArray &body : {one, QByteArray("[" + other + ", " + one + "]")}) {
            const QByteArray out = m_server->handleRpc(kCicloCard, body, m_token);
            // The closing brace right after the id makes sure that the digits end there, and it
            // relies on the id being the last member of the answer.
            QVERIFY2(out.contains("\"id\":" + id + "}"), out.left(300).constData());
            QVERIFY(!QJsonDocument::fromJson(out).isNull());
        }
    }

    // ---- a dropped database connection ---------------------------------------------------

    void droppedConnectionIsReopenedForAReadOrAWriteNotBegun()
    {
        // Connections have names, and a reopened one gets a new name. Comparing the two shows that
        // the old connection did break, without which the test would prove nothing.
        const QString before = db().handle().connectionName();
        dropConnection();
        QCOMPARE(rowsOf(okData(call("GetNrCardCiclo", {kCycle, kPattern}))).size(), 7);
        QVERIFY(db().handle().connectionName() != before);   // it did fail, and ran again on a new connection
        // A write whose failure came before its first write statement runs again too.
        dropConnection();
        QCOMPARE(updateCache({ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0))}), QString());
        // One row: the save ran again on the new connection and was not made twice.
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '003'"), 1);
    }

    void writeThatMayHaveCommittedIsNotRunAgain()
    {
        int commits = 0;
        // The hook runs just before the COMMIT, the moment at which a lost connection leaves it
        // open whether the change was stored. Dropping the connection on the first commit alone
        // lets a wrong second attempt go through and be counted.
        Db::setBeforeCommitHook([&] {
            if (++commits == 1)
                dropConnection();
        });
        // The hook is static and holds a reference to a local variable, so it must be cleared on
        // any way out of the function, a failed check included. Otherwise a later test would call
        // it after the variable is gone.
        const auto noHook = qScopeGuard([] { Db::setBeforeCommitHook({}); });
        try {
            updateCache({ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0))});
            QFAIL("the save answered as if it had run");
        } catch (const RpcFault &f) {
            QCOMPARE(f.code, -32603);
            // The message must say that the change may have been stored. The server cannot know,
            // so neither a success nor a plain failure would be true.
            QVERIFY2(f.message().contains("pode ter sido gravada"), qPrintable(f.message()));
        }
        QCOMPARE(commits, 1);   // never run a second time
        // In this test the connection died before the COMMIT, so nothing was stored.
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '003'"), 0);
    }

    // ---- monthly update ------------------------------------------------------------------

    // A client gone during the monthly update: the service being written is committed, the
    // update stops there, and its log says which services were and were not updated.
    void monthlyUpdateStopsAtACommitWhenItsClientIsGone()
    {
        db().exec("INSERT INTO SERVICO VALUES (?, ?, ?)", {"0001", "00002", "JANTAR"});
        // Both services follow the same cycle, so the update has the same work for each and the
        // difference in the result comes from the client leaving.
        for (const char *service : {"00001", "00002"})
            db().exec("INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) VALUES (?, ?, ?, ?, ?)",
                      {"0001", service, kCycle, kPattern, QDate(2026, 1, 5)});
        const QDate today = QDate::currentDate();
        // The first day of the month two months ahead, worked out from the real date so that the
        // update is for the future on whatever day the test runs. On 18 December 2026 it is
        // 2027-02-01.
        const QJsonArray args{"0001", kPattern, QDate(today.year(), today.month(), 1).addMonths(2).toString(Qt::ISODate), "OPA", "S"};
        std::atomic<bool> gone{false};
        int commits = 0;
        Db::setBeforeCommitHook([&] {
            // The commit itself still goes ahead after the flag is set, so the first service must
            // be stored in full and the second not begun.
            if (++commits == 2)   // the first service's menus (the first commit is the update's hold)
                gone = true;
        });
        const auto noHook = qScopeGuard([] { Db::setBeforeCommitHook({}); });
        QString answer;
        {
            // The flag is attached for the duration of this block. Checks after it run without a
            // bound, and the call reads the flag while it works.
            CallBoundsScope bounds({&gone, -1});
            answer = call("SetCriaCardCiclo", args).toString();
        }
        // Ten characters are the number of the update's log, so an update that was stopped still
        // answers with a log to read, not with an error.
        QCOMPARE(answer.size(), 10);
        QVERIFY(count("SELECT COUNT(*) FROM CARDAPIO WHERE CDSERVFILI = '00001'") > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO WHERE CDSERVFILI = '00002'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDSERVFILI = '00001' AND DSLOG LIKE '%interrompida%'", {answer}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? AND CDSERVFILI = '00002' AND DSLOG LIKE '%não atualizado%'", {answer}), 1);
        // The hold on the services is given back although the update ended early, or the next
        // update would have to wait for it to expire.
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAATUCARD"), 0);
    }

    // The hold of an update whose server died expires; a live one, of another server, is respected.
    void monthlyUpdateHoldOfAnotherServer()
    {
        db().exec("INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) VALUES (?, ?, ?, ?, ?)",
                  {"0001", "00001", kCycle, kPattern, QDate(2026, 1, 5)});
        const QDate today = QDate::currentDate();
        const QJsonArray args{"0001", kPattern, QDate(today.year(), today.month(), 1).addMonths(2).toString(Qt::ISODate), "OPA", "S"};
        const char *hold = "INSERT INTO TRAVAATUCARD (CDFILIAL, CDSERVFILI, DSTRAVA, CDOPERADOR, DTINICIO, DTEXPIRA) VALUES (?, ?, ?, ?, ?, ?)";
        const QDateTime now = QDateTime::currentDateTime();
        // The hold began an hour ago but still has a minute to run. It must be respected, so what
        // counts is its expiry and not its age.
        db().exec(hold, {"0001", "00001", "outro-servidor", "OPB", db().timestamp(now.addSecs(-3600)), db().timestamp(now.addSecs(60))});
        const QString refused = call("SetCriaCardCiclo", args).toString();
        QVERIFY2(refused.startsWith("Outra atualização destes serviços está em andamento") && refused.contains("OPB"), qPrintable(refused));
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO"), 0);
        // Stands for a server that died: nobody removes its hold, and once the expiry has passed
        // the next update takes the services over.
        db().exec("UPDATE TRAVAATUCARD SET DTEXPIRA = ?", {db().timestamp(now.addSecs(-1))});
        QCOMPARE(call("SetCriaCardCiclo", args).toString().size(), 10);
        QVERIFY(count("SELECT COUNT(*) FROM CARDAPIO") > 0);
        // The old hold is gone together with the new one, so nothing is left to block a later
        // update.
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAATUCARD"), 0);
    }

    // A second update of the same services while the first is writing is told so, plainly;
    // once the first is done the services are free again.
    void concurrentMonthlyUpdatesOfTheSameServices()
    {
        db().exec("INSERT INTO FILISERVCICLO (CDFILIAL, CDSERVFILI, CDCARDCICLO, CDSERVPADR, DTINICICLO) VALUES (?, ?, ?, ?, ?)",
                  {"0001", "00001", kCycle, kPattern, QDate(2026, 1, 5)});
        const QDate today = QDate::currentDate();
        const QString month = QDate(today.year(), today.month(), 1).addMonths(2).toString(Qt::ISODate);
        const QJsonArray args{"_0001_", kPattern, month, "OPA", "S"};
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, release = false;
        std::thread::id first;
        int firstCommits = 0;
        Db::setBeforeCommitHook([&] {
            // The hook is shared by the whole process and is also called for the commits of the
            // second update, on the test's thread. Those must pass freely, or the second update
            // would stop here as well.
            if (std::this_thread::get_id() != first || ++firstCommits != 2)
                return;   // the first update's second commit: its first service's menus
            std::unique_lock<std::mutex> l(m);
            reached = true;
            cv.notify_all();
            // The first update is held inside its open transaction until the test lets it go. The
            // limit of 20 seconds keeps a failed test from hanging for good.
            cv.wait_for(l, std::chrono::seconds(20), [&] { return release; });
        });
        const auto noHook = qScopeGuard([] { Db::setBeforeCommitHook({}); });
        QString firstAnswer = QStringLiteral("<none>");
        std::thread t;
        {
            std::unique_lock<std::mutex> l(m);
            t = std::thread([&] {
                try {
                    // Runs on a thread and connection of its own, so the two updates meet in the
                    // database as those of two users would.
                    firstAnswer = m_server->dispatch(kCicloCard, "SetCriaCardCiclo", args, m_token).toString();
                } catch (const std::exception &e) {
                    firstAnswer = QString::fromUtf8(e.what());
                }
                m_server->storage().closeThisThread();
            });
            first = t.get_id();
        }
        auto letFirstGoOn = [&] {
            {
                // The flag is set under the mutex. Set without it, the change could fall between
                // the waiting thread's test of the flag and its sleep, and the wake-up would be
                // lost.
                std::lock_guard<std::mutex> l(m);
                release = true;
            }
            cv.notify_all();
            // Makes a second run harmless: the function is called in the middle of the test and
            // again by the guard at its end.
            if (t.joinable())
                t.join();
        };
        // Guards run in reverse order, so the thread is released and joined before the hook is
        // cleared and before the mutex, the condition variable and the thread object go away.
        const auto joinFirst = qScopeGuard(letFirstGoOn);   // on a failed check too
        {
            std::unique_lock<std::mutex> l(m);
            // The second update must not start until the first one is known to stand before its
            // commit. Without this wait the outcome would depend on which thread was faster.
            QVERIFY(cv.wait_for(l, std::chrono::seconds(20), [&] { return reached; }));
        }
        const QString second = call("SetCriaCardCiclo", args).toString();
        QVERIFY2(second.startsWith("Outra atualização destes serviços está em andamento") && second.contains("0001"), qPrintable(second));
        letFirstGoOn();
        // Done, with its log of the cycle days without dishes.
        static const QRegularExpression logNumber(QStringLiteral("^[0-9]{10}$"));
        // The answer may be read without a lock, because letFirstGoOn has joined the thread that
        // wrote it.
        QVERIFY2(logNumber.match(firstAnswer).hasMatch(), qPrintable(firstAnswer));
        const int rows = count("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001'");
        QVERIFY(rows > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAATUCARD"), 0);
        QVERIFY(logNumber.match(call("SetCriaCardCiclo", args).toString()).hasMatch());   // free again; same menus
        // The repeated update leaves the same number of rows, so it replaces the menus of the
        // month and does not add a second set.
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0001'"), rows);
    }

    // ---- elaboration -----------------------------------------------------------------

    void getServPadr_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QStringList>("codes");
        // T asks for all patterns of the cycle, and the codes must come back in this order.
        QTest::newRow("all") << "T" << kCycle << QStringList{"P0001", "P0002"};
        QTest::newRow("one") << "P0002" << kCycle << QStringList{"P0002"};
        QTest::newRow("not of this cycle") << "P0002" << "00011" << QStringList{};
        QTest::newRow("unknown cycle") << "T" << "99999" << QStringList{};
        QTest::newRow("quote") << "' OR '1'='1" << kCycle << QStringList{};
        // The text tries to end the statement and delete the cycles. The count at the end of
        // getServPadr must still be 2.
        QTest::newRow("sql") << "T" << "00010'; DELETE FROM CARDCICLO; --" << QStringList{};
    }
    void getServPadr()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, cycle);
        QFETCH(QStringList, codes);
        const QJsonValue data = okData(call("GetServPadr", {pattern, cycle}));
        // The field names are expected for the empty results too, so a client can lay out its
        // columns without any rows.
        QCOMPARE(fieldNames(data), (QStringList{"CDPADCICLO", "NMPADCICLO"}));
        QStringList got;
        for (const auto &r : rowsOf(data)) got << r.value("CDPADCICLO").toString();
        QCOMPARE(got, codes);
        QCOMPARE(count("SELECT COUNT(*) FROM CARDCICLO"), 2);
    }

    void geraCardapioAnswers_data()
    {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("answer");
        // The answers are fixed words that the client tests for, and an empty one means the days
        // are there. NOT_CONFCARD stands for a pattern without configured dish types, and the
        // other two for an unknown cycle and for a pattern the cycle does not have.
        QTest::newRow("unconfigured pattern") << kCycle << "P0002" << "OPA" << "NOT_CONFCARD";
        QTest::newRow("unknown cycle") << "00099" << "P0001" << "OPA" << "Ciclo_NAO_CAD";
        QTest::newRow("pattern not planned") << "00011" << "P0002" << "OPA" << "SERV_NAO_CAD";
        QTest::newRow("quote in code") << "0001'" << "P0001" << "OPA" << "Ciclo_NAO_CAD";
        // Asking again for days that exist is a success that changes nothing. The operator is in
        // lower case, which must still match the session's OPA.
        QTest::newRow("already made") << kCycle << "P0001" << "opa" << "";
    }
    void geraCardapioAnswers()
    {
        QFETCH(QString, cycle);
        QFETCH(QString, pattern);
        QFETCH(QString, op);
        QFETCH(QString, answer);
        const QString before = snapshot();
        const QJsonArray r = call("Gera_Cardapio", {cycle, pattern, op}).toArray();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[layout::Gera_Cardapio::Message].toString(), answer);
        // Holds for the refusals and for the repeated call alike, which is why the snapshot stands
        // outside the comparison of the answer.
        QCOMPARE(snapshot(), before);
    }

    void geraCardapioRefusesAnotherOperator()
    {
        const QString before = snapshot();
        // The session belongs to OPA while the argument names OPB. The server must not store a
        // change under a name other than the one logged in.
        const QString e = call("Gera_Cardapio", {"00011", "P0001", "OPB"}).toArray()[layout::Gera_Cardapio::Message].toString();
        QVERIFY2(e.size() > 10 && e.contains("OPB"), qPrintable(e));
        QCOMPARE(snapshot(), before);
    }

    void geraCardapioMakesTheDaysWithTheirWeekdays()
    {
        QCOMPARE(call("Gera_Cardapio", {"00011", "P0001", "OPA"}).toArray()[layout::Gera_Cardapio::Message].toString(), QString());
        const auto days = rowsOf(okData(call("GetNrCardCiclo", {"00011", "P0001"})));
        QCOMPARE(days.size(), 3);
        QCOMPARE(days[0].value("NRCARDCICLO").toString(), QString("001"));
        QCOMPARE(days[0].value("NRDIASEMCICLO").toInt(), 1);   // the cycle starts on Sunday
        QCOMPARE(days[2].value("NRCARDCICLO").toString(), QString("003"));
        // Weekdays are numbered from Sunday as 1. Day 001 is a Sunday here, so day 003 is a
        // Tuesday, number 3.
        QCOMPARE(days[2].value("NRDIASEMCICLO").toInt(), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00011' AND CDOPERADOR = 'OPA' AND DTULTATU IS NOT NULL"), 3);
    }

    void geraCardapioKeepsDaysWithDishes()
    {
        // The cycle shrinks to one day: day 002 still holds a dish and stays; 003..007 go.
        db().exec("UPDATE CARDCICLO SET NRDIASCICLO = 1 WHERE CDCARDCICLO = ?", {kCycle});
        QCOMPARE(call("Gera_Cardapio", {kCycle, kPattern, "OPA"}).toArray()[layout::Gera_Cardapio::Message].toString(), QString());
        QStringList days;
        for (const auto &r : rowsOf(okData(call("GetNrCardCiclo", {kCycle, kPattern})))) days << r.value("NRCARDCICLO").toString();
        // Day 002 lies beyond the new length of one day and stays because it holds a dish, while
        // the empty days after it are removed. Dropping it would lose a user's work without a
        // word.
        QCOMPARE(days, (QStringList{"001", "002"}));
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO"), 3);
    }

    void listaTipoCusto()
    {
        // Called on another object than the rest of the suite, and with its name in mixed case.
        const QJsonValue data = okData(call("ListaTipoCusto", {}, "cus00000.RDMCUSTPROD"));
        QCOMPARE(fieldNames(data), (QStringList{"NRTIPOCUSTO", "NMTIPOCUSTO"}));
        const auto rows = rowsOf(data);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].value("NRTIPOCUSTO").toInt(), 1);
        QCOMPARE(rows[4].value("NRTIPOCUSTO").toInt(), 48);
        QCOMPARE(rows[4].value("NMTIPOCUSTO").toString(), QString::fromUtf8("Menor Cotação"));
    }

    // ---- editor ----------------------------------------------------------------------

    void getCardapio()
    {
        using Card = layout::GetCardapio;
        const QJsonArray a = call("GetCardapio", {kCycle, kPattern}).toArray();
        QCOMPARE(a.size(), 8);
        // The first four places of the answer are null. Clients read the envelopes by position, so
        // these places have to stay.
        for (int i = 0; i < 4; ++i) QVERIFY(a[i].isNull());
        const auto cnf = rowsOf(okData(a[Card::Config]));
        QCOMPARE(cnf.size(), 3);
        QCOMPARE(cnf[0].value("CDTIPOPRAT").toString(), QString("AR"));   // in column order
        QCOMPARE(cnf[0].value("NRORDCNFCICLO").toInt(), 1);
        // Column 1 has sequence 2: the rows are sorted by the column and not by the sequence that
        // is part of a dish's key.
        QCOMPARE(cnf[0].value("NRSEQCNFCICLO").toInt(), 2);
        QCOMPARE(cnf[1].value("NMTIPOPRAT").toString(), QString::fromUtf8("FEIJÃO"));
        const QJsonValue daysPacket = okData(a[Card::Days]);
        for (const char *f : {"CDCARDCICLO", "CDPADCICLO", "CDSERVPADR", "NRCARDCICLO", "NRDIASEMCICLO", "CDOPERADOR"})
            QVERIFY2(fieldNames(daysPacket).contains(f), f);
        const auto days = rowsOf(daysPacket);
        QCOMPARE(days.size(), 7);
        // The cycle starts on a Monday, weekday 2, so its seventh day is a Sunday and the number
        // goes back to 1.
        QCOMPARE(days[6].value("NRDIASEMCICLO").toInt(), 1);
        const QJsonValue menuPacket = okData(a[Card::Cells]);
        QCOMPARE(fieldNames(menuPacket), kCacheFields);
        const auto menu = rowsOf(menuPacket);
        QCOMPARE(menu.size(), 3);
        // The label joins three parts: the column in three digits, the code of the type and its
        // name, so 001, AR and ARROZ. With the column in front, sorting the labels as text gives
        // the order of the columns.
        QCOMPARE(menu[0].value("NMTIPOPRAT").toString(), QString("001ARARROZ"));
        QCOMPARE(menu[0].value("NMPRATO").toString(), QString("ARROZ BRANCO"));
        QCOMPARE(menu[0].value("NRSEQCARDCICLO").toInt(), 2);
        QCOMPARE(menu[1].value("NMTIPOPRAT").toString(), QString::fromUtf8("002FEFEIJÃO"));
        QCOMPARE(menu[1].value("VRPECONSCARDCICLO").toDouble(), 50.5);
        QVERIFY(menu[2].value("VRPECONSCARDCICLO").isNull());
        const auto pivot = rowsOf(okData(a[Card::Pivot]));
        // Seven days by three configured types gives 21 cells.
        QCOMPARE(pivot.size(), 7 * 3);   // every (day, dish type), empty cells too
        // The day code followed by its weekday: 001 and 2 for Monday. The next day reads 0023.
        QCOMPARE(pivot[0].value("NRCICLO").toString(), QString("0012"));
        QCOMPARE(pivot[0].value("NMTIPOPRAT").toString(), QString("001ARARROZ"));
        QCOMPARE(pivot[0].value("VALORES").toInt(), 1);
        QCOMPARE(pivot[2].value("NMTIPOPRAT").toString(), QString("003SOSOBREMESA"));
        QCOMPARE(pivot[2].value("VALORES").toInt(), 0);
        // Cells run day by day with three types each, so index 5 is the third type of the second
        // day, the dessert of day 002.
        QCOMPARE(pivot[5].value("NRCICLO").toString(), QString("0023"));
        QCOMPARE(pivot[5].value("VALORES").toInt(), 1);
        int total = 0;
        for (const auto &r : pivot) total += r.value("VALORES").toInt();
        // The three dishes are each counted once. A larger sum would mean that the join behind the
        // pivot repeats a dish.
        QCOMPARE(total, 3);
    }

    void aDishOfATypeNoLongerConfiguredIsStillListed()
    {
        // The pattern's configuration lost FE after day 001 got its beans; the rows after
        // that one (looked up on the way) must all still come.
        db().exec("DELETE FROM CNFCICLO WHERE CDSERVPADR = ? AND CDTIPOPRAT = 'FE'", {kPattern});
        using Card = layout::GetCardapio;
        const QJsonArray a = call("GetCardapio", {kCycle, kPattern}).toArray();
        const auto menu = rowsOf(okData(a[Card::Cells]));
        QCOMPARE(menu.size(), 3);
        // The name still comes out although the pattern no longer has the type, so it is found
        // apart from the configuration.
        QCOMPARE(menu[1].value("NMTIPOPRAT").toString(), QString::fromUtf8("002FEFEIJÃO"));
        QCOMPARE(menu[2].value("NMTIPOPRAT").toString(), QString("003SOSOBREMESA"));
        // Two configured types are left, so 14 cells. The beans are in the list of dishes but have
        // no cell in the pivot.
        QCOMPARE(rowsOf(okData(a[Card::Pivot])).size(), 7 * 2);   // only configured types get pivot cells
    }

    void getCardapioOfAnUnknownCycleFailsItsEnvelopes()
    {
        using Card = layout::GetCardapio;
        const QJsonArray a = call("GetCardapio", {"00099", kPattern}).toArray();
        QCOMPARE(a.size(), 8);
        // The call itself succeeds with its eight places, and the error stands in each of the four
        // envelopes, so a client that reads just one of them still sees the reason.
        for (int i : {Card::Config, Card::Days, Card::Cells, Card::Pivot})
            QCOMPARE(envelopeErrorText(a[i]), QString::fromUtf8("Ciclo não cadastrado."));
    }

    void answersAreThoseOfBefore_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("otherDishes");   // dishes in no cycle, beside those of the fixture
        // The table comes from the pinned answers. Those on the odd cycle are run a second time
        // with 40 more dishes, and the expected bytes are the same, because the way the names are
        // read must not show in the answer.
        for (const fixture::PinnedAnswer &a : fixture::pinnedCycleMenuAnswers()) {
            QTest::newRow(a.name) << QString::fromLatin1(a.method) << a.params << a.answer << 0;
            // Many more dishes than cells: the names are read another way on SQLite.
            if (QByteArray(a.name).contains("the odd cycle"))
                QTest::addRow("%s, among many dishes", a.name) << QString::fromLatin1(a.method) << a.params << a.answer << 40;
        }
    }

    // GetCardapio's and GetStlPratos' answers, byte for byte as the server gave them before
    // the cycle menu was read straight into the answer.
    void answersAreThoseOfBefore()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, expected);
        QFETCH(int, otherDishes);
        loadOddCycleMenu();
        // The codes run from 0801000000 to 0801000039. No menu uses them, so they change the size
        // of the dish table and nothing else.
        for (int i = 0; i < otherDishes; ++i)
            db().exec("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {"0001", QStringLiteral("08010%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("OUTRO PRATO %1").arg(i), "3",
                       "N", QVariant(), QVariant()});
        const QByteArray body = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method.toUtf8() + "\",\"params\":" + params + ",\"id\":1}";
        // The language is passed explicitly, because the dish list writes its percentages with the
        // caller's decimal sign.
        const QByteArray answer = m_server->handleRpc(kCicloCard, body, m_token, QStringLiteral("pt-BR"));
        // Compared as bytes, so the order of the members, the escapes and the writing of numbers
        // count too. A change in any of these that is meant has to be made in the pinned answers
        // as well.
        QCOMPARE(answer, expected);
    }

    // SQLite keeps a value of any kind in a text column: dish codes stored as bytes are still
    // matched as the statement's join matches them when the names are read apart.
    void dishCodesOfAnotherKindAreMatchedAsByTheJoin()
    {
        if (m_pg)
            QSKIP("SQLite only: PostgreSQL keeps texts in text columns");
        // A QByteArray is bound as a BLOB, which SQLite stores as such in a text column. A BLOB
        // does not equal a text with the same characters there, so a lookup that turns both into
        // strings could match differently from the join.
        db().exec("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {QByteArray("0001"), QByteArray("0501000001"), "PRATO DE CÓDIGO EM BYTES", "3", "N", QVariant(), QVariant()});
        // Tree and dish are bytes here too, the same kind as in the dish's own row, so the join
        // finds the name.
        db().exec("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, "
                  "CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {kCycle, kPattern, "004", 2, 1, "AR", QByteArray("0001"), QByteArray("0501000001"), 100.0});
        const QByteArray body = R"({"jsonrpc":"2.0","method":"GetCardapio","params":["00010","P0001"],"id":1})";
        const QByteArray apart = m_server->handleRpc(kCicloCard, body, m_token);
        QVERIFY(apart.contains(QString::fromUtf8("\"0501000001\",100,\"PRATO DE CÓDIGO EM BYTES\"").toUtf8()));
        for (int i = 0; i < 40; ++i)   // many more dishes than cells: the names come from the join
            db().exec("INSERT INTO PRATO VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {"0001", QStringLiteral("08010%1").arg(i, 5, 10, QLatin1Char('0')), "OUTRO", "3", "N", QVariant(), QVariant()});
        // The same request now takes the other way of reading names and must give the same bytes,
        // which ties the two ways together.
        QCOMPARE(m_server->handleRpc(kCicloCard, body, m_token), apart);
    }

    void getStlPratos()
    {
        const QJsonArray a = call("GetStlPratos", {kCycle, kPattern, "Sum"}).toArray();
        const QStringList lines = a[layout::GetStlPratos::List].toString().split('\n');
        // Three dishes and one total line for each of the seven days, empty days included.
        QCOMPARE(lines.size(), 3 + 7);
        QCOMPARE(lines[0], QString("001001ARARROZ%%0101000001%%ARROZ BRANCO||100??0001"));
        QCOMPARE(lines[1], QString::fromUtf8("001002FEFEIJÃO%%0201000001%%FEIJÃO CARIOCA||50,5??0001"));
        // The label passed in the call follows the day directly. Its letter S sorts after the
        // digits of the column, which puts the total behind the dishes of its day.
        QCOMPARE(lines[2], QString("001Sum%%%%||??"));
        // A null percentage leaves nothing between the marks. It is not written as 0, which would
        // be a value.
        QCOMPARE(lines[3], QString("002003SOSOBREMESA%%0901000001%%PUDIM DE LEITE||??0001"));
        QCOMPARE(lines[9], QString("007Sum%%%%||??"));
        QStringList sorted = lines;
        sorted.sort(Qt::CaseSensitive);
        // The lines must already be in plain character order, by day and then by column with the
        // total last.
        QCOMPARE(lines, sorted);
        // The locale of the caller writes the percentage.
        const QJsonArray en = m_server->dispatch(kCicloCard, "GetStlPratos", {kCycle, kPattern, "Sum"}, m_token,
                                                 QLocale(QLocale::English, QLocale::UnitedStates)).toArray();
        // The same stored 50.5 is written 50,5 under the Brazilian default that main sets and 50.5
        // for a caller from the United States.
        QVERIFY(en[layout::GetStlPratos::List].toString().contains("||50.5??"));
        // An ampersand at the start marks the text as an error, since this element is a plain text
        // and has no envelope for one.
        QVERIFY(call("GetStlPratos", {"00099", kPattern, "Sum"}).toArray()[layout::GetStlPratos::List].toString().startsWith('&'));
    }

    void updateCacheApplies()
    {
        // The list mixes the kinds of change and holds a delete and an insert for the same key,
        // day 001 with sequence 2. The insert can succeed only if the delete is applied ahead of
        // it.
        const QString r = updateCache({
            del(kDay2So),
            mod(kDay1Fe, cacheRow("001", 1, 2, "FE", "0201000001", 75.0)),
            ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0)),
            // A paste over an occupied cell: its dish goes and another comes, in one save.
            del(kDay1Ar), ins(cacheRow("001", 2, 1, "AR", "0101000001", 80.0)),
        });
        QCOMPARE(r, QString());
        // Three dishes at the start, two deleted and two inserted, with the modify not counting:
        // still three.
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO"), 3);
        QCOMPARE(db().scalar("SELECT VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE NRCARDCICLO = '001' AND NRSEQCARDCICLO = 1").toDouble(), 75.0);
        QCOMPARE(db().scalar("SELECT VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE NRCARDCICLO = '001' AND NRSEQCARDCICLO = 2").toDouble(), 80.0);
        // The server itself fills in the operator and the stamp, as the rows sent have no field
        // for them.
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '003' AND CDOPERADOR = 'OPA' AND DTULTATU IS NOT NULL"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '002'"), 0);
        // An empty delta is a success that changes nothing.
        QCOMPARE(updateCache({}), QString());
        // A delta that is null counts as an empty one and is not refused as an argument of the
        // wrong kind.
        QCOMPARE(call("UpdateCache", {"OPA", QJsonValue::Null}).toString(), QString());
    }

    // who changed a day last and when: the save stamps the days it changed, and the days of
    // GetCardapio carry the stamp in a trailing field
    void aSaveStampsTheDaysItChanged()
    {
        db().exec("UPDATE CARDADIA SET CDOPERADOR = 'OUTRO', DTULTATU = NULL");
        // One second of slack on each side allows for stamps that are stored without fractions of
        // a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(updateCache({del(kDay2So), ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0))}), QString());
        const QJsonArray a = call("GetCardapio", {kCycle, kPattern}).toArray();
        const fsm::Packet days = fsm::Packet::fromJson(a.at(5).toObject().value("data").toObject());
        const int fDia = days.fieldIndex("NRCARDCICLO"), fOp = days.fieldIndex("CDOPERADOR"), fAt = days.fieldIndex("DTULTATU");
        // The stamp must be the last field, so that the positions of the fields before it stay the
        // same.
        QCOMPARE(fAt, int(days.fields.size()) - 1);
        QCOMPARE(days.fields.at(fAt).type, fsm::FieldType::DateTime);
        QStringList seen;
        for (const fsm::Row &r : days.rows) {
            const QDateTime at = r.at(fAt).toDateTime();
            // Boils a row down to a short text such as "002 OPA stamped", so one comparison covers
            // day, operator and stamp for the whole cycle.
            seen << r.at(fDia).toString() + " " + r.at(fOp).toString() + (at.isValid() ? " stamped" : " -");
            if (at.isValid())
                QVERIFY2(at >= before && at <= QDateTime::currentDateTime().addSecs(1), qPrintable(at.toString(Qt::ISODate)));
        }
        // Day 002 just lost its dish and has no rows left, yet it is stamped, so deletions count
        // as changes of the day.
        QStringList expected{"001 OUTRO -", "002 OPA stamped", "003 OPA stamped"};
        // Fills up with the untouched days: with three entries present the next is "004 OUTRO -".
        // The length comes from the answer, so the comparison is about stamps and not about the
        // number of days.
        while (expected.size() < seen.size())
            expected << QStringLiteral("%1 OUTRO -").arg(expected.size() + 1, 3, 10, QLatin1Char('0'));
        QCOMPARE(seen, expected);
    }

    void updateCacheRefusesAndChangesNothing_data()
    {
        QTest::addColumn<QJsonArray>("changes");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("mentions");
        auto withGood = [](const QJsonObject &bad) {
            // Puts two acceptable changes ahead of the bad one. The refusal has to take them back,
            // so a server that stored changes one at a time would fail the comparison of the
            // snapshots.
            return QJsonArray{ins(cacheRow("004", 2, 1, "AR", "0101000001", 100.0)), del(kDay2So), bad};
        };
        QTest::newRow("missing day") << withGood(ins(cacheRow("008", 2, 1, "AR", "0101000001", 100.0))) << "OPA" << "dia 008 não existe";
        // A refusal names the cell as the editor shows it: day, weekday, dish-type name.
        QTest::newRow("unconfigured type") << withGood(ins(cacheRow("003", 9, 9, "XX", "0101000001", 100.0))) << "OPA" << "Dia 003 - Qua, XX:";
        // Column 3 belongs to SO, so the type and the column contradict each other although both
        // exist.
        QTest::newRow("order of another type") << withGood(ins(cacheRow("003", 2, 3, "AR", "0101000001", 100.0))) << "OPA"
                                               << "Dia 003 - Qua, ARROZ:";
        QTest::newRow("missing dish") << withGood(ins(cacheRow("003", 2, 1, "AR", "9999999999", 100.0))) << "OPA"
                                      << "Dia 003 - Qua, ARROZ: prato 9999999999";
        QTest::newRow("dish code with sql") << withGood(ins(cacheRow("003", 2, 1, "AR", "x' OR '1'='1", 100.0))) << "OPA" << "Dia 003 - Qua, ARROZ:";
        QTest::newRow("zero percent") << withGood(ins(cacheRow("003", 2, 1, "AR", "0101000001", 0.0))) << "OPA" << "Dia 003 - Qua, ARROZ:";
        QTest::newRow("negative percent") << withGood(mod(kDay1Fe, cacheRow("001", 1, 2, "FE", "0201000001", -5.0))) << "OPA"
                                          << "Dia 001 - Seg, FEIJÃO:";
        QTest::newRow("percent above 999,99") << withGood(ins(cacheRow("003", 2, 1, "AR", "0101000001", 1000.0))) << "OPA"
                                              << "entre 0,01 e 999,99";
        // The new row has the key of the beans already stored: day 001, sequence 1. An insert must
        // not overwrite them.
        QTest::newRow("occupied cell") << withGood(ins(cacheRow("001", 1, 2, "FE", "0201000001", 100.0))) << "OPA" << "Dia 001 - Seg, FEIJÃO:";
        // The client believes the percentage was 60, but 50.5 is stored, as if someone else had
        // saved in between. Writing 70 would silently undo that person's change.
        QTest::newRow("changed by another") << withGood(mod(cacheRow("001", 1, 2, "FE", "0201000001", 60.0),
                                                            cacheRow("001", 1, 2, "FE", "0201000001", 70.0))) << "OPA" << "Dia 001 - Seg, FEIJÃO:";
        QTest::newRow("deleted by another") << withGood(del(cacheRow("005", 2, 1, "AR", "0101000001", 100.0))) << "OPA" << "Dia 005 - Sex, ARROZ:";
        QTest::newRow("delete of a replaced dish") << withGood(del(cacheRow("001", 2, 1, "AR", "0201000001", 100.0))) << "OPA"
                                                   << "Dia 001 - Seg, ARROZ:";
        // A delete or a modify whose original values differ from the stored row in any field is refused.
        QTest::newRow("delete, other dish type") << withGood(del(withCell(kDay1Ar, 6, "FE"))) << "OPA" << "Dia 001 - Seg, FEIJÃO:";
        // From here on one field of the old row is changed at a time, so each compared column has
        // a case in which it alone is the reason for the refusal.
        QTest::newRow("delete, other column") << withGood(del(withCell(kDay1Ar, 5, 3))) << "OPA" << "Dia 001 - Seg, ARROZ:";
        QTest::newRow("delete, other dish tree") << withGood(del(withCell(kDay1Ar, 7, "0002"))) << "OPA" << "Dia 001 - Seg, ARROZ:";
        QTest::newRow("delete, other percentage") << withGood(del(withCell(kDay1Ar, 9, 90.0))) << "OPA" << "Dia 001 - Seg, ARROZ:";
        QTest::newRow("delete, no percentage") << withGood(del(withCell(kDay1Fe, 9, QJsonValue::Null))) << "OPA" << "Dia 001 - Seg, FEIJÃO:";
        // Old and new row agree on the wrong type, so the change looks consistent in itself and
        // can be refused only by comparing it with the stored row.
        QTest::newRow("modify, other dish type") << withGood(mod(withCell(kDay1Ar, 6, "FE"), withCell(withCell(kDay1Ar, 6, "FE"), 9, 80.0)))
                                                 << "OPA" << "Dia 001 - Seg, FEIJÃO:";
        // A modify may not move a dish to another day, because the day is part of its key. That
        // takes a delete and an insert.
        QTest::newRow("key changed") << withGood(mod(kDay1Fe, cacheRow("002", 1, 2, "FE", "0201000001", 70.0))) << "OPA"
                                     << "Dia 001 - Seg, FEIJÃO:";
        // the same change twice in one kind: the second one is refused
        QTest::newRow("dish deleted twice") << QJsonArray{del(kDay2So), del(kDay1Ar), del(kDay1Ar)} << "OPA" << "Dia 001 - Seg, ARROZ:";
        // Each insert would be fine alone. The second meets the row the first one made in the same
        // save, and both must go.
        QTest::newRow("two dishes for one cell") << QJsonArray{ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0)),
                                                               ins(cacheRow("003", 2, 1, "AR", "0101000001", 50.0))}
                                                 << "OPA" << "Dia 003 - Qua, ARROZ:";
        QTest::newRow("unknown op") << withGood(QJsonObject{{"op", "merge"}, {"row", kDay1Ar}}) << "OPA" << "merge";
        QTest::newRow("short row") << withGood(ins(QJsonArray{kCycle, kPattern, "003"})) << "OPA" << "colunas";
        // Index 4 is the sequence, and the message names the column because a row that cannot be
        // read has no cell to point to.
        QTest::newRow("text for sequence") << withGood(ins(withCell(cacheRow("003", 2, 1, "AR", "0101000001", 100.0), 4, "dois"))) << "OPA" << "NRSEQCARDCICLO";
        QTest::newRow("another operator") << withGood(ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0))) << "OPB" << "OPB";
    }
    void updateCacheRefusesAndChangesNothing()
    {
        QFETCH(QJsonArray, changes);
        QFETCH(QString, op);
        QFETCH(QString, mentions);
        const QString before = snapshot();
        const QString r = updateCache(changes, op);
        // More than ten characters asks for a real sentence and rules out a bare code or an empty
        // answer, which would mean success.
        QVERIFY2(r.size() > 10, qPrintable(r));
        QVERIFY2(r.contains(mentions), qPrintable(r));
        QCOMPARE(snapshot(), before);
    }

    void concurrentSavesOfOneCell()
    {
        // Eight users put a dish into the same empty cell at once: one wins, the others are told.
        std::vector<QString> answers(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([this, i, &answers] {
                try {
                    // Each user sends another percentage, 10 to 17, so the rows compete for the
                    // same key with different contents.
                    answers[i] = m_server->dispatch(kCicloCard, "UpdateCache",
                                                    {"OPA", delta({ins(cacheRow("003", 2, 1, "AR", "0101000001", 10.0 + i))})},
                                                    m_token).toString();
                } catch (const std::exception &e) {
                    answers[i] = QStringLiteral("exception: ") + QString::fromUtf8(e.what());
                }
                m_server->storage().closeThisThread();
            });
        }
        for (auto &t : threads) t.join();
        int won = 0;
        for (const QString &a : answers) {
            // A loser must get the normal refusal that names the day. A locked database or a raw
            // key violation reaching the user would show up here as an exception.
            if (a.isEmpty()) ++won;
            else QVERIFY2(a.size() > 10 && a.contains("003") && !a.startsWith("exception"), qPrintable(a));
        }
        // Together with the single row counted next, this shows that the one told of success is
        // the one whose dish is stored, and that no second success was claimed.
        QCOMPARE(won, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '003'"), 1);
    }

    // Every method reads a code the same way: the numeric codes (branch, cycle, cycle day,
    // dish) padded with zeros to their width, pattern codes only trimmed.
    void codesAreReadAlike_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonArray>("typed");
        QTest::addColumn<QJsonArray>("stored");
        QTest::newRow("GetNrCardCiclo") << "GetNrCardCiclo" << QJsonArray{"10", " P0001 "} << QJsonArray{"00010", "P0001"};
        QTest::newRow("GetCardapio") << "GetCardapio" << QJsonArray{"10", "P0001"} << QJsonArray{"00010", "P0001"};
        QTest::newRow("GetStlPratos") << "GetStlPratos" << QJsonArray{"10", "P0001", "Total"} << QJsonArray{"00010", "P0001", "Total"};
        QTest::newRow("GetServPadr") << "GetServPadr" << QJsonArray{"T", "10"} << QJsonArray{"T", "00010"};
        // Both forms run against the same database: the first call makes the days of cycle 00011
        // and the second finds them there. The answers still agree, because making the days again
        // is a success too.
        QTest::newRow("Gera_Cardapio") << "Gera_Cardapio" << QJsonArray{"11", "P0001", "OPA"} << QJsonArray{"00011", "P0001", "OPA"};
        QTest::newRow("GetPratoCusto") << "GetPratoCusto" << QJsonArray{"3", 1, "2026-12-18", "2"} << QJsonArray{"3", 1, "2026-12-18", "0002"};
        QTest::newRow("GetReceitaCusto") << "GetReceitaCusto" << QJsonArray{1, "2026-12-18", "101000001", "1", "1"}
                                         << QJsonArray{1, "2026-12-18", "0101000001", "0001", "0001"};
        QTest::newRow("GetReceFiliCusto") << "GetReceFiliCusto" << QJsonArray{1, "2026-12-18", "101000001", "1", "2"}
                                          << QJsonArray{1, "2026-12-18", "0101000001", "0001", "0002"};
        QTest::newRow("GetAnaliseCusto") << "GetAnaliseCusto" << QJsonArray{"1", "1", "10", 1, 7, "P0001", "2026-12-18", 1}
                                         << QJsonArray{"0001", "0001", "00010", 1, 7, "P0001", "2026-12-18", 1};
        QTest::newRow("GetMateriaPrato") << "GetMateriaPrato" << QJsonArray{"1", "10", "P0001", "2026-12-18", 1, 7, 1}
                                         << QJsonArray{"0001", "00010", "P0001", "2026-12-18", 1, 7, 1};
        QTest::newRow("GetCustoZero") << "GetCustoZero" << QJsonArray{"1", 1, 7, "2026-12-18", "P0001", 1, "10"}
                                      << QJsonArray{"0001", 1, 7, "2026-12-18", "P0001", 1, "00010"};
        QTest::newRow("GetMateriaProdutoPrato") << "GetMateriaProdutoPrato" << QJsonArray{"1", 1, "2026-12-18", "101000001", "1"}
                                                << QJsonArray{"0001", 1, "2026-12-18", "0101000001", "0001"};
        QTest::newRow("GetIniCiclo") << "GetIniCiclo" << QJsonArray{"10", "P0001", 2} << QJsonArray{"00010", "P0001", 2};
        QTest::newRow("GetVdFinCiclo") << "GetVdFinCiclo" << QJsonArray{"10", 3, "P0001"} << QJsonArray{"00010", 3, "P0001"};
    }
    void codesAreReadAlike()
    {
        QFETCH(QString, method);
        QFETCH(QJsonArray, typed);
        QFETCH(QJsonArray, stored);
        const QJsonValue a = call(method, typed);
        const QJsonValue b = call(method, stored);
        const QByteArray text = toJsonBytes(b);
        // the answer with the stored codes is a real one, with rows where there are any
        QVERIFY2(!text.contains("\"ok\":false") && !text.contains("_NAO_CAD"), text.constData());
        // Compared as written JSON, so the codes inside the answer must also be the stored ones
        // and not an echo of what was typed.
        QCOMPARE(toJsonBytes(a), text);
    }

    void updateCacheReadsCodesAlike()
    {
        // day 003 of cycle "10", dish "101000001" of tree "1": stored with their full codes
        const QJsonArray typed{"10", " P0001 ", "3", "label", 2, 1, "AR", "1", "101000001", 100.0, "nome"};
        // The short day "3" becomes 003 and the dish gets its leading zero, as the count after it
        // shows. Stored as typed, the row would belong to no day and the next read would not find
        // it.
        QCOMPARE(updateCache({ins(typed)}), QString());
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = '00010' AND CDSERVPADR = 'P0001' "
                       "AND NRCARDCICLO = '003' AND CDFILAUXPRAT = '0001' AND CDPRATO = '0101000001'"), 1);
        // and the row is found again through the same short codes
        QCOMPARE(updateCache({mod(typed, withCell(typed, 9, 60.0))}), QString());
        // The old row now carries 60, the value the modify has just stored. With the original 100
        // the delete would be refused as out of date.
        QCOMPARE(updateCache({del(withCell(typed, 9, 60.0))}), QString());
        QCOMPARE(count("SELECT COUNT(*) FROM COMPCARDCICLO WHERE NRCARDCICLO = '003'"), 0);
    }

    void updateCacheNeedsTheColumns()
    {
        QJsonObject d = delta({ins(cacheRow("003", 2, 1, "AR", "0101000001", 100.0))});
        QJsonArray fields = d.value("fields").toArray();
        // Just the name is removed from the header and the row keeps its eleven cells, so the
        // names after it would also be one place off. The save must be refused for the missing
        // column and not read the row shifted.
        fields.removeAt(8);   // CDPRATO
        d.insert("fields", fields);
        const QString before = snapshot();
        const QString r = call("UpdateCache", {"OPA", d}).toString();
        QVERIFY2(r.size() > 10 && r.contains("CDPRATO"), qPrintable(r));
        QCOMPARE(snapshot(), before);
    }

    // ---- dishes and costs ------------------------------------------------------------

    void getPratoCusto_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<double>("arroz");
        // ARROZ BRANCO = 0.1 ARROZ + 0.01 OLEO (OLEO 10.00 in 0001, no cost in 0002, no quotation)
        QTest::newRow("cost in force") << 1 << "2026-12-18" << "0001" << 0.1 * 6.0 + 0.01 * 10.0;
        // Cost and date go together: with the rice at 5.00 in May the dish costs 0.5 + 0.1 = 0.6
        // per person, and with 6.00 in December it costs 0.7.
        QTest::newRow("earlier cost") << 1 << "2026-05-31" << "0001" << 0.1 * 5.0 + 0.01 * 10.0;
        QTest::newRow("future cost not yet") << 1 << "2026-12-31" << "0001" << 0.1 * 6.0 + 0.01 * 10.0;
        // The new cost of 9.00 counts from its first day on: 0.9 + 0.1 = 1.0. The row before asks
        // for the day before and still gets 0.7.
        QTest::newRow("from its start") << 1 << "2027-01-01" << "0001" << 0.1 * 9.0 + 0.01 * 10.0;
        QTest::newRow("before any cost") << 1 << "2025-12-31" << "0001" << 0.0;
        QTest::newRow("empty branch is the operator's") << 1 << "2026-12-18" << "" << 0.1 * 6.0 + 0.01 * 10.0;
        // The rice costs 4.00 in this branch and the oil has no cost, so the oil adds nothing and
        // the dish comes to 0.4. The branch has a recipe of its own, but this list uses the
        // standard one.
        QTest::newRow("other branch, standard recipe") << 1 << "2026-12-18" << "0002" << 0.1 * 4.0;
        QTest::newRow("no cost of this type") << 2 << "2026-12-18" << "0001" << 0.0;
        QTest::newRow("valid quotation, latest start") << 6 << "2026-12-18" << "0001" << 0.1 * 5.0;
        // The valid quotations average 6.00, so the dish costs 0.6. There is no quotation for the
        // oil, so it adds nothing under these cost types.
        QTest::newRow("average of valid quotations") << 44 << "2026-12-18" << "0001" << 0.1 * 6.0;
        QTest::newRow("lowest valid quotation") << 48 << "2026-12-18" << "0001" << 0.1 * 5.0;
        QTest::newRow("one quotation valid") << 44 << "2026-11-15" << "0001" << 0.1 * 5.0;   // 3.00 and 7.00
        QTest::newRow("after the closed one") << 6 << "2027-02-01" << "0001" << 0.1 * 5.0;
    }
    void getPratoCusto()
    {
        QFETCH(int, type);
        QFETCH(QString, ref);
        QFETCH(QString, branch);
        QFETCH(double, arroz);
        const QJsonValue data = okData(call("GetPratoCusto", {"3", type, ref, branch}));
        QCOMPARE(fieldNames(data), (QStringList{"CDPRATO", "NMPRATO", "CDNVPRATO", "CDFILAUXPRAT", "IDRECEITA", "CUSTOTOT",
                                                "CDSEGMER", "NMPRATOUP", "CUSTOZERO", "DTULTATURECE"}));
        const auto rows = rowsOf(data);
        // Three levels of the code give whole dishes, and the groups above them are left out.
        // getPratoCustoFlags asks for level 1 and gets the group 01 instead.
        QCOMPARE(rows.size(), 3);   // the last code level only
        QCOMPARE(rows[0].value("CDPRATO").toString(), QString("0101000001"));
        // The sums are made of decimal fractions that binary numbers do not hold exactly, so they
        // are compared within 1e-9 and the failure message prints 17 digits.
        QVERIFY2(qAbs(rows[0].value("CUSTOTOT").toDouble() - arroz) < 1e-9,
                 qPrintable(QString::number(rows[0].value("CUSTOTOT").toDouble(), 'g', 17)));
    }

    void getPratoCustoFlags()
    {
        const auto rows = rowsOf(okData(call("GetPratoCusto", {"3", 1, "2026-12-18", "0001"})));
        QCOMPARE(rows[0].value("IDRECEITA").toString(), QString("S"));
        // The flag is 1 when the ingredients all have a cost and 0 when one is lacking, as the
        // beans show. Its name suggests the opposite, so check the direction before using it.
        QCOMPARE(rows[0].value("CUSTOZERO").toInt(), 1);
        QCOMPARE(rows[0].value("DTULTATURECE").toString(), QString("2026-03-02T10:30:00"));
        QCOMPARE(rows[0].value("CDSEGMER").toString(), QString("SEG01"));
        QCOMPARE(rows[1].value("NMPRATOUP").toString(), QString::fromUtf8("FEIJÃO CARIOCA"));
        QCOMPARE(rows[1].value("CUSTOZERO").toInt(), 0);   // FEIJAO has no cost
        // Just the oil counts, 0.005 at 10.00, which gives 0.05. A dish with an ingredient without
        // cost still gets the partial sum, and the flag is what tells that it is incomplete.
        QVERIFY(qAbs(rows[1].value("CUSTOTOT").toDouble() - 0.005 * 10.0) < 1e-9);
        QCOMPARE(rows[2].value("IDRECEITA").toString(), QString("N"));
        // A dish without a recipe costs 0 and has no date of a last change. IDRECEITA set to N
        // tells it apart from a dish whose ingredients cost nothing.
        QCOMPARE(rows[2].value("CUSTOTOT").toDouble(), 0.0);
        QVERIFY(rows[2].value("DTULTATURECE").isNull());
        const auto groups = rowsOf(okData(call("GetPratoCusto", {"1", 1, "2026-12-18", "0001"})));
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].value("CDPRATO").toString(), QString("01"));
    }

    void getPratoCustoErrors_data()
    {
        QTest::addColumn<QJsonArray>("params");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown branch") << QJsonArray{"3", 1, "2026-12-18", "0009"} << "0009";
        QTest::newRow("unknown cost type") << QJsonArray{"3", 5, "2026-12-18", "0001"} << "5";
        QTest::newRow("levels not a number") << QJsonArray{"x", 1, "2026-12-18", "0001"} << "x";
        QTest::newRow("branch with quote") << QJsonArray{"3", 1, "2026-12-18", "0001' OR '1'='1"} << "0001'";
    }
    void getPratoCustoErrors()
    {
        QFETCH(QJsonArray, params);
        QFETCH(QString, mentions);
        // Reads the error from the envelope: the arguments have the right JSON kinds, so the call
        // is carried out and the refusal belongs to its answer, unlike the faults of rpcErrors.
        const QString e = envelopeErrorText(call("GetPratoCusto", params));
        QVERIFY2(e.contains(mentions), qPrintable(e));
    }

    void restrictedOperatorSeesOnlyHisBranch()
    {
        // The session is replaced, so the calls that follow are those of the operator tied to
        // branch 0002. The errors must name that branch, the one he may use.
        m_token = m_server->login("OPB", fixture::kPassword);
        QVERIFY(envelopeErrorText(call("GetPratoCusto", {"3", 1, "2026-12-18", "0001"})).contains("0002"));
        QVERIFY(envelopeErrorText(call("GetReceFiliCusto", {1, "2026-12-18", "0101000001", "0001", "0001"})).contains("0002"));
        // An empty branch means the operator's own. For OPB that is 0002, where the rice at 4.00
        // gives 0.1 times 4, so 0.4.
        const auto own = rowsOf(okData(call("GetPratoCusto", {"3", 1, "2026-12-18", ""})));   // his branch, 0002
        QVERIFY(qAbs(own[0].value("CUSTOTOT").toDouble() - 0.4) < 1e-9);
        QCOMPARE(rowsOf(okData(call("GetReceFiliCusto", {1, "2026-12-18", "0101000001", "0001", "0002"}))).size(), 1);
    }

    void recipes()
    {
        const QJsonValue std = okData(call("GetReceitaCusto", {1, "2026-12-18", "0101000001", "0001", "0001"}));
        QCOMPARE(fieldNames(std), (QStringList{"CDPRATO", "CDFILAUXPRAT", "CDARVPROD", "CDPRODUTO", "NMPRODUTO", "SGUNIDPROD",
                                               "SGUNIDRECE", "QTDERECE", "TIPO", "CUSTOUNIT", "CUSTOTOT"}));
        const auto lines = rowsOf(std);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("NMPRODUTO").toString(), QString("ARROZ"));
        QCOMPARE(lines[0].value("CUSTOUNIT").toDouble(), 6.0);
        // Quantity times unit cost: 0.1 of rice at 6.00 is 0.6, and the oil line below is 0.01 at
        // 10.00, so 0.1. Together they are the 0.7 that getPratoCusto expects for the dish.
        QVERIFY(qAbs(lines[0].value("CUSTOTOT").toDouble() - 0.6) < 1e-9);
        QCOMPARE(lines[1].value("SGUNIDPROD").toString(), QString("L"));
        QVERIFY(qAbs(lines[1].value("CUSTOTOT").toDouble() - 0.1) < 1e-9);
        // The local recipe of the cost branch; 0001 has none.
        QCOMPARE(rowsOf(okData(call("GetReceFiliCusto", {1, "2026-12-18", "0101000001", "0001", "0001"}))).size(), 0);
        const auto local = rowsOf(okData(call("GetReceFiliCusto", {1, "2026-12-18", "0101000001", "0001", "0002"})));
        QCOMPARE(local.size(), 1);
        QVERIFY(qAbs(local[0].value("QTDERECE").toDouble() - 0.2) < 1e-12);
        // The local recipe takes 0.2 of rice where the standard one takes 0.1. At 4.00 in this
        // branch that makes 0.8.
        QVERIFY(qAbs(local[0].value("CUSTOTOT").toDouble() - 0.8) < 1e-9);
        // A dish that does not exist is an error that names it, while a dish without a local
        // recipe, as above, is an empty list.
        QVERIFY(envelopeErrorText(call("GetReceitaCusto", {1, "2026-12-18", "0101000099", "0001", "0001"})).contains("0101000099"));
    }

    void costBasisForTheCostAnalysis()
    {
        // The local recipe replaces the standard one where the branch has it.
        CostBasis b2(db(), "0002", 1, QDate(2026, 12, 18));
        const DishCost d = b2.dishCost("0001", "0101000001", RecipeKind::LocalElseStandard);
        // The local recipe of 0002 has just the rice, which has a cost there, so it is fully
        // costed at 0.8 although the oil has none in this branch.
        QVERIFY(d.local && d.hasRecipe && d.allCosted);
        QVERIFY(qAbs(d.perPerson - 0.8) < 1e-9);
        const DishCost s = b2.dishCost("0001", "0101000001", RecipeKind::Standard);
        QVERIFY(!s.allCosted);   // OLEO has no cost in 0002
        // The part that does have a cost is still added up, 0.1 times 4.00, and allCosted says
        // that the sum is incomplete.
        QVERIFY(qAbs(s.perPerson - 0.4) < 1e-9);
        // Day 001: ARROZ BRANCO at 100% + FEIJÃO CARIOCA at 50.5%; day 002: PUDIM (no recipe) at null.
        CostBasis b1(db(), "0001", 1, QDate(2026, 12, 18));
        const QMap<QString, double> days = b1.dayCosts(kCycle, kPattern, "001", "003");
        // Day 003 has no dishes and still has an entry, so a caller can show each day of the range
        // without asking whether it is there.
        QCOMPARE(days.keys(), (QStringList{"001", "002", "003"}));
        // The beans cost 0.05 per person and are served to 50.5 percent, which gives 0.02525. With
        // the rice at 0.7 the day comes to 0.72525.
        QVERIFY(qAbs(days["001"] - (0.7 + 0.05 * 0.505)) < 1e-9);
        QCOMPARE(days["002"], 0.0);
        // No cost is reported as an absent value and not as 0, since a product may really cost
        // nothing.
        QVERIFY(!b1.unitCost("0000000003").has_value());
    }

    void demoDataHasTheFixedCodes()
    {
        // A database and server of its own, because the one made by init already holds the fixture
        // and the demo data goes into an empty database.
        fixture::TestDatabase tdb(m_pg);
        Server s(tdb.url());
        Db &d = s.storage().db();
        QVERIFY(databaseIsEmpty(d));
        DemoOptions o;
        o.password = QStringLiteral("demo-senha-123");
        // A fixed date keeps the data the same on whatever day the test runs, and the second load
        // at the end of the test depends on that.
        o.today = QDate(2026, 12, 18);
        try {
            loadDemoData(d, o);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(!databaseIsEmpty(d));
        const QString token = s.login("DIETISTA", o.password);
        // Pattern 00004 belongs to the cycle but has no dish types configured, so the demo data
        // also offers a case in which the menu cannot be made.
        QCOMPARE(s.dispatch(kCicloCard, "Gera_Cardapio", {"00001", "00004", "DIETISTA"}, token).toArray()[layout::Gera_Cardapio::Message].toString(),
                 QString("NOT_CONFCARD"));
        QCOMPARE(s.dispatch(kCicloCard, "Gera_Cardapio", {"00001", "00001", "DIETISTA"}, token).toArray()[layout::Gera_Cardapio::Message].toString(), QString());
        using Card = layout::GetCardapio;
        const QJsonArray card = s.dispatch(kCicloCard, "GetCardapio", {"00001", "00001"}, token).toArray();
        QCOMPARE(rowsOf(okData(card[Card::Days])).size(), 28);
        QVERIFY(rowsOf(okData(card[Card::Cells])).size() > 200);
        bool arroz = false;
        for (const auto &r : rowsOf(okData(card[Card::Cells]))) arroz |= r.value("NMPRATO").toString() == QLatin1String("ARROZ BRANCO");
        QVERIFY(arroz);
        QCOMPARE(rowsOf(okData(s.dispatch(kCicloCard, "GetNrCardCiclo", {"00002", "00002"}, token))).size(), 7);
        QCOMPARE(rowsOf(okData(s.dispatch(kCicloCard, "GetNrCardCiclo", {"00003", "00003"}, token))).size(), 35);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL BETWEEN '0001' AND '0006'").toInt(), 6);
        QCOMPARE(d.scalar("SELECT IDMODUFILI FROM OPERADOR WHERE CDOPERADOR = 'NUTRI0002'").toString(), QString("S"));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM CARDAPIOLIB").toInt() > 0, true);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM CARDAPIO").toInt() > 1000, true);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM COTACAO WHERE DTFINCUSTSUP < ?", {o.today}).toInt() > 0, true);
        const auto dishes = rowsOf(okData(s.dispatch(kCicloCard, "GetPratoCusto", {"3", 1, "2026-12-18", ""}, token)));
        QVERIFY(dishes.size() >= 200);
        int zero = 0, noRecipe = 0;
        for (const auto &r : dishes) {
            // Adds 1 for each dish whose costs are incomplete. The demo needs some of these to
            // show, but they must stay under half of the list.
            zero += r.value("CUSTOZERO").toInt() == 0;
            noRecipe += r.value("IDRECEITA").toString() == QLatin1String("N");
        }
        QVERIFY(zero > 0 && zero < dishes.size() / 2);
        QVERIFY(noRecipe > 0);
        // Nutrient values close to the composition tables' (per 100 g of raw rice, dry beans;
        // per unit of a bread roll), a few products without values, and the lunch target.
        auto nutrient = [&](const char *column, const char *product) {
            // A column name cannot be a bound parameter, so it is put into the text, and that is
            // acceptable because it comes from the literals below. The product name is bound.
            return d.scalar(QStringLiteral("SELECT N.%1 FROM NUTRIPROD N JOIN PRODUTO P ON P.CDPRODUTO = N.CDPRODUTO "
                                           "WHERE P.NMPRODUTO = ?").arg(QLatin1String(column)), {QString::fromUtf8(product)}).toDouble();
        };
        QCOMPARE(nutrient("VRENERGIA", "ARROZ AGULHINHA TIPO 1"), 358.0);
        QCOMPARE(nutrient("VRPROTEINA", "ARROZ AGULHINHA TIPO 1"), 7.2);
        QCOMPARE(nutrient("VRENERGIA", "FEIJÃO CARIOCA TIPO 1"), 329.0);
        QCOMPARE(nutrient("VRPROTEINA", "FEIJÃO CARIOCA TIPO 1"), 20.0);
        QCOMPARE(nutrient("VRENERGIA", "PÃO FRANCÊS 50 G"), 150.0);
        const int products = d.scalar("SELECT COUNT(*) FROM PRODUTO").toInt();
        const int valued = d.scalar("SELECT COUNT(*) FROM NUTRIPROD").toInt();
        // More than eight tenths of the products have values but not all of them, so the demo also
        // shows how a product without values is handled.
        QVERIFY2(valued > products * 8 / 10 && valued < products, qPrintable(QStringLiteral("%1 of %2").arg(valued).arg(products)));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM PRODUTO P WHERE P.NMPRODUTO = ? AND NOT EXISTS "
                          "(SELECT 1 FROM NUTRIPROD N WHERE N.CDPRODUTO = P.CDPRODUTO)", {QString::fromUtf8("CURRY EM PÓ")}).toInt(), 1);
        QCOMPARE(d.scalar("SELECT CDPERFNUTRI FROM PERFNUTRIPADR WHERE CDSERVPADR = '00001'").toString(), QString("00001"));
        QCOMPARE(d.scalar("SELECT VRMINIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'ENERGIA'").toDouble(), 600.0);
        QCOMPARE(d.scalar("SELECT VRMAXIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'ENERGIA'").toDouble(), 800.0);
        // Deterministic: a second load makes the same menu.
        fixture::TestDatabase tdb2(m_pg);
        Server s2(tdb2.url());
        loadDemoData(s2.storage().db(), o);
        const QString token2 = s2.login("DIETISTA", o.password);
        // The same options on another database must give the same answer in full: cycle days,
        // dishes, order and percentages.
        QCOMPARE(s2.dispatch(kCicloCard, "GetStlPratos", {"00001", "00001", "Sum"}, token2),
                 s.dispatch(kCicloCard, "GetStlPratos", {"00001", "00001", "Sum"}, token));
        // Closes this thread's connections while both servers still exist. They would otherwise
        // stay open when the databases declared in this function are removed.
        s2.storage().closeThisThread();
        s.storage().closeThisThread();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Sets the language for calls that name none. The comma expected in getStlPratos depends on
    // it, and without it the result would follow the machine's own settings.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Each run returns the number of its failures. Joined with a bitwise or, the status is zero
    // just when both runs had none.
    int status = 0;
    {
        // The block ends the SQLite suite, with its server and database, before the PostgreSQL one
        // is made.
        TstServer sqlite(false);
        status |= QTest::qExec(&sqlite, argc, argv);
    }
    if (!fixture::pgBaseUrl().isEmpty()) {
        TstServer pg(true);
        status |= QTest::qExec(&pg, argc, argv);
    } else {
        // Without the variable the second run is left out with a notice and does not count as a
        // failure, so the suite can run on a machine without PostgreSQL. Look for this line before
        // taking a pass as one for both databases.
        qInfo("FSM_TEST_PG is not set: the PostgreSQL leg of the server suite is skipped.");
    }
    return status;
}

#include "tst_server.moc"
