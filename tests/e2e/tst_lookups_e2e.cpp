// The screens' lookups through the application server, on real parts: fsm-server processes
// on SQLite and (when FSM_TEST_PG names a database) on PostgreSQL, a client whose home and
// working folder hold no database, the elaboration road and the update-log report, a
// restricted operator's lookups, and the local copy of the reference tables.

#include "support/hostclient.h"
#include "support/testmain.h"

#include "editor/cli_pla10101.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "host/clientsettings.h"
#include "host/hostsession.h"
#include "host/mainwindow.h"
#include "maintenance/cli_pla10116.h"
#include "core/envelope.h"
#include "platform/services/context.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/net/localcache.h"
#include "platform/net/lookups.h"
#include "platform/net/netconnection.h"
#include "platform/net/query.h"
#include "platform/net/transport_http.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

using fsm::TADOIBQuery;
using pla::TfrmLogAtuCiclo;

namespace {

// Log list number the tests own: insertLog clears and refills it, and the report and the log
// queries both filter on it. It is bound as text, so its leading zeros are part of the key.
const char *kList = "0000000901";

// One server and a connection of the test's own to its database, to change data behind
// the client's back.
struct Backend {
    QString name;
    // Empty on SQLite. cleanupTestCase and the cycle test read that emptiness to choose the
    // clean-up and the SQL dialect.
    QString schema;                                 // PostgreSQL only
    std::unique_ptr<fsm::test::ServerProcess> server;
    QString connection;

    // Looks the connection up by name on each call, so the struct stores no QSqlDatabase handle
    // that would still be in use when cleanupTestCase removes the connection.
    QSqlDatabase db() const { return QSqlDatabase::database(connection); }
    // Gives false and prints the statement with the driver's error when it fails. Values are bound
    // by position, so their order must follow the question marks in the text.
    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        bool ok = false;
        if (values.isEmpty()) {
            ok = q.exec(sql);   // PostgreSQL prepares no schema statements
        } else {
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }
};

// Built from the process id, so it stays the same through one run and both servers are started
// with the same one.
QString password() { return QStringLiteral("lk-Senha-%1").arg(QCoreApplication::applicationPid()); }

// A fresh home, cache and working folder for the client while it lives.
class CleanClientFolders {
public:
    // The old environment and working folder are saved in the initializer list, before the body
    // replaces them. The two temporary folders are declared first, so they already exist by then.
    CleanClientFolders()
        : m_oldHome(qgetenv("HOME")), m_oldCache(qgetenv("XDG_CACHE_HOME")), m_oldCwd(QDir::currentPath())
    {
        qputenv("HOME", m_home.path().toUtf8());
        // Under the XDG rules an inherited XDG_CACHE_HOME would win over HOME and lead the
        // client's cache out of the temporary home, so it is redirected too.
        qputenv("XDG_CACHE_HOME", (m_home.path() + QStringLiteral("/.cache")).toUtf8());
        QDir::setCurrent(m_work.path());
    }
    ~CleanClientFolders()
    {
        // This body runs before the QTemporaryDir members delete their folders, so the client lets
        // go of its connection while its home still exists.
        fsm::TADOIBQuery::closeConnection();
        // Leaves m_work before it is deleted, so the process does not stand in a removed folder.
        QDir::setCurrent(m_oldCwd);
        qputenv("HOME", m_oldHome);
        // An unset variable was read as an empty value, so an empty one is put back by unsetting
        // it rather than by setting it to nothing.
        m_oldCache.isEmpty() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", m_oldCache);
    }
    QString home() const { return m_home.path(); }
    QString work() const { return m_work.path(); }
    // Every file under the home and the working folder.
    QStringList files() const
    {
        QStringList out;
        for (const QString &root : {home(), work()}) {
            // The Hidden flag matters: .cache is a dot folder, and without it the files below
            // would be missed.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                out << it.next();
        }
        return out;
    }

private:
    QTemporaryDir m_home, m_work;
    QByteArray m_oldHome, m_oldCache;
    QString m_oldCwd;
};

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test row. The slots with a
// _data partner run once per database. The servers live through the whole class, so rows a test
// writes stay for the next one, and each test clears the codes it uses before it inserts them.
class TestLookupsE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void clientTakesNoDatabaseOption();
    void elaborationAndLogReportWithoutADatabase_data() { backends(); }
    void elaborationAndLogReportWithoutADatabase();
    void restrictedOperatorReadsOnlyHisBranchLog_data() { backends(); }
    void restrictedOperatorReadsOnlyHisBranchLog();
    void localCopyPicksUpCyclesChangedOnTheServer_data() { backends(); }
    void localCopyPicksUpCyclesChangedOnTheServer();

private:
    void backends();
    Backend &backend();
    void login(const QString &operador);
    void insertLog();

