// The day-menu import screen driven as the editor opens it: the source branch and service,
// the menu period, the cycle days it lands on, the lists, the dish-type substitution and
// what goes to the server.

#include "maintenance/maintfixture.h"
#include "maintenance/realserver.h"

#include "dayimport/cli_pla10119.h"

#include "platform/services/busy.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/net/netconnection.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

#include <QLabel>
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>
#include <QSet>

using namespace mainttest;
using pla::TfrmImportacaoCardapio;

namespace {

// Both texts are compared whole and in order with what the dialogs recorded: question first,
// result second. Any change to an accent or full stop in the screen's messages has to be repeated
// here.
const QString kConfImp = QStringLiteral("Confirma a importação do cardápio do dia para o ciclo?");
const QString kImpReal = QStringLiteral("Importação realizada com sucesso.");

// Branches 0001 to 0003; services 00001 "Almoço" and 00002 "Jantar" of 0001, 00001 of 0002.
QString createDayImportDatabase(const QString &folder)
{
    const QString file = folder + QStringLiteral("/dayimport.sqlite");
    {
        // The setup uses a named connection inside its own block. The QSqlDatabase and the
        // QSqlQuery must both be destroyed before removeDatabase() runs, or Qt warns that the
        // connection is still in use and its queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dayimport-setup"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot create the lookup database: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The strings are UTF-8 and go through fromUtf8() below, which keeps the "ç" of "Almoço"
        // intact. The parenthesised entry is a single statement built from two adjacent literals,
        // not two entries with a comma left out.
        const char *statements[] = {
            "CREATE TABLE FILIAL (CDFILIAL CHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))",
            "INSERT INTO FILIAL VALUES ('0001', 'Cozinha Central')",
            "INSERT INTO FILIAL VALUES ('0002', 'Hospital Santa Luzia')",
            "INSERT INTO FILIAL VALUES ('0003', 'Restaurante Industrial')",
            ("CREATE TABLE SERVICO (CDFILIAL VARCHAR(4), CDSERVFILI VARCHAR(5), NMSERVICO VARCHAR(20), "
             " PRIMARY KEY (CDFILIAL, CDSERVFILI))"),
            "INSERT INTO SERVICO VALUES ('0001', '00001', 'Almoço')",
            "INSERT INTO SERVICO VALUES ('0001', '00002', 'Jantar')",
            "INSERT INTO SERVICO VALUES ('0002', '00001', 'Desjejum')",
        };
        // The statements run in array order, so a table has to be created before its rows.
        // qFatal() ends the whole run at the first failure, since no lookup in the tests could be
        // relied on after it.
        for (const char *s : statements)
            if (!q.exec(QString::fromUtf8(s)))
                qFatal("lookup database: %s", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dayimport-setup"));
    // The "sqlite:" prefix and the file path together form the database name that init() hands to
    // loggedInContext().
    return QStringLiteral("sqlite:") + file;
}

QDate march(int day)
{
    return QDate(2027, 3, day);   // 1 March 2027 is a Monday
}

// Takes weekdays numbered 1 for Sunday to 7 for Saturday, so 2 gives "Seg". QStringList::value()
// returns an empty string for a number outside that range instead of failing.
QString abbrev(int weekday)
{
    static const QStringList names{QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"), QStringLiteral("Qua"),
                                   QStringLiteral("Qui"), QStringLiteral("Sex"), QStringLiteral("Sáb")};
    return names.value(weekday - 1);
}

int weekdayOf(const QDate &d)
{
    // Qt numbers Monday 1 to Sunday 7, while the server's weekday field starts at Sunday 1. Monday
    // 1 March gives 1 % 7 + 1 = 2, and a Sunday gives 7 % 7 + 1 = 1.
    return d.dayOfWeek() % 7 + 1;
}

QString dayText(int d)
{
    // Pads to three digits, the form in which cycle days travel and are shown: 3 becomes "003" and
    // 10 becomes "010".
    return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
}

// The fake cycle 00012/00001 has 10 days, day 001 on a Monday.
constexpr int kCycleDays = 10;
int cycleWeekday(int day)
{
    // Day 1 gives 2 (Monday), day 7 gives 1 (Sunday) and day 8 gives 2 again. Cycle day n
    // therefore has the weekday of n March, which makes the expected values easy to work out.
    // There is no upper bound here: the callbacks that answer for the cycle check kCycleDays or
    // the requested range themselves.
    return day % 7 + 1;
}

// Common layout for the answers of iniCiclo() and vdFinCiclo(). Rows are positional, so whoever
// fills it must append the day number first and the weekday abbreviation second.
fsm::Packet dayList()
{
    fsm::Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::String, 3);
    p.addField(QStringLiteral("NRDIASEMCICLO"), fsm::FieldType::String, 3);
    return p;
}

// Branch 0001, service 00001 has a menu on every day from 1 to 12 March.
QJsonValue cardapioData(const FakeServer::Call &c)
{
    fsm::Packet p;
    p.addField(QStringLiteral("DIASEMANA"), fsm::FieldType::String, 1);
    p.addField(QStringLiteral("DTCARDAPIO"), fsm::FieldType::DateTime);
    // The dates arrive as ISO text in positions 2 and 3, after branch and service; ownBranchOnly()
    // checks that exact parameter list.
    const QDate from = QDate::fromString(c.params.at(2).toString(), Qt::ISODate);
    const QDate to = QDate::fromString(c.params.at(3).toString(), Qt::ISODate);
    // Another branch or service still gets a successful answer, only without rows. The screen has
    // to read "no menu" from the empty packet, which the refusal tests for service 00002 and for
    // an empty service depend on.
    if (c.params.at(0).toString() == QLatin1String("0001") && c.params.at(1).toString() == QLatin1String("00001"))
        for (QDate d = from; d <= to; d = d.addDays(1))
            if (d >= march(1) && d <= march(12))
                p.rows.append({QString::number(weekdayOf(d)), d.startOfDay()});
    return FakeServer::ok(p);
}

// Lists the cycle days that fall on the weekday in parameter 2. Weekday 2 gives 001 and 008,
// weekday 4 gives 003 and 010, and weekday 1 gives only 007. A typed first day is acceptable to
// the screen only if it appears in this list.
QJsonValue iniCiclo(const FakeServer::Call &c)
{
    fsm::Packet p = dayList();
    for (int d = 1; d <= kCycleDays; ++d)
        if (cycleWeekday(d) == c.params.at(2).toInt())
            p.rows.append({dayText(d), abbrev(cycleWeekday(d))});
    return FakeServer::ok(p);
}

// Answers whether a computed last day exists in the cycle. Day 10 returns "010" and "Qua", because
// 10 % 7 + 1 = 4; day 12 returns a successful but empty packet, which is how a period that does
// not fit shows itself.
QJsonValue vdFinCiclo(const FakeServer::Call &c)
{
    fsm::Packet p = dayList();
    const double n = c.params.at(1).toDouble();
    if (n >= 1 && n <= kCycleDays)
        p.rows.append({dayText(int(n)), abbrev(cycleWeekday(int(n)))});
    return FakeServer::ok(p);
}

// What the fake's substitution table holds: "proposed" (the first cycle dish type with the
// menu's main dish), "none" (nothing proposed) or "empty" (no rows).
QString g_subs = QStringLiteral("proposed");

// The four lists: dates to days, two dishes a date, two cycle dish types (the first with the
// menu's main dish proposed) and the menu's two dish types.
QJsonValue pratos(const FakeServer::Call &c)
{
    // The parameters come as branch, service, cycle, first date, last date, first day, last day
    // and pattern. The fake uses only the two dates and the first day, so the tests check the
    // other positions on the recorded call.
    const QDate from = QDate::fromString(c.params.at(3).toString(), Qt::ISODate);
    const QDate to = QDate::fromString(c.params.at(4).toString(), Qt::ISODate);
    const int first = c.params.at(5).toInt();
    fsm::Packet datas;
    datas.addField(QStringLiteral("DTCARDAPIO"), fsm::FieldType::DateTime);
    datas.addField(QStringLiteral("DIASEMCARD"), fsm::FieldType::String, 3);
    datas.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::String, 3);
    datas.addField(QStringLiteral("NRDIASEMCICLO"), fsm::FieldType::String, 3);
    datas.addField(QStringLiteral("DIACICLO"), fsm::FieldType::String, 20);
    datas.addField(QStringLiteral("DIACARDAPIO"), fsm::FieldType::String, 20);
    fsm::Packet dishes;
    dishes.addField(QStringLiteral("DTCARDAPIO"), fsm::FieldType::DateTime);
    dishes.addField(QStringLiteral("NMTIPOPRAT"), fsm::FieldType::String, 15);
    dishes.addField(QStringLiteral("NMPRATO"), fsm::FieldType::String, 40);
    dishes.addField(QStringLiteral("CDTIPOPRAT"), fsm::FieldType::String, 2);
    dishes.addField(QStringLiteral("NRORDCNFMES"), fsm::FieldType::Float);
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        // Dates and cycle days advance together. For 3 to 7 March from day 3, 7 March is four days
        // after the start and gets day 3 + 4 = 7.
        const int day = first + int(from.daysTo(d));
        // Values are matched to the fields by position, so this order must follow the addField()
        // calls above. The last two values are the display texts of the dates grid, such as "002 -
        // Ter" and "02/03/2027 - Ter".
        datas.rows.append({d.startOfDay(), abbrev(weekdayOf(d)), dayText(day), abbrev(cycleWeekday(day)),
                           dayText(day) + QStringLiteral(" - ") + abbrev(cycleWeekday(day)),
                           d.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + abbrev(weekdayOf(d))});
        // The day of the month is part of the dish name, so a test can tell from "Frango 3" which
        // date a row belongs to and see whether the dish list follows the current date.
        dishes.rows.append({d.startOfDay(), QStringLiteral("Prato Principal"), QStringLiteral("Frango %1").arg(d.day()),
                            QStringLiteral("01"), 1.0});
        dishes.rows.append({d.startOfDay(), QStringLiteral("Guarnição"), QStringLiteral("Arroz %1").arg(d.day()),
                            QStringLiteral("02"), 2.0});
    }
    fsm::Packet subs;
    subs.addField(QStringLiteral("NMTIPOPRAT"), fsm::FieldType::String, 15);
    subs.addField(QStringLiteral("CDTIPOPRAT"), fsm::FieldType::String, 2);
    subs.addField(QStringLiteral("NRORDCNFMES"), fsm::FieldType::FixedString, 2);
    subs.addField(QStringLiteral("CDTIPOPRATCAR"), fsm::FieldType::FixedString, 2);
    subs.addField(QStringLiteral("NRSEQCNFCICLO"), fsm::FieldType::Float);
    subs.addField(QStringLiteral("NMPRATOCAR"), fsm::FieldType::FixedString, 15);
    // Only "empty" leaves out the rows. With "none" both cycle dish types are present but have no
    // menu dish type, so the screen meets the "nothing chosen" case with rows and the same case
    // without any.
    const bool proposed = g_subs == QLatin1String("proposed");
    if (g_subs != QLatin1String("empty")) {
        // CDTIPOPRAT is the cycle's own dish type, while NRORDCNFMES, CDTIPOPRATCAR and NMPRATOCAR
        // describe the menu dish type put in its place. The last three are filled or emptied
        // together, so a row never has half a choice.
        subs.rows.append({QStringLiteral("Prato Base"), QStringLiteral("01"), proposed ? QStringLiteral("1") : QString(),
                          proposed ? QStringLiteral("01") : QString(), 1.0,
                          proposed ? QStringLiteral("Prato Principal") : QString()});
        // This row has no proposal in either filled state, which gives the substitution tests a
        // row where a choice is visible as a change.
        subs.rows.append({QStringLiteral("Acompanhamento"), QStringLiteral("03"), QString(), QString(), 2.0, QString()});
    }
    // These are the menu dish types a row can be given. Choosing the second one copies its name,
    // its code 02 and its column 2 into the substitution row.
    fsm::Packet aux;
    aux.addField(QStringLiteral("NMTIPOPRAT"), fsm::FieldType::String, 15);
    aux.addField(QStringLiteral("CDTIPOPRAT"), fsm::FieldType::String, 2);
    aux.addField(QStringLiteral("NRORDCNFMES"), fsm::FieldType::Float);
    aux.rows.append({QStringLiteral("Prato Principal"), QStringLiteral("01"), 1.0});
    aux.rows.append({QStringLiteral("Guarnição"), QStringLiteral("02"), 2.0});
    // One answer carries all four packets, identified only by their place in the array: dates,
    // dishes, substitutions, menu dish types.
    return FakeServer::ok(QJsonValue(QJsonArray{datas.toJson(), dishes.toJson(), subs.toJson(), aux.toJson()}));
}

