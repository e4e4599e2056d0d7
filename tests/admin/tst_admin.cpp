// fsm-admin: master data from CSV files (the rows refused and why, one transaction per
// file), operators and their passwords (never on the command line), sessions, the copy and
// its way back, the check; and a new customer's road: a fresh database, fsm-admin, and a
// real fsm-server that lets the new operator in and opens a cycle.

#include "admin/backup.h"
#include "admin/masterdata.h"
#include "admin/operators.h"

#include "server/fixture.h"
#include "server/json.h"
#include "server/migrations.h"
#include "server/session.h"
#include "server/storage.h"
#include "support/serverprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fsm::admin;
using fsm::server::Db;
using fsm::server::Storage;

namespace {

// FSM_BIN_DIR names the folder of the built programs. When it is unset, the program is looked for
// beside the test executable, which needs the application object that the main macro at the end
// creates.
QString adminBin()
{
    return qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath()) + QStringLiteral("/fsm-admin");
}
// FSM_ADMIN_DATA has to be a string literal supplied by the build, because the folder name is
// joined to it by literal concatenation.
QString customerData()
{
    return QStringLiteral(FSM_ADMIN_DATA "/cliente");
}

// A database with the schema, and the server tests' fixture when asked.
struct Database {
    // The schema has to exist before the fixture's rows can be loaded. With withFixture false the
    // tables are there but hold no rows from the fixture, which is what the folder import starts
    // from.
    explicit Database(bool postgres, bool withFixture = true) : test(postgres), storage(test.url())
    {
        fsm::server::runMigrations(db());
        if (withFixture)
            fixture::load(db());
    }
    // Drops this thread's connection while the Storage still exists. The members go afterwards in
    // reverse order, storage first and then the test database under it.
    ~Database() { storage.closeThisThread(); }
    Db &db() { return storage.db(); }
    // A table name cannot be a bound value, so it is joined into the text. The callers pass fixed
    // names or the table column of a test row.
    qint64 count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    // Must stay declared before storage: members are initialised in declaration order, and storage
    // is opened on the URL this one gives.
    fixture::TestDatabase test;
    Storage storage;
};

struct Run {
    // Stays -1 when the program does not start within ten seconds, and is set to -1 when it
    // crashes, so a comparison with a real exit code fails in both cases.
    int code = -1;
    QString out, err;
};

