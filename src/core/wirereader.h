#pragma once
// Reads the wire's JSON straight from its bytes: a packet's rows go from the UTF-8 text into
// their typed values in one pass, with no QJsonDocument in between, and a JSON-RPC answer's
// packets come out as packets while its other values stay JSON values. Whatever the bytes
// hold, the outcome is the one the JSON-value road gives (QJsonDocument::fromJson, then
// Packet::fromJson): a form this reader does not take on itself (a duplicated member, an
// unusual escape, a delta's change log, a number at the edge of its range, bad JSON) is read
// that road, so its values and its errors are that road's.

#include "core/packet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <optional>
#include <vector>

namespace fsm {

// Packet::fromJson(QJsonDocument::fromJson(bytes).object()), read straight from the bytes;
// throws what that throws (std::runtime_error, "Pacote de dados inválido: …").
Packet packetFromJsonBytes(QByteArrayView bytes);

namespace detail {
// The packet when this reader reads it itself; nullopt when it leaves it to the JSON-value
// road (the tests and the fuzz target hold the two roads to one outcome with it).
std::optional<Packet> packetFromJsonBytesItself(QByteArrayView bytes);
} // namespace detail

// The result of a remote call, kept as the answer's bytes with the packets of its result
// envelopes already read; or, for an answer that came as a JSON value or in a form read the
// JSON-value road, as that value. Other screens take a big answer this way with callRaw().
class RpcResult {
public:
    RpcResult() = default;
    // A result that came as a JSON value: its packets are read from the values.
    explicit RpcResult(const QJsonValue &result) : m_value(result) {}

    // The result of a JSON-RPC response body that answers `{"jsonrpc":"2.0","result":…,"id":id}`;
    // nullopt for anything else (an error answer, another id, a body that is no JSON-RPC
    // response, or a form this reader leaves to the JSON-value road), which the caller then
    // reads the usual way, so that it raises what it always raised.
    static std::optional<RpcResult> fromResponseBytes(const QByteArray &body, qint64 id);
    // A result given as the bytes of a JSON array or object.
    static RpcResult fromResultBytes(const QByteArray &bytes);

    QJsonValue value() const;            // the whole result, as call() answers it
    qsizetype size() const;              // elements when the result is an array, else 0
    QJsonValue at(qsizetype i) const;    // value().toArray().at(i)
    // The packet of element i when the element is a result envelope {"ok":true,"data":{…}}
    // and its data reads as a packet: Packet::fromJson of the envelope's data. nullopt for
    // any other element (a refused envelope, no envelope, a packet the JSON-value road must
    // read or refuse): the caller then reads at(i) as before.
    std::optional<Packet> envelopePacket(qsizetype i) const;

    struct Element {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::optional<Packet> packet;   // an {"ok":true,"data":{packet}} envelope's packet
    };

private:
    QJsonValue spanValue(qsizetype begin, qsizetype end) const;

    QByteArray m_bytes;           // empty: the result is m_value
    QJsonValue m_value;
    qsizetype m_begin = 0;        // the result's span in m_bytes
    qsizetype m_end = 0;
    bool m_isArray = false;
    std::vector<Element> m_elements;
};

} // namespace fsm