// Catches only EAbort, the silent refusal of a data set. Any other exception passes through and
// fails the test, so a different error is not taken for a refusal.
bool aborts(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const fsm::EAbort &) {
        return true;
    }
    return false;
}

// Reads one field from every record by row index, so the caller gets the whole list without
// stepping through the records one at a time.
QStringList column(const fsm::DataSet &ds, const QString &field)
{
    QStringList out;
    const int fi = ds.fieldIndex(field);
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, fi).toString();
    return out;
}

// Whether the focus is in the named field of the screen (a date field's focus is its edit).
bool focusIsIn(QWidget &screen, const QString &name)
{
    QWidget *w = screen.findChild<QWidget *>(name);
    QWidget *now = QApplication::focusWidget();
    // A missing field or no focus at all counts as "not there". The ancestor test is needed for
    // composite widgets, where the focus sits in a child and not in the widget that has the name.
    return w && now && (w == now || w->isAncestorOf(now));
}

} // namespace

// Drives one modal screen per test against a fresh fake server. open() shows the screen and runs
// the test's steps inside it, fill() brings it to a state that is ready to confirm, and changing()
// tells what was sent to alter data. Expectations are read from the widgets, the recorded dialogs
// and the recorded calls.
class TestImportacaoCardapio : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once for the class, while init() and cleanup() run around every test and,
    // in data-driven tests, around every row.
    void initTestCase();
    void init();
    void cleanup();

    void opensWithItsOwnConnection();
    void leavingTheBranch_data();
    void leavingTheBranch();
    void leavingTheService_data();
    void leavingTheService();
    void ownBranchOnly();
    void typingClears();
    void firstCycleDay_data();
    void firstCycleDay();
    void firstDayFromTheList();
    void periodLongerThanTheCycle();
    void leavingTheCycleGroupLoadsTheLists();
    void substitutionFromTheList();
    void typedSubstitutionMustExist();
    void confirmRefuses_data();
    void confirmRefuses();
    void confirmSends_data();
    void confirmSends();
    void importsIntoTheEditorsCycle();
    void answeringNoSendsNothing();
    void serverErrorIsNoSuccess();
    void resultShownWithTheIndicatorOff_data();
    void resultShownWithTheIndicatorOff();
    void confirmReloadsListsOfAnotherPeriod();
    void realServerImportsTheMenus();

