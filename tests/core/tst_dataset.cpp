// The client dataset: cursor, editing, change log, indexes, locate and filters.
#include "core/dataset.h"

#include <QDate>
#include <QtTest>

using namespace fsm;

namespace {

// A small cache of cycle cells: day, dish type, dish, name, percentage, date.
Packet cells()
{
    // The rows are loaded out of key order, with one null percentage (002.02), one null date
    // (010.01) and dish 0000000012 in two rows. The expected strings in the tests below are worked
    // out from these six rows, so changing a value here means tracing them again.
    Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
    p.addField(QStringLiteral("CDTIPOPRAT"), FieldType::String, 2);
    p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
    p.addField(QStringLiteral("NMPRATO"), FieldType::String, 40);
    p.addField(QStringLiteral("VRPERC"), FieldType::Float);
    p.addField(QStringLiteral("DTCARD"), FieldType::Date);
    // A Row is positional: the values go in the same order as the addField calls above. perc and
    // date are plain Values, so that Value() can stand for null.
    auto row = [&](const char *day, const char *type, const char *dish, const QString &name, Value perc, Value date) {
        p.rows.append(Row{QString::fromLatin1(day), QString::fromLatin1(type), QString::fromLatin1(dish), name, perc, date});
    };
    row("002", "01", "0000000012", QStringLiteral("ARROZ BRANCO"), 100.0, QDate(2026, 1, 2));
    row("001", "02", "0000000030", QStringLiteral("Feijão Preto"), 80.0, QDate(2026, 1, 1));
    row("001", "01", "0000000012", QStringLiteral("ARROZ BRANCO"), 100.0, QDate(2026, 1, 1));
    row("003", "03", "0000000044", QStringLiteral("PÃO D'ÁGUA"), 50.5, QDate(2026, 1, 3));
    row("002", "02", "0000000031", QStringLiteral("feijão carioca"), Value(), QDate(2026, 1, 2));
    row("010", "01", "0000000013", QStringLiteral("ARROZ INTEGRAL"), 25.0, Value());
    return p;
}

// Reads one field from all visible rows, in the current order, through valueAt and so without
// moving the cursor.
QStringList column(DataSet &ds, const QString &field)
{
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, ds.fieldIndex(field)).toString();
    return out;
}

// Visible rows as "day.type" keys.
QString keys(DataSet &ds)
{
    // Columns 0 and 1 are taken by position, so this fits only a dataset whose first two fields
    // are day and type, as in cells(). The cursor stays put, and several tests check recNo() right
    // after calling it.
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, 0).toString() + QLatin1Char('.') + ds.valueAt(i, 1).toString();
    return out.join(QLatin1Char(' '));
}

// Same key form as keys(), but for a raw row out of a packet or a change, where there is no
// DataSet to ask. The row needs at least two values.
QString rowKey(const Row &r)
{
    return r[0].toString() + QLatin1Char('.') + r[1].toString();
}

// The delta as "I(key,name) M(key,old>new) D(key,name)".
QString describe(const Packet &delta)
{
    QStringList out;
    for (const Change &c : delta.changes) {
        switch (c.op) {
        case Change::Insert:
            // An insert has no earlier row, so both key and name come from the new one.
            out << QStringLiteral("I(%1,%2)").arg(rowKey(c.row), c.row[3].toString());
            break;
        case Change::Modify:
            // The key comes from the old row, since that is what identifies the record before the
            // edit. Only the name is shown as a pair; a change in another field would appear as
            // the same name twice.
            out << QStringLiteral("M(%1,%2>%3)").arg(rowKey(c.old), c.old[3].toString(), c.row[3].toString());
            break;
        case Change::Delete:
            out << QStringLiteral("D(%1,%2)").arg(rowKey(c.old), c.old[3].toString());
            break;
        }
    }
    return out.join(QLatin1Char(' '));
}

// Moves the cursor to the row with this "day.type" key and returns whether it was found. The key
// must contain a dot, as k[1] is read without a check.
bool locateKey(DataSet &ds, const QString &key)
{
    const QStringList k = key.split(QLatin1Char('.'));
    return ds.locate(QStringLiteral("NRCARDCICLO;CDTIPOPRAT"), {k[0], k[1]});
}

