// The cycle-day list of the platform that the day-range screens share: the weekday names,
// the normalisation of a typed day, the exact lookup and the load of the server's answer.

#include "support/fakeserver.h"
#include "support/testmain.h"

#include "platform/services/cycledays.h"
#include "platform/services/errors.h"

#include <QLineEdit>

using fsm::test::FakeServer;

namespace {
// Builds a server answer of n cycle days, with the day code as three-digit text and the weekday as
// a number from 1 to 7.
fsm::Packet days(int n)
{
    fsm::Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::String, 3);
    p.addField(QStringLiteral("NRDIASEMCICLO"), fsm::FieldType::Float);
    // The weekday starts again after seven days: day 7 gives 6 % 7 + 1 = 7, and day 8 gives 7 % 7
    // + 1 = 1. The tests below rely on day "001" being a Sunday.
    for (int d = 1; d <= n; ++d)
        p.rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), double((d - 1) % 7 + 1)});
    return p;
}
}

// The weekday and normalisation tests call plain functions with table rows, while the lookup and
// load tests feed hand-made packets through FakeServer into a local DataSet. No list is shared
// between tests. The dialog recorder is shared, so init clears it and the error texts compared
// later come from the running test alone.
class TestCycleDays : public QObject {
    Q_OBJECT
private slots:
    void init() { fsm::test::dialogs().reset(); }
    void weekday_data();
    void weekday();
    void normalize_data();
    void normalize();
    void lookupIsExact_data();
    void lookupIsExact();
    void loadKeepsTheWeekdayNames();
    void failedLoadLeavesTheListAsItWas();
};

void TestCycleDays::weekday_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName");
    QTest::newRow("1 is Sunday") << QVariant(1.0) << "Domingo" << "Dom";
    QTest::newRow("3") << QVariant(3.0) << "Terça" << "Ter";
    QTest::newRow("7 is Saturday") << QVariant(7.0) << "Sábado" << "Sáb";
    QTest::newRow("as text") << QVariant(QStringLiteral("4")) << "Quarta" << "Qua";
    QTest::newRow("null") << QVariant() << "" << "";
    // The first value past Saturday gives empty names, just as null does, and raises no error.
    QTest::newRow("out of range") << QVariant(8.0) << "" << "";
}

void TestCycleDays::weekday()
{
    QFETCH(QVariant, value);
    QFETCH(QString, name);
    QFETCH(QString, shortName);
    QCOMPARE(fsm::CycleWeekdayText(value), name);
    QCOMPARE(fsm::CycleWeekdayShort(value), shortName);
}

void TestCycleDays::normalize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("number");
    QTest::newRow("one digit") << "7" << "007" << 7;
    QTest::newRow("two digits, blanks") << " 12 " << "012" << 12;
    QTest::newRow("whole") << "123" << "123" << 123;
    QTest::newRow("empty stays empty") << "" << "" << 0;
    // Padding does not look at the characters, so "a" becomes "00a". It is the conversion to a
    // number that turns such a day into 0.
    QTest::newRow("not a number") << "a" << "00a" << 0;
}

void TestCycleDays::normalize()
{
    QFETCH(QString, typed);
    QFETCH(QString, day);
    QFETCH(int, number);
    QCOMPARE(fsm::NormalizeCycleDay(typed), day);
    // Takes the expected day, not the typed text, so the conversion is tested on the padded form.
    QCOMPARE(fsm::CycleDayNumber(day), number);
}

