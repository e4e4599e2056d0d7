// The byte reader of the wire's JSON: every packet and answer it reads gives what the
// JSON-value road (QJsonDocument, then Packet::fromJson) gives, refusals included; the
// common forms it reads itself, the odd ones it leaves to that road.
#include "core/envelope.h"
#include "core/packet.h"
#include "core/rpc.h"
#include "core/wirereader.h"
#include "support/packetcompare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtTest>

using namespace fsm;

namespace {

// A packet's bytes: fields "NAME:type" separated by commas, rows as written.
QByteArray packet(const char *fields, const QByteArray &rows)
{
    // The rows go in as written, unchecked, so a broken row reaches both readers broken.
    // packet("S:string", "[]") gives
    // {"fields":[{"name":"S","type":"string","size":10}],"rows":[]}.
    QByteArray out = "{\"fields\":[";
    const QList<QByteArray> fs = QByteArray(fields).split(',');
    for (qsizetype i = 0; i < fs.size(); ++i) {
        // Every field needs its ":type" part, since nt[1] is read without a check; names and types
        // are not escaped.
        const QList<QByteArray> nt = fs[i].split(':');
        if (i)
            out += ',';
        out += "{\"name\":\"" + nt[0] + "\",\"type\":\"" + nt[1] + "\",\"size\":10}";
    }
    return out + "],\"rows\":" + rows + "}";
}

// What one road made of some bytes: after a refusal error holds the message and packet stays as
// constructed, otherwise error stays empty.
struct Outcome {
    bool refused = false;
    QString error;
    Packet packet;
};

// The reference road. Bytes that QJsonDocument cannot parse give a null document, whose object()
// is empty, so a syntax error reaches Packet::fromJson just as "{}" does and is refused there.
Outcome jsonRoad(const QByteArray &bytes)
{
    Outcome o;
    try {
        o.packet = Packet::fromJson(QJsonDocument::fromJson(bytes).object());
    } catch (const std::runtime_error &e) {
        o.refused = true;
        o.error = QString::fromStdString(e.what());
    }
    return o;
}

// The road under test. Its result does not tell whether the bytes were read directly or handed on
// to the JSON road, so packetBytes asks that separately.
Outcome byteRoad(const QByteArray &bytes)
{
    Outcome o;
    try {
        o.packet = packetFromJsonBytes(bytes);
    } catch (const std::runtime_error &e) {
        o.refused = true;
        o.error = QString::fromStdString(e.what());
    }
    return o;
}

// Seven fields, so a row written for them needs seven cells; another count is refused, as "short
// row" and "long row" show.
const char *const kAll = "S:string,X:fixedstring,I:integer,F:float,B:boolean,D:date,T:datetime";

} // namespace

// Qt Test runs initTestCase first, then the tests in the order declared, calling each one's _data
// slot before it to fill the table.
class TstWireReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packetBytes_data();
    void packetBytes();
    void repeatedTextsShareOneString();
    void rpcAnswer_data();
    void rpcAnswer();
    void resultBytesAndValue();
};

// The tables hold raw strings, which moc need not read.
#ifndef Q_MOC_RUN