private:
    // as the editor of the cycle and pattern opens it (those of the elaboration screen unless told)
    void open(const std::function<void(TfrmImportacaoCardapio &)> &drive, const QString &ciclo = QStringLiteral("00012"),
              const QString &padrao = QStringLiteral("00001"))
    {
        // The steps in drive run while the screen is modal, and each of them ends with f.Close()
        // so that control comes back here. A failed QCOMPARE inside drive leaves only that
        // function, not the test that called open().
        runModal<TfrmImportacaoCardapio>([&] { pla::CriaImportaCardapio(ciclo, padrao); }, drive);
    }
    // branch 0001, service 00001, 3 to 7 March (from a Wednesday), first cycle day 3 (a
    // Wednesday too): leaves the cycle group with the lists loaded for days 3 to 7
    static void fill(TfrmImportacaoCardapio &f, const QDate &ini = march(3), const QDate &fin = march(7),
                     const QString &dia = QStringLiteral("3"))
    {
        // The order of these steps matters. A new branch empties the service, and a new first date
        // empties the last date and the cycle days, so each field has to be filled after the ones
        // that would clear it.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), QStringLiteral("1"));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem")), QStringLiteral("1"));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(ini);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(fin);
        // Leaving this field checks the day, computes the last day and loads the lists. Both dates
        // must be set by then, since the last day comes from the length of the period.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), dia);
    }
    QStringList changing() const
    {
        // SetCopiaCardapio is the one call here that changes data. Repeats are kept, so comparing
        // with a list of one entry proves that it was sent exactly once, and comparing with an
        // empty list proves that nothing was imported.
        QStringList out;
        for (const QString &m : m_server->methods())
            if (m == QLatin1String("SetCopiaCardapio"))
                out << m;
        return out;
    }

    // Holds the lookup database file. The directory is deleted with this object, so it has to live
    // as long as the tests that open the file.
    QTemporaryDir m_dir;
    QString m_database;
    // While this exists the screen's connections reach the fake. It is null during the real server
    // test.
    std::unique_ptr<FakeServer> m_server;
    // Stands for the elaboration screen with its own cycle and pattern. It is released before the
    // server wherever both are dropped.
    std::unique_ptr<ElabHolder> m_elab;
};

void TestImportacaoCardapio::initTestCase()
{
    m_database = createDayImportDatabase(m_dir.path());
}

void TestImportacaoCardapio::init()
{
    // ownBranchOnly() changes the shared context and does not put it back, so the context has to
    // be set up anew before every test.
    loggedInContext(m_database);
    m_elab.reset();
    // Resetting first destroys the old fake before the next one is built. Assigning the new one
    // directly would construct it while the old one was still alive.
    m_server.reset();
    m_server = std::make_unique<FakeServer>();
    // These are the default answers. A test that needs another outcome registers its own for the
    // same method before it opens the screen.
    m_server->on(QStringLiteral("getCardapioData"), cardapioData);
    m_server->on(QStringLiteral("GetIniCiclo"), iniCiclo);
    m_server->on(QStringLiteral("GetVdFinCiclo"), vdFinCiclo);
    m_server->on(QStringLiteral("GetPratos"), pratos);
    m_server->on(QStringLiteral("SetCopiaCardapio"), [](const FakeServer::Call &) { return FakeServer::ok(QJsonValue(10)); });
    m_elab = std::make_unique<ElabHolder>();
    fsm::test::dialogs().reset();
    // confirmRefuses() changes this global, and without the reset its last value would decide
    // which substitution rows the following tests get.
    g_subs = QStringLiteral("proposed");
}

void TestImportacaoCardapio::cleanup()
{
    // Dialog failures are checked first so that their text appears in the report. They happen
    // inside modal code, where the test itself may not have noticed them.
    QVERIFY2(fsm::test::dialogs().failures().isEmpty(), qPrintable(fsm::test::dialogs().failures().join(QLatin1Char('\n'))));
    // An answer or modal step still queued means that a question or list the test prepared for
    // never appeared, even if every other comparison passed.
    QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
    QCOMPARE(fsm::test::dialogs().pendingModals(), 0);
    QCOMPARE(pla::frmImportacaoCardapio, nullptr);
    // A failed check above returns before these lines, which is why init() also releases both
    // objects before it builds new ones.
    m_elab.reset();
    m_server.reset();
}

void TestImportacaoCardapio::opensWithItsOwnConnection()
{
    open([&](TfrmImportacaoCardapio &f) {
        QCOMPARE(pla::frmImportacaoCardapio, &f);
        QCOMPARE(f.windowTitle(), QStringLiteral("Importação do Cardápio do Dia para o Ciclo — Ciclo 00012, Padrão 00001"));
        QCOMPARE(f.screenCode(), QStringLiteral("PLA10119"));
        QVERIFY(f.findChild<QRadioButton *>(QStringLiteral("rdbAcrescentar"))->isChecked());
        // The last cycle day is worked out from the first day and the number of dates, so its
        // search button is not available.
        QVERIFY(!f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpFinCiclo"))->isEnabled());
        QVERIFY(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->isEnabled());
        // Before any load the two data sets are open without rows. That differs from the state
        // after a period is cleared, when the lists are closed; typingClears() checks that.
        QVERIFY(f.cdsSubsTipoPrato.active() && f.cdsSubsTipoPrato.isEmpty());
        QVERIFY(f.cdsAuxSubsTipoPrato.active() && f.cdsAuxSubsTipoPrato.isEmpty());
        QVERIFY(f.netImportaCardapio->Connected());
        QCOMPARE(f.netImportaCardapio->ServerName, QStringLiteral("Pla10100.rdmCicloCard"));
        QCOMPARE(m_server->openNow(), 1);
        // The tester is attached before fill() so that it follows the model while rows arrive and
        // reports any inconsistent row or reset signal as a test failure.
        QAbstractItemModelTester tester(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->model());
        fill(f);
        // the calls went through the screen's own connection, outside the shared count
        QCOMPARE(m_server->opens(), 1);
        QCOMPARE(m_elab->count(), QString());
        QCOMPARE(m_server->calls().first().server, QStringLiteral("Pla10100.rdmCicloCard"));
        f.Close();
    });
    // Checked after open() returns, because the connection belongs to the screen and is given up
    // only when the screen goes.
    QCOMPARE(m_server->openNow(), 0);
    QVERIFY(fsm::test::dialogs().texts().isEmpty());
}

// The code is padded even when it is unknown: "9" becomes "0009" and stays in the field, with an
// empty name and the focus held there. An empty branch is no error on leaving; it is refused only
// on confirming.
void TestImportacaoCardapio::leavingTheBranch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty") << "" << "" << "" << QStringList() << "edtCdServicoOrigem";
    QTest::newRow("known, padded") << "2" << "0002" << "Hospital Santa Luzia" << QStringList() << "edtCdServicoOrigem";
    QTest::newRow("unknown") << "9" << "0009" << "" << QStringList{QStringLiteral("Filial não cadastrada.")}
                             << "edtOrigemFilial";
}