    // The position counts: SQLite is pushed first and PostgreSQL second, matching the numbers 0
    // and 1 that backends() hands out.
    std::vector<std::unique_ptr<Backend>> m_backends;
};

void TestLookupsE2E::initTestCase()
{
    {
        auto b = std::make_unique<Backend>();
        b->name = QStringLiteral("sqlite");
        b->server = std::make_unique<fsm::test::ServerProcess>(password(), QStringLiteral("lookups.sqlite"));
        QVERIFY2(b->server->start(), qPrintable(b->server->error()));
        b->connection = QStringLiteral("lk-sqlite");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), b->connection);
        // mid(7) drops the seven characters of the sqlite: prefix, so sqlite:/tmp/x.sqlite becomes
        // /tmp/x.sqlite.
        db.setDatabaseName(b->server->databaseUrl().mid(7));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // The server process works on the same file. With the timeout a write from the test waits
        // up to ten seconds for a lock instead of failing at once.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=10000"));
        // Pushed only after the server has started and the connection is open; a failed check
        // above returns first and leaves the list without this backend.
        m_backends.push_back(std::move(b));
    }
    const QString pg = qEnvironmentVariable("FSM_TEST_PG");
    if (pg.isEmpty()) {
        qInfo("FSM_TEST_PG is not set: the PostgreSQL leg is skipped.");
        return;
    }
    auto b = std::make_unique<Backend>();
    b->name = QStringLiteral("postgresql");
    // The process id in the name keeps runs that share one database apart: process 4321 works in
    // schema lk4321.
    b->schema = QStringLiteral("lk%1").arg(QCoreApplication::applicationPid());
    b->connection = QStringLiteral("lk-pg");
    const QUrl u(pg);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), b->connection);
    db.setHostName(u.host());
    db.setPort(u.port(5432));
    db.setUserName(u.userName());
    db.setPassword(u.password());
    // The path of the URL starts with a slash, which mid(1) removes: /fsmtest gives fsmtest.
    db.setDatabaseName(u.path().mid(1));
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    // A run that ended early may have left a schema under the same process id; CREATE SCHEMA would
    // then fail.
    QVERIFY(b->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(b->schema)));
    QVERIFY(b->exec(QStringLiteral("CREATE SCHEMA %1").arg(b->schema)));
    // Holds for this session only. The unqualified table names in the tests' statements resolve to
    // the schema through it.
    QVERIFY(b->exec(QStringLiteral("SET search_path TO %1").arg(b->schema)));
    QUrl server(pg);
    QUrlQuery q(server);
    // The server opens sessions of its own, which the SET above does not reach. The options item
    // carries the same search path in its URL, so that both sides work on the same tables.
    q.addQueryItem(QStringLiteral("options"), QStringLiteral("-csearch_path=%1").arg(b->schema));
    server.setQuery(q);
    // The Url wrapper chooses the constructor that takes a database address; a plain string, as in
    // the SQLite leg, is a file name.
    b->server = std::make_unique<fsm::test::ServerProcess>(password(), fsm::test::ServerProcess::Url{server.toString()});
    QVERIFY2(b->server->start(), qPrintable(b->server->error()));
    m_backends.push_back(std::move(b));
}

void TestLookupsE2E::cleanupTestCase()
{
    for (auto &b : m_backends) {
        // The server stops before the schema is dropped, so none of its sessions can hold a lock
        // that the DROP would wait for.
        b->server->stop();
        if (!b->schema.isEmpty())
            b->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(b->schema));
        // The name is copied because reset() destroys the Backend that holds it, and
        // removeDatabase needs it afterwards.
        const QString name = b->connection;
        b.reset();
        QSqlDatabase::removeDatabase(name);
    }
}