// Runs "a:009.09=NAME | e:001.01=NAME | d:001.01 | i:001.01=NAME" (i inserts before the row).
void replay(DataSet &ds, const QString &script)
{
    // An empty script yields no steps and leaves the dataset as loaded. A step between bars must
    // not be blank, because its first character is read at once. The QVERIFY2 and QFAIL below
    // return from replay only, so after a failed step the calling test goes on, though it is
    // already marked as failed.
    for (const QString &stepText : script.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString step = stepText.trimmed();
        const QChar op = step[0];
        const QString arg = step.mid(2);
        const QString key = arg.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a name may itself contain one, but not
        // a bar, which ends the step.
        const QString name = arg.section(QLatin1Char('='), 1);
        if (op == QLatin1Char('a') || op == QLatin1Char('i')) {
            // insert() works relative to the current row, so the cursor must first go to the row
            // after the @ sign. append() needs no such position.
            if (op == QLatin1Char('i'))
                QVERIFY2(locateKey(ds, key.section(QLatin1Char('@'), 1)), qPrintable(step));
            op == QLatin1Char('a') ? ds.append() : ds.insert();
            // The part before the @ sign is the key of the new row: "008.08" in the example above.
            // An "a" step has no @ sign, so its whole key is used.
            const QString newKey = key.section(QLatin1Char('@'), 0, 0);
            ds.setValue(QStringLiteral("NRCARDCICLO"), newKey.section(QLatin1Char('.'), 0, 0));
            ds.setValue(QStringLiteral("CDTIPOPRAT"), newKey.section(QLatin1Char('.'), 1, 1));
            ds.setValue(QStringLiteral("CDPRATO"), QStringLiteral("0000000099"));
            ds.setValue(QStringLiteral("NMPRATO"), name);
            ds.post();
        } else if (op == QLatin1Char('e')) {
            // edit() and remove() act on the current row, so the row has to be located first.
            QVERIFY2(locateKey(ds, key), qPrintable(step));
            ds.edit();
            ds.setValue(QStringLiteral("NMPRATO"), name);
            ds.post();
        } else if (op == QLatin1Char('d')) {
            QVERIFY2(locateKey(ds, key), qPrintable(step));
            ds.remove();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

// Writes each notification as one word into a log, so a test can compare both which calls came and
// in what order. Scroll entries take recNo() at the moment of the call, and row entries take the
// position passed in.
struct Recorder : DataSet::Observer {
    QStringList log;
    void dataSetReset(DataSet &) override { log << QStringLiteral("reset"); }
    void dataSetRowChanged(DataSet &, int pos) override { log << QStringLiteral("row%1").arg(pos); }
    void dataSetScrolled(DataSet &ds) override { log << QStringLiteral("scroll%1").arg(ds.recNo()); }
    void dataSetStateChanged(DataSet &) override { log << QStringLiteral("state"); }
    void dataSetRowInserted(DataSet &, int pos) override { log << QStringLiteral("ins%1").arg(pos); }
    void dataSetRowRemoved(DataSet &, int pos) override { log << QStringLiteral("del%1").arg(pos); }
};
} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot without it. Every test builds its own DataSet, so none depends on what another one
// left behind; only the default locale is shared.
class TstDataSet : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. Expected texts such as "02/01/2026", "12,5" and "1.234,50000"
    // are in Brazilian form, so they must not depend on the locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void loadAndWalk()
    {
        DataSet ds(QStringLiteral("cdsCache"));
        QVERIFY(!ds.active());
        ds.loadPacket(cells());
        QVERIFY(ds.active());
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.recNo(), 0);
        QVERIFY(ds.bof());
        QStringList seen;
        // eof() becomes true only when next() is called on the last row, and the cursor then stays
        // on that row. That is why recNo() is 5 after the loop and not 6, and why prior() goes to
        // 4.
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.asString(QStringLiteral("cdprato"));
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen.first(), QStringLiteral("0000000012"));
        QCOMPARE(seen.last(), QStringLiteral("0000000013"));
        QCOMPARE(ds.recNo(), 5);
        ds.prior();
        QVERIFY(!ds.eof());
        QCOMPARE(ds.recNo(), 4);
        // A null float reads as 0.0, so only isNull can tell a missing value from a real zero.
        QVERIFY(ds.isNull(QStringLiteral("VRPERC")));
        QCOMPARE(ds.asFloat(QStringLiteral("VRPERC")), 0.0);
        ds.first();
        QCOMPARE(ds.asDate(QStringLiteral("DTCARD")), QDate(2026, 1, 2));
        QCOMPARE(ds.asString(QStringLiteral("DTCARD")), QStringLiteral("02/01/2026"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.value(QStringLiteral("NOPE")));
        // The field exists, but the dataset is in Browse state. Values can be set only after
        // edit(), insert() or append().
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setValue(QStringLiteral("CDPRATO"), QStringLiteral("x")));
    }

    // --- filters

    void filter_data()
    {
        // The expected column lists the visible rows in loaded order, as given by keys().
        QTest::addColumn<QString>("expr");
        QTest::addColumn<bool>("ci");
        QTest::addColumn<QString>("expected");
        const QString all = QStringLiteral("002.01 001.02 001.01 003.03 002.02 010.01");
        QTest::newRow("like prefix") << "NMPRATO LIKE 'ARROZ%'" << false << "002.01 001.01 010.01";
        QTest::newRow("like prefix case") << "NMPRATO LIKE 'arroz%'" << false << "";
        QTest::newRow("like prefix ci") << "NMPRATO LIKE 'arroz%'" << true << "002.01 001.01 010.01";
        QTest::newRow("like suffix") << "NMPRATO LIKE '%Preto'" << false << "001.02";
        // Without the case option "ão" does not match the "ÃO" of 003.03. The next row turns the
        // option on and gets it, so case folding has to cover accented letters too.
        QTest::newRow("like contains") << "NMPRATO LIKE '%ão%'" << false << "001.02 002.02";
        QTest::newRow("like contains ci") << "NMPRATO LIKE '%ÃO%'" << true << "001.02 003.03 002.02";
        QTest::newRow("like underscore") << "NMPRATO LIKE '_RROZ B%'" << false << "002.01 001.01";
        // The pattern must cover the whole text: "ARROZ_" asks for exactly six characters, and no
        // name is that short.
        QTest::newRow("like underscore is one char") << "NMPRATO LIKE 'ARROZ_'" << false << "";
        QTest::newRow("like underscore end") << "CDPRATO LIKE '000000001_'" << false << "002.01 001.01 010.01";
        // With no wildcard, LIKE compares the whole text, so "ARROZ" does not find "ARROZ BRANCO".
        QTest::newRow("like exact") << "NMPRATO LIKE 'ARROZ'" << false << "";
        QTest::newRow("like exact match") << "NMPRATO LIKE 'ARROZ BRANCO'" << false << "002.01 001.01";
        QTest::newRow("like exact ci") << "NMPRATO LIKE 'feijão preto'" << true << "001.02";
        // Here the pattern ends with a name, not a name with the pattern. The text after the
        // percent sign is longer than any name in the table, so nothing may match.
        QTest::newRow("like suffix longer than the texts") << "NMPRATO LIKE '%MUITO MAIS LONGO QUE ARROZ BRANCO'" << false << "";
        QTest::newRow("like prefix under AND") << "CDTIPOPRAT = '01' AND NMPRATO LIKE 'ARROZ B%'" << false << "002.01 001.01";
        QTest::newRow("like general") << "NMPRATO LIKE 'A%R%L'" << false << "010.01";
        // The first percent sign must be able to give characters back. In "ARROZ BRANCO" it has to
        // stop before the O of ARROZ, so that the last O is left for the end of the pattern.
        // "ARROZ INTEGRAL" has one O only and fails.
        QTest::newRow("like backtrack") << "NMPRATO LIKE '%O%O'" << false << "002.01 001.01";
        QTest::newRow("not like") << "NMPRATO NOT LIKE 'ARROZ%'" << false << "001.02 003.03 002.02";
        // Two quotes inside a quoted value stand for one quote, so the value compared is PÃO
        // D'ÁGUA.
        QTest::newRow("quote") << "NMPRATO = 'PÃO D''ÁGUA'" << false << "003.03";
        QTest::newRow("equal text ci") << "nmprato = 'arroz integral'" << true << "010.01";
        QTest::newRow("equal text case") << "NMPRATO = 'arroz integral'" << false << "";
        QTest::newRow("number ge") << "VRPERC >= 80" << false << "002.01 001.02 001.01";
        // The bound is exclusive, so 50.5 itself is left out, and the null percentage of 002.02
        // does not count as less than 50.5. Numbers in filters are written with a decimal point,
        // whatever the locale.
        QTest::newRow("number lt decimal") << "VRPERC < 50.5" << false << "010.01";
        QTest::newRow("number le decimal") << "VRPERC <= 50.5" << false << "003.03 010.01";
        // A null counts as different from 100, so 002.02 stays visible. This is unlike SQL, where
        // a comparison with null drops the row.
        QTest::newRow("ne keeps null") << "VRPERC <> 100" << false << "001.02 003.03 002.02 010.01";
        QTest::newRow("is null") << "VRPERC IS NULL" << false << "002.02";
        QTest::newRow("is not null") << "DTCARD IS NOT NULL" << false << "002.01 001.02 001.01 003.03 002.02";
        QTest::newRow("text gt") << "NRCARDCICLO > '002'" << false << "003.03 010.01";
        QTest::newRow("date eq locale") << "DTCARD = '01/01/2026'" << false << "001.02 001.01";
        // Row 010.01 has no date and is left out; null does not satisfy an ordering comparison.
        QTest::newRow("date gt locale") << "DTCARD > '01/01/2026'" << false << "002.01 003.03 002.02";
        QTest::newRow("date iso") << "DTCARD >= '2026-01-03'" << false << "003.03";
        // Tells day-first from month-first reading, which '01/01/2026' cannot do. Read as 2
        // January it leaves the two rows of 1 January; read as 1 February it would keep all five
        // dated rows.
        QTest::newRow("date not day first") << "DTCARD < '02/01/2026'" << false << "001.02 001.01";
        // AND is grouped first, so the three rows of type 01 stay whatever their day, and 001.02
        // joins them. The parentheses in the next case drop 002.01 and 010.01.
        QTest::newRow("and binds tighter") << "CDTIPOPRAT = '01' OR CDTIPOPRAT = '02' AND NRCARDCICLO = '001'" << false
                                          << "002.01 001.02 001.01 010.01";
        QTest::newRow("parentheses") << "(CDTIPOPRAT = '01' OR CDTIPOPRAT = '02') AND NRCARDCICLO = '001'" << false
                                     << "001.02 001.01";
        QTest::newRow("not") << "NOT CDTIPOPRAT = '01'" << false << "001.02 003.03 002.02";
        // NOT applies to the comparison next to it only. Of the rows that are not type 01, just
        // 001.02 has more than 60. Were NOT to cover the whole AND, 003.03, 002.02 and 010.01
        // would show as well.
        QTest::newRow("not binds tighter than and") << "NOT CDTIPOPRAT = '01' AND VRPERC > 60" << false << "001.02";
        QTest::newRow("not group") << "NOT (CDTIPOPRAT = '01' OR VRPERC IS NULL)" << false << "001.02 003.03";
        QTest::newRow("in") << "CDTIPOPRAT IN ('02', '03')" << false << "001.02 003.03 002.02";
        // Keywords and field names are accepted in any case even with the case option off; the
        // option concerns the compared values.
        QTest::newRow("keywords any case") << "cdtipoprat = '03' or vrperc is null" << false << "003.03 002.02";
        QTest::newRow("bracketed name") << "[CDTIPOPRAT] = '03'" << false << "003.03";
        // An empty expression hides nothing, even while filtering is switched on.
        QTest::newRow("empty") << "" << false << all;
    }
    void filter()
    {
        QFETCH(QString, expr);
        QFETCH(bool, ci);
        QFETCH(QString, expected);
        DataSet ds;
        ds.loadPacket(cells());
        ds.setFilterCaseInsensitive(ci);
        ds.setFilter(expr);
        ds.setFiltered(true);
        QCOMPARE(keys(ds), expected);
        // Positions count visible rows: the cursor is at 0 even when the first loaded row is
        // hidden, and at -1 when no row is left.
        QCOMPARE(ds.recNo(), expected.isEmpty() ? -1 : 0);
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 6);
    }

    void badFilter_data()
    {
        // Each of these texts must make setFilter throw. The test then checks that the filter that
        // was active before is still in force.
        QTest::addColumn<QString>("expr");
        QTest::newRow("no value") << "CDPRATO = ";
        QTest::newRow("open quote") << "NMPRATO = 'ARROZ";
        QTest::newRow("unknown field") << "NMPRATOX = 'A'";
        QTest::newRow("open paren") << "(CDTIPOPRAT = '01'";
        QTest::newRow("stray paren") << "CDTIPOPRAT = '01')";
        // Well formed as a date, but February has no 31st day, so the value cannot be converted
        // for a Date field.
        QTest::newRow("bad date") << "DTCARD = '31/02/2026'";
        QTest::newRow("like number") << "NMPRATO LIKE 5";
        QTest::newRow("dangling and") << "CDTIPOPRAT = '01' AND";
        QTest::newRow("double equals") << "CDTIPOPRAT == '01'";
        QTest::newRow("text for number") << "VRPERC > 'abc'";
        QTest::newRow("junk") << "CDTIPOPRAT = '01' #";
        // The parentheses balance and the comparison is valid, so the depth alone is the reason to
        // reject it. The next case reaches the same depth with NOT, which nests without any
        // parentheses.
        QTest::newRow("nested too deep") << QString(200, QLatin1Char('(')) + "CDTIPOPRAT = '01'" + QString(200, QLatin1Char(')'));
        QTest::newRow("NOT nested too deep") << QString("NOT ").repeated(200) + "CDTIPOPRAT = '01'";
    }
    void badFilter()
    {
        QFETCH(QString, expr);
        DataSet ds;
        ds.loadPacket(cells());
        // A working filter comes first, so there is something to lose: three of the six rows are
        // visible.
        ds.setFilter(QStringLiteral("CDTIPOPRAT = '01'"));
        ds.setFiltered(true);
        QCOMPARE(ds.recordCount(), 3);
        try {
            ds.setFilter(expr);
            // Reached only if setFilter accepted the bad text.
            QFAIL("no error");
        } catch (const DataSetError &e) {
            // The message has to quote the complete expression, so that whoever reads it can tell
            // which filter failed.
            QVERIFY2(QString::fromUtf8(e.what()).contains(expr), e.what());
        }
        QCOMPARE(ds.filter(), QStringLiteral("CDTIPOPRAT = '01'"));
        QVERIFY(ds.filtered());
        // The text, the switch and the visible rows must all be as before; a failed setFilter may
        // not leave a half-applied filter.
        QCOMPARE(keys(ds), QStringLiteral("002.01 001.01 010.01"));
    }

    void filterKeepsPostedRowsInStep()
    {
        DataSet ds;
        ds.loadPacket(cells());
        ds.setFilter(QStringLiteral("CDTIPOPRAT = '01'"));
        ds.setFiltered(true);
        ds.first();
        ds.edit();
        ds.setValue(QStringLiteral("CDTIPOPRAT"), QStringLiteral("05"));
        // post() applies the filter again to the posted row. 002.01 has become 002.05, no longer
        // matches and leaves the view at once.
        ds.post();
        QCOMPARE(keys(ds), QStringLiteral("001.01 010.01"));
        ds.append();
        ds.setValue(QStringLiteral("NRCARDCICLO"), QStringLiteral("004"));
        ds.setValue(QStringLiteral("CDTIPOPRAT"), QStringLiteral("01"));
        ds.post();
        QCOMPARE(keys(ds), QStringLiteral("001.01 010.01 004.01"));
        // The new row has type 01, so it passes the filter, and it is current at visible position
        // 2. With the filter off there are seven rows: six loaded, one of them edited, plus this
        // one.
        QCOMPARE(ds.recNo(), 2);
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 7);
        QCOMPARE(ds.data().rows.size(), 7);
    }

    // Screens build filters from a field's text: "DTCARDAPIO = '" + asString + "'".
    void filterFromFieldTexts()
    {
        Packet p;
        p.addField(QStringLiteral("DTCARDAPIO"), FieldType::DateTime);
        p.addField(QStringLiteral("NRCARDCICLO"), FieldType::Float);
        // Two rows share the day and differ in time only, so a comparison by date alone would find
        // both and break the count of 1 below.
        p.rows.append(Row{QDateTime(QDate(2026, 3, 2), QTime(0, 0)), 5.0});
        p.rows.append(Row{QDateTime(QDate(2026, 3, 2), QTime(10, 30)), 6.0});
        p.rows.append(Row{QDateTime(QDate(2026, 3, 3), QTime(0, 0)), 5.0});
        DataSet ds;
        ds.loadPacket(p);
        ds.setFiltered(true);
        for (int row : {0, 1}) {
            // The filter of the previous round must be off before setRecNo, since positions refer
            // to visible rows. With it on, row 1 would not exist.
            ds.setFiltered(false);
            ds.setRecNo(row);
            const QString text = ds.asString(QStringLiteral("DTCARDAPIO"));
            // The text that asString gives must read back as the same moment. For row 0 it has to
            // mean midnight exactly, and for row 1 it must keep the 10:30.
            ds.setFilter(QStringLiteral("DTCARDAPIO = ") + quotedFilterText(text));
            ds.setFiltered(true);
            QCOMPARE(ds.recordCount(), 1);
            QCOMPARE(ds.asString(QStringLiteral("DTCARDAPIO")), text);
        }
        // Filtering is still on, so the new text takes effect without another setFiltered call.
        // The quoted '5' is compared as a number with the Float field and finds the first and
        // third rows.
        ds.setFilter(QStringLiteral("NRCARDCICLO ='5'"));
        QCOMPARE(ds.recordCount(), 2);
    }

    // --- change log

    void delta_data()
    {
        // Scripts are in the form replay() reads, results in the form describe() writes.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("modify carries original") << "e:003.03=PAO" << "M(003.03,PÃO D'ÁGUA>PAO)";
        // Changes are folded per row: the old side stays as loaded and the new side is the last
        // post, so the name A in between never shows.
        QTest::newRow("edit twice is one modify") << "e:003.03=A | e:003.03=B" << "M(003.03,PÃO D'ÁGUA>B)";
        // Once the row equals its loaded values again, the change disappears instead of being sent
        // as an empty modify.
        QTest::newRow("edit back is no change") << "e:003.03=A | e:003.03=PÃO D'ÁGUA" << "";
        QTest::newRow("insert then edit is one insert") << "a:009.09=X | e:009.09=Y" << "I(009.09,Y)";
        QTest::newRow("insert then delete is nothing") << "a:009.09=X | d:009.09" << "";
        // The delete carries the loaded name, not NOVO, because the loaded row is the one the
        // receiver of the delta knows.
        QTest::newRow("edit then delete is one delete") << "e:001.01=NOVO | d:001.01" << "D(001.01,ARROZ BRANCO)";
        QTest::newRow("delete") << "d:010.01" << "D(010.01,ARROZ INTEGRAL)";
        // Inserts are listed by row position, not by time: 008.08 was entered second, but it sits
        // before 001.02 and so comes first.
        QTest::newRow("inserts keep their order") << "a:009.09=X | i:008.08@001.02=Y | a:007.07=Z"
                                                  << "I(008.08,Y) I(009.09,X) I(007.07,Z)";
        // Deletes come first, in the order they were made: 002.02 before 003.03, though they were
        // loaded the other way round. The changed and new rows follow by position, so 001.02 comes
        // before the appended 009.09.
        QTest::newRow("mixed") << "d:002.02 | a:009.09=X | e:001.02=Y | e:009.09=W | d:003.03"
                               << "D(002.02,feijão carioca) D(003.03,PÃO D'ÁGUA) M(001.02,Feijão Preto>Y) I(009.09,W)";
    }
    void delta()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        DataSet ds;
        ds.loadPacket(cells());
        replay(ds, script);
        const Packet d = ds.delta();
        QCOMPARE(describe(d), expected);
        // changeCount() counts the folded changes, not the steps: "e:003.03=A | e:003.03=B" gives
        // 1, and an edit that is taken back gives 0.
        QCOMPARE(ds.changeCount(), int(d.changes.size()));
        // the wire form says the same
        QCOMPARE(describe(Packet::fromJsonBytes(d.toJsonBytes())), expected);
        // whatever happened, cancelUpdates gives back the loaded rows in their order
        ds.cancelUpdates();
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(ds.data().rows, cells().rows);
    }

    void modifyCarriesAllOriginalValues()
    {
        DataSet ds;
        ds.loadPacket(cells());
        QVERIFY(locateKey(ds, QStringLiteral("001.02")));
        ds.edit();
        // Text set on a Float field is converted on the way in, with the decimal comma of the
        // locale. The delta below holds the number 12.5, not the text.
        ds.setValue(QStringLiteral("VRPERC"), QStringLiteral("12,5"));
        ds.setValue(QStringLiteral("DTCARD"), QDate(2026, 5, 1));
        ds.post();
        const Packet d = ds.delta();
        QCOMPARE(d.changes.size(), 1);
        // The old side is the complete loaded row, not just the fields that changed. The new side
        // is complete too, so the untouched name is checked in it further down.
        QCOMPARE(d.changes[0].old, cells().rows[1]);
        QCOMPARE(d.changes[0].row[4], QVariant(12.5));
        QCOMPARE(d.changes[0].row[5], QVariant(QDate(2026, 5, 1)));
        QCOMPARE(d.changes[0].row[3], cells().rows[1][3]);
    }

    void cancelUpdatesRestoresOrderUnderIndex()
    {
        DataSet ds;
        ds.loadPacket(cells());
        ds.setIndexFieldNames(QStringLiteral("NMPRATO"));
        // One step of each kind, on different rows, while the index is on. The changed names also
        // move rows in the visible order, so cancelUpdates must bring back the values, the index
        // order and the loaded order under it.
        replay(ds, QStringLiteral("d:001.02 | i:000.00@003.03=AAA | e:010.01=ZZZ | a:011.01=BBB"));
        QCOMPARE(ds.changeCount(), 4);
        ds.cancelUpdates();
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(column(ds, QStringLiteral("NMPRATO")),
                 QStringList({"ARROZ BRANCO", "ARROZ BRANCO", "ARROZ INTEGRAL", "Feijão Preto", "PÃO D'ÁGUA", "feijão carioca"}));
        // Removing the index shows the order beneath it, which must again be the order of the
        // packet.
        ds.setIndexFieldNames(QString());
        QCOMPARE(ds.data().rows, cells().rows);
    }

    void mergeChangeLog()
    {
        DataSet ds;
        ds.loadPacket(cells());
        replay(ds, QStringLiteral("d:002.02 | a:009.09=X | e:001.02=Y"));
        // Taken before the merge, with the edits already in it, to compare with at the end.
        const Packet merged = ds.data();
        ds.mergeChangeLog();
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(ds.delta().changes.isEmpty());
        replay(ds, QStringLiteral("e:009.09=Z | d:001.02"));
        // After the merge the current rows count as the loaded ones. 009.09, an insert until then,
        // is now reported as a modify from X, and the delete of 001.02 carries the merged name Y.
        QCOMPARE(describe(ds.delta()), QStringLiteral("D(001.02,Y) M(009.09,X>Z)"));
        ds.cancelUpdates();
        // cancelUpdates now goes back to the merged rows. The first three steps can no longer be
        // undone, so 002.02 stays deleted.
        QCOMPARE(ds.data().rows, merged.rows);
    }

    void insertGoesBeforeCurrent()
    {
        DataSet ds;
        ds.loadPacket(cells());
        // The second step also aims at 003.03 and so lands between 000.01 and 003.03. The third
        // aims at the first row and becomes the new first row.
        replay(ds, QStringLiteral("i:000.01@003.03=A | i:000.02@003.03=B | i:000.03@002.01=C"));
        QCOMPARE(keys(ds), QStringLiteral("000.03 002.01 001.02 001.01 000.01 000.02 003.03 002.02 010.01"));
    }

    void manyInsertsBeforeTheSameRow()
    {
        DataSet ds;
        ds.loadPacket(cells());
        QStringList expected = {"002.01", "001.02", "001.01"};
        for (int i = 0; i < 30; ++i) {
            // Builds keys from "100.00" to "129.00"; i = 7 gives "107.00". The zero padding keeps
            // them unique and of equal length.
            const QString key = QStringLiteral("1%1.00").arg(i, 2, 10, QLatin1Char('0'));
            replay(ds, QStringLiteral("i:%1@003.03=N").arg(key));
            expected << key;
        }
        // Every insert goes directly before 003.03, hence after those made earlier, so the 30 rows
        // stand in the order they were entered, all within one gap between two loaded rows.
        expected << "003.03" << "002.02" << "010.01";
        QCOMPARE(keys(ds), expected.join(' '));
        QCOMPARE(ds.changeCount(), 30);
        QStringList inserted;
        for (const Change &c : ds.delta().changes)
            inserted << rowKey(c.row);
        // mid(3, 30) skips the three loaded rows ahead of the gap and stops before 003.03. The
        // delta must list the inserts in that same order.
        QCOMPARE(inserted, expected.mid(3, 30));
    }

    // --- indexes

    void indexOrder_data()
    {
        // An options value of -1 means the order is set directly with setIndexFieldNames; any
        // other value goes through a named index with those options.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two fields") << "NRCARDCICLO;CDTIPOPRAT" << -1 << "001.01 001.02 002.01 002.02 003.03 010.01";
        QTest::newRow("two fields reversed") << "CDTIPOPRAT;NRCARDCICLO" << -1 << "001.01 002.01 010.01 001.02 002.02 003.03";
        // 002.01 and 001.01 have the same dish and keep their loaded order, so 002.01 stays first
        // although its day is later.
        QTest::newRow("stable ties") << "CDPRATO" << -1 << "002.01 001.01 010.01 001.02 002.02 003.03";
        QTest::newRow("float, null first") << "VRPERC" << int(DataSet::Ascending) << "002.02 010.01 003.03 001.02 002.01 001.01";
        // The null goes last here, as it goes first when ascending. The two rows with 100 are not
        // swapped: ties keep their loaded order in both directions.
        QTest::newRow("descending") << "VRPERC" << int(DataSet::Descending) << "002.01 001.01 001.02 003.03 010.01 002.02";
        QTest::newRow("date") << "DTCARD;NRCARDCICLO" << int(DataSet::Ascending) << "010.01 001.02 001.01 002.01 002.02 003.03";
        // With case, "feijão carioca" comes after "PÃO D'ÁGUA", since lower-case letters sort
        // behind upper-case ones. Without case, in the next row, it moves ahead of "Feijão Preto",
        // as c comes before P.
        QTest::newRow("text case sensitive") << "NMPRATO" << int(DataSet::Ascending) << "002.01 001.01 010.01 001.02 003.03 002.02";
        QTest::newRow("text case insensitive") << "NMPRATO" << int(DataSet::IndexCaseInsensitive)
                                               << "002.01 001.01 010.01 002.02 001.02 003.03";
    }
    void indexOrder()
    {
        QFETCH(QString, fields);
        QFETCH(int, options);
        QFETCH(QString, expected);
        DataSet ds;
        ds.loadPacket(cells());
        if (options < 0) {
            ds.setIndexFieldNames(fields);
        } else {
            ds.addIndex(QStringLiteral("ix"), fields, options);
            ds.setIndexName(QStringLiteral("ix"));
        }
        QCOMPARE(keys(ds), expected);
        // a reload keeps the order
        ds.loadPacket(cells());
        QCOMPARE(keys(ds), expected);
        // data() gives the rows in the current order
        QStringList dataKeys;
        // data() is a packet of its own, so this checks its rows directly rather than through the
        // dataset.
        for (const Row &r : ds.data().rows)
            dataKeys << rowKey(r);
        QCOMPARE(dataKeys.join(' '), expected);
    }

    void editedRowMovesToItsPlace()
    {
        DataSet ds;
        ds.loadPacket(cells());
        ds.setIndexFieldNames(QStringLiteral("NRCARDCICLO;CDTIPOPRAT"));
        QVERIFY(locateKey(ds, QStringLiteral("010.01")));
        QCOMPARE(ds.recNo(), 5);
        ds.edit();
        ds.setValue(QStringLiteral("NRCARDCICLO"), QStringLiteral("001"));
        // Types are compared as text, so "015" falls between "01" and "02", and the row goes from
        // position 5 to position 1.
        ds.setValue(QStringLiteral("CDTIPOPRAT"), QStringLiteral("015"));
        ds.post();
        QCOMPARE(keys(ds), QStringLiteral("001.01 001.015 001.02 002.01 002.02 003.03"));
        // The cursor follows the posted row to its new place instead of staying at position 5,
        // where another row now stands.
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(ds.asString(QStringLiteral("NMPRATO")), QStringLiteral("ARROZ INTEGRAL"));
        ds.append();
        ds.setValue(QStringLiteral("NRCARDCICLO"), QStringLiteral("002"));
        ds.setValue(QStringLiteral("CDTIPOPRAT"), QStringLiteral("01"));
        ds.post();
        // equal keys: the new row comes after the older one
        QCOMPARE(keys(ds), QStringLiteral("001.01 001.015 001.02 002.01 002.01 002.02 003.03"));
        // Under an index, append() does not leave the row at the end; post() moves it to where its
        // key belongs.
        QCOMPARE(ds.recNo(), 4);
        // The older 002.01 row has a name and the new one has none, so a null name proves that the
        // cursor is on the new row.
        QVERIFY(ds.isNull(QStringLiteral("NMPRATO")));
        // switching order keeps the current record
        ds.setIndexFieldNames(QString());
        // Without the index the appended row is last of seven, so the same record now has position
        // 6.
        QCOMPARE(ds.recNo(), 6);
        QVERIFY(ds.isNull(QStringLiteral("NMPRATO")));
    }

    void unknownIndex()
    {
        DataSet ds;
        ds.loadPacket(cells());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setIndexName(QStringLiteral("nope")));
        // One unknown name rejects the whole list, although CDPRATO exists. Neither the index nor
        // the row order may have changed afterwards.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setIndexFieldNames(QStringLiteral("CDPRATO;NOPE")));
        QCOMPARE(ds.indexFieldNames(), QString());
        QCOMPARE(keys(ds), QStringLiteral("002.01 001.02 001.01 003.03 002.02 010.01"));
    }

    // --- locate

    void locate_data()
    {
        // An empty found column means that locate must fail. Values pair with the field names by
        // position, whatever order the fields have in the packet.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("found");
        QTest::newRow("two fields") << "CDTIPOPRAT;NRCARDCICLO" << QVariantList{"02", "002"} << 0 << "002.02";
        // Two rows have this dish, and the first in the current order wins. Index ties keep the
        // loaded order, so the answer is 002.01 in both rounds.
        QTest::newRow("first of equals") << "CDPRATO" << QVariantList{"0000000012"} << 0 << "002.01";
        QTest::newRow("missing") << "CDTIPOPRAT;NRCARDCICLO" << QVariantList{"02", "003"} << 0 << "";
        QTest::newRow("case matters") << "NMPRATO" << QVariantList{"arroz integral"} << 0 << "";
        QTest::newRow("case insensitive") << "NMPRATO" << QVariantList{"arroz integral"} << int(DataSet::CaseInsensitive) << "010.01";
        QTest::newRow("partial") << "NMPRATO" << QVariantList{"ARROZ I"} << int(DataSet::PartialKey) << "010.01";
        // A partial key matches from the start of the text only; INTEGRAL is at the end of a name
        // and is not found.
        QTest::newRow("partial is a prefix") << "NMPRATO" << QVariantList{"INTEGRAL"} << int(DataSet::PartialKey) << "";
        QTest::newRow("partial ci") << "NMPRATO" << QVariantList{"feijão p"} << int(DataSet::PartialKey | DataSet::CaseInsensitive) << "001.02";
        QTest::newRow("whole key needs whole text") << "NMPRATO" << QVariantList{"ARROZ I"} << 0 << "";
        QTest::newRow("number") << "VRPERC;CDTIPOPRAT" << QVariantList{50.5, "03"} << 0 << "003.03";
        // The integer 25 must match the stored 25.0: numbers are compared by value, not by type.
        QTest::newRow("number from int") << "VRPERC" << QVariantList{25} << 0 << "010.01";
        QTest::newRow("date") << "DTCARD;CDTIPOPRAT" << QVariantList{QDate(2026, 1, 2), "02"} << 0 << "002.02";
        // A null value looks for a null field. It finds 002.02 and is not taken for zero or for a
        // wildcard.
        QTest::newRow("null") << "VRPERC" << QVariantList{QVariant()} << 0 << "002.02";
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(QString, found);
        // once in natural order, once with an index that leads with the same fields
        for (const QString &index : {QString(), fields}) {
            DataSet ds;
            ds.loadPacket(cells());
            if (!index.isEmpty()) {
                // The index folds case only when the locate call does, so both agree on which
                // texts are equal.
                ds.addIndex(QStringLiteral("ix"), index, (options & DataSet::CaseInsensitive) ? DataSet::IndexCaseInsensitive : 0);
                ds.setIndexName(QStringLiteral("ix"));
            }
            // Starting on the last row shows that locate searches all rows, not just those after
            // the cursor. It also gives a failed search a position other than 0 to keep.
            ds.last();
            const int before = ds.recNo();
            const bool ok = ds.locate(fields, values, options);
            QCOMPARE(ok, !found.isEmpty());
            if (ok)
                QCOMPARE(ds.asString(QStringLiteral("NRCARDCICLO")) + '.' + ds.asString(QStringLiteral("CDTIPOPRAT")), found);
            else
                QCOMPARE(ds.recNo(), before);
        }
    }

    // --- editing and events

    void beforeEventAborts_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("beforeInsert") << "beforeInsert";
        QTest::newRow("beforeEdit") << "beforeEdit";
        QTest::newRow("beforePost") << "beforePost";
        QTest::newRow("beforeDelete") << "beforeDelete";
        QTest::newRow("beforeScroll") << "beforeScroll";
    }
    void beforeEventAborts()
    {
        QFETCH(QString, event);
        DataSet ds;
        ds.loadPacket(cells());
        // The handler throws an exception that is not a DataSetError. It must reach the caller
        // with its own type, and the operation must not have happened.
        auto abort = [](DataSet &) { throw std::runtime_error("abort"); };
        if (event == "beforeInsert") {
            ds.beforeInsert = abort;
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds.append());
            QCOMPARE(ds.state(), DataSet::State::Browse);
        } else if (event == "beforeEdit") {
            ds.beforeEdit = abort;
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds.edit());
            QCOMPARE(ds.state(), DataSet::State::Browse);
        } else if (event == "beforePost") {
            ds.beforePost = abort;
            ds.edit();
            ds.setValue(QStringLiteral("NMPRATO"), QStringLiteral("X"));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds.post());
            // A refused post keeps the dataset in Edit with the typed value, so the user can
            // correct it. Only cancel() brings back the loaded name.
            QCOMPARE(ds.state(), DataSet::State::Edit);
            QCOMPARE(ds.asString(QStringLiteral("NMPRATO")), QStringLiteral("X"));
            ds.cancel();
            QCOMPARE(ds.asString(QStringLiteral("NMPRATO")), QStringLiteral("ARROZ BRANCO"));
        } else if (event == "beforeDelete") {
            ds.beforeDelete = abort;
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds.remove());
        } else if (event == "beforeScroll") {
            ds.beforeScroll = abort;
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds.next());
            QCOMPARE(ds.recNo(), 0);
        }
        // Whichever event threw, no row and no log entry may have been touched.
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(ds.data().rows, cells().rows);
    }

    void eventsAndStates()
    {
        DataSet ds;
        ds.loadPacket(cells());
        QStringList log;
        ds.beforeInsert = [&](DataSet &) { log << "beforeInsert"; };
        // Runs when the dataset is already in Insert state ("state3" comes before "newRecord" in
        // the log), so the handler may set default values.
        ds.onNewRecord = [&](DataSet &d) {
            log << "newRecord";
            d.setValue(QStringLiteral("VRPERC"), 100);
        };
        ds.afterInsert = [&](DataSet &) { log << "afterInsert"; };
        ds.beforePost = [&](DataSet &) { log << "beforePost"; };
        ds.afterPost = [&](DataSet &) { log << "afterPost"; };
        ds.afterDelete = [&](DataSet &) { log << "afterDelete"; };
        ds.afterScroll = [&](DataSet &d) { log << QStringLiteral("scroll%1").arg(d.recNo()); };
        // Writes the enum value as a number: 3 is Insert and 1 is Browse. Reordering
        // DataSet::State would change the expected log.
        ds.onStateChange = [&](DataSet &d) { log << QStringLiteral("state%1").arg(int(d.state())); };

        ds.next();
        ds.next();
        ds.append();
        QCOMPARE(ds.state(), DataSet::State::Insert);
        QCOMPARE(ds.asFloat(QStringLiteral("VRPERC")), 100.0);
        ds.setValue(QStringLiteral("NRCARDCICLO"), QStringLiteral("004"));
        ds.next();  // moving posts the pending record
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QVERIFY(ds.eof());
        // The pending row was appended at position 6, the end, so next() posts it and then has
        // nowhere to go. Hence no scroll entry between "afterPost" and "afterDelete".
        QCOMPARE(ds.recNo(), 6);
        // Deleting the last row moves the cursor back to 5, and afterDelete comes before that
        // scroll. The row was inserted in this session, so the change count below returns to 0.
        ds.remove();
        QCOMPARE(log, QStringList({"scroll1", "scroll2", "beforeInsert", "state3", "newRecord", "afterInsert",
                                   "beforePost", "state1", "afterPost", "afterDelete", "scroll5"}));
        QCOMPARE(ds.changeCount(), 0);
    }

    void requiredField()
    {
        DataSet ds;
        ds.loadPacket(cells());
        // fieldDef gives access to the dataset's own definition, so the assignment takes effect
        // directly.
        ds.fieldDef(QStringLiteral("CDPRATO")).required = true;
        ds.fieldDef(QStringLiteral("CDPRATO")).label = QStringLiteral("Prato");
        ds.append();
        try {
            ds.post();
            QFAIL("posted");
        } catch (const DataSetError &e) {
            // The search is case-sensitive, so only the label "Prato" satisfies it; the field name
            // CDPRATO does not.
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("Prato")));
        }
        // The record stays open after the failed post, so the missing value can still be filled
        // in. cancel() then drops the new row.
        QCOMPARE(ds.state(), DataSet::State::Insert);
        ds.cancel();
        QCOMPARE(ds.recordCount(), 6);
    }

    void badValueIsRejected()
    {
        DataSet ds;
        ds.loadPacket(cells());
        ds.edit();
        // A rejected value does not end the edit: the date field takes a valid text right
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setValue(QStringLiteral("VRPERC"), QStringLiteral("muito")));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setValue(QStringLiteral("DTCARD"), QStringLiteral("31/02/2026")));
        ds.setValue(QStringLiteral("DTCARD"), QStringLiteral("28/02/2026"));
        QCOMPARE(ds.asDate(QStringLiteral("DTCARD")), QDate(2026, 2, 28));
        // Empty text clears the field to null; it is neither a conversion error nor zero.
        ds.setValue(QStringLiteral("VRPERC"), QString());
        QVERIFY(ds.isNull(QStringLiteral("VRPERC")));
    }

    void observersAndDisableControls()
    {
        DataSet ds;
        ds.loadPacket(cells());
        Recorder rec;
        ds.addObserver(&rec);
        int scrolls = 0;
        ds.afterScroll = [&](DataSet &) { ++scrolls; };
        ds.next();
        ds.edit();
        ds.setValue(QStringLiteral("NMPRATO"), QStringLiteral("X"));
        ds.post();
        ds.remove();
        // next() gives "scroll1", edit() "state", setValue "row1", post() "state" and "row1",
        // remove() "del1" and "scroll1". The following row moves up into the deleted place, so the
        // position is 1 again but the record is another one, which is why a scroll is reported.
        QCOMPARE(rec.log, QStringList({"scroll1", "state", "row1", "state", "row1", "del1", "scroll1"}));
        QCOMPARE(scrolls, 2);

        rec.log.clear();
        scrolls = 0;
        ds.disableControls();
        // The calls nest: after two disables the first enable must stay silent, and only the
        // second one reports.
        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
        }
        ds.enableControls();
        QVERIFY(rec.log.isEmpty());
        QCOMPARE(scrolls, 0);
        ds.enableControls();
        // The whole loop shrinks to one reset and one scroll with the final position. Five rows
        // are left after the delete, so the last one is 4. afterScroll follows the same rule and
        // runs once.
        QCOMPARE(rec.log, QStringList({"reset", "scroll4"}));
        QCOMPARE(scrolls, 1);
        ds.removeObserver(&rec);
        ds.next();
        QCOMPARE(rec.log.size(), 2);
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The percent sign is only appended; the value is not multiplied by 100.
        QTest::newRow("percent") << "##0.00%" << 50.5 << "50,50%";
        // In the pattern the comma is always grouping and the point the decimal mark. The output
        // uses the marks of the locale, which are the reverse here.
        QTest::newRow("cost") << "#,##0.00000" << 1234.5 << "1.234,50000";
        QTest::newRow("no grouping") << "0.00" << 1234.5 << "1234,50";
        QTest::newRow("optional decimals") << "0.##" << 2.5 << "2,5";
        // Decimals marked with # are left out when zero, and the decimal comma goes with them.
        QTest::newRow("optional decimals whole") << "0.##" << 2.0 << "2";
        QTest::newRow("none") << "" << 2.5 << "2,5";
    }
    void displayFormats()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        DataSet ds;
        ds.loadPacket(cells());
        ds.fieldDef(QStringLiteral("VRPERC")).displayFormat = format;
        ds.edit();
        ds.setValue(QStringLiteral("VRPERC"), value);
        QCOMPARE(ds.displayText(QStringLiteral("VRPERC")), text);
        // The edit has not been posted, so displayTextAt must show the pending value for the
        // current row, just as displayText does.
        QCOMPARE(ds.displayTextAt(0, ds.fieldIndex(QStringLiteral("VRPERC"))), text);
    }

    void getTextHook()
    {
        DataSet ds;
        // Set by field name before any packet is loaded, so it has to survive until the field
        // arrives.
        ds.setGetText(QStringLiteral("CDTIPOPRAT"), [](const Value &v) { return QStringLiteral("Tipo ") + v.toString(); });
        ds.loadPacket(cells());
        QCOMPARE(ds.displayText(QStringLiteral("CDTIPOPRAT")), QStringLiteral("Tipo 01"));
        QCOMPARE(ds.displayTextAt(1, 1), QStringLiteral("Tipo 02"));
        // The hook changes the display text only; asString keeps giving the stored value, on which
        // filters and keys depend.
        QCOMPARE(ds.asString(QStringLiteral("CDTIPOPRAT")), QStringLiteral("01"));
    }

    void definedFieldsAndOpen()
    {
        DataSet ds(QStringLiteral("cdsLocal"));
        QList<FieldDef> defs;
        FieldDef a;
        a.name = QStringLiteral("CDPRATO");
        a.size = 10;
        FieldDef b;
        b.name = QStringLiteral("VRPERC");
        b.type = FieldType::Float;
        defs << a << b;
        ds.setFields(defs);
        // Filter and switch are set while the dataset is still closed and must apply once it is
        // open.
        ds.setFilter(QStringLiteral("VRPERC > 10"));
        ds.setFiltered(true);
        // Without a packet, open() uses the defined fields and starts with no rows.
        ds.open();
        QVERIFY(ds.isEmpty());
        ds.append();
        ds.setValue(QStringLiteral("CDPRATO"), QStringLiteral("1"));
        ds.setValue(QStringLiteral("VRPERC"), 20);
        ds.post();
        ds.append();
        ds.setValue(QStringLiteral("CDPRATO"), QStringLiteral("2"));
        ds.setValue(QStringLiteral("VRPERC"), 5);
        ds.post();
        // The second row has 5, fails the filter and disappears when posted, but it is not lost:
        // the change count and data() both include it.
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.changeCount(), 2);
        QCOMPARE(ds.data().rows.size(), 2);
        // Discards the rows and the change log but leaves the dataset open, unlike close(), after
        // which moving the cursor throws.
        ds.emptyDataSet();
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(ds.active());
        ds.close();
        QVERIFY(!ds.active());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.first());
    }

    void packetFieldsMergeByName()
    {
        DataSet ds;
        QList<FieldDef> defs;
        FieldDef calc;
        calc.name = QStringLiteral("NMPRATO");
        calc.label = QStringLiteral("Prato");
        FieldDef extra;
        extra.name = QStringLiteral("MARCA");
        defs << calc << extra;
        ds.setFields(defs);
        ds.loadPacket(cells());
        // The packet has six fields and NMPRATO is one of them, so only MARCA adds to the count.
        QCOMPARE(ds.fieldCount(), 7);
        // Fields defined beforehand keep their place at the front. The label set here stays, while
        // the size comes from the packet.
        QCOMPARE(ds.fields()[0].name, QStringLiteral("NMPRATO"));
        QCOMPARE(ds.fields()[0].label, QStringLiteral("Prato"));
        QCOMPARE(ds.fields()[0].size, 40);
        // NMPRATO is column 3 in the packet and column 0 here, so the values have to be mapped by
        // name; copying by position would put the day into it.
        QCOMPARE(ds.asString(QStringLiteral("NMPRATO")), QStringLiteral("ARROZ BRANCO"));
        QCOMPARE(ds.asString(QStringLiteral("CDPRATO")), QStringLiteral("0000000012"));
        QVERIFY(ds.isNull(QStringLiteral("MARCA")));
    }

    void reloadReplacesContentAndKeepsPresentation()
    {
        DataSet ds;
        ds.loadPacket(cells());
        ds.fieldDef(QStringLiteral("VRPERC")).displayFormat = QStringLiteral("##0.00%");
        ds.fieldDef(QStringLiteral("VRPERC")).label = QStringLiteral("% Cons.");
        ds.edit();
        ds.setValue(QStringLiteral("VRPERC"), 10);
        ds.post();
        QCOMPARE(ds.changeCount(), 1);
        Packet p = cells();
        // Two rows instead of six, so rows left over from the first load would show in the count.
        p.rows.resize(2);
        ds.loadPacket(p);
        QCOMPARE(ds.recordCount(), 2);
        // Loading drops the pending edit, and the percentage is 100 again. The format and the
        // label belong to the field definition and outlive the load.
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(ds.fieldDef(QStringLiteral("VRPERC")).label, QStringLiteral("% Cons."));
        QCOMPARE(ds.displayText(QStringLiteral("VRPERC")), QStringLiteral("100,00%"));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The class with
// Q_OBJECT is in a .cpp file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