// Compares the padded code, the name, the messages and the resulting focus in one pass, so a
// lookup that finds the name but holds the user in the field would still fail.
void TestImportacaoCardapio::leavingTheBranch()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    QFETCH(QString, focus);
    open([&](TfrmImportacaoCardapio &f) {
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), typed);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->text(), code);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmFilialOrigem"))->text(), name);
        QCOMPARE(fsm::test::dialogs().texts(), shown);
        QCOMPARE(focusedName(), focus);
        f.Close();
    });
}

void TestImportacaoCardapio::leavingTheService_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << "1" << "" << "" << "" << QStringList();
    QTest::newRow("known, padded") << "1" << "2" << "00002" << "Jantar" << QStringList();
    // Service 00002 exists in branch 0001 but not in 0002. The row passes only if the lookup uses
    // branch and service together, and the expected text has no full stop, as the screen shows it.
    QTest::newRow("of another branch") << "2" << "2" << "00002" << ""
                                       << QStringList{QStringLiteral("Serviço não cadastrado")};
}

void TestImportacaoCardapio::leavingTheService()
{
    QFETCH(QString, branch);
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    open([&](TfrmImportacaoCardapio &f) {
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), branch);
        // The branch has to be entered first: it is half of the key for the service lookup, and
        // changing it later would empty the service.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem")), typed);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem"))->text(), code);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), name);
        QCOMPARE(fsm::test::dialogs().texts(), shown);
        // Successful rows record no dialog, so first() would have nothing to return for them. The
        // kind and the focus are checked only where a message is expected.
        if (!shown.isEmpty()) {
            QCOMPARE(fsm::test::dialogs().shown().first().kind, fsm::MsgKind::Error);
            QCOMPARE(focusedName(), QStringLiteral("edtCdServicoOrigem"));
        }
        f.Close();
    });
}

void TestImportacaoCardapio::ownBranchOnly()
{
    // Both values must be set before the screen opens, since the branch is already filled in and
    // locked when the steps start.
    fsm::context().ModuFili = true;
    fsm::context().FiliProc = QStringLiteral("0002");
    open([&](TfrmImportacaoCardapio &f) {
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->text(), QStringLiteral("0002"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmFilialOrigem"))->text(), QStringLiteral("Hospital Santa Luzia"));
        QVERIFY(!f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->isEnabled());
        QVERIFY(!f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpOrigemFilial"))->isEnabled());
        // a service must still be given; with none the source has no menu: the focus goes to
        // the service, the one source field the user can change
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(march(1));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(march(2));
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(),
                 QStringList{QStringLiteral("Não existe cardápio na filial e período informados.")});
        QCOMPARE(focusedName(), QStringLiteral("edtCdServicoOrigem"));
        // The empty service is still sent and the server is asked. The refusal thus comes from an
        // answer without rows, not from a check that the service was typed. With a free branch the
        // same message puts the focus on edtOrigemFilial, as confirmRefuses() shows.
        QCOMPARE(m_server->lastCall(QStringLiteral("getCardapioData"))->params,
                 (QJsonArray{"0002", "", "2027-03-01", "2027-03-02"}));
        f.Close();
    });
}

// Checks the chain of dependent fields on a fully loaded screen: changing something early in the
// form must drop everything derived from it, or old lists could be imported with new dates.
void TestImportacaoCardapio::typingClears()
{
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QStringLiteral("007"));
        // the target, as the screen names it: the editor's cycle and pattern, the days that receive
        const QString first = f.findChild<QLineEdit *>(QStringLiteral("edtIniCiclo"))->text();
        // The first day is read back from the field, so the label is compared with the padded form
        // the screen really holds.
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblDestino"))->text(),
                 QStringLiteral("Destino: ciclo 00012, padrão 00001, dias %1 a 007").arg(first));
        fsm::test::keepShot(f, QStringLiteral("cli_pla10119"));
        // 3 to 7 March inclusive is five dates, one row for each.
        QVERIFY(f.cdsDatas.recordCount() == 5);
        // a new first date empties the last date and the cycle period, and with it the lists
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(march(2));
        QVERIFY(f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->isEmpty());
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtIniDiaCard"))->text(), QStringLiteral("Ter"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinDiaCard"))->text(), QString());
        // The first element is cast because the elements of a braced list in a range-for must all
        // have the same type, and a TEditPlus pointer would not match the others.
        for (QLineEdit *e : {static_cast<QLineEdit *>(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))), f.findChild<QLineEdit *>(QStringLiteral("edtNmIniCiclo")), f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo")), f.findChild<QLineEdit *>(QStringLiteral("edtNmFinCiclo"))})
            QCOMPARE(e->text(), QString());
        // The lists must be closed and not merely empty, as a closed list cannot be mistaken for a
        // period without rows.
        QVERIFY(!f.cdsDatas.active() && !f.cdsPratoCardapio.active() && !f.cdsSubsTipoPrato.active());
        // a new branch empties its name and the service
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->setText(QStringLiteral("0002"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem"))->text(), QString());
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), QString());
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmFilialOrigem"))->text(), QString());
        // digits only
        focusOn(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")));
        // Key events are needed here, because the digit filter works on typing. Of "a1b" only the
        // "1" gets in.
        QTest::keyClicks(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QStringLiteral("a1b"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), QStringLiteral("1"));
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->clear();
        f.Close();
    });
}

// lastAsked is the day the screen must ask for: the first day plus the dates after the first. 1 to
// 5 March from day 1 gives 1 + 4 = 5. The value -1 marks the row where the first day is refused
// and no last day may be asked for.
void TestImportacaoCardapio::firstCycleDay_data()
{
    QTest::addColumn<QDate>("ini");
    QTest::addColumn<QDate>("fin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("weekdaySent");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("dayName");
    QTest::addColumn<double>("lastAsked");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("shown");

    // Monday 1 March: days 001 and 008 of the cycle fall on a Monday
    QTest::newRow("1 to 5 from day 1") << march(1) << march(5) << "1" << 2 << "001" << "Seg" << 5.0 << "005" << QStringList();
    // 8 + 2 = 10 is the last day the cycle has, so this row covers the upper limit that is still
    // accepted.
    QTest::newRow("1 to 3 from day 8") << march(1) << march(3) << "8" << 2 << "008" << "Seg" << 10.0 << "010"
                                       << QStringList();
    // A single date asks for its own day again, 2 + 0 = 2, and the typed "002" is accepted as it
    // stands.
    QTest::newRow("one date") << march(2) << march(2) << "002" << 3 << "002" << "Ter" << 2.0 << "002" << QStringList();
    // Day 3 is a Wednesday in the cycle and 1 March a Monday. The list for weekday 2 holds only
    // 001 and 008, so the day is refused and the field is emptied.
    QTest::newRow("day on another weekday") << march(1) << march(5) << "3" << 2 << "" << "" << -1.0 << ""
                                            << QStringList{QStringLiteral("Ciclo inicial informado não existe.")};
}

void TestImportacaoCardapio::firstCycleDay()
{
    QFETCH(QDate, ini);
    QFETCH(QDate, fin);
    QFETCH(QString, typed);
    QFETCH(int, weekdaySent);
    QFETCH(QString, day);
    QFETCH(QString, dayName);
    QFETCH(double, lastAsked);
    QFETCH(QString, last);
    QFETCH(QStringList, shown);
    open([&](TfrmImportacaoCardapio &f) {
        fill(f, ini, fin, typed);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtIniDiaCard"))->text(), fsm::NomeSemana(ini).left(3));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinDiaCard"))->text(), fsm::NomeSemana(fin).left(3));
        // The weekday sent is that of the first date, with Sunday as 1, not that of the typed
        // cycle day.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetIniCiclo"))->params, (QJsonArray{"00012", "00001", weekdaySent}));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), day);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmIniCiclo"))->text(), dayName);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), last);
        QCOMPARE(fsm::test::dialogs().texts(), shown);
        // After a refused first day the later calls must not happen at all: no last day is asked
        // for, no lists are loaded, and the focus stays where the day can be corrected.
        if (lastAsked < 0) {
            QVERIFY(m_server->callsOf(QStringLiteral("GetVdFinCiclo")).isEmpty());
            QVERIFY(m_server->callsOf(QStringLiteral("GetPratos")).isEmpty());
            QCOMPARE(focusedName(), QStringLiteral("edtIniCiclo"));
        } else {
            // GetVdFinCiclo takes the day between cycle and pattern, while GetIniCiclo takes the
            // pattern second. The day travels as a number, not as the padded text.
            QCOMPARE(m_server->lastCall(QStringLiteral("GetVdFinCiclo"))->params, (QJsonArray{"00012", lastAsked, "00001"}));
            // The expected abbreviation is derived from the expected day: "010" becomes 10, its
            // weekday is 4, and the name is "Qua".
            QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmFinCiclo"))->text(), abbrev(cycleWeekday(last.toInt())));
        }
        f.Close();
    });
}