void TestLookupsE2E::init()
{
    fsm::LookupSource::install(nullptr);   // the platform's own: the copy, then the server
    // The tests compare the recorded error texts with an empty list, so messages of an earlier
    // test must not carry over.
    fsm::test::dialogs().reset();
}

void TestLookupsE2E::cleanup()
{
    // Qt Test calls this after a failed test as well, so one row's operator is not still logged in
    // when the next begins.
    fsm::sessionLogout();
    fsm::TADOIBQuery::closeConnection();
}

void TestLookupsE2E::backends()
{
    QTest::addColumn<int>("backend");
    // The numbers are indexes into m_backends, not mere labels.
    QTest::newRow("sqlite") << 0;
    // The same condition as in initTestCase. A row 1 without a second backend would make at(1)
    // throw in backend().
    if (!qEnvironmentVariableIsEmpty("FSM_TEST_PG"))
        QTest::newRow("postgresql") << 1;
}

Backend &TestLookupsE2E::backend()
{
    // Reads the column of the current data row, so this and its callers login and insertLog work
    // only inside a test that has a _data slot.
    QFETCH(int, backend);
    return *m_backends.at(size_t(backend));
}

void TestLookupsE2E::login(const QString &operador)
{
    fsm::host::ClientSettings s = fsm::test::demoClientSettings(*backend().server);
    s.operador = operador;
    // An empty text means the login succeeded; otherwise the comparison prints the text that came
    // back.
    QCOMPARE(fsm::host::loginToServer(s), QString());
}

// Update log list kList: one row of branch 0001, one of branch 0002.
void TestLookupsE2E::insertLog()
{
    Backend &b = backend();
    // Two tests call this on the same database. Without the deletion the second call would meet
    // the rows of the first under the same list and sequence numbers.
    QVERIFY(b.exec(QStringLiteral("DELETE FROM LOGATUCICLO WHERE NRLISTA = ?"), {QString::fromLatin1(kList)}));
    // The sequence number fixes the order the readers expect: 1 for branch 0001, 2 for branch
    // 0002.
    for (const auto &[seq, branch] : {std::pair{1, "0001"}, std::pair{2, "0002"}})
        QVERIFY(b.exec(QStringLiteral("INSERT INTO LOGATUCICLO (NRLISTA, NRSEQLOG, CDFILIAL, CDSERVFILI, DTCARDAPIO, DSLOG, CDOPERADOR) "
                                      "VALUES (?, ?, ?, NULL, NULL, ?, 'DIETISTA')"),
                       {QString::fromLatin1(kList), seq, QString::fromLatin1(branch),
                        QStringLiteral("Ocorrência da filial %1").arg(QString::fromLatin1(branch))}));
}

// applyCommandLine answers with a text: filled when it refuses an argument, empty when it accepts
// them all. No server is contacted, so this test has no database rows.
void TestLookupsE2E::clientTakesNoDatabaseOption()
{
    fsm::host::ClientSettings s;
    QVERIFY(!fsm::host::applyCommandLine(s, {QStringLiteral("fsm-client"), QStringLiteral("--database"),
                                             QStringLiteral("sqlite:/tmp/x.sqlite")}).isEmpty());
    QCOMPARE(fsm::host::applyCommandLine(s, {QStringLiteral("fsm-client"), QStringLiteral("--server"),
                                             QStringLiteral("srv:9000")}), QString());
    // Host and port come as one argument, and the port is the number after the colon.
    QCOMPARE(s.port, 9000);
}