void TestCycleDays::lookupIsExact_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("found");
    QTest::newRow("padded and found") << "5" << "005" << true;
    QTest::newRow("last day") << "012" << "012" << true;
    QTest::newRow("past the last day") << "13" << "013" << false;
    // "00" is padded to "000" before the search. It must not settle on "001" or another day that
    // begins with the same digits.
    QTest::newRow("no partial match") << "00" << "000" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TestCycleDays::lookupIsExact()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, found);
    fsm::DataSet ds;
    fsm::LoadCycleDays(ds, FakeServer::ok(days(12)));
    // Starting on day 012 makes the cursor check below meaningful: finding "005" has to move the
    // list, and a failed search has to leave it on 012.
    ds.last();
    QLineEdit edit;
    edit.setText(typed);
    QCOMPARE(fsm::CheckCycleDay(&edit, ds), found);
    // The lookup also writes the padded day back into the edit, even when the day is not found:
    // "13" becomes "013".
    QCOMPARE(edit.text(), shown);
    // found: the list stands on the day; not found: it stays where it was
    QCOMPARE(ds.asString(QStringLiteral("NRCARDCICLO")), found ? shown : QStringLiteral("012"));
    QCOMPARE(fsm::CycleLastDay(ds), 12);
}

void TestCycleDays::loadKeepsTheWeekdayNames()
{
    fsm::DataSet ds;
    // Setup alone prepares the list without opening it; the load is what makes it hold days.
    fsm::SetupCycleDays(ds);
    QVERIFY(!ds.active());
    QVERIFY(!fsm::LocateCycleDay(ds, QStringLiteral("001")));   // a closed list holds no day
    QCOMPARE(fsm::CycleLastDay(ds), 0);
    fsm::LoadCycleDays(ds, FakeServer::ok(days(8)));
    QCOMPARE(ds.recordCount(), 8);
    QCOMPARE(ds.fieldDef(QStringLiteral("NRCARDCICLO")).label, QStringLiteral("Nº do Ciclo"));
    QCOMPARE(ds.fieldDef(QStringLiteral("NRDIASEMCICLO")).label, QStringLiteral("Dia"));
    QCOMPARE(ds.displayText(QStringLiteral("NRDIASEMCICLO")), QStringLiteral("Domingo"));
    // Record numbers count from zero here: 7 is the eighth row, day 008, a Sunday again, and 6 is
    // day 007, a Saturday.
    ds.setRecNo(7);
    QCOMPARE(ds.displayText(QStringLiteral("NRDIASEMCICLO")), QStringLiteral("Domingo"));
    ds.setRecNo(6);
    QCOMPARE(ds.displayText(QStringLiteral("NRDIASEMCICLO")), QStringLiteral("Sábado"));
    // a reload replaces the rows and keeps the presentation
    fsm::LoadCycleDays(ds, FakeServer::ok(days(3)));
    QCOMPARE(ds.recordCount(), 3);
    // Row index 1 is day 002, so weekday 2 must still show as a name after the second load.
    QCOMPARE(ds.displayTextAt(1, ds.fieldIndex(QStringLiteral("NRDIASEMCICLO"))), QStringLiteral("Segunda"));
}

void TestCycleDays::failedLoadLeavesTheListAsItWas()
{
    fsm::DataSet ds;
    fsm::LoadCycleDays(ds, FakeServer::ok(days(4)));
    // An error answer is shown to the user with the server's own text and then thrown as EAbort,
    // so the caller stops without a message of its own.
    QVERIFY_THROWS_EXCEPTION(fsm::EAbort, fsm::LoadCycleDays(ds, FakeServer::error(QStringLiteral("Ciclo 00099 não cadastrado."))));
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({QStringLiteral("Ciclo 00099 não cadastrado.")}));
    QCOMPARE(ds.recordCount(), 4);

    // A successful answer with the wrong columns: it has neither of the cycle-day fields. It must
    // be refused before the four loaded rows are replaced, and as a UserError instead of an
    // EAbort.
    fsm::Packet wrong;
    wrong.addField(QStringLiteral("CDPRATO"), fsm::FieldType::String, 10);
    QVERIFY_THROWS_EXCEPTION(fsm::UserError, fsm::LoadCycleDays(ds, FakeServer::ok(wrong)));
    QCOMPARE(ds.recordCount(), 4);
}

FSM_TEST_MAIN(TestCycleDays)
#include "tst_cycledays.moc"