void TestImportacaoCardapio::firstDayFromTheList()
{
    open([&](TfrmImportacaoCardapio &f) {
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), QStringLiteral("1"));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem")), QStringLiteral("1"));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(march(1));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(march(3));
        QStringList listed;
        // The steps for the list are queued before the click, because the click does not return
        // until the modal list has been closed.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &p = dynamic_cast<fsm::TfrmPesquisa &>(d);
            // The days are copied while the list is open and compared after it has closed. They
            // come from the data set behind the list, so they show what the user could choose
            // from.
            listed = column(*f.dtsIniCiclo->dataSet(), QStringLiteral("NRCARDCICLO"));
            // Rows count from 0, so row 1 is the second Monday, day 008. Taking the first row
            // would not show whether the selection was used.
            p.setCurrentDataSetRow(1);
            p.choose();
            return p.result();
        });
        QTest::mouseClick(f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpIniCiclo")), Qt::LeftButton);
        QCOMPARE(listed, (QStringList{"001", "008"}));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), QStringLiteral("008"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmIniCiclo"))->text(), QStringLiteral("Seg"));
        // A choice from the list must have the same effect as a typed day. Three dates from day 8
        // end on 8 + 2 = 10, a Wednesday.
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QStringLiteral("010"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmFinCiclo"))->text(), QStringLiteral("Qua"));
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
        f.Close();
    });
}

void TestImportacaoCardapio::periodLongerThanTheCycle()
{
    const QString tooLong = QStringLiteral("Intervalo de datas maior que a quantidade de dias do ciclo.");
    open([&](TfrmImportacaoCardapio &f) {
        // ten dates from day 3 of a ten-day cycle would end on day 12
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), QStringLiteral("1"));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem")), QStringLiteral("1"));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(march(1));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(march(10));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QStringLiteral("1"));   // Monday: 1 + 9 = 10 fits
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QStringLiteral("010"));
        // The new first date has emptied the last date and the cycle day, so both are entered
        // again in that order.
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(march(3));
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(march(12));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QStringLiteral("3"));   // Wednesday: 3 + 9 = 12 does not
        // The screen asks for day 12 although the cycle ends at 10, and it learns from the empty
        // answer that the period does not fit.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetVdFinCiclo"))->params, (QJsonArray{"00012", 12.0, "00001"}));
        // The first day itself is valid and stays. Only the last day is left blank, and the lists
        // are not loaded.
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), QStringLiteral("003"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QString());
        QVERIFY(fsm::test::dialogs().texts().isEmpty());   // reported when the grids are entered
        QVERIFY(!f.cdsDatas.active());
        // Entering the grid by focus triggers the report that was held back when the cycle day was
        // left. The screen then moves the focus to the first date, where the period can be
        // shortened.
        f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->setFocus(Qt::TabFocusReason);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{tooLong});
        QVERIFY2(focusIsIn(f, QStringLiteral("dteIniCardapio")), qPrintable(focusedName()));
        // Clearing the recorded messages lets the next comparison show that confirming reports the
        // problem by itself, and only once.
        fsm::test::dialogs().reset();
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{tooLong});
        f.Close();
    });
    // Checked after the screen has closed, so it covers the whole session and not just the confirm
    // click.
    QCOMPARE(changing(), QStringList());
}

void TestImportacaoCardapio::leavingTheCycleGroupLoadsTheLists()
{
    open([&](TfrmImportacaoCardapio &f) {
        // Both testers are in place before the lists load, so they also see the change from closed
        // to filled.
        QAbstractItemModelTester datas(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model());
        QAbstractItemModelTester tipos(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgTipoPrato"))->model());
        fill(f, march(2), march(4), QStringLiteral("2"));
        // Days 2 and 4 go as numbers, the dates as ISO text, and the pattern comes last. Three
        // dates from day 2 end on 2 + 2 = 4.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetPratos"))->params,
                 (QJsonArray{"0001", "00001", "00012", "2027-03-02", "2027-03-04", 2, 4, "00001"}));
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->rowCount(), 3);
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Dia do Cardápio"));
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nº do Ciclo"));
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->index(0, 0).data().toString(), QStringLiteral("02/03/2027 - Ter"));
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->index(0, 1).data().toString(), QStringLiteral("002 - Ter"));
        // only the dishes of the current date
        auto dishes = [&] {
            // The dishes are read through the grid's model and not from the data set, so the
            // result is what the user would see after filtering by date.
            QStringList out;
            for (int r = 0; r < f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgTipoPrato"))->model()->rowCount(); ++r)
                out << f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgTipoPrato"))->model()->index(r, 1).data().toString();
            return out;
        };
        QCOMPARE(dishes(), (QStringList{"Frango 2", "Arroz 2"}));
        // Only the current date moves here. The dish list has to follow without another load, and
        // each date brings its own two dishes.
        f.cdsDatas.next();
        QCOMPARE(dishes(), (QStringList{"Frango 3", "Arroz 3"}));
        f.cdsDatas.last();
        QCOMPARE(dishes(), (QStringList{"Frango 4", "Arroz 4"}));
        // the lists are the server's: no row can be added or edited there
        QVERIFY(!f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgDiaCardCiclo"))->model()->insertRow(3));
        // Each attempt must end in EAbort and show no message, which the empty dialog list below
        // confirms. The row count checks that the refused append left nothing behind.
        QVERIFY(aborts([&] { f.cdsDatas.edit(); }));
        QVERIFY(aborts([&] { f.cdsPratoCardapio.append(); }));
        QVERIFY(aborts([&] { f.cdsSubsTipoPrato.append(); }));
        QCOMPARE(f.cdsSubsTipoPrato.recordCount(), 2);
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
        f.Close();
    });
}

