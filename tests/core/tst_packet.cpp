// The data packet's wire form and value conversions.
#include "core/packet.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QtTest>

using namespace fsm;

// Builds packets in memory or from literal JSON, sends them through the writer and reader, and
// compares what comes back. Qt Test calls the private slots by itself: a slot ending in _data
// fills a table, and the slot of the same name then runs once per table row. Each test makes its
// own packets, so the tests share nothing but the default locale.
class TstPacket : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the other slots. With this locale the decimal separator is a
    // comma, yet the expected texts such as "2.5" keep a dot, so a conversion that followed the
    // locale would show up.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void roundTrip()
    {
        Packet p;
        p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
        p.addField(QStringLiteral("NRSEQ"), FieldType::Integer);
        p.addField(QStringLiteral("VRPERC"), FieldType::Float);
        p.addField(QStringLiteral("DTCARD"), FieldType::Date);
        p.addField(QStringLiteral("IDATIVO"), FieldType::Boolean);
        p.addField(QStringLiteral("DTHR"), FieldType::DateTime);
        // The 250 ms are there so that the final comparison fails if the wire form drops the
        // milliseconds.
        const QDateTime when(QDate(2026, 12, 18), QTime(9, 30, 15, 250));
        // Cells match fields by position, in the order of the addField calls above.
        p.rows.append(Row{QStringLiteral("D'ÁGUA"), qint64(12), 12.5, QDate(2026, 2, 28), true, when});
        // One null for each of the six fields, so null has to survive under every type used here.
        p.rows.append(Row{Value(), Value(), Value(), Value(), Value(), Value()});

        const QByteArray bytes = p.toJsonBytes();
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // The JSON itself is checked before it is read back; otherwise a mistake made alike by
        // writer and reader would cancel out.
        QCOMPARE(o.value("fields").toArray().at(0).toObject().value("type").toString(), QString("string"));
        QCOMPARE(o.value("fields").toArray().at(0).toObject().value("size").toInt(), 10);
        QCOMPARE(o.value("rows").toArray().at(0).toArray().at(3).toString(), QString("2026-02-28"));
        // A missing cell would read as undefined, for which isNull() is false, so this proves that
        // an explicit JSON null was written.
        QVERIFY(o.value("rows").toArray().at(1).toArray().at(0).isNull());
        // A packet with no changes leaves the key out instead of writing an empty array.
        QVERIFY(!o.contains("changes"));

        const Packet q = Packet::fromJsonBytes(bytes);
        QCOMPARE(q.fields.size(), 6);
        QCOMPARE(q.fields[3].type, FieldType::Date);
        QCOMPARE(q.rows.size(), 2);
        QCOMPARE(q.rows[0][0].toString(), QStringLiteral("D'ÁGUA"));
        // The type needs its own check: a double 12.0 would also pass the toLongLong() comparison
        // below.
        QCOMPARE(q.rows[0][1].typeId(), int(QMetaType::LongLong));
        QCOMPARE(q.rows[0][1].toLongLong(), 12);
        QCOMPARE(q.rows[0][2].toDouble(), 12.5);
        QCOMPARE(q.rows[0][3].toDate(), QDate(2026, 2, 28));
        QCOMPARE(q.rows[0][4].toBool(), true);
        QCOMPARE(q.rows[0][5].toDateTime(), when);
        for (const Value &v : q.rows[1])
            QVERIFY(v.isNull());
    }

    void deltaRoundTrip()
    {
        Packet p;
        p.addField(QStringLiteral("K"), FieldType::String, 2);
        p.addField(QStringLiteral("V"), FieldType::Float);
        // Each operation fills only the sides it needs: an insert has row, a delete has old, and a
        // modify has both.
        Change ins;
        ins.op = Change::Insert;
        ins.row = Row{QStringLiteral("01"), 1.0};
        Change mod;
        mod.op = Change::Modify;
        mod.old = Row{QStringLiteral("02"), 2.0};
        mod.row = Row{QStringLiteral("02"), 2.5};
        Change del;
        del.op = Change::Delete;
        // The null cell checks that old values keep their nulls as well.
        del.old = Row{QStringLiteral("03"), Value()};
        p.changes = {ins, mod, del};
        const QJsonObject o = p.toJson();
        const QJsonArray ca = o.value("changes").toArray();
        QCOMPARE(ca.size(), 3);
        QVERIFY(!o.contains("rows"));
        QCOMPARE(ca[0].toObject().value("op").toString(), QString("insert"));
        QCOMPARE(ca[1].toObject().value("old").toArray().at(1).toDouble(), 2.0);
        QCOMPARE(ca[2].toObject().value("op").toString(), QString("delete"));
        // The side a change does not use is left out of the JSON, not written as null or an empty
        // array.
        QVERIFY(!ca[2].toObject().contains("row"));

        const Packet q = Packet::fromJson(o);
        QVERIFY(q.isDelta());
        QCOMPARE(q.changes.size(), 3);
        QCOMPARE(q.changes[1].op, Change::Modify);
        QCOMPARE(q.changes[1].old[1].toDouble(), 2.0);
        QCOMPARE(q.changes[1].row[1].toDouble(), 2.5);
        QCOMPARE(q.changes[2].op, Change::Delete);
        QCOMPARE(q.changes[2].old[0].toString(), QString("03"));
        QVERIFY(q.changes[2].old[1].isNull());
    }

    // Each JSON form a cell may take, read into the value its field holds.
    void cellForms_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("type");
        // An invalid QVariant in this column means that a null is expected.
        QTest::addColumn<QVariant>("out");
        QTest::newRow("text") << QByteArray(R"("PÃO")") << "string" << QVariant(QStringLiteral("PÃO"));
        QTest::newRow("whole number to text") << QByteArray("5") << "fixedstring" << QVariant("5");
        QTest::newRow("fraction to text") << QByteArray("2.5") << "string" << QVariant("2.5");
        QTest::newRow("flag to text") << QByteArray("true") << "string" << QVariant("true");
        QTest::newRow("number to integer") << QByteArray("12") << "integer" << QVariant(qint64(12));
        QTest::newRow("text to integer") << QByteArray(R"("42")") << "integer" << QVariant(qint64(42));
        QTest::newRow("flag to integer") << QByteArray("true") << "integer" << QVariant(qint64(1));
        QTest::newRow("number to float") << QByteArray("12.5") << "float" << QVariant(12.5);
        QTest::newRow("comma text to float") << QByteArray(R"("12,5")") << "float" << QVariant(12.5);
        QTest::newRow("flag to float") << QByteArray("false") << "float" << QVariant(0.0);
        QTest::newRow("flag") << QByteArray("true") << "boolean" << QVariant(true);
        QTest::newRow("number to flag") << QByteArray("0") << "boolean" << QVariant(false);
        QTest::newRow("text to flag") << QByteArray(R"("S")") << "boolean" << QVariant(true);
        QTest::newRow("date") << QByteArray(R"("2026-03-01")") << "date" << QVariant(QDate(2026, 3, 1));
        QTest::newRow("null") << QByteArray("null") << "float" << QVariant();
        // Empty text becomes null in an integer field, while repeatedTexts expects a string field
        // to keep it as empty text.
        QTest::newRow("empty text to null") << QByteArray(R"("")") << "integer" << QVariant();
    }
    void cellForms()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, type);
        QFETCH(QVariant, out);
        // The cell is pasted in as raw JSON, so its own quotes decide its form: 5 gives rows
        // [[5]], a number, while "42" with quotes gives a string.
        const QByteArray json = "{\"fields\":[{\"name\":\"A\",\"type\":\"" + type.toLatin1() + "\"}],\"rows\":[[" + cell + "]]}";
        const Packet p = Packet::fromJsonBytes(json);
        QCOMPARE(p.rows.size(), 1);
        const Value &v = p.rows[0][0];
        QCOMPARE(v.isNull(), out.isNull());
        if (!out.isNull()) {
            // QVariant's equality converts between numeric types, so a double 12.0 would equal the
            // integer 12; comparing type ids first rules that out.
            QCOMPARE(v.typeId(), out.typeId());
            QCOMPARE(v, out);
        }
    }

    // A column repeats its texts from row to row; every row reads its own.
    void repeatedTexts()
    {
        // In column A, "001" comes back after "002", and "00" is a prefix of "001", so a match on
        // only part of the text would give a wrong value. Column B ends with a null followed by an
        // empty text, which must stay distinct.
        const QByteArray json = R"({"fields":[{"name":"A","type":"string"},{"name":"B","type":"string"}],)"
                                R"("rows":[["001","X"],["001","Y"],["002","Y"],["001","Z"],["00","Z"],["001",null],["001",""]]})";
        Packet p = Packet::fromJsonBytes(json);
        QStringList a, b;
        for (const Row &r : p.rows) {
            a << r[0].toString();
            // toString() gives an empty string for a null too, so nulls get a visible marker.
            b << (r[1].isNull() ? QStringLiteral("<null>") : r[1].toString());
        }
        QCOMPARE(a, QStringList({"001", "001", "002", "001", "00", "001", "001"}));
        QCOMPARE(b, QStringList({"X", "Y", "Y", "Z", "Z", "<null>", ""}));
        p.rows[0][0] = QStringLiteral("999");  // one row changed leaves the others alone
        QCOMPARE(p.rows[1][0].toString(), QStringLiteral("001"));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{\"fields\":[");
        QTest::newRow("no fields") << QByteArray("{\"rows\":[]}");
        // One cell for two fields: a short row is refused, not padded with nulls.
        QTest::newRow("short row") << QByteArray(R"({"fields":[{"name":"A","type":"string"},{"name":"B","type":"integer"}],"rows":[["x"]]})");
        QTest::newRow("bad date") << QByteArray(R"({"fields":[{"name":"D","type":"date"}],"rows":[["31/02/2026x"]]})");
        QTest::newRow("bad op") << QByteArray(R"({"fields":[{"name":"A","type":"string"}],"changes":[{"op":"upsert","row":["x"]}]})");
        QTest::newRow("nameless field") << QByteArray(R"({"fields":[{"type":"string"}],"rows":[]})");
        QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"fields":[{"name":"N","type":"integer"}],"rows":[[7.7e61]]})");
        // A 64-bit integer goes down to about -9.22e18, so -1e19 is just out of range; this row
        // takes the path through changes instead of rows.
        QTest::newRow("integer change beyond 64 bits") << QByteArray(R"({"fields":[{"name":"N","type":"integer"}],"changes":[{"op":"insert","row":[-1e19]}]})");
    }
    void malformed()
    {
        QFETCH(QByteArray, json);
        // Passes only if a std::runtime_error, or a type derived from it, is thrown.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Packet::fromJsonBytes(json));
    }

    void coerceValues_data()
    {
        QTest::addColumn<QVariant>("in");
        // The field type travels as a plain int, and coerceValues casts it back to FieldType.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("out");
        QTest::newRow("text to int") << QVariant("42") << int(FieldType::Integer) << QVariant(qint64(42));
        QTest::newRow("int to float") << QVariant(3) << int(FieldType::Float) << QVariant(3.0);
        QTest::newRow("comma float") << QVariant("12,5") << int(FieldType::Float) << QVariant(12.5);
        QTest::newRow("iso date") << QVariant("2026-03-01") << int(FieldType::Date) << QVariant(QDate(2026, 3, 1));
        // The day comes first: 01/03/2026 is 1 March, not 3 January.
        QTest::newRow("br date") << QVariant("01/03/2026") << int(FieldType::Date) << QVariant(QDate(2026, 3, 1));
        QTest::newRow("empty to null") << QVariant("") << int(FieldType::Integer) << QVariant();
        QTest::newRow("double to text") << QVariant(5.0) << int(FieldType::String) << QVariant("5");
        // 5.0 becomes "5", but 7.5e61 does not fit in 64 bits, so it must keep its exponent form
        // and not pass through an integer.
        QTest::newRow("huge double to text") << QVariant(7.5e61) << int(FieldType::String) << QVariant("7.5e+61");
        QTest::newRow("S to bool") << QVariant("S") << int(FieldType::Boolean) << QVariant(true);
    }
    void coerceValues()
    {
        QFETCH(QVariant, in);
        QFETCH(int, type);
        QFETCH(QVariant, out);
        const Value v = coerce(in, FieldType(type));
        QCOMPARE(v.isNull(), out.isNull());
        if (!out.isNull()) {
            QCOMPARE(v.typeId(), out.typeId());
            QCOMPARE(v, out);
        }
    }

    void coerceRejects()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, coerce(QVariant("abc"), FieldType::Integer));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, coerce(QVariant("32/13/2026"), FieldType::Date));
        // 1e300 is a valid number but far beyond 64 bits, so it must be refused and not cast.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, coerce(QVariant(1e300), FieldType::Integer));
    }

    void quoting()
    {
        // The text is wrapped in single quotes and each quote inside is doubled, so D'ÁGUA becomes
        // D''ÁGUA.
        QCOMPARE(quotedFilterText(QStringLiteral("PÃO D'ÁGUA")), QStringLiteral("'PÃO D''ÁGUA'"));
        // A null string still gives a complete empty literal, two quotes with nothing between.
        QCOMPARE(quotedFilterText(QString()), QStringLiteral("''"));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstPacket)
#include "tst_packet.moc"