void TstWireReader::initTestCase()
{
    // Conversions that go through the default QLocale then give the same on every machine,
    // whatever its own settings.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// The two flags make three cases: read directly, left to the JSON road and accepted there, or
// refused. A refused row has itself false, because the direct reader gives nothing for it.
void TstWireReader::packetBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("itself");   // the byte reader reads it without the JSON road
    QTest::addColumn<bool>("refused");

    auto row = [](const char *name, const char *fields, const QByteArray &rows, bool itself, bool refused = false) {
        QTest::newRow(name) << packet(fields, rows) << itself << refused;
    };
    // For bytes that packet() cannot build: other member orders, missing or repeated members,
    // broken syntax.
    auto raw = [](const char *name, const QByteArray &bytes, bool itself, bool refused = false) {
        QTest::newRow(name) << bytes << itself << refused;
    };
    // every field type, its usual form, then nulls
    row("every type", kAll, R"([["a","b",12,1.5,true,"2026-12-18","2026-12-18T10:30:00.250"]])", true);
    row("nulls", kAll, R"([[null,null,null,null,null,null,null]])", true);
    row("repeated texts", "S:string,X:fixedstring",
        R"([["0001","AB"],["0001","AB"],["0002","AB"],["0001",""],["",""]])", true);
    row("empty text first", "S:string", R"([[""],[""],["x"],[""]])", true);
    // texts: escapes and non-ASCII
    row("escapes", "S:string", R"([["a\"b\\c\/d\be\ff\ng\rh\ti"],["\u00e9\u00C7\u0000"]])", true);
    // The literal is split before CAR because C and A are hex digits and would otherwise be taken
    // into the \x escape before them.
    row("non-ASCII", "S:string,X:fixedstring", "[[\"A\xC3\x87\xC3\x9A" "CAR \xC3\xA7\xC3\xA3o\",\"\xE2\x82\xAC\"]]", true);
    row("four-byte", "S:string", "[[\"x\xF0\x9F\x98\x80y\"],[\"\xF4\x8F\xBF\xBF\"]]", true);
    row("non-characters", "S:string", "[[\"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\"]]", true);
    row("surrogate pair escape", "S:string", R"([["\ud83d\ude00"],["\uD83D\uDE00"]])", true);
    // Surrogates that form no pair, the second text having them in the wrong order, are accepted
    // when escaped; the same kind of code unit written as raw UTF-8 is refused further down.
    row("lone surrogates", "S:string", R"([["\ud800"],["\udc00\ud800x"]])", true);
    row("escape and non-ASCII", "S:string", "[[\"\\\"\xC3\xA7\\u00e7\"],[\"\xC3\xA7\\n\"]]", true);
    // JSON wants control characters escaped, but the JSON road takes them raw, so the byte reader
    // has to as well.
    row("control characters", "S:string", "[[\"a\x01\tb\"]]", true);
    // JSON knows neither escape, yet the JSON road accepts them: the byte reader must hand such a
    // text over, not refuse it.
    row("odd escape", "S:string", R"([["\a\q"]])", false);
    row("byte-order mark in text", "S:string", "[[\"\xEF\xBB\xBFx\"],[\"y\xEF\xBB\xBF\"]]", false);
    row("bad UTF-8", "S:string", "[[\"\xC3\"]]", false, true);
    row("overlong UTF-8", "S:string", "[[\"\xC0\xAF\"]]", false, true);
    row("UTF-8 surrogate", "S:string", "[[\"\xED\xA0\x80\"]]", false, true);
    row("bad hex escape", "S:string", R"([["\u12G4"]])", false, true);
    row("short escape", "S:string", R"([["\u12"]])", false, true);
    // numbers in odd forms
    row("exponents", "F:float,I:integer", R"([[1e3,1E+3],[1.5e-3,25e-1],[-2.5E2,1e2]])", true);
    // A zero's sign can survive in a double and vanish in an integer, so each spelling goes to a
    // float, an integer and a text field.
    row("minus zero", "F:float,I:integer,S:string", R"([[-0,-0,-0],[-0.0,-0.0,-0.0],[-0e0,0e5,-0E-2]])", true);
    row("huge", "F:float,S:string", R"([[123456789012345678901234567890,123456789012345678901234567890]])", true);
    row("int64 edges", "I:integer,F:float,S:string",
        R"([[-9223372036854775808,9223372036854775807,-9223372036854775808],[-9223372036854775807,-9223372036854775808,9223372036854775807]])", true);
    // As a double this number rounds up to 2^63, one past the int64 range, and an integer field
    // refuses it. The lower edge, -2^63, is exact as a double and is accepted in the row above.
    row("int64 max as integer", "I:integer", R"([[9223372036854775807]])", false, true);
    row("beyond int64", "I:integer", R"([[9223372036854775808]])", false, true);
    // This is 2^53 + 1, which no double holds exactly (the nearest is 9007199254740992), so a
    // detour through double on one road only would show here.
    row("above 2^53", "I:integer,S:string", R"([[9007199254740993,9007199254740993]])", true);
    row("cut to whole", "I:integer", R"([[1.9],[-1.9],[2.5e0]])", true);
    row("overflow", "F:float", R"([[1e400]])", false, true);
    row("underflow", "F:float", R"([[1e-400]])", false, true);
    // Below the smallest normal double, about 2.2e-308, but not zero: accepted, unlike 1e-400,
    // though only by way of the JSON road.
    row("subnormal", "F:float", R"([[4.9e-324],[2.2e-310]])", false);
    row("long mantissa", "F:float", "[[0." + QByteArray(90, '3') + "]]", false);
    row("leading zero", "F:float", R"([[01]])", false, true);
    // Not valid JSON, yet the JSON road accepts it, while it refuses 01; the byte reader therefore
    // cannot refuse every malformed number on its own.
    row("bare point", "F:float", R"([[1.]])", false);
    row("plus sign", "F:float", R"([[+1]])", false, true);
    row("numbers as text", "S:string,X:fixedstring", R"([[12,12.5],[1e20,0.1],[-7,1e-7]])", true);
    // a value in another field's type, as Packet::fromJson converts it
    row("flags elsewhere", "S:string,I:integer,F:float", R"([[true,true,true],[false,false,false]])", true);
    row("numbers as flags", "B:boolean", R"([[0],[2.5],[-0]])", true);
    row("texts as numbers", "I:integer,F:float,B:boolean", R"([["12","1.5","sim"],[" 7 ","1,5","F"],["","",""]])", true);
    row("texts as dates", "D:date,T:datetime", R"([["18/12/2026","2026-12-18"],["",""],["2026-12-18T10:30:00","18/12/2026 10:30:00"]])", true);
    row("bad integer text", "I:integer", R"([["abc"]])", false, true);
    row("bad float text", "F:float", R"([["1.2.3"]])", false, true);
    row("bad flag text", "B:boolean", R"([["talvez"]])", false, true);
    row("bad date", "D:date", R"([["2026-02-30"]])", false, true);
    row("number as date", "D:date", R"([[20261218]])", false, true);
    row("flag as date", "T:datetime", R"([[true]])", false, true);
    // Lists and maps are accepted in plain fields too. The key repeated inside a cell's map is
    // read directly, while a repeated "rows" or "fields" of the packet is left to the JSON road.
    row("list and map values", "S:string,I:integer,F:float",
        R"([[[1,2.5,"x",null,[true]],{"a":1,"b":[2]},[]],[{},{"k":"v","k":"w"},[1.0,-0]]])", true);
    // shapes of the packet
    row("no rows", "S:string", "[]", true);
    row("rows null", "S:string", "null", true);
    raw("rows left out", R"({"fields":[{"name":"A","type":"string"}]})", true);
    raw("no fields", R"({"fields":[],"rows":[[],[]]})", true);
    // The cells come before the types that tell how to convert them, and the byte reader still has
    // to manage without the JSON road.
    raw("rows before fields", R"({"rows":[["x",1]],"fields":[{"name":"A","type":"string"},{"name":"B","type":"int"}]})", true);
    raw("spaces everywhere", " \n{ \"fields\" : [ { \"name\" : \"A\" , \"type\" : \"float\" } ] ,\r\n \"rows\" : [ [ 1.5 ] , [\tnull ] ] } \n", true);
    raw("other members", R"({"meta":{"x":[1,{"y":"z"}]},"fields":[{"name":"A","type":"string"}],"rows":[["x"]],"more":"\u00e9"})", true);
    // Sizes that are fractional or text, an unknown type name and one in capitals: none is a
    // reason to refuse, and both roads must make the same fields of them.
    raw("odd field descriptions", R"({"fields":[{"name":"A","type":"bool","size":3.0},{"name":"B","type":"what","size":"9"},{"name":"C","type":"DOUBLE","size":2.5}],"rows":[[1,2,"3"]]})", true);
    // A null "changes" counts as a plain packet; a list of changes, as in the next row, goes to
    // the JSON road.
    raw("changes null", R"({"changes":null,"fields":[{"name":"A","type":"string"}],"rows":[["x"]]})", true);
    raw("delta", R"({"changes":[{"op":"insert","row":["a",1]},{"op":"modify","old":["b",2],"row":["b",3]},{"op":"delete","old":["c",4]}],"fields":[{"name":"K","type":"string"},{"name":"V","type":"float"}]})", false);
    raw("bad change", R"({"changes":[{"op":"undo","row":["a"]}],"fields":[{"name":"K","type":"string"}]})", false, true);
    raw("rows twice", R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"]],"rows":[["y"]]})", false);
    raw("fields twice", R"({"fields":[{"name":"A","type":"string"}],"fields":[{"name":"B","type":"integer"}],"rows":[[1]]})", false);
    raw("escaped member name", R"({"fi\u0065lds":[{"name":"A","type":"string"}],"rows":[["x"]]})", true);
    raw("byte-order mark", "\xEF\xBB\xBF{\"fields\":[{\"name\":\"A\",\"type\":\"string\"}],\"rows\":[[\"x\"]]}", false);
    // malformed packets: both refuse
    row("short row", "S:string,I:integer", R"([["a"]])", false, true);
    row("long row", "S:string", R"([["a","b"]])", false, true);
    row("row not a list", "S:string", R"([{"a":1}])", false, true);
    row("rows not a list", "S:string", R"({"a":1})", false, true);
    raw("fields missing", R"({"rows":[["x"]]})", false, true);
    raw("field without name", R"({"fields":[{"type":"string"}],"rows":[]})", false, true);
    raw("fields not a list", R"({"fields":{"name":"A"},"rows":[]})", false, true);
    raw("top-level list", R"([{"fields":[],"rows":[]}])", false, true);
    raw("empty object", "{}", false, true);
    raw("empty input", "", false, true);
    raw("truncated", R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"])", false, true);
    raw("unterminated text", R"({"fields":[{"name":"A","type":"string"}],"rows":[["x]]})", false, true);
    raw("garbage after", R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"]]} x)", false, true);
    raw("missing comma", R"({"fields":[{"name":"A","type":"string"}] "rows":[]})", false, true);
    raw("trailing comma", R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"],]})", false, true);
    raw("bad literal", R"({"fields":[{"name":"A","type":"string"}],"rows":[[nul]]})", false, true);
    // 300 nested lists in a cell are more than the byte reader takes on but still fine for the
    // JSON road; the 1100 of the next row are refused by both.
    raw("deep cell", R"({"fields":[{"name":"A","type":"string"}],"rows":[[)" + QByteArray(300, '[') + QByteArray(300, ']') + "]]}", false);
    raw("too deep", R"({"fields":[{"name":"A","type":"string"}],"rows":[[)" + QByteArray(1100, '[') + QByteArray(1100, ']') + "]]}", false, true);
}