void TestImportacaoCardapio::substitutionFromTheList()
{
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        QAbstractItemModelTester tester(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->model());
        QCOMPARE(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->column(1).field, QStringLiteral("NMPRATOCAR"));
        QVERIFY(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->column(1).ellipsis);
        // The cycle dish type in column 0 is fixed; a user can change only the menu dish type put
        // in its place.
        QVERIFY(!(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->model()->flags(f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->model()->index(0, 0)) & Qt::ItemIsEditable));
        // Record numbers count from 0 as well, so this is the second row.
        f.cdsSubsTipoPrato.setRecNo(1);   // "Acompanhamento", nothing proposed
        QString title;
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &p = dynamic_cast<fsm::TfrmPesquisa &>(d);
            title = p.windowTitle();
            p.setCurrentDataSetRow(1);   // "Guarnição", column 2
            p.choose();
            return p.result();
        });
        // The signal is emitted directly, which tests the screen's reaction without depending on
        // where the button is drawn in the cell.
        emit f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->editButtonClick();
        QVERIFY2(title.endsWith(QStringLiteral("Tipo de Prato do Cardápio")), qPrintable(title));
        // Browse means that the choice was already posted. A row left in Edit could be lost or
        // refused later.
        QCOMPARE(f.cdsSubsTipoPrato.state(), fsm::DataSet::State::Browse);
        // One choice must fill all three fields. The column is numeric in the menu's list but text
        // in this row, so 2.0 has to arrive as "2".
        QCOMPARE(f.cdsSubsTipoPrato.asString(QStringLiteral("NMPRATOCAR")).trimmed(), QStringLiteral("Guarnição"));
        QCOMPARE(f.cdsSubsTipoPrato.asString(QStringLiteral("CDTIPOPRATCAR")).trimmed(), QStringLiteral("02"));
        QCOMPARE(f.cdsSubsTipoPrato.asString(QStringLiteral("NRORDCNFMES")).trimmed(), QStringLiteral("2"));
        // a list closed without a choice changes nothing
        fsm::test::dialogs().modal([](QDialog &) { return int(QDialog::Rejected); });
        f.cdsSubsTipoPrato.setRecNo(0);
        emit f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->editButtonClick();
        QCOMPARE(f.cdsSubsTipoPrato.asString(QStringLiteral("CDTIPOPRATCAR")).trimmed(), QStringLiteral("01"));
        QCOMPARE(f.cdsSubsTipoPrato.state(), fsm::DataSet::State::Browse);
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
        f.Close();
    });
}

void TestImportacaoCardapio::typedSubstitutionMustExist()
{
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        QAbstractItemModel *m = f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->model();
        // "Guarnição" is a menu dish type, but not with the row's code 01 and column 1
        QVERIFY(!m->setData(m->index(0, 1), QStringLiteral("Guarnição")));
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{QStringLiteral("Tipo de prato informado não cadastrado.")});
        // The row stays in Edit so that the user can correct the name. Cancelling brings back the
        // stored one.
        QCOMPARE(f.cdsSubsTipoPrato.state(), fsm::DataSet::State::Edit);
        f.cdsSubsTipoPrato.cancel();
        QCOMPARE(f.cdsSubsTipoPrato.asString(QStringLiteral("NMPRATOCAR")).trimmed(), QStringLiteral("Prato Principal"));
        // the name that matches the row's code and column is stored
        fsm::test::dialogs().reset();
        m->setData(m->index(0, 1), QStringLiteral("Sopa"));
        // The attempt with an unknown name is undone and its messages are dropped, so the last
        // attempt starts from the stored row and is judged by its own result.
        f.cdsSubsTipoPrato.cancel();
        fsm::test::dialogs().reset();
        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("Prato Principal")));
        QCOMPARE(f.cdsSubsTipoPrato.state(), fsm::DataSet::State::Browse);
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
        f.Close();
    });
}

// Each row breaks one rule and names the single message and the field that must get the focus.
// Rows without a cycle day leave it untouched, so the lists are not loaded for them.
void TestImportacaoCardapio::confirmRefuses_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QDate>("ini");
    QTest::addColumn<QDate>("fin");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("subs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no branch") << "" << "1" << march(3) << march(7) << "3" << "proposed"
                               << "Filial deve ser informada." << "edtOrigemFilial";
    QTest::newRow("no first date") << "0001" << "1" << QDate() << QDate() << "" << "proposed"
                                   << "Data deve ser informada." << "dteIniCardapio";
    QTest::newRow("no last date") << "0001" << "1" << march(1) << QDate() << "" << "proposed"
                                  << "Data deve ser informada." << "dteFinCardapio";
    // 28 February to 2 March is only three dates in the right order, so nothing but the change of
    // month can be the reason for the refusal.
    QTest::newRow("two months") << "0001" << "1" << QDate(2027, 2, 28) << march(2) << "" << "proposed"
                                << "Data do cardápio deve compreender apenas um mês." << "dteIniCardapio";
    QTest::newRow("last before first") << "0001" << "1" << march(10) << march(5) << "" << "proposed"
                                       << "Data inicial maior que data final." << "dteIniCardapio";
    QTest::newRow("no menu in the period") << "0001" << "2" << march(1) << march(5) << "" << "proposed"
                                           << "Não existe cardápio na filial e período informados." << "edtOrigemFilial";
    QTest::newRow("no first cycle day") << "0001" << "1" << march(1) << march(5) << "" << "proposed"
                                        << "Ciclo não foi informado ou não existe." << "edtIniCiclo";
    // This case and the next share one message but reach it differently: here the rows exist
    // without a menu dish type, there the list has no rows.
    QTest::newRow("no menu dish type chosen") << "0001" << "1" << march(3) << march(7) << "3" << "none"
                                              << "Pelo menos um tipo de prato do cardápio deve ser informado."
                                              << "dbgSelecionaTipoPrato";
    QTest::newRow("no dish types at all") << "0001" << "1" << march(3) << march(7) << "3" << "empty"
                                          << "Pelo menos um tipo de prato do cardápio deve ser informado."
                                          << "dbgSelecionaTipoPrato";
}

void TestImportacaoCardapio::confirmRefuses()
{
    QFETCH(QString, branch);
    QFETCH(QString, service);
    QFETCH(QDate, ini);
    QFETCH(QDate, fin);
    QFETCH(QString, day);
    QFETCH(QString, subs);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // Set before the screen opens, because the fake reads it when the lists are loaded. init()
    // puts the default back.
    g_subs = subs;
    open([&](TfrmImportacaoCardapio &f) {
        // The values are set without leaving the fields, so the checks on exit do not run first
        // and confirming has to find the problem itself. The branch still comes before the
        // service, which it would otherwise empty.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial"))->setText(branch);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem"))->setText(service);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(ini);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(fin);
        if (!day.isEmpty())
            typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), day);
        // Leaving the cycle day can already show messages. They are dropped so that the list below
        // holds only what confirming reported.
        fsm::test::dialogs().reset();
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{message});
        QVERIFY2(focusIsIn(f, focus), qPrintable(focusedName()));
        // A refusal must leave the screen open with the user's entries.
        QVERIFY(!f.isClosed());
        f.Close();
    });
    QCOMPARE(changing(), QStringList());
}

void TestImportacaoCardapio::confirmSends_data()
{
    QTest::addColumn<bool>("sobrepor");
    QTest::addColumn<QString>("mode");
    QTest::newRow("add, the default") << false << "a";
    QTest::newRow("overwrite") << true << "s";
}