// fsm-admin as a child process, with stdin given (a pipe: no terminal).
Run admin(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(adminBin(), args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the pipe gives the child an end of input after the given bytes. Without it, a
    // command reading its standard input to the end would wait until the timeout below.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Goes through the server's own login, so it proves that the stored hash is one the server
// accepts. A login that succeeds also leaves a session open, which counts in later session lists.
bool canLogin(Db &db, const QString &op, const QString &password)
{
    return fsm::server::login(db, op, password).has_value();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Tests do not share a database: each one makes its own, so a
// row left by one test cannot affect the next.
class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void refusedRows_data();
    void refusedRows();
    void fileRefusedWhole_data();
    void fileRefusedWhole();
    void reimportChangesOnlyWhatDiffers();
    void folderImport_data();
    void folderImport();
    void operatorsAndTheirBranch();
    void passwordNeverOnTheCommandLine();
    void terminalPasswordIsNotEchoed();
    void sessionsListedAndEnded();
    void databaseFromTheServersSettings();
    void backupRestores();
    void checkFindsRowsWithoutParent_data();
    void checkFindsRowsWithoutParent();
    void freshDatabaseIsAllANewCustomerNeeds_data();
    void freshDatabaseIsAllANewCustomerNeeds();

private:
    // Kept out of the slots section so that Qt Test does not run it as a test. The _data slots
    // call it to get one row per database kind.
    void databases();
};

// The PostgreSQL row is added only when the fixture has a server address; otherwise the tests
// using these rows run on SQLite alone.
void TestAdmin::databases()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    if (!fixture::pgBaseUrl().isEmpty())
        QTest::newRow("postgresql") << true;
}

// Each CSV has one row the import must refuse (on the fixture: branches 0001/0002, cycles
// 00010 and 00011, patterns P0001/P0002, dish types AR/FE/SO, products 0000000001-3) and
// `good` rows that go in.
void TestAdmin::refusedRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("reason");
    QTest::newRow("code too long") << "FILIAL"
                                   << "CDFILIAL;NMFILIAL\n0003;NOVA\n00004;LONGA\n"
                                   << 1 << 3 << "CDFILIAL"
                                   << "\"00004\" tem mais de 4 caracteres";
    QTest::newRow("required blank") << "FILIAL"
                                    << "CDFILIAL;NMFILIAL\n0003;\n"
                                    << 0 << 2 << "NMFILIAL"
                                    << "valor obrigatório em branco";
    // One character over the limit: 31 against the 30 allowed.
    QTest::newRow("text too long") << "FILIAL"
                                   << "CDFILIAL;NMFILIAL\n0003;" + QString(31, QLatin1Char('X')) + "\n"
                                   << 0 << 2 << "NMFILIAL"
                                   << "tem mais de 30 caracteres";
    // Short codes are padded with zeros before the parent is looked up. The 2 becomes 0002, a
    // branch of the fixture, and its row goes in; the 9 becomes 0009, which does not exist, and
    // the message shows the padded code.
    QTest::newRow("parent missing, code padded") << "SERVICO"
                                                 << "CDFILIAL;CDSERVFILI;NMSERVICO\n2;00002;JANTAR\n9;00002;JANTAR\n"
                                                 << 1 << 3 << "CDFILIAL"
                                                 << "a filial 0009 não existe";
    QTest::newRow("weekday out of range") << "CARDCICLO"
                                          << "CDCARDCICLO;NMCARDCICLO;NRDIASCICLO;NRDIASEMINI\n20;NOVO;14;8\n"
                                          << 0 << 2 << "NRDIASEMINI"
                                          << "\"8\" não está entre 1 e 7";
    QTest::newRow("not an integer") << "CARDCICLO"
                                    << "CDCARDCICLO;NMCARDCICLO;NRDIASCICLO;NRDIASEMINI\n20;NOVO;sete;1\n"
                                    << 0 << 2 << "NRDIASCICLO"
                                    << "\"sete\" não é um número inteiro";
    // The cycle 11 is padded to 00011 and exists, so the first row goes in. In the second row only
    // the pattern is wrong, and the refusal names that column and not the cycle's.
    QTest::newRow("pattern of the cycle missing") << "CICLOSERVPADR"
                                                  << "CDCARDCICLO;CDSERVPADR\n11;P0002\n11;P0009\n"
                                                  << 1 << 3 << "CDSERVPADR"
                                                  << "o padrão P0009 não existe";
    // The row brings a new sequence 4 for P0001 but asks for order 1, which sequence 2 holds. Two
    // columns of a pattern may not share an order.
    QTest::newRow("column order taken") << "CNFCICLO"
                                        << "CDSERVPADR;NRSEQCNFCICLO;NRORDCNFCICLO;CDTIPOPRAT\nP0001;4;1;AR\n"
                                        << 0 << 2 << "NRORDCNFCICLO"
                                        << "a ordem 1 já é da sequência 2 do padrão P0001";
    // Sequence 2 with order 1 is the fixture's own column, so the order does not clash. What is
    // refused is changing its dish type to FE while cycle menus already hold dishes in that
    // column.
    QTest::newRow("column with dishes keeps its type")
        << "CNFCICLO"
        << "CDSERVPADR;NRSEQCNFCICLO;NRORDCNFCICLO;CDTIPOPRAT\nP0001;2;1;FE\n"
        << 0 << 2 << "NRSEQCNFCICLO"
        << "já tem pratos nos cardápios dos ciclos";
    QTest::newRow("dish type missing") << "CNFCICLO"
                                       << "CDSERVPADR;NRSEQCNFCICLO;NRORDCNFCICLO;CDTIPOPRAT\nP0002;1;1;XX\n"
                                       << 0 << 2 << "CDTIPOPRAT"
                                       << "o tipo de prato XX não existe";
    // Cycle 00011 and pattern P0002 both exist; only the link between them is missing. The case
    // above that inserts this link runs on another database, so it does not help this row.
    QTest::newRow("cycle not planned for the pattern")
        << "FILISERVCICLO"
        << "CDFILIAL;CDSERVFILI;CDCARDCICLO;CDSERVPADR;DTINICICLO\n0001;00001;11;P0002;2026-01-05\n"
        << 0 << 2 << "CDCARDCICLO"
        << "o ciclo 00011 não é planejado para o padrão P0002";
    // The day-first form is used here with a day that February does not have, so the value must be
    // refused and not rolled over into March.
    QTest::newRow("no such date")
        << "FILISERVCICLO"
        << "CDFILIAL;CDSERVFILI;CDCARDCICLO;CDSERVPADR;DTINICICLO\n0001;00001;10;P0001;31/02/2026\n"
        << 0 << 2 << "DTINICICLO"
        << "\"31/02/2026\" não é uma data";
    QTest::newRow("dish level") << "PRATO"
                                << "CDFILAUXPRAT;CDPRATO;NMPRATO;CDNVPRATO\n0001;0102;ARROZES INTEGRAIS;X\n"
                                << 0 << 2 << "CDNVPRATO"
                                << "\"X\" não é um algarismo de 1 a 9";
    // A recipe quantity has to be above zero, so zero itself is refused. The cost check further
    // down words its limit differently: there the value may not be less than 0.
    QTest::newRow("recipe quantity zero") << "RECEITA"
                                          << "CDFILAUXPRAT;CDPRATO;CDPRODUTO;QTDERECE\n0001;0901000001;0000000001;0\n"
                                          << 0 << 2 << "QTDERECE"
                                          << "\"0\" deve ser maior que zero";
    // The quantity 0,1 is valid with its decimal comma, so the missing product is the only reason
    // left to refuse the row.
    QTest::newRow("recipe product missing")
        << "RECEITA"
        << "CDFILAUXPRAT;CDPRATO;CDPRODUTO;QTDERECE\n0001;0901000001;0000000099;0,1\n"
        << 0 << 2 << "CDPRODUTO"
        << "o produto 0000000099 não existe";
    // A dish is identified by its tree and its code together. The tree 0001 is fine by itself, yet
    // the refusal is reported on CDFILAUXPRAT, the first column of that pair.
    QTest::newRow("local recipe dish missing")
        << "RECEFILI"
        << "CDFILIAL;CDFILAUXPRAT;CDPRATO;CDPRODUTO;QTDERECE\n0001;0001;0999;0000000001;1\n"
        << 0 << 2 << "CDFILAUXPRAT"
        << "o prato 0999 (árvore 0001) não existe";
    // A point and a comma in one number are refused instead of interpreted. A single mark of
    // either kind is accepted, as the quantities 0,25 and 0.1 show in the reimport test.
    QTest::newRow("thousands separator")
        << "CUSTOPROD"
        << "CDFILIAL;CDPRODUTO;NRTIPOCUSTO;DTINICUSTO;VRCUSTOUNIT\n0002;0000000002;1;2026-02-01;1.234,50\n"
        << 0 << 2 << "VRCUSTOUNIT"
        << "use só a vírgula decimal";
    QTest::newRow("cost type missing")
        << "CUSTOPROD"
        << "CDFILIAL;CDPRODUTO;NRTIPOCUSTO;DTINICUSTO;VRCUSTOUNIT\n0002;0000000002;3;2026-02-01;2,5\n"
        << 0 << 2 << "NRTIPOCUSTO"
        << "o tipo de custo 3 não existe";
    QTest::newRow("negative cost")
        << "CUSTOPROD"
        << "CDFILIAL;CDPRODUTO;NRTIPOCUSTO;DTINICUSTO;VRCUSTOUNIT\n0002;0000000002;1;2026-02-01;-2\n"
        << 0 << 2 << "VRCUSTOUNIT"
        << "\"-2\" é menor que 0";
    QTest::newRow("nutrients of a product missing") << "NUTRIPROD"
                                                    << "CDPRODUTO;VRENERGIA\n0000000001;358\n0000000042;100\n"
                                                    << 1 << 3 << "CDPRODUTO"
                                                    << "o produto 0000000042 não existe";
    // Both dates are valid by themselves. The check compares them and reports the end, 2026-02-01,
    // because it falls before the start, 2026-03-01.
    QTest::newRow("quotation ends before it starts")
        << "COTACAO"
        << "CDFILIAL;CDPRODUTO;DTCUSTOSUP;DTFINCUSTSUP;VRCUSTOSUP\n0002;0000000002;2026-03-01;2026-02-01;4\n"
        << 0 << 2 << "DTFINCUSTSUP"
        << "o fim da cotação é anterior ao seu início";
    QTest::newRow("fields short of the header") << "FILIAL"
                                                << "CDFILIAL;NMFILIAL\n0003\n0004;OUTRA\n"
                                                << 1 << 2 << ""
                                                << "a linha tem 1 campos e o cabeçalho 2";
    QTest::newRow("value under an unnamed column")
        << "FILIAL" << "CDFILIAL;NMFILIAL;;\n0003;NOVA;;\n0004;OUTRA\n0005;MAIS;;X\n" << 2 << 4 << ""
        << "o campo 4 tem o valor \"X\", mas a coluna dele não tem nome";
    QTest::newRow("key twice in the file") << "FILIAL"
                                           << "CDFILIAL,NMFILIAL\n0003,NOVA\n3,OUTRA\n"
                                           << 1 << 3 << "CDFILIAL"
                                           << "a chave 0003 já veio na linha 2";
    QTest::newRow("line of a record after a quoted line break")
        << "FILIAL"
        << "CDFILIAL;NMFILIAL\n0003;\"COZINHA\nNORTE\"\n00005;X\n"
        << 1 << 4 << "CDFILIAL"
        << "tem mais de 4 caracteres";
}