void TstWireReader::packetBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, itself);
    QFETCH(bool, refused);
    const Outcome json = jsonRoad(bytes);
    const Outcome fast = byteRoad(bytes);
    // The table's claim is checked against the JSON road first, so a wrong expectation fails here
    // and is not mistaken for a difference between the roads.
    QCOMPARE(json.refused, refused);
    QCOMPARE(fast.refused, json.refused);
    // The messages must match too; when both accept, both are empty.
    QCOMPARE(fast.error, json.error);
    if (!json.refused)
        QCOMPARE(test::packetDifference(fast.packet, json.packet), QString());
    // Without this check a byte reader that left everything to the JSON road would pass all the
    // comparisons above.
    QCOMPARE(detail::packetFromJsonBytesItself(bytes).has_value(), itself);
    if (json.refused)
        QVERIFY(json.error.startsWith(QStringLiteral("Pacote de dados inválido: ")));
}

// Equal texts of a column share one string, as the JSON road's reader has them.
void TstWireReader::repeatedTextsShareOneString()
{
    // The second column's text has an escape, so sharing must also hold for texts that had to be
    // decoded, not just for bytes copied as they are.
    const Packet p = packetFromJsonBytes(packet("S:string,N:string", R"([["0001","A\u00e7"],["0001","A\u00e7"],["0002","A\u00e7"]])"));
    QCOMPARE(p.rows.size(), 3);
    for (int col = 0; col < 2; ++col) {
        const QString first = p.rows[0][col].toString(), second = p.rows[1][col].toString();
        QCOMPARE(second, first);
        // Equal pointers mean one buffer; equal contents alone would also pass with a separate
        // string for each row.
        QCOMPARE(second.constData(), first.constData());
    }
    // Sharing goes by column: the third row's new text in the first column does not end the
    // sharing in the second.
    QCOMPARE(p.rows[2][1].toString().constData(), p.rows[0][1].toString().constData());
    QVERIFY(p.rows[2][0].toString() != p.rows[0][0].toString());
}