void TestImportacaoCardapio::confirmSends()
{
    QFETCH(bool, sobrepor);
    QFETCH(QString, mode);
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        // The second cycle dish type is given a menu dish type too, so the packet sent can be
        // checked for one proposed row and one chosen row.
        f.cdsSubsTipoPrato.setRecNo(1);
        fsm::test::dialogs().modal([](QDialog &d) {
            auto &p = dynamic_cast<fsm::TfrmPesquisa &>(d);
            p.setCurrentDataSetRow(1);
            p.choose();
            return p.result();
        });
        emit f.findChild<fsm::TDBGrid *>(QStringLiteral("dbgSelecionaTipoPrato"))->editButtonClick();
        if (sobrepor)
            f.findChild<QRadioButton *>(QStringLiteral("rdbSobrepor"))->setChecked(true);
        // Counting the calls first lets mid() cut away those made by fill(), leaving only what the
        // confirm click causes.
        const qsizetype before = m_server->methods().size();
        // The answer must be waiting before the click, because the question appears and is
        // answered inside it.
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // the whole form is checked again before the one call that changes data
        QCOMPARE(m_server->methods().mid(before),
                 (QStringList{"getCardapioData", "GetIniCiclo", "GetVdFinCiclo", "SetCopiaCardapio"}));
        // The seven parameters are branch, service, cycle, pattern, the dates packet, the
        // substitution packet and the mode, which is "a" for adding and "s" for overwriting.
        const QJsonArray p = m_server->lastCall(QStringLiteral("SetCopiaCardapio"))->params;
        QCOMPARE(p.size(), 7);
        QCOMPARE(p.at(0).toString(), QStringLiteral("0001"));
        QCOMPARE(p.at(1).toString(), QStringLiteral("00001"));
        QCOMPARE(p.at(2).toString(), QStringLiteral("00012"));
        QCOMPARE(p.at(3).toString(), QStringLiteral("00001"));
        QCOMPARE(p.at(6).toString(), mode);
        const fsm::Packet datas = fsm::Packet::fromJson(p.at(4).toObject());
        QCOMPARE(datas.rows.size(), 5);
        // Columns are found by name, so the test does not depend on the order in which the packet
        // lists its fields.
        const int day = datas.fieldIndex(QStringLiteral("NRCARDCICLO"));
        QCOMPARE(datas.rows.first().at(day).toString(), QStringLiteral("003"));
        QCOMPARE(datas.rows.last().at(day).toString(), QStringLiteral("007"));
        const fsm::Packet subs = fsm::Packet::fromJson(p.at(5).toObject());
        QCOMPARE(subs.rows.size(), 2);
        const int tipo = subs.fieldIndex(QStringLiteral("CDTIPOPRATCAR"));
        const int col = subs.fieldIndex(QStringLiteral("NRORDCNFMES"));
        const int seq = subs.fieldIndex(QStringLiteral("NRSEQCNFCICLO"));
        QCOMPARE(subs.rows.at(0).at(tipo).toString().trimmed(), QStringLiteral("01"));
        QCOMPARE(subs.rows.at(1).at(tipo).toString().trimmed(), QStringLiteral("02"));
        QCOMPARE(subs.rows.at(1).at(col).toString().trimmed(), QStringLiteral("2"));
        // NRSEQCNFCICLO identifies the cycle's own row and must survive the choice. The menu
        // column beside it was overwritten with the chosen type's 2.
        QCOMPARE(subs.rows.at(1).at(seq).toDouble(), 2.0);
        QCOMPARE(fsm::test::dialogs().texts(), (QStringList{kConfImp, kImpReal}));
        QCOMPARE(fsm::test::dialogs().shown().last().kind, fsm::MsgKind::Information);
        // the screen stays open with what it holds
        QVERIFY(!f.isClosed());
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QStringLiteral("007"));
        QCOMPARE(f.cdsDatas.recordCount(), 5);
        f.Close();
    });
}

// The elaboration screen may have moved on to another cycle since the editor opened: the
// cycle days, the lists and the import are the editor's.
void TestImportacaoCardapio::importsIntoTheEditorsCycle()
{
    // The holder is on 00001/00001 and the screen is opened for 00003/00002. The two pairs differ
    // in every value, and so do the screen's cycle and pattern, so a wrong source or swapped
    // parameters would show.
    m_elab.reset();
    m_elab = std::make_unique<ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
    // The title is copied while the screen exists and is compared after it has closed.
    QString title;
    open([&](TfrmImportacaoCardapio &f) {
        title = f.windowTitle();
        fill(f);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(), (QStringList{kConfImp, kImpReal}));
        f.Close();
    }, QStringLiteral("00003"), QStringLiteral("00002"));
    QCOMPARE(title, QStringLiteral("Importação do Cardápio do Dia para o Ciclo — Ciclo 00003, Padrão 00002"));
    // where each method takes the cycle and the pattern
    const QHash<QString, QPair<int, int>> at{{QStringLiteral("GetIniCiclo"), {0, 1}},
                                             {QStringLiteral("GetVdFinCiclo"), {0, 2}},
                                             {QStringLiteral("GetPratos"), {2, 1}},
                                             {QStringLiteral("SetCopiaCardapio"), {2, 3}}};
    QSet<QString> seen;
    for (const FakeServer::Call &c : m_server->calls()) {
        if (!at.contains(c.method))
            continue;
        seen << c.method;
        QCOMPARE(c.params.at(at.value(c.method).first).toString(), QStringLiteral("00003"));
        QCOMPARE(c.params.at(at.value(c.method).second).toString(), QStringLiteral("00002"));
    }
    // Without this check the loop would also pass if one of the methods had never been called.
    QCOMPARE(seen.size(), at.size());
    QCOMPARE(changing(), QStringList{QStringLiteral("SetCopiaCardapio")});
}

void TestImportacaoCardapio::answeringNoSendsNothing()
{
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        fsm::test::dialogs().answer(fsm::mrNo);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Only the question may appear. A success or error text after "no" would mean that the
        // import had gone on.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{kConfImp});
        QVERIFY(!f.isClosed());
        f.Close();
    });
    QCOMPARE(changing(), QStringList());
}

void TestImportacaoCardapio::serverErrorIsNoSuccess()
{
    // Replaces the default success for this one method. The calls before it keep their normal
    // answers, so the error can come only from the import itself.
    m_server->answer(QStringLiteral("SetCopiaCardapio"), FakeServer::error(QStringLiteral("Ciclo 00012 não cadastrado.")));
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // The server's text is shown unchanged in place of the success message.
        QCOMPARE(fsm::test::dialogs().texts(), (QStringList{kConfImp, QStringLiteral("Ciclo 00012 não cadastrado.")}));
        QVERIFY(!f.isClosed());
        f.Close();
    });
    // The failed import was sent once and not tried again.
    QCOMPARE(changing(), QStringList{QStringLiteral("SetCopiaCardapio")});
}

void TestImportacaoCardapio::resultShownWithTheIndicatorOff_data()
{
    QTest::addColumn<QString>("refusal");   // empty: the server imports
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("kind");
    QTest::newRow("imported") << QString() << kImpReal << int(fsm::MsgKind::Information);
    QTest::newRow("refused") << QStringLiteral("Ciclo 00012 bloqueado por outro operador.")
                             << QStringLiteral("Ciclo 00012 bloqueado por outro operador.") << int(fsm::MsgKind::Error);
}