void TestAdmin::refusedRows()
{
    QFETCH(QString, table);
    QFETCH(QString, csv);
    QFETCH(int, good);
    QFETCH(int, line);
    QFETCH(QString, column);
    QFETCH(QString, reason);
    // These cases run on SQLite only, each on a freshly loaded fixture.
    Database d(false);
    // Taken before the import because the fixture may already have rows in the table; only the
    // difference is compared with good.
    const qint64 before = d.count(table);
    // importCsv is run inside a transaction that the caller opens and commits, while importFile
    // and importFolder are called without one.
    fsm::server::Transaction tx(d.db());
    const ImportReport r = importCsv(d.db(), table, csv.toUtf8(), QStringLiteral("teste.csv"));
    tx.commit();
    // The error text is for a file refused as a whole. A refused row is not such an error, so the
    // good rows of the same file are still written.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // Exactly one refusal is expected, and the checks below rely on it when they read refused[0].
    QCOMPARE(r.refused.size(), 1);
    QCOMPARE(r.refused[0].line, line);
    QCOMPARE(r.refused[0].column, column);
    QVERIFY2(r.refused[0].reason.contains(reason), qPrintable(r.refused[0].reason));
    QCOMPARE(r.inserted, good);
    QCOMPARE(d.count(table), before + good);
    // the report names line, column and reason
    QVERIFY(formatReport(r).contains(QStringLiteral("linha %1").arg(line)));
}

// A file whose header or bytes cannot be read writes nothing, and says why.
void TestAdmin::fileRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The third header cell is a quoted field holding SQL text. Header names are matched against
    // the table's columns, so this one is refused as unknown before any row is written.
    QTest::newRow("unknown column") << QByteArray("CDFILIAL;NMFILIAL;\"NMFILIAL); DROP TABLE FILIAL; --\"\n0003;A;B\n")
                                    << "coluna desconhecida";
    QTest::newRow("required column missing") << QByteArray("CDFILIAL\n0003\n") << "falta a coluna obrigatória NMFILIAL";
    // Column names are compared without regard to case, so cdfilial is a second CDFILIAL.
    QTest::newRow("column twice") << QByteArray("CDFILIAL;NMFILIAL;cdfilial\n0003;A;0003\n") << "aparece duas vezes";
    // The byte C7 opens a two-byte UTF-8 sequence, and the letter A cannot continue it. The A is
    // written as an escape of its own because a plain A after \xc7 would be read as one more
    // hexadecimal digit.
    QTest::newRow("not UTF-8") << QByteArray("CDFILIAL;NMFILIAL\n0003;PRA\xc7\x41\n") << "não está em UTF-8";
    QTest::newRow("unclosed quote") << QByteArray("CDFILIAL;NMFILIAL\n0003;\"ABERTA\n0004;B\n")
                                    << "aspas abertas na linha 2";
    // Two line breaks and nothing else: blank lines do not count as a header.
    QTest::newRow("empty") << QByteArray("\n\n") << "o arquivo está vazio";
}