void TstWireReader::rpcAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("itself");    // read from the bytes, not left to the usual road
    QTest::addColumn<QList<int>>("packets");   // elements whose packet comes out read

    const QByteArray menu = packet("CDPRATO:string,NR:integer,VR:float", R"([["0001",1,1.5],["0001",2,null]])");
    const QByteArray days = packet("NR:integer,DT:date", R"([[1,"2026-12-18"]])");
    // By index: 0 to 3 are no objects; 4 and 5 are good envelopes with their members in either
    // order; 6 is a failure; 7 has data that is no packet; 8 has "ok" as text; 9 has "ok" twice;
    // 10 has a packet that is refused; 11 has no data; 12 is empty. Hence {4, 5} in the rows that
    // use it.
    const QByteArray result = "[\"texto\",12,null,[1,2],{\"data\":" + menu + ",\"ok\":true},{\"ok\":true,\"data\":" + days
        + "},{\"ok\":false,\"error\":\"Ciclo inexistente.\"},{\"data\":{\"x\":1},\"ok\":true}"
          ",{\"data\":" + menu + ",\"ok\":\"true\"},{\"ok\":true,\"ok\":true,\"data\":" + days + "}"
          ",{\"ok\":true,\"data\":" + packet("I:integer", R"([["abc"]])") + "},{\"ok\":true},{}]";
    auto add = [](const char *name, const QByteArray &body, bool itself, QList<int> packets = {}) {
        QTest::newRow(name) << body << itself << packets;
    };
    add("answer", "{\"jsonrpc\":\"2.0\",\"result\":" + result + ",\"id\":7}", true, {4, 5});
    add("sorted members", "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":" + result + "}", true, {4, 5});
    add("spaces", " { \"id\" : 7 , \"result\" : [ { \"ok\" : true , \"data\" : " + days + " } ] , \"jsonrpc\" : \"2.0\" } ", true, {0});
    // The element is a bare packet without the ok/data envelope around it, so no packet is
    // expected from it.
    add("other members", "{\"jsonrpc\":\"2.0\",\"x\":{\"y\":[1]},\"result\":[" + menu + "],\"id\":7}", true);
    add("empty result", R"({"jsonrpc":"2.0","result":[],"id":7})", true);
    add("null result", R"({"jsonrpc":"2.0","result":null,"id":7})", true);
    add("object result", R"({"jsonrpc":"2.0","result":{"ok":true,"data":{"fields":[]}},"id":7})", true);
    add("text result", R"({"jsonrpc":"2.0","result":"sim","id":7})", true);
    add("error", R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Parâmetros inválidos."},"id":7})", false);
    add("result and error", R"({"jsonrpc":"2.0","result":[],"error":{"code":1},"id":7})", false);
    add("another id", R"({"jsonrpc":"2.0","result":[],"id":8})", false);
    add("id as text", R"({"jsonrpc":"2.0","result":[],"id":"7"})", false);
    // Equal to 7 as a number, but only the plain spelling is matched from the bytes; the rest goes
    // the usual road.
    add("id as 7.0", R"({"jsonrpc":"2.0","result":[],"id":7.0})", false);
    add("no id", R"({"jsonrpc":"2.0","result":[]})", false);
    add("no version", R"({"result":[],"id":7})", false);
    add("other version", R"({"jsonrpc":"1.0","result":[],"id":7})", false);
    add("result twice", R"({"jsonrpc":"2.0","result":[1],"result":[2],"id":7})", false);
    add("no result", R"({"jsonrpc":"2.0","id":7})", false);
    add("not an object", R"([{"jsonrpc":"2.0","result":[],"id":7}])", false);
    // Cutting three bytes takes off the closing "{}]", so the body ends just after a comma.
    add("truncated", "{\"jsonrpc\":\"2.0\",\"result\":" + result.left(result.size() - 3), false);
    add("garbage after", R"({"jsonrpc":"2.0","result":[],"id":7}})", false);
    // The fault lies inside the result, yet it must show when the answer is first read, not later
    // when the element is asked for.
    add("bad UTF-8 in a value", "{\"jsonrpc\":\"2.0\",\"result\":[\"\xC3\"],\"id\":7}", false);
}