// The busy indicator shows while the server imports and is gone when its answer is shown.
void TestImportacaoCardapio::resultShownWithTheIndicatorOff()
{
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    QFETCH(int, kind);
    bool busyWhileImporting = false;
    // The flag is captured by reference and written while the call is being answered, the only
    // moment at which the indicator can be observed from the server's side.
    m_server->on(QStringLiteral("SetCopiaCardapio"), [&](const FakeServer::Call &) {
        busyWhileImporting = fsm::isShowAviActive();
        return refusal.isEmpty() ? FakeServer::ok(QJsonValue(10)) : FakeServer::error(refusal);
    });
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QVERIFY(!fsm::isShowAviActive());
        f.Close();
    });
    // Without this check the test would also pass if the indicator had never been switched on.
    QVERIFY(busyWhileImporting);
    const auto messages = fsm::test::dialogs().shown();
    // Exactly two dialogs are expected, the question and the outcome, so last() is certain to be
    // the server's answer.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last().text, shown);
    QCOMPARE(int(messages.last().kind), kind);
    // Each recorded message keeps the indicator's state from the moment it was shown. The check
    // after the click sees only the final state and would miss an indicator switched off too late.
    QVERIFY2(!messages.last().busy, "the answer was shown under the busy indicator");
}

void TestImportacaoCardapio::confirmReloadsListsOfAnotherPeriod()
{
    open([&](TfrmImportacaoCardapio &f) {
        fill(f);   // lists for days 3 to 7
        // Changing only the last date leaves the first day 003 in place, so the new last day
        // becomes 3 + 2 = 5 while the loaded lists still reach day 7.
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(march(5));
        // No answer is queued, because the question must not be asked yet. The user has to see the
        // new lists before confirming them.
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // nothing imported from the old lists: they are loaded for the new period first
        QCOMPARE(changing(), QStringList());
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), QStringLiteral("005"));
        const auto loads = m_server->callsOf(QStringLiteral("GetPratos"));
        // One load from fill() and one from confirming. The second must carry the new last date
        // and last day.
        QCOMPARE(loads.size(), 2);
        QCOMPARE(loads.last().params.at(4).toString(), QStringLiteral("2027-03-05"));
        QCOMPARE(loads.last().params.at(6).toInt(), 5);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error).size(), 1);
        QVERIFY(fsm::test::dialogs().texts(fsm::MsgKind::Error).first().startsWith(QStringLiteral("O período mudou")));
        fsm::test::dialogs().reset();
        // The second click finds lists that match the period, so it asks, imports once and loads
        // nothing more.
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(changing(), QStringList{QStringLiteral("SetCopiaCardapio")});
        QCOMPARE(m_server->callsOf(QStringLiteral("GetPratos")).size(), 2);
        f.Close();
    });
}

void TestImportacaoCardapio::realServerImportsTheMenus()
{
    // The holder goes before the fake, in the same order as in cleanup().
    m_elab.reset();
    m_server.reset();   // connections made from here on talk HTTP
    RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // a source service with menus on at least three consecutive dates of a month
    const auto sources = real.rows(QStringLiteral(
        "SELECT C.CDFILIAL, C.CDSERVFILI, C.DTCARDAPIO FROM CARDAPIO C "
        "WHERE EXISTS (SELECT 1 FROM CARDAPIO D WHERE D.CDFILIAL = C.CDFILIAL AND D.CDSERVFILI = C.CDSERVFILI "
        "              AND D.DTCARDAPIO = DATE(C.DTCARDAPIO, '+2 day')) "
        "  AND STRFTIME('%d', C.DTCARDAPIO) <= '20' "
        "ORDER BY C.CDFILIAL, C.CDSERVFILI, C.DTCARDAPIO LIMIT 1"));
    QVERIFY(!sources.isEmpty());
    const QString branch = sources.first().at(0).toString();
    const QString service = sources.first().at(1).toString();
    // The stored date may carry a time, so only its first ten characters, the ISO date, are
    // parsed.
    const QDate ini = QDate::fromString(sources.first().at(2).toString().left(10), Qt::ISODate);
    const QDate fin = ini.addDays(2);
    // Fourteen days leave room for the period: in a cycle that runs through the weekdays in order,
    // the wanted weekday comes within the first seven days, and two more days still fit.
    const auto cycles = real.rows(QStringLiteral("SELECT CDCARDCICLO, CDSERVPADR FROM CARDADIA GROUP BY CDCARDCICLO, CDSERVPADR "
                                                 "HAVING COUNT(*) >= 14 ORDER BY CDCARDCICLO, CDSERVPADR"));
    QVERIFY(!cycles.isEmpty());
    const QString ciclo = cycles.first().at(0).toString();
    const QString padrao = cycles.first().at(1).toString();
    // the first cycle day that falls on the weekday of the first date
    const QString first = real.value(QStringLiteral("SELECT MIN(NRCARDCICLO) FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                                    "AND NRDIASEMCICLO = ?"),
                                     {ciclo, padrao, weekdayOf(ini)}).toString();
    QVERIFY(!first.isEmpty());
    const int firstDay = first.toInt();

    // Created only after the fake is gone and the real server is running, with the same cycle and
    // pattern that the screen is opened for.
    m_elab = std::make_unique<ElabHolder>(ciclo, padrao);
    open([&](TfrmImportacaoCardapio &f) {
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtOrigemFilial")), branch);
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdServicoOrigem")), service);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteIniCardapio"))->setDate(ini);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteFinCardapio"))->setDate(fin);
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QString::number(firstDay));
        // No message up to here means that branch, service and first day were all accepted, so a
        // failure later on belongs to the import.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList());
        // Three dates take three consecutive cycle days, so the last one is the first plus 2.
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtFinCiclo"))->text(), dayText(firstDay + 2));
        QCOMPARE(f.cdsDatas.recordCount(), 3);
        QVERIFY(f.cdsSubsTipoPrato.recordCount() > 0);
        f.findChild<QRadioButton *>(QStringLiteral("rdbSobrepor"))->setChecked(true);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(), (QStringList{kConfImp, kImpReal}));
        f.Close();
    }, ciclo, padrao);
    // the cycle day of the first date now holds the dishes of that date's menu
    const auto imported = real.rows(QStringLiteral("SELECT CDPRATO FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                                   "AND NRCARDCICLO = ? ORDER BY CDPRATO"),
                                    {ciclo, padrao, first});
    // The date is bound exactly as it was read, not as the parsed QDate, so that it equals the
    // stored value with any time part.
    const auto menu = real.rows(QStringLiteral("SELECT CDPRATO FROM CARDAPIO WHERE CDFILIAL = ? AND CDSERVFILI = ? AND "
                                               "DTCARDAPIO = ? ORDER BY CDPRATO"),
                                {branch, service, sources.first().at(2)});
    // An empty menu would let the loop below pass without comparing anything.
    QVERIFY(!menu.isEmpty());
    // Every dish of the menu must be in the cycle day, but the cycle day may hold more; this is a
    // subset check and not an equality.
    for (const auto &r : menu)
        QVERIFY2(imported.contains(r), qPrintable(r.first().toString()));
    QCOMPARE(m_elab->count(), QString());
    // The holder is released while the local server object still exists. Left to cleanup(), it
    // would outlive that server.
    m_elab.reset();
}

// The class has Q_OBJECT and is declared in a .cpp file, so the generated .moc must be included
// after its declaration, or its slots and meta-object would be missing at link time.
FSM_TEST_MAIN(TestImportacaoCardapio)
#include "tst_cli_pla10119.moc"
