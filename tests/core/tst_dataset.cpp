// The client dataset: cursor, editing, change log, indexes, locate and filters.
#include "core/dataset.h"

#include <QDate>
#include <QtTest>

using namespace fsm;

namespace {

// A small cache of cycle cells: day, dish type, dish, name, percentage, date.
Packet cells()
{
    Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
    p.addField(QStringLiteral("CDTIPOPRAT"), FieldType::String, 2);
    p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
    p.addField(QStringLiteral("NMPRATO"), FieldType::String, 40);
    p.addField(QStringLiteral("VRPERC"), FieldType::Float);
    p.addField(QStringLiteral("DTCARD"), FieldType::Date);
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

QStringList column(DataSet &ds, const QString &field)
{
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, ds.fieldIndex(field)).toString();
    return out;
}

} // namespace

class TstDataSet : public QObject {
    Q_OBJECT
private slots:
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
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.asString(QStringLiteral("cdprato"));
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen.first(), QStringLiteral("0000000012"));
        QCOMPARE(seen.last(), QStringLiteral("0000000013"));
        QCOMPARE(ds.recNo(), 5);
        ds.prior();
        QVERIFY(!ds.eof());
        QCOMPARE(ds.recNo(), 4);
        QVERIFY(ds.isNull(QStringLiteral("VRPERC")));
        QCOMPARE(ds.asFloat(QStringLiteral("VRPERC")), 0.0);
        ds.first();
        QCOMPARE(ds.asDate(QStringLiteral("DTCARD")), QDate(2026, 1, 2));
        QCOMPARE(ds.asString(QStringLiteral("DTCARD")), QStringLiteral("02/01/2026"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.value(QStringLiteral("NOPE")));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setValue(QStringLiteral("CDPRATO"), QStringLiteral("x")));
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
        p.rows.resize(2);
        ds.loadPacket(p);
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(ds.fieldDef(QStringLiteral("VRPERC")).label, QStringLiteral("% Cons."));
        QCOMPARE(ds.displayText(QStringLiteral("VRPERC")), QStringLiteral("100,00%"));
    }
};

QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