void TestLookupsE2E::elaborationAndLogReportWithoutADatabase()
{
    // Has to come before login, so that the client's files go to the temporary home. As the first
    // local it is also destroyed last, after the windows are gone.
    CleanClientFolders folders;
    insertLog();
    login(QStringLiteral("DIETISTA"));
    auto &dialogs = fsm::test::dialogs();
    auto main = std::make_unique<fsm::host::MainWindow>();
    // Runs on an early return from a failed check too. Being declared after folders, it closes the
    // main window before the folders' destructor closes the connection.
    const auto closeHost = qScopeGuard([&] {
        main->close();
        main.reset();
    });
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QVERIFY(main->openPla10100());
    // openPla10100 reports only success, so the screen it opened is reached through this global
    // pointer.
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    QVERIFY(elab);
    QTRY_VERIFY(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() > 0);   // the first activation ran (and refreshed the copy)

    // A widget has keyboard focus only in the active window, and the hasFocus() checks below
    // depend on that.
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setFocus();
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->hasFocus());
    // Typed and left with Tab, as an operator does, so the field's own exit handling pads the code
    // and finds the name; setting the text directly would skip the keys.
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("1"));
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), Qt::Key_Tab);
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->hasFocus());
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), Qt::Key_Tab);
    // The single 1 that was typed has been padded to five digits.
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("00001"));
    QVERIFY(!elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text().isEmpty());
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    // the cost branch by the server's lookup
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->setFocus();
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->hasFocus());
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust")), QStringLiteral("2"));
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust")), Qt::Key_Tab);
    QTRY_VERIFY(!elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->text().isEmpty());

    elab->sbtConfirma->click();
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    // The macro calls the lambda again and again for up to ten seconds, until the open forms
    // include an editor for cycle 00001. Other forms, and editors of another cycle, are passed
    // over.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (QWidget *f : fsm::openForms())
            if (auto *e = qobject_cast<pla::TfrmCicloCard *>(f); e && e->stCdCardCiclo == QLatin1String("00001"))
                return true;
        return false;
    }(), 10000);

    // the update log's report reads its rows through the server
    QStringList rows;
    // Handlers are queued before CriaLogCardCiclo is called, because a modal dialog keeps that
    // call from returning. They serve the dialogs in order: this one the log screen, the next one
    // its preview.
    dialogs.modal([&](QDialog &d) {
        auto *log = qobject_cast<TfrmLogAtuCiclo *>(&d);
        // Another kind of dialog is dismissed unread; rows then stays empty and the check for two
        // rows fails.
        if (!log)
            return int(QDialog::Rejected);
        log->show();
        const fsm::DataSet &ds = log->qryLogAtuCiclo->dataSet();
        // Each row is copied out as text, branch code, space, branch name, since the dialog's data
        // is not available after it closes.
        for (int r = 0; r < ds.recordCount(); ++r)
            rows << ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("CDFILIAL"))) + QLatin1Char(' ')
                        + ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("NMFILIAL")));
        return int(QDialog::Rejected);
    });
    dialogs.modal([](QDialog &) { return int(QDialog::Rejected); });   // its preview
    pla::CriaLogCardCiclo(QString::fromLatin1(kList));
    QCOMPARE(rows.size(), 2);
    // The code and the space take five characters, so a longer text proves that the branch name
    // came along.
    QVERIFY(rows.at(0).startsWith(QLatin1String("0001 ")) && rows.at(0).size() > 5);
    QVERIFY(rows.at(1).startsWith(QLatin1String("0002 ")) && rows.at(1).size() > 5);
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());

    // the only file the client wrote is its copy, in its cache folder
    const QString copy = fsm::LocalCache::fileFor(QStringLiteral("127.0.0.1"), backend().server->port(), QStringLiteral("DIETISTA"));
    QVERIFY2(copy.startsWith(folders.home() + QStringLiteral("/.cache/")), qPrintable(copy));
    // Lists both folders, so a database file left in the working folder would be found as well.
    QStringList files = folders.files();
    files.removeIf([&](const QString &f) { return f.startsWith(copy); });   // its journal too
    QCOMPARE(files, QStringList());
    // The empty list above would also result if no copy had been written, so its existence is
    // checked separately.
    QVERIFY(QFile::exists(copy));
}

