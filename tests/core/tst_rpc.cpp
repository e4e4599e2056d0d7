// JSON-RPC message shapes and the positional layouts of the methods.
#include "core/layouts.h"
#include "core/rpc.h"

#include <QDate>
#include <QJsonDocument>
#include <QtTest>

using namespace fsm;

// Builds JSON-RPC requests and responses, turns them into bytes and parses them back, then checks
// the positional argument lists that the layout templates make from named entries. Malformed
// messages must end in an exception, for requests together with the matching error code. The cost
// range tests give every position a value of its own, so that two swapped positions cannot go
// unnoticed. The tests share no state and do not depend on their order.
class TstRpc : public QObject {
    Q_OBJECT
private slots:
    void requestShape()
    {
        // The arguments cover text, an integer, a fraction, a date, an empty variant and a nested
        // list. The leading zeros of 00012 show that a code travels as a string and is not turned
        // into a number.
        RpcRequest r;
        r.method = QStringLiteral("GetCardapio");
        r.params = rpcArguments({QStringLiteral("00012"), 3, 1.5, QDate(2026, 1, 31), QVariant(), QVariantList{1, 2}});
        r.id = 7;
        const QJsonObject o = QJsonDocument::fromJson(r.toJsonBytes()).object();
        QCOMPARE(o.value("jsonrpc").toString(), QString("2.0"));
        QCOMPARE(o.value("method").toString(), QString("GetCardapio"));
        QCOMPARE(o.value("id").toInt(), 7);
        const QJsonArray p = o.value("params").toArray();
        QCOMPARE(p.size(), 6);
        QCOMPARE(p[0].toString(), QString("00012"));
        QCOMPARE(p[1].toInt(), 3);
        QCOMPARE(p[2].toDouble(), 1.5);
        QCOMPARE(p[3].toString(), QString("2026-01-31"));
        QVERIFY(p[4].isNull());
        QCOMPARE(p[5].toArray().size(), 2);
        // The way back starts from the same bytes. The params compare equal because rpcArguments
        // has already made JSON values of them, the date a string and the empty variant a null.
        const RpcRequest back = RpcRequest::fromJsonBytes(r.toJsonBytes());
        QCOMPARE(back.method, r.method);
        QCOMPARE(back.params, r.params);
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("not json") << QByteArray("{") << rpc::ParseError;
        QTest::newRow("array") << QByteArray("[1]") << rpc::InvalidRequest;
        // From this row on the bytes are valid JSON objects with one fault each, so the code has
        // to come from the check of the fields: the version absent, the method absent, or params
        // given as an object instead of an array.
        QTest::newRow("no version") << QByteArray(R"({"method":"X","params":[],"id":1})") << rpc::InvalidRequest;
        QTest::newRow("no method") << QByteArray(R"({"jsonrpc":"2.0","params":[],"id":1})") << rpc::InvalidRequest;
        QTest::newRow("named params") << QByteArray(R"({"jsonrpc":"2.0","method":"X","params":{"a":1},"id":1})") << rpc::InvalidRequest;
    }
    void badRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        // None of the rows expects 0, so a parser that throws without setting the code fails the
        // last comparison.
        int got = 0;
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcRequest::fromJsonBytes(bytes, &got));
        QCOMPARE(got, code);
    }

    void responses()
    {
        const RpcResponse ok = RpcResponse::fromJsonBytes(RpcResponse::success(3, QJsonValue("OK")).toJsonBytes());
        QVERIFY(!ok.isError);
        QCOMPARE(ok.result.toString(), QString("OK"));
        QCOMPARE(ok.id.toInt(), 3);

        const QByteArray eb = RpcResponse::failure(4, rpc::NotAuthenticated, QStringLiteral("Sessão expirada."), QJsonValue("x")).toJsonBytes();
        const RpcResponse err = RpcResponse::fromJsonBytes(eb);
        QVERIFY(err.isError);
        // The number is written out because the sending side uses the constant: a changed wire
        // value would otherwise pass unnoticed.
        QCOMPARE(err.code, -32001);
        QCOMPARE(err.message, QStringLiteral("Sessão expirada."));
        QCOMPARE(err.data.toString(), QString("x"));

        // a null result is still a result
        QVERIFY(!RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","result":null,"id":1})").isError);
        // Three inputs that are no response: an object with neither result nor error, text that is
        // not JSON, and an error that is a string instead of an object.
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","id":1})"));
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes("<html>502</html>"));
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","error":"boom","id":1})"));
    }

    // ---- layouts

    void argumentListsAreFilledByName()
    {
        using L = layout::GetPratos;
        // The entries come in mixed order and params puts them in place by position: the branch,
        // named third here, must come out first.
        const QVariantList p = layout::params<L>({{L::Service, "00001"}, {L::LastDay, 4}, {L::Branch, "0002"},
                                                  {L::To, QDate(2026, 11, 5)}, {L::Cycle, "00009"}, {L::FirstDay, 1},
                                                  {L::From, QDate(2026, 11, 2)}, {L::Pattern, "00001"}});
        // Both lists pass through rpcArguments, so they are compared in the form that goes on the
        // wire, with the dates as text.
        QCOMPARE(rpcArguments(p), rpcArguments({"0002", "00001", "00009", QDate(2026, 11, 2), QDate(2026, 11, 5), 1, 4, "00001"}));
    }

    void argumentListFaults_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // Together with the LastDay entry the test adds, this row fills three of the four
        // positions and leaves Pattern without a value.
        QTest::newRow("a position left out") << int(layout::DelCardCiclo::Cycle) << int(layout::DelCardCiclo::FirstDay);
        QTest::newRow("a position twice") << int(layout::DelCardCiclo::Cycle) << int(layout::DelCardCiclo::Cycle);
        QTest::newRow("past the end") << int(layout::DelCardCiclo::ArgCount) << int(layout::DelCardCiclo::Cycle);
        QTest::newRow("negative") << -1 << int(layout::DelCardCiclo::Cycle);
    }

    void argumentListFaults()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        using L = layout::DelCardCiclo;
        // the last two positions are always given, so only the two under test can be wrong
        QVERIFY_THROWS_EXCEPTION(std::logic_error, layout::params<L>({{first, "00001"}, {second, "00001"}, {L::LastDay, 3}}));
        QCOMPARE(layout::params<L>({{L::Pattern, "P"}, {L::Cycle, "C"}, {L::FirstDay, 1}, {L::LastDay, 3}}).size(), 4);
    }

    // Each cost method takes the range in its own order; the wire lists are the module's.
    void costRangeInEachMethodsOrder_data()
    {
        QTest::addColumn<QVariantList>("wire");
        QTest::addColumn<QJsonArray>("expected");
        // Each field gets a different value, so a swap shows in the comparison. Of the four
        // layouts only GetAnaliseCusto has a place for dishBranch, which makes its list eight
        // values long against seven.
        layout::CostRange r;
        r.branch = "0001";
        r.dishBranch = "0002";
        r.cycle = "00003";
        r.pattern = "00004";
        r.firstDay = 5;
        r.lastDay = 6;
        r.reference = QDate(2026, 12, 18);
        r.costType = 44;
        QTest::newRow("GetAnaliseCusto") << r.toParams<layout::GetAnaliseCusto>()
                                         << QJsonArray{"0001", "0002", "00003", 5, 6, "00004", "2026-12-18", 44};
        QTest::newRow("GetMateriaPrato") << r.toParams<layout::GetMateriaPrato>()
                                         << QJsonArray{"0001", "00003", "00004", "2026-12-18", 5, 6, 44};
        QTest::newRow("GetCustoZero") << r.toParams<layout::GetCustoZero>()
                                      << QJsonArray{"0001", 5, 6, "2026-12-18", "00004", 44, "00003"};
        QTest::newRow("GetCotacaoDesatualizada") << r.toParams<layout::GetCotacaoDesatualizada>()
                                                 << QJsonArray{"0001", "00003", 5, 6, "2026-12-18", 44, "00004"};
    }

    void costRangeInEachMethodsOrder()
    {
        QFETCH(QVariantList, wire);
        QFETCH(QJsonArray, expected);
        QCOMPARE(rpcArguments(wire), expected);
    }

    // The server reads the range back from the same names, whatever the method's order.
    void costRangeReadBack()
    {
        struct Reader {   // the shape of the server's argument reader
            QJsonArray p;
            QString text(int i) const { return p.at(i).toString(); }
            int integer(int i) const { return p.at(i).toInt(); }
            QDate date(int i) const { return QDate::fromString(p.at(i).toString(), Qt::ISODate); }
        };
        const Reader zero{QJsonArray{"0001", 5, 6, "2026-12-18", "00004", 44, "00003"}};
        // fromParams asks its argument for text, integer and date by position. In this order the
        // days stand at 1 and 2, the pattern at 4 and the cycle last; dishBranch has no position
        // here and is not compared.
        const auto r = layout::CostRange::fromParams<layout::GetCustoZero>(zero);
        QCOMPARE(r.branch, QString("0001"));
        QCOMPARE(r.cycle, QString("00003"));
        QCOMPARE(r.pattern, QString("00004"));
        QCOMPARE(r.firstDay, 5);
        QCOMPARE(r.lastDay, 6);
        QCOMPARE(r.reference, QDate(2026, 12, 18));
        QCOMPARE(r.costType, 44);
        // Writing the range out again must give the array it was read from, so reading and writing
        // have to agree on every position.
        QCOMPARE(rpcArguments(r.toParams<layout::GetCustoZero>()), zero.p);
    }
};

// No test needs a widget, so a main without a GUI application is enough. The moc include that
// follows is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstRpc)
#include "tst_rpc.moc"
