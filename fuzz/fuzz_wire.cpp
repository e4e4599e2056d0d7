// The byte reader of the wire's JSON against the JSON-value road: for any bytes, the packet
// read from them is the one Packet::fromJson reads from the parsed document (or both refuse,
// with one text), and a JSON-RPC answer read from them answers what RpcResponse reads, the
// packets of its result envelopes included. Any difference aborts.
#include "core/envelope.h"
#include "core/packet.h"
#include "core/rpc.h"
#include "core/wirereader.h"
#include "support/packetcompare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

[[noreturn]] void differ(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "the byte reader and the JSON road differ: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Runs both readers to the end before comparing, so a refusal by one is held against what the
// other did. Only std::runtime_error counts as a refusal; another exception type leaves this
// function uncaught.
void packets(const QByteArray &bytes)
{
    bool jsonRefused = false, fastRefused = false;
    QString jsonError, fastError;
    fsm::Packet json, fast;
    try {
        // object() is empty for broken text and for a top-level array, so for input such as [1]
        // the packet is read from {} and the byte reader has to match that outcome.
        json = fsm::Packet::fromJson(QJsonDocument::fromJson(bytes).object());
    } catch (const std::runtime_error &e) {
        jsonRefused = true;
        jsonError = QString::fromStdString(e.what());
    }
    try {
        fast = fsm::packetFromJsonBytes(bytes);
    } catch (const std::runtime_error &e) {
        fastRefused = true;
        fastError = QString::fromStdString(e.what());
    }
    // Both texts stay empty when neither side throws, so this one test covers a lone refusal as
    // well as two refusals with different wording.
    if (jsonRefused != fastRefused || jsonError != fastError)
        differ("on refusing the packet", jsonError + QStringLiteral(" / ") + fastError);
    if (jsonRefused) {
        // Equal refusals only show that the outer call agrees; the inner reader is asked directly
        // and must yield nothing for these bytes.
        if (fsm::detail::packetFromJsonBytesItself(bytes))
            differ("the byte reader read a packet the JSON road refuses");
        return;
    }
    if (const QString d = fsm::test::packetDifference(fast, json); !d.isEmpty())
        differ("on the packet:", d);
}

// The check runs one way: an empty result from the byte reader is accepted, but whatever it does
// read must match RpcResponse.
void answer(const QByteArray &bytes)
{
    const std::optional<fsm::RpcResult> fast = fsm::RpcResult::fromResponseBytes(bytes, 1);
    if (!fast)
        return;   // read the usual way by the transport
    fsm::RpcResponse old;
    try {
        old = fsm::RpcResponse::fromJsonBytes(bytes);
    } catch (const fsm::RpcFormatError &) {
        differ("the byte reader read an answer the JSON road refuses");
    }
    // An id that is no whole number, such as the string "1", falls back to -1 and so counts as
    // another id.
    if (old.isError || old.id.toInteger(-1) != 1)
        differ("the byte reader took an error answer or another id");
    if (fast->value() != old.result)
        differ("on the result");
    // A result that is no array turns into an empty one here, so the byte reader must report size
    // 0 and the loop is skipped.
    const QJsonArray a = old.result.toArray();
    if (fast->size() != a.size())
        differ("on the result's size");
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fast->at(i) != a.at(i))
            differ("on a result element");
        // No packet is a permitted answer, since the element's plain value has already been
        // compared.
        const std::optional<fsm::Packet> p = fast->envelopePacket(i);
        if (!p)
            continue;
        if (!fsm::ResultEnvelope::isEnvelope(a.at(i)) || !fsm::ResultEnvelope::fromJson(a.at(i)).ok)
            differ("a packet out of an element that is no accepted envelope");
        fsm::Packet json;
        try {
            json = fsm::Packet::fromJson(fsm::ResultEnvelope::fromJson(a.at(i)).data.toObject());
        } catch (const std::runtime_error &) {
            differ("a packet out of an envelope whose data the JSON road refuses");
        }
        if (const QString d = fsm::test::packetDifference(*p, json); !d.isEmpty())
            differ("on an envelope's packet:", d);
    }
}

void result(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Text that parses to neither an array nor an object becomes a null value, which
    // fromResultBytes must then give too.
    const QJsonValue json = doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    const fsm::RpcResult fast = fsm::RpcResult::fromResultBytes(bytes);
    if (fast.value() != json)
        differ("on a result read from its bytes");
    const QJsonArray a = json.toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fast.at(i) != a.at(i))
            differ("on an element of a result read from its bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    packets(bytes);
    answer(bytes);
    result(bytes);
    return 0;
}