void TestAdmin::fileRefusedWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Database d(false);
    QTemporaryDir dir;
    // importFile is given no table, only the path, so the file has to be called FILIAL.csv for the
    // rows to be meant for FILIAL.
    QFile f(dir.filePath(QStringLiteral("FILIAL.csv")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing writes out the buffered bytes; before that the import could read an incomplete file.
    f.close();
    const ImportReport r = importFile(d.db(), f.fileName());
    QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    QCOMPARE(r.inserted, 0);
    // The two branches of the fixture and nothing more, even in the cases where some of the rows
    // were well formed.
    QCOMPARE(d.count(QStringLiteral("FILIAL")), 2);
    QVERIFY(formatReport(r).contains(QStringLiteral("arquivo recusado, nada gravado")));
}

// A corrected file goes in again: changed rows are updated, others left as they are, and
// columns the file does not have keep their values.
void TestAdmin::reimportChangesOnlyWhatDiffers()
{
    Database d(false);
    // Declared after the database, so if a comparison below returns early, the rollback happens
    // before the connection is closed.
    fsm::server::Transaction tx(d.db());
    ImportReport r = importCsv(d.db(), QStringLiteral("PRATO"),
                               QByteArray("CDFILAUXPRAT;CDPRATO;NMPRATO;CDNVPRATO\n"
                                          "0001;0101000001;ARROZ BRANCO;3\n"
                                          "0001;0201000001;FEIJÃO PRETO;3\n"
                                          "0001;0301000001;FRANGO GRELHADO;3\n"));
    // The three rows give one of each outcome: the rice is as the fixture has it, the beans get a
    // new name, and the chicken is a new dish.
    QCOMPARE(r.unchanged, 1);
    QCOMPARE(r.updated, 1);
    QCOMPARE(r.inserted, 1);
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT NMPRATO FROM PRATO WHERE CDPRATO = '0201000001'")).toString(),
             QStringLiteral("FEIJÃO PRETO"));
    // CDSEGMER is not among the file's columns, so the update of the name must leave it alone.
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT CDSEGMER FROM PRATO WHERE CDPRATO = '0201000001'")).toString(),
             QStringLiteral("SEG02"));
    // a recipe marks its dish as having one
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT IDRECEITA FROM PRATO WHERE CDPRATO = '0301000001'")).toString(),
             QStringLiteral("N"));
    // The first row is a new recipe with a decimal comma. The second repeats a stored quantity
    // written with a decimal point and must count as unchanged, so values are compared as numbers
    // and not as text.
    r = importCsv(d.db(), QStringLiteral("RECEITA"),
                  QByteArray("CDFILAUXPRAT;CDPRATO;CDPRODUTO;QTDERECE;SGUNIDRECE\n0001;0301000001;0000000001;0,25;KG\n"
                             "0001;0101000001;0000000001;0.1;KG\n"));
    QCOMPARE(r.inserted, 1);
    QCOMPARE(r.unchanged, 1);
    tx.commit();
    // This flag was N after the dish was imported. Importing the recipe turned it to S without the
    // PRATO file being read again.
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT IDRECEITA FROM PRATO WHERE CDPRATO = '0301000001'")).toString(),
             QStringLiteral("S"));
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT QTDERECE FROM RECEITA WHERE CDPRATO = '0301000001'")).toDouble(),
             0.25);
}

void TestAdmin::folderImport_data()
{
    databases();
}

// The customer's folder in dependency order (the file names sort otherwise), one
// transaction per file; a dry run writes nothing.
void TestAdmin::folderImport()
{
    QFETCH(bool, postgres);
    Database d(postgres, false);
    ImportOptions dry;
    dry.dryRun = true;
    // A dry run still has to find the parents that earlier files would bring: the files refer to
    // each other, yet no row is refused, and afterwards the branch table is empty.
    QList<ImportReport> reports = importFolder(d.db(), customerData(), dry);
    QCOMPARE(reports.size(), 16);
    for (const ImportReport &r : reports)
        QVERIFY2(r.error.isEmpty() && r.refused.isEmpty(), qPrintable(formatReport(r)));
    QCOMPARE(d.count(QStringLiteral("FILIAL")), 0);

    reports = importFolder(d.db(), customerData());
    QStringList order;
    for (const ImportReport &r : reports) {
        QVERIFY2(r.error.isEmpty() && r.refused.isEmpty(), qPrintable(formatReport(r)));
        order << r.table;
    }
    // The reports come in the order in which the files were imported. Equality with importTables()
    // shows both that parents go before their children and that no table was left out.
    QCOMPARE(order, importTables());
    QCOMPARE(d.count(QStringLiteral("FILIAL")), 2);
    QCOMPARE(d.count(QStringLiteral("CNFCICLO")), 3);
    QCOMPARE(d.count(QStringLiteral("COTACAO")), 1);
    // a nutrient left blank is not known, not zero
    QCOMPARE(
        d.db().scalar(QStringLiteral("SELECT VRPROTEINA FROM NUTRIPROD WHERE CDPRODUTO = '0000000001'")).toDouble(),
        7.2);
    QVERIFY(d.db().scalar(QStringLiteral("SELECT VRPROTEINA FROM NUTRIPROD WHERE CDPRODUTO = '0000000003'")).isNull());
    // The name contains a semicolon, which is also a field separator, and must arrive whole as
    // part of the text.
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT NMPRATO FROM PRATO WHERE CDPRATO = '0301000001'")).toString(),
             QStringLiteral("FRANGO ASSADO; COM ERVAS"));
    QCOMPARE(
        d.db().scalar(QStringLiteral("SELECT VRCUSTOUNIT FROM CUSTOPROD WHERE CDPRODUTO = '0000000003'")).toDouble(),
        12.90);
    // toDate gives the same QDate whichever form the database returns the value in, so one
    // comparison serves SQLite and PostgreSQL.
    QCOMPARE(fsm::server::toDate(
                 d.db().scalar(QStringLiteral("SELECT DTINICICLO FROM FILISERVCICLO WHERE CDFILIAL = '0001'"))),
             QDate(2026, 1, 5));
    // the same folder again changes nothing
    for (const ImportReport &r : importFolder(d.db(), customerData()))
        QCOMPARE(r.unchanged, r.rows);
}