void TstWireReader::rpcAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, itself);
    QFETCH(QList<int>, packets);
    // Each body is read as the answer to call 7, which is why the rows with another id, or none,
    // are left to the usual road.
    const std::optional<RpcResult> fast = RpcResult::fromResponseBytes(body, 7);
    QCOMPARE(fast.has_value(), itself);
    if (!fast)
        return;
    // what the usual road answers for the same body
    const RpcResponse answer = RpcResponse::fromJsonBytes(body);
    QVERIFY(!answer.isError);
    QCOMPARE(answer.id.toInteger(-1), 7);
    QCOMPARE(fast->value(), answer.result);
    const QJsonArray a = answer.result.toArray();
    QCOMPARE(fast->size(), a.size());
    // Runs one step past both ends: QJsonArray::at gives Undefined there, and the byte-backed
    // result must do the same and offer no packet.
    for (qsizetype i = -1; i <= a.size(); ++i) {
        QCOMPARE(fast->at(i), a.at(i));
        const std::optional<Packet> p = fast->envelopePacket(i);
        // Checks both ways: the listed elements must give a packet, and all others must give none.
        QCOMPARE(p.has_value(), packets.contains(int(i)));
        if (p)
            QCOMPARE(test::packetDifference(*p, Packet::fromJson(ResultEnvelope::fromJson(a.at(i)).data.toObject())),
                     QString());
    }
}

