// JSON-RPC message shapes.
#include "core/rpc.h"

#include <QDate>
#include <QJsonDocument>
#include <QtTest>

using namespace fsm;

class TstRpc : public QObject {
    Q_OBJECT
private slots:
    void requestShape()
    {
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
        QTest::newRow("no version") << QByteArray(R"({"method":"X","params":[],"id":1})") << rpc::InvalidRequest;
        QTest::newRow("no method") << QByteArray(R"({"jsonrpc":"2.0","params":[],"id":1})") << rpc::InvalidRequest;
        QTest::newRow("named params") << QByteArray(R"({"jsonrpc":"2.0","method":"X","params":{"a":1},"id":1})") << rpc::InvalidRequest;
    }
    void badRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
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
        QCOMPARE(err.code, -32001);
        QCOMPARE(err.message, QStringLiteral("Sessão expirada."));
        QCOMPARE(err.data.toString(), QString("x"));

        // a null result is still a result
        QVERIFY(!RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","result":null,"id":1})").isError);
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","id":1})"));
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes("<html>502</html>"));
        QVERIFY_THROWS_EXCEPTION(RpcFormatError, RpcResponse::fromJsonBytes(R"({"jsonrpc":"2.0","error":"boom","id":1})"));
    }
};

QTEST_GUILESS_MAIN(TstRpc)
#include "tst_rpc.moc"