void TestAdmin::operatorsAndTheirBranch()
{
    Database d(false);
    Db &db = d.db();
    // The functions that change operators return an empty string on success and the message
    // otherwise. Here the password has five characters against a minimum of eight.
    QVERIFY(createOperator(db, {QStringLiteral("nova"), QStringLiteral("NOVA NUTRICIONISTA"), QStringLiteral("2")},
                           QStringLiteral("curta"))
                .contains(QStringLiteral("ao menos 8")));
    QVERIFY(createOperator(db, {QStringLiteral("nova"), QStringLiteral("NOVA"), QStringLiteral("0009")},
                           QStringLiteral("senha-longa-1"))
                .contains(QStringLiteral("A filial 0009 não existe")));
    // The fixture has the operator as OPA. Codes are compared without regard to case, so opa is
    // taken.
    QVERIFY(createOperator(db, {QStringLiteral("opa"), QStringLiteral("DE NOVO"), QStringLiteral("0001")},
                           QStringLiteral("senha-longa-1"))
                .contains(QStringLiteral("já existe")));
    // The code is stored in capitals and the branch 2 is padded to 0002, as the login below
    // confirms. The refused attempts before it left nothing behind, or the code nova would be
    // taken.
    QCOMPARE(createOperator(db, {QStringLiteral("nova"), QStringLiteral("NOVA NUTRICIONISTA"), QStringLiteral("2")},
                            QStringLiteral("senha-longa-1")),
             QString());
    const auto s = fsm::server::login(db, QStringLiteral("NOVA"), QStringLiteral("senha-longa-1"));
    QVERIFY(s);
    QCOMPARE(s->info.branch, QStringLiteral("0002"));
    QVERIFY(!s->info.restricted);

    // restricting takes effect on the open session at its next call
    QCOMPARE(restrictOperator(db, QStringLiteral("nova"), QStringLiteral("1")), QString());
    // The session is looked up again by its token because s->info is only what was true at login.
    // The lookup must give the operator's present branch and restriction.
    auto live = fsm::server::findSession(db, s->token);
    QVERIFY(live);
    QVERIFY(live->restricted);
    QCOMPARE(live->branch, QStringLiteral("0001"));
    QCOMPARE(unrestrictOperator(db, QStringLiteral("NOVA")), QString());
    QVERIFY(!fsm::server::findSession(db, s->token)->restricted);
    QVERIFY(
        restrictOperator(db, QStringLiteral("NINGUEM"), QStringLiteral("0001")).contains(QStringLiteral("não existe")));

    // a new password ends the sessions opened with the old one
    int ended = -1;
    QCOMPARE(setPassword(db, QStringLiteral("nova"), QStringLiteral("outra-senha-2"), &ended), QString());
    QCOMPARE(ended, 1);
    QVERIFY(!fsm::server::findSession(db, s->token));
    QVERIFY(!canLogin(db, QStringLiteral("NOVA"), QStringLiteral("senha-longa-1")));
    // This login opens the single session counted below: the earlier one ended with the password
    // change, and the failed login with the old password opened none.
    QVERIFY(canLogin(db, QStringLiteral("NOVA"), QStringLiteral("outra-senha-2")));
    const QList<OperatorRow> ops = listOperators(db);
    // The fixture's OPA and OPB plus the new one. The list is ordered by code, so NOVA comes
    // first.
    QCOMPARE(ops.size(), 3);
    QCOMPARE(ops[0].code, QStringLiteral("NOVA"));
    QCOMPARE(ops[0].sessions, 1);
}

void TestAdmin::passwordNeverOnTheCommandLine()
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("a.sqlite"));
    // The database file does not exist yet, and import creates it with its schema. The operator
    // commands do not do that, so this has to come first; it also brings the branch 0001 that the
    // operator needs.
    QCOMPARE(admin({QStringLiteral("--database"), url, QStringLiteral("import"), customerData()}).code, 0);
    // The command is complete except for the password, so each attempt below differs only in the
    // way the password is given.
    const QStringList create{QStringLiteral("--database"), url,
                             QStringLiteral("operator"),   QStringLiteral("create"),
                             QStringLiteral("ana"),        QStringLiteral("--name"),
                             QStringLiteral("ANA"),        QStringLiteral("--branch"),
                             QStringLiteral("1")};
    Run r = admin(create + QStringList{QStringLiteral("--password"), QStringLiteral("senha-na-linha")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("a senha nunca vai na linha de comando")), qPrintable(r.err));
    // The same option joined with an equals sign has to be refused as well, and not only the form
    // with a separate word.
    r = admin(create + QStringList{QStringLiteral("--password=senha-na-linha")});
    QCOMPARE(r.code, 2);
    // a password as one more word is not taken either
    r = admin(create + QStringList{QStringLiteral("senha-na-linha")});
    QCOMPARE(r.code, 2);
    // no terminal and no --password-stdin: nothing to read it from
    r = admin(create, "senha-da-entrada\n");
    // A password is waiting on the standard input, but without the option the program must not
    // take it; the message names the option to use.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("--password-stdin")), qPrintable(r.err));
    // A single line of output means that none of the refused attempts left an operator behind.
    QVERIFY(admin({QStringLiteral("--database"), url, QStringLiteral("operator"), QStringLiteral("list")})
                .out.count(QLatin1Char('\n'))
            == 1);

    // The line break ends the password and is not part of it: the login below succeeds without
    // one.
    r = admin(create + QStringList{QStringLiteral("--password-stdin")}, "senha-da-entrada\n");
    QCOMPARE(r.code, 0);
    Storage s(url);
    QVERIFY(canLogin(s.db(), QStringLiteral("ANA"), QStringLiteral("senha-da-entrada")));
    // the hash is the server's: no trace of the password in the database
    QVERIFY(!s.db()
                 .scalar(QStringLiteral("SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = 'ANA'"))
                 .toString()
                 .contains(QStringLiteral("senha-da-entrada")));
    // Changing a password follows the same rule as creating an operator. The refusal must come
    // before anything is written, so the old password still works afterwards.
    r = admin({QStringLiteral("--database"), url, QStringLiteral("operator"), QStringLiteral("password"),
               QStringLiteral("ana"), QStringLiteral("nova-senha-123")});
    QCOMPARE(r.code, 2);
    QVERIFY(canLogin(s.db(), QStringLiteral("ANA"), QStringLiteral("senha-da-entrada")));
    // Closes the connection before the Storage and the temporary folder holding the database file
    // go away.
    s.closeThisThread();
}