// A result given as bytes reads as its parsed value; one given as a value answers that value
// and leaves its packets to the JSON road (CheckResultPacket reads them from the values).
void TstWireReader::resultBytesAndValue()
{
    const QByteArray days = packet("NR:integer,DT:date,VR:float", R"([[1,"2026-12-18",-0.0],[2,null,2.5]])");
    const QByteArray bytes = "[{\"ok\":true,\"data\":" + days + "},\"x\",{\"ok\":false,\"error\":\"e\"}]";
    const QJsonArray a = QJsonDocument::fromJson(bytes).array();
    const RpcResult r = RpcResult::fromResultBytes(bytes);
    QCOMPARE(r.value(), QJsonValue(a));
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.at(1), QJsonValue(QStringLiteral("x")));
    // Checked before the next line dereferences it; a failed QVERIFY returns from the test.
    QVERIFY(r.envelopePacket(0).has_value());
    QCOMPARE(test::packetDifference(*r.envelopePacket(0), Packet::fromJson(a.at(0).toObject().value("data").toObject())),
             QString());
    QVERIFY(!r.envelopePacket(2).has_value());
    // Broken bytes give a null value, not an exception.
    QCOMPARE(RpcResult::fromResultBytes("[1,").value(), QJsonValue());

    const RpcResult v(a);
    QCOMPARE(v.value(), QJsonValue(a));
    QCOMPARE(v.size(), 3);
    QCOMPARE(v.at(2), a.at(2));
    QCOMPARE(v.at(3), QJsonValue(QJsonValue::Undefined));
    // The same element gave a packet when the result came as bytes.
    QVERIFY(!v.envelopePacket(0).has_value());
    // A value that is no list has no elements: its size is 0 and even index 0 is Undefined.
    const RpcResult text(QJsonValue(QStringLiteral("sim")));
    QCOMPARE(text.size(), 0);
    QCOMPARE(text.at(0), QJsonValue(QJsonValue::Undefined));
}

#endif

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstWireReader)
#include "tst_wirereader.moc"