void TestLookupsE2E::restrictedOperatorReadsOnlyHisBranchLog()
{
    CleanClientFolders folders;
    insertLog();
    // Closes first, so the same query object can be read under one operator and then again under
    // another. The branch is taken by column name, which suits both the short column list and the
    // SELECT *.
    auto readLog = [](TADOIBQuery &qry) {
        qry.Close();
        qry.ParamByName(QStringLiteral("P_NRLISTA")).setValue(QString::fromLatin1(kList));
        qry.Open();
        QStringList branches;
        for (int r = 0; r < qry.dataSet().recordCount(); ++r)
            branches << qry.dataSet().displayTextAt(r, qry.dataSet().fieldIndex(QStringLiteral("CDFILIAL")));
        return branches;
    };
    // the log screen's query, and one named alike whose text asks for every row
    TADOIBQuery screen(nullptr, QStringLiteral("qryLogAtuCiclo"));
    screen.SQL = QStringLiteral("SELECT L.NRSEQLOG, L.CDFILIAL FROM LOGATUCICLO L WHERE L.NRLISTA = :P_NRLISTA ORDER BY L.NRSEQLOG");
    TADOIBQuery wide(nullptr, QStringLiteral("qryLogAtuCiclo"));
    // Run as written, this would match the whole table. The restricted operator is still expected
    // to get only branch 0002, so the text sent by the client does not widen the answer.
    wide.SQL = QStringLiteral("SELECT * FROM LOGATUCICLO WHERE NRLISTA = :P_NRLISTA OR 1 = 1");

    login(QStringLiteral("DIETISTA"));
    QCOMPARE(readLog(screen), (QStringList{QStringLiteral("0001"), QStringLiteral("0002")}));
    fsm::sessionLogout();

    login(QStringLiteral("NUTRI0002"));
    // Confirms that this operator really is restricted; without it the narrower results below
    // would have no known cause.
    QVERIFY(fsm::context().ModuFili);
    QCOMPARE(readLog(screen), QStringList{QStringLiteral("0002")});
    QCOMPARE(readLog(wide), QStringList{QStringLiteral("0002")});
    // the branch lookups follow the same rule
    TADOIBQuery branches(nullptr, QStringLiteral("qryFilial"));
    branches.SQL = QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL FROM FILIAL F ORDER BY CDFILIAL");
    branches.Open();
    QCOMPARE(branches.dataSet().recordCount(), 1);
    QCOMPARE(branches.FieldByName(QStringLiteral("CDFILIAL")).AsString(), QStringLiteral("0002"));
    TADOIBQuery own(nullptr, QStringLiteral("qryModuFili"));
    own.SQL = QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL");
    own.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(QStringLiteral("0001"));
    own.Open();
    // Asking for another branch by its code gives an empty result, not an error.
    QVERIFY(own.IsEmpty());
    own.Close();
    own.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(QStringLiteral("0002"));
    own.Open();
    QCOMPARE(own.dataSet().recordCount(), 1);
    TADOIBQuery services(nullptr, QStringLiteral("qryServicoOrigem"));
    services.SQL = QStringLiteral("SELECT CDSERVFILI, NMSERVICO FROM SERVICO WHERE (CDFILIAL = :P_CDFILIAL) "
                                  "AND ((CDSERVFILI = :P_CDSERVFILI) OR (:P_TCDSERVFILI = 'T')) ORDER BY CDSERVFILI");
    services.ParamByName(QStringLiteral("P_CDSERVFILI")).Clear();
    // The T makes the service condition true for each row, so the empty result for branch 0001
    // comes from the branch rule and not from a service code that failed to match.
    services.ParamByName(QStringLiteral("P_TCDSERVFILI")).setValue(QStringLiteral("T"));
    services.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(QStringLiteral("0001"));
    services.Open();
    QVERIFY(services.IsEmpty());
    services.Close();
    services.ParamByName(QStringLiteral("P_CDFILIAL")).setValue(QStringLiteral("0002"));
    services.Open();
    QVERIFY(services.dataSet().recordCount() >= 2);   // the demo branches have 2 or 3 services
    // a parameter the server's statement does not take is refused
    TADOIBQuery extra(nullptr, QStringLiteral("qryModuFili"));
    extra.SQL = QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL OR :P_OUTRO = 'X'");
    // The same query name opened without trouble above, which leaves the additional P_OUTRO as the
    // reason for the refusal.
    QVERIFY_THROWS_EXCEPTION(std::exception, extra.Open());
    // a statement the server does not know is refused, whatever its text
    TADOIBQuery unknown(nullptr, QStringLiteral("qryOperadores"));
    unknown.SQL = QStringLiteral("SELECT CDOPERADOR, DSSENHAHASH FROM OPERADOR");
    QVERIFY_THROWS_EXCEPTION(fsm::UserError, unknown.Open());
}