// On a terminal the password is asked twice with the echo off: what is typed never shows.
void TestAdmin::terminalPasswordIsNotEchoed()
{
    Database d(false);
    // The byte strings are built before the fork, so the child has nothing to do but execl;
    // between fork and exec, allocating memory is best avoided.
    const QByteArray bin = QFile::encodeName(adminBin()), url = d.test.url().toUtf8();
    int master = -1;
    // The child gets a new terminal as its standard input, output and error, and the parent holds
    // the other end in master. A QProcess pipe would not do, because the program asks for a
    // password only on a terminal.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(pid >= 0);
    if (pid == 0) {
        // The argument list has no count and ends at a null pointer. The cast makes sure a pointer
        // is passed through the variable arguments.
        execl(bin.constData(), "fsm-admin", "--database", url.constData(), "operator", "password", "opb",
              static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffers copied from the
        // test process, and 127 makes the exit status check below fail.
        _exit(127);
    }
    const QByteArray typed = "digitada-no-terminal";
    QByteArray seen;
    int answered = 0;
    // Each silent turn waits 100 ms, so 600 turns allow about a minute without output before the
    // loop gives up.
    for (int spins = 0; spins < 600; ++spins) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        // Once the child has ended and its side of the terminal is closed, read returns 0 or an
        // error. Either one ends the loop and is not a failure by itself.
        if (n <= 0)
            break;
        seen.append(buf, n);
        // Counted over everything seen so far, since a prompt may arrive split between two reads.
        // The second prompt has a small s in senha, so the first pattern does not match it as
        // well: the two prompts count as 2.
        const int prompts = int(seen.count("Senha: ") + seen.count("Repita a senha: "));
        // Types one answer for each prompt not yet answered. Waiting for the prompt matters: text
        // sent while the terminal still echoes would appear in the output and fail the test.
        while (answered < prompts && answered < 2) {
            QCOMPARE(write(master, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
            QCOMPARE(write(master, "\n", 1), ssize_t(1));
            ++answered;
        }
    }
    int status = 0;
    // Collects the child and its exit status, and leaves no zombie process behind.
    waitpid(pid, &status, 0);
    close(master);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, seen.constData());
    QCOMPARE(answered, 2);
    // The terminal echoes what is typed unless the program turns that off, so finding the password
    // anywhere in the output means the echo was on.
    QVERIFY2(!seen.contains(typed), seen.constData());
    QVERIFY(seen.contains("Senha do operador OPB trocada"));
    QVERIFY(canLogin(d.db(), QStringLiteral("OPB"), QString::fromLatin1(typed)));
}

void TestAdmin::sessionsListedAndEnded()
{
    Database d(false);
    Db &db = d.db();
    const auto a1 = fsm::server::login(db, QStringLiteral("OPA"), fixture::kPassword);
    const auto a2 = fsm::server::login(db, QStringLiteral("OPA"), fixture::kPassword);
    const auto b = fsm::server::login(db, QStringLiteral("OPB"), fixture::kPassword);
    QVERIFY(a1 && a2 && b);
    QCOMPARE(listSessions(db).size(), 3);
    const QList<SessionRow> ofB = listSessions(db, QStringLiteral("opb"));
    QCOMPARE(ofB.size(), 1);
    // The id shown is the beginning of the hash of the token, so the list can name a session
    // without revealing the token that opens it.
    QCOMPARE(ofB[0].id, b->info.tokenHash.left(kSessionIdLength));
    // A lower bound, so the time that passes between the login and this line does not matter.
    QVERIFY(ofB[0].expires > QDateTime::currentDateTime().addSecs(11 * 3600));
    QVERIFY(endSession(db, QStringLiteral("abc")).contains(QStringLiteral("ao menos 8")));
    // Eleven characters, so it gets past the minimum length and has to be refused for what it
    // contains.
    QVERIFY(endSession(db, QStringLiteral("' OR 1=1 --")).contains(QStringLiteral("inválida")));
    QCOMPARE(endSession(db, ofB[0].id), QString());
    QVERIFY(!fsm::server::findSession(db, b->token));
    QVERIFY(fsm::server::findSession(db, a1->token));
    // The same id a second time: the session is gone, and the call says so instead of reporting
    // success.
    QVERIFY(endSession(db, ofB[0].id).contains(QStringLiteral("Nenhuma sessão")));
    int ended = 0;
    QCOMPARE(endOperatorSessions(db, QStringLiteral("opa"), &ended), QString());
    // Both of OPA's sessions end in one call. OPB's had already ended above, so the list is then
    // empty.
    QCOMPARE(ended, 2);
    QVERIFY(!fsm::server::findSession(db, a2->token));
    QVERIFY(listSessions(db).isEmpty());
}

// Without --database the server's settings file says which database; --database wins.
void TestAdmin::databaseFromTheServersSettings()
{
    Database d(false);
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("fsm-server.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The file has what a server's settings may have: a full-line comment, a setting of no use to
    // fsm-admin, a comment after a value, and a word without a value. The database address must
    // come out without the trailing comment.
    conf.write("# o servidor desta máquina\nlisten = 0.0.0.0:8088\ndatabase = " + d.test.url().toUtf8()
               + "  # o banco\ninsecure\n");
    conf.close();
    Run r = admin({QStringLiteral("--config"), conf.fileName(), QStringLiteral("operator"), QStringLiteral("list")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("OPB")), qPrintable(r.out + r.err));
    const QString other = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("outro.sqlite"));
    // The two sources name different databases, and only the one on the command line is missing.
    // An error about outro.sqlite therefore shows which one was used.
    r = admin({QStringLiteral("--config"), conf.fileName(), QStringLiteral("--database"), other,
               QStringLiteral("operator"), QStringLiteral("list")});
    QCOMPARE(r.code, 2);
    // --database wins, and a wrong path makes no new database
    QVERIFY2(r.err.contains(QStringLiteral("outro.sqlite não existe")), qPrintable(r.err));
    // SQLite creates a missing file when it opens one, so the program has to check the path
    // beforehand.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("outro.sqlite"))));
    r = admin({QStringLiteral("--config"), dir.filePath(QStringLiteral("nenhum.conf")), QStringLiteral("operator"),
               QStringLiteral("list")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(QStringLiteral("não foi possível ler o arquivo de configuração")));
}

// The copy is taken while a writer holds an open transaction (it has what was committed),
// is checked, and goes back in place of the database; a damaged copy is refused.
void TestAdmin::backupRestores()
{
    Database d(false);
    const QString url = d.test.url();
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    {
        // Never committed: leaving the block rolls the change back. The copy made inside must have
        // the committed name, which is checked after the restore.
        fsm::server::Transaction open(d.db());
        d.db().exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'NÃO CONFIRMADO' WHERE CDFILIAL = '0001'"));
        QCOMPARE(backupSqlite(url, copy), QString());
    }
    // An existing file is not overwritten, so an earlier copy cannot be lost by repeating the
    // command.
    QVERIFY(backupSqlite(url, copy).contains(QStringLiteral("já existe")));
    QVERIFY(checkSqliteFile(copy).problems.isEmpty());
    // The copy has to be complete in its one file, so that it can be moved without a write-ahead
    // log beside it.
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));

    // after the copy: a change, and a new operator
    d.db().exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'DEPOIS DA CÓPIA' WHERE CDFILIAL = '0001'"));
    QCOMPARE(createOperator(d.db(), {QStringLiteral("TARDE"), QStringLiteral("DEPOIS"), QStringLiteral("0001")},
                            QStringLiteral("senha-tarde-1")),
             QString());

    const QString damaged = dir.filePath(QStringLiteral("estragada.sqlite"));
    {
        // Damages a second file and keeps the good copy for the restore below. The inner block
        // closes the file, so the overwritten bytes are on disk before the check reads it.
        QFile::copy(copy, damaged);
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        f.write(QByteArray(8192, '\x5a'));
    }
    QVERIFY(!checkSqliteFile(damaged).problems.isEmpty());
    // The copy is checked before the database is touched, so the current name is still there after
    // the refusal.
    QVERIFY(restoreSqlite(url, damaged).contains(QStringLiteral("nada foi restaurado")));
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'")).toString(),
             QStringLiteral("DEPOIS DA CÓPIA"));

    // The test's own connection stays open during the restore, and the queries below go through it
    // without reopening.
    QCOMPARE(restoreSqlite(url, copy), QString());
    // the open connection reads the restored database
    QCOMPARE(d.db().scalar(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'")).toString(),
             QStringLiteral("COZINHA CENTRAL"));
    // Only the fixture's two operators: TARDE was created after the copy and is gone.
    QCOMPARE(d.count(QStringLiteral("OPERADOR")), 2);
    QCOMPARE(d.count(QStringLiteral("COMPCARDCICLO")), 3);
    QVERIFY(canLogin(d.db(), QStringLiteral("OPA"), fixture::kPassword));
    QVERIFY(checkDatabase(d.db()).problems.isEmpty());

    // with nobody else on the database, the copy leaves no log or index files beside it
    d.storage.closeThisThread();
    // SQLite removes the write-ahead log when the last connection closes, hence the closing above.
    // This db is the path of the file, not a connection.
    const QString db = sqliteFile(url);
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
    // Opening a database in WAL mode can create the log and index files again, so the backup has
    // to leave none behind when it closes its own connection.
    QCOMPARE(backupSqlite(url, dir.filePath(QStringLiteral("outra.sqlite"))), QString());
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-shm")));

    // PostgreSQL: the commands, for this database, with no password in them
    const QString pg = postgresBackupInstructions(
        QStringLiteral("postgresql://fsm@db.interna:5433/fsm?options=-csearch_path%3Dcliente"),
        QStringLiteral("c.dump"));
    // The host, port, user and database name come from the parts of the URL. The schema comes from
    // its options, where %3D is an encoded equals sign: search_path=cliente becomes
    // --schema=cliente.
    QVERIFY2(
        pg.contains(QStringLiteral(
            "pg_dump --format=custom --host=db.interna --port=5433 --username=fsm --schema=cliente --file=c.dump fsm")),
        qPrintable(pg));
    QVERIFY(pg.contains(QStringLiteral("pg_restore")));
}

void TestAdmin::checkFindsRowsWithoutParent_data()
{
    databases();
}

void TestAdmin::checkFindsRowsWithoutParent()
{
    QFETCH(bool, postgres);
    Database d(postgres);
    Db &db = d.db();
    // The untouched fixture has no problems, so what the second check reports comes from the
    // changes made in between.
    CheckResult r = checkDatabase(db);
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('\n'))));
    // a service whose branch is gone, as a tool that went round the references would leave it
    if (postgres) {
        // With the constraint in place PostgreSQL would refuse the orphan row below. Its absence
        // is also a finding of its own, checked further down.
        db.execScript(QStringLiteral("ALTER TABLE SERVICO DROP CONSTRAINT FK_SERVICO_FILIAL_CDFILIAL"));
        // a constraint taken back without checking the rows it has
        db.execScript(QStringLiteral("ALTER TABLE NUTRIPROD DROP CONSTRAINT NUTRIPROD_CDPRODUTO_FKEY"));
        // NOT VALID adds the constraint without checking the rows already there, and PostgreSQL
        // keeps it marked as not validated until told to check them.
        db.execScript(
            QStringLiteral("ALTER TABLE NUTRIPROD ADD CONSTRAINT NUTRIPROD_CDPRODUTO_FKEY FOREIGN KEY (CDPRODUTO) "
                           "REFERENCES PRODUTO (CDPRODUTO) NOT VALID"));
    } else {
        // This setting belongs to the connection, and SQLite ignores it inside a transaction, so
        // it is changed with none open. Turning it on again does not check the rows already
        // stored.
        db.execScript(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
    db.exec(QStringLiteral("INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('0099', '00001', 'ÓRFÃO')"));
    if (!postgres)
        db.execScript(QStringLiteral("PRAGMA foreign_keys=ON"));
    r = checkDatabase(db);
    const QString all = r.problems.join(QLatin1Char('\n'));
    // Both databases must report the missing parent in these words. The checks after it are for
    // what each database itself tells about its references.
    QVERIFY2(all.contains(QStringLiteral("SERVICO: 1 linha(s) sem referência em FILIAL")), qPrintable(all));
    if (postgres) {
        QVERIFY2(all.contains(QStringLiteral("SERVICO: a referência a FILIAL (CDFILIAL) não está declarada")),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("a restrição NUTRIPROD_CDPRODUTO_FKEY não foi verificada")),
                 qPrintable(all));
    } else
        QVERIFY2(all.contains(QStringLiteral("linha sem referência: tabela SERVICO")), qPrintable(all));
    // the command says so in its exit code
    if (!postgres) {
        // The child opens the same file by itself and finds the row because it was committed. Exit
        // code 1 means problems were found, as distinct from the 2 given for a refused command.
        const Run run = admin({QStringLiteral("--database"), d.test.url(), QStringLiteral("check")});
        QCOMPARE(run.code, 1);
        QVERIFY(run.out.contains(QStringLiteral("PROBLEMA: SERVICO")));
    }
}