// The steps build on one another: the copy is filled, rows are added, renamed and deleted behind
// its back, and each refresh is compared with the one before. Moving a step changes the stamp the
// next one starts from.
void TestLookupsE2E::localCopyPicksUpCyclesChangedOnTheServer()
{
    CleanClientFolders folders;
    Backend &b = backend();
    QVERIFY(b.exec(QStringLiteral("DELETE FROM CARDCICLO WHERE CDCARDCICLO IN ('00077', '00078')")));
    login(QStringLiteral("DIETISTA"));
    // The cast holds because init() installed the platform's own source; with another source
    // installed it would be invalid.
    auto &lookups = static_cast<fsm::ServerLookups &>(fsm::LookupSource::instance());
    fsm::context().AtualizaLocalCache({QStringLiteral("CARDCICLO"), QStringLiteral("SERVPADR"), QStringLiteral("LOGATUCICLO")});
    // Taken after the first refresh.
    fsm::LocalCache *copy = lookups.cache();
    QVERIFY(copy);
    const QString cycles = QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO FROM CARDCICLO ORDER BY CDCARDCICLO");
    // Asks the copy alone, without falling back on the server. No answer and an empty table both
    // give an empty list, so the count of three below also proves that the table was copied.
    auto inCopy = [&] {
        QStringList out;
        const auto p = copy->answer(cycles, {});
        for (const fsm::Row &r : p ? p->rows : QList<fsm::Row>())
            out << r.at(0).toString() + QLatin1Char(' ') + r.at(1).toString();
        return out;
    };
    const QStringList demo = inCopy();
    QCOMPARE(demo.size(), 3);
    // value_or turns a missing answer into an empty packet, so both cases fail this check.
    QVERIFY(!copy->answer(QStringLiteral("SELECT * FROM SERVPADR"), {}).value_or(fsm::Packet()).rows.isEmpty());
    QVERIFY(!copy->answer(QStringLiteral("SELECT * FROM LOGATUCICLO"), {}));   // always read live
    // the demo rows changed long ago; the next refreshes carry only what changes now
    QVERIFY(b.exec(b.schema.isEmpty() ? QStringLiteral("UPDATE CARDCICLOALT SET DTULTATU = '2020-01-01T00:00:00'")
                                      : QStringLiteral("UPDATE CARDCICLOALT SET DTULTATU = TIMESTAMP '2020-01-01 00:00:00'")));

    QVERIFY(b.exec(QStringLiteral("INSERT INTO CARDCICLO (CDCARDCICLO, NMCARDCICLO, NRDIASCICLO, NRDIASEMINI) VALUES "
                                  "('00077', 'Ciclo Novo', 7, 1), ('00078', 'Ciclo Breve', 7, 2)")));
    // before the refresh the copy lacks it, and the screen's lookup asks the server
    QCOMPARE(inCopy(), demo);
    TADOIBQuery qryCiclo(nullptr, QStringLiteral("qryCiclo"));
    qryCiclo.SQL = QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO FROM CARDCICLO "
                                  "WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T')) ORDER BY CDCARDCICLO");
    qryCiclo.ParamByName(QStringLiteral("P_CDCARDCICLO")).setValue(QStringLiteral("00077"));
    // With the T parameter null its comparison is not true, so only the code condition selects:
    // one row, 00077.
    qryCiclo.ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
    qryCiclo.Open();
    QCOMPARE(qryCiclo.FieldByName(QStringLiteral("NMCARDCICLO")).AsString(), QStringLiteral("Ciclo Novo"));

    const QString before = copy->stamp(QStringLiteral("CARDCICLO"));
    fsm::context().AtualizaLocalCache({QStringLiteral("CARDCICLO")});
    // Appending to demo works because the query sorts by code and the new codes come after the
    // demo ones.
    QCOMPARE(inCopy(), demo + QStringList({QStringLiteral("00077 Ciclo Novo"), QStringLiteral("00078 Ciclo Breve")}));
    // Equal stamps are allowed; the refresh must only not move backwards.
    QVERIFY(copy->stamp(QStringLiteral("CARDCICLO")) >= before);

    // a rename and a deletion reach the copy at the next refresh, which sends only them
    QVERIFY(b.exec(QStringLiteral("UPDATE CARDCICLO SET NMCARDCICLO = 'Ciclo Renomeado' WHERE CDCARDCICLO = '00077'")));
    QVERIFY(b.exec(QStringLiteral("DELETE FROM CARDCICLO WHERE CDCARDCICLO = '00078'")));
    // A connection of the test's own shows what the server would send. Asking this way leaves the
    // copy's stamp alone, so the refresh further down still has both changes to fetch.
    fsm::TNetConnection conn(nullptr, QStringLiteral("netTeste"));
    conn.ServerName = fsm::TADOIBQuery::kDefaultServerName;
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = b.server->port();
    conn.Open();
    const auto closeConn = qScopeGuard([&] { conn.Close(); });
    const fsm::ResultEnvelope e = fsm::ResultEnvelope::fromJson(
        conn.AppServer().call(QStringLiteral("LookupCache"), {QStringLiteral("CARDCICLO"), copy->stamp(QStringLiteral("CARDCICLO"))}));
    QVERIFY2(e.ok, qPrintable(e.error));
    const fsm::Packet changed = fsm::Packet::fromJson(e.data.toObject().value(QStringLiteral("rows")).toObject());
    const fsm::Packet gone = fsm::Packet::fromJson(e.data.toObject().value(QStringLiteral("deleted")).toObject());
    // Only 00077 counts as changed: the demo rows were dated back to 2020, and the deleted 00078
    // travels in its own list.
    QCOMPARE(changed.rows.size(), 1);
    QCOMPARE(changed.rows.at(0).at(0).toString(), QStringLiteral("00077"));
    QCOMPARE(gone.rows.size(), 1);
    QCOMPARE(gone.rows.at(0).at(0).toString(), QStringLiteral("00078"));
    fsm::context().AtualizaLocalCache({QStringLiteral("CARDCICLO")});
    QCOMPARE(inCopy(), demo + QStringList{QStringLiteral("00077 Ciclo Renomeado")});
    // the copy's rows are the copy's: one lookup of a code it holds does not ask the server
    QVERIFY(b.exec(QStringLiteral("UPDATE CARDCICLO SET NMCARDCICLO = 'Outro Nome' WHERE CDCARDCICLO = '00077'")));
    // Reopening keeps the parameters, so 00077 is asked for again. The first time the copy lacked
    // it and the server answered; now the copy answers with the name from the last refresh, though
    // the server holds a newer one.
    qryCiclo.Close();
    qryCiclo.Open();
    QCOMPARE(qryCiclo.FieldByName(QStringLiteral("NMCARDCICLO")).AsString(), QStringLiteral("Ciclo Renomeado"));
    // a stamp ahead of the database's clock (the database was restored) starts the copy again
    const fsm::ResultEnvelope restored = fsm::ResultEnvelope::fromJson(
        conn.AppServer().call(QStringLiteral("LookupCache"), {QStringLiteral("CARDCICLO"), QStringLiteral("2999-01-01T00:00:00")}));
    QVERIFY2(restored.ok, qPrintable(restored.error));
    QVERIFY(restored.data.toObject().value(QStringLiteral("full")).toBool());
    // A full answer carries the whole table: the three demo cycles and 00077, four rows in all.
    QCOMPARE(fsm::Packet::fromJson(restored.data.toObject().value(QStringLiteral("rows")).toObject()).rows.size(), demo.size() + 1);
    QVERIFY(b.exec(QStringLiteral("DELETE FROM CARDCICLO WHERE CDCARDCICLO = '00077'")));
}

FSM_TEST_MAIN(TestLookupsE2E)
#include "tst_lookups_e2e.moc"