void TestAdmin::freshDatabaseIsAllANewCustomerNeeds_data()
{
    databases();
}

// A new customer: an empty database, fsm-admin (master data, an operator), and the real
// server lets that operator in and opens a cycle of the imported data.
void TestAdmin::freshDatabaseIsAllANewCustomerNeeds()
{
    QFETCH(bool, postgres);
    // Used without the Database helper, so no migration is run here: the import has to make the
    // schema itself.
    fixture::TestDatabase fresh(postgres);
    const QString url = fresh.url();
    Run r = admin({QStringLiteral("--database"), url, QStringLiteral("import"), customerData()});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    // The arguments go to the program without a shell, so the spaces and brackets in the name need
    // no quoting.
    r = admin({QStringLiteral("--database"), url, QStringLiteral("operator"), QStringLiteral("create"),
               QStringLiteral("maria"), QStringLiteral("--name"), QStringLiteral("MARIA (NUTRICIONISTA)"),
               QStringLiteral("--branch"), QStringLiteral("0001"), QStringLiteral("--password-stdin")},
              "Primeira-Senha-1\n");
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

    fsm::test::ServerProcess server(QString(), fsm::test::ServerProcess::Url{url});
    server.setDemo(false);
    QVERIFY2(server.start(), qPrintable(server.error()));
    httplib::Client http("127.0.0.1", server.port());
    // Sends one JSON-RPC call: the object goes into the path, the method and its parameters into
    // the body. An empty token leaves out the Authorization header, as the login needs.
    auto call = [&](const char *object, const QString &method, const QJsonArray &params, const QString &token) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                          {QStringLiteral("method"), method},
                                                          {QStringLiteral("params"), params},
                                                          {QStringLiteral("id"), 1}})
                                    .toJson(QJsonDocument::Compact);
        httplib::Headers h;
        if (!token.isEmpty())
            h.emplace("Authorization", ("Bearer " + token).toStdString());
        auto res = http.Post((std::string("/rpc/") + object).c_str(), h, body.constData(), size_t(body.size()),
                             "application/json");
        // Without an HTTP answer the result is an empty object. Reading on through it gives empty
        // values, so the checks below fail with a message instead of crashing.
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    };
    // The operator was created as maria and logs in as MARIA with the password piped to fsm-admin,
    // without the line break.
    const QJsonObject login =
        call("Session", QStringLiteral("Login"), {QStringLiteral("MARIA"), QStringLiteral("Primeira-Senha-1")}, {});
    const QString token = login.value(QStringLiteral("result")).toObject().value(QStringLiteral("token")).toString();
    QVERIFY2(!token.isEmpty(), QJsonDocument(login).toJson().constData());
    QCOMPARE(login.value(QStringLiteral("result")).toObject().value(QStringLiteral("FiliProc")).toString(),
             QStringLiteral("0001"));

    // Confirm of the elaboration screen: the cycle days are made, then the editor's load
    const QJsonObject gera = call("Pla10100.rdmCicloCard", QStringLiteral("Gera_Cardapio"),
                                  {QStringLiteral("1"), QStringLiteral("00001"), QStringLiteral("MARIA")}, token);
    QCOMPARE(gera.value(QStringLiteral("result")).toArray().at(0).toString(), QString());
    const QJsonArray card = call("Pla10100.rdmCicloCard", QStringLiteral("GetCardapio"),
                                 {QStringLiteral("00001"), QStringLiteral("00001")}, token)
                                .value(QStringLiteral("result"))
                                .toArray();
    // Checked before the single data sets are read, because the positions 4, 5 and 7 used below
    // exist only if all eight came.
    QCOMPARE(card.size(), 8);
    // Unwraps one data set of the answer. A missing level gives an empty array, so a wrong shape
    // shows up as a row count of 0.
    auto rows = [&](int i) {
        const QJsonObject env = card.at(i).toObject();
        return env.value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray();
    };
    QCOMPARE(rows(4).size(), 3);  // the pattern's three dish types
    QCOMPARE(rows(5).size(), 7);  // seven cycle days
    QCOMPARE(rows(7).size(), 21); // a pivot row per day and dish type
    // The server is stopped while the test database still exists, so it is not left connected to a
    // database being removed.
    server.stop();
}

// Creates a QCoreApplication without any GUI, which is enough for QProcess and for finding the
// program's folder.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
